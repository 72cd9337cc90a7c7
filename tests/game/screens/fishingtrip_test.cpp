// The fishing-trip screen through the screen harness: the lake list and the angler's choices
// preselected, the small map deciding whether the trip can start, and Start setting the angler,
// the trip conditions and the lake's volume before the loading screen opens.
#include "game/screens/fishingtrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/lakelist.h"
#include "game/screens/intro.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/trip_fixture.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tripdata.h"

namespace {

// Fixture for the fishing-trip screen tests. It copies ThePlayer and TheTripConditions before any
// test changes them and puts them back in TearDown, so each test can set the angler's choices
// freely. It also writes three lakes with their lists, trip files and volumes, plus the menu and
// background layouts.
class FishingTripTest : public ScreenTest {
 protected:
  // The base SetUp must run first, because it provides the folder that every write goes to. The
  // globals are copied before the layouts and lakes are built, so the saved values are the
  // untouched ones.
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    player_ = ThePlayer;
    trip_ = TheTripConditions;
    BuildGame(kTripMenuLayout, "MainMenu.tbi");
    BuildGame(kTripBackgroundLayout, "Background.tbi");
    // The fourth field lists each lake's seasons. The season-step test reads Alpha as summer and
    // winter, Bravo as spring only, and Charlie as fall and winter. The lake selector shows the
    // third field, the title, in this list order.
    lakes_ = {TripLake{"Alpha", "Alpha two", "Alpha Lake", {1, 3}}, TripLake{"Bravo", "Bravo two", "Bravo Lake", {0}},
              TripLake{"Charlie", "Charlie two", "Charlie Lake", {2, 3}}};
    WriteText("LakeList.tbt", LakeListText(lakes_));
    std::string error;
    // An assertion failure inside SetUp ends the test before any screen runs on half-written trip
    // data.
    ASSERT_TRUE(WriteTripFiles(root, lakes_, error)) << error;
    WriteAlphaVolume();
    // Bravo's volume has no map; Charlie has none.
    Pack("Bravo.tbv", {{"lake.txt", {'b'}}});
  }
  // TearDown undoes what a run can leave behind. It dismisses a menu that is still open, closes
  // the background and frees a scene that a started trip created. It unmounts lake volumes so a
  // mounted Alpha.tbv cannot make lakemark.txt visible to the next test. Finally it empties the
  // static lake list and restores the globals.
  void TearDown() override {
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    // The scene a started trip made without a loading screen or an engine.
    delete CurrentScene;
    CurrentScene = nullptr;
    // Without this unmount, the Cancel test's check that lakemark.txt is absent would depend on
    // which test ran before it.
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    LakeList::lakes.Clear();
    ThePlayer = player_;
    TheTripConditions = trip_;
    ScreenTest::TearDown();
  }

  // Alpha's volume: its small map and a lake file whose weather rows make every drawn day rainy
  // and every drawn lighting slot 0.
  void WriteAlphaVolume() {
    std::string error;
    LakeBuildParams params;
    // The map is written to disk first so its bytes can be read back and packed into the volume
    // beside the lake file.
    ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 24, error)) << error;
    Lake lake;
    for (auto& row : lake.weatherRows) {
      // The weather rows keep their day counts as float bits in int32 slots, so bit_cast stores
      // 30.0f unchanged. The KeepAllDrawn start case relies on these rows when it expects
      // WEATHER_RAIN with the sky left on its drawn item.
      row[WEATHER_ROW_RAINY_DAYS] = row[WEATHER_ROW_CLOUDY_DAYS] = row[WEATHER_ROW_DAYS] = std::bit_cast<int32_t>(30.0f);
      row[WEATHER_ROW_DARKEST] = row[WEATHER_ROW_DARKEST_ALT] = 0;
    }
    ASSERT_TRUE(lake.Save(Posix("Alpha.lke").c_str()));
    // lakemark.txt is a one-byte marker. It only exists inside this volume, so finding it after
    // Start shows that Alpha.tbv was mounted.
    Pack("Alpha.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}, {"Alpha.lke", ReadBytes("Alpha.lke")}, {"lakemark.txt", {'a'}}});
  }

  // Runs the screen; `check` runs once it shows, then `leave` is clicked.
  void RunScreen(const std::function<void()>& check, uint32_t leave = TRIP_CANCEL) {
    // Steps are queued in the order the script plays them: first the check when the layout shows,
    // then the click on `leave`. RunFishingTrip then runs the screen. ScriptDone confirms every
    // queued step was used, which fails the test if the screen never appeared.
    When("FishingTrip.tbi", check);
    ClickWhen("FishingTrip.tbi", leave);
    RunFishingTrip();
    EXPECT_TRUE(ScriptDone());
  }

  // START counts as offered while its hotspot flags lack TBHS_DISABLED.
  bool StartActive() { return (WidgetFlags(TRIP_START) & TBHS_DISABLED) == 0; }

  std::vector<TripLake> lakes_;
  Player player_;
  TripConditions trip_;
};

