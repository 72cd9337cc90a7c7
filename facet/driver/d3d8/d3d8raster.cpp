// Direct3D 8 rasters: textures and normal rasters as managed textures, Z rasters as depth-stencil
// surfaces, camera rasters on the back buffer (or another window's swap chain), camera textures as
// render-target textures; palettes and their numbers; locks; raster-to-raster copies and clears;
// and the list of rasters a device reset must rebuild.
#include "facet/driver/d3d8/d3d8raster.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "platform/window.h"

namespace {

D3D8Driver& g = d3d8driver;

// A raster whose device state a reset destroys.
struct VideoRaster {
  Raster* raster;
  VideoRaster* next;
};

struct RasterState {
  int32_t extOffset = -1;
  FreeList* paletteFreeList = nullptr;
  uint32_t nextPalette = 0;
  uint16_t* freedPalettes = nullptr;  // numbers to hand out again, the most recent last
  int32_t freedCount = 0;
  int32_t freedCapacity = 0;
  FreeList* videoFreeList = nullptr;
  VideoRaster* videoRasters = nullptr;
  Raster* context = nullptr;  // the target of 2D operations
};

RasterState s;

struct FormatEntry {
  D3DFORMAT d3d;
  uint8_t depth;
  uint8_t alpha;
};

// By pixel format (creation flags' bits 8-11).
constexpr FormatEntry formatTable[11] = {
    {D3DFMT_UNKNOWN, 0, 0},  {D3DFMT_A1R5G5B5, 16, 1}, {D3DFMT_R5G6B5, 16, 0}, {D3DFMT_A4R4G4B4, 16, 1},
    {D3DFMT_L8, 8, 0},       {D3DFMT_A8R8G8B8, 32, 1}, {D3DFMT_X8R8G8B8, 32, 0}, {D3DFMT_UNKNOWN, 0, 0},
    {D3DFMT_UNKNOWN, 0, 0},  {D3DFMT_UNKNOWN, 0, 0},   {D3DFMT_X1R5G5B5, 16, 0},
};

constexpr int32_t errUnsupported = static_cast<int32_t>(0x8000000D);
constexpr int32_t errNotLockable = static_cast<int32_t>(0x8000000E);
constexpr int32_t errNotLocked = static_cast<int32_t>(0x80000011);
constexpr int32_t errDriver = 2;
constexpr const char* renderCombination = "SRC, DST Raster render combination not supported";

void fail(int32_t code) { baerr_Record(PLUGIN_ID_CORE, code); }
void fail(int32_t code, const char* message) { baerr_RecordMessage(PLUGIN_ID_CORE, code, message); }

// The table's row of a format word, or null for the words the table has no row for.
const FormatEntry* entryOf(uint32_t formatWord) {
  const uint32_t index = (formatWord & RASTER_PIXELFORMATMASK) >> 8;
  return index < std::size(formatTable) ? &formatTable[index] : nullptr;
}

// The table's index of a Direct3D format, -1 when it has none.
int32_t indexOf(D3DFORMAT format) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(formatTable)); ++i) {
    if (formatTable[i].d3d == format) return i;
  }
  return -1;
}

bool textureOk(D3DFORMAT format) { return d3d8device_CheckValidTextureFormat(format) != 0; }
bool renderTargetOk(D3DFORMAT format) { return d3d8device_CheckValidCameraTextureFormat(format) != 0; }
bool alphaPalettes() { return (g.caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0; }
D3DFORMAT displayFormat() { return g.currentMode.Format; }
int32_t displayDepth() { return static_cast<int32_t>(g.currentModeDepth); }

bool isTextureType(uint8_t type) { return type == RASTER_NORMAL || type == RASTER_TEXTURE; }
bool hasTexture(uint8_t type) { return isTextureType(type) || type == RASTER_CAMERATEXTURE; }

// The depth of a back-buffer format.
int32_t backBufferDepth(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 16;
    default:
      return 0;
  }
}

RECT clientRect(HWND window) {
  RECT rect{};
  if (window != nullptr) GetClientRect(window, &rect);
  return rect;
}

// ---------------------------------------------------------------------------------------------
// Palette numbers and records

uint32_t takePaletteNumber() { return s.freedCount > 0 ? s.freedPalettes[--s.freedCount] : s.nextPalette++; }

void givePaletteNumber(uint32_t number) {
  if (s.freedCount == s.freedCapacity) {
    const int32_t capacity = s.freedCapacity + 512;
    auto* grown = static_cast<uint16_t*>(bamemory_Realloc(s.freedPalettes, sizeof(uint16_t) * capacity));
    if (grown == nullptr) return;  // the number is not handed out again
    s.freedPalettes = grown;
    s.freedCapacity = capacity;
  }
  s.freedPalettes[s.freedCount++] = static_cast<uint16_t>(number);
}

D3D8PaletteRecord* takePaletteRecord() {
  if (s.paletteFreeList == nullptr) {
    s.paletteFreeList = bamemory_FreeListCreate(sizeof(D3D8PaletteRecord), 64, alignof(D3D8PaletteRecord));
    if (s.paletteFreeList == nullptr) return nullptr;
  }
  auto* record = static_cast<D3D8PaletteRecord*>(badevice_FreeListAlloc(s.paletteFreeList));
  if (record == nullptr) return nullptr;
  std::memset(record, 0, sizeof *record);
  record->number = takePaletteNumber();
  return record;
}

