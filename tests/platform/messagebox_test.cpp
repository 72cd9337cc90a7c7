#include "platform/messagebox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(const PlatformMessageBoxLayout& layout) {
  return std::vector<std::string>(layout.labels, layout.labels + layout.count);
}

TEST(MessageBoxLayout, ButtonSetsDefaultsAndIcons) {
  struct Case {
    UINT type;
    std::vector<std::string> labels;
    int defaultAnswer, cancelAnswer;
    UINT icon;
  };
  const Case cases[] = {
      {MB_OK, {"OK"}, IDOK, IDOK, 0},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Cancel"}, IDCANCEL, IDCANCEL, 0},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONSTOP, {"Abort", "Retry", "Ignore"}, IDIGNORE, IDABORT, MB_ICONSTOP},
      {MB_YESNOCANCEL | MB_ICONINFORMATION, {"Yes", "No", "Cancel"}, IDYES, IDCANCEL, MB_ICONINFORMATION},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {"Yes", "No"}, IDNO, IDNO, MB_ICONQUESTION},
      {MB_RETRYCANCEL | MB_ICONWARNING, {"Retry", "Cancel"}, IDRETRY, IDCANCEL, MB_ICONWARNING},
      {MB_YESNO | MB_DEFBUTTON4, {"Yes", "No"}, IDYES, IDNO, 0},  // no fourth button: the first
      {0x7 | 0x50, {"OK"}, IDOK, IDOK, 0},                        // unknown set and icon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const PlatformMessageBoxLayout layout = PlatformMessageBoxLayoutFor(c.type);
    EXPECT_EQ(Labels(layout), c.labels);
    EXPECT_EQ(layout.defaultAnswer, c.defaultAnswer);
    EXPECT_EQ(layout.cancelAnswer, c.cancelAnswer);
    EXPECT_EQ(layout.icon, c.icon);
  }
  EXPECT_EQ(PlatformMessageBoxLayoutFor(MB_ABORTRETRYIGNORE).answers[1], IDRETRY);
}

TEST(MessageBoxRecorder, KeepsCallsAndAnswersFromTheScript) {
  PlatformRecordMessageBoxes();
  PlatformQueueMessageBoxAnswer(IDRETRY);
  PlatformQueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "Disc not found.", "Tidewake", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "Disc not found.", nullptr, MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, "Tidewake", MB_OK), IDOK);  // the script ran out
  const auto& calls = PlatformRecordedMessageBoxes();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, "Disc not found.");
  EXPECT_EQ(calls[0].caption, "Tidewake");
  EXPECT_EQ(calls[1].caption, "");
  EXPECT_EQ(calls[2].text, "");
  EXPECT_EQ(calls[2].type, MB_OK);
  PlatformRecordMessageBoxes();  // starts over
  EXPECT_TRUE(PlatformRecordedMessageBoxes().empty());
  PlatformShowRealMessageBoxes();
}

}  // namespace