// A stored skill level and the skill selector text expected for it.
struct SkillCase {
  int32_t level;
  const char* name;
};

class FishingTripSkillTest : public FishingTripTest, public ::testing::WithParamInterface<SkillCase> {};

// The lambda turns a null selector text into an empty string, so a missing item fails the
// comparison instead of building a std::string from null.
TEST_P(FishingTripSkillTest, PreselectsTheSkillByItsName) {
  ThePlayer.skillLevel = GetParam().level;
  std::string shown;
  RunScreen([&] { shown = GetSelectorText(TRIP_SKILL) != nullptr ? GetSelectorText(TRIP_SKILL) : ""; });
  EXPECT_EQ(shown, GetParam().name);
}

// Five levels map onto three names: 0 and 1 show Easy, 2 shows Medium, and 3 and 4 show Hard.
INSTANTIATE_TEST_SUITE_P(Levels, FishingTripSkillTest,
                         ::testing::Values(SkillCase{0, "Easy"}, SkillCase{1, "Easy"}, SkillCase{2, "Medium"},
                                           SkillCase{3, "Hard"}, SkillCase{4, "Hard"}));

// "cHARLIE" still finds Charlie, the third entry, so the lake comparison ignores letter case.
// Winter is kept because Charlie offers it. Sky, clarity and light stay on their drawn items.
// Cancel leaves modalResult at 0, and once the screen closes TheFishingTrip is null again.
TEST_F(FishingTripTest, PreselectsTheAnglersLakeInAnyLetterCaseAndKeepsTheDrawnConditions) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "cHARLIE");
  ThePlayer.lakeChoice = SEASON_WINTER;
  int32_t lake = -1, season = -1, seasonItems = 0, sky = -1, clarity = -1, light = -1;
  RunScreen([&] {
    lake = GetSelectorButton(TRIP_LAKE)->GetSelection();
    season = GetSelectorValue(TRIP_SEASON);
    seasonItems = GetSelectorButton(TRIP_SEASON)->GetCount();
    sky = GetSelectorButton(TRIP_SKY)->GetSelection();
    clarity = GetSelectorButton(TRIP_CLARITY)->GetSelection();
    light = GetSelectorButton(TRIP_LIGHT)->GetSelection();
  });
  EXPECT_EQ(lake, 2);
  EXPECT_EQ(seasonItems, 2) << "Charlie's own seasons, section 3";
  EXPECT_EQ(season, SEASON_WINTER) << "the angler's stored season, which Charlie offers";
  EXPECT_EQ(sky, TRIP_SKY_DRAWN);
  EXPECT_EQ(clarity, TRIP_CLARITY_DRAWN);
  EXPECT_EQ(light, TRIP_LIGHT_DRAWN);
  EXPECT_EQ(TheScreens.modalResult, 0) << "cancelled";
  EXPECT_EQ(TheFishingTrip, nullptr);
}

// A stored lake that matches no entry falls back to index 0, which is Alpha.
TEST_F(FishingTripTest, AnUnknownLakeSelectsTheFirst) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Nowhere");
  int32_t lake = -1;
  RunScreen([&] { lake = GetSelectorButton(TRIP_LAKE)->GetSelection(); });
  EXPECT_EQ(lake, 0);
}

