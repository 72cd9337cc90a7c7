// The Toolbox's lock: recursive, as the network transport re-enters it. Enter and Leave of
// an object whose section is gone do nothing.
#pragma once

#include "platform/sync.h"

class TBCriticalSection {
 public:
  TBCriticalSection();
  ~TBCriticalSection();
  TBCriticalSection(const TBCriticalSection&) = delete;
  TBCriticalSection& operator=(const TBCriticalSection&) = delete;
  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION* section;
};

// Holds a section for one scope.
class TBLock {
 public:
  explicit TBLock(TBCriticalSection& s) : section(s) { section.Enter(); }
  ~TBLock() { section.Leave(); }
  TBLock(const TBLock&) = delete;
  TBLock& operator=(const TBLock&) = delete;

 private:
  TBCriticalSection& section;
};
