// Deterministic arithmetic for the data-set builders. The C library's sin, exp or pow may round
// differently from one machine or library version to the next, and the default data set must be
// the same bytes everywhere; these use only +, -, *, / and sqrt (exact under IEEE 754) in a fixed
// order, so their results are the same wherever they run. Accurate to a few units in the last
// place of a double: enough for synthesis and geometry, not for numerics.
//
// Seeds come from names: Random("lure.crank") gives the same stream on every build.
#pragma once

#include <cstdint>
#include <string_view>

namespace detmath {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 6.28318530717958647692;

// Sine and cosine of a whole turn's fraction: SinTurns(0.25) is 1. Exact at the quarter turns.
double SinTurns(double turns);
double CosTurns(double turns);
// Sine, cosine and tangent of radians.
double Sin(double radians);
double Cos(double radians);
double Tan(double radians);
// Arctangents in radians: Atan2 in (-pi, pi], 0 for (0, 0). Asin and Acos clamp to [-1, 1].
double Atan(double x);
double Atan2(double y, double x);
double Asin(double x);
double Acos(double x);
// e to the x (0 below -745, the largest double above 709); natural log (x <= 0 gives -1e308);
// 2 to the x; base to the power (a base <= 0 gives 0, or 1 for a power of 0).
double Exp(double x);
double Log(double x);
double Exp2(double x);
double Pow(double base, double exponent);

// The same in single precision, for pictures and geometry drawn in float: the float widened
// (exactly), the double result rounded once.
inline float SinF(float radians) { return static_cast<float>(Sin(radians)); }
inline float CosF(float radians) { return static_cast<float>(Cos(radians)); }
inline float Atan2F(float y, float x) { return static_cast<float>(Atan2(y, x)); }

// A 64-bit seed from a name (FNV-1a, then mixed), the same on every machine.
uint64_t NameSeed(std::string_view name);
// The 32-bit FNV-1a hash of a name, unmixed: the seeds of the data set's pictures, movies, names,
// models and lakes.
uint32_t NameHash32(std::string_view name);

// A small random stream (SplitMix64): the same numbers for the same seed everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  explicit Random(std::string_view name) : state_(NameSeed(name)) {}

  uint64_t Next();
  // Uniform in [0, 1), from 53 bits.
  double Uniform();
  // Uniform in [low, high).
  double Range(double low, double high);
  // Uniform whole number in [low, high] (high >= low).
  int Int(int low, int high);
  // Uniform in [-1, 1).
  double Signed() { return Uniform() * 2.0 - 1.0; }

 private:
  uint64_t state_;
};

}  // namespace detmath
