// Native textures: a texture with its raster's levels as the Direct3D 8 device keeps them, in a
// dictionary's stream (standard functions 25, 26 and 27).
#include "facet/driver/d3d8/d3d8texdic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8dxttex.h"
#include "facet/driver/d3d8/d3d8raster.h"

namespace {

// Writes and reads a Direct3D 8 native texture as a struct chunk: a 72-byte fixed part (platform,
// filter and addressing, name, mask), a 16-byte raster part, an optional palette, then each level
// as a 32-bit little-endian size and its bytes. The writer takes each level's bytes as the device
// holds them. The reader parses the header, checks the raster type, and reads the palette and all
// levels into memory before it makes any raster. It then builds a compressed texture where the
// device takes the block format, or another raster; levels are copied as stored when the raster
// keeps the stored format and size, and are converted through images only when native conversion
// is enabled.
constexpr uint32_t PLATFORM_D3D8 = 8;
// Platform word, filter and addressing word, the name field at offset 8 and the mask field at
// offset 40.
constexpr uint32_t FIXED_BYTES = 72;
// Format word, alpha word, 16-bit width and height, then one byte each for depth, level count,
// type and compression.
constexpr uint32_t RASTER_BYTES = 16;
constexpr uint32_t PIECE = 1024;

D3D8Driver& g = d3d8driver;
// Off by default, so only textures that load in their stored form are read.
bool convertNative = false;

struct NativeHeader {
  uint32_t platform;
  uint32_t filterAddressing;
  char name[TEXTURE_NAME_SIZE + 1];  // the stored field with a terminator of our own
  char mask[TEXTURE_NAME_SIZE + 1];
  uint32_t format;
  uint32_t alpha;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t levels;
  uint32_t type;
  uint32_t compression;
};

// Little-endian, e.g. the bytes 08 00 00 00 give 8.
uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Compression n gives the four-character code DXTn, e.g. 3 gives 'DXT3'.
D3DFORMAT dxtFormat(uint32_t compression) {
  return static_cast<D3DFORMAT>(MAKEFOURCC('D', 'X', 'T', static_cast<char>('0' + compression)));
}

// 0 for any format other than DXT1 to DXT5, which the writer stores as uncompressed.
uint32_t compressionOf(uint32_t format) {
  for (uint32_t n = 1; n <= 5; ++n) {
    if (format == static_cast<uint32_t>(dxtFormat(n))) return n;
  }
  return 0;
}

uint32_t paletteBytes(uint32_t format) {
  // The 4-bit flag is tested first, so a word with both flags gives 128.
  if (format & RASTER_PAL4) return 128;
  return (format & RASTER_PAL8) ? 1024 : 0;
}

// The bytes Direct3D holds for a level of the raster, or 0 when it has none.
uint32_t levelBytes(Raster* raster, uint32_t level) {
  // The surface reference is released right after reading its description.
  IDirect3DSurface8* surface = d3d8raster_GetLevelSurface(raster, level);
  if (surface == nullptr) return 0;
  D3DSURFACE_DESC desc{};
  const HRESULT hr = surface->GetDesc(&desc);
  surface->Release();
  return hr == D3D_OK ? desc.Size : 0;
}

bool readHeader(Stream* stream, NativeHeader* h) {
  uint32_t length = 0;
  // Reads only the fixed and raster parts; the palette and levels follow in the same chunk.
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return false;
  uint8_t fixed[FIXED_BYTES + RASTER_BYTES];
  if (length < sizeof fixed || bastream_Read(stream, fixed, sizeof fixed) != sizeof fixed) return false;
  h->platform = le32(fixed);
  h->filterAddressing = le32(fixed + 4);
  std::memcpy(h->name, fixed + 8, TEXTURE_NAME_SIZE);
  std::memcpy(h->mask, fixed + 40, TEXTURE_NAME_SIZE);
  h->name[TEXTURE_NAME_SIZE] = h->mask[TEXTURE_NAME_SIZE] = '\0';
  const uint8_t* r = fixed + FIXED_BYTES;
  h->format = le32(r);
  h->alpha = le32(r + 4);
  // Sides are 16 bits, so up to 65535.
  h->width = static_cast<uint32_t>(r[8] | r[9] << 8);
  h->height = static_cast<uint32_t>(r[10] | r[11] << 8);
  h->depth = r[12];
  h->levels = r[13];
  h->type = r[14];
  h->compression = r[15];
  // A raster of no width or height holds no pixels, and is written back as one no reader takes.
  return h->platform == PLATFORM_D3D8 && h->width != 0 && h->height != 0;
}

// The stored raster type is one the driver makes; compressed blocks are only ever a texture's
// (a raster of another type would not give back the texture made for them).
bool storedTypeTaken(const NativeHeader& h) {
  const bool texture = h.type == RASTER_NORMAL || h.type == RASTER_TEXTURE;
  if (h.compression != 0) return texture;
  return texture || h.type == RASTER_ZBUFFER || h.type == RASTER_CAMERA || h.type == RASTER_CAMERATEXTURE;
}

// Whether the raster has the stored format word and size, so that the stored levels load as they are.
bool storedForm(const Raster* raster, const NativeHeader& h) {
  // The raster's format byte sits in bits 8 to 15 of the stored word, e.g. format byte 0x05
  // matches a stored word whose bits 8 to 15 are 0x05.
  return (static_cast<uint32_t>(raster->format) << 8) == (h.format & 0xFF00) &&
         raster->width == static_cast<int32_t>(h.width) && raster->height == static_cast<int32_t>(h.height);
}

// A raster made for compressed blocks on a device that takes the format, else null.
Raster* compressedRaster(const NativeHeader& h) {
  const D3DFORMAT format = dxtFormat(h.compression);
  if (!d3d8device_CheckValidTextureFormat(format)) return nullptr;
  // The device makes no texture larger than its caps say (the header's sides go up to 65535).
  if (h.width > g.caps.MaxTextureWidth || h.height > g.caps.MaxTextureHeight) return nullptr;
  // RASTER_DONTALLOCATE keeps baraster_Create from making a surface; the texture is made here in
  // the managed pool, which Direct3D keeps across a Reset, and the flag is then cleared.
  Raster* raster = baraster_Create(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height),
                                   static_cast<int32_t>(h.depth), h.type | RASTER_DONTALLOCATE | (h.format & 0xFF00));
  if (raster == nullptr) return nullptr;
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  IDirect3DTexture8* texture = nullptr;
  // Levels are created only when the stored format has the mipmap flag; otherwise there is one.
  const UINT levels = (h.format & RASTER_MIPMAP) ? h.levels : 1;
  if (g.device->CreateTexture(h.width, h.height, levels, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK) {
    baraster_Destroy(raster);
    return nullptr;
  }
  ext->resource = texture;
  raster->flags &= static_cast<uint8_t>(~RASTER_DONTALLOCATE);
  ext->alpha = h.alpha != 0;
  // The writer reads this field back through compressionOf.
  ext->compressedFormat = static_cast<uint32_t>(format);
  return raster;
}

uint32_t decompressedFormat(uint32_t compression, uint32_t alpha) {
  // DXT1 becomes 1555 with alpha or 565 without; DXT2 to DXT5 become 4444 when the device takes
  // A4R4G4B4, else 1555.
  if (compression == 1) return alpha ? RASTER_FORMAT_1555 : RASTER_FORMAT_565;
  return d3d8device_CheckValidTextureFormat(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555;
}

// The palette and the levels as the chunk stores them, read before any raster is made.
struct StoredTexture {
  // Empty when the stored format has no palette.
  std::vector<uint8_t> palette;
  std::vector<std::vector<uint8_t>> levels;
};

// The stored levels straight into the raster's surfaces; every stored size must be the level's.
bool loadDirect(const StoredTexture& stored, Raster* raster) {
  if (!stored.palette.empty()) {
    uint8_t* palette = baraster_LockPalette(raster, RASTER_LOCKWRITE | 4);
    if (palette == nullptr) return false;
    std::memcpy(palette, stored.palette.data(), stored.palette.size());
    baraster_UnlockPalette(raster);
  }
  for (uint32_t level = 0; level < stored.levels.size(); ++level) {
    const std::vector<uint8_t>& bytes = stored.levels[level];
    // A level the raster lacks counts 0 bytes, so stored bytes for it fail the load.
    if (bytes.size() != levelBytes(raster, level)) return false;
    uint8_t* pixels = baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKWRITE | 4);
    if (pixels == nullptr) return false;
    if (!bytes.empty()) std::memcpy(pixels, bytes.data(), bytes.size());
    baraster_Unlock(raster);
  }
  return true;
}

// One stored level rebuilt as an image the raster can be set from; null when the stored size
// does not fit the level.
Image* levelImage(const std::vector<uint8_t>& data, const NativeHeader& h, uint32_t level, const uint8_t* palette) {
  const auto size = static_cast<uint32_t>(data.size());
  // Each level halves the sides down to 1, e.g. 256x64 at level 7 is 2x1.
  const auto width = std::max<int32_t>(static_cast<int32_t>(h.width >> level), 1);
  const auto height = std::max<int32_t>(static_cast<int32_t>(h.height >> level), 1);
  // Only uncompressed data with a palette flag is read as indices.
  const bool indexed = h.compression == 0 && (h.format & (RASTER_PAL8 | RASTER_PAL4)) != 0;
  const uint32_t bytesPerPixel = (h.depth + 7) / 8;
  // Uncompressed rows may be padded; the pitch comes from the stored size, e.g. a 3-pixel 16-bit
  // level of 2 rows stored in 16 bytes has pitch 8, which covers its 6 bytes.
  const uint32_t pitch = size / static_cast<uint32_t>(height);
  bool fits = false;
  if (indexed) {
    // Indices must be exactly one byte per pixel with no padding.
    fits = size == uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  } else if (h.compression != 0) {
    // Whole 4x4 blocks, e.g. 10x6 is 3x2 blocks: 48 bytes for DXT1 and 96 for the others.
    const uint64_t blocks = uint64_t{static_cast<uint32_t>(width + 3) / 4} * (static_cast<uint32_t>(height + 3) / 4);
    fits = size == blocks * (h.compression == 1 ? 8 : 16);
  } else {
    fits = bytesPerPixel > 0 && bytesPerPixel <= 4 && size % static_cast<uint32_t>(height) == 0 &&
           pitch >= bytesPerPixel * static_cast<uint32_t>(width);
  }
  if (!fits) return nullptr;

  // Indexed levels become 8-bit images and all others 32-bit RGBA.
  Image* image = baimage_Create(width, height, indexed ? 8 : 32);
  if (image == nullptr) return nullptr;
  if (baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  if (indexed) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(image->pixels + static_cast<size_t>(y) * image->stride, data.data() + static_cast<size_t>(y) * width,
                  static_cast<size_t>(width));
    }
    // Copies a full 1024 bytes; loadConverted pads a shorter stored palette with zeros.
    std::memcpy(image->palette, palette, 1024);
    return image;
  }
  if (h.compression != 0) {
    if (h.compression == 1) d3d8dxttex_DecodeDXT1(width, height, image->pixels, data.data());
    // DXT2 and DXT3 share a decoder, as do DXT4 and DXT5.
    if (h.compression == 2 || h.compression == 3) d3d8dxttex_DecodeDXT3(width, height, image->pixels, data.data());
    if (h.compression == 4 || h.compression == 5) d3d8dxttex_DecodeDXT5(width, height, image->pixels, data.data());
    return image;
  }
  const uint32_t pixelFormat = h.format & RASTER_PIXELFORMATMASK;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = data.data() + static_cast<size_t>(y) * pitch;
    uint8_t* out = image->pixels + static_cast<size_t>(y) * image->stride;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      // Each pixel is assembled little-endian from its bytes; a format the converter rejects fails
      // the whole level.
      for (uint32_t b = 0; b < bytesPerPixel; ++b) pixel |= static_cast<uint32_t>(in[bytesPerPixel * x + b]) << (8 * b);
      if (!d3d8convrt_PixelToRGBA(out + 4 * x, &pixel, static_cast<int32_t>(pixelFormat))) {
        baimage_Destroy(image);
        return nullptr;
      }
    }
  }
  return image;
}

