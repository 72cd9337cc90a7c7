// The lake information dialog's lines for a trip, a tournament's days and a career, and its
// weigh-in button.
#include "game/screens/lakeinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/tournament.h"
#include "game/world/tripconditions.h"

namespace {

class LakeInfoLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trip_ = TheTripConditions;
    TheTripConditions.weather = WEATHER_RAIN;
    TheTripConditions.waterClarity = CLARITY_MUDDY;
    TheTripConditions.airTemperature = 71;
  }
  void TearDown() override {
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    TheTripConditions = trip_;
  }
  Tournament& Make(int32_t species, int32_t weighIn) {
    TheScreens.tournament = new Tournament;
    TheScreens.tournament->SetDays(2);
    TheScreens.tournament->Start();
    TheScreens.tournament->SetSpecies(species);
    TheScreens.tournament->weighInTime = weighIn;
    return *TheScreens.tournament;
  }
  TripConditions trip_;
};

using Lines = std::vector<std::string>;

TEST_F(LakeInfoLinesTest, ATripListsTheWeatherOnly) {
  EXPECT_EQ(LakeInfoLines(), (Lines{"Weather", "\tSky\tRainy", "\tWater Clarity\tMuddy", "\tAir Temp\t71\xB0 "}));
}

TEST_F(LakeInfoLinesTest, ATournamentAddsItsBlockWithTheRankAfterDayOne) {
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  Tournament& t = Make(6, 1530);
  const Lines day1 = LakeInfoLines();
  EXPECT_EQ(day1, (Lines{"Weather", "\tSky\tRainy", "\tWater Clarity\tMuddy", "\tAir Temp\t71\xB0 ", " ", "Tournament",
                         "\tSpecies\tWhite Bass", "\tDay\t1 of 2", "\tWeigh-In\t3:30 PM"}));
  t.ScoreDay();
  t.weighInTime = 1230;
  const Lines day2 = LakeInfoLines();
  ASSERT_EQ(day2.size(), 10u);
  EXPECT_EQ(day2[7], "\tDay\t2 of 2");
  EXPECT_EQ(day2[8], "\tWeigh-In\t12:30 PM");
  EXPECT_EQ(day2[9], "\tRank\t" + std::to_string(t.FindLocalAngler() + 1) + " of 100");
}

TEST_F(LakeInfoLinesTest, ACareerShowsBothRanksAndBadValuesShowBlank) {
  TheScreens.gameMode = GAMEMODE_CAREER;
  Tournament& t = Make(2, 1400);
  t.ScoreDay();
  TheTripConditions.weather = 7;
  TheTripConditions.waterClarity = -1;
  const Lines lines = LakeInfoLines();
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1], "\tSky\t");
  EXPECT_EQ(lines[2], "\tWater Clarity\t");
  EXPECT_EQ(lines[6], "\tSpecies\tWalleye");
  EXPECT_EQ(lines[9].rfind("\tRank\t", 0), 0u);
  EXPECT_EQ(lines[10], " ");
  EXPECT_EQ(lines[11], "Career");
  EXPECT_EQ(lines[12].rfind("\tRank\t", 0), 0u);
  // No local record: no rank lines.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t.GetAngler(i)->id = 0;
  EXPECT_EQ(LakeInfoLines().size(), 11u);
}

}  // namespace
