// The lure's view under the water, through the program as shipped on the built data set: a jig
// cast on the first lake sinks, the view follows it under the surface, and the lake's bottom shows
// below it; a lipless crank reeled fast draws a fish that follows it close.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <string>

#include "game/screens/lakemap.h"
#include "game/shipped_fixture.h"
#include "picture.h"
#include "tools/gamedata/lakerecipe.h"

namespace {

// The tacklebox's Lure arrow from the Topwater Frog it opens on to the first jig, which sinks; a
// cast ahead, or at the point given.
std::string JigCastAhead(const std::string& at = "400 330") {
  return "key T\n"
         "wait-layout Tacklebox.tbi 600\n"
         "click 507 316\n"
         "wait 10\n"
         "click #19019\n"
         "wait-layout - 600\n"
         "click " + at + "\n"
         "wait-state action 7 2000\n";
}

// The jig cast on the first lake, left to sink for a little over a second.
std::string SinkingJigScript() {
  return ScriptToTheLake(0) + JigCastAhead() +
         "wait 150\n"
         "shot under\n";
}

// The tacklebox from the Topwater Frog to the lipless crank (Lure's left arrow: Crankbaits), which
// runs 2 to 3 m down where this rainy dawn's stripers swim, the retrieve dial at its fastest, a cast
// right of the bow reeled in until a fish follows within two units of the crank; then the trip and
// the program are quit.
std::string FollowedCrankScript() {
  return ScriptToTheLake(0) +
         "key T\n"
         "wait-layout Tacklebox.tbi 600\n"
         "click 131 316\n"
         "wait 15\n"
         "click #19019\n"
         "wait-layout - 600\n"
         "key 9\n"
         "wait 5\n"
         "click 300 180\n"
         "wait-state action 7 2000\n"
         "press 300 180\n"
         "wait-state follower <2 6000\n"
         "shot follow\n"
         "release 300 180\n"
         "key Escape\n"
         "wait-layout SystemMenu.tbi 600\n"
         "click #18006\n"
         "wait-layout MainMenu.tbi 600\n"
         "click #10011\n";
}

// The lake map's picture on the 800 x 600 screen: its corner, where the map's own pixels start.
constexpr int kMapScreenX = 80, kMapScreenY = 40;

// The first weed bed of the shallow weedy lake (the recipes' fourth), where its recipe puts the
// silt 3 deep: the lake map's click there moves the boat over it, a jig cast ahead sinks for a few
// seconds, and the shot waits for a frame with weeds near the jig on its list under the water.
constexpr int kWeedyLake = 3;
std::string WeedBedJigScript() {
  const LakeRecipe& recipe = DefaultLakeRecipes().at(kWeedyLake);
  const RecipeSpot& bed = recipe.weedBeds.at(0);
  int32_t mx = 0, my = 0;
  LakeMapFromWorld(bed.x * recipe.Width(), bed.z * recipe.Depth(), &mx, &my);
  return ScriptToTheLake(kWeedyLake) +
         "key N\n"
         "wait-layout LakeMap.tbi 600\n"
         "wait 5\n"
         "click " + std::to_string(kMapScreenX + mx) + " " + std::to_string(kMapScreenY + my) + "\n"
         "wait 5\n"
         "click #28002\n"
         "wait-layout - 600\n"
         "wait 30\n" +
         JigCastAhead() +
         "wait 250\n"
         "wait-state weeds >0 200\n"
         "shot weeds\n";
}

// A reed clump at the water's edge of the same lake: the lake map's click puts the boat some 20
// units south of it, where it stands right of the view; the jig cast into it lands among the stalks
// at the surface and is left there for a few seconds on the line the cast paid out.
std::string ReedJigScript() {
  return ScriptToTheLake(kWeedyLake) +
         "key N\n"
         "wait-layout LakeMap.tbi 600\n"
         "wait 5\n"
         "click 342 145\n"
         "wait 5\n"
         "click #28002\n"
         "wait-layout - 600\n"
         "wait 30\n" +
         JigCastAhead("790 250") +
         "wait 400\n"
         "shot reeds\n";
}

constexpr PictureTolerance kUnderTolerance{8, 0.0002, false};

// The band of the screen below the lure and above the control bars.
constexpr int kBandTop = 330, kBandBottom = 540;

// The share of the band that its commonest colour fills: the bottom's texture spreads the band over
// hundreds of colours, none of them more than a few per cent; without a bottom the fog's flat colour
// fills nearly all of it.
double CommonestShareOfBand(const Picture& shot) {
  std::map<uint32_t, int> colours;
  int commonest = 0, all = 0;
  for (int y = kBandTop; y < kBandBottom; ++y)
    for (int x = 0; x < shot.width; ++x, ++all) commonest = std::max(commonest, ++colours[shot.At(x, y) & 0xFFFFFF]);
  return all > 0 ? static_cast<double>(commonest) / all : 1.0;
}

constexpr double kMostOfOneColour = 0.25;

// The share of the screen between the bars whose green stands well above its red and blue: the
// weeds' blades and leaves; the fog, the bottom and the line are greys and olives.
double WeedGreenShare(const Picture& shot) {
  int green = 0, all = 0;
  for (int y = 40; y < 560; ++y)
    for (int x = 0; x < shot.width; ++x, ++all) {
      const uint32_t c = shot.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (g >= r + 25 && g >= b + 25) ++green;
    }
  return all > 0 ? static_cast<double>(green) / all : 0.0;
}

constexpr double kWeedsInSight = 0.01;

class ShippedUnderwater : public ShippedProgram {
 protected:
  // Runs `script` as the run `name` until its shot `shot`, ends it, and reads the shot; a run that
  // does not get there, ends badly or reports anything fails the test.
  // A run whose script `quits` ends itself; any other is ended by SIGTERM once its shot is taken.
  void ShotOf(const char* name, const std::string& script, const char* shot, Picture* picture, bool quits = false) {
    const pid_t game = StartScript(name, script);
    ASSERT_GT(game, 0);
    const std::string file = std::string(shot) + ".png";
    const bool came = WaitForFile(game, file, kShippedStartLimit);
    if (!quits || !came) kill(game, SIGTERM);
    EXPECT_EQ(WaitFor(game, kShippedEndLimit), 0) << (quits ? "the quit" : "SIGTERM") << " did not end it with status 0";
    ASSERT_TRUE(came) << "the run did not reach its shot " << shot << "\n" << ReadLog(name);
    EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(name)));
    ASSERT_TRUE(ReadPng(folder + "/" + file, picture));
  }
};

