// SDL events become window messages: mouse and keys go into the queue for the window under the
// pointer (or the capture) and the focus window; changes of size, state and activation are
// applied at once and sent, as Windows sends them.
#include <SDL2/SDL.h>

#include <string>

#include "platform/cursor.h"
#include "platform/sdl_bridge.h"
#include "platform/window.h"
#include "platform/window_internal.h"

using namespace winlayer;

namespace {

// Resolves an SDL window ID by scanning the top-level list for the window whose SDL window
// matches. It yields null when SDL knows no window with that ID, as with the ID 0 that injection
// uses for a handle without one.
HWND TopLevelOfSDL(Uint32 windowID) {
  SDL_Window* sdl = SDL_GetWindowFromID(windowID);
  if (sdl == nullptr) return nullptr;
  for (HWND top : desktop().topLevels) {
    Window* w = Find(top);
    if (w != nullptr && w->sdl == sdl) return top;
  }
  return nullptr;
}

// vk is the generic virtual key, extended sets bit 24 of the key message's lParam, and side names
// the left or right state slot that is kept beside the generic one.
struct KeyInfo {
  int vk;
  bool extended;
  int side;  // VK_LSHIFT... for the keys that come in pairs, else 0
};

// Letters and digits come from the keycode first, so the layout decides them (keycode 'q' gives
// 'Q'). Other keys fall back to the scancode's position. Unmapped keys return vk 0, which
// TranslateKey drops.
KeyInfo KeyOf(const SDL_Keysym& key) {
  const SDL_Keycode code = key.sym;
  if (code >= 'a' && code <= 'z') return {static_cast<int>(code - 'a' + 'A'), false, 0};
  if (code >= '0' && code <= '9') return {static_cast<int>(code), false, 0};
  const SDL_Scancode s = key.scancode;
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return {static_cast<int>('A' + (s - SDL_SCANCODE_A)), false, 0};
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return {static_cast<int>('1' + (s - SDL_SCANCODE_1)), false, 0};
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return {VK_F1 + (s - SDL_SCANCODE_F1), false, 0};
  // F13 to F24 follow F12 with no gap, so F13 maps to VK_F1 + 12.
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return {VK_F1 + 12 + (s - SDL_SCANCODE_F13), false, 0};
  // SDL numbers keypad 1 to 9 before keypad 0, so 0 has its own case below, just as the top-row 0
  // does.
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return {VK_NUMPAD0 + 1 + (s - SDL_SCANCODE_KP_1), false, 0};
  switch (s) {
    case SDL_SCANCODE_0: return {'0', false, 0};
    case SDL_SCANCODE_RETURN: return {VK_RETURN, false, 0};
    case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE, false, 0};
    case SDL_SCANCODE_BACKSPACE: return {VK_BACK, false, 0};
    case SDL_SCANCODE_TAB: return {VK_TAB, false, 0};
    case SDL_SCANCODE_SPACE: return {VK_SPACE, false, 0};
    case SDL_SCANCODE_MINUS: return {VK_OEM_MINUS, false, 0};
    case SDL_SCANCODE_EQUALS: return {VK_OEM_PLUS, false, 0};
    case SDL_SCANCODE_LEFTBRACKET: return {VK_OEM_4, false, 0};
    case SDL_SCANCODE_RIGHTBRACKET: return {VK_OEM_6, false, 0};
    case SDL_SCANCODE_BACKSLASH: return {VK_OEM_5, false, 0};
    case SDL_SCANCODE_SEMICOLON: return {VK_OEM_1, false, 0};
    case SDL_SCANCODE_APOSTROPHE: return {VK_OEM_7, false, 0};
    case SDL_SCANCODE_GRAVE: return {VK_OEM_3, false, 0};
    case SDL_SCANCODE_COMMA: return {VK_OEM_COMMA, false, 0};
    case SDL_SCANCODE_PERIOD: return {VK_OEM_PERIOD, false, 0};
    case SDL_SCANCODE_SLASH: return {VK_OEM_2, false, 0};
    case SDL_SCANCODE_NONUSBACKSLASH: return {VK_OEM_102, false, 0};
    case SDL_SCANCODE_CAPSLOCK: return {VK_CAPITAL, false, 0};
    case SDL_SCANCODE_PRINTSCREEN: return {VK_SNAPSHOT, true, 0};
    case SDL_SCANCODE_SCROLLLOCK: return {VK_SCROLL, false, 0};
    case SDL_SCANCODE_PAUSE: return {VK_PAUSE, false, 0};
    case SDL_SCANCODE_INSERT: return {VK_INSERT, true, 0};
    case SDL_SCANCODE_HOME: return {VK_HOME, true, 0};
    case SDL_SCANCODE_PAGEUP: return {VK_PRIOR, true, 0};
    case SDL_SCANCODE_DELETE: return {VK_DELETE, true, 0};
    case SDL_SCANCODE_END: return {VK_END, true, 0};
    case SDL_SCANCODE_PAGEDOWN: return {VK_NEXT, true, 0};
    case SDL_SCANCODE_RIGHT: return {VK_RIGHT, true, 0};
    case SDL_SCANCODE_LEFT: return {VK_LEFT, true, 0};
    case SDL_SCANCODE_DOWN: return {VK_DOWN, true, 0};
    case SDL_SCANCODE_UP: return {VK_UP, true, 0};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {VK_NUMLOCK, true, 0};
    case SDL_SCANCODE_KP_DIVIDE: return {VK_DIVIDE, true, 0};
    case SDL_SCANCODE_KP_MULTIPLY: return {VK_MULTIPLY, false, 0};
    case SDL_SCANCODE_KP_MINUS: return {VK_SUBTRACT, false, 0};
    case SDL_SCANCODE_KP_PLUS: return {VK_ADD, false, 0};
    case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, true, 0};
    case SDL_SCANCODE_KP_0: return {VK_NUMPAD0, false, 0};
    case SDL_SCANCODE_KP_PERIOD: return {VK_DECIMAL, false, 0};
    case SDL_SCANCODE_CLEAR:
    case SDL_SCANCODE_KP_CLEAR: return {VK_CLEAR, false, 0};
    case SDL_SCANCODE_APPLICATION: return {VK_APPS, true, 0};
    // Right Ctrl and right Alt are extended keys; neither Shift is.
    case SDL_SCANCODE_LCTRL: return {VK_CONTROL, false, VK_LCONTROL};
    case SDL_SCANCODE_RCTRL: return {VK_CONTROL, true, VK_RCONTROL};
    case SDL_SCANCODE_LSHIFT: return {VK_SHIFT, false, VK_LSHIFT};
    case SDL_SCANCODE_RSHIFT: return {VK_SHIFT, false, VK_RSHIFT};
    case SDL_SCANCODE_LALT: return {VK_MENU, false, VK_LMENU};
    case SDL_SCANCODE_RALT: return {VK_MENU, true, VK_RMENU};
    case SDL_SCANCODE_LGUI: return {VK_LWIN, true, 0};
    case SDL_SCANCODE_RGUI: return {VK_RWIN, true, 0};
    default: return {0, false, 0};
  }
}

