#include "toolbox/tbtimer.h"

#include "platform/clock.h"

namespace {

// Module state of the Toolbox clock: last reading L (0 = never read), offset O, pause count P.
uint32_t g_last = 0;
uint32_t g_offset = 0;
int32_t g_paused = 0;

constexpr int32_t kLongestCountedGap = 500;

// Reads the clock and returns its value T = now - O.
uint32_t ReadClock() {
  const uint32_t now = timeGetTime();
  uint32_t last = g_last;
  if (last == 0) {
    g_offset = now;
    last = timeGetTime();
  }
  // Signed difference, so that the 32-bit wrap of timeGetTime is just another interval.
  if (g_paused != 0 || static_cast<int32_t>(now - last) > kLongestCountedGap) g_offset += now - last;
  g_last = now;
  return now - g_offset;
}

}  // namespace

void TBClockPause() { ++g_paused; }
void TBClockResume() { --g_paused; }
uint32_t TBClockLastTime() { return g_last == 0 ? 0 : g_last - g_offset; }

void TBClockRestart() {
  g_last = 0;
  g_offset = 0;
  g_paused = 0;
}

TBTimer::TBTimer(uint32_t limit_, bool autoRestart_) : start(TBClockLastTime()), limit(limit_), autoRestart(autoRestart_) {}

uint32_t TBTimer::Elapsed(int restart) {
  const uint32_t now = ReadClock();
  if (start == 0) start = now;
  const int32_t signedElapsed = static_cast<int32_t>(now - start);
  uint32_t elapsed = signedElapsed < 0 ? 0 : static_cast<uint32_t>(signedElapsed);
  if (elapsed > limit) {
    start += elapsed - limit;
    elapsed = limit;
  }
  if (restart == -1 ? autoRestart : restart != 0) start = now;
  return elapsed;
}

void TBTimer::SetElapsed(uint32_t ms) {
  TBTimer::Elapsed(1);
  start -= ms;
}

int TBCountDownTimer::Remaining(int restart) {
  const uint32_t elapsed = TBTimer::Elapsed(restart > 0);
  const int remaining = static_cast<int>(limit - elapsed);
  if (remaining == 0 && restart == -1) TBTimer::Elapsed(1);
  return remaining;
}

void TBCountDownTimer::SetRemaining(int ms) { TBTimer::SetElapsed(limit - static_cast<uint32_t>(ms)); }
