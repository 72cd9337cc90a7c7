#include "game/world/tripconditions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "toolbox/files_fixture.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

namespace fs = std::filesystem;

TEST(TripConditionsDates, TheYearFractionTurnsOnMidJanuary) {
  EXPECT_EQ(350, YearFractionDay(0));
  EXPECT_EQ(0, YearFractionDay(15));
  EXPECT_EQ(349, YearFractionDay(364));
  EXPECT_NEAR(0.0f, YearFraction(15), 1e-6f);
  EXPECT_NEAR(1.0f, YearFraction(197), 1e-3f);
  EXPECT_NEAR(1.0f, YearFraction(198), 1e-3f);
  EXPECT_NEAR(0.5f, YearFraction(106), 0.02f);
}

TEST(TripConditionsDates, MonthAndDayFollowTheMonthLengthsWithoutLeapYears) {
  struct Case {
    int32_t dayOfYear, month, day;
  } cases[] = {{0, 0, 0}, {30, 0, 30}, {31, 1, 0}, {40, 1, 9}, {58, 1, 27}, {59, 2, 0}, {364, 11, 30}};
  for (const Case& c : cases) {
    TripConditions trip;
    trip.dayOfYear = c.dayOfYear;
    int32_t month = -1, day = -1;
    trip.GetMonthAndDay(&month, &day);
    EXPECT_EQ(c.month, month) << c.dayOfYear;
    EXPECT_EQ(c.day, day) << c.dayOfYear;
    trip.GetMonthAndDay(nullptr, nullptr);
    trip.SetDate(c.month, c.day);
    EXPECT_EQ(c.dayOfYear, trip.dayOfYear) << "SetDate of " << c.month << "/" << c.day;
    trip.SetSeasonFromDate();
    EXPECT_EQ(MonthSeasons[c.month], trip.season) << c.dayOfYear;
  }
}

TEST(TripConditionsDates, ASeasonDrawsADayInsideIt) {
  PlatformSetTestClock(0);
  struct Case {
    int32_t season, lo, hi;
  } cases[] = {{SEASON_SPRING, 90, 180}, {SEASON_SUMMER, 181, 272}, {SEASON_AUTUMN, 273, 364}, {SEASON_WINTER, 0, 89}};
  for (const Case& c : cases)
    for (DWORD ms = 0; ms < 100; ++ms) {
      PlatformSetTestClock(ms);
      TripConditions trip;
      trip.SetSeason(c.season);
      EXPECT_GE(trip.dayOfYear, c.lo) << c.season;
      EXPECT_LE(trip.dayOfYear, c.hi) << c.season;
    }
  TripConditions trip;
  trip.SetSeason(7);
  EXPECT_EQ(100, trip.dayOfYear);
  PlatformUseRealClock();
}

TEST(TripConditionsNames, NamesAreCutToTwentyNineCharactersAndTerminated) {
  TripConditions trip;
  EXPECT_STREQ(DEFAULT_LAKE_NAME, trip.lakeName);
  const std::string longName(40, 'x');
  trip.SetLake(longName.c_str(), "Short");
  EXPECT_EQ(std::string(29, 'x'), trip.lakeName);
  EXPECT_STREQ("Short", trip.lakeDisplayName);
  trip.SetLake(nullptr, nullptr);
  EXPECT_STREQ("", trip.lakeName);
}

// Draws over every reseed value of the clock, from the lake packed in "<name>.tbv".
class TripDrawTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    saved = TheTripConditions;
    savedScreens = Screens;
  }
  void TearDown() override {
    TheTripConditions = saved;
    Screens = savedScreens;
    ThePlayer.skillLevel = 0;
    PlatformUseRealClock();
    FilesTest::TearDown();
  }
  // `winterSlots` sets the winter row's two highest slots (columns 8 and 10) when given.
  void PackLake(const std::string& name, const int32_t* winterSlots = nullptr) {
    Lake lake;
    FillTestLake(lake, LakeBuildParams{});
    if (winterSlots != nullptr) {
      lake.weatherRows[SEASON_WINTER][8] = winterSlots[0];
      lake.weatherRows[SEASON_WINTER][10] = winterSlots[1];
    }
    ASSERT_TRUE(lake.Save(Posix("built.lke").c_str()));
    Pack(name + ".tbv", {{name + ".lke", ReadBytes("built.lke")}});
  }
  TripConditions saved;
  ScreensImports savedScreens{};
};

TEST_F(TripDrawTest, WithNoStatisticsEveryDrawInMidJanuaryIsRain) {
  TripConditions trip;
  trip.SetLake("Nowhere", "Nowhere");
  for (DWORD ms = 0; ms < 100; ++ms) {
    PlatformSetTestClock(ms);
    trip.dayOfYear = 15;
    trip.ChooseConditions();
    EXPECT_EQ(WEATHER_RAIN, trip.weather) << "seed " << ms;
    EXPECT_GE(trip.airTemperature, -10) << ms;
    EXPECT_LT(trip.airTemperature, 10) << ms;
  }
}

