/*
 * Window mouse messages update a pointer position, a click position, button bits and a wheel
 * count. Each position is kept relative to the buffer under it when one is found, and otherwise in
 * the main window's client coordinates. Notify copies this into the pending block and then resets
 * what lasts one frame: the move and the click overwrite the block only when a message came since,
 * the pressed and double bits last one notification, and the wheel count starts again at 0.
 * Pointer capture is counted so that nested Capture calls pair up.
 */
#include "toolbox/tbmouse.h"

#include "platform/window.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

TBWinXMouse gMouse;

// Null when there is no system window or it has no main window.
HWND MainHandle() {
  TBWinXWindow* main = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  return main != nullptr ? main->handle : nullptr;
}

bool IsClientMessage(UINT msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK; }
bool IsNonClientMessage(UINT msg) { return msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK; }

// The first buffer of the ring shown in the target window that holds the point; the point then
// becomes relative to it.
TBBuffer* FrameUnder(HWND target, POINT& point) {
  TBBuffer* start = TBBuffer::Current();
  if (start == nullptr || target == nullptr || !IsWindowVisible(target)) return nullptr;
  TBBuffer* buffer = start;
  // Walks the ring from the current buffer through next until it comes back to the start or
  // reaches null.
  do {
    TBWindow* window = buffer->GetWindow();
    if (window != nullptr && window->handle == target) {
      int x = point.x + buffer->presentX;
      int y = point.y + buffer->presentY;
      if (x >= 0 && x < buffer->image.width && y >= 0 && y < buffer->image.height) {
        point = POINT{x, y};
        return buffer;
      }
    }
    buffer = buffer->next;
  } while (buffer != nullptr && buffer != start);
  return nullptr;
}

}  // namespace

TBMouse* TBTheMouse = nullptr;

namespace {

// The window procedure hands every mouse and cursor message to the mouse.
void MouseMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (TBTheMouse != nullptr) TBTheMouse->HandleMessage(window, msg, wParam, lParam);
}

}  // namespace

void TBInstallMouse() {
  TBTheMouse = &gMouse;
  TBWindowServiceTable.mouseMessage = MouseMessage;
}

void TBWinXMouse::HandleMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND main = MainHandle();
  HWND target = window != nullptr ? window->handle : nullptr;

  // A captured pointer (or the program's own move) over the main window belongs to the visible
  // child under it, in the child's coordinates.
  if ((wParam == TBMOUSE_MOVED_BY_PROGRAM || IsCaptured()) && main != nullptr && target == main &&
      IsClientMessage(msg) && GET_X_LPARAM(lParam) >= 0 && GET_Y_LPARAM(lParam) >= 0) {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND child = ChildWindowFromPointEx(main, point, CWP_SKIPINVISIBLE);
    // A program move while another window is active goes to that window, with the point mapped
    // from main's coordinates.
    if (wParam == TBMOUSE_MOVED_BY_PROGRAM && GetActiveWindow() != main) child = GetActiveWindow();
    if (child != nullptr) {
      MapWindowPoints(main, child, &point, 1);
      lParam = MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
      target = child;
    } else {
      target = main;
    }
  }

  // WM_SETCURSOR only restores the system cursor and leaves all pointer state alone.
  if (msg == WM_SETCURSOR) {
    if (TBTheSysCursor != nullptr) TBTheSysCursor->SetCursor();
    return;
  }

  POINT position{0, 0};
  TBBuffer* frame = nullptr;
  if (IsNonClientMessage(msg)) {
    // Non-client coordinates are screen coordinates; they are converted only when the target is
    // not main, and otherwise the position stays (0, 0).
    if (target != main) {
      position = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(main, &position);
    }
  } else if (IsClientMessage(msg)) {
    position = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    frame = FrameUnder(target, position);
    // A point that lies outside every frame of a child window is moved into main's client
    // coordinates.
    if (frame == nullptr && target != main) {
      ClientToScreen(target, &position);
      ScreenToClient(main, &position);
    }
    if (msg != WM_MOUSEMOVE) {
      clickX = position.x;
      clickY = position.y;
      clickFrame = frame;
      clickTime = GetMessageTime();
    }
  }
  if (IsNonClientMessage(msg) || IsClientMessage(msg)) {
    pointerX = position.x;
    pointerY = position.y;
    pointerFrame = frame;
    moveTime = GetMessageTime();
  }

  switch (msg) {
    case WM_LBUTTONDOWN: buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_PRESSED; break;
    case WM_RBUTTONDOWN: buttons[TBBUTTON_RIGHT] = TBBUTTON_DOWN | TBBUTTON_PRESSED; break;
    case WM_MBUTTONDOWN: buttons[TBBUTTON_MIDDLE] = TBBUTTON_DOWN | TBBUTTON_PRESSED; break;
    case WM_LBUTTONDBLCLK: buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_DOUBLE; break;
    case WM_RBUTTONDBLCLK: buttons[TBBUTTON_RIGHT] = TBBUTTON_DOWN | TBBUTTON_DOUBLE; break;
    case WM_MBUTTONDBLCLK: buttons[TBBUTTON_MIDDLE] = TBBUTTON_DOWN | TBBUTTON_DOUBLE; break;
    // A release keeps the pressed and double-clicked bits until the next notification.
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: buttons[TBBUTTON_LEFT] &= ~(TBBUTTON_DOWN | TBBUTTON_HELD); break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP: buttons[TBBUTTON_RIGHT] &= ~(TBBUTTON_DOWN | TBBUTTON_HELD); break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP: buttons[TBBUTTON_MIDDLE] &= ~(TBBUTTON_DOWN | TBBUTTON_HELD); break;
    // Wheel deltas count in whole steps of 120: 240 adds 2, and 60 is truncated to 0.
    case WM_MOUSEWHEEL: wheel += static_cast<SHORT>(HIWORD(wParam)) / 120; break;
    default: break;
  }
}

