// Direct3D 8 rasters: creation and destruction. Textures and normal rasters are managed textures
// (palettised ones P8), Z rasters depth-stencil surfaces (or the device's own), camera rasters the
// back buffer and camera textures render-target textures.
#include "facet/driver/d3d8/d3d8raster.h"

#include <algorithm>
#include <cstring>

#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"
#include "facet/driver/d3d8/d3d8rendst.h"

using namespace d3d8rasters;

namespace {

D3D8Driver& g = d3d8driver;
RasterState& s = state;

// The depth of a back-buffer format: the colour formats' depths, and 16 for A1R5G5B5 too.
int32_t backBufferDepth(D3DFORMAT format) {
  // A1R5G5B5 is given 16 explicitly; every other format takes its depth from the device's format
  // depth.
  return format == D3DFMT_A1R5G5B5 ? 16 : static_cast<int32_t>(d3d8device_FormatDepth(format));
}

// The largest power of two not above n: 100 gives 64, 1 gives 1 and 0 gives 0. Comparing with n /
// 2 keeps p from overflowing.
uint32_t floorPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p <= n / 2) p *= 2;
  return n == 0 ? 0 : p;
}

// The size the device can take for a texture of the raster's type.
void adjustSize(Raster* raster) {
  const D3DCAPS8& caps = g.caps;
  // Negative sizes become 0 before they are clamped to the caps' maximum.
  auto width = static_cast<uint32_t>(std::max(raster->width, 0));
  auto height = static_cast<uint32_t>(std::max(raster->height, 0));
  width = std::min<uint32_t>(width, caps.MaxTextureWidth);
  height = std::min<uint32_t>(height, caps.MaxTextureHeight);
  const bool powersOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  // Normal rasters are rounded down only when powers of two are required without the conditional
  // non-power-of-two cap; other types whenever the cap asks. A 300x200 texture becomes 256x128,
  // and 128x128 on a square-only device.
  if (raster->type == RASTER_NORMAL ? powersOfTwo && !conditional : powersOfTwo) {
    width = floorPowerOfTwo(width);
    height = floorPowerOfTwo(height);
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) width = height = std::min(width, height);
  raster->width = static_cast<int32_t>(width);
  raster->height = static_cast<int32_t>(height);
}

// Levels 0 asks Direct3D for the full mip chain; without the mipmap bit a single level is made.
UINT levelsFor(uint32_t formatWord) { return (formatWord & RASTER_MIPMAP) ? 0 : 1; }

// A cube texture uses the width as its edge length; resource is left null when creation fails.
HRESULT makeTexture(Raster* raster, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  const auto width = static_cast<UINT>(raster->width);
  const auto height = static_cast<UINT>(raster->height);
  HRESULT hr;
  if (ext->cube) {
    IDirect3DCubeTexture8* cube = nullptr;
    hr = g.device->CreateCubeTexture(width, levels, usage, format, pool, &cube);
    ext->resource = hr == D3D_OK ? cube : nullptr;
  } else {
    IDirect3DTexture8* texture = nullptr;
    hr = g.device->CreateTexture(width, height, levels, usage, format, pool, &texture);
    ext->resource = hr == D3D_OK ? texture : nullptr;
  }
  return hr;
}

bool createTexture(Raster* raster, uint32_t formatWord) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  const uint32_t pixel = formatWord & RASTER_PIXELFORMATMASK;
  // The table row is read before the palette check; for a palettised word the Direct3D format is
  // then replaced by P8.
  D3DFORMAT format = entryOf(formatWord)->d3d;
  D3D8PaletteRecord* palette = nullptr;
  if (formatWord & RASTER_PAL8) {
    if (pixel != RASTER_FORMAT_888 && pixel != RASTER_FORMAT_8888) {
      fail(errDriver, "Palletized texture can only be fcRASTERFORMAT888 or fcRASTERFORMAT8888.");
      return false;
    }
    palette = takePaletteRecord();
    if (palette == nullptr) return false;
    format = D3DFMT_P8;
  }
  ext->alpha = entryOf(formatWord)->alpha;
  // The raster's size is adjusted before creation, so it records the size the texture actually
  // has.
  adjustSize(raster);
  if (makeTexture(raster, levelsFor(formatWord), 0, format, D3DPOOL_MANAGED) != D3D_OK) {
    // The palette record is given back on failure, so a failed creation keeps no palette number.
    if (palette != nullptr) givePaletteRecord(palette);
    fail(errDriver, "Failed to create texture.");
    return false;
  }
  ext->palette = palette;
  return true;
}

