// Reproducible pseudo-random numbers: a 16-bit lagged additive generator (TBRandomAdditive,
// used as TBRandom16) and a 31-bit multiplicative congruential one (TBRandomMultiplitive, used
// as TBRandom32), both behind the TBRandom interface.
#pragma once

#include <cstdint>

class TBRandom {
 public:
  virtual ~TBRandom() = default;
  // Puts the generator in its start state.
  virtual void DefaultSeed() {}
  // Draws (seed mod 10000) numbers and drops them.
  virtual void Seed(uint32_t seed);
  // lo .. hi inclusive; lo when lo >= hi (compared unsigned).
  virtual int Between(int lo, int hi);
  // 0 .. n - 1 (kept to 16 bits); 0 for n = 0.
  virtual uint32_t Random(uint32_t n);
  virtual uint32_t Next() = 0;
  // 0 <= value < 1.
  virtual double NextFloat() = 0;
  // True k times in n; false for n = 0.
  virtual bool Chance(uint32_t k, uint32_t n);
};

// 16-bit lagged additive generator over a 56-entry table. Unseeded after construction: the
// first Next loads the start table.
class TBRandomAdditive : public TBRandom {
 public:
  void DefaultSeed() override;
  uint32_t Next() override;  // 0 .. 65535
  double NextFloat() override;

  uint32_t table[56] = {};
  int32_t j = -1;  // a negative index means not seeded yet
  int32_t k = -1;
};

// Lehmer generator modulo 2^31 - 1 with the multiplier 630360016 (24112 x 26143).
class TBRandomMultiplitive : public TBRandom {
 public:
  TBRandomMultiplitive() { DefaultSeed(); }
  void DefaultSeed() override;
  // The seed is taken as signed and held to 1 .. 0x7FFFFFFE.
  void Seed(uint32_t seed) override;
  int Between(int lo, int hi) override;
  uint32_t Random(uint32_t n) override;
  uint32_t Next() override;
  // Strictly between 0 and 1.
  double NextFloat() override;
  bool Chance(uint32_t k, uint32_t n) override;

  int32_t state;
};

class TBRandom16 : public TBRandomAdditive {};
class TBRandom32 : public TBRandomMultiplitive {};

// The generator game code uses when it owns none.
extern TBRandomAdditive TBSharedRandom;