bool loadConverted(const StoredTexture& stored, Raster* raster, const NativeHeader& h) {
  uint8_t palette[1024] = {};
  if (!stored.palette.empty()) std::memcpy(palette, stored.palette.data(), stored.palette.size());
  // A negative count counts as 0; only levels present both in the chunk and in the raster are
  // converted, and the rest are ignored.
  const auto rasterLevels = static_cast<uint32_t>(std::max(baraster_GetNumLevels(raster), 0));
  for (uint32_t level = 0; level < stored.levels.size() && level < rasterLevels; ++level) {
    Image* image = levelImage(stored.levels[level], h, level, palette);
    if (image == nullptr) return false;
    bool set = false;
    // The lock selects the level that the image is set into.
    if (baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKWRITE | 4) != nullptr) {
      set = baimras_RasterSetFromImage(raster, image) != nullptr;
      baraster_Unlock(raster);
    }
    baimage_Destroy(image);
    if (!set) return false;
  }
  return true;
}

// The bytes the header's level 0 holds at the least: its blocks, or a byte (or the depth's
// bytes) for each pixel.
uint64_t leastLevelBytes(const NativeHeader& h) {
  // 64-bit, because 65535 x 65535 x 4 does not fit in 32 bits; e.g. 10x6 DXT1 needs 48 bytes.
  const uint64_t width = h.width, height = h.height;
  if (h.compression != 0) return (width + 3) / 4 * ((height + 3) / 4) * (h.compression == 1 ? 8 : 16);
  if (h.format & (RASTER_PAL8 | RASTER_PAL4)) return width * height;
  return width * height * std::max<uint32_t>((h.depth + 7) / 8, 1);
}

