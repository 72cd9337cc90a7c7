/*
 * Backs each critical section with a heap std::recursive_mutex in its lock field; calls on a null
 * section or a null lock do nothing, and TryEnter returns FALSE.
 */
#include "platform/sync.h"

#include <mutex>

namespace {
std::recursive_mutex* LockOf(LPCRITICAL_SECTION s) {
  return s ? static_cast<std::recursive_mutex*>(s->lock) : nullptr;
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (section) section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  delete LockOf(section);
  // Later Enter, Leave and TryEnter then find no lock.
  section->lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  if (auto* m = LockOf(section)) m->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (auto* m = LockOf(section)) m->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  auto* m = LockOf(section);
  return m && m->try_lock() ? TRUE : FALSE;
}
