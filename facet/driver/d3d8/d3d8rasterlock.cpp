// Direct3D 8 rasters: pixel locks. A texture level locks in place; a camera raster or camera
// texture locks a copy in system memory, written back on unlock.
#include "facet/driver/d3d8/d3d8raster.h"

#include <algorithm>

#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

// Driver state; a lock needs a live device.
D3D8Driver& g = d3d8driver;

}  // namespace

// levelAndMode carries the mip level in bits 8-15 and the mode in bits 0-7. For example, 0x0201 is
// level 2 with mode 0x01. The pixel pointer is written to pixelsOut.
int32_t d3d8raster_Lock(void* pixelsOut, void* rasterPointer, int32_t levelAndMode) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  if (raster == nullptr || pixelsOut == nullptr || g.device == nullptr) return FALSE;
  // A raster whose pixels are set is locked already, so a second lock is refused.
  if (raster->pixels != nullptr) {
    fail(errNotLockable);
    return FALSE;
  }
  const auto level = static_cast<UINT>((levelAndMode >> 8) & 0xFF);
  const int32_t mode = levelAndMode & 0xFF;
  // A lock without the write bit is read-only and leaves the dirty region alone.
  const DWORD flags = (mode & RASTER_LOCKWRITE) ? D3DLOCK_NOSYSLOCK
                                                : D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;
  // Device surfaces belong to the top-level raster. A sub-raster locks only its own rectangle, and
  // the top-level raster locks the whole level.
  Raster* top = d3d8raster_TopLevel(raster);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  IDirect3DSurface8* surface = nullptr;
  D3DLOCKED_RECT locked{};
  const RECT area = {raster->offsetX, raster->offsetY, raster->offsetX + raster->width,
                     raster->offsetY + raster->height};
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      surface = d3d8raster_GetLevelSurface(top, level);
      if (surface == nullptr) {
        fail(errNotLockable);
        return FALSE;
      }
      // A failed LockRect releases the level surface and returns FALSE without reporting an error.
      if (surface->LockRect(&locked, top == raster ? nullptr : &area, flags) != D3D_OK) {
        surface->Release();
        return FALSE;
      }
      break;
    case RASTER_CAMERA:
    case RASTER_CAMERATEXTURE: {
      // A copy in system memory: the target itself cannot be locked.
      IDirect3DSurface8* source = raster->type == RASTER_CAMERA ? surfaceForCopy(top)
                                                                 : d3d8raster_GetLevelSurface(top, level);
      if (source == nullptr) {
        fail(errNotLockable);
        return FALSE;
      }
      D3DSURFACE_DESC desc{};
      source->GetDesc(&desc);
      // The copy is the full surface size for a top-level raster, and the sub-raster's size
      // otherwise.
      const UINT width = top == raster ? desc.Width : static_cast<UINT>(raster->width);
      const UINT height = top == raster ? desc.Height : static_cast<UINT>(raster->height);
      bool done = g.device->CreateImageSurface(width, height, desc.Format, &surface) == D3D_OK;
      // Contents are copied in only for read locks.
      if (done && (mode & RASTER_LOCKREAD)) {
        const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        const POINT origin = {0, 0};
        g.device->CopyRects(source, top == raster ? &whole : &area, 1, surface, &origin);
      }
      // The source reference is released on both the success and failure paths.
      source->Release();
      done = done && surface->LockRect(&locked, nullptr, flags) == D3D_OK;
      if (!done) {
        if (surface != nullptr) surface->Release();
        return FALSE;
      }
      break;
    }
    default:
      fail(errNotLockable);
      return FALSE;
  }
  // These bits tell Unlock whether to write the copy back.
  if (mode & RASTER_LOCKREAD) raster->privateFlags |= RASTER_PIXELLOCKED_READ;
  if (mode & RASTER_LOCKWRITE) raster->privateFlags |= RASTER_PIXELLOCKED_WRITE;
  raster->pixels = static_cast<uint8_t*>(locked.pBits);
  raster->savedWidth = raster->width;
  raster->savedHeight = raster->height;
  // Dimensions become those of the locked level, never below 1. Saved 256x64 at level 3 gives
  // 32x8; at level 7 it gives 2x1. Unlock restores them.
  raster->width = std::max(raster->savedWidth >> level, 1);
  raster->height = std::max(raster->savedHeight >> level, 1);
  raster->stride = locked.Pitch;
  // The extension keeps the surface reference until Unlock releases it.
  ext->lockedSurface = surface;
  ext->lockedPitch = locked.Pitch;
  ext->lockedBits = locked.pBits;
  ext->lockedLevel = level;
  *static_cast<void**>(pixelsOut) = locked.pBits;
  return TRUE;
}

