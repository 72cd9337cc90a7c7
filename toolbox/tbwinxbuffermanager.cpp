// The exit-time sweep of window buffers.
#include <cstdlib>
#include <typeinfo>

#include "toolbox/tbassert.h"
#include "toolbox/tbsysbuffer.h"

namespace {

void SweepAtExit() { TBWinXBufferManager::Sweep(); }

}  // namespace

// The flag is set only when atexit accepts the function, so a failed registration is tried again
// on the next call.
void TBWinXBufferManager::Install() {
  static bool installed = false;
  if (installed) return;
  installed = std::atexit(SweepAtExit) == 0;
}

int TBWinXBufferManager::Sweep() {
  TBBuffer* head = TBBuffer::Default();
  TBBuffer* b = head;
  int deleted = 0;
  do {
    TBBuffer* following = b->next;
    // typeid matches exact TBWinXBuffer objects only, not types derived from it. The next link is
    // saved first because delete frees b, and the walk stops at null or on returning to the head.
    if (typeid(*b) == typeid(TBWinXBuffer)) {
      TBErrorMessage("TBWinXBufferManager : Cleaning up WinX buffer (%p) at exit.", static_cast<void*>(b));
      delete b;
      ++deleted;
    }
    b = following;
  } while (b != nullptr && b != head);
  return deleted;
}
