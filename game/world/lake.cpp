/*
 * Reads and writes a lake's start location, fish statistics, temperature and weather rows, boat
 * area and reserved bytes, in three formats: the versioned ".lke" binary, a legacy chunked file,
 * and a text file. The two binary loaders read into a LakeRecord and copy it to the Lake only
 * after the whole read succeeds, while the text loader writes start location and fish stats
 * directly. The constructor clamps the trip conditions, loads, then publishes the fish stats in
 * LakeFishStats. The Lake is also its own timer: UpdateClock turns elapsed real time into the
 * hour, the time of day and a position-dependent water temperature. Terrain height and water depth
 * queries go through the current scene's terrain when that scene is a lake scene.
 */
#include "game/world/lake.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/sim/fisherman.h"
#include "game/world/lakescene.h"
#include "game/world/laketerrain.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/tripconditions.h"
#include "game/world/worldfiles.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"

Lake* TheLake = nullptr;

namespace {

// The height without a terrain: below everything.

}  // namespace
// Only the Lake constructor fills this, so it holds the fish stats of the most recently
// constructed lake; later loads on the same Lake do not update it.
FishStat LakeFishStats[LAKE_FISH_STATS] = {};

namespace {

// What a lake file holds, read whole before any of it reaches the Lake.
struct LakeRecord {
  float startLocation[3] = {};
  FishStat fishStats[LAKE_FISH_STATS] = {};
  int16_t temperatureRows[4][12] = {};
  int32_t weatherRows[4][11] = {};
  // Reserved bytes are carried through unread, so Save writes back exactly what Load read.
  uint8_t reserved1[24] = {};
  uint8_t reserved2[4] = {};
  float boatArea[4] = {};
  uint8_t reserved3[4] = {};
};

// RecordOf and Assign copy the same fields in the same way; adding a field to LakeRecord means
// updating both, plus the readers and writers.
LakeRecord RecordOf(const Lake& lake) {
  LakeRecord r;
  std::memcpy(r.startLocation, lake.startLocation, sizeof r.startLocation);
  std::memcpy(r.fishStats, lake.fishStats, sizeof r.fishStats);
  std::memcpy(r.temperatureRows, lake.temperatureRows, sizeof r.temperatureRows);
  std::memcpy(r.weatherRows, lake.weatherRows, sizeof r.weatherRows);
  std::memcpy(r.reserved1, lake.reserved1, sizeof r.reserved1);
  std::memcpy(r.reserved2, lake.reserved2, sizeof r.reserved2);
  std::memcpy(r.boatArea, lake.boatArea, sizeof r.boatArea);
  std::memcpy(r.reserved3, lake.reserved3, sizeof r.reserved3);
  return r;
}

void Assign(Lake& lake, const LakeRecord& r) {
  std::memcpy(lake.startLocation, r.startLocation, sizeof r.startLocation);
  std::memcpy(lake.fishStats, r.fishStats, sizeof r.fishStats);
  std::memcpy(lake.temperatureRows, r.temperatureRows, sizeof r.temperatureRows);
  std::memcpy(lake.weatherRows, r.weatherRows, sizeof r.weatherRows);
  std::memcpy(lake.reserved1, r.reserved1, sizeof r.reserved1);
  std::memcpy(lake.reserved2, r.reserved2, sizeof r.reserved2);
  std::memcpy(lake.boatArea, r.boatArea, sizeof r.boatArea);
  std::memcpy(lake.reserved3, r.reserved3, sizeof r.reserved3);
}

// Stops at the first failed read; values read before that stay written.
bool ReadFloats(TBFile& file, float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!TBReadF32(file, values[i])) return false;
  return true;
}
bool WriteFloats(TBFile& file, const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!TBWriteF32(file, values[i])) return false;
  return true;
}
bool ReadBytes(TBFile& file, uint8_t* bytes, uint32_t count) { return file.Read(bytes, count) == count; }

// File order: SubType (32-bit int), RecordSize, BigCatch and AvgCatch (floats), Pct (32-bit int);
// LakeWriteFishStat writes the same order.
bool ReadFishStat(TBFile& file, FishStat& s) {
  return TBReadI32(file, s.SubType) && TBReadF32(file, s.RecordSize) && TBReadF32(file, s.BigCatch) &&
         TBReadF32(file, s.AvgCatch) && TBReadI32(file, s.Pct);
}