void givePaletteRecord(D3D8PaletteRecord* record) {
  givePaletteNumber(record->number);
  badevice_FreeListFree(s.paletteFreeList, record);
}

// ---------------------------------------------------------------------------------------------
// The video-raster list

bool joinList(Raster* raster) {
  if (s.videoFreeList == nullptr) {
    s.videoFreeList = bamemory_FreeListCreate(sizeof(VideoRaster), 127, alignof(VideoRaster));
    if (s.videoFreeList == nullptr) return false;
  }
  auto* entry = static_cast<VideoRaster*>(badevice_FreeListAlloc(s.videoFreeList));
  if (entry == nullptr) return false;
  *entry = {raster, s.videoRasters};
  s.videoRasters = entry;
  return true;
}

void leaveList(Raster* raster) {
  for (VideoRaster** link = &s.videoRasters; *link != nullptr; link = &(*link)->next) {
    if ((*link)->raster == raster) {
      VideoRaster* entry = *link;
      *link = entry->next;
      badevice_FreeListFree(s.videoFreeList, entry);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Creation

uint32_t floorPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p <= n / 2) p *= 2;
  return n == 0 ? 0 : p;
}

// The size the device can take for a texture of the raster's type.
void adjustSize(Raster* raster) {
  const D3DCAPS8& caps = g.caps;
  auto width = static_cast<uint32_t>(std::max(raster->width, 0));
  auto height = static_cast<uint32_t>(std::max(raster->height, 0));
  width = std::min<uint32_t>(width, caps.MaxTextureWidth);
  height = std::min<uint32_t>(height, caps.MaxTextureHeight);
  const bool powersOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  const bool conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
  if (raster->type == RASTER_NORMAL ? powersOfTwo && !conditional : powersOfTwo) {
    width = floorPowerOfTwo(width);
    height = floorPowerOfTwo(height);
  }
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) width = height = std::min(width, height);
  raster->width = static_cast<int32_t>(width);
  raster->height = static_cast<int32_t>(height);
}

UINT levelsFor(uint32_t formatWord) { return (formatWord & RASTER_MIPMAP) ? 0 : 1; }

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
  adjustSize(raster);
  if (makeTexture(raster, levelsFor(formatWord), 0, format, D3DPOOL_MANAGED) != D3D_OK) {
    if (palette != nullptr) givePaletteRecord(palette);
    fail(errDriver, "Failed to create texture.");
    return false;
  }
  ext->palette = palette;
  return true;
}

bool createCameraTexture(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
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
  raster->format = static_cast<uint8_t>((raster->format & 0xF0) | std::max(index, 0));
  raster->depth = displayDepth();
  return true;
}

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

// A depth-stencil surface of its own, with one retry after the resource manager gave memory back.
bool makeZSurface(Raster* raster, UINT width, UINT height) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  const D3DFORMAT format = zBufferFormat();
  IDirect3DSurface8* surface = nullptr;
  HRESULT hr = g.device->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, &surface);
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

bool createZBuffer(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  ext->alpha = 0;
  const RECT client = clientRect(g.window);
  if (raster->width == client.right - client.left && raster->height == client.bottom - client.top) {
    ext->resource = g.mainDepthSurface;
    ext->deviceDepth = 1;
    return true;
  }
  return makeZSurface(raster, static_cast<UINT>(raster->width), static_cast<UINT>(raster->height));
}