// 16-bit colour prefers D15S1 over D16; 32-bit tries D24S8, D24X4S4 and D32 in that order and
// otherwise returns D24X8 without checking it; any other depth yields UNKNOWN.
D3DFORMAT zBufferFormat() {
  if (g.colourDepth == 16) {
    return d3d8device_CheckValidZBufferFormat(D3DFMT_D15S1) ? D3DFMT_D15S1 : D3DFMT_D16;
  }
  if (g.colourDepth == 32) {
    for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}) {
      if (d3d8device_CheckValidZBufferFormat(format)) return format;
    }
    return D3DFMT_D24X8;
  }
  return D3DFMT_UNKNOWN;
}

bool createZBuffer(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  ext->alpha = 0;
  const RECT client = clientRect(g.window);
  // A Z raster the size of the window's client area shares the device's own depth surface;
  // deviceDepth keeps releaseOwned from releasing it.
  if (raster->width == client.right - client.left && raster->height == client.bottom - client.top) {
    ext->resource = g.mainDepthSurface;
    ext->deviceDepth = 1;
    return true;
  }
  return makeZSurface(raster, static_cast<UINT>(raster->width), static_cast<UINT>(raster->height));
}

// The pixel format and depth a raster is created with; false (with the error, if any) when refused.
bool chooseCreationFormat(Raster* raster, uint32_t* formatWord) {
  // Some refusals (a format that textureOk rejects, or an 8888 palette without alpha palettes)
  // return false without recording an error here.
  uint32_t f = *formatWord;
  const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      // A pixel format of 0 asks for the default: a P8 palette (8888 when palettes carry alpha),
      // 8888 when the display has more than 16 bits, else 4444 or 1555.
      if (pixel == 0) {
        if (f & RASTER_PAL8) {
          if (!textureOk(D3DFMT_P8)) return false;
          f |= alphaPalettes() ? RASTER_FORMAT_8888 : RASTER_FORMAT_888;
          raster->depth = 8;
        } else if (displayDepth() > 16 && textureOk(D3DFMT_A8R8G8B8)) {
          f |= RASTER_FORMAT_8888;
          raster->depth = 32;
        } else {
          f |= textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555;
          raster->depth = 16;
        }
      } else if (f & RASTER_PAL4) {
        fail(errUnsupported);
        return false;
      } else if (f & RASTER_PAL8) {
        if (!textureOk(D3DFMT_P8)) return false;
        if (pixel != RASTER_FORMAT_888 && pixel != RASTER_FORMAT_8888) {
          fail(errDriver, "Palletized texture can only be fcRASTERFORMAT888 or fcRASTERFORMAT8888.");
          return false;
        }
        if (pixel == RASTER_FORMAT_8888 && !alphaPalettes()) return false;
        raster->depth = 8;
      } else {
        const FormatEntry* entry = entryOf(f);
        if (entry == nullptr) {
          fail(errUnsupported);
          return false;
        }
        if (!textureOk(entry->d3d)) return false;
        raster->depth = entry->depth;
      }
      break;
    case RASTER_ZBUFFER: {
      // A Z raster's format follows the colour depth, and an explicit format must be that same
      // one.
      const uint32_t wanted = g.colourDepth == 16 ? RASTER_FORMAT_16 : g.colourDepth == 32 ? RASTER_FORMAT_32 : 0;
      if (wanted == 0 || (pixel != 0 && pixel != wanted)) {
        fail(errUnsupported);
        return false;
      }
      f |= wanted;
      raster->depth = static_cast<int32_t>(g.colourDepth);
      break;
    }
    case RASTER_CAMERA: {
      const int32_t index = indexOf(displayFormat());
      // A camera raster takes the display's format; a requested format must be the display's index
      // shifted into the pixel-format bits.
      if (index < 0 || (pixel != 0 && pixel != static_cast<uint32_t>(index) << 8)) {
        fail(errUnsupported);
        return false;
      }
      f |= static_cast<uint32_t>(index) << 8;
      raster->depth = displayDepth();
      break;
    }
    case RASTER_CAMERATEXTURE:
      if (pixel == 0) {
        // A camera texture defaults to 888 (X8R8G8B8) unless the display is 16-bit or the device
        // refuses it as a render target, in which case it uses 565.
        if (displayDepth() != 16 && renderTargetOk(D3DFMT_X8R8G8B8)) {
          f |= RASTER_FORMAT_888;
          raster->depth = 32;
        } else {
          f |= RASTER_FORMAT_565;
          raster->depth = 16;
        }
      } else {
        const FormatEntry* entry = entryOf(f);
        if (entry == nullptr || entry->d3d == D3DFMT_UNKNOWN || !renderTargetOk(entry->d3d)) {
          fail(errUnsupported);
          return false;
        }
        raster->depth = entry->depth;
      }
      break;
    default:
      fail(errUnsupported);
      return false;
  }
  *formatWord = f;
  return true;
}

