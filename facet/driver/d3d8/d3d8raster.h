// Direct3D 8 rasters: what the driver keeps beside every raster, and the steps of device start,
// reset and stop that rasters take part in.
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

struct Raster;

// A palette as the device knows it: its entries and the number it was given.
struct D3D8PaletteRecord {
  PALETTEENTRY entries[256];
  uint32_t number;
};

// The raster's device extension.
struct D3D8RasterExt {
  void* resource;  // IDirect3DBaseTexture8 for normal, texture and camera-texture rasters
  D3D8PaletteRecord* palette;
  uint8_t alpha;  // the format has alpha
  uint8_t maxAnisotropy;
  uint8_t cube;  // the resource is a cube texture
  uint8_t face;
  IDirect3DSurface8* lockedSurface;
  int32_t lockedPitch;
  void* lockedBits;
  uint32_t lockedLevel;
  uint32_t compressedFormat;
  HWND window;
  IDirect3DSwapChain8* swapChain;
};

// The extension of a raster; null for a null raster.
D3D8RasterExt* d3d8raster_GetExt(Raster* raster);
// The texture a raster samples from, or null.
IDirect3DBaseTexture8* d3d8raster_GetTexture(Raster* raster);

// Device request 4: registers the extension.
int32_t d3d8raster_Open();
// Device stop: forgets every raster the device state was kept for.
void d3d8raster_Close();
// Around a reset: the rasters whose device state a reset destroys give it back and get it again.
void d3d8raster_ReleaseVideoRasters();
int32_t d3d8raster_RestoreVideoRasters();
