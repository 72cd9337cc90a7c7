/*
 * Drives ProgramLoop through the LoopTest fixture's application, window, clock and event state,
 * and checks what one frame does. The behaviours covered are frame pacing by the backtick cap and
 * the application's frame period, quitting, cursor requests, session polling while minimised,
 * Update's calls and random draws, and DrawOverlays' dirty-rectangle flush. FrameGap measures
 * pacing by reading timeGetTime around a single frame, so a gap of 0 means that frame did not
 * wait. TakeCalls drains the names of the calls the fixture records.
 */
#include "game/world/programloop.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/world/lakescene.h"
#include "game/world/loop_fixture.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbdirty.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

class ProgramLoopTest : public LoopTest {
 protected:
  // The milliseconds between the ends of two frames, with no key typed.
  DWORD FrameGap() {
    // Each frame starts from a cleared event block, so a key typed for an earlier frame cannot
    // toggle the cap again inside the measurement.
    TBEvents.current = TBEventBlock{};
    loop.Frame(120);
    // The time is read after the first frame, so the gap covers only the second frame's pacing:
    // with the cap on it is 8, with a frame period of 16 it is 16.
    const DWORD first = timeGetTime();
    TBEvents.current = TBEventBlock{};
    loop.Frame(120);
    return timeGetTime() - first;
  }
  ProgramLoop loop;
};

// One row of the cap table: the stored registry value, the character and modifier flags typed, and
// whether the cap ends up on.
struct CapCase {
  const char* name;
  int storedCap;  // -1: "FrameRateCap" not stored
  int character;
  uint32_t modifiers;
  bool capAfter;
};

class FrameCapKey : public ProgramLoopTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(FrameCapKey, TogglesEightMillisecondPacingOnlyWhileFrameRateCapIsZero) {
  const CapCase& c = GetParam();
  // A storedCap of -1 leaves the registry untouched, so the default setting is exercised.
  if (c.storedCap >= 0) {
    ASSERT_TRUE(TBSystemRegistry->WriteInt(nullptr, "FrameRateCap", c.storedCap));
  }
  // The loop starts unpaced in every case, so any gap afterwards comes from the key alone.
  EXPECT_EQ(FrameGap(), 0u) << "unpaced at start";
  TBEvents.current.character = c.character;
  TBEvents.current.modifiers = c.modifiers;
  loop.Frame(120);
  EXPECT_EQ(app.frameCap, c.capAfter);
  EXPECT_EQ(FrameGap(), c.capAfter ? 8u : 0u);
  if (!c.capAfter) return;
  // The key again switches the pacing off.
  TBEvents.current.character = c.character;
  TBEvents.current.modifiers = 0;
  loop.Frame(120);
  EXPECT_FALSE(app.frameCap);
  EXPECT_EQ(FrameGap(), 0u);
}

// Only SettingZero turns the cap on. A missing or nonzero FrameRateCap, shift, control, a key
// repeat or another character each leave it off.
INSTANTIATE_TEST_SUITE_P(Keys, FrameCapKey,
                         ::testing::Values(CapCase{"DefaultSetting", -1, '`', 0, false},
                                           CapCase{"SettingOne", 1, '`', 0, false},
                                           CapCase{"SettingZero", 0, '`', 0, true},
                                           CapCase{"WithShift", 0, '`', TBMOD_SHIFT, false},
                                           CapCase{"WithControl", 0, '`', TBMOD_CONTROL, false},
                                           CapCase{"Repeated", 0, '`', TBMOD_REPEAT, false},
                                           CapCase{"OtherKey", 0, '~', 0, false}),
                         [](const ::testing::TestParamInfo<CapCase>& info) { return info.param.name; });

// Without the cap the frames keep the application's frame period (the display's); the cap's
// 8 ms take its place while it is on.
TEST_F(ProgramLoopTest, WithoutTheCapFramesKeepTheFramePeriod) {
  // A period of 16 paces each frame to 16 ms. With the cap on, the gap becomes the cap's 8 ms even
  // though the period is still set.
  app.framePeriod = 16;
  EXPECT_EQ(FrameGap(), 16u);
  app.frameCap = true;
  EXPECT_EQ(FrameGap(), 8u);
  app.frameCap = false;
  app.framePeriod = 0;
  EXPECT_EQ(FrameGap(), 0u) << "unpaced";
}

TEST_F(ProgramLoopTest, AFrameOfZeroNeverPaces) {
  app.frameCap = true;
  app.framePeriod = 16;
  const DWORD start = timeGetTime();
  // Frame(0) does not wait even with both the cap and a period set. The check that follows shows
  // the cap still paces a frame called with 120.
  loop.Frame(0);
  loop.Frame(0);
  EXPECT_EQ(timeGetTime(), start);
  EXPECT_EQ(FrameGap(), 8u) << "120 frames a second pace";
}

TEST_F(ProgramLoopTest, QuitOrNoMainWindowEndsTheProgramWithZero) {
  // A posted quit message ends the program, and the exit code 0 is recorded in recordingApp.exits.
  PostQuitMessage(0);
  loop.Frame(120);
  EXPECT_EQ(recordingApp.exits, std::vector<int>{0});
  TBTheSysWindow->Destroy(window);
  MSG m;
  // The queue is drained after the destroy, so the second exit comes from the missing main window
  // and not from a queued message.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  loop.Frame(120);
  EXPECT_EQ(recordingApp.exits, (std::vector<int>{0, 0}));
}

