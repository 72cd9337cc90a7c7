// Events: kernel objects that WaitForSingleObject and CloseHandle (platform/handles.h) serve
// beside the mutexes. An auto-reset event lets one waiter through per SetEvent and falls back to
// unsignalled; a manual-reset event stays signalled until ResetEvent. Events are local to the
// process: a named event is refused (null).
#pragma once

#include "platform/handles.h"

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
