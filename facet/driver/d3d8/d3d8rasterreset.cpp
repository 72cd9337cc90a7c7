// Direct3D 8 rasters around the device's life: the extension registered at open, the list of
// rasters whose device state a reset destroys, their release before a reset and their rebuilding
// after it, and what stop forgets.
#include "facet/driver/d3d8/d3d8raster.h"

#include <algorithm>

#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

D3D8Driver& g = d3d8driver;
RasterState& s = state;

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

// Each listed raster that is its own parent: a sub-raster has no device state of its own.
template <typename Step>
void forEachTopLevel(Step step) {
  for (VideoRaster* entry = s.videoRasters; entry != nullptr; entry = entry->next) {
    if (entry->raster->parent == entry->raster) step(entry->raster);
  }
}

// What a reset destroys, given back before it.
void releaseDeviceState(Raster* raster) {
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

// A camera raster of another window: its swap chain again, and the back buffer it renders into.
bool restoreSwapChain(D3D8RasterExt* ext) {
  const RECT client = clientRect(ext->window);
  D3DPRESENT_PARAMETERS present = g.present;
  present.BackBufferWidth = client.right == client.left ? 1 : 0;
  present.BackBufferHeight = client.bottom == client.top ? 1 : 0;
  present.hDeviceWindow = ext->window;
  present.EnableAutoDepthStencil = FALSE;
  IDirect3DSurface8* back = nullptr;
  if (g.device->CreateAdditionalSwapChain(&present, &ext->swapChain) != D3D_OK) {
    ext->swapChain = nullptr;
    return false;
  }
  if (ext->swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return false;
  ext->resource = back;
  back->Release();
  return true;
}

// What a reset destroyed, made again after it; false when some of it could not be.
bool restoreDeviceState(Raster* raster) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  switch (raster->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      return ext->palette == nullptr ||
             g.device->SetPaletteEntries(ext->palette->number, ext->palette->entries) == D3D_OK;
    case RASTER_ZBUFFER:
      if (ext->deviceDepth) {
        const RECT client = clientRect(g.window);
        ext->resource = g.mainDepthSurface;
        raster->width = client.right - client.left;
        raster->height = client.bottom - client.top;
        return true;
      }
      return ext->resource != nullptr || makeZSurface(raster, static_cast<UINT>(std::max(raster->width, 1)),
                                                      static_cast<UINT>(std::max(raster->height, 1)));
    case RASTER_CAMERA:
      return ext->window == nullptr || ext->swapChain != nullptr || restoreSwapChain(ext);
    case RASTER_CAMERATEXTURE:
      return ext->resource != nullptr || createCameraTexture(raster);
    default:
      return true;
  }
}

}  // namespace

namespace d3d8rasters {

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

}  // namespace d3d8rasters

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

void d3d8raster_ReleaseVideoRasters() { forEachTopLevel(releaseDeviceState); }

int32_t d3d8raster_RestoreVideoRasters() {
  bool restored = true;
  forEachTopLevel([&restored](Raster* raster) { restored = restoreDeviceState(raster) && restored; });
  return restored ? TRUE : FALSE;
}
