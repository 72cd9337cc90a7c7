// Kernel object handles: one base for every waitable object of the platform layer (mutexes
// here; events and threads may join), so that CloseHandle and WaitForSingleObject serve them all.
#pragma once

#include "platform/win32.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// A waitable object behind a HANDLE. Handles are pointers to these; CloseHandle deletes one.
class PlatformKernelObject {
 public:
  virtual ~PlatformKernelObject() = default;
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
