// The tournament set-up screen through the screen harness: the lake list filtered by the species,
// the small map deciding whether Start is active, and Start making the tournament, the settings
// dump, the angler's choices and the trip before the loading screen opens.
#include "game/screens/toursetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/mainmenu.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tournament.h"
#include "game/screens/trip_fixture.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "platform/debugoutput.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/tourdata.h"

namespace {

// This minimal main-menu layout offers just the tournament and quit buttons, by their captions.
constexpr const char* kTourMenuLayout =
    "widget 66 id=10006 x=10 y=10 caption=\"TOURNAMENT\"\n"
    "widget 66 id=10011 x=10 y=60 caption=\"QUIT\"\n";

class TourSetupTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    // The player and the trip are saved, because tests and Start overwrite both. TearDown restores
    // them.
    player_ = ThePlayer;
    trip_ = TheTripConditions;
    BuildGame(kTourMenuLayout, "MainMenu.tbi");
    BuildGame(kTripBackgroundLayout, "Background.tbi");
    // Alpha: bass and pike; Bravo (no map): bass and panfish; Charlie: pike and panfish.
    lakes_ = {TourLake{TripLake{"Alpha", "Alpha two", "Alpha Lake", {1, 3}}, {0, 1}},
              TourLake{TripLake{"Bravo", "Bravo two", "Bravo Lake", {0}}, {0, 5}},
              TourLake{TripLake{"Charlie", "Charlie two", "Charlie Lake", {2, 3}}, {1, 5}}};
    std::vector<TripLake> trips;
    for (const TourLake& lake : lakes_) trips.push_back(lake.lake);
    // The plain lake list is written from the same three lakes, so the selector's titles match the
    // lake data.
    WriteText("LakeList.tbt", LakeListText(trips));
    std::string error;
    ASSERT_TRUE(WriteTourSetupFiles(root, lakes_, error)) << error;
    LakeBuildParams params;
    // One small map is packed into Alpha's and Charlie's volumes. Bravo's volume has none, which
    // is what keeps Start disabled for it. Each volume's marker file shows afterwards which volume
    // was mounted.
    ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 24, error)) << error;
    Pack("Alpha.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}, {"alphamark.txt", {'a'}}});
    Pack("Bravo.tbv", {{"lake.txt", {'b'}}});
    Pack("Charlie.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}, {"charliemark.txt", {'c'}}});
  }
  void TearDown() override {
    // Debug recording is switched off here in case a test left it on.
    PlatformRecordDebugOutput(false);
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    delete CurrentScene;
    CurrentScene = nullptr;
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    // LakeList::lakes outlives the fixture, so it is cleared here; otherwise the next test would
    // see these lakes.
    LakeList::lakes.Clear();
    ThePlayer = player_;
    TheTripConditions = trip_;
    ScreenTest::TearDown();
  }

  // By default the screen is left through Cancel, so no tournament is made.
  void RunScreen(const std::function<void()>& check, uint32_t leave = TOURSETUP_CANCEL) {
    When("TourSetup.tbi", check);
    ClickWhen("TourSetup.tbi", leave);
    RunTourSetup();
    EXPECT_TRUE(ScriptDone());
  }

  // Start counts as active when its disabled bit is clear. The hidden bit is not consulted.
  bool StartActive() { return (WidgetFlags(TOURSETUP_START) & TBHS_DISABLED) == 0; }
  std::string Lake() {
    const char* text = GetSelectorText(TOURSETUP_LAKE);
    return text != nullptr ? text : "";
  }

  std::vector<TourLake> lakes_;
  Player player_;
  TripConditions trip_;
};

// The lake matches despite the case of "aLPHA". Days item 2 shows "3 Days", and skill level 2
// shows "Medium".
TEST_F(TourSetupTest, PreselectsTheAnglersLakeSeasonDaysAndSkill) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "aLPHA");
  ThePlayer.tripValues[1] = SEASON_WINTER;
  ThePlayer.tripValues[2] = 2;
  ThePlayer.skillLevel = 2;
  std::string lake, skill, days;
  int32_t season = -1, seasons = -1;
  RunScreen([&] {
    lake = Lake();
    season = GetSelectorValue(TOURSETUP_SEASON);
    seasons = GetSelectorButton(TOURSETUP_SEASON)->GetCount();
    skill = GetSelectorText(TOURSETUP_SKILL);
    days = GetSelectorText(TOURSETUP_DAYS);
  });
  EXPECT_EQ(lake, "Alpha Lake") << "the selector names the lake by its title";
  EXPECT_EQ(seasons, 2) << "Alpha's own seasons";
  EXPECT_EQ(season, SEASON_WINTER);
  EXPECT_EQ(skill, "Medium");
  EXPECT_EQ(days, "3 Days");
  EXPECT_EQ(TheScreens.modalResult, 0);
  // Closing clears TheTourSetup, and with Cancel no tournament is created.
  EXPECT_EQ(TheTourSetup, nullptr);
  EXPECT_EQ(TheScreens.tournament, nullptr) << "cancelled";
}

