// Small helpers the fish's files share: the fish code's generator and vector arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/sim/fish.h"

namespace fishmath {

constexpr float kDegrees = 57.295776f;  // degrees a radian
constexpr float kRadiansPerDegree = 0.017453292f;

inline float RandomFloat() { return static_cast<float>(FishRandom.NextFloat()); }
inline int32_t RandomInt(uint32_t n) { return static_cast<int32_t>(FishRandom.Random(n)); }
inline float Dot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Point3F& v) { return std::sqrt(Dot(v, v)); }
inline bool IsZero(const Point3F& v) { return v.x * v.x < 1e-12f && v.y * v.y < 1e-12f && v.z * v.z < 1e-12f; }

}  // namespace fishmath