// The pixel format and depth a raster is created with; false (with the error, if any) when refused.
bool chooseCreationFormat(Raster* raster, uint32_t* formatWord) {
  uint32_t f = *formatWord;
  const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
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

// ---------------------------------------------------------------------------------------------
// Pixels

// The rectangle clipped to the raster; false when nothing is left.
bool clipToRaster(const Raster* raster, const Rect* in, Rect* out) {
  const int64_t x0 = std::max<int64_t>(in->x, 0), y0 = std::max<int64_t>(in->y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{in->x} + in->w, raster->width);
  const int64_t y1 = std::min<int64_t>(int64_t{in->y} + in->h, raster->height);
  if (x1 <= x0 || y1 <= y0) return false;
  *out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
  return true;
}

// The palette index whose bytes are nearest to the value's (first minimum; exact matches stop).
uint8_t nearestPaletteIndex(const D3D8PaletteRecord* palette, uint32_t value) {
  const int32_t want[4] = {static_cast<int32_t>(value & 0xFF), static_cast<int32_t>((value >> 8) & 0xFF),
                           static_cast<int32_t>((value >> 16) & 0xFF), static_cast<int32_t>(value >> 24)};
  int32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int32_t i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = palette->entries[i];
    const int32_t have[4] = {e.peRed, e.peGreen, e.peBlue, e.peFlags};
    int64_t distance = 0;
    for (int c = 0; c < 4; ++c) distance += int64_t{want[c] - have[c]} * (want[c] - have[c]);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

bool fillRect(Raster* raster, const Rect& rect, uint32_t value) {
  if (raster->depth != 8 && raster->depth != 16 && raster->depth != 32) {
    fail(errUnsupported);
    return false;
  }
  void* bits = nullptr;
  if (!d3d8raster_Lock(&bits, raster, RASTER_LOCKWRITE)) return false;
  const D3D8PaletteRecord* palette = d3d8raster_GetExt(d3d8raster_TopLevel(raster))->palette;
  auto* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(rect.y) * raster->stride;
  for (int32_t y = 0; y < rect.h; ++y, row += raster->stride) {
    if (raster->depth == 32) {
      std::fill_n(reinterpret_cast<uint32_t*>(row) + rect.x, rect.w, value);
    } else if (raster->depth == 16) {
      std::fill_n(reinterpret_cast<uint16_t*>(row) + rect.x, rect.w, static_cast<uint16_t>(value));
    } else {
      // Luminance rasters have no palette: they take the value's low byte.
      const uint8_t index = palette != nullptr ? nearestPaletteIndex(palette, value) : static_cast<uint8_t>(value);
      std::fill_n(row + rect.x, rect.w, index);
    }
  }
  return d3d8raster_Unlock(nullptr, raster, 0) != 0;
}

// The pixel value as a 32-bit colour for the Direct3D clear.
D3DCOLOR clearColour(const Raster* raster, uint32_t value) {
  if (raster->depth == 32) return value;
  uint8_t rgba[4] = {};
  uint32_t pixel = value;
  d3d8convrt_PixelToRGBA(rgba, &pixel, static_cast<int32_t>(raster->format) << 8);
  uint32_t argb = 0;
  d3d8convrt_RGBAToPixel(&argb, rgba, RASTER_FORMAT_8888);
  return argb;
}

D3DRECT onTarget(const Raster* raster, const Rect& rect) {
  const LONG x = raster->offsetX + rect.x, y = raster->offsetY + rect.y;
  return {x, y, x + rect.w, y + rect.h};
}

bool clearZ(Raster* raster, const Rect& rect) {
  auto* depth = static_cast<IDirect3DSurface8*>(d3d8raster_GetExt(d3d8raster_TopLevel(raster))->resource);
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* previousDepth = nullptr;
  g.device->GetRenderTarget(&target);
  g.device->GetDepthStencilSurface(&previousDepth);
  // A depth surface the target cannot take is not cleared in place of another.
  bool done = depth != nullptr && g.device->SetRenderTarget(target, depth) == D3D_OK;
  if (done) {
    const D3DRECT area = onTarget(raster, rect);
    done = g.device->Clear(1, &area, D3DCLEAR_ZBUFFER, 0, 1.0f, 0) == D3D_OK;
    g.device->SetRenderTarget(target, previousDepth);
  }
  if (previousDepth != nullptr) previousDepth->Release();
  if (target != nullptr) target->Release();
  return done;
}

// A camera texture's level-0 surface as the render target, as clearing and drawing into it need.
struct TextureTarget {
  IDirect3DSurface8* surface = nullptr;
  IDirect3DSurface8* previousTarget = nullptr;
  IDirect3DSurface8* previousDepth = nullptr;
  bool switched = false;
  bool failed = false;  // the texture cannot be the target: the drawing falls on the current one

  explicit TextureTarget(Raster* raster) {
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
  // After a failed switch, copies `area` of the main render target into the texture.
  bool copyFromMainTarget(const D3DRECT& area) {
    if (!failed) return true;
    if (surface == nullptr || g.mainRenderTarget == nullptr) return false;
    const RECT source = {area.x1, area.y1, area.x2, area.y2};
    const POINT at = {area.x1, area.y1};
    return g.device->CopyRects(g.mainRenderTarget, &source, 1, surface, &at) == D3D_OK;
  }
  ~TextureTarget() {
    if (switched) g.device->SetRenderTarget(previousTarget, previousDepth);
    if (previousDepth != nullptr) previousDepth->Release();
    if (previousTarget != nullptr) previousTarget->Release();
    if (surface != nullptr) surface->Release();
  }
};

bool clearCameraTexture(Raster* raster, const Rect& rect, uint32_t value) {
  TextureTarget target(d3d8raster_TopLevel(raster));
  const D3DRECT area = onTarget(raster, rect);
  g.device->Clear(1, &area, D3DCLEAR_TARGET, clearColour(raster, value), 1.0f, 0);
  // Only what was cleared goes into the texture, so the rest keeps its pixels.
  return target.copyFromMainTarget(area);
}

int32_t clearContext(const Rect* rect, uint32_t value) {
  Raster* context = s.context;
  if (context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  Rect area;
  if (!clipToRaster(context, rect, &area)) return TRUE;
  switch (context->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      return fillRect(context, area, value);
    case RASTER_ZBUFFER:
      return clearZ(context, area);
    case RASTER_CAMERA: {
      const D3DRECT target = onTarget(context, area);
      return g.device->Clear(1, &target, D3DCLEAR_TARGET, clearColour(context, value), 1.0f, 0) == D3D_OK;
    }
    case RASTER_CAMERATEXTURE:
      return clearCameraTexture(context, area, value);
    default:
      fail(errUnsupported);
      return FALSE;
  }
}

// ---------------------------------------------------------------------------------------------
// Raster to raster

// The level-0 surface of a raster's top-level resource with a reference the caller releases.
IDirect3DSurface8* surfaceForCopy(Raster* raster) {
  if (raster->type == RASTER_CAMERA) {
    IDirect3DSurface8* surface = d3d8raster_CameraSurface(raster);
    if (surface != nullptr) surface->AddRef();
    return surface;
  }
  return d3d8raster_GetLevelSurface(raster, 0);
}

bool surfaceCopy(Raster* source, Raster* context, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width != source->width || height != source->height || source->format != context->format) {
    fail(errDriver, renderCombination);
    return false;
  }
  IDirect3DSurface8* from = surfaceForCopy(source);
  IDirect3DSurface8* to = surfaceForCopy(context);
  const RECT area = {source->offsetX, source->offsetY, source->offsetX + width, source->offsetY + height};
  const POINT at = {context->offsetX + x, context->offsetY + y};
  const bool done = from != nullptr && to != nullptr && g.device->CopyRects(from, &area, 1, to, &at) == D3D_OK;
  if (from != nullptr) from->Release();
  if (to != nullptr) to->Release();
  if (!done) fail(errDriver, renderCombination);
  return done;
}

// The engine and Direct3D states the textured quad changes, read first and set back after.
struct QuadStates {
  static constexpr int32_t engine[] = {ENGINESTATE_TEXTURERASTER, ENGINESTATE_TEXTUREADDRESSU,
                                       ENGINESTATE_TEXTUREADDRESSV, ENGINESTATE_TEXTUREFILTER,
                                       ENGINESTATE_SRCBLEND,        ENGINESTATE_DESTBLEND,
                                       ENGINESTATE_VERTEXALPHAENABLE, ENGINESTATE_FOGENABLE};
  uintptr_t engineValues[std::size(engine)] = {};
  DWORD zEnable = 0, cullMode = 0, colourOp = 0, colourArg1 = 0;

  QuadStates() {
    for (size_t i = 0; i < std::size(engine); ++i) d3d8rendst_RenderStateGet(engine[i], &engineValues[i]);
    d3d8rendst_GetRenderState(D3DRS_ZENABLE, &zEnable);
    d3d8rendst_GetRenderState(D3DRS_CULLMODE, &cullMode);
    d3d8rendst_GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);
    d3d8rendst_GetTextureStageState(0, D3DTSS_COLORARG1, &colourArg1);
  }
  ~QuadStates() {
    for (size_t i = 0; i < std::size(engine); ++i) {
      d3d8rendst_RenderStateSet(engine[i], reinterpret_cast<void*>(engineValues[i]));
    }
    d3d8rendst_SetRenderState(D3DRS_ZENABLE, zEnable);
    d3d8rendst_SetRenderState(D3DRS_CULLMODE, cullMode);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG1, colourArg1);
  }
};

bool texturedQuad(Raster* source, Raster* context, int32_t x, int32_t y, int32_t width, int32_t height, bool scaled,
                  bool withAlpha) {
  std::unique_ptr<TextureTarget> target;
  if (context->type == RASTER_CAMERATEXTURE) target = std::make_unique<TextureTarget>(d3d8raster_TopLevel(context));
  const D3DVIEWPORT8 viewport = {static_cast<DWORD>(context->offsetX), static_cast<DWORD>(context->offsetY),
                                 static_cast<DWORD>(context->width), static_cast<DWORD>(context->height), 0.0f, 1.0f};
  g.device->SetViewport(&viewport);
  // Inside a camera update the scene is open already and stays open.
  const bool ownScene = d3d8device_BeginScene() != 0;
  bool drawn;
  {
    QuadStates saved;
    Raster* top = d3d8raster_TopLevel(source);
    d3d8rendst_SetRaster(top, 0);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    if (withAlpha && d3d8raster_RasterHasAlpha(top)) {
      d3d8rendst_SetVertexAlpha(TRUE);
      d3d8rendst_SetSrcBlend(D3DBLEND_SRCALPHA);
      d3d8rendst_SetDestBlend(D3DBLEND_INVSRCALPHA);
    } else {
      d3d8rendst_SetVertexAlpha(FALSE);
      // A texture with alpha turns blending on by itself: one source, no destination replaces.
      d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
      d3d8rendst_SetDestBlend(D3DBLEND_ZERO);
    }
    d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, nullptr);
    d3d8rendst_SetTextureFilter(scaled ? FILTER_LINEAR : FILTER_NEAREST);
    d3d8rendst_SetTextureAddress(D3DTADDRESS_CLAMP);
    d3d8rendst_SetRenderState(D3DRS_ZENABLE, FALSE);
    d3d8rendst_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float tw = static_cast<float>(top->width), th = static_cast<float>(top->height);
    const float u0 = source->offsetX / tw, u1 = (source->offsetX + source->width) / tw;
    const float v0 = source->offsetY / th, v1 = (source->offsetY + source->height) / th;
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + width), y1 = static_cast<float>(y + height);
    ScrSpace2DVertex quad[4] = {{x0, y0, 0.0f, 1.0f, 0xFFFFFFFF, u0, v0},
                                {x1, y0, 0.0f, 1.0f, 0xFFFFFFFF, u1, v0},
                                {x0, y1, 0.0f, 1.0f, 0xFFFFFFFF, u0, v1},
                                {x1, y1, 0.0f, 1.0f, 0xFFFFFFFF, u1, v1}};
    drawn = d3d82drend_RenderPrimitive(PRIMTYPE_TRISTRIP, quad, 4) != 0;
  }
  if (ownScene) d3d8device_EndScene();
  if (target != nullptr) {
    const D3DRECT whole = onTarget(context, {0, 0, context->width, context->height});
    drawn = target->copyFromMainTarget(whole) && drawn;
  }
  return drawn;
}

