// Smoothed normals: control points that coincide share the normals that lie
// within 60 degrees of their own, so that patches meet without a crease where
// the model meant a smooth surface and keep a sharp edge where it did not.
#include <cmath>
#include <vector>

#include "facet/plugin/rppatch/rppatch_internal.h"

namespace patch {

namespace {

constexpr float TOLERANCE = 0.0001f;
constexpr float LIMIT = 0.5f;

bool coincide(const V3d& a, const V3d& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx >= -TOLERANCE && dx <= TOLERANCE && dy >= -TOLERANCE && dy <= TOLERANCE && dz >= -TOLERANCE &&
         dz <= TOLERANCE;
}

float dot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void smoothNormals(const V3d* positions, const V3d* normals, V3d* out, uint32_t count) {
  std::vector<std::vector<uint16_t>> neighbours(count);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      if (!coincide(positions[i], positions[j])) continue;
      neighbours[i].push_back(static_cast<uint16_t>(j));
      neighbours[j].push_back(static_cast<uint16_t>(i));
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const V3d& own = normals[i];
    if (neighbours[i].empty()) {
      out[i] = own;
      continue;
    }
    V3d sum = own;
    for (uint16_t j : neighbours[i]) {
      if (dot(own, normals[j]) < LIMIT) continue;
      sum.x += normals[j].x;
      sum.y += normals[j].y;
      sum.z += normals[j].z;
    }
    const float length = std::sqrt(dot(sum, sum));
    if (length > 0.0f) out[i] = {sum.x / length, sum.y / length, sum.z / length};
  }
}

}  // namespace patch
