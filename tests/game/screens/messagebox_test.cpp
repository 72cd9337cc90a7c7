// The message box through the screen harness, on a layout made by the game-layout writer and
// fonts made by the font builder.
#include "game/screens/messagebox.h"

#include <gtest/gtest.h>

#include <string>

#include "game/screens/command.h"
#include "game/screens/globals.h"
#include "game/screens/screen_fixture.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

// Key code the tests feed to a running box as the escape key; which answer it gives depends on
// whether a button carries TBHS_CANCEL.
constexpr int32_t kEscape = 255;

// What a message box looked like while it ran.
struct Seen {
  uint32_t base = 0;
  uint32_t group = 0;
  TBRect frame{}, box{}, first{}, third{}, second{};
  uint32_t firstFlags = 0, thirdFlags = 0, secondFlags = 0;
};

// Each test gets a fresh layout named Generic.tbi: a bordered frame at id 9000, a message widget
// using Arial20.tbf at 9001, and three buttons at 9002 to 9004. A running box reports its own base
// id, which the tests expect to be 9010 for the first box open.
class MessageBoxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    BuildGame(
        "widget 65 id=9000 x=0 y=0 width=400 height=200 border=1\n"
        "widget 13 id=9001 x=46 y=40 width=300 height=60 font=\"Arial20.tbf\"\n"
        "widget 66 id=9002 x=55 y=135 caption=\"1\"\n"
        "widget 66 id=9003 x=150 y=135 caption=\"3\"\n"
        "widget 66 id=9004 x=250 y=135 caption=\"2\"\n",
        "Generic.tbi");
  }
  // Records the innermost box into `seen` when it runs.
  void Look(Seen& seen) {
    // The lambda captures `seen` by reference, so the Seen must outlive the run; every caller
    // keeps it as a local of the test body. Look must be called before RunGenericDialog so the
    // step is queued before the box opens.
    When("Generic.tbi", [this, &seen] {
      auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
      ASSERT_NE(box, nullptr);
      seen.base = box->baseId;
      // The modal group is read from the global state while this box is running, so nested boxes
      // can be compared.
      seen.group = TheScreens.modalGroup;
      seen.frame = WidgetFrame(seen.base + GENERIC_FRAME);
      seen.box = WidgetFrame(seen.base + GENERIC_MESSAGE);
      seen.first = WidgetFrame(seen.base + GENERIC_FIRST);
      seen.third = WidgetFrame(seen.base + GENERIC_THIRD);
      seen.second = WidgetFrame(seen.base + GENERIC_SECOND);
      seen.firstFlags = WidgetFlags(seen.base + GENERIC_FIRST);
      seen.thirdFlags = WidgetFlags(seen.base + GENERIC_THIRD);
      seen.secondFlags = WidgetFlags(seen.base + GENERIC_SECOND);
    });
  }
};

TEST_F(MessageBoxTest, OneButtonIsCentredAndBothDefaultAndCancelSoEscapeAnswersTrue) {
  Seen seen;
  Look(seen);
  // This is queued after Look on the same screen, so the box is recorded before the key closes it.
  // The nested test relies on steps being taken in this queued order.
  KeyWhen("Generic.tbi", kEscape);
  EXPECT_TRUE(RunGenericDialog("Saved.", "OK", nullptr, nullptr));
  EXPECT_TRUE(ScriptDone());
  // The lone button is centred: for a 400-wide frame and a 110-wide button, x = (400 - 110) / 2 =
  // 145.
  EXPECT_EQ(seen.first.x, (seen.frame.w - seen.first.w) / 2);
  EXPECT_EQ(seen.first.y, seen.frame.h - 65);
  EXPECT_TRUE(seen.firstFlags & TBHS_DEFAULT);
  EXPECT_TRUE(seen.firstFlags & TBHS_CANCEL);
  // An unused button must be both hidden and disabled, not only one of these.
  EXPECT_EQ(seen.secondFlags & (TBHS_HIDDEN | TBHS_DISABLED), TBHS_HIDDEN | TBHS_DISABLED);
  EXPECT_EQ(seen.thirdFlags & (TBHS_HIDDEN | TBHS_DISABLED), TBHS_HIDDEN | TBHS_DISABLED);
  // After the call returns, no box, screen depth or layer may remain open.
  EXPECT_EQ(TheScreens.openGenericDialogs, 0);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
}