TEST_F(TripDrawTest, ALakesSummerStatisticsGiveItsWarmTemperaturesInMidJuly) {
  PackLake("TestLake");
  TripConditions trip;
  for (DWORD ms = 0; ms < 100; ++ms) {
    PlatformSetTestClock(ms);
    trip.dayOfYear = 197;
    trip.season = SEASON_SUMMER;
    trip.ChooseConditions();
    // f just under 1: the winter-to-summer blends truncate to air (83, 95) and water (75, 81).
    EXPECT_GE(trip.airTemperature, 89 - 10) << ms;
    EXPECT_LT(trip.airTemperature, 89 + 10) << ms;
    EXPECT_GE(trip.waterTemperature, 78 - 2) << ms;
    EXPECT_LT(trip.waterTemperature, 78 + 2) << ms;
    EXPECT_LE(trip.lightingSlot, 2) << ms;
  }
}

// The data set's lakes as the build puts them beside the program: the lake file lies in the lake's
// folder, not in its volume, and a trip's conditions are still drawn from the lake's own
// statistics. In mid-July the water is as warm as the lake's summer rows say, not the few degrees
// around 0 of a lake without statistics.
TEST_F(TripDrawTest, EachBuiltLakeGivesTheWaterTemperatureOfItsSummerRows) {
  const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
  std::ifstream list(built / "LakeList.tbt");
  ASSERT_TRUE(list) << "no lake list beside " << TIDEWAKE_PROGRAM;
  std::vector<std::string> names;
  int n = 0;
  for (std::string line; std::getline(list, line); ++n) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (n % 3 == 0) names.push_back(line);
  }
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::copy_file(built / (name + ".tbv"), Posix(name + ".tbv"));
    fs::create_directories(Posix("Lakes/" + name));
    fs::copy_file(built / "Lakes" / name / (name + ".lke"), Posix("Lakes/" + name + "/" + name + ".lke"));
    const Lake own(PlatformWindowsPath((built / "Lakes" / name / (name + ".lke")).string().c_str()).c_str());
    ASSERT_TRUE(own.loaded);
    const int16_t* summer = own.temperatureRows[SEASON_SUMMER];
    const int32_t water = (summer[TEMPERATURE_ROW_WATER] + summer[TEMPERATURE_ROW_WATER + 1]) / 2;
    ASSERT_GT(water, 40);
    TripConditions trip;
    trip.SetLake(name.c_str(), name.c_str());
    PlatformSetTestClock(0);
    trip.dayOfYear = 197;
    trip.season = SEASON_SUMMER;
    trip.ChooseConditions();
    // The draw adds -2 to 1; just below summer's end the blend may truncate one lower.
    EXPECT_GE(trip.waterTemperature, water - 3);
    EXPECT_LE(trip.waterTemperature, water + 1);
  }
}

TEST_F(TripDrawTest, ATournamentCapsTheLightingSlotByTheAnglersSkill) {
  PackLake("TestLake");
  Tournament* running = reinterpret_cast<Tournament*>(this);
  Screens.tournament = &running;
  const int32_t caps[5] = {2, 2, 3, 4, 4};
  for (int32_t skill = 0; skill < 5; ++skill) {
    ThePlayer.skillLevel = skill;
    EXPECT_EQ(caps[skill], TournamentLightingCap(skill));
    int32_t darkest = 0;
    for (DWORD ms = 0; ms < 100; ++ms) {
      PlatformSetTestClock(ms);
      TripConditions trip;
      trip.season = SEASON_WINTER;  // darkest slot 4 in both variants
      trip.dayOfYear = 10;
      trip.ChooseConditions();
      EXPECT_LE(trip.lightingSlot, caps[skill]) << "skill " << skill << " seed " << ms;
      darkest = std::max(darkest, trip.lightingSlot);
    }
    EXPECT_EQ(caps[skill], darkest) << "skill " << skill;
  }
  Screens.tournament = nullptr;
  PlatformSetTestClock(3);
  TripConditions free;
  free.season = SEASON_WINTER;
  int32_t darkest = 0;
  for (DWORD ms = 0; ms < 100; ++ms) {
    PlatformSetTestClock(ms);
    free.ChooseConditions();
    darkest = std::max(darkest, free.lightingSlot);
  }
  EXPECT_EQ(LIGHTING_DARKEST, darkest) << "without a tournament the darkest slot comes";
}

// Half the draws take the first of the season's two highest slots and a quarter the second, each
// then drawn down to any slot from 0 to it; the last quarter takes the second as it stands. With the
// slots 1 and 4: slot 0 and 1 come 30 % of the time each, 2 and 3 5 % each and 4 30 %.
TEST_F(TripDrawTest, TheLightingSlotIsASeasonsHighestSlotOrOftenOneDrawnBrighter) {
  const int32_t slots[2] = {1, 4};
  PackLake("TestLake", slots);
  int32_t count[LIGHTING_DARKEST + 1] = {};
  constexpr int32_t kDraws = 2000;
  for (DWORD ms = 0; ms < kDraws; ++ms) {
    PlatformSetTestClock(ms);
    TripConditions trip;
    trip.SetLake("TestLake", "TestLake");
    trip.season = SEASON_WINTER;
    trip.dayOfYear = 10;
    trip.ChooseConditions();
    ASSERT_GE(trip.lightingSlot, 0) << ms;
    ASSERT_LE(trip.lightingSlot, LIGHTING_DARKEST) << ms;
    ++count[trip.lightingSlot];
  }
  const double share[LIGHTING_DARKEST + 1] = {0.30, 0.30, 0.05, 0.05, 0.30};
  for (int32_t slot = 0; slot <= LIGHTING_DARKEST; ++slot) {
    EXPECT_NEAR(static_cast<double>(count[slot]) / kDraws, share[slot], 0.04) << "slot " << slot;
  }
}

}  // namespace
