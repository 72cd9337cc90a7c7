/*
 * Checks the driver's DXT1, DXT3 and DXT5 decoders on hand-built 4 x 4 blocks, reading back four
 * bytes a texel in red, green, blue, alpha order. Each test works out its expected values from the
 * block bytes by hand: 5- and 6-bit endpoints widened by a plain shift, thirds and halves
 * truncated, DXT3's nibble alpha, and DXT5's seven- or five-step alpha ramps. One test shows that
 * only whole blocks are written. The last compares the decoders texel for texel with
 * d3d8gl::DecodeDXT, reordering its blue-first output to match.
 */
#include "facet/driver/d3d8/d3d8dxttex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/d3d8.h"

// The stand-in's own processor decoding (platform/d3d8/formats.cpp), BGRA out.
namespace d3d8gl {
// Its arguments put the block data before the output, the reverse of the d3d8dxttex decoders,
// which take width, height, output, then blocks.
void DecodeDXT(D3DFORMAT format, UINT width, UINT height, const BYTE* blocks, BYTE* out);
}

namespace {

using Texel = std::array<int, 4>;

// Reads texel (x, y) from a tightly packed four-byte-per-texel image of the given width, widened
// to ints so failures print numbers.
Texel At(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  const uint8_t* p = &pixels[4 * (y * width + x)];
  return {p[0], p[1], p[2], p[3]};
}

// Colour half: c0, c1 little-endian, then one byte of 2-bit indices per row.
void PutColourBlock(uint8_t* block, uint16_t c0, uint16_t c1, std::array<uint8_t, 4> rows) {
  block[0] = static_cast<uint8_t>(c0);
  block[1] = static_cast<uint8_t>(c0 >> 8);
  block[2] = static_cast<uint8_t>(c1);
  block[3] = static_cast<uint8_t>(c1 >> 8);
  // Within each row byte, the lowest two bits index column 0: 0xE4 gives columns 0 to 3 indices 0,
  // 1, 2, 3.
  for (int i = 0; i < 4; ++i) block[4 + i] = rows[i];
}

// c0 0xF800 is red 31 and c1 0x001F is blue 31, each shifted to 248, and c0 > c1 selects four
// colours: index 2 is red (2*248)/3 = 165 with blue 82, and index 3 is the mirror; 0x1B gives row
// 2 indices 3 2 1 0, and the return of 0 says no pixel is transparent.
TEST(DXTBlocks, FourColourDXT1InterpolatesThirdsWithoutReplicatingLowBits) {
  std::vector<uint8_t> block(8);
  PutColourBlock(block.data(), 0xF800, 0x001F, {0xE4, 0x00, 0x1B, 0xFF});  // row 0: 0 1 2 3, row 2: 3 2 1 0
  std::vector<uint8_t> out(4 * 16, 0xCC);
  EXPECT_EQ(d3d8dxttex_DecodeDXT1(4, 4, out.data(), block.data()), 0);
  EXPECT_EQ(At(out, 4, 0, 0), (Texel{248, 0, 0, 255}));
  EXPECT_EQ(At(out, 4, 1, 0), (Texel{0, 0, 248, 255}));
  EXPECT_EQ(At(out, 4, 2, 0), (Texel{165, 0, 82, 255}));
  EXPECT_EQ(At(out, 4, 3, 0), (Texel{82, 0, 165, 255}));
  EXPECT_EQ(At(out, 4, 0, 2), (Texel{82, 0, 165, 255}));
  EXPECT_EQ(At(out, 4, 3, 3), (Texel{82, 0, 165, 255}));
}

// With c0 0x001F below c1 0xF800, the block has three colours: row 1's 0x02 puts index 2, the
// halfway 124 on red and blue, at column 0, and row 3's 0xC0 puts index 3, transparent black, at
// column 3, so the decoder returns 1.
TEST(DXTBlocks, ThreeColourDXT1HasAHalfwayColourAndTransparentBlack) {
  std::vector<uint8_t> block(8);
  PutColourBlock(block.data(), 0x001F, 0xF800, {0x00, 0x02, 0x00, 0xC0});
  std::vector<uint8_t> out(4 * 16);
  EXPECT_EQ(d3d8dxttex_DecodeDXT1(4, 4, out.data(), block.data()), 1) << "a pixel took index 3";
  EXPECT_EQ(At(out, 4, 0, 1), (Texel{124, 0, 124, 255}));
  EXPECT_EQ(At(out, 4, 3, 3), (Texel{0, 0, 0, 0}));
  EXPECT_EQ(At(out, 4, 0, 0), (Texel{0, 0, 248, 255}));

  PutColourBlock(block.data(), 0x001F, 0xF800, {0x00, 0x02, 0x00, 0x00});
  EXPECT_EQ(d3d8dxttex_DecodeDXT1(4, 4, out.data(), block.data()), 0) << "index 3 unused";
}

TEST(DXTBlocks, DXT3AlphaIsEachNibbleTimesSeventeenAndItsColoursNeverTransparent) {
  std::vector<uint8_t> block(16);
  // Byte i holds pixel 2i's alpha in its low nibble and pixel 2i+1's in its high one, so pixel n
  // has alpha n and decodes to n * 17, with 15 reaching 255.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>((2 * i) | (2 * i + 1) << 4);  // pixel i has alpha i
  PutColourBlock(block.data() + 8, 0x001F, 0xF800, {0xFF, 0xFF, 0xFF, 0xFF});  // c0 < c1 and index 3
  std::vector<uint8_t> out(4 * 16);
  d3d8dxttex_DecodeDXT3(4, 4, out.data(), block.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], i * 17) << i;
  // Index 3 with c0 blue and c1 red gives red (0 + 2*248)/3 = 165, where DXT1's three-colour rule
  // would give black.
  EXPECT_EQ(At(out, 4, 0, 0)[0], (0 + 2 * 248) / 3) << "the four-colour rule";
}

