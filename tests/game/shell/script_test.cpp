// The scripted run's steps on a world of its own: what each step does frame by frame, the waits,
// and the failures that name the file, the line and the frame.
#include "game/shell/script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct ScriptFake {
  std::vector<std::string> input;  // what reached the window, a line each
  std::string layout;
  std::map<uint32_t, std::pair<int32_t, int32_t>> widgets;
  std::map<std::string, int32_t> states;
  std::map<uint32_t, std::string> texts;
  std::vector<std::pair<int32_t, float>> kept;
  std::vector<int32_t> clocks;
  bool lake = true;
  bool livewellTakes = true;
  std::vector<std::string> shots;
  bool shotsWork = true;
  std::vector<std::string> notes;  // "NAME: LINE"

  ScriptWorld World() {
    ScriptWorld w;
    w.key = [this](const char* key, bool down) {
      if (std::string(key) == "NoSuchKey") return false;
      input.push_back(std::string(down ? "down " : "up ") + key);
      return true;
    };
    w.text = [this](const char* text) { input.push_back(std::string("text ") + text); };
    w.pointer = [this](int32_t x, int32_t y) { input.push_back("move " + std::to_string(x) + " " + std::to_string(y)); };
    w.button = [this](int32_t x, int32_t y, bool down) {
      input.push_back(std::string(down ? "press " : "release ") + std::to_string(x) + " " + std::to_string(y));
    };
    w.wheel = [this](int32_t steps) { input.push_back("wheel " + std::to_string(steps)); };
    w.innermostLayout = [this] { return layout; };
    w.widget = [this](uint32_t id, int32_t* x, int32_t* y) {
      const auto found = widgets.find(id);
      if (found == widgets.end()) return false;
      *x = found->second.first;
      *y = found->second.second;
      return true;
    };
    w.state = [this](const std::string& name, int32_t* value) {
      const auto found = states.find(name);
      if (found == states.end()) return false;
      *value = found->second;
      return true;
    };
    w.widgetText = [this](uint32_t id, std::string* shown) {
      const auto found = texts.find(id);
      if (found == texts.end()) return false;
      *shown = found->second;
      return true;
    };
    w.keep = [this](int32_t species, float pounds) {
      if (livewellTakes) kept.emplace_back(species, pounds);
      return livewellTakes;
    };
    w.lakeClock = [this](int32_t ms) {
      if (lake) clocks.push_back(ms);
      return lake;
    };
    w.shot = [this](const std::string& name, std::string& error) {
      if (!shotsWork) {
        error = "no frame";
        return false;
      }
      shots.push_back(name);
      return true;
    };
    w.note = [this](const std::string& name, const std::string& line, std::string&) {
      notes.push_back(name + ": " + line);
      return true;
    };
    return w;
  }
};

ScriptRun ScriptFrom(const std::string& text, ScriptFake& fake) {
  std::vector<ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(ParseScript(text, "play.script", steps, error)) << error;
  return ScriptRun(std::move(steps), "play.script", fake.World());
}

