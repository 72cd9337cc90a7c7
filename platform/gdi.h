// GDI as far as window back buffers use it: memory device contexts, DIB sections (pixel memory of
// ours described by a BITMAPINFO), stretch copies and device capabilities.
//
// A window device context (GetDC, BeginPaint; platform/window.h) only names its window. A stretch
// copy into one draws the DIB through the window's OpenGL context (platform/sdl_bridge.h) into a
// picture of the window's client area kept as a texture, then shows that picture and swaps; so
// partial updates accumulate as on a real screen. Every GL state touched is restored afterwards,
// since the Direct3D stand-in draws through the same context.
#pragma once

#include "platform/win32.h"

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows run top to bottom
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

// The header is followed by three DWORD masks (BI_BITFIELDS) or the colour table (8 bits).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
// Channel masks follow the header. Accepted for 16 and 32 bits and, beyond GDI, for 24 bits, so
// that a buffer stored red, green, blue can say so.
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int RC_PALETTE = 0x0100;

// A memory device context; `dc` is ignored (every context is compatible with the screen).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Zero-filled pixel memory described by `info`; *bits receives it. Null for a header the layer
// cannot show or whose size does not fit.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Selects a DIB section into a memory context and returns what was selected before.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a DIB section; false while it is selected into a context.
BOOL DeleteObject(HGDIOBJ object);
// Sets entries of the colour table of the 8-bit DIB selected into the context; the count set.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
// The screen's 256 palette entries (a fixed palette: the display itself has 32 bits).
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
// The screen is 32 bits per pixel without a palette; HORZRES and VERTRES give the desktop size.
int GetDeviceCaps(HDC dc, int index);
// From the DIB of a memory context into a window context (scaled by nearest pixels). Only SRCCOPY.
BOOL StretchBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop);
BOOL BitBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop);

// Test seam: reads the window's shown picture (client coordinates of its top-level window) as
// bytes red, green, blue, alpha, rows top to bottom. False when the window has shown nothing.
BOOL PlatformReadWindowPicture(HWND window, int x, int y, int w, int h, BYTE* rgba);
