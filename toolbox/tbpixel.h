// Pixel formats and colour conversions shared by every 2D surface.
// A format is named by a decimal code: 8 (palette index), 555, 565, 4444, 888, 8888.
#pragma once

#include <cstdint>

enum : int32_t {
  TBPF_NONE = 0,
  TBPF_8 = 8,
  TBPF_555 = 555,
  TBPF_565 = 565,
  TBPF_888 = 888,
  TBPF_4444 = 4444,
  TBPF_8888 = 8888,
};

// A colour: red, green, blue, alpha; the same bytes as a palette entry and an 8888 pixel in memory.
struct TBColor {
  uint8_t r, g, b, a;
};

// Bytes per pixel of a format; 0 for an unknown code.
int32_t TBPixelFormatBytes(int32_t format);

// The colour as a pixel value of the format; all bits set for a format without a direct value.
uint32_t TBColorToPixel(const TBColor& colour, int32_t format);
// Writes the channels the format holds (alpha only for 8888); low bits are filled with ones
// when the value is non-zero so that white stays white.
void TBPixelToColor(TBColor& colour, int32_t format, uint32_t value);
uint32_t TBColorFloatToPixel(const float colour[4], int32_t format);
void TBPixelToColorFloat(float colour[4], int32_t format, uint32_t value);

// 65,536 8888 values, one per 16-bit pixel of `format` (555, 565, 4444), entry 0 transparent black.
// The tables are built on first use and kept; a 4444 request with alpha below 255 gets a table
// scaled by that alpha (rebuilt only when the alpha changes). Null for other formats or when the
// memory cannot be had.
const uint32_t* TBGetRemap32(int32_t format, int32_t unused, uint8_t alpha);
