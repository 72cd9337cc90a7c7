// DXT block decoders and the ".dds" reader.
#include "facet/driver/d3d8/d3d8dxttex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8raster.h"

namespace {

// Little-endian 16-bit read, since block endpoints are stored low byte first.
uint16_t word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Endpoints expand without replicating their low bits.
void expand565(uint16_t c, uint32_t* rgb) {
  // The field's top bits become the byte's top bits, so 0xFFFF gives 248, 252, 248 and full white
  // decodes short of 255.
  rgb[0] = (c >> 8) & 0xF8;
  rgb[1] = (c >> 3) & 0xFC;
  rgb[2] = (c << 3) & 0xFF;
}

// The colour half of a block into the pixels of one block; returns whether the transparent
// colour was used. `threeColour` allows the DXT1 rule when c0 <= c1.
bool decodeColourBlock(uint8_t* out, int32_t pitch, const uint8_t* block, bool threeColour) {
  // An 8-byte block holds c0 and c1 as 565, then one byte per row of 2-bit indices, with the
  // lowest bits for the leftmost pixel.
  const uint16_t c0 = word16(block), c1 = word16(block + 2);
  uint32_t colours[4][4];
  expand565(c0, colours[0]);
  expand565(c1, colours[1]);
  colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
  // DXT3 and DXT5 colour blocks always use four colours. DXT1 uses three colours plus transparent
  // black only when c0 <= c1.
  const bool fourColour = c0 > c1 || !threeColour;
  for (int c = 0; c < 3; ++c) {
    if (fourColour) {
      // Four colours put the extra two at thirds between the endpoints: red 248 and 0 give 165 and
      // 82.
      colours[2][c] = (2 * colours[0][c] + colours[1][c]) / 3;
      colours[3][c] = (colours[0][c] + 2 * colours[1][c]) / 3;
    } else {
      // Three colours use the midpoint, so 248 and 0 give 124. Index 3 becomes black, and its
      // alpha is set to 0 below.
      colours[2][c] = (colours[0][c] + colours[1][c]) / 2;
      colours[3][c] = 0;
    }
  }
  if (!fourColour) colours[3][3] = 0;
  bool transparent = false;
  for (int y = 0; y < 4; ++y) {
    const uint8_t bits = block[4 + y];
    for (int x = 0; x < 4; ++x) {
      const int index = (bits >> (2 * x)) & 3;
      // `pitch` is in pixels of 4 bytes each, so row y of the block starts y * pitch * 4 bytes on.
      uint8_t* p = out + 4 * (y * pitch + x);
      for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(colours[index][c]);
      if (!fourColour && index == 3) transparent = true;
    }
  }
  return transparent;
}

template <typename Block>
void forBlocks(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source, int32_t blockBytes,
               Block block) {
  // Block (bx, by) starts at pixel row 4 * by, column 4 * bx, hence byte 4 * (4 * by * width + 4 *
  // bx). Blocks are read row by row, `blockBytes` apart. With width 10 only two blocks fit across,
  // and columns 8 and 9 stay as they were.
  const int32_t across = width / 4, down = height / 4;
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) {
      block(destination + 4 * (static_cast<size_t>(by) * 4 * width + bx * 4), source);
      source += blockBytes;
    }
  }
}

}  // namespace

int32_t d3d8dxttex_DecodeDXT1(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source) {
  bool transparent = false;
  forBlocks(width, height, destination, source, 8, [&](uint8_t* out, const uint8_t* block) {
    // One transparent block anywhere makes the whole image report transparency.
    transparent |= decodeColourBlock(out, width, block, true);
  });
  return transparent ? 1 : 0;
}

void d3d8dxttex_DecodeDXT3(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source) {
  forBlocks(width, height, destination, source, 16, [&](uint8_t* out, const uint8_t* block) {
    // The colour half follows the 8 alpha bytes. It writes alpha 255, which the loop below
    // replaces.
    decodeColourBlock(out, width, block + 8, false);
    for (int i = 0; i < 16; ++i) {
      // Sixteen 4-bit alphas, two per byte with the low nibble first. Multiplying by 17 maps 15 to
      // 255 and 0 to 0.
      const int value = (block[i / 2] >> (4 * (i & 1))) & 0xF;
      out[4 * ((i / 4) * width + i % 4) + 3] = static_cast<uint8_t>(value * 17);
    }
  });
}

void d3d8dxttex_DecodeDXT5(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source) {
  forBlocks(width, height, destination, source, 16, [&](uint8_t* out, const uint8_t* block) {
    decodeColourBlock(out, width, block + 8, false);
    // The mask keeps red, green and blue and replaces only the alpha byte.
    d3d8dxttex_DecodeAlphaBlock(out, block, width, 0x00FFFFFF);
  });
}

