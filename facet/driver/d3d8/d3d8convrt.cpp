// Pixel conversion on the Direct3D 8 driver: packing and unpacking for every raster pixel format,
// the raster format that suits an image, and whole images into rasters and back.
#include "facet/driver/d3d8/d3d8convrt.h"

#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/palquant.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8raster.h"

namespace {

// Error codes passed to baerr_Record under the core plugin id; errDriver is only used together
// with a message.
constexpr int32_t errUnsupported = static_cast<int32_t>(0x8000000D);
constexpr int32_t errBadRasterDepth = static_cast<int32_t>(0x8000000C);
constexpr int32_t errDriver = 2;

D3D8Driver& g = d3d8driver;

// A colour's bytes go into one word as alpha, red, green, blue from the top byte down: r=0x12,
// g=0x34, b=0x56, a=0x78 gives 0x78123456.
uint32_t pack8888(uint32_t r, uint32_t gr, uint32_t b, uint32_t a) { return a << 24 | r << 16 | gr << 8 | b; }
// The alpha argument is ignored and the top byte is always 0xFF, so an 888 pixel reads back as
// opaque.
uint32_t pack888(uint32_t r, uint32_t gr, uint32_t b, uint32_t) { return 0xFF000000u | r << 16 | gr << 8 | b; }
// Only the alpha's top bit survives, in bit 15, then the top five bits of each channel: r=0xFF,
// g=0, b=0, a=0x80 gives 0x8000 | 0x7C00 = 0xFC00.
uint32_t pack1555(uint32_t r, uint32_t gr, uint32_t b, uint32_t a) {
  return (a & 0x80) << 8 | (r & 0xF8) << 7 | (gr & 0xF8) << 2 | b >> 3;
}
uint32_t pack555(uint32_t r, uint32_t gr, uint32_t b, uint32_t) { return (r & 0xF8) << 7 | (gr & 0xF8) << 2 | b >> 3; }
// Green keeps six bits here, against five for red and blue, so 0xFF, 0xFF, 0xFF gives 0xFFFF.
uint32_t pack565(uint32_t r, uint32_t gr, uint32_t b, uint32_t) { return (r & 0xF8) << 8 | (gr & 0xFC) << 3 | b >> 3; }
// Each channel keeps its top nibble: a=0xF0, r=0x80, g=0x40, b=0x20 gives 0xF842.
uint32_t pack4444(uint32_t r, uint32_t gr, uint32_t b, uint32_t a) {
  return (a & 0xF0) << 8 | (r & 0xF0) << 4 | (gr & 0xF0) | b >> 4;
}
// Weighted luminance (30, 59 and 11 percent), then scaled by alpha; integer division truncates at
// each step. Opaque white gives 25500 / 100 = 255, then 255 * 255 / 255 = 255; alpha 0 always
// gives 0.
uint32_t packLum(uint32_t r, uint32_t gr, uint32_t b, uint32_t a) { return (30 * r + 59 * gr + 11 * b) / 100 * a / 255; }

// A colour is four bytes in red, green, blue, alpha order.
uint32_t packOf(D3D8PixelPacker pack, const uint8_t* c) { return pack(c[0], c[1], c[2], c[3]); }

bool textureOk(D3DFORMAT format) { return d3d8device_CheckValidTextureFormat(format) != 0; }
int32_t displayDepth() { return static_cast<int32_t>(g.currentModeDepth); }

// The deepest alpha format the device takes: 8888 only on a display deeper than 16 bits that
// accepts A8R8G8B8 textures, then 4444 if accepted, and 1555 as the last resort.
uint32_t translucentFormat() {
  if (displayDepth() > 16 && textureOk(D3DFMT_A8R8G8B8)) return RASTER_FORMAT_8888;
  return textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555;
}

bool palettised(const Image* image) { return image->depth == 4 || image->depth == 8; }
// The raster's format byte holds the format bits shifted down by 8; shifting back up and masking
// gives a value comparable with the RASTER_FORMAT_ constants. rasterPalettised tests the palette
// bits the same way.
uint32_t pixelFormat(const Raster* raster) { return static_cast<uint32_t>(raster->format) << 8 & RASTER_PIXELFORMATMASK; }
bool rasterPalettised(const Raster* raster) { return (raster->format & ((RASTER_PAL8 | RASTER_PAL4) >> 8)) != 0; }

// Pixels are read and written in little-endian byte order whatever the host.
uint32_t read16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
void write16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Setting alpha on a level also marks the top-level raster; clearing it on a level leaves the
// top-level flag as it was.
void setAlpha(Raster* raster, uint8_t alpha) {
  d3d8raster_GetExt(raster)->alpha = alpha;
  if (alpha) d3d8raster_GetExt(d3d8raster_TopLevel(raster))->alpha = 1;
}

// Locks taken for a conversion and given back at its end.
struct Locks {
  Raster* raster;
  bool pixels = false;
  bool palette = false;
  explicit Locks(Raster* r) : raster(r) {}
  ~Locks() {
    if (palette) baraster_UnlockPalette(raster);
    if (pixels) baraster_Unlock(raster);
  }
  // A heldFlag bit in privateFlags means the caller already holds a pixel lock, which is then
  // neither taken nor released. Otherwise a raster whose pixels are already mapped is refused. If
  // the palette lock fails after a pixel lock was taken, the destructor still undoes the pixel
  // lock.
  bool take(int32_t mode, uint8_t heldFlag, uint8_t paletteFlag) {
    if (!(raster->privateFlags & heldFlag)) {
      if (raster->pixels != nullptr || baraster_Lock(raster, 0, mode) == nullptr) return false;
      pixels = true;
    }
    if (rasterPalettised(raster) && !(raster->privateFlags & paletteFlag)) {
      if (baraster_LockPalette(raster, mode) == nullptr) return false;
      palette = true;
    }
    return true;
  }
};

// A palettised image's indices (and on level 0 its palette) into a palettised raster.
void copyIndices(Raster* raster, const Image* image) {
  // Only the overlap of image and raster is copied.
  const int32_t width = image->width < raster->width ? image->width : raster->width;
  const int32_t height = image->height < raster->height ? image->height : raster->height;
  // Rows of equal stride covering the full width go in one copy of stride times height bytes, row
  // padding included.
  if (image->stride == raster->stride && width == image->width && width == raster->width) {
    std::memcpy(raster->pixels, image->pixels, static_cast<size_t>(image->stride) * height);
  } else {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(raster->pixels + static_cast<size_t>(y) * raster->stride,
                  image->pixels + static_cast<size_t>(y) * image->stride, static_cast<size_t>(width));
    }
  }
  // The palette is copied only while level 0 is locked, at 4 << depth bytes: 64 for a 4-bit image
  // and 1024 for an 8-bit one.
  if (d3d8raster_GetExt(raster)->lockedLevel == 0 && raster->palette != nullptr && image->palette != nullptr) {
    std::memcpy(raster->palette, image->palette, static_cast<size_t>(4) << image->depth);
  }
}

