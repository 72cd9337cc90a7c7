#include "game/screens/modal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/screens/deferred.h"
#include "game/screens/exports.h"
#include "game/screens/globals.h"
#include "game/world/lakescene.h"
#include "game/world/loop_fixture.h"
#include "game/world/callrecord.h"
#include "toolbox/tbevent.h"

namespace {

class SteppedScene : public LakeScene {
 public:
  SteppedScene() : LakeScene(LAKESCENE_EMPTY) {}
  void Update(float) override { CallLog.calls.emplace_back("Scene::Update"); }
};

// Runs a step at each input update, with the frame it is in (from 1).
class FrameDriver : public TBEventDriver {
 public:
  void Notify(TBEventState*) override {
    ++frame;
    if (step) step(frame);
  }
  int frame = 0;
  std::function<void(int)> step;
};

int gDeferredRuns = 0;
void Deferred() { ++gDeferredRuns; }

// The screens' own stand-ins in the lake world's table, over the frame-loop test.
class ModalTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    TheScreens = ScreenState{};
    InstallScreens(ScreensExports());
    app.loop = &mainLoop;
    gDeferredRuns = 0;
    TBEventDriver::Register(&driver, 10);
  }
  void TearDown() override {
    TBEventDriver::Unregister(&driver);
    TheScreens = ScreenState{};
    LoopTest::TearDown();
  }
  ProgramLoop mainLoop;
  FrameDriver driver;
};

TEST_F(ModalTest, TheDialogLoopStepsNoSceneAndRunsNoDeferredCall) {
  new SteppedScene;
  QueueDeferredCall(Deferred);
  TheDialogLoop.Update();
  EXPECT_EQ(gDeferredRuns, 0);
  EXPECT_TRUE(TakeCalls().empty());
  mainLoop.Update();
  EXPECT_EQ(gDeferredRuns, 1) << "the main loop's update runs it";
  mainLoop.Update();
  EXPECT_EQ(gDeferredRuns, 1) << "once";
}

TEST_F(ModalTest, TheDialogUpdateReopensTheOuterRunWhenANestedOneJustReturned) {
  const struct {
    int32_t depth, previous, saved, result;
    int32_t expectedResult;
  } cases[] = {
      {1, 2, MODAL_RUNNING, 2, MODAL_RUNNING},  // a nested run closed with 2: the outer stays open
      {1, 2, 5, 2, 2},                          // the last dialog closed with its own result
      {1, 1, MODAL_RUNNING, 2, 2},              // no run returned
      {2, 1, MODAL_RUNNING, 2, 2},              // a run began
  };
  for (const auto& c : cases) {
    TheScreens.dialogDepth = c.depth;
    TheScreens.previousDepth = c.previous;
    TheScreens.savedResult = c.saved;
    TheScreens.modalResult = c.result;
    TheDialogLoop.Update();
    EXPECT_EQ(TheScreens.modalResult, c.expectedResult) << c.depth << " after " << c.previous;
    EXPECT_EQ(TheScreens.previousDepth, c.depth);
  }
}

}  // namespace
