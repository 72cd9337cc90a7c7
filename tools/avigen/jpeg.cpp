#include "tools/avigen/jpeg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "toolbox/tbdetmath.h"

namespace {

// Natural index of each coefficient in zig-zag order.
constexpr std::array<uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example tables of the JPEG standard, in natural order.
constexpr std::array<uint8_t, 64> kLumaQuant = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<uint8_t, 64> kChromaQuant = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Huffman table as the file carries it: code counts per length 1..16, then the symbols.
struct HuffmanSpec {
  std::array<uint8_t, 16> counts;
  std::vector<uint8_t> symbols;
};

const HuffmanSpec kLumaDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kChromaDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanSpec kLumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
     0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
     0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanSpec kChromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
     0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
     0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
     0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
     0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Code and length of every symbol, made canonically from the counts.
struct HuffmanCodes {
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};
};

HuffmanCodes MakeCodes(const HuffmanSpec& spec) {
  HuffmanCodes codes;
  uint16_t code = 0;
  size_t k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < spec.counts[len - 1]; ++i, ++k) {
      codes.code[spec.symbols[k]] = code++;
      codes.length[spec.symbols[k]] = static_cast<uint8_t>(len);
    }
    code = static_cast<uint16_t>(code << 1);
  }
  return codes;
}

std::array<uint8_t, 64> ScaleTable(const std::array<uint8_t, 64>& base, int quality) {
  quality = std::clamp(quality, 1, 100);
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::array<uint8_t, 64> out{};
  for (int i = 0; i < 64; ++i) out[i] = static_cast<uint8_t>(std::clamp((base[i] * scale + 50) / 100, 1, 255));
  return out;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((bits >> i) & 1));
      if (++used_ == 8) Emit();
    }
  }
  // Pads the last byte with one bits, as the format asks.
  void Flush() {
    while (used_ != 0) Put(1, 1);
  }

 private:
  void Emit() {
    out_.push_back(acc_);
    if (acc_ == 0xFF) out_.push_back(0x00);  // a data byte 0xFF is followed by a stuffed zero
    acc_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  int used_ = 0;
};

// Bits needed for the magnitude of v, and v's bits in the format's one's-complement form.
int Category(int v) {
  int magnitude = v < 0 ? -v : v, n = 0;
  while (magnitude != 0) {
    magnitude >>= 1;
    ++n;
  }
  return n;
}
uint32_t ValueBits(int v, int category) { return static_cast<uint32_t>(v < 0 ? v + (1 << category) - 1 : v); }

// Whether each row of the block holds one value (a picture that changes only downwards there).
bool RowsAreFlat(const float block[64]) {
  for (int y = 0; y < 8; ++y)
    for (int x = 1; x < 8; ++x)
      if (block[y * 8 + x] != block[y * 8]) return false;
  return true;
}

// The forward transform of one block of level-shifted samples, quantised, in zig-zag order.
void TransformBlock(const float block[64], const std::array<uint8_t, 64>& quant, int out[64]) {
  static const auto position = [] {  // zig-zag position of each natural index
    std::array<uint8_t, 64> p{};
    for (int k = 0; k < 64; ++k) p[kZigZag[k]] = static_cast<uint8_t>(k);
    return p;
  }();
  static const auto cosineTable = [] {
    std::array<float, 64> c{};
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < 8; ++u) c[x * 8 + u] = static_cast<float>(detmath::CosTurns((2 * x + 1) * u / 32.0));
    return c;
  }();
  const float* cosines = cosineTable.data();
  // A block of flat rows has only its first column of coefficients: in the others the cosines
  // cancel to rounding noise, thousands of times under half the finest quantiser step, so they
  // are 0 without being worked out (the bytes are the same either way; large flat pictures
  // encode several times faster).
  const int columns = RowsAreFlat(block) ? 1 : 8;
  // Each sum adds its terms in index order; the sums of a row (or a column) run side by side.
  float rows[64] = {};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int u = 0; u < columns; ++u) rows[y * 8 + u] += block[y * 8 + x] * cosines[x * 8 + u];
  float sums[64] = {};
  for (int v = 0; v < 8; ++v)
    for (int y = 0; y < 8; ++y)
      for (int u = 0; u < columns; ++u) sums[v * 8 + u] += rows[y * 8 + u] * cosines[y * 8 + v];
  std::fill(out, out + 64, 0);
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < columns; ++u) {
      const float s = sums[v * 8 + u];
      const float cu = u == 0 ? static_cast<float>(M_SQRT1_2) : 1.0f;
      const float cv = v == 0 ? static_cast<float>(M_SQRT1_2) : 1.0f;
      const float coefficient = 0.25f * cu * cv * s;
      const int natural = v * 8 + u;
      const int q = quant[natural];
      out[position[natural]] = static_cast<int>(std::lround(coefficient / q));
    }
}

