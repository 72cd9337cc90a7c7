// The lake of the trip: its description (where the boat starts, the fish statistics, the seasonal
// temperature and weather rows, the area the boat may use) and the state of the fishing day (the
// game clock, the lighting slot, season, weather and temperatures). One exists while a lake scene
// is loaded; TheLake names it.
//
// The ".lke" file, little-endian:
//   u16 version (2); 3 x f32 start location (x, z, heading in radians); u16 n (at most 18);
//   n x FishStat (i32, 3 x f32, i32); 4 x 12 x i16 temperature rows; 4 x 11 x 32-bit weather
//   rows; 24 + 4 reserved bytes; 4 x f32 boat area; 4 reserved bytes. The writer writes n = 18:
//   696 bytes.
// A name without a '.' or with another extension is a legacy chunk file ("LAK:" chunk).
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "toolbox/tbtimer.h"

class TBFile;

struct FishStat {
  int32_t SubType;   // species id
  float RecordSize;  // record weight
  float BigCatch;
  float AvgCatch;
  int32_t Pct;  // share of the population in percent
};

constexpr int32_t LAKE_FISH_STATS = 18;
constexpr uint16_t LAKE_FILE_VERSION = 2;
constexpr uint32_t LAKE_FILE_BYTES = 696;

// The lake's fish statistics as the fish population reads them; a new Lake copies its own here.
extern FishStat LakeFishStats[LAKE_FISH_STATS];

// Values of a weather row.
enum LakeWeatherValue : int32_t {
  WEATHER_ROW_RAINY_DAYS = 5,   // float
  WEATHER_ROW_CLOUDY_DAYS = 6,  // float
  WEATHER_ROW_DAYS = 7,         // float: the days the two are counted over
  WEATHER_ROW_DARKEST = 8,      // int: the season's highest lighting slot
  WEATHER_ROW_DARKEST_ALT = 10,
};
// Values of a temperature row.
enum LakeTemperatureValue : int32_t { TEMPERATURE_ROW_AIR = 1, TEMPERATURE_ROW_WATER = 9 };  // each a pair

// Clock rates: game seconds per real second. An online game runs at the rate its lobby set
// (60 / minutes per day x 8, a fraction for most day lengths).
constexpr float LAKE_CLOCK_RATE = 8.0f;
constexpr float LAKE_TOURNAMENT_CLOCK_RATE = 16.0f;

// The water's clarity, clear to muddy.
enum WaterClarity : int32_t { CLARITY_CLEAR = 0, CLARITY_MODERATE, CLARITY_STAINED, CLARITY_DINGY, CLARITY_MUDDY };

class Lake : public TBTimer {
 public:
  // Clears every field, takes the lighting slot, season, weather, water clarity and water
  // temperature of the trip conditions, loads the named file when one is given and copies the statistics to LakeFishStats.
  explicit Lake(const char* fileName = nullptr);

  // ".lke" by extension (any case), otherwise the legacy reader. False when the file cannot be
  // opened or is cut short; a failed load changes nothing.
  bool Load(const char* fileName);
  bool LoadLegacy(const char* fileName);
  // The text form: the start location and the fish statistics.
  bool LoadText(const char* fileName);
  // Each makes the folders on the path first.
  bool Save(const char* fileName);
  // A new lake file with one default fish record; this object is left as it was.
  bool SaveNew(const char* fileName, const float newBoatArea[4], const float newStartLocation[3]);
  bool SaveText(const char* fileName);

  // Fills the unset bounds of the boat area from the terrain's extent and mirrors x; only when a
  // lake file was read.
  void FitBoatArea(int32_t width, int32_t depth);
  // Once a frame: advances the game clock and the water temperature at the angler.
  void UpdateClock();
  // Sets the game milliseconds and restarts the clock's timer.
  void SetElapsedTime(uint32_t milliseconds);

  int32_t GetTimeOfDay() const { return timeOfDay; }
  int32_t GetCurrentHour() const { return hour; }
  int32_t GetHoursElapsed() const { return hour - startHour; }
  int32_t GetDayLength() const { return endHour - startHour; }
  // A weather row's value read as a float (the rainy, cloudy and counted days).
  float WeatherFloat(int32_t season, int32_t index) const;

  bool loaded = false;
  float startLocation[3] = {};
  FishStat fishStats[LAKE_FISH_STATS] = {};
  int16_t temperatureRows[4][12] = {};
  int32_t weatherRows[4][11] = {};  // 5..7 hold float bits
  float waterLevel = 0.0f;
  int32_t lightingSlot = 0;
  int32_t season = 0;
  int32_t weather = 0;
  int32_t waterClarity = CLARITY_CLEAR;
  int16_t airTemperature = 0;
  int16_t waterTemperature = 0;
  int16_t baseWaterTemperature = 0;
  uint32_t gameMilliseconds = 0;
  int32_t timeOfDay = 0;
  int32_t hour = 7;
  int32_t startHour = 6;
  int32_t endHour = 18;
  float unusedFloat = 20.0f;
  float windValue = 10.0f;
  uint8_t reserved1[24] = {};
  uint8_t reserved2[4] = {};
  float boatArea[4] = {};  // min x, min z, max x, max z; -1 = not set
  uint8_t reserved3[4] = {};
  float clockRate = LAKE_CLOCK_RATE;
};

// Fields the lake files share, little-endian, for the lake's writers and the lake builder.
bool LakeWriteFishStat(TBFile& file, const FishStat& s);
bool LakeWriteTemperatureRows(TBFile& file, const int16_t (&rows)[4][12]);
bool LakeWriteWeatherRows(TBFile& file, const int32_t (&rows)[4][11]);

// The current lake scene's terrain height under (x, z): 0 where the terrain has no block and when
// the scene has no terrain (a lake that failed to load).
float GetTerrainHeight(float x, float z);
float GetTerrainHeight(const Point3F& position);
// The scene's water level minus the terrain height there: positive under water; 0 without terrain.
float GetWaterDepth(const Point3F& position);

// The current lake, null outside a trip.
extern Lake* TheLake;
