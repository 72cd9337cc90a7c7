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

namespace {

struct Seen {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> gSeen;

LRESULT RecordingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back({window, msg, wParam, lParam});
  return DefWindowProcA(window, msg, wParam, lParam);
}

std::vector<UINT> MessagesTo(HWND window) {
  std::vector<UINT> out;
  for (const Seen& s : gSeen)
    if (s.window == window) out.push_back(s.msg);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "TestWindow";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    PlatformSetScreenSize(1280, 1024);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}  // leftovers of earlier tests
    gSeen.clear();
  }
  void TearDown() override {
    for (HWND w : made_) DestroyWindow(w);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    if (GetCapture() != nullptr) ReleaseCapture();
    PlatformSetScreenSize(0, 0);
  }
  HWND Top(DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, int w = 320, int h = 240) {
    HWND window = CreateWindowExA(0, "TestWindow", "top", style, 100, 50, w, h, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(window);
    return window;
  }
  HWND Child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExA(0, "TestWindow", "child", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  std::vector<HWND> made_;
};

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
  SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
  return e;
}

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
  ASSERT_TRUE(AdjustWindowRect(&r, style, FALSE));
  const int cy = GetSystemMetrics(SM_CYCAPTION), fx = GetSystemMetrics(SM_CXDLGFRAME),
            fy = GetSystemMetrics(SM_CYDLGFRAME);
  EXPECT_EQ(r.left, -fx);
  EXPECT_EQ(r.top, -fy - cy);
  EXPECT_EQ(r.right, 640 + fx);
  EXPECT_EQ(r.bottom, 480 + fy);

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
  EXPECT_EQ(GetWindowTextA(top, title, sizeof(title)), 3);
  EXPECT_STREQ(title, "top");
  SetWindowTextA(top, "Tidewake");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Tidewake");
  EXPECT_EQ(FindWindowA("testwindow", "Tidewake"), top);
  EXPECT_EQ(FindWindowA("TestWindow", "other"), nullptr);
}

TEST_F(WindowTest, ShowingActivatesAndDestroyingSendsItsMessages) {
  HWND top = Top();
  HWND child = Child(top, 10, 10, 50, 50);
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
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_EQ(GetActiveWindow(), top);

  gSeen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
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
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTest, ChildWindowsAreRectanglesInsideTheirParent) {
  HWND top = Top();
  HWND a = Child(top, 10, 20, 100, 50);
  HWND b = Child(top, 200, 20, 40, 40, WS_CHILD);  // invisible
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PlatformSDLWindow(a), PlatformSDLWindow(top));
  EXPECT_EQ(GetParent(a), top);
  EXPECT_TRUE(IsChild(top, a));

  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{15, 25}, CWP_SKIPINVISIBLE), a);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{210, 30}, CWP_SKIPINVISIBLE), top);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{210, 30}, CWP_ALL), b);
  EXPECT_EQ(ChildWindowFromPointEx(top, POINT{-1, 30}, CWP_ALL), nullptr);

  POINT p{0, 0};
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
  BringWindowToTop(a);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);

  MoveWindow(a, 5, 6, 30, 40, TRUE);
  GetClientRect(a, &rt);
  EXPECT_EQ(rt.right, 30);
  EXPECT_EQ(rt.bottom, 40);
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
  gOldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(gOldProc, RecordingProc);
  EXPECT_EQ(SendMessageA(top, WM_USER + 1, 0, 0), 77);
  EXPECT_EQ(gSubclassed, 1);
  gSeen.clear();
  SendMessageA(top, WM_USER + 2, 5, 6);  // passed on to the old procedure
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].msg, WM_USER + 2u);

  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & static_cast<LONG>(WS_CAPTION), static_cast<LONG>(WS_CAPTION));
  SetWindowLongPtrA(top, GWLP_USERDATA, static_cast<LONG_PTR>(0x123456789AB));
  EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), static_cast<LONG_PTR>(0x123456789AB));

  int data = 0;
  EXPECT_TRUE(SetPropA(top, "StubWnd", &data));
  EXPECT_EQ(GetPropA(top, "stubwnd"), &data);
  EXPECT_EQ(RemovePropA(top, "StubWnd"), &data);
  EXPECT_EQ(GetPropA(top, "StubWnd"), nullptr);
}

