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
constexpr int VREFRESH = 116;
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
// The screen is 32 bits per pixel without a palette; HORZRES and VERTRES give the desktop size,
// VREFRESH its refresh rate in Hz (0 where the display tells none, as under the offscreen driver).
int GetDeviceCaps(HDC dc, int index);
// From the DIB of a memory context into a window context (scaled by nearest pixels). Only SRCCOPY.
BOOL StretchBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop);
BOOL BitBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop);

// Test seam: reads the window's shown picture (client coordinates of its top-level window) as
// bytes red, green, blue, alpha, rows top to bottom. False when the window has shown nothing.
BOOL PlatformReadWindowPicture(HWND window, int x, int y, int w, int h, BYTE* rgba);

// ---- Outline fonts ----
// Fonts are outline faces read with FreeType; the face name asked for resolves through fontconfig
// in a configuration of our own, never the user's: only the DejaVu faces the project installs,
// standing in for "Arial", "Times New Roman", "Courier New" and the generic families (weight,
// slant and the pitch-and-family hints take part in the match), so a name gives the same face on
// every machine. Font
// handles are never reused within a process, so a name made from a handle stays unique. A font is
// selected into a memory device context (CreateCompatibleDC) before its metrics and glyphs are read.

struct LOGFONTA {
  LONG lfHeight;  // > 0: cell height (ascent + descent); < 0: character (em) height; 0: default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[32];
};

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// The names are offsets from the start of the record into the caller's buffer, where the texts
// follow the record (ask with a size of 0 for the size the whole needs).
struct OUTLINETEXTMETRICA {
  UINT otmSize;
  TEXTMETRICA otmTextMetrics;
  UINT otmEMSquare;
  int otmAscent;
  int otmDescent;
  UINT otmLineGap;
  int otmsUnderscoreSize;
  int otmsUnderscorePosition;
  char* otmpFamilyName;
  char* otmpFaceName;
};

struct FIXED {
  WORD fract;
  SHORT value;
};
struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};

struct GLYPHMETRICS {
  UINT gmBlackBoxX;  // an empty glyph (the space) reports 1 x 1
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;  // the black box's top-left corner from the pen, y upwards
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};

// GetGlyphOutlineA formats. GGO_BITMAP: rows of whole DWORDs, the leftmost pixel in the top bit of
// the first byte. GGO_GRAY8_BITMAP: rows of bytes 0 ... 64, each row padded to a DWORD. Rows run
// top to bottom.
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_GRAY8_BITMAP = 6;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OEM_CHARSET = 255;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_ROMAN = 0x10;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;

// Null when no installed face can be had. Byte codes 128 to 255 are read as Windows-1252 whatever
// the character set asked for; a code without a glyph gets the face's missing-glyph box.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
// Fonts: fills a LOGFONTA (the face name as asked); the bytes written, 0 for anything else.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
// Of the font selected into the context: the size needed (metrics null or size 0), the size
// written, or 0 when no font is selected or the buffer is too small.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics);
// The glyph of byte code c of the selected font: with a null buffer or size 0 the bytes its bitmap
// needs (0 for an empty glyph), else the bytes written; GDI_ERROR for no font, an unknown format or
// a buffer too small. `matrix` transforms the outline (null: identity).
DWORD GetGlyphOutlineA(HDC dc, UINT c, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix);
