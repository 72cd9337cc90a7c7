/*
 * Tests the global event state TBEvents and the driver list it notifies. In TBEvents.Update each
 * registered driver is notified in priority order and may write into the pending block; the update
 * then turns pending into current, dropping one-frame fields and keeping lasting ones, and runs
 * the after-update hooks. A ScriptDriver appends itself to a shared log when notified and then
 * runs a lambda the test sets on the pending block. The EventState fixture resets TBEvents before
 * and after every test and requires the driver list to start empty, so every driver a test
 * registers must be unregistered or destroyed by its end.
 */
#include "toolbox/tbevent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "toolbox/tbbuffer.h"

namespace {

// A driver that records when it is notified and writes what the test gives it.
class ScriptDriver : public TBEventDriver {
 public:
  // log may be null: such a driver is notified without recording itself, as the mouse drivers
  // below are.
  explicit ScriptDriver(std::vector<const ScriptDriver*>* log = nullptr) : log_(log) {}
  // Left empty, Notify writes nothing into the pending block, which is how a test makes a frame
  // with no input.
  std::function<void(TBEventBlock&)> write;
  // The driver is logged before write runs, so the log keeps notification order even when write
  // unregisters this driver.
  void Notify(TBEventState* state) override {
    if (log_) log_->push_back(this);
    if (write) write(state->pending);
  }

 private:
  std::vector<const ScriptDriver*>* log_;
};

class EventState : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value-initialised state wipes the pending and current blocks, the latch and the hooks left
    // by another test; the assert then fails at once if a driver from an earlier test is still
    // registered.
    TBEvents = TBEventState{};
    ASSERT_EQ(TBEventDriver::List().count, 0);
  }
  // Clearing again keeps this test's hooks and state from reaching tests that run later.
  void TearDown() override { TBEvents = TBEventState{}; }
};

}  // namespace

// Expected order: higher priority first, and equal priorities in the order they were registered.
TEST_F(EventState, DriversAreNotifiedByPriorityThenRegistration) {
  std::vector<const ScriptDriver*> log;
  ScriptDriver low(&log), firstHigh(&log), secondHigh(&log);
  TBEventDriver::Register(&low, 10);
  TBEventDriver::Register(&firstHigh, 20);
  TBEventDriver::Register(&secondHigh, 20);
  TBEvents.Update();
  EXPECT_EQ(log, (std::vector<const ScriptDriver*>{&firstHigh, &secondHigh, &low}));

  // Registering again moves the driver: now last among the 20s.
  TBEventDriver::Register(&firstHigh, 20);
  log.clear();
  TBEvents.Update();
  EXPECT_EQ(log, (std::vector<const ScriptDriver*>{&secondHigh, &firstHigh, &low}));

  TBEventDriver::Unregister(&secondHigh);
  TBEventDriver::Unregister(&secondHigh);  // absent: nothing
  log.clear();
  TBEvents.Update();
  EXPECT_EQ(log, (std::vector<const ScriptDriver*>{&firstHigh, &low}));
}

// The fixture's SetUp check relies on this: a driver going out of scope takes itself off the list.
TEST_F(EventState, DestroyedDriversLeaveTheList) {
  {
    ScriptDriver passing;
    TBEventDriver::Register(&passing, 5);
    EXPECT_EQ(TBEventDriver::List().count, 1);
  }
  EXPECT_EQ(TBEventDriver::List().count, 0);
}

// A driver that takes itself off the list while notified does not make the next one miss out.
TEST_F(EventState, ADriverMayUnregisterWhileNotified) {
  std::vector<const ScriptDriver*> log;
  ScriptDriver leaving(&log), staying(&log);
  // The lambda runs while Update walks the list; staying, registered later at a lower priority,
  // must still be notified afterwards.
  leaving.write = [&](TBEventBlock&) { TBEventDriver::Unregister(&leaving); };
  TBEventDriver::Register(&leaving, 20);
  TBEventDriver::Register(&staying, 10);
  TBEvents.Update();
  EXPECT_EQ(log, (std::vector<const ScriptDriver*>{&leaving, &staying}));
}

