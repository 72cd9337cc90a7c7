#include "toolbox/tbrandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(TBRandomAdditive, StartTableIsPinned) {
  // Entries 18, 36, 38, 46 and 51 are the values we chose (see the generator's source).
  const uint32_t expected[56] = {
      0xDD23, 0x9533, 0xF3CD, 0x4BC2, 0xF7E2, 0xA2DF, 0xAA70, 0x60AA, 0x144B, 0x8948, 0x192A, 0x6B0D,
      0x9E0B, 0xFBF1, 0x8607, 0x465D, 0xEAF4, 0x69FD, 0x6744, 0x1B27, 0xDB71, 0xE38F, 0xABB4, 0xDC47,
      0x0FDE, 0x4D8E, 0xFC7D, 0x8D38, 0x5948, 0xE36F, 0xAA22, 0x2F26, 0x43FA, 0xB5A5, 0x20EB, 0xED85,
      0xF573, 0x819F, 0x2D97, 0xB26D, 0xE92B, 0x97D5, 0x3DA1, 0x89ED, 0xE3F4, 0x74B5, 0x0027, 0xD35F,
      0x3B08, 0x0DF5, 0xF27E, 0x7270, 0x2589, 0x2E8B, 0x6352, 0xDA2D,
  };
  TBRandomAdditive r;
  r.DefaultSeed();
  EXPECT_EQ(std::vector<uint32_t>(r.table, r.table + 56), std::vector<uint32_t>(expected, expected + 56));
  EXPECT_EQ(r.j, 24);
  EXPECT_EQ(r.k, 55);
}

TEST(TBRandomAdditive, UnseededFirstValueIs0xEA0B) {
  TBRandomAdditive r;
  EXPECT_EQ(r.j, -1);
  EXPECT_EQ(r.Next(), 0xEA0Bu);
  // Then table[0] + table[25], table[1] + table[26] ... as the indices wrap.
  EXPECT_EQ(r.Next(), (0xDD23u + 0x4D8Eu) & 0xFFFF);
  EXPECT_EQ(r.Next(), (0x9533u + 0xFC7Du) & 0xFFFF);
}

// The first Next of an unseeded generator loads the start table: the same sequence follows.
TEST(TBRandomAdditive, UnseededGeneratorFollowsTheStartState) {
  TBRandomAdditive r;
  std::vector<uint32_t> values;
  for (int i = 0; i < 100; ++i) values.push_back(r.Next());
  for (uint32_t v : values) EXPECT_LT(v, 65536u);
  TBRandomAdditive again;
  again.DefaultSeed();
  for (uint32_t v : values) EXPECT_EQ(again.Next(), v);
}

TEST(TBRandomAdditive, SeedDrawsSeedMod10000Numbers) {
  TBRandomAdditive reference;
  std::vector<uint32_t> values;
  for (int i = 0; i < 5; ++i) values.push_back(reference.Next());

  TBRandomAdditive seeded3;
  seeded3.Seed(3);
  EXPECT_EQ(seeded3.Next(), values[3]);

  TBRandomAdditive seeded20000;
  seeded20000.Seed(20000);
  EXPECT_EQ(seeded20000.j, -1);  // drew nothing, not even the start table
  EXPECT_EQ(seeded20000.Next(), values[0]);
}

TEST(TBRandomAdditive, NextFloatScalesByTheSinglePrecisionReciprocal) {
  const double scale = static_cast<double>(1.0f / 65535.0f);  // the float with bits 0x37800080
  TBRandomAdditive r;
  EXPECT_EQ(r.NextFloat(), 0xEA0B * scale);
  // The largest draw stays just under 1.
  r.table[r.k] = 0xFFFF;
  r.table[r.j] = 0;
  const double top = r.NextFloat();
  EXPECT_EQ(top, 65535 * scale);
  EXPECT_LT(top, 1.0);
  EXPECT_GT(top, 0.99999);
}