bool palettisedRasterFromImage(Raster* raster, const Image* image) {
  const int32_t width = image->width < raster->width ? image->width : raster->width;
  const int32_t height = image->height < raster->height ? image->height : raster->height;
  // A non-palettised LUM8 raster gets each pixel's luminance, with the colour taken from the
  // palette entry for palettised images or four bytes per pixel otherwise.
  if (pixelFormat(raster) == RASTER_FORMAT_LUM8 && !rasterPalettised(raster)) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->stride;
      uint8_t* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* c = palettised(image) ? image->palette + 4 * in[x] : in + 4 * x;
        out[x] = static_cast<uint8_t>(packOf(packLum, c));
      }
    }
    return true;
  }
  // Other non-palettised rasters of these depths are left unwritten and still report success.
  if (!rasterPalettised(raster)) return true;
  if (palettised(image)) {
    copyIndices(raster, image);
    return true;
  }
  // An image with direct colour is quantised into a temporary indexed image of 16 or 256 colours.
  const int32_t depth = raster->depth == 4 ? 4 : 8;
  Image* indexed = baimage_Create(image->width, image->height, depth);
  // The temporary image is destroyed on every failure path, and after the copy.
  if (indexed == nullptr || baimage_AllocatePixels(indexed) == nullptr) {
    if (indexed != nullptr) baimage_Destroy(indexed);
    return false;
  }
  PalQuantiser quantiser = {};
  if (!palquant_Init(&quantiser)) {
    baimage_Destroy(indexed);
    return false;
  }
  // The image is added at weight 1, a palette of 1 << depth entries is built from it, and each
  // pixel is matched to an index.
  palquant_AddImage(&quantiser, image, 1.0f);
  palquant_MakePalette(indexed->palette, 1 << depth, &quantiser);
  palquant_MatchImage(indexed->pixels, indexed->stride, depth, 0, &quantiser, image);
  palquant_Term(&quantiser);
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  // When the raster was marked for alpha but the quantised palette's pixels are all opaque
  // (ImageFindFormat reports 888), the raster's pixel format becomes 888 and its alpha flag is
  // cleared.
  if (ext->alpha && (d3d8convrt_ImageFindFormat(indexed) & RASTER_PIXELFORMATMASK) == RASTER_FORMAT_888) {
    // Only the pixel-format bits of the format byte are replaced; the others are kept.
    raster->format = static_cast<uint8_t>((raster->format & ~(RASTER_PIXELFORMATMASK >> 8)) | RASTER_FORMAT_888 >> 8);
    ext->alpha = 0;
  }
  copyIndices(raster, indexed);
  baimage_Destroy(indexed);
  return true;
}

