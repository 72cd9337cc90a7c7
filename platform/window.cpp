/*
 * Runs a Win32-style window manager on SDL. Every window is a record in the one Desktop returned
 * by desktop(), keyed by a made-up handle, and only top-level windows own an SDL window, which
 * their children draw into. Messages reach a window's procedure through SendMessageA, and a
 * procedure may destroy its own window, so steps after a Send look the handle up again with Find
 * before touching the record. Each window keeps its outer rectangle, relative to the parent's
 * client area for a child, and client origin and size are derived from it through Insets.
 * Activation, focus and capture are single handles in the Desktop, cleared as windows go.
 */
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sdl_bridge.h"
#include "platform/window_internal.h"

namespace winlayer {

// A function-local static: the Desktop is built at first use and shared by every call in the
// process.
Desktop& desktop() {
  static Desktop d;
  return d;
}

// Null and the handles of destroyed windows both give null, so calling Find again after a Send
// tells whether the window survived.
Window* Find(HWND handle) {
  if (handle == nullptr) return nullptr;
  auto& windows = desktop().windows;
  auto it = windows.find(handle);
  return it == windows.end() ? nullptr : it->second.get();
}

// Milliseconds as a DWORD, so the value wraps at 32 bits.
DWORD Now() { return timeGetTime(); }

// Frame width comes from the first frame style found (thick, then dialog, then plain border) and
// is the same on all four sides; a full caption, and a menu when asked, add to the top only.
// Example: WS_THICKFRAME with WS_CAPTION gives 4 on the left, right and bottom and 4 + 19 = 23 on
// top.
RECT Insets(DWORD style, bool menu) {
  RECT in{0, 0, 0, 0};
  int fx = 0, fy = 0;
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if (style & WS_DLGFRAME) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  in.left = in.right = fx;
  in.top = in.bottom = fy;
  // Every bit of WS_CAPTION must be set for the caption height to count.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (menu) in.top += GetSystemMetrics(SM_CYMENU);
  return in;
}

// Screen position of the client area's top-left corner: the outer rect plus the frame insets, plus
// the parent's client origin for a child, found recursively up the chain. A child whose parent is
// gone is placed as if it were top-level.
POINT ClientOrigin(const Window& w) {
  const RECT in = Insets(w.style, false);
  POINT p{w.rect.left + in.left, w.rect.top + in.top};
  if (w.style & WS_CHILD) {
    if (const Window* parent = Find(w.parent)) {
      const POINT o = ClientOrigin(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

// Walks up the parents while WS_CHILD is set; gives null if a parent in the chain is no longer
// known.
Window* TopLevelOf(Window* w) {
  while (w != nullptr && (w->style & WS_CHILD)) w = Find(w->parent);
  return w;
}

namespace {

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Outer size minus insets, clamped at 0, so a window smaller than its own frame has an empty
// client area.
RECT ClientRectIn(const Window& w) {  // in the window's own client coordinates
  const RECT in = Insets(w.style, false);
  const LONG width = std::max<LONG>(0, (w.rect.right - w.rect.left) - in.left - in.right);
  const LONG height = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - in.top - in.bottom);
  return RECT{0, 0, width, height};
}

// Class and property names are compared case-insensitively by keying maps on this lowered copy;
// null becomes the empty string.
std::string Lower(const char* s) {
  std::string out = s != nullptr ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Z-order lists, front first. A child's siblings are its parent's children; a top-level window, or
// a child whose parent is gone, uses the desktop's topLevels.
std::vector<HWND>& SiblingsOf(const Window& w) {
  if (w.style & WS_CHILD) {
    if (Window* parent = Find(w.parent)) return parent->children;
  }
  return desktop().topLevels;
}

// Moves the handle to the front, inserting it if absent, so the list never holds it twice.
void RaiseInSiblings(Window& w) {
  auto& list = SiblingsOf(w);
  auto it = std::find(list.begin(), list.end(), w.handle);
  if (it != list.end()) list.erase(it);
  list.insert(list.begin(), w.handle);
}

LRESULT Send(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(handle, msg, wParam, lParam);
}

// Moves the SDL window to match the window's rectangle.
void SyncSDLGeometry(const Window& w) {
  // Children have no SDL window of their own, so only top-level windows move. The SDL window sits
  // at the client origin and takes the client size, kept at least 1 by 1.
  if (w.sdl == nullptr) return;
  const POINT o = ClientOrigin(w);
  const RECT c = ClientRectIn(w);
  SDL_SetWindowPosition(w.sdl, o.x, o.y);
  SDL_SetWindowSize(w.sdl, std::max<LONG>(1, c.right), std::max<LONG>(1, c.bottom));
}

// WM_SIZE carries the min/max state and the client size. WM_MOVE carries the client origin,
// relative to the parent's client area for a child and in screen coordinates otherwise. MAKELPARAM
// cuts both values to 16 bits.
void SendMoveAndSize(HWND handle, bool moved, bool sized) {
  Window* w = Find(handle);
  if (w == nullptr) return;
  const RECT c = ClientRectIn(*w);
  POINT o = ClientOrigin(*w);
  if (Window* parent = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
    const POINT po = ClientOrigin(*parent);
    o.x -= po.x;
    o.y -= po.y;
  }
  const WPARAM kind =
      (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  if (sized) Send(handle, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  if (moved) Send(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
}

// normalRect follows the new rect only while the window is neither minimised nor maximised, so a
// restore brings back the last ordinary rect. A repaint and WM_SIZE or WM_MOVE go out only for
// what changed: a pure move sends WM_MOVE alone.
void SetRect(HWND handle, const RECT& r, bool sync) {
  Window* w = Find(handle);
  if (w == nullptr) return;
  const bool moved = r.left != w->rect.left || r.top != w->rect.top;
  const bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                     (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = r;
  if (sync) SyncSDLGeometry(*w);
  if (moved || sized) {
    InvalidateRect(handle, nullptr, TRUE);
    SendMoveAndSize(handle, moved, sized);
  }
}

// Foreign handles are the ones FindWindowA makes up for another process's windows; the foreign map
// runs from lowered class name to handle.
bool IsForeign(HWND handle) {
  if (handle == nullptr) return false;
  for (const auto& entry : desktop().foreign) {
    if (entry.second == handle) return true;
  }
  return false;
}

// The real SDL minimise, maximise and restore calls, used unless PlatformSetWindowStateCalls has
// installed others.
constexpr PlatformWindowStateCalls kSdlStateCalls = {SDL_MinimizeWindow, SDL_MaximizeWindow, SDL_RestoreWindow};

const PlatformWindowStateCalls& StateCalls() {
  const PlatformWindowStateCalls* calls = desktop().stateCalls;
  return calls != nullptr ? *calls : kSdlStateCalls;
}

// Another process's window cannot be raised from here: that process is asked to raise it.
BOOL RaiseForeign(HWND handle) {
  if (handle == nullptr) return FALSE;
  for (const auto& entry : desktop().foreign) {
    if (entry.second == handle) {
      // The request is made by the lowered class name, the key the foreign handle is stored under.
      PlatformRequestRaise(entry.first.c_str());
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// Finds the deepest visible child under a screen point. The point is turned into this window's
// client coordinates, children are tried front to back, and a hit recurses. A hit on a child's
// frame but outside its client area gives the child itself, a point in the client area over no
// child gives top, and a point outside the client area gives null.
HWND ChildAt(HWND top, POINT screen) {
  Window* w = Find(top);
  if (w == nullptr) return nullptr;
  const POINT o = ClientOrigin(*w);
  const POINT local{screen.x - o.x, screen.y - o.y};
  if (!Contains(ClientRectIn(*w), local)) return nullptr;
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (c == nullptr || !(c->style & WS_VISIBLE)) continue;
    if (Contains(c->rect, local)) {
      if (HWND deeper = ChildAt(child, screen)) return deeper;
      return child;  // over the child's frame
    }
  }
  return top;
}

// Activation lands on a top-level window: a child's handle is replaced by its top-level ancestor,
// and an unknown handle passes unchanged. The old window gets WM_NCACTIVATE and
// WM_ACTIVATE(WA_INACTIVE) first. Then every top-level window gets WM_ACTIVATEAPP, but only when
// the application as a whole gains or loses activation. The new window gets WM_NCACTIVATE and
// WM_ACTIVATE(WA_ACTIVE) last.
void Activate(HWND handle) {
  Desktop& d = desktop();
  Window* w = Find(handle);
  if (w != nullptr) {
    w = TopLevelOf(w);
    handle = w != nullptr ? w->handle : nullptr;
  }
  if (handle == d.active) return;
  const HWND old = d.active;
  if (old != nullptr && Find(old) != nullptr) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handle));
  }
  if ((old == nullptr) != (handle == nullptr)) {
    // The application as a whole changes between foreground and background.
    const std::vector<HWND> tops = d.topLevels;
    for (HWND top : tops) {
      if (Find(top) != nullptr) Send(top, WM_ACTIVATEAPP, handle != nullptr, 0);
    }
  }
  d.active = handle;
  // Deactivating the application also drops keyboard focus.
  if (handle == nullptr) {
    d.focus = nullptr;
    return;
  }
  if (Find(handle) != nullptr) {
    Send(handle, WM_NCACTIVATE, TRUE, 0);
    Send(handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
}

// Polled. A top-level window that announced its class (classLock not negative) and has a pending
// raise request is restored if it is minimised, and is otherwise brought to the front.
void NoticeRaiseRequests() {
  // A file test per announced window, a few times a second at most, on the platform's clock (the
  // test clock where one is set). A clock set back starts the count again.
  static DWORD last = 0;
  // With looked still false, the first call goes through whatever the clock reads.
  static bool looked = false;
  const DWORD now = Now();
  // The unsigned difference is cast to signed, so throttling survives a wrap of the 32-bit
  // counter: last = 0xFFFFFFF0 and now = 0x10 give since = 32.
  const int32_t since = static_cast<int32_t>(now - last);
  if (looked && since >= 0 && since < 100) return;
  looked = true;
  last = now;
  const std::vector<HWND> tops = desktop().topLevels;
  for (HWND top : tops) {
    Window* w = Find(top);
    if (w == nullptr || w->classLock < 0 || !PlatformTakeRaiseRequest(w->className.c_str())) continue;
    if (w->style & WS_MINIMIZE) {
      ShowWindow(top, SW_RESTORE);
    } else {
      SetForegroundWindow(top);
    }
  }
}

}  // namespace winlayer

using namespace winlayer;

// ---------------------------------------------------------------------------------------------
// Classes.

namespace {

// The built-in STATIC class behaves exactly like the default procedure.
LRESULT StaticControlProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// Looks the class up by lowered name. STATIC is added the first time it is looked up, so it exists
// without RegisterClassA; after that, registering "static" in any letter case fails as a
// duplicate.
const WindowClass* FindClass(const char* name) {
  auto& classes = desktop().classes;
  const std::string key = Lower(name);
  auto it = classes.find(key);
  if (it != classes.end()) return &it->second;
  if (key == "static") {
    WindowClass stat;
    stat.name = "STATIC";
    stat.proc = StaticControlProc;
    return &(classes[key] = stat);
  }
  return nullptr;
}

}  // namespace

// Answers 0 for a null class, a missing or empty name, a missing procedure, or a name already
// registered in any letter case.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == '\0' ||
      wc->lpfnWndProc == nullptr)
    return 0;
  auto& classes = desktop().classes;
  const std::string key = Lower(wc->lpszClassName);
  if (classes.count(key) != 0) return 0;
  WindowClass c;
  c.name = wc->lpszClassName;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  c.menuName = wc->lpszMenuName != nullptr ? wc->lpszMenuName : "";
  classes[key] = c;
  // The atom is 0xC000 plus the class count cut to 14 bits, so it is never 0; the third class
  // gives 0xC003. The atom is not stored with the class.
  return static_cast<ATOM>(0xC000 + (classes.size() & 0x3FFF));
}

// Refused while any window still in the map uses the class, one being destroyed included; names
// are compared case-insensitively.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  const std::string key = Lower(className);
  for (auto& entry : desktop().windows) {
    if (Lower(entry.second->className.c_str()) == key) return FALSE;  // still in use
  }
  return desktop().classes.erase(key) != 0;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
  const WindowClass* c = FindClass(className);
  if (c == nullptr || wc == nullptr) return FALSE;
  // Fields that WindowClass does not keep stay zero; an empty menu name comes back as null.
  std::memset(wc, 0, sizeof(*wc));
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszClassName = c->name.c_str();
  wc->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
  return TRUE;
}

int GetClassNameA(HWND window, LPSTR buffer, int size) {
  Window* w = Find(window);
  if (w == nullptr || buffer == nullptr || size <= 0) return 0;
  // Copies at most size - 1 bytes and always writes the NUL; the count excludes the NUL, so a
  // truncated name gives size - 1.
  const int n = std::min<int>(size - 1, static_cast<int>(w->className.size()));
  std::memcpy(buffer, w->className.data(), n);
  buffer[n] = '\0';
  return n;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction.

namespace {
void Destroy(HWND handle, bool sendDestroy);
}  // namespace

// Steps run in this order: class and parent checks; the record and, for a top-level window, its
// SDL window; entry in windows, live and the z-order list; then WM_GETMINMAXINFO, WM_NCCREATE,
// WM_CREATE, the first WM_SIZE and WM_MOVE, and last ShowWindow when WS_VISIBLE was asked. The
// window's procedure may destroy it at any send, so each send is followed by Find, and the call
// answers null if the window is gone.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  Desktop& d = desktop();
  const WindowClass* cls = FindClass(className);
  if (cls == nullptr) return nullptr;
  // A child needs a living parent; a top-level window may name an owner, which must be living too.
  if ((style & WS_CHILD) && Find(parent) == nullptr) return nullptr;
  if (parent != nullptr && Find(parent) == nullptr) return nullptr;

  auto w = std::make_unique<Window>();
  // Handles come from a Desktop counter that only grows, by 0x10 a step; the made-up foreign
  // handles share it.
  w->handle = reinterpret_cast<HWND>(d.nextHandle);
  d.nextHandle += 0x10;
  w->className = cls->name;
  w->classStyle = cls->style;
  w->proc = cls->proc;
  w->instance = instance;
  w->text = title != nullptr ? title : "";
  w->style = style & ~WS_VISIBLE;  // visible once created, below
  w->exStyle = exStyle;
  w->parent = parent;
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->normalRect = w->rect;
  // For a child, the menu argument carries its control id; a top-level window's id is 0.
  w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  w->dc.window = w->handle;
  const HWND handle = w->handle;

  if (!(style & WS_CHILD)) {
    // Only top-level windows get an SDL window. It is created hidden at the client origin with the
    // client size, borderless unless the full caption is asked for, and resizable with a thick
    // frame.
    if (!PlatformInitVideo()) return nullptr;
    const RECT in = Insets(style, false);
    const int cw = std::max<int>(1, width - in.left - in.right);
    const int ch = std::max<int>(1, height - in.top - in.bottom);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    w->sdl = SDL_CreateWindow(w->text.c_str(), x + in.left, y + in.top, cw, ch, flags);
    // Failing here returns before the window is entered anywhere, so nothing needs undoing.
    if (w->sdl == nullptr) return nullptr;
    PlatformBindSDLWindow(handle, w->sdl);
    // The returned lock is what NoticeRaiseRequests tests (negative means none) and what Destroy
    // withdraws.
    w->classLock = PlatformAnnounceWindowClass(w->className.c_str());
  } else {
    // A child draws into its top-level ancestor's SDL window.
    PlatformBindSDLWindow(handle, TopLevelOf(Find(parent))->sdl);
  }

  Window* raw = w.get();
  d.windows[handle] = std::move(w);
  {
    // live is changed only under queueLock.
    std::lock_guard<std::mutex> guard(d.queueLock);
    d.live.insert(handle);
  }
  // A new window goes to the front of its z-order list.
  if (raw->style & WS_CHILD) {
    Find(parent)->children.insert(Find(parent)->children.begin(), handle);
  } else {
    d.topLevels.insert(d.topLevels.begin(), handle);
  }

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  MINMAXINFO limits{};
  // The track size limit starts at 32768 each way before the window's procedure sees it.
  limits.ptMaxTrackSize = POINT{1 << 15, 1 << 15};
  Send(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  if (Find(handle) == nullptr) return nullptr;
  // WM_NCCREATE answering 0 aborts without WM_DESTROY; WM_CREATE answering -1 aborts after
  // WM_DESTROY has been sent.
  if (Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 || Find(handle) == nullptr) {
    Destroy(handle, false);
    return nullptr;
  }
  if (Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || Find(handle) == nullptr) {
    Destroy(handle, true);
    return nullptr;
  }
  // The first WM_SIZE and WM_MOVE go out before the window is shown.
  SendMoveAndSize(handle, true, true);
  if (Find(handle) == nullptr) return nullptr;
  if (style & WS_VISIBLE) {
    ShowWindow(handle, (style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                               : SW_SHOWNORMAL);
  }
  return Find(handle) != nullptr ? handle : nullptr;
}

namespace {

// WM_DESTROY goes to a parent before its children, top down. Each child is marked destroying
// first, so a DestroyWindow on it from a handler returns at once.
void SendDestroyTree(HWND handle) {
  Window* w = Find(handle);
  if (w == nullptr) return;
  Send(handle, WM_DESTROY, 0, 0);
  w = Find(handle);
  if (w == nullptr) return;
  // Copied, because handlers may add or remove children during the walk.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    if (Window* c = Find(child)) {
      c->destroying = true;
      SendDestroyTree(child);
    }
  }
}

void Forget(HWND handle) {  // children first, then the window itself
  Desktop& d = desktop();
  Window* w = Find(handle);
  if (w == nullptr) return;
  const std::vector<HWND> children = w->children;
  for (HWND child : children) Forget(child);
  w = Find(handle);
  if (w == nullptr) return;
  // WM_NCDESTROY reaches children before their parent, the reverse of WM_DESTROY. Only after it
  // are the sibling link, focus, capture, active state, live entry, SDL binding and, last, the
  // record itself removed.
  Send(handle, WM_NCDESTROY, 0, 0);
  w = Find(handle);
  if (w == nullptr) return;
  auto& siblings = SiblingsOf(*w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
  if (d.focus == handle) d.focus = nullptr;
  if (d.capture == handle) d.capture = nullptr;
  if (d.active == handle) d.active = nullptr;
  {
    std::lock_guard<std::mutex> guard(d.queueLock);
    d.live.erase(handle);
  }
  PlatformUnbindSDLWindow(handle);
  if (w->sdl != nullptr) {
    PlatformReleaseGLContext(w->sdl);
    SDL_DestroyWindow(w->sdl);
  }
  // Erasing destroys the record, so w is not valid after this line.
  d.windows.erase(handle);
}

// Marking the window destroying first makes re-entrant DestroyWindow calls return at once. The
// class lock is withdrawn and set to -1, so NoticeRaiseRequests skips the window from here on.
void Destroy(HWND handle, bool sendDestroy) {
  Desktop& d = desktop();
  Window* w = Find(handle);
  if (w == nullptr) return;
  w->destroying = true;
  PlatformWithdrawWindowClass(w->classLock);
  w->classLock = -1;
  // Owned pop-ups go first, as Windows does.
  std::vector<HWND> owned;
  // Top-level windows whose parent field is this window are its owned pop-ups. They are collected
  // first and destroyed afterwards, because DestroyWindow changes topLevels.
  for (HWND top : d.topLevels) {
    Window* t = Find(top);
    if (t != nullptr && t->parent == handle && !t->destroying) owned.push_back(top);
  }
  for (HWND o : owned) DestroyWindow(o);
  w = Find(handle);
  if (w == nullptr) return;
  if (w->style & WS_VISIBLE) {
    w->style &= ~WS_VISIBLE;
    if (w->sdl != nullptr) SDL_HideWindow(w->sdl);
  }
  // Capture and focus held by the window or any descendant are dropped; capture goes through
  // ReleaseCapture, so its holder gets WM_CAPTURECHANGED.
  if (d.capture != nullptr && (d.capture == handle || IsChild(handle, d.capture))) ReleaseCapture();
  if (d.focus != nullptr && (d.focus == handle || IsChild(handle, d.focus))) d.focus = nullptr;
  // Deactivation happens while the window can still take WM_ACTIVATE and WM_ACTIVATEAPP.
  if (d.active == handle) Activate(nullptr);
  if (sendDestroy) SendDestroyTree(handle);
  Forget(handle);
}

}  // namespace

// A window already being destroyed answers TRUE without a second pass.
BOOL DestroyWindow(HWND window) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  if (w->destroying) return TRUE;
  Destroy(window, true);
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

// Visible only if the window and every ancestor up to its top-level window have WS_VISIBLE; a
// child whose parent is gone counts as hidden.
BOOL IsWindowVisible(HWND window) {
  for (Window* w = Find(window); w != nullptr; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND window) {
  Window* w = Find(window);
  return w != nullptr && (w->style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND window) {
  Window* w = Find(window);
  return w != nullptr && (w->style & WS_MAXIMIZE) != 0;
}

// TRUE when parent is reached through a chain of WS_CHILD windows. A top-level window's owner does
// not count, and no window is its own child.
BOOL IsChild(HWND parent, HWND window) {
  Window* w = Find(window);
  while (w != nullptr && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  Window* w = Find(window);
  return w != nullptr ? w->parent : nullptr;
}

// GW_OWNER answers the parent field only for top-level windows, where that field holds the owner.
// Sibling relations follow the z-order list, front first, so GW_HWNDNEXT from the last sibling
// gives null.
HWND GetWindow(HWND window, UINT relation) {
  Window* w = Find(window);
  if (w == nullptr) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->parent;
  const auto& list = SiblingsOf(*w);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND window) {
  if (window == nullptr) return desktop().topLevels.empty() ? nullptr : desktop().topLevels.front();
  return GetWindow(window, GW_CHILD);
}

// Null is answered for the desktop; GetTopWindow(nullptr) reads the desktop's topLevels.
HWND GetDesktopWindow() { return nullptr; }

HWND GetLastActivePopup(HWND window) { return window; }

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (w == nullptr) return nullptr;
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (c != nullptr && c->id == id) return child;
  }
  return nullptr;
}

// Searches this process's top-level windows front to back, skipping any being destroyed; class
// names match case-insensitively and titles exactly.
HWND FindWindowA(LPCSTR className, LPCSTR title) {
  for (HWND top : desktop().topLevels) {
    Window* w = Find(top);
    if (w == nullptr || w->destroying) continue;
    if (className != nullptr && Lower(className) != Lower(w->className.c_str())) continue;
    if (title != nullptr && w->text != title) continue;
    return top;
  }
  // Another process's window matches by class alone: its title cannot be seen from here.
  if (className == nullptr || title != nullptr || !PlatformWindowClassAnnouncedElsewhere(className)) return nullptr;
  Desktop& d = desktop();
  // One made-up handle per lowered class name, created at the first match and reused after that,
  // so repeated calls give the same handle. ShowWindow, BringWindowToTop and SetForegroundWindow
  // recognise it through IsForeign and RaiseForeign.
  HWND& handle = d.foreign[Lower(className)];
  if (handle == nullptr) {
    handle = reinterpret_cast<HWND>(d.nextHandle);
    d.nextHandle += 0x10;
  }
  return handle;
}

// ---------------------------------------------------------------------------------------------
// Procedures, long values, text and properties.

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure gives 0 without calling anything.
  return proc != nullptr ? proc(window, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  Window* w = Find(window);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_ID: return w->id;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_USERDATA: return w->userData;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  Window* w = Find(window);
  if (w == nullptr) return 0;
  // The old value is read through the getter before any change, so for GWL_STYLE it is the 32-bit
  // style as GetWindowLongPtrA answers it.
  const LONG_PTR old = GetWindowLongPtrA(window, index);
  switch (index) {
    case GWL_STYLE: {
      // Visibility and the minimised/maximised state change through ShowWindow.
      const DWORD keep = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;
      // Example: a value with WS_VISIBLE set, given to a hidden window, leaves that window hidden.
      w->style = (static_cast<DWORD>(value) & ~keep) | (w->style & keep);
      break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_ID: w->id = value; break;
    case GWLP_WNDPROC:
      // A null procedure is refused with 0 and the old one stays.
      if (value == 0) return 0;
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    // GWLP_HWNDPARENT and unknown indexes change nothing and give 0.
    default: return 0;
  }
  return old;
}

LONG GetWindowLongA(HWND window, int index) {
  // A procedure does not fit in 32 bits; it goes through the ...Ptr forms only.
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) return 0;
  return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) return 0;
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (Find(window) == nullptr) return FALSE;
  // The text goes through WM_SETTEXT, so the window's procedure sees it; DefWindowProcA stores it
  // and retitles the SDL window.
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (Find(window) == nullptr || buffer == nullptr || size <= 0) return 0;
  // WM_GETTEXT gets the buffer size in wParam and answers the count copied, without the NUL.
  return static_cast<int>(Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetPropA(HWND window, LPCSTR name, HANDLE data) {
  Window* w = Find(window);
  if (w == nullptr || name == nullptr) return FALSE;
  // Names are keyed lowered, so "Name" and "NAME" are one property; setting it again replaces the
  // value.
  w->props[Lower(name)] = data;
  return TRUE;
}

HANDLE GetPropA(HWND window, LPCSTR name) {
  Window* w = Find(window);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(Lower(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND window, LPCSTR name) {
  Window* w = Find(window);
  if (w == nullptr || name == nullptr) return nullptr;
  auto it = w->props.find(Lower(name));
  if (it == w->props.end()) return nullptr;
  HANDLE data = it->second;
  w->props.erase(it);
  return data;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  // Answers whether the window was disabled before. WM_ENABLE goes out only on a real change:
  // wasDisabled equal to the new enable flag means disabled to enabled, or the reverse.
  const bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  if (enable) w->style &= ~WS_DISABLED; else w->style |= WS_DISABLED;
  if (wasDisabled == (enable != FALSE)) Send(window, WM_ENABLE, enable != FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Find(window);
  return w != nullptr && w->enabled;
}

// ---------------------------------------------------------------------------------------------
// Placement.

BOOL GetClientRect(HWND window, LPRECT rect) {
  // The answer always starts at 0,0, since it is in the window's own client coordinates.
  Window* w = Find(window);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = ClientRectIn(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  Window* w = Find(window);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = w->rect;
  // A child's rect is kept relative to its parent's client area; adding the parent's client origin
  // turns it into screen coordinates.
  if (w->style & WS_CHILD) {
    if (Window* parent = Find(w->parent)) {
      const POINT o = ClientOrigin(*parent);
      rect->left += o.x;
      rect->right += o.x;
      rect->top += o.y;
      rect->bottom += o.y;
    }
  }
  return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
  if (rect == nullptr) return FALSE;
  // Grows a client rect into an outer rect by the same insets used everywhere else: 0,0,640,480
  // with a full caption and a thick frame becomes -4,-23,644,484.
  const RECT in = Insets(style, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (Find(window) == nullptr) return FALSE;
  // Negative sizes become 0.
  SetRect(window, RECT{x, y, x + std::max(0, width), y + std::max(0, height)}, true);
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // A move keeps the current size; a new size is then measured from the new left and top.
    r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, width);
    r.bottom = r.top + std::max(0, height);
  }
  // Only HWND_TOP and HWND_TOPMOST change the z-order, both by raising within the sibling list;
  // any other insert-after handle leaves the order as it is.
  if (!(flags & SWP_NOZORDER) && (after == HWND_TOP || after == HWND_TOPMOST)) RaiseInSiblings(*w);
  SetRect(window, r, true);
  // Showing and hiding come after the move, so a window shown here appears at its new place.
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  Window* w = Find(window);
  if (w == nullptr || placement == nullptr) return FALSE;
  placement->flags = 0;
  placement->showCmd = !(w->style & WS_VISIBLE)  ? SW_HIDE
                       : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  // Minimised and maximised positions are reported as -1,-1.
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normalRect;
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  Desktop& d = desktop();
  Window* w = Find(window);
  // A handle not in the map may be a foreign one. Commands that show or restore ask the other
  // process to raise its window; the rest only report whether the handle is foreign.
  if (w == nullptr) {
    const bool raises = command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOW ||
                        command == SW_SHOWDEFAULT || command == SW_MAXIMIZE;
    return raises ? RaiseForeign(window) : IsForeign(window);
  }
  const BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  const bool top = !(w->style & WS_CHILD);
  bool activate = false;
  bool deactivate = false;
  const DWORD oldState = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
  switch (command) {
    case SW_HIDE:
      // Hiding a window that is already hidden does nothing and sends nothing.
      if (!wasVisible) return FALSE;
      Send(window, WM_SHOWWINDOW, FALSE, 0);
      // The WM_SHOWWINDOW handler may destroy the window, so it is looked up again.
      if ((w = Find(window)) == nullptr) return wasVisible;
      w->style &= ~WS_VISIBLE;
      if (w->sdl != nullptr) SDL_HideWindow(w->sdl);
      deactivate = d.active == window;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimising clears the maximised state and makes the window visible. Only SW_MINIMIZE
      // deactivates and only SW_SHOWMINIMIZED activates; SW_SHOWMINNOACTIVE does neither.
      w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE | WS_VISIBLE;
      if (w->sdl != nullptr) {
        SDL_ShowWindow(w->sdl);
        StateCalls().minimize(w->sdl);
      }
      deactivate = command == SW_MINIMIZE && d.active == window;
      activate = command == SW_SHOWMINIMIZED;
      break;
    case SW_MAXIMIZE:
      w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE | WS_VISIBLE;
      if (w->sdl != nullptr) {
        SDL_ShowWindow(w->sdl);
        StateCalls().maximize(w->sdl);
      }
      activate = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      if (!wasVisible) {
        Send(window, WM_SHOWWINDOW, TRUE, 0);
        if ((w = Find(window)) == nullptr) return wasVisible;
      }
      // SW_SHOW and SW_SHOWNA keep a minimised or maximised state; the other commands leave it and
      // put back normalRect. The rect is assigned directly rather than through SetRect, so no
      // WM_MOVE goes out, only the WM_SIZE below.
      if (command != SW_SHOW && command != SW_SHOWNA && (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        w->rect = w->normalRect;
        if (w->sdl != nullptr) StateCalls().restore(w->sdl);
      }
      w->style |= WS_VISIBLE;
      if (w->sdl != nullptr) SDL_ShowWindow(w->sdl);
      activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
      break;
    default:
      return wasVisible;
  }
  if ((w = Find(window)) == nullptr) return wasVisible;
  // WM_SIZE goes out only when the min/max state changed, with SIZE_MINIMIZED, SIZE_MAXIMIZED or
  // SIZE_RESTORED taken from the new style.
  if (oldState != (w->style & (WS_MINIMIZE | WS_MAXIMIZE))) SendMoveAndSize(window, false, true);
  if (Find(window) == nullptr) return wasVisible;
  InvalidateRect(window, nullptr, TRUE);
  // Showing or hiding a child also marks its parent for repaint.
  if (!top && (w->style & WS_CHILD)) InvalidateRect(w->parent, nullptr, TRUE);
  // Only top-level windows are raised and activated; showing a child leaves activation alone.
  if (top && activate) {
    if (w->sdl != nullptr) SDL_RaiseWindow(w->sdl);
    RaiseInSiblings(*w);
    Activate(window);
  } else if (deactivate) {
    Activate(nullptr);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND window) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  // Paints at once only if something invalidated the window since its last BeginPaint or
  // ValidateRect.
  if (w->needsPaint) Send(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL BringWindowToTop(HWND window) {
  Window* w = Find(window);
  // An unknown handle is tried as a foreign one. A child is reordered among its siblings and
  // repainted; a visible top-level window is also raised in SDL and activated, and a hidden one
  // only moves in the list.
  if (w == nullptr) return RaiseForeign(window);
  RaiseInSiblings(*w);
  if (!(w->style & WS_CHILD)) {
    if (w->sdl != nullptr && (w->style & WS_VISIBLE)) SDL_RaiseWindow(w->sdl);
    if (w->style & WS_VISIBLE) Activate(window);
  } else {
    InvalidateRect(window, nullptr, TRUE);
  }
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  // A child passes on to its top-level window; an unknown handle is tried as a foreign one.
  Window* w = TopLevelOf(Find(window));
  if (w == nullptr) return RaiseForeign(window);
  return BringWindowToTop(w->handle);
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  Window* w = Find(window);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  Window* w = Find(window);
  if (w == nullptr || point == nullptr) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// Shifts points by the offset from one client origin to the other, where null means screen
// coordinates, and answers that offset as two 16-bit halves. Example: from origin 10,20 to origin
// 4,8 adds 6,12 to each point and answers MAKELONG(6,12).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from != nullptr) {
    Window* w = Find(from);
    if (w == nullptr) return 0;
    a = ClientOrigin(*w);
  }
  if (to != nullptr) {
    Window* w = Find(to);
    if (w == nullptr) return 0;
    b = ClientOrigin(*w);
  }
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// The point is in the parent's client coordinates, as child rects are. Only direct children are
// tried, front first, and hidden or disabled ones only when the flags say so; a point in the
// client area over no child answers parent.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  Window* w = Find(parent);
  if (w == nullptr) return nullptr;
  if (!Contains(ClientRectIn(*w), point)) return nullptr;
  for (HWND child : w->children) {
    Window* c = Find(child);
    if (c == nullptr) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && !c->enabled) continue;
    if (Contains(c->rect, point)) return child;
  }
  return parent;
}

// Top-level windows are tried front to back, skipping hidden and minimised ones. The first whose
// outer rect holds the point answers its deepest child under the point, or itself when the point
// is on its frame.
HWND WindowFromPoint(POINT point) {
  for (HWND top : desktop().topLevels) {
    Window* w = Find(top);
    if (w == nullptr || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) continue;
    if (!Contains(w->rect, point)) continue;
    HWND inner = ChildAt(top, point);
    return inner != nullptr ? inner : top;
  }
  return nullptr;
}

void PlatformSetScreenSize(int width, int height) {
  desktop().screenWidth = width;
  desktop().screenHeight = height;
}

void PlatformSetDisplayModeSize(int width, int height) {
  desktop().modeWidth = width;
  desktop().modeHeight = height;
}

// Answers the previous table; null makes StateCalls fall back to the SDL calls.
const PlatformWindowStateCalls* PlatformSetWindowStateCalls(const PlatformWindowStateCalls* calls) {
  const PlatformWindowStateCalls* old = desktop().stateCalls;
  desktop().stateCalls = calls;
  return old;
}

int GetSystemMetrics(int index) {
  Desktop& d = desktop();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN: {
      // The screen is the display mode a full-screen device runs in, else the desktop.
      const bool changed = d.modeWidth > 0 && d.modeHeight > 0;
      // The display mode wins only when both of its sides are set.
      int width = changed ? d.modeWidth : d.screenWidth, height = changed ? d.modeHeight : d.screenHeight;
      // With neither size set, SDL is asked for the first display's desktop mode, and 1024x768 is
      // used if video cannot start or SDL reports nothing. The answer is not stored, so SDL is
      // asked again on every call.
      if (width <= 0 || height <= 0) {
        SDL_DisplayMode mode{};
        if (PlatformInitVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
          width = mode.w;
          height = mode.h;
        } else {
          width = 1024;
          height = 768;
        }
      }
      // The full-screen height leaves out one caption, so a 768-high screen gives 768 - 19 = 749;
      // the width is the screen's.
      if (index == SM_CYFULLSCREEN) return height - GetSystemMetrics(SM_CYCAPTION);
      return (index == SM_CXSCREEN || index == SM_CXFULLSCREEN) ? width : height;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    // Fixed metrics. Insets and HitTest build every frame from these, so changing one moves every
    // client area.
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
  }
}

BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL) {
  Window* w = Find(window);
  // Only SB_HORZ and SB_VERT index the two range slots; any other bar is refused.
  if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  w->scrollMin[bar] = minPos;
  w->scrollMax[bar] = maxPos;
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
  Window* w = Find(window);
  if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  if (minPos != nullptr) *minPos = w->scrollMin[bar];
  if (maxPos != nullptr) *maxPos = w->scrollMax[bar];
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Painting.

BOOL InvalidateRect(HWND window, const RECT*, BOOL erase) {
  // The rectangle is ignored and the whole window is marked; an erase request stays until
  // BeginPaint or ValidateRect clears it.
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  w->needsPaint = true;
  if (erase) w->needsErase = true;
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  w->needsPaint = false;
  w->needsErase = false;
  return TRUE;
}

// The flags are cleared before WM_ERASEBKGND is sent, so an invalidation made by the erase handler
// survives to the next paint. fErase is set only when an erase was due and the handler answered 0;
// rcPaint is always the whole client area.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  Window* w = Find(window);
  if (w == nullptr) return nullptr;
  const bool erase = w->needsErase;
  w->needsPaint = false;
  w->needsErase = false;
  // The DC handle is the address of the window's own dc member: the same on every call, and valid
  // only while the window exists.
  HDC dc = reinterpret_cast<HDC>(&w->dc);
  BOOL erased = FALSE;
  if (erase) erased = Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  if ((w = Find(window)) == nullptr) return nullptr;
  if (paint != nullptr) {
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = dc;
    paint->fErase = erase && !erased;
    paint->rcPaint = ClientRectIn(*w);
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

HDC GetDC(HWND window) {
  Window* w = Find(window);
  return w != nullptr ? reinterpret_cast<HDC>(&w->dc) : nullptr;
}

// Nothing is released, because each DC belongs to its window.
int ReleaseDC(HWND, HDC dc) { return dc != nullptr ? 1 : 0; }

HWND WindowFromDC(HDC dc) {
  if (dc == nullptr) return nullptr;
  // Only DCs of living windows are looked at; their storage is the window's own.
  for (auto& entry : desktop().windows) {
    // A match is found by the address of a window's dc member.
    if (reinterpret_cast<HDC>(&entry.second->dc) == dc) return entry.first;
  }
  return nullptr;
}

HGDIOBJ GetStockObject(int index) {
  // Each index from 0 to 31 gets its own address in this array, so stock handles compare apart;
  // the array is never read or written.
  static char stock[32];
  if (index < 0 || index >= 32) return nullptr;
  return &stock[index];
}

// Icons, menus and accelerator tables are not loaded; callers get null.
HICON LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }
HMENU LoadMenuA(HINSTANCE, LPCSTR) { return nullptr; }
HACCEL LoadAcceleratorsA(HINSTANCE, LPCSTR) { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Activation, focus and capture.

HWND GetActiveWindow() { return desktop().active; }
// Active and foreground windows are both read from desktop().active.
HWND GetForegroundWindow() { return desktop().active; }

HWND SetActiveWindow(HWND window) {
  const HWND old = desktop().active;
  // An unknown handle is refused with null and nothing changes; null deactivates.
  if (window != nullptr && Find(window) == nullptr) return nullptr;
  Activate(window);
  return old;
}

HWND GetFocus() { return desktop().focus; }

HWND SetFocus(HWND window) {
  Desktop& d = desktop();
  const HWND old = d.focus;
  if (window != nullptr) {
    Window* w = Find(window);
    if (w == nullptr) return nullptr;
    Window* top = TopLevelOf(w);
    // Focusing a window first activates its top-level window, and that WM_ACTIVATE may itself move
    // the focus; old was taken before this, and the focus is set here either way.
    if (top != nullptr && d.active != top->handle) Activate(top->handle);
  }
  if (old == window) return old;
  d.focus = window;
  if (old != nullptr && Find(old) != nullptr) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // WM_SETFOCUS is skipped if the WM_KILLFOCUS handler moved the focus elsewhere or destroyed the
  // window.
  if (window != nullptr && d.focus == window && Find(window) != nullptr)
    Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() { return desktop().capture; }

HWND SetCapture(HWND window) {
  Desktop& d = desktop();
  const HWND old = d.capture;
  // Capturing an unknown window changes nothing and answers the current capture.
  if (Find(window) == nullptr) return old;
  d.capture = window;
  // SDL is touched only when its video part is running.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
  if (old != nullptr && old != window && Find(old) != nullptr)
    Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  Desktop& d = desktop();
  // Always succeeds; the old holder learns through WM_CAPTURECHANGED, with 0 as the new one.
  const HWND old = d.capture;
  d.capture = nullptr;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
  if (old != nullptr && Find(old) != nullptr) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

SHORT GetKeyState(int virtualKey) {
  // keys holds one byte per virtual key, indexed by the key cut to 8 bits. Bit 7 gives the
  // answer's top bit and bit 0 its low bit, so a byte of 0x81 answers 0x8001, a negative SHORT;
  // GetAsyncKeyState keeps only the top bit.
  const uint8_t k = desktop().keys[static_cast<uint8_t>(virtualKey)];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int virtualKey) {
  const uint8_t k = desktop().keys[static_cast<uint8_t>(virtualKey)];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

// ---------------------------------------------------------------------------------------------
// The default procedure.

namespace {

// Answers HTNOWHERE outside the outer rect and HTCLIENT inside the client area. With a full
// caption, the strip of caption height just above the client area is HTCAPTION, except its
// rightmost SM_CXSIZE pixels inside the frame, which are HTCLOSE. The rest of the frame is
// HTBORDER; with an outer top of 100 and insets of 23, the caption strip is rows 104 to 122.
LRESULT HitTest(const Window& w, POINT screen) {
  RECT outer{};
  GetWindowRect(w.handle, &outer);
  if (!Contains(outer, screen)) return HTNOWHERE;
  const POINT o = ClientOrigin(w);
  if (Contains(ClientRectIn(w), POINT{screen.x - o.x, screen.y - o.y})) return HTCLIENT;
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    const RECT in = Insets(w.style, false);
    const LONG captionTop = outer.top + in.top - GetSystemMetrics(SM_CYCAPTION);
    if (screen.y >= captionTop && screen.y < outer.top + in.top) {
      const LONG closeLeft = outer.right - in.right - GetSystemMetrics(SM_CXSIZE);
      if (screen.x >= closeLeft && screen.x < outer.right - in.right) return HTCLOSE;
      return HTCAPTION;
    }
  }
  return HTBORDER;
}

}  // namespace

// Messages without a case answer 0, and a message for an unknown window does nothing.
LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (w == nullptr) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    // Closing destroys the window; a procedure that wants to keep its window must not pass
    // WM_CLOSE on to here.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      // Painting only validates: BeginPaint clears the flags and may send WM_ERASEBKGND, which
      // this procedure answers with 1.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    // The window shows an OpenGL surface; nothing is ever erased over it.
    case WM_ERASEBKGND: return 1;
    case WM_NCACTIVATE: return TRUE;
    case WM_ACTIVATE:
      // Activation gives the keyboard focus to the window itself unless it is minimised.
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(window);
      return 0;
    case WM_SETTEXT: {
      // Null text is stored as empty.
      w->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
      if (w->sdl != nullptr) SDL_SetWindowTitle(w->sdl, w->text.c_str());
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      const int size = static_cast<int>(wParam);
      if (buffer == nullptr || size <= 0) return 0;
      const int n = std::min<int>(size - 1, static_cast<int>(w->text.size()));
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = '\0';
      return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_NCHITTEST: return HitTest(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETCURSOR:
    case WM_MOUSEWHEEL:
      // A child lets its parent decide first.
      if ((w->style & WS_CHILD) && Find(w->parent) != nullptr) return Send(w->parent, msg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(window, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is the key message's Alt flag. Alt+F4 becomes SC_CLOSE, then WM_CLOSE,
      // then DestroyWindow through the cases above.
      if (wParam == VK_F1 + 3 && (lParam & (1 << 29))) {  // Alt+F4
        Send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    default: return 0;
  }
}
