// Direct3D 8 rasters: the extension every raster carries (d3d8raster.h) and the device surfaces
// behind a raster. The other raster files: formats, creation, locks, palettes, clears, rendering
// and the device's reset (d3d8raster<what>.cpp).
#include "facet/driver/d3d8/d3d8raster.h"

#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

D3D8Driver& g = d3d8driver;
RasterState& s = state;

}  // namespace

namespace d3d8rasters {

// Shared by all the raster files; its defaults describe a driver with no extension registered, no
// palettes, no video rasters and no context.
RasterState state;

// A camera surface is held without a reference, so one is added here; the caller then releases the
// result the same way as the level surface of a texture raster. Other types yield null.
IDirect3DSurface8* surfaceForCopy(Raster* raster) {
  if (raster->type == RASTER_CAMERA) {
    IDirect3DSurface8* surface = d3d8raster_CameraSurface(raster);
    if (surface != nullptr) surface->AddRef();
    return surface;
  }
  return d3d8raster_GetLevelSurface(raster, 0);
}

// Both previous surfaces come back from the device with references that the destructor releases.
// When the texture is already the target, the object is neither switched nor failed; it switches
// only for a surface created with render-target usage, and otherwise marks itself failed.
TextureTarget::TextureTarget(Raster* raster) {
  surface = d3d8raster_GetLevelSurface(raster, 0);
  g.device->GetRenderTarget(&previousTarget);
  g.device->GetDepthStencilSurface(&previousDepth);
  if (surface == nullptr) {
    failed = true;
  } else if (surface != previousTarget) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    switched = (desc.Usage & D3DUSAGE_RENDERTARGET) && g.device->SetRenderTarget(surface, nullptr) == D3D_OK;
    failed = !switched;
  }
}

bool TextureTarget::copyFromMainTarget(const D3DRECT& area) {
  // Nothing is copied when the switch succeeded or was not needed.
  if (!failed) return true;
  if (surface == nullptr || g.mainRenderTarget == nullptr) return false;
  // The same rectangle is read from the main target and written at the same position in the
  // texture.
  const RECT source = {area.x1, area.y1, area.x2, area.y2};
  const POINT at = {area.x1, area.y1};
  return g.device->CopyRects(g.mainRenderTarget, &source, 1, surface, &at) == D3D_OK;
}

TextureTarget::~TextureTarget() {
  // The old target is restored only when this object changed it; the references taken at
  // construction are released in any case.
  if (switched) g.device->SetRenderTarget(previousTarget, previousDepth);
  if (previousDepth != nullptr) previousDepth->Release();
  if (previousTarget != nullptr) previousTarget->Release();
  if (surface != nullptr) surface->Release();
}

}  // namespace d3d8rasters

D3D8RasterExt* d3d8raster_GetExt(Raster* raster) {
  // The extension lives extOffset bytes into the raster; the offset stays -1 until the extension
  // is registered, and every lookup then yields null.
  if (raster == nullptr || s.extOffset < 0) return nullptr;
  return reinterpret_cast<D3D8RasterExt*>(reinterpret_cast<char*>(raster) + s.extOffset);
}

IDirect3DBaseTexture8* d3d8raster_GetTexture(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || ext->resource == nullptr || !hasTexture(raster->type)) return nullptr;
  return static_cast<IDirect3DBaseTexture8*>(ext->resource);
}

Raster* d3d8raster_TopLevel(Raster* raster) {
  while (raster != nullptr && raster->parent != raster && raster->parent != nullptr) raster = raster->parent;
  return raster;
}

IDirect3DSurface8* d3d8raster_GetLevelSurface(Raster* raster, UINT level) {
  Raster* top = d3d8raster_TopLevel(raster);
  D3D8RasterExt* ext = d3d8raster_GetExt(top);
  if (ext == nullptr || ext->resource == nullptr || !hasTexture(top->type)) return nullptr;
  IDirect3DSurface8* surface = nullptr;
  // A cube texture gives the face stored in the extension, so each level request addresses only
  // that face.
  const HRESULT hr =
      ext->cube ? static_cast<IDirect3DCubeTexture8*>(ext->resource)
                      ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(ext->face), level, &surface)
                : static_cast<IDirect3DTexture8*>(ext->resource)->GetSurfaceLevel(level, &surface);
  return hr == D3D_OK ? surface : nullptr;
}

IDirect3DSurface8* d3d8raster_CameraSurface(Raster* raster) {
  // A camera with its own swap chain keeps that back buffer in resource; any other camera falls
  // back to the device's main render target.
  D3D8RasterExt* ext = d3d8raster_GetExt(d3d8raster_TopLevel(raster));
  if (ext != nullptr && ext->swapChain != nullptr && ext->resource != nullptr) {
    return static_cast<IDirect3DSurface8*>(ext->resource);
  }
  return g.mainRenderTarget;
}
