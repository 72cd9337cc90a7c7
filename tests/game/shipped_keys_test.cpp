// The front end's keys and settings in the program as shipped, driven by its script harness (a
// file of its own: its runs are long, and the shipped program's other runs fill their entry
// already).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "game/shipped_fixture.h"

namespace {

class ShippedKeys : public ShippedProgram {
 protected:
  // Plays the script, which leaves the main menu showing, and quits there: the program ends with
  // 0 having reported nothing.
  void PlayThenQuit(const char* name, const std::string& script) {
    const pid_t game = StartScript(name, script + "wait-layout MainMenu.tbi 600\nclick #10011\n");
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitFor(game, kShippedStartLimit), 0) << ReadLog(name);
    EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(name)));
  }
  std::string ProfileBytes() const {
    std::ifstream saved(folder + "/Player0/Player.sav", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
  }
};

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

// A quick click on the title, pressed and released before the next frame reads the mouse, closes
// it at once (its own wait is 5 s: 625 frames of the run's 8 ms).
TEST_F(ShippedKeys, AClickPressedAndReleasedWithinOneFrameClosesTheTitle) {
  PlayThenQuit("tap",
               "wait-layout Brackwen.tbi 600\n"
               "wait 5\n"
               "tap 400 300\n"
               "wait-layout PlayerInfo.tbi 25\n"
               "burst \"Ann\"\n"
               "wait 10\n"
               "click #11010\n");
  EXPECT_FALSE(Exists("failed.png"));
}

// The profile's fields as a player fills them: Tab from the name to the home town and on to the
// state, Shift+Tab back twice to the name, whose text the player then extends. The saved profile
// holds each text in its own field: its format byte, then the name, the town and the state, each
// ending in a zero byte.
TEST_F(ShippedKeys, TabAndShiftTabMoveBetweenTheProfilesFields) {
  PlayThenQuit("fields",
               "wait-layout Brackwen.tbi 600\n"
               "key Escape\n"
               "wait-layout PlayerInfo.tbi 600\n"
               "burst \"Rowan\"\n"
               "key Tab\n"
               "burst \"Millbrook\"\n"
               "key Tab\n"
               "burst \"NY\"\n"
               "key Shift+Tab 2                 # the name again, all of it marked\n"
               "key End\n"
               "burst \" Reed\"\n"
               "wait 40                         # the keys reach the fields one a frame\n"
               "click #11010\n");
  const std::string bytes = ProfileBytes();
  const std::string fields("Rowan Reed\0Millbrook\0NY\0", 24);
  ASSERT_GT(bytes.size(), fields.size());
  EXPECT_EQ(bytes.substr(1, fields.size()), fields);
}

// Every option the options screen shows outlives the program: a first run turns each selector
// but the game pad's (there is none) a step, a second run opens the options and takes them with
// OK. Had a selector not come back as saved, OK would have saved its default over it.
TEST_F(ShippedKeys, EveryOptionSurvivesARestart) {
  // The selectors' arrows in the window: the options lie at (85, 85), their selectors at x 280
  // to 540 of it, a row every 44 pixels from y 72.
  PlayThenQuit("options",
               "wait-layout Brackwen.tbi 600\n"
               "key Escape\n"
               "wait-layout PlayerInfo.tbi 600\n"
               "text \"Ann\"\n"
               "wait 10\n"
               "click #11010\n"
               "wait-layout MainMenu.tbi 600\n"
               "click #10009\n"
               "wait-layout Options.tbi 600\n"
               "click 375 173                   # Sound 9 -> 8\n"
               "click 375 217                   # Music 9 -> 8\n"
               "click 375 261                   # Graphics down a step\n"
               "click 615 349                   # Lure View Off -> Small\n"
               "click 375 393                   # Audio Help On -> Off\n"
               "click #15012\n");
  const std::string chosen = ProfileBytes();
  // The format byte, "Ann", three empty texts, then the settings from the figure on.
  const size_t settings = 1 + 4 + 3;
  ASSERT_GT(chosen.size(), settings + 7);
  EXPECT_EQ(chosen[settings + 2], 8) << "sound";
  EXPECT_EQ(chosen[settings + 3], 8) << "music";
  EXPECT_EQ(chosen.back(), 1) << "lure view, the last field";

  PlayThenQuit("again",
               "wait-layout Brackwen.tbi 600\n"
               "key Escape\n"
               "wait-layout MainMenu.tbi 600\n"
               "click #10009\n"
               "wait-layout Options.tbi 600\n"
               "wait 5\n"
               "click #15012\n");
  EXPECT_EQ(ProfileBytes(), chosen);
}

}  // namespace
