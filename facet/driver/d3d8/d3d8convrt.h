// Pixel conversion on the Direct3D 8 driver: one colour to one pixel value of a raster format and
// back (standard functions 2 and 3), the raster format that suits an image (9), and whole images
// into rasters (7) and rasters into images (6), palettising through the quantiser.
#pragma once

#include <cstdint>

struct Image;

// (pixel out: uint32_t, colour: red, green, blue, alpha bytes, raster format word) -> 1; formats
// without packing record {1, 0x8000000D} and give 0.
int32_t d3d8convrt_RGBAToPixel(void* pixelOut, void* colour, int32_t format);
// (colour out: four bytes, pixel: uint32_t, raster format word) -> 1, or 0 as above. Low bits
// are not replicated: 565 white gives (248, 252, 248, 255).
int32_t d3d8convrt_PixelToRGBA(void* colourOut, void* pixel, int32_t format);

// Packs red, green, blue and alpha into one pixel value of a raster format.
using D3D8PixelPacker = uint32_t (*)(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
// The packer of a raster format word; null for formats without one.
D3D8PixelPacker d3d8convrt_GetPixelPacker(uint32_t format);

// The pixel format (and palette bit) that suits an image: 32-bit images by their alphas and the
// display depth, palettised ones by the alphas of the entries their pixels use.
uint32_t d3d8convrt_ImageFindFormat(const Image* image);
// (raster record to fill, image, creation flags): the size, depth, type and format the driver
// would give a raster for the image. 0 with {1, 0x8000000D} for types it does not make.
int32_t d3d8convrt_ImageFindRasterFormat(void* raster, void* image, int32_t flags);
// (image, raster): level 0 (or the locked level) into a 32- or 8-bit image. A refused pair
// records why and gives 0.
int32_t d3d8convrt_ImageFromRaster(void* image, void* raster, int32_t number);
// (raster, image): the image, resampled to the raster's size when it differs, into level 0 (or
// the level locked for writing). 0 when the raster cannot be locked or the pair is refused.
int32_t d3d8convrt_RasterFromImage(void* raster, void* image, int32_t number);
