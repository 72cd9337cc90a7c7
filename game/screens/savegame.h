// Saved games: a fishing trip, a tournament or a career event written into the angler's folder as
// "<prefix><n>.sav" ("Game", "Tour", "Career" by game mode) and loaded again.
//
// The file, little-endian:
//   u8 version (3); the description with its NUL (at most 40 characters); u8 skill level 0..4;
//   the trip-conditions record (84 bytes: display name char[30], short name char[30], then season,
//   weather, lighting slot, day of year, air and water temperature as i32; the display name's last
//   byte holds the chosen water clarity + 1, 0 in games saved before it was kept, so the name ends
//   within 28 characters); u8 x 3 the lake's air
//   temperature, base water temperature and the whole part of its wind value; u32 the game clock's
//   milliseconds of the day; the boat's position and rotation (3 x f32 each); the livewell
//   (livewell.h); modes 1 and 2 the tournament block (tournament.h); mode 2 the career block
//   (career.h). Versions below 3 hold in place of the livewell a u8 count and count x (u32, u8),
//   read and dropped.
//
// A saved game is outside input. Loading reads and checks the whole file into a staging record
// first (SaveGame::Read); only a sound file ends the game in progress and is applied. The lake's
// values and clock wait in the screens' state until the loading screen has made the lake
// (ApplySavedLake); the boat's placement until the boat is made (the boat reads it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/player.h"
#include "game/world/point3f.h"
#include "game/world/tripconditions.h"

class Career;
class TBFile;
class Tournament;

constexpr uint8_t SAVEGAME_VERSION = 3;
// The first version that holds the livewell's catch records.
constexpr uint8_t SAVEGAME_LIVEWELL_VERSION = 3;
constexpr uint32_t SAVEGAME_DESCRIPTION_CHARS = 40;
constexpr uint32_t SAVEGAME_FILE_CHARS = 24;
constexpr uint32_t SAVEGAME_TRIP_BYTES = 84;
constexpr uint8_t SAVEGAME_HIGHEST_SKILL = 4;
constexpr int32_t SAVEGAME_MODES = 3;
// The staged clarity of a game saved without one.
constexpr int32_t SAVEGAME_NO_CLARITY = -1;

// Why a saved game was not loaded, as the player is told.
enum SaveGameRefusal : int32_t {
  SAVEGAME_SOUND = 0,
  SAVEGAME_CUT_SHORT,       // the file ends before what it holds
  SAVEGAME_NEWER_VERSION,   // written by a newer game
  SAVEGAME_DAMAGED,         // a field the game cannot take
  SAVEGAME_MISSING,         // the file cannot be opened
};

// "Game", "Tour", "Career" by game mode; null for another mode.
const char* SaveGamePrefix(int32_t mode);

// One saved game of the angler's folder, or the one about to be written.
struct SaveGameEntry {
  char fileName[SAVEGAME_FILE_CHARS] = {};  // "" for a new save
  int32_t mode = 0;
  char description[SAVEGAME_DESCRIPTION_CHARS + 1] = {};
};

// A saved game read whole and checked, before anything of the running game changes.
struct SaveGameStage {
  SaveGameStage();
  ~SaveGameStage();
  SaveGameStage(const SaveGameStage&) = delete;
  SaveGameStage& operator=(const SaveGameStage&) = delete;

  int32_t mode = 0;
  uint8_t version = 0;
  char description[SAVEGAME_DESCRIPTION_CHARS + 1] = {};
  uint8_t skill = 0;
  TripConditions trip;
  int32_t clarity = SAVEGAME_NO_CLARITY;  // the water clarity saved with the trip
  uint8_t lakeValues[3] = {};  // air temperature, base water temperature, wind value
  uint32_t clock = 0;
  Point3F boatPosition{};
  Point3F boatRotation{};
  std::vector<CatchRecord> livewell;  // empty for versions below 3
  std::unique_ptr<Tournament> tournament;  // modes 1 and 2
  std::unique_ptr<Career> career;          // mode 2
  SaveGameRefusal refusal = SAVEGAME_SOUND;  // why Read refused the file
};

class SaveGame {
 public:
  // The saved games of a mode in the angler's folder ("<folder>\<prefix>*.sav"), in the folder's
  // order: each file by its description, or by its file name when its version and description cannot
  // be read. Folders are passed over.
  static std::vector<SaveGameEntry> List(int32_t mode);
  // The smallest number from 0 up that no "<prefix><digits>*.sav" of the folder uses; a name
  // whose digits do not fit an int is passed over.
  static int32_t NextFreeNumber(int32_t mode);

  // Writes the running game. An entry with a file name is written over that file; one without
  // gets the next free number, and its name is filled in. The file is written as a temporary in
  // the folder and renamed over the target once whole, so a failed save leaves the old one as it
  // was. False (reported) when anything failed.
  static bool Save(SaveGameEntry& entry);

  // The staging read: the whole file checked. False (reported) for a file cut short, a version
  // above 3, a description without its end, a skill past 4, a season, weather or lighting slot
  // out of range, a lake name without its end, with a path separator or "..", or not in
  // "LakeList.tbt" (the list as loaded), a boat vector that is not finite, or a livewell,
  // tournament or career block that its own loader refuses. The stage's refusal says why.
  static bool Read(TBFile& file, int32_t mode, SaveGameStage& stage);
  // Ends any running tournament and career and puts a staged game in their place: the mode, the
  // skill, the trip conditions, the lake's volume, the lake values and clock and the boat's
  // placement held for the scene, the livewell, the tournament (its local angler found) and the
  // career.
  static void Apply(SaveGameStage& stage);
  // Loads "<folder>\<file name>" of a mode: the lake list, the staging read, then the apply.
  // False when the file cannot be opened or is refused; the running game is then as it was.
  static bool Load(int32_t mode, const char* fileName);
};

// The loading screen, once the new lake scene exists: the held lake values and clock go to the
// lake, and the boat's placement is let go (the boat took it when it was made).
void ApplySavedLake();