// Four rows of twelve 16-bit values, read row by row, with the same order as
// LakeWriteTemperatureRows.
bool ReadTemperatureRows(TBFile& file, int16_t (&rows)[4][12]) {
  for (auto& row : rows)
    for (int16_t& v : row)
      if (!TBReadI16(file, v)) return false;
  return true;
}
bool ReadWeatherRows(TBFile& file, int32_t (&rows)[4][11]) {
  for (auto& row : rows)
    for (int32_t& v : row)
      if (!TBReadI32(file, v)) return false;
  return true;
}

// Skips a 16-bit count of 12-byte entries.
bool SkipEntries(TBFile& file) {
  // A count of 0 reads nothing more; each entry is read into a scratch buffer and thrown away.
  uint16_t count;
  if (!TBReadU16(file, count)) return false;
  uint8_t entry[12];
  for (uint16_t i = 0; i < count; ++i)
    if (!ReadBytes(file, entry, sizeof entry)) return false;
  return true;
}


bool IsLakeExtension(const char* fileName) {
  // The match is case-insensitive on the text from the last dot, so "x.LKE" counts; a name without
  // a dot is handed to the legacy loader.
  const char* dot = std::strrchr(fileName, '.');
  return dot != nullptr && TBStrICmp(dot, ".lke") == 0;
}

bool WriteLakeFile(TBFile& file, const LakeRecord& r) {
  // Writes the layout Load reads: version, start location, a fish-stat count that is always
  // LAKE_FISH_STATS, the stats, temperature rows, weather rows, 24 and 4 reserved bytes, the boat
  // area, and 4 more reserved bytes.
  if (!TBWriteU16(file, LAKE_FILE_VERSION) || !WriteFloats(file, r.startLocation, 3) ||
      !TBWriteU16(file, LAKE_FISH_STATS))
    return false;
  for (const FishStat& s : r.fishStats)
    if (!LakeWriteFishStat(file, s)) return false;
  return LakeWriteTemperatureRows(file, r.temperatureRows) && LakeWriteWeatherRows(file, r.weatherRows) &&
         file.Write(r.reserved1, 24) == 24 && file.Write(r.reserved2, 4) == 4 && WriteFloats(file, r.boatArea, 4) &&
         file.Write(r.reserved3, 4) == 4;
}

int32_t Clamp(int32_t value, int32_t lo, int32_t hi) { return value < lo ? lo : value > hi ? hi : value; }

// The fields of a text line: runs of letters, digits, '+', '-', '@', '.' and blanks, separated
// by tabs or commas; an empty field ends the line.
std::vector<std::string> SplitFields(const std::string& line) {
  // "StartLoc,1.5,2,3" gives four fields. Runs of tabs and commas count as one separator, and any
  // other character, such as ':' or '\r', ends the line: "Lake: v.3" gives only "Lake".
  auto isField = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' ||
           c == '@' || c == '.' || c == ' ';
  };
  std::vector<std::string> fields;
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < line.size() && isField(line[i])) ++i;
    if (i == start) break;
    fields.push_back(line.substr(start, i - start));
    const size_t separators = i;
    while (i < line.size() && (line[i] == '\t' || line[i] == ',')) ++i;
    if (i == separators) break;
  }
  return fields;
}

// LoadText moves through these states in order and never goes back.
enum TextState { TEXT_BEFORE_DATA, TEXT_DATA, TEXT_FISH_STATS };

// Text files larger than this are not lake texts.
constexpr uint32_t LAKE_TEXT_MAX_BYTES = 1u << 20;

}  // namespace

bool LakeWriteFishStat(TBFile& file, const FishStat& s) {
  return TBWriteU32(file, static_cast<uint32_t>(s.SubType)) && TBWriteF32(file, s.RecordSize) &&
         TBWriteF32(file, s.BigCatch) && TBWriteF32(file, s.AvgCatch) && TBWriteU32(file, static_cast<uint32_t>(s.Pct));
}
bool LakeWriteTemperatureRows(TBFile& file, const int16_t (&rows)[4][12]) {
  for (const auto& row : rows)
    for (int16_t v : row)
      if (!TBWriteU16(file, static_cast<uint16_t>(v))) return false;
  return true;
}
bool LakeWriteWeatherRows(TBFile& file, const int32_t (&rows)[4][11]) {
  for (const auto& row : rows)
    for (int32_t v : row)
      if (!TBWriteU32(file, static_cast<uint32_t>(v))) return false;
  return true;
}

