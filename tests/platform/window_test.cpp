/*
 * Tests the Win32 window layer built on SDL, through one registered class whose procedure records
 * every message it receives into gSeen. SDL events are fed in through PlatformTranslateEvent,
 * become queued Win32 messages, and are read back with PeekMessageA or Drain, then compared in
 * order with what Windows would send. The WindowTest fixture registers the class once, sets a 1280
 * by 1024 screen and empties both the queue and the record before each test; afterwards it
 * destroys the windows made with Top, releases capture, and checks that no key is left down,
 * because key state lives on from one test to the next. Some tests swap in platform seams, the
 * idle wait and the window state calls, and put them back before they end. One test runs this same
 * binary as a child process to look at a window from another process through a shared lock folder.
 */
#include "platform/process.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/mutex.h"
#include "platform/sdl_bridge.h"
#include "temp_folder.h"

namespace {

// One call of RecordingProc, kept in arrival order so a test can check both which messages a
// window got and their sequence.
struct Seen {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by every test: SetUp clears it, and tests clear it again just before the step they check,
// so creation or showing messages from earlier steps are not counted.
std::vector<Seen> gSeen;

// Forwards every message to DefWindowProcA after recording it, so default handling still happens;
// the close-box test depends on this to turn WM_CLOSE into destruction.
LRESULT RecordingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back({window, msg, wParam, lParam});
  return DefWindowProcA(window, msg, wParam, lParam);
}

// Keeps only the messages sent to this one window, in the order they were recorded.
std::vector<UINT> MessagesTo(HWND window) {
  std::vector<UINT> out;
  for (const Seen& s : gSeen)
    if (s.window == window) out.push_back(s.msg);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so RegisterClassA runs only in the first test's SetUp; the registration then stays
    // in place for every later test in the process.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "TestWindow";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    // TearDown sets the size back to 0 by 0; the maximise test later moves a window to exactly
    // this 1280 by 1024.
    PlatformSetScreenSize(1280, 1024);
    MSG m;
    // Messages left over from an earlier test would otherwise be read as this test's own.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}  // leftovers of earlier tests
    gSeen.clear();
  }
  void TearDown() override {
    // Only windows made with Top are listed; their children go with them. A window the test
    // already destroyed just makes DestroyWindow return FALSE here.
    for (HWND w : made_) DestroyWindow(w);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    // With the capture released, the next test's mouse messages go to the window under the pointer
    // again.
    if (GetCapture() != nullptr) ReleaseCapture();
    PlatformSetScreenSize(0, 0);
    // The key state outlives the test: a test releases every key it pressed.
    for (int vk = VK_BACK; vk < 256; ++vk)  // the keyboard's codes, past the mouse buttons'
      EXPECT_EQ(GetKeyState(vk) & 0x8000, 0) << "the test left the key of code " << vk << " down";
  }
  // Every top-level window is created at 100,50 with the given outer size and recorded for
  // TearDown; the default style has no WS_VISIBLE, so the window starts hidden, as the first test
  // checks.
  HWND Top(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, int w = 320, int h = 240) {
    HWND window = CreateWindowExA(0, "TestWindow", "top", style, 100, 50, w, h, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(window);
    return window;
  }
  // Children are not listed in made_, since destroying the parent destroys them as well.
  HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExA(0, "TestWindow", "child", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  std::vector<HWND> made_;
};

// Builds an SDL button event for the SDL window behind top, with x and y in its client area;
// clicks of 2 asks for a double click, which the class accepts through CS_DBLCLKS.
SDL_Event MouseButton(HWND top, Uint32 type, Uint8 button, int x, int y, Uint8 clicks = 1) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// A repeat marks a key that is already held, which the translation reports in bit 30 of lParam.
SDL_Event Key(HWND top, Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event Text(HWND top, const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  // SDL_strlcpy cuts the text to the event's fixed buffer and keeps it terminated.
  SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
  return e;
}

// Empties the queue and returns every message except WM_PAINT, which is dispatched instead,
// because a WM_PAINT stays queued until its window is painted and would otherwise keep this loop
// going. TranslateMessage runs on each kept message, and anything it posts is read by this same
// loop.
std::vector<MSG> Drain() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_PAINT) {
      DispatchMessageA(&m);
      continue;
    }
    out.push_back(m);
    TranslateMessage(&m);
  }
  return out;
}

}  // namespace