// Packs the image's pixels (or its palette's colours) into the raster's 16- or 32-bit pixels,
// over the part both cover.
void packPixels(Raster* raster, const Image* image, D3D8PixelPacker pack, int bytesPerPixel) {
  // 256 entries cover both palettised depths, since 1 << 8 is the largest table built.
  uint32_t table[256];
  if (palettised(image)) {
    for (int32_t i = 0; i < (1 << image->depth); ++i) table[i] = packOf(pack, image->palette + 4 * i);
  }
  const int32_t width = image->width < raster->width ? image->width : raster->width;
  const int32_t height = image->height < raster->height ? image->height : raster->height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = image->pixels + static_cast<size_t>(y) * image->stride;
    uint8_t* out = raster->pixels + static_cast<size_t>(y) * raster->stride;
    for (int32_t x = 0; x < width; ++x) {
      // A palettised pixel is packed once per palette entry through the table; a direct-colour
      // pixel is packed each time.
      const uint32_t packed = palettised(image) ? table[in[x]] : packOf(pack, in + 4 * x);
      // write16 keeps only the packed word's low 16 bits.
      if (bytesPerPixel == 4) {
        write32(out + 4 * x, packed);
      } else {
        write16(out + 2 * x, packed);
      }
    }
  }
}

bool rasterFromImage32(Raster* raster, const Image* image) {
  const uint32_t format = pixelFormat(raster);
  // Only 888, 8888 and the default format are written; other formats leave the pixels untouched
  // and still report success.
  if (format != RASTER_FORMAT_888 && format != RASTER_FORMAT_8888 && format != RASTER_FORMAT_DEFAULT) return true;
  packPixels(raster, image, format == RASTER_FORMAT_888 ? pack888 : pack8888, 4);
  // 888 clears the level's alpha flag; 8888 and the default set it.
  setAlpha(raster, format == RASTER_FORMAT_888 ? 0 : 1);
  return true;
}

bool rasterFromImage16(Raster* raster, const Image* image) {
  const D3D8PixelPacker pack = d3d8convrt_GetPixelPacker(pixelFormat(raster));
  const uint32_t format = pixelFormat(raster);
  const bool sixteen = format == RASTER_FORMAT_4444 || format == RASTER_FORMAT_1555 || format == RASTER_FORMAT_565 ||
                       format == RASTER_FORMAT_555;
  // Only the four 16-bit formats are packed; anything else is skipped with success.
  if (pack == nullptr || !sixteen) return true;
  packPixels(raster, image, pack, 2);
  return true;
}

