// The input state and its event drivers. Every input source (mouse, keyboard, game pads, the
// game's posted events) is a TBEventDriver; once a frame TBEventState::Update has each driver,
// highest priority first, write its news into the pending block, then makes the pending block
// the current one that screens and widgets read during the frame.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBBuffer;
class TBHotspot;
class TBEventState;

// Bits of the button words.
enum : uint32_t {
  TBBUTTON_DOWN = 0x01,     // down now
  TBBUTTON_PRESSED = 0x02,  // pressed since the last frame
  TBBUTTON_DOUBLE = 0x04,   // double-clicked since the last frame
  TBBUTTON_HELD = 0x08,     // down in this frame and already active in the one before
  TBBUTTON_GAMEPAD = 0x20,  // the press came from a game pad
};

// Bits of the modifier word.
enum : uint32_t {
  TBMOD_CONTROL = 0x01,
  TBMOD_ALT = 0x02,
  TBMOD_SHIFT = 0x04,
  TBMOD_RIGHTALT = 0x08,
  TBMOD_REPEAT = 0x10,   // the key event is an auto-repeat
  TBMOD_GAMEPAD = 0x20,  // the key event came from a game pad
};

// Bit of the mouse-button latch: a left click happened since a reader last cleared the latch.
enum : uint32_t { TBLATCH_CLICK = 0x04 };

enum { TBBUTTON_LEFT = 0, TBBUTTON_RIGHT = 1, TBBUTTON_MIDDLE = 2 };

// One half of the input state. Positions are relative to a pixel buffer, or to the main
// window's client area when the buffer is null.
struct TBEventBlock {
  int32_t wheel;            // wheel steps this frame (one per 120 units of wheel delta)
  int32_t pointerX;         // pointer position ...
  int32_t pointerY;
  TBBuffer* pointerBuffer;  // ... and the buffer it is relative to
  uint32_t moveTime;        // message time of the last pointer movement
  int32_t clickX;           // pointer position at the last click ...
  int32_t clickY;
  TBBuffer* clickBuffer;    // ... and its buffer
  uint32_t clickTime;       // message time of the last click, kept until the next one
  uint32_t clickNow;        // message time of a click in this frame, 0 if none
  int32_t character;        // character of this frame's key event (0: none)
  int32_t keyCode;          // Toolbox key code of this frame's key event (0: none)
  uint32_t modifiers;       // TBMOD_* bits
  uint32_t buttons[3];      // TBBUTTON_* bits of the left, right and middle buttons
};

class TBEventDriver {
 public:
  uint32_t priority = 0;

  virtual ~TBEventDriver();
  // Writes the driver's news into state->pending.
  virtual void Notify(TBEventState* state) = 0;
  // A pixel buffer is going away; drivers that keep positions in it let go of it.
  virtual void ForgetBuffer(TBBuffer* buffer);

  // Lists the driver with this priority, after every listed driver of the same or higher
  // priority; a listed driver moves.
  static void Register(TBEventDriver* driver, uint32_t priority);
  // Takes the driver off the list; nothing when it is not listed.
  static void Unregister(TBEventDriver* driver);
  // The drivers in the order they are notified.
  static TBArray<TBEventDriver*>& List();
};

class TBEventState {
 public:
  TBEventBlock current;  // what everybody reads during the frame
  TBEventBlock pending;  // what the drivers write for the next frame
  bool active;           // after the update: a button, a character or a key code is set
  void (*afterUpdate1)();
  void (*afterUpdate2)();
  uint32_t buttonLatch;     // TBLATCH_CLICK set by the update; readers clear it
  TBHotspot* captureHolder;  // the widget that holds the mouse capture, or null

  // Once a frame: drivers write pending, pending becomes current (see the .cpp for the rules).
  void Update();
  // Swallows the key, the buttons of both halves and the click latch, so that the input that
  // opened a screen does not act in it.
  void ClearButtons();
  // The current pointer position in the frame of the buffer (null: the main window's client
  // area); either out pointer may be null.
  void GetPointerIn(TBBuffer* buffer, int* x, int* y) const;
  // Makes the buffer the frame of the current pointer position and returns that position.
  void SetBuffer(TBBuffer* buffer, int* x, int* y);
  // A pixel buffer is going away: the drivers and both halves let go of it (see
  // TBEventForgetFrame).
  void ForgetBuffer(TBBuffer* buffer);
};

// When frame is the buffer that goes away, the position (x, y) in it becomes a screen position
// (readers take it as a main-window position) and the frame becomes null.
void TBEventForgetFrame(TBBuffer* buffer, int32_t& x, int32_t& y, TBBuffer*& frame);

// The one input state.
extern TBEventState TBEvents;

// Auto-repeat of held push buttons: the first repeat after the delay (ms), the next ones
// every 1000 / rate ms. A screen may change the rate.
extern int TBRepeatDelay;
extern int TBRepeatRate;
