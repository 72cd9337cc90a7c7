/*
 * Runs the program's own modal screens under a script of steps queued before the run. SetUp
 * installs the program's entry table and test application, turns idle waits into test-clock
 * advances, opens a 320 x 240 window and registers two event drivers: the step driver first, the
 * posted-event driver after it. During a run each event notification calls Tick, which acts at
 * most once per clock value and only while the front step's layout is the innermost screen. Act
 * turns a step into scripted input across several frames and reports when the step is finished.
 * TearDown unregisters the drivers before undoing every global the run touched.
 */
#include "game/screens/screen_fixture.h"

#include "game/screens/simcontrols.h"

#include <cctype>

#include "game/online/exports.h"
#include "game/online/mpscreens.h"
#include "game/online/session.h"
#include "game/screens/alphainterface.h"
#include "game/screens/exports.h"
#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/world/callrecord.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// Counted by idleFrames_, which Tick resets whenever a step may act; the 401st idle frame with a
// screen open fails the test.
constexpr int kPatience = 400;  // frames a run may outlast its script

// An INFINITE wait would never end on the test clock, so it becomes a 10 ms advance; any other
// wait advances by exactly its own length, so an 8 ms wait moves the clock 8.
void AdvanceScreenClock(DWORD ms) { PlatformAdvanceTestClock(ms == INFINITE ? 10 : ms); }

}  // namespace

// The whole modal run happens inside the constructor, so the object is returned only after the
// screen has closed.
TestDialog::TestDialog(const char* layout, std::function<void(TestDialog&, uint32_t)> onButton_, bool restorePointer)
    : onButton(std::move(onButton_)) {
  // onButton is already set by the initializer list, so the clicks of this run reach it.
  DoModal(layout, 0, restorePointer);
}

uint32_t TestDialog::OnButton(uint32_t id, uint32_t event) {
  // The id is recorded before dispatch, so clicks also holds a click whose callback closes this
  // screen or runs a nested one.
  clicks.push_back(id);
  if (onButton) {
    onButton(*this, id);
  } else {
    // Without a callback a click on widget 12 ends the run with result 12.
    Close(static_cast<int32_t>(id));
  }
  return event;
}

void ScreenTest::SetUp() {
  GameWidgetTest::SetUp();
  // The screen state is reset before the entry table is installed, so nothing left from an earlier
  // test leaks in.
  TheScreens = ScreenState{};
  entries_.Install(&app, &recordingApp, ScreensExports(), OnlineExports());
  PlatformSetIdleWait(AdvanceScreenClock);
  TBShowCommand = SW_SHOWNORMAL;
  window = TBTheSysWindow->CreateParent("screens", nullptr, 0, 0, 0, 320, 240);
  // On failure the assertion returns from SetUp before any driver is registered.
  ASSERT_NE(window, nullptr);
  app.loop = &mainLoop;
  // Paced frames move the test clock: the script acts once per frame.
  app.frameCap = true;
  driver_.harness = this;
  TBEventDriver::Register(&driver_, 1);
  // After the script, as after the mouse in the program.
  TBEventDriver::Register(&overlays_, 0);
  // Starts from the current time, so a notification at this same time does not count as a frame.
  lastTick_ = TBSystem::GetTime();
}

void ScreenTest::TearDown() {
  // Unregistering first keeps Tick from acting on the screens that the following lines close.
  TBEventDriver::Unregister(&driver_);
  TBEventDriver::Unregister(&overlays_);
  // The bars a trip opened go with the test.
  CloseSimControls();
  while (TheScreens.alphaLayer != nullptr) PopAlphaInterface();
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
  MSG m;
  // Drains any message still queued for the destroyed window so it cannot reach the next test.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  delete TheOnlineSession;
  TheOnlineSession = nullptr;
  TheMPScreensScript = MPScreensScript{};
  PlatformSetIdleWait(nullptr);
  entries_.Restore();
  // Reset again after the cleanup above, which itself changes the screen state.
  TheScreens = ScreenState{};
  GameWidgetTest::TearDown();
}

ScreenTest::Step& ScreenTest::AddStep(const std::string& layout, Kind kind) {
  // A std::deque keeps references to earlier steps valid when a step is appended, so the reference
  // returned here can be filled in at once.
  Step& step = steps_.emplace_back();
  step.layout = layout;
  step.kind = kind;
  return step;
}

void ScreenTest::ClickWhen(const std::string& layout, uint32_t id) { AddStep(layout, Kind::Click).id = id; }

void ScreenTest::DoubleClickWhen(const std::string& layout, uint32_t id) {
  AddStep(layout, Kind::DoubleClick).id = id;
}

void ScreenTest::KeyWhen(const std::string& layout, int32_t code) { AddStep(layout, Kind::Key).code = code; }

void ScreenTest::TypeWhen(const std::string& layout, const std::string& text) {
  AddStep(layout, Kind::Type).text = text;
}

// code holds the notches; id 0 means the wheel turns wherever the pointer already is.
void ScreenTest::WheelWhen(const std::string& layout, int32_t notches, uint32_t id) {
  Step& step = AddStep(layout, Kind::Wheel);
  step.code = notches;
  step.id = id;
}

void ScreenTest::When(const std::string& layout, std::function<void()> act) {
  AddStep(layout, Kind::Call).act = std::move(act);
}

void ScreenTest::AwaitWhen(const std::string& layout, std::function<bool()> ready) {
  AddStep(layout, Kind::Await).ready = std::move(ready);
}

