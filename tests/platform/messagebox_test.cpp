/*
 * Tests the platform MessageBoxA in three ways. First, the layout an MB_ type picks: button labels
 * and answers, the default and cancelling answer, and the icon. Second, a recorder that logs calls
 * and hands out answers from a queued script. Third, the SDL backend, whose call into SDL is
 * swapped for SeeSDLBox, so the test sees the SDL_MessageBoxData it builds and chooses both the
 * button pressed and SDL's status. PlatformWrapMessageText, which breaks long text into lines for
 * SDL, is also tested on its own.
 */
#include "platform/messagebox.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Copies the first count entries of labels.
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
  // The cancelling answer is Cancel where the set has one, No for Yes/No, Abort for
  // Abort/Retry/Ignore, and OK alone otherwise.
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
  // answers runs parallel to labels, so index 1 of Abort/Retry/Ignore is IDRETRY.
  EXPECT_EQ(PlatformMessageBoxLayoutFor(MB_ABORTRETRYIGNORE).answers[1], IDRETRY);
}

TEST(MessageBoxRecorder, KeepsCallsAndAnswersFromTheScript) {
  // Recording stands in for the real box. Queued answers are handed out in order, one per call.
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
  // A null caption or text is recorded as an empty string.
  EXPECT_EQ(calls[1].caption, "");
  EXPECT_EQ(calls[2].text, "");
  EXPECT_EQ(calls[2].type, MB_OK);
  PlatformRecordMessageBoxes();  // starts over
  EXPECT_TRUE(PlatformRecordedMessageBoxes().empty());
  // Restores real boxes so the SDL tests below reach the backend.
  PlatformShowRealMessageBoxes();
}

// What the SDL backend hands SDL, as the seam sees it.
struct SeenButton {
  int id;
  std::string text;
  Uint32 flags;
  bool operator==(const SeenButton&) const = default;
};
struct SeenBox {
  Uint32 flags = 0;
  bool hasWindow = true;
  std::string title, message;
  std::vector<SeenButton> buttons;
};
SeenBox gSeenBox;
int gPressed = 0;
int gResult = 0;

// Copies what the backend built into gSeenBox, reports gPressed as the button pressed, and returns
// gResult as SDL's status.
int SeeSDLBox(const void* data, int* pressed) {
  const auto* box = static_cast<const SDL_MessageBoxData*>(data);
  gSeenBox = SeenBox{box->flags, box->window != nullptr, box->title, box->message, {}};
  for (int i = 0; i < box->numbuttons; ++i)
    gSeenBox.buttons.push_back({box->buttons[i].buttonid, box->buttons[i].text, box->buttons[i].flags});
  *pressed = gPressed;
  return gResult;
}

