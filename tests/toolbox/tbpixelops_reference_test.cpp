// Every copy and fill routine entry against a plain, slow reference written from the rule tables,
// on random odd-sized images, through TBBuffer so that clipping and orientation are covered too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbpixelops.h"

namespace {

// The behaviour a (pixel sizes, flags) pair must show: whether the pair is drawn at all, whether
// zero source pixels are skipped (key), whether the source byte goes through the remap table,
// whether only zero target pixels are written, and whether every other pixel is skipped (checker).
struct Rule {
  bool supported, key, remap, zero, checker;
};

// Mode bits: 1 is key, 2 is remap, 4 is only-where-zero, and 8 is checker. Bit 4 also turns on
// key, so Bits(4) skips zero sources as well as non-zero targets.
Rule Bits(int m) { return Rule{true, (m & 1) != 0 || (m & 4) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0}; }
Rule Unsupported() { return Rule{}; }

bool In(int m, std::initializer_list<int> list) {
  for (int v : list)
    if (v == m) return true;
  return false;
}

// The rule tables, one family at a time.
Rule CopyRule(int key, bool blend, int m) {
  switch (key) {
    case 0x11:
    case 0x12:
    // For 1-byte sources, modes 16..31 act as the lower mode with key added. For example, 18
    // becomes (2 | 1) = 3, which is key plus remap.
    case 0x14: return Bits(m >= 16 ? ((m - 16) | 1) : m);
    case 0x22:
    case 0x44:
      if (key == 0x44 && blend) {
        if (In(m, {0, 28, 29, 30, 31})) return Bits(0);
        if (m == 1) return Bits(1);
        if (In(m, {4, 5, 20, 21})) return Bits(4);
        if (m == 8) return Bits(8);
        if (m == 9) return Bits(9);
        if (In(m, {12, 13})) return Bits(12);
        return Unsupported();
      }
      // Without blending, modes 0..15 that ask for remap draw nothing. Modes 20 and 21 act as 4,
      // and 28..31 as a plain copy.
      if (m < 16) return (m & 2) ? Unsupported() : Bits(m);
      if (In(m, {20, 21})) return Bits(4);
      if (m >= 28) return Bits(0);
      return Unsupported();
    case 0x24:
      if (m == 0) return Bits(0);
      if (In(m, {1, 16, 17})) return Bits(1);
      if (In(m, {4, 5, 20, 21})) return Bits(4);
      if (m == 8) return Bits(8);
      if (In(m, {9, 24, 25})) return Bits(9);
      if (In(m, {12, 13, 28, 29})) return Bits(12);
      return Unsupported();
    // 888 to 888 copies every pixel whatever the mode. 888 to 8888 keeps only the key bit.
    case 0x33: return Bits(0);
    case 0x34: return Bits(m & 1);
    default: return Unsupported();
  }
}

// Pixels are little-endian: byte i is bits 8i..8i+7.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Expands a 16-bit pixel to 8888 with red in the low byte, filling the low bits of each channel
// with ones and leaving 0 as 0. 565 green is read from bits 6..10, so its lowest bit is dropped.
// For example, 555 0x7C00 gives 0xFF0707FF.
uint32_t Expand16(int format, uint32_t v) {
  if (v == 0) return 0;
  uint32_t r, g, b, a = 255;
  if (format == TBPF_555) {
    r = ((v >> 10) & 31) << 3 | 7, g = ((v >> 5) & 31) << 3 | 7, b = (v & 31) << 3 | 7;
  } else if (format == TBPF_565) {
    r = ((v >> 11) & 31) << 3 | 7, g = ((v >> 6) & 31) << 3 | 7, b = (v & 31) << 3 | 7;
  } else {
    r = ((v >> 12) & 15) << 4 | 7, g = ((v >> 8) & 15) << 4 | 7, b = ((v >> 4) & 15) << 4 | 7;
    // Only 4444 carries alpha; the other two formats give 255.
    a = (v & 15) << 4 | 15;
  }
  return r | g << 8 | b << 16 | a << 24;
}

int FormatOf(int bytes, std::mt19937& rng) {
  switch (bytes) {
    case 1: return TBPF_8;
    // A 2-byte source or target picks one of the three 16-bit formats at random.
    case 2: { const int f[] = {TBPF_555, TBPF_565, TBPF_4444}; return f[rng() % 3]; }
    case 3: return TBPF_888;
    default: return TBPF_8888;
  }
}

// Random bytes with many zero pixels, so that keys and only-where-zero both matter.
void Scribble(TBImageRecord& image, std::mt19937& rng) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // `pitch` can exceed width * bytesPerPixel, so rows are addressed through it.
      uint8_t* p = image.pixels + y * image.pitch + x * image.bytesPerPixel;
      const bool zero = rng() % 3 == 0;
      for (int i = 0; i < image.bytesPerPixel; ++i) p[i] = zero ? 0 : static_cast<uint8_t>(rng());
      if (!zero && image.bytesPerPixel == 4 && rng() % 5 == 0) p[3] = 0;  // some fully clear pixels
    }
}