int32_t renderInto(Raster* source, int32_t x, int32_t y, int32_t width, int32_t height, bool scaled, bool withAlpha) {
  Raster* context = s.context;
  if (source == nullptr || context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  if (source->type == 3) return TRUE;
  const bool sourceKnown = hasTexture(source->type) || source->type == RASTER_CAMERA;
  const bool contextKnown = hasTexture(context->type) || context->type == RASTER_CAMERA;
  if (!sourceKnown || !contextKnown) {
    fail(errDriver, renderCombination);
    return FALSE;
  }
  const bool onCamera = context->type == RASTER_CAMERA || context->type == RASTER_CAMERATEXTURE;
  if (onCamera && source->type != RASTER_CAMERA) {
    return texturedQuad(source, context, x, y, width, height, scaled, withAlpha);
  }
  return surfaceCopy(source, context, x, y, width, height);
}

// ---------------------------------------------------------------------------------------------
// The extension's life

void* constructExt(void* object, int32_t offset, int32_t) {
  auto* ext = reinterpret_cast<D3D8RasterExt*>(static_cast<char*>(object) + offset);
  ext->swapChain = nullptr;
  ext->window = nullptr;
  return object;
}

void* destructExt(void* object, int32_t offset, int32_t) {
  auto* ext = reinterpret_cast<D3D8RasterExt*>(static_cast<char*>(object) + offset);
  if (ext->swapChain != nullptr) ext->swapChain->Release();
  ext->swapChain = nullptr;
  return object;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records and surfaces

D3D8RasterExt* d3d8raster_GetExt(Raster* raster) {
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
  const HRESULT hr =
      ext->cube ? static_cast<IDirect3DCubeTexture8*>(ext->resource)
                      ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(ext->face), level, &surface)
                : static_cast<IDirect3DTexture8*>(ext->resource)->GetSurfaceLevel(level, &surface);
  return hr == D3D_OK ? surface : nullptr;
}

IDirect3DSurface8* d3d8raster_CameraSurface(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(d3d8raster_TopLevel(raster));
  if (ext != nullptr && ext->swapChain != nullptr && ext->resource != nullptr) {
    return static_cast<IDirect3DSurface8*>(ext->resource);
  }
  return g.mainRenderTarget;
}

// ---------------------------------------------------------------------------------------------
// Standard functions

int32_t d3d8raster_Create(void*, void* rasterPointer, int32_t flagsWord) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (raster == nullptr || ext == nullptr || g.device == nullptr) return FALSE;
  const auto flags = static_cast<uint32_t>(flagsWord);
  raster->pixels = nullptr;
  raster->palette = nullptr;
  std::memset(ext, 0, sizeof *ext);
  ext->maxAnisotropy = 1;
  ext->lockedLevel = 0xFF;
  raster->type = static_cast<uint8_t>(flags & RASTER_TYPEMASK);
  raster->flags = static_cast<uint8_t>(flags & 0xF8);
  uint32_t formatWord = flags & 0xFF00;
  if (!chooseCreationFormat(raster, &formatWord)) return FALSE;
  raster->format = static_cast<uint8_t>(formatWord >> 8);

  if (raster->width == 0 || raster->height == 0) {
    raster->flags = RASTER_DONTALLOCATE;
    raster->stride = 0;
    if (raster->depth == 0) raster->depth = 16;
    if (raster->type == RASTER_CAMERA && !joinList(raster)) return FALSE;
    return TRUE;
  }
  const bool header = (raster->flags & RASTER_DONTALLOCATE) != 0;
  bool listed = false;
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      if (header) return TRUE;
      if (!createTexture(raster, formatWord)) return FALSE;
      listed = ext->palette != nullptr;
      break;
    case RASTER_ZBUFFER:
      if (header) return TRUE;
      if (!createZBuffer(raster)) return FALSE;
      listed = true;
      break;
    case RASTER_CAMERA: {
      const RECT client = clientRect(g.window);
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
    if (g.device == nullptr || d3d8rendst_GetCurrentRaster(stage) != raster) continue;
    d3d8rendst_SetRaster(nullptr, stage);
    if (ext->palette != nullptr) g.device->SetCurrentTexturePalette(0);
  }
  if (s.context == raster) s.context = nullptr;
  if (raster->parent != raster) {
    if (raster->type == RASTER_CAMERA) leaveList(raster);
    return TRUE;
  }
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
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
  static_cast<Texture*>(texture)->raster = static_cast<Raster*>(raster);
  return TRUE;
}

