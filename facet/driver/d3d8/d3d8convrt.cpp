// Pixel packing and unpacking for every raster pixel format.
#include "facet/driver/d3d8/d3d8convrt.h"

#include "facet/core/baerr.h"
#include "facet/core/baraster.h"

namespace {

constexpr int32_t errUnsupported = static_cast<int32_t>(0x8000000D);

}  // namespace

int32_t d3d8convrt_RGBAToPixel(void* pixelOut, void* colour, int32_t format) {
  if (pixelOut == nullptr || colour == nullptr) return 0;
  const auto* c = static_cast<const uint8_t*>(colour);
  const uint32_t r = c[0], g = c[1], b = c[2], a = c[3];
  uint32_t pixel;
  switch (static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) {
    case RASTER_FORMAT_DEFAULT:
    case RASTER_FORMAT_8888:
      pixel = a << 24 | r << 16 | g << 8 | b;
      break;
    case RASTER_FORMAT_888:
      pixel = 0xFF000000u | r << 16 | g << 8 | b;
      break;
    case RASTER_FORMAT_1555:
      pixel = (a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
      break;
    case RASTER_FORMAT_555:
      pixel = (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
      break;
    case RASTER_FORMAT_565:
      pixel = (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
      break;
    case RASTER_FORMAT_4444:
      pixel = (a & 0xF0) << 8 | (r & 0xF0) << 4 | (g & 0xF0) | b >> 4;
      break;
    case RASTER_FORMAT_LUM8:
      pixel = (30 * r + 59 * g + 11 * b) / 100 * a / 255;
      break;
    default:
      baerr_Record(PLUGIN_ID_CORE, errUnsupported);
      return 0;
  }
  *static_cast<uint32_t*>(pixelOut) = pixel;
  return 1;
}

int32_t d3d8convrt_PixelToRGBA(void* colourOut, void* pixelIn, int32_t format) {
  if (colourOut == nullptr || pixelIn == nullptr) return 0;
  const uint32_t p = *static_cast<const uint32_t*>(pixelIn);
  uint32_t r, g, b, a = 255;
  switch (static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) {
    case RASTER_FORMAT_DEFAULT:
    case RASTER_FORMAT_8888:
    case RASTER_FORMAT_888:
      r = p >> 16;
      g = p >> 8;
      b = p;
      if ((static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) != RASTER_FORMAT_888) a = p >> 24;
      break;
    case RASTER_FORMAT_1555:
    case RASTER_FORMAT_555:
      r = (p >> 7) & 0xF8;
      g = (p >> 2) & 0xF8;
      b = p << 3;
      if ((static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) == RASTER_FORMAT_1555) a = (p & 0x8000) ? 255 : 0;
      break;
    case RASTER_FORMAT_565:
      r = (p >> 8) & 0xF8;
      g = (p >> 3) & 0xFC;
      b = p << 3;
      break;
    case RASTER_FORMAT_4444:
      r = (p >> 4) & 0xF0;
      g = p & 0xF0;
      b = p << 4;
      a = (p & 0xF000) == 0xF000 ? 255 : (p >> 8) & 0xF0;
      break;
    case RASTER_FORMAT_LUM8:
      r = g = b = p & 0xFF;
      break;
    default:
      baerr_Record(PLUGIN_ID_CORE, errUnsupported);
      return 0;
  }
  auto* c = static_cast<uint8_t*>(colourOut);
  c[0] = static_cast<uint8_t>(r);
  c[1] = static_cast<uint8_t>(g);
  c[2] = static_cast<uint8_t>(b);
  c[3] = static_cast<uint8_t>(a);
  return 1;
}
