/*
 * Tests the push button through the fixture's frame loop. Make builds and loads a layout and
 * points every hotspot's click hook at RecordClick, and Pass feeds one frame of pointer position
 * and left-button state. Clicks collect in the file-level gClicks, which SetUp clears.
 * TBRepeatRate is a global that one test changes, so SetUp saves it and TearDown puts it back.
 * Drawing tests compare screen pixels with FrameColour of the box tables, and CaptionProbe takes
 * the place of the button's text control to catch the colour its caption is drawn in.
 */
#include "game/screens/gkpushbutton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gamewidgets.h"
#include "platform/clock.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// Ids of the hotspots whose hooks fired, in order. It is shared by every test, so each test clears
// it before counting.
std::vector<uint32_t> gClicks;

// Returns the result unchanged, so recording a click does not alter how the widget handles it.
uint32_t RecordClick(uint32_t id, uint32_t result) {
  gClicks.push_back(id);
  return result;
}

// A text control that records the colour the caption is drawn in.
class CaptionProbe : public TBTextControl {
 public:
  CaptionProbe() : TBTextControl(nullptr, 0) {}
  // Draws nothing. It stores the colour of the current buffer at the moment of the call, which is
  // the colour the button set for its caption.
  void DrawText(const char*, int32_t, int32_t, int32_t) override { colours.push_back(TBBuffer::Current()->colour); }
  std::vector<TBColor> colours;
};

class GamePushButtonTest : public GameWidgetTest {
 protected:
  void SetUp() override {
    GameWidgetTest::SetUp();
    gClicks.clear();
    // The auto-repeat test overwrites this global, and saving it here keeps that change out of
    // later tests.
    savedRate_ = TBRepeatRate;
  }
  void TearDown() override {
    TBRepeatRate = savedRate_;
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // The layout's push buttons, drawing into the screen, clicks recorded.
  void Make(const std::string& description) {
    BuildGame(description, "push.tbi");
    ASSERT_NE(LoadGame(layout, "push.tbi"), 0u);
    layout.SetBuffer(screen);
    // Walks the whole hotspot list, so every widget in the layout records its clicks, not only the
    // one under test.
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) h->clickHook = RecordClick;
  }
  GKPushButton* Button(uint32_t id) { return dynamic_cast<GKPushButton*>(TBFindButton(id)); }
  // One frame with the pointer at (x, y) and the left button as given.
  void Pass(int x, int y, uint32_t button) {
    // Hover and click coordinates are set together so that pointing and pressing both see (x, y);
    // buttons[0] is the left button's state for this one frame.
    widgets.PointAt(x, y, screen);
    input.clickX = x;
    input.clickY = y;
    input.clickBuffer = screen;
    input.buttons[0] = button;
    widgets.Frame();
  }
  FishingInterface layout;
  int savedRate_ = 10;
};

// kPress is the frame in which the button goes down, kHold any later frame while it stays down,
// and 0 means the button is up.
constexpr uint32_t kPress = TBBUTTON_DOWN | TBBUTTON_PRESSED;
constexpr uint32_t kHold = TBBUTTON_DOWN | TBBUTTON_HELD;