// Expands the raster into a 32-bit RGBA image over the overlap, chosen per pixel by the raster's
// depth.
bool imageFromRaster32(Image* image, Raster* raster) {
  const uint32_t format = pixelFormat(raster);
  const int32_t width = image->width < raster->width ? image->width : raster->width;
  const int32_t height = image->height < raster->height ? image->height : raster->height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = raster->pixels + static_cast<size_t>(y) * raster->stride;
    uint8_t* out = image->pixels + static_cast<size_t>(y) * image->stride;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* c = out + 4 * x;
      switch (raster->depth) {
        case 4:
        case 8:
          // An indexed pixel takes its palette entry; without a palette the index is a grey level
          // with full alpha.
          if (raster->palette != nullptr) {
            std::memcpy(c, raster->palette + 4 * in[x], 4);
          } else {
            c[0] = c[1] = c[2] = in[x];
            c[3] = 255;
          }
          break;
        case 16: {
          // A 16-bit raster in a format other than these four ends the conversion here with
          // success.
          if (format != RASTER_FORMAT_4444 && format != RASTER_FORMAT_1555 && format != RASTER_FORMAT_565 &&
              format != RASTER_FORMAT_555) {
            return true;
          }
          uint32_t pixel = read16(in + 2 * x);
          d3d8convrt_PixelToRGBA(c, &pixel, static_cast<int32_t>(format));
          break;
        }
        case 24:
        case 32: {
          uint32_t pixel = read32(in + 4 * x);
          // 24- and 32-bit pixels are read as 888 when that is the format, and as 8888 in every
          // other case, the default format included.
          d3d8convrt_PixelToRGBA(c, &pixel, static_cast<int32_t>(format == RASTER_FORMAT_888 ? format : RASTER_FORMAT_8888));
          break;
        }
        default:
          baerr_Record(PLUGIN_ID_CORE, errBadRasterDepth);
          return false;
      }
    }
  }
  return true;
}

bool imageFromRaster8(Image* image, Raster* raster) {
  // Only 8-bit rasters convert to 8-bit images: direct-colour depths get the message, any other
  // depth the depth error.
  if (raster->depth == 16 || raster->depth == 24 || raster->depth == 32) {
    baerr_RecordMessage(PLUGIN_ID_CORE, errDriver,
                        "Conversion from non palettised rasters to 8bit images is not supported");
    return false;
  }
  if (raster->depth != 8) {
    baerr_Record(PLUGIN_ID_CORE, errBadRasterDepth);
    return false;
  }
  const int32_t width = image->width < raster->width ? image->width : raster->width;
  const int32_t height = image->height < raster->height ? image->height : raster->height;
  if (image->stride == raster->stride && width == image->width && width == raster->width) {
    std::memcpy(image->pixels, raster->pixels, static_cast<size_t>(image->stride) * height);
  } else {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(image->pixels + static_cast<size_t>(y) * image->stride,
                  raster->pixels + static_cast<size_t>(y) * raster->stride, static_cast<size_t>(width));
    }
  }
  // The image palette is taken as 256 entries: copied from the raster's palette, or else filled
  // with a grey ramp (i, i, i, 255).
  if (image->palette != nullptr) {
    if (raster->palette != nullptr) {
      std::memcpy(image->palette, raster->palette, 1024);
    } else {
      for (int i = 0; i < 256; ++i) {
        const uint8_t grey[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255};
        std::memcpy(image->palette + 4 * i, grey, 4);
      }
    }
  }
  return true;
}

// Type byte, flags byte, format and depth of a raster record from creation flags.
void setFormat(Raster* raster, uint32_t flags) {
  // The type comes from the type bits of the flags, the flags byte keeps the bits in 0xF8, and
  // d3d8raster_ChooseFormat picks the format, stored shifted down by 8, from which the depth
  // follows.
  const int32_t type = static_cast<int32_t>(flags & RASTER_TYPEMASK);
  raster->type = static_cast<uint8_t>(type);
  raster->flags = static_cast<uint8_t>(flags & 0xF8);
  const uint32_t format = d3d8raster_ChooseFormat(type, flags);
  raster->format = static_cast<uint8_t>(format >> 8);
  raster->depth = d3d8raster_FormatDepth(format);
}

}  // namespace

D3D8PixelPacker d3d8convrt_GetPixelPacker(uint32_t format) {
  // Only the pixel-format bits select the packer, so palette bits in the format are ignored; the
  // default format packs as 8888, and unknown formats give null.
  switch (format & RASTER_PIXELFORMATMASK) {
    case RASTER_FORMAT_DEFAULT:
    case RASTER_FORMAT_8888:
      return pack8888;
    case RASTER_FORMAT_888:
      return pack888;
    case RASTER_FORMAT_1555:
      return pack1555;
    case RASTER_FORMAT_555:
      return pack555;
    case RASTER_FORMAT_565:
      return pack565;
    case RASTER_FORMAT_4444:
      return pack4444;
    case RASTER_FORMAT_LUM8:
      return packLum;
    default:
      return nullptr;
  }
}

