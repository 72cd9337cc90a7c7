/*
 * Connects Win32 windows to Toolbox window objects through one system-window object, which holds
 * the list of TBWinXWindow wrappers, the main window, the active dialog and the single-instance
 * mutexes. Each class registered here sends its messages to StaticProc. StaticProc finds the
 * wrapper for the handle, or adopts the handle into the object being recreated, or makes a wrapper
 * from pendingHook during creation, and then calls the wrapper's hook. The default hooks forward
 * to WindowProc or DefaultDialogProc, which paint through the buffer ring and pass mouse and key
 * messages to the mouse service and the keyboard. pendingHook must be set just before
 * CreateWindowExA or DialogBoxIndirectParamA and cleared afterwards.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/mutex.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {
TBWinXSysWindow gSysWindow;
}  // namespace

// StaticProc reaches the system window only through this pointer.
TBWinXSysWindow* TBTheSysWindow = &gSysWindow;
// The mouse and sound services stay null until they are set, and the code checks each one before
// calling it.
TBWindowServices TBWindowServiceTable = {nullptr, nullptr};
bool TBPauseSound = true;

namespace {

bool IsMouseMessage(UINT msg) {
  return msg == WM_SETCURSOR || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) ||
         (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL);
}

bool IsKeyMessage(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN ||
         msg == WM_SYSKEYUP || msg == WM_SYSCHAR;
}

void ToMouse(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TBWindowServiceTable.mouseMessage != nullptr) TBWindowServiceTable.mouseMessage(window, msg, wParam, lParam);
}

void ToKeyboard(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TBTheKeyboard != nullptr) TBTheKeyboard->HandleMessage(window, msg, wParam, lParam);
}

// Every pixel buffer that targets the window lets go of it.
void DetachBuffers(TBWindow* window) {
  // FindForWindow is asked again after each release. The field is cleared directly when SetWindow
  // leaves it set, so the same buffer cannot be found twice and the loop ends.
  while (TBBuffer* buffer = TBBuffer::FindForWindow(window)) {
    buffer->SetWindow(nullptr);
    if (buffer->window == window) buffer->window = nullptr;
  }
}

// Each buffer of the ring paints what it shows in the window.
void PaintBuffers(TBWindow* window) {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint validate the update region even when no buffer paints, which stops
  // repeated WM_PAINT.
  HDC dc = BeginPaint(window->handle, &paint);
  TBBuffer* head = TBBuffer::Default();
  TBBuffer* buffer = head;
  // The walk starts at the default buffer and stops at a null link or back at the head; each
  // buffer's Slot10 decides whether the window is its target.
  do {
    buffer->Slot10(window, dc);
    buffer = buffer->next;
  } while (buffer != nullptr && buffer != head);
  EndPaint(window->handle, &paint);
}

// The window's buffer when it presents unscaled (flag 0x400 clear), else null.
TBBuffer* UnscaledBuffer(TBWindow* window) {
  TBBuffer* buffer = TBBuffer::FindForWindow(window);
  return buffer != nullptr && !(buffer->flags & TBBUF_SCALED_PRESENT) ? buffer : nullptr;
}

void ForEachChild(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, bool ncActivate) {
  // Only direct children are reached. With ncActivate each child also gets WM_NCACTIVATE, which is
  // TRUE only when wParam is exactly 1.
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageA(child, msg, wParam, lParam);
    if (ncActivate) SendMessageA(child, WM_NCACTIVATE, wParam == 1, 0);
  }
}

void Scroll(TBWindow* window, UINT msg, WPARAM wParam) {
  RECT client{};
  GetClientRect(window->handle, &client);
  const bool horizontal = msg == WM_HSCROLL;
  const int page = horizontal ? client.right : client.bottom;
  const int relative = horizontal ? 1 : 2;
  const int absolute = horizontal ? 4 : 8;
  int mode = 0, amount = 0;
  // The SB_LINELEFT codes share their values with the SB_LINEUP codes, so one switch serves both
  // bars. A line moves 16 and a page moves the client width or height, so page-down in a 480-high
  // client gives relative +480.
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: mode = relative; amount = -16; break;
    case SB_LINERIGHT: mode = relative; amount = 16; break;
    case SB_PAGELEFT: mode = relative; amount = -page; break;
    case SB_PAGERIGHT: mode = relative; amount = page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: mode = absolute; amount = HIWORD(wParam); break;
    case SB_LEFT: mode = absolute; amount = 0; break;
    case SB_RIGHT: mode = absolute; amount = 777777; break;
    // Other codes, such as SB_ENDSCROLL, scroll nothing.
    default: return;
  }
  if (horizontal) window->Scroll(mode, amount, 0); else window->Scroll(mode, 0, amount);
}

// A modal dialog's idle time is handed on to the dialog itself.
void PassIdleToDialog(HWND handle, WPARAM wParam, LPARAM lParam) {
  // lParam names the dialog that is idle. Posting only to a different window keeps a dialog's own
  // idle message from being posted back to itself.
  if (wParam == MSGF_DIALOGBOX && reinterpret_cast<HWND>(lParam) != handle)
    PostMessageA(reinterpret_cast<HWND>(lParam), WM_ENTERIDLE, 0, lParam);
}

// The class of the Toolbox's windows: every one goes through StaticProc.
bool RegisterToolboxClass(const char* className, const char* icon, const char* menu) {
  WNDCLASSA wc{};
  // CS_DBLCLKS lets through the double-click messages that the mouse range includes.
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = TBWinXSysWindow::StaticProc;
  wc.hInstance = TBInstance;
  wc.hIcon = LoadIconA(TBInstance, icon);
  wc.hCursor = nullptr;  // the cursor is the mouse driver's, set on every WM_SETCURSOR
  wc.hbrBackground = TBClassBackground;
  wc.lpszMenuName = menu;
  wc.lpszClassName = className;
  // Registration fails when the name is already registered, and callers decide whether to tolerate
  // that.
  return RegisterClassA(&wc) != 0;
}

void HookClassName(char* name, size_t size, TBWindowHook hook) {
  // The name carries the hook's address, so windows with the same hook share one class and a
  // different hook gets a new one.
  std::snprintf(name, size, "Brackwen%p", reinterpret_cast<void*>(hook));
}

}  // namespace

TBWinXSysWindow::~TBWinXSysWindow() {
  for (int i = windows.count - 1; i >= 0; --i) delete windows.data[i];
  windows.Reset();
  mutexes.Reset();
}

TBWinXWindow* TBWinXSysWindow::Lookup(HWND handle) {
  if (handle == nullptr) return nullptr;
  for (int i = 0; i < windows.count; ++i) {
    if (windows.data[i] != nullptr && windows.data[i]->handle == handle) return windows.data[i];
  }
  return nullptr;
}

// Only the list entry goes; the wrapper object is not deleted here.
void TBWinXSysWindow::Unmap(HWND handle) {
  for (int i = 0; i < windows.count; ++i) {
    if (windows.data[i] != nullptr && windows.data[i]->handle == handle) {
      windows.Remove(i);
      return;
    }
  }
}

TBWindow* TBWinXSysWindow::Create(const char* title, TBWindowHook hook, DWORD style, int x, int y, int width,
                                  int height) {
  // The first window becomes the program's one parent, and any later one is created as its child.
  if (mainWindow != nullptr) return CreateChild(title, hook, style, x, y, width, height);
  return CreateParent(title, hook, style, x, y, width, height);
}

TBWinXWindow* TBWinXSysWindow::CreateParent(const char* title, TBWindowHook hook, DWORD style, int x, int y,
                                            int width, int height) {
  // A failed registration is tolerated only after an earlier success, as when a later parent
  // reuses a name already registered.
  static bool registeredOnce = false;
  if (mainWindow != nullptr) {
    TBErrorMessage("TBWinXSysWindow::CreateParent: Only one parent window can be created!");
    return nullptr;
  }
  if (hook == nullptr) hook = DefaultWindowHook;
  style &= 0xF9FFFFFFu;
  if (style == 0) style = 0x10FF0000u;
  // The maximise and minimise bits become the show command used when the window is first shown.
  if (style & WS_MAXIMIZE) TBShowCommand = SW_SHOWMAXIMIZED;
  if (style & WS_MINIMIZE) TBShowCommand = SW_MINIMIZE;
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

  // Width and height name the client area, with 0 meaning the screen size. Frames, caption and
  // menu are added to reach the outer size, while above and side collect how far the client area
  // sits from the window's corner.
  if (width == 0) width = GetSystemMetrics(SM_CXSCREEN);
  if (height == 0) height = GetSystemMetrics(SM_CYSCREEN);
  int above = 0, side = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) above += GetSystemMetrics(SM_CYCAPTION);
  if (style & WS_THICKFRAME) {
    side = GetSystemMetrics(SM_CXFRAME);
    above += GetSystemMetrics(SM_CYFRAME);
    width += 2 * GetSystemMetrics(SM_CXFRAME);
    height += 2 * GetSystemMetrics(SM_CYFRAME);
  } else if (style & WS_DLGFRAME) {
    side = GetSystemMetrics(SM_CXDLGFRAME);
    above += GetSystemMetrics(SM_CYDLGFRAME);
    width += 2 * GetSystemMetrics(SM_CXDLGFRAME);
    height += 2 * GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    side = GetSystemMetrics(SM_CXBORDER);
    above += GetSystemMetrics(SM_CYBORDER);
    width += 2 * GetSystemMetrics(SM_CXBORDER);
    height += 2 * GetSystemMetrics(SM_CYBORDER);
  }
  if ((style & WS_CAPTION) == WS_CAPTION) height += GetSystemMetrics(SM_CYCAPTION);
  HMENU menu = LoadMenuA(TBInstance, "ProgramMenu");
  if (menu != nullptr) {
    above += GetSystemMetrics(SM_CYMENU);
    height += GetSystemMetrics(SM_CYMENU);
  }
  // x and y place the client area.
  if (x != TBWINDOW_CENTRE) x -= side;
  // A thick frame of 4, a caption of 19 and no menu turn a 640×480 client into a 648×507 window,
  // with side 4 and above 23, so x = 100, y = 100 become 96 and 77.
  if (y != TBWINDOW_CENTRE) y -= above;
  // Centring uses the outer size, so the whole window sits in the middle of the screen.
  if (x == TBWINDOW_CENTRE) x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  if (y == TBWINDOW_CENTRE) y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;

  char className[300];
  // The single-instance name, when set, becomes the class name once and is then cleared, so a
  // later copy's FindWindowA on that name finds this window.
  if (classNameOverride[0] != '\0') {
    TBStrNCpy(className, classNameOverride, sizeof(className) - 1);
    className[sizeof(className) - 1] = '\0';
    classNameOverride[0] = '\0';
  } else {
    HookClassName(className, sizeof(className), hook);
  }
  if (!RegisterToolboxClass(className, "ProgramIcon", "ProgramMenu") && !registeredOnce) return nullptr;
  registeredOnce = true;

  // StaticProc wraps the new handle with this hook on its first message inside CreateWindowExA;
  // the hook is cleared afterwards in case no message arrived.
  pendingHook = hook;
  HWND handle = CreateWindowExA(0, className, title != nullptr ? title : "", style, x, y, width, height, nullptr,
                                menu, TBInstance, nullptr);
  pendingHook = nullptr;
  // Once the window exists, the mutexes are released and closed, and a later copy recognises this
  // one by its window instead.
  for (int i = 0; i < mutexes.count; ++i) {
    ReleaseMutex(mutexes.data[i]);
    CloseHandle(mutexes.data[i]);
  }
  mutexes.Clear();
  // A wrapper exists only if StaticProc saw a message for the handle, so null here means creation
  // failed.
  mainWindow = Lookup(handle);
  if (mainWindow == nullptr) return nullptr;
  HACCEL accelerators = LoadAcceleratorsA(TBInstance, "ProgramMenu");
  // The table is kept for Dispatch in the message pump, which translates accelerators against the
  // main window.
  if (accelerators != nullptr) TBAccelerators = accelerators;
  SetScrollRange(handle, SB_HORZ, 0, 0, FALSE);
  SetScrollRange(handle, SB_VERT, 0, 0, FALSE);
  ShowWindow(handle, TBShowCommand);
  return mainWindow;
}

TBWinXWindow* TBWinXSysWindow::CreateChild(const char* title, TBWindowHook hook, DWORD style, int x, int y,
                                           int width, int height) {
  if (mainWindow == nullptr) return nullptr;
  const bool defaulted = (style & 0x39FFFFFFu) == 0;
  // A style with none of the kept bits counts as defaulted and is shown as well.
  const bool visible = (style & WS_VISIBLE) != 0 || defaulted;
  const bool popup = (style & WS_POPUP) != 0;
  style &= 0x39FFFFFFu;
  if (style == 0) style = 0x10C80000u;
  style |= popup ? 0x86000000u : 0x46000000u;

  RECT client{};
  GetClientRect(mainWindow->handle, &client);
  // A popup is placed in screen coordinates, so the main window's client rectangle is moved to the
  // screen; a child keeps client coordinates.
  if (popup) {
    POINT corner{client.left, client.top};
    ClientToScreen(mainWindow->handle, &corner);
    client.right += corner.x - client.left;
    client.bottom += corner.y - client.top;
    client.left = corner.x;
    client.top = corner.y;
  }
  // Centring a 200-wide window in a 640-wide client at left 0 gives x = 220.
  if (x == TBWINDOW_CENTRE) x = (client.right - client.left - width) / 2 + client.left;
  if (y == TBWINDOW_CENTRE) y = (client.bottom - client.top - height) / 2 + client.top;
  RECT r{x, y, x + width, y + height};
  // x, y, width and height name the client area, and AdjustWindowRect grows them to the outer
  // rectangle.
  AdjustWindowRect(&r, style, FALSE);

  if (hook == nullptr) hook = DefaultWindowHook;
  char className[64];
  HookClassName(className, sizeof(className), hook);
  // The result is ignored because the class for this hook may already exist.
  RegisterToolboxClass(className, "ChildIcon", nullptr);

  pendingHook = hook;
  // The window is created hidden, given the active caption and raised, and then shown if it was
  // asked to be visible.
  HWND handle = CreateWindowExA(0, className, title != nullptr ? title : "", style & ~WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, mainWindow->handle, nullptr, TBInstance,
                                nullptr);
  pendingHook = nullptr;
  TBWinXWindow* window = Lookup(handle);
  if (window == nullptr) return nullptr;
  SetScrollRange(handle, SB_HORZ, 0, 0, FALSE);
  SetScrollRange(handle, SB_VERT, 0, 0, FALSE);
  SendMessageA(handle, WM_NCACTIVATE, TRUE, 0);
  BringWindowToTop(handle);
  if (visible) ShowWindow(handle, SW_SHOWNORMAL);
  return window;
}

void TBWinXSysWindow::Destroy(TBWindow* window) {
  if (window == nullptr) return;
  // DestroyWindow runs WM_DESTROY through the hook. The detaching, clearing and unmapping after it
  // cover hooks that do none of that, and then the wrapper is deleted.
  if (window->handle != nullptr) DestroyWindow(window->handle);
  DetachBuffers(window);
  if (window == mainWindow) mainWindow = nullptr;
  if (window == activeDialog) activeDialog = nullptr;
  Unmap(window->handle);
  delete window;
}

LRESULT TBWinXSysWindow::StaticProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  TBWinXSysWindow* self = TBTheSysWindow;
  TBWinXWindow* window = self->Lookup(handle);
  // During Recreate the new handle is adopted by the object being recreated. Otherwise a creation
  // with a pending hook makes a new wrapper. A handle with neither gets 0 and no hook call.
  if (window == nullptr && self->recreating != nullptr) {
    window = self->recreating;
    window->handle = handle;
  } else if (window == nullptr && self->pendingHook != nullptr) {
    window = new TBWinXWindow(handle, self->pendingHook);
    self->windows.Append(window);
    // Cleared so that only the first unknown handle takes the hook.
    self->pendingHook = nullptr;
  }
  LRESULT result = 0;
  if (window != nullptr && window->hook != nullptr) result = window->hook(window, msg, wParam, lParam);
  // Unmapping follows the hook, so the hook still finds its wrapper. During Recreate the old
  // handle stays mapped until Recreate removes it itself.
  if (msg == WM_DESTROY && self->recreating == nullptr) self->Unmap(handle);
  return result;
}

LRESULT TBWinXSysWindow::DefaultWindowHook(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return TBTheSysWindow->WindowProc(window, msg, wParam, lParam);
}

LRESULT TBWinXSysWindow::DefaultDialogHook(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return TBTheSysWindow->DefaultDialogProc(window, msg, wParam, lParam);
}

LRESULT TBWinXSysWindow::WindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND handle = window->handle;
  switch (msg) {
    case WM_DESTROY:
      DetachBuffers(window);
      if (window == mainWindow) {
        // Destroying the main window ends the pump: PumpMessages takes WM_QUIT with code 0, and
        // default processing is skipped.
        PostQuitMessage(0);
        mainWindow = nullptr;
        return 0;
      }
      if (mainWindow != nullptr) {
        // After a child closes, the next window in z-order is raised.
        if (HWND next = GetWindow(handle, GW_HWNDNEXT)) BringWindowToTop(next);
      }
      break;
    case WM_SIZE: return 0;
    case WM_PAINT: PaintBuffers(window); break;
    case WM_ACTIVATEAPP:
      // Children get WM_ACTIVATE with the same parameters, and the active caption when wParam is
      // 1.
      ForEachChild(handle, WM_ACTIVATE, wParam, lParam, true);
      if (TBPauseSound && TBWindowServiceTable.soundActivate != nullptr) {
        if (wParam != 0) {
          TBWindowServiceTable.soundActivate(true, false);
        } else if (mainWindow == nullptr || !IsChild(mainWindow->handle, handle)) {
          TBWindowServiceTable.soundActivate(false, true);
        }
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (TBBuffer* buffer = UnscaledBuffer(window); buffer != nullptr && info != nullptr) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE));
        // A 640×480 buffer with frames of 4 and a caption of 19 gives a largest tracking size of
        // 648×506.
        int w = buffer->image.width + 2 * GetSystemMetrics(SM_CXFRAME);
        int h = buffer->image.height + 2 * GetSystemMetrics(SM_CYFRAME);
        if (style & WS_CAPTION) h += GetSystemMetrics(SM_CYCAPTION);
        h -= 1;
        info->ptMaxTrackSize = POINT{w, h};
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        // A child of the main window maximises in place, at the top left of its normal position.
        if (mainWindow != nullptr && IsChild(mainWindow->handle, handle) && GetWindowPlacement(handle, &placement))
          info->ptMaxPosition = POINT{placement.rcNormalPosition.left, placement.rcNormalPosition.top};
      }
      // This is returned whether or not a buffer was found, so default processing is skipped.
      return 0;
    }
    case WM_NCHITTEST: {
      const LRESULT hit = DefWindowProcA(handle, msg, wParam, lParam);
      // Without a system menu, the close button counts as nowhere and cannot close the window.
      if (!(static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & WS_SYSMENU) && hit == HTCLOSE) return HTNOWHERE;
      return hit;
    }
    case WM_COMMAND:
      if (TBTheApp != nullptr) TBTheApp->OnCommand(static_cast<unsigned>(wParam));
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
        if (TBBuffer* buffer = UnscaledBuffer(window)) {
          RECT client{};
          GetClientRect(handle, &client);
          // Maximising is refused when the client already holds the whole buffer, as a 700×500
          // client does for a 640×480 buffer.
          if (buffer->image.width <= client.right && buffer->image.height <= client.bottom) return 0;
        }
      }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL: Scroll(window, msg, wParam); return 0;
    case WM_ENTERIDLE: PassIdleToDialog(handle, wParam, lParam); break;
    case WM_QUERYNEWPALETTE: return 1;  // true colour only: nothing to realise
    case WM_PALETTECHANGED:
      // Another window's palette change is answered without default processing.
      if (reinterpret_cast<HWND>(wParam) != handle) return 1;
      break;
    default:
      // Mouse and key messages are passed on and still reach DefWindowProc.
      if (IsMouseMessage(msg)) ToMouse(window, msg, wParam, lParam);
      if (IsKeyMessage(msg)) ToKeyboard(window, msg, wParam, lParam);
      break;
  }
  return DefWindowProcA(handle, msg, wParam, lParam);
}

TBWindow* TBWinXSysWindow::FindWindow(TBWindow* parent, const char* className, const char* title) {
  // Walks a parent's children, or the top-level windows for a null parent, in z-order. Text and
  // class compare without case, a null criterion matches anything, and FromHandle wraps a match
  // the list does not know yet.
  HWND h = parent != nullptr ? GetWindow(parent->handle, GW_CHILD) : GetTopWindow(nullptr);
  for (; h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    char text[256], cls[256];
    GetWindowTextA(h, text, sizeof(text));
    GetClassNameA(h, cls, sizeof(cls));
    if ((title == nullptr || TBStrICmp(text, title) == 0) && (className == nullptr || TBStrICmp(cls, className) == 0))
      return FromHandle(h, 0);
  }
  return nullptr;
}

INT_PTR TBWinXSysWindow::DoModal(const void* dialogTemplate, TBWindowHook hook) {
  if (dialogTemplate == nullptr) return 0;
  // StaticProc, passed as the dialog procedure, wraps the dialog with this hook on its first
  // message.
  pendingHook = hook != nullptr ? hook : DefaultDialogHook;
  // A dialog opened from another dialog is owned by it, so dialogs nest.
  TBWindow* owner = activeDialog != nullptr ? activeDialog : mainWindow;
  const INT_PTR result = DialogBoxIndirectParamA(
      TBInstance, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), owner != nullptr ? owner->handle : nullptr,
      reinterpret_cast<DLGPROC>(StaticProc), 0);
  pendingHook = nullptr;
  // The owning dialog, if any, becomes the active dialog again; a dialog owned by the main window
  // leaves none active.
  activeDialog = owner == mainWindow ? nullptr : owner;
  return result;
}

LRESULT TBWinXSysWindow::DefaultDialogProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND handle = window->handle;
  switch (msg) {
    case WM_INITDIALOG: {
      SetFocus(handle);
      // The dialog manager's procedure is kept in a property and DialogSubclassProc is put in
      // front of it, so key messages reach the keyboard first.
      SetPropA(handle, "ToolboxDefaultDialogProc", reinterpret_cast<HANDLE>(GetWindowLongPtrA(handle, GWLP_WNDPROC)));
      SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogSubclassProc));
      // A dialog with no controls, such as one from TBBuildDialogTemplate, gets a hidden 1×1 stub,
      // subclassed the same way, to hold the focus. The posted WM_ACTIVATE moves the focus onto
      // the stub.
      if (GetWindow(handle, GW_CHILD) == nullptr) {
        HWND stub = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, handle, nullptr, TBInstance, nullptr);
        if (stub != nullptr) {
          SetPropA(stub, "ToolboxDefaultDialogProc", reinterpret_cast<HANDLE>(GetWindowLongPtrA(stub, GWLP_WNDPROC)));
          SetWindowLongPtrA(stub, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogSubclassProc));
          SetPropA(handle, "StubWnd", stub);
        }
        PostMessageA(handle, WM_ACTIVATE, WA_ACTIVE, 0);
      }
      return 1;
    }
    // Any activation message marks this dialog as the one Dispatch offers messages to.
    case WM_ACTIVATE: activeDialog = window; return 1;
    case WM_DESTROY:
      DetachBuffers(window);
      if (activeDialog == window) activeDialog = nullptr;
      if (HWND parent = GetParent(handle)) {
        if (HWND top = GetTopWindow(parent)) BringWindowToTop(top);
      }
      return 0;
    case WM_PAINT: PaintBuffers(window); return 0;
    case WM_CLOSE:
      // Only a dialog with a system menu closes, and DoModal then returns wParam.
      if (static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & WS_SYSMENU) EndDialog(handle, static_cast<INT_PTR>(wParam));
      return 0;
    // Nonzero reports the background as erased, so no erase happens before the buffers paint.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: {
      ToMouse(window, msg, wParam, lParam);
      const UINT mouse = HIWORD(static_cast<uintptr_t>(lParam));
      // HIWORD of lParam is the mouse message that caused WM_SETCURSOR. For a move, or for a hit
      // code below 1 such as HTERROR (-2), that message is also sent to the mouse service with the
      // cursor in client coordinates.
      if (mouse == WM_MOUSEMOVE || static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))) < 1) {
        const DWORD pos = GetMessagePos();
        POINT p{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
        ScreenToClient(handle, &p);
        ToMouse(window, mouse, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      }
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_ENTERIDLE: PassIdleToDialog(handle, wParam, lParam); return 1;
    case WM_QUERYNEWPALETTE: return 1;
    case WM_PALETTECHANGED: return 1;
    // Returning 0 leaves the message to the dialog manager's default handling, after mouse and key
    // messages have been passed on.
    default:
      if (IsMouseMessage(msg)) {
        ToMouse(window, msg, wParam, lParam);
        return 0;
      }
      if (IsKeyMessage(msg)) {
        ToKeyboard(window, msg, wParam, lParam);
        return 0;
      }
      return 0;
  }
}

LRESULT TBWinXSysWindow::DialogSubclassProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The saved procedure belongs to the dialog or the stub, and each message not swallowed goes on
  // to it.
  auto old = reinterpret_cast<WNDPROC>(GetPropA(handle, "ToolboxDefaultDialogProc"));
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    // Key messages are swallowed once the keyboard has them, and FromHandle wraps the stub on its
    // first key.
    case WM_SYSCHAR: ToKeyboard(TBTheSysWindow->FromHandle(handle, 0), msg, wParam, lParam); return 0;
    case WM_ACTIVATE:
      // The focus goes to the stub so key messages keep arriving here.
      if (HWND stub = static_cast<HWND>(GetPropA(handle, "StubWnd"))) SetFocus(stub);
      break;
    case WM_SETFOCUS:
      // A focus gain with no window losing the focus is swallowed.
      if (wParam == 0) return 0;
      break;
    case WM_ACTIVATEAPP:
      // WindowProc passes activation on to the children and the sound service; its result is
      // dropped, and the saved procedure still runs.
      TBTheSysWindow->WindowProc(TBTheSysWindow->FromHandle(handle, 0), msg, wParam, lParam);
      break;
    default: break;
  }
  return CallWindowProcA(old, handle, msg, wParam, lParam);
}

// Returns 0 when this copy may go on, 1 when another copy runs (after bringing that copy forward),
// and -1 when no lock folder exists.
int TBWinXSysWindow::SingleInstance(const char* name) {
  if (name != nullptr) {
    // The name becomes the main window's class name, which another copy searches for with
    // FindWindowA.
    TBStrNCpy(classNameOverride, name, sizeof(classNameOverride) - 1);
    classNameOverride[sizeof(classNameOverride) - 1] = '\0';
  } else {
    name = "Toolbox";
  }
  // A runtime folder that others can write to would let them keep the game from starting.
  const std::string refused = PlatformLockFolderRefusal();
  if (!refused.empty()) TBErrorMessage("TBWinXSysWindow::SingleInstance: %s", refused.c_str());
  // Copies using the same name open one named mutex, created without ownership.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex != nullptr) {
    mutexes.Append(mutex);
  } else if (const std::string none = PlatformNoLockFolderReason(); !none.empty()) {
    // Nowhere to tell another copy that this one runs: both would write the same files.
    TBErrorMessage("TBWinXSysWindow::SingleInstance: no folder of the user's own holds the lock that tells whether "
                   "another copy runs (%s)",
                   none.c_str());
    return -1;
  } else {
    // That is not another copy running: said, and only a window of another copy stops this one.
    TBErrorMessage("TBWinXSysWindow::SingleInstance: cannot make the lock \"%s\" that tells whether "
                   "another copy runs; this copy runs without it",
                   PlatformLockPath(name, ".lock").c_str());
  }
  const char* why = "its lock is held";
  // A lock held elsewhere times out: that copy has not made its window yet, since CreateParent
  // lets the lock go once it has. When this copy takes the lock, or has none, only a window of the
  // name's class shows another copy.
  if (mutex == nullptr || WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) {
    HWND other = FindWindowA(name, nullptr);
    if (other == nullptr) return 0;  // alone; CreateParent lets the mutex go
    why = "its window was found";
    BringWindowToTop(other);
    HWND popup = GetLastActivePopup(other);
    if (IsIconic(popup)) ShowWindow(popup, SW_RESTORE); else SetForegroundWindow(popup);
  }
  // The caller ends the program: said, with the lock that told.
  TBErrorMessage("TBWinXSysWindow::SingleInstance: another copy of \"%s\" runs (%s; lock \"%s\"); this copy ends",
                 name, why, PlatformLockPath(name, ".lock").c_str());
  // The handles are given back before the caller ends the program.
  for (int i = 0; i < mutexes.count; ++i) {
    ReleaseMutex(mutexes.data[i]);
    CloseHandle(mutexes.data[i]);
  }
  mutexes.Clear();
  return 1;
}

TBWindow* TBWinXSysWindow::GetActiveWindow() { return FromHandle(::GetActiveWindow(), 0); }

TBWindow* TBWinXSysWindow::FromHandle(HWND handle, int dialogItem) {
  // With a dialog item number, the handle becomes the control with that number.
  if (dialogItem != 0) handle = GetDlgItem(handle, dialogItem);
  if (handle == nullptr) return nullptr;
  if (TBWinXWindow* window = Lookup(handle)) return window;
  // An unknown handle gets a hookless wrapper kept in the list, so later calls return the same
  // object; StaticProc calls no hook for it.
  auto* window = new TBWinXWindow(handle, nullptr);
  windows.Append(window);
  return window;
}

bool TBWinXSysWindow::Recreate(TBWindow* window) {
  if (window == nullptr || window->handle == nullptr) return false;
  const HWND old = window->handle;
  char cls[256], text[256];
  GetClassNameA(old, cls, sizeof(cls));
  GetWindowTextA(old, text, sizeof(text));
  const HWND parent = GetParent(old);
  RECT r{};
  GetWindowRect(old, &r);
  const DWORD style = static_cast<DWORD>(GetWindowLongA(old, GWL_STYLE));
  // A child's screen rectangle is mapped into its parent's client coordinates, which
  // CreateWindowExA expects.
  if (parent != nullptr && (style & WS_CHILD)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  // With recreating set, StaticProc keeps the old handle mapped through its WM_DESTROY and gives
  // the new handle's messages to the same object.
  recreating = static_cast<TBWinXWindow*>(window);
  DestroyWindow(old);
  Unmap(old);
  window->handle = nullptr;
  HWND handle = CreateWindowExA(0, cls, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                nullptr, TBInstance, nullptr);
  recreating = nullptr;
  if (handle == nullptr) return false;
  window->handle = handle;
  // StaticProc adopted the handle without listing it, so it is listed here.
  if (Lookup(handle) == nullptr) windows.Append(static_cast<TBWinXWindow*>(window));
  // When no main window is set, as after the default hook's WM_DESTROY for an old main handle,
  // this object takes that role.
  if (mainWindow == nullptr) mainWindow = static_cast<TBWinXWindow*>(window);
  return true;
}

void* TBBuildDialogTemplate(const char* caption, DWORD style, int x, int y, int width, int height) {
  // The template is built in a zeroed 512-byte block from calloc and has no items, so its dialog
  // has no controls.
  auto* block = static_cast<uint8_t*>(std::calloc(1, 512));
  if (block == nullptr) return nullptr;
  const LONG units = GetDialogBaseUnits();
  const int bx = LOWORD(static_cast<DWORD>(units)), by = HIWORD(static_cast<DWORD>(units));
  size_t at = 0;
  const auto put16 = [&](uint32_t v) {
    block[at++] = static_cast<uint8_t>(v);
    block[at++] = static_cast<uint8_t>(v >> 8);
  };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(style | 0x92000001u);
  put32(0);  // extended style
  put16(0);  // items
  // Pixels become dialog units through the base units: 4·x/bx and 8·y/by. Sizes round up, so with
  // bx = 8 a width of 301 gives (8 + 1204 − 1)/8 = 151.
  put16(static_cast<uint32_t>(4 * x / bx));
  put16(static_cast<uint32_t>(8 * y / by));
  put16(static_cast<uint32_t>((bx + 4 * width - 1) / bx));
  put16(static_cast<uint32_t>((by + 8 * height - 1) / by));
  put16(0);  // no menu
  put16(0);  // default class
  // The caption widened to 16 bits, cut to fit the block with its ending 0.
  for (const char* c = caption != nullptr ? caption : ""; *c != '\0' && at + 4 <= 512; ++c)
    put16(static_cast<unsigned char>(*c));
  put16(0);
  return block;
}
