// Each default lake as a player first sees it, through the program as shipped on the built data
// set: the view from the boat at the start (the shore and its trees across the water, the cursor
// buoy ahead), the lake map with the lake's outline and the boat's mark where it floats, a click on
// the map's middle moving the boat there, and the lure's view at a cast (where it lands). One test a lake, so that each
// entry stays short.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/screens/lakemap.h"
#include "game/shipped_fixture.h"
#include "picture.h"
#include "tools/gamedata/lakerecipe.h"

namespace {

// A fresh install's road to the lake as a player takes it (the new angler's detail level, which the
// lake's trees follow), the lake chosen by the trip screen's arrow, then the scripted shots: the
// first view, the map, the map after the click, the lure landing.
std::string LookScript(int lake) {
  return ScriptToTheLake(lake) +
         "shot view\n"
         "key N\n"
         "wait-layout LakeMap.tbi 600\n"
         "wait 5\n"
         "shot map\n"
         "click #28001\n"
         "wait 5\n"
         "shot moved\n"
         "click #28002\n"
         "wait-layout - 600\n"
         "wait 30\n"
         "click 400 330\n"
         "wait-state action 7 2000\n"
         "wait 40\n"
         "shot cast\n";
}

// Renderer rounding in a few pixels, as the play-through allows; the water's waves are on the test
// clock, so two runs draw alike.
constexpr PictureTolerance kLookTolerance{8, 0.0002, false};

// The map's area on the 800 x 600 screen, inside its frame.
constexpr int kMapLeft = 90, kMapTop = 50, kMapRight = 710, kMapBottom = 510;

// The middle of the boat's red mark on the map; false when there is none.
bool MarkOnMap(const Picture& shot, double& x, double& y) {
  double sx = 0.0, sy = 0.0;
  int count = 0;
  for (int py = kMapTop; py < kMapBottom; ++py)
    for (int px = kMapLeft; px < kMapRight; ++px) {
      const uint32_t c = shot.At(px, py);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 170 && g < 90 && b < 90) sx += px, sy += py, ++count;
    }
  if (count == 0) return false;
  x = sx / count;
  y = sy / count;
  return true;
}

// The cursor buoy's orange and yellow in the first view's middle, where the fishing view looks at
// it: bright red and green with little blue (the angler's shirt is red without the green, the
// face and the rod's grip carry more blue).
int BuoyPixels(const Picture& shot) {
  int count = 0;
  for (int py = 100; py < 320; ++py)
    for (int px = 250; px < 550; ++px) {
      const uint32_t c = shot.At(px, py);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      count += r > 200 && g > 110 && b < 90 ? 1 : 0;
    }
  return count;
}

class ShippedLakeLook : public ShippedProgram, public ::testing::WithParamInterface<int> {};

TEST_P(ShippedLakeLook, FirstViewMapAndCastAsTheGoldensShowThem) {
  const LakeRecipe& recipe = DefaultLakeRecipes().at(static_cast<size_t>(GetParam()));
  const std::string name = recipe.name;
  const pid_t game = StartScript(name.c_str(), LookScript(GetParam()));
  ASSERT_GT(game, 0);
  const bool shot = WaitForFile(game, "cast.png", kShippedStartLimit);
  kill(game, SIGTERM);
  EXPECT_EQ(WaitFor(game, kShippedEndLimit), 0) << "SIGTERM did not end it with status 0";
  ASSERT_TRUE(shot) << "the run did not reach the cast\n" << ReadLog(name.c_str());
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(name.c_str())));

  Picture view, map, moved, cast;
  ASSERT_TRUE(ReadPng(folder + "/view.png", &view));
  ASSERT_TRUE(ReadPng(folder + "/map.png", &map));
  ASSERT_TRUE(ReadPng(folder + "/moved.png", &moved));
  ASSERT_TRUE(ReadPng(folder + "/cast.png", &cast));
  EXPECT_GT(BuoyPixels(view), 100) << "the cursor buoy on the water ahead";
  const std::string golden = "game/golden/lakes/" + name + "_";
  EXPECT_TRUE(MatchesGolden(view, golden + "view.png", kLookTolerance));
  EXPECT_TRUE(MatchesGolden(map, golden + "map.png", kLookTolerance));
  EXPECT_TRUE(MatchesGolden(moved, golden + "moved.png", kLookTolerance));
  EXPECT_TRUE(MatchesGolden(cast, golden + "cast.png", kLookTolerance));

  // The click on the map's middle took the boat's mark from the start to there, by the map's own
  // transform: the mark moved by what the two places are apart on the map.
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  ASSERT_TRUE(MarkOnMap(map, x0, y0)) << "no boat on the map";
  ASSERT_TRUE(MarkOnMap(moved, x1, y1)) << "no boat on the map after the click";
  float sx = 0.0f, sz = 0.0f, cx = 0.0f, cz = 0.0f;
  RecipeStart(recipe, sx, sz);
  ASSERT_TRUE(LakeMapToWorld(0, 0, 320, 240, &cx, &cz));
  int32_t mx0 = 0, my0 = 0, mx1 = 0, my1 = 0;
  LakeMapFromWorld(sx, sz, &mx0, &my0);
  LakeMapFromWorld(cx, cz, &mx1, &my1);
  EXPECT_NEAR(x1 - x0, mx1 - mx0, 6.0) << "the mark moved across the map";
  EXPECT_NEAR(y1 - y0, my1 - my0, 6.0) << "the mark moved down the map";
}

