// Millisecond timers on the Toolbox clock: a process-wide clock over timeGetTime that stands
// still while paused and drops any gap of more than 500 ms between two readings, so that a stall
// (loading, a dragged window, a debugger) does not count as game time. Game thread only.
#pragma once

#include <cstdint>

// The clock is read by every TBTimer::Elapsed. Pause and resume nest (a counter).
void TBClockPause();
void TBClockResume();
// The clock's value as of its last reading (0 when it was never read).
uint32_t TBClockLastTime();
// Test seam: forgets every reading and the pause count, as at process start.
void TBClockRestart();

class TBTimer {
 public:
  // Starts at the clock's last reading; a timer made before the clock was ever read starts at
  // its first Elapsed.
  explicit TBTimer(uint32_t limit = 0xFFFFFFFFu, bool autoRestart = false);
  virtual ~TBTimer() = default;

  // Milliseconds since the start, never more than the limit (a timer past its limit keeps
  // reporting the limit). restart: 1 restarts after reading, 0 does not, -1 lets the
  // auto-restart flag decide. Returns the value before any restart.
  virtual uint32_t Elapsed(int restart = -1);
  // Restarts the timer as though it had started ms milliseconds ago.
  virtual void SetElapsed(uint32_t ms);

  uint32_t start;  // Toolbox-clock time of the start; 0 = not started yet
  uint32_t limit;
  bool autoRestart;
};

// Counts down from its limit.
class TBCountDownTimer : public TBTimer {
 public:
  explicit TBCountDownTimer(uint32_t length = 0, bool autoRestart = false) : TBTimer(length, autoRestart) {}

  // Milliseconds left. restart 1 restarts after reading; -1 restarts only when the count-down
  // reports 0 (so it reports 0 once and starts again).
  virtual int Remaining(int restart = -1);
  virtual void SetRemaining(int ms);
};
