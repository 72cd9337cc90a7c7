// The glyph renderers: 1-bit masks set pixels, coverage maps blend or write coverage, one loop per
// pixel format.
#include <cmath>
#include <cstring>
#include <limits>

#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"

namespace {

// The pixel access of each format: load and store a pixel and take it apart into 8-bit channels.
struct Rgb {
  uint32_t r, g, b;
};

// Copying the top bits into the low ones maps the largest value to 255: the 5-bit value 31 gives
// 248 | 7 = 255.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
uint32_t Expand4(uint32_t v) { return (v << 4) | v; }

// Red is in the low byte and alpha in the top byte. Join makes the pixel opaque, and WithCoverage
// puts the coverage in the alpha byte.
struct F8888 {
  using Pixel = uint32_t;
  static Rgb Split(uint32_t p) { return {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}; }
  static uint32_t Join(const Rgb& c) { return 0xFF000000u | c.b << 16 | c.g << 8 | c.r; }
  static uint32_t Solid(uint32_t colour) { return colour | 0xFF000000u; }
  static uint32_t WithCoverage(uint32_t colour, uint32_t a) { return (colour & 0x00FFFFFFu) | a << 24; }
  static float ColourAlpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }
};

// Red is in the top nibble and alpha in the low nibble. Join sets the alpha full, and WithCoverage
// fills it from the coverage's top four bits.
struct F4444 {
  using Pixel = uint16_t;
  static Rgb Split(uint32_t p) { return {Expand4((p >> 12) & 0xF), Expand4((p >> 8) & 0xF), Expand4((p >> 4) & 0xF)}; }
  static uint32_t Join(const Rgb& c) { return (c.r & 0xF0) << 8 | (c.g & 0xF0) << 4 | (c.b & 0xF0) | 0x0F; }
  static uint32_t Solid(uint32_t colour) { return colour | 0x0F; }
  static uint32_t WithCoverage(uint32_t colour, uint32_t a) { return (colour & 0xFFF0u) | a >> 4; }
  static float ColourAlpha(uint32_t colour) { return static_cast<float>(colour & 0xF) / 15.0f; }
};

