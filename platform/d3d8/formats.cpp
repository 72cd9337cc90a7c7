// Pixel formats: how each Direct3D format lies in memory, what GL keeps it as, and the processor
// roads for the formats GL cannot read as they are (palettes, and DXT where the driver lacks it).
#include <SDL2/SDL.h>

#include "platform/d3d8/d3d8_internal.h"

namespace d3d8gl {

namespace {

// Our memory layouts are Direct3D's little-endian words; GL reads most of them directly with
// the reversed packed types.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, 1, true, false, false, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {D3DFMT_X8R8G8B8, 4, 1, false, false, false, false, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {D3DFMT_R5G6B5, 2, 1, false, false, false, false, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {D3DFMT_X1R5G5B5, 2, 1, false, false, false, false, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A1R5G5B5, 2, 1, true, false, false, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A4R4G4B4, 2, 1, true, false, false, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {D3DFMT_L8, 1, 1, false, false, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {D3DFMT_P8, 1, 1, true, false, false, true, GL_RGBA8, 0, 0},
    {D3DFMT_DXT1, 8, 4, true, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {D3DFMT_DXT2, 16, 4, true, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {D3DFMT_DXT3, 16, 4, true, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {D3DFMT_DXT4, 16, 4, true, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {D3DFMT_DXT5, 16, 4, true, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {D3DFMT_D16, 2, 1, false, true, false, false, GL_DEPTH_COMPONENT16, 0, 0},
    {D3DFMT_D16_LOCKABLE, 2, 1, false, true, false, false, GL_DEPTH_COMPONENT16, 0, 0},
    {D3DFMT_D15S1, 2, 1, false, true, true, false, GL_DEPTH24_STENCIL8, 0, 0},
    {D3DFMT_D24S8, 4, 1, false, true, true, false, GL_DEPTH24_STENCIL8, 0, 0},
    {D3DFMT_D24X8, 4, 1, false, true, false, false, GL_DEPTH_COMPONENT24, 0, 0},
    {D3DFMT_D24X4S4, 4, 1, false, true, true, false, GL_DEPTH24_STENCIL8, 0, 0},
    {D3DFMT_D32, 4, 1, false, true, false, false, GL_DEPTH_COMPONENT32, 0, 0},
};

// When set, GLTakesDXT answers false on every call, so DXT data goes through DecodeDXT instead of
// compressed GL uploads; D3D8ForceProcessorDXT sets it.
bool g_forceProcessorDXT = false;

// Channels are held as int in 0..255, so sums such as 2 * r0 + r1 during interpolation cannot
// overflow a byte.
struct Colour {
  int r, g, b, a;
};

// Each 5- or 6-bit field is widened to 8 bits by copying its high bits into the new low bits, so
// full scale stays full scale: r = 31 gives (31 << 3) | (31 >> 2) = 248 | 7 = 255, and 0 stays 0.
// Alpha is always opaque.
Colour From565(uint16_t c) {
  int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
}

// Bytes 0-3 hold two little-endian 565 endpoints, from which a four-entry palette is built; bytes
// 4-7 hold 2-bit palette indices, one byte for each row of four texels.
void DecodeColourBlock(const BYTE* block, bool dxt1, Colour out[16]) {
  uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  Colour p[4];
  p[0] = From565(c0);
  p[1] = From565(c1);
  // Four-colour mode applies to every non-DXT1 colour block and to DXT1 only when c0 > c1;
  // otherwise DXT1 gets the midpoint plus an entry with alpha 0 for transparent texels.
  if (c0 > c1 || !dxt1) {
    p[2] = {(2 * p[0].r + p[1].r) / 3, (2 * p[0].g + p[1].g) / 3, (2 * p[0].b + p[1].b) / 3, 255};
    p[3] = {(p[0].r + 2 * p[1].r) / 3, (p[0].g + 2 * p[1].g) / 3, (p[0].b + 2 * p[1].b) / 3, 255};
  } else {
    p[2] = {(p[0].r + p[1].r) / 2, (p[0].g + p[1].g) / 2, (p[0].b + p[1].b) / 2, 255};
    p[3] = {0, 0, 0, 0};
  }
  // Texel i reads byte 4 + i / 4 at bit (i % 4) * 2: for i = 6 that is byte 5, bits 4-5.
  for (int i = 0; i < 16; ++i) out[i] = p[(block[4 + i / 4] >> ((i % 4) * 2)) & 3];
}

// Four alpha bits per texel, low nibble first, so byte 0 covers texels 0 and 1. Multiplying by 17
// maps 15 to 255. Only .a is written, so the colour block must be decoded before this runs.
void DecodeExplicitAlpha(const BYTE* block, Colour out[16]) {
  for (int i = 0; i < 16; ++i) {
    int nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
    out[i].a = nibble * 17;
  }
}

// With a0 > a1, six values are interpolated between the endpoints; otherwise four are, plus fixed
// 0 and 255. Example: a0 = 200, a1 = 100 gives a[2] = (6 * 200 + 100) / 7 = 185. Only .a is
// written, as for explicit alpha.
void DecodeInterpolatedAlpha(const BYTE* block, Colour out[16]) {
  int a[8];
  a[0] = block[0];
  a[1] = block[1];
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // The six index bytes form one 48-bit little-endian number, so texel i's 3-bit index is bits
  // 3i..3i+2 and may straddle a byte boundary.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i].a = a[(bits >> (3 * i)) & 7];
}

}  // namespace

// Linear scan of kFormats. Any format not listed gives nullptr, which callers treat as
// unsupported.
const FormatInfo* FindFormat(D3DFORMAT format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return &info;
  return nullptr;
}

// In kFormats only the DXT1-5 rows have a block size of 4.
bool IsDXT(D3DFORMAT format) {
  const FormatInfo* info = FindFormat(format);
  return info != nullptr && info->blockSize == 4;
}

// Bytes in one row of blocks, with width rounded up to whole blocks and never below one block:
// DXT1 at width 6 gives (6 + 3) / 4 = 2 blocks, so 16 bytes; width 0 still gives one block. An
// unknown format gives 0.
UINT FormatPitch(D3DFORMAT format, UINT width) {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr) return 0;
  UINT blocks = (width + info->blockSize - 1) / info->blockSize;
  return (blocks ? blocks : 1) * info->blockBytes;
}

// Rows of blocks, rounded up the same way: DXT5 at height 2 gives one row, and height 0 gives one
// row too.
UINT FormatRows(D3DFORMAT format, UINT height) {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr) return 0;
  UINT rows = (height + info->blockSize - 1) / info->blockSize;
  return rows ? rows : 1;
}

// An unknown format gives 0, because both factors are 0.
UINT FormatBytes(D3DFORMAT format, UINT width, UINT height) {
  return FormatPitch(format, width) * FormatRows(format, height);
}

// The extension query runs once and its answer is cached in known (-1 means not asked yet). The
// force flag is checked ahead of the cache, so setting it takes effect on the next call.
bool GLTakesDXT() {
  if (g_forceProcessorDXT) return false;
  static int known = -1;
  if (known < 0) known = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") ? 1 : 0;
  return known == 1;
}

// Writes four bytes per index in B, G, R, A order to match a GL_BGRA / GL_UNSIGNED_BYTE upload.
// Alpha comes from peFlags when paletteAlpha is set and is opaque otherwise. Because each index is
// a byte, the palette is read at entries 0..255.
void ExpandPalette(const BYTE* indices, size_t count, const PALETTEENTRY* palette, bool paletteAlpha, BYTE* out) {
  for (size_t i = 0; i < count; ++i) {
    const PALETTEENTRY& e = palette[indices[i]];
    out[4 * i + 0] = e.peBlue;
    out[4 * i + 1] = e.peGreen;
    out[4 * i + 2] = e.peRed;
    out[4 * i + 3] = paletteAlpha ? e.peFlags : 0xFF;
  }
}

// Blocks are read row-major with blocksWide blocks to a row and no padding, so the input must be
// tightly packed. The output is width * height BGRA pixels, also tightly packed.
void DecodeDXT(D3DFORMAT format, UINT width, UINT height, const BYTE* blocks, BYTE* out) {
  UINT blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
  UINT blockBytes = format == D3DFMT_DXT1 ? 8 : 16;
  for (UINT by = 0; by < blocksHigh; ++by) {
    for (UINT bx = 0; bx < blocksWide; ++bx) {
      const BYTE* block = blocks + (by * blocksWide + bx) * blockBytes;
      Colour px[16];
      if (format == D3DFMT_DXT1) {
        DecodeColourBlock(block, true, px);
      } else {
        // DXT2-5 keep alpha in the first 8 bytes and colour in the last 8. DXT2 shares DXT3's
        // explicit-alpha path, and DXT4 shares DXT5's interpolated one. Colour is decoded first
        // because the alpha decoders overwrite only .a.
        DecodeColourBlock(block + 8, false, px);
        if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
          DecodeExplicitAlpha(block, px);
        else
          DecodeInterpolatedAlpha(block, px);
      }
      for (UINT i = 0; i < 16; ++i) {
        UINT x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Blocks on the right or bottom edge of an image whose size is not a multiple of 4 have
        // texels outside it; those texels are dropped.
        if (x >= width || y >= height) continue;
        BYTE* p = out + (static_cast<size_t>(y) * width + x) * 4;
        p[0] = static_cast<BYTE>(px[i].b);
        p[1] = static_cast<BYTE>(px[i].g);
        p[2] = static_cast<BYTE>(px[i].r);
        p[3] = static_cast<BYTE>(px[i].a);
      }
    }
  }
}

// Reads one little-endian pixel and returns it as a D3DCOLOR in ARGB. Formats not handled here,
// such as P8, DXT and depth formats, give 0.
DWORD PixelToARGB(D3DFORMAT format, const BYTE* src) {
  // Bit replication: for 5 bits this is (v << 3) | (v >> 2), so 31 gives 255 and 16 gives 128 | 4
  // = 132.
  auto expand = [](DWORD v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0)); };
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return src[0] | (src[1] << 8) | (src[2] << 16) | (static_cast<DWORD>(src[3]) << 24);
    case D3DFMT_X8R8G8B8:
      return src[0] | (src[1] << 8) | (src[2] << 16) | 0xFF000000u;
    case D3DFMT_R5G6B5: {
      DWORD v = src[0] | (src[1] << 8);
      Colour c = From565(static_cast<uint16_t>(v));
      return D3DCOLOR_ARGB(255, c.r, c.g, c.b);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      DWORD v = src[0] | (src[1] << 8);
      // X1R5G5B5 is always opaque; A1R5G5B5 takes full or zero alpha from its top bit.
      DWORD a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
      return D3DCOLOR_ARGB(a, expand((v >> 10) & 31, 5), expand((v >> 5) & 31, 5), expand(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4: {
      DWORD v = src[0] | (src[1] << 8);
      // Each 4-bit field times 17 spreads 0..15 evenly over 0..255.
      return D3DCOLOR_ARGB(((v >> 12) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
    }
    case D3DFMT_L8:
      return D3DCOLOR_ARGB(255, src[0], src[0], src[0]);
    default:
      return 0;
  }
}

}  // namespace d3d8gl

// Lies outside the namespace so that code outside the library can switch processor decoding on or
// off.
void D3D8ForceProcessorDXT(bool force) { d3d8gl::g_forceProcessorDXT = force; }
