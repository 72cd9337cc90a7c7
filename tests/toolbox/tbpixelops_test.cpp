/*
 * Checks the pixel routines TBCopyDispatch, TBFillDispatch and TBLineDispatch on small arrays, and
 * TBBuffer's fill and line drawing built on them. Each test builds a tiny target, runs one call
 * and compares the bytes. For copies, the first argument pairs source and target pixel widths in
 * bytes: 0x44 is four into four, 0x14 one into four, 0x34 three into four. Unsupported mode, width
 * or table combinations return false and leave the target untouched. Lines are drawn in both
 * directions and at every width from one to four bytes, and must set the same pixels.
 */
#include "toolbox/tbpixelops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbpalette.h"

namespace {

// Packs four 8-bit parts with red lowest, so Rgba(1, 2, 3, 4) is 0x04030201; a part above 255
// would spill into the next one.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Blends one pixel over a copy of dst in the given mode and returns the result, so each case reads
// as a single expression.
uint32_t Blend1(uint32_t src, uint32_t dst, int mode) {
  uint32_t t = dst;
  // A 1 by 1 four-into-four copy; the EXPECT fails the test if the mode is refused, and t is then
  // returned unchanged.
  EXPECT_TRUE(TBCopyDispatch(0x44, true, mode, reinterpret_cast<uint8_t*>(&t),
                             reinterpret_cast<const uint8_t*>(&src), 1, 1, 0, 0, nullptr, 0, 1));
  return t;
}

}  // namespace

TEST(TBPixelOps, BlendingRows) {
  // The colours fit source weighted by alpha/256 and target by the rest: red 200*128/256 = 100,
  // blue 255*(256-128)/256 = 127.5, kept as 127.
  EXPECT_EQ(Blend1(Rgba(200, 100, 0, 128), Rgba(0, 0, 255, 255), 0), Rgba(100, 50, 127, 255));
  // Opaque black over anything is black with alpha 0; kept as other code may rely on it.
  EXPECT_EQ(Blend1(Rgba(0, 0, 0, 255), Rgba(9, 9, 9, 9), 0), 0u);
  // Mode 1 gives opaque black where mode 0 gives all zero.
  EXPECT_EQ(Blend1(Rgba(0, 0, 0, 255), Rgba(9, 9, 9, 9), 1), Rgba(0, 0, 0, 255));
  EXPECT_EQ(Blend1(Rgba(50, 50, 50, 0), Rgba(9, 9, 9, 9), 0), Rgba(9, 9, 9, 9));  // alpha 0 never writes
  // Red 51 is full red scaled by alpha 51 of 255, with alpha forced to 255. Over a target of 1
  // (next line) mode 4 writes nothing, so it only fills zero target pixels.
  EXPECT_EQ(Blend1(Rgba(255, 0, 0, 51), 0, 4), Rgba(51, 0, 0, 255));
  EXPECT_EQ(Blend1(Rgba(255, 0, 0, 51), 1, 4), 1u);
}

TEST(TBPixelOps, UnsupportedCombinationsDrawNothing) {
  uint16_t t16[4] = {}, s16[4] = {1, 2, 3, 4};
  uint8_t t8[4] = {};
  // Two-into-two bytes in mode 2 is refused before anything is written.
  EXPECT_FALSE(TBCopyDispatch(0x22, false, 2, reinterpret_cast<uint8_t*>(t16), reinterpret_cast<uint8_t*>(s16),
                              4, 1, 0, 0, nullptr, 0, 0));
  EXPECT_EQ(t16[0], 0);
  // The first argument of fills and lines acts as a mode; 16 is refused by both.
  EXPECT_FALSE(TBFillDispatch(16, t8, 1, 4, 4, 1, 7, 0));
  EXPECT_EQ(t8[0], 0);
  EXPECT_FALSE(TBLineDispatch(16, t8, 1, 4, 0, 0, 3, 0, 7, 0));
  EXPECT_EQ(t8[0], 0);
  // A pixel width of 5 bytes is refused.
  EXPECT_FALSE(TBFillDispatch(0, t8, 5, 4, 4, 1, 7, 0));
  // Two-byte source into a one-byte target is refused.
  EXPECT_FALSE(TBCopyDispatch(0x21, false, 0, t8, t8, 1, 1, 0, 0, nullptr, 0, 0));
  EXPECT_FALSE(TBCopyDispatch(0x14, false, 0, t8, t8, 1, 1, 0, 0, nullptr, 0, 0));  // no colour table
}

TEST(TBPixelOps, KeyedEightBitIntoFourBytes) {
  uint32_t colours[256];
  // Each table entry is opaque black plus its own index, so a written pixel shows which index it
  // came from.
  for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i;
  uint8_t src[3] = {0, 5, 6};
  uint32_t t[3] = {9, 9, 9};
  // Mode 17 skips index 0, so t[0] keeps its 9, and maps index 5 through the table.
  ASSERT_TRUE(TBCopyDispatch(0x14, false, 17, reinterpret_cast<uint8_t*>(t), src, 3, 1, 0, 0, colours, 0, 0));
  EXPECT_EQ(t[0], 9u);
  EXPECT_EQ(t[1], 0xFF000005u);
  uint32_t all[2] = {5, 5}, s4[2] = {0, 7};
  // Mode 28 writes raw four-byte values with no key.
  ASSERT_TRUE(TBCopyDispatch(0x44, false, 28, reinterpret_cast<uint8_t*>(all), reinterpret_cast<uint8_t*>(s4), 2,
                             1, 0, 0, nullptr, 0, 0));
  EXPECT_EQ(all[0], 0u);  // mode 28 copies every pixel, 0 included
  EXPECT_EQ(all[1], 7u);
}