// The selector starts on Bravo, index 1. Three +1 steps show Bravo, then Charlie, then wrap to
// Alpha, so stepping past the last lake returns to the first.
TEST_F(FishingTripTest, TheLakeSelectorNamesEveryLakeByItsTitle) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Bravo");
  std::vector<std::string> shown;
  RunScreen([&] {
    for (int step = 0; step < 3; ++step) {
      const char* text = GetSelectorText(TRIP_LAKE);
      shown.push_back(text != nullptr ? text : "");
      StepSelector(TRIP_LAKE, 1);
    }
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"Bravo Lake", "Charlie Lake", "Alpha Lake"}));
}

// A lake to preselect, and whether its volume should hand the screen a small map.
struct MapCase {
  const char* lake;
  bool startable;
};

class FishingTripMapTest : public FishingTripTest, public ::testing::WithParamInterface<MapCase> {};

// START stays offered for every lake: one that cannot be read is named when it is pressed.
TEST_P(FishingTripMapTest, OnlyALakeWithASmallMapHoldsOneAndStartStaysOffered) {
  // "%s" copies the lake name without treating it as a format string.
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", GetParam().lake);
  bool active = false;
  // held starts at the opposite of the expected answer. If the check never runs, the comparison
  // below fails instead of passing on its default value.
  bool held = !GetParam().startable;
  RunScreen([&] {
    active = StartActive();
    // Only Alpha's volume packs a small map. Bravo's volume has none, and Charlie has no volume at
    // all.
    held = TheFishingTrip->smallMap != nullptr;
  });
  EXPECT_TRUE(active) << "nothing disables START silently";
  EXPECT_EQ(held, GetParam().startable);
}

// START on a lake whose file cannot be read: the game's message box names the lake and its file,
// and once it is answered the trip screen is still there to choose again or leave.
TEST_F(FishingTripTest, StartOnALakeThatCannotBeReadNamesItsFileAndTheScreenStays) {
  // The generic layout is built so the game's message box can open over the trip screen.
  BuildGame(LayoutSource("Generic.tbi"), "Generic.tbi");
  const struct {
    const char* lake;
    const char* named;
  } cases[] = {{"Bravo", "\"Bravo Lake\" cannot be opened: its file \"Bravo.tbv\" is missing or damaged"},
               {"Charlie", "its file \"Charlie.tbv\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lake);
    std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", c.lake);
    std::string shown;
    bool stillThere = false;
    // For each case the script is queued again: press START, read the box's message, click the
    // box's first button, note that the trip screen came back, then cancel. The steps fire in that
    // order.
    ClickWhen("FishingTrip.tbi", TRIP_START);
    When("Generic.tbi", [&] {
      auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
      ASSERT_NE(box, nullptr);
      shown = WidgetText(box->baseId + GENERIC_MESSAGE);
    });
    // Clicks the box's first button. Its id is built from the generic layout's base, one id step
    // and GENERIC_FIRST.
    ClickWhen("Generic.tbi", GENERIC_LAYOUT_ID + GENERIC_ID_STEP + GENERIC_FIRST);
    When("FishingTrip.tbi", [&] { stillThere = true; });
    ClickWhen("FishingTrip.tbi", TRIP_CANCEL);
    RunFishingTrip();
    EXPECT_TRUE(ScriptDone());
    EXPECT_NE(shown.find(c.named), std::string::npos) << shown;
    EXPECT_TRUE(stillThere) << "the player can choose again";
    // A lake that cannot be read creates no scene, so TearDown has nothing to delete.
    EXPECT_EQ(CurrentScene, nullptr) << "no trip started";
  }
}

INSTANTIATE_TEST_SUITE_P(Lakes, FishingTripMapTest,
                         ::testing::Values(MapCase{"Alpha", true}, MapCase{"Bravo", false}, MapCase{"Charlie", false}));

// The queued steps alternate between recording and stepping, so the lake goes Alpha, Bravo,
// Charlie, then Alpha again. The four samples are taken on those four lakes.
TEST_F(FishingTripTest, StepsToAnotherLakeReloadTheSeasonsAndTheMap) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Alpha");
  ThePlayer.lakeChoice = SEASON_WINTER;
  std::vector<bool> active;
  std::vector<int32_t> seasons, counts;
  auto note = [&] {
    active.push_back(TheFishingTrip->smallMap != nullptr);
    seasons.push_back(GetSelectorValue(TRIP_SEASON));
    counts.push_back(GetSelectorButton(TRIP_SEASON)->GetCount());
  };
  When("FishingTrip.tbi", note);
  When("FishingTrip.tbi", [&] { StepSelector(TRIP_LAKE, 1); });
  When("FishingTrip.tbi", note);
  When("FishingTrip.tbi", [&] { StepSelector(TRIP_LAKE, 1); });
  When("FishingTrip.tbi", note);
  When("FishingTrip.tbi", [&] { StepSelector(TRIP_LAKE, 1); });
  When("FishingTrip.tbi", note);
  ClickWhen("FishingTrip.tbi", TRIP_CANCEL);
  RunFishingTrip();
  // The map is held only on Alpha. The final summer shows that the season carried over is the one
  // currently selected (fall), not the angler's stored winter: Alpha lacks fall, so its first item
  // is chosen.
  EXPECT_EQ(active, (std::vector<bool>{true, false, false, true})) << "the map follows the lake";
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 2, 2}));
  // Winter on Alpha; Bravo lacks it (its first item, spring); Charlie lacks spring (its first, fall);
  // Alpha lacks fall (its first, summer).
  EXPECT_EQ(seasons, (std::vector<int32_t>{SEASON_WINTER, SEASON_SPRING, SEASON_AUTUMN, SEASON_SUMMER}));
}