void d3d8dxttex_DecodeAlphaBlock(uint8_t* destination, const uint8_t* block, int32_t pitch, uint32_t kept) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t table[8] = {a0, a1};
  // When a0 > a1 there are six steps between the endpoints: 255 and 0 give 218, 182, 145, 109, 72,
  // 36.
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    // Otherwise there are four steps plus a fixed 0 and 255: 0 and 100 give 20, 40, 60, 80.
    for (uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  // The 48 index bits sit in two 24-bit groups of eight 3-bit indices. Group 0 covers rows 0 and
  // 1, group 1 rows 2 and 3.
  for (int group = 0; group < 2; ++group) {
    const uint8_t* bytes = block + 2 + 3 * group;
    const uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    for (int i = 0; i < 8; ++i) {
      const int pixel = group * 8 + i;
      uint8_t* p = destination + 4 * ((pixel / 4) * pitch + pixel % 4);
      uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      // The table value, shifted into the top byte, passes only where `kept` is 0. With 0x00FFFFFF
      // the colour stays and only alpha is replaced.
      value = (value & kept) | (table[(bits >> (3 * i)) & 7] << 24 & ~kept);
      for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(value >> (8 * c));
    }
  }
}

int32_t d3d8dxttex_RasterIsCompressed(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  // A raster without an extension counts as uncompressed. readDDS sets compressedFormat to the
  // file's FourCC.
  return ext != nullptr && ext->compressedFormat != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// ".dds" files

namespace {

// Header bytes after the four-byte magic; the field offsets below count from the start of these
// bytes.
constexpr uint32_t DDS_HEADER_BYTES = 124;
constexpr uint32_t DDSD_NEEDED = 0x1 | 0x2 | 0x4 | 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS2_CUBEMAP_FACES = 0xFE00;
constexpr uint32_t CUBE_FACE_BITS[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
// Sides beyond any texture a device makes; the decode road allocates by them.
constexpr uint32_t DDS_MAX_SIDE = 8192;

// Only the header fields this reader uses.
struct DDSHeader {
  uint32_t flags, height, width, levels;
  uint32_t formatFlags, fourCC, bitCount, redMask;
  uint32_t caps, caps2;
};

uint32_t at32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

bool readDDSHeader(Stream* stream, DDSHeader* h) {
  uint8_t magic[4], bytes[DDS_HEADER_BYTES];
  if (bastream_Read(stream, magic, 4) != 4 || std::memcmp(magic, "DDS ", 4) != 0 ||
      bastream_Read(stream, bytes, DDS_HEADER_BYTES) != DDS_HEADER_BYTES) {
    return false;
  }
  h->flags = at32(bytes + 4);
  h->height = at32(bytes + 8);
  h->width = at32(bytes + 12);
  // The mipmap count is honoured only when its flag is set, and a stored 0 becomes 1.
  h->levels = (h->flags & DDSD_MIPMAPCOUNT) ? std::max<uint32_t>(at32(bytes + 24), 1) : 1;
  h->formatFlags = at32(bytes + 76);
  h->fourCC = at32(bytes + 80);
  h->bitCount = at32(bytes + 84);
  h->redMask = at32(bytes + 88);
  h->caps = at32(bytes + 104);
  h->caps2 = at32(bytes + 108);
  // Beyond the flags check, both sides must be 1 to DDS_MAX_SIDE and there may be at most 16
  // levels.
  return (h->flags & DDSD_NEEDED) != 0 && h->width > 0 && h->height > 0 && h->width <= DDS_MAX_SIDE &&
         h->height <= DDS_MAX_SIDE && h->levels <= 16;
}

// The raster format of uncompressed data, 0 when it is none this reader takes.
uint32_t rgbFormat(const DDSHeader& h) {
  // Formats are told apart by the red mask alone: RGB without alpha and red mask 0xF800 is 565.
  // Anything unmatched gives 0.
  if ((h.formatFlags & (DDPF_RGB | DDPF_ALPHAPIXELS)) == DDPF_RGB) {
    if (h.redMask == 0xFF0000) return RASTER_FORMAT_888;
    if (h.redMask == 0xF800) return RASTER_FORMAT_565;
  } else if ((h.formatFlags & (DDPF_RGB | DDPF_ALPHAPIXELS)) == (DDPF_RGB | DDPF_ALPHAPIXELS)) {
    if (h.redMask == 0xFF0000) return RASTER_FORMAT_8888;
    if (h.redMask == 0x7C00) return RASTER_FORMAT_1555;
    if (h.redMask == 0xF000) return RASTER_FORMAT_4444;
  }
  return 0;
}

bool isDXT(uint32_t fourCC) {
  return fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT2 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT4 ||
         fourCC == D3DFMT_DXT5;
}

// Compressed levels count whole 4 x 4 blocks, 8 bytes each for DXT1 and 16 otherwise. A 256 x 64
// DXT1 file at level 3 is 32 x 8, so 8 x 2 blocks, or 128 bytes. Uncompressed levels take bitCount
// / 8 bytes a pixel, and sides stop at 1 for small levels.
uint32_t levelBytes(const DDSHeader& h, uint32_t level) {
  const uint32_t w = std::max<uint32_t>(h.width >> level, 1), hh = std::max<uint32_t>(h.height >> level, 1);
  if (h.formatFlags & DDPF_FOURCC) return ((w + 3) / 4) * ((hh + 3) / 4) * (h.fourCC == D3DFMT_DXT1 ? 8 : 16);
  return h.bitCount / 8 * w * hh;
}

// The bytes of the locked level's surface; 0 when it cannot be told.
uint64_t lockedBytes(Raster* raster) {
  // This is the surface the current lock holds; its Size bounds what the copy may write.
  IDirect3DSurface8* surface = d3d8raster_GetExt(raster)->lockedSurface;
  D3DSURFACE_DESC desc{};
  return surface != nullptr && surface->GetDesc(&desc) == D3D_OK ? desc.Size : 0;
}

// Every face's levels as the file holds them, read before the raster is made: a file whose
// header claims a large texture costs no more than the bytes it holds.
using Surfaces = std::vector<std::vector<uint8_t>>;
// Faces are read in turn, each face's levels from 0, skipping faces that caps2 leaves out.
// loadLevels consumes the list in the same order. Returns false at the first level whose read
// fails.
bool readSurfaces(Stream* stream, const DDSHeader& h, bool cube, Surfaces* out) {
  for (uint8_t face = 0; face < (cube ? 6 : 1); ++face) {
    if (cube && !(h.caps2 & CUBE_FACE_BITS[face])) continue;
    for (uint32_t level = 0; level < h.levels; ++level) {
      out->emplace_back();
      if (!d3d8texdic_ReadGrowing(stream, levelBytes(h, level), out->back())) return false;
    }
  }
  return true;
}

// Every face and level into the raster, each through a write lock. The rows the header gives
// must fit the level the device made.
bool loadLevels(const Surfaces& surfaces, Raster* raster, const DDSHeader& h, bool cube) {
  D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  size_t next = 0;
  for (uint8_t face = 0; face < (cube ? 6 : 1); ++face) {
    if (cube && !(h.caps2 & CUBE_FACE_BITS[face])) continue;
    ext->face = face;
    for (uint32_t level = 0; level < h.levels; ++level) {
      // `next` walks the surfaces in the order readSurfaces filled them.
      const std::vector<uint8_t>& bytes = surfaces[next++];
      if (baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKWRITE) == nullptr) return false;
      // Compressed data is copied by rows of blocks: height 64 at level 3 gives 8 pixels, so 2
      // block rows.
      const uint32_t rows = (h.formatFlags & DDPF_FOURCC) ? (std::max<uint32_t>(h.height >> level, 1) + 3) / 4
                                                         : static_cast<uint32_t>(raster->height);
      // The bytes per row follow from the level's size: 128 bytes over 2 rows is 64.
      const uint32_t rowBytes = rows > 0 ? static_cast<uint32_t>(bytes.size()) / rows : 0;
      // The copy goes ahead only if a row fits the stride and the last row ends inside the locked
      // surface. A surface size that cannot be told counts as 0, which fails any row with bytes in
      // it.
      const bool fits = rowBytes <= static_cast<uint32_t>(raster->stride) &&
                        (rows == 0 || uint64_t{rows - 1} * static_cast<uint32_t>(raster->stride) + rowBytes <=
                                          lockedBytes(raster));
      for (uint32_t row = 0; fits && row < rows; ++row) {
        std::memcpy(raster->pixels + static_cast<size_t>(row) * raster->stride, bytes.data() + size_t{row} * rowBytes,
                    rowBytes);
      }
      // Unlocking comes before the check, so a failed level leaves no lock open.
      baraster_Unlock(raster);
      if (!fits) return false;
    }
  }
  // The face is restored only on success. A failed load returns with the face it stopped at, and
  // the caller destroys the raster.
  ext->face = 0;
  return true;
}

// The first surface decoded into an image for a device that cannot take the data as it is.
Raster* decodedRaster(Stream* stream, const DDSHeader& h) {
  // Only the top level is read and decoded, so the result has no mipmaps. A size of 0, such as
  // from a bit count under 8, gives up.
  const uint32_t bytes = levelBytes(h, 0);
  std::vector<uint8_t> data;
  if (bytes == 0 || !d3d8texdic_ReadGrowing(stream, bytes, data)) return nullptr;
  Image* image = baimage_Create(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  const auto w = static_cast<int32_t>(h.width), hh = static_cast<int32_t>(h.height);
  auto textureOk = [](D3DFORMAT f) { return d3d8device_CheckValidTextureFormat(f) != 0; };
  uint32_t format = 0;
  if (h.formatFlags & DDPF_FOURCC) {
    if (h.fourCC == D3DFMT_DXT1) {
      // DXT1 that used its transparent colour needs a 1-bit alpha format; otherwise 565 keeps
      // everything it has.
      format = d3d8dxttex_DecodeDXT1(w, hh, image->pixels, data.data()) ? RASTER_FORMAT_1555 : RASTER_FORMAT_565;
    } else {
      if (h.fourCC == D3DFMT_DXT2 || h.fourCC == D3DFMT_DXT3) d3d8dxttex_DecodeDXT3(w, hh, image->pixels, data.data());
      else d3d8dxttex_DecodeDXT5(w, hh, image->pixels, data.data());
      // Explicit or interpolated alpha prefers 4-bit alpha when the device takes A4R4G4B4.
      format = textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555;
    }
  } else {
    const uint32_t stored = rgbFormat(h);
    const uint32_t bytesPerPixel = h.bitCount / 8;
    for (int32_t i = 0; i < w * hh; ++i) {
      uint32_t pixel = 0;
      // Each pixel is assembled little-endian from bitCount / 8 bytes, then turned into RGBA by
      // the stored format.
      for (uint32_t b = 0; b < bytesPerPixel && b < 4; ++b) pixel |= static_cast<uint32_t>(data[i * bytesPerPixel + b]) << (8 * b);
      d3d8convrt_PixelToRGBA(image->pixels + static_cast<size_t>(i / w) * image->stride + 4 * (i % w), &pixel,
                             static_cast<int32_t>(stored));
    }
    format = stored;
    // When the device lacks the 32-bit format, the decoded pixels go into a smaller one: 888
    // becomes 565, and 8888 becomes 4444 or else 1555.
    if (stored == RASTER_FORMAT_888 && !textureOk(D3DFMT_X8R8G8B8)) format = RASTER_FORMAT_565;
    if (stored == RASTER_FORMAT_8888 && !textureOk(D3DFMT_A8R8G8B8)) {
      format = textureOk(D3DFMT_A4R4G4B4) ? RASTER_FORMAT_4444 : RASTER_FORMAT_1555;
    }
  }
  Raster* raster = baraster_Create(w, hh, 0, RASTER_TEXTURE | format);
  // The raster takes its pixels from the image, which is destroyed on every path afterwards.
  if (raster != nullptr && baimras_RasterSetFromImage(raster, image) == nullptr) {
    baraster_Destroy(raster);
    raster = nullptr;
  }
  baimage_Destroy(image);
  return raster;
}

Raster* readDDS(Stream* stream) {
  DDSHeader h{};
  if (!readDDSHeader(stream, &h)) return nullptr;
  // A cube needs both the complex cap and at least one face bit.
  const bool cube = (h.caps & DDSCAPS_COMPLEX) && (h.caps2 & DDSCAPS2_CUBEMAP_FACES);
  const uint32_t mip = (h.flags & DDSD_MIPMAPCOUNT) ? RASTER_MIPMAP : 0;
  const auto w = static_cast<int32_t>(h.width), hh = static_cast<int32_t>(h.height);
  // A cube's faces are square.
  if (cube && h.width != h.height) return nullptr;
  Raster* raster = nullptr;
  Surfaces surfaces;
  if (h.formatFlags & DDPF_FOURCC) {
    if (!isDXT(h.fourCC)) return nullptr;
    const auto format = static_cast<D3DFORMAT>(h.fourCC);
    const bool taken = cube ? d3d8device_CheckValidCubeTextureFormat(format) : d3d8device_CheckValidTextureFormat(format);
    // A DXT format the device refuses is decoded instead for a plain texture; a cube has no such
    // fallback.
    if (!taken) return cube ? nullptr : decodedRaster(stream, h);
    // The device makes no texture larger than its caps say.
    if (h.width > d3d8driver.caps.MaxTextureWidth || h.height > d3d8driver.caps.MaxTextureHeight) return nullptr;
    // All levels are read before the raster and device texture are made, so a short file fails
    // before either is created.
    if (!readSurfaces(stream, h, cube, &surfaces)) return nullptr;
    // The raster is made without storage, and the device supplies the texture below in the managed
    // pool with the file's level count.
    raster = baraster_Create(w, hh, 0, RASTER_TEXTURE | RASTER_DONTALLOCATE | mip);
    if (raster == nullptr) return nullptr;
    D3D8RasterExt* ext = d3d8raster_GetExt(raster);
    HRESULT hr;
    if (cube) {
      IDirect3DCubeTexture8* texture = nullptr;
      hr = d3d8driver.device->CreateCubeTexture(h.width, h.levels, 0, format, D3DPOOL_MANAGED, &texture);
      ext->resource = texture;
    } else {
      IDirect3DTexture8* texture = nullptr;
      hr = d3d8driver.device->CreateTexture(h.width, h.height, h.levels, 0, format, D3DPOOL_MANAGED, &texture);
      ext->resource = texture;
    }
    if (hr != D3D_OK) {
      ext->resource = nullptr;
      baraster_Destroy(raster);
      return nullptr;
    }
    // The flag is cleared only once the device texture is in the extension.
    raster->flags &= static_cast<uint8_t>(~RASTER_DONTALLOCATE);
    ext->cube = cube ? 1 : 0;
    ext->compressedFormat = h.fourCC;
    // Every DXT format except DXT1 carries alpha.
    ext->alpha = h.fourCC != D3DFMT_DXT1;
  } else {
    const uint32_t format = rgbFormat(h);
    // The bit count must match the format, such as 16 for 565, and uncompressed cubes are not
    // read.
    if (format == 0 || h.bitCount != static_cast<uint32_t>(d3d8raster_FormatDepth(format))) return nullptr;
    if (cube) return nullptr;
    // A format the device would swap for another is decoded instead.
    if ((d3d8raster_ChooseFormat(RASTER_TEXTURE, format) & RASTER_PIXELFORMATMASK) != format) {
      return decodedRaster(stream, h);
    }
    if (!readSurfaces(stream, h, cube, &surfaces)) return nullptr;
    raster = baraster_Create(w, hh, 0, RASTER_TEXTURE | format | mip);
    if (raster == nullptr) return nullptr;
    // The raster must come out at the file's size and format. Its format field holds the format
    // shifted down 8 bits, so it is shifted back before masking.
    if (raster->width != w || raster->height != hh ||
        (static_cast<uint32_t>(raster->format) << 8 & RASTER_PIXELFORMATMASK) != format) {
      baraster_Destroy(raster);
      return nullptr;
    }
  }
  // Both paths load their levels the same way, and a failed load destroys the raster.
  if (!loadLevels(surfaces, raster, h, cube)) {
    baraster_Destroy(raster);
    return nullptr;
  }
  return raster;
}

}  // namespace

Texture* d3d8dxttex_ReadDDSFile(const char* name, const char* path) {
  if (path == nullptr || d3d8driver.device == nullptr) return nullptr;
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, path);
  if (stream == nullptr) return nullptr;
  Raster* raster = readDDS(stream);
  // The stream is closed whether or not the read gave a raster.
  bastream_Close(stream, nullptr);
  if (raster == nullptr) return nullptr;
  Texture* texture = batextur_Create(raster);
  // Without a texture the raster is destroyed here, so it is not left behind.
  if (texture == nullptr) {
    baraster_Destroy(raster);
    return nullptr;
  }
  batextur_SetName(texture, name);
  return texture;
}

Texture* d3d8dxttex_TextureReadDDS(const char* name) {
  if (name == nullptr) return nullptr;
  const std::string file = std::string(name) + ".dds";
  const char* path = baimage_GetPath();
  // With no search path, an empty one, or an absolute name, only the name with ".dds" is tried.
  if (path == nullptr || path[0] == '\0' || osintf_PathIsAbsolute(name)) {
    return d3d8dxttex_ReadDDSFile(name, file.c_str());
  }
  // Folders are split at ';' and joined to the file name with no separator added, so "tex/;art/"
  // tries "tex/name.dds" then "art/name.dds". An empty element tries the bare name, and the first
  // texture found wins.
  for (const char* element = path;;) {
    const char* end = std::strchr(element, ';');
    const std::string folder = end != nullptr ? std::string(element, end) : std::string(element);
    if (Texture* texture = d3d8dxttex_ReadDDSFile(name, (folder + file).c_str())) return texture;
    if (end == nullptr) return nullptr;
    element = end + 1;
  }
}
