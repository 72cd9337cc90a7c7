// The front end's keys in the program as shipped, driven by its script harness (a file of its
// own: its run is long, and the shipped program's other runs fill their entry already).
#include <gtest/gtest.h>

#include "game/shipped_fixture.h"

namespace {

class ShippedKeys : public ShippedProgram {};

// The front end's keys as a player types them: the lake's keys do nothing over the title and the
// main menu (Escape closes the title, and no system menu opens; I opens no lake information), and
// an angler's name typed faster than frames come, all twenty letters within one frame, arrives
// whole: the profile's text file is named after it.
TEST_F(ShippedKeys, TheTitleAndMenuKeepTheLakesKeysAndANameTypedInOneFrameArrivesWhole) {
  const pid_t game = StartScript("keys",
                                 "wait-layout Brackwen.tbi 600\n"
                                 "key Escape                      # the title closes; no angler yet\n"
                                 "wait-layout PlayerInfo.tbi 600\n"
                                 "burst \"Rowan Reed Millbrook\"   # over the field's marked \"New Angler\"\n"
                                 "wait 30\n"
                                 "click #11010\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "key I\n"
                                 "wait 10\n"
                                 "wait-layout MainMenu.tbi 1\n"
                                 "key Escape\n"
                                 "wait 10\n"
                                 "wait-layout MainMenu.tbi 1\n"
                                 "click #10011\n");
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kShippedStartLimit), 0) << ReadLog("keys");
  EXPECT_FALSE(Exists("failed.png"));
  EXPECT_TRUE(Exists("Player0/Profile of Rowan Reed Millbrook.txt")) << ReadLog("keys");
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("keys")));
}

}  // namespace