int32_t d3d8raster_SetContext(void*, void* raster, int32_t) {
  s.context = static_cast<Raster*>(raster);
  return TRUE;
}

int32_t d3d8raster_SubRaster(void* subPointer, void* parentPointer, int32_t) {
  auto* sub = static_cast<Raster*>(subPointer);
  auto* parent = static_cast<Raster*>(parentPointer);
  sub->stride = parent->stride;
  sub->depth = parent->depth;
  sub->type = parent->type;
  sub->format = parent->format;
  sub->pixels = nullptr;
  return TRUE;
}

int32_t d3d8raster_ClearRect(void*, void* rect, int32_t pixelValue) {
  if (rect == nullptr) return FALSE;
  return clearContext(static_cast<const Rect*>(rect), static_cast<uint32_t>(pixelValue));
}

int32_t d3d8raster_Clear(void*, void*, int32_t pixelValue) {
  if (s.context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  const Rect whole = {0, 0, s.context->width, s.context->height};
  return clearContext(&whole, static_cast<uint32_t>(pixelValue));
}

int32_t d3d8raster_Lock(void* pixelsOut, void* rasterPointer, int32_t levelAndMode) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  if (raster == nullptr || pixelsOut == nullptr || g.device == nullptr) return FALSE;
  if (raster->pixels != nullptr) {
    fail(errNotLockable);
    return FALSE;
  }
  const auto level = static_cast<UINT>((levelAndMode >> 8) & 0xFF);
  const int32_t mode = levelAndMode & 0xFF;
  const DWORD flags = (mode & RASTER_LOCKWRITE) ? D3DLOCK_NOSYSLOCK
                                                : D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;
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
      const UINT width = top == raster ? desc.Width : static_cast<UINT>(raster->width);
      const UINT height = top == raster ? desc.Height : static_cast<UINT>(raster->height);
      bool done = g.device->CreateImageSurface(width, height, desc.Format, &surface) == D3D_OK;
      if (done && (mode & RASTER_LOCKREAD)) {
        const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        const POINT origin = {0, 0};
        g.device->CopyRects(source, top == raster ? &whole : &area, 1, surface, &origin);
      }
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
  if (mode & RASTER_LOCKREAD) raster->privateFlags |= RASTER_PIXELLOCKED_READ;
  if (mode & RASTER_LOCKWRITE) raster->privateFlags |= RASTER_PIXELLOCKED_WRITE;
  raster->pixels = static_cast<uint8_t*>(locked.pBits);
  raster->savedWidth = raster->width;
  raster->savedHeight = raster->height;
  raster->width = std::max(raster->savedWidth >> level, 1);
  raster->height = std::max(raster->savedHeight >> level, 1);
  raster->stride = locked.Pitch;
  ext->lockedSurface = surface;
  ext->lockedPitch = locked.Pitch;
  ext->lockedBits = locked.pBits;
  ext->lockedLevel = level;
  *static_cast<void**>(pixelsOut) = locked.pBits;
  return TRUE;
}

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
  surface->Release();
  ext->lockedSurface = nullptr;
  raster->width = raster->savedWidth;
  raster->height = raster->savedHeight;
  raster->stride = 0;
  raster->pixels = nullptr;
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PIXELLOCKED_READ | RASTER_PIXELLOCKED_WRITE));
  if (hasTexture(raster->type) && written && ext->lockedLevel == 0 &&
      (raster->format & (RASTER_AUTOMIPMAP >> 8))) {
    ext->lockedLevel = 0xFF;
    batextur_GenerateMipLevels(top, nullptr);
  }
  return TRUE;
}

