// The bumped texture: the base texture's colours (white without one) with the bump texture's
// heights, as intensity, in alpha; a texture raster like the source's, named after both.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"

namespace {

// Records the message under the plugin's id as an invalid parameter and gives false; the callers
// here then return null themselves.
bool refuse(const char* why) {
  baerr_RecordMessage(PLUGIN_ID_MATFX, BAERR_INVALIDPARAM, why);
  return false;
}

// A 32-bit image of that size with every byte `fill`.
Image* blankImage(int32_t width, int32_t height, uint8_t fill) {
  // A failed pixel allocation destroys the half-built image, so the caller gets null and owns
  // nothing.
  Image* image = baimage_Create(width, height, 32);
  if (image == nullptr) return nullptr;
  if (baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  // Rows are filled one at a time because the stride can be larger than 4 * width; for a width of
  // 3, twelve bytes of each row are set.
  for (int32_t y = 0; y < height; ++y) std::memset(image->pixels + y * image->stride, fill, 4 * static_cast<size_t>(width));
  return image;
}

// A 32-bit image of the raster's size holding its pixels; null reported.
Image* imageOfRaster(Raster* raster) {
  // Zero or negative sizes are refused before any image is made.
  if (raster == nullptr || raster->width <= 0 || raster->height <= 0) {
    refuse("Bump map texture has no raster to read.");
    return nullptr;
  }
  Image* image = blankImage(raster->width, raster->height, 0);
  // If the pixels cannot be read from the raster, the image is destroyed and the caller gets null.
  if (image != nullptr && baimras_ImageSetFromRaster(image, raster) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}


// The texture raster for the image, with the source's mip-level flags; null reported.
Raster* rasterOfImage(Image* image, const Raster* source) {
  int32_t width = 0, height = 0, depth = 0;
  uint32_t format = 0;
  // The image decides the texture raster's size, depth and format.
  if (baimras_FindRasterFormat(image, RASTER_TEXTURE, &width, &height, &depth, &format) == nullptr) return nullptr;
  // The source's format field, shifted up 8 bits, is masked with the two mipmap flags. Only those
  // flags carry over; any other bit of the source is dropped.
  format |= (static_cast<uint32_t>(source->format) << 8) & (RASTER_MIPMAP | RASTER_AUTOMIPMAP);
  Raster* raster = baraster_Create(width, height, depth, format);
  if (raster == nullptr) return nullptr;
  // If the pixels cannot be copied in, the new raster is destroyed so nothing is left behind.
  if (baimras_RasterSetFromImage(raster, image) == nullptr) {
    baraster_Destroy(raster);
    return nullptr;
  }
  return raster;
}

}  // namespace

namespace matfx {

// Takes one character from each name in turn, and the rest of the longer name follows; "ab" and
// "xyz" give "axbyz". Each input is read to at most TEXTURE_NAME_SIZE - 1 characters, and the
// output is cut there and always terminated, so out must hold TEXTURE_NAME_SIZE bytes.
void interleaveNames(char* out, const char* first, const char* second) {
  size_t a = 0, b = 0, n = 0;
  const size_t firstLength = strnlen(first, TEXTURE_NAME_SIZE - 1);
  const size_t secondLength = strnlen(second, TEXTURE_NAME_SIZE - 1);
  while ((a < firstLength || b < secondLength) && n < TEXTURE_NAME_SIZE - 1) {
    if (a < firstLength) out[n++] = first[a++];
    // The limit is checked again because the first name's character may have just filled the
    // buffer.
    if (b < secondLength && n < TEXTURE_NAME_SIZE - 1) out[n++] = second[b++];
  }
  out[n] = '\0';
}

}  // namespace matfx

Texture* rpmatfx_BumpMapTextureBuild(Texture* baseTexture, Texture* bumpTexture) {
  if (bumpTexture == nullptr) {
    refuse("Bump map build without a bump texture.");
    return nullptr;
  }
  Image* bump = imageOfRaster(bumpTexture->raster);
  if (bump == nullptr) return nullptr;
  // Without a base texture, the base is an all-0xFF image of the bump's size, so the colours come
  // out white.
  Image* base = baseTexture != nullptr ? imageOfRaster(baseTexture->raster) : blankImage(bump->width, bump->height, 0xFF);
  if (base == nullptr) {
    baimage_Destroy(bump);
    return nullptr;
  }
  // The old bump image is freed whether or not the resample succeeds; a failed resample leaves
  // bump null, which is handled below.
  if (base->width != bump->width || base->height != bump->height) {
    Image* resampled = baresamp_MakeResampledImage(bump, base->width, base->height);
    baimage_Destroy(bump);
    bump = resampled;
  }
  const Texture* source = baseTexture != nullptr ? baseTexture : bumpTexture;
  Raster* raster = nullptr;
  // The raster is built only if the mask is made from the bump and then applied to the base's
  // alpha.
  if (bump != nullptr && baimage_MakeMask(bump) != nullptr && baimage_ApplyMask(base, bump) != nullptr) {
    raster = rasterOfImage(base, source->raster);
  }
  // Both images are freed on every path from here on.
  if (bump != nullptr) baimage_Destroy(bump);
  baimage_Destroy(base);
  Texture* texture = raster != nullptr ? batextur_Create(raster) : nullptr;
  if (texture == nullptr) {
    // When the texture cannot be made, the raster is freed here.
    if (raster != nullptr) baraster_Destroy(raster);
    return nullptr;
  }
  // Filtering is the low byte and U and V addressing are the next two nibbles. Different U and V
  // modes become ADDRESS_NA for both; 0x3302 stays 0x3302.
  const uint32_t filter = source->filterAddressing & 0xFF;
  const uint32_t addressU = (source->filterAddressing >> 8) & 0xF;
  const uint32_t addressV = (source->filterAddressing >> 12) & 0xF;
  const uint32_t address = addressU == addressV ? addressU : ADDRESS_NA;
  texture->filterAddressing = filter | address << 8 | address << 12;
  char name[TEXTURE_NAME_SIZE];
  // Without a base texture the bump's name is interleaved with itself, so "ab" gives "aabb".
  matfx::interleaveNames(name, baseTexture != nullptr ? baseTexture->name : bumpTexture->name, bumpTexture->name);
  batextur_SetName(texture, name);
  return texture;
}
