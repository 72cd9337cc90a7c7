/*
 * Implements the system object's services: the message pump that paces frames against the
 * millisecond clock, a performance-counter clock, local time, path queries and the widget hook.
 * PumpMessages keeps gPumpStamp between calls, so a negative budget is measured from its own
 * previous return. Each message it takes goes through Dispatch, which offers it to the active
 * dialog first, then to the accelerator table, and only then translates and dispatches it.
 */
#include "toolbox/tbsystem.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/systime.h"
#include "platform/process.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

TBSystem TBSys;

TBSystem::TBSystem() {
  std::memset(startFolder, 0, sizeof(startFolder));
  std::memset(programFolder, 0, sizeof(programFolder));
}

namespace {

uint32_t gPumpStamp = 0;       // the clock at the pump's last return
LONGLONG gPreciseOrigin = 0;   // the counter at the first precise reading

// Compares through a signed difference so the 32-bit millisecond clock may wrap: with deadline
// 0xFFFFFFF0 and now 0x10 the difference is 32, so the deadline counts as reached.
bool Reached(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

void Dispatch(MSG& msg, HWND main) {
  TBWindow* dialog = TBTheSysWindow->activeDialog;
  if (dialog != nullptr && IsDialogMessageA(dialog->handle, &msg)) return;
  if (TBAccelerators != nullptr && main != nullptr && TranslateAcceleratorA(main, TBAccelerators, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

}  // namespace

bool TBSystem::PumpMessages(int ms, bool pauseWhenInactive) {
  const HWND main = TBTheSysWindow->mainWindow != nullptr ? TBTheSysWindow->mainWindow->handle : nullptr;
  uint32_t deadline;
  if (ms >= 0) {
    deadline = GetTime() + static_cast<uint32_t>(ms);
  } else {
    // The period is |ms|, so ms = -20 gives 20.
    const uint32_t period = 0u - static_cast<uint32_t>(ms);
    uint32_t base = gPumpStamp;
    // A stamp no larger than the period, such as the 0 before the first return, would give a
    // deadline already past, so the budget starts from now instead.
    if (base <= period) base = GetTime();
    // A previous return at 1000 with 20 asked gives 1020; work that ran until 1030 ends the pump
    // once the waiting messages are dispatched.
    deadline = base + period;
  }
  UINT last = 0;
  MSG msg{};
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      last = msg.message;
      Dispatch(msg, main);
      if (last == WM_QUIT) break;
      continue;
    }
    if (pauseWhenInactive && main != nullptr && (GetActiveWindow() == nullptr || IsIconic(main))) {
      // In the background: sleep in the queue, whatever the deadline.
      const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
      last = msg.message;
      // GetMessageA returns 0 only for WM_QUIT, which is already in last, so its exit code is
      // still kept below.
      if (got == 0) break;
      Dispatch(msg, main);
      continue;
    }
    const uint32_t now = GetTime();
    if (Reached(now, deadline)) break;
    // Sleeps until input arrives or the deadline passes, where the original spun on the queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - now, QS_ALLINPUT);
  }
  if (last == WM_QUIT) TBExitCode = static_cast<int>(msg.wParam);
  // Taken at the return, after the waiting, so the next negative budget starts here.
  gPumpStamp = GetTime();
  return main != nullptr && last != WM_QUIT;
}

uint32_t TBSystem::GetTime() { return timeGetTime(); }

double TBSystem::GetPreciseTime() {
  LARGE_INTEGER frequency, counter;
  // Without a usable counter the raw millisecond clock is returned, and it is not measured from
  // the first call.
  if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&counter) || frequency.QuadPart == 0)
    return static_cast<double>(timeGetTime());
  if (gPreciseOrigin == 0) gPreciseOrigin = counter.QuadPart;
  // A frequency of 10,000,000 and 25,000 counts since the origin give 2.5 ms.
  return static_cast<double>(counter.QuadPart - gPreciseOrigin) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void TBGetLocalTime(int out[8]) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  out[0] = t.wSecond;
  out[1] = t.wMinute;
  out[2] = t.wHour;
  out[3] = t.wDay;
  out[4] = t.wMonth;
  out[5] = t.wYear;
  out[6] = t.wDayOfWeek;
  out[7] = t.wMilliseconds;
}

char* TBSystem::NativePath(const char* path) {
  // The ring copy is ours to hand out writable.
  return const_cast<char*>(TBNativePath(path));
}

bool TBSystem::Exists(const char* path) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path, &data);
  if (search == INVALID_HANDLE_VALUE || search == nullptr) return false;
  FindClose(search);
  return true;
}

void TBSystem::GetProgramPath(char* buffer, int length) {
  if (buffer == nullptr) return;
  // GetModuleFileNameA cuts the path to the given length.
  GetModuleFileNameA(TBInstance, buffer, length < 0 ? 260u : static_cast<DWORD>(length));
}

void TBSystem::GetTempFolder(char* buffer, int length) {
  if (buffer == nullptr || length == 0) return;
  GetTempPathA(length < 0 ? 300u : static_cast<DWORD>(length), buffer);
}

TBIButton* (*TBApplicationButtonHook)(TBInterface* owner, int type, TBFile* file) = nullptr;

TBIButton* TBSystem::CreateButton(TBInterface* owner, int type, TBFile* file) {
  return TBApplicationButtonHook != nullptr ? TBApplicationButtonHook(owner, type, file) : nullptr;
}
