// Bezier patch refinement: grids of positions, colours and texture coordinates against direct
// evaluation of the cubic polynomials, the strips, the building blocks and the refused levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/engine_fixture.h"
#include "facet/plugin/rppatch/rtbezpat.h"
#include "facet/plugin/rppatch_bezier_fixture.h"

namespace {

using Point = BezierValue;

// Every seed gives a fixed net, and the fourth component is random too, so the colour and
// four-component paths see data in every channel.
BezierNet randomNet(uint32_t seed, float low = -2.0f, float high = 2.0f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(low, high);
  BezierNet net{};
  for (BezierPoint& p : net.at) p = {value(random), value(random), value(random), value(random)};
  return net;
}

// Keeps the ten places of a triangle patch and zeroes the rest.
BezierNet triangleNet(const BezierNet& full) {
  BezierNet net{};
  // Zeroing the other six places means the quad-shaped reference sums and the triangle sums both
  // see only the ten triangle points.
  for (int32_t place : bezpatTriNetPlace) net.at[place] = full.at[place];
  return net;
}

int32_t vertexCount(bool triangle, int32_t r) { return triangle ? bezpatTriVertices(r) : bezpatQuadVertices(r); }
int32_t indexCount(bool triangle, int32_t r) { return triangle ? bezpatTriIndices(r) : bezpatQuadIndices(r); }

// Vertices of 28 bytes, the field under test at offset 4; the rest keeps its fill byte.
constexpr int32_t kStride = 28;
// Every byte starts as this value, so any write outside the field under test shows up in
// onlyFieldWritten.
constexpr uint8_t kFill = 0xA5;

struct Vertices {
  std::vector<uint8_t> bytes;
  // One spare vertex past count catches any write beyond the last vertex.
  explicit Vertices(int32_t count) : bytes(static_cast<size_t>(count + 1) * kStride, kFill) {}
  void* field() { return bytes.data() + 4; }
  float f(int32_t vertex, int32_t k) const {
    float v;
    // Offsets are 28v + 4 + 4k, and memcpy reads the float without aliasing the byte buffer.
    std::memcpy(&v, bytes.data() + vertex * kStride + 4 + 4 * k, sizeof v);
    return v;
  }
  uint8_t byte(int32_t vertex, int32_t k) const { return bytes[static_cast<size_t>(vertex * kStride + 4 + k)]; }
  // Bytes outside [4, 4 + width) of every vertex, and the whole spare vertex, untouched.
  bool onlyFieldWritten(int32_t width) const {
    for (size_t at = 0; at < bytes.size(); ++at) {
      const size_t inVertex = at % kStride;
      // The last kStride bytes are the spare vertex and never count as field; with width 12, bytes
      // 4 to 15 of each real vertex may change.
      const bool field = at < bytes.size() - kStride && inVertex >= 4 && inVertex < 4u + width;
      if (!field && bytes[at] != kFill) return false;
    }
    return true;
  }
};

using Refiner = std::function<bool(void*, int32_t, const BezierNet*, int32_t)>;

// ---- Corners and strips ----

TEST(BezierRefinement, LevelOneGivesTheCornerControlPoints) {
  const BezierNet net = randomNet(11);
  Vertices quad(4);
  // Level 1 is a 2 × 2 grid, so the vertices are the four parameter corners in order (0,0), (1,0),
  // (0,1), (1,1), which are net places 0, 3, 12 and 15.
  ASSERT_TRUE(patchexpander_QuadPatchVectors(quad.field(), kStride, &net, 1));
  const int corners[4] = {0, 3, 12, 15};
  for (int v = 0; v < 4; ++v)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(quad.f(v, c), bezierValue(net.at[corners[v]])[c], 1e-4) << v << " " << c;

  const BezierNet tri = triangleNet(net);
  Vertices triangle(3);
  // A level-1 triangle has only its three corner vertices.
  ASSERT_TRUE(patchexpander_TriPatchVectors(triangle.field(), kStride, &tri, 1));
  // Points 0, 3 and 9 of the triangle patch sit at net places 0, 3 and 12.
  const int triCorners[3] = {bezpatTriNetPlace[0], bezpatTriNetPlace[3], bezpatTriNetPlace[9]};
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(triangle.f(v, c), bezierValue(net.at[triCorners[v]])[c], 1e-4) << v << " " << c;
    }
  // Vectors take 12 bytes, three floats for x, y and z, so the fourth component is never stored.
  EXPECT_TRUE(quad.onlyFieldWritten(12));
  EXPECT_TRUE(triangle.onlyFieldWritten(12));
}