// Button words as a mouse writes them (the down bit kept between frames, pressed for one
// notification) and what the update makes of them.
TEST_F(EventState, ButtonWordsTakeTheHeldBit) {
  ScriptDriver mouse;
  TBEventDriver::Register(&mouse, 100);
  struct Frame {
    uint32_t written;  // pending left button after the driver
    uint32_t read;     // current left button after the update
  };
  // In every row of these tables a word written while the button was down on the previous frame
  // reads back 8 higher (1 as 9, 5 as 13), while 3 on a first frame, 2 and 0 read back unchanged.
  const Frame pressReleaseInOneFrame[] = {{2, 2}, {0, 0}};
  const Frame heldOverThreeFrames[] = {{3, 3}, {1, 9}, {1, 9}, {0, 0}};
  const Frame doubleClickWhileHeld[] = {{3, 3}, {5, 13}, {1, 9}};
  for (const auto& frames : {std::vector<Frame>(std::begin(pressReleaseInOneFrame), std::end(pressReleaseInOneFrame)),
                             std::vector<Frame>(std::begin(heldOverThreeFrames), std::end(heldOverThreeFrames)),
                             std::vector<Frame>(std::begin(doubleClickWhileHeld), std::end(doubleClickWhileHeld))}) {
    // Each sequence starts from a cleared state, so a button still down at the end of one sequence
    // does not carry into the next.
    TBEvents = TBEventState{};
    for (const Frame& f : frames) {
      // f is captured by reference and the lambda is set again every frame, so the driver writes
      // this frame's word.
      mouse.write = [&](TBEventBlock& pending) { pending.buttons[TBBUTTON_LEFT] = f.written; };
      TBEvents.Update();
      EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], f.read) << "written " << f.written;
      // Nothing but the left button is written, so active here depends on that word alone.
      EXPECT_EQ(TBEvents.active, f.read != 0);
    }
  }
}

TEST_F(EventState, OneFrameWordsAreClearedAndLastingWordsKept) {
  ScriptDriver driver;
  TBEventDriver::Register(&driver, 1);
  driver.write = [](TBEventBlock& p) {
    p.wheel = 1;
    p.pointerX = 30;
    p.pointerY = 40;
    p.moveTime = 1000;
    p.clickX = 31;
    p.clickY = 41;
    p.clickTime = 1001;
    p.character = 'a';
    p.keyCode = 65;
    p.modifiers = TBMOD_SHIFT | TBMOD_REPEAT;
  };
  TBEvents.Update();
  const TBEventBlock& c = TBEvents.current;
  EXPECT_EQ(c.wheel, 1);
  EXPECT_EQ(c.pointerX, 30);
  EXPECT_EQ(c.clickY, 41);
  EXPECT_EQ(c.clickTime, 1001u);
  // clickNow carries the click time only on the frame the click is written; after the second
  // update it is 0 while clickTime stays.
  EXPECT_EQ(c.clickNow, 1001u);
  EXPECT_EQ(c.character, 'a');
  EXPECT_EQ(c.keyCode, 65);
  EXPECT_EQ(c.modifiers, TBMOD_SHIFT | TBMOD_REPEAT);
  EXPECT_TRUE(TBEvents.active);

  // A frame in which the driver writes nothing: the one-frame words drop, the rest stays.
  driver.write = nullptr;
  TBEvents.Update();
  EXPECT_EQ(c.wheel, 0);
  EXPECT_EQ(c.pointerX, 30);
  EXPECT_EQ(c.moveTime, 1000u);
  EXPECT_EQ(c.clickX, 31);
  EXPECT_EQ(c.clickTime, 1001u);  // kept until the next click
  EXPECT_EQ(c.clickNow, 0u);
  EXPECT_EQ(c.character, 0);
  EXPECT_EQ(c.keyCode, 0);
  EXPECT_EQ(c.modifiers, TBMOD_SHIFT);  // only the repeat bit is dropped
  // The pointer and click fields are kept, yet active is false because this frame brought no new
  // input.
  EXPECT_FALSE(TBEvents.active);
}

