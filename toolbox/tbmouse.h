// The mouse driver: the window procedures hand it every mouse message; it keeps the pointer,
// the last click, the buttons and the wheel gathered since the last input update and writes
// them into the pending block of the input state when notified. Positions are taken into the
// pixel buffer shown under the pointer, so that widgets read them in their own buffer.
#pragma once

#include "platform/win32.h"
#include "toolbox/tbevent.h"

class TBWindow;

class TBMouse : public TBEventDriver {
 public:
  // Drops the button states (nothing pending changes).
  virtual void ClearButtons() = 0;
  // Moves the pointer to a screen position; true when it moved.
  virtual bool SetPosition(int x, int y) = 0;
  virtual void GetPosition(int* x, int* y) = 0;
  // The buffer GetPosition's position is relative to (null: the main window).
  virtual TBBuffer* GetFrame() { return nullptr; }
  // A mouse message of a window (the window may be null).
  virtual void HandleMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool IsCaptured() = 0;
  // Takes (on) or gives back one nesting of the main window's mouse capture; returns the
  // nesting left.
  virtual int Capture(bool on) = 0;
};

class TBWinXMouse : public TBMouse {
 public:
  int32_t wheel = 0;                  // wheel steps gathered since the last notification
  int32_t pointerX = 0, pointerY = 0;  // last pointer position ...
  TBBuffer* pointerFrame = nullptr;   // ... relative to this buffer (null: the main window)
  uint32_t moveTime = 0;              // message time of the last pointer update; 0: none new
  int32_t clickX = 0, clickY = 0;     // position of the last button message ...
  TBBuffer* clickFrame = nullptr;     // ... and its buffer
  uint32_t clickTime = 0;             // message time of the last button message; 0: none new
  uint32_t buttons[3] = {};           // left, right, middle: TBBUTTON_* bits
  int32_t captureCount = 0;           // nesting of Capture

  void Notify(TBEventState* state) override;
  void ForgetBuffer(TBBuffer* buffer) override;
  void ClearButtons() override;
  bool SetPosition(int x, int y) override;
  void GetPosition(int* x, int* y) override;
  TBBuffer* GetFrame() override { return pointerFrame; }
  void HandleMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool IsCaptured() override;
  int Capture(bool on) override;
};

// wParam of the pointer move that SetPosition sends through HandleMessage.
constexpr WPARAM TBMOUSE_MOVED_BY_PROGRAM = 0x8000;

// The one mouse; the game registers it with priority 100.
extern TBMouse* TBTheMouse;
// Points TBTheMouse at the Win32 mouse and hands it the window procedure's mouse messages.
void TBInstallMouse();
