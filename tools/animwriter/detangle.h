// Sine and cosine of our own for the model and animation writers: the library's may round the
// last bit differently from one machine to the next, and the default data set must be the same
// bytes everywhere. Only additions and multiplications of doubles: the angle is brought into
// [-pi/4, pi/4] by whole quarter turns and the two series are summed to 1e-16.
#pragma once

#include <cstdint>

namespace detangle {

constexpr double kPi = 3.14159265358979323846;

struct SinCos {
  double sin;
  double cos;
};

// sin and cos of an angle in radians (|radians| below a million).
inline SinCos OfRadians(double radians) {
  // A quarter turn in two parts, so that the reduction loses nothing for the angles we meet.
  constexpr double kQuarterHigh = 1.5707963267341256;
  constexpr double kQuarterLow = 6.077100506506192e-11;
  constexpr double kQuartersPerRadian = 0.63661977236758134;
  const double q = radians * kQuartersPerRadian;
  const int64_t turns = static_cast<int64_t>(q >= 0.0 ? q + 0.5 : q - 0.5);
  const double x = (radians - static_cast<double>(turns) * kQuarterHigh) - static_cast<double>(turns) * kQuarterLow;
  const double x2 = x * x;
  // Taylor series to the x^15 and x^16 terms: below 2e-17 for |x| <= pi/4.
  double s = 1.0 / 1307674368000.0;
  s = s * -x2 + 1.0 / 6227020800.0;
  s = s * -x2 + 1.0 / 39916800.0;
  s = s * -x2 + 1.0 / 362880.0;
  s = s * -x2 + 1.0 / 5040.0;
  s = s * -x2 + 1.0 / 120.0;
  s = s * -x2 + 1.0 / 6.0;
  s = x - x * x2 * s;
  double c = 1.0 / 20922789888000.0;
  c = c * -x2 + 1.0 / 87178291200.0;
  c = c * -x2 + 1.0 / 479001600.0;
  c = c * -x2 + 1.0 / 3628800.0;
  c = c * -x2 + 1.0 / 40320.0;
  c = c * -x2 + 1.0 / 720.0;
  c = c * -x2 + 1.0 / 24.0;
  c = c * x2 - 0.5;
  c = 1.0 + x2 * c;
  switch (((turns % 4) + 4) % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

inline SinCos OfDegrees(double degrees) { return OfRadians(degrees * (kPi / 180.0)); }

inline float Sin(float radians) { return static_cast<float>(OfRadians(radians).sin); }
inline float Cos(float radians) { return static_cast<float>(OfRadians(radians).cos); }

}  // namespace detangle