TEST_F(WindowTest, TopLevelWindowHasAnSDLWindowAndAFrameAroundItsClientArea) {
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, 640, 480};
  // The 640 by 480 client grows by a dialog frame on every side plus the caption on top; with a
  // frame of 3 and a caption of 19, for example, it becomes -3,-22 to 643,483.
  ASSERT_TRUE(AdjustWindowRect(&r, style, FALSE));
  const int cy = GetSystemMetrics(SM_CYCAPTION), fx = GetSystemMetrics(SM_CXDLGFRAME),
            fy = GetSystemMetrics(SM_CYDLGFRAME);
  EXPECT_EQ(r.left, -fx);
  EXPECT_EQ(r.top, -fy - cy);
  EXPECT_EQ(r.right, 640 + fx);
  EXPECT_EQ(r.bottom, 480 + fy);

  // The outer size is passed, so the SDL window, which holds only the client area, must come back
  // to 640 by 480.
  HWND top = Top(style, r.right - r.left, r.bottom - r.top);
  ASSERT_NE(top, nullptr);
  SDL_Window* sdl = PlatformSDLWindow(top);
  ASSERT_NE(sdl, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  RECT client{};
  ASSERT_TRUE(GetClientRect(top, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  POINT p{0, 0};
  ClientToScreen(top, &p);
  // The client origin on screen is the window position 100,50, moved right by the left frame and
  // down by the top frame and the caption.
  EXPECT_EQ(p.x, 100 + fx);
  EXPECT_EQ(p.y, 50 + fy + cy);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_FALSE(IsWindowVisible(top));
  // Creation messages come first, in Windows' order.
  const auto seen = MessagesTo(top);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], WM_GETMINMAXINFO);
  EXPECT_EQ(seen[1], WM_NCCREATE);
  EXPECT_EQ(seen[2], WM_CREATE);

  char title[16];
  // The count of 3 leaves out the terminator.
  EXPECT_EQ(GetWindowTextA(top, title, sizeof(title)), 3);
  EXPECT_STREQ(title, "top");
  SetWindowTextA(top, "Tidewake");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Tidewake");
  // The class name is matched without regard to case, while a title that differs finds nothing.
  EXPECT_EQ(FindWindowA("testwindow", "Tidewake"), top);
  EXPECT_EQ(FindWindowA("TestWindow", "other"), nullptr);
}

TEST_F(WindowTest, ShowingActivatesAndDestroyingSendsItsMessages) {
  HWND top = Top();
  HWND child = Child(top, 10, 10, 50, 50);
  // Cleared so that only the messages of showing the window are searched below.
  gSeen.clear();
  ShowWindow(top, SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  const auto shown = MessagesTo(top);
  EXPECT_NE(std::find(shown.begin(), shown.end(), WM_ACTIVATEAPP), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), WM_ACTIVATE), shown.end());

  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  // A minimised window is not active; restoring it activates it again.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(GetActiveWindow(), top);

  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // A destroyed handle has no SDL window, for the child as well, which had answered its parent's.
  EXPECT_EQ(PlatformSDLWindow(top), nullptr);
  EXPECT_EQ(PlatformSDLWindow(child), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // WM_DESTROY parent first; WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : gSeen)
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back({s.window, s.msg});
  const std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  // The handle is gone, so destroying it a second time fails.
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTest, ChildWindowsAreRectanglesInsideTheirParent) {
  HWND top = Top();
  HWND a = Child(top, 10, 20, 100, 50);
  HWND b = Child(top, 200, 20, 40, 40, WS_CHILD);  // invisible
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A child has no SDL window of its own and answers its parent's.
  EXPECT_EQ(PlatformSDLWindow(a), PlatformSDLWindow(top));
  EXPECT_EQ(GetParent(a), top);
  EXPECT_TRUE(IsChild(top, a));

  // Points are in top's client coordinates: 15,25 lies in a (10 to 110 across, 20 to 70 down).
  // 210,30 lies in b, which is hidden, so CWP_SKIPINVISIBLE answers top itself and CWP_ALL answers
  // b; -1,30 is outside the parent, so the answer is nullptr.
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{15, 25}, CWP_SKIPINVISIBLE), a);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{210, 30}, CWP_SKIPINVISIBLE), top);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{210, 30}, CWP_ALL), b);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{-1, 30}, CWP_ALL), nullptr);

  POINT p{0, 0};
  // Mapping a's client origin into top gives a's position inside its parent.
  MapWindowPoints(a, top, &p, 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  RECT ra{}, rt{};
  GetWindowRect(a, &ra);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  EXPECT_EQ(ra.left, origin.x + 10);
  EXPECT_EQ(ra.top, origin.y + 20);
  GetClientRect(a, &rt);
  EXPECT_EQ(rt.right, 100);
  EXPECT_EQ(rt.bottom, 50);

  // z-order: the later child is on top; GetWindow walks down from it.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  // Raising a among its siblings makes it the first child, ahead of the later-created b.
  BringWindowToTop(a);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);

  MoveWindow(a, 5, 6, 30, 40, TRUE);
  GetClientRect(a, &rt);
  EXPECT_EQ(rt.right, 30);
  EXPECT_EQ(rt.bottom, 40);
  // After the move a covers 5 to 35 across and 6 to 46 down, so 6,7 lands in it.
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{6, 7}, CWP_SKIPINVISIBLE), a);
}

namespace {
WNDPROC gOldProc = nullptr;
int gSubclassed = 0;
LRESULT SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    ++gSubclassed;
    return 77;
  }
  return CallWindowProcA(gOldProc, window, msg, wParam, lParam);
}
}  // namespace