int32_t d3d8raster_Render(void* raster, void* point, int32_t) {
  const auto* p = static_cast<const Point*>(point);
  auto* source = static_cast<Raster*>(raster);
  if (p == nullptr || source == nullptr) return FALSE;
  return renderInto(source, p->x, p->y, source->width, source->height, false, true);
}

int32_t d3d8raster_RenderScaled(void* raster, void* rect, int32_t) {
  const auto* r = static_cast<const Rect*>(rect);
  if (r == nullptr) return FALSE;
  return renderInto(static_cast<Raster*>(raster), r->x, r->y, r->w, r->h, true, true);
}

int32_t d3d8raster_RenderFast(void* raster, void* point, int32_t) {
  const auto* p = static_cast<const Point*>(point);
  auto* source = static_cast<Raster*>(raster);
  if (p == nullptr || source == nullptr) return FALSE;
  return renderInto(source, p->x, p->y, source->width, source->height, false, false);
}

int32_t d3d8raster_LockPalette(void* paletteOut, void* rasterPointer, int32_t mode) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || paletteOut == nullptr) return FALSE;
  // A raster without a palette has none to lock.
  if (!hasTexture(raster->type) || ext->palette == nullptr) {
    fail(errNotLockable);
    return FALSE;
  }
  raster->palette = reinterpret_cast<uint8_t*>(ext->palette->entries);
  raster->privateFlags |= RASTER_PALETTELOCKED;
  if (mode & RASTER_LOCKWRITE) raster->privateFlags |= RASTER_PALETTELOCKED_WRITE;
  *static_cast<uint8_t**>(paletteOut) = raster->palette;
  return TRUE;
}

int32_t d3d8raster_UnlockPalette(void*, void* rasterPointer, int32_t) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || !hasTexture(raster->type)) {
    fail(errNotLocked);
    return FALSE;
  }
  bool done = true;
  if ((raster->privateFlags & RASTER_PALETTELOCKED_WRITE) && ext->palette != nullptr) {
    done = g.device->SetPaletteEntries(ext->palette->number, ext->palette->entries) == D3D_OK;
  }
  raster->palette = nullptr;
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE));
  return done;
}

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

