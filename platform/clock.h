// The platform's millisecond clock (WinMM timeGetTime), Sleep and the multimedia timers.
// timeGetTime is an unsigned 32-bit count of milliseconds that wraps after about 49.7 days;
// callers compare readings by unsigned subtraction.
//
// Backends: the real clock (monotonic, the default) and a test clock that stands still until a
// test sets or advances it. Under the test clock Sleep advances the clock instead of waiting, so
// code that sleeps runs at once and deterministically.
//
// Timers made under the real clock run their callbacks on the platform's one timer thread;
// timers made under the test clock have no thread: they fire, on the caller's thread, from
// PlatformAdvanceTestClock and from Sleep, once for every period the clock passes.
#pragma once

#include "platform/mmsystem.h"

DWORD timeGetTime();
// Kernel32's millisecond count: the same clock as timeGetTime.
DWORD GetTickCount();
// Gives up the processor for at least ms milliseconds (0: the rest of the time slice).
void Sleep(DWORD ms);

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr UINT TIME_ONESHOT = 0;
constexpr UINT TIME_PERIODIC = 1;

// Called with the timer's id, 0, the user value and two zeros.
using LPTIMECALLBACK = void (*)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

// The timer resolution a caller asks for (1 to 1000000 ms) and gives back; each end must match a
// begin. Our timers keep their periods whatever is asked, so this only counts.
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
// Starts a timer that calls back after delay ms (1 to 1000000), again every delay ms when
// TIME_PERIODIC is in flags. Returns its id, or 0 when it cannot be made.
UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Ends a timer. A callback of it that runs on another thread is waited for, so the caller must
// not hold a lock that the callback takes; from the callback itself it returns at once.
MMRESULT timeKillEvent(UINT id);

// Test seam. Setting or advancing switches to the test clock; PlatformUseRealClock goes back.
// Setting moves the clock without firing timers: the test clock's timers then fall due one
// period after the time set. Advancing fires what falls due on the way.
void PlatformSetTestClock(DWORD ms);
void PlatformAdvanceTestClock(DWORD ms);
void PlatformUseRealClock();
// While set, timeSetEvent refuses to make timers (returns 0).
void PlatformRefuseTimers(bool refuse);
