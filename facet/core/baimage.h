// Images: plain pixel arrays in system memory (4-, 8- or 32-bit, with a palette below 32) that
// image files are read into before they become rasters; the search path and the registry of image
// file formats by extension; the gamma tables; the resampler; image chunks.
#pragma once

#include <cstdint>

#include "facet/core/baplugin.h"

struct Stream;

// 32-bit pixels are bytes red, green, blue, alpha; 4- and 8-bit pixels are one palette index per
// byte. The palette (1 << depth entries of red, green, blue, alpha) follows the pixels in the
// same block. Plugin data follows the record.
struct Image {
  int32_t flags;  // IMAGE_OWNSPIXELS, IMAGE_GAMMACORRECTED
  int32_t width;
  int32_t height;
  int32_t depth;   // 4, 8 or 32
  int32_t stride;  // bytes per row, a multiple of 4
  uint8_t* pixels;
  uint8_t* palette;
};

constexpr int32_t IMAGE_OWNSPIXELS = 0x1;
constexpr int32_t IMAGE_GAMMACORRECTED = 0x2;

// A colour as the engine keeps it in memory.
struct RGBA {
  uint8_t red, green, blue, alpha;
};

// Image file formats: a reader of a file name and a writer of an image to a file name.
using ImageReadFunction = Image* (*)(const char* name);
using ImageWriteFunction = Image* (*)(Image* image, const char* name);

// Chunk type of an image in a stream.
constexpr uint32_t CHUNK_IMAGE = 24;

// Core error codes the image module records.
constexpr int32_t BAERR_GAMMADEPTH = static_cast<int32_t>(0x80000008);  // gamma of a depth it has no table for

// A record without pixels (flags 0); null when the free list is exhausted.
Image* baimage_Create(int32_t width, int32_t height, int32_t depth);
// Frees owned pixels and the record. Returns 1.
int32_t baimage_Destroy(Image* image);
// One block: rows at a stride padded to 4, then for depth 4 or 8 the palette.
Image* baimage_AllocatePixels(Image* image);
Image* baimage_FreePixels(Image* image);
// A record without owned pixels only takes the size; otherwise the pixels that still fit are kept.
Image* baimage_Resize(Image* image, int32_t width, int32_t height);
// Same sizes: equal depths, 4 to 8 bits, or palettised to 32 bits. The gamma bit follows.
Image* baimage_Copy(Image* destination, const Image* source);
// Alpha becomes the maximum of red, green and blue (of each palette entry below 32 bits).
Image* baimage_MakeMask(Image* image);
// Every pixel's alpha from the mask's; a palettised image becomes 32-bit first.
Image* baimage_ApplyMask(Image* image, const Image* mask);

// ';'-separated folder prefixes tried in order by the readers; empty at open.
const char* baimage_SetPath(const char* path);
const char* baimage_GetPath();

// `extension` without its dot ("bmp"); registering one again replaces its functions. 1 or 0.
int32_t baimage_RegisterImageFormat(const char* extension, ImageReadFunction read, ImageWriteFunction write);
// By the name's extension, matched exactly against each format's lower- and upper-case forms,
// through the search path; null when no format or no file answers.
Image* baimage_Read(const char* name);
// The image with its alpha from the mask file's intensity; a mask that cannot be read fails it.
Image* baimage_ReadMasked(const char* name, const char* maskName);
Image* baimage_Write(Image* image, const char* name);
// The extension (".bmp" or ".BMP") under which `name` exists through the search path, or null.
const char* baimage_FindFileName(const char* name);

// Standard functions 2 and 3 through the engine: colour to a pixel of a raster format and back.
uint32_t baimage_RGBAToPixel(const RGBA* colour, int32_t format);
RGBA* baimage_PixelToRGBA(RGBA* colour, uint32_t pixel, int32_t format);

int32_t baimage_SetGamma(float gamma);
float baimage_GetGamma();
// Entry i of the gamma table (and of the inverse table), after baimage_SetGamma.
uint8_t baimage_GammaTableEntry(int32_t index, int32_t inverse);
// Red, green and blue (of the palette below 32 bits) through the gamma table; sets the gamma bit.
Image* baimage_GammaCorrect(Image* image);
RGBA* baimage_GammaCorrectColour(RGBA* colour);
// Red, green and blue of `count` RGBA pixels through the gamma or the inverse table.
void baimage_ApplyGammaTable(uint8_t* destination, const uint8_t* source, int32_t count);
void baimage_ApplyInverseGammaTable(uint8_t* destination, const uint8_t* source, int32_t count);

// Image chunks: the size of the contents, the chunk written whole, and the image read after its
// chunk header. A hostile chunk (a depth other than 4, 8 or 32, sizes that do not fit) is refused.
uint32_t baimage_StreamGetSize(const Image* image);
const Image* baimage_StreamWrite(const Image* image, Stream* stream);
Image* baimage_StreamRead(Stream* stream);

// 32-bit source to 32-bit destination of any size: each destination pixel is the area-weighted
// mean of the source pixels it covers.
Image* baresamp_ImageResample(Image* destination, const Image* source);
// A new 32-bit image of the given size resampled from `image` (through a 32-bit copy when it is
// palettised); null on any failure, with nothing left behind.
Image* baresamp_MakeResampledImage(const Image* image, int32_t width, int32_t height);

// Extends every image; only before the engine opens.
int32_t baimage_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baimage_GetPluginOffset(uint32_t pluginID);

// Image module (0x406): the free lists, the path and scratch buffers, gamma 1.0 at open.
void* baimage_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baimage_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baimage_GlobalsSize;