TEST(ScriptParse, RefusesWhatItCannotReadNamingTheFileAndLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"key Escape\njump 3\n", "play.script:2: unknown step \"jump\""},
      {"\n\nclick 10\n", "play.script:3: click takes \"X Y\" or \"#ID\""},
      {"click #0\n", "play.script:1: click takes \"X Y\" or \"#ID\""},
      {"tap 5\n", "play.script:1: tap takes \"X Y\" or \"#ID\""},
      {"text \"Tester\n", "play.script:1: a quote is not closed"},
      {"wait 0\n", "play.script:1: wait takes a number of frames"},
      {"wait-layout MainMenu.tbi\n", "play.script:1: wait-layout takes a name and a limit"},
      {"wait-state fish 1 10\n",
       "play.script:1: no game state \"fish\" (action, angler, hooked, follower, weeds, livewell, strain, players, ready, quick, sky)"},
      {"wait-text 26104 10\n", "play.script:1: wait-text takes an id, a text in double quotes and a limit"},
      {"wait-text 26104 \"\" 10\n", "play.script:1: wait-text takes an id, a text in double quotes and a limit"},
      {"keep 0\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"keep 0 0\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"keep 0 -2.5\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"keep 0 100.5\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"keep 0 2.5lb\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"lake-clock -1\n", "play.script:1: lake-clock takes milliseconds"},
      {"lake-clock\n", "play.script:1: lake-clock takes milliseconds"},
      {"keep 256 2.5\n", "play.script:1: keep takes a species number and a weight in pounds (above 0, up to 100)"},
      {"wait-state strain =20 10\n",
       "play.script:1: wait-state takes a state, its value (or <value, >value) and a limit"},
      {"wait-state strain < 10\n", "play.script:1: wait-state takes a state, its value (or <value, >value) and a limit"},
      {"shot ../menu\n", "play.script:1: shot takes a plain name"},
      {"note day1\n", "play.script:1: note takes a plain name and \"#ID\" or a state"},
      {"note ../day1 sky\n", "play.script:1: note takes a plain name and \"#ID\" or a state"},
      {"note day1 #x\n", "play.script:1: note takes a plain name and \"#ID\" or a state"},
      {"note day1 water\n",
       "play.script:1: no game state \"water\" (action, angler, hooked, follower, weeds, livewell, strain, players, ready, quick, sky)"},
      {"char ab\n", "play.script:1: char takes one character"},
      {"wheel 0\n", "play.script:1: wheel takes its steps"},
      {"key Backspace 0\n", "play.script:1: key takes a key's name and how many times (1 to 100)"},
      {"key Meta+Tab\n", "play.script:1: key takes Shift+, Ctrl+ or Alt+ before a key's name"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, "play.script", steps, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ScriptParse, SkipsCommentsAndBlankLinesButKeepsWidgetIds) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript("# the menu\n\nclick #10009  # options\nwheel -2 400 300\ntext \"Tester Two\"\n",
                          "play.script", steps, error))
      << error;
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[0].point.widget, 10009u);
  EXPECT_EQ(steps[1].value, -2);
  EXPECT_EQ(steps[1].point.x, 400);
  EXPECT_EQ(steps[2].text, "Tester Two");
}

TEST(ScriptRunTest, PlaysItsInputFrameByFrameAsAHandWould) {
  ScriptFake fake;
  fake.widgets[10009] = {320, 240};
  ScriptRun run = ScriptFrom("click #10009\ntext \"Hi\"\nkey Escape\nkey Backspace 2\nwheel 1 #10009\nshot menu\n", fake);
  for (int i = 0; i < 20 && !run.Done(); ++i) run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_FALSE(run.Failed());
  EXPECT_EQ(fake.input, (std::vector<std::string>{"move 320 240", "press 320 240", "release 320 240", "text H",
                                                  "text i", "down Escape", "up Escape", "down Backspace", "up Backspace",
                                                  "down Backspace", "up Backspace", "move 320 240", "wheel 1"}));
  EXPECT_EQ(fake.shots, std::vector<std::string>{"menu"});
  // The click holds the button a frame: move, press, hold, release are four frames.
  EXPECT_EQ(run.FrameCount(), 4 + 2 + 1 + 2 + 2 + 1);
}

// A tap moves over its point in one frame and presses and releases there within the next, so that
// no frame reads the mouse between the two.
TEST(ScriptRunTest, ATapPressesAndReleasesWithinOneFrame) {
  ScriptFake fake;
  fake.widgets[30000] = {400, 300};
  ScriptRun run = ScriptFrom("tap #30000\ntap 12 34\n", fake);
  run.Frame();
  EXPECT_EQ(fake.input, std::vector<std::string>{"move 400 300"});
  run.Frame();
  EXPECT_EQ(fake.input, (std::vector<std::string>{"move 400 300", "press 400 300", "release 400 300"}));
  run.Frame();
  run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_EQ(run.FrameCount(), 4);
  EXPECT_EQ(fake.input.back(), "release 12 34");
}

// A burst types its whole text in one frame, each character between its key's down and up; a
// character without a key of its own goes alone.
TEST(ScriptRunTest, ABurstTypesEveryCharacterWithinOneFrame) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("burst \"Ro 9!\"\n", fake);
  run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_EQ(run.FrameCount(), 1);
  EXPECT_EQ(fake.input, (std::vector<std::string>{"down R", "text R", "up R", "down O", "text o", "up O", "down Space",
                                                  "text  ", "up Space", "down 9", "text 9", "up 9", "text !"}));
}

