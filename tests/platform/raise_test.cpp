// Another copy of the program asks for this one's window: its queue notices the request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/mutex.h"
#include "platform/process.h"
#include "platform/window.h"
#include "temp_folder.h"

namespace {

// Each test runs with a fresh temporary folder set as the lock folder, and the lock folder is
// cleared before that folder is removed with everything in it.
class RaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder("tidewake-raise");
    ASSERT_FALSE(folder.empty());
    PlatformSetLockFolder(folder.c_str());
  }
  void TearDown() override {
    PlatformSetLockFolder(nullptr);
    std::filesystem::remove_all(folder);
  }
  // Pumps until the window is no longer minimised, for at most two seconds.
  static void PumpUntilRestored(HWND window) {
    // The deadline keeps a window that never comes back from hanging the test; the EXPECT after
    // the call then reports it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    MSG msg{};
    while (IsIconic(window) && std::chrono::steady_clock::now() < end) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string folder;
};

// The class name matches whatever its case, and taking a request removes it, so the second take
// finds nothing.
TEST_F(RaiseTest, ARequestIsTakenOnce) {
  EXPECT_FALSE(PlatformTakeRaiseRequest("Game"));
  ASSERT_TRUE(PlatformRequestRaise("GAME"));
  EXPECT_TRUE(PlatformTakeRaiseRequest("game")) << "class names are case-blind";
  EXPECT_FALSE(PlatformTakeRaiseRequest("game"));
}

TEST_F(RaiseTest, TheQueueRestoresAMinimisedWindowOfTheRequestedClass) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "RaisedByRequest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // A request left before the window existed is not for it.
  ASSERT_TRUE(PlatformRequestRaise("RaisedByRequest"));
  const HWND window = CreateWindowExA(0, "RaisedByRequest", "r", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The request left before the window was made is no longer there to take once the window exists.
  EXPECT_FALSE(PlatformTakeRaiseRequest("RaisedByRequest"));
  ShowWindow(window, SW_SHOWNORMAL);
  // The window is minimised first, so PumpUntilRestored has a state to wait out and the restore is
  // visible through IsIconic.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(PlatformRequestRaise("RaisedByRequest"));
  PumpUntilRestored(window);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_FALSE(PlatformTakeRaiseRequest("RaisedByRequest")) << "the queue took it";
  DestroyWindow(window);
  UnregisterClassA("RaisedByRequest", nullptr);
}

}  // namespace
