// USER32-shaped cursor: shapes, the display counter, the clip rectangle and the position.
// Shapes are SDL system cursors. Screen coordinates are SDL's global coordinates, in which a
// top-level window's client area starts at its SDL window position.
#pragma once

#include "platform/win32.h"

// Integer resource ids travel in name pointers: ids below 0x10000.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZE MAKEINTRESOURCEA(32640)
#define IDC_ICON MAKEINTRESOURCEA(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

// With no instance and a standard id: that system cursor, the same handle every time; null for
// an unknown id. The program carries no cursor resources, so a name or an instance gives null.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Shows the cursor (null: no shape at all) and returns the one shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Display counter, 0 at start: the cursor shows while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);
// Confines the cursor to a screen rectangle (null frees it).
BOOL ClipCursor(const RECT* rect);
// The confining rectangle; without one, the whole screen.
BOOL GetClipCursor(RECT* rect);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// The window layer reports each pointer position it sees (screen coordinates), so that the
// position stays known on video drivers that have no global pointer (offscreen, dummy).
void PlatformNoteCursorPos(int x, int y);