TEST_F(ShippedUnderwater, TheSinkingLureIsWatchedFromUnderTheSurfaceWithTheBottomBelowIt) {
  Picture under;
  ASSERT_NO_FATAL_FAILURE(ShotOf("jig", SinkingJigScript(), "under", &under));
  EXPECT_LT(CommonestShareOfBand(under), kMostOfOneColour) << "the bottom's texture below the lure";
  EXPECT_LT(WeedGreenShare(under), kWeedsInSight) << "the first lake's start is no weed bed";
  EXPECT_TRUE(MatchesGolden(under, "game/golden/lakes/Alderpool_under.png", kUnderTolerance));
}

// Over a weed bed the bottom under the sunk jig grows weeds: the frame queued scattered weeds within
// a few units of the lure on its list under the water (the script waits for them), and they rise
// from the bottom into the picture, as the golden shows them.
TEST_F(ShippedUnderwater, TheJigSunkOverAWeedBedIsWatchedWithWeedsRisingFromTheBottomAroundIt) {
  Picture weeds;
  ASSERT_NO_FATAL_FAILURE(ShotOf("weeds", WeedBedJigScript(), "weeds", &weeds));
  EXPECT_LT(CommonestShareOfBand(weeds), kMostOfOneColour) << "the bottom's texture below the lure";
  EXPECT_GT(WeedGreenShare(weeds), kWeedsInSight) << "weeds' green in the picture";
  EXPECT_TRUE(MatchesGolden(weeds, "game/golden/lakes/OspreyFlats_weeds.png", kUnderTolerance));
}

// The follower is within two units of the crank, beside it: the view stands back to keep both in
// its picture, the crank under the surface with the striper beside it over the bottom.
TEST_F(ShippedUnderwater, TheCrankReeledWithAFishFollowingCloseIsWatchedWithTheFishInThePicture) {
  Picture follow;
  ASSERT_NO_FATAL_FAILURE(ShotOf("crank", FollowedCrankScript(), "follow", &follow, true));
  EXPECT_LT(CommonestShareOfBand(follow), kMostOfOneColour) << "the bottom's texture below the crank";
  EXPECT_TRUE(MatchesGolden(follow, "game/golden/lakes/Alderpool_follow.png", kUnderTolerance));
}

// The jig cast into the reeds lies among them on a line held at its length: the view under the
// surface shows the bottom and the stalks around the jig, not one flat colour (a lure whose drift
// grew each frame until its place was no number left the camera nowhere, in the fog's colour).
TEST_F(ShippedUnderwater, TheJigCastIntoTheReedsIsWatchedAmongTheStalksWithTheBottomBelow) {
  Picture reeds;
  ASSERT_NO_FATAL_FAILURE(ShotOf("reeds", ReedJigScript(), "reeds", &reeds));
  EXPECT_LT(CommonestShareOfBand(reeds), kMostOfOneColour) << "the bottom's texture below the jig";
  EXPECT_GT(WeedGreenShare(reeds), kWeedsInSight) << "the reeds' green in the picture";
}

}  // namespace