// A full 32-bit word is always written, even for 16-bit formats; null pointers or a format with no
// packer give 0.
int32_t d3d8convrt_RGBAToPixel(void* pixelOut, void* colour, int32_t format) {
  if (pixelOut == nullptr || colour == nullptr) return 0;
  const D3D8PixelPacker pack = d3d8convrt_GetPixelPacker(static_cast<uint32_t>(format));
  if (pack == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, errUnsupported);
    return 0;
  }
  *static_cast<uint32_t*>(pixelOut) = packOf(pack, static_cast<const uint8_t*>(colour));
  return 1;
}

// Unpacks a pixel word into red, green, blue, alpha bytes; bits lost in packing come back as zero,
// so a 565 pixel 0xF800 gives r=0xF8, g=0, b=0.
int32_t d3d8convrt_PixelToRGBA(void* colourOut, void* pixelIn, int32_t format) {
  if (colourOut == nullptr || pixelIn == nullptr) return 0;
  const uint32_t p = *static_cast<const uint32_t*>(pixelIn);
  uint32_t r, g, b, a = 255;
  switch (static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) {
    case RASTER_FORMAT_DEFAULT:
    case RASTER_FORMAT_8888:
    case RASTER_FORMAT_888:
      // Channels above the low byte are cut off by the byte casts at the end, so no mask is needed
      // here.
      r = p >> 16;
      g = p >> 8;
      b = p;
      if ((static_cast<uint32_t>(format) & RASTER_PIXELFORMATMASK) != RASTER_FORMAT_888) a = p >> 24;
      break;
    case RASTER_FORMAT_1555:
    case RASTER_FORMAT_555:
      r = (p >> 7) & 0xF8;
      g = (p >> 2) & 0xF8;
      // The shift leaves blue's five bits at the top of the low byte: 0x001F gives 0xF8.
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
      // A full alpha nibble reads as 255; any other keeps its nibble in the top bits, so 0x8xxx
      // gives 0x80.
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

// Chooses a raster format from the image's alpha. For 32-bit images the alpha scan decides between
// full alpha, one-bit alpha and none. Palettised images get their palette bit with 888 or 8888;
// any other depth gives 0.
uint32_t d3d8convrt_ImageFindFormat(const Image* image) {
  if (image->depth == 32) {
    bool translucent = false;
    for (int32_t y = 0; y < image->height; ++y) {
      const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
      for (int32_t x = 0; x < image->width; ++x) {
        const uint8_t alpha = row[4 * x + 3];
        // An alpha from 16 to 254 needs graded alpha, so the first such pixel decides at once,
        // e.g. alpha 128.
        if (alpha >= 16 && alpha <= 254) return translucentFormat();
        // Alphas below 16 count as fully transparent, so a single alpha bit is enough for them.
        if (alpha < 255) translucent = true;
      }
    }
    if (translucent) {
      if (displayDepth() <= 16) return RASTER_FORMAT_1555;
      return textureOk(D3DFMT_A8R8G8B8) ? RASTER_FORMAT_8888 : RASTER_FORMAT_1555;
    }
    if (displayDepth() <= 16) return RASTER_FORMAT_565;
    return textureOk(D3DFMT_X8R8G8B8) ? RASTER_FORMAT_888 : RASTER_FORMAT_565;
  }
  if (!palettised(image) || image->palette == nullptr) return 0;
  const uint32_t paletteBit = image->depth == 4 ? RASTER_PAL4 : RASTER_PAL8;
  const int32_t entries = 1 << image->depth;
  bool opaque = true;
  // Every palette entry is checked first; only when some entry is not opaque are the entries that
  // pixels use checked again.
  for (int32_t i = 0; i < entries && opaque; ++i) opaque = image->palette[4 * i + 3] == 255;
  if (!opaque && image->pixels != nullptr) {
    // Only entries that some pixel uses count.
    opaque = true;
    for (int32_t y = 0; y < image->height && opaque; ++y) {
      const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
      for (int32_t x = 0; x < image->width && opaque; ++x) {
        // The index is masked to the palette size, so an index stays within 16 entries for a 4-bit
        // image.
        opaque = image->palette[4 * (row[x] & (entries - 1)) + 3] == 255;
      }
    }
  }
  return paletteBit | (opaque ? RASTER_FORMAT_888 : RASTER_FORMAT_8888);
}

// Sets the raster's size from the image and its type, format and depth from the type in the flags;
// an unknown type records an error and gives 0.
int32_t d3d8convrt_ImageFindRasterFormat(void* rasterPointer, void* imagePointer, int32_t flagsWord) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  auto* image = static_cast<const Image*>(imagePointer);
  if (raster == nullptr || image == nullptr) return 0;
  const auto flags = static_cast<uint32_t>(flagsWord);
  const uint32_t type = flags & RASTER_TYPEMASK;
  raster->width = image->width;
  raster->height = image->height;
  raster->depth = 0;
  raster->type = static_cast<uint8_t>(type);
  switch (type) {
    case RASTER_NORMAL:
      d3d8raster_AdjustSize(raster);
      // A normal raster's size is adjusted first, then it takes the image's format with the
      // caller's flags minus the mipmap bits.
      setFormat(raster, d3d8convrt_ImageFindFormat(image) | (flags & ~(RASTER_MIPMAP | RASTER_AUTOMIPMAP)));
      return 1;
    case RASTER_ZBUFFER:
    case RASTER_CAMERA:
      // Z buffers and camera rasters follow the flags alone; the image sets only their size.
      setFormat(raster, flags);
      return 1;
    case RASTER_TEXTURE:
    case RASTER_CAMERATEXTURE:
      d3d8raster_AdjustSize(raster);
      // Textures take the image's format and, of the caller's flags, only the mipmap bits.
      setFormat(raster, type | d3d8convrt_ImageFindFormat(image) | (flags & (RASTER_MIPMAP | RASTER_AUTOMIPMAP)));
      return 1;
    default:
      baerr_Record(PLUGIN_ID_CORE, errUnsupported);
      return 0;
  }
}

int32_t d3d8convrt_ImageFromRaster(void* imagePointer, void* rasterPointer, int32_t) {
  auto* image = static_cast<Image*>(imagePointer);
  auto* raster = static_cast<Raster*>(rasterPointer);
  // The image needs pixels and a depth of 32 or 8; the raster is locked for reading until the
  // function returns.
  if (image == nullptr || raster == nullptr || image->pixels == nullptr) return 0;
  if (image->depth != 32 && image->depth != 8) {
    baerr_RecordMessage(PLUGIN_ID_CORE, errDriver, "Conversion from rasters to 4bit images is not supported");
    return 0;
  }
  Locks locks(raster);
  if (!locks.take(RASTER_LOCKREAD, RASTER_PIXELLOCKED_READ, RASTER_PALETTELOCKED)) return 0;
  return (image->depth == 32 ? imageFromRaster32(image, raster) : imageFromRaster8(image, raster)) ? 1 : 0;
}

int32_t d3d8convrt_RasterFromImage(void* rasterPointer, void* imagePointer, int32_t) {
  auto* raster = static_cast<Raster*>(rasterPointer);
  auto* source = static_cast<Image*>(imagePointer);
  if (raster == nullptr || source == nullptr || source->pixels == nullptr ||
      (palettised(source) && source->palette == nullptr) || (!palettised(source) && source->depth != 32)) {
    return 0;
  }
  // A normal raster's alpha follows what the image needs; the others keep their format's.
  const uint32_t format = raster->type == RASTER_NORMAL ? d3d8convrt_ImageFindFormat(source)
                                                        : static_cast<uint32_t>(raster->format) << 8;
  setAlpha(raster, d3d8raster_FormatHasAlpha(format) ? 1 : 0);
  Locks locks(raster);
  if (!locks.take(RASTER_LOCKWRITE | 4, RASTER_PIXELLOCKED_WRITE, RASTER_PALETTELOCKED_WRITE)) return 0;
  Image* resized = nullptr;
  // An image of another size is first resampled to the raster's size into a temporary image, which
  // is destroyed before returning.
  if (source->width != raster->width || source->height != raster->height) {
    resized = d3d8raster_MakeMipLevelImage(source, raster->width, raster->height);
    if (resized == nullptr) return 0;
  }
  const Image* image = resized != nullptr ? resized : source;
  bool done;
  // The raster's depth chooses the writer: indices or luminance, 16-bit packing, or 32-bit
  // packing.
  switch (raster->depth) {
    case 4:
    case 8:
      done = palettisedRasterFromImage(raster, image);
      break;
    case 16:
      done = rasterFromImage16(raster, image);
      break;
    case 24:
    case 32:
      done = rasterFromImage32(raster, image);
      break;
    default:
      baerr_Record(PLUGIN_ID_CORE, errBadRasterDepth);
      done = false;
  }
  if (resized != nullptr) baimage_Destroy(resized);
  return done ? 1 : 0;
}