TEST_F(WindowTest, SubclassingLongsAndProperties) {
  HWND top = Top();
  // Setting GWLP_WNDPROC returns the procedure it replaces, kept in gOldProc so SubclassProc can
  // hand other messages on to it.
  gOldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(gOldProc, RecordingProc);
  // The new procedure answers WM_USER + 1 itself with 77, and the message never reaches
  // RecordingProc.
  EXPECT_EQ(SendMessageA(top, WM_USER + 1, 0, 0), 77);
  EXPECT_EQ(gSubclassed, 1);
  gSeen.clear();
  SendMessageA(top, WM_USER + 2, 5, 6);  // passed on to the old procedure
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].msg, WM_USER + 2u);

  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & static_cast<LONG>(WS_CAPTION), static_cast<LONG>(WS_CAPTION));
  // The value needs more than 32 bits, so reading it back whole shows the user data is kept
  // pointer-wide and not cut to a LONG.
  SetWindowLongPtrA(top, GWLP_USERDATA, static_cast<LONG_PTR>(0x123456789AB));
  EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), static_cast<LONG_PTR>(0x123456789AB));

  int data = 0;
  EXPECT_TRUE(SetPropA(top, "StubWnd", &data));
  // Property names are matched without regard to case, and RemovePropA returns the pointer it
  // removed.
  EXPECT_EQ(GetPropA(top, "stubwnd"), &data);
  EXPECT_EQ(RemovePropA(top, "StubWnd"), &data);
  EXPECT_EQ(GetPropA(top, "StubWnd"), nullptr);
}

TEST_F(WindowTest, QueueOrderPostedThenQuitThenPaint) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);

  // The window is invalidated and the quit posted before the two posts, yet the reads below take
  // posted messages first in posting order, then WM_QUIT, then WM_PAINT.
  InvalidateRect(top, nullptr, FALSE);
  PostQuitMessage(5);
  EXPECT_TRUE(PostMessageA(top, WM_USER, 1, 2));
  // A null window posts a thread message, read back with a null hwnd.
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 3, 0, 0));
  // A handle that names no window makes the post fail, and nothing is queued for it.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x7), WM_USER, 0, 0));

  // PM_NOREMOVE only looks, so the same WM_USER is taken by the next call.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, top);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.hwnd, top);
  // WM_PAINT stays until the window is painted.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // Messages of a destroyed window are dropped; a message range filters.
  PostMessageA(top, WM_USER, 0, 0);
  PostMessageA(top, WM_USER + 9, 0, 0);
  // The range WM_USER + 5 to WM_USER + 10 passes over the earlier WM_USER, which stays queued.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  DestroyWindow(top);
  // Destroying the window drops the WM_USER it still had waiting.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, CloseBoxDestroysTheWindowThroughTheDefaultProcedure) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  // The SDL close event enters as WM_SYSCOMMAND; RecordingProc hands it to DefWindowProcA, which
  // leads on to WM_CLOSE and then to destruction.
  PlatformTranslateEvent(e);
  MSG m;
  while (IsWindow(top) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(top));
  const auto seen = MessagesTo(top);
  const auto sys = std::find(seen.begin(), seen.end(), WM_SYSCOMMAND);
  const auto close = std::find(seen.begin(), seen.end(), WM_CLOSE);
  const auto destroy = std::find(seen.begin(), seen.end(), WM_DESTROY);
  // Requiring destroy to be found also requires the other two: a missing message gives end, which
  // is never before a found later one.
  EXPECT_TRUE(sys < close && close < destroy && destroy != seen.end());
}

TEST_F(WindowTest, MouseEventsGoToTheWindowUnderThePointerOrTheCapture) {
  HWND top = Top();
  HWND child = Child(top, 10, 20, 100, 50);
  ShowWindow(top, SW_SHOWNORMAL);
  // Drained so the messages of showing are not counted in got below.
  Drain();

  // 15,30 lies in the child (10 to 110 across, 20 to 70 down), which gets it in its own
  // coordinates as 5,10.
  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 15, 30));
  // The button state changes when the event is translated, before its message is read.
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
  // 200,100 is outside the child, so the release goes to top in top's coordinates.
  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 100));
  // Clicks of 2 turn this press into WM_LBUTTONDBLCLK.
  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 100, 2));
  // Cleared after translating and before dispatching, so the first entries are what is sent while
  // the queue is read.
  gSeen.clear();
  std::vector<MSG> got;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.push_back(m);
    DispatchMessageA(&m);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[0].hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 10);
  EXPECT_EQ(got[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(got[1].message, WM_LBUTTONUP);
  EXPECT_EQ(got[1].hwnd, top);
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 200);
  EXPECT_EQ(got[2].message, WM_LBUTTONDBLCLK);
  // Each mouse message is preceded by WM_SETCURSOR to its window.
  ASSERT_GE(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].msg, WM_SETCURSOR);
  EXPECT_EQ(gSeen[0].window, child);
  // The high word of WM_SETCURSOR's lParam names the mouse message that caused it.
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(gSeen[0].lParam)), WM_LBUTTONDOWN);

  // Captured: the child gets the message wherever the pointer is, in its own coordinates.
  SetCapture(child);
  EXPECT_EQ(GetCapture(), child);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  move.motion.x = 5;
  move.motion.y = 8;
  PlatformTranslateEvent(move);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.hwnd, child);
  // The pointer is at 5,8 in top's client and the child starts at 10,20, so the child sees -5,-12.
  EXPECT_EQ(GET_X_LPARAM(m.lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), -12);
  gSeen.clear();
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // Releasing the capture sends WM_CAPTURECHANGED and nothing else.
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].msg, WM_CAPTURECHANGED);

  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  wheel.wheel.y = -2;
  PlatformTranslateEvent(wheel);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_MOUSEWHEEL);
  EXPECT_EQ(m.hwnd, top);  // the focus window
  // A wheel y of -2 notches at 120 per notch gives -240.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -240);
}

