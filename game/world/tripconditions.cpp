/*
 * Keeps one global set of trip conditions (lake names, season, day of year, weather, air and water
 * temperature, lighting slot) and draws them from the shared random generator, reseeded from the
 * clock. Randomize may pick a new season, SetSeason places a day of year inside it, and
 * ChooseConditions reads the lake file and blends its winter and summer rows by that day's year
 * fraction. SetDate, GetMonthAndDay and SetSeasonFromDate convert between the day of year and a
 * zero-based month and day in a 365-day year.
 */
#include "game/world/tripconditions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"

TripConditions TheTripConditions;

// No leap day: the lengths sum to 365, the year length YearFraction also assumes.
const int32_t MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int32_t MonthSeasons[12] = {SEASON_WINTER, SEASON_WINTER, SEASON_WINTER, SEASON_SPRING,
                                  SEASON_SPRING, SEASON_SPRING, SEASON_SUMMER, SEASON_SUMMER,
                                  SEASON_SUMMER, SEASON_AUTUMN, SEASON_AUTUMN, SEASON_AUTUMN};

namespace {

// Lighting-slot caps during a tournament, indexed by skill level 0 to 4.
constexpr int32_t TournamentCaps[5] = {2, 2, 3, 4, 4};

// A name cut to 29 characters so the field stays terminated.
void CopyName(char (&field)[30], const char* name) {
  std::snprintf(field, sizeof field, "%s", name != nullptr ? name : "");
}

// The seed is the clock reading modulo 100, so it is one of only 100 values.
void ReseedFromClock() { TBSharedRandom.Seed(timeGetTime() % 100); }

bool TournamentRunning() { return Screens.tournament != nullptr && *Screens.tournament != nullptr; }

// A value between the winter and the summer row, by the year fraction.
int32_t Blend(int16_t winter, int16_t summer, float f) {
  return static_cast<int32_t>(winter + (summer - winter) * f);
}

}  // namespace

TripConditions::TripConditions() { SetLake(DEFAULT_LAKE_NAME, DEFAULT_LAKE_DISPLAY_NAME); }

void TripConditions::SetLake(const char* shortName, const char* displayName) {
  CopyName(lakeName, shortName);
  CopyName(lakeDisplayName, displayName);
}

void TripConditions::SetSeason(int32_t newSeason) {
  ReseedFromClock();
  switch (newSeason) {
    // Winter starts at day 0, spring at 90, summer at 181 and autumn at 273; an unknown season
    // leaves dayOfYear unchanged.
    case SEASON_SPRING: dayOfYear = 90 + static_cast<int32_t>(TBSharedRandom.Random(91)); break;
    case SEASON_SUMMER: dayOfYear = 181 + static_cast<int32_t>(TBSharedRandom.Random(92)); break;
    case SEASON_AUTUMN: dayOfYear = 273 + static_cast<int32_t>(TBSharedRandom.Random(92)); break;
    case SEASON_WINTER: dayOfYear = static_cast<int32_t>(TBSharedRandom.Random(90)); break;
    default: break;
  }
}

void TripConditions::Randomize(bool newSeason) {
  // The draw is made even when the season is kept, so the generator advances the same way in both
  // cases.
  const int32_t drawn = static_cast<int32_t>(TBSharedRandom.Random(4));
  if (newSeason) season = drawn;
  SetSeason(season);
  ChooseConditions();
}

// Shifts the year so that day 15 becomes 0; day 10, for example, wraps to 360.
int32_t YearFractionDay(int32_t dayOfYear) {
  int32_t d = dayOfYear - 15;
  if (d < 0) d += 365;
  return d;
}

float YearFraction(int32_t dayOfYear) {
  const double d = YearFractionDay(dayOfYear);
  // With 0.002739726 about 1/365, this gives (cos(2πd/365 + π) + 1) / 2: 0 at day 15, 1 at d =
  // 182.5 (about day 197).
  return static_cast<float>((std::cos(2.0 * d * std::numbers::pi * 0.002739726 + std::numbers::pi) + 1.0) * 0.5);
}

int32_t TournamentLightingCap(int32_t skillLevel) {
  // Clamping keeps the table index in range; a skill of 7 uses the cap for 4.
  if (skillLevel < 0) skillLevel = 0;
  if (skillLevel > 4) skillLevel = 4;
  return TournamentCaps[skillLevel];
}

