// Rasters: the device-independent handles on blocks of pixels the device owns, the context stack
// of 2D operations, and the calls that hand each pixel operation to the driver.
#pragma once

#include <cstdint>

#include "facet/core/baplugin.h"

// A block of pixels the device owns: a texture, a camera's frame buffer, a Z buffer, a camera
// texture or a rectangle inside one of these (a sub-raster). The device's extension follows the
// record at the offset its registration is given.
struct Raster {
  Raster* parent;  // the top-level raster; itself when not a sub-raster
  uint8_t* pixels;   // the locked level's first pixel while locked
  uint8_t* palette;  // while the palette is locked
  int32_t width;     // while a level is locked, that level's
  int32_t height;
  int32_t depth;   // bits per pixel
  int32_t stride;  // bytes per line while locked, else 0
  int16_t offsetX;  // position inside the top-level raster
  int16_t offsetY;
  uint8_t type;  // RASTER_NORMAL ...
  uint8_t flags;  // the creation flags' bits 3-7
  uint8_t privateFlags;  // RASTER_GAMMACORRECTED ...
  uint8_t format;  // the creation flags' bits 8-15
  uint8_t* savedPixels;
  int32_t savedWidth;  // level 0's size while a level is locked
  int32_t savedHeight;
  int32_t savedStride;
};

// Raster types (the record's type, creation flags' bits 0-2).
constexpr uint32_t RASTER_NORMAL = 0;
constexpr uint32_t RASTER_ZBUFFER = 1;
constexpr uint32_t RASTER_CAMERA = 2;
constexpr uint32_t RASTER_TEXTURE = 4;
constexpr uint32_t RASTER_CAMERATEXTURE = 5;

// Creation flags: bits 0-2 the type, then these.
constexpr uint32_t RASTER_TYPEMASK = 0x7;
constexpr uint32_t RASTER_DONTALLOCATE = 0x80;  // no device memory: a sub-raster or a header only
constexpr uint32_t RASTER_PIXELFORMATMASK = 0x0F00;
constexpr uint32_t RASTER_AUTOMIPMAP = 0x1000;
constexpr uint32_t RASTER_PAL8 = 0x2000;
constexpr uint32_t RASTER_PAL4 = 0x4000;
constexpr uint32_t RASTER_MIPMAP = 0x8000;

// Pixel formats (creation flags' bits 8-11); 0 lets the driver choose.
constexpr uint32_t RASTER_FORMAT_DEFAULT = 0x000;
constexpr uint32_t RASTER_FORMAT_1555 = 0x100;
constexpr uint32_t RASTER_FORMAT_565 = 0x200;
constexpr uint32_t RASTER_FORMAT_4444 = 0x300;
constexpr uint32_t RASTER_FORMAT_LUM8 = 0x400;
constexpr uint32_t RASTER_FORMAT_8888 = 0x500;
constexpr uint32_t RASTER_FORMAT_888 = 0x600;
constexpr uint32_t RASTER_FORMAT_16 = 0x700;  // 16-bit depth
constexpr uint32_t RASTER_FORMAT_32 = 0x900;  // 32-bit depth
constexpr uint32_t RASTER_FORMAT_555 = 0xA00;

// The record's private flags.
constexpr uint32_t RASTER_GAMMACORRECTED = 0x01;
constexpr uint32_t RASTER_PIXELLOCKED_READ = 0x02;
constexpr uint32_t RASTER_PIXELLOCKED_WRITE = 0x04;
constexpr uint32_t RASTER_PALETTELOCKED = 0x08;
constexpr uint32_t RASTER_PALETTELOCKED_WRITE = 0x10;

// Lock modes.
constexpr int32_t RASTER_LOCKWRITE = 1;
constexpr int32_t RASTER_LOCKREAD = 2;

struct Rect {
  int32_t x, y, w, h;
};

struct Point {
  int32_t x, y;
};

// Core error code: a 2D operation with no raster context pushed.
constexpr int32_t BAERR_NORASTERCONTEXT = 21;
// Rasters that can be pushed on the context stack (its entry 0 is the dummy raster).
constexpr int32_t RASTER_CONTEXT_DEPTH = 9;

// Width 0 or height 0 makes a header without device memory. Null when the driver refuses.
Raster* baraster_Create(int32_t width, int32_t height, int32_t depth, uint32_t flags);
int32_t baraster_Destroy(Raster* raster);
// `sub` must be made with RASTER_DONTALLOCATE; its offsets add up through nested sub-rasters.
Raster* baraster_SubRaster(Raster* sub, Raster* parent, const Rect* rect);
// Pixels of mip level `level` (0-255) with a lock mode; null when refused.
uint8_t* baraster_Lock(Raster* raster, uint8_t level, int32_t lockMode);
Raster* baraster_Unlock(Raster* raster);
uint8_t* baraster_LockPalette(Raster* raster, int32_t lockMode);
Raster* baraster_UnlockPalette(Raster* raster);
// 1 without the mip-level format bit; -1 when the driver cannot say.
int32_t baraster_GetNumLevels(Raster* raster);

// The target of the 2D operations below. At most RASTER_CONTEXT_DEPTH rasters can be pushed;
// a push beyond and a pop of an empty stack are refused.
Raster* baraster_PushContext(Raster* raster);
Raster* baraster_PopContext();
// The top of the stack: the dummy raster when nothing is pushed.
Raster* baraster_GetCurrentContext();
int32_t baraster_Clear(uint32_t pixelValue);
int32_t baraster_ClearRect(const Rect* rect, uint32_t pixelValue);
// Copies into the current context: with alpha, scaled with alpha, and without alpha.
Raster* baraster_Render(Raster* raster, int32_t x, int32_t y);
Raster* baraster_RenderScaled(Raster* raster, const Rect* rect);
Raster* baraster_RenderFast(Raster* raster, int32_t x, int32_t y);
// Ages the resource arena by one frame, then presents the raster (flags bit 0: wait for vsync).
Raster* baraster_ShowRaster(Raster* raster, void* window, uint32_t flags);

// Extends every raster; only before the engine opens.
int32_t baraster_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baraster_GetPluginOffset(uint32_t pluginID);

// Module 0x407 of the engine: the context stack and the raster free list.
void* baraster_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baraster_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baraster_GlobalsSize;
