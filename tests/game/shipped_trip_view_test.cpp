// The first trip's view in the program as shipped, driven by its script harness (a file and a suite
// of its own: the run loads a lake under the sanitizers).
#include <gtest/gtest.h>

#include <string>

#include "game/shipped_fixture.h"

namespace {

class ShippedTripView : public ShippedProgram {};

// A new angler's first trip started with START, the pointer left resting where the button was: the
// click that closed the trip screen is not read by the lake as a click on the water (which would
// pick the cursor marker up and turn the view after the pointer, past the angler). Three hundred
// frames later the angler still stands in the view and is ready to cast.
TEST_F(ShippedTripView, TheClickOnStartLeavesTheAnglerInTheView) {
  const pid_t game = StartScript("start",
                                 "key Escape\n"
                                 "wait-layout Brackwen.tbi 600\n"
                                 "click 400 300\n"
                                 "wait-layout PlayerInfo.tbi 600\n"
                                 "burst \"Tester\"\n"
                                 "wait 10\n"
                                 "click #11010\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "click #10005                 # Fishing Trip\n"
                                 "wait-layout FishingTrip.tbi 600\n"
                                 "click #12012                 # Start; the pointer stays there\n"
                                 "wait-layout Loading.tbi 600\n"
                                 "wait-layout - 6000\n"
                                 "wait-state angler 1 1\n"
                                 "wait 300\n"
                                 "wait-state angler 1 1         # still in the view\n"
                                 "wait-state action 0 1\n"
                                 "key Escape\n"
                                 "wait-layout SystemMenu.tbi 600\n"
                                 "click #18006                 # Quit\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "click #10011\n");
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kShippedStartLimit), 0) << ReadLog("start");
  EXPECT_FALSE(Exists("failed.png")) << ReadLog("start");
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("start")));
}

}  // namespace