struct StripCase {
  bool triangle;
  int32_t level;
  int32_t first;
  std::vector<uint16_t> indices;
};

TEST(BezierRefinement, StripIndices) {
  // The strips start at first and are offset by it. The quad level-2 strip zigzags row 0
  // rightward, turns flat through 2, 5, 8 and returns leftward. Triangle strips repeat their last
  // index to fill the counted length.
  const StripCase cases[] = {
      {false, 1, 5, {5, 7, 6, 8}},
      {true, 1, 5, {5, 7, 6, 6}},
      {true, 2, 5, {5, 8, 6, 9, 7, 9, 10, 8}},
      {false, 2, 0, {0, 3, 1, 4, 2, 5, 8, 5, 7, 4, 6, 3}},
      {true, 3, 100, {100, 104, 101, 105, 102, 106, 103, 106, 108, 105, 107, 104, 107, 109, 108, 108}},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::string(c.triangle ? "triangle" : "quad") + " level " + std::to_string(c.level));
    // The expected strip must be exactly as long as the index count formula, so each case also
    // checks the formula.
    ASSERT_EQ(static_cast<int32_t>(c.indices.size()), indexCount(c.triangle, c.level));
    // Two guard entries of 0xBEEF past the counted length; the first of them must survive, which
    // shows nothing is written past the count.
    std::vector<uint16_t> out(c.indices.size() + 2, 0xBEEF);
    ASSERT_TRUE(c.triangle ? patchexpander_TriPatchIndices(out.data(), c.first, c.level)
                           : patchexpander_QuadPatchIndices(out.data(), c.first, c.level));
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end() - 2), c.indices);
    EXPECT_EQ(out[out.size() - 2], 0xBEEF);
  }
}

// Every strip at levels 1 to 8 names each grid cell's triangles once, all facing the same way,
// and uses every vertex of the patch and no other; the rest are repeats and flat turns.
TEST(BezierRefinement, StripsCoverTheGridOnceWithOneWinding) {
  for (bool triangle : {false, true}) {
    for (int32_t r = 1; r <= 8; ++r) {
      SCOPED_TRACE(std::string(triangle ? "triangle" : "quad") + " level " + std::to_string(r));
      const int32_t count = indexCount(triangle, r);
      std::vector<uint16_t> strip(static_cast<size_t>(count));
      ASSERT_TRUE(triangle ? patchexpander_TriPatchIndices(strip.data(), 0, r)
                           : patchexpander_QuadPatchIndices(strip.data(), 0, r));
      const auto grid = bezierGrid(triangle, r);
      std::set<std::array<uint16_t, 3>> seen;
      std::set<uint16_t> used(strip.begin(), strip.end());
      double area = 0.0;
      // Each run of three consecutive indices is one strip triangle; any with a repeated index is
      // a padding or joining repeat and is skipped.
      for (int32_t k = 0; k + 2 < count; ++k) {
        uint16_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (a == b || b == c || a == c) continue;
        // A strip flips its vertex order on odd positions, so swapping a and b gives every
        // triangle the same winding before the test.
        if (k % 2 == 1) std::swap(a, b);  // odd triangles of a strip turn the other way
        // Each index must name a vertex of this patch's grid, since start is 0.
        ASSERT_LT(std::max({a, b, c}), grid.size());
        const auto &p = grid[a], &q = grid[b], &w = grid[c];
        // This is twice the signed area in (s, t) with s across. For example, level-1 quad local
        // indices 0, 2, 1 are (0,0), (0,1), (1,0), giving cross = -1, so clockwise is the required
        // winding.
        const double cross = (q[0] - p[0]) * (w[1] - p[1]) - (q[1] - p[1]) * (w[0] - p[0]);
        // Distinct but collinear triples, such as (1,0), (0.5,0.5), (0,1) in the level-2 triangle,
        // are the flat turns and cover no area.
        if (std::fabs(cross) < 1e-12) continue;  // the turn along a triangle's long side
        EXPECT_LT(cross, 0.0) << "triangle " << k;
        // Areas must add up to the whole domain: 1 for the unit square and 0.5 for the triangle.
        // Together with uniqueness, this means there are no gaps or overlaps.
        area -= cross / 2;
        std::array<uint16_t, 3> key = {a, b, c};
        std::sort(key.begin(), key.end());
        EXPECT_TRUE(seen.insert(key).second) << "triangle " << k << " twice";
      }
      // At level r, a triangle grid has r² small triangles and a quad grid has 2r² (two for each
      // cell).
      EXPECT_EQ(static_cast<int32_t>(seen.size()), triangle ? r * r : 2 * r * r);
      EXPECT_NEAR(area, triangle ? 0.5 : 1.0, 1e-9);
      EXPECT_EQ(static_cast<int32_t>(used.size()), vertexCount(triangle, r));
    }
  }
}