TEST(DXTBlocks, DXT5AlphaInterpolatesSevenOrFiveSteps) {
  struct Case {
    uint8_t a0, a1;
    std::array<int, 8> table;
  };
  // For a0 > a1, step k = 2..7 is ((8-k)*a0 + (k-1)*a1)/7 truncated, e.g. (6*200 + 100)/7 = 185;
  // otherwise k = 2..5 use fifths, as in (4*50 + 150)/5 = 70, and indices 6 and 7 are 0 and 255.
  const Case cases[] = {
      {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
      {50, 150, {50, 150, 70, 90, 110, 130, 0, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(16);
    block[0] = c.a0;
    block[1] = c.a1;
    // Pixels 0-7 take indices 0-7, pixels 8-15 take 7-0; three bits each, lowest first.
    uint32_t low = 0, high = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      low |= i << (3 * i);
      high |= (7 - i) << (3 * i);
    }
    // The 24 index bits for pixels 0-7 go to bytes 2 to 4 and those for pixels 8-15 to bytes 5 to
    // 7, lowest byte first.
    for (int i = 0; i < 3; ++i) {
      block[2 + i] = static_cast<uint8_t>(low >> (8 * i));
      block[5 + i] = static_cast<uint8_t>(high >> (8 * i));
    }
    // Both endpoints 0x07E0 are green 63, which a plain shift widens to 252.
    PutColourBlock(block.data() + 8, 0x07E0, 0x07E0, {0, 0, 0, 0});
    std::vector<uint8_t> out(4 * 16);
    d3d8dxttex_DecodeDXT5(4, 4, out.data(), block.data());
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(out[4 * i + 3], c.table[i]) << int(c.a0) << " pixel " << i;
      EXPECT_EQ(out[4 * (8 + i) + 3], c.table[7 - i]) << int(c.a0) << " pixel " << 8 + i;
    }
    EXPECT_EQ(At(out, 4, 1, 1)[1], 252) << "the colour bytes are kept";
  }
}

// Block 0 is white by four-colour index 0, and block 1 is white by three-colour index 1 (0x55
// gives every pixel index 1); 0xFFFF widens to 248, 252, 248. Column 8, row 4 and all of a 3 x 3
// image keep the 0xCC fill.
TEST(DXTBlocks, OnlyWholeBlocksAreDecoded) {
  std::vector<uint8_t> blocks(8 * 2);
  PutColourBlock(blocks.data(), 0xFFFF, 0x0000, {0, 0, 0, 0});
  PutColourBlock(blocks.data() + 8, 0x0000, 0xFFFF, {0x55, 0x55, 0x55, 0x55});
  std::vector<uint8_t> out(4 * 9 * 5, 0xCC);  // 9 x 5: two blocks across, one down
  d3d8dxttex_DecodeDXT1(9, 5, out.data(), blocks.data());
  EXPECT_EQ(At(out, 9, 3, 3), (Texel{248, 252, 248, 255}));
  EXPECT_EQ(At(out, 9, 4, 0), (Texel{248, 252, 248, 255}));
  EXPECT_EQ(At(out, 9, 8, 0), (Texel{0xCC, 0xCC, 0xCC, 0xCC})) << "the ninth column is no whole block";
  EXPECT_EQ(At(out, 9, 0, 4), (Texel{0xCC, 0xCC, 0xCC, 0xCC})) << "nor the fifth row";
  std::vector<uint8_t> tiny(4 * 3 * 3, 0xCC);
  d3d8dxttex_DecodeDXT1(3, 3, tiny.data(), blocks.data());
  EXPECT_EQ(At(tiny, 3, 0, 0), (Texel{0xCC, 0xCC, 0xCC, 0xCC}));
}

// Endpoints whose replicated low bits are zero (red and blue below 4, green below 16 in their own
// widths) decode alike whether or not the low bits are replicated, so the stand-in agrees texel
// for texel.
TEST(DXTBlocks, HandMadeBlocksDecodeAsTheStandInsProcessorDoes) {
  // c0 = 6627 exceeds c1 = 2178, so block 0 decodes four colours and block 1, with them swapped,
  // three; rows 0xE4, 0x1B, 0x4E and 0xB1 each hold all four indices, so every index appears in
  // every column.
  const uint16_t c0 = 3 << 11 | 15 << 5 | 3, c1 = 1 << 11 | 4 << 5 | 2;
  struct Case {
    D3DFORMAT format;
    int blockBytes;
  };
  for (const Case& c : {Case{D3DFMT_DXT1, 8}, Case{D3DFMT_DXT3, 16}, Case{D3DFMT_DXT5, 16}}) {
    std::vector<uint8_t> blocks(2 * c.blockBytes);
    for (int b = 0; b < 2; ++b) {
      uint8_t* block = blocks.data() + b * c.blockBytes;
      uint8_t* colour = c.blockBytes == 16 ? block + 8 : block;
      // The second block swaps the endpoints: DXT1's three-colour rule.
      PutColourBlock(colour, b == 0 ? c0 : c1, b == 0 ? c1 : c0, {0xE4, 0x1B, 0x4E, 0xB1});
      if (c.blockBytes == 16) {
        // Alpha 230 over 20 in block 0 and 40 under 210 in block 1 cover DXT5's eight- and
        // six-value ramps; DXT3 reads the same bytes as nibbles.
        const uint8_t alpha[8] = {static_cast<uint8_t>(b == 0 ? 230 : 40), static_cast<uint8_t>(b == 0 ? 20 : 210),
                                  0x88, 0xC6, 0xFA, 0x05, 0x39, 0x77};
        for (int i = 0; i < 8; ++i) block[i] = alpha[i];
      }
    }
    std::vector<uint8_t> ours(4 * 8 * 4), theirs(4 * 8 * 4);
    if (c.format == D3DFMT_DXT1) d3d8dxttex_DecodeDXT1(8, 4, ours.data(), blocks.data());
    if (c.format == D3DFMT_DXT3) d3d8dxttex_DecodeDXT3(8, 4, ours.data(), blocks.data());
    if (c.format == D3DFMT_DXT5) d3d8dxttex_DecodeDXT5(8, 4, ours.data(), blocks.data());
    d3d8gl::DecodeDXT(c.format, 8, 4, blocks.data(), theirs.data());
    for (int i = 0; i < 32; ++i) {
      const Texel mine = {ours[4 * i], ours[4 * i + 1], ours[4 * i + 2], ours[4 * i + 3]};
      // d3d8gl writes blue first, so bytes 2, 1, 0, 3 give red, green, blue, alpha.
      const Texel standIn = {theirs[4 * i + 2], theirs[4 * i + 1], theirs[4 * i], theirs[4 * i + 3]};
      EXPECT_EQ(mine, standIn) << c.format << " texel " << i;
    }
  }
}

}  // namespace