void EncodeBlock(BitWriter& bits, const int zz[64], int& previousDc, const HuffmanCodes& dc, const HuffmanCodes& ac) {
  const int diff = zz[0] - previousDc;
  previousDc = zz[0];
  const int dcCategory = Category(diff);
  bits.Put(dc.code[dcCategory], dc.length[dcCategory]);
  if (dcCategory != 0) bits.Put(ValueBits(diff, dcCategory), dcCategory);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    if (zz[k] == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      bits.Put(ac.code[0xF0], ac.length[0xF0]);
      run -= 16;
    }
    const int category = Category(zz[k]);
    const int symbol = (run << 4) | category;
    bits.Put(ac.code[symbol], ac.length[symbol]);
    bits.Put(ValueBits(zz[k], category), category);
    run = 0;
  }
  if (run > 0) bits.Put(ac.code[0x00], ac.length[0x00]);
}

void PutU16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void PutHuffman(std::vector<uint8_t>& out, int tableClassAndId, const HuffmanSpec& spec) {
  out.push_back(0xFF);
  out.push_back(0xC4);
  PutU16(out, static_cast<int>(2 + 1 + 16 + spec.symbols.size()));
  out.push_back(static_cast<uint8_t>(tableClassAndId));
  out.insert(out.end(), spec.counts.begin(), spec.counts.end());
  out.insert(out.end(), spec.symbols.begin(), spec.symbols.end());
}

}  // namespace

bool AvigenEncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                      std::vector<uint8_t>& jpeg) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      rgb.size() < static_cast<size_t>(width) * height * 3)
    return false;
  const std::array<uint8_t, 64> quant[2] = {ScaleTable(kLumaQuant, quality), ScaleTable(kChromaQuant, quality)};
  static const HuffmanCodes lumaDc = MakeCodes(kLumaDc), lumaAc = MakeCodes(kLumaAc);
  static const HuffmanCodes chromaDc = MakeCodes(kChromaDc), chromaAc = MakeCodes(kChromaAc);

  jpeg.assign({0xFF, 0xD8});     // start of image
  for (int t = 0; t < 2; ++t) {  // quantisation tables, zig-zag order
    jpeg.insert(jpeg.end(), {0xFF, 0xDB});
    PutU16(jpeg, 2 + 1 + 64);
    jpeg.push_back(static_cast<uint8_t>(t));
    for (int k = 0; k < 64; ++k) jpeg.push_back(quant[t][kZigZag[k]]);
  }
  jpeg.insert(jpeg.end(), {0xFF, 0xC0});  // baseline frame: three components, no subsampling
  PutU16(jpeg, 8 + 3 * 3);
  jpeg.push_back(8);
  PutU16(jpeg, height);
  PutU16(jpeg, width);
  jpeg.push_back(3);
  jpeg.insert(jpeg.end(), {1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  PutHuffman(jpeg, 0x00, kLumaDc);
  PutHuffman(jpeg, 0x10, kLumaAc);
  PutHuffman(jpeg, 0x01, kChromaDc);
  PutHuffman(jpeg, 0x11, kChromaAc);
  jpeg.insert(jpeg.end(), {0xFF, 0xDA});  // scan: all three components, full spectrum
  PutU16(jpeg, 6 + 2 * 3);
  jpeg.push_back(3);
  jpeg.insert(jpeg.end(), {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

  BitWriter bits(jpeg);
  int previousDc[3] = {0, 0, 0};
  for (int by = 0; by < height; by += 8)
    for (int bx = 0; bx < width; bx += 8) {
      float planes[3][64];
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Blocks past the edge repeat the last row and column.
          const int sx = std::min(bx + x, width - 1), sy = std::min(by + y, height - 1);
          const uint8_t* p = &rgb[(static_cast<size_t>(sy) * width + sx) * 3];
          const float r = p[0], g = p[1], b = p[2];
          planes[0][y * 8 + x] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
          planes[1][y * 8 + x] = -0.168736f * r - 0.331264f * g + 0.5f * b;
          planes[2][y * 8 + x] = 0.5f * r - 0.418688f * g - 0.081312f * b;
        }
      for (int c = 0; c < 3; ++c) {
        int zz[64];
        TransformBlock(planes[c], quant[c == 0 ? 0 : 1], zz);
        EncodeBlock(bits, zz, previousDc[c], c == 0 ? lumaDc : chromaDc, c == 0 ? lumaAc : chromaAc);
      }
    }
  bits.Flush();
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});  // end of image
  return true;
}