// What one blit must leave in the target, pixel by pixel.
std::vector<uint8_t> Reference(const TBImageRecord& s, const TBBuffer& t, const std::vector<uint8_t>& before, int bx,
                               int by, int orientation, int mode, bool blend, bool& drawn) {
  // Starts from the target's prior bytes, so untouched and skipped pixels keep their values.
  std::vector<uint8_t> out = before;
  const int sb = s.bytesPerPixel, tb = t.image.bytesPerPixel, key = sb * 16 + tb;
  const Rule rule = CopyRule(key, blend, mode);
  // 1-to-2 and 1-to-4 copies look up the source palette; without one, nothing is drawn.
  const bool needsTable = key == 0x12 || key == 0x14;
  drawn = rule.supported && !(needsTable && s.palette == nullptr);
  if (!drawn) return out;
  for (int ty = 0; ty < t.image.height; ++ty) {
    for (int tx = 0; tx < t.image.width; ++tx) {
      // Clips in unflipped source coordinates, then mirrors. Orientation bit 1 flips horizontally
      // and bit 2 flips vertically.
      int sx = tx - bx, sy = ty - by;
      if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
      if (orientation & 1) sx = s.width - 1 - sx;
      if (orientation & 2) sy = s.height - 1 - sy;
      const uint8_t* sp = s.pixels + sy * s.pitch + sx * sb;
      uint8_t* tp = out.data() + ty * t.image.pitch + tx * tb;
      uint32_t sv = ReadPixel(sp, sb);
      const uint32_t tv = ReadPixel(tp, tb);
      // The checker pattern skips target pixels whose x + y is even, before any other rule is
      // applied.
      if (rule.checker && ((tx + ty) & 1) == 0) continue;
      if (key == 0x33) {
        WritePixel(tp, 3, sv);
        continue;
      }
      if (key == 0x34) {
        // Zero sources are skipped only under key. Otherwise the copy forces alpha to 0xFF.
        if (rule.key && sv == 0) continue;
        WritePixel(tp, 4, sv | 0xFF000000u);
        continue;
      }
      // Blends each colour byte. For example, source 200 over target 100 at alpha 128 gives 100 *
      // 127 / 255 + 200 * 128 / 255 = 49 + 100 = 149. Under only-where-zero, the target is 0, so
      // the result is just the source scaled by alpha.
      if (key == 0x44 && blend) {
        const uint32_t a = sv >> 24;
        if (a == 0) continue;
        if (rule.zero && tv != 0) continue;
        uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
          const uint32_t sc = (sv >> (8 * i)) & 255, tc = (tv >> (8 * i)) & 255;
          c[i] = rule.zero ? sc * a / 255 : tc * (255 - a) / 255 + sc * a / 255;
        }
        // The written alpha is 255 under key or only-where-zero, or when any blended colour byte
        // is non-zero; otherwise it is 0.
        const uint32_t alpha = rule.zero || rule.key || (c[0] | c[1] | c[2]) ? 255 : 0;
        WritePixel(tp, 4, c[0] | c[1] << 8 | c[2] << 16 | alpha << 24);
        continue;
      }
      // With an identity byte table, remapping only keeps the low byte.
      if (rule.remap) sv = sv & 0xFF;  // the byte remap table is the identity
      if (rule.key && sv == 0) continue;
      if (rule.zero && tv != 0) continue;
      uint32_t value = sv;
      if (key == 0x12) value = TBColorToPixel(s.palette->colours[sv], t.image.format);
      if (key == 0x14) {
        const TBColor& c = s.palette->colours[sv];
        // Packs the palette entry as red in the low byte and alpha in the top byte.
        value = c.r | c.g << 8 | c.b << 16 | static_cast<uint32_t>(c.a) << 24;
      }
      if (key == 0x24) value = Expand16(s.format, sv);
      WritePixel(tp, tb, value);
    }
  }
  return out;
}

// Maps mode bits 1, 2, 4, 8 and 16 to buffer flags. GetMode must map them back to the same number.
uint32_t FlagsForMode(int mode) {
  uint32_t f = 0;
  if (mode & 1) f |= TBBUF_COLOR_KEY;
  if (mode & 2) f |= TBBUF_REMAP;
  if (mode & 4) f |= TBBUF_ONLY_ZERO;
  if (mode & 8) f |= TBBUF_CHECKER;
  if (mode & 16) f |= TBBUF_MODE16;
  return f;
}

std::vector<uint8_t> Snapshot(const TBBuffer& b) {
  // Covers pitch * height bytes, so writes past the row width into the padding would also show.
  return std::vector<uint8_t>(b.image.pixels, b.image.pixels + b.image.pitch * b.image.height);
}

}  // namespace