Lake::Lake(const char* fileName) : TBTimer(0xFFFFFFFFu, true) {
  // Each trip condition is clamped into its enum's range, and the starting water temperature is
  // kept as the base that UpdateClock varies.
  lightingSlot = Clamp(TheTripConditions.lightingSlot, 0, LIGHTING_DARKEST);
  season = Clamp(TheTripConditions.season, SEASON_SPRING, SEASON_WINTER);
  weather = Clamp(TheTripConditions.weather, WEATHER_SUNNY, WEATHER_RAIN);
  waterClarity = Clamp(TheTripConditions.waterClarity, CLARITY_CLEAR, CLARITY_MUDDY);
  waterTemperature = static_cast<int16_t>(TheTripConditions.waterTemperature);
  baseWaterTemperature = waterTemperature;
  if (fileName != nullptr) Load(fileName);
  // Copied whether or not the load succeeded.
  std::memcpy(LakeFishStats, fishStats, sizeof fishStats);
}

float Lake::WeatherFloat(int32_t rowSeason, int32_t index) const {
  // The weather rows hold float bit patterns in 32-bit ints. Out-of-range rows and indexes read
  // the nearest edge, so index 12 reads index 10.
  return std::bit_cast<float>(weatherRows[Clamp(rowSeason, 0, 3)][Clamp(index, 0, 10)]);
}

bool Lake::Load(const char* fileName) {
  if (fileName == nullptr) return false;
  // Any name not ending in ".lke" goes to the legacy loader.
  if (!IsLakeExtension(fileName)) return LoadLegacy(fileName);
  TBFile file;
  if (!file.Open(fileName, "rb")) return false;
  LakeRecord r;
  uint16_t version = 0, count = 0;
  if (!TBReadU16(file, version)) return TBErrorMessage("Lake::Load: file cut short"), false;
  // A version mismatch only warns, and reading goes on.
  if (version != LAKE_FILE_VERSION) TBErrorMessage("Lake::Load: Lake version is obsolete");
  if (!ReadFloats(file, r.startLocation, 3) || !TBReadU16(file, count))
    return TBErrorMessage("Lake::Load: file cut short"), false;
  // A count over LAKE_FISH_STATS only warns; the extra stats are still read so that the later
  // fields stay aligned.
  if (count > LAKE_FISH_STATS) TBErrorMessage("Lake::Load: fishStats size mismatch");
  for (uint16_t i = 0; i < count; ++i) {
    FishStat s{};
    if (!ReadFishStat(file, s)) return TBErrorMessage("Lake::Load: file cut short"), false;
    if (i < LAKE_FISH_STATS) r.fishStats[i] = s;  // the excess is read and dropped
  }
  if (!ReadTemperatureRows(file, r.temperatureRows) || !ReadWeatherRows(file, r.weatherRows) ||
      !ReadBytes(file, r.reserved1, 24) || !ReadBytes(file, r.reserved2, 4) || !ReadFloats(file, r.boatArea, 4) ||
      !ReadBytes(file, r.reserved3, 4))
    return TBErrorMessage("Lake::Load: file cut short"), false;
  // Slots past the file's count keep what they held.
  for (int i = count; i < LAKE_FISH_STATS; ++i) r.fishStats[i] = fishStats[i];
  // Only here, after every read has succeeded, does the Lake change.
  Assign(*this, r);
  loaded = true;
  return true;
}

bool Lake::LoadLegacy(const char* fileName) {
  if (fileName == nullptr) return false;
  TBFile file;
  if (!file.Open(fileName, "rb")) return false;
  // The read starts at the "LAK:" chunk; a file without one fails before anything changes.
  if (!file.FindChunk("LAK:")) return TBErrorMessage("Lake::LoadLegacy: no LAK: chunk in %s", fileName), false;
  LakeRecord r;
  uint16_t version;
  char text[65];
  uint8_t skipped[13];
  bool ok = TBReadU16(file, version);
  // The three strings read here and on the next line go into one buffer and are discarded; only
  // their sizes move the file position.
  ok = ok && (file.ReadString(text, 46, 0), file.ReadString(text, 65, 0), ReadBytes(file, skipped, 4));
  ok = ok && (file.ReadString(text, 33, 0), true);
  // Fields come in a different order from the ".lke" file: stats after the weather rows, with no
  // count, and reserved3, reserved2 and reserved1 in reverse order. Each step is chained on ok, so
  // the first failure skips the rest.
  ok = ok && ReadFloats(file, r.startLocation, 3) && ReadTemperatureRows(file, r.temperatureRows) &&
       ReadWeatherRows(file, r.weatherRows);
  for (FishStat& s : r.fishStats) ok = ok && ReadFishStat(file, s);
  ok = ok && SkipEntries(file) && ReadBytes(file, skipped, 4) && ReadBytes(file, r.reserved3, 4) &&
       ReadBytes(file, r.reserved2, 4) && ReadBytes(file, r.reserved1, 24) && SkipEntries(file) &&
       ReadFloats(file, r.boatArea, 4) && ReadBytes(file, skipped, 13) && SkipEntries(file);
  if (!ok) return TBErrorMessage("Lake::LoadLegacy: %s is cut short", fileName), false;
  Assign(*this, r);
  loaded = true;
  return true;
}