void TBWinXMouse::Notify(TBEventState* state) {
  TBEventBlock& pending = state->pending;
  pending.wheel = wheel;
  // A zero time means no move has arrived since the last notification, so the block keeps its
  // earlier pointer.
  if (moveTime != 0) {
    pending.pointerX = pointerX;
    pending.pointerY = pointerY;
    pending.pointerBuffer = pointerFrame;
    pending.moveTime = moveTime;
  }
  if (clickTime != 0) {
    pending.clickX = clickX;
    pending.clickY = clickY;
    pending.clickBuffer = clickFrame;
    pending.clickTime = clickTime;
  }
  moveTime = 0;
  clickTime = 0;
  wheel = 0;
  for (int b = 0; b < 3; ++b) {
    pending.buttons[b] = buttons[b];
    // Only the down bit survives, so the pressed and double bits show in one notification only.
    buttons[b] &= TBBUTTON_DOWN;
  }
}

void TBWinXMouse::ForgetBuffer(TBBuffer* buffer) {
  TBEventForgetFrame(buffer, pointerX, pointerY, pointerFrame);
  TBEventForgetFrame(buffer, clickX, clickY, clickFrame);
}

void TBWinXMouse::ClearButtons() { buttons[0] = buttons[1] = buttons[2] = 0; }

bool TBWinXMouse::SetPosition(int x, int y) {
  if (TBTheSysCursor == nullptr || !TBTheSysCursor->SetPosition(x, y, nullptr)) return false;
  POINT point{x, y};
  TBWinXWindow* main = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  if (main != nullptr) ScreenToClient(main->handle, &point);
  // The synthetic move takes the normal path at once, and the program-move flag makes
  // HandleMessage route it to a child window.
  HandleMessage(main, WM_MOUSEMOVE, TBMOUSE_MOVED_BY_PROGRAM,
                MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
  return true;
}

void TBWinXMouse::GetPosition(int* x, int* y) {
  if (x != nullptr) *x = pointerX;
  if (y != nullptr) *y = pointerY;
}

bool TBWinXMouse::IsCaptured() { return captureCount > 0; }

int TBWinXMouse::Capture(bool on) {
  // Every on call captures again for main; only the off call that brings the count to 0 releases
  // the capture.
  captureCount += on ? 1 : -1;
  if (on) {
    SetCapture(MainHandle());
  } else if (captureCount == 0) {
    ReleaseCapture();
  }
  return captureCount;
}
