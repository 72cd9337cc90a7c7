/*
 * Stands in for the program's input during widget tests. ScriptedInput copies its public fields
 * into the pending event block at each update, and clears the key code, character and wheel, so
 * each of these reaches only one update. RecordingMouse keeps every position it is given and
 * writes it back into the script. WidgetInput saves the installed cursor and mouse globals, puts
 * its own in their place and registers the script as a driver. Restore undoes both. Calls go in
 * this order: Install, then PointAt, PressAt or Release, then Update or Frame, and Restore last.
 */
#include "widget_input.h"

#include "toolbox/interface/tbhotspot.h"

void ScriptedInput::Notify(TBEventState* state) {
  TBEventBlock& p = state->pending;
  p.pointerX = pointerX;
  p.pointerY = pointerY;
  p.pointerBuffer = pointerBuffer;
  p.clickX = clickX;
  p.clickY = clickY;
  p.clickBuffer = clickBuffer;
  for (int b = 0; b < 3; ++b) p.buttons[b] = buttons[b];
  p.keyCode = keyCode;
  p.character = character;
  p.modifiers = modifiers;
  p.wheel = wheel;
  // The pointer, click and buttons stay set across updates, but these three are spent here, so a
  // scripted key press counts once.
  keyCode = 0;
  character = 0;
  wheel = 0;
}

void ScriptedInput::ForgetBuffer(TBBuffer* buffer) {
  // Both scripted positions go through the same forgetting step as the input state's own
  // positions.
  TBEventForgetFrame(buffer, pointerX, pointerY, pointerBuffer);
  TBEventForgetFrame(buffer, clickX, clickY, clickBuffer);
}

bool RecordingMouse::SetPosition(int x_, int y_) {
  moves.emplace_back(x_, y_);
  x = x_;
  y = y_;
  // The next input update reports the pointer where it was put, as the real mouse does.
  if (script != nullptr) {
    script->pointerX = x_;
    script->pointerY = y_;
    // The position is reported in the mouse's frame buffer, as GetFrame returns it.
    script->pointerBuffer = frame;
  }
  return true;
}

void WidgetInput::Install() {
  // Both halves and the capture are emptied before the swap, so state left by earlier input cannot
  // leak into the scripted frames.
  TBEvents.current = TBEventBlock{};
  TBEvents.pending = TBEventBlock{};
  TBEvents.captureHolder = nullptr;
  savedCursor_ = TBTheSysCursor;
  savedMouse_ = TBTheMouse;
  TBTheSysCursor = &cursor;
  TBTheMouse = &mouse;
  mouse.script = &script;
  // Lowest priority: written last, over whatever another driver left.
  TBEventDriver::Register(&script, 0);
}

void WidgetInput::Restore() {
  TBEventDriver::Unregister(&script);
  TBEvents.current = TBEventBlock{};
  TBEvents.pending = TBEventBlock{};
  TBEvents.captureHolder = nullptr;
  TBTheSysCursor = savedCursor_;
  TBTheMouse = savedMouse_;
}

void WidgetInput::PointAt(int x, int y, TBBuffer* buffer) {
  script.pointerX = x;
  script.pointerY = y;
  script.pointerBuffer = buffer;
}

void WidgetInput::PressAt(int x, int y, TBBuffer* buffer) {
  PointAt(x, y, buffer);
  script.clickX = x;
  script.clickY = y;
  script.clickBuffer = buffer;
  // The click is placed where the pointer is, and the button is marked both down and newly
  // pressed. Release clears all of these bits.
  script.buttons[0] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
}

void WidgetInput::Release() {
  for (uint32_t& b : script.buttons) b = 0;
}

void WidgetInput::Update() { TBEvents.Update(); }

void WidgetInput::Frame(uint32_t minGroup) {
  Update();
  // The routed target goes to TBProcessEvent before the hotspot pass over groups from minGroup.
  const int32_t target = TBRouteEvent();
  TBProcessEvent(target, 0x1000);
  TBProcessHotspots(minGroup);
}