void ScreenTest::MainFrames(int count) {
  for (int i = 0; i < count; ++i) {
    // The four slots run in order, once per frame.
    app.loop->Frame(120);
    app.loop->Update();
    app.loop->Render();
    app.loop->DrawOverlays();
  }
}

void ScreenTest::Tick() {
  // Input updates outside a frame (a run's start and end) come at the frame's own time.
  const uint32_t now = TBSystem::GetTime();
  // Several notifications can come at one clock value; only the first of them advances the script.
  if (now == lastTick_) return;
  lastTick_ = now;
  ++frames;
  Step* step = steps_.empty() ? nullptr : &steps_.front();
  // An Await with an empty layout matches whichever screen is innermost.
  const bool anyScreen = step != nullptr && step->kind == Kind::Await && step->layout.empty();
  // A step that has begun (phase above 0) carries on even if another screen has become innermost
  // meanwhile, so a click that opens a nested screen still gets its release.
  if (step == nullptr || (step->phase == 0 && !anyScreen && Innermost() != step->layout)) {
    // Frames are only counted against the patience while a modal screen is open.
    if (Depth() > 0 && ++idleFrames_ > kPatience) {
      ADD_FAILURE() << "\"" << Innermost() << "\" is still open and the script "
                    << (step != nullptr ? "waits for \"" + step->layout + "\"" : std::string("is done"));
      // The quit flag ends every run, so the constructor of the test's dialog returns.
      app.quit = true;
    }
    return;
  }
  // Reset before an Await polls, so frames spent waiting never count against the patience.
  idleFrames_ = 0;
  if (step->kind == Kind::Await) {
    if (step->ready()) steps_.pop_front();
    return;
  }
  if (step->kind == Kind::Call) {
    // Off the script first: the call may run a screen of its own, with its own steps.
    std::function<void()> act = std::move(step->act);
    steps_.pop_front();
    act();
    return;
  }
  // The step stays at the front, with its phase advanced, until Act reports it is finished.
  if (Act(*step)) steps_.pop_front();
}

bool ScreenTest::Act(Step& step) {
  ScriptedInput& in = widgets.script;
  switch (step.kind) {
    case Kind::Click:
    case Kind::DoubleClick: {
      // The pointer comes over, presses, holds, lets go, and the pass after the release (where
      // push buttons click).
      switch (step.phase++) {
        case 0: {
          TBHotspot* h = TBFindHotspot(step.id, 0);
          if (h == nullptr) {
            // The step is dropped, so the rest of the script can still run.
            ADD_FAILURE() << "no widget " << step.id << " in \"" << step.layout << "\"";
            return true;
          }
          // Aims at the centre: a widget at x 10 with width 80 is pointed at x 50.
          widgets.PointAt(h->x + h->width / 2, h->y + h->height / 2, h->buffer);
          return false;
        }
        case 1:
          widgets.PressAt(in.pointerX, in.pointerY, in.pointerBuffer);
          // The double flag rides on the press frame only; the hold frame overwrites the button
          // state.
          if (step.kind == Kind::DoubleClick) in.buttons[0] |= TBBUTTON_DOUBLE;
          return false;
        case 2:
          in.buttons[0] = TBBUTTON_DOWN | TBBUTTON_HELD;
          return false;
        case 3:
          widgets.Release();
          return false;
        default:
          return true;
      }
    }
    case Kind::Key:
      in.keyCode = step.code;
      return true;
    case Kind::Type: {
      // One character per frame: "Bass" takes five frames, the fifth finishing the step.
      const size_t at = static_cast<size_t>(step.phase++);
      if (at >= step.text.size()) return true;
      const unsigned char c = static_cast<unsigned char>(step.text[at]);
      in.character = c;
      // Letters get their upper case as key code: 'b' sets character 'b' and key code 'B'; any
      // other character is its own key code.
      in.keyCode = std::isalpha(c) ? std::toupper(c) : c;
      return false;
    }
    case Kind::Wheel:
      // With an id, the first frame points at the widget and the second turns the wheel; with id 0
      // the wheel turns on the first frame.
      if (step.phase++ == 0 && step.id != 0) {
        TBHotspot* h = TBFindHotspot(step.id, 0);
        if (h == nullptr) {
          ADD_FAILURE() << "no widget " << step.id << " in \"" << step.layout << "\"";
          return true;
        }
        widgets.PointAt(h->x + h->width / 2, h->y + h->height / 2, h->buffer);
        return false;
      }
      in.wheel = step.code;
      return true;
    case Kind::Call:
    // Tick handles these two kinds itself, so here they finish at once.
    case Kind::Await:
      return true;
  }
  return true;
}

std::string ScreenTest::WidgetText(uint32_t id) {
  TBIEditButton* field = TBFindEditButton(id);
  // An empty string when no edit field has the id.
  return field != nullptr ? field->text : std::string();
}

uint32_t ScreenTest::WidgetFlags(uint32_t id) {
  TBHotspot* h = TBFindHotspot(id, 0);
  return h != nullptr ? h->flags : 0;
}

TBRect ScreenTest::WidgetFrame(uint32_t id) {
  TBHotspot* h = TBFindHotspot(id, 0);
  // A zero rectangle when no hotspot has the id.
  return h != nullptr ? TBRect{h->x, h->y, h->width, h->height} : TBRect{0, 0, 0, 0};
}

int32_t ScreenTest::Layers() { return AlphaLevels(); }

int32_t ScreenTest::Depth() { return TheScreens.dialogDepth; }

std::string ScreenTest::Innermost() {
  ProgInterface* screen = InnermostScreen();
  return screen != nullptr ? screen->layoutName : "";
}
