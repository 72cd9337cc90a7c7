#include "toolbox/tbsystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/systime.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// The wait for input sleeps on the test clock: it runs the time on to the deadline at once.
// An unlimited wait (the pump pausing) runs a scripted step instead.
void (*gOnBlock)() = nullptr;
int gBlocks = 0;
void TestClockWait(DWORD ms) {
  if (ms != INFINITE) {
    PlatformAdvanceTestClock(ms);
    return;
  }
  ++gBlocks;
  if (gOnBlock != nullptr) gOnBlock();
}

class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetTestClock(100000);
    PlatformSetIdleWait(TestClockWait);
    gOnBlock = nullptr;
    gBlocks = 0;
    TBShowCommand = SW_SHOWNORMAL;
    main_ = TBTheSysWindow->CreateParent("pump", nullptr, 0, 0, 0, 320, 200);
    ASSERT_NE(main_, nullptr);
    TBSystem::PumpMessages(0, false);  // settles the creation messages and the time stamp
  }
  void TearDown() override {
    if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    PlatformSetIdleWait(nullptr);
    PlatformUseRealClock();
  }
  TBWinXWindow* main_ = nullptr;
};

}  // namespace

TEST_F(PumpTest, ZeroBudgetWithAnEmptyQueueReturnsAtOnce) {
  const DWORD start = timeGetTime();
  EXPECT_TRUE(TBSystem::PumpMessages(0, false));
  EXPECT_EQ(timeGetTime(), start);
}

TEST_F(PumpTest, NegativeBudgetHoldsAFixedPeriodFromThePreviousReturn) {
  const DWORD start = timeGetTime();
  EXPECT_TRUE(TBSystem::PumpMessages(-33, false));
  const DWORD first = timeGetTime();
  EXPECT_EQ(first - start, 33u);
  EXPECT_TRUE(TBSystem::PumpMessages(-33, false));
  EXPECT_EQ(timeGetTime() - first, 33u);

  // A frame whose work took longer than the period: the next call dispatches and returns at once.
  PlatformAdvanceTestClock(50);
  PostMessageA(main_->handle, WM_USER, 0, 0);
  const DWORD late = timeGetTime();
  EXPECT_TRUE(TBSystem::PumpMessages(-33, false));
  EXPECT_EQ(timeGetTime(), late);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(PumpTest, PositiveBudgetWaitsFromTheCall) {
  const DWORD start = timeGetTime();
  EXPECT_TRUE(TBSystem::PumpMessages(20, false));
  EXPECT_EQ(timeGetTime() - start, 20u);
}

TEST_F(PumpTest, QuitEndsThePumpBeforeItsDeadlineWithItsCode) {
  PostQuitMessage(5);
  const DWORD start = timeGetTime();
  EXPECT_FALSE(TBSystem::PumpMessages(-33, false));
  EXPECT_EQ(timeGetTime(), start);
  EXPECT_EQ(TBExitCode, 5);
  TBExitCode = 0;
}

TEST_F(PumpTest, DestroyingTheMainWindowPostsQuitAndClearsIt) {
  TBTheSysWindow->Destroy(main_);
  EXPECT_EQ(TBTheSysWindow->mainWindow, nullptr);
  TBExitCode = 9;
  EXPECT_FALSE(TBSystem::PumpMessages(0, true));
  EXPECT_EQ(TBExitCode, 0);
  // Without a main window it never pauses and always returns false.
  EXPECT_FALSE(TBSystem::PumpMessages(0, true));
  EXPECT_FALSE(TBSystem::PumpMessages(-10, true));
  EXPECT_EQ(gBlocks, 0);
}

namespace {
HWND gRestore = nullptr;
void RestoreAfterAWhile() {
  PlatformAdvanceTestClock(1000);
  ShowWindow(gRestore, SW_RESTORE);
}
}  // namespace

TEST_F(PumpTest, PausesWhileMinimisedUntilRestored) {
  ShowWindow(main_->handle, SW_MINIMIZE);
  gRestore = main_->handle;
  gOnBlock = RestoreAfterAWhile;
  const DWORD start = timeGetTime();
  EXPECT_TRUE(TBSystem::PumpMessages(10, true));
  EXPECT_EQ(gBlocks, 1);
  EXPECT_FALSE(IsIconic(main_->handle));
  // The deadline passed while paused: it returned at the first empty queue.
  EXPECT_EQ(timeGetTime() - start, 1000u);

  // Without pausing asked for, a minimised program keeps its pace.
  ShowWindow(main_->handle, SW_MINIMIZE);
  EXPECT_TRUE(TBSystem::PumpMessages(10, false));
  EXPECT_EQ(gBlocks, 1);
}

TEST(TBSystemServices, LocalTimePathsAndTempFolder) {
  SYSTEMTIME t{2010, 6, 1, 14, 9, 8, 7, 6};
  PlatformSetTestLocalTime(&t);
  int out[8];
  TBGetLocalTime(out);
  PlatformSetTestLocalTime(nullptr);
  const int expected[8] = {7, 8, 9, 14, 6, 2010, 1, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;

  EXPECT_STREQ(TBSystem::NativePath("a/b/c.txt"), "a\\b\\c.txt");

  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  TBSystem::GetTempFolder(buffer, 0);
  EXPECT_EQ(buffer[0], 'x');
  char temp[300];
  TBSystem::GetTempFolder(temp, -1);
  EXPECT_EQ(temp[std::strlen(temp) - 1], '\\');

  char program[300];
  TBSystem::GetProgramPath(program, -1);
  EXPECT_NE(std::string(program).find("tests_toolbox"), std::string::npos);
  EXPECT_TRUE(TBSystem::Exists(program));
  EXPECT_FALSE(TBSystem::Exists((std::string(program) + ".missing").c_str()));

  const double a = TBSystem::GetPreciseTime();
  const double b = TBSystem::GetPreciseTime();
  EXPECT_GE(b, a);
  EXPECT_EQ(TBSystem::CreateButton(nullptr, 1, nullptr), nullptr);
}
