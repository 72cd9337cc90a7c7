// Images and rasters: the thin layer over the driver's conversions (standard functions 6, 7, 9).
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"

namespace {

// Calls entry `index` of the engine's standard-function table with the two pointers and the
// number; a missing entry counts as failure, 0.
int32_t standard(int32_t index, void* first, void* second, int32_t number) {
  const StandardFunction function = badevice_engineInstance->stdFunc.fn[index];
  return function != nullptr ? function(first, second, number) : 0;
}

// Turns a freshly read image into a raster of the same width and height. The image is destroyed
// whether or not the raster was made, and a failed conversion destroys the raster too, so a null
// result leaves nothing behind. A null image gives null.
Raster* rasterFromFile(Image* image) {
  if (image == nullptr) return nullptr;
  Raster* raster = baraster_Create(image->width, image->height, 0, 0);
  if (raster != nullptr && baimras_RasterSetFromImage(raster, image) == nullptr) {
    baraster_Destroy(raster);
    raster = nullptr;
  }
  baimage_Destroy(image);
  return raster;
}

}  // namespace

// The raster's gamma bit is carried to the image only after the driver's copy succeeds; this never
// clears the bit.
Image* baimras_ImageSetFromRaster(Image* image, Raster* raster) {
  if (!standard(STD_IMAGEGETRASTER, image, raster, 0)) return nullptr;
  if (raster->privateFlags & RASTER_GAMMACORRECTED) image->flags |= IMAGE_GAMMACORRECTED;
  return image;
}

Raster* baimras_RasterSetFromImage(Raster* raster, Image* image) {
  if (!standard(STD_RASTERSETIMAGE, raster, image, 0)) return nullptr;
  if (image->flags & IMAGE_GAMMACORRECTED) raster->privateFlags |= RASTER_GAMMACORRECTED;
  return raster;
}

Image* baimras_FindRasterFormat(Image* image, uint32_t rasterFlags, int32_t* width, int32_t* height, int32_t* depth,
                                uint32_t* format) {
  Raster scratch;
  std::memset(&scratch, 0, sizeof scratch);
  scratch.parent = &scratch;
  // The driver fills the zeroed scratch raster, whose parent is itself. The reported format packs
  // the raster format above its type: format 5 and type 4 give 0x504.
  if (!standard(STD_IMAGEFINDRASTERFORMAT, &scratch, image, static_cast<int32_t>(rasterFlags))) return nullptr;
  *width = scratch.width;
  *height = scratch.height;
  *depth = scratch.depth;
  *format = static_cast<uint32_t>(scratch.format) << 8 | scratch.type;
  return image;
}

// Reads one pixel by making a 1x1 sub-raster at (x, y) and copying it into a 1x1 32-bit image
// whose pixels point at the caller's four bytes. The image does not own them, so destroying it
// leaves `colour` intact; both temporaries are destroyed on every path.
uint8_t* baimras_RasterGetPixelRGBA(uint8_t* colour, Raster* raster, int32_t x, int32_t y) {
  Raster* header = baraster_Create(0, 0, 0, 0);
  if (header == nullptr) return nullptr;
  Image* image = baimage_Create(1, 1, 32);
  const Rect rect = {x, y, 1, 1};
  bool read = false;
  if (image != nullptr && baraster_SubRaster(header, raster, &rect) != nullptr) {
    image->pixels = colour;  // not owned: the caller's four bytes
    image->stride = 4;
    read = baimras_ImageSetFromRaster(image, header) != nullptr;
  }
  if (image != nullptr) baimage_Destroy(image);
  baraster_Destroy(header);
  return read ? colour : nullptr;
}

Raster* baimras_RasterRead(const char* name) { return rasterFromFile(baimage_Read(name)); }

Raster* baimras_RasterReadMasked(const char* name, const char* maskName) {
  return rasterFromFile(baimage_ReadMasked(name, maskName));
}
