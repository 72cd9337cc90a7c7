/*
 * Checks the pixel-format helpers. It verifies the bytes and 4-byte-aligned row pitch of each
 * format, packing a TBColor into a pixel and unpacking it again, the float versions of both, and
 * the 32-bit lookup tables for 16-bit formats. On unpacking, the low bits of each channel are
 * filled with ones only when the pixel is non-zero. Channels a format lacks, such as alpha outside
 * 8888 and anything in TBPF_8, are left untouched.
 */
#include "toolbox/tbpixel.h"

#include <gtest/gtest.h>

#include "toolbox/tbbuffer.h"

TEST(TBPixel, BytesAndPitchPerFormat) {
  // Rows round up to a multiple of 4 bytes: width 3 takes 3 bytes in TBPF_8 (padded to 4), 6 in
  // 16-bit formats (padded to 8), and 9 in 888 (padded to 12). Unknown formats report 0 bytes and
  // pitch 0.
  struct Case { int32_t format, bytes, pitchOfWidth3; } cases[] = {
      {TBPF_8, 1, 4}, {TBPF_555, 2, 8}, {TBPF_565, 2, 8}, {TBPF_4444, 2, 8}, {TBPF_888, 3, 12}, {TBPF_8888, 4, 12},
      {0, 0, 0}, {1234, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TBPixelFormatBytes(c.format), c.bytes) << c.format;
    TBBuffer b(3, 2, c.format, false);
    EXPECT_EQ(b.image.pitch, c.pitchOfWidth3) << c.format;
    EXPECT_EQ(b.image.bytesPerPixel, c.bytes);
  }
}

TEST(TBPixel, ColorToPixelTable) {
  const TBColor white{255, 255, 255, 0}, black{0, 0, 0, 255}, mixed{0x12, 0x34, 0x56, 0x78};
  // Worked example for 565: red 0x12 keeps its top 5 bits (2), shifted to 2 << 11 = 0x1000. Green
  // 0x34 >> 2 = 13, shifted to 13 << 5 = 0x1A0. Blue 0x56 >> 3 = 10. In the expected values, 555
  // always sets bit 15, 4444 always has alpha nibble F, 8888 always has top byte FF, and TBPF_8
  // answers all ones.
  struct Case { int32_t format; uint32_t white, black, mixed; } cases[] = {
      {TBPF_555, 0xFFFF, 0x8000, 0x8000 | (0x10 << 7) | (0x30 << 2) | (0x56 >> 3)},
      {TBPF_565, 0xFFFF, 0x0000, (0x10 << 8) | (0x34 << 3) | (0x56 >> 3)},
      {TBPF_4444, 0xFFFF, 0x000F, 0x1350 | 0x0F},
      {TBPF_888, 0xFFFFFF, 0, 0x563412},
      {TBPF_8888, 0xFFFFFFFF, 0xFF000000, 0xFF563412},
      {TBPF_8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBColorToPixel(white, c.format), c.white) << c.format;
    EXPECT_EQ(TBColorToPixel(black, c.format), c.black) << c.format;
    EXPECT_EQ(TBColorToPixel(mixed, c.format), c.mixed) << c.format;
  }
}

TEST(TBPixel, PixelToColorFillsLowBitsOnlyForNonZero) {
  TBColor c{9, 9, 9, 9};
  TBPixelToColor(c, TBPF_565, 0);
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 9);  // alpha untouched outside 8888
  // From 0x0001, red 0 becomes 0 << 3 | 7 = 7, green 0 becomes 0 << 2 | 3 = 3, and blue 1 becomes
  // 1 << 3 | 7 = 15.
  TBPixelToColor(c, TBPF_565, 0x0001);
  EXPECT_EQ(c.r, 7);
  EXPECT_EQ(c.g, 3);
  EXPECT_EQ(c.b, 15);
  TBPixelToColor(c, TBPF_8888, 0x80402010);
  EXPECT_EQ(c.r, 0x10);
  EXPECT_EQ(c.g, 0x20);
  EXPECT_EQ(c.b, 0x40);
  EXPECT_EQ(c.a, 0x80);
  // Each 4-bit field becomes nibble << 4 | 0xF, so 0xF gives 0xFF and 0 gives 0x0F.
  TBPixelToColor(c, TBPF_4444, 0xF00F);
  EXPECT_EQ(c.r, 0xFF);
  EXPECT_EQ(c.g, 0x0F);
  EXPECT_EQ(c.b, 0x0F);
  // In 888, red is the low byte and blue the third byte.
  TBPixelToColor(c, TBPF_888, 0x030201);
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.b, 3);
}

