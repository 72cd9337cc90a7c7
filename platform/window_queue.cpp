// The message queue: posted and translated input messages in arrival order, then WM_QUIT, then
// WM_PAINT for windows that need it, as Windows orders them.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>

#include "platform/window.h"
#include "platform/window_internal.h"

using namespace winlayer;

namespace {

// Notified by Enqueue and PostQuitMessage and waited on under queueLock.
std::condition_variable gQueueChanged;
// True only while WaitInSDL sleeps in SDL. It tells Enqueue that a wake event is needed.
std::atomic<bool> gWaiting{false};
// An SDL user event type registered on first use, where 0 means none yet. Enqueue also skips the
// value SDL_RegisterEvents returns when no type is left.
std::atomic<Uint32> gWakeEvent{0};

// SDL's wait sleeps in the system's event queue only where the video driver has one to wait
// on; elsewhere (the offscreen and dummy drivers) it wakes every millisecond to look.
bool DriverWaits() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  for (const char* waits : {"x11", "wayland", "windows", "cocoa"}) {
    if (std::strcmp(driver, waits) == 0) return true;
  }
  return false;
}

void WaitInSDL(DWORD milliseconds) {
  if (gWakeEvent == 0) gWakeEvent = SDL_RegisterEvents(1);
  // The flag is raised before the queue check under the lock. A post is then either seen by the
  // check or sees the flag and pushes a wake event.
  gWaiting = true;
  {
    // A post from another thread that came before the flag was up did not wake SDL.
    Desktop& d = desktop();
    std::lock_guard<std::mutex> guard(d.queueLock);
    if (!d.queue.empty() || d.quitPosted) {
      gWaiting = false;
      return;
    }
  }
  if (milliseconds == INFINITE) {
    SDL_WaitEvent(nullptr);
  } else {
    // SDL takes an int timeout, so the wait is clamped to 0x7FFFFFFF.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
  }
  gWaiting = false;
}

// Sleeps on our own queue until a post, the deadline or, between slices, an event in SDL's queue.
void WaitOnQueue(DWORD milliseconds, bool lookAtSDL) {
  using Clock = std::chrono::steady_clock;
  // With SDL running, the wait comes in 10 ms slices with an SDL check between them; a 25 ms wait
  // is 10, 10, then 5.
  constexpr auto kSlice = std::chrono::milliseconds(10);
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  Desktop& d = desktop();
  std::unique_lock<std::mutex> guard(d.queueLock);
  const auto ready = [&] { return !d.queue.empty() || d.quitPosted; };
  for (;;) {
    if (ready()) return;
    if (milliseconds != INFINITE && Clock::now() >= deadline) return;
    if (!lookAtSDL) {
      if (milliseconds == INFINITE) {
        gQueueChanged.wait(guard, ready);
      } else {
        gQueueChanged.wait_until(guard, deadline, ready);
      }
      return;
    }
    auto until = Clock::now() + kSlice;
    if (milliseconds != INFINITE) until = std::min(until, deadline);
    if (gQueueChanged.wait_until(guard, until, ready)) return;
    // The queue lock is released while SDL is pumped, so posts from other threads are not blocked
    // meanwhile.
    guard.unlock();
    const bool events = SDLHasEvents();
    guard.lock();
    if (events) return;
  }
}

void DefaultIdleWait(DWORD milliseconds) {
  // A wait without end comes back now and then, so that the queue notices raise requests of
  // another copy of the program (its callers wait again).
  if (milliseconds == INFINITE) milliseconds = 250;
  const bool sdl = SDL_WasInit(SDL_INIT_EVENTS) != 0;
  if (sdl && DriverWaits()) {
    WaitInSDL(milliseconds);
  } else {
    WaitOnQueue(milliseconds, sdl);
  }
}

// The wait used by GetMessageA and MsgWaitForMultipleObjects; PlatformSetIdleWait replaces it.
PlatformIdleWait gIdleWait = DefaultIdleWait;

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  // A window of -1 picks only messages with no window. Null picks all messages, and any other
  // handle picks that window and its descendants. A range of 0 to 0 means every message.
  if (window == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd != nullptr) return false;
  } else if (window != nullptr && m.hwnd != window && !IsChild(window, m.hwnd)) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// The first window in z-order (parents before their children) that waits for a repaint.
