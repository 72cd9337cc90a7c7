/*
 * Computes cubic Bezier patch points directly from the Bernstein form, in double, as the reference
 * the refinement tests compare against. bezierAt picks the quad or triangle sum, and bezierGrid
 * gives the (s, t) of each refined vertex in output order.
 */
#include "facet/plugin/rppatch_bezier_fixture.h"

#include <cmath>

namespace {

double bernstein(int i, double x) {
  // Only i from 0 to 3 is valid; for example, i = 1 at x = 0.5 gives 3 × 0.5 × 0.25 = 0.375.
  static const double binomial[4] = {1, 3, 3, 1};
  return binomial[i] * std::pow(x, i) * std::pow(1.0 - x, 3 - i);
}

}  // namespace

BezierValue bezierValue(const BezierPoint& p) { return {p.x, p.y, p.z, p.w}; }

BezierValue bezierQuadAt(const BezierNet& net, double s, double t) {
  BezierValue sum{};
  for (int m = 0; m < 4; ++m)
    for (int n = 0; n < 4; ++n) {
      // Net row m is weighted by t and column n by s, so place 3 is the corner (1, 0) and place 12
      // is (0, 1).
      const BezierValue g = bezierValue(net.at[4 * m + n]);
      const double w = bernstein(m, t) * bernstein(n, s);
      for (int c = 0; c < 4; ++c) sum[c] += w * g[c];
    }
  return sum;
}

BezierValue bezierTriAt(const BezierNet& net, double s, double t) {
  static const double factorial[4] = {1, 1, 2, 6};
  BezierValue sum{};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; a + b < 4; ++b) {
      // Point (a, b) is read from place 4b + a; the trinomial weights sum to (s + t + (1 - s -
      // t))^3 = 1.
      const BezierValue g = bezierValue(net.at[4 * b + a]);
      const double w = 6.0 / (factorial[a] * factorial[b] * factorial[3 - a - b]) * std::pow(s, a) * std::pow(t, b) *
                       std::pow(1.0 - s - t, 3 - a - b);
      for (int c = 0; c < 4; ++c) sum[c] += w * g[c];
    }
  return sum;
}

BezierValue bezierAt(bool triangle, const BezierNet& net, double s, double t) {
  return triangle ? bezierTriAt(net, s, t) : bezierQuadAt(net, s, t);
}

std::vector<std::array<double, 2>> bezierGrid(bool triangle, int32_t r) {
  std::vector<std::array<double, 2>> out;
  // Rows run in t, and each triangle row j holds r - j + 1 points; at r = 2 the triangle gives
  // (0,0), (.5,0), (1,0), (0,.5), (.5,.5), (0,1).
  for (int32_t j = 0; j <= r; ++j)
    for (int32_t i = 0; i <= (triangle ? r - j : r); ++i) out.push_back({double(i) / r, double(j) / r});
  return out;
}