// Each row sets every channel of the format to a different value, and its partner the
// complement: a channel taken from the wrong bits, shifted or masked wrongly shows.
TEST(TBPixel, PixelToColorReadsEveryChannelOfEveryFormat) {
  struct Case {
    int32_t format;
    uint32_t value;
    TBColor expected;  // alpha 0x99: left as it was
  } cases[] = {
      {TBPF_555, 0x59A7, {183, 111, 63, 0x99}},    // 22, 13, 7 of 31
      {TBPF_555, 0xA658, {79, 151, 199, 0x99}},    // 9, 18, 24, and bit 15 ignored
      {TBPF_555, 0, {0, 0, 0, 0x99}},
      {TBPF_565, 0x5A6C, {95, 79, 103, 0x99}},     // 11, 19 of 63, 12
      {TBPF_565, 0xA593, {167, 179, 159, 0x99}},   // 20, 44 of 63, 19
      {TBPF_4444, 0x1234, {0x1F, 0x2F, 0x3F, 0x99}},
      {TBPF_4444, 0xEDCB, {0xEF, 0xDF, 0xCF, 0x99}},
      {TBPF_4444, 0, {0, 0, 0, 0x99}},
      {TBPF_888, 0x123456, {0x56, 0x34, 0x12, 0x99}},
      {TBPF_888, 0xFFEDCBA9, {0xA9, 0xCB, 0xED, 0x99}},
      {TBPF_8888, 0x80402010, {0x10, 0x20, 0x40, 0x80}},
      {TBPF_8888, 0x7FBFDFEF, {0xEF, 0xDF, 0xBF, 0x7F}},
      {TBPF_8, 0x12345678, {1, 2, 3, 0x99}},       // nothing written
  };
  // Starting from {1, 2, 3, 0x99} shows which channels a format leaves unwritten.
  for (const Case& c : cases) {
    TBColor got{1, 2, 3, 0x99};
    TBPixelToColor(got, c.format, c.value);
    EXPECT_EQ(got.r, c.expected.r) << c.format << " " << std::hex << c.value;
    EXPECT_EQ(got.g, c.expected.g) << c.format << " " << std::hex << c.value;
    EXPECT_EQ(got.b, c.expected.b) << c.format << " " << std::hex << c.value;
    EXPECT_EQ(got.a, c.expected.a) << c.format << " " << std::hex << c.value;
  }
}

TEST(TBPixel, FloatConversions) {
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(TBColorFloatToPixel(white, TBPF_565), 0xFFFFu);
  float f[4] = {0.5f, 0.5f, 0.5f, 0.25f};
  // From 0xF800, red 31 expands to 255, which is 1.0. Green 0 expands to 3, which is 3/255, and
  // blue 0 expands to 7.
  TBPixelToColorFloat(f, TBPF_565, 0xF800);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[1], 3.0f / 255.0f);
  EXPECT_FLOAT_EQ(f[3], 0.25f);  // 565 does not write alpha: the float keeps its value
  float g[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // TBPF_8 writes no float channel.
  TBPixelToColorFloat(g, TBPF_8, 5);
  EXPECT_FLOAT_EQ(g[0], 0.1f);
}

