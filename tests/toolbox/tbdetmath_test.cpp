/*
 * These tests compare the detmath functions with <cmath> to within 1e-13. Exponentials are
 * compared as ratios, and logarithms with a tolerance that grows with the result. Other checks
 * cover exact quarter turns, the values returned out of range, and single-precision forms within
 * one float step. Some results are pinned to their exact bits. The remaining tests cover the
 * seeded random stream: equal names repeat a stream, different names differ, and each range helper
 * stays inside its bounds and reaches its ends.
 */
#include "toolbox/tbdetmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// The bits of a double, to pin results exactly.
uint64_t DetmathBits(double v) {
  uint64_t b;
  // Copying the bytes reads a double's bits without breaking aliasing rules.
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Detmath, SineAndCosineFollowTheLibraryClosely) {
  // -1000.3 and 100.25 test reduction of arguments that lie many turns out.
  for (double x : {-1000.3, -7.0, -3.14159, -1.0, -0.3, 0.0, 1e-9, 0.5, 0.785, 1.0, 2.0, 3.0, 4.5, 6.2, 100.25}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(detmath::Sin(x), std::sin(x), 1e-13);
    EXPECT_NEAR(detmath::Cos(x), std::cos(x), 1e-13);
  }
  for (double x : {-0.7, -0.2, 0.1, 0.3, 0.6, 1.2}) EXPECT_NEAR(detmath::Tan(x), std::tan(x), 1e-13) << x;
}

TEST(Detmath, QuarterTurnsAreExact) {
  struct Case {
    double turns, sin, cos;
  };
  for (const Case& c : {Case{0.0, 0.0, 1.0}, Case{0.25, 1.0, 0.0}, Case{0.5, 0.0, -1.0}, Case{0.75, -1.0, 0.0},
                        Case{1.0, 0.0, 1.0}, Case{-0.25, -1.0, 0.0}, Case{3.5, 0.0, -1.0}}) {
    SCOPED_TRACE(c.turns);
    EXPECT_EQ(detmath::SinTurns(c.turns), c.sin);
    EXPECT_EQ(detmath::CosTurns(c.turns), c.cos);
  }
}

TEST(Detmath, ArctangentsCoverEveryQuadrant) {
  for (double y : {-3.0, -1.0, -0.2, 0.0, 0.2, 1.0, 3.0}) {
    for (double x : {-3.0, -1.0, -0.2, 0.0, 0.2, 1.0, 3.0}) {
      EXPECT_NEAR(detmath::Atan2(y, x), std::atan2(y, x), 1e-13) << y << "," << x;
    }
  }
  for (double x : {-1.5, -1.0, -0.4, 0.0, 0.4, 1.0, 1.5}) {
    // Inputs beyond ±1 are compared with the library at the clamped value, so ±1.5 must give the
    // results for ±1.
    EXPECT_NEAR(detmath::Asin(x), std::asin(std::fmin(1.0, std::fmax(-1.0, x))), 1e-13) << x;
    EXPECT_NEAR(detmath::Acos(x), std::acos(std::fmin(1.0, std::fmax(-1.0, x))), 1e-13) << x;
  }
  EXPECT_NEAR(detmath::Atan(1e6), std::atan(1e6), 1e-13);
}

TEST(Detmath, ExponentialsAndLogarithmsFollowTheLibraryClosely) {
  for (double x : {-700.0, -20.0, -1.0, -0.01, 0.0, 0.5, 1.0, 3.3, 50.0, 700.0}) {
    // Exp(700) is near 1e304, so only the ratio says how close it is.
    EXPECT_NEAR(detmath::Exp(x) / std::exp(x), 1.0, 1e-13) << x;
  }
  for (double x : {1e-300, 1e-5, 0.3, 0.7071, 1.0, 1.5, 2.0, 10.0, 1e200}) {
    // The allowed error grows with the size of the result. At 1e200 the log is about 460, so the
    // tolerance is about 4.6e-11.
    EXPECT_NEAR(detmath::Log(x), std::log(x), 1e-13 * std::fmax(1.0, std::fabs(std::log(x)))) << x;
  }
  for (double x : {-12.5, -1.0, 0.0, 1.0 / 12.0, 0.5, 7.25}) {
    EXPECT_NEAR(detmath::Exp2(x) / std::exp2(x), 1.0, 1e-13) << x;
  }
  EXPECT_EQ(detmath::Exp2(3.0), 8.0);
  EXPECT_NEAR(detmath::Pow(440.0, 0.5), std::sqrt(440.0), 1e-12);
  EXPECT_NEAR(detmath::Pow(2.0, 7.0 / 12.0), std::pow(2.0, 7.0 / 12.0), 1e-14);
}

// Within one float step of the library's double result rounded to float, over the ranges the
// pictures and walls use (radians to a few hundred, both signs).
::testing::AssertionResult DetmathWithinOneFloatStep(float ours, double library) {
  const auto want = static_cast<float>(library);
  // Stepping toward ±1e30 gives the floats just above and just below the rounded library value, so
  // three results are accepted.
  if (ours == want || ours == std::nextafter(want, 1e30f) || ours == std::nextafter(want, -1e30f))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ours << " where the library gives " << want;
}

