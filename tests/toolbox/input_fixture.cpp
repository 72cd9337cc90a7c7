/*
 * Sets up the input fixture and injects its input. SetUp creates the main window and registers the
 * keyboard and mouse as event drivers. Each injector builds an SDL event for that window, and Send
 * either pushes it on SDL's queue or hands it straight to the platform translation. Pump
 * dispatches queued messages, and Frame adds the input update. SetUp must run first, because every
 * event carries the window id it records.
 */
#include "input_fixture.h"

#include "platform/sdl_bridge.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"

void InputTest::SetUp() {
  // The program installs the drivers from WinMain; tests install them the same way.
  TBStartUp();
  // A fixed test clock gives message times a known start; TearDown goes back to the real clock.
  PlatformSetTestClock(1000);
  PlatformSetScreenSize(1280, 1024);
  TBShowCommand = SW_SHOWNORMAL;
  main = TBTheSysWindow->Create("input", nullptr, 0, 100, 80, 640, 480);
  ASSERT_NE(main, nullptr);
  SDL_Window* window = PlatformSDLWindow(main->handle);
  ASSERT_NE(window, nullptr);
  sdlWindowId = SDL_GetWindowID(window);
  // This drains what creating the window queued before any driver is registered.
  Pump();
  TBEvents = TBEventState{};
  TBEventDriver::Register(TBTheKeyboard, 200);
  TBEventDriver::Register(TBTheMouse, 100);
  TBTheKeyboard->Clear();
  TBTheMouse->ClearButtons();
  // Update and reset again, so the first frame of a test starts from empty blocks.
  TBEvents.Update();  // drops what creating the window left with the drivers
  TBEvents = TBEventState{};
}

void InputTest::TearDown() {
  TBEventDriver::Unregister(TBTheKeyboard);
  TBEventDriver::Unregister(TBTheMouse);
  while (TBTheMouse->IsCaptured()) TBTheMouse->Capture(false);
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
  MSG m;
  // Leftover messages are removed without being dispatched, so none reaches the unregistered
  // drivers.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  TBEvents = TBEventState{};
  PlatformSetScreenSize(0, 0);
  PlatformUseRealClock();
}

void InputTest::Move(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = sdlWindowId;
  e.motion.x = x;
  e.motion.y = y;
  Send(e);
}

void InputTest::Button(Uint8 button, bool down, int x, int y, Uint8 clicks) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = sdlWindowId;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  Send(e);
}

void InputTest::Wheel(int steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = sdlWindowId;
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Send(e);
}

void InputTest::Key(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = sdlWindowId;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  // The key code comes from SDL's keymap for the scancode, e.g. SDL_SCANCODE_A gives SDLK_a.
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  Send(e);
}

void InputTest::Text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = sdlWindowId;
  // The copy is cut to the event's fixed text buffer and always ends in a NUL.
  SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  Send(e);
}

void InputTest::Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void InputTest::Frame() {
  PlatformAdvanceTestClock(16);
  Pump();
  TBEvents.Update();
}

void InputTest::StampMessageTime(DWORD ms) {
  PlatformSetTestClock(ms);
  // The clock is set before the empty WM_NULL message is posted and pumped, so that message
  // carries ms.
  PostMessageA(main->handle, WM_NULL, 0, 0);
  Pump();
}

void InputTest::Send(SDL_Event& e) {
  if (throughSDLQueue) {
    // SDL_PushEvent returns 1 when the event is queued; any other result fails the test, and the
    // event is not queued.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  } else {
    PlatformTranslateEvent(e);
  }
}
