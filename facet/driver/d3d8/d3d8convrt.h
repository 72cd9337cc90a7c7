// Pixel conversion on the Direct3D 8 driver: one colour to one pixel value of a raster format and
// back (standard functions 2 and 3).
#pragma once

#include <cstdint>

// (pixel out: uint32_t, colour: red, green, blue, alpha bytes, raster format word) -> 1; formats
// without packing record {1, 0x8000000D} and give 0.
int32_t d3d8convrt_RGBAToPixel(void* pixelOut, void* colour, int32_t format);
// (colour out: four bytes, pixel: uint32_t, raster format word) -> 1, or 0 as above. Low bits
// are not replicated: 565 white gives (248, 252, 248, 255).
int32_t d3d8convrt_PixelToRGBA(void* colourOut, void* pixel, int32_t format);