HWND FindPaint(const std::vector<HWND>& list, HWND filter) {
  for (HWND h : list) {
    Window* w = Find(h);
    // An invisible window hides its whole subtree from painting.
    if (w == nullptr || !(w->style & WS_VISIBLE)) continue;
    if (w->needsPaint && (filter == nullptr || filter == h || IsChild(filter, h))) return h;
    if (HWND inner = FindPaint(w->children, filter)) return inner;
  }
  return nullptr;
}

bool InputWaiting() {
  Desktop& d = desktop();
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    if (!d.queue.empty() || d.quitPosted) return true;
  }
  // SDL events that are not yet translated also count as waiting input.
  return SDLHasEvents() || FindPaint(d.topLevels, nullptr) != nullptr;
}

// Keeps the message for TranslateMessage and its time and position for GetMessageTime and
// GetMessagePos, the position packed as two 16-bit words.
void Retrieved(const QueuedMessage& q) {
  Desktop& d = desktop();
  d.lastRetrieved = q;
  d.messageTime = static_cast<LONG>(q.msg.time);
  d.messagePos = MAKELONG(static_cast<WORD>(q.msg.pt.x), static_cast<WORD>(q.msg.pt.y));
}

}  // namespace

namespace winlayer {

void Enqueue(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, std::string chars) {
  Desktop& d = desktop();
  QueuedMessage q;
  q.msg.hwnd = window;
  q.msg.message = msg;
  q.msg.wParam = wParam;
  q.msg.lParam = lParam;
  q.msg.time = Now();
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    // The serial is taken under the lock, so serial order matches queue order; TranslateText
    // relies on this through lastKeyDownSerial.
    q.serial = d.nextSerial++;
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) d.lastKeyDownSerial = q.serial;
    q.chars = std::move(chars);
    d.queue.push_back(std::move(q));
  }
  gQueueChanged.notify_all();
  if (gWaiting && SDL_WasInit(SDL_INIT_EVENTS)) {
    // Wakes a wait on SDL's queue from another thread.
    if (gWakeEvent != 0 && gWakeEvent != static_cast<Uint32>(-1)) {
      SDL_Event wake{};
      wake.type = gWakeEvent;
      SDL_PushEvent(&wake);
    }
  }
}

}  // namespace winlayer

PlatformIdleWait PlatformSetIdleWait(PlatformIdleWait wait) {
  // Returns null when the default wait was in place; passing null puts the default back.
  PlatformIdleWait old = gIdleWait == DefaultIdleWait ? nullptr : gIdleWait;
  gIdleWait = wait != nullptr ? wait : DefaultIdleWait;
  return old;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  Desktop& d = desktop();
  if (msg == nullptr) return FALSE;
  // Raise requests and SDL events are brought in before the queue is read.
  NoticeRaiseRequests();
  TranslatePendingEvents();
  QueuedMessage found;
  bool have = false;
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    for (auto it = d.queue.begin(); it != d.queue.end();) {
      // Messages for destroyed windows are dropped only as far as the scan gets.
      if (it->msg.hwnd != nullptr && Find(it->msg.hwnd) == nullptr) {
        it = d.queue.erase(it);  // its window is gone
        continue;
      }
      if (Matches(it->msg, window, first, last)) {
        found = *it;
        have = true;
        if (remove & PM_REMOVE) d.queue.erase(it);
        break;
      }
      ++it;
    }
    // WM_QUIT comes only when no posted message matches. A peek without PM_REMOVE leaves the quit
    // pending.
    if (!have && d.quitPosted) {
      found = QueuedMessage{};
      found.msg.message = WM_QUIT;
      found.msg.wParam = static_cast<WPARAM>(d.quitCode);
      found.msg.time = Now();
      have = true;
      if (remove & PM_REMOVE) d.quitPosted = false;
    }
  }
  if (!have) {
    // WM_PAINT is made up on the spot and never queued. It is not offered for the -1 filter or for
    // ranges without WM_PAINT.
    HWND paint = FindPaint(d.topLevels, window == reinterpret_cast<HWND>(-1) ? nullptr : window);
    if (paint == nullptr || window == reinterpret_cast<HWND>(-1) ||
        !((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last)))
      return FALSE;
    found = QueuedMessage{};
    found.msg.hwnd = paint;
    found.msg.message = WM_PAINT;
    found.msg.time = Now();
    have = true;
  }
  *msg = found.msg;
  if (remove & PM_REMOVE) {
    Retrieved(found);
    // The window under the pointer chooses the cursor before it sees the mouse message.
    if (IsMouseMessage(found.msg.message) && found.msg.message != WM_MOUSEWHEEL && d.capture == nullptr &&
        Find(found.msg.hwnd) != nullptr) {
      // The hit-test code is always HTCLIENT. The message is skipped under capture and for the
      // wheel.
      SendMessageA(found.msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(found.msg.hwnd),
                   MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(found.msg.message)));
    }
  }
  return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  if (msg == nullptr) return -1;
  if (window != nullptr && window != reinterpret_cast<HWND>(-1) && Find(window) == nullptr) return -1;
  while (!PeekMessageA(msg, window, first, last, PM_REMOVE)) gIdleWait(INFINITE);
  return msg->message != WM_QUIT;
}

BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr) {
    Desktop& d = desktop();
    std::lock_guard<std::mutex> guard(d.queueLock);
    // A null window posts a thread message. Any other handle must be in the live set, which is
    // checked under the lock because posts may come from other threads.
    if (d.live.count(window) == 0) return FALSE;
  }
  Enqueue(window, msg, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  // Calls the window procedure directly on the calling thread; a missing window or procedure gives
  // 0.
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(window, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  Desktop& d = desktop();
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    // Only a flag and a code are kept, so several calls give one WM_QUIT with the last code.
    d.quitPosted = true;
    d.quitCode = exitCode;
  }
  gQueueChanged.notify_all();
}

BOOL TranslateMessage(const MSG* msg) {
  Desktop& d = desktop();
  if (msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    // TRUE is returned for key-ups and key-downs and FALSE for everything else.
    return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
  }
  const MSG& last = d.lastRetrieved.msg;
  // Characters attached by TranslateText are used only when the message equals the last one
  // retrieved in window, type, wParam, lParam and time.
  std::string chars;
  if (last.hwnd == msg->hwnd && last.message == msg->message && last.wParam == msg->wParam &&
      last.lParam == msg->lParam && last.time == msg->time)
    chars = d.lastRetrieved.chars;
  if (chars.empty()) {
    // Keys that type a control character (no text event comes for them).
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000);
    switch (msg->wParam) {
      case VK_BACK: chars = "\x08"; break;
      case VK_TAB: chars = "\x09"; break;
      case VK_RETURN: chars = "\x0D"; break;
      case VK_ESCAPE: chars = "\x1B"; break;
      default:
        // Ctrl with a letter gives codes 1 to 26; Ctrl+C gives 3.
        if (control && msg->wParam >= 'A' && msg->wParam <= 'Z')
          chars = std::string(1, static_cast<char>(msg->wParam - 'A' + 1));
        break;
    }
  }
  if (chars.empty()) return TRUE;
  const UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    // Posted ahead of the input still waiting, as Windows does.
    auto at = d.queue.begin();
    for (char c : chars) {
      QueuedMessage q;
      q.msg.hwnd = msg->hwnd;
      q.msg.message = charMsg;
      q.msg.wParam = static_cast<unsigned char>(c);
      q.msg.lParam = msg->lParam;
      q.msg.time = msg->time;
      q.msg.pt = msg->pt;
      q.serial = d.nextSerial++;
      // Each insert moves past the character just added, so "ab" is placed as 'a' then 'b' at the
      // front.
      at = d.queue.insert(at, q) + 1;
    }
  }
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // Thread messages have no window procedure and give 0.
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Translates and dispatches any message for the dialog or its descendants and then returns TRUE,
// so the caller must not dispatch it again.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (msg == nullptr || Find(dialog) == nullptr) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

int TranslateAcceleratorA(HWND, HACCEL table, LPMSG) {
  // No accelerator table can be loaded (the program carries no resources).
  (void)table;
  // Returning 0 tells the caller to translate and dispatch the message itself.
  return 0;
}

LONG GetMessageTime() { return desktop().messageTime; }
DWORD GetMessagePos() { return desktop().messagePos; }

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
  // Only a wait for messages alone (count 0) is supported. It checks, waits once, then checks
  // again, so with INFINITE and the default wait it can return WAIT_TIMEOUT after about 250 ms.
  if (count != 0) return WAIT_FAILED;
  if (InputWaiting()) return WAIT_OBJECT_0;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  gIdleWait(milliseconds);
  return InputWaiting() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Fixed base units of 8 wide and 16 high.
LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(8, 16)); }