TEST_F(TourSetupTest, WithoutALastLakeTheTripsLakeIsPreferred) {
  ThePlayer.lastLake[0] = '\0';
  std::snprintf(TheTripConditions.lakeName, sizeof TheTripConditions.lakeName, "Charlie");
  std::string lake;
  // Charlie holds no bass: the bass list's first lake.
  RunScreen([&] { lake = Lake(); });
  EXPECT_EQ(lake, "Alpha Lake") << "the selector names the lake by its title";
  // A last lake set on the player wins over the trip's lake, again matched whatever its case.
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "bravo");
  RunScreen([&] { lake = Lake(); });
  EXPECT_EQ(lake, "Bravo Lake");
}

TEST_F(TourSetupTest, ALakeWithoutASmallMapCannotStart) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Alpha");
  std::vector<bool> active;
  std::vector<std::string> lakes;
  auto note = [&] {
    active.push_back(StartActive());
    lakes.push_back(Lake());
  };
  // The steps run in order: note Alpha with Start active; step to Bravo; note it; click Start;
  // note that Bravo is still shown and Start still inactive.
  When("TourSetup.tbi", note);
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_LAKE, 1); });
  When("TourSetup.tbi", note);
  // Start on Bravo does nothing.
  ClickWhen("TourSetup.tbi", TOURSETUP_START);
  When("TourSetup.tbi", note);
  ClickWhen("TourSetup.tbi", TOURSETUP_CANCEL);
  RunTourSetup();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(lakes, (std::vector<std::string>{"Alpha Lake", "Bravo Lake", "Bravo Lake"}));
  EXPECT_EQ(active, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(TheScreens.tournament, nullptr);
}

TEST_F(TourSetupTest, ChangingTheSpeciesKeepsTheLakeWhileItStaysListed) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Alpha");
  std::vector<std::string> lakes;
  std::vector<int32_t> counts;
  std::vector<int32_t> seasonCounts;
  auto note = [&] {
    lakes.push_back(Lake());
    counts.push_back(GetSelectorButton(TOURSETUP_LAKE)->GetCount());
    seasonCounts.push_back(GetSelectorButton(TOURSETUP_SEASON)->GetCount());
  };
  // Species steps run bass → pike → walleye → panfish. The final step of 2 from panfish wraps past
  // the end of the five items to pike.
  When("TourSetup.tbi", note);
  // Pike: Alpha stays.
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_SPECIES, 1); });
  When("TourSetup.tbi", note);
  // Walleye: no lake holds it.
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_SPECIES, 1); });
  When("TourSetup.tbi", note);
  // Panfish: Bravo and Charlie; the first.
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_SPECIES, 2); });
  When("TourSetup.tbi", note);
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_LAKE, 1); });
  // Pike again: Charlie stays.
  When("TourSetup.tbi", [&] { StepSelector(TOURSETUP_SPECIES, 2); });
  When("TourSetup.tbi", note);
  ClickWhen("TourSetup.tbi", TOURSETUP_CANCEL);
  RunTourSetup();
  EXPECT_TRUE(ScriptDone());
  // Walleye leaves the lake list empty, so the title reads "" and both counts are 0. Bravo has a
  // single season.
  EXPECT_EQ(lakes, (std::vector<std::string>{"Alpha Lake", "Alpha Lake", "", "Bravo Lake", "Charlie Lake"}));
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 2, 0, 2, 2}));
  EXPECT_EQ(seasonCounts, (std::vector<int32_t>{2, 2, 0, 1, 2})) << "the chosen lake's seasons";
}

struct StartCase {
  // speciesItem is the selector's index and rule the species the tournament must get. daysItem is
  // the selector's index and days the count it must produce.
  int32_t speciesItem, rule, daysItem, days;
};

