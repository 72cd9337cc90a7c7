/*
 * Computes trigonometric, exponential and logarithmic functions as fixed-order series after
 * argument reduction, plus FNV-1a name hashes and a SplitMix64 stream. Sine and cosine reduce a
 * turn fraction to a quadrant and a remainder. Asin, Acos and Atan2 build on Atan, and Pow builds
 * on Exp and Log.
 */
#include "toolbox/tbdetmath.h"

#include <cmath>

namespace detmath {

namespace {

constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln 2 in two parts: the high part has
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // trailing zero bits, so k * hi is exact
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kHalfPi = 1.57079632679489661923;

// Taylor series on [-pi/4, pi/4], Horner order fixed; the next term is below 1e-18.
double SinPoly(double r) {
  const double r2 = r * r;
  // Returns r + r·r²·p, where p = -1/3! + r²/5! - ..., carried through the r¹⁹ term.
  double p = -1.0 / 121645100408832000.0;  // 1/19!
  p = p * r2 + 1.0 / 355687428096000.0;
  p = p * r2 - 1.0 / 1307674368000.0;
  p = p * r2 + 1.0 / 6227020800.0;
  p = p * r2 - 1.0 / 39916800.0;
  p = p * r2 + 1.0 / 362880.0;
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  return r + r * r2 * p;
}

double CosPoly(double r) {
  const double r2 = r * r;
  double p = 1.0 / 6402373705728000.0;  // 1/18!
  p = p * r2 - 1.0 / 20922789888000.0;
  p = p * r2 + 1.0 / 87178291200.0;
  p = p * r2 - 1.0 / 479001600.0;
  p = p * r2 + 1.0 / 3628800.0;
  p = p * r2 - 1.0 / 40320.0;
  p = p * r2 + 1.0 / 720.0;
  p = p * r2 - 1.0 / 24.0;
  p = p * r2 + 0.5;
  return 1.0 - r2 * p;
}

// The quadrant (0..3) of a turn and the remainder in radians, within [-pi/4, pi/4].
int Quadrant(double turns, double& radians) {
  double f = turns - std::floor(turns);  // [0, 1]
  // q is the nearest quarter. Turns 0.3 give q 1 and a remainder of 0.05 turn (0.314 rad). An f of
  // 0.9 gives q 4, which is quadrant 0, with a remainder of -0.1 turn.
  const double q = std::floor(f * 4.0 + 0.5);
  radians = (f - q * 0.25) * kTwoPi;
  return static_cast<int>(q) & 3;
}

// atan on |x| <= 1 after two argument halvings (|x| <= tan(pi/16)); the series' next term is
// below 1e-18.
double AtanSmall(double x) {
  // Each pass maps x = tan(a) to tan(a/2), so the result is scaled by 4 at the end.
  for (int i = 0; i < 2; ++i) x = x / (1.0 + std::sqrt(1.0 + x * x));
  const double x2 = x * x;
  double p = 1.0 / 23.0;
  for (int n = 21; n >= 3; n -= 2) p = p * -x2 + 1.0 / n;  // 1/3 - x²/5 + ... in a fixed order
  return 4.0 * (x - x * x2 * p);
}

}  // namespace

double SinTurns(double turns) {
  double r;
  switch (Quadrant(turns, r)) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
  }
}

double CosTurns(double turns) {
  double r;
  switch (Quadrant(turns, r)) {
    case 0: return CosPoly(r);
    case 1: return -SinPoly(r);
    case 2: return -CosPoly(r);
    default: return SinPoly(r);
  }
}

double Sin(double radians) { return SinTurns(radians / kTwoPi); }
double Cos(double radians) { return CosTurns(radians / kTwoPi); }
double Tan(double radians) { return Sin(radians) / Cos(radians); }

double Atan(double x) {
  // Outside [-1, 1] the reciprocal identity keeps AtanSmall's input in range: x = -2 gives -pi/2 -
  // atan(-0.5), about -1.107.
  if (x > 1.0) return kHalfPi - AtanSmall(1.0 / x);
  if (x < -1.0) return -kHalfPi - AtanSmall(1.0 / x);
  return AtanSmall(x);
}

double Atan2(double y, double x) {
  if (x == 0.0) {
    if (y > 0.0) return kHalfPi;
    if (y < 0.0) return -kHalfPi;
    return 0.0;
  }
  const double a = Atan(y / x);
  if (x > 0.0) return a;
  // For x < 0 the angle shifts by pi toward the side of y; y = 0 gives +pi, which keeps the range
  // (-pi, pi].
  return y >= 0.0 ? a + kPi : a - kPi;
}

double Asin(double x) {
  if (x >= 1.0) return kHalfPi;
  if (x <= -1.0) return -kHalfPi;
  return Atan2(x, std::sqrt(1.0 - x * x));
}

double Acos(double x) {
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return kPi;
  return Atan2(std::sqrt(1.0 - x * x), x);
}

double Exp(double x) {
  if (x > 709.0) return 8.2184074615549724e+307;  // e^709
  if (x < -745.0) return 0.0;
  // e^x = 2^k · e^r, with k the nearest integer to x/ln2: x = 1 gives k = 1 and r = 0.307.
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ln2/2
  // 1 + r(1 + r/2(1 + r/3(...))) to the 14th power; the next term is below 1e-18.
  double p = 1.0;
  for (double n = 14.0; n >= 1.0; n -= 1.0) p = 1.0 + p * r / n;
  return std::ldexp(p, static_cast<int>(k));
}

double Log(double x) {
  if (!(x > 0.0)) return -1e308;
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // [0.5, 1)
  // Moves m into [0.707, 1.414) so that s stays small: x = 0.6 becomes m = 1.2, e = -1, s = 0.091.
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --e;
  }
  const double s = (m - 1.0) / (m + 1.0);  // |s| <= 0.172
  const double s2 = s * s;
  double p = 1.0 / 25.0;
  for (int n = 23; n >= 1; n -= 2) p = p * s2 + 1.0 / n;
  // ln m = 2(s + s³/3 + ... + s²⁵/25); the exponent's ln 2 is added low part first.
  return 2.0 * s * p + e * kLn2Lo + e * kLn2Hi;
}

double Exp2(double x) {
  const double k = std::floor(x);
  if (k > 1023.0) return 8.9884656743115795e+307;
  if (k < -1075.0) return 0.0;
  // 2^x = 2^k · e^((x - k) ln 2), with the fraction in [0, 1) and ldexp applying 2^k exactly.
  return std::ldexp(Exp((x - k) * 0.69314718055994530942), static_cast<int>(k));
}

double Pow(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (!(base > 0.0)) return 0.0;
  return Exp(exponent * Log(base));
}

uint32_t NameHash32(std::string_view name) {
  uint32_t h = 2166136261u;
  // Each byte is widened as unsigned char, so bytes above 0x7F hash the same whether char is
  // signed or not.
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

uint64_t NameSeed(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  Random mix(h);
  return mix.Next();
}

uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Random::Range(double low, double high) { return low + (high - low) * Uniform(); }

int Random::Int(int low, int high) {
  // The span is formed in 64 bits, so Int(INT_MIN, INT_MAX) gives 2^32 without overflow. Int(1, 6)
  // gives a span of 6 and returns 1 + Next() % 6.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
  return static_cast<int>(low + static_cast<int64_t>(Next() % span));
}

}  // namespace detmath
