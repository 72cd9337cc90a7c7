// Quick messages on the test clock, through the screen harness, on a layout made by the
// game-layout writer: their queue, their timing, their priorities and the scene they need.
#include "game/online/quickmessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/screen_fixture.h"
#include "game/world/facetbuffer.h"
#include "game/world/lakescene.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbtextcontrol.h"
#include "tools/gamedata/gamelayout.h"
#include "toolbox/report_fixture.h"
#include "tools/gamedata/layoutsource.h"

namespace {

class QuickMessageTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    BuildGame(LayoutSource("QuickMessage.tbi"), "QuickMessage.tbi");
  }
  void TearDown() override {
    ClearQuickMessages();
    if (scene_ != nullptr) {
      scene_->camera = nullptr;  // a stand-in, never drawn
      delete scene_;
      scene_ = nullptr;
    }
    ScreenTest::TearDown();
  }
  // A scene with a camera, as the lake's and the menu's are.
  void WithScene() {
    scene_ = new LakeScene(true);
    scene_->camera = reinterpret_cast<Camera*>(&cameraStandIn_);
  }
  // The texts of the messages shown now.
  static std::vector<std::string> Shown() {
    std::vector<std::string> shown;
    for (int32_t i = 0; i < TheQuickMessages.queue.count; ++i)
      if (TheQuickMessages.queue.data[i]->phase == QUICK_SHOWN) shown.push_back(TheQuickMessages.queue.data[i]->text);
    return shown;
  }

  LakeScene* scene_ = nullptr;
  int cameraStandIn_ = 0;
};

TEST_F(QuickMessageTest, MessagesPostedAtOnceShowOneAfterAnotherForTheirTimeAndAQuarterSecond) {
  WithScene();
  for (const char* text : {"one", "two", "three"}) ShowQuickMessage(text, 3000, false);
  EXPECT_EQ(Shown(), std::vector<std::string>{"one"});
  // When each message's turn ends (the queue's front changes), on the test clock.
  std::vector<uint32_t> ends;
  const uint32_t start = timeGetTime();
  for (int frame = 0; frame < 3000 && TheQuickMessages.queue.count > 0; ++frame) {
    const int32_t before = TheQuickMessages.queue.count;
    MainFrames(1);
    if (TheQuickMessages.queue.count == before) continue;
    ends.push_back(timeGetTime() - start);
    // The next one shows as the last one goes.
    if (TheQuickMessages.queue.count == 2) {
      EXPECT_EQ(Shown(), std::vector<std::string>{"two"});
    }
    if (TheQuickMessages.queue.count == 1) {
      EXPECT_EQ(Shown(), std::vector<std::string>{"three"});
    }
  }
  ASSERT_EQ(ends.size(), 3u);
  for (size_t i = 0; i < ends.size(); ++i) {
    const uint32_t expected = static_cast<uint32_t>(i + 1) * (3000 + QUICK_CLOSING_MS);
    EXPECT_NEAR(static_cast<double>(ends[i]), expected, 60.0) << "message " << i;
  }
}

// A one-line message shrinks its panel to the line: nothing of the panel at the layout's size stays
// drawn under it (an empty second box under the message), whether the buffer keeps rows below the
// panel or ends with it.
TEST_F(QuickMessageTest, AShrunkPanelLeavesNothingOfItsLayoutSizeUnderIt) {
  WithScene();
  ShowQuickMessage("The password was invalid.", 3000, false);
  ASSERT_EQ(TheQuickMessages.queue.count, 1);
  QuickMessage* shown = TheQuickMessages.queue.data[0];
  TBIButton* panel = TBFindButton(shown->baseId);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(shown->buffer, nullptr);
  const TBImageRecord& image = shown->buffer->image;
  const int32_t bottom = panel->y + panel->height;
  ASSERT_LE(bottom, image.height);
  int drawn = 0;
  for (int32_t y = bottom; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) drawn += image.pixels[y * image.pitch + x * 4 + 3] != 0 ? 1 : 0;
  EXPECT_EQ(drawn, 0) << "pixels drawn under the panel's bottom (" << bottom << ")";
}

TEST_F(QuickMessageTest, AMessageShownNowDrawsFiveStepsAboveTheOneShowing) {
  WithScene();
  ShowQuickMessage("first", 3000, false);
  ShowQuickMessage("second", 3000, true);
  ASSERT_EQ(Shown(), (std::vector<std::string>{"first", "second"}));
  QuickMessage* first = TheQuickMessages.queue.data[0];
  QuickMessage* second = TheQuickMessages.queue.data[1];
  EXPECT_EQ(first->priority, QUICK_FIRST_PRIORITY);
  EXPECT_EQ(second->priority, QUICK_FIRST_PRIORITY + QUICK_PRIORITY_STEP);
  EXPECT_EQ(static_cast<FacetBuffer*>(second->buffer)->priority, second->priority);
  EXPECT_NE(first->baseId, second->baseId) << "each takes ids of its own";
  EXPECT_NE(TBFindButton(first->baseId + 1), nullptr);
  EXPECT_NE(TBFindButton(second->baseId + 1), nullptr);
}

