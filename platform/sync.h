// Critical sections over std::recursive_mutex: Windows sections are re-entrant for the
// thread that holds them, and the network transport relies on that.
#pragma once

#include "platform/win32.h"

struct CRITICAL_SECTION {
  void* lock;  // the recursive mutex; null before Initialize and after Delete
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