INSTANTIATE_TEST_SUITE_P(EachDefaultLake, ShippedLakeLook, ::testing::Range(0, 6));

// The test settings' lake is the player's lake: opened at start, it shows the shore and the trees
// that the trip screen's Start shows (the same angler, detail level and set-up; the day drawn for
// the trip may differ, as the draw follows the clock). The trees are counted as the pixels of the
// band above the far shore where green leads red and blue.
int TreePixels(const Picture& shot) {
  int count = 0;
  for (int y = 30; y < 160; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t c = shot.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      count += g > r + 12 && g > b + 4 ? 1 : 0;
    }
  return count;
}

class ShippedLakeShortcut : public ShippedProgram, public ::testing::WithParamInterface<int> {};

TEST_P(ShippedLakeShortcut, OpensTheLakeAsTheTripsSetUpOpensIt) {
  const std::string name = DefaultLakeRecipes().at(static_cast<size_t>(GetParam())).name;
  const ShippedEnvironment frames{{"TIDEWAKE_FRAME_MS", "100"}};
  const std::string trip = name + "-trip", shortcut = name + "-shortcut";
  const pid_t first = StartScript(trip.c_str(), ScriptToTheLake(GetParam()) + "shot trip\n", frames);
  ASSERT_GT(first, 0);
  const bool tripShot = WaitForFile(first, "trip.png", kShippedStartLimit);
  kill(first, SIGTERM);
  EXPECT_EQ(WaitFor(first, kShippedEndLimit), 0);
  ASSERT_TRUE(tripShot) << ReadLog(trip.c_str());

  ShippedEnvironment environment = frames;
  environment.emplace_back("TIDEWAKE_LAKE", name);
  const pid_t second = StartScript(shortcut.c_str(),
                                   "wait-layout Loading.tbi 600\n"
                                   "wait-layout - 6000\n"
                                   "wait-state action 0 600\n"
                                   "wait 60\n"
                                   "shot shortcut\n",
                                   environment);
  ASSERT_GT(second, 0);
  const bool shortcutShot = WaitForFile(second, "shortcut.png", kShippedStartLimit);
  kill(second, SIGTERM);
  EXPECT_EQ(WaitFor(second, kShippedEndLimit), 0);
  ASSERT_TRUE(shortcutShot) << ReadLog(shortcut.c_str());
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(shortcut.c_str())));

  Picture byTrip, byShortcut;
  ASSERT_TRUE(ReadPng(folder + "/trip.png", &byTrip));
  ASSERT_TRUE(ReadPng(folder + "/shortcut.png", &byShortcut));
  EXPECT_GT(TreePixels(byTrip), 1000) << "the trip's " << name << " shows its trees";
  EXPECT_GT(TreePixels(byShortcut), 1000) << "the shortcut's " << name << " shows the trees too";
}

INSTANTIATE_TEST_SUITE_P(EachDefaultLake, ShippedLakeShortcut, ::testing::Range(0, 6));

}  // namespace
