// The saved-game screens, modal over the set-up screens or the system menu.
//
// GameLoad ("GameLoad.tbv", "GameLoad.tbi") lists the saved games of one mode and loads or deletes
// one: 17001 the title, 17003 the list of descriptions (item value = entry index; a double click
// loads), 17004 load, 17005 cancel, 17006 delete (after "DELETE will remove this saved game. Are
// you sure you want to proceed?"; deleting the last one closes the screen). A mode without saves
// shows "No saved <Fishing Trips|Tournaments|Careers> are present." instead.
//
// GameSave ("GameSave.tbv", "GameSave.tbi") saves the running game: 16001 the title ("Save
// Fishing Trip", "Save Tournament", "Save Career"), 16003 the list of the mode's saves (item value
// = entry index), 16004 save, 16005 cancel, 16006 the description (39 characters). The description
// proposed is "<skill>, <lake>, #<n>" with the smallest n from 1 that no save's description has
// (in any letter case); picking a save or typing its description selects it, and Save then writes
// over that file. Both lists show each description on one row, cut at a whole character where it
// would pass the row's end; what they copy and compare is the whole description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/screens/proginterface.h"
#include "game/screens/savegame.h"

enum : uint32_t {
  GAMELOAD_TITLE = 17001,
  GAMELOAD_LIST = 17003,
  GAMELOAD_LOAD = 17004,
  GAMELOAD_CANCEL = 17005,
  GAMELOAD_DELETE = 17006,
  GAMESAVE_TITLE = 16001,
  GAMESAVE_LIST = 16003,
  GAMESAVE_SAVE = 16004,
  GAMESAVE_CANCEL = 16005,
  GAMESAVE_DESCRIPTION = 16006,
};

// The characters the description box takes.
constexpr uint32_t GAMESAVE_DESCRIPTION_BOX = 39;
// The load screen's place above its parent, pixels.
constexpr int32_t GAMELOAD_ABOVE_PARENT = 30;

// The message of a load that failed; the running game is then as it was.
constexpr const char* GAMELOAD_FAILED = "The saved game could not be loaded.";
// The message of a load refused for a reason: GAMELOAD_FAILED's sentence, the file named and why.
std::string GameLoadFailure(SaveGameRefusal why, const char* fileName);
constexpr const char* GAMESAVE_FAILED = "The game could not be saved.";

class GameLoad : public DialogInterface {
 public:
  // Lists the mode's saves; with none, shows the notice and does not run (result 0). Otherwise
  // mounts "GameLoad.tbv" and runs "GameLoad.tbi" modally.
  GameLoad(ProgInterface* parent, int32_t mode);
  ~GameLoad() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  ProgInterface* parent;
  int32_t mode;
  std::vector<SaveGameEntry> entries;
  SaveGameEntry chosen;  // the entry the player chose (result 1)

 private:
  int32_t Selected();
  void DeleteSelected();
};

class GameSave : public DialogInterface {
 public:
  // Mounts "GameSave.tbv" and runs "GameSave.tbi" modally.
  GameSave();
  ~GameSave() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  std::vector<SaveGameEntry> entries;

 private:
  void SelectTyped();
  void SaveChosen();
};

// "<skill>, <lake>, #<n>": the skill's name ("Easy", "Easy", "Medium", "Hard", "Hard" for 0..4),
// the lake's second display text of the lake list (its short name when it is not listed) and the
// smallest n from 1 that no entry's description has, compared without regard to case.
std::string DefaultSaveDescription(int32_t skill, const char* lakeShortName, const std::vector<SaveGameEntry>& entries);

// The load screen of a mode over a parent screen (may be null). A chosen save is read and checked
// whole first; one that fails says so ("The saved game could not be loaded.") and changes nothing.
// A sound one closes the parent (result 1), the main menu, the background and the other set-up
// screens, ends the trip in progress and is applied; in play the loading screen then opens on the
// next frame (the set-up screens open it themselves when they close with 1). Whether a game was
// loaded.
bool RunGameLoad(ProgInterface* parent, int32_t mode);
// The save screen of the current game mode.
void RunGameSave();