// ---- Positions ----

TEST(BezierRefinement, EvenlySpacedPlanarQuadNetGivesAnEvenGrid) {
  // Control points are evenly spaced, so the surface is linear in s and t, with P(s,t) = c0 +
  // 3s·du + 3t·dv. At s = 1 this reaches place n = 3, which is c0 + 3du.
  const std::array<double, 3> c0 = {1.0, -2.0, 0.5}, du = {0.5, 0.25, 0.0}, dv = {0.0, -0.75, 1.5};
  BezierNet net{};
  for (int m = 0; m < 4; ++m)
    for (int n = 0; n < 4; ++n) {
      float xyz[3];
      for (int k = 0; k < 3; ++k) xyz[k] = static_cast<float>(c0[k] + n * du[k] + m * dv[k]);
      net.at[4 * m + n] = {xyz[0], xyz[1], xyz[2], 0.0f};
    }
  for (int32_t r = 1; r <= 8; ++r) {
    SCOPED_TRACE("level " + std::to_string(r));
    Vertices out(bezpatQuadVertices(r));
    ASSERT_TRUE(patchexpander_QuadPatchVectors(out.field(), kStride, &net, r));
    const double h = 1.0 / r;
    for (int32_t j = 0; j <= r; ++j)
      for (int32_t i = 0; i <= r; ++i)
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(out.f(j * (r + 1) + i, k), c0[k] + 3 * i * h * du[k] + 3 * j * h * dv[k], 1e-5)
              << "vertex (" << j << ", " << i << ")";
    EXPECT_TRUE(out.onlyFieldWritten(12));
  }
}

TEST(BezierRefinement, RandomNetsAgreeWithDirectEvaluation) {
  for (bool triangle : {false, true}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const BezierNet full = randomNet(seed);
      // The triangle case uses the trimmed net so the reference sums only the ten triangle places.
      const BezierNet net = triangle ? triangleNet(full) : full;
      for (int32_t r = 1; r <= 8; ++r) {
        SCOPED_TRACE(std::string(triangle ? "triangle" : "quad") + " seed " + std::to_string(seed) + " level " +
                     std::to_string(r));
        Vertices out(vertexCount(triangle, r));
        ASSERT_TRUE(triangle ? patchexpander_TriPatchVectors(out.field(), kStride, &net, r)
                             : patchexpander_QuadPatchVectors(out.field(), kStride, &net, r));
        const auto grid = bezierGrid(triangle, r);
        for (size_t v = 0; v < grid.size(); ++v) {
          const Point want = bezierAt(triangle, net, grid[v][0], grid[v][1]);
          // A tolerance of 1e-4 allows for the refiner computing in float while the reference uses
          // double.
          for (int k = 0; k < 3; ++k) ASSERT_NEAR(out.f(static_cast<int32_t>(v), k), want[k], 1e-4) << "vertex " << v;
        }
        EXPECT_TRUE(out.onlyFieldWritten(12));
      }
    }
  }
}

// ---- Colours ----

