// Escape on the front end's dialogs in the program as shipped, driven by its script harness (a
// file of its own, an entry a test: two of the runs load a lake under the sanitizers).
#include <gtest/gtest.h>

#include <string>

#include "game/shipped_fixture.h"

namespace {

class ShippedDialogEscape : public ShippedProgram {
 protected:
  // Plays the script to its end, where the program quits: it ends with 0, its script never failed
  // and it reported nothing.
  void PlayToTheEnd(const char* name, const std::string& script) {
    const pid_t game = StartScript(name, script);
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitFor(game, kShippedStartLimit), 0) << ReadLog(name);
    EXPECT_FALSE(Exists("failed.png")) << ReadLog(name);
    EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(name)));
  }
};

// The saved games' list under the pointer takes the focus, and a list box keeps every key it is
// given; Escape still reaches the screen's CANCEL. The system menu's LOAD lies where the load
// screen's list opens, so the pointer rests on the list as a player's does. The save screen, once
// a trip is saved, shows the same list under the pointer left by the menu's SAVE.
TEST_F(ShippedDialogEscape, EscapeClosesTheSavedGamesScreensWhileThePointerRestsOnTheirList) {
  PlayToTheEnd("escape", ScriptToTheLake(0) +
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
}

// Each set-up screen of the main menu (the fishing trip's, the tournament's, the career's) goes
// back to the menu by Escape, as by its CANCEL; the main menu then quits as it stands.
TEST_F(ShippedDialogEscape, EscapeCancelsEachSetUpScreenOfTheMainMenu) {
  PlayToTheEnd("setups", std::string("key Escape\n") + kScriptToMainMenu +
                         "click #10005                 # Fishing Trip\n"
                         "wait-layout FishingTrip.tbi 600\n"
                         "key Escape\n"
                         "wait-layout MainMenu.tbi 60\n"
                         "click #10006                 # Tournament\n"
                         "wait-layout TourSetup.tbi 600\n"
                         "key Escape\n"
                         "wait-layout MainMenu.tbi 60\n"
                         "click #10007                 # Career\n"
                         "wait-layout CareerSetup.tbi 600\n"
                         "key Escape\n"
                         "wait-layout MainMenu.tbi 60\n"
                         "click #10011\n");
}

// A career's screens of one button leave by Escape as by that button: the season's schedule (its
// CLOSE), on the lake the tournament's status (its CONTINUE), and after the weigh-in the day's
// standings (CLOSE), which the next day's status follows; each time the lake is played again and
// Escape opens the tournament's system menu.
TEST_F(ShippedDialogEscape, EscapeClosesTheCareersScheduleTheTournamentsStatusAndTheStandings) {
  PlayToTheEnd("career", std::string("key Escape\n") + kScriptToMainMenu +
                         "click #10007                 # Career\n"
                         "wait-layout CareerSetup.tbi 600\n"
                         "click #14005                 # START\n"
                         "wait-layout CareerSchedule.tbi 600\n"
                         "key Escape\n"
                         "wait-layout Loading.tbi 600\n"
                         "wait-layout TourStatus.tbi 6000\n"
                         "key Escape\n"
                         "wait-layout - 60\n"
                         "key Escape\n"
                         "wait-layout SystemMenuT.tbi 600\n"
                         "click #18008                 # Weigh In\n"
                         "wait-layout TourStandings.tbi 3000\n"
                         "key Escape\n"
                         "wait-layout TourStatus.tbi 3000 # the second day\n"
                         "key Escape\n"
                         "wait-layout - 60\n"
                         "key Escape\n"
                         "wait-layout SystemMenuT.tbi 600\n"
                         "click #18006                 # Quit\n"
                         "wait-layout MainMenu.tbi 600\n"
                         "click #10011\n");
}

// The Edit Angler box leaves by Escape as by its Cancel, whether or not a field was clicked; Enter in
// the name field stays the field's (the box stays open) on the first angler's box and on the edit.
TEST_F(ShippedDialogEscape, EscapeCancelsTheEditAnglerBoxAndEnterInTheNameFieldStaysTheFields) {
  PlayToTheEnd("angler", "key Escape\n"
                         "wait-layout Brackwen.tbi 600\n"
                         "click 400 300\n"
                         "wait-layout PlayerInfo.tbi 600\n"
                         "text \"Tester\"\n"
                         "key Return                   # in the name field: the box stays\n"
                         "wait 10\n"
                         "wait-layout PlayerInfo.tbi 1\n"
                         "click #11010\n"
                         "wait-layout MainMenu.tbi 600\n"
                         "click #10003                 # Edit Angler\n"
                         "wait-layout PlayerInfoE.tbi 600\n"
                         "key Escape\n"
                         "wait-layout MainMenu.tbi 60\n"
                         "click #10003\n"
                         "wait-layout PlayerInfoE.tbi 600\n"
                         "click #11006                 # the name field\n"
                         "key End\n"
                         "text \"s\"\n"
                         "key Return\n"
                         "wait 10\n"
                         "wait-layout PlayerInfoE.tbi 1\n"
                         "key Escape                   # with a field holding the keys\n"
                         "wait-layout MainMenu.tbi 60\n"
                         "click #10011\n");
}

// The title's credits and thanks, each left by Escape as by a click: the title shows again.
TEST_F(ShippedDialogEscape, EscapeClosesTheTitlesCreditsAndThanks) {
  PlayToTheEnd("credits", "key Escape\n"
                          "wait-layout Brackwen.tbi 600\n"
                          "click #30001                 # Credits\n"
                          "wait-layout Credits.tbi 600\n"
                          "wait 30\n"
                          "key Escape\n"
                          "wait-layout Brackwen.tbi 60\n"
                          "click #30002                 # Thanks\n"
                          "wait-layout Credits.tbi 600\n"
                          "wait 30\n"
                          "key Escape\n"
                          "wait-layout Brackwen.tbi 60\n"
                          "click 400 300\n"
                          "wait-layout PlayerInfo.tbi 600\n"
                          "text \"Tester\"\n"
                          "click #11010\n"
                          "wait-layout MainMenu.tbi 600\n"
                          "click #10011\n");
}

}  // namespace