// The palette and every level, read whole before the raster is made, so that a texture's size is
// only taken from a chunk that holds its pixels: level 0 must hold the header's size.
bool readStored(Stream* stream, const NativeHeader& h, StoredTexture* out) {
  // The palette comes first in the chunk, then each level's size and bytes; only level 0's size is
  // checked against the header, so a header claiming a large texture over a small chunk is refused
  // before any raster is made.
  out->palette.resize(paletteBytes(h.format));
  if (!out->palette.empty() &&
      bastream_Read(stream, out->palette.data(), static_cast<uint32_t>(out->palette.size())) != out->palette.size()) {
    return false;
  }
  if (h.levels == 0) return false;
  out->levels.resize(h.levels);
  for (uint32_t level = 0; level < h.levels; ++level) {
    uint8_t sizeBytes[4];
    if (bastream_Read(stream, sizeBytes, 4) != 4) return false;
    const uint32_t size = le32(sizeBytes);
    if (level == 0 && size < leastLevelBytes(h)) return false;
    // On a short stream the read fails after taking what exists, with no buffer of the full
    // declared size made up front.
    if (!d3d8texdic_ReadGrowing(stream, size, out->levels[level])) return false;
  }
  return true;
}

}  // namespace

// The chunk length is the total from NativeTextureSize minus the chunk header; a texture without a
// raster writes only the 72-byte fixed part and returns TRUE.
int32_t d3d8texdic_NativeTextureWrite(void* streamPointer, void* texturePointer, int32_t) {
  auto* stream = static_cast<Stream*>(streamPointer);
  auto* texture = static_cast<Texture*>(texturePointer);
  int32_t size = 0;
  if (stream == nullptr || texture == nullptr || !d3d8device_NativeTextureSize(&size, texture, 0)) return FALSE;
  uint8_t fixed[FIXED_BYTES + RASTER_BYTES] = {};
  put32(fixed, PLATFORM_D3D8);
  // Only the low 16 bits of filter and addressing are stored, and read back the same way.
  put32(fixed + 4, texture->filterAddressing & 0xFFFF);
  std::memcpy(fixed + 8, texture->name, TEXTURE_NAME_SIZE);
  std::memcpy(fixed + 40, texture->mask, TEXTURE_NAME_SIZE);
  Raster* raster = texture->raster;
  uint32_t fixedBytes = FIXED_BYTES;
  int32_t levels = 0;
  if (raster != nullptr) {
    const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
    levels = baraster_GetNumLevels(raster);
    uint8_t* r = fixed + FIXED_BYTES;
    put32(r, static_cast<uint32_t>(raster->format) << 8);
    put32(r + 4, d3d8raster_RasterHasAlpha(raster) ? 1 : 0);
    // Width and height are cut to 16 bits.
    r[8] = static_cast<uint8_t>(raster->width);
    r[9] = static_cast<uint8_t>(raster->width >> 8);
    r[10] = static_cast<uint8_t>(raster->height);
    r[11] = static_cast<uint8_t>(raster->height >> 8);
    r[12] = static_cast<uint8_t>(raster->depth);
    r[13] = static_cast<uint8_t>(levels);
    r[14] = raster->type;
    // 0 when the raster holds no DXT blocks.
    r[15] = static_cast<uint8_t>(compressionOf(ext->compressedFormat));
    fixedBytes += RASTER_BYTES;
  }
  if (babinary_WriteChunkHeader(stream, CHUNK_STRUCT, static_cast<uint32_t>(size) - CHUNK_HEADER_SIZE,
                                LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      bastream_Write(stream, fixed, fixedBytes) == nullptr) {
    return FALSE;
  }
  if (raster == nullptr) return TRUE;
  if (const uint32_t bytes = paletteBytes(static_cast<uint32_t>(raster->format) << 8)) {
    uint8_t* palette = baraster_LockPalette(raster, RASTER_LOCKREAD);
    if (palette == nullptr) return FALSE;
    const bool written = bastream_Write(stream, palette, bytes) != nullptr;
    baraster_UnlockPalette(raster);
    if (!written) return FALSE;
  }
  // Each level is its size, then its bytes in 1024-byte pieces written under a read lock.
  for (int32_t level = 0; level < levels; ++level) {
    const uint32_t bytes = levelBytes(raster, static_cast<uint32_t>(level));
    uint8_t sizeBytes[4];
    put32(sizeBytes, bytes);
    if (bastream_Write(stream, sizeBytes, 4) == nullptr) return FALSE;
    const uint8_t* pixels = baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKREAD);
    if (pixels == nullptr) return FALSE;
    bool written = true;
    for (uint32_t done = 0; written && done < bytes; done += PIECE) {
      written = bastream_Write(stream, pixels + done, std::min(PIECE, bytes - done)) != nullptr;
    }
    baraster_Unlock(raster);
    if (!written) return FALSE;
  }
  return TRUE;
}

