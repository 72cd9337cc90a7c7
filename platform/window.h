// Windows and the message queue over SDL2.
//
// A top-level window (one without WS_CHILD) is an SDL window created with SDL_WINDOW_OPENGL and
// bound to its handle through platform/sdl_bridge.h; its SDL size is its client size. A child
// window is a rectangle of ours inside its parent's client area, bound to the top-level SDL
// window. Window rectangles add a virtual frame (caption, borders) around the client area from
// the system metrics below, so that style arithmetic works as the callers expect; the desktop's
// window manager draws the real decoration.
//
// Everything runs on the game thread except PostMessageA, which other threads may call.
// SDL events become messages inside PeekMessageA and GetMessageA (platform/window_events.cpp),
// which take every event off SDL's queue: other parts that want SDL events (joysticks) watch
// them with SDL_AddEventWatch.
#pragma once

#include "platform/handles.h"
#include "platform/messages.h"

union SDL_Event;
struct SDL_Window;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// Window classes. Class names compare case-blind. Registering a name twice fails.
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);
int GetClassNameA(HWND window, LPSTR buffer, int size);
// "STATIC" is predefined (a window that draws nothing).

// Windows.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetTopWindow(HWND window);
HWND GetDesktopWindow();
HWND GetLastActivePopup(HWND window);
HWND GetDlgItem(HWND dialog, int id);
// Searches this process's top-level windows. With a class and no title it also finds another
// process's top-level window of that class (each announces its class through a lock file in the
// mutexes' folder, platform/mutex.h): the handle it gives then stands for that window.
// BringWindowToTop, SetForegroundWindow and ShowWindow with a showing command succeed on it by
// asking that process to bring its window to the front (PlatformRequestRaise, platform/process.h):
// its message queue notices within a fraction of a second and restores the window when it is
// minimised, else raises and activates it. Everything else takes the handle for an invalid one.
HWND FindWindowA(LPCSTR className, LPCSTR title);
LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Placement. Top-level rectangles are in screen coordinates, a child's in its parent's client
// coordinates (GetWindowRect always answers in screen coordinates).
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL BringWindowToTop(HWND window);
BOOL SetForegroundWindow(HWND window);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
HWND WindowFromPoint(POINT point);
int GetSystemMetrics(int index);
BOOL SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* minPos, int* maxPos);

// Painting. A device context only names its window here: drawing goes through the window's
// OpenGL context (platform/sdl_bridge.h), never through the DC.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
// Stock objects are distinct non-null handles that draw nothing themselves.
HGDIOBJ GetStockObject(int index);

// Resources: the program carries none, so these find nothing (null).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);

// Activation, focus and capture.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow();
HWND GetFocus();
HWND SetFocus(HWND window);
HWND GetCapture();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();

// Keyboard state, kept from the translated events: bit 15 down, bit 0 toggled.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// The message queue.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Blocks until a message arrives; 0 for WM_QUIT, -1 for an invalid window filter.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
BOOL PostMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);
LONG GetMessageTime();
DWORD GetMessagePos();
// Waits until input arrives or the time runs out: WAIT_OBJECT_0 + count when there is input,
// WAIT_TIMEOUT otherwise. Only a count of 0 (no handles) is supported.
constexpr DWORD QS_ALLINPUT = 0x04FF;
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

// Modal dialog boxes (platform/dialog.cpp). DialogBoxIndirectParamA makes a window from the
// template (header, menu, class and caption; its items are not made) as a child of the owner, or
// top-level without one, sends the procedure WM_INITDIALOG with the parameter and runs a message
// loop until the procedure calls EndDialog, whose result it returns. WM_QUIT ends the loop with 0
// and stays posted; a dialog destroyed without EndDialog, a null template or an owner that is not
// a window give -1. EndDialog is FALSE for a window that is not a running dialog.
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x, y, cx, cy;
};
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LONG GetDialogBaseUnits();

// Test seams.
// The wait for input (MsgWaitForMultipleObjects and the blocking GetMessageA). The default
// sleeps on SDL's event queue up to the timeout (INFINITE: 250 ms at a time, after which GetMessageA
// looks again), in real time. A test
// that runs on the test clock (platform/clock.h) installs its own, which advances that clock
// (PlatformAdvanceTestClock) or posts messages; null restores the default.
using PlatformIdleWait = void (*)(DWORD milliseconds);
PlatformIdleWait PlatformSetIdleWait(PlatformIdleWait wait);
// Translates one SDL event into messages as PeekMessageA would (for tests that inject input
// without going through SDL's own queue).
void PlatformTranslateEvent(const SDL_Event& event);
// Input as the window system would deliver it to a top-level window, for scripted runs of the
// program: a key by SDL's key name ("Escape", "L", "Return"; false for a name it does not know),
// typed text (UTF-8, Latin-1 characters kept), the pointer moved to, and the left button pressed
// or released at, a point of the window's client area, and wheel steps (positive: away from the
// player).
bool PlatformInjectKey(HWND window, const char* keyName, bool down);
void PlatformInjectText(HWND window, const char* utf8);
void PlatformInjectPointer(HWND window, int x, int y);
void PlatformInjectButton(HWND window, int x, int y, bool down);
void PlatformInjectWheel(HWND window, int steps);
// The screen size seen by GetSystemMetrics; 0 × 0 restores the display's own.
void PlatformSetScreenSize(int width, int height);
// What ShowWindow asks of a top-level window's SDL window to minimise, maximise or restore it.
// SDL's offscreen driver keeps none of these states, so a test installs calls of its own to see
// them; null restores SDL's. Answers the calls in use before.
struct PlatformWindowStateCalls {
  void (*minimize)(SDL_Window* window);
  void (*maximize)(SDL_Window* window);
  void (*restore)(SDL_Window* window);
};
const PlatformWindowStateCalls* PlatformSetWindowStateCalls(const PlatformWindowStateCalls* calls);