TEST(TBPixelOps, CheckerboardFillOnlyForBytes) {
  TBBuffer b8(2, 2, TBPF_8, true), b16(2, 2, TBPF_565, true);
  for (TBBuffer* b : {&b8, &b16}) {
    // Clearing to 0 lets the checker cells the fill skips read back as 0.
    b->Clear(0);
    b->SetFlags(TBBUF_CHECKER | TBBUF_FILLED);
    // 0x0101 has the same two bytes, so the 16-bit checks do not depend on byte order, and an
    // 8-bit target truncates it to 1.
    b->SetPixelValue(0x0101);
    // The 8-bit buffer gets a checker of 0 and 1, starting with a skipped cell at (0, 0); the 565
    // buffer ignores the flag and fills all four pixels.
    b->Fill(TBRect{0, 0, 2, 2});
  }
  EXPECT_EQ(b8.image.pixels[0], 0);
  EXPECT_EQ(b8.image.pixels[1], 1);
  EXPECT_EQ(b8.image.pixels[b8.image.pitch], 1);
  EXPECT_EQ(b8.image.pixels[b8.image.pitch + 1], 0);
  for (int i : {0, 1}) {
    uint16_t top, bottom;
    std::memcpy(&top, b16.image.pixels + 2 * i, 2);
    std::memcpy(&bottom, b16.image.pixels + b16.image.pitch + 2 * i, 2);
    EXPECT_EQ(top, 0x0101);
    EXPECT_EQ(bottom, 0x0101);
  }
}

TEST(TBPixelOps, LinesBothWaysWriteTheSamePixels) {
  // Each case lists every pixel the line must set; the 2,2 to 2,2 case has none, yet the call must
  // still return true.
  struct Case { int x1, y1, x2, y2; std::vector<std::pair<int, int>> pixels; } cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {3, 0, 0, 1, {{3, 0}, {2, 0}, {1, 1}, {0, 1}}},
      {2, 2, 2, 2, {}},
      {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
  };
  for (const Case& c : cases) {
    for (int reversed = 0; reversed < 2; ++reversed) {
      for (int bytes = 1; bytes <= 4; ++bytes) {
        // Pitch 16 holds a row of four pixels at four bytes, and the checks read only the top four
        // rows.
        uint8_t pixels[8 * 4 * 4] = {};
        const int pitch = 16;
        // The reversed run also swaps the mode, 15 against 0, so both modes must give the same
        // pixels.
        const bool drew = reversed ? TBLineDispatch(15, pixels, bytes, pitch, c.x2, c.y2, c.x1, c.y1, 0x030201, 0)
                                   : TBLineDispatch(0, pixels, bytes, pitch, c.x1, c.y1, c.x2, c.y2, 0x030201, 0);
        ASSERT_TRUE(drew);
        int written = 0;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) written += pixels[y * pitch + x * bytes] != 0;
        EXPECT_EQ(written, static_cast<int>(c.pixels.size()));
        for (auto [x, y] : c.pixels) {
          // Colour 0x030201 is stored low byte first: 1, then 2, then 3. A fourth byte is not
          // checked.
          EXPECT_EQ(pixels[y * pitch + x * bytes], 1) << x << "," << y;
          if (bytes >= 2) { EXPECT_EQ(pixels[y * pitch + x * bytes + 1], 2); }
          if (bytes >= 3) { EXPECT_EQ(pixels[y * pitch + x * bytes + 2], 3); }
        }
      }
    }
  }
}

// A 3-byte fill stores the pixel as a line does: red, green, blue for an 888 colour.
TEST(TBPixelOps, ThreeByteFillMatchesThreeByteLine) {
  TBBuffer b(4, 4, TBPF_888, true);
  b.SetColor(TBColor{10, 20, 30, 0});
  // Fills the whole buffer, so every pixel starts as 10, 20, 30.
  b.ClearColor(TBColor{10, 20, 30, 0});
  EXPECT_EQ(b.image.pixels[0], 10);
  EXPECT_EQ(b.image.pixels[1], 20);
  EXPECT_EQ(b.image.pixels[2], 30);
  // The line redraws row 1 in the same colour, so its first byte stays red 10 only if the line
  // stores the bytes in the fill's order; blue first would leave 30.
  b.DrawLine(0, 1, 3, 1);
  EXPECT_EQ(b.image.pixels[b.image.pitch], 10);
}

TEST(TBPixelOps, ThreeToFourSetsAlphaAndKeys) {
  uint8_t src[6] = {0, 0, 0, 1, 2, 3};
  uint32_t t[2] = {0x11111111, 0x11111111};
  // Mode 1 skips the black source pixel 0, 0, 0 and turns 1, 2, 3 into 0xFF030201: first byte
  // lowest, alpha forced to 255.
  ASSERT_TRUE(TBCopyDispatch(0x34, false, 1, reinterpret_cast<uint8_t*>(t), src, 2, 1, 0, 0, nullptr, 0, 0));
  EXPECT_EQ(t[0], 0x11111111u);
  EXPECT_EQ(t[1], 0xFF030201u);
  // Mode 0 writes black too, as opaque 0xFF000000.
  ASSERT_TRUE(TBCopyDispatch(0x34, false, 0, reinterpret_cast<uint8_t*>(t), src, 2, 1, 0, 0, nullptr, 0, 0));
  EXPECT_EQ(t[0], 0xFF000000u);
}