class TourSetupStartTest : public TourSetupTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TourSetupStartTest, StartMakesTheTournamentAndOpensTheLoadingScreen) {
  const StartCase& c = GetParam();
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "alpha");
  ThePlayer.skillLevel = 4;
  ThePlayer.tripValues[1] = SEASON_AUTUMN;
  // The game mode starts as career, so the test can see Start switch it to tournament.
  TheScreens.gameMode = GAMEMODE_CAREER;
  ShowBackground();
  // The menu is reached afterwards through TheScreens.mainMenu; Start must have dismissed it.
  new MainMenu;
  PlatformRecordDebugOutput(true);
  // Output from before the screen is drained, so the dump holds only the settings lines.
  PlatformTakeDebugOutput();
  // The loading screen's layout is not written. Its load failure, captured here, is how the test
  // sees that the loading screen was requested.
  ReportCapture reports;
  When("TourSetup.tbi", [&] {
    // Species and lake are each followed by a zero step, so the lake list already follows the
    // species before index 1 is picked. Days needs no step.
    SetSelectorIndex(TOURSETUP_SPECIES, c.speciesItem);
    StepSelector(TOURSETUP_SPECIES, 0);
    // Charlie is the second lake of both the pike and the panfish lists.
    SetSelectorIndex(TOURSETUP_LAKE, 1);
    StepSelector(TOURSETUP_LAKE, 0);
    SetSelectorIndex(TOURSETUP_DAYS, c.daysItem);
  });
  ClickWhen("TourSetup.tbi", TOURSETUP_START);
  StartTourFromMenu();
  EXPECT_TRUE(ScriptDone());
  const std::vector<std::string> dump = PlatformTakeDebugOutput();

  ASSERT_NE(TheScreens.tournament, nullptr);
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_TOURNAMENT);
  EXPECT_EQ(TheScreens.tournament->GetDays(), c.days);
  EXPECT_EQ(TheScreens.tournament->GetSpecies(), c.rule);
  EXPECT_STREQ(TheScreens.tournament->GetLake(), "Charlie");
  // Skill was preset to 4, yet Start stores 3.
  EXPECT_EQ(ThePlayer.skillLevel, 3) << "the item \"Hard\"";
  EXPECT_STREQ(ThePlayer.lastLake, "Charlie");
  EXPECT_EQ(ThePlayer.tripValues[2], c.daysItem);
  EXPECT_EQ(ThePlayer.tripValues[1], SEASON_AUTUMN);
  EXPECT_STREQ(TheTripConditions.lakeName, "Charlie");
  EXPECT_STREQ(TheTripConditions.lakeDisplayName, "Charlie Lake");
  EXPECT_EQ(TheTripConditions.season, SEASON_AUTUMN);
  EXPECT_TRUE(TBFileExists("charliemark.txt", false)) << "Charlie.tbv is mounted";
  const char* speciesNames[] = {"Black Bass", "Pike", "Walleye", "Catfish", "Panfish"};
  const char* dayNames[] = {"1 Day", "2 Days", "3 Days", "4 Days"};
  // The dump's lines come in a fixed order: lake, skill, season, days, species. The days and
  // species lines are named from the selector items.
  EXPECT_EQ(dump, (std::vector<std::string>{"\n---Tournament Settings---\n", "   Lake:    Charlie\n",
                                            "   Skill:   Hard\n", "   Season:  Fall\n",
                                            std::string("   Days:    ") + dayNames[c.daysItem] + "\n",
                                            std::string("   Species: ") + speciesNames[c.speciesItem] + "\n"}));
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.background, nullptr);
  EXPECT_EQ(std::count(reports.errors.begin(), reports.errors.end(), "Loading.tbi Interface Load Failed"), 1)
      << "the loading screen was asked for once";
}

// Charlie holds pike and panfish only; the rest start from the species item regardless.
INSTANTIATE_TEST_SUITE_P(Values, TourSetupStartTest,
                         ::testing::Values(StartCase{1, 1, 0, 1}, StartCase{4, 5, 3, 4}, StartCase{1, 1, 2, 3},
                                           StartCase{4, 5, 1, 2}));

TEST_F(TourSetupTest, TheMainMenusTournamentButtonOpensTheSetUp) {
  ShowBackground();
  new MainMenu;
  bool shown = false;
  When("TourSetup.tbi", [&] { shown = TheTourSetup != nullptr; });
  ClickWhen("TourSetup.tbi", TOURSETUP_CANCEL);
  // Calling the menu's button handler directly opens the set-up screen, which runs until the
  // queued Cancel.
  TheScreens.mainMenu->OnButton(MAINMENU_TOURNAMENT, 0);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(shown);
  EXPECT_EQ(TheTourSetup, nullptr);
  EXPECT_NE(TheScreens.mainMenu, nullptr) << "cancelled: the menu stays";
  EXPECT_EQ(TheScreens.tournament, nullptr);
}

TEST(TourSetupData, TheLakeListHoldsALakeUnderEveryRuleItsStatisticsHold) {
  // Species 0 (bass family) and a species of the panfish family.
  EXPECT_EQ(TourLakeRules({}), std::vector<int32_t>{});
  // Across species 0 to 34 only rules 0, 1, 2, 3 and 5 appear, so rule 4 never gets a heading.
  const std::vector<int32_t> all = TourLakeRules({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                  21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34});
  EXPECT_EQ(all, (std::vector<int32_t>{0, 1, 2, 3, 5}));
  // Each rule heading starts with "#". A lake is listed by its title under every rule it holds, so
  // Lake A appears under both Black Bass and Panfish.
  EXPECT_EQ(TourLakeListText({TourLake{TripLake{"A", "a", "Lake A"}, {0, 5}}, TourLake{TripLake{"B", "b", "B Pond"}, {5}}}),
            "#Black Bass\nLake A\n#Pike\n#Walleye\n#Catfish\n#Panfish\nLake A\nB Pond\n")
      << "the lakes by their titles";
}

}  // namespace
