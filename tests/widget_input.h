// Scripted input for widget tests, shared by the Toolbox's tests and the game's: a driver that
// writes what a test scripts into each frame, a cursor that records its requests and a mouse that
// records where it was put. WidgetInput puts the three in place of the program's own and gives
// the places back.
//
//   WidgetInput widgets;
//   widgets.Install();            // after TBStartUp, which installs the program's cursor and mouse
//   widgets.PressAt(12, 8, screen);
//   widgets.Frame();              // the screen layer's frame: update, route, process, the pass
//   widgets.Restore();
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbmouse.h"

// Writes the scripted block into the pending half at every update; the key code, the character
// and the wheel are taken once.
class ScriptedInput : public TBEventDriver {
 public:
  void Notify(TBEventState* state) override;
  // Positions in a buffer that goes away become window positions, as the input state's do.
  void ForgetBuffer(TBBuffer* buffer) override;

  int32_t pointerX = 0, pointerY = 0;
  TBBuffer* pointerBuffer = nullptr;
  int32_t clickX = 0, clickY = 0;
  TBBuffer* clickBuffer = nullptr;
  uint32_t buttons[3] = {0, 0, 0};
  int32_t keyCode = 0;
  int32_t character = 0;
  uint32_t modifiers = 0;
  int32_t wheel = 0;
};

class RecordingCursor : public TBSysCursor {
 public:
  int SetCustom(const TBCursorRecord*, uint32_t) override { return 0; }
  int Request(int id, uint32_t priority) override {
    requests.emplace_back(id, priority);
    return 1;
  }
  int GetApplied() override { return 0; }
  void Apply() override {}
  void SetCursor() override {}
  bool SetPosition(int, int, TBWindow*) override { return true; }
  bool GetPosition(int*, int*, TBWindow*) override { return false; }
  int Show(bool) override { return 0; }
  bool Clip(const int*) override { return true; }

  std::vector<std::pair<int, uint32_t>> requests;  // id, priority (the group)
};

class RecordingMouse : public TBMouse {
 public:
  void Notify(TBEventState*) override {}
  void ClearButtons() override {}
  bool SetPosition(int x_, int y_) override;
  void GetPosition(int* px, int* py) override {
    if (px != nullptr) *px = x;
    if (py != nullptr) *py = y;
  }
  TBBuffer* GetFrame() override { return frame; }
  void HandleMessage(TBWindow*, UINT, WPARAM, LPARAM) override {}
  bool IsCaptured() override { return false; }
  int Capture(bool) override { return 0; }

  std::vector<std::pair<int, int>> moves;
  int x = 0, y = 0;
  TBBuffer* frame = nullptr;  // the buffer positions are reported in
  ScriptedInput* script = nullptr;
};

class WidgetInput {
 public:
  // Empties both halves of the input state and the capture, lists the script as the last input
  // driver and puts the recording cursor and mouse in place of the installed ones.
  void Install();
  // Takes the script off the driver list, gives the cursor and the mouse their places back and
  // empties the input state again.
  void Restore();

  // Points the script at (x, y) in the buffer.
  void PointAt(int x, int y, TBBuffer* buffer);
  // Points at (x, y) in the buffer and presses the left button there.
  void PressAt(int x, int y, TBBuffer* buffer);
  // Lets go of every button.
  void Release();
  // One input update: the script becomes the current state.
  void Update();
  // Update, then the screen layer's frame: route, process the event, the pass over minGroup.
  void Frame(uint32_t minGroup = 0);

  ScriptedInput script;
  RecordingCursor cursor;
  RecordingMouse mouse;

 private:
  TBSysCursor* savedCursor_ = nullptr;
  TBMouse* savedMouse_ = nullptr;
};
