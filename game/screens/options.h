// The options screen: a modal dialog of six selectors bound to the current angler, from the main
// menu and the in-game system menu. "Options.tbv", "Options.tbi":
//   15007 Sound, 15008 Music (volume steps), 15009 Graphics, 15010 JoyStick (the game pad, item 0
//   the mouse), 15011 LureView, 15015 AudioHelp (off, on); 15012 OK, 15013 Cancel; 15005 carries
//   the game-pad watch.
// Sound and music take effect at once; OK stores every value in the angler and saves the profile.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"

enum : uint32_t {
  OPTIONS_WATCH = 15005,
  OPTIONS_SOUND = 15007,
  OPTIONS_MUSIC = 15008,
  OPTIONS_GRAPHICS = 15009,
  OPTIONS_JOYSTICK = 15010,
  OPTIONS_LUREVIEW = 15011,
  OPTIONS_OK = 15012,
  OPTIONS_CANCEL = 15013,
  OPTIONS_AUDIOHELP = 15015,
};

class Options : public DialogInterface {
 public:
  // Mounts "Options.tbv" and runs "Options.tbi".
  Options();

  // The dialog show at (85, 85) over the main menu, else at (25, 85); the selectors from the
  // angler; 15010 disabled with fewer than two game pads (the mouse counts as one).
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

 private:
  // The settings dump to the debug output, the values into the angler, put in effect and saved.
  void Apply();
  static uint32_t WatchGamePad(TBHotspot* hotspot, uint32_t event);
};

// A volume step as a sound group's volume: 0 for step 0, else (5 x step + 5) x 2.
int32_t OptionsVolume(int32_t step);
// Constructs the screen (it runs modally) and destroys it.
void RunOptions();
