// The screen harness: the game's widget tests' world (gamewidget_fixture.h) with a test
// application, a main window and the real frame loops on the test clock (each frame paced to
// 8 ms), the screens' own table installed. A script of steps acts when a named layout is the
// innermost modal screen: click or double-click a widget by id, type text, press a key, turn the
// wheel (over a widget), or run a check. The steps are an input driver ahead of the scripted input
// (widget_input.h), acting once per frame, and the program's posted-event driver puts the pointer
// on the topmost overlay under it, so the modal runs under test are the program's own.
//
//   ClickWhen("Ask.tbi", 2);                        // presses and releases widget 2 of "Ask.tbi"
//   TestDialog ask("Ask.tbi");                      // runs until the click closes it
//   EXPECT_EQ(TheScreens.modalResult, 1);
//
// A run that outlasts its script by 400 frames fails the test and is ended with the quit flag.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "game/screens/gamewidget_fixture.h"
#include "game/screens/proginterface.h"
#include "game/world/loop_fixture.h"
#include "game/shell/postevent.h"
#include "game/world/programloop.h"
#include "toolbox/tbevent.h"

class TBWinXWindow;

// A modal screen whose button clicks run a test's function (without one, a click closes it with
// the widget's id); the constructor runs it.
class TestDialog : public DialogInterface {
 public:
  explicit TestDialog(const char* layout, std::function<void(TestDialog&, uint32_t)> onButton = nullptr,
                      bool restorePointer = false);
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  std::function<void(TestDialog&, uint32_t)> onButton;
  std::vector<uint32_t> clicks;
};

class ScreenTest : public GameWidgetTest {
 public:
  // The script.
  void ClickWhen(const std::string& layout, uint32_t id);
  void DoubleClickWhen(const std::string& layout, uint32_t id);
  void KeyWhen(const std::string& layout, int32_t code);
  void TypeWhen(const std::string& layout, const std::string& text);
  // With an id, the pointer comes over the widget first (the wheel goes to what lies under it).
  void WheelWhen(const std::string& layout, int32_t notches, uint32_t id = 0);
  void When(const std::string& layout, std::function<void()> act);
  // Holds the script, frame after frame, until `ready` answers true while the layout is the
  // innermost screen (the frames it waits do not count against the run's patience: `ready` ends a
  // wait that lasts too long itself). An empty layout waits whichever screen is innermost.
  void AwaitWhen(const std::string& layout, std::function<bool()> ready);
  bool ScriptDone() const { return steps_.empty(); }

 protected:
  void SetUp() override;
  void TearDown() override;

  // Frames of the main loop (its four slots).
  void MainFrames(int count);

  // What a player sees of a widget (null text for none); the translucent layer's levels; the
  // modal depth and group; the innermost screen's layout name ("" for none).
  std::string WidgetText(uint32_t id);
  uint32_t WidgetFlags(uint32_t id);
  TBRect WidgetFrame(uint32_t id);
  int32_t Layers();
  int32_t Depth();
  std::string Innermost();

  TestApplication app;
  RecordingApp recordingApp;
  ProgramLoop mainLoop;
  TBWinXWindow* window = nullptr;
  int frames = 0;  // frames the script has seen

 private:
  enum class Kind { Click, DoubleClick, Key, Type, Wheel, Call, Await };
  struct Step {
    std::string layout;
    Kind kind{};
    uint32_t id = 0;
    int32_t code = 0;
    std::string text;
    std::function<void()> act;
    std::function<bool()> ready;
    int phase = 0;
  };
  class Driver : public TBEventDriver {
   public:
    void Notify(TBEventState*) override { harness->Tick(); }
    ScreenTest* harness = nullptr;
  };
  void Tick();
  bool Act(Step& step);

  Step& AddStep(const std::string& layout, Kind kind);
  std::deque<Step> steps_;
  Driver driver_;
  PostEvent overlays_;  // the program's own re-basing of the pointer onto the topmost overlay
  uint32_t lastTick_ = 0;
  int idleFrames_ = 0;
  ProgramEntries entries_;
};