TEST_F(GamePushButtonTest, APlainButtonShowsHoverPressAndReleaseAndClicksInThePassAfterTheRelease) {
  Make("widget 66 id=5 x=10 y=10 sounds=20,21,22,23\n");
  GKPushButton* b = Button(5);
  ASSERT_NE(b, nullptr);
  // The record sets no push value, and a button made without any record gets this same style, as a
  // later test checks.
  ASSERT_EQ(b->pushStyle, 72u);
  EXPECT_EQ(b->currentFrame, 0u);
  struct Step {
    const char* what;
    int x;
    uint32_t button;
    uint32_t frame;
    bool click;
    std::vector<int> sounds;
  };
  // Frames go 0 idle, 1 hover and 2 pressed. Of sounds=20,21,22,23, the hover plays 21, the press
  // 22 and the release 23, and the click arrives one pass after the release, not on it.
  const Step steps[] = {
      {"the pointer comes over", 20, 0, 1, false, {21}},
      {"the press", 20, kPress, 2, false, {22}},
      {"held", 20, kHold, 2, false, {}},
      {"the release", 20, 0, 1, false, {23}},
      {"the pass after", 20, 0, 1, true, {}},
      {"still over", 20, 0, 1, false, {}},
      {"the pointer leaves", 200, 0, 0, false, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Pass(s.x, 20, s.button);
    EXPECT_EQ(b->currentFrame, s.frame);
    EXPECT_EQ(gClicks.size(), s.click ? 1u : 0u);
    EXPECT_EQ(TakePlayedSounds(), s.sounds);
    gClicks.clear();
  }
  EXPECT_EQ(TBGetCapture(), nullptr);
}

TEST_F(GamePushButtonTest, APlainButtonReleasedOutsideDoesNotClick) {
  Make("widget 66 id=5 x=10 y=10\n");
  GKPushButton* b = Button(5);
  Pass(20, 20, kPress);
  Pass(20, 20, kHold);
  Pass(200, 20, kHold);  // dragged out: the button comes up
  EXPECT_EQ(b->GetState(), 0);
  // These five idle passes give a delayed click room to appear, and none should, because the
  // button came up outside.
  Pass(200, 20, 0);
  for (int i = 0; i < 4; ++i) Pass(200, 20, 0);
  EXPECT_TRUE(gClicks.empty());
  EXPECT_EQ(b->currentFrame, 0u);
  EXPECT_EQ(TBGetCapture(), nullptr);
}

TEST_F(GamePushButtonTest, PressingTheSecondOfTwoRadioButtonsSelectsItAndPressingItAgainKeepsIt) {
  // Both records share the same push value; this test expects them to act as a group in which
  // setting one clears the other.
  Make("widget 66 id=1 x=10 y=10 push=0x4A\nwidget 66 id=2 x=100 y=10 push=0x4A\n");
  GKPushButton* first = Button(1);
  GKPushButton* second = Button(2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The first button is selected directly, without a click, so only the second's press should
  // reach gClicks.
  first->SetState(1);
  ASSERT_EQ(second->GetState(), 0);
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE("press " + std::to_string(press + 1));
    Pass(110, 20, kPress);
    // Four idle passes after the press let the release and the click pass that follows it go
    // through.
    for (int i = 0; i < 4; ++i) Pass(110, 20, 0);
    EXPECT_EQ(first->GetState(), 0);
    EXPECT_EQ(second->GetState(), 1);
    // Only id 2 clicks; the first button losing its selection does not fire its hook.
    EXPECT_EQ(gClicks, (std::vector<uint32_t>{2}));
    gClicks.clear();
  }
  // Setting the first clears the second.
  EXPECT_EQ(first->SetState(1), 0);
  EXPECT_EQ(second->GetState(), 0);
}

TEST_F(GamePushButtonTest, AutoRepeatFires500MillisecondsAfterThePressThenAtTheRepeatRate) {
  struct Case {
    int rate;
    std::vector<int> clicks;  // milliseconds after the press
  };
  // Rate 10 gives 1000 / 10 = 100 ms between repeats after the 500 ms delay, so 500, 600, 700 and
  // 800. Rate 40 gives 25 ms steps from 500 through 800.
  const Case cases[] = {
      {10, {500, 600, 700, 800}},
      {40, {500, 525, 550, 575, 600, 625, 650, 675, 700, 725, 750, 775, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate));
    // Cleared per case because Make adds to the layout and each case reuses id 5.
    layout.Clear();
    Make("widget 66 id=5 x=10 y=10 push=0x68\n");
    TBRepeatRate = c.rate;
    Pass(20, 20, kPress);
    std::vector<int> clicks;
    // The clock moves 5 ms before each held pass, so ms is the time since the press as seen by
    // that pass.
    for (int ms = 5; ms <= 820; ms += 5) {
      PlatformAdvanceTestClock(5);
      gClicks.clear();
      Pass(20, 20, kHold);
      if (!gClicks.empty()) clicks.push_back(ms);
    }
    EXPECT_EQ(clicks, c.clicks);
    // Let go: no further repeats.
    Pass(20, 20, 0);
    Pass(20, 20, 0);
    gClicks.clear();
    // 600 ms is past the 500 ms delay, so any repeat still armed would fire in this pass.
    PlatformAdvanceTestClock(600);
    Pass(20, 20, 0);
    EXPECT_TRUE(gClicks.empty());
  }
}

TEST_F(GamePushButtonTest, ADisabledButtonDrawsLookTwoWithItsCaptionInTheFifthColour) {
  WritePushBoxes();
  Make("widget 66 id=5 x=10 y=10 caption=\"Stop\" markink=1,1,2,3,255 ink=1,200,100,50,255\n");
  GKPushButton* b = Button(5);
  ASSERT_NE(b, nullptr);
  CaptionProbe probe;
  // The probe takes the place of the button's text control, so the caption colour can be read
  // back; it is detached again at the end.
  b->font.Set(&probe, nullptr);
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t frame;
    uint32_t firstPiece;
    TBColor caption;
  };
  // Frame 0 draws from piece 0 with ink as the caption colour. The pressed frame 2, and a disabled
  // button in any frame, draw from piece 18 with markink.
  const Case cases[] = {
      {"enabled, normal look", 0, 0, 0, {200, 100, 50, 255}},
      {"enabled, pressed look", 0, 2, 18, {1, 2, 3, 255}},
      {"disabled, whatever its frame", TBHS_DISABLED, 1, 18, {1, 2, 3, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->Clear(0);
    probe.colours.clear();
    // Only the disabled bit changes; the button's other flags stay as loaded.
    b->flags = (b->flags & ~TBHS_DISABLED) | c.flags;
    b->currentFrame = c.frame;
    b->Draw();
    // The box's top left corner shows the first piece of the look (a disabled button on every
    // other pixel).
    EXPECT_TRUE(SameColour(Pixel(*screen, 10, 10), FrameColour(kSeedPush1, c.firstPiece)) ||
                SameColour(Pixel(*screen, 11, 10), FrameColour(kSeedPush1, c.firstPiece)));
    ASSERT_FALSE(probe.colours.empty());
    EXPECT_TRUE(SameColour(probe.colours[0], c.caption));
    // The caption's colour entry and the frame are given back.
    EXPECT_EQ(b->colours[TBEDIT_INK].r, 200);
    EXPECT_EQ(b->colours[TBEDIT_INK].set, 1);
    EXPECT_EQ(b->currentFrame, c.frame);
  }
  // The disabled button is shaded: every other pixel black, as a checkerboard.
  const bool first = SameColour(Pixel(*screen, 10, 10), TBColor{0, 0, 0, 255});
  EXPECT_NE(first, SameColour(Pixel(*screen, 11, 10), TBColor{0, 0, 0, 255}));
  EXPECT_NE(first, SameColour(Pixel(*screen, 10, 11), TBColor{0, 0, 0, 255}));
  EXPECT_EQ(first, SameColour(Pixel(*screen, 11, 11), TBColor{0, 0, 0, 255}));
  // Detaches the probe before it goes out of scope at the end of the test.
  b->font.Set(nullptr, nullptr);
}

TEST_F(GamePushButtonTest, ARecordWithLookFiveDrawsWithLookRowZero) {
  WritePushBoxes();
  // look=5 is out of range, so the test expects it stored as 0 and drawn from the first table,
  // while look=1 uses the second table's seed.
  Make("widget 66 id=5 x=10 y=10 look=5\nwidget 66 id=6 x=10 y=60 look=1\n");
  Button(5)->Draw();
  Button(6)->Draw();
  EXPECT_EQ(Button(5)->look, 0u);
  EXPECT_TRUE(SameColour(Pixel(*screen, 10, 10), FrameColour(kSeedPush1, 0)));
  EXPECT_TRUE(SameColour(Pixel(*screen, 10, 60), FrameColour(kSeedPush2, 0)));
}

TEST_F(GamePushButtonTest, SavingLeavesTheRecordsTextEmptyAndPutsTheCaptionInTheTextTable) {
  Make("widget 66 id=5 caption=\"Weigh in\" captionid=300\n");
  GKPushButton* b = Button(5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text, "Weigh in");
  b->SetText("Weigh in now", 0);
  TBFile out;
  ASSERT_TRUE(out.Open("saved.tbi", "wb"));
  ASSERT_TRUE(layout.Save(&out));
  out.Close();
  EXPECT_EQ(b->text, "Weigh in now");
  EXPECT_STREQ(layout.texts.GetText(300), "Weigh in now");
  const std::vector<FileChunk> chunks = SplitChunks(FileBytes("saved.tbi"));
  // Four chunks, with the texts second and the widget record fourth, as the indexes below assume.
  ASSERT_EQ(chunks.size(), 4u);
  ASSERT_EQ(chunks[1].tag, "TXT:");
  std::vector<uint8_t> texts;
  // The expected text chunk holds a count of 1, the id 300, then the caption and its terminating
  // zero.
  PutU32(texts, 1);
  PutU32(texts, 300);
  const std::string caption = "Weigh in now";
  texts.insert(texts.end(), caption.begin(), caption.end());
  texts.push_back(0);
  EXPECT_EQ(chunks[1].payload, texts);
  // The record: u16 type, the 36-byte button record, 55 bytes of the edit record, then the text's
  // length, 0, and its zero byte.
  const std::vector<uint8_t>& record = chunks[3].payload;
  ASSERT_GT(record.size(), 2u + 36 + 55 + 5);
  // Offset 93 is 2 + 36 + 55. The five bytes from there are all zero, so the saved record carries
  // an empty text while the caption lives only in the text table.
  EXPECT_EQ((std::vector<uint8_t>(record.begin() + 93, record.begin() + 98)), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

TEST_F(GamePushButtonTest, AButtonMadeWithoutARecordTakesLookZeroAndACaptionUnderANewId) {
  WriteFonts();
  // With id 7 already in the table, the new caption is expected under 8.
  layout.texts.Add(7, "Seven");
  GKPushButton b(&layout, GKTYPE_PUSH, nullptr);
  EXPECT_EQ(b.width, 86);
  EXPECT_EQ(b.height, 33);
  EXPECT_EQ(b.pushStyle, 72u);
  EXPECT_NE(b.flags & TBHS_ALWAYS, 0u);
  EXPECT_EQ(b.captionId, 8);
  EXPECT_STREQ(layout.texts.GetText(8), "Text");
  EXPECT_EQ(b.text, "Text");
  EXPECT_EQ(b.GetStyle() & (TBEDIT_READONLY | TBEDIT_MULTILINE | TBEDIT_VCENTRE | TBEDIT_CENTRE_BLOCK),
            static_cast<uint32_t>(TBEDIT_READONLY | TBEDIT_MULTILINE | TBEDIT_VCENTRE | TBEDIT_CENTRE_BLOCK));
  EXPECT_EQ(b.colours[TBEDIT_INK].r, 225);
  EXPECT_EQ(b.colours[TBEDIT_BACK].set, 0);
  EXPECT_STREQ(b.font.name, "Arial22.tbf");
  // A return of 0 means the button does not take the key.
  EXPECT_EQ(b.HandleKey(0), 0);
}

TEST_F(GamePushButtonTest, AShortBoxTableIsReportedAndItsBoxIsNotDrawn) {
  // A 26-image table is too short for a push button, so loading it reports the file.
  WritePushBoxes(26);
  ReportCapture reports;
  Make("widget 66 id=5 x=10 y=10\n");
  ASSERT_FALSE(reports.asserts.empty());
  EXPECT_EQ(reports.asserts[0], "Not enough images in push button bitmaps (GKPushButton1.tbb)!");
  Button(5)->currentFrame = 0;
  Button(5)->Draw();
  // Even at frame 0 the corner stays transparent, so the box is not drawn at all.
  EXPECT_EQ(Pixel(*screen, 10, 10).a, 0);
}

}  // namespace
