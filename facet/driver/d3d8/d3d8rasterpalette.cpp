// Direct3D 8 rasters: palettes. A palettised texture holds a record of its entries and the
// number the device knows them by; numbers of destroyed rasters are handed out again.
#include "facet/driver/d3d8/d3d8raster.h"

#include <cstring>

#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

D3D8Driver& g = d3d8driver;
// Shared raster state holding the palette numbering and the record free list.
RasterState& s = state;

// Reuses the most recently freed number first, and only then hands out a new one.
uint32_t takePaletteNumber() { return s.freedCount > 0 ? s.freedPalettes[--s.freedCount] : s.nextPalette++; }

// The freed list grows 512 numbers at a time. Numbers are stored in 16 bits.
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

}  // namespace

namespace d3d8rasters {

// Returns a zeroed record with a number, or nullptr when allocation fails. The free list is
// created on first use.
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

// The number goes back for reuse before the record's memory is freed.
void givePaletteRecord(D3D8PaletteRecord* record) {
  givePaletteNumber(record->number);
  badevice_FreeListFree(s.paletteFreeList, record);
}

}  // namespace d3d8rasters

int32_t d3d8raster_LockPalette(void* paletteOut, void* rasterPointer, int32_t mode) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || paletteOut == nullptr) return FALSE;
  // A raster without a palette has none to lock.
  if (!hasTexture(raster->type) || ext->palette == nullptr) {
    fail(errNotLockable);
    return FALSE;
  }
  // The caller gets the record's own entries rather than a copy, so writes land in the record
  // directly.
  raster->palette = reinterpret_cast<uint8_t*>(ext->palette->entries);
  raster->privateFlags |= RASTER_PALETTELOCKED;
  if (mode & RASTER_LOCKWRITE) raster->privateFlags |= RASTER_PALETTELOCKED_WRITE;
  *static_cast<uint8_t**>(paletteOut) = raster->palette;
  return TRUE;
}

// Does not check the locked flag; the palette pointer and lock bits are cleared in every case that
// reaches them.
int32_t d3d8raster_UnlockPalette(void*, void* rasterPointer, int32_t) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  if (ext == nullptr || !hasTexture(raster->type)) {
    fail(errNotLocked);
    return FALSE;
  }
  bool done = true;
  // Only a write lock sends the entries to the device under the record's number. The result of
  // that call becomes the return value.
  if ((raster->privateFlags & RASTER_PALETTELOCKED_WRITE) && ext->palette != nullptr) {
    done = g.device->SetPaletteEntries(ext->palette->number, ext->palette->entries) == D3D_OK;
  }
  raster->palette = nullptr;
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE));
  return done;
}
