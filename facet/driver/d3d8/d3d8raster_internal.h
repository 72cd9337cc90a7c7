// What the driver's raster files share: their state, the format table, the checks and the steps
// that more than one of them takes. Inside the driver only.
#pragma once

#include <cstdint>

#include "facet/core/baerr.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "platform/window.h"

namespace d3d8rasters {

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
extern RasterState state;

struct FormatEntry {
  D3DFORMAT d3d;
  uint8_t depth;
  uint8_t alpha;
};

// The table's row of a format word, or null for the words the table has no row for.
const FormatEntry* entryOf(uint32_t formatWord);
// The table's index of a Direct3D format, -1 when it has none.
int32_t indexOf(D3DFORMAT format);

constexpr int32_t errUnsupported = static_cast<int32_t>(0x8000000D);
constexpr int32_t errNotLockable = static_cast<int32_t>(0x8000000E);
constexpr int32_t errNotLocked = static_cast<int32_t>(0x80000011);
constexpr int32_t errDriver = 2;

inline void fail(int32_t code) { baerr_Record(PLUGIN_ID_CORE, code); }
inline void fail(int32_t code, const char* message) { baerr_RecordMessage(PLUGIN_ID_CORE, code, message); }

inline bool textureOk(D3DFORMAT format) { return d3d8device_CheckValidTextureFormat(format) != 0; }
inline bool renderTargetOk(D3DFORMAT format) { return d3d8device_CheckValidCameraTextureFormat(format) != 0; }
inline bool alphaPalettes() { return (d3d8driver.caps.TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0; }
inline D3DFORMAT displayFormat() { return d3d8driver.currentMode.Format; }
inline int32_t displayDepth() { return static_cast<int32_t>(d3d8driver.currentModeDepth); }

inline bool isTextureType(uint8_t type) { return type == RASTER_NORMAL || type == RASTER_TEXTURE; }
inline bool hasTexture(uint8_t type) { return isTextureType(type) || type == RASTER_CAMERATEXTURE; }

inline RECT clientRect(HWND window) {
  RECT rect{};
  if (window != nullptr) GetClientRect(window, &rect);
  return rect;
}

// Palette records (d3d8rasterpalette.cpp): a record with a number of its own, given back with it.
D3D8PaletteRecord* takePaletteRecord();
void givePaletteRecord(D3D8PaletteRecord* record);

// The video-raster list (d3d8rasterreset.cpp): the rasters a reset must rebuild.
bool joinList(Raster* raster);
void leaveList(Raster* raster);

// Creation steps that a reset takes again (d3d8rastercreate.cpp).
bool createCameraTexture(Raster* raster);
// A depth-stencil surface of its own, with one retry after the resource manager gave memory back.
bool makeZSurface(Raster* raster, UINT width, UINT height);

// Surfaces (d3d8raster.cpp).
// The level-0 surface of a raster's top-level resource with a reference the caller releases.
IDirect3DSurface8* surfaceForCopy(Raster* raster);

inline D3DRECT onTarget(const Raster* raster, const Rect& rect) {
  const LONG x = raster->offsetX + rect.x, y = raster->offsetY + rect.y;
  return {x, y, x + rect.w, y + rect.h};
}

// A camera texture's level-0 surface as the render target, as clearing and drawing into it need
// (d3d8raster.cpp); the previous target comes back at destruction.
struct TextureTarget {
  IDirect3DSurface8* surface = nullptr;
  IDirect3DSurface8* previousTarget = nullptr;
  IDirect3DSurface8* previousDepth = nullptr;
  bool switched = false;
  bool failed = false;  // the texture cannot be the target: the drawing falls on the current one

  explicit TextureTarget(Raster* raster);
  // After a failed switch, copies `area` of the main render target into the texture.
  bool copyFromMainTarget(const D3DRECT& area);
  ~TextureTarget();
};

}  // namespace d3d8rasters