// The uint8_t cast keeps the index within the 256-entry table. Example: Caps Lock starting at 0 is
// pressed and becomes 0x81, is released and becomes 0x01, so the toggle survives the release.
void SetKey(int vk, bool down, bool repeat) {
  uint8_t& k = desktop().keys[static_cast<uint8_t>(vk)];
  if (down && !repeat && !(k & 0x80)) k ^= 1;  // toggled on each fresh press
  k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

// The generic key is held while either side is held, and its toggle bit is left as it is. Example:
// both Shifts are down and right Shift is released. SetKey has just cleared VK_SHIFT, and this
// sets it again because left Shift is still down.
void UpdatePair(int generic, int left, int right) {
  auto& keys = desktop().keys;
  const bool down = (keys[left] & 0x80) || (keys[right] & 0x80);
  keys[generic] = static_cast<uint8_t>(down ? (keys[generic] | 0x80) : (keys[generic] & ~0x80));
}

// Keys go to the focus window, then the active window, then the event's own top-level. Find skips
// handles whose window is gone.
HWND KeyTarget(Uint32 windowID) {
  Desktop& d = desktop();
  if (d.focus != nullptr && Find(d.focus) != nullptr) return d.focus;
  if (d.active != nullptr && Find(d.active) != nullptr) return d.active;
  return TopLevelOfSDL(windowID);
}

// The key table is updated before any target check, so key state stays right even when no window
// gets the message.
void TranslateKey(const SDL_KeyboardEvent& e) {
  const KeyInfo info = KeyOf(e.keysym);
  if (info.vk == 0) return;
  const bool down = e.type == SDL_KEYDOWN;
  // The previous state is read before SetKey, and from the side slot for paired keys. Pressing
  // right Shift while left Shift is held therefore does not count as a repeat.
  const bool wasDown = (desktop().keys[static_cast<uint8_t>(info.side ? info.side : info.vk)] & 0x80) != 0;
  if (info.side != 0) {
    SetKey(info.side, down, e.repeat != 0);
    SetKey(info.vk, down, e.repeat != 0);
    if (info.vk == VK_SHIFT) UpdatePair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    if (info.vk == VK_CONTROL) UpdatePair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    if (info.vk == VK_MENU) UpdatePair(VK_MENU, VK_LMENU, VK_RMENU);
  } else {
    SetKey(info.vk, down, e.repeat != 0);
  }
  const HWND target = KeyTarget(e.windowID);
  if (target == nullptr || !IsWindowEnabled(target)) return;
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  // Alt without Ctrl, F10, and the Alt key itself make system key messages. The Alt key's own
  // release has already cleared alt, so only the last test makes it WM_SYSKEYUP.
  const bool sys = (alt && !(GetKeyState(VK_CONTROL) & 0x8000)) || info.vk == VK_F10 || info.vk == VK_MENU;
  // The lParam holds a repeat count of 1 and the scancode's low byte in bits 16 to 23. Bit 29 is
  // the Alt context, bit 30 the previous state and bit 31 a release.
  LPARAM lParam = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (info.extended) lParam |= 1 << 24;
  if (alt) lParam |= 1 << 29;
  if (!down || wasDown) lParam |= 1 << 30;
  if (!down) lParam |= static_cast<LPARAM>(1u << 31);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Enqueue(target, msg, static_cast<WPARAM>(info.vk), lParam);
}

// Text typed: Latin-1 characters, given to the key-down that typed them when it is still queued
// (TranslateMessage makes WM_CHAR of them), else posted as WM_CHAR at once.
void TranslateText(const SDL_TextInputEvent& e) {
  // The text is decoded from UTF-8 by hand and only code points 0x20 to 0xFF other than 0x7F are
  // kept, one byte each. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and is kept; E2 82 AC
  // gives 0x20AC and is dropped.
  std::string chars;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text);
  while (*p) {
    uint32_t cp = 0;
    int extra = 0;
    if (*p < 0x80) { cp = *p; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { ++p; continue; }
    ++p;
    bool valid = true;
    // A bad continuation byte stops the sequence without stepping past it, so it is read again as
    // a lead byte. A NUL there also fails the test, so the outer loop ends at the terminator.
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) { valid = false; break; }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (valid && cp >= 0x20 && cp <= 0xFF && cp != 0x7F) chars += static_cast<char>(cp);
  }
  if (chars.empty()) return;
  Desktop& d = desktop();
  {
    // The lock covers both the check and the write, so a post from another thread cannot come
    // between them.
    std::lock_guard<std::mutex> guard(d.queueLock);
    // Only right behind its key-down, and not for the keys that type control characters.
    if (!d.queue.empty()) {
      QueuedMessage& q = d.queue.back();
      const WPARAM vk = q.msg.wParam;
      if (q.serial == d.lastKeyDownSerial && q.chars.empty() && vk != VK_RETURN && vk != VK_BACK &&
          vk != VK_TAB && vk != VK_ESCAPE) {
        q.chars = chars;
        return;
      }
    }
  }
  // When nothing is waiting to carry the text, each byte goes straight to the key target as
  // WM_CHAR with a repeat count of 1.
  const HWND target = KeyTarget(e.windowID);
  if (target == nullptr) return;
  for (char c : chars) Enqueue(target, WM_CHAR, static_cast<unsigned char>(c), 1);
}