bool Lake::LoadText(const char* fileName) {
  if (fileName == nullptr) return false;
  TBFile file;
  if (!file.Open(fileName, "rb")) return false;
  const uint32_t size = file.GetSize();
  // The file must be at most 1 MiB, and is read whole before parsing.
  if (size > LAKE_TEXT_MAX_BYTES) return TBErrorMessage("Lake::LoadText: %s is too large", fileName), false;
  std::string text(size, '\0');
  if (size != 0 && file.Read(text.data(), size) != size)
    return TBErrorMessage("Lake::LoadText: %s cannot be read", fileName), false;

  TextState state = TEXT_BEFORE_DATA;
  float start[3] = {};
  std::vector<FishStat> stats;
  size_t at = 0;
  // Lines before a "DATA" line are ignored. After it, "StartLoc" with three numbers sets the
  // start, and "FISHSTATS" begins the stats. Every later five-field line, except the "SubType"
  // header, is one stat. Numbers that do not parse become 0.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> fields = SplitFields(text.substr(at, end - at));
    at = end + 1;
    if (fields.empty()) continue;
    const char* first = fields[0].c_str();
    if (state == TEXT_BEFORE_DATA) {
      if (TBStrICmp(first, "DATA") == 0) state = TEXT_DATA;
    } else if (state == TEXT_DATA) {
      if (TBStrICmp(first, "FISHSTATS") == 0) state = TEXT_FISH_STATS;
      else if (TBStrICmp(first, "StartLoc") == 0 && fields.size() == 4)
        for (int i = 0; i < 3; ++i) start[i] = std::strtof(fields[i + 1].c_str(), nullptr);
    } else if (fields.size() == 5 && TBStrICmp(first, "SubType") != 0) {
      stats.push_back({static_cast<int32_t>(std::strtol(first, nullptr, 10)),
                       std::strtof(fields[1].c_str(), nullptr), std::strtof(fields[2].c_str(), nullptr),
                       std::strtof(fields[3].c_str(), nullptr),
                       static_cast<int32_t>(std::strtol(fields[4].c_str(), nullptr, 10))});
    }
  }
  // A file with a DATA line but no StartLoc line sets the start to 0, 0, 0.
  if (state == TEXT_BEFORE_DATA) return TBErrorMessage("Lake::LoadText: %s has no DATA line", fileName), false;
  std::memcpy(startLocation, start, sizeof start);
  // All slots are zeroed first, so a short list leaves zero slots and extras beyond
  // LAKE_FISH_STATS are dropped. The other fields and the loaded flag are not touched.
  std::memset(fishStats, 0, sizeof fishStats);
  for (size_t i = 0; i < stats.size() && i < LAKE_FISH_STATS; ++i) fishStats[i] = stats[i];
  return true;
}

bool Lake::Save(const char* fileName) {
  if (fileName == nullptr) return false;
  // MakeFolders is called on the path before the file is opened.
  MakeFolders(fileName);
  TBFile file;
  if (!file.Open(fileName, "wb")) return false;
  return WriteLakeFile(file, RecordOf(*this));
}

// The Lake itself is not changed. The file keeps the lake's rows and reserved bytes, but takes the
// new boat area and start, and one default stat in slot 0 (record 15, big 10, average 4, Pct 100)
// with the other slots zeroed.
bool Lake::SaveNew(const char* fileName, const float newBoatArea[4], const float newStartLocation[3]) {
  if (fileName == nullptr) return false;
  LakeRecord r = RecordOf(*this);
  std::memcpy(r.boatArea, newBoatArea, sizeof r.boatArea);
  std::memcpy(r.startLocation, newStartLocation, sizeof r.startLocation);
  std::memset(r.fishStats, 0, sizeof r.fishStats);
  r.fishStats[0] = {0, 15.0f, 10.0f, 4.0f, 100};
  MakeFolders(fileName);
  TBFile file;
  if (!file.Open(fileName, "wb")) return false;
  return WriteLakeFile(file, r);
}