// Gives back what a top-level raster holds on the device.
void releaseOwned(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext->palette != nullptr) {
    givePaletteRecord(ext->palette);
    ext->palette = nullptr;
  }
  if (ext->resource != nullptr && !ext->deviceDepth && raster->type != RASTER_CAMERA) {
    static_cast<IUnknown*>(ext->resource)->Release();
  }
  ext->resource = nullptr;
}

}  // namespace

namespace d3d8rasters {

bool createCameraTexture(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  // The format comes from raster->format, which Create set before calling this.
  const uint32_t formatWord = static_cast<uint32_t>(raster->format) << 8;
  if (formatWord & (RASTER_PAL8 | RASTER_PAL4)) {
    fail(errDriver, "fcRASTERTYPECAMERATEXTURE can not be palletized.");
    return false;
  }
  const FormatEntry* entry = entryOf(formatWord);
  ext->alpha = entry->alpha;
  adjustSize(raster);
  const UINT levels = levelsFor(formatWord);
  HRESULT hr = makeTexture(raster, levels, D3DUSAGE_RENDERTARGET, entry->d3d, D3DPOOL_DEFAULT);
  if (hr == D3DERR_OUTOFVIDEOMEMORY) {
    // Evicts all managed resources to free video memory, then tries exactly once more.
    g.device->ResourceManagerDiscardBytes(0);
    hr = makeTexture(raster, levels, D3DUSAGE_RENDERTARGET, entry->d3d, D3DPOOL_DEFAULT);
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      fail(errDriver, "Out of video memory. Failed to create raster.");
      return false;
    }
  }
  if (hr == D3D_OK) return true;
  // Not as a render target: a texture of the display's format that the back buffer is copied into.
  const D3DFORMAT fallback = ext->cube ? entry->d3d : displayFormat();
  if (makeTexture(raster, levels, 0, fallback, D3DPOOL_DEFAULT) != D3D_OK) {
    fail(errDriver, "Failed to create raster.");
    return false;
  }
  const int32_t index = indexOf(displayFormat());
  if (index < 0) fail(errUnsupported);
  // Only the low four bits change: format 0x85 with display index 4 becomes 0x84. When the display
  // format has no index, the error is recorded but creation still succeeds with index 0.
  raster->format = static_cast<uint8_t>((raster->format & 0xF0) | std::max(index, 0));
  raster->depth = displayDepth();
  return true;
}

bool makeZSurface(Raster* raster, UINT width, UINT height) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  const D3DFORMAT format = zBufferFormat();
  IDirect3DSurface8* surface = nullptr;
  HRESULT hr = g.device->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, &surface);
  // As in createCameraTexture: after running out of video memory, managed resources are evicted
  // and creation is retried once.
  if (hr == D3DERR_OUTOFVIDEOMEMORY) {
    g.device->ResourceManagerDiscardBytes(0);
    hr = g.device->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, &surface);
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      fail(errDriver, "Out of video memory. Failed to create raster.");
      return false;
    }
  }
  if (hr != D3D_OK) {
    fail(errDriver, "Failed to create raster.");
    return false;
  }
  ext->resource = surface;
  return true;
}

}  // namespace d3d8rasters

void d3d8raster_AdjustSize(Raster* raster) { adjustSize(raster); }

