/*
 * Owns one heap-allocated Win32 critical section, initialized on construction and deleted and
 * freed on destruction; Enter and Leave skip a null section.
 */
#include "toolbox/tbcritsec.h"

TBCriticalSection::TBCriticalSection() : section(new CRITICAL_SECTION) { InitializeCriticalSection(section); }

TBCriticalSection::~TBCriticalSection() {
  if (!section) return;
  DeleteCriticalSection(section);
  delete section;
  section = nullptr;
}

void TBCriticalSection::Enter() {
  if (section) EnterCriticalSection(section);
}

void TBCriticalSection::Leave() {
  if (section) LeaveCriticalSection(section);
}