TEST(BezierRefinement, OneColourNetGivesThatColourEverywhere) {
  BezierNet full{};
  // Colours are given as floats per component and come out as one byte each, in the stated B, G,
  // R, A order.
  for (BezierPoint& p : full.at) p = {10.0f, 200.0f, 37.0f, 128.0f};  // B, G, R, A
  for (bool triangle : {false, true}) {
    const BezierNet net = triangle ? triangleNet(full) : full;
    for (int32_t r = 1; r <= 8; ++r) {
      SCOPED_TRACE(std::string(triangle ? "triangle" : "quad") + " level " + std::to_string(r));
      Vertices out(vertexCount(triangle, r));
      ASSERT_TRUE(triangle ? patchexpander_TriPatchColours(out.field(), kStride, &net, r)
                           : patchexpander_QuadPatchColours(out.field(), kStride, &net, r));
      for (int32_t v = 0; v < vertexCount(triangle, r); ++v) {
        EXPECT_EQ(out.byte(v, 0), 10) << v;
        EXPECT_EQ(out.byte(v, 1), 200) << v;
        EXPECT_EQ(out.byte(v, 2), 37) << v;
        EXPECT_EQ(out.byte(v, 3), 128) << v;
      }
      // A colour takes 4 bytes, one per component.
      EXPECT_TRUE(out.onlyFieldWritten(4));
    }
  }
}

TEST(BezierRefinement, RandomColourNetsAgreeWithDirectEvaluation) {
  for (bool triangle : {false, true}) {
    // Values between 1 and 254 keep every blended result inside a byte, so no wrap or sign case
    // mixes into this test.
    const BezierNet full = randomNet(triangle ? 21 : 22, 1.0f, 254.0f);
    const BezierNet net = triangle ? triangleNet(full) : full;
    for (int32_t r = 1; r <= 8; ++r) {
      SCOPED_TRACE(std::string(triangle ? "triangle" : "quad") + " level " + std::to_string(r));
      Vertices out(vertexCount(triangle, r));
      ASSERT_TRUE(triangle ? patchexpander_TriPatchColours(out.field(), kStride, &net, r)
                           : patchexpander_QuadPatchColours(out.field(), kStride, &net, r));
      const auto grid = bezierGrid(triangle, r);
      for (size_t v = 0; v < grid.size(); ++v) {
        const Point want = bezierAt(triangle, net, grid[v][0], grid[v][1]);
        for (int k = 0; k < 4; ++k) {
          // Truncated toward zero: within a float's rounding of the exact value's floor.
          const double got = out.byte(static_cast<int32_t>(v), k);
          // The byte must equal the floor of the exact value; the 1e-3 slack on both sides lets a
          // float result just below or above an integer pass.
          EXPECT_GE(got, std::floor(want[k] - 1e-3)) << "vertex " << v << " component " << k;
          EXPECT_LE(got, std::floor(want[k] + 1e-3)) << "vertex " << v << " component " << k;
        }
      }
    }
  }
}