// Requires a raster locked by d3d8raster_Lock, which is recognised by its non-null pixels.
int32_t d3d8raster_Unlock(void*, void* rasterPointer, int32_t) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  if (raster == nullptr || raster->pixels == nullptr) {
    fail(errNotLocked);
    return FALSE;
  }
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  Raster* top = d3d8raster_TopLevel(raster);
  IDirect3DSurface8* surface = ext->lockedSurface;
  const bool written = (raster->privateFlags & RASTER_PIXELLOCKED_WRITE) != 0;
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      surface->UnlockRect();
      break;
    case RASTER_CAMERA:
    case RASTER_CAMERATEXTURE:
      surface->UnlockRect();
      // Only write locks copy back. The copy goes to the sub-raster's offset, or to the origin for
      // a top-level raster. It is skipped when no destination surface is found.
      if (written) {
        IDirect3DSurface8* dest = raster->type == RASTER_CAMERA ? surfaceForCopy(top)
                                                                 : d3d8raster_GetLevelSurface(top, ext->lockedLevel);
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        const RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const POINT at = {top == raster ? 0 : raster->offsetX, top == raster ? 0 : raster->offsetY};
        if (dest != nullptr) {
          g.device->CopyRects(surface, &whole, 1, dest, &at);
          dest->Release();
        }
      }
      break;
    default:
      fail(errNotLocked);
      return FALSE;
  }
  // Drops the reference taken in Lock, then undoes every field Lock set.
  surface->Release();
  ext->lockedSurface = nullptr;
  raster->width = raster->savedWidth;
  raster->height = raster->savedHeight;
  raster->stride = 0;
  raster->pixels = nullptr;
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PIXELLOCKED_READ | RASTER_PIXELLOCKED_WRITE));
  // The format holds the creation flags shifted down by 8, hence the shifted test. A write to
  // level 0 of an auto-mipmapped texture regenerates the lower levels from the top-level raster.
  if (hasTexture(raster->type) && written && ext->lockedLevel == 0 &&
      (raster->format & (RASTER_AUTOMIPMAP >> 8))) {
    ext->lockedLevel = 0xFF;
    batextur_GenerateMipLevels(top, nullptr);
  }
  return TRUE;
}

// A raster that is not a texture has 1 level. A texture with a resource asks Direct3D. Otherwise
// it counts halvings of the larger side, so 256x64 gives 9 levels (256 down to 1).
int32_t d3d8raster_GetMipLevels(void* countOut, void* rasterPointer, int32_t) {
  Raster* top = d3d8raster_TopLevel(static_cast<Raster*>(rasterPointer));
  D3D8RasterExt* ext = d3d8raster_GetExt(top);
  if (ext == nullptr || countOut == nullptr) return FALSE;
  auto* count = static_cast<int32_t*>(countOut);
  if (!hasTexture(top->type)) {
    *count = 1;
  } else if (ext->resource != nullptr) {
    *count = static_cast<int32_t>(static_cast<IDirect3DBaseTexture8*>(ext->resource)->GetLevelCount());
  } else {
    int32_t levels = 0;
    for (int32_t size = std::max(top->width, top->height); size > 0; size >>= 1) ++levels;
    *count = levels;
  }
  return TRUE;
}