TEST_F(EventState, ClearButtonsSwallowsTheFrameAndWhatIsPending) {
  ScriptDriver driver;
  TBEventDriver::Register(&driver, 1);
  driver.write = [](TBEventBlock& p) {
    p.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
    p.buttons[TBBUTTON_RIGHT] = 3;
    p.keyCode = 255;
    p.character = 0x1B;
    p.modifiers = TBMOD_CONTROL;
    p.pointerX = 7;
  };
  TBEvents.Update();
  // The left button written as DOWN | PRESSED latches a click, which ClearButtons has to drop.
  ASSERT_EQ(TBEvents.buttonLatch, TBLATCH_CLICK);
  driver.write = nullptr;
  // Values put straight into pending stand for input a driver has written that no update has read
  // yet.
  TBEvents.pending.buttons[TBBUTTON_RIGHT] = 1;
  TBEvents.pending.keyCode = 66;
  TBEvents.ClearButtons();
  EXPECT_EQ(TBEvents.buttonLatch, 0u);  // the click that closed a screen is not read by the next
  for (const TBEventBlock* b : {&TBEvents.current, &TBEvents.pending}) {
    EXPECT_EQ(b->buttons[TBBUTTON_LEFT], 0u);
    EXPECT_EQ(b->buttons[TBBUTTON_RIGHT], 0u);
    EXPECT_EQ(b->keyCode, 0);
    EXPECT_EQ(b->character, 0);
    EXPECT_EQ(b->modifiers, 0u);
    EXPECT_EQ(b->pointerX, 7);  // the pointer is not a button
  }
  // The next update must not bring back the right button or the key, because ClearButtons emptied
  // pending as well and the driver writes nothing now.
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_RIGHT], 0u);
  EXPECT_EQ(TBEvents.current.keyCode, 0);
}

TEST_F(EventState, LeftClicksLatchUntilTheReaderClears) {
  ScriptDriver mouse;
  TBEventDriver::Register(&mouse, 100);
  uint32_t left = 0, right = 0;
  mouse.write = [&](TBEventBlock& p) {
    p.buttons[TBBUTTON_LEFT] = left;
    p.buttons[TBBUTTON_RIGHT] = right;
  };
  // A right-button press leaves the latch at 0: only the left button latches.
  right = 3;
  TBEvents.Update();
  EXPECT_EQ(TBEvents.buttonLatch, 0u);
  right = 0;
  left = 3;
  TBEvents.Update();
  EXPECT_EQ(TBEvents.buttonLatch, TBLATCH_CLICK);
  left = 1;
  TBEvents.Update();
  EXPECT_EQ(TBEvents.buttonLatch, TBLATCH_CLICK);  // still unread
  // The reader acknowledges the click by zeroing the latch itself.
  TBEvents.buttonLatch = 0;
  TBEvents.Update();
  EXPECT_EQ(TBEvents.buttonLatch, 0u);  // holding is no new click
}

TEST_F(EventState, AfterUpdateHooksRunSecondThenFirst) {
  // order is static so that the captureless hook lambdas can reach it.
  static std::vector<int> order;
  order.clear();
  TBEvents.afterUpdate1 = [] { order.push_back(1); };
  TBEvents.afterUpdate2 = [] { order.push_back(2); };
  TBEvents.Update();
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

// The pointer at (30, 40) with the buffer presented at (10, 20) becomes (40, 60): the present
// offsets are added, and the pointer's buffer is set whichever outputs are given; a null output is
// left alone, so it stays -1.
TEST_F(EventState, SetBufferMovesThePointerIntoTheBufferAndFillsEachOutputGiven) {
  TBBuffer buffer(64, 32, 8888, false);
  buffer.presentX = 10;
  buffer.presentY = 20;
  struct Case {
    bool wantX, wantY;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    // Reset for each case, since SetBuffer rewrites current's pointer fields.
    TBEvents.current.pointerX = 30;
    TBEvents.current.pointerY = 40;
    TBEvents.current.pointerBuffer = nullptr;
    int x = -1, y = -1;
    TBEvents.SetBuffer(&buffer, c.wantX ? &x : nullptr, c.wantY ? &y : nullptr);
    EXPECT_EQ(x, c.wantX ? 40 : -1) << c.wantX << c.wantY;
    EXPECT_EQ(y, c.wantY ? 60 : -1) << c.wantX << c.wantY;
    EXPECT_EQ(TBEvents.current.pointerX, 40);
    EXPECT_EQ(TBEvents.current.pointerY, 60);
    EXPECT_EQ(TBEvents.current.pointerBuffer, &buffer);
  }
}

TEST(EventStateDefaults, RepeatDelayAndRate) {
  EXPECT_EQ(TBRepeatDelay, 500);
  EXPECT_EQ(TBRepeatRate, 10);
}