WPARAM MouseKeys() {
  WPARAM flags = 0;
  if (GetKeyState(VK_LBUTTON) & 0x8000) flags |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) & 0x8000) flags |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) & 0x8000) flags |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) & 0x8000) flags |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) flags |= MK_CONTROL;
  return flags;
}

// SDL gives coordinates relative to the top-level's client area; adding ClientOrigin turns them
// into screen coordinates. Capture takes the message before the hit test, and the point is then
// made local to the target.
void PostMouse(Uint32 windowID, int x, int y, UINT msg) {
  Desktop& d = desktop();
  const HWND top = TopLevelOfSDL(windowID);
  Window* t = Find(top);
  if (t == nullptr) return;
  const POINT origin = ClientOrigin(*t);
  const POINT screen{origin.x + x, origin.y + y};
  PlatformNoteCursorPos(screen.x, screen.y);
  HWND target = d.capture != nullptr && Find(d.capture) != nullptr ? d.capture : ChildAt(top, screen);
  if (target == nullptr || !IsWindowEnabled(target)) return;
  POINT local = screen;
  ScreenToClient(target, &local);
  // The WORD casts keep negative coordinates as 16-bit two's complement; -5 becomes 0xFFFB.
  Enqueue(target, msg, MouseKeys(), MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y)));
  // Stamps the screen point on the last queued message; Retrieved later turns it into
  // GetMessagePos.
  std::lock_guard<std::mutex> guard(d.queueLock);
  if (!d.queue.empty()) d.queue.back().msg.pt = screen;
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  int vk = 0;
  UINT down = 0, up = 0, dbl = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON; down = WM_LBUTTONDOWN; up = WM_LBUTTONUP; dbl = WM_LBUTTONDBLCLK; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; down = WM_RBUTTONDOWN; up = WM_RBUTTONUP; dbl = WM_RBUTTONDBLCLK; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; down = WM_MBUTTONDOWN; up = WM_MBUTTONUP; dbl = WM_MBUTTONDBLCLK; break;
    default: return;
  }
  const bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
  // Button state goes into the same key table, so MouseKeys and GetKeyState can see it.
  SetKey(vk, pressed, false);
  UINT msg = pressed ? down : up;
  // SDL counts clicks in a row, and even counts become double clicks. Example: clicks 2 or 4 may
  // give WM_LBUTTONDBLCLK, while clicks 3 stays a plain down.
  if (pressed && e.clicks >= 2 && e.clicks % 2 == 0) {
    // Only classes that ask for double clicks get them.
    const HWND top = TopLevelOfSDL(e.windowID);
    Window* t = Find(top);
    if (t != nullptr) {
      const POINT o = ClientOrigin(*t);
      // Picks the target the same way PostMouse does, with capture first and then the hit test.
      // PostMouse still makes the enabled check.
      Window* target = Find(desktop().capture != nullptr ? desktop().capture : ChildAt(top, POINT{o.x + e.x, o.y + e.y}));
      if (target != nullptr && (target->classStyle & CS_DBLCLKS)) msg = dbl;
    }
  }
  PostMouse(e.windowID, e.x, e.y, msg);
}

