/*
 * Converts colours between TBColor bytes and the packed pixel values of each format code. Float
 * wrappers convert through TBColor. Lookup tables of 65,536 entries, built on first use, turn a
 * 16-bit pixel into an 8888 value. The tables live in a file-local array indexed by kind, are
 * allocated once and never freed, and the single alpha-scaled 4444 table is rebuilt in place
 * whenever a different alpha is requested.
 */
#include "toolbox/tbpixel.h"

#include <cstdlib>

#include "toolbox/tbassert.h"

// TBPF_8 counts as one byte even though TBColorToPixel has no value for it.
int32_t TBPixelFormatBytes(int32_t format) {
  switch (format) {
    case TBPF_8: return 1;
    case TBPF_555:
    case TBPF_565:
    case TBPF_4444: return 2;
    case TBPF_888: return 3;
    case TBPF_8888: return 4;
    default: return 0;
  }
}

uint32_t TBColorToPixel(const TBColor& c, int32_t format) {
  const uint32_t r = c.r, g = c.g, b = c.b;
  switch (format) {
    // Each channel keeps its top bits: white in 565 is 0xF800 | 0x07E0 | 0x1F = 0xFFFF. 555 also
    // sets the top bit, and 4444 fills the alpha nibble with 0xF.
    case TBPF_555: return ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3) | 0x8000;
    case TBPF_565: return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    // Red goes in the low byte, so on a little-endian machine the bytes read r, g, b, as in a
    // TBColor.
    case TBPF_888: return (b << 16) | (g << 8) | r;
    case TBPF_4444: return ((r & 0xF0) << 8) | ((g & 0xF0) << 4) | (b & 0xF0) | 0x0F;
    case TBPF_8888: return 0xFF000000u | (b << 16) | (g << 8) | r;
    default: return 0xFFFFFFFFu;
  }
}

void TBPixelToColor(TBColor& c, int32_t format, uint32_t v) {
  // Low bits are filled with ones only for non-zero values. In 565, 0xFFFF becomes 255, 255, 255
  // (31 << 3 | 7 and 63 << 2 | 3), while 0 stays 0, 0, 0. Alpha is written only for 8888, and an
  // unknown format leaves the colour as it was.
  const uint32_t fill3 = v != 0 ? 7 : 0, fill2 = v != 0 ? 3 : 0, fill4 = v != 0 ? 15 : 0;
  switch (format) {
    case TBPF_555:
      c.r = static_cast<uint8_t>((((v >> 10) & 31) << 3) | fill3);
      c.g = static_cast<uint8_t>((((v >> 5) & 31) << 3) | fill3);
      c.b = static_cast<uint8_t>(((v & 31) << 3) | fill3);
      break;
    case TBPF_565:
      c.r = static_cast<uint8_t>((((v >> 11) & 31) << 3) | fill3);
      c.g = static_cast<uint8_t>((((v >> 5) & 63) << 2) | fill2);
      c.b = static_cast<uint8_t>(((v & 31) << 3) | fill3);
      break;
    case TBPF_888:
      c.r = static_cast<uint8_t>(v);
      c.g = static_cast<uint8_t>(v >> 8);
      c.b = static_cast<uint8_t>(v >> 16);
      break;
    case TBPF_4444:
      c.r = static_cast<uint8_t>((((v >> 12) & 15) << 4) | fill4);
      c.g = static_cast<uint8_t>((((v >> 8) & 15) << 4) | fill4);
      c.b = static_cast<uint8_t>((((v >> 4) & 15) << 4) | fill4);
      break;
    case TBPF_8888:
      c.r = static_cast<uint8_t>(v);
      c.g = static_cast<uint8_t>(v >> 8);
      c.b = static_cast<uint8_t>(v >> 16);
      c.a = static_cast<uint8_t>(v >> 24);
      break;
    default: break;
  }
}

namespace {

// Truncates: 0.5 gives 127 and 1.0 gives 255.
uint8_t FloatToByte(float f) { return static_cast<uint8_t>(static_cast<int>(f * 255.0f)); }

TBColor FloatsToColor(const float f[4]) {
  return TBColor{FloatToByte(f[0]), FloatToByte(f[1]), FloatToByte(f[2]), FloatToByte(f[3])};
}

}  // namespace

