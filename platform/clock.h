// The platform's millisecond clock (WinMM timeGetTime) and Sleep.
// timeGetTime is an unsigned 32-bit count of milliseconds that wraps after about 49.7 days;
// callers compare readings by unsigned subtraction.
//
// Backends: the real clock (monotonic, the default) and a test clock that stands still until a
// test sets or advances it. Under the test clock Sleep advances the clock instead of waiting, so
// code that sleeps runs at once and deterministically.
#pragma once

#include "platform/win32.h"

DWORD timeGetTime();
// Gives up the processor for at least ms milliseconds (0: the rest of the time slice).
void Sleep(DWORD ms);

// Test seam. Setting or advancing switches to the test clock; PlatformUseRealClock goes back.
void PlatformSetTestClock(DWORD ms);
void PlatformAdvanceTestClock(DWORD ms);
void PlatformUseRealClock();
