// A whole tournament from the main menu, headless, through the program's own screens and its play
// loop (MainProgramLoop, which steps the lake scene): the menu's tournament button, the set-up, the loading screen on the lake builder's lake
// "Test", each day's status, the day running on the test clock to its weigh-in, the standings,
// the final results and the main menu again, with the angler's tournament record written. The
// last day ends early through the lake information's weigh-in button (the key 'I').
#include <optional>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/screens/lake_globals_fixture.h"
#include "game/screens/alphainterface.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/lakelist.h"
#include "game/screens/mainmenu.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tournament.h"
#include "game/screens/tourscreens.h"
#include "game/screens/toursetup.h"
#include "game/screens/trip_fixture.h"
#include "game/shell/mainloop.h"
#include "game/sim/fishpopulation.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/laketerrain.h"
#include "game/world/overlay_fixture.h"
#include "game/world/player.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "platform/gl_test_setup.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/controlslayouts.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tourdata.h"
#include "tools/gamedata/tripdata.h"

namespace {

constexpr const char* kTourMenuRoadLayout =
    "widget 66 id=10006 x=10 y=10 caption=\"TOURNAMENT\"\n"
    "widget 66 id=10011 x=10 y=60 caption=\"QUIT\"\n";

class TourFromMenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(PrepareGLForTests());
    WriteAllArt();
    kept_.emplace();
    ASSERT_TRUE(facet.Start());
    new SmallScene;
    LakeBuildParams params;
    params.name = "Test";
    params.modelTextures = root + "/models/textures";
    params.modelFolder = root + "/models";
    std::string error;
    ASSERT_TRUE(BuildLakeFolder(root + "/Lakes", params, error)) << error;
    ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 24, error)) << error;
    Pack("Test.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}});
    const TripLake lake{"Test", "Test", "Test Lake", {1}};
    WriteText("LakeList.tbt", LakeListText({lake}));
    ASSERT_TRUE(WriteTourSetupFiles(root, {TourLake{lake, {0, 1, 2, 3, 5}}}, error)) << error;
    ASSERT_TRUE(WriteLoadingFiles(root, error)) << error;
    ASSERT_TRUE(WriteControls(root, error)) << error;
    Pack("LakeInvite.tbv", InviteMembers());
    BuildGame(LayoutSource("TourStatus.tbi"), "TourStatus.tbi");
    BuildGame(LayoutSource("TourStandings.tbi"), "TourStandings.tbi");
    BuildGame(LayoutSource("TourFinal.tbi"), "TourFinal.tbi");
    BuildGame(LayoutSource("LakeInfoT.tbi"), "LakeInfoT.tbi");
    BuildGame(kTourMenuRoadLayout, "MainMenu.tbi");
    BuildGame(kTripBackgroundLayout, "Background.tbi");
    ForgetRivalNames();
    app.loop = &playLoop;
  }
  void TearDown() override {
    app.loop = &mainLoop;
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    CloseSimControls();
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    delete CurrentScene;
    CurrentScene = nullptr;
    StopTestEngine(facet);
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    TBUnmountVolumes(SEASON_VOLUME_GROUP);
    LakeList::lakes.Clear();
    ForgetRivalNames();
    if (kept_) kept_->Restore();
    ScreenTest::TearDown();
  }

  MainProgramLoop playLoop;
  OverlayFacet facet;
  std::optional<KeptLakeGlobals> kept_;
};