// ---------------------------------------------------------------------------------------------
// Formats and queries

uint32_t d3d8raster_ChooseFormat(int32_t type, uint32_t flags) {
  uint32_t f = flags & 0xFF00;
  const auto withPixel = [&f](uint32_t pixel) { return (f & ~RASTER_PIXELFORMATMASK) | pixel; };
  switch (type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE: {
      if (f & RASTER_PAL4) f = (f & ~RASTER_PAL4) | RASTER_PAL8;
      const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
      if (f & RASTER_PAL8) {
        const bool p8 = textureOk(D3DFMT_P8);
        if (pixel == 0 && p8) return withPixel(alphaPalettes() ? RASTER_FORMAT_8888 : RASTER_FORMAT_888);
        if (pixel == RASTER_FORMAT_888 && p8) return f;
        if (pixel == RASTER_FORMAT_8888 && p8 && alphaPalettes()) return f;
        f &= ~RASTER_PAL8;
      }
      switch (f & RASTER_PIXELFORMATMASK) {
        case RASTER_FORMAT_DEFAULT:
        case RASTER_FORMAT_8888:
          if (textureOk(D3DFMT_A8R8G8B8)) return withPixel(RASTER_FORMAT_8888);
          return withPixel(textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555);
        case RASTER_FORMAT_888:
          return withPixel(textureOk(D3DFMT_X8R8G8B8) ? RASTER_FORMAT_888 : RASTER_FORMAT_565);
        case RASTER_FORMAT_4444:
          return withPixel(textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555);
        case RASTER_FORMAT_LUM8:
          if (textureOk(D3DFMT_L8)) return f;
          return withPixel(textureOk(D3DFMT_X8R8G8B8) ? RASTER_FORMAT_888 : RASTER_FORMAT_565);
        case RASTER_FORMAT_1555:
        case RASTER_FORMAT_565:
        case RASTER_FORMAT_555:
          return f;
        default:
          fail(errUnsupported);
          return f;
      }
    }
    case RASTER_ZBUFFER:
      if (f & RASTER_PIXELFORMATMASK) {
        fail(errUnsupported);
        return f;
      }
      return withPixel(g.colourDepth == 16 ? RASTER_FORMAT_16 : RASTER_FORMAT_32);
    case RASTER_CAMERA:
      if (f & RASTER_PIXELFORMATMASK) {
        fail(errUnsupported);
        return f;
      }
      return d3d8raster_FormatFromD3DFormat(displayFormat());
    case RASTER_CAMERATEXTURE: {
      const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
      if (pixel == 0) {
        const bool x8 = g.colourDepth != 16 && renderTargetOk(D3DFMT_X8R8G8B8);
        return withPixel(x8 ? RASTER_FORMAT_888 : RASTER_FORMAT_565);
      }
      const bool wide = pixel == RASTER_FORMAT_8888 || pixel == RASTER_FORMAT_888;
      const bool narrow = pixel == RASTER_FORMAT_4444 || pixel == RASTER_FORMAT_1555 ||
                          pixel == RASTER_FORMAT_565 || pixel == RASTER_FORMAT_555;
      if (wide && g.colourDepth == 16) {
        uint32_t to = pixel == RASTER_FORMAT_8888 ? RASTER_FORMAT_4444 : RASTER_FORMAT_565;
        if (to == RASTER_FORMAT_4444 && !renderTargetOk(D3DFMT_A4R4G4B4)) to = RASTER_FORMAT_1555;
        if (to == RASTER_FORMAT_1555 && !renderTargetOk(D3DFMT_A1R5G5B5)) to = RASTER_FORMAT_565;
        return withPixel(to);
      }
      if (narrow && g.colourDepth == 32) {
        uint32_t to = pixel == RASTER_FORMAT_4444 || pixel == RASTER_FORMAT_1555 ? RASTER_FORMAT_8888 : RASTER_FORMAT_888;
        if (to == RASTER_FORMAT_8888 && !renderTargetOk(D3DFMT_A8R8G8B8)) to = RASTER_FORMAT_888;
        return to | (f & ~(RASTER_PIXELFORMATMASK | RASTER_MIPMAP | RASTER_AUTOMIPMAP | RASTER_PAL8 | RASTER_PAL4));
      }
      return f;
    }
    default:
      fail(errUnsupported);
      return f;
  }
}

uint32_t d3d8raster_FormatFromD3DFormat(D3DFORMAT format) {
  const int32_t index = indexOf(format);
  if (index < 0) {
    fail(errUnsupported);
    return 0;
  }
  return static_cast<uint32_t>(index) << 8;
}

int32_t d3d8raster_TextureHasAlpha(Texture* texture) {
  return texture != nullptr && d3d8raster_RasterHasAlpha(texture->raster);
}

int32_t d3d8raster_RasterHasAlpha(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return ext != nullptr && ext->alpha != 0;
}

void d3d8raster_RasterClearAlpha(Raster* raster) {
  if (D3D8RasterExt* ext = d3d8raster_GetExt(raster)) ext->alpha = 0;
}

