// The main window's procedure and the settings the application reads once.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/fishing.h"
#include "game/world/lakescene.h"
#include "game/world/loop_fixture.h"
#include "game/world/callrecord.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"
#include "temp_folder.h"

namespace {

// Records each Render in CallLog so a test can see whether a paint drew the scene. Creating one
// with new is enough for the window procedure to find it, as the repaint tests below rely on.
class DrawnScene : public LakeScene {
 public:
  DrawnScene() : LakeScene(LAKESCENE_EMPTY) {}
  void Render() override { CallLog.calls.emplace_back("Render"); }
};

// A scene whose picture the window still shows: the frame loop would not draw it again.
class StillScene : public DrawnScene {
 public:
  bool Unchanged() const override { return true; }
};

using MainWindowProcTest = LoopTest;

// Each case sets the test clock to 200000 and the last pad use "since" ms before it. With pad 1
// selected, 59999 ms leaves the window restored and the command returns 0, while exactly 60000
// minimises it. Selection 0 minimises even one second after use.
TEST_F(MainWindowProcTest, APadUsedInTheLastMinuteKeepsTheScreenSaverAway) {
  const struct {
    int selected;  // 0: the "Mouse" entry
    uint32_t since;
    bool minimised;
  } cases[] = {{1, 59000, false}, {1, 59999, false}, {1, 60000, true}, {1, 90000, true}, {0, 59000, true},
               {0, 0, true}, {-1, 1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    SCOPED_TRACE(c.since);
    // Restores the window first so a case's minimise does not carry into the next case's check.
    ShowWindow(window->handle, SW_RESTORE);
    PlatformSetTestClock(200000);
    app.gamePads.selected = c.selected;
    app.lastGamePadUse = 200000 - c.since;
    const LRESULT result = MainWindowProc(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    EXPECT_EQ(IsIconic(window->handle) != FALSE, c.minimised);
    if (!c.minimised) {
      EXPECT_EQ(result, 0);
    }
  }
  // Puts the selection back so the shared app state does not reach other tests.
  app.gamePads.selected = -1;
}

TEST_F(MainWindowProcTest, ARestoreCommandSetsTheRestoredFlag) {
  EXPECT_FALSE(app.restored);
  MainWindowProc(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(app.restored);
  MainWindowProc(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(app.restored);
}

// Without a scene the erase message returns nonzero. With one it returns 0, so nothing is cleared
// under the rendered picture. In fullscreen an ordinary scene is left to the frame loop.
TEST_F(MainWindowProcTest, ARepaintRendersTheSceneOnlyInAWindowAndTheBackgroundIsNotErased) {
  EXPECT_NE(MainWindowProc(window, WM_ERASEBKGND, 0, 0), 0) << "without a scene the window erases";
  MainWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_TRUE(TakeCalls().empty());
  new DrawnScene;
  EXPECT_EQ(MainWindowProc(window, WM_ERASEBKGND, 0, 0), 0);
  MainWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Render"});
  app.fullscreen = true;
  MainWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_TRUE(TakeCalls().empty());
}

// Unlike DrawnScene, a scene reporting Unchanged is rendered by a fullscreen paint, since only the
// paint would draw it.
TEST_F(MainWindowProcTest, ARepaintFullScreenRendersAStillSceneWhichNoFrameWouldDraw) {
  new StillScene;
  app.fullscreen = true;
  MainWindowProc(window, WM_PAINT, 0, 0);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Render"});
}

// A Fishing of its own with its settings in the test's folder.
class FishingSettingsTest : public LoopTest {
 protected:
  // Every Fishing here reads Fishing.ini in the fixture's own folder, so tests never touch a real
  // settings file.
  void SetUp() override {
    LoopTest::SetUp();
    ini = PlatformWindowsPath(folder.c_str()) + "\\Fishing.ini";
    game.settings.Open(ini.c_str());
  }
  // Writes through a separate TBRegistry on the same file, so the game sees the value only when it
  // reads it.
  void Store(const char* section, const char* key, const char* value) {
    TBRegistry store(nullptr);
    store.Open(ini.c_str());
    ASSERT_TRUE(store.WriteString(section, key, value));
  }
  std::string ini;
  Fishing game;
};

// The first IsFullscreen call fixes the answer for that Fishing, so a stored "1" needs a new
// instance. Stored "yes" is not a number and reads the same as no setting, which these
// expectations make true.
TEST_F(FishingSettingsTest, FullscreenIsReadOnceAndTextReadsAsTheDefault) {
  Store("Game", "Fullscreen", "0");
  EXPECT_FALSE(game.IsFullscreen());
  Store("Game", "Fullscreen", "1");
  EXPECT_FALSE(game.IsFullscreen()) << "the stored value takes effect at the next start";
  Fishing next;
  next.settings.Open(ini.c_str());
  EXPECT_TRUE(next.IsFullscreen());
  Store("Game", "Fullscreen", "yes");
  Fishing third;
  third.settings.Open(ini.c_str());
  EXPECT_TRUE(third.IsFullscreen()) << "text is not a setting";
}

// Counts benchmark runs so each case can tell whether the level was measured or taken as stored.
int gBenchmarks = 0;
// 2.5 s is not below 2.5: level 2.
double TwoAndAHalfSeconds() {
  ++gBenchmarks;
  PlatformAdvanceTestClock(2500);
  return 0.0;
}

// Stored values 0 to 9 are used as they are. None, -1, 10, -7 or "five" run the benchmark once and
// write its level 2 back. The last check reads either that level or the stored text's number.
TEST_F(FishingSettingsTest, AGraphicSettingOutsideZeroToNineIsMeasuredAndStored) {
  game.graphicBenchmark = TwoAndAHalfSeconds;
  const struct {
    const char* stored;  // null: none
    int level;
    bool measured;
  } cases[] = {{nullptr, 2, true}, {"-1", 2, true}, {"10", 2, true}, {"0", 0, false}, {"9", 9, false},
               {"5", 5, false},    {"-7", 2, true}, {"five", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? c.stored : "none");
    if (c.stored != nullptr) Store(nullptr, "GraphicSetting", c.stored);
    gBenchmarks = 0;
    game.ChooseGraphicLevel();
    EXPECT_EQ(game.graphicLevel, c.level);
    EXPECT_EQ(gBenchmarks, c.measured ? 1 : 0);
    EXPECT_EQ(game.settings.ReadInt(nullptr, "GraphicSetting", -100), c.measured ? c.level : std::stoi(c.stored));
  }
}

// Takes a decimal with an optional minus and surrounding spaces, inside the given bounds. "32768",
// one past the maximum, gives the default 99, as do "+5", "0x10", "1e3", "7 8", empty text and an
// overflowing 20 digits.
TEST(ReadWholeNumber, TakesOnlyAWholeNumberInItsRange) {
  const std::string folder = MakeTempFolder("tidewake-number");
  ASSERT_FALSE(folder.empty());
  const std::string ini = PlatformWindowsPath(folder.c_str()) + "\\Numbers.ini";
  TBRegistry store(nullptr);
  store.Open(ini.c_str());
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"12", 12},     {" -40 ", -40}, {"-32768", -32768}, {"32767", 32767}, {"32768", 99},
               {"-32769", 99}, {"1e3", 99},    {"", 99},           {"-", 99},         {"99999999999999999999", 99},
               {"0x10", 99},   {"+5", 99},     {"7 8", 99}};
  for (const auto& c : cases) {
    store.WriteString("S", "Key", c.text);
    EXPECT_EQ(ReadWholeNumber(store, "S", "Key", 99, -32768, 32767), c.expected) << "\"" << c.text << "\"";
  }
  EXPECT_EQ(ReadWholeNumber(store, "S", "Missing", 99, -32768, 32767), 99);
  store.WriteString("S", "Key", "2147483647");
  EXPECT_EQ(ReadWholeNumber(store, "S", "Key", 0, INT_MIN, INT_MAX), INT_MAX);
  std::filesystem::remove_all(folder);
}

// The period is 1000 ms divided by the rate, truncated: 75 Hz gives 13 and 144 Hz gives 6. Rates
// of 0, 1 or below count as none and give 60 Hz's 16. Any nonzero test frame step gives 0.
TEST(DisplayFramePeriod, TheDisplaysRefreshPeriodSixtyHertzWhereItTellsNoneAndNoneUnderTheTestClock) {
  const struct {
    uint32_t testFrame;
    int refresh;
    int period;
  } cases[] = {{0, 60, 16}, {0, 75, 13}, {0, 144, 6}, {0, 0, 16}, {0, 1, 16}, {0, -5, 16}, {8, 60, 0}, {16, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(DisplayFramePeriod(c.testFrame, c.refresh), c.period) << c.testFrame << " ms steps at " << c.refresh << " Hz";
}

}  // namespace
