// Whole career seasons headless: from the setup screen's Start (through the screen harness) to the
// main menu at every level, the tournament's days driven frame by frame with the day's catch put
// in the livewell, the career's and tournament's screens recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/career.h"
#include "game/screens/career_fixture.h"
#include "game/screens/careerscreens.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/world/player.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/careerdata.h"

namespace {

class CareerSeasonTest : public CareerTest {
 protected:
  void SetUp() override {
    CareerTest::SetUp();
    WriteAllArt();
    std::string error;
    ASSERT_TRUE(WriteCareerSetupFiles(root, error)) << error;
  }
  // The setup screen at the angler's level, Start clicked; true when a career began.
  bool SetUpCareer(int32_t level, uint32_t seed) {
    PlatformSetTestClock(100000);
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed);
    ThePlayer.skillLevel = level;
    ClickWhen("CareerSetup.tbi", CAREERSETUP_START);
    RunCareerSetup();
    EXPECT_TRUE(ScriptDone());
    if (TheScreens.modalResult != 1 || TheScreens.career == nullptr) return false;
    LoadEvent();
    return true;
  }
  // The season's table at its last standings screen.
  static std::vector<uint8_t> FinalSeasonTable() {
    return TheCareerSeen.standings.empty() ? std::vector<uint8_t>{} : TheCareerSeen.standings.back();
  }
};

// Five heavy fish a day: the angler leads every event.
float CareerStrong(int32_t) { return 9.0f; }
// No fish: the angler stays at the foot of the season.
float CareerEmpty(int32_t) { return 0.0f; }

TEST_F(CareerSeasonTest, ATopTenAnglerPlaysTheChampionshipAtEveryLevel) {
  for (int32_t level = 0; level < CAREER_LEVELS; ++level) {
    TheCareerSeen = CareerSeen{};
    const int32_t before = ThePlayer.careerCounter;
    ASSERT_TRUE(SetUpCareer(level, 40 + static_cast<uint32_t>(level))) << level;
    EXPECT_EQ(TheScreens.gameMode, GAMEMODE_CAREER);
    EXPECT_EQ(TheScreens.career->GetLevel(), level == 0 ? 1 : level == 4 ? 3 : level) << "the selector's level";
    const int32_t events = TheScreens.career->GetEvents();
    EXPECT_EQ(PlaySeason(CareerStrong), events) << level;
    EXPECT_EQ(TheScreens.career, nullptr);
    EXPECT_EQ(TheScreens.tournament, nullptr);
    ASSERT_NE(TheScreens.mainMenu, nullptr) << "the season ends at the main menu";
    MainMenu::Dismiss(TheScreens.mainMenu);
    // Each regular event: final, then the season; the championship's qualification; the awards.
    std::vector<std::string> expected{"schedule"};
    for (int32_t e = 1; e < events; ++e) {
      for (int d = 0; d < 3; ++d) expected.insert(expected.end(), {"status", "standings 3"});
      if (e < events - 1) expected.push_back("final 3");
      expected.push_back("standings 4");
      if (e == events - 1) expected.push_back("final 5");
    }
    for (int d = 0; d < 3; ++d) expected.insert(expected.end(), {"status", "standings 3"});
    expected.insert(expected.end(), {"standings 4", "awards"});
    EXPECT_EQ(TheCareerSeen.calls, expected) << level;
    EXPECT_EQ(TheCareerSeen.awardPlaces.back(), 0) << "first in the championship";
    // The profile's record: this career, its place (the trophy), points and money.
    EXPECT_EQ(ThePlayer.careerCounter, before + 1);
    const CareerResult* found = nullptr;
    for (const CareerResult& r : ThePlayer.careerResults)
      if (r.id == before + 1) found = &r;
    ASSERT_NE(found, nullptr) << level;
    const CareerResult& r = *found;
    EXPECT_EQ(r.value, level == 0 ? 1 : level == 4 ? 3 : level) << "the level played";
    EXPECT_EQ(r.stage, 1) << "first in the season";
    EXPECT_EQ(r.primary, 100 * events) << "first in every event";
    EXPECT_GT(r.secondary, 0);
  }
}

TEST_F(CareerSeasonTest, AnAnglerOutOfTheTopTenEndsTheSeasonWithoutTheChampionship) {
  ASSERT_TRUE(SetUpCareer(2, 7));
  const int32_t events = TheScreens.career->GetEvents();
  ASSERT_EQ(events, 5);
  EXPECT_EQ(PlaySeason(CareerEmpty), events - 1) << "the regular events only";
  EXPECT_EQ(TheScreens.career, nullptr);
  EXPECT_NE(TheScreens.mainMenu, nullptr);
  ASSERT_GE(TheCareerSeen.calls.size(), 2u);
  EXPECT_EQ(TheCareerSeen.calls.back(), "final 6");
  EXPECT_EQ(std::count(TheCareerSeen.calls.begin(), TheCareerSeen.calls.end(), "awards"), 0);
  EXPECT_EQ(std::count(TheCareerSeen.calls.begin(), TheCareerSeen.calls.end(), "over"), 0);
  const CareerResult& r = ThePlayer.careerResults[0];
  EXPECT_EQ(r.stage, 0) << "no trophy";
  EXPECT_EQ(r.secondary, 0) << "no money without a fish";
  EXPECT_GT(r.primary, 0);
}

TEST_F(CareerSeasonTest, TheSameSeedAndDateGiveTheSameScheduleAndSeasonTable) {
  std::vector<uint8_t> tables[2];
  std::vector<std::string> lakes[2];
  for (int run = 0; run < 2; ++run) {
    TheCareerSeen = CareerSeen{};
    ASSERT_TRUE(SetUpCareer(3, 1234));
    for (int32_t i = 0; i < TheScreens.career->CountScheduled(); ++i)
      lakes[run].emplace_back(TheScreens.career->GetEventRecord(i)->shortName);
    PlaySeason([](int32_t event) { return 1.0f + 0.5f * static_cast<float>(event); });
    tables[run] = FinalSeasonTable();
    MainMenu::Dismiss(TheScreens.mainMenu);
  }
  ASSERT_EQ(tables[0].size(), TOUR_TABLE_BYTES);
  EXPECT_EQ(lakes[1], lakes[0]);
  EXPECT_EQ(tables[1], tables[0]);
}

TEST_F(CareerSeasonTest, AChampionshipOffThePodiumEndsOnTheSeasonsEndScreen) {
  ASSERT_TRUE(SetUpCareer(0, 11));
  // The regular events won, the championship fished empty.
  PlaySeason([](int32_t event) { return event < 4 ? 9.0f : 0.0f; });
  EXPECT_EQ(TheScreens.career, nullptr);
  ASSERT_FALSE(TheCareerSeen.calls.empty());
  EXPECT_EQ(TheCareerSeen.calls.back(), "over");
  EXPECT_GE(TheCareerSeen.awardPlaces.back(), 3);
}

}  // namespace
