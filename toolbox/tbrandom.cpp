#include "toolbox/tbrandom.h"

#include <bit>
#include <cstring>

namespace {

// Start table of the additive generator. Entries 18, 36, 38, 46 and 51 are our choice: the table
// as handed down had a non-hex 'T' in each (6T44, F5T3, 2D9T, 002T, T270), which we read as the
// look-alike '7'. Entries 24 and 55 are untouched, so the first value from the start state is
// still 0xDA2D + 0x0FDE = 0xEA0B.
constexpr uint32_t kStartTable[56] = {
    0xDD23, 0x9533, 0xF3CD, 0x4BC2, 0xF7E2, 0xA2DF, 0xAA70, 0x60AA, 0x144B, 0x8948, 0x192A, 0x6B0D,
    0x9E0B, 0xFBF1, 0x8607, 0x465D, 0xEAF4, 0x69FD, 0x6744, 0x1B27, 0xDB71, 0xE38F, 0xABB4, 0xDC47,
    0x0FDE, 0x4D8E, 0xFC7D, 0x8D38, 0x5948, 0xE36F, 0xAA22, 0x2F26, 0x43FA, 0xB5A5, 0x20EB, 0xED85,
    0xF573, 0x819F, 0x2D97, 0xB26D, 0xE92B, 0x97D5, 0x3DA1, 0x89ED, 0xE3F4, 0x74B5, 0x0027, 0xD35F,
    0x3B08, 0x0DF5, 0xF27E, 0x7270, 0x2589, 0x2E8B, 0x6352, 0xDA2D,
};

constexpr uint32_t kModulus = 0x7FFFFFFF;  // 2^31 - 1

// value x factor mod 2^31 - 1, by folding the bits above bit 31 back in (2^31 = 1 mod 2^31 - 1).
uint32_t MultiplyMod(uint32_t value, uint32_t factor) {
  const uint64_t product = static_cast<uint64_t>(value) * factor;
  uint64_t folded = (product & kModulus) + (product >> 31);
  folded = (folded & kModulus) + (folded >> 31);
  return static_cast<uint32_t>(folded == kModulus ? 0 : folded);
}

}  // namespace

TBRandomAdditive TBSharedRandom;

void TBRandom::Seed(uint32_t seed) {
  for (uint32_t n = seed % 10000; n; --n) Next();
}

int TBRandom::Between(int lo, int hi) {
  if (static_cast<uint32_t>(lo) >= static_cast<uint32_t>(hi)) return lo;
  return static_cast<int>(static_cast<uint32_t>(lo) + Random(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1));
}

uint32_t TBRandom::Random(uint32_t n) {
  if (n == 0) return 0;
  return (Next() % n) & 0xFFFF;
}

bool TBRandom::Chance(uint32_t k, uint32_t n) {
  if (n == 0) return false;
  return Next() < (k << 16) / n;
}

void TBRandomAdditive::DefaultSeed() {
  std::memcpy(table, kStartTable, sizeof table);
  j = 24;
  k = 55;
}

uint32_t TBRandomAdditive::Next() {
  if (j < 0 || k < 0) DefaultSeed();
  table[k] += table[j];
  const uint32_t result = table[k] & 0xFFFF;
  if (++k == 56) k = 0;
  if (++j == 56) j = 0;
  return result;
}

double TBRandomAdditive::NextFloat() {
  // The single-precision value nearest 1/65535. The product is taken in double: rounded to
  // single precision, 65535 x kScale would come out as exactly 1.
  constexpr float kScale = std::bit_cast<float>(0x37800080u);
  return static_cast<double>(Next()) * static_cast<double>(kScale);
}

void TBRandomMultiplitive::DefaultSeed() { state = 1973272912; }

void TBRandomMultiplitive::Seed(uint32_t seed) {
  const int32_t value = static_cast<int32_t>(seed);
  state = value < 1 ? 1 : (value > 0x7FFFFFFE ? 0x7FFFFFFE : value);
}

int TBRandomMultiplitive::Between(int lo, int hi) {
  const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1);
  if (span <= 0) return lo;
  return static_cast<int>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(NextFloat() * span));
}

uint32_t TBRandomMultiplitive::Random(uint32_t n) { return static_cast<uint32_t>(NextFloat() * n); }

uint32_t TBRandomMultiplitive::Next() {
  state = static_cast<int32_t>(MultiplyMod(MultiplyMod(static_cast<uint32_t>(state), 24112), 26143));
  return static_cast<uint32_t>(state);
}

double TBRandomMultiplitive::NextFloat() {
  return static_cast<double>((Next() >> 8) * 2 + 1) * 0x1p-24;
}

bool TBRandomMultiplitive::Chance(uint32_t k, uint32_t n) {
  if (n == 0) return false;
  return Random(n) < k;
}