TEST_F(WindowTest, QueueOrderPostedThenQuitThenPaint) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);

  InvalidateRect(top, nullptr, FALSE);
  PostQuitMessage(5);
  EXPECT_TRUE(PostMessageA(top, WM_USER, 1, 2));
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 3, 0, 0));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x7), WM_USER, 0, 0));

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
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9);
  DestroyWindow(top);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, CloseBoxDestroysTheWindowThroughTheDefaultProcedure) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(PlatformSDLWindow(top));
  PlatformTranslateEvent(e);
  MSG m;
  while (IsWindow(top) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(top));
  const auto seen = MessagesTo(top);
  const auto sys = std::find(seen.begin(), seen.end(), WM_SYSCOMMAND);
  const auto close = std::find(seen.begin(), seen.end(), WM_CLOSE);
  const auto destroy = std::find(seen.begin(), seen.end(), WM_DESTROY);
  EXPECT_TRUE(sys < close && close < destroy && destroy != seen.end());
}

TEST_F(WindowTest, MouseEventsGoToTheWindowUnderThePointerOrTheCapture) {
  HWND top = Top();
  HWND child = Child(top, 10, 20, 100, 50);
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();

  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 15, 30));
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 100));
  PlatformTranslateEvent(MouseButton(top, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 100, 2));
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
  EXPECT_EQ(GET_X_LPARAM(m.lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), -12);
  gSeen.clear();
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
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
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -240);
}

TEST_F(WindowTest, KeysBecomeVirtualKeyMessagesAndCharacters) {
  HWND top = Top();
  ShowWindow(top, SW_SHOWNORMAL);
  Drain();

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
  EXPECT_FALSE(GetKeyState('A') & 0x8000);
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
  const bool capsWas = GetKeyState(VK_CAPITAL) & 1;
  PlatformTranslateEvent(Key(top, SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  PlatformTranslateEvent(Key(top, SDL_KEYUP, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK));
  EXPECT_NE(static_cast<bool>(GetKeyState(VK_CAPITAL) & 1), capsWas);
  const std::vector<MSG> sys = Drain();
  ASSERT_GE(sys.size(), 2u);
  EXPECT_EQ(sys[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(sys[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(sys[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(sys[1].wParam, static_cast<WPARAM>('X'));
  EXPECT_NE(sys[1].lParam & (1 << 29), 0);
}

namespace {
DWORD gWaited = 0;
HWND gPostTo = nullptr;
void FakeWait(DWORD ms) {
  gWaited = ms;
  if (gPostTo != nullptr) PostMessageA(gPostTo, WM_USER + 7, 0, 0);
}
}  // namespace

TEST_F(WindowTest, WaitingForInputUsesTheIdleSeam) {
  HWND top = Top();
  Drain();
  PlatformSetIdleWait(FakeWait);
  gWaited = 0;
  gPostTo = nullptr;
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(gWaited, 25u);
  gPostTo = top;
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT), WAIT_OBJECT_0);
  // GetMessageA blocks through the same seam until something arrives.
  MSG m;
  gPostTo = nullptr;
  PostMessageA(top, WM_USER + 8, 0, 0);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 7);
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 8);
  gPostTo = top;
  gWaited = 0;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(gWaited, INFINITE);
  PostQuitMessage(3);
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
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(SDL_GetTicks() - start, 25u);
}

TEST_F(WindowTest, PostingFromAnotherThreadWakesTheWait) {
  HWND top = Top();
  Drain();
  const Uint32 start = SDL_GetTicks();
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
  const char* folder = std::getenv("TIDEWAKE_FOREIGN_PROBE");
  if (folder == nullptr) GTEST_SKIP();
  PlatformSetLockFolder(folder);
  const HWND other = FindWindowA("TESTWINDOW", nullptr);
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
  for (size_t i = 0; i < sizeof(checks) / sizeof(checks[0]); ++i) {
    if (!checks[i]) _exit(10 + static_cast<int>(i));
  }
  _exit(0);
}

TEST_F(WindowTest, AnotherProcessFindsATopLevelWindowByItsClassWhileItExists) {
  char pattern[] = "/tmp/tidewake-windows-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  PlatformSetLockFolder(pattern);
  const auto findInChild = [&] { return RunProbeInChild("ForeignWindowProbe.*", "TIDEWAKE_FOREIGN_PROBE", folder); };
  EXPECT_EQ(findInChild(), 1);
  HWND top = Top();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(findInChild(), 0);
  // This process keeps finding its own window, never a stand-in.
  EXPECT_EQ(FindWindowA("TestWindow", nullptr), top);
  DestroyWindow(top);
  EXPECT_EQ(findInChild(), 1);
  EXPECT_EQ(FindWindowA("TestWindow", nullptr), nullptr);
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
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof(small)), 8u);
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));

  STARTUPINFOA info;
  GetStartupInfoA(&info);
  EXPECT_EQ(info.cb, sizeof(info));
  EXPECT_EQ(info.wShowWindow, SW_SHOWNORMAL);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}