// Without LakeList.tbt the lake list is empty but the screen still opens. The text prepared for a
// null lake names the list file itself.
TEST_F(FishingTripTest, AMissingLakeListLeavesAScreenThatNamesItWhenStarted) {
  std::remove(Posix("LakeList.tbt").c_str());
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Alpha");
  int32_t lakes = -1;
  RunScreen([&] { lakes = LakeList::Count(); });
  EXPECT_EQ(lakes, 0);
  EXPECT_NE(TripCannotOpenText(nullptr).find("\"LakeList.tbt\""), std::string::npos);
}

// What the three selectors are set to, and the weather, clarity and lighting slot the trip should
// receive from them.
struct ChoiceCase {
  const char* name;
  int32_t sky, clarity, light;           // the selectors' items
  int32_t weather, waterClarity, slot;  // what the trip gets
};

class FishingTripStartTest : public FishingTripTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The test stores skill 4, winter, career mode and stained water. It opens the background and the
// main menu so Start can be seen dismissing both. ReportCapture collects the error raised when
// Loading.tbi, which was never built, fails to load.
TEST_P(FishingTripStartTest, StartSetsTheAnglerAndTheTripAndOpensTheLoadingScreenOnce) {
  const ChoiceCase& c = GetParam();
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "alpha");
  ThePlayer.skillLevel = 4;
  ThePlayer.lakeChoice = SEASON_WINTER;
  TheScreens.gameMode = GAMEMODE_CAREER;
  TheTripConditions.waterClarity = CLARITY_STAINED;  // clarity is never drawn
  TheTripConditions.season = SEASON_SPRING;
  ShowBackground();
  // The menu is not deleted here. Start is expected to dismiss it, and TearDown dismisses it
  // otherwise.
  new MainMenu;
  ASSERT_NE(TheScreens.background, nullptr);
  ASSERT_EQ(Layers(), 1) << "the menu's translucent layer";
  ReportCapture reports;
  When("FishingTrip.tbi", [&] {
    SetSelectorIndex(TRIP_SKY, c.sky);
    SetSelectorIndex(TRIP_CLARITY, c.clarity);
    SetSelectorIndex(TRIP_LIGHT, c.light);
  });
  ClickWhen("FishingTrip.tbi", TRIP_START);
  RunFishingTrip();
  EXPECT_TRUE(ScriptDone());

  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_FISHING_TRIP);
  // The stored skill becomes the value of the item shown. Level 4 preselected Hard, and Hard
  // stores 3.
  EXPECT_EQ(ThePlayer.skillLevel, 3) << "the item \"Hard\"";
  // The stored name takes the list's spelling, "Alpha", in place of the typed "alpha".
  EXPECT_STREQ(ThePlayer.lastLake, "Alpha") << "the list's spelling";
  EXPECT_EQ(ThePlayer.lakeChoice, SEASON_WINTER);
  EXPECT_EQ(ThePlayer.skyChoice, c.sky);
  EXPECT_STREQ(TheTripConditions.lakeName, "Alpha");
  EXPECT_STREQ(TheTripConditions.lakeDisplayName, "Alpha Lake");
  EXPECT_EQ(TheTripConditions.season, SEASON_WINTER);
  EXPECT_GE(TheTripConditions.dayOfYear, 0);
  // The winter day is drawn from the range 0 to 89.
  EXPECT_LT(TheTripConditions.dayOfYear, 90) << "a winter day";
  EXPECT_EQ(TheTripConditions.weather, c.weather);
  EXPECT_EQ(TheTripConditions.waterClarity, c.waterClarity);
  EXPECT_EQ(TheTripConditions.lightingSlot, c.slot);
  EXPECT_TRUE(TBFileExists("lakemark.txt", false)) << "Alpha.tbv is mounted";
  EXPECT_EQ(TheScreens.mainMenu, nullptr) << "the menu is dismissed";
  EXPECT_EQ(TheScreens.background, nullptr) << "the background is closed";
  EXPECT_EQ(TheScreens.modalResult, 1);
  EXPECT_EQ(std::count(reports.errors.begin(), reports.errors.end(), "Loading.tbi Interface Load Failed"), 1)
      << "the loading screen was asked for once";
  // The missing loading layout does not stop the lake from loading. Play controls open, a
  // LakeScene becomes current, and no screen or layer is left.
  EXPECT_TRUE(IsSimControlsOpen()) << "without its layout the lake still loads and play begins";
  EXPECT_NE(dynamic_cast<LakeScene*>(CurrentScene), nullptr);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
}