// Requests the arrow at a low priority while the drivers run.
class ArrowDriver : public TBEventDriver {
 public:
  void Notify(TBEventState*) override { TBTheSysCursor->Request(TBCURSOR_ARROW, 5); }
};

TEST_F(ProgramLoopTest, TheWaitCursorGoesAtTheFirstFrameAndAFramesRequestIsApplied) {
  // With no request made during the frame, the applied cursor is hidden after one frame, so the
  // wait cursor does not outlive the first frame.
  TBTheSysCursor->Request(TBCURSOR_WAIT, TBCURSOR_APPLY_NOW);
  loop.Frame(120);
  EXPECT_EQ(TBTheSysCursor->GetApplied(), TBCURSOR_HIDDEN);
  ArrowDriver arrow;
  // Registered at 10, the driver's Notify runs inside the next frame, and its arrow request is the
  // one that frame applies.
  TBEventDriver::Register(&arrow, 10);
  loop.Frame(120);
  EXPECT_EQ(TBTheSysCursor->GetApplied(), TBCURSOR_ARROW);
  TBEventDriver::Unregister(&arrow);
  // A frame without a request hides it again.
  loop.Frame(120);
  EXPECT_EQ(TBTheSysCursor->GetApplied(), TBCURSOR_HIDDEN);
}

TEST_F(ProgramLoopTest, TheSessionIsPolledEachFrameAndKeepsTheGameRunningInTheBackground) {
  loop.Frame(120);
  // With no session set, a frame records no call.
  EXPECT_TRUE(TakeCalls().empty());
  // Minimised, the pump pauses until a message comes: restore it from the wait.
  static int blocks = 0;
  static HWND minimised = nullptr;
  blocks = 0;
  minimised = window->handle;
  PlatformSetIdleWait([](DWORD ms) {
    if (ms != INFINITE) {
      PlatformAdvanceTestClock(ms);
      return;
    }
    ++blocks;
    ShowWindow(minimised, SW_RESTORE);
  });
  ShowWindow(window->handle, SW_MINIMIZE);
  int someSession = 0;
  // With a session set, the minimised frame polls it once and never makes the infinite wait.
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&someSession);
  loop.Frame(120);
  EXPECT_EQ(blocks, 0) << "an online game does not pause";
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Poll"});
  FrontEnd.session = nullptr;
  // Offline and minimised, the pump makes one infinite wait, which the hook ends by restoring the
  // window.
  loop.Frame(120);
  EXPECT_EQ(blocks, 1) << "offline, the minimised game waits";
}

TEST_F(ProgramLoopTest, UpdateRunsTheCommandTheDeferredCallThenStirsClockAndFifteenNumbers) {
  // Update draws clock & 15 numbers from TBSharedRandom: 100000 gives 0, 100011 gives 11, 100015
  // gives 15 and 100016 wraps to 0. The copy replays the same number of draws, so the next values
  // must match.
  for (DWORD clock : {100000u, 100011u, 100015u, 100016u}) {
    SCOPED_TRACE(clock);
    PlatformSetTestClock(clock);
    TBRandomAdditive expected = TBSharedRandom;
    for (DWORD n = 0; n < (clock & 15); ++n) expected.Next();
    loop.Update();
    EXPECT_EQ(TBSharedRandom.Next(), expected.Next());
    // In every case the pending command runs before the deferred call.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ProcessPendingCommand", "RunDeferredCall"}));
  }
}

// A buffer that keeps the rectangles it presents.
class PresentingBuffer : public TBBuffer {
 public:
  // A 64 x 32 buffer whose Present records each rectangle instead of showing it.
  PresentingBuffer() : TBBuffer(64, 32, TBPF_8888, false) {}
  void Present(const TBRect& rect) override { presented.push_back(rect); }
  std::vector<TBRect> presented;
};

// The clean buffer has no dirty list, so DrawOverlays must present nothing for it.
TEST_F(ProgramLoopTest, DrawOverlaysFlushesAndClearsTheDirtyRectanglesOfEveryBufferOfTheRing) {
  PresentingBuffer a, b, clean;
  for (PresentingBuffer* buffer : {&a, &b}) {
    buffer->dirty = new TBDirty;
    buffer->dirty->options = TBDIRTY_DEFAULT;
  }
  // Each added rectangle is presented once with the same x, y, w and h. Afterwards DrawOverlays
  // empties the list (first becomes null), so a second call finds nothing to present.
  a.dirty->Add(1, 2, 10, 5, nullptr);
  b.dirty->Add(3, 4, 6, 7, nullptr);
  loop.DrawOverlays();
  ASSERT_EQ(a.presented.size(), 1u);
  EXPECT_EQ(a.presented[0].x, 1);
  EXPECT_EQ(a.presented[0].y, 2);
  EXPECT_EQ(a.presented[0].w, 10);
  EXPECT_EQ(a.presented[0].h, 5);
  ASSERT_EQ(b.presented.size(), 1u);
  EXPECT_EQ(b.presented[0].x, 3);
  EXPECT_EQ(b.presented[0].h, 7);
  EXPECT_TRUE(clean.presented.empty());
  EXPECT_EQ(a.dirty->first, nullptr);
  EXPECT_EQ(b.dirty->first, nullptr);
  loop.DrawOverlays();
  EXPECT_EQ(a.presented.size(), 1u) << "nothing new to present";
}

}  // namespace