TEST(TBPixel, Remap32Tables) {
  // Each table is indexed by the 16-bit pixel and gives red in the low byte and alpha in the top
  // byte. A zero pixel stays 0, and the other channels get their low bits filled with 7.
  const uint32_t* t565 = TBGetRemap32(TBPF_565, 0, 255);
  ASSERT_NE(t565, nullptr);
  EXPECT_EQ(t565[0], 0u);
  EXPECT_EQ(t565[0xFFFF], 0xFFFFFFFFu);
  EXPECT_EQ(t565[0x0020], 0xFF070707u);  // the lowest green bit is dropped
  const uint32_t* t555 = TBGetRemap32(TBPF_555, 0, 255);
  ASSERT_NE(t555, nullptr);
  // In 555, 0x7C00 is red 31, which expands to 0xFF. Green and blue are 0, which expand to 0x07.
  EXPECT_EQ(t555[0x7C00], 0xFF0707FFu);
  const uint32_t* t4444 = TBGetRemap32(TBPF_4444, 0, 255);
  ASSERT_NE(t4444, nullptr);
  // 4444 0xF00F: red nibble F gives 0xF7, and alpha nibble F gives 0xFF.
  EXPECT_EQ(t4444[0xF00F], 0xFF0707F7u);
  const uint32_t* half = TBGetRemap32(TBPF_4444, 0, 128);
  ASSERT_NE(half, nullptr);
  // A different alpha argument gives a table separate from the one built for 255.
  EXPECT_NE(half, t4444);
  EXPECT_EQ(half[0xF00F] >> 24, 255u * 128 / 255);
  // Alpha nibble 0 still expands to 15, and scaling by 128 gives 15 * 128 / 255 = 7.
  EXPECT_EQ(half[0xF000] >> 24, 15u * 128 / 255);
  EXPECT_EQ(TBGetRemap32(TBPF_4444, 0, 64)[0xF00F] >> 24, 255u * 64 / 255);  // rebuilt for a new alpha
  // 8888 and TBPF_8 have no table and answer null.
  EXPECT_EQ(TBGetRemap32(TBPF_8888, 0, 255), nullptr);
  EXPECT_EQ(TBGetRemap32(TBPF_8, 0, 255), nullptr);
}

// Every channel goes through the format's bits both ways: a float colour becomes the format's
// pixel, and a pixel read back into floats takes each channel from its own bits.
TEST(TBPixel, FloatConversionsRoundEveryChannelThroughTheFormat) {
  struct Case {
    int32_t format;
    float colour[4];
    uint32_t pixel;
    float back[4];  // the floats after reading `pixel` into {0.5, 0.5, 0.5, 0.5}
  } cases[] = {
      {TBPF_565, {0.0f, 0.0f, 1.0f, 1.0f}, 0x001F, {7.0f / 255, 3.0f / 255, 1.0f, 0.5f}},
      {TBPF_565, {1.0f, 0.0f, 0.0f, 1.0f}, 0xF800, {1.0f, 3.0f / 255, 7.0f / 255, 0.5f}},
      {TBPF_555, {0.25f, 0.5f, 0.75f, 1.0f}, 0x8000 | (7 << 10) | (15 << 5) | 23,
       {63.0f / 255, 127.0f / 255, 191.0f / 255, 0.5f}},
      {TBPF_4444, {0.0f, 0.0f, 1.0f, 1.0f}, 0x00FF, {15.0f / 255, 15.0f / 255, 1.0f, 0.5f}},
      {TBPF_888, {0.0f, 0.0f, 1.0f, 1.0f}, 0xFF0000, {0.0f, 0.0f, 1.0f, 0.5f}},
      {TBPF_8888, {0.25f, 0.5f, 0.75f, 0.25f}, 0xFF000000u | (191u << 16) | (127u << 8) | 63u,
       {63.0f / 255, 127.0f / 255, 191.0f / 255, 1.0f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBColorFloatToPixel(c.colour, c.format), c.pixel)
        << "format " << c.format << ": expected pixel " << std::hex << c.pixel;
    float got[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    TBPixelToColorFloat(got, c.format, c.pixel);
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(got[i], c.back[i]) << "format " << c.format << " channel " << i << " of pixel " << std::hex
                                         << c.pixel;
  }
}