TEST(BezierRefinement, ColoursKeepTheLowEightBitsOfTheTruncatedValue) {
  struct Case {
    float value;
    uint8_t byte;
  };
  // Expected bytes are the truncated value's low eight bits. For example, 300.7 truncates to 300,
  // which is 44 after subtracting 256; -0.5 truncates to 0; -1.5 truncates to -1, which is 255.
  // The out-of-range 1e20 and NaN are expected to give 0.
  const Case cases[] = {
      {300.7f, 44}, {255.9f, 255}, {0.99f, 0}, {-0.5f, 0}, {-1.5f, 255}, {1e20f, 0}, {NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    BezierNet net{};
    // Components 1 and 3 stay at 7 and 9, which shows the edge values in components 0 and 2 do not
    // spill into their neighbours.
    for (BezierPoint& p : net.at) p = {c.value, 7.0f, c.value, 9.0f};
    Vertices out(bezpatQuadVertices(2));
    ASSERT_TRUE(patchexpander_QuadPatchColours(out.field(), kStride, &net, 2));
    for (int32_t v = 0; v < bezpatQuadVertices(2); ++v) {
      EXPECT_EQ(out.byte(v, 0), c.byte);
      EXPECT_EQ(out.byte(v, 1), 7);
      EXPECT_EQ(out.byte(v, 2), c.byte);
      EXPECT_EQ(out.byte(v, 3), 9);
    }
  }
}

// ---- Texture coordinates ----

TEST(BezierRefinement, TextureCoordinatesAreLinearBetweenTheCorners) {
  // Quad corners sit at (s,t) = (0,0), (1,0), (0,1), (1,1). Triangle corner 0 is at (0,0), corner
  // 1 at t = 1 and corner 2 at s = 1, as the weights below show.
  const TexCoords quadCorners[4] = {{0.1f, 0.2f}, {0.9f, 0.25f}, {0.05f, 0.8f}, {1.1f, 0.95f}};  // 0, 3, 12, 15
  const TexCoords triCorners[3] = {{0.1f, 0.2f}, {0.3f, 1.0f}, {0.9f, 0.3f}};                     // 0, 9, 3
  for (bool triangle : {false, true}) {
    for (int32_t r = 1; r <= 8; ++r) {
      SCOPED_TRACE(std::string(triangle ? "triangle" : "quad") + " level " + std::to_string(r));
      Vertices out(vertexCount(triangle, r));
      ASSERT_TRUE(triangle ? patchexpander_TriPatchTexCoords(out.field(), kStride, triCorners, r)
                           : patchexpander_QuadPatchTexCoords(out.field(), kStride, quadCorners, r));
      const auto grid = bezierGrid(triangle, r);
      for (size_t v = 0; v < grid.size(); ++v) {
        const double s = grid[v][0], t = grid[v][1];
        double u, w;
        if (triangle) {
          const double a = 1.0 - s - t;
          u = a * triCorners[0].u + t * triCorners[1].u + s * triCorners[2].u;
          w = a * triCorners[0].v + t * triCorners[1].v + s * triCorners[2].v;
        } else {
          // Bilinear weights for the four corners; at s = t = 0.5 each weight is 0.25.
          const double k[4] = {(1 - s) * (1 - t), s * (1 - t), (1 - s) * t, s * t};
          u = k[0] * quadCorners[0].u + k[1] * quadCorners[1].u + k[2] * quadCorners[2].u + k[3] * quadCorners[3].u;
          w = k[0] * quadCorners[0].v + k[1] * quadCorners[1].v + k[2] * quadCorners[2].v + k[3] * quadCorners[3].v;
        }
        EXPECT_NEAR(out.f(static_cast<int32_t>(v), 0), u, 1e-5) << "vertex " << v;
        EXPECT_NEAR(out.f(static_cast<int32_t>(v), 1), w, 1e-5) << "vertex " << v;
      }
      // Texture coordinates take 8 bytes, two floats.
      EXPECT_TRUE(out.onlyFieldWritten(8));
    }
  }
}

// ---- Refused levels ----

TEST(BezierRefinement, LevelsBelowOneAreRefused) {
  const BezierNet net = randomNet(5);
  const TexCoords corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::pair<const char*, std::function<bool(void*, int32_t)>> routines[] = {
      {"quad vectors", [&](void* o, int32_t r) { return patchexpander_QuadPatchVectors(o, kStride, &net, r); }},
      {"triangle vectors", [&](void* o, int32_t r) { return patchexpander_TriPatchVectors(o, kStride, &net, r); }},
      {"quad colours", [&](void* o, int32_t r) { return patchexpander_QuadPatchColours(o, kStride, &net, r); }},
      {"triangle colours", [&](void* o, int32_t r) { return patchexpander_TriPatchColours(o, kStride, &net, r); }},
      {"quad uvs", [&](void* o, int32_t r) { return patchexpander_QuadPatchTexCoords(o, kStride, corners, r); }},
      {"triangle uvs", [&](void* o, int32_t r) { return patchexpander_TriPatchTexCoords(o, kStride, corners, r); }},
      {"quad indices",
       [&](void* o, int32_t r) { return patchexpander_QuadPatchIndices(static_cast<uint16_t*>(o), 3, r); }},
      {"triangle indices",
       [&](void* o, int32_t r) { return patchexpander_TriPatchIndices(static_cast<uint16_t*>(o), 3, r); }},
  };
  for (const auto& [name, refine] : routines) {
    // Zero, a negative level and the most negative int32 must all be refused.
    for (int32_t r : {0, -3, INT32_MIN}) {
      SCOPED_TRACE(std::string(name) + " level " + std::to_string(r));
      Vertices out(4);
      // Taking any pending error first means the record read after the call comes from this call
      // alone.
      takeError();
      EXPECT_FALSE(refine(out.bytes.data(), r));
      // A refused call must write nothing at all, so the buffer must still match a freshly filled
      // one.
      EXPECT_TRUE(Vertices(4).bytes == out.bytes);
      EXPECT_EQ(std::string(baerr_ErrorMessage()), "Patch refinement level below 1.");
      const ErrorRecord error = takeError();
      EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM);
    }
  }
}

