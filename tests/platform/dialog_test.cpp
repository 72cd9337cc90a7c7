// Modal dialog boxes made from templates: the procedure's WM_INITDIALOG, the loop until EndDialog,
// its result, nesting, and what ends a run without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace {

// A template of the header, no menu, the default class and the caption; DS_ABSALIGN is bit 0.
std::vector<uint8_t> Template(DWORD style, short x, short y, short cx, short cy, const char* caption) {
  std::vector<uint8_t> bytes;
  // Writes one 16-bit unit low byte first; the style goes as its low word then its high word, in
  // the order of the template header.
  const auto put16 = [&](uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(style & 0xFFFF);
  put16(style >> 16);
  put16(0);
  put16(0);  // extended style
  put16(0);  // items
  for (short v : {x, y, cx, cy}) put16(static_cast<uint16_t>(v));
  put16(0);  // menu
  put16(0);  // class
  // Each caption byte becomes one 16-bit unit, so only single-byte characters come through as they
  // are; the zero that follows ends the title.
  for (const char* c = caption; *c != '\0'; ++c) put16(static_cast<unsigned char>(*c));
  put16(0);
  return bytes;
}

// The pointer goes straight into the vector's storage, so the vector must outlive every use of the
// template.
const DLGTEMPLATE* AsTemplate(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local, so the owner class is registered once per process rather than once per test.
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "DialogOwner";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    owner = CreateWindowExA(0, "DialogOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    seen.clear();
  }
  void TearDown() override {
    DestroyWindow(owner);
    MSG m;
    // Drains whatever a test left queued, so the next test starts with an empty queue.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  }
  HWND owner = nullptr;

 public:
  // Static because the free dialog procedures get no pointer to the fixture; SetUp clears seen
  // before each test.
  static std::vector<std::string> seen;
  static HWND dialog;
};

std::vector<std::string> DialogTest::seen;
HWND DialogTest::dialog = nullptr;

// A private message the procedures post to themselves, so the dialog is ended from inside its
// running loop rather than during WM_INITDIALOG.
constexpr UINT kEnd = WM_USER + 1;

// Notes what it sees; ends with the result posted in kEnd's wParam.
LONG_PTR EndingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    char caption[32] = {};
    GetWindowTextA(window, caption, sizeof caption);
    RECT rect{};
    GetWindowRect(window, &rect);
    DialogTest::dialog = window;
    DialogTest::seen.push_back(std::string("init ") + caption + " param " + std::to_string(lParam) + " at " +
                               std::to_string(rect.left) + "," + std::to_string(rect.top) + " size " +
                               std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top));
    // The lParam given to DialogBoxIndirectParamA travels on as kEnd's wParam and becomes the
    // dialog's result; the dialog is shown by the time the posted message arrives.
    PostMessageA(window, kEnd, static_cast<WPARAM>(lParam), 0);
    return TRUE;
  }
  if (msg == kEnd) {
    DialogTest::seen.push_back("end " + std::to_string(wParam) + (IsWindowVisible(window) ? " shown" : " hidden"));
    EndDialog(window, static_cast<INT_PTR>(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST_F(DialogTest, RunsUntilEndDialogAndReturnsItsResult) {
  const std::vector<uint8_t> bytes = Template(WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 20, 100, 50, "Hi");
  // With the owner at 100,50: x 10 gives 100 + 10 * 8 / 4 = 120, y 20 gives 50 + 20 * 16 / 8 = 90,
  // and the size is 100 * 2 by 50 * 2 = 200 by 100.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(bytes), owner, EndingProc, 42), 42);
  // Dialog units of 8 by 16: a quarter and an eighth; placed in the owner's client area.
  EXPECT_EQ(seen, (std::vector<std::string>{"init Hi param 42 at 120,90 size 200x100", "end 42 shown"}));
  EXPECT_FALSE(IsWindow(dialog)) << "the dialog goes with its run";
}

TEST_F(DialogTest, AnAbsoluteTemplateIsPlacedOnTheScreen) {
  // The 0x01 bit is DS_ABSALIGN, so no owner offset is added: 160 * 8 / 4 = 320 and 96 * 16 / 8 =
  // 192.
  const std::vector<uint8_t> bytes = Template(WS_POPUP | WS_VISIBLE | 0x01, 160, 96, 40, 16, "At");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(bytes), owner, EndingProc, 3), 3);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "init At param 3 at 320,192 size 80x32");
}

LONG_PTR NestingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    PostMessageA(window, kEnd, 0, 0);
    return TRUE;
  }
  if (msg == kEnd) {
    const std::vector<uint8_t> inner = Template(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, "Inner");
    // The inner run starts from inside the outer dialog's procedure; it returns 7, so the outer
    // run ends with 8.
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, AsTemplate(inner), window, EndingProc, 7);
    EXPECT_TRUE(IsWindow(window)) << "the outer dialog outlives the inner one";
    EndDialog(window, result + 1);
    return TRUE;
  }
  (void)wParam;
  (void)lParam;
  return FALSE;
}

TEST_F(DialogTest, NestedDialogsEachReturnTheirOwnResult) {
  const std::vector<uint8_t> outer = Template(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, "Outer");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(outer), owner, NestingProc, 0), 8);
}

LONG_PTR QuittingProc(HWND, UINT msg, WPARAM, LPARAM) {
  // No EndDialog: the quit ends the run with 0 and WM_QUIT stays queued for the test to remove.
  if (msg == WM_INITDIALOG) PostQuitMessage(3);
  return FALSE;
}

LONG_PTR DestroyingProc(HWND window, UINT msg, WPARAM, LPARAM) {
  // The window goes before any EndDialog, so the run returns -1.
  if (msg == WM_INITDIALOG) DestroyWindow(window);
  return FALSE;
}

TEST_F(DialogTest, AQuitEndsTheRunAndStaysPostedAndAWindowDestroyedWithoutAResultFails) {
  const std::vector<uint8_t> bytes = Template(WS_POPUP, 0, 0, 10, 10, "");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(bytes), owner, QuittingProc, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(bytes), owner, DestroyingProc, 0), -1);
}

TEST_F(DialogTest, RefusesWhatIsNoDialog) {
  const std::vector<uint8_t> bytes = Template(WS_POPUP, 0, 0, 10, 10, "");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, owner, EndingProc, 0), -1);
  // An owner handle that names no window fails with -1, as a null template does.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, AsTemplate(bytes), reinterpret_cast<HWND>(0x1234), EndingProc, 0), -1);
  EXPECT_FALSE(EndDialog(owner, 1)) << "not a running dialog";
  EXPECT_FALSE(EndDialog(nullptr, 1));
}

}  // namespace
