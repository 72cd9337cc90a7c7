#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct ClockBackend {
  DWORD (*now)();
  void (*sleep)(DWORD ms);
};

DWORD RealNow() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealSleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Read from the sound timer's thread as well as the game thread.
std::atomic<DWORD> g_testNow{0};

DWORD TestNow() { return g_testNow.load(); }
void TestSleep(DWORD ms) { g_testNow.fetch_add(ms); }

constexpr ClockBackend kRealClock = {RealNow, RealSleep};
constexpr ClockBackend kTestClock = {TestNow, TestSleep};

std::atomic<const ClockBackend*> g_clock{&kRealClock};

}  // namespace

DWORD timeGetTime() { return g_clock.load()->now(); }

void Sleep(DWORD ms) { g_clock.load()->sleep(ms); }

void PlatformSetTestClock(DWORD ms) {
  g_testNow.store(ms);
  g_clock.store(&kTestClock);
}

void PlatformAdvanceTestClock(DWORD ms) {
  g_testNow.fetch_add(ms);
  g_clock.store(&kTestClock);
}

void PlatformUseRealClock() { g_clock.store(&kRealClock); }
