/*
 * Checks the toolbox reporting calls through a capture of what they report. TBAssert hands back
 * its condition and reports its message only when that condition is true, and TBErrorMessage
 * formats its text printf-style. Both reach standard error only while the debug variable holds a
 * non-empty value. The message-box tests switch the platform layer to recording in SetUp and back
 * to real boxes in TearDown, then check how TBMessageBoxEx filters its flag word into a box type,
 * maps the answers it gets, and chooses the owner window.
 */
#include "toolbox/tbassert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/messagebox.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// The first call is false and the second true, yet only the second message is captured: here a
// true condition is the case that gets reported, and neither call makes an error report.
TEST(TBAssert, ReturnsTheConditionAndReportsOnlyFailures) {
  ReportCapture reports;
  EXPECT_FALSE(TBAssert(false, "TBArray::Append - Array is read only"));
  EXPECT_TRUE(TBAssert(true, "TBArray::Resize - Block size is 0"));
  EXPECT_EQ(reports.asserts, std::vector<std::string>{"TBArray::Resize - Block size is 0"});
  EXPECT_TRUE(reports.errors.empty());
}

TEST(TBErrorMessage, FormatsItsText) {
  ReportCapture reports;
  TBErrorMessage("TBDirty::Init()\nUnable to allocate %d dirty rectangles.", 64);
  EXPECT_EQ(reports.errors, std::vector<std::string>{"TBDirty::Init()\nUnable to allocate 64 dirty rectangles."});
}

// The reports are discarded unless TIDEWAKE_DEBUG is set; then they go to standard error.
TEST(TBErrorMessage, PrintsToStandardErrorOnlyWithTheDebugVariable) {
  // Whether the variable was set at all is kept along with its value, so the loop's changes can be
  // undone and do not leak into later tests.
  const char* old = std::getenv("TIDEWAKE_DEBUG");
  const std::string saved = old ? old : "";
  // Three states are tried: unset, set but empty, and set to 1. Only the last prints, so an empty
  // value counts as off.
  for (const char* value : {static_cast<const char*>(nullptr), "", "1"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) setenv("TIDEWAKE_DEBUG", value, 1); else unsetenv("TIDEWAKE_DEBUG");
    testing::internal::CaptureStderr();
    TBErrorMessage("Cannot create %s", "scene");
    TBAssert(true, "TBArray::Sort - No compare function available");
    // A false assertion prints nothing even with the variable set, which the expected text shows
    // by lacking this message.
    TBAssert(false, "not shown");
    const std::string printed = testing::internal::GetCapturedStderr();
    // Errors are printed bare and assertions with an "assert: " prefix, each on its own line.
    EXPECT_EQ(printed, value && *value ? "Cannot create scene\nassert: TBArray::Sort - No compare function available\n" : "");
  }
  if (old) setenv("TIDEWAKE_DEBUG", saved.c_str(), 1); else unsetenv("TIDEWAKE_DEBUG");
}

}  // namespace

namespace {

// Swaps real message boxes for a recorder, so no box appears and each call's caption, text, type
// and owner can be read back; TearDown undoes this even after a failed check.
class TBMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformRecordMessageBoxes(); }
  void TearDown() override { PlatformShowRealMessageBoxes(); }
};

// Each of the four fields is passed on only when it holds one of its listed values.
TEST_F(TBMessageBoxTest, PassesOnOnlyTheListedFlagValues) {
  struct Case {
    int flags;
    UINT type;
  };
  // Rows pair kept and dropped values in the same field: 0x5 in the lowest field gives
  // MB_RETRYCANCEL while 0x6 and 0x7 give MB_OK, and 0x10 gives MB_ICONSTOP while 0x50 gives
  // nothing.
  const Case cases[] = {
      {0x124, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2},
      {0x7, MB_OK},
      {0x6, MB_OK},
      {0x5, MB_RETRYCANCEL},
      {0x10, MB_ICONSTOP},
      {0x50, MB_OK},
      {0x43, MB_YESNOCANCEL | MB_ICONINFORMATION},
      {0x300, MB_DEFBUTTON4},
      {0x400, MB_OK},
      {0x2031, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL},
      {0x1000, MB_SYSTEMMODAL},
      {0x3000, MB_OK},
      {0x10000, MB_OK},
  };
  for (const Case& c : cases) TBMessageBoxEx("Tidewake", "text", c.flags, nullptr);
  const auto& calls = PlatformRecordedMessageBoxes();
  ASSERT_EQ(calls.size(), std::size(cases));
  // A mismatch prints the flags in hex so the case can be found.
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].type, cases[i].type) << std::hex << cases[i].flags;
}

TEST_F(TBMessageBoxTest, AnswersTwoToNineComeBackAndAnythingElseIsOk) {
  // All answers are queued first and consumed one per call in order; 0, 1, 10 and -1 all come back
  // as 1.
  const int answers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
  const int expected[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1};
  for (int answer : answers) PlatformQueueMessageBoxAnswer(answer);
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(TBMessageBoxEx("c", "t", 3, nullptr), expected[i]) << answers[i];
}

// TBMessageBox belongs to the main window; TBMessageBoxEx to the window it is given.
TEST_F(TBMessageBoxTest, FormatsItsTextAndPassesTheOwner) {
  // Distinct handle numbers let the recorded owners be told apart.
  const HWND mainHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  const HWND otherHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5678));
  TBWinXWindow mainWindow(mainHandle, nullptr);
  TBWinXWindow other(otherHandle, nullptr);
  // The global main window is put back before the recorded calls are checked.
  TBWinXWindow* savedMain = TBTheSysWindow->mainWindow;
  TBTheSysWindow->mainWindow = &mainWindow;
  PlatformQueueMessageBoxAnswer(IDNO);
  // 0x24 becomes MB_YESNO | MB_ICONQUESTION, as checked below, and the queued IDNO comes back
  // unchanged.
  EXPECT_EQ(TBMessageBox(0x24, "Tournament", "Quit the %s of day %d?", "tournament", 3), IDNO);
  TBMessageBoxEx("Lake", "Cannot load lake.", 0x30, &other);
  TBMessageBoxEx("Lake", "No owner.", 0, nullptr);
  // With no main window, TBMessageBox passes a null owner instead of failing.
  TBTheSysWindow->mainWindow = nullptr;
  TBMessageBox(0, "Tidewake", "No main window.");
  TBTheSysWindow->mainWindow = savedMain;
  const auto& calls = PlatformRecordedMessageBoxes();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].caption, "Tournament");
  EXPECT_EQ(calls[0].text, "Quit the tournament of day 3?");
  EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(calls[0].owner, mainHandle);
  EXPECT_EQ(calls[1].owner, otherHandle);
  EXPECT_EQ(calls[1].text, "Cannot load lake.");
  EXPECT_EQ(calls[2].owner, nullptr);
  EXPECT_EQ(calls[3].owner, nullptr);
}

}  // namespace
