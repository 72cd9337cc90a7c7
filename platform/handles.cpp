/*
 * CloseHandle and WaitForSingleObject reject null and INVALID_HANDLE_VALUE, then treat any other
 * handle as a PlatformKernelObject.
 */
#include "platform/handles.h"

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<PlatformKernelObject*>(handle);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return WAIT_FAILED;
  return static_cast<PlatformKernelObject*>(handle)->Wait(milliseconds);
}
