// Escape on the saved games' screens in the program as shipped, driven by its script harness (a
// file of its own: the run loads a lake under the sanitizers).
#include <gtest/gtest.h>

#include <string>

#include "game/shipped_fixture.h"

namespace {

class ShippedDialogEscape : public ShippedProgram {};

// The saved games' list under the pointer takes the focus, and a list box keeps every key it is
// given; Escape still reaches the screen's CANCEL. The system menu's LOAD lies where the load
// screen's list opens, so the pointer rests on the list as a player's does. The save screen, once
// a trip is saved, shows the same list under the pointer left by the menu's SAVE.
TEST_F(ShippedDialogEscape, EscapeClosesTheSavedGamesScreensWhileThePointerRestsOnTheirList) {
  const pid_t game = StartScript("escape", ScriptToTheLake(0) +
                                               "key Escape\n"
                                               "wait-layout SystemMenu.tbi 600\n"
                                               "click #18004                 # Save\n"
                                               "wait-layout GameSave.tbi 600\n"
                                               "click #16004                 # under the proposed description\n"
                                               "wait-layout - 600\n"
                                               "key Escape\n"
                                               "wait-layout SystemMenu.tbi 600\n"
                                               "click #18003                 # Load; the pointer stays there\n"
                                               "wait-layout GameLoad.tbi 600\n"
                                               "wait-text 17003 \"#1\" 60\n"
                                               "key Escape\n"
                                               "wait-layout - 60             # back on the lake\n"
                                               "key Escape\n"
                                               "wait-layout SystemMenu.tbi 600\n"
                                               "click #18004\n"
                                               "wait-layout GameSave.tbi 600\n"
                                               "wait-text 16003 \"#1\" 60\n"
                                               "move #16003\n"
                                               "wait 5\n"
                                               "key Escape\n"
                                               "wait-layout - 60\n"
                                               "key Escape\n"
                                               "wait-layout SystemMenu.tbi 600\n"
                                               "click #18006                 # Quit\n"
                                               "wait-layout MainMenu.tbi 600\n"
                                               "click #10011\n");
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kShippedStartLimit), 0) << ReadLog("escape");
  EXPECT_FALSE(Exists("failed.png")) << ReadLog("escape");
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("escape")));
}

}  // namespace