// ---- Building blocks ----

// Sums the power basis as the coefficients are stored: s^i t^j at [3 - i][3 - j].
Point evalPower(const BezierCoefficients& c, double s, double t) {
  // With coefficients stored as [3 - i][3 - j], c[0][0] holds the s³t³ term and c[3][3] the
  // constant term.
  Point sum{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const Point k = bezierValue(c.c[3 - i][3 - j]);
      for (int n = 0; n < 4; ++n) sum[n] += k[n] * std::pow(s, i) * std::pow(t, j);
    }
  return sum;
}

TEST(BezierRefinement, PowerBasisEvaluatesToTheNetsSurface) {
  const BezierNet net = randomNet(31);
  BezierCoefficients three, four;
  // The three-component conversion is expected to leave the fourth component at 0 (checked below),
  // while the four-component one carries all four.
  bezquad_BezierToPower(&three, &net);
  bezquad_BezierToPower4(&four, &net);
  for (auto [s, t] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.3, 0.7}, {0.85, 0.1}, {1.0, 1.0}}) {
    const Point want = bezierQuadAt(net, s, t), got3 = evalPower(three, s, t), got4 = evalPower(four, s, t);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got4[k], want[k], 1e-4) << s << " " << t << " component " << k;
      EXPECT_NEAR(got3[k], k < 3 ? want[k] : 0.0, 1e-4) << s << " " << t << " component " << k;
    }
  }
}

TEST(BezierRefinement, TriangleNetConvertsToTheSameSurface) {
  const BezierNet tri = triangleNet(randomNet(32));
  BezierNet quad;
  // The quad net is evaluated only at points with s + t ≤ 1, the triangle's domain, and must match
  // the triangle surface there.
  rtbezpat_TriToQuadNet(&quad, &tri);
  for (auto [s, t] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {0.25, 0.5}, {0.6, 0.3}, {0.1, 0.85}}) {
    const Point want = bezierTriAt(tri, s, t), got = bezierQuadAt(quad, s, t);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-4) << s << " " << t << " component " << k;
  }
}

// d[q][p] against forward differences of the directly evaluated surface.
TEST(BezierRefinement, DifferenceTablesHoldTheForwardDifferences) {
  struct Case {
    bool at;
    bool four;
    float s0, t0, hs, ht;
  };
  // When at is set the table starts at (s0, t0) instead of the origin, and four selects the
  // four-component variants.
  const Case cases[] = {
      {false, false, 0.0f, 0.0f, 0.125f, 0.125f}, {false, true, 0.0f, 0.0f, 0.2f, 0.1f},
      {true, false, 0.25f, 0.6f, 0.05f, 0.125f},  {true, true, 0.7f, 0.1f, 0.1f, 0.3f},
      {true, true, 0.0f, 0.0f, 0.25f, 0.25f},
  };
  const BezierNet net = randomNet(41);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.at ? "at " : "") << (c.four ? "four " : "three ") << c.s0 << " " << c.t0
                                    << " " << c.hs << " " << c.ht);
    BezierCoefficients coefficients;
    (c.four ? bezquad_BezierToPower4 : bezquad_BezierToPower)(&coefficients, &net);
    BezierDifferences table;
    if (c.at)
      (c.four ? bezquad_DifferenceTableAt4 : bezquad_DifferenceTableAt)(&table, &coefficients, c.s0, c.t0, c.hs, c.ht);
    else
      (c.four ? bezquad_DifferenceTable4 : bezquad_DifferenceTable)(&table, &coefficients, c.hs, c.ht);
    // These are the rows of Pascal's triangle up to 3, giving the binomial coefficients of the
    // difference expansion.
    static const int binomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
    for (int q = 0; q < 4; ++q)
      for (int p = 0; p < 4; ++p) {
        Point want{};
        for (int b = 0; b <= q; ++b)
          for (int a = 0; a <= p; ++a) {
            // Entry d[q][p] is the p-th forward difference in s and the q-th in t. Each term is
            // signed by (-1)^((p-a)+(q-b)); for example, d[0][1] = P(s0 + hs, t0) - P(s0, t0).
            const double sign = ((p - a) + (q - b)) % 2 ? -1.0 : 1.0;
            const Point v = bezierQuadAt(net, c.s0 + a * double(c.hs), c.t0 + b * double(c.ht));
            for (int k = 0; k < 4; ++k) want[k] += sign * binomial[p][a] * binomial[q][b] * v[k];
          }
        const Point got = bezierValue(table.d[q][p]);
        for (int k = 0; k < 4; ++k)
          EXPECT_NEAR(got[k], k < 3 || c.four ? want[k] : 0.0, 2e-5) << "d[" << q << "][" << p << "] component " << k;
      }
  }
}