int32_t d3d8raster_RasterIsCubeMap(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return ext != nullptr && ext->cube != 0;
}

void d3d8raster_AdjustSize(Raster* raster) { adjustSize(raster); }

int32_t d3d8raster_FormatDepth(uint32_t formatWord) {
  const FormatEntry* entry = entryOf(formatWord);
  return entry != nullptr ? entry->depth : 0;
}

int32_t d3d8raster_FormatHasAlpha(uint32_t formatWord) {
  const FormatEntry* entry = entryOf(formatWord);
  return entry != nullptr && entry->alpha != 0;
}

Image* d3d8raster_MakeMipLevelImage(const Image* image, int32_t width, int32_t height) {
  return baresamp_MakeResampledImage(image, width, height);
}

int32_t d3d8raster_SetMaxAnisotropy(Raster* raster, int32_t value) {
  if (D3D8RasterExt* ext = d3d8raster_GetExt(raster)) ext->maxAnisotropy = static_cast<uint8_t>(value);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Device start, reset and stop

int32_t d3d8raster_Open() {
  // A second open of the same engine finds the extension registered already.
  s.extOffset = baraster_GetPluginOffset(D3D8_RASTER_PLUGIN_ID);
  if (s.extOffset < 0) {
    s.extOffset = baraster_RegisterPlugin(sizeof(D3D8RasterExt), D3D8_RASTER_PLUGIN_ID, constructExt, destructExt,
                                          nullptr);
  }
  return s.extOffset >= 0;
}

void d3d8raster_Close() {
  while (VideoRaster* entry = s.videoRasters) {
    s.videoRasters = entry->next;
    badevice_FreeListFree(s.videoFreeList, entry);
  }
  if (s.videoFreeList != nullptr) bamemory_FreeListDestroy(s.videoFreeList);
  s.videoFreeList = nullptr;
  if (s.paletteFreeList != nullptr) bamemory_FreeListDestroy(s.paletteFreeList);
  s.paletteFreeList = nullptr;
  bamemory_Free(s.freedPalettes);
  s.freedPalettes = nullptr;
  s.freedCount = s.freedCapacity = 0;
  s.nextPalette = 0;
  s.context = nullptr;
}

void d3d8raster_ReleaseVideoRasters() {
  for (VideoRaster* entry = s.videoRasters; entry != nullptr; entry = entry->next) {
    Raster* raster = entry->raster;
    if (raster->parent != raster) continue;
    D3D8RasterExt* ext = d3d8raster_GetExt(raster);
    switch (raster->type) {
      case RASTER_ZBUFFER:
        if (ext->resource != nullptr && !ext->deviceDepth) static_cast<IUnknown*>(ext->resource)->Release();
        ext->resource = nullptr;
        break;
      case RASTER_CAMERA:
        if (ext->swapChain != nullptr) {
          ext->swapChain->Release();
          ext->swapChain = nullptr;
          ext->resource = nullptr;
        }
        break;
      case RASTER_CAMERATEXTURE:
        if (ext->resource != nullptr) static_cast<IUnknown*>(ext->resource)->Release();
        ext->resource = nullptr;
        break;
      default:
        break;
    }
  }
}

int32_t d3d8raster_RestoreVideoRasters() {
  bool restored = true;
  for (VideoRaster* entry = s.videoRasters; entry != nullptr; entry = entry->next) {
    Raster* raster = entry->raster;
    if (raster->parent != raster) continue;
    D3D8RasterExt* ext = d3d8raster_GetExt(raster);
    switch (raster->type) {
      case RASTER_NORMAL:
      case RASTER_TEXTURE:
        if (ext->palette != nullptr &&
            g.device->SetPaletteEntries(ext->palette->number, ext->palette->entries) != D3D_OK) {
          restored = false;
        }
        break;
      case RASTER_ZBUFFER:
        if (ext->deviceDepth) {
          const RECT client = clientRect(g.window);
          ext->resource = g.mainDepthSurface;
          raster->width = client.right - client.left;
          raster->height = client.bottom - client.top;
        } else if (ext->resource == nullptr) {
          restored = makeZSurface(raster, static_cast<UINT>(std::max(raster->width, 1)),
                                  static_cast<UINT>(std::max(raster->height, 1))) && restored;
        }
        break;
      case RASTER_CAMERA:
        if (ext->window != nullptr && ext->swapChain == nullptr) {
          const RECT client = clientRect(ext->window);
          D3DPRESENT_PARAMETERS present = g.present;
          present.BackBufferWidth = client.right == client.left ? 1 : 0;
          present.BackBufferHeight = client.bottom == client.top ? 1 : 0;
          present.hDeviceWindow = ext->window;
          present.EnableAutoDepthStencil = FALSE;
          IDirect3DSurface8* back = nullptr;
          if (g.device->CreateAdditionalSwapChain(&present, &ext->swapChain) != D3D_OK) {
            ext->swapChain = nullptr;
            restored = false;
            break;
          }
          if (ext->swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) {
            restored = false;
            break;
          }
          ext->resource = back;
          back->Release();
        }
        break;
      case RASTER_CAMERATEXTURE:
        if (ext->resource == nullptr) restored = createCameraTexture(raster) && restored;
        break;
      default:
        break;
    }
  }
  return restored ? TRUE : FALSE;
}
