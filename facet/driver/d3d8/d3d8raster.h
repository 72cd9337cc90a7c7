// Direct3D 8 rasters: what the driver keeps beside every raster, the raster standard functions,
// the choice of a Direct3D format, and the steps of device start, reset and stop that rasters
// take part in.
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

struct Image;
struct Raster;
struct Texture;

// A palette as the device knows it: its entries and the number it was given.
struct D3D8PaletteRecord {
  PALETTEENTRY entries[256];
  uint32_t number;
};

// The raster's device extension (plugin 0x40C on the raster registry).
struct D3D8RasterExt {
  // The texture (normal, texture and camera-texture rasters), the depth-stencil surface (Z) or,
  // for a camera raster of another window, that swap chain's back buffer (held without a reference).
  void* resource;
  D3D8PaletteRecord* palette;
  uint8_t alpha;  // the format has alpha
  uint8_t maxAnisotropy;
  uint8_t cube;  // the resource is a cube texture
  uint8_t face;  // the cube face that lock, unlock and rendering address
  uint8_t deviceDepth;  // a Z raster on the device's own depth-stencil surface (no reference held)
  IDirect3DSurface8* lockedSurface;  // the locked level's surface, or a camera's image surface
  int32_t lockedPitch;
  void* lockedBits;
  uint32_t lockedLevel;  // 0xFF when none
  uint32_t compressedFormat;  // the DXT format of a texture created compressed, else 0
  HWND window;  // a camera raster that presents through a swap chain of its own
  IDirect3DSwapChain8* swapChain;
};

constexpr uint32_t D3D8_RASTER_PLUGIN_ID = 0x40C;

// The extension of a raster; null for a null raster or before the driver registered it.
D3D8RasterExt* d3d8raster_GetExt(Raster* raster);
// The texture a raster samples from, or null.
IDirect3DBaseTexture8* d3d8raster_GetTexture(Raster* raster);
// Follows the parents up to the raster that is its own parent.
Raster* d3d8raster_TopLevel(Raster* raster);
// A level's surface of a texture raster's top-level resource (the extension's face of a cube
// texture); the caller releases it. Null when there is none.
IDirect3DSurface8* d3d8raster_GetLevelSurface(Raster* raster, UINT level);
// The Direct3D surface a camera raster renders into: its own swap chain's back buffer, else the
// device's main render target. Held without a reference.
IDirect3DSurface8* d3d8raster_CameraSurface(Raster* raster);

// Standard functions (out or object, in, number): see StandardFunctionIndex.
int32_t d3d8raster_Create(void* unused, void* raster, int32_t flags);
int32_t d3d8raster_Destroy(void* unused, void* raster, int32_t number);
int32_t d3d8raster_TextureSetRaster(void* texture, void* raster, int32_t number);
int32_t d3d8raster_SetContext(void* unused, void* raster, int32_t number);
int32_t d3d8raster_SubRaster(void* sub, void* parent, int32_t number);
int32_t d3d8raster_ClearRect(void* unused, void* rect, int32_t pixelValue);
int32_t d3d8raster_Clear(void* unused, void* unused2, int32_t pixelValue);
int32_t d3d8raster_Lock(void* pixelsOut, void* raster, int32_t levelAndMode);
int32_t d3d8raster_Unlock(void* unused, void* raster, int32_t number);
int32_t d3d8raster_Render(void* raster, void* point, int32_t number);
int32_t d3d8raster_RenderScaled(void* raster, void* rect, int32_t number);
int32_t d3d8raster_RenderFast(void* raster, void* point, int32_t number);
int32_t d3d8raster_LockPalette(void* paletteOut, void* raster, int32_t mode);
int32_t d3d8raster_UnlockPalette(void* unused, void* raster, int32_t number);
int32_t d3d8raster_GetMipLevels(void* countOut, void* raster, int32_t number);

// The format word (pixel format, palette and mip bits) a raster of `type` would be created with
// for the requested creation flags; refused types and formats record {1, 0x8000000D}.
uint32_t d3d8raster_ChooseFormat(int32_t type, uint32_t flags);
// A Direct3D format's raster pixel format (index << 8); {1, 0x8000000D} and 0 when it has none.
uint32_t d3d8raster_FormatFromD3DFormat(D3DFORMAT format);
int32_t d3d8raster_TextureHasAlpha(Texture* texture);
int32_t d3d8raster_RasterHasAlpha(Raster* raster);
void d3d8raster_RasterClearAlpha(Raster* raster);
int32_t d3d8raster_RasterIsCubeMap(Raster* raster);
int32_t d3d8raster_SetMaxAnisotropy(Raster* raster, int32_t value);
// The size the device can take for a texture of the raster's type (clamped, powers of two and
// square where the caps ask).
void d3d8raster_AdjustSize(Raster* raster);
// The format table's depth and alpha of a format word.
int32_t d3d8raster_FormatDepth(uint32_t formatWord);
int32_t d3d8raster_FormatHasAlpha(uint32_t formatWord);
// A new 32-bit image of the given size resampled from `image`; null on any failure.
Image* d3d8raster_MakeMipLevelImage(const Image* image, int32_t width, int32_t height);

// Device request 4: registers the extension (again after a close, the registration is kept).
int32_t d3d8raster_Open();
// Device stop: forgets every raster the device state was kept for, and the palette numbers.
void d3d8raster_Close();
// Around a reset: the rasters whose device state a reset destroys give it back and get it again.
void d3d8raster_ReleaseVideoRasters();
int32_t d3d8raster_RestoreVideoRasters();
