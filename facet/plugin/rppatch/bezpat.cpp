// Bezier patch refinement: net conversion, power basis, difference tables, the grid walks and
// the strip indices.
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/plugin/rppatch/rtbezpat.h"

namespace {

constexpr int32_t kPatchPluginID = 0x123;
constexpr float kThird = 0.33333334f;

// Each operator works on all four components, w included; dropW is how a three-component result is
// kept from carrying w.
BezierPoint operator+(BezierPoint a, BezierPoint b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
BezierPoint operator-(BezierPoint a, BezierPoint b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
BezierPoint operator*(float k, BezierPoint a) { return {k * a.x, k * a.y, k * a.z, k * a.w}; }
BezierPoint& operator+=(BezierPoint& a, BezierPoint b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  a.w += b.w;
  return a;
}

BezierPoint dropW(BezierPoint p) { return {p.x, p.y, p.z, 0.0f}; }

// Every refinement entry point calls this first: r is the number of steps across a side, so r = 0
// would divide by zero in the step 1/r.
bool levelAccepted(int32_t r) {
  if (r >= 1) return true;
  baerr_RecordMessage(kPatchPluginID, BAERR_INVALIDPARAM, "Patch refinement level below 1.");
  return false;
}

// G[a][b] of a net.
const BezierPoint& g(const BezierNet* net, int a, int b) { return net->at[4 * b + a]; }

// One cubic in Bezier form to power form: c0, c1, c2, c3.
void toPower(const BezierPoint p[4], BezierPoint c[4]) {
  const BezierPoint d21 = p[2] - p[1];
  c[0] = p[0];
  c[1] = 3.0f * (p[1] - p[0]);
  c[2] = 3.0f * d21 - c[1];
  c[3] = p[3] - p[0] - 3.0f * d21;
}

void bezierToPower(BezierCoefficients* out, const BezierNet* net, bool fourComponents) {
  // Along a (s) for each b, then along b (t): pw[i][j] is the coefficient of s^i t^j.
  BezierPoint along[4][4];  // [b][i]
  // Each row b of the net, its four points along a, becomes a cubic in s; along[b][i] is then
  // still a Bezier point in t for each power i.
  for (int b = 0; b < 4; ++b) {
    const BezierPoint p[4] = {g(net, 0, b), g(net, 1, b), g(net, 2, b), g(net, 3, b)};
    toPower(p, along[b]);
  }
  // Running the same conversion down each column along[0..3][i] turns the t direction into powers
  // too, so c[j] is the coefficient of s^i t^j.
  for (int i = 0; i < 4; ++i) {
    const BezierPoint p[4] = {along[0][i], along[1][i], along[2][i], along[3][i]};
    BezierPoint c[4];
    toPower(p, c);
    // The table is stored highest power first: out->c[0][0] holds the s^3 t^3 coefficient and
    // out->c[3][3] the constant term. unreversed undoes this before differencing.
    for (int j = 0; j < 4; ++j) out->c[3 - i][3 - j] = fourComponents ? c[j] : dropW(c[j]);
  }
}

// What the p-th forward difference with step k makes of x^i at x = 0: w[p][i].
void differenceWeights(double k, double w[4][4]) {
  // Entries follow from the definitions: the first difference of x^i at 0 is k^i, the second (2^i
  // - 2) k^i, and the third 6k^3 for x^3. Example: k = 0.5 and x^3 give a second difference of 1 -
  // 2(0.125) + 0 = 0.75 = 6k^3.
  const double k2 = k * k, k3 = k2 * k;
  const double table[4][4] = {{1, 0, 0, 0}, {0, k, k2, k3}, {0, 0, 2 * k2, 6 * k3}, {0, 0, 0, 6 * k3}};
  std::memcpy(w, table, sizeof table);
}

// pw[i][j]: the coefficient of s^i t^j. Entry (q, p) sums pw[i][j] over i >= p, j >= q, each
// with its product of step powers taken to f32.
void differenceTable(BezierDifferences* out, const BezierPoint pw[4][4], float hs, float ht, bool fourComponents) {
  // The weights are built in double, and each product ws * wt is rounded to float only once, just
  // before it scales a coefficient.
  double ws[4][4], wt[4][4];
  differenceWeights(hs, ws);
  differenceWeights(ht, wt);
  for (int q = 0; q < 4; ++q) {
    for (int p = 0; p < 4; ++p) {
      BezierPoint sum = {0.0f, 0.0f, 0.0f, 0.0f};
      // The value takes only the constant term; a difference of order p only powers from p up.
      const int iEnd = p == 0 ? 1 : 4, jEnd = q == 0 ? 1 : 4;
      // Weights below the diagonal are zero, so starting at i = p and j = q skips only zero terms.
      // Example: pw holding just s (pw[1][0] = 1) with hs = 0.25 gives d[0][1] = 0.25 and every
      // other entry 0.
      for (int i = p; i < iEnd; ++i)
        for (int j = q; j < jEnd; ++j) sum += static_cast<float>(ws[p][i] * wt[q][j]) * pw[i][j];
      // d[q][p] holds the q-th difference in t of the p-th difference in s; walkGrid steps p along
      // a row and q from row to row.
      out->d[q][p] = fourComponents ? sum : dropW(sum);
    }
  }
}

void unreversed(const BezierCoefficients* coefficients, BezierPoint pw[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pw[i][j] = coefficients->c[3 - i][3 - j];
}

// The cubic c0..c3 re-expanded about x0 by repeated Horner steps: afterwards c[0] is its value
// at x0 and c[k] the k-th derivative there over k!.
void shiftCubic(BezierPoint* c[4], float x0) {
  // Each pass k adds x0 times the next higher coefficient, from the top down to k. Example: x^2 (c
  // = 0, 0, 1, 0) shifted to x0 = 1 ends as 1, 2, 1: value 1, slope 2, and half the second
  // derivative 1.
  for (int k = 0; k < 3; ++k)
    for (int m = 2; m >= k; --m) *c[m] += x0 * *c[m + 1];
}

void differenceTableAt(BezierDifferences* out, const BezierCoefficients* coefficients, float s0, float t0, float hs,
                       float ht, bool fourComponents) {
  BezierPoint pw[4][4];
  unreversed(coefficients, pw);
  // Shifting every column's cubic in s by s0, then every row's cubic in t by t0, re-expands the
  // whole polynomial about (s0, t0), so the differences that follow start at that point instead of
  // the origin.
  for (int j = 0; j < 4; ++j) {
    BezierPoint* c[4] = {&pw[0][j], &pw[1][j], &pw[2][j], &pw[3][j]};
    shiftCubic(c, s0);
  }
  for (int i = 0; i < 4; ++i) {
    BezierPoint* c[4] = {&pw[i][0], &pw[i][1], &pw[i][2], &pw[i][3]};
    shiftCubic(c, t0);
  }
  differenceTable(out, pw, hs, ht, fourComponents);
}

// Walks the grid from the table, handing each point to put with its vertex; row j holds
// r + 1 points, or r + 1 - j for a triangle.
template <typename Put>
void walkGrid(BezierDifferences table, int32_t r, bool triangle, uint8_t* out, int32_t stride, Put put) {
  // table came in by value, so stepping d between rows changes only this copy.
  BezierPoint(&d)[4][4] = table.d;
  for (int32_t j = 0; j <= r; ++j) {
    const int32_t last = triangle ? r - j : r;
    // Each row restarts its value and its s-differences from row 0 of d, which the previous row's
    // step has already moved one t-step on.
    BezierPoint value = d[0][0], first = d[0][1], second = d[0][2];
    const BezierPoint third = d[0][3];
    for (int32_t i = 0;; ++i) {
      put(out, value);
      out += stride;
      // Breaking here skips the updates after a row's last point, which nothing would read.
      if (i == last) break;
      // The value takes first before first takes second, and so on, so every update uses the old
      // next difference, as forward differencing needs. Example: x^2 with step 1 starts at 0, 1, 2
      // and yields 0, 1, 4, 9.
      value += first;
      first += second;
      second += third;
    }
    // No step follows the last row. That makes r + 1 rows in all: with r = 4, 25 points for a quad
    // and 15 for a triangle, written back to back every stride bytes.
    if (j == r) break;
    // q ascends so that d[q] takes d[q + 1] before d[q + 1] itself moves, the same old-value rule
    // as inside a row.
    for (int q = 0; q < 3; ++q)
      for (int p = 0; p < 4; ++p) d[q][p] += d[q + 1][p];
  }
}

// Field by field: a store of the three through one temporary stalls the walk.
void putVector(uint8_t* vertex, const BezierPoint& p) {
  // Only x, y and z are written, at offsets 0, 4 and 8; memcpy lets vertex sit at any alignment.
  std::memcpy(vertex, &p.x, 4);
  std::memcpy(vertex + 4, &p.y, 4);
  std::memcpy(vertex + 8, &p.z, 4);
}

// The low 8 bits of the value truncated toward zero; a value no 32-bit integer holds gives 0,
// as the processor's own conversion would.
uint8_t lowByte(float v) {
  // The negated test sends NaN to 0 as well, since both comparisons fail for it. Example: 300.7
  // gives 300 and then 44, and -1.5 gives -1 and then 255, so values outside 0 to 255 wrap rather
  // than clamp.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

// Four bytes in x, y, z, w order, taken from one point of a four-component walk.
void putColour(uint8_t* vertex, const BezierPoint& p) {
  vertex[0] = lowByte(p.x);
  vertex[1] = lowByte(p.y);
  vertex[2] = lowByte(p.z);
  vertex[3] = lowByte(p.w);
}

// Vectors take three components of the net, colours all four; `put` is a lambda so that it
// inlines into the walk.
template <typename Put>
bool refine(void* out, int32_t stride, const BezierNet* net, int32_t r, bool triangle, bool fourComponents, Put put) {
  // A triangle net is first turned into a quad net held in the local quad. The caller's net is
  // left as it was, and the walk only has to stop each row early.
  if (!levelAccepted(r)) return false;
  BezierNet quad;
  if (triangle) {
    rtbezpat_TriToQuadNet(&quad, net);
    net = &quad;
  }
  BezierCoefficients coefficients;
  (fourComponents ? bezquad_BezierToPower4 : bezquad_BezierToPower)(&coefficients, net);
  BezierDifferences table;
  // One step h = 1/r serves both directions, so each row runs from s = 0 to s = 1 in r steps; r =
  // 4 gives h = 0.25.
  const float h = 1.0f / static_cast<float>(r);
  (fourComponents ? bezquad_DifferenceTable4 : bezquad_DifferenceTable)(&table, &coefficients, h, h);
  walkGrid(table, r, triangle, static_cast<uint8_t*>(out), stride, put);
  return true;
}

bool refineVectors(void* out, int32_t stride, const BezierNet* net, int32_t r, bool triangle) {
  // The three-component path zeroes w in both the coefficients and the table.
  return refine(out, stride, net, r, triangle, false, [](uint8_t* v, const BezierPoint& p) { putVector(v, p); });
}

bool refineColours(void* out, int32_t stride, const BezierNet* net, int32_t r, bool triangle) {
  return refine(out, stride, net, r, triangle, true, [](uint8_t* v, const BezierPoint& p) { putColour(v, p); });
}

void putTexCoords(uint8_t* vertex, float u, float v) {
  std::memcpy(vertex, &u, 4);
  std::memcpy(vertex + 4, &v, 4);
}

// The degree-2 net of one partial derivative, raised back to degree 3 along its direction:
// step(a, b) is the neighbour one place further along the derivative's direction.
void derivativeNet(BezierPoint out[16], const BezierNet* net, bool alongS) {
  // For each line across the derivative's direction, d[k] = 3(next - here) are the degree-2
  // control points of that partial derivative.
  for (int other = 0; other < 4; ++other) {
    BezierPoint d[3];
    for (int k = 0; k < 3; ++k) {
      const BezierPoint& next = alongS ? g(net, k + 1, other) : g(net, other, k + 1);
      const BezierPoint& here = alongS ? g(net, k, other) : g(net, other, k);
      d[k] = 3.0f * (next - here);
    }
    // Degree elevation gives the same quadratic as four points. Example: d = 0, 3, 6 becomes 0, 2,
    // 4, 6.
    const BezierPoint raised[4] = {d[0], kThird * (d[0] + 2.0f * d[1]), kThird * (2.0f * d[1] + d[2]), d[2]};
    // The index puts each point where g would read it, so out has a net's layout: 4 * other + k
    // along s, and 4 * k + other along t.
    for (int k = 0; k < 4; ++k) out[alongS ? 4 * other + k : 4 * k + other] = raised[k];
  }
}

}  // namespace

// The quad net's a = 0 column and b = 0 row copy the triangle net. Every other point is a
// combination, with coefficients summing to one, of entries G(a, b) with a + b <= 3, so only those
// ten slots of tri are read. out must not be tri, because Q(1, 1) overwrites the slot that later
// lines read as G(1, 1).
void rtbezpat_TriToQuadNet(BezierNet* out, const BezierNet* tri) {
  auto G = [tri](int a, int b) { return g(tri, a, b); };
  auto Q = [out](int a, int b) -> BezierPoint& { return out->at[4 * b + a]; };
  for (int b = 0; b < 4; ++b) Q(0, b) = G(0, b);
  for (int a = 1; a < 4; ++a) Q(a, 0) = G(a, 0);
  Q(1, 1) = kThird * (2.0f * G(1, 1) + G(1, 0) - G(0, 0) + G(0, 1));
  Q(1, 2) = kThird * (2.0f * G(1, 1) + 2.0f * G(0, 2) + G(1, 2) - 2.0f * G(0, 1));
  Q(1, 3) = G(1, 2) - G(0, 2) + G(0, 3);
  Q(2, 1) = kThird * (2.0f * G(2, 0) + 2.0f * G(1, 1) + G(2, 1) - 2.0f * G(1, 0));
  Q(2, 2) = kThird * (2.0f * G(2, 1) + 2.0f * G(1, 2) + G(2, 0) - 2.0f * G(1, 0) + G(0, 2) + G(0, 0) -
                      2.0f * G(0, 1));
  Q(2, 3) = G(0, 1) - 2.0f * G(1, 1) + 2.0f * G(1, 2) + G(2, 1) - 2.0f * G(0, 2) + G(0, 3);
  Q(3, 1) = G(3, 0) - G(2, 0) + G(2, 1);
  Q(3, 2) = G(3, 0) - 2.0f * G(2, 0) + 2.0f * G(2, 1) + G(1, 2) - 2.0f * G(1, 1) + G(1, 0);
  Q(3, 3) = 3.0f * G(2, 1) + G(3, 0) - 3.0f * G(2, 0) + 3.0f * G(1, 2) - 6.0f * G(1, 1) + 3.0f * G(1, 0) +
            G(0, 3) - 3.0f * G(0, 2) + 3.0f * G(0, 1) - G(0, 0);
}

void bezquad_BezierToPower(BezierCoefficients* out, const BezierNet* net) { bezierToPower(out, net, false); }

void bezquad_BezierToPower4(BezierCoefficients* out, const BezierNet* net) { bezierToPower(out, net, true); }

// Expects coefficients in the highest-first order that bezquad_BezierToPower leaves; hs and ht are
// the steps in s and t.
void bezquad_DifferenceTable(BezierDifferences* out, const BezierCoefficients* coefficients, float hs, float ht) {
  BezierPoint pw[4][4];
  unreversed(coefficients, pw);
  differenceTable(out, pw, hs, ht, false);
}

void bezquad_DifferenceTable4(BezierDifferences* out, const BezierCoefficients* coefficients, float hs, float ht) {
  BezierPoint pw[4][4];
  unreversed(coefficients, pw);
  differenceTable(out, pw, hs, ht, true);
}

// Like bezquad_DifferenceTable, but the table starts at (s0, t0); the shift works on a copy, so
// coefficients is not changed.
void bezquad_DifferenceTableAt(BezierDifferences* out, const BezierCoefficients* coefficients, float s0, float t0,
                               float hs, float ht) {
  differenceTableAt(out, coefficients, s0, t0, hs, ht, false);
}

void bezquad_DifferenceTableAt4(BezierDifferences* out, const BezierCoefficients* coefficients, float s0, float t0,
                                float hs, float ht) {
  differenceTableAt(out, coefficients, s0, t0, hs, ht, true);
}

// Builds the net of the derivative along the direction (cos theta, sin theta) of the (s, t) plane;
// theta = 0 gives the s derivative. The result is in out, and the pointer returned is the input
// net.
const BezierNet* bezquad_TangentNet(BezierNet* out, float theta, const BezierNet* net) {
  BezierPoint ds[16], dt[16];
  derivativeNet(ds, net, true);
  derivativeNet(dt, net, false);
  const float c = std::cos(theta), s = std::sin(theta);
  for (int k = 0; k < 16; ++k) out->at[k] = c * ds[k] + s * dt[k];
  return net;
}

// out2 takes the direction a quarter turn further on, so theta = 0 puts the s derivative in out1
// and the t derivative in out2.
void bezquad_TangentNetPair(BezierNet* out1, BezierNet* out2, float theta, const BezierNet* net) {
  BezierPoint ds[16], dt[16];
  derivativeNet(ds, net, true);
  derivativeNet(dt, net, false);
  const float c = std::cos(theta), s = std::sin(theta);
  for (int k = 0; k < 16; ++k) {
    out1->at[k] = c * ds[k] + s * dt[k];
    out2->at[k] = c * dt[k] - s * ds[k];
  }
}

// Writes (r + 1)^2 points row by row, every stride bytes.
bool patchexpander_QuadPatchVectors(void* out, int32_t stride, const BezierNet* net, int32_t r) {
  return refineVectors(out, stride, net, r, false);
}

// Writes (r + 1)(r + 2) / 2 points, each row one shorter than the last.
bool patchexpander_TriPatchVectors(void* out, int32_t stride, const BezierNet* net, int32_t r) {
  return refineVectors(out, stride, net, r, true);
}

bool patchexpander_QuadPatchColours(void* out, int32_t stride, const BezierNet* net, int32_t r) {
  return refineColours(out, stride, net, r, false);
}

bool patchexpander_TriPatchColours(void* out, int32_t stride, const BezierNet* net, int32_t r) {
  return refineColours(out, stride, net, r, true);
}

bool patchexpander_QuadPatchTexCoords(void* out, int32_t stride, const TexCoords corners[4], int32_t r) {
  if (!levelAccepted(r)) return false;
  const float h = 1.0f / static_cast<float>(r);
  // Corners 0 and 1 are row 0's ends and corners 2 and 3 row r's ends. Each point is computed
  // straight from i and j, not accumulated, in the same order and count as the quad walk. Example:
  // r = 2, j = 1, i = 1 gives the mean of the four corners.
  const TexCoords &uv0 = corners[0], &uv3 = corners[1], &uv12 = corners[2], &uv15 = corners[3];
  auto* vertex = static_cast<uint8_t*>(out);
  for (int32_t j = 0; j <= r; ++j) {
    const float fj = static_cast<float>(j);
    const float leftU = uv0.u + fj * (uv12.u - uv0.u) * h, leftV = uv0.v + fj * (uv12.v - uv0.v) * h;
    const float rightU = uv3.u + fj * (uv15.u - uv3.u) * h, rightV = uv3.v + fj * (uv15.v - uv3.v) * h;
    for (int32_t i = 0; i <= r; ++i) {
      const float fi = static_cast<float>(i);
      putTexCoords(vertex, leftU + fi * (rightU - leftU) * h, leftV + fi * (rightV - leftV) * h);
      vertex += stride;
    }
  }
  return true;
}

bool patchexpander_TriPatchTexCoords(void* out, int32_t stride, const TexCoords corners[3], int32_t r) {
  if (!levelAccepted(r)) return false;
  const float h = 1.0f / static_cast<float>(r);
  const TexCoords &uv0 = corners[0], &uv9 = corners[1], &uv3 = corners[2];
  auto* vertex = static_cast<uint8_t*>(out);
  for (int32_t j = 0; j <= r; ++j) {
    const float t = static_cast<float>(j) * h;
    for (int32_t i = 0; i <= r - j; ++i) {
      // a weights corners[0], t weights corners[1], and s (nominally i * h) weights corners[2]. s
      // is taken as 1 - (t + a) so the three weights add to one in float. Example: r = 2, j = 0, i
      // = 2 gives a = 0, t = 0, s = 1, corners[2] alone.
      const float a = static_cast<float>(r - j - i) * h;
      const float s = 1.0f - (t + a);
      putTexCoords(vertex, a * uv0.u + t * uv9.u + s * uv3.u, a * uv0.v + t * uv9.v + s * uv3.v);
      vertex += stride;
    }
  }
  return true;
}

// Emits one strip over the grid, 2r(r + 1) indices, taking rows left to right and right to left in
// turn. Example: r = 1 and first = 0 give 0, 2, 1, 3. Indices are cut to 16 bits, so first + (r +
// 1)^2 must not pass 65536.
bool patchexpander_QuadPatchIndices(uint16_t* out, int32_t first, int32_t r) {
  if (!levelAccepted(r)) return false;
  auto at = [first, r](int32_t j, int32_t i) { return static_cast<uint16_t>(first + j * (r + 1) + i); };
  for (int32_t j = 0; j < r; ++j) {
    if (j % 2 == 0) {
      for (int32_t i = 0; i <= r; ++i) {
        *out++ = at(j, i);
        *out++ = at(j + 1, i);
      }
    } else {
      for (int32_t i = r; i >= 0; --i) {
        *out++ = at(j + 1, i);
        *out++ = at(j, i);
      }
    }
  }
  return true;
}

bool patchexpander_TriPatchIndices(uint16_t* out, int32_t first, int32_t r) {
  if (!levelAccepted(r)) return false;
  // Rows 0 to j - 1 hold r + 1, r, and so on down, points, so row j starts j(r + 1) - j(j - 1)/2
  // after first. Example: r = 2 puts the rows at 0, 3 and 5.
  auto at = [first, r](int32_t j, int32_t i) {
    return static_cast<uint16_t>(first + j * (r + 1) - j * (j - 1) / 2 + i);
  };
  // Each row gives 2(r - j) + 1 indices, with its tip at(j, r - j) last on even rows and first on
  // odd ones, for r(r + 2) in all. Example: r = 2 and first = 0 give 0, 3, 1, 4, 2, 4, 5, 3.
  for (int32_t j = 0; j < r; ++j) {
    if (j % 2 == 0) {
      for (int32_t i = 0; i < r - j; ++i) {
        *out++ = at(j, i);
        *out++ = at(j + 1, i);
      }
      *out++ = at(j, r - j);
    } else {
      *out++ = at(j, r - j);
      for (int32_t i = r - j - 1; i >= 0; --i) {
        *out++ = at(j + 1, i);
        *out++ = at(j, i);
      }
    }
  }
  // For odd r, r(r + 2) is odd, and one more copy of the last index makes the count even. It is
  // written without moving out, but the buffer still needs room for it. Example: r = 1 gives 0, 2,
  // 1, 1.
  if (r % 2 == 1) {
    *out = out[-1];
  }
  return true;
}