TEST_F(TourFromMenuTest, AThreeDayTournamentRunsFromTheMenuBackToTheMenu) {
  ShowBackground();
  new MainMenu;
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  const int32_t layers = Layers();
  // The least menu has no angler selector: its play button is made active here.
  TBClearHotspotFlags(TBHS_DISABLED, MAINMENU_TOURNAMENT, 0);
  ThePlayer.skillLevel = 1;
  const int32_t played = ThePlayer.tournamentsCounter;
  constexpr int kDays = 3;

  std::vector<std::string> seen;
  // Each day's time of day when its standings show, and its weigh-in.
  std::vector<std::pair<int32_t, int32_t>> dayEnds;
  ClickWhen("", MAINMENU_TOURNAMENT);
  When("TourSetup.tbi", [&] {
    seen.push_back("setup");
    SetSelectorIndex(TOURSETUP_DAYS, kDays - 1);  // "3 Days"
  });
  ClickWhen("TourSetup.tbi", TOURSETUP_START);
  // Each day: its status, then, at the weigh-in, its standings; the final results at the end.
  for (int day = 1; day <= kDays; ++day) {
    When("TourStatus.tbi", [&, day] {
      seen.push_back("status " + std::to_string(day) + " " + WidgetText(TOURSTATUS_WELCOME).substr(0, 10));
    });
    ClickWhen("TourStatus.tbi", TOURSTATUS_CLOSE);
    if (day == kDays) {
      KeyWhen("", 'I');
      When("LakeInfoT.tbi", [&] { seen.push_back("lake information"); });
      ClickWhen("LakeInfoT.tbi", LAKEINFO_WEIGH_IN);
    }
    When("TourStandings.tbi", [&, day] {
      if (TheLake != nullptr && TheScreens.tournament != nullptr)
        dayEnds.emplace_back(TheLake->GetTimeOfDay(), TheScreens.tournament->weighInTime);
      seen.push_back("standings " + std::to_string(day) + " layers " + std::to_string(AlphaLevels()));
    });
    ClickWhen("TourStandings.tbi", TOURSTANDINGS_CLOSE);
  }
  When("TourFinal.tbi", [&] { seen.push_back("final"); });
  ClickWhen("TourFinal.tbi", TOURFINAL_CLOSE);

  // A day of eight game hours at the tournament's clock rate is 30 real minutes, about 4,000
  // frames: the test clock steps 450 ms a frame (the Toolbox's clock counts no gap above 500 ms).
  for (int frame = 0; frame < 12000 && !ScriptDone(); ++frame) {
    PlatformAdvanceTestClock(450);
    MainFrames(1);
  }
  ASSERT_TRUE(ScriptDone()) << "stopped after: " << (seen.empty() ? "nothing" : seen.back()) << "; tournament "
                            << (TheScreens.tournament != nullptr ? TheScreens.tournament->GetState() : -1) << ", lake "
                            << (TheLake != nullptr) << ", fish "
                            << (ThePopulation != nullptr ? ThePopulation->fish.count : -1) << ", scene "
                            << (CurrentScene != nullptr ? CurrentScene->kind : -1) << ", innermost " << Innermost();
  MainFrames(2);

  // The standings' layer lies over the day's (the tournament's) while they show.
  EXPECT_EQ(seen, (std::vector<std::string>{"setup", "status 1 Welcome to", "standings 1 layers 2",
                                            "status 2 Welcome to", "standings 2 layers 2", "status 3 Welcome to",
                                            "lake information", "standings 3 layers 2", "final"}));
  ASSERT_EQ(dayEnds.size(), 3u);
  for (int day = 0; day < 2; ++day) {
    EXPECT_GE(dayEnds[day].first, dayEnds[day].second) << "day " << day + 1 << " ran to its weigh-in";
    EXPECT_LT(dayEnds[day].first, dayEnds[day].second + 10) << "day " << day + 1 << " was scored at its weigh-in";
  }
  EXPECT_LT(dayEnds[2].first, dayEnds[2].second) << "the last day was weighed in early";
  EXPECT_EQ(TheScreens.tournament, nullptr) << "the tournament ended";
  EXPECT_NE(TheScreens.mainMenu, nullptr) << "the main menu is back";
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_TOURNAMENT);
  EXPECT_EQ(ThePlayer.tournamentsCounter, played + 1);
  EXPECT_STREQ(ThePlayer.tournamentResults[0].lake, "Test Lake") << "the profile's tournament record";
  EXPECT_GT(ThePlayer.tournamentResults[0].place, 0);
  EXPECT_EQ(Layers(), layers) << "every layer of the tournament was popped";
  EXPECT_EQ(Depth(), 0);
}

}  // namespace
