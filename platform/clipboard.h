// Clipboard and global memory blocks, as the Toolbox clipboard uses them.
// Text travels over SDL's clipboard when the video subsystem runs; private formats, and
// text when no video subsystem runs (headless tools and tests), live in a store of this
// process. The backend is chosen per call from a table, never at compile time.
#pragma once

#include "platform/win32.h"

constexpr UINT CF_TEXT = 1;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null on success, as on Windows

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the block over on success; the caller frees it on failure.
HANDLE SetClipboardData(UINT format, HANDLE block);
// The block stays the clipboard's: lock and read it, never free it.
HANDLE GetClipboardData(UINT format);
// Ids from 0xC000 up; the same name (case-blind) always gets the same id.
UINT RegisterClipboardFormatA(LPCSTR name);