TEST_F(WindowTest, KeysBecomeVirtualKeyMessagesAndCharacters) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();

  // The sequence is Shift down, A down with its text, an A repeat with its text, A up, and it must
  // come out as the first six expected messages.
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a));
  PlatformTranslateEvent(Text(top, "A"));
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, true));
  PlatformTranslateEvent(Text(top, "A"));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_A, SDLK_a));
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_LSHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_RSHIFT) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  // A was released above, while Shift is still held.
  EXPECT_FALSE(GetKeyState('A') & 0x8000);
  // Shift goes up here, so it is the seventh message, before Return.
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));
  PlatformTranslateEvent(Text(top, "\xC3\xA9"));  // é without a key-down of its own: Latin-1 0xE9

  const std::vector<MSG> got = Drain();
  struct Expect {
    UINT msg;
    WPARAM wParam;
  };
  const Expect expected[] = {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'},    {WM_CHAR, 'A'},
                             {WM_KEYDOWN, 'A'},      {WM_CHAR, 'A'},       {WM_KEYUP, 'A'},
                             {WM_KEYUP, VK_SHIFT},   {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 0x0D},
                             {WM_CHAR, 0xE9}};
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, expected[i].msg) << i;
    EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(got[i].hwnd, top) << i;
  }
  EXPECT_EQ(got[1].lParam & (1 << 30), 0);        // a fresh press
  EXPECT_NE(got[3].lParam & (1 << 30), 0);        // a repeat: the key was down
  EXPECT_NE(got[5].lParam & (1u << 31), 0u);      // released

  // Alt makes system keys; caps lock toggles.
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT));
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_X, SDLK_x));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT));
  // Bit 0 of caps lock's state is its toggle, flipped by each press; it is kept so it can be put
  // back at the end.
  const bool capsWas = GetKeyState(VK_CAPITAL) & 1;
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  EXPECT_NE(static_cast<bool>(GetKeyState(VK_CAPITAL) & 1), capsWas);
  const std::vector<MSG> sys = Drain();
  // Only the first two messages are checked; the releases and caps lock that follow are not.
  ASSERT_GE(sys.size(), 2u);
  EXPECT_EQ(sys[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(sys[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(sys[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(sys[1].wParam, static_cast<WPARAM>('X'));
  EXPECT_NE(sys[1].lParam & (1 << 29), 0);

  // Return was left down above, and caps lock toggled: both back as they were.
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN));
  // A second press and release flips the toggle back, so the next test starts with caps lock as it
  // found it.
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  EXPECT_EQ(static_cast<bool>(GetKeyState(VK_CAPITAL) & 1), capsWas);
}

TEST_F(WindowTest, ShowCommandsSetWhatTheStateQueriesAndTheSDLWindowReport) {
  HWND top = Top();
  SDL_Window* sdl = PlatformSDLWindow(top);
  ASSERT_NE(sdl, nullptr);
  RECT normal{};
  // The rectangle before any show command, compared with the one after restoring at the end.
  GetWindowRect(top, &normal);
  struct Case {
    int command;
    bool visible, iconic, zoomed;
  };
  // SW_SHOW and SW_SHOWNA show a window as it was; the others restore, minimise or maximise it.
  const Case cases[] = {
      {SW_SHOWNORMAL, true, false, false},     {SW_MAXIMIZE, true, false, true},       {SW_SHOW, true, false, true},
      {SW_MINIMIZE, true, true, false},        {SW_MAXIMIZE, true, false, true},       {SW_SHOWMINIMIZED, true, true, false},
      {SW_SHOWNORMAL, true, false, false},     {SW_MINIMIZE, true, true, false},       {SW_RESTORE, true, false, false},
      {SW_SHOWMINNOACTIVE, true, true, false}, {SW_HIDE, false, true, false},          {SW_SHOWNA, true, true, false},
      {SW_RESTORE, true, false, false},        {SW_SHOWMINIMIZED, true, true, false},  {SW_SHOWNOACTIVATE, true, false, false},
      {SW_HIDE, false, false, false},
  };
  // Each command starts from the state the one before left, so the order matters: SW_SHOW after
  // SW_MAXIMIZE stays zoomed, SW_HIDE after SW_SHOWMINNOACTIVE stays iconic, and SW_SHOWNA then
  // shows the window still minimised.
  for (const Case& c : cases) {
    ShowWindow(top, c.command);
    EXPECT_EQ(IsWindowVisible(top) != FALSE, c.visible) << "command " << c.command;
    EXPECT_EQ(IsIconic(top) != FALSE, c.iconic) << "command " << c.command;
    EXPECT_EQ(IsZoomed(top) != FALSE, c.zoomed) << "command " << c.command;
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    // The SDL window's shown and hidden flags follow the window's visibility at every step.
    EXPECT_EQ((flags & SDL_WINDOW_SHOWN) != 0, c.visible) << "command " << c.command;
    EXPECT_EQ((flags & SDL_WINDOW_HIDDEN) != 0, !c.visible) << "command " << c.command;
  }
  // Restoring brings back the rectangle of before the window was maximised and placed anew.
  ShowWindow(top, SW_MAXIMIZE);
  // The move happens while maximised, yet restoring still brings back the earlier rectangle.
  MoveWindow(top, 0, 0, 1280, 1024, TRUE);
  ShowWindow(top, SW_RESTORE);
  RECT after{};
  GetWindowRect(top, &after);
  EXPECT_EQ(after.left, normal.left);
  EXPECT_EQ(after.top, normal.top);
  EXPECT_EQ(after.right, normal.right);
  EXPECT_EQ(after.bottom, normal.bottom);
}

TEST_F(WindowTest, ShowingWithActivationRaisesAWindowAmongItsSiblings) {
  HWND a = Top();
  HWND b = Top();  // created on top of a
  ASSERT_EQ(GetTopWindow(nullptr), b);
  struct Case {
    HWND window;
    int command;
    HWND top;
  };
  // SW_SHOWNORMAL, SW_MAXIMIZE and SW_RESTORE raise the window they show; SW_SHOWNOACTIVATE,
  // SW_SHOWNA and SW_SHOWMINNOACTIVE leave the order as it was, so b, created last, stays on top
  // until a is shown normally.
  const Case cases[] = {
      {a, SW_SHOWNOACTIVATE, b}, {a, SW_SHOWNA, b},     {a, SW_SHOWNORMAL, a}, {b, SW_SHOWMINNOACTIVE, a},
      {b, SW_MAXIMIZE, b},       {a, SW_SHOW, a},       {b, SW_SHOWNA, a},     {b, SW_RESTORE, b},
      {a, SW_SHOWMINIMIZED, a},
  };
  for (const Case& c : cases) {
    ShowWindow(c.window, c.command);
    EXPECT_EQ(GetTopWindow(nullptr), c.top) << (c.window == a ? "a" : "b") << " command " << c.command;
    // With only two top-level windows, the one below the top is always the other.
    EXPECT_EQ(GetWindow(c.top, GW_HWNDNEXT), c.top == a ? b : a);
  }
}

TEST_F(WindowTest, SetWindowPosMovesSizesAndOrdersAsItsFlagsAllow) {
  struct Case {
    UINT flags;
    bool moved, sized, raised, shown, active;
  };
  // HWND_TOP raises a above b unless SWP_NOZORDER is given; SWP_SHOWWINDOW shows it and also
  // activates it unless SWP_NOACTIVATE is given.
  const Case cases[] = {
      {0, true, true, true, false, false},
      {SWP_NOMOVE, false, true, true, false, false},
      {SWP_NOSIZE, true, false, true, false, false},
      {SWP_NOZORDER, true, true, false, false, false},
      {SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false, false, false, false, false},
      {SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW, false, false, true, true, true},
      {SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    // A fresh pair for each case: b is created later and starts on top, so raising a shows in
    // GetTopWindow.
    HWND a = Top();
    HWND b = Top();
    RECT before{};
    GetWindowRect(a, &before);
    ASSERT_TRUE(SetWindowPos(a, HWND_TOP, 7, 9, 200, 150, c.flags));
    RECT r{};
    GetWindowRect(a, &r);
    EXPECT_EQ(r.left, c.moved ? 7 : before.left) << "flags " << c.flags;
    EXPECT_EQ(r.top, c.moved ? 9 : before.top) << "flags " << c.flags;
    EXPECT_EQ(r.right - r.left, c.sized ? 200 : before.right - before.left) << "flags " << c.flags;
    EXPECT_EQ(r.bottom - r.top, c.sized ? 150 : before.bottom - before.top) << "flags " << c.flags;
    // An activated window is also on top, so either raising or activating puts a first.
    EXPECT_EQ(GetTopWindow(nullptr), c.raised || c.active ? a : b) << "flags " << c.flags;
    EXPECT_EQ(IsWindowVisible(a) != FALSE, c.shown) << "flags " << c.flags;
    EXPECT_EQ(GetActiveWindow() == a, c.active) << "flags " << c.flags;
    ShowWindow(a, SW_HIDE);
    DestroyWindow(b);
    DestroyWindow(a);
  }

  // Children move in their parent's client area and change places among their siblings.
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  HWND first = Child(top, 10, 10, 20, 20);
  HWND second = Child(top, 40, 10, 20, 20);
  // The later child, second, starts first in the order.
  ASSERT_EQ(GetWindow(top, GW_CHILD), second);
  ASSERT_TRUE(IsWindowVisible(second));
  // HWND_TOP raises first among its siblings, and SWP_NOSIZE keeps its 20 by 20 despite the size
  // of 0.
  ASSERT_TRUE(SetWindowPos(first, HWND_TOP, 5, 6, 0, 0, SWP_NOSIZE));
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);
  POINT p{0, 0};
  MapWindowPoints(first, top, &p, 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  RECT client{};
  GetClientRect(first, &client);
  EXPECT_EQ(client.right, 20);
  // Hiding does not stop HWND_TOP from raising second, since SWP_NOZORDER is not given.
  ASSERT_TRUE(SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
  EXPECT_FALSE(IsWindowVisible(second));
  EXPECT_EQ(GetWindow(top, GW_CHILD), second);
}

TEST_F(WindowTest, AThreadOnlyPeekTakesOnlyMessagesWithoutAWindow) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();
  PostMessageA(top, WM_USER, 1, 0);
  PostMessageA(nullptr, WM_USER + 1, 2, 0);
  InvalidateRect(top, nullptr, FALSE);
  // A filter of -1 takes only thread messages, those with a null hwnd.
  const HWND threadOnly = reinterpret_cast<HWND>(-1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, threadOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, threadOnly, 0, 0, PM_REMOVE)) << "neither the window's message nor its paint";
  // A plain peek then takes the window's posted message before its paint.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.hwnd, top);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(WindowTest, FindWindowMatchesTheClassAsWellAsTheTitle) {
  // A separate static flag, so this second class is registered only once in the process.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "OtherTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    registered = true;
  }
  HWND mine = Top();
  // Created directly rather than through Top, so it is added to made_ by hand for TearDown.
  HWND other = CreateWindowExA(0, "OtherTestWindow", "top", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  made_.push_back(other);
  struct Case {
    const char* className;
    const char* title;
    HWND found;
  };
  // A null class or title matches any, class names ignore case and titles do not; with both
  // windows titled "top", a null class finds other, the one created later.
  const Case cases[] = {
      {"TestWindow", "top", mine},      {"othertestwindow", "top", other}, {"TestWindow", nullptr, mine},
      {"OTHERTESTWINDOW", nullptr, other}, {nullptr, "top", other},       {"NoSuchTestWindow", "top", nullptr},
      {"NoSuchTestWindow", nullptr, nullptr}, {"TestWindow", "Top", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWindowA(c.className, c.title), c.found)
        << (c.className ? c.className : "(any class)") << " " << (c.title ? c.title : "(any title)");
  }
}

TEST_F(WindowTest, EveryMappedKeyGivesItsVirtualKeyAndExtendedBit) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();
  struct Case {
    SDL_Scancode scancode;
    int vk;
    bool extended;
    int side;  // the left or right key of a pair, down with it
    SDL_Keycode sym;
  };
  // With SDLK_UNKNOWN the key maps by scancode alone; the last two cases name a symbol, which
  // wins, so Q with SDLK_a gives 'A' and the minus key with SDLK_6 gives '6'.
  std::vector<Case> cases = {
      {SDL_SCANCODE_0, '0', false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_RETURN, VK_RETURN, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_BACKSPACE, VK_BACK, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_TAB, VK_TAB, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_SPACE, VK_SPACE, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_GRAVE, VK_OEM_3, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_SLASH, VK_OEM_2, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_PAUSE, VK_PAUSE, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_INSERT, VK_INSERT, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_HOME, VK_HOME, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_DELETE, VK_DELETE, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_END, VK_END, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_RIGHT, VK_RIGHT, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_LEFT, VK_LEFT, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_DOWN, VK_DOWN, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_UP, VK_UP, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_PLUS, VK_ADD, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_0, VK_NUMPAD0, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_CLEAR, VK_CLEAR, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_KP_CLEAR, VK_CLEAR, false, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_APPLICATION, VK_APPS, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_LCTRL, VK_CONTROL, false, VK_LCONTROL, SDLK_UNKNOWN},
      {SDL_SCANCODE_RCTRL, VK_CONTROL, true, VK_RCONTROL, SDLK_UNKNOWN},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT, false, VK_LSHIFT, SDLK_UNKNOWN},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT, false, VK_RSHIFT, SDLK_UNKNOWN},
      {SDL_SCANCODE_LALT, VK_MENU, false, VK_LMENU, SDLK_UNKNOWN},
      {SDL_SCANCODE_RALT, VK_MENU, true, VK_RMENU, SDLK_UNKNOWN},
      {SDL_SCANCODE_LGUI, VK_LWIN, true, 0, SDLK_UNKNOWN},
      {SDL_SCANCODE_RGUI, VK_RWIN, true, 0, SDLK_UNKNOWN},
      // Letters and digits follow the layout's symbol when it names one.
      {SDL_SCANCODE_Q, 'A', false, 0, SDLK_a},
      {SDL_SCANCODE_MINUS, '6', false, 0, SDLK_6},
  };
  // The loops add A to Z, 1 to 9, keypad 1 to 9 as VK_NUMPAD0 + 1 onward, and F1 to F24.
  for (int i = 0; i < 26; ++i)
    cases.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), 'A' + i, false, 0, SDLK_UNKNOWN});
  for (int i = 0; i < 9; ++i)
    cases.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), '1' + i, false, 0, SDLK_UNKNOWN});
  for (int i = 0; i < 9; ++i)
    cases.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), VK_NUMPAD0 + 1 + i, false, 0, SDLK_UNKNOWN});
  for (int i = 0; i < 12; ++i) {
    cases.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), VK_F1 + i, false, 0, SDLK_UNKNOWN});
    // F13 to F24 carry on straight after VK_F1 + 11.
    cases.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i), VK_F1 + 12 + i, false, 0, SDLK_UNKNOWN});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    PlatformTranslateEvent(Key(top, SDL_KEYDOWN, c.scancode, c.sym));
    EXPECT_NE(GetKeyState(c.vk) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(c.vk) & 0x8000, 0);
    // For a key of a pair, its left or right code is down along with the shared one.
    EXPECT_EQ(c.side == 0 || (GetKeyState(c.side) & 0x8000) != 0, true);
    const std::vector<MSG> down = Drain();
    ASSERT_FALSE(down.empty());
    // Alt keys come as WM_SYSKEYDOWN, so either kind of key-down is accepted.
    EXPECT_TRUE(down[0].message == WM_KEYDOWN || down[0].message == WM_SYSKEYDOWN);
    EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(c.vk));
    // Bit 24 of lParam is the extended-key flag, checked on both the press and the release.
    EXPECT_EQ((down[0].lParam >> 24) & 1, c.extended ? 1 : 0);
    PlatformTranslateEvent(Key(top, SDL_KEYUP, c.scancode, c.sym));
    EXPECT_EQ(GetKeyState(c.vk) & 0x8000, 0);
    // The side code goes up together with the key.
    EXPECT_EQ(c.side != 0 ? GetKeyState(c.side) & 0x8000 : 0, 0);
    const std::vector<MSG> up = Drain();
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(up[0].wParam, static_cast<WPARAM>(c.vk));
    EXPECT_EQ((up[0].lParam >> 24) & 1, c.extended ? 1 : 0);
  }
}