TEST(TBRandomAdditive, RandomBetweenAndChance) {
  TBRandomAdditive r;
  EXPECT_EQ(r.Random(0), 0u);
  EXPECT_EQ(r.j, -1);  // nothing drawn
  EXPECT_FALSE(r.Chance(1, 0));
  EXPECT_EQ(r.Between(7, 7), 7);
  EXPECT_EQ(r.Between(9, 3), 9);
  EXPECT_EQ(r.Between(-5, 5), -5);  // bounds compare unsigned
  EXPECT_EQ(r.j, -1);

  EXPECT_EQ(r.Random(1000), 0xEA0Bu % 1000);
  TBRandomAdditive s;
  EXPECT_EQ(s.Between(10, 20), static_cast<int>(10 + 0xEA0Bu % 11));
  TBRandomAdditive t;
  EXPECT_TRUE(t.Chance(1, 1));  // 0xEA0B < 0x10000
  TBRandomAdditive u;
  EXPECT_FALSE(u.Chance(1, 2));  // 0xEA0B >= 0x8000
  for (int i = 0; i < 1000; ++i) {
    const int v = r.Between(3, 8);
    EXPECT_GE(v, 3);
    EXPECT_LE(v, 8);
  }
}

TEST(TBRandomMultiplitive, KnownValues) {
  TBRandomMultiplitive fromDefault;
  EXPECT_EQ(fromDefault.state, 1973272912);
  EXPECT_EQ(fromDefault.Next(), 860127133u);

  TBRandomMultiplitive fromOne;
  fromOne.Seed(1);
  EXPECT_EQ(fromOne.Next(), 630360016u);
  // The Lehmer step modulo 2^31 - 1, computed independently.
  uint64_t expected = 630360016;
  for (int i = 0; i < 1000; ++i) {
    expected = expected * 630360016 % 0x7FFFFFFF;
    ASSERT_EQ(fromOne.Next(), expected);
  }
}

TEST(TBRandomMultiplitive, SeedIsHeldToTheStateRange) {
  struct Case {
    uint32_t seed;
    int32_t state;
  };
  for (const Case& c : {Case{0, 1}, Case{0xFFFFFFFFu, 1}, Case{0x80000000u, 1}, Case{0x7FFFFFFF, 0x7FFFFFFE},
                        Case{0x7FFFFFFE, 0x7FFFFFFE}, Case{12345, 12345}}) {
    TBRandomMultiplitive r;
    r.Seed(c.seed);
    EXPECT_EQ(r.state, c.state) << c.seed;
  }
}

TEST(TBRandomMultiplitive, FloatsLieStrictlyBetweenZeroAndOne) {
  struct Case {
    int32_t state;  // before the draw
    double value;
  };
  // From the smallest and largest states the next states are 630360016 and 2^31 - 1 - 630360016.
  const Case cases[] = {
      {1, ((630360016u >> 8) * 2 + 1) / 16777216.0},
      {0x7FFFFFFE, (((0x7FFFFFFFu - 630360016u) >> 8) * 2 + 1) / 16777216.0},
  };
  for (const Case& c : cases) {
    TBRandomMultiplitive r;
    r.state = c.state;
    EXPECT_EQ(r.NextFloat(), c.value);
  }
  // (x >> 8) * 2 + 1 lies in 1 .. 2^24 - 1, so the floats never reach 0 or 1.
  TBRandomMultiplitive r;
  double lowest = 1, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v = r.NextFloat();
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GT(lowest, 0.0);
  EXPECT_LT(highest, 1.0);
}

TEST(TBRandomMultiplitive, RandomBetweenAndChance) {
  TBRandomMultiplitive r;
  EXPECT_EQ(r.Between(9, 3), 9);  // a span of 0 or less draws nothing
  EXPECT_EQ(r.state, 1973272912);
  EXPECT_FALSE(r.Chance(5, 0));
  EXPECT_EQ(r.state, 1973272912);
  // The first float from the default seed is ((860127133 >> 8) * 2 + 1) / 2^24 = 0.4005...
  EXPECT_EQ(r.Random(100), 40u);
  TBRandomMultiplitive single;
  EXPECT_EQ(single.Between(7, 7), 7);  // a span of one still draws
  EXPECT_EQ(single.state, 860127133);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    const int v = r.Between(-3, 3);  // signed span: negative bounds work here
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
    sawLow |= v == -3;
    sawHigh |= v == 3;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  int hits = 0;
  for (int i = 0; i < 10000; ++i) hits += r.Chance(1, 4);
  EXPECT_NEAR(hits, 2500, 300);
}

TEST(TBRandom, DerivedNamesAndTheSharedGenerator) {
  TBRandom16 a;
  TBRandom32 b;
  TBRandom* generators[] = {&a, &b, &TBSharedRandom};
  EXPECT_EQ(generators[0]->Next(), 0xEA0Bu);
  EXPECT_EQ(generators[1]->Next(), 860127133u);
  EXPECT_LT(generators[2]->Next(), 65536u);
}

}  // namespace