int32_t d3d8texdic_NativeTextureRead(void* streamPointer, void* textureOut, int32_t) {
  auto* stream = static_cast<Stream*>(streamPointer);
  // Needs a device, since rasters and textures are made on it.
  if (stream == nullptr || textureOut == nullptr || g.device == nullptr) return FALSE;
  NativeHeader h{};
  StoredTexture stored;
  if (!readHeader(stream, &h) || !storedTypeTaken(h) || !readStored(stream, h, &stored)) return FALSE;
  Raster* raster = nullptr;
  bool decompress = false;
  // Compression 1 to 5 takes the DXT path; any larger value leaves the raster null and the read
  // fails.
  if (h.compression >= 1 && h.compression <= 5) {
    raster = compressedRaster(h);
    // Blocks go into no raster but one of the stored form: another is made as for a device
    // without the format.
    if (raster != nullptr && !storedForm(raster, h)) {
      baraster_Destroy(raster);
      raster = nullptr;
    }
    if (raster == nullptr) {
      decompress = true;
      // The decompressed raster is made with depth 0, the format from decompressedFormat and the
      // stored word's 0x9000 bits.
      raster = baraster_Create(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), 0,
                               h.type | decompressedFormat(h.compression, h.alpha) | (h.format & 0x9000));
    }
  } else if (h.compression == 0) {
    // The raster module chooses the format for the stored type and format word.
    const uint32_t format = d3d8raster_ChooseFormat(static_cast<int32_t>(h.type), h.format);
    raster = baraster_Create(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height),
                             static_cast<int32_t>(h.depth), h.type | format | (h.format & 0x9000));
  }
  if (raster == nullptr) return FALSE;
  // Level writes here must not regenerate the levels stored after them.
  const uint8_t automatic = raster->format & (RASTER_AUTOMIPMAP >> 8);
  // Stored bytes are copied only when nothing was decompressed and the raster keeps the stored
  // format and size.
  const bool same = !decompress && storedForm(raster, h);
  // Without native conversion, any other raster is refused.
  if (!same && !convertNative) {
    baraster_Destroy(raster);
    return FALSE;
  }
  raster->format = static_cast<uint8_t>(raster->format & ~automatic);
  const bool loaded = same ? loadDirect(stored, raster) : loadConverted(stored, raster, h);
  raster->format |= automatic;
  if (!loaded) {
    baraster_Destroy(raster);
    return FALSE;
  }
  Texture* texture = batextur_Create(raster);
  if (texture == nullptr) {
    baraster_Destroy(raster);
    return FALSE;
  }
  // Only the low 16 bits are taken, as written.
  texture->filterAddressing = h.filterAddressing & 0xFFFF;
  batextur_SetName(texture, h.name);
  batextur_SetMaskName(texture, h.mask);
  *static_cast<Texture**>(textureOut) = texture;
  return TRUE;
}

// Any nonzero value enables conversion for later reads.
void d3d8texdic_SetNativeConversion(int32_t enable) { convertNative = enable != 0; }

// Grows 64 KiB at a time, e.g. 200000 bytes arrive as 65536, 65536, 65536 and 3392; a size of 0
// gives an empty buffer and true, and a failed read leaves the bytes read so far.
bool d3d8texdic_ReadGrowing(Stream* stream, uint32_t size, std::vector<uint8_t>& data) {
  constexpr uint32_t GROWTH = 64 * 1024;
  data.clear();
  for (uint32_t done = 0; done < size;) {
    const uint32_t take = std::min(GROWTH, size - done);
    data.resize(size_t{done} + take);
    if (bastream_Read(stream, data.data() + done, take) != take) return false;
    done += take;
  }
  return true;
}
