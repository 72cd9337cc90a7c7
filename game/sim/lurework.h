// Small sums the lure's files share.
#pragma once

#include <cmath>

#include "game/world/point3f.h"

namespace lurework {

// 180 divided by pi, the degrees in one radian.
constexpr float kDegreesPerRadian = 57.295776f;

// Straight-line distance between a and b. It is symmetric and never negative.
inline float Distance(const Point3F& a, const Point3F& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Into -180..180.
inline float Normalise(float angle) {
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

}  // namespace lurework