namespace {
// The wait last asked for, in milliseconds.
DWORD gWaited = 0;
// When set, each wait posts WM_USER + 7 to this window as if input had arrived while waiting.
HWND gPostTo = nullptr;
void FakeWait(DWORD ms) {
  gWaited = ms;
  if (gPostTo != nullptr) PostMessageA(gPostTo, WM_USER + 7, 0, 0);
}
}  // namespace

TEST_F(WindowTest, WaitingForInputUsesTheIdleSeam) {
  HWND top = Top();
  Drain();
  // Waits now call FakeWait in place of sleeping; nullptr at the end puts the real wait back.
  PlatformSetIdleWait(FakeWait);
  gWaited = 0;
  gPostTo = nullptr;
  // Nothing arrives, so the wait times out after asking for the full 25 ms.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(gWaited, 25u);
  gPostTo = top;
  // FakeWait posts during the wait, so the wait reports input.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT), WAIT_OBJECT_0);
  // GetMessageA blocks through the same seam until something arrives.
  MSG m;
  gPostTo = nullptr;
  PostMessageA(top, WM_USER + 8, 0, 0);
  // The unread WM_USER + 7 from the wait above comes first, then WM_USER + 8, both without
  // waiting.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 7);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 8);
  gPostTo = top;
  gWaited = 0;
  // The queue is empty, so GetMessageA waits with INFINITE until FakeWait posts.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(gWaited, INFINITE);
  PostQuitMessage(3);
  // WM_QUIT makes GetMessageA return FALSE, with the exit code in wParam.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 3u);
  PlatformSetIdleWait(nullptr);
  gPostTo = nullptr;
}