// Wheel messages go to the keyboard target, not to the window under the pointer, with lParam in
// screen coordinates.
void TranslateWheel(const SDL_MouseWheelEvent& e) {
  int steps = e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
  if (steps == 0) return;
  const HWND target = KeyTarget(e.windowID);
  if (target == nullptr) return;
  int x = 0, y = 0;
  // SDL_GetMouseState gives coordinates relative to SDL's focused window. They stay raw when the
  // event's window is not one of ours.
  SDL_GetMouseState(&x, &y);
  POINT screen{x, y};
  if (Window* t = Find(TopLevelOfSDL(e.windowID))) {
    const POINT o = ClientOrigin(*t);
    screen = POINT{o.x + x, o.y + y};
  }
  // The delta is steps times WHEEL_DELTA in the high word; one step back gives -120, stored as
  // 0xFF88.
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(steps * WHEEL_DELTA));
  Enqueue(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
}

// Invalidates a window and then its children, depth first. It loops over a copy of the child list
// rather than the window's own vector.
void InvalidateTree(HWND handle) {
  InvalidateRect(handle, nullptr, TRUE);
  if (Window* w = Find(handle)) {
    const std::vector<HWND> children = w->children;
    for (HWND child : children) InvalidateTree(child);
  }
}

// Does nothing when the minimise and maximise bits already equal state. Otherwise it swaps those
// bits and sends WM_SIZE with the client size as GetClientRect reports it after the change.
void SetState(HWND top, DWORD state) {
  Window* w = Find(top);
  if (w == nullptr || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) == state) return;
  w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | state;
  RECT c{};
  GetClientRect(top, &c);
  const WPARAM kind = state == WS_MINIMIZE ? SIZE_MINIMIZED : state == WS_MAXIMIZE ? SIZE_MAXIMIZED : SIZE_RESTORED;
  SendMessageA(top, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  // A minimised window is not repainted.
  if (state != WS_MINIMIZE) InvalidateTree(top);
}

