/*
 * Gathers input from registered drivers once per Update. Drivers, kept in descending priority,
 * fill the pending block; current then copies it, one-frame fields are zeroed and held buttons are
 * derived. Pointer and click positions are stored relative to a buffer. GetPointerIn converts them
 * between buffers through window and screen coordinates, and ForgetBuffer rewrites them as screen
 * coordinates when a buffer goes away.
 */
#include "toolbox/tbevent.h"

#include <cstdlib>
#include <initializer_list>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

TBEventState TBEvents;
int TBRepeatDelay = 500;
int TBRepeatRate = 10;

namespace {

// Emptied once at exit, before the static drivers' destructors unregister themselves.
void EmptyDriverList() { TBEventDriver::List().Reset(); }

}  // namespace

TBArray<TBEventDriver*>& TBEventDriver::List() {
  // Made on first use so that static drivers may register from their constructors; never
  // destroyed, so that their destructors still find it.
  static TBArray<TBEventDriver*>* list = [] {
    auto* made = new TBArray<TBEventDriver*>(TBARRAY_ZERO, 5);
    std::atexit(EmptyDriverList);
    return made;
  }();
  return *list;
}

TBEventDriver::~TBEventDriver() { Unregister(this); }

void TBEventDriver::ForgetBuffer(TBBuffer*) {}

void TBEventDriver::Register(TBEventDriver* driver, uint32_t priority) {
  if (driver == nullptr) return;
  // Removing the driver first lets a re-registration change its priority without leaving a
  // duplicate. A driver goes before the first one of lower priority, so equal priorities keep
  // registration order: 5 registered into 9, 5, 1 lands between the 5 and the 1.
  Unregister(driver);
  driver->priority = priority;
  TBArray<TBEventDriver*>& list = List();
  for (int i = 0; i < list.count; ++i) {
    if (list[i]->priority < priority) {
      list.Insert(i, driver);
      return;
    }
  }
  list.Append(driver);
}

void TBEventDriver::Unregister(TBEventDriver* driver) {
  TBArray<TBEventDriver*>& list = List();
  for (int i = 0; i < list.count; ++i) {
    if (list[i] == driver) {
      list.Remove(i);
      return;
    }
  }
}

void TBEventState::Update() {
  // A driver may unregister itself while notified; walk by index against the live count.
  TBArray<TBEventDriver*>& drivers = TBEventDriver::List();
  for (int i = 0; i < drivers.count; ++i) {
    TBEventDriver* driver = drivers[i];
    driver->Notify(this);
    // When the driver removed itself, slot i now holds the next driver, so i is visited again; a
    // shrunken count ends the loop.
    if (i < drivers.count && drivers[i] != driver) --i;
  }

  current.wheel = pending.wheel;
  current.pointerX = pending.pointerX;
  current.pointerY = pending.pointerY;
  current.pointerBuffer = pending.pointerBuffer;
  current.moveTime = pending.moveTime;
  current.clickX = pending.clickX;
  current.clickY = pending.clickY;
  current.clickBuffer = pending.clickBuffer;
  // clickNow is this frame's click time or 0; clickTime keeps the latest non-zero one.
  current.clickNow = pending.clickTime;
  if (pending.clickTime != 0) current.clickTime = pending.clickTime;
  for (int b = 0; b < 3; ++b) {
    // HELD is added while a button that was non-zero last frame still reports DOWN.
    uint32_t held = current.buttons[b] != 0 && (pending.buttons[b] & TBBUTTON_DOWN) ? uint32_t{TBBUTTON_HELD} : 0u;
    current.buttons[b] = pending.buttons[b] | held;
  }
  current.character = pending.character;
  current.keyCode = pending.keyCode;
  current.modifiers = pending.modifiers;

  // One-frame inputs are zeroed. Modifiers persist except for the repeat bit, and pending buttons
  // stay as the drivers left them.
  pending.wheel = 0;
  pending.clickTime = 0;
  pending.character = 0;
  pending.keyCode = 0;
  pending.modifiers &= ~TBMOD_REPEAT;

  // The latch survives later frames until ClearButtons.
  if (current.buttons[TBBUTTON_LEFT] & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) buttonLatch |= TBLATCH_CLICK;
  active = current.buttons[0] != 0 || current.buttons[1] != 0 || current.buttons[2] != 0 ||
           current.character != 0 || current.keyCode != 0;

  if (afterUpdate2) afterUpdate2();
  if (afterUpdate1) afterUpdate1();
}

