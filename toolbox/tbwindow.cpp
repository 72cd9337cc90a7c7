/*
 * Gives window objects their message and geometry calls. The base TBWindow hands messages straight
 * to its hook, while TBWinXWindow forwards each call to the matching Win32 function on its HWND.
 * Destroy is always routed through the system window object TBTheSysWindow.
 */
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

#include "platform/window.h"

void TBWindow::Destroy() { TBTheSysWindow->Destroy(this); }

LRESULT TBWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return hook != nullptr ? hook(this, msg, wParam, lParam) : 0;
}

bool TBWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return hook != nullptr && hook(this, msg, wParam, lParam) != 0;
}

TBWinXWindow::TBWinXWindow(HWND handle_, TBWindowHook hook_) {
  handle = handle_;
  hook = hook_;
}

// The close is posted, not sent: it is queued for the window procedure, so Close returns before
// the window has handled it.
void TBWinXWindow::Close() { PostMessage(WM_CLOSE, 0, 0); }

void TBWinXWindow::SetText(const char* text) { SetWindowTextA(handle, text); }

LRESULT TBWinXWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return handle != nullptr ? SendMessageA(handle, msg, wParam, lParam) : 0;
}

bool TBWinXWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return handle != nullptr && PostMessageA(handle, msg, wParam, lParam) != FALSE;
}

void TBWinXWindow::MapPoints(TBWindow* other, POINT* points, int count) {
  // A null other maps to screen coordinates, and a count of 0 or less does nothing.
  if (count > 0) MapWindowPoints(handle, other != nullptr ? other->handle : nullptr, points, static_cast<UINT>(count));
}

void TBWinXWindow::ClientToScreen(POINT* point) { ::ClientToScreen(handle, point); }

void TBWinXWindow::ScreenToClient(POINT* point) { ::ScreenToClient(handle, point); }

int TBWinXWindow::GetClientRect(int out[4]) {
  if (handle == nullptr || out == nullptr) return 0;
  RECT client{};
  if (!::GetClientRect(handle, &client)) return 0;
  POINT origin{0, 0};
  // Only a window with the WS_CHILD style has its origin mapped into its parent. A top-level or
  // owned window reports 0, 0.
  if (HWND parent = GetParent(handle); parent != nullptr && (GetWindowLongA(handle, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(handle, parent, &origin, 1);
  }
  out[0] = origin.x;
  out[1] = origin.y;
  out[2] = client.right - client.left;
  out[3] = client.bottom - client.top;
  return 1;
}

bool TBWinXWindow::IsVisible() { return IsWindowVisible(handle) != FALSE; }

bool TBWinXWindow::IsMinimized() { return (static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & WS_MINIMIZE) != 0; }

bool TBWinXWindow::IsMaximized() { return (static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)) & WS_MAXIMIZE) != 0; }

TBWindow* TBWinXWindow::GetRelatedWindow(UINT relation) {
  return TBTheSysWindow->FromHandle(GetWindow(handle, relation), 0);
}