TEST_F(WindowTest, RealWaitSleepsOnSDLUntilTheTimeout) {
  HWND top = Top();
  (void)top;
  Drain();
  const Uint32 start = SDL_GetTicks();
  // No seam is installed here, so the wait really sleeps; the check accepts anything from 25 ms
  // up.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(SDL_GetTicks() - start, 25u);
}

TEST_F(WindowTest, PostingFromAnotherThreadWakesTheWait) {
  HWND top = Top();
  Drain();
  const Uint32 start = SDL_GetTicks();
  // The post comes from another thread while this one waits up to 30 seconds.
  std::thread poster([top] { PostMessageA(top, WM_USER + 4, 0, 0); });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30000, QS_ALLINPUT), WAIT_OBJECT_0);
  poster.join();
  EXPECT_LT(SDL_GetTicks() - start, 15000u);  // woken, not timed out
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 4);
}

// The other process of the test below; does nothing in a normal run. Exits 1 when it finds no
// window, 0 when it finds one that behaves as another process's window, else 10 + the failed check.
TEST(ForeignWindowProbe, Find) {
  // Set only when the test below runs this binary as its child.
  const char* folder = std::getenv("TIDEWAKE_FOREIGN_PROBE");
  if (folder == nullptr) GTEST_SKIP();
  // The folder the parent passed, the same one it set as its own lock folder.
  PlatformSetLockFolder(folder);
  const HWND other = FindWindowA("TESTWINDOW", nullptr);
  // _exit ends the child at once with its code, which is what the parent reads.
  if (other == nullptr) _exit(1);
  char text[16];
  const bool checks[] = {
      // What the single-instance guard does with it succeeds...
      BringWindowToTop(other) == TRUE,
      GetLastActivePopup(other) == other,
      IsIconic(other) == FALSE,
      ShowWindow(other, SW_RESTORE) == TRUE,
      SetForegroundWindow(other) == TRUE,
      // ...and changes nothing here.
      GetActiveWindow() == nullptr,
      // Everything else takes it for an invalid handle.
      IsWindow(other) == FALSE,
      GetWindowTextA(other, text, sizeof(text)) == 0,
      PostMessageA(other, WM_CLOSE, 0, 0) == FALSE,
      DestroyWindow(other) == FALSE,
      // One handle for the class; a title cannot be matched across processes.
      FindWindowA("testwindow", nullptr) == other,
      FindWindowA("TestWindow", "top") == nullptr,
      FindWindowA("OtherWindow", nullptr) == nullptr,
  };
  // The first failed check at index i gives 10 + i; the IsIconic check, third, gives 12.
  for (size_t i = 0; i < sizeof(checks) / sizeof(checks[0]); ++i) {
    if (!checks[i]) _exit(10 + static_cast<int>(i));
  }
  _exit(0);
}

