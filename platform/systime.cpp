/*
 * Answers GetLocalTime and the performance counter from the POSIX clocks, with test overrides held
 * in file-level globals: once a test time or counter is installed, the matching calls answer from
 * it until given null. QueryPerformanceCounter counts every call with a non-null argument,
 * overridden or not, so tests can see how often the counter was read.
 */
#include "platform/systime.h"

#include <sys/time.h>
#include <time.h>

namespace {
bool gTestTimeSet = false;
SYSTEMTIME gTestTime{};
bool gTestCounterSet = false;
PlatformTestCounter gTestCounter{};
unsigned gCounterReadings = 0;
}  // namespace

void PlatformSetTestPerformanceCounter(const PlatformTestCounter* counter) {
  // A counter with no read function is refused like null, so QueryPerformanceCounter never calls
  // through a null pointer.
  gTestCounterSet = counter != nullptr && counter->read != nullptr;
  if (gTestCounterSet) gTestCounter = *counter;
}

unsigned PlatformPerformanceCounterReadings() { return gCounterReadings; }

void PlatformSetTestLocalTime(const SYSTEMTIME* time) {
  gTestTimeSet = time != nullptr;
  if (time != nullptr) gTestTime = *time;
}

void GetLocalTime(SYSTEMTIME* out) {
  if (out == nullptr) return;
  if (gTestTimeSet) {
    *out = gTestTime;
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  out->wYear = static_cast<WORD>(local.tm_year + 1900);
  out->wMonth = static_cast<WORD>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  out->wDay = static_cast<WORD>(local.tm_mday);
  out->wHour = static_cast<WORD>(local.tm_hour);
  out->wMinute = static_cast<WORD>(local.tm_min);
  out->wSecond = static_cast<WORD>(local.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (count == nullptr) return FALSE;
  ++gCounterReadings;
  if (gTestCounterSet) {
    count->QuadPart = gTestCounter.read();
    return TRUE;
  }
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return FALSE;
  // Nanoseconds from the monotonic clock: 2 s and 5 ns give 2000000005, matching the frequency of
  // 1e9 reported below.
  count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = gTestCounterSet ? gTestCounter.frequency : 1000000000LL;
  return TRUE;
}
