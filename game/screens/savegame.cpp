/*
 * Writes the running game to a file in the angler's folder and reads one back in two steps.
 * WriteSaveGame lays down the header, trip record, lake values, boat placement and livewell, then
 * the tournament and career blocks as the mode needs them. SaveGame::Read reads fields in that
 * same order into a SaveGameStage and stops at the first refused field, recording why. Only after
 * a whole stage reads sound does Apply replace the running game. The lake values and clock wait in
 * TheScreens until ApplySavedLake hands them to the lake once it exists.
 */
#include "game/screens/savegame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/tournament.h"
#include "game/sim/boat.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbvolume.h"

namespace {

// Indexed by game mode. SaveGamePrefix returns null outside 0..SAVEGAME_MODES-1, and callers use
// that null as their check for an unknown mode.
constexpr const char* kPrefixes[SAVEGAME_MODES] = {"Game", "Tour", "Career"};
// Size of each of the two name fields in the trip record; 2 x 30 bytes plus six 4-byte values
// gives the 84-byte record.
constexpr uint32_t kTripNameBytes = 30;
// The old livewell form: a count, then per fish a u32 and a u8.
constexpr uint32_t kOldLivewellRecordBytes = 5;
// The wind value's whole part as it fits its byte.
constexpr float kLargestWind = 255.0f;
// A new lake's wind value.
constexpr float kDefaultWind = 10.0f;

// "<folder>\<name>"; false when it does not fit.
bool SaveGamePath(const char* name, char (&path)[MAX_PATH]) {
  // snprintf returns the length it wanted to write, so a result at or above the buffer size means
  // the path was cut.
  const int n = std::snprintf(path, sizeof path, "%s\\%s", ThePlayer.folder, name);
  return n > 0 && static_cast<size_t>(n) < sizeof path;
}

// A name the folder may hold: no path separator, no "..", not empty.
bool PlainFileName(const char* name) {
  // Rejects "\", "/", ":" and "..", so a name read from outside input cannot reach beyond the
  // folder.
  return name[0] != '\0' && std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

// ---- writing ------------------------------------------------------------------------------------

// The chosen water clarity rides in the display name's last byte, as the clarity + 1 (0: none, as
// in every game saved before it was kept); the name itself ends within the 28 bytes before.
uint8_t ClarityByte(int32_t clarity) {
  return clarity >= CLARITY_CLEAR && clarity <= CLARITY_MUDDY ? static_cast<uint8_t>(clarity + 1) : 0;
}
// Undoes ClarityByte: a byte whose value minus one falls outside the clarity range gives
// SAVEGAME_NO_CLARITY.
int32_t ClarityOfByte(uint8_t stored) {
  const int32_t clarity = static_cast<int32_t>(stored) - 1;
  return clarity >= CLARITY_CLEAR && clarity <= CLARITY_MUDDY ? clarity : SAVEGAME_NO_CLARITY;
}

bool WriteTripRecord(TBFile& file, const TripConditions& trip) {
  char display[kTripNameBytes] = {};
  char name[kTripNameBytes] = {};
  // Only 28 bytes are copied, so byte 28 stays 0 and the name always ends before the clarity byte
  // at index 29.
  std::memcpy(display, trip.lakeDisplayName, sizeof display - 2);
  display[sizeof display - 1] = static_cast<char>(ClarityByte(trip.waterClarity));
  std::memcpy(name, trip.lakeName, sizeof name - 1);
  // The six values go out as u32 bit patterns; ReadTripRecord reads them back as i32, which keeps
  // negative temperatures intact.
  return file.Write(display, sizeof display) == sizeof display && file.Write(name, sizeof name) == sizeof name &&
         TBWriteU32(file, static_cast<uint32_t>(trip.season)) && TBWriteU32(file, static_cast<uint32_t>(trip.weather)) &&
         TBWriteU32(file, static_cast<uint32_t>(trip.lightingSlot)) &&
         TBWriteU32(file, static_cast<uint32_t>(trip.dayOfYear)) &&
         TBWriteU32(file, static_cast<uint32_t>(trip.airTemperature)) &&
         TBWriteU32(file, static_cast<uint32_t>(trip.waterTemperature));
}

// Out-of-range temperatures are saturated to fit their byte: -5 becomes 0 and 300 becomes 255.
uint8_t ValueByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The lake's three values; before a lake exists, those the trip conditions will give it.
bool WriteLakeValues(TBFile& file) {
  const Lake* lake = TheLake;
  const int32_t air = lake != nullptr ? lake->airTemperature : TheTripConditions.airTemperature;
  const int32_t water = lake != nullptr ? lake->baseWaterTemperature : TheTripConditions.waterTemperature;
  // A wind that is not finite is saved as the default, because clamping NaN does not give a usable
  // byte.
  const float wind = lake != nullptr && std::isfinite(lake->windValue) ? lake->windValue : kDefaultWind;
  // The float wind is clamped and then truncated to its whole part, so 12.7 is stored as 12.
  const uint8_t values[3] = {ValueByte(air), ValueByte(water),
                             static_cast<uint8_t>(std::clamp(wind, 0.0f, kLargestWind))};
  return file.Write(values, sizeof values) == sizeof values &&
         TBWriteU32(file, lake != nullptr ? lake->gameMilliseconds : 0);
}

bool WriteVector(TBFile& file, const Point3F& v) {
  return TBWriteF32(file, v.x) && TBWriteF32(file, v.y) && TBWriteF32(file, v.z);
}

// The boat's placement; without a boat, the one held for the next scene.
bool WriteBoat(TBFile& file) {
  const Boat* boat = ThePlayer.boat;
  return WriteVector(file, boat != nullptr ? boat->position : TheScreens.savedBoatPosition) &&
         WriteVector(file, boat != nullptr ? boat->rotation : TheScreens.savedBoatRotation);
}

bool WriteSaveGame(TBFile& file, const SaveGameEntry& entry) {
  // The description write must return its length capped at 40 plus its end; a 50-character
  // description must give 41, and any other count fails the save. The skill is clamped to 0..4 so
  // that Read's range check will accept it.
  const bool header = TBWriteU8(file, SAVEGAME_VERSION) &&
                      file.WriteString(entry.description, SAVEGAME_DESCRIPTION_CHARS + 1, '\0') ==
                          std::min<size_t>(std::strlen(entry.description), SAVEGAME_DESCRIPTION_CHARS) + 1 &&
                      TBWriteU8(file, static_cast<uint8_t>(std::clamp<int32_t>(ThePlayer.skillLevel, 0, SAVEGAME_HIGHEST_SKILL))) &&
                      WriteTripRecord(file, TheTripConditions) && WriteLakeValues(file) && WriteBoat(file);
  if (!header || !SaveLivewell(file)) return false;
  // The mode chain mirrors Read: a trip ends after the livewell, a tournament adds its block, and
  // a career adds both the tournament block and the career block.
  if (entry.mode == GAMEMODE_FISHING_TRIP) return true;
  if (TheScreens.tournament == nullptr || !TheScreens.tournament->Save(file)) {
    TBErrorMessage("SaveGame::Save: no tournament, or its block could not be written");
    return false;
  }
  if (entry.mode == GAMEMODE_TOURNAMENT) return true;
  if (TheScreens.career == nullptr || !TheScreens.career->Save(file)) {
    TBErrorMessage("SaveGame::Save: no career, or its block could not be written");
    return false;
  }
  return true;
}

// ---- reading ------------------------------------------------------------------------------------

// The version byte and the description: at most 40 characters and their end.
bool ReadHeader(TBFile& file, uint8_t& version, char (&description)[SAVEGAME_DESCRIPTION_CHARS + 1]) {
  // The caller's description stays "" unless a full terminated text was read, because text is
  // copied into it only on success.
  description[0] = '\0';
  if (!TBReadU8(file, version)) return false;
  char text[SAVEGAME_DESCRIPTION_CHARS + 1];
  // Reads at most 41 bytes. A description of 40 characters plus its NUL fits; 41 bytes with no NUL
  // fail the header.
  for (uint32_t i = 0; i <= SAVEGAME_DESCRIPTION_CHARS; ++i) {
    uint8_t c = 0;
    if (!TBReadU8(file, c)) return false;
    text[i] = static_cast<char>(c);
    if (c == 0) {
      std::memcpy(description, text, i + 1);
      return true;
    }
  }
  return false;
}

// A name field of the trip record, which must end inside its 30 bytes.
bool ReadTripName(TBFile& file, char (&name)[kTripNameBytes]) {
  // A name counts as ended if a NUL lies anywhere in its 30 bytes, so the later string use cannot
  // run past the field.
  return file.Read(name, kTripNameBytes) == kTripNameBytes && std::memchr(name, 0, kTripNameBytes) != nullptr;
}

bool ReadTripRecord(TBFile& file, TripConditions& trip, int32_t& clarity) {
  int32_t values[6] = {};
  if (!ReadTripName(file, trip.lakeDisplayName) || !ReadTripName(file, trip.lakeName)) return false;
  // The clarity is taken from the last byte before that byte is zeroed, so the display name is
  // then always terminated.
  clarity = ClarityOfByte(static_cast<uint8_t>(trip.lakeDisplayName[kTripNameBytes - 1]));
  trip.lakeDisplayName[kTripNameBytes - 1] = '\0';
  for (int32_t& v : values) {
    if (!TBReadI32(file, v)) return false;
  }
  trip.season = values[0];
  trip.weather = values[1];
  trip.lightingSlot = values[2];
  trip.dayOfYear = values[3];
  trip.airTemperature = values[4];
  trip.waterTemperature = values[5];
  return true;
}

bool TripIsSound(const TripConditions& trip) {
  return trip.season >= SEASON_SPRING && trip.season <= SEASON_WINTER && trip.weather >= WEATHER_SUNNY &&
         trip.weather <= WEATHER_RAIN && trip.lightingSlot >= 0 && trip.lightingSlot <= LIGHTING_DARKEST &&
         PlainFileName(trip.lakeName) && LakeList::Find(trip.lakeName) >= 0;
}

bool ReadVector(TBFile& file, Point3F& v) {
  // NaN or infinite components refuse the boat placement, so it never reaches the boat.
  return TBReadF32(file, v.x) && TBReadF32(file, v.y) && TBReadF32(file, v.z) && std::isfinite(v.x) &&
         std::isfinite(v.y) && std::isfinite(v.z);
}

// The livewell of versions below 3, dropped.
bool SkipOldLivewell(TBFile& file) {
  // A u8 count caps the skipped data at 255 x 5 bytes.
  uint8_t count = 0;
  if (!TBReadU8(file, count)) return false;
  uint8_t record[kOldLivewellRecordBytes];
  for (uint32_t i = 0; i < count; ++i) {
    if (file.Read(record, sizeof record) != sizeof record) return false;
  }
  return true;
}

bool Refuse(const char* what) {
  TBErrorMessage("SaveGame::Read: %s", what);
  return false;
}

// A refused field: the file cut short when it was read to its end, else damaged.
bool RefuseField(TBFile& file, SaveGameStage& stage, const char* what) {
  const int32_t at = file.Tell();
  // A read that stopped at or past the file's end means the file is cut short; a field that failed
  // mid-file, or a Tell that failed, means damage.
  stage.refusal = at >= 0 && static_cast<uint32_t>(at) >= file.GetSize() ? SAVEGAME_CUT_SHORT : SAVEGAME_DAMAGED;
  return Refuse(what);
}

}  // namespace

const char* SaveGamePrefix(int32_t mode) { return mode >= 0 && mode < SAVEGAME_MODES ? kPrefixes[mode] : nullptr; }

SaveGameStage::SaveGameStage() = default;
SaveGameStage::~SaveGameStage() = default;

std::vector<SaveGameEntry> SaveGame::List(int32_t mode) {
  std::vector<SaveGameEntry> entries;
  const char* prefix = SaveGamePrefix(mode);
  char pattern[MAX_PATH];
  // A pattern that does not fit gives an empty list rather than searching a cut path.
  if (prefix == nullptr || std::snprintf(pattern, sizeof pattern, "%s\\%s*.sav", ThePlayer.folder, prefix) >=
                               static_cast<int>(sizeof pattern))
    return entries;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    SaveGameEntry entry;
    char path[MAX_PATH];
    // Names too long for the 24-byte fileName are skipped, so every listed entry can be saved over
    // or deleted under its exact name.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || std::strlen(found.cFileName) >= sizeof entry.fileName ||
        !SaveGamePath(found.cFileName, path))
      continue;
    TBFile file;
    uint8_t version = 0;
    // A file too damaged to name itself goes by its file name: the player still sees it, and its
    // load says what is wrong with it.
    if (!file.Open(path, "rb") || !ReadHeader(file, version, entry.description))
      std::snprintf(entry.description, sizeof entry.description, "%s", found.cFileName);
    std::memcpy(entry.fileName, found.cFileName, std::strlen(found.cFileName) + 1);
    entry.mode = mode;
    entries.push_back(entry);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

int32_t SaveGame::NextFreeNumber(int32_t mode) {
  const char* prefix = SaveGamePrefix(mode);
  char pattern[MAX_PATH];
  if (prefix == nullptr || std::snprintf(pattern, sizeof pattern, "%s\\%s*.sav", ThePlayer.folder, prefix) >=
                               static_cast<int>(sizeof pattern))
    return 0;
  std::set<int32_t> used;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    const size_t skip = std::strlen(prefix);
    do {
      // Skips the prefix, which the pattern guarantees. "Game12.sav" gives digits "12.sav" and so
      // the number 12; "Game.sav" starts with '.' and is passed over.
      const char* digits = found.cFileName + std::min(skip, std::strlen(found.cFileName));
      if (*digits < '0' || *digits > '9') continue;
      int64_t number = 0;
      // The loop stops once the number has passed INT32_MAX, so int64_t cannot overflow; that
      // number is then left out of the used set.
      for (; *digits >= '0' && *digits <= '9' && number <= INT32_MAX; ++digits) number = number * 10 + (*digits - '0');
      if (number <= INT32_MAX) used.insert(static_cast<int32_t>(number));
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  int32_t next = 0;
  while (used.count(next) != 0) ++next;
  return next;
}

bool SaveGame::Save(SaveGameEntry& entry) {
  const char* prefix = SaveGamePrefix(entry.mode);
  if (prefix == nullptr) return false;
  // A generated name is cut to 23 characters by the snprintf; PlainFileName and the path check
  // below still apply to it.
  char name[SAVEGAME_FILE_CHARS];
  if (entry.fileName[0] != '\0') {
    std::snprintf(name, sizeof name, "%s", entry.fileName);
  } else {
    std::snprintf(name, sizeof name, "%s%d.sav", prefix, NextFreeNumber(entry.mode));
  }
  char path[MAX_PATH];
  if (!PlainFileName(name) || !SaveGamePath(name, path)) {
    TBErrorMessage("SaveGame::Save: \"%s\" is not a saved game's name", name);
    return false;
  }
  // Written whole or not at all: a crash leaves the old game of that name.
  TBFile file;
  const bool written = file.OpenSave(path) && WriteSaveGame(file, entry);
  // Close is called only on a fully written file, and its 0 result is required; a failed open or
  // write goes through Discard instead and reports the path.
  if (!(written ? file.Close() == 0 : (file.Discard(), false))) {
    TBErrorMessage("SaveGame::Save: couldn't write %s", path);
    return false;
  }
  // The entry learns its file name only after a successful write, so a failed new save still has
  // no name.
  std::snprintf(entry.fileName, sizeof entry.fileName, "%s", name);
  return true;
}

bool SaveGame::Read(TBFile& file, int32_t mode, SaveGameStage& stage) {
  if (SaveGamePrefix(mode) == nullptr) {
    stage.refusal = SAVEGAME_DAMAGED;
    return Refuse("no such game mode");
  }
  stage.mode = mode;
  // mode is stored before any refusal, so the stage records the mode even for a file that is
  // refused.
  if (!ReadHeader(file, stage.version, stage.description))
    return RefuseField(file, stage, "the header is cut short or unterminated");
  if (stage.version > SAVEGAME_VERSION) {
    stage.refusal = SAVEGAME_NEWER_VERSION;
    return Refuse("a newer version");
  }
  // Skills above 4 are refused here rather than clamped.
  if (!TBReadU8(file, stage.skill) || stage.skill > SAVEGAME_HIGHEST_SKILL) return RefuseField(file, stage, "skill level");
  if (!ReadTripRecord(file, stage.trip, stage.clarity) || !TripIsSound(stage.trip)) return RefuseField(file, stage, "trip conditions");
  if (file.Read(stage.lakeValues, sizeof stage.lakeValues) != sizeof stage.lakeValues || !TBReadU32(file, stage.clock))
    return RefuseField(file, stage, "lake values cut short");
  if (!ReadVector(file, stage.boatPosition) || !ReadVector(file, stage.boatRotation))
    return RefuseField(file, stage, "boat placement");
  const bool livewell = stage.version >= SAVEGAME_LIVEWELL_VERSION ? ReadLivewellRecords(file, stage.livewell)
                                                                   : SkipOldLivewell(file);
  if (!livewell) return RefuseField(file, stage, "livewell");
  if (mode == GAMEMODE_FISHING_TRIP) return true;
  // The stage owns the loaded blocks until Apply releases them; a refused read frees them together
  // with the stage.
  stage.tournament.reset(new (std::nothrow) Tournament);
  if (stage.tournament == nullptr || !stage.tournament->Load(file)) return RefuseField(file, stage, "tournament block");
  if (mode == GAMEMODE_TOURNAMENT) return true;
  stage.career.reset(new (std::nothrow) Career);
  if (stage.career == nullptr || !stage.career->Load(file)) return RefuseField(file, stage, "career block");
  return true;
}

void SaveGame::Apply(SaveGameStage& stage) {
  // Any running career and tournament end before the stage is applied, because the stage's blocks
  // replace them.
  EndCareer();
  delete TheScreens.tournament;
  TheScreens.tournament = nullptr;

  TheScreens.gameMode = stage.mode;
  ThePlayer.SetSkillLevel(stage.skill);
  // A game saved before the clarity was kept leaves the current one.
  const int32_t clarity = stage.clarity != SAVEGAME_NO_CLARITY ? stage.clarity : TheTripConditions.waterClarity;
  TheTripConditions = stage.trip;
  TheTripConditions.waterClarity = clarity;

  // The new lake's volume is mounted here; its values and clock are only held, since
  // ApplySavedLake gives them to the lake once the scene has made it.
  MountLakeVolume(TheTripConditions.lakeName);
  std::memcpy(TheScreens.savedLakeValues, stage.lakeValues, sizeof stage.lakeValues);
  TheScreens.savedLakeClock = stage.clock;
  TheScreens.savedLakePending = true;
  TheScreens.savedBoatPosition = stage.boatPosition;
  TheScreens.savedBoatRotation = stage.boatRotation;
  TheScreens.savedBoatPlaced = true;

  RefillLivewell(stage.livewell);
  if (stage.tournament != nullptr) {
    // release hands ownership to TheScreens, so the stage's destructor does not free the
    // tournament that is now in use.
    TheScreens.tournament = stage.tournament.release();
    TheScreens.tournament->FindLocalAngler();
  }
  if (stage.career != nullptr) TheScreens.career = stage.career.release();
}

bool SaveGame::Load(int32_t mode, const char* fileName) {
  char path[MAX_PATH];
  if (fileName == nullptr || !PlainFileName(fileName) || !SaveGamePath(fileName, path)) return false;
  TBFile file;
  if (!file.Open(path, "rb")) {
    TBErrorMessage("SaveGame::Load: couldn't open %s", path);
    return false;
  }
  // The lake list must be loaded before Read, because TripIsSound looks up the lake name in it.
  LakeList::Load();
  SaveGameStage stage;
  // A refused read returns before Apply, so the running game is left unchanged.
  if (!Read(file, mode, stage)) return false;
  file.Close();
  Apply(stage);
  return true;
}

void ApplySavedLake() {
  if (TheScreens.savedLakePending && TheLake != nullptr) {
    TheLake->airTemperature = TheScreens.savedLakeValues[0];
    TheLake->baseWaterTemperature = TheScreens.savedLakeValues[1];
    // The stored wind byte becomes the float's whole part; the fraction that was saved is lost.
    TheLake->windValue = TheScreens.savedLakeValues[2];
    TheLake->SetElapsedTime(TheScreens.savedLakeClock);
  }
  // Both flags are cleared even when no lake exists, so the held values are used at most once.
  TheScreens.savedLakePending = false;
  TheScreens.savedBoatPlaced = false;
}
