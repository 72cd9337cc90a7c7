// Direct3D 8 rasters, in the least form the device start, reset and stop need until rasters are
// created on the device: the extension sits right after the core record, no raster holds
// device state that a reset destroys, and stop has nothing to forget.
#include "facet/driver/d3d8/d3d8raster.h"

#include "facet/core/baraster.h"

namespace {

// Where the extension sits in a raster: after the core record, padded as plugin data is.
constexpr size_t extOffset = (sizeof(Raster) + 7) & ~size_t{7};

}  // namespace

D3D8RasterExt* d3d8raster_GetExt(Raster* raster) {
  if (raster == nullptr) return nullptr;
  return reinterpret_cast<D3D8RasterExt*>(reinterpret_cast<char*>(raster) + extOffset);
}

IDirect3DBaseTexture8* d3d8raster_GetTexture(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || ext->resource == nullptr) return nullptr;
  // Normal, texture and camera-texture rasters hold a texture; the others a surface.
  if (raster->type != 0 && raster->type != 4 && raster->type != 5) return nullptr;
  return static_cast<IDirect3DBaseTexture8*>(ext->resource);
}

int32_t d3d8raster_Open() { return 1; }

void d3d8raster_Close() {}

void d3d8raster_ReleaseVideoRasters() {}

int32_t d3d8raster_RestoreVideoRasters() { return 1; }