// A note writes what a widget shows (a list's rows on one line) or a state's value; one the game
// does not have now fails the run, naming the line.
TEST(ScriptRunTest, NotesWhatAWidgetShowsOrAStateHolds) {
  ScriptFake fake;
  fake.texts[26007] = "Water Temp: 64";
  fake.texts[26104] = "Ann 1\nHal 0\n";
  fake.states["sky"] = 2;
  ScriptRun run = ScriptFrom("note day2 #26007\nnote day2 #26104\nnote day2 sky\nnote day2 hooked\n", fake);
  for (int i = 0; i < 4; ++i) run.Frame();
  EXPECT_EQ(fake.notes, (std::vector<std::string>{"day2: #26007 Water Temp: 64", "day2: #26104 Ann 1 | Hal 0", "day2: sky 2"}));
  ASSERT_TRUE(run.Failed());
  EXPECT_EQ(run.Failure(), "play.script:4: frame 4: no state \"hooked\" now");
}

TEST(ScriptRunTest, WaitsUntilTheGameShowsWhatItWaitsFor) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("wait-layout Options.tbi 50\nwait-state livewell 1 50\nwait-widget 15012 50\nwait 3\n", fake);
  for (int i = 0; i < 10; ++i) run.Frame();
  fake.layout = "Options.tbi";
  run.Frame();
  fake.states["livewell"] = 2;  // at least the number asked
  run.Frame();
  fake.widgets[15012] = {1, 1};
  run.Frame();
  EXPECT_FALSE(run.Done());
  for (int i = 0; i < 3; ++i) run.Frame();
  EXPECT_TRUE(run.Done());
  EXPECT_FALSE(run.Failed());
}

// A fight reeled in bursts: the reel held until the line strains over 19, rested until the strain
// is gone. Each wait ends on the first frame its comparison holds, and not before.
TEST(ScriptRunTest, AWaitOnAStateUnderOrOverAFigureEndsWhenItCrossesIt) {
  const struct {
    const char* text;
    std::vector<int32_t> strains;  // a frame each
    int32_t framesToEnd;
  } cases[] = {
      {"wait-state strain >19 50\n", {0, 12, 19, 20, 25}, 4},
      {"wait-state strain <1 50\n", {30, 20, 1, 0, 0}, 4},
      {"wait-state strain >-1 50\n", {0}, 1},
      {"wait-state strain 20 50\n", {19, 21, 20}, 3},  // no sign: equal
  };
  for (const auto& c : cases) {
    ScriptFake fake;
    ScriptRun run = ScriptFrom(c.text, fake);
    int32_t frames = 0;
    for (const int32_t strain : c.strains) {
      if (run.Done()) break;
      fake.states["strain"] = strain;
      run.Frame();
      ++frames;
    }
    EXPECT_TRUE(run.Done()) << c.text;
    EXPECT_FALSE(run.Failed()) << c.text;
    EXPECT_EQ(frames, c.framesToEnd) << c.text;
  }
  // A state the game does not have now holds no comparison.
  ScriptFake fake;
  ScriptRun run = ScriptFrom("wait-state strain <1 3\n", fake);
  for (int i = 0; i < 5; ++i) run.Frame();
  EXPECT_EQ(run.Failure(), "play.script:1: frame 3: still waiting after 3 frames");
}

// A wait on a text ends on the first frame its widget shows it, in any of its rows.
TEST(ScriptRunTest, AWaitOnATextEndsWhenTheWidgetShowsIt) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("wait-text 26104 \"Ann Brookton 1 2 - 08\" 10\n", fake);
  run.Frame();  // not on screen
  fake.texts[26104] = "1    Hal Stillwater 0 0 - 00\n";
  run.Frame();
  EXPECT_FALSE(run.Done());
  fake.texts[26104] += "2    Ann Brookton 1 2 - 08\n";
  run.Frame();
  EXPECT_TRUE(run.Done());
  EXPECT_FALSE(run.Failed());
  EXPECT_EQ(run.FrameCount(), 3);
  ScriptFake never;
  ScriptRun waiting = ScriptFrom("wait-text 26104 \"Ann\" 2\n", never);
  never.texts[26104] = "Hal\n";
  for (int i = 0; i < 3; ++i) waiting.Frame();
  EXPECT_EQ(waiting.Failure(), "play.script:1: frame 2: still waiting after 2 frames");
}