// The text's lines decide the box's height, inside its margins, and the panel's and the popup's
// buffer follow: every line lies inside the box, the box on the panel, and the buffer holds the
// panel and nothing more (no piece of a taller frame drawn before the fit).
TEST_F(QuickMessageTest, EveryLineOfAMessageLiesInsideItsFrameWhateverItsLength) {
  WithScene();
  const std::string word = "chat ";
  const struct {
    const char* what;
    size_t words;
  } cases[] = {{"one line", 2}, {"two lines", 14}, {"many lines", 51}};
  int32_t lastHeight = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "Hal says: ";
    for (size_t i = 0; i < c.words; ++i) text += word;
    ShowQuickMessage(text.c_str(), 3000, false);
    ASSERT_EQ(Shown(), std::vector<std::string>{text});
    QuickMessage* message = TheQuickMessages.queue.data[0];
    auto* box = dynamic_cast<TBIEditButton*>(TBFindButton(message->baseId + (QUICK_TEXT - QUICK_AREA)));
    TBIButton* area = TBFindButton(message->baseId);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(message->buffer, nullptr);
    TBTextControl* control = box->font.control;
    ASSERT_NE(control, nullptr);
    const TBRect inside = box->GetTextRect();
    int32_t width = 0, height = 0;
    {
      TBControlState keep(*control);
      control->text = box->text.c_str();
      control->flags = TBTEXT_MULTILINE | TBTEXT_CENTER_BLOCK;
      control->x = control->y = 0;
      control->width = inside.w;
      control->height = 99999;
      control->Measure(&width, &height);
    }
    EXPECT_GE(inside.h, height) << "the lines fit the box's text rectangle";
    EXPECT_GE(box->y, area->y);
    EXPECT_LE(box->y + box->height, area->y + area->height) << "the box lies on the panel";
    EXPECT_EQ(message->buffer->image.height, area->y + area->height) << "the buffer ends with the panel";
    EXPECT_GT(area->height, lastHeight) << "a longer text, a taller panel";
    lastHeight = area->height;
    ClearQuickMessages();
  }
}

TEST_F(QuickMessageTest, WithoutASceneAMessageIsDroppedAndOverAnyCameraSceneItShows) {
  ShowQuickMessage("lost", 3000, false);
  EXPECT_EQ(TheQuickMessages.queue.count, 0);
  WithScene();
  ShowQuickMessage("menu", 3000, false);
  EXPECT_EQ(Shown(), std::vector<std::string>{"menu"});
}

// A flood (a peer's chat lines while the chat is closed) would queue hours of messages.
TEST_F(QuickMessageTest, AtMostTheLimitWaitAndAFloodKeepsTheShownOneAndTheNewestWithAReportForEachDropped) {
  WithScene();
  ReportCapture reports;
  constexpr int kPosted = 3 * QUICK_WAITING_LIMIT;
  for (int i = 0; i < kPosted; ++i) ShowQuickMessage(("m" + std::to_string(i)).c_str(), 3000, false);
  ASSERT_EQ(TheQuickMessages.queue.count, 1 + QUICK_WAITING_LIMIT);
  EXPECT_EQ(Shown(), std::vector<std::string>{"m0"});
  for (int32_t i = 1; i < TheQuickMessages.queue.count; ++i)
    EXPECT_EQ(TheQuickMessages.queue.data[i]->text, "m" + std::to_string(kPosted - QUICK_WAITING_LIMIT + i - 1));
  std::vector<std::string> dropped;
  for (const std::string& e : reports.errors)
    if (e.find(" dropped") != std::string::npos) dropped.push_back(e);
  ASSERT_EQ(dropped.size(), static_cast<size_t>(kPosted - 1 - QUICK_WAITING_LIMIT));
  EXPECT_NE(dropped.front().find("\"m1\" dropped"), std::string::npos) << dropped.front();
}

// Two shown at once (one "now") leave the waiting room as it was.
TEST_F(QuickMessageTest, MessagesShownNowDoNotCountAsWaiting) {
  WithScene();
  ShowQuickMessage("first", 3000, false);
  ShowQuickMessage("now", 3000, true);
  for (int i = 0; i < QUICK_WAITING_LIMIT; ++i) ShowQuickMessage(("w" + std::to_string(i)).c_str(), 3000, false);
  EXPECT_EQ(TheQuickMessages.queue.count, 2 + QUICK_WAITING_LIMIT);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "now"}));
  EXPECT_EQ(TheQuickMessages.queue.data[2]->text, "w0");
}

TEST_F(QuickMessageTest, TheModalLoopsPumpKeepsTheTimeRunning) {
  WithScene();
  ShowQuickMessage("pumped", 1000, false);
  for (int i = 0; i < 200 && TheQuickMessages.queue.count > 0; ++i) {
    PlatformAdvanceTestClock(10);
    PumpQuickMessages();
  }
  EXPECT_EQ(TheQuickMessages.queue.count, 0);
}

}  // namespace
