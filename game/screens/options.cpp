/*
 * The options dialog runs modally inside its constructor. Show loads the selectors from the
 * current angler and hooks the game-pad watch onto hotspot 15005. OnButton applies volume steps to
 * the sound system at once, and writes the joystick choice to the angler at once, so that choice
 * holds even after Cancel. OK runs Apply, which logs the shown texts, copies each selector into
 * the angler, puts the settings in effect and saves the profile.
 */
#include "game/screens/options.h"

#include <cstdio>

#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

constexpr int32_t kOptionsOverMenuX = 85;
constexpr int32_t kOptionsX = 25;
constexpr int32_t kOptionsY = 85;
constexpr int kOptionsFewestPads = 2;

// Without an application there are no pads, so the joystick selector is disabled.
int OptionsPadCount() { return TheApplication != nullptr ? TheApplication->gamePads.count : 0; }

// A volume selector's step: the group's volume at once; stopped at 0, enabled above.
int32_t OptionsSetGroupVolume(SoundGroup group, int32_t step) {
  // For example, step 3 gives (15 + 5) x 2 = 40.
  const int32_t volume = OptionsVolume(step);
  if (TBSound* sound = TBSound::Instance) {
    sound->SetVolume(group, volume);
    // A negative step (no selection) sets volume 0 but neither stops nor enables the group.
    if (step == 0) sound->Stop(group);
    if (step > 0) sound->Enable(group, 1);
  }
  return volume;
}

const char* OptionsShownText(uint32_t id) {
  const char* text = GetSelectorText(id);
  // A missing text becomes empty, so the formatted dump never receives null.
  return text != nullptr ? text : "";
}

// A selector without a selection (a list file that is missing or short) keeps the field.
void OptionsTake(uint32_t id, int32_t& field) {
  const int32_t v = GetSelectorValue(id);
  // The selector gives -1 when nothing is selected.
  if (v >= 0) field = v;
}

}  // namespace

int32_t OptionsVolume(int32_t step) { return step > 0 ? (5 * step + 5) * 2 : 0; }

Options::Options() {
  TBMountVolume("Options.tbv", 0, 0);
  DoModal("Options.tbi", 0, false);
}

void Options::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  buffer->presentX = -(TheScreens.mainMenu != nullptr ? kOptionsOverMenuX : kOptionsX);
  buffer->presentY = -kOptionsY;
  const Player& p = ThePlayer;
  SelectSelectorValue(OPTIONS_SOUND, p.soundVolume);
  SelectSelectorValue(OPTIONS_MUSIC, p.musicVolume);
  SelectSelectorValue(OPTIONS_GRAPHICS, p.graphicSetting);
  // With fewer than two pads, item 0 is shown whatever the angler stored.
  SelectSelectorValue(OPTIONS_JOYSTICK, OptionsPadCount() >= kOptionsFewestPads ? p.gamePad : 0);
  SelectSelectorValue(OPTIONS_LUREVIEW, p.lureView);
  SelectSelectorValue(OPTIONS_AUDIOHELP, p.audioHelp ? 1 : 0);
  if (TBHotspot* watch = TBFindHotspot(OPTIONS_WATCH, 0)) {
    watch->flags |= TBHS_ALWAYS;
    // The hook forwards each event to the hotspot's own handler after its check.
    watch->eventHook = WatchGamePad;
  }
  if (OptionsPadCount() < kOptionsFewestPads) TBSetHotspotFlags(TBHS_DISABLED, OPTIONS_JOYSTICK, 0);
}

uint32_t Options::WatchGamePad(TBHotspot* hotspot, uint32_t event) {
  // A stick given up for lost clears the angler's choice: the selector follows.
  if (ThePlayer.gamePad == 0 && GetSelectorButton(OPTIONS_JOYSTICK) != nullptr &&
      GetSelectorValue(OPTIONS_JOYSTICK) != 0) {
    SelectSelectorValue(OPTIONS_JOYSTICK, 0);
    TBSetHotspotRedraw(1, OPTIONS_JOYSTICK, 0);
  }
  return hotspot->HandleEvent(event);
}

uint32_t Options::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case OPTIONS_SOUND:
      // For the volume selectors the new volume is returned in place of the event.
      return static_cast<uint32_t>(OptionsSetGroupVolume(SOUND_GROUP_EFFECTS, GetSelectorValue(OPTIONS_SOUND)));
    case OPTIONS_MUSIC:
      return static_cast<uint32_t>(OptionsSetGroupVolume(SOUND_GROUP_MUSIC, GetSelectorValue(OPTIONS_MUSIC)));
    case OPTIONS_JOYSTICK: {
      const int32_t v = GetSelectorValue(OPTIONS_JOYSTICK);
      // The pad list is switched only for an index within the pads present.
      if (v >= 0 && v < OptionsPadCount()) TheApplication->gamePads.Select(v);
      ThePlayer.gamePad = v;
      return event;
    }
    case OPTIONS_OK:
      // Apply reads the selectors, so it runs before Close.
      Apply();
      Close(0);
      return event;
    case OPTIONS_CANCEL:
      Close(0);
      return event;
    default:
      return event;
  }
}

void Options::Apply() {
  char line[200];
  OutputDebugStringA("\n---Options Settings---\n");
  const struct {
    const char* format;
    uint32_t id;
  } dump[] = {{"   Sound:      %s\n", OPTIONS_SOUND},     {"   AudioHelp:  %s\n", OPTIONS_AUDIOHELP},
              {"   Music:      %s\n", OPTIONS_MUSIC},     {"   Graphics:   %s\n", OPTIONS_GRAPHICS},
              {"   JoyStick:   %s\n", OPTIONS_JOYSTICK}, {"   LureView:   %s\n", OPTIONS_LUREVIEW}};
  for (const auto& entry : dump) {
    // snprintf truncates to the 200-byte line.
    std::snprintf(line, sizeof line, entry.format, OptionsShownText(entry.id));
    OutputDebugStringA(line);
  }
  Player& p = ThePlayer;
  OptionsTake(OPTIONS_SOUND, p.soundVolume);
  OptionsTake(OPTIONS_MUSIC, p.musicVolume);
  OptionsTake(OPTIONS_GRAPHICS, p.graphicSetting);
  OptionsTake(OPTIONS_JOYSTICK, p.gamePad);
  OptionsTake(OPTIONS_LUREVIEW, p.lureView);
  // The bool goes through an int so OptionsTake can keep it when there is no selection.
  int32_t audioHelp = p.audioHelp ? 1 : 0;
  OptionsTake(OPTIONS_AUDIOHELP, audioHelp);
  p.audioHelp = audioHelp != 0;
  p.ApplySettings();
  // A failed save is reported, but the applied settings stay in effect.
  if (!p.SaveProfile()) TellProfileTrouble();
}

// The whole dialog runs inside the constructor; leaving the scope destroys it.
void RunOptions() { Options screen; }