// In these cases sky items 0, 1 and 2 give sunny, cloudy and rain, while item 3 keeps the drawn
// weather, which Alpha's rows make rain. Clarity 0 gives clear and 4 gives muddy, while 5 keeps
// the stained water set beforehand. Light items 1, 3 and 5 give slots 0, 2 and 4, while item 0
// keeps the drawn slot 0.
INSTANTIATE_TEST_SUITE_P(
    Choices, FishingTripStartTest,
    ::testing::Values(ChoiceCase{"KeepAllDrawn", 3, 5, 0, WEATHER_RAIN, CLARITY_STAINED, 0},
                      ChoiceCase{"SunnyMuddyDarkest", 0, 4, 5, WEATHER_SUNNY, CLARITY_MUDDY, 4},
                      ChoiceCase{"CloudyClearSlot2", 1, 0, 3, WEATHER_CLOUDY, CLARITY_CLEAR, 2},
                      ChoiceCase{"RainKeepClarityBrightest", 2, 5, 1, WEATHER_RAIN, CLARITY_STAINED, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Cancel leaves the lake name as it was, keeps the menu, the background and its single layer,
// never asks for the loading screen and never mounts Alpha.tbv.
TEST_F(FishingTripTest, CancelLeavesTheTripAndOpensNoLoadingScreen) {
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "Alpha");
  const TripConditions before = TheTripConditions;
  ShowBackground();
  new MainMenu;
  ReportCapture reports;
  RunScreen([] {});
  EXPECT_STREQ(TheTripConditions.lakeName, before.lakeName);
  EXPECT_NE(TheScreens.mainMenu, nullptr) << "the menu stays";
  EXPECT_NE(TheScreens.background, nullptr);
  EXPECT_EQ(Layers(), 1);
  EXPECT_EQ(std::count(reports.errors.begin(), reports.errors.end(), "Loading.tbi Interface Load Failed"), 0);
  EXPECT_FALSE(TBFileExists("lakemark.txt", false));
}

}  // namespace
