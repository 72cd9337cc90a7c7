// DXT block decoders and the ".dds" reader.
#include "facet/driver/d3d8/d3d8dxttex.h"

#include <cstring>

#include "facet/driver/d3d8/d3d8raster.h"

namespace {

uint16_t word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Endpoints expand without replicating their low bits.
void expand565(uint16_t c, uint32_t* rgb) {
  rgb[0] = (c >> 8) & 0xF8;
  rgb[1] = (c >> 3) & 0xFC;
  rgb[2] = (c << 3) & 0xFF;
}

// The colour half of a block into the pixels of one block; returns whether the transparent
// colour was used. `threeColour` allows the DXT1 rule when c0 <= c1.
bool decodeColourBlock(uint8_t* out, int32_t pitch, const uint8_t* block, bool threeColour) {
  const uint16_t c0 = word16(block), c1 = word16(block + 2);
  uint32_t colours[4][4];
  expand565(c0, colours[0]);
  expand565(c1, colours[1]);
  colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
  const bool fourColour = c0 > c1 || !threeColour;
  for (int c = 0; c < 3; ++c) {
    if (fourColour) {
      colours[2][c] = (2 * colours[0][c] + colours[1][c]) / 3;
      colours[3][c] = (colours[0][c] + 2 * colours[1][c]) / 3;
    } else {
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
    transparent |= decodeColourBlock(out, width, block, true);
  });
  return transparent ? 1 : 0;
}

void d3d8dxttex_DecodeDXT3(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source) {
  forBlocks(width, height, destination, source, 16, [&](uint8_t* out, const uint8_t* block) {
    decodeColourBlock(out, width, block + 8, false);
    for (int i = 0; i < 16; ++i) {
      const int value = (block[i / 2] >> (4 * (i & 1))) & 0xF;
      out[4 * ((i / 4) * width + i % 4) + 3] = static_cast<uint8_t>(value * 17);
    }
  });
}

void d3d8dxttex_DecodeDXT5(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source) {
  forBlocks(width, height, destination, source, 16, [&](uint8_t* out, const uint8_t* block) {
    decodeColourBlock(out, width, block + 8, false);
    d3d8dxttex_DecodeAlphaBlock(out, block, width, 0x00FFFFFF);
  });
}

void d3d8dxttex_DecodeAlphaBlock(uint8_t* destination, const uint8_t* block, int32_t pitch, uint32_t kept) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t table[8] = {a0, a1};
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
  for (int group = 0; group < 2; ++group) {
    const uint8_t* bytes = block + 2 + 3 * group;
    const uint32_t bits = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    for (int i = 0; i < 8; ++i) {
      const int pixel = group * 8 + i;
      uint8_t* p = destination + 4 * ((pixel / 4) * pitch + pixel % 4);
      uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      value = (value & kept) | (table[(bits >> (3 * i)) & 7] << 24 & ~kept);
      for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(value >> (8 * c));
    }
  }
}

int32_t d3d8dxttex_RasterIsCompressed(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return ext != nullptr && ext->compressedFormat != 0 ? 1 : 0;
}
