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

// Test seams: GetLocalTime answers this time until it is given null; QueryPerformanceCounter
// answers from this function (with its own frequency) until it is given null, and counts its
// readings.
void PlatformSetTestLocalTime(const SYSTEMTIME* time);
struct PlatformTestCounter {
  LONGLONG (*read)();  // the counter's next reading
  LONGLONG frequency;  // counts per second
};
void PlatformSetTestPerformanceCounter(const PlatformTestCounter* counter);
// Readings of QueryPerformanceCounter since the program started.
unsigned PlatformPerformanceCounterReadings();