TEST(MessageBoxSDL, SDLReceivesTheButtonsIconAndTextsAndItsAnswerComesBack) {
  constexpr Uint32 kReturn = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  struct Case {
    UINT type;
    Uint32 flags;
    std::vector<SeenButton> buttons;
  };
  // The default button carries the Return-key flag and the cancelling answer's button the
  // Escape-key flag, so a single OK, Abort as both, or Cancel chosen by MB_DEFBUTTON2 carries
  // both. Stop maps to ERROR, warning to WARNING, and information and question to INFORMATION.
  const Case cases[] = {
      {MB_OK, 0, {{IDOK, "OK", kReturn | kEscape}}},
      {MB_OKCANCEL | MB_ICONINFORMATION, SDL_MESSAGEBOX_INFORMATION, {{IDOK, "OK", kReturn}, {IDCANCEL, "Cancel", kEscape}}},
      {MB_ABORTRETRYIGNORE | MB_ICONWARNING,
       SDL_MESSAGEBOX_WARNING,
       {{IDABORT, "Abort", kReturn | kEscape}, {IDRETRY, "Retry", 0}, {IDIGNORE, "Ignore", 0}}},
      {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONSTOP,
       SDL_MESSAGEBOX_ERROR,
       {{IDYES, "Yes", 0}, {IDNO, "No", kReturn}, {IDCANCEL, "Cancel", kEscape}}},
      {MB_YESNO | MB_ICONQUESTION, SDL_MESSAGEBOX_INFORMATION, {{IDYES, "Yes", kReturn}, {IDNO, "No", kEscape}}},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, 0, {{IDRETRY, "Retry", 0}, {IDCANCEL, "Cancel", kReturn | kEscape}}},
  };
  PlatformShowRealMessageBoxes();
  // The setter returns the previous call, null at first, and the test puts null back at its end.
  ASSERT_EQ(PlatformSetSDLMessageBoxCall(SeeSDLBox), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    gResult = 0;
    // Pressing the last button each time shows that the pressed id comes straight back as the
    // answer.
    gPressed = c.buttons.back().id;
    EXPECT_EQ(MessageBoxA(nullptr, "Disc not found.", "Tidewake", c.type), c.buttons.back().id);
    EXPECT_EQ(gSeenBox.flags, c.flags);
    EXPECT_EQ(gSeenBox.buttons, c.buttons);
    // A null owner reaches SDL as no window.
    EXPECT_FALSE(gSeenBox.hasWindow);
    EXPECT_EQ(gSeenBox.title, "Tidewake");
    EXPECT_EQ(gSeenBox.message, "Disc not found.");
  }
  // Closed without a button: the set's cancelling answer; SDL failing: no answer at all.
  gPressed = -1;
  // A pressed id of -1 means no button, giving MB_YESNO's cancelling answer, IDNO. A null caption
  // reaches SDL as "Error" and null text as empty.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(gSeenBox.title, "Error");
  EXPECT_EQ(gSeenBox.message, "");
  gResult = -1;
  // A negative status from SDL makes MessageBoxA return 0.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OK), 0);
  EXPECT_EQ(PlatformSetSDLMessageBoxCall(nullptr), SeeSDLBox);
}

// SDL lays a box's text out on one line: a long message reaches it broken between words into
// lines that a screen holds, with every word in its order.
TEST(MessageBoxSDL, ALongMessageReachesSDLInLinesBetweenWords) {
  const std::string message =
      "Tidewake cannot find its data set: \"Common.tbv\" is neither in C:\\tmp\\game nor in the game's data "
      "folders. Start the game with ./play.sh, which builds the data set beside the program.";
  PlatformShowRealMessageBoxes();
  ASSERT_EQ(PlatformSetSDLMessageBoxCall(SeeSDLBox), nullptr);
  gResult = 0;
  gPressed = IDOK;
  EXPECT_EQ(MessageBoxA(nullptr, message.c_str(), "Tidewake", MB_OK), IDOK);
  EXPECT_EQ(PlatformSetSDLMessageBoxCall(nullptr), SeeSDLBox);
  std::string joined = gSeenBox.message;
  // Turning line feeds back into spaces must give the original text, so wrapping only replaced
  // single spaces.
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_EQ(joined, message);
  EXPECT_GE(std::count(gSeenBox.message.begin(), gSeenBox.message.end(), '\n'), 2);
  // Each line runs to the next line feed or the end, and must fit in kPlatformMessageColumns.
  for (size_t start = 0; start < gSeenBox.message.size();) {
    const size_t end = std::min(gSeenBox.message.find('\n', start), gSeenBox.message.size());
    EXPECT_LE(end - start, kPlatformMessageColumns) << gSeenBox.message.substr(start, end - start);
    start = end + 1;
  }
}

TEST(MessageBoxWrap, LinesBreakBetweenWordsAndKeepTheirOwnLineFeeds) {
  const struct {
    const char* text;
    size_t columns;
    const char* wrapped;
  } cases[] = {
      {"short", 10, "short"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"a\nb c d", 3, "a\nb c\nd"},
      {"averyveryverylongword x", 5, "averyveryverylongword\nx"},
      {"two  spaces", 20, "two spaces"},
      {"", 5, ""},
  };
  // A word longer than the width keeps a line of its own unbroken. A run of spaces becomes one
  // space or one break, and line feeds already in the text are kept.
  for (const auto& c : cases) EXPECT_EQ(PlatformWrapMessageText(c.text, c.columns), c.wrapped) << c.text;
}

}  // namespace
