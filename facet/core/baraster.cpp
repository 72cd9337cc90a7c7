// Rasters: records from the raster free list, the context stack of 2D operations, and the
// forwarding of every pixel operation to the driver's standard functions.
#include "facet/core/baraster.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"

namespace {

struct RasterGlobals {
  Raster* contextStack[RASTER_CONTEXT_DEPTH + 1];  // entry 0: the dummy raster
  int32_t depth;                                    // rasters pushed
  Raster dummy;
  FreeList* freeList;
};

int32_t moduleOffset = -1;
PluginRegistry rasterRegistry = batkreg_Registry(sizeof(Raster));

RasterGlobals* globals() { return badevice_Globals<RasterGlobals>(moduleOffset); }

// A driver that leaves an entry empty refuses the operation.
int32_t standard(int32_t index, void* first, void* second, int32_t number) {
  const StandardFunction function = badevice_engineInstance->stdFunc.fn[index];
  return function != nullptr ? function(first, second, number) : 0;
}

}  // namespace

const int32_t baraster_GlobalsSize = sizeof(RasterGlobals);

void* baraster_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  RasterGlobals* g = globals();
  std::memset(&g->dummy, 0, sizeof g->dummy);
  g->dummy.flags = RASTER_DONTALLOCATE;
  g->depth = 0;
  g->contextStack[0] = &g->dummy;
  g->freeList = bamemory_FreeListCreate(static_cast<uint32_t>(rasterRegistry.sizeOfStruct), 20, alignof(Raster));
  return g->freeList != nullptr ? instance : nullptr;
}

void* baraster_ModuleClose(void* instance, int32_t, int32_t) {
  RasterGlobals* g = globals();
  if (g->freeList != nullptr) bamemory_FreeListDestroy(g->freeList);
  g->freeList = nullptr;
  return instance;
}

Raster* baraster_Create(int32_t width, int32_t height, int32_t depth, uint32_t flags) {
  RasterGlobals* g = globals();
  auto* raster = static_cast<Raster*>(badevice_FreeListAlloc(g->freeList));
  if (raster == nullptr) return nullptr;
  std::memset(raster, 0, sizeof(Raster));
  raster->parent = raster;
  raster->width = width;
  raster->height = height;
  raster->depth = depth;
  if (!standard(STD_RASTERCREATE, nullptr, raster, static_cast<int32_t>(flags))) {
    badevice_FreeListFree(g->freeList, raster);
    return nullptr;
  }
  if (batkreg_InitObject(&rasterRegistry, raster) == nullptr) {
    standard(STD_RASTERDESTROY, nullptr, raster, 0);
    badevice_FreeListFree(g->freeList, raster);
    return nullptr;
  }
  return raster;
}

int32_t baraster_Destroy(Raster* raster) {
  batkreg_DeInitObject(&rasterRegistry, raster);
  standard(STD_RASTERDESTROY, nullptr, raster, 0);
  badevice_FreeListFree(globals()->freeList, raster);
  return 1;
}

Raster* baraster_SubRaster(Raster* sub, Raster* parent, const Rect* rect) {
  if ((sub->flags & RASTER_DONTALLOCATE) == 0) return nullptr;
  sub->width = rect->w;
  sub->height = rect->h;
  sub->offsetX = static_cast<int16_t>(parent->offsetX + rect->x);
  sub->offsetY = static_cast<int16_t>(parent->offsetY + rect->y);
  if (!standard(STD_RASTERSUBRASTER, sub, parent, 0)) return nullptr;
  sub->parent = parent->parent;
  return sub;
}

uint8_t* baraster_Lock(Raster* raster, uint8_t level, int32_t lockMode) {
  void* pixels = nullptr;
  if (!standard(STD_RASTERLOCK, &pixels, raster, (static_cast<int32_t>(level) << 8) + lockMode)) return nullptr;
  return static_cast<uint8_t*>(pixels);
}

Raster* baraster_Unlock(Raster* raster) {
  return standard(STD_RASTERUNLOCK, nullptr, raster, 0) ? raster : nullptr;
}

uint8_t* baraster_LockPalette(Raster* raster, int32_t lockMode) {
  void* palette = nullptr;
  if (!standard(STD_RASTERLOCKPALETTE, &palette, raster, lockMode)) return nullptr;
  return static_cast<uint8_t*>(palette);
}

Raster* baraster_UnlockPalette(Raster* raster) {
  const int32_t done = standard(STD_RASTERUNLOCKPALETTE, nullptr, raster, 0);
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE));
  return done ? raster : nullptr;
}

int32_t baraster_GetNumLevels(Raster* raster) {
  if ((raster->format & (RASTER_MIPMAP >> 8)) == 0) return 1;
  int32_t levels = 0;
  return standard(STD_RASTERGETMIPLEVELS, &levels, raster, 0) ? levels : -1;
}

Raster* baraster_PushContext(Raster* raster) {
  RasterGlobals* g = globals();
  if (g->depth >= RASTER_CONTEXT_DEPTH) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (!standard(STD_SETRASTERCONTEXT, nullptr, raster, 0)) return nullptr;
  g->contextStack[++g->depth] = raster;
  return raster;
}

Raster* baraster_PopContext() {
  RasterGlobals* g = globals();
  if (g->depth == 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NORASTERCONTEXT);
    return nullptr;
  }
  Raster* top = g->contextStack[g->depth--];
  return standard(STD_SETRASTERCONTEXT, nullptr, g->contextStack[g->depth], 0) ? top : nullptr;
}

Raster* baraster_GetCurrentContext() {
  RasterGlobals* g = globals();
  return g->contextStack[g->depth];
}

int32_t baraster_Clear(uint32_t pixelValue) {
  if (globals()->depth == 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NORASTERCONTEXT);
    return 0;
  }
  return standard(STD_RASTERCLEAR, nullptr, nullptr, static_cast<int32_t>(pixelValue)) != 0;
}

int32_t baraster_ClearRect(const Rect* rect, uint32_t pixelValue) {
  return standard(STD_RASTERCLEARRECT, nullptr, const_cast<Rect*>(rect), static_cast<int32_t>(pixelValue)) != 0;
}

Raster* baraster_Render(Raster* raster, int32_t x, int32_t y) {
  Point point = {x, y};
  return standard(STD_RASTERRENDER, raster, &point, 0) ? raster : nullptr;
}

Raster* baraster_RenderScaled(Raster* raster, const Rect* rect) {
  return standard(STD_RASTERRENDERSCALED, raster, const_cast<Rect*>(rect), 0) ? raster : nullptr;
}

Raster* baraster_RenderFast(Raster* raster, int32_t x, int32_t y) {
  Point point = {x, y};
  return standard(STD_RASTERRENDERFAST, raster, &point, 0) ? raster : nullptr;
}

Raster* baraster_ShowRaster(Raster* raster, void* window, uint32_t flags) {
  baresour_NewFrame();
  return standard(STD_RASTERSHOWRASTER, raster, window, static_cast<int32_t>(flags)) ? raster : nullptr;
}

int32_t baraster_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&rasterRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baraster_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&rasterRegistry, pluginID); }