void TBEventState::ClearButtons() {
  for (TBEventBlock* block : {&current, &pending}) {
    block->character = 0;
    block->keyCode = 0;
    block->modifiers = 0;
    block->buttons[0] = block->buttons[1] = block->buttons[2] = 0;
  }
  // A click latched on the screen that closed would otherwise be read by the next one.
  buttonLatch = 0;
}

namespace {

// The window a buffer is shown in; a buffer without one counts as the main window's.
TBWindow* WindowOf(TBBuffer* buffer) {
  TBWindow* window = buffer != nullptr ? buffer->GetWindow() : nullptr;
  if (window == nullptr && TBTheSysWindow != nullptr) window = TBTheSysWindow->mainWindow;
  return window;
}

}  // namespace

void TBEventState::GetPointerIn(TBBuffer* buffer, int* x, int* y) const {
  POINT point{current.pointerX, current.pointerY};
  TBBuffer* from = current.pointerBuffer;
  // The point leaves the source buffer by its present offset, passes through screen coordinates if
  // the windows differ, then enters the target. For example, (50, 40) from a buffer at offset (10,
  // 10) to one at (30, 0) in the same window gives (70, 30). A null buffer takes no offset.
  if (buffer != from) {
    if (from != nullptr) {
      point.x -= from->presentX;
      point.y -= from->presentY;
    }
    TBWindow* fromWindow = WindowOf(from);
    TBWindow* toWindow = WindowOf(buffer);
    if (fromWindow != toWindow) {
      if (fromWindow != nullptr) fromWindow->ClientToScreen(&point);
      if (toWindow != nullptr) toWindow->ScreenToClient(&point);
    }
    if (buffer != nullptr) {
      point.x += buffer->presentX;
      point.y += buffer->presentY;
    }
  }
  if (x != nullptr) *x = point.x;
  if (y != nullptr) *y = point.y;
}

void TBEventState::SetBuffer(TBBuffer* buffer, int* x, int* y) {
  int px = 0, py = 0;
  // Rebases the current pointer onto buffer, so later GetPointerIn calls for that buffer need no
  // conversion.
  GetPointerIn(buffer, &px, &py);
  current.pointerX = px;
  current.pointerY = py;
  current.pointerBuffer = buffer;
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
}

void TBEventForgetFrame(TBBuffer* buffer, int32_t& x, int32_t& y, TBBuffer*& frame) {
  // Only a frame equal to the buffer is rewritten: the position becomes screen coordinates and the
  // frame reference is dropped.
  if (buffer == nullptr || frame != buffer) return;
  POINT point{x - buffer->presentX, y - buffer->presentY};
  if (TBWindow* window = buffer->GetWindow()) window->ClientToScreen(&point);
  x = point.x;
  y = point.y;
  frame = nullptr;
}

void TBEventState::ForgetBuffer(TBBuffer* buffer) {
  if (buffer == nullptr) return;
  TBArray<TBEventDriver*>& drivers = TBEventDriver::List();
  // Drivers forget the buffer first; then both blocks drop their references to it.
  for (int i = 0; i < drivers.count; ++i) drivers[i]->ForgetBuffer(buffer);
  for (TBEventBlock* block : {&current, &pending}) {
    TBEventForgetFrame(buffer, block->pointerX, block->pointerY, block->pointerBuffer);
    TBEventForgetFrame(buffer, block->clickX, block->clickY, block->clickBuffer);
  }
}
