#include "facet/tool/rtintsec.h"

#include <cmath>

#include "facet/core/bavector.h"

namespace {

float coord(const V3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Six bits, one per face the point lies beyond: low x, high x, low y, high y, low z, high z.
uint32_t outCode(const IntersectionBox& box, const V3d& p) {
  uint32_t code = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const float value = coord(p, axis);
    if (value < coord(box.min, axis)) code |= 1u << (2 * axis);
    if (value > coord(box.max, axis)) code |= 2u << (2 * axis);
  }
  return code;
}

// Where the edge p-q crosses the plane of one face it crosses, inside that face.
bool edgeCrossesFace(const IntersectionBox& box, const V3d& p, const V3d& q, uint32_t faceBit) {
  int bit = 0;
  while ((faceBit >> bit) != 1u) ++bit;
  const int axis = bit / 2;
  const float plane = (bit & 1) != 0 ? coord(box.max, axis) : coord(box.min, axis);
  const float t = (plane - coord(p, axis)) / (coord(q, axis) - coord(p, axis));
  const V3d at = v3d_Add(p, v3d_Scale(v3d_Sub(q, p), t));
  for (int other = 0; other < 3; ++other) {
    if (other == axis) continue;
    const float value = coord(at, other);
    if (value < coord(box.min, other) || value > coord(box.max, other)) return false;
  }
  return true;
}

bool segmentThroughEitherSide(const V3d& start, const V3d& end, const V3d* v0, const V3d* v1, const V3d* v2) {
  const V3d delta = v3d_Sub(end, start);
  float distance;
  return rtintsec_LineTriangle(&start, &delta, v0, v1, v2, &distance) != 0 ||
         rtintsec_LineTriangle(&start, &delta, v0, v2, v1, &distance) != 0;
}

}  // namespace

int32_t rtintsec_LineTriangle(const V3d* lineStart, const V3d* lineDelta, const V3d* v0, const V3d* v1, const V3d* v2,
                              float* distance) {
  const V3d e1 = v3d_Sub(*v1, *v0);
  const V3d e2 = v3d_Sub(*v2, *v0);
  const V3d p = v3d_Cross(*lineDelta, e2);
  const float det = v3d_Dot(p, e1);
  if (det <= 1e-8f) return 0;

  // Compared unscaled, so that nothing is divided until the hit is certain.
  const float lo = det * -1e-5f;
  const float hi = det - lo;
  const V3d s = v3d_Sub(*lineStart, *v0);
  const float u = v3d_Dot(s, p);
  if (u < lo || u > hi) return 0;
  const V3d q = v3d_Cross(s, e1);
  const float v = v3d_Dot(*lineDelta, q);
  if (v < lo || u + v > hi) return 0;
  const float t = v3d_Dot(e2, q);
  if (t < lo || t > hi) return 0;
  *distance = t / det;
  return 1;
}

int32_t rtintsec_SphereTriangle(const Sphere* sphere, const V3d* v0, const V3d* v1, const V3d* v2, V3d* normal,
                                float* distance) {
  const float r = sphere->radius;
  // Corners relative to the centre.
  const V3d corner[3] = {v3d_Sub(*v0, sphere->center), v3d_Sub(*v1, sphere->center), v3d_Sub(*v2, sphere->center)};

  for (int axis = 0; axis < 3; ++axis) {
    const float a = coord(corner[0], axis), b = coord(corner[1], axis), c = coord(corner[2], axis);
    if ((a > r && b > r && c > r) || (a < -r && b < -r && c < -r)) return 0;
  }

  V3d n = v3d_Cross(v3d_Sub(corner[1], corner[0]), v3d_Sub(corner[2], corner[0]));
  const float length = std::sqrt(v3d_Dot(n, n));
  if (length == 0.0f) return 0;
  n = v3d_Scale(n, 1.0f / length);
  const float d = v3d_Dot(n, corner[0]);
  if (d <= -r || d >= r) return 0;
  *distance = -d;
  *normal = n;

  const float r2 = r * r;
  float dist2[3];
  int nearest = 0;
  for (int i = 0; i < 3; ++i) {
    dist2[i] = v3d_Dot(corner[i], corner[i]);
    if (dist2[i] < r2) return 1;
    if (dist2[i] < dist2[nearest]) nearest = i;
  }

  // The centre in the nearest corner's outer region: that corner is the closest point, and out of reach.
  const V3d& closest = corner[nearest];
  const V3d& p = corner[(nearest + 1) % 3];
  const V3d& q = corner[(nearest + 2) % 3];
  if (v3d_Dot(v3d_Sub(p, closest), closest) >= 0.0f && v3d_Dot(v3d_Sub(q, closest), closest) >= 0.0f) return 0;

  // Per edge: the edge line out of reach with the centre on its outer side. Scaled by the edge's
  // squared length so that nothing is divided.
  for (int i = 0; i < 3; ++i) {
    const V3d& from = corner[i];
    const V3d e = v3d_Sub(corner[(i + 1) % 3], from);
    const V3d third = v3d_Sub(corner[(i + 2) % 3], from);
    const V3d w = v3d_Scale(from, -1.0f);  // centre relative to the edge's start
    const float ee = v3d_Dot(e, e);
    const float we = v3d_Dot(w, e);
    const bool outside = v3d_Dot(w, w) * ee - we * we > r2 * ee;
    const bool farSide = v3d_Dot(third, w) * ee - v3d_Dot(third, e) * we < 0.0f;
    if (outside && farSide) return 0;
  }
  return 1;
}

int32_t rtintsec_BoxTriangle(const IntersectionBox* box, const V3d* v0, const V3d* v1, const V3d* v2) {
  const V3d* corner[3] = {v0, v1, v2};
  uint32_t code[3];
  for (int i = 0; i < 3; ++i) {
    code[i] = outCode(*box, *corner[i]);
    if (code[i] == 0) return 1;
  }
  if ((code[0] & code[1] & code[2]) != 0) return 0;

  // An edge that meets the box enters it through a face whose plane it crosses.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if ((code[i] & code[j]) != 0) continue;
    for (uint32_t crossed = code[i] ^ code[j]; crossed != 0; crossed &= crossed - 1) {
      if (edgeCrossesFace(*box, *corner[i], *corner[j], crossed & (~crossed + 1))) return 1;
    }
  }

  // No edge meets the box: the triangle can still cut through it, and then the diagonal
  // between the corners lowest and highest along its normal crosses it. Try all four.
  const V3d& lo = box->min;
  const V3d& hi = box->max;
  const V3d diagonals[4][2] = {{{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}},
                               {{hi.x, lo.y, lo.z}, {lo.x, hi.y, hi.z}},
                               {{lo.x, hi.y, lo.z}, {hi.x, lo.y, hi.z}},
                               {{lo.x, lo.y, hi.z}, {hi.x, hi.y, lo.z}}};
  for (const auto& diagonal : diagonals) {
    if (segmentThroughEitherSide(diagonal[0], diagonal[1], v0, v1, v2)) return 1;
  }
  return 0;
}
