// What the DIB and context code of platform/gdi.cpp and the fonts of platform/gdi_font.cpp ask of
// each other: fonts are selected into memory contexts beside their bitmap.
#pragma once

#include "platform/win32.h"

// True for a live font handle or the contexts' default font.
bool PlatformIsFont(HGDIOBJ object);
// The font a fresh memory context holds (it has no face; metrics and glyphs fail with it).
HGDIOBJ PlatformDefaultFont();
// Deletes a live font; false for anything else.
BOOL PlatformDeleteFont(HGDIOBJ object);
// The font selected into a memory context; null for anything but a memory context.
HGDIOBJ PlatformSelectedFont(HDC dc);
