/*
 * Builds the barycentric basis of a triangle in double precision: three rows give each corner's
 * weight as a linear function of a point (x, y, z, 1), and a fourth row gives the point's signed
 * distance from the triangle's plane. A triangle whose doubled area is 1/64 or less gets an
 * all-zero basis and the answer 0.
 */
#include <cmath>
#include <cstring>

#include "facet/tool/rtimport/nhsbuild.h"

namespace {

struct D3 {
  double x, y, z;
};
// The subtraction is done in double, so nearly equal float coordinates lose nothing before the
// cross products.
D3 sub(const V3d& a, const V3d& b) { return {double{a.x} - b.x, double{a.y} - b.y, double{a.z} - b.z}; }
D3 cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 point(const V3d& p) { return {p.x, p.y, p.z}; }

}  // namespace

int32_t nhsbary_TriangleBasis(double basis[4][4], double* doubledArea, const V3d* p0, const V3d* p1, const V3d* p2) {
  std::memset(basis, 0, sizeof(double) * 16);
  // (p2 - p0) x (p1 - p2) equals -(p1 - p0) x (p2 - p0), and its length is twice the triangle's
  // area.
  const D3 n = cross(sub(*p2, *p0), sub(*p1, *p2));
  const double n2 = dot(n, n);
  *doubledArea = std::sqrt(n2);
  // n2 above 1/4096 means a doubled area above 1/64; a NaN fails the test too and leaves the
  // zeroed basis.
  if (!(n2 > 1.0 / 4096)) return 0;
  // Weights from the corners' opposite edges; n points against (p1 - p0) x (p2 - p0).
  const D3 q[3] = {point(*p0), point(*p1), point(*p2)};
  // Rows 0 and 1 are worked out directly, and row 2 is derived from them below.
  for (int i = 0; i < 2; ++i) {
    const D3& a = q[(i + 1) % 3];
    const D3& b = q[(i + 2) % 3];
    const D3 gradient = cross(sub(*(i == 0 ? p2 : p0), *(i == 0 ? p1 : p2)), n);
    basis[i][0] = gradient.x / n2;
    basis[i][1] = gradient.y / n2;
    basis[i][2] = gradient.z / n2;
    basis[i][3] = -dot(cross(a, b), n) / n2;
  }
  // The three weights always sum to 1, so row 2 is the other rows' linear terms negated, with a
  // constant of 1 minus theirs.
  for (int k = 0; k < 4; ++k) basis[2][k] = (k == 3 ? 1.0 : 0.0) - basis[0][k] - basis[1][k];
  const double length = std::sqrt(n2);
  const D3 centroid = {(q[0].x + q[1].x + q[2].x) / 3, (q[0].y + q[1].y + q[2].y) / 3, (q[0].z + q[1].z + q[2].z) / 3};
  // The unit normal and the offset through the centroid make row 3 dotted with (x, y, z, 1) a
  // signed distance.
  basis[3][0] = n.x / length;
  basis[3][1] = n.y / length;
  basis[3][2] = n.z / length;
  basis[3][3] = -dot(centroid, n) / length;
  return 1;
}
