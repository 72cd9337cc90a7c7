// Local time and the performance counter.
#pragma once

#include "platform/win32.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1-12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

void GetLocalTime(SYSTEMTIME* time);
// A monotonic counter in nanoseconds; its frequency is 1e9.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Test seam: GetLocalTime answers this time until it is given null.
void PlatformSetTestLocalTime(const SYSTEMTIME* time);
