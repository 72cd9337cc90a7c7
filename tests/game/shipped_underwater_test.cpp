// The lure's view under the water, through the program as shipped on the built data set: a jig
// cast on the first lake sinks, the view follows it under the surface, and the lake's bottom shows
// below it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <string>

#include "game/shipped_fixture.h"
#include "picture.h"

namespace {

// The tacklebox's Lure arrow from the Topwater Frog it opens on to the first jig, which sinks; a
// cast ahead, left to sink for a little over a second.
std::string SinkingJigScript() {
  return ScriptToTheLake(0) +
         "key T\n"
         "wait-layout Tacklebox.tbi 600\n"
         "click 507 316\n"
         "wait 10\n"
         "click #19019\n"
         "wait-layout - 600\n"
         "click 400 330\n"
         "wait-state action 7 2000\n"
         "wait 150\n"
         "shot under\n";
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

class ShippedUnderwater : public ShippedProgram {};

TEST_F(ShippedUnderwater, TheSinkingLureIsWatchedFromUnderTheSurfaceWithTheBottomBelowIt) {
  const pid_t game = StartScript("jig", SinkingJigScript());
  ASSERT_GT(game, 0);
  const bool shot = WaitForFile(game, "under.png", kShippedStartLimit);
  kill(game, SIGTERM);
  EXPECT_EQ(WaitFor(game, kShippedEndLimit), 0) << "SIGTERM did not end it with status 0";
  ASSERT_TRUE(shot) << "the run did not reach the sunken jig\n" << ReadLog("jig");
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("jig")));

  Picture under;
  ASSERT_TRUE(ReadPng(folder + "/under.png", &under));
  EXPECT_LT(CommonestShareOfBand(under), kMostOfOneColour) << "the bottom's texture below the lure";
  EXPECT_TRUE(MatchesGolden(under, "game/golden/lakes/Alderpool_under.png", kUnderTolerance));
}

}  // namespace