// A kept fish goes to the livewell in one frame with its species and weight; a livewell that does
// not take it fails the run.
TEST(ScriptRunTest, AKeptFishGoesToTheLivewellOrTheRunFails) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("keep 0 2.5\nkeep 12 0.75\n", fake);
  run.Frame();
  run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_EQ(fake.kept, (std::vector<std::pair<int32_t, float>>{{0, 2.5f}, {12, 0.75f}}));
  ScriptFake full;
  full.livewellTakes = false;
  ScriptRun refused = ScriptFrom("keep 0 2.5\n", full);
  refused.Frame();
  EXPECT_EQ(refused.Failure(), "play.script:1: frame 1: the livewell did not take the fish");
}

// The lake's clock is set in one frame; without a lake the run fails.
TEST(ScriptRunTest, TheLakeClockIsSetOrWithoutALakeTheRunFails) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("lake-clock 840000\n", fake);
  run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_EQ(fake.clocks, std::vector<int32_t>{840000});
  ScriptFake menu;
  menu.lake = false;
  ScriptRun refused = ScriptFrom("lake-clock 840000\n", menu);
  refused.Frame();
  EXPECT_EQ(refused.Failure(), "play.script:1: frame 1: no lake to set the clock of");
}

// A modifier is down before the first press and up a frame after the last, so that the game reads
// it with every press; a key named "+" is a key, not a modifier.
TEST(ScriptRunTest, AModifiedKeyHoldsItsModifierAroundEveryPress) {
  ScriptFake fake;
  ScriptRun run = ScriptFrom("key Shift+Tab 2\nkey Ctrl+A\nkey +\n", fake);
  for (int i = 0; i < 20 && !run.Done(); ++i) run.Frame();
  ASSERT_TRUE(run.Done());
  EXPECT_FALSE(run.Failed()) << run.Failure();
  EXPECT_EQ(fake.input, (std::vector<std::string>{"down Left Shift", "down Tab", "up Tab", "down Tab", "up Tab",
                                                  "up Left Shift", "down Left Ctrl", "down A", "up A", "up Left Ctrl",
                                                  "down +", "up +"}));
  EXPECT_EQ(run.FrameCount(), 3 + 2 + 1);
}

TEST(ScriptRunTest, FailuresNameTheLineAndTheFrameAndKeepAShot) {
  const struct {
    const char* text;
    const char* failure;
  } cases[] = {
      {"wait 2\nwait-layout Options.tbi 5\n", "play.script:2: frame 7: still waiting after 5 frames"},
      {"click #4242\n", "play.script:1: frame 1: widget 4242 is not on screen"},
      {"key NoSuchKey\n", "play.script:1: frame 1: no key \"NoSuchKey\""},
      {"wait-state hooked 1 3\n", "play.script:1: frame 3: still waiting after 3 frames"},
  };
  for (const auto& c : cases) {
    ScriptFake fake;
    ScriptRun run = ScriptFrom(c.text, fake);
    for (int i = 0; i < 50; ++i) run.Frame();
    EXPECT_TRUE(run.Failed()) << c.text;
    EXPECT_FALSE(run.Done()) << c.text;
    EXPECT_EQ(run.Failure(), c.failure);
    EXPECT_EQ(fake.shots, std::vector<std::string>{"failed"}) << c.text;
  }
}

TEST(ScriptRunTest, AShotThatCannotBeWrittenFailsTheRun) {
  ScriptFake fake;
  fake.shotsWork = false;
  ScriptRun run = ScriptFrom("shot menu\n", fake);
  run.Frame();
  EXPECT_EQ(run.Failure(), "play.script:1: frame 1: shot \"menu\": no frame");
}

}  // namespace