// The directional derivative cos(theta) dP/ds + sin(theta) dP/dt, by central differences.
Point directionalDerivative(const BezierNet& net, double theta, double s, double t) {
  // A central difference is exact up to O(e²) terms for a cubic. Steps may go just outside [0, 1],
  // where the polynomial is still defined.
  const double e = 1e-6;
  const Point ps = bezierQuadAt(net, s + e, t), ms = bezierQuadAt(net, s - e, t);
  const Point pt = bezierQuadAt(net, s, t + e), mt = bezierQuadAt(net, s, t - e);
  Point out;
  for (int k = 0; k < 4; ++k)
    out[k] = std::cos(theta) * (ps[k] - ms[k]) / (2 * e) + std::sin(theta) * (pt[k] - mt[k]) / (2 * e);
  return out;
}

TEST(BezierRefinement, TangentNetsAreTheDirectionalDerivatives) {
  const BezierNet net = randomNet(51);
  for (float theta : {0.0f, 0.785398163f, 2.0f, -1.2f}) {
    SCOPED_TRACE(theta);
    BezierNet tangent, first, second;
    // TangentNet is expected to return the source net's pointer, not the output's.
    EXPECT_EQ(bezquad_TangentNet(&tangent, theta, &net), &net);
    bezquad_TangentNetPair(&first, &second, theta, &net);
    for (auto [s, t] : {std::pair{0.0, 0.0}, {0.5, 0.5}, {0.2, 0.9}, {1.0, 0.35}}) {
      const Point want = directionalDerivative(net, theta, s, t);
      // The pair's second net is the derivative along the direction turned a quarter turn, theta +
      // π/2.
      const Point wantSecond = directionalDerivative(net, theta + M_PI / 2, s, t);
      const Point got = bezierQuadAt(tangent, s, t), gotFirst = bezierQuadAt(first, s, t);
      const Point gotSecond = bezierQuadAt(second, s, t);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k], want[k], 1e-3) << s << " " << t << " component " << k;
        EXPECT_NEAR(gotFirst[k], want[k], 1e-3) << s << " " << t << " component " << k;
        EXPECT_NEAR(gotSecond[k], wantSecond[k], 1e-3) << s << " " << t << " component " << k;
      }
    }
    // The corner entries.
    const Point g00 = bezierValue(net.at[0]), g10 = bezierValue(net.at[1]), g01 = bezierValue(net.at[4]);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(bezierValue(tangent.at[0])[k],
                  3 * (std::cos(theta) * (g10[k] - g00[k]) + std::sin(theta) * (g01[k] - g00[k])),
                  1e-5);
      // With theta + π/2, the cosine becomes -sin(theta) and the sine becomes cos(theta), which
      // gives this corner value.
      EXPECT_NEAR(bezierValue(second.at[0])[k],
                  3 * (std::cos(theta) * (g01[k] - g00[k]) - std::sin(theta) * (g10[k] - g00[k])),
                  1e-5);
    }
  }
}

}  // namespace
