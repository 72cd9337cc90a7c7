// The process: its start-up facts, its one module and its executable, and how a top-level window
// tells other copies of the program that it exists (FindWindowA across processes).
#pragma once

#include "platform/win32.h"

// Process start-up facts.
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
void GetStartupInfoA(STARTUPINFOA* info);
// The heap keeps what the program frees: memory freed at the top of the heap is not handed back
// to the system until more than 64 MiB lie free there. Mesa's software rasterizer takes the bins
// of a frame's draws afresh at every flush and frees them after; handed back at once, they were
// faulted in and zeroed anew every frame (a main menu of 260 tiles: about 9 MB a frame). Blocks
// of up to 32 MiB come from the heap too, so that a large block freed and taken again (a file's
// bytes, a world build's arrays) is not mapped and faulted in anew each time. Called once at the
// process's start, before the first window.
void PlatformKeepFreedHeap();
// The module handle of the program (never null); any module name gives null.
HMODULE GetModuleHandleA(LPCSTR name);
// The executable's real path in the Windows form ("C:\home\me\tidewake\tidewake"); the length
// written without the NUL, cut to fit like Windows does; 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// A top-level window holds a shared lock on its class's lock file while it exists, so that
// another copy of the program can find it as Windows would. Announcing gives the open lock
// (-1 when there is no lock folder); withdrawing closes it, which drops the lock.
int PlatformAnnounceWindowClass(const char* className);
void PlatformWithdrawWindowClass(int announcement);
// True when another process holds a window of that class (case-blind).
bool PlatformWindowClassAnnouncedElsewhere(const char* className);
// Asks the process that holds a window of the class to bring it to the front: a request file
// beside the class's lock, which that process's message queue notices (PlatformTakeRaiseRequest)
// within a fraction of a second. False when the request cannot be made.
bool PlatformRequestRaise(const char* className);
// True, once, when a raise of the class was requested since the last take.
bool PlatformTakeRaiseRequest(const char* className);
