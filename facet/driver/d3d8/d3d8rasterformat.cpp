// Direct3D 8 rasters: the format table (raster pixel formats to Direct3D formats), the format a
// raster of each type is given, and what the extension answers about a raster.
#include "facet/driver/d3d8/d3d8raster.h"

#include <iterator>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

// Driver state; this file reads only its colour depth.
D3D8Driver& g = d3d8driver;

}  // namespace

namespace d3d8rasters {

// By pixel format (creation flags' bits 8-11).
constexpr FormatEntry formatTable[11] = {
    {D3DFMT_UNKNOWN, 0, 0},  {D3DFMT_A1R5G5B5, 16, 1}, {D3DFMT_R5G6B5, 16, 0}, {D3DFMT_A4R4G4B4, 16, 1},
    {D3DFMT_L8, 8, 0},       {D3DFMT_A8R8G8B8, 32, 1}, {D3DFMT_X8R8G8B8, 32, 0}, {D3DFMT_UNKNOWN, 0, 0},
    {D3DFMT_UNKNOWN, 0, 0},  {D3DFMT_UNKNOWN, 0, 0},   {D3DFMT_X1R5G5B5, 16, 0},
};

// Reads the pixel-format field as a table index. A field value of 5 gives index 5, the 32-bit
// entry with alpha. Values 11 to 15 are past the table and give nullptr.
const FormatEntry* entryOf(uint32_t formatWord) {
  const uint32_t index = (formatWord & RASTER_PIXELFORMATMASK) >> 8;
  return index < std::size(formatTable) ? &formatTable[index] : nullptr;
}

// Returns the first matching index, or -1 when no entry holds the format. D3DFMT_UNKNOWN therefore
// always maps to index 0.
int32_t indexOf(D3DFORMAT format) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(formatTable)); ++i) {
    if (formatTable[i].d3d == format) return i;
  }
  return -1;
}

}  // namespace d3d8rasters

// Keeps only bits 8-15 of the flags. It then steps the requested pixel format down to one the
// device accepts for this raster type. On an unsupported request it reports errUnsupported and
// returns the masked flags unchanged.
uint32_t d3d8raster_ChooseFormat(int32_t type, uint32_t flags) {
  uint32_t f = flags & 0xFF00;
  // Captures f by reference, so it sees the palette bits as changed below. It replaces only the
  // pixel-format field and keeps every other bit of f.
  const auto withPixel = [&f](uint32_t pixel) { return (f & ~RASTER_PIXELFORMATMASK) | pixel; };
  switch (type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE: {
      // A 4-bit palette request is promoted to an 8-bit palette.
      if (f & RASTER_PAL4) f = (f & ~RASTER_PAL4) | RASTER_PAL8;
      const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
      if (f & RASTER_PAL8) {
        const bool p8 = textureOk(D3DFMT_P8);
        // With no pixel format given, the palette entries become 8888 when alpha palettes are
        // allowed, and 888 otherwise.
        if (pixel == 0 && p8) return withPixel(alphaPalettes() ? RASTER_FORMAT_8888 : RASTER_FORMAT_888);
        if (pixel == RASTER_FORMAT_888 && p8) return f;
        if (pixel == RASTER_FORMAT_8888 && p8 && alphaPalettes()) return f;
        // The palette is not usable here, so the palette bit is dropped. The same pixel field then
        // goes through the unpalettised fallbacks below.
        f &= ~RASTER_PAL8;
      }
      // Each wide format falls back to a narrower one. For example, 8888 becomes 4444 when
      // A8R8G8B8 is unavailable, and 1555 when A4R4G4B4 is also unavailable.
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
          // These are returned as requested, with no device check.
          return f;
        default:
          fail(errUnsupported);
          return f;
      }
    }
    // A depth buffer takes no pixel format of its own. Its depth follows the colour depth: 16
    // gives RASTER_FORMAT_16, and anything else gives RASTER_FORMAT_32.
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
      // The display format must be in the table; otherwise this reports errUnsupported and yields
      // 0.
      return d3d8raster_FormatFromD3DFormat(displayFormat());
    case RASTER_CAMERATEXTURE: {
      const uint32_t pixel = f & RASTER_PIXELFORMATMASK;
      // By default the format is 888, but only when the display is not 16-bit and X8R8G8B8 is a
      // render target; otherwise it is 565.
      if (pixel == 0) {
        const bool x8 = g.colourDepth != 16 && renderTargetOk(D3DFMT_X8R8G8B8);
        return withPixel(x8 ? RASTER_FORMAT_888 : RASTER_FORMAT_565);
      }
      const bool wide = pixel == RASTER_FORMAT_8888 || pixel == RASTER_FORMAT_888;
      const bool narrow = pixel == RASTER_FORMAT_4444 || pixel == RASTER_FORMAT_1555 ||
                          pixel == RASTER_FORMAT_565 || pixel == RASTER_FORMAT_555;
      // On a 16-bit display, 8888 falls to 4444, then 1555, then 565, as render-target support
      // allows. 888 goes straight to 565.
      if (wide && g.colourDepth == 16) {
        uint32_t to = pixel == RASTER_FORMAT_8888 ? RASTER_FORMAT_4444 : RASTER_FORMAT_565;
        if (to == RASTER_FORMAT_4444 && !renderTargetOk(D3DFMT_A4R4G4B4)) to = RASTER_FORMAT_1555;
        if (to == RASTER_FORMAT_1555 && !renderTargetOk(D3DFMT_A1R5G5B5)) to = RASTER_FORMAT_565;
        return withPixel(to);
      }
      // On a 32-bit display, 4444 and 1555 widen to 8888 (or 888 without A8R8G8B8), and 565 and
      // 555 widen to 888. Unlike withPixel, this also strips the mipmap and palette bits.
      if (narrow && g.colourDepth == 32) {
        uint32_t to = pixel == RASTER_FORMAT_4444 || pixel == RASTER_FORMAT_1555 ? RASTER_FORMAT_8888 : RASTER_FORMAT_888;
        if (to == RASTER_FORMAT_8888 && !renderTargetOk(D3DFMT_A8R8G8B8)) to = RASTER_FORMAT_888;
        return to | (f & ~(RASTER_PIXELFORMATMASK | RASTER_MIPMAP | RASTER_AUTOMIPMAP | RASTER_PAL8 | RASTER_PAL4));
      }
      // Any other request stays as given, such as 565 on a 16-bit display.
      return f;
    }
    default:
      fail(errUnsupported);
      return f;
  }
}