TEST_F(MessageBoxTest, OkAndCancelSitFiftyFiveFromEitherEdgeAndEscapeAnswersFalse) {
  Seen seen;
  Look(seen);
  KeyWhen("Generic.tbi", kEscape);
  EXPECT_FALSE(RunGenericDialog("DELETE will remove this saved game. Are you sure you want to proceed?", "OK", "CANCEL",
                                nullptr));
  EXPECT_EQ(seen.first.x, 55);
  // This mirrors the 55-pixel inset from the right edge: for a 400-wide frame and a 110-wide
  // button, x = 400 - 110 - 55 = 235.
  EXPECT_EQ(seen.second.x, seen.frame.w - seen.second.w - 55);
  EXPECT_EQ(seen.second.y, seen.first.y);
  EXPECT_TRUE(seen.firstFlags & TBHS_DEFAULT);
  EXPECT_FALSE(seen.firstFlags & TBHS_CANCEL);
  EXPECT_TRUE(seen.secondFlags & TBHS_CANCEL);
  EXPECT_GT(seen.second.w, 110) << "CANCEL is wider than the narrowest button";
}

TEST_F(MessageBoxTest, EachButtonAnswersWithItsOwnResult) {
  const struct {
    uint32_t button;
    bool answer;
    int32_t result;
  } cases[] = {{GENERIC_FIRST, true, 1}, {GENERIC_THIRD, true, 2}, {GENERIC_SECOND, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The first box open has the base 9010.
    ClickWhen("Generic.tbi", 9010 + c.button);
    EXPECT_EQ(RunGenericDialog("Which?", "Yes", "No", "Maybe"), c.answer);
    EXPECT_EQ(TheScreens.modalResult, c.result);
    EXPECT_TRUE(ScriptDone());
  }
}

TEST_F(MessageBoxTest, ShortTextsGive110WideButtons) {
  Seen seen;
  Look(seen);
  KeyWhen("Generic.tbi", kEscape);
  RunGenericDialog("Go?", "OK", "No", nullptr);
  // 110 is the narrowest width a button is given, even when its caption is shorter.
  EXPECT_EQ(seen.first.w, 110);
  EXPECT_EQ(seen.second.w, 110);
}

TEST_F(MessageBoxTest, ALongMessageWrapsIntoABoxAboutFourTimesAsWideAsHigh) {
  std::string message;
  // Thirty copies of one sentence give enough text to force many wrapped lines.
  for (int i = 0; i < 30; ++i) message += "The fish are biting along the weed line today. ";
  Seen seen;
  Look(seen);
  KeyWhen("Generic.tbi", kEscape);
  RunGenericDialog(message.c_str(), "OK", nullptr, nullptr);
  ASSERT_GT(seen.box.h, 0);
  const double ratio = static_cast<double>(seen.box.w) / seen.box.h;
  EXPECT_NEAR(ratio, 4.0, 0.2) << seen.box.w << " x " << seen.box.h;
  // For a 600-wide message box, the frame must be 600 - 2 + 92 = 690 wide.
  EXPECT_EQ(seen.frame.w, seen.box.w - 2 + 92);
  // This is more than a one-line box's height, so the text wrapped over several lines.
  EXPECT_GT(seen.frame.h, 110 + 2 * 20) << "several lines";
}

TEST_F(MessageBoxTest, ABoxOpenedFromAnotherGetsIds10HigherAndAModalGroup100Higher) {
  // The help key inside the outer box opens the inner one from the outer's frame.
  static bool* answer = nullptr;
  bool innerAnswer = true;
  answer = &innerAnswer;
  TheScreens.RunHelp = [] { *answer = RunGenericDialog("Inner", "OK", "CANCEL", nullptr); };
  Seen outer, inner;
  Look(outer);
  KeyWhen("Generic.tbi", KEY_HELP);
  Look(inner);
  // The inner box's base is 10 above the outer's 9010, giving 9020.
  ClickWhen("Generic.tbi", 9020 + GENERIC_SECOND);  // the inner box's CANCEL
  ClickWhen("Generic.tbi", 9010 + GENERIC_FIRST);   // the outer box's OK
  EXPECT_TRUE(RunGenericDialog("Outer", "OK", nullptr, nullptr));
  EXPECT_FALSE(innerAnswer);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(outer.base, 9010u);
  EXPECT_EQ(inner.base, outer.base + 10);
  EXPECT_EQ(inner.group, outer.group + 100);
  EXPECT_EQ(TheScreens.openGenericDialogs, 0);
  EXPECT_EQ(Layers(), 0);
}

}  // namespace