TEST_F(WindowTest, AnotherProcessFindsATopLevelWindowByItsClassWhileItExists) {
  const std::string folder = MakeTempFolder("tidewake-windows");
  ASSERT_FALSE(folder.empty());
  PlatformSetLockFolder(folder.c_str());
  // Runs the ForeignWindowProbe tests in a child with TIDEWAKE_FOREIGN_PROBE set to the folder and
  // gives back its exit code: 1 for no window, 0 for a window that behaves as foreign.
  const auto findInChild = [&] { return RunProbeInChild("ForeignWindowProbe.*", "TIDEWAKE_FOREIGN_PROBE", folder); };
  // Before any window exists the child finds none.
  EXPECT_EQ(findInChild(), 1);
  HWND top = Top();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(findInChild(), 0);
  // This process keeps finding its own window, never a stand-in.
  EXPECT_EQ(FindWindowA("TestWindow", nullptr), top);
  DestroyWindow(top);
  // Once the window is destroyed the child finds none again.
  EXPECT_EQ(findInChild(), 1);
  EXPECT_EQ(FindWindowA("TestWindow", nullptr), nullptr);
  // The lock folder is cleared before its directory is removed.
  PlatformSetLockFolder(nullptr);
  std::filesystem::remove_all(folder);
}

TEST(ProcessFacts, ModuleFileNameIsTheExecutableInWindowsForm) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
  ASSERT_GT(n, 2u);
  EXPECT_EQ(std::string(path).substr(0, 3), "C:\\");
  EXPECT_EQ(std::string(path).find('/'), std::string::npos);
  EXPECT_NE(std::string(path).find("tests_platform"), std::string::npos);
  char small[8];
  // A buffer of 8 gets 7 characters plus the terminator, and the count equals the buffer size.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 8u);
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));

  STARTUPINFOA info;
  GetStartupInfoA(&info);
  EXPECT_EQ(info.cb, sizeof(info));
  EXPECT_EQ(info.wShowWindow, SW_SHOWNORMAL);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