// Moves the table index into bits 8-11. D3DFMT_R5G6B5, at index 2, gives 0x200.
uint32_t d3d8raster_FormatFromD3DFormat(D3DFORMAT format) {
  const int32_t index = indexOf(format);
  if (index < 0) {
    fail(errUnsupported);
    return 0;
  }
  return static_cast<uint32_t>(index) << 8;
}

// A null texture counts as having no alpha.
int32_t d3d8raster_TextureHasAlpha(Texture* texture) {
  return texture != nullptr && d3d8raster_RasterHasAlpha(texture->raster);
}

// Reads the alpha flag kept in the extension; a raster without an extension reports none.
int32_t d3d8raster_RasterHasAlpha(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return ext != nullptr && ext->alpha != 0;
}

// Does nothing when the raster has no extension.
void d3d8raster_RasterClearAlpha(Raster* raster) {
  if (D3D8RasterExt* ext = d3d8raster_GetExt(raster)) ext->alpha = 0;
}

int32_t d3d8raster_RasterIsCubeMap(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return ext != nullptr && ext->cube != 0;
}

// Returns the depth in bits. Empty table entries and indices past the table give 0.
int32_t d3d8raster_FormatDepth(uint32_t formatWord) {
  const FormatEntry* entry = entryOf(formatWord);
  return entry != nullptr ? entry->depth : 0;
}

int32_t d3d8raster_FormatHasAlpha(uint32_t formatWord) {
  const FormatEntry* entry = entryOf(formatWord);
  return entry != nullptr && entry->alpha != 0;
}

// Resampling is left entirely to the core resampler.
Image* d3d8raster_MakeMipLevelImage(const Image* image, int32_t width, int32_t height) {
  return baresamp_MakeResampledImage(image, width, height);
}

// The value is narrowed to uint8_t, so 300 is stored as 44. The call returns TRUE even when there
// is no extension.
int32_t d3d8raster_SetMaxAnisotropy(Raster* raster, int32_t value) {
  if (D3D8RasterExt* ext = d3d8raster_GetExt(raster)) ext->maxAnisotropy = static_cast<uint8_t>(value);
  return TRUE;
}