bool Lake::SaveText(const char* fileName) {
  if (fileName == nullptr) return false;
  MakeFolders(fileName);
  TBFile file;
  if (!file.Open(fileName, "wt")) return false;
  // Output that LoadText reads back: the version line is ignored before DATA, the header after
  // FISHSTATS is skipped, and blank lines give no fields. Zeroed slots are written too, and load
  // back as stats.
  file.Printf("Lake: v.%d\n\n", LAKE_FILE_VERSION);
  file.Printf("DATA\n\n");
  file.Printf("StartLoc,%.2f,%.2f,%.2f\n\n", startLocation[0], startLocation[1], startLocation[2]);
  file.Printf("FISHSTATS\nSubType,RecordSize,BigCatch,AvgCatch,Pct\n\n");
  for (const FishStat& s : fishStats)
    file.Printf("%d,%.3f,%.3f,%.3f,%d\n", s.SubType, s.RecordSize, s.BigCatch, s.AvgCatch, s.Pct);
  // The result is whether the close succeeded.
  return file.Close() == 0;
}

void Lake::FitBoatArea(int32_t width, int32_t depth) {
  if (!loaded) return;
  // A -1 entry means unset; unset entries cover the whole terrain, 0 to width and 0 to depth.
  if (boatArea[0] == -1.0f) boatArea[0] = 0.0f;
  if (boatArea[1] == -1.0f) boatArea[1] = 0.0f;
  if (boatArea[2] == -1.0f) boatArea[2] = static_cast<float>(width);
  if (boatArea[3] == -1.0f) boatArea[3] = static_cast<float>(depth);
  // Lake files count x from the other side of the terrain.
  for (int i : {0, 2})
    if (boatArea[i] >= 0.0f) boatArea[i] = static_cast<float>(width) - boatArea[i];
  std::swap(boatArea[0], boatArea[2]);
}

void Lake::UpdateClock() {
  const bool online = Online.Session != nullptr && Online.Session() != nullptr;
  // Offline, the rate is the tournament or normal rate; online, it comes from Online.TimeScale
  // when that is set, and otherwise the previous rate stays.
  if (!online)
    clockRate = Screens.tournament != nullptr && *Screens.tournament != nullptr ? LAKE_TOURNAMENT_CLOCK_RATE
                                                                                 : LAKE_CLOCK_RATE;
  else if (Online.TimeScale != nullptr)
    clockRate = Online.TimeScale();
  const uint32_t e = Elapsed(1);
  // Offline, a gap of 1000 ms or more is not added, so a stall does not push the clock forward.
  if (online || e < 1000) gameMilliseconds += e;  // offline, a long gap is dropped
  const uint32_t s = gameMilliseconds / 1000;
  // At 90000 ms and rate 20, s is 90 and g is 1800 game seconds. That is 30 minutes, so hour is
  // startHour and timeOfDay is startHour * 100 + 30.
  const int64_t g = static_cast<int64_t>(static_cast<float>(s) * clockRate);
  const int64_t minutes = g / 60;
  hour = static_cast<int32_t>(minutes / 60) + startHour;
  timeOfDay = hour * 100 + static_cast<int32_t>(minutes % 60);

  if (const Fisherman* angler = ThePlayer.fisherman; angler != nullptr) {
    const double d = TheTripConditions.dayOfYear;
    // Each cosine term is truncated in turn, so the temperature stays within about 5 of the base.
    // At x = z = 0 the two terms cancel and the result is close to the base.
    const int32_t t1 = static_cast<int32_t>(baseWaterTemperature + 2.5 * std::cos(0.01 * angler->position.x + d));
    waterTemperature = static_cast<int16_t>(static_cast<int32_t>(t1 - 2.5 * std::cos(0.01 * angler->position.z + d)));
  }
}

void Lake::SetElapsedTime(uint32_t milliseconds) {
  // The timer is read the same way UpdateClock reads it, and the result is dropped, so time before
  // this call is not added on the next update.
  gameMilliseconds = milliseconds;
  Elapsed(1);
}

namespace {

LakeTerrain* SceneTerrain() {
  // The terrain is found only when the current scene is a LakeScene; otherwise this answers null.
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  return scene != nullptr ? scene->terrain : nullptr;
}

}  // namespace

float GetTerrainHeight(float x, float z) {
  LakeTerrain* terrain = SceneTerrain();
  // Answers 0 when there is no lake terrain.
  return terrain != nullptr ? terrain->GetHeight2D(x, z) : 0.0f;
}

float GetTerrainHeight(const Point3F& position) { return GetTerrainHeight(position.x, position.z); }

float GetWaterDepth(const Point3F& position) {
  LakeTerrain* terrain = SceneTerrain();
  // Positive where the terrain lies below the water level, negative above it, and 0 when there is
  // no terrain.
  return terrain != nullptr ? terrain->waterLevel - terrain->GetHeight2D(position.x, position.z) : 0.0f;
}