int32_t d3d8raster_Create(void*, void* rasterPointer, int32_t flagsWord) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (raster == nullptr || ext == nullptr || g.device == nullptr) return FALSE;
  const auto flags = static_cast<uint32_t>(flagsWord);
  raster->pixels = nullptr;
  raster->palette = nullptr;
  // The extension is cleared, then given its non-zero defaults: an anisotropy of 1 and lockedLevel
  // 0xFF, meaning no level is locked.
  std::memset(ext, 0, sizeof *ext);
  ext->maxAnisotropy = 1;
  ext->lockedLevel = 0xFF;
  // The flags word carries the type in RASTER_TYPEMASK, the flag bits in 0xF8 and the requested
  // format in 0xFF00.
  raster->type = static_cast<uint8_t>(flags & RASTER_TYPEMASK);
  raster->flags = static_cast<uint8_t>(flags & 0xF8);
  uint32_t formatWord = flags & 0xFF00;
  if (!chooseCreationFormat(raster, &formatWord)) return FALSE;
  raster->format = static_cast<uint8_t>(formatWord >> 8);

  // A zero-sized raster becomes a header only, with depth 16 if none was chosen; a camera raster
  // still joins the video-raster list.
  if (raster->width == 0 || raster->height == 0) {
    raster->flags = RASTER_DONTALLOCATE;
    raster->stride = 0;
    if (raster->depth == 0) raster->depth = 16;
    if (raster->type == RASTER_CAMERA && !joinList(raster)) return FALSE;
    return TRUE;
  }
  // With DONTALLOCATE, texture, Z and camera-texture rasters stop here without creating anything
  // on the device.
  const bool header = (raster->flags & RASTER_DONTALLOCATE) != 0;
  bool listed = false;
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      if (header) return TRUE;
      if (!createTexture(raster, formatWord)) return FALSE;
      // A normal or texture raster joins the list only when it holds a palette record.
      listed = ext->palette != nullptr;
      break;
    case RASTER_ZBUFFER:
      if (header) return TRUE;
      if (!createZBuffer(raster)) return FALSE;
      listed = true;
      break;
    case RASTER_CAMERA: {
      const RECT client = clientRect(g.window);
      // A camera raster larger than the window's client area is refused unless it is only a
      // header.
      if (!header && (client.right - client.left < raster->width || client.bottom - client.top < raster->height)) {
        fail(errDriver, "Camera raster is too big.");
        return FALSE;
      }
      raster->depth = backBufferDepth(g.present.BackBufferFormat);
      raster->stride = 0;
      raster->flags = RASTER_DONTALLOCATE;
      raster->savedWidth = raster->width;
      raster->savedHeight = raster->height;
      listed = true;
      break;
    }
    default:  // camera texture; the other types were refused with their format
      if (header) return TRUE;
      if (!createCameraTexture(raster)) return FALSE;
      listed = true;
      break;
  }
  // When the list cannot take the raster, what was just created on the device is given back so
  // that nothing is left behind.
  if (listed && !joinList(raster)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    releaseOwned(raster);
    return FALSE;
  }
  return TRUE;
}

int32_t d3d8raster_Destroy(void*, void* rasterPointer, int32_t) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr) return FALSE;
  // No stage may keep sampling a texture that is gone.
  for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) {
    // Each stage that samples this raster is cleared; a palettised raster also resets the current
    // texture palette to 0.
    if (g.device == nullptr || d3d8rendst_GetCurrentRaster(stage) != raster) continue;
    d3d8rendst_SetRaster(nullptr, stage);
    if (ext->palette != nullptr) g.device->SetCurrentTexturePalette(0);
  }
  if (s.context == raster) s.context = nullptr;
  // A sub-raster owns nothing on the device; only a camera sub-raster has a list entry to leave.
  if (raster->parent != raster) {
    if (raster->type == RASTER_CAMERA) leaveList(raster);
    return TRUE;
  }
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      // This mirrors Create, which listed only palettised textures.
      if (ext->palette != nullptr) leaveList(raster);
      releaseOwned(raster);
      return TRUE;
    case RASTER_ZBUFFER:
    case RASTER_CAMERA:
    case RASTER_CAMERATEXTURE:
      leaveList(raster);
      releaseOwned(raster);
      return TRUE;
    default:
      fail(errUnsupported);
      return FALSE;
  }
}

int32_t d3d8raster_TextureSetRaster(void* texture, void* raster, int32_t) {
  if (texture == nullptr) return FALSE;
  // The raster is stored as given, null included.
  static_cast<Texture*>(texture)->raster = static_cast<Raster*>(raster);
  return TRUE;
}

int32_t d3d8raster_SubRaster(void* subPointer, void* parentPointer, int32_t) {
  auto* sub = static_cast<Raster*>(subPointer);
  auto* parent = static_cast<Raster*>(parentPointer);
  // A sub-raster copies its parent's layout and type but holds no pixels of its own; neither
  // pointer is checked.
  sub->stride = parent->stride;
  sub->depth = parent->depth;
  sub->type = parent->type;
  sub->format = parent->format;
  sub->pixels = nullptr;
  return TRUE;
}
