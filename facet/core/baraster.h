// Rasters: the engine module's registration.
#pragma once

#include <cstdint>

// A block of pixels the device owns: a texture, a camera's frame buffer, a Z buffer, a camera
// texture or a rectangle inside one of these (a sub-raster). The device's extension follows the
// record at the offset its registration is given.
struct Raster {
  Raster* parent;  // the top-level raster; itself when not a sub-raster
  uint8_t* pixels;   // the locked level's first pixel while locked
  uint8_t* palette;  // while the palette is locked
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t stride;
  int16_t offsetX;  // position inside the parent
  int16_t offsetY;
  uint8_t type;  // 0 normal, 1 Z buffer, 2 camera, 4 texture, 5 camera texture
  uint8_t flags;
  uint8_t privateFlags;
  uint8_t format;  // creation flags' bits 8-15
  uint8_t* savedPixels;
  int32_t savedWidth;
  int32_t savedHeight;
  int32_t savedStride;
};

// Module 0x407 of the engine: records where its globals are; the module's
// objects come with their own work.
void* baraster_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baraster_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baraster_GlobalsSize;
