/*
 * Implements an in-memory raster driver for texture tests. beforeOpen installs the callbacks into
 * the driver's table of standard functions and points MemoryRasters::current at the fixture's
 * storage, so it must run before the engine calls any of them. Each created raster owns one
 * zero-filled RGBA byte vector per mip level. Lock exposes one level by temporarily rewriting the
 * raster's size, stride and pixels, and keeps the level number in savedPixels. Unlock restores
 * them. setFromImage reads that level number back, fills the level and logs a "set" call.
 */
#include "facet/core/texture_fixture.h"

#include <algorithm>
#include <cstring>

#include "facet/core/baimage.h"

MemoryRasters* MemoryRasters::current = nullptr;

namespace {

// Dereferences current unchecked, so every callback relies on beforeOpen having run.
MemoryRasters& m() { return *MemoryRasters::current; }

// Counts levels by halving the larger side down to 1. For an 8 × 4 raster that is 8, 4, 2, 1,
// which gives 4 levels: 8×4, 4×2, 2×1 and 1×1.
int32_t levelCount(const Raster* raster) {
  int32_t levels = 1;
  for (int32_t size = std::max(raster->width, raster->height); size > 1; size >>= 1) ++levels;
  return levels;
}

int32_t createRaster(void*, void* pointer, int32_t flagsWord) {
  auto* raster = static_cast<Raster*>(pointer);
  auto flags = static_cast<uint32_t>(flagsWord);
  if (m().refuseCreate) return 0;
  // Clearing both mip bits here means only level 0 is made, and those bits never reach
  // raster->flags below.
  if (m().declineMipLevels) flags &= ~(RASTER_MIPMAP | RASTER_AUTOMIPMAP);
  raster->type = static_cast<uint8_t>(flags & RASTER_TYPEMASK);
  raster->flags = static_cast<uint8_t>(flags & 0xF8);
  raster->format = static_cast<uint8_t>((flags & 0xF000) >> 8 | RASTER_FORMAT_8888 >> 8);
  raster->depth = 32;
  // A zero-sized raster is marked as not allocated and gets no entry in the map. Lock, levels and
  // setFromImage then fail for it because the lookup misses.
  if (raster->width == 0 || raster->height == 0) {
    raster->flags |= RASTER_DONTALLOCATE;
    return 1;
  }
  MemoryRasters::Levels& levels = m().rasters[raster];
  const int32_t count = (flags & RASTER_MIPMAP) ? levelCount(raster) : 1;
  for (int32_t level = 0; level < count; ++level) {
    const int32_t w = std::max(raster->width >> level, 1), h = std::max(raster->height >> level, 1);
    // Each level has max(side >> level, 1) per side. A 64 × 48 raster at level 2 is 16 × 12, or
    // 768 zero bytes.
    levels.pixels.emplace_back(static_cast<size_t>(w) * h * 4, 0);
  }
  return 1;
}

int32_t destroyRaster(void*, void* raster, int32_t) {
  m().rasters.erase(static_cast<Raster*>(raster));
  return 1;
}

int32_t lockRaster(void* out, void* pointer, int32_t levelAndMode) {
  auto* raster = static_cast<Raster*>(pointer);
  // The level sits in bits 8 to 15. For example, 0x0200 selects level 2.
  const int32_t level = (levelAndMode >> 8) & 0xFF;
  auto found = m().rasters.find(raster);
  // Refused if the raster is already locked, was never stored here, or has no such level.
  if (raster->pixels != nullptr || found == m().rasters.end() ||
      level >= static_cast<int32_t>(found->second.pixels.size())) {
    return 0;
  }
  raster->savedWidth = raster->width;
  raster->savedHeight = raster->height;
  raster->width = std::max(raster->width >> level, 1);
  raster->height = std::max(raster->height >> level, 1);
  // While the raster is locked, width, height and stride describe the locked level. The real size
  // waits in savedWidth and savedHeight until unlock.
  raster->stride = raster->width * 4;
  raster->pixels = found->second.pixels[static_cast<size_t>(level)].data();
  // Stores an integer in a pointer field. setFromImage converts it back to find which level is
  // locked.
  raster->savedPixels = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(level));  // the locked level
  raster->privateFlags |= (levelAndMode & RASTER_LOCKWRITE) ? RASTER_PIXELLOCKED_WRITE : RASTER_PIXELLOCKED_READ;
  *static_cast<void**>(out) = raster->pixels;
  return 1;
}

int32_t unlockRaster(void*, void* pointer, int32_t) {
  auto* raster = static_cast<Raster*>(pointer);
  // Returns 0 if the raster is not locked, so a double unlock changes nothing.
  if (raster->pixels == nullptr) return 0;
  raster->pixels = nullptr;
  raster->savedPixels = nullptr;
  raster->width = raster->savedWidth;
  raster->height = raster->savedHeight;
  raster->stride = 0;
  raster->privateFlags &= static_cast<uint8_t>(~(RASTER_PIXELLOCKED_READ | RASTER_PIXELLOCKED_WRITE));
  return 1;
}

