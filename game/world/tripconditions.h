// The conditions of the next or current trip: the chosen lake and the day's season, weather,
// lighting slot, day of year and temperatures, drawn from the lake's statistics. One instance,
// built before the game starts. The record is 84 bytes: two names of 30 characters, six 32-bit
// values; the water clarity the player chose rides beside it (no draw sets it; a saved game keeps
// it in the record's spare byte, game/screens/savegame.h).
#pragma once

#include <cstdint>

enum Season : int32_t { SEASON_SPRING = 0, SEASON_SUMMER = 1, SEASON_AUTUMN = 2, SEASON_WINTER = 3 };
enum Weather : int32_t { WEATHER_SUNNY = 0, WEATHER_CLOUDY = 1, WEATHER_RAIN = 2 };

// Lighting slots run from 0 (brightest) to this (darkest).
constexpr int32_t LIGHTING_DARKEST = 4;
// The day of year that means: draw one inside the season.
constexpr int32_t DAY_OF_YEAR_UNSET = -1;

// The lake a new game starts on: the lake builder's test lake.
constexpr const char* DEFAULT_LAKE_NAME = "TestLake";
constexpr const char* DEFAULT_LAKE_DISPLAY_NAME = "Test Lake";

class TripConditions {
 public:
  TripConditions();

  // Copies both names, each cut to 29 characters and always terminated.
  void SetLake(const char* shortName, const char* displayName);
  // Reseeds the shared generator from the clock and draws a day of year inside the season;
  // another value leaves the day alone.
  void SetSeason(int32_t newSeason);
  // Draws a season (kept when newSeason is set), a day inside the season and the conditions.
  void Randomize(bool newSeason);
  // Draws the weather, temperatures and lighting slot from the lake's statistics: the lake file in
  // the lake's volume ("<name>.tbv|<name>.lke"), else the one in its folder ("Lakes\<name>").
  void ChooseConditions();
  // month 0..11, day counted from 0 within the month.
  void SetDate(int32_t month, int32_t day);
  // Either output may be null.
  void GetMonthAndDay(int32_t* month, int32_t* day) const;
  void SetSeasonFromDate();

  char lakeDisplayName[30] = {};
  char lakeName[30] = {};
  int32_t season = SEASON_SPRING;
  int32_t weather = WEATHER_SUNNY;
  int32_t lightingSlot = 1;
  int32_t dayOfYear = 100;
  int32_t airTemperature = 85;
  int32_t waterTemperature = 70;
  int32_t waterClarity = 0;  // 0 clear .. 4 muddy (the lake's WaterClarity)
};

// Month lengths without leap years, and each month's season (January first).
extern const int32_t MonthLengths[12];
extern const int32_t MonthSeasons[12];

// The cosine of the year over a day of year: 0 in mid-January, 1 in mid-July.
float YearFraction(int32_t dayOfYear);
// The day-of-year offset the year fraction turns on: dayOfYear - 15, wrapped into 0..364.
int32_t YearFractionDay(int32_t dayOfYear);

// The lighting slot cap of a tournament by the angler's skill level (0..4).
int32_t TournamentLightingCap(int32_t skillLevel);

extern TripConditions TheTripConditions;