namespace {

// The state calls ShowWindow made on SDL windows, in order: 'n' minimise, 'x' maximise, 'r' restore.
std::string gStateCalls;
// The recorders, in the order minimise, maximise, restore.
const PlatformWindowStateCalls kRecordedStateCalls = {[](SDL_Window*) { gStateCalls += 'n'; },
                                                      [](SDL_Window*) { gStateCalls += 'x'; },
                                                      [](SDL_Window*) { gStateCalls += 'r'; }};

}  // namespace

// Minimising, maximising and restoring a top-level window reach its SDL window, each once;
// showing a window as it is asks for none of them.
TEST_F(WindowTest, ShowWindowMinimisesMaximisesAndRestoresTheSDLWindow) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  // Returns the calls that were installed, put back at the end; the check there also shows these
  // recorders were the ones in use.
  const PlatformWindowStateCalls* before = PlatformSetWindowStateCalls(&kRecordedStateCalls);
  gStateCalls.clear();
  struct Step {
    int command;
    const char* calls;  // all made so far
  } steps[] = {{SW_MINIMIZE, "n"},  {SW_RESTORE, "nr"},           {SW_SHOWMINIMIZED, "nrn"},
               {SW_MAXIMIZE, "nrnx"}, {SW_SHOWNORMAL, "nrnxr"}, {SW_SHOW, "nrnxr"}};
  // Each step's string holds all calls so far; SW_SHOW on a window already shown normally adds
  // nothing.
  for (const Step& s : steps) {
    ShowWindow(top, s.command);
    EXPECT_EQ(gStateCalls, s.calls) << "after command " << s.command;
  }
  EXPECT_EQ(PlatformSetWindowStateCalls(before), &kRecordedStateCalls);
}

// The ';' key and the application key are recorded under their own codes (VK_OEM_1, 0xBA, and
// VK_APPS, 0x5D), which saved key bindings hold, and under no other key's.
TEST_F(WindowTest, TheSemicolonAndApplicationKeysKeepTheirOwnCodes) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();
  struct Case {
    SDL_Scancode scancode;
    int code;
  } cases[] = {{SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_APPLICATION, 0x5D}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    PlatformTranslateEvent(Key(top, SDL_KEYDOWN, c.scancode, SDLK_UNKNOWN));
    const std::vector<MSG> down = Drain();
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down[0].wParam, static_cast<WPARAM>(c.code));
    // Only the key's own code may be down, so no other code is set alongside it.
    for (int vk = VK_BACK; vk < 256; ++vk)  // the keyboard's codes, past the mouse buttons'
      EXPECT_EQ((GetKeyState(vk) & 0x8000) != 0, vk == c.code) << "key state of code " << vk;
    PlatformTranslateEvent(Key(top, SDL_KEYUP, c.scancode, SDLK_UNKNOWN));
    Drain();
    // The release clears the code again before the next case.
    EXPECT_EQ(GetKeyState(c.code) & 0x8000, 0);
  }
}