void TripConditions::ChooseConditions() {
  char member[80];
  std::snprintf(member, sizeof member, "%s.tbv|%s.lke", lakeName, lakeName);
  // Reading the lake file here must leave the current lake's fish table (the rivals' and the
  // population's) as it is.
  FishStat kept[LAKE_FISH_STATS];
  std::memcpy(kept, LakeFishStats, sizeof kept);
  Lake lake(member);
  // The data set keeps the lake file in the lake's folder, where the scene reads it too.
  if (!lake.loaded) {
    std::snprintf(member, sizeof member, "./Lakes/%s/%s.lke", lakeName, lakeName);
    lake.Load(member);  // unreadable: every statistic stays zero
  }
  std::memcpy(LakeFishStats, kept, sizeof kept);

  ReseedFromClock();
  if (dayOfYear == DAY_OF_YEAR_UNSET) SetSeason(season);
  const float f = YearFraction(dayOfYear);

  // Weather from the rainy and cloudy days of winter and summer, with built-in days when unset.
  float w5 = lake.WeatherFloat(SEASON_WINTER, 5), w6 = lake.WeatherFloat(SEASON_WINTER, 6);
  float w7 = lake.WeatherFloat(SEASON_WINTER, 7);
  float s5 = lake.WeatherFloat(SEASON_SUMMER, 5), s6 = lake.WeatherFloat(SEASON_SUMMER, 6);
  float s7 = lake.WeatherFloat(SEASON_SUMMER, 7);
  // A zero in column 7 counts as unset; the defaults also keep the divisions below from dividing
  // by zero.
  if (w7 == 0.0f) w5 = 15.0f, w6 = 15.0f, w7 = 30.0f;
  if (s7 == 0.0f) s5 = 2.0f, s6 = 2.0f, s7 = 30.0f;
  // With the winter defaults and f = 0, rain is 1.25 and cloud is 1.875.
  const float rain = 2.5f * (w5 / w7 + (s5 / s7 - w5 / w7) * f);
  const float cloud = 2.5f * 1.5f * (w6 / w7 + (s6 / s7 - w6 / w7) * f);
  const float x = static_cast<float>(TBSharedRandom.Random(101)) * 0.01f;
  if (x > cloud) weather = WEATHER_SUNNY;
  else if (x < rain) weather = WEATHER_RAIN;
  else weather = WEATHER_CLOUDY;

  const auto& winter = lake.temperatureRows[SEASON_WINTER];
  const auto& summer = lake.temperatureRows[SEASON_SUMMER];
  const int32_t airA = Blend(winter[1], summer[1], f), airB = Blend(winter[2], summer[2], f);
  // The mean of the two blended columns, plus a random offset.
  airTemperature = (airA + airB) / 2 + static_cast<int32_t>(TBSharedRandom.Random(20)) - 10;
  const int32_t waterA = Blend(winter[9], summer[9], f), waterB = Blend(winter[10], summer[10], f);
  waterTemperature = (waterA + waterB) / 2 + static_cast<int32_t>(TBSharedRandom.Random(4)) - 2;

  // Lighting: one of two highest slots of the season, often something brighter.
  const int32_t row = season >= SEASON_SPRING && season <= SEASON_WINTER ? season : SEASON_SPRING;
  const uint32_t r = TBSharedRandom.Random(8);
  // Small draws (r up to 3) take column 8 and larger ones column 10; draws up to 5 then pick a
  // random slot between 0 and that value.
  const int32_t m = lake.weatherRows[row][r <= 3 ? 8 : 10];
  lightingSlot = m;
  if (r <= 5 && m != 0) lightingSlot = TBSharedRandom.Between(0, m);
  if (TournamentRunning()) {
    const int32_t cap = TournamentLightingCap(ThePlayer.skillLevel);
    if (lightingSlot > cap) lightingSlot = TBSharedRandom.Between(0, cap);
  }
}

void TripConditions::SetDate(int32_t month, int32_t day) {
  int32_t total = 0;
  // Stopping at 12 keeps the table index in range; the day is added as given, so month 1, day 4
  // gives 35.
  for (int32_t m = 0; m < month && m < 12; ++m) total += MonthLengths[m];
  dayOfYear = total + day;
}

void TripConditions::GetMonthAndDay(int32_t* month, int32_t* day) const {
  int32_t before = 0, m = 0;
  while (m < 11 && before + MonthLengths[m] <= dayOfYear) before += MonthLengths[m++];
  if (month != nullptr) *month = m;
  if (day != nullptr) *day = dayOfYear - before;
}

void TripConditions::SetSeasonFromDate() {
  int32_t month = 0;
  GetMonthAndDay(&month, nullptr);
  season = MonthSeasons[month];
}