uint32_t TBColorFloatToPixel(const float colour[4], int32_t format) {
  return TBColorToPixel(FloatsToColor(colour), format);
}

void TBPixelToColorFloat(float colour[4], int32_t format, uint32_t value) {
  if (format == TBPF_8 || TBPixelFormatBytes(format) == 0) return;  // nothing is written
  TBColor c = FloatsToColor(colour);
  TBPixelToColor(c, format, value);
  colour[0] = c.r * (1.0f / 255.0f);
  colour[1] = c.g * (1.0f / 255.0f);
  colour[2] = c.b * (1.0f / 255.0f);
  // colour[3] is left untouched for formats without a written alpha, 4444 included.
  if (format == TBPF_8888) colour[3] = c.a * (1.0f / 255.0f);
}

namespace {

enum { kRemap555, kRemap565, kRemap4444, kRemap4444Alpha, kRemapCount };

// One table per kind, allocated on first request and kept for the program's life; only the
// alpha-scaled 4444 slot is ever rebuilt.
uint32_t* g_remap[kRemapCount];
int g_remapAlpha = 255;  // the alpha the scaled 4444 table was last built for

// Red goes in the low byte, the same order TBColorToPixel gives for 8888.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (b << 16) | (g << 8) | r; }

void BuildRemap(uint32_t* table, int which, uint32_t alpha) {
  // Entry 0 stays transparent black. Every other 555 and 565 entry is opaque, with its low bits
  // filled with 7.
  table[0] = 0;
  for (uint32_t v = 1; v < 65536; ++v) {
    switch (which) {
      case kRemap555:
        table[v] = Pack(((v >> 10) & 31) << 3 | 7, ((v >> 5) & 31) << 3 | 7, (v & 31) << 3 | 7, 255);
        break;
      case kRemap565:
        table[v] = Pack(((v >> 11) & 31) << 3 | 7, ((v >> 6) & 31) << 3 | 7, (v & 31) << 3 | 7, 255);
        break;
      default: {
        // The alpha nibble is widened by or-ing 15: nibble 8 gives 0x8F = 143. The table scaled
        // for alpha 128 then holds 143 * 128 / 255 = 71.
        const uint32_t a = ((v & 15) << 4) | 15;
        table[v] = Pack(((v >> 12) & 15) << 4 | 7, ((v >> 8) & 15) << 4 | 7, ((v >> 4) & 15) << 4 | 7,
                        which == kRemap4444 ? a : a * alpha / 255);
        break;
      }
    }
  }
}

}  // namespace

// The second argument is ignored.
const uint32_t* TBGetRemap32(int32_t format, int32_t, uint8_t alpha) {
  int which;
  switch (format) {
    case TBPF_555: which = kRemap555; break;
    case TBPF_565: which = kRemap565; break;
    // Every alpha below 255 shares one scaled table, so a pointer handed out earlier sees new
    // values after a request with another alpha. Alternating alphas rebuild all 65,536 entries
    // each time.
    case TBPF_4444: which = alpha == 255 ? kRemap4444 : kRemap4444Alpha; break;
    default: return nullptr;
  }
  uint32_t*& table = g_remap[which];
  const bool fresh = table == nullptr;
  if (fresh) {
    table = static_cast<uint32_t*>(std::malloc(65536 * sizeof(uint32_t)));
    // A failed allocation returns null and leaves the slot empty, so a later call tries again.
    if (TBAssert(table == nullptr, "TBGetRemap32() allocation failed!")) return nullptr;
  }
  if (which == kRemap4444Alpha) {
    // g_remapAlpha tracks only the scaled slot; the fixed tables are built once, when fresh.
    if (fresh || alpha != g_remapAlpha) {
      BuildRemap(table, which, alpha);
      g_remapAlpha = alpha;
    }
  } else if (fresh) {
    BuildRemap(table, which, 255);
  }
  return table;
}