TEST(Detmath, SinglePrecisionFormsFollowTheLibraryWithinOneStep) {
  for (int i = -2000; i <= 2000; ++i) {
    // x runs over ±274.2 in steps of 0.1371.
    const float x = static_cast<float>(i) * 0.1371f;
    EXPECT_TRUE(DetmathWithinOneFloatStep(detmath::SinF(x), std::sin(static_cast<double>(x)))) << "sin " << x;
    EXPECT_TRUE(DetmathWithinOneFloatStep(detmath::CosF(x), std::cos(static_cast<double>(x)))) << "cos " << x;
    // % keeps the sign of i, so (i × 37) % 201 lies in -200..200 and y in -75..25. For example, i
    // = -2000 gives -32, then -132, then y = -33.
    const float y = static_cast<float>((i * 37) % 201 - 100) * 0.25f;
    EXPECT_TRUE(DetmathWithinOneFloatStep(detmath::Atan2F(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x))))
        << "atan2 " << y << "," << x;
  }
  EXPECT_EQ(detmath::SinF(0.0f), 0.0f);
  EXPECT_EQ(detmath::CosF(0.0f), 1.0f);
  EXPECT_EQ(detmath::Atan2F(0.0f, 0.0f), 0.0f);
}

TEST(Detmath, OutOfRangeInputsGiveTheDocumentedValues) {
  EXPECT_EQ(detmath::Exp(-800.0), 0.0);
  EXPECT_TRUE(std::isfinite(detmath::Exp(800.0)));
  // Log of zero or of a negative number gives -1e308, not NaN or -infinity.
  EXPECT_EQ(detmath::Log(0.0), -1e308);
  EXPECT_EQ(detmath::Log(-2.0), -1e308);
  // A negative base gives 0, even with a whole-number exponent such as 3.
  EXPECT_EQ(detmath::Pow(-2.0, 3.0), 0.0);
  EXPECT_EQ(detmath::Pow(0.0, 0.0), 1.0);
}

// Pinned bits: a change of method, or a compiler fusing a multiply and an add, shows up here.
TEST(Detmath, ResultsArePinnedToTheBit) {
  EXPECT_EQ(DetmathBits(detmath::SinTurns(0.1)), 0x3fe2cf2304755a5eull);
  EXPECT_EQ(DetmathBits(detmath::Cos(2.0)), 0xbfdaa22657537207ull);
  EXPECT_EQ(DetmathBits(detmath::Exp(1.0)), 0x4005bf0a8b14576aull);
  EXPECT_EQ(DetmathBits(detmath::Pow(2.0, 1.0 / 12.0)), 0x3ff0f38f92d97963ull);
  EXPECT_EQ(DetmathBits(detmath::Atan2(1.0, 3.0)), 0x3fd4978fa3269ee1ull);
}

TEST(Detmath, NamesSeedStreamsThatRepeatAndDiffer) {
  detmath::Random a("fish.largemouth"), b("fish.largemouth"), c("fish.smallmouth");
  EXPECT_EQ(detmath::NameSeed("fish.largemouth"), detmath::NameSeed("fish.largemouth"));
  EXPECT_NE(detmath::NameSeed("fish.largemouth"), detmath::NameSeed("fish.smallmouth"));
  EXPECT_NE(detmath::NameSeed(""), detmath::NameSeed("a"));
  int same = 0;
  for (int i = 0; i < 100; ++i) {
    const uint64_t va = a.Next();
    EXPECT_EQ(va, b.Next());
    // Draws from another name are counted when they equal this stream's draw at the same step. Not
    // one of the 100 may match.
    same += va == c.Next();
  }
  EXPECT_EQ(same, 0);
  EXPECT_EQ(detmath::Random(uint64_t{1}).Next(), 0x910a2dec89025cc1ull);  // SplitMix64's first output
}

TEST(Detmath, RandomRangesStayInsideAndReachTheirEnds) {
  detmath::Random r("ranges");
  std::set<int> ints;
  double low = 1.0, high = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const double u = r.Uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    low = std::fmin(low, u);
    high = std::fmax(high, u);
    // Both ends count for Int: six values from -2 to 3 must all appear in 2000 draws.
    const int k = r.Int(-2, 3);
    ASSERT_GE(k, -2);
    ASSERT_LE(k, 3);
    ints.insert(k);
    // Range, like Uniform, stays below its upper end. Signed covers -1 up to, but not including,
    // 1.
    const double v = r.Range(5.0, 6.0);
    ASSERT_GE(v, 5.0);
    ASSERT_LT(v, 6.0);
    const double s = r.Signed();
    ASSERT_GE(s, -1.0);
    ASSERT_LT(s, 1.0);
  }
  EXPECT_EQ(ints.size(), 6u);
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
  // When both ends are equal, Int can only return that one value.
  EXPECT_EQ(detmath::Random("x").Int(4, 4), 4);
}

}  // namespace