int32_t levels(void* out, void* pointer, int32_t) {
  auto found = m().rasters.find(static_cast<Raster*>(pointer));
  if (found == m().rasters.end()) return 0;
  *static_cast<int32_t*>(out) = static_cast<int32_t>(found->second.pixels.size());
  return 1;
}

int32_t findFormat(void* pointer, void* imagePointer, int32_t flags) {
  auto* raster = static_cast<Raster*>(pointer);
  const auto* image = static_cast<const Image*>(imagePointer);
  raster->width = image->width;
  raster->height = image->height;
  raster->depth = 32;
  raster->type = static_cast<uint8_t>(flags & RASTER_TYPEMASK);
  // The format always includes 8888 plus bits 0x9000 taken from the caller's flags.
  raster->format = static_cast<uint8_t>((RASTER_FORMAT_8888 | (static_cast<uint32_t>(flags) & 0x9000)) >> 8);
  return 1;
}

// Level 0 unless a level is locked; the image must have that level's size.
int32_t setFromImage(void* pointer, void* imagePointer, int32_t) {
  auto* raster = static_cast<Raster*>(pointer);
  const auto* image = static_cast<const Image*>(imagePointer);
  // A non-null pixel pointer is what marks the raster as locked.
  const bool locked = raster->pixels != nullptr;
  const int32_t level = locked ? static_cast<int32_t>(reinterpret_cast<intptr_t>(raster->savedPixels)) : 0;
  auto found = m().rasters.find(raster);
  if (found == m().rasters.end()) return 0;
  // When locked, raster->width and height are already the locked level's size, so the image must
  // match that level.
  const int32_t w = std::max(locked ? raster->width : raster->width, 1);
  const int32_t h = std::max(raster->height, 1);
  if (image->width != w || image->height != h) return 0;
  uint8_t* out = found->second.pixels[static_cast<size_t>(level)].data();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image->pixels + y * image->stride;
    for (int32_t x = 0; x < w; ++x) {
      // A 32-bit image supplies its own RGBA bytes. Any other depth is read as one palette index
      // per byte, and 4 bytes are copied from the palette.
      const uint8_t* c = image->depth == 32 ? row + 4 * x : image->palette + 4 * row[x];
      std::memcpy(out + 4 * (y * w + x), c, 4);
    }
  }
  // A fill of level 1 of a 64 × 48 raster logs "set L1 32x24".
  m().calls.push_back("set L" + std::to_string(level) + " " + std::to_string(w) + "x" + std::to_string(h));
  return 1;
}

int32_t imageFromRaster(void* imagePointer, void* pointer, int32_t) {
  auto* image = static_cast<Image*>(imagePointer);
  auto* raster = static_cast<Raster*>(pointer);
  auto found = m().rasters.find(raster);
  if (found == m().rasters.end() || image->depth != 32) return 0;
  // Only level 0 is read, whatever is locked. Rows are copied up to the smaller of the image and
  // raster sizes, and a non-32-bit image is refused.
  const std::vector<uint8_t>& level0 = found->second.pixels[0];
  for (int32_t y = 0; y < image->height && y < raster->height; ++y) {
    std::memcpy(image->pixels + y * image->stride, level0.data() + 4 * y * raster->width,
                4 * static_cast<size_t>(std::min(image->width, raster->width)));
  }
  return 1;
}

}  // namespace

void MemoryRasterTest::beforeOpen() {
  MemoryRasters::current = &memory;
  // Indexes into the driver's table of standard functions, replacing the raster and image entries
  // with the memory versions above.
  StandardFunction* s = driver.standards;
  s[STD_RASTERCREATE] = createRaster;
  s[STD_RASTERDESTROY] = destroyRaster;
  s[STD_RASTERLOCK] = lockRaster;
  s[STD_RASTERUNLOCK] = unlockRaster;
  s[STD_RASTERGETMIPLEVELS] = levels;
  s[STD_IMAGEFINDRASTERFORMAT] = findFormat;
  s[STD_RASTERSETIMAGE] = setFromImage;
  s[STD_IMAGEGETRASTER] = imageFromRaster;
}

std::vector<uint8_t> FirstPixel(const Raster* raster, int level) {
  // at() throws for an unknown raster or level instead of reading out of bounds.
  const auto& pixels = MemoryRasters::current->rasters.at(raster).pixels.at(static_cast<size_t>(level));
  return {pixels[0], pixels[1], pixels[2], pixels[3]};
}
