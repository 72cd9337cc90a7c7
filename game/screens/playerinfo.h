// The angler profile screen: a modal dialog in which the player creates an angler, edits the
// current one or deletes one. "PlayerInfo.tbv": "PlayerInfoE.tbi" for editing, "PlayerInfo.tbi"
// otherwise.
//   11006 name (30 characters), 11007 home town (30), 11008 home state (2), 11009 the angler's
//   figure (0 male, 1 female), 11010 OK, 11011 Cancel, 11012 Delete (only in "PlayerInfoE.tbi")
// Result word: 11010 saved, 11011 cancelled, 11012 deleted.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/proginterface.h"
#include "game/world/player.h"
#include "toolbox/interface/tbhotspot.h"

enum : uint32_t {
  PLAYERINFO_NAME = 11006,
  PLAYERINFO_TOWN = 11007,
  PLAYERINFO_STATE = 11008,
  PLAYERINFO_FIGURE = 11009,
  PLAYERINFO_OK = 11010,
  PLAYERINFO_CANCEL = 11011,
  PLAYERINFO_DELETE = 11012,
};

// The screen's modes: edit an existing angler; the first angler of the installation (no Cancel);
// any other value creates a new angler.
enum PlayerInfoMode : int32_t { PLAYERINFO_CREATE = 0, PLAYERINFO_EDIT = 1, PLAYERINFO_FIRST_ANGLER = 2 };

class PlayerInfo : public DialogInterface {
 public:
  // Mounts "PlayerInfo.tbv" and runs the layout of the mode.
  PlayerInfo(const ProfileEntry& entry, int32_t mode);

  // The dialog show at (46, 100); the entry becomes the current angler and fills the fields.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  ProfileEntry entry;
  int32_t mode;
  bool nameWasAlways = false;

 private:
  static uint32_t FocusName(TBHotspot* hotspot, uint32_t event);
  void SaveEntry();
  void Delete();
};

// Runs the screen on a copy of the entry; the result word, or 0 when it did not run (then *ran,
// when given, is false: its layout could not be loaded).
int32_t RunPlayerInfo(const ProfileEntry& entry, int32_t mode, bool* ran = nullptr);

// Deletes the files (not the subfolders) of an angler's folder, then the folder when it is then
// empty. Only a folder directly under the current folder, named by one non-empty component that
// is neither "." nor "..", is touched; any other name deletes nothing. A symbolic link in the
// folder's place, or among its files, is removed itself and never followed. Whether the folder went.
bool DeleteAnglerFolder(const char* folder);

// The name as stored: blanks removed at both ends.
std::string TrimAnglerName(const char* text);