TEST(TBPixelOpsReference, EveryCopyEntryMatches) {
  std::mt19937 rng(20261212);
  const int pairs[][2] = {{1, 1}, {1, 2}, {1, 4}, {2, 2}, {2, 4}, {3, 3}, {3, 4}, {4, 4}};
  TBPalette palette;
  for (TBColor& c : palette.colours)
    c = TBColor{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                static_cast<uint8_t>(rng())};
  int compared = 0;
  for (const auto& pair : pairs) {
    // Only 4-byte sources are also tried with blending, which adds one extra pass for the 4-to-4
    // pair. That makes (8 + 1) * 32 * 4 comparisons in all.
    for (int blend = 0; blend < (pair[0] == 4 ? 2 : 1); ++blend) {
      for (int mode = 0; mode < 32; ++mode) {
        for (int orientation = 0; orientation < 4; ++orientation) {
          // Odd sizes: sources are 3..13 by 3..11, and targets are 5..17 by 5..15.
          const int sw = 3 + 2 * static_cast<int>(rng() % 6), sh = 3 + 2 * static_cast<int>(rng() % 5);
          const int tw = 5 + 2 * static_cast<int>(rng() % 7), th = 5 + 2 * static_cast<int>(rng() % 6);
          TBBuffer source(sw, sh, FormatOf(pair[0], rng), true);
          TBBuffer target(tw, th, FormatOf(pair[1], rng), true);
          Scribble(source.image, rng);
          Scribble(target.image, rng);
          TBImageRecord record = source.image;
          // About one 1-byte source in 8 has no palette, to cover the undrawn case for pairs that
          // need one.
          record.palette = pair[0] == 1 && rng() % 8 != 0 ? &palette : nullptr;
          // Clearing every flag first leaves only the flags that the mode and blend ask for.
          target.ClearFlags(0xFFFFFFFF);
          target.SetFlags(FlagsForMode(mode) | (blend ? uint32_t{TBBUF_ALPHA_BLEND} : 0u));
          ASSERT_EQ(target.GetMode(), mode);
          // x runs from 1 - sw, where only the source's last column lands on column 0, up to tw,
          // just past the right edge. That covers clipping on every side and a blit that misses
          // entirely; y works the same way.
          const int x = static_cast<int>(rng() % (tw + sw)) - sw + 1, y = static_cast<int>(rng() % (th + sh)) - sh + 1;
          const std::vector<uint8_t> before = Snapshot(target);
          bool drawn;
          const std::vector<uint8_t> expected =
              Reference(record, target, before, x, y, orientation, mode, blend != 0, drawn);
          target.Blit(&record, x, y, orientation);
          ASSERT_EQ(Snapshot(target), expected) << "key " << std::hex << pair[0] * 16 + pair[1] << std::dec
                                                << " blend " << blend << " mode " << mode << " orientation "
                                                << orientation << " at " << x << "," << y;
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, (8 + 1) * 32 * 4);
}

TEST(TBPixelOpsReference, EveryFillEntryMatches) {
  std::mt19937 rng(7);
  for (int bytes = 1; bytes <= 4; ++bytes) {
    for (int mode = 0; mode < 32; ++mode) {
      const int w = 7 + 2 * static_cast<int>(rng() % 5), h = 5 + 2 * static_cast<int>(rng() % 4);
      TBBuffer b(w, h, FormatOf(bytes, rng), true);
      Scribble(b.image, rng);
      const std::vector<uint8_t> before = Snapshot(b);
      // OR-ing in 1 makes the fill value non-zero.
      const uint32_t value = static_cast<uint32_t>(rng()) | 1;
      const int fx = static_cast<int>(rng() % 3), fy = static_cast<int>(rng() % 3);
      const int fw = 2 + static_cast<int>(rng() % (w - 3)), fh = 2 + static_cast<int>(rng() % (h - 3));
      std::vector<uint8_t> expected = before;
      // 1-byte fills accept modes 0..15 and draw nothing for 16..31. Wider fills accept every
      // mode, and the reference writes them ignoring the mode bits.
      const bool supported = bytes > 1 || mode < 16;
      if (supported) {
        for (int y = fy; y < fy + fh && y < h; ++y)
          for (int x = fx; x < fx + fw && x < w; ++x) {
            uint8_t* p = expected.data() + y * b.image.pitch + x * bytes;
            if (bytes == 1) {
              // For 1-byte fills, checker skips pixels whose x + y is even and only-where-zero
              // skips non-zero bytes.
              if ((mode & 8) && ((x + y) & 1) == 0) continue;
              if ((mode & 4) && *p != 0) continue;
            }
            WritePixel(p, bytes, value);
          }
      }
      uint8_t* first = b.image.pixels + fy * b.image.pitch + fx * bytes;
      const int cw = std::min(fw, w - fx), ch = std::min(fh, h - fy);
      // The last argument is the parity of the first pixel's x + y, which places the checker
      // pattern. The return value says whether the mode was supported.
      EXPECT_EQ(TBFillDispatch(mode, first, bytes, b.image.pitch, cw, ch, value, (fx + fy) & 1), supported);
      ASSERT_EQ(Snapshot(b), expected) << "bytes " << bytes << " mode " << mode;
    }
  }
}