struct F565 {
  using Pixel = uint16_t;
  static Rgb Split(uint32_t p) { return {Expand5((p >> 11) & 0x1F), Expand6((p >> 5) & 0x3F), Expand5(p & 0x1F)}; }
  static uint32_t Join(const Rgb& c) { return (c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3; }
  // There is no alpha channel, so the solid pixel is the colour as given.
  static uint32_t Solid(uint32_t colour) { return colour; }
};

struct F555 {
  using Pixel = uint16_t;
  static Rgb Split(uint32_t p) { return {Expand5((p >> 10) & 0x1F), Expand5((p >> 5) & 0x1F), Expand5(p & 0x1F)}; }
  static uint32_t Join(const Rgb& c) { return (c.r & 0xF8) << 7 | (c.g & 0xF8) << 2 | c.b >> 3 | 0x8000; }
  static uint32_t Solid(uint32_t colour) { return colour; }
};

// Pixels pass through memcpy, so a pixel address need not be aligned to the pixel size.
template <typename P>
P Load(const uint8_t* at) {
  P v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

template <typename P>
void Store(uint8_t* at, uint32_t v) {
  const P p = static_cast<P>(v);
  std::memcpy(at, &p, sizeof p);
}

// 1-bit rows: the set bits of each word are found by counting leading zeros, so runs of empty bits
// cost nothing.
template <typename P>
void Mask(uint8_t* dest, int32_t destSkip, int32_t width, int32_t height, const uint32_t* source, int32_t sourceSkip,
          int32_t bitOffset, uint32_t value) {
  // Bytes from the start of one row to the next: the drawn width plus the skip, counted in pixels.
  const size_t destRow = static_cast<size_t>(width + destSkip) * sizeof(P);
  for (int32_t y = 0; y < height; ++y, dest += destRow, source += sourceSkip) {
    const uint32_t* s = source;
    int32_t bit = bitOffset, x = 0;
    while (x < width) {
      // The bits this word gives are those after the bit offset, but no more than the columns
      // left. With bitOffset 5 and width 40 the first word gives 27 and the next 13.
      const int32_t take = std::min(32 - bit, width - x);
      // The shift drops the skipped columns so bit 31 is column x, and the mask clears bits past
      // the take.
      uint32_t word = *s++ << bit;
      if (take < 32) word &= ~(0xFFFFFFFFu >> take);
      while (word != 0) {
        // The leading-zero count is the column of the highest set bit left. The word is non-zero
        // here, as __builtin_clz needs.
        const int32_t lead = __builtin_clz(word);
        Store<P>(dest + static_cast<size_t>(x + lead) * sizeof(P), value);
        word &= ~(0x80000000u >> lead);
      }
      x += take;
      bit = 0;
    }
  }
}

// colour x a / 255 + old x (255 - a) / 255, rounded; the sum divided by 255 without a division.
uint32_t Mix(uint32_t colour, uint32_t old, uint32_t a) {
  const uint32_t v = colour * a + old * (255 - a) + 128;
  // With colour 255, old 0 and a = 128: v = 32768, and (32768 + 128) >> 8 = 128. With a = 255 the
  // result is 255 for any old value.
  return (v + (v >> 8)) >> 8;
}

// Coverage after the factor: the low byte of round(coverage x factor). A text draws glyph after
// glyph with one factor, so the table of the last factor is kept (game thread only).
const uint8_t* Levels(float factor) {
  // NaN compares unequal to every factor, so the first call always builds the table.
  static float last = std::numeric_limits<float>::quiet_NaN();
  static uint8_t table[256];
  if (factor != last) {
    // With factor 0.5, coverage 255 becomes 128.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(static_cast<int32_t>(std::lround(c * factor)) & 0xFF);
    last = factor;
  }
  return table;
}

template <typename F>
void Blend(uint8_t* dest, int32_t destSkip, int32_t width, int32_t height, const uint8_t* source, int32_t sourceSkip,
           uint32_t colour, float factor) {
  using P = typename F::Pixel;
  const uint8_t* level = Levels(factor);
  const Rgb c = F::Split(colour);
  const uint32_t solid = F::Solid(colour);
  for (int32_t y = 0; y < height; ++y, dest += destSkip * sizeof(P), source += sourceSkip) {
    for (int32_t x = 0; x < width; ++x, dest += sizeof(P)) {
      // Zero coverage leaves the pixel alone. Full coverage writes the solid colour without
      // reading the old pixel.
      const uint32_t a = level[*source++];
      if (a == 0) continue;
      if (a > 254) {
        Store<P>(dest, solid);
        continue;
      }
      // The old pixel is widened, mixed per channel and packed again; Join drops the low bits.
      const Rgb old = F::Split(Load<P>(dest));
      Store<P>(dest, F::Join(Rgb{Mix(c.r, old.r, a), Mix(c.g, old.g, a), Mix(c.b, old.b, a)}));
    }
  }
}

template <typename F>
void Coverage(uint8_t* dest, int32_t destSkip, int32_t width, int32_t height, const uint8_t* source,
              int32_t sourceSkip, uint32_t colour, float factor) {
  using P = typename F::Pixel;
  // Only a negative factor reaches here, so the scale is the buffer alpha times the colour's own
  // alpha. At factor -1 with an 8888 alpha of 0x80, coverage 255 gives 128.
  const uint8_t* level = Levels(-factor * F::ColourAlpha(colour));
  for (int32_t y = 0; y < height; ++y, dest += destSkip * sizeof(P), source += sourceSkip) {
    for (int32_t x = 0; x < width; ++x, dest += sizeof(P)) {
      const uint32_t a = level[*source++];
      if (a == 0) continue;
      // Full coverage keeps the colour's own alpha; partial coverage replaces the alpha with the
      // coverage.
      Store<P>(dest, a > 254 ? colour : F::WithCoverage(colour, a));
    }
  }
}

// Here colour is a palette index. Full coverage writes the index itself. Partial coverage mixes
// the RGB of the palette entries and maps the result back to an index through TBTextPaletteIndex.
void Blend8(uint8_t* dest, int32_t destSkip, int32_t width, int32_t height, const uint8_t* source, int32_t sourceSkip,
            uint32_t colour, float factor, const TBPalette& palette) {
  const uint8_t* level = Levels(factor);
  const TBColor c = palette.colours[colour & 0xFF];
  for (int32_t y = 0; y < height; ++y, dest += destSkip, source += sourceSkip) {
    for (int32_t x = 0; x < width; ++x, ++dest) {
      const uint32_t a = level[*source++];
      if (a == 0) continue;
      if (a > 254) {
        *dest = static_cast<uint8_t>(colour);
        continue;
      }
      const TBColor o = palette.colours[*dest];
      // Each term is divided by 256 rather than 255, so n = 255, old = 0 and a = 128 give 127.
      auto mix = [a](uint32_t n, uint32_t old) { return static_cast<uint8_t>((old * (255 - a) >> 8) + (n * a >> 8)); };
      *dest = TBTextPaletteIndex(palette, mix(c.r, o.r), mix(c.g, o.g), mix(c.b, o.b));
    }
  }
}

}  // namespace

bool TBGlyphRender(int32_t format, bool alpha, uint8_t* dest, int32_t destSkip, int32_t width, int32_t height,
                   const void* source, int32_t sourceSkip, int32_t bitOffset, uint32_t colour, float factor,
                   const TBPalette* palette) {
  // Returns false and draws nothing for a null pointer, an empty box, an unknown format or an
  // 8-bit coverage glyph without a palette. It returns true otherwise.
  if (dest == nullptr || source == nullptr || width <= 0 || height <= 0) return false;
  if (!alpha) {
    // Mask glyphs write the colour value unchanged, and 555, 565 and 4444 share the 16-bit loop.
    auto* words = static_cast<const uint32_t*>(source);
    switch (format) {
      case TBPF_8: Mask<uint8_t>(dest, destSkip, width, height, words, sourceSkip, bitOffset, colour); return true;
      case TBPF_555:
      case TBPF_565:
      case TBPF_4444: Mask<uint16_t>(dest, destSkip, width, height, words, sourceSkip, bitOffset, colour); return true;
      case TBPF_8888:
        // The alpha byte is forced opaque.
        Mask<uint32_t>(dest, destSkip, width, height, words, sourceSkip, bitOffset, colour | 0xFF000000u);
        return true;
      default: return false;
    }
  }
  auto* bytes = static_cast<const uint8_t*>(source);
  const float magnitude = std::fabs(factor);  // 8, 555 and 565 always blend
  switch (format) {
    case TBPF_8:
      if (palette == nullptr) return false;
      Blend8(dest, destSkip, width, height, bytes, sourceSkip, colour, magnitude, *palette);
      return true;
    case TBPF_555: Blend<F555>(dest, destSkip, width, height, bytes, sourceSkip, colour, magnitude); return true;
    case TBPF_565: Blend<F565>(dest, destSkip, width, height, bytes, sourceSkip, colour, magnitude); return true;
    case TBPF_4444:
      // A negative factor writes coverage into the alpha channel; a positive one blends.
      if (factor < 0) Coverage<F4444>(dest, destSkip, width, height, bytes, sourceSkip, colour, factor);
      else Blend<F4444>(dest, destSkip, width, height, bytes, sourceSkip, colour, factor);
      return true;
    case TBPF_8888:
      if (factor < 0) Coverage<F8888>(dest, destSkip, width, height, bytes, sourceSkip, colour, factor);
      else Blend<F8888>(dest, destSkip, width, height, bytes, sourceSkip, colour, factor);
      return true;
    default: return false;
  }
}