// Set when a window's close box was used in the current batch, and cleared at the start of each
// TranslatePendingEvents. Events passed through PlatformTranslateEvent or injection never clear
// it.
bool gCloseSeen = false;

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  const HWND top = TopLevelOfSDL(e.windowID);
  Window* w = Find(top);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: InvalidateTree(top); break;
    case SDL_WINDOWEVENT_MOVED: {
      // SDL reports where the client area is, so the frame insets are taken off. Example: insets
      // of 8 and 31 with SDL at (100, 200) give an outer corner of (92, 169). Moving only on a
      // real change keeps MoveWindow from acting on its own report.
      const RECT in = Insets(w->style, false);
      const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
      const LONG left = e.data1 - in.left, topY = e.data2 - in.top;
      if (left != w->rect.left || topY != w->rect.top) MoveWindow(top, left, topY, width, height, FALSE);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      RECT c{};
      GetClientRect(top, &c);
      // data1 and data2 are the client size. AdjustWindowRect widens them to the outer size, while
      // the window keeps its position.
      if (c.right != e.data1 || c.bottom != e.data2) {
        RECT r{0, 0, e.data1, e.data2};
        AdjustWindowRect(&r, w->style, FALSE);
        MoveWindow(top, w->rect.left, w->rect.top, r.right - r.left, r.bottom - r.top, FALSE);
      }
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      SetState(top, WS_MINIMIZE);
      if (desktop().active == top) Activate(nullptr);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED: SetState(top, WS_MAXIMIZE); break;
    case SDL_WINDOWEVENT_RESTORED: SetState(top, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A minimised window that gains focus is not activated.
      if (!(w->style & WS_MINIMIZE)) Activate(top);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (desktop().active == top) Activate(nullptr);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      gCloseSeen = true;
      // The close is queued as a system command, so the window procedure sees it in turn.
      Enqueue(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    default: break;
  }
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_TEXTINPUT: TranslateText(e.text); break;
    case SDL_MOUSEMOTION: PostMouse(e.motion.windowID, e.motion.x, e.motion.y, WM_MOUSEMOVE); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
    case SDL_QUIT:
      // A termination request (a signal, or the session ending) closes the program's windows
      // as their close boxes would; after a window's own close it adds nothing.
      if (!gCloseSeen) {
        // Works on a copy of the top-level list. Only windows with no owner are closed.
        const std::vector<HWND> tops = desktop().topLevels;
        for (HWND top : tops) {
          Window* w = Find(top);
          if (w != nullptr && w->parent == nullptr) Enqueue(top, WM_CLOSE, 0, 0);
        }
      }
      break;
    default: break;
  }
}

}  // namespace

namespace winlayer {

// Does nothing until SDL's event subsystem is started. It pumps once, then drains every SDL event
// in batches of 32 until none are left. The wake event that Enqueue may push reaches Translate
// here and is ignored.
void TranslatePendingEvents() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_PumpEvents();
  gCloseSeen = false;
  SDL_Event events[32];
  for (;;) {
    const int n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) Translate(events[i]);
  }
}

bool SDLHasEvents() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  // With a null array and SDL_PEEKEVENT, SDL_PeepEvents counts the waiting events without removing
  // them.
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

}  // namespace winlayer

// Translates one event with no pump and without clearing gCloseSeen.
void PlatformTranslateEvent(const SDL_Event& event) { Translate(event); }

namespace {

// Gives 0 when the handle has no SDL window. Key and wheel events can still reach the focus or
// active window, but mouse events then find no target.
Uint32 InjectedWindowId(HWND window) {
  SDL_Window* sdl = PlatformSDLWindow(window);
  return sdl != nullptr ? SDL_GetWindowID(sdl) : 0;
}

}  // namespace

// Finds the key by SDL's key name; a null or unknown name returns false. repeat is left at 0, but
// a second down still sets the previous-state bit through the key table.
bool PlatformInjectKey(HWND window, const char* keyName, bool down) {
  const SDL_Keycode key = keyName != nullptr ? SDL_GetKeyFromName(keyName) : SDLK_UNKNOWN;
  if (key == SDLK_UNKNOWN) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = InjectedWindowId(window);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  Translate(e);
  return true;
}

void PlatformInjectText(HWND window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = InjectedWindowId(window);
  // Text is cut to SDL's text buffer size; a null pointer becomes empty text, which TranslateText
  // drops.
  SDL_strlcpy(e.text.text, utf8 != nullptr ? utf8 : "", sizeof e.text.text);
  Translate(e);
}

void PlatformInjectPointer(HWND window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = InjectedWindowId(window);
  e.motion.x = x;
  e.motion.y = y;
  Translate(e);
}

// Always the left button with one click, so injection never makes a double click.
void PlatformInjectButton(HWND window, int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = InjectedWindowId(window);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  Translate(e);
}

// The wheel position comes from SDL's current mouse state, not from the caller.
void PlatformInjectWheel(HWND window, int steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = InjectedWindowId(window);
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Translate(e);
}
