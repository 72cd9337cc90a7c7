/*
 * Checks three intersection tests against tables of worked cases: a segment against a one-sided
 * triangle, a sphere against a triangle, and an axis-aligned box against a triangle. Each case's
 * name goes to SCOPED_TRACE, so a failure says which case it was. Segment hits are checked for the
 * fraction travelled along the segment. Sphere hits are checked for the plane normal and signed
 * distance they return. Box tests run on both windings, and also against a dense sampling of a
 * tilted triangle.
 */
#include "facet/tool/rtintsec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TrianglePoints {
  V3d a, b, c;
};

// Normal +z: a segment must travel towards -z to meet its front.
const TrianglePoints flatTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// Uses the same points with b and c swapped, so the winding and the normal flip to -z.
const TrianglePoints flatSwapped = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
// The plane z = (x + y) / 2, facing up.
const TrianglePoints tilted = {{0, 0, 0}, {2, 0, 1}, {0, 2, 1}};

// distance is the fraction of delta travelled to the hit: 0 at start, 1 at start + delta.
struct SegmentCase {
  const char* name;
  TrianglePoints triangle;
  V3d start;
  V3d delta;
  int32_t hit;
  float distance;
};

// Worked: "through the middle" starts at z = 1 with delta z = -2 and reaches z = 0 at t = 0.5. On
// the tilted plane above (0.5, 0.5) the plane is at z = 0.5, so t = (5 - 0.5) / 10 = 0.45.
// Slanting gives z = 2 - 2t against a plane height of t, so t = 2/3. Both endpoints count, and the
// swapped triangle misses because only its front is hit.
const SegmentCase segmentCases[] = {
    {"through the middle", flatTriangle, {0.25f, 0.25f, 1}, {0, 0, -2}, 1, 0.5f},
    {"starting on the triangle", flatTriangle, {0.25f, 0.25f, 0}, {0, 0, -1}, 1, 0.0f},
    {"ending on the triangle", flatTriangle, {0.25f, 0.25f, 1}, {0, 0, -1}, 1, 1.0f},
    {"seen from behind", flatSwapped, {0.25f, 0.25f, 1}, {0, 0, -2}, 0, 0},
    {"through a vertex", flatTriangle, {1, 0, 1}, {0, 0, -2}, 1, 0.5f},
    {"through an edge", flatTriangle, {0.5f, 0.5f, 1}, {0, 0, -2}, 1, 0.5f},
    {"parallel to the plane", flatTriangle, {0.25f, 0.25f, 1}, {1, 0, 0}, 0, 0},
    {"parallel in the plane", flatTriangle, {-1, 0.25f, 0}, {3, 0, 0}, 0, 0},
    {"beside the triangle", flatTriangle, {0.75f, 0.75f, 1}, {0, 0, -2}, 0, 0},
    {"beside the first edge", flatTriangle, {0.5f, -0.01f, 1}, {0, 0, -2}, 0, 0},
    {"ending short of the plane", flatTriangle, {0.25f, 0.25f, 2}, {0, 0, -1}, 0, 0},
    {"starting past the plane", flatTriangle, {0.25f, 0.25f, -0.5f}, {0, 0, -1}, 0, 0},
    {"tilted plane", tilted, {0.5f, 0.5f, 5}, {0, 0, -10}, 1, 0.45f},
    {"tilted plane, slanting", tilted, {0, 0, 2}, {1, 1, -2}, 1, 2.0f / 3.0f},
};

TEST(LineTriangle, Cases) {
  for (const SegmentCase& c : segmentCases) {
    SCOPED_TRACE(c.name);
    // -7 is a value no hit can return, so a miss that wrote the distance would show.
    float distance = -7.0f;
    EXPECT_EQ(rtintsec_LineTriangle(&c.start, &c.delta, &c.triangle.a, &c.triangle.b, &c.triangle.c, &distance),
              c.hit);
    if (c.hit) {
      EXPECT_NEAR(distance, c.distance, 1e-6f);
    } else {
      EXPECT_EQ(distance, -7.0f) << "a miss leaves the distance alone";
    }
  }
}

// The 3-4-5 right triangle in z = 0: its incircle has centre (1, 1) and radius 1.
const TrianglePoints right = {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};

struct SphereCase {
  const char* name;
  V3d centre;
  float radius;
  int32_t hit;
};

const SphereCase sphereCases[] = {
    {"the incircle: each edge's line at exactly r", {1, 1, 0}, 1.0f, 1},
    {"above the plane within r", {1, 1, 0.5f}, 1.0f, 1},
    {"below the plane within r", {1, 1, -0.5f}, 1.0f, 1},
    {"the plane at exactly r", {1, 1, 1}, 1.0f, 0},
    {"far above", {1, 1, 5}, 1.0f, 0},
    {"outside the first edge out of reach", {1, -1.5f, 0}, 1.0f, 0},
    {"outside the first edge within reach", {1, -0.9f, 0}, 1.0f, 1},
    {"in a vertex region out of reach", {-0.6f, -0.6f, 0}, 0.8f, 0},
    {"a vertex within reach", {-0.5f, -0.5f, 0}, 1.0f, 1},
    {"beyond the long edge out of reach", {3, 3, 0}, 1.5f, 0},
    {"beyond the long edge within reach", {3, 3, 0}, 2.0f, 1},
};

TEST(SphereTriangle, Cases) {
  for (const SphereCase& c : sphereCases) {
    SCOPED_TRACE(c.name);
    const Sphere sphere = {c.centre, c.radius};
    V3d normal = {};
    float distance = 0;
    EXPECT_EQ(rtintsec_SphereTriangle(&sphere, &right.a, &right.b, &right.c, &normal, &distance), c.hit);
    if (c.hit) {
      // With this winding the normal is +z, so the distance is the centre's signed height, its z.
      EXPECT_FLOAT_EQ(normal.z, 1.0f);
      EXPECT_FLOAT_EQ(distance, c.centre.z);
    }
  }
}

TEST(SphereTriangle, NormalAndDistanceFollowTheWinding) {
  const Sphere sphere = {{1, 1, 0.25f}, 1.0f};
  V3d normal = {};
  float distance = 0;
  // Winding a, c, b flips the normal to -z, so the same centre's distance becomes negative.
  ASSERT_EQ(rtintsec_SphereTriangle(&sphere, &right.a, &right.c, &right.b, &normal, &distance), 1);
  EXPECT_FLOAT_EQ(normal.x, 0.0f);
  EXPECT_FLOAT_EQ(normal.y, 0.0f);
  EXPECT_FLOAT_EQ(normal.z, -1.0f);
  EXPECT_FLOAT_EQ(distance, -0.25f);

  // A tilted triangle: unit normal (-1, -1, 2) / sqrt(6).
  const Sphere above = {{0.5f, 0.5f, 1.5f}, 2.0f};
  // The plane passes through a at the origin, so the distance is just the centre dotted with the
  // normal: (-0.5 - 0.5 + 3) / sqrt(6) = 2k.
  ASSERT_EQ(rtintsec_SphereTriangle(&above, &tilted.a, &tilted.b, &tilted.c, &normal, &distance), 1);
  const float k = 1.0f / std::sqrt(6.0f);
  EXPECT_NEAR(normal.x, -k, 1e-6f);
  EXPECT_NEAR(normal.z, 2 * k, 1e-6f);
  EXPECT_NEAR(distance, 2 * k, 1e-6f);  // (0.5, 0.5, 1.5) . n
}

TEST(SphereTriangle, DegenerateTriangleMisses) {
  // Collinear points give zero area and no normal, so even a sphere centred on b misses.
  const V3d a = {0, 0, 0}, b = {1, 1, 0}, c = {2, 2, 0};
  const Sphere sphere = {{1, 1, 0}, 1.0f};
  V3d normal = {};
  float distance = 0;
  EXPECT_EQ(rtintsec_SphereTriangle(&sphere, &a, &b, &c, &normal, &distance), 0);
}

const TrianglePoints big = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

struct BoxCase {
  const char* name;
  IntersectionBox box;
  int32_t hit;
};

// The long edge is x + y = 4. The box from 2.5 to 3 has its nearest corner at sum 5, beyond the
// edge. The box from 1.5 to 2.5 spans sums 3 to 5, so the edge crosses it. A box whose face holds
// the triangle (min z = 0) counts as a hit.
const BoxCase boxCases[] = {
    {"a vertex inside", {{-1, -1, -1}, {1, 1, 1}}, 1},
    {"wholly beyond one face", {{0, 0, 1}, {1, 1, 2}}, 0},
    {"wholly beyond the high x face", {{4.5f, -1, -1}, {5, 5, 1}}, 0},
    {"an edge through two faces", {{1, -1, -1}, {2, 1, 1}}, 1},
    {"the long edge through a corner region", {{1.5f, 1.5f, -1}, {2.5f, 2.5f, 1}}, 1},
    {"cut by the inside of the triangle only", {{0.5f, 0.5f, -0.5f}, {1, 1, 0.5f}}, 1},
    {"beyond the long edge", {{2.5f, 2.5f, -0.5f}, {3, 3, 0.5f}}, 0},
    {"the triangle in a face", {{0.5f, 0.5f, 0}, {1, 1, 1}}, 1},
};

TEST(BoxTriangle, Cases) {
  for (const BoxCase& c : boxCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtintsec_BoxTriangle(&c.box, &big.a, &big.b, &big.c), c.hit);
    // Box tests ignore winding: the swapped order must give the same answer.
    EXPECT_EQ(rtintsec_BoxTriangle(&c.box, &big.a, &big.c, &big.b), c.hit) << "either side";
  }
}

// Boxes stepped across a tilted triangle against a dense sampling of the triangle.
TEST(BoxTriangle, AgreesWithSampling) {
  // 343 boxes of side 0.35 are stepped on a 0.6 grid. Samples step by 1/120 in u and v with s + t
  // <= 120, so every sample lies on the triangle.
  const V3d a = {0.1f, 0.2f, 0.3f}, b = {3.7f, 0.9f, 1.6f}, c = {1.2f, 3.1f, -1.4f};
  int hits = 0, misses = 0;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      for (int k = 0; k < 7; ++k) {
        const V3d lo = {-0.5f + 0.6f * i, -0.5f + 0.6f * j, -2.0f + 0.6f * k};
        const IntersectionBox box = {lo, {lo.x + 0.35f, lo.y + 0.35f, lo.z + 0.35f}};
        bool sampled = false, unsure = false;
        for (int s = 0; s <= 120 && !sampled; ++s) {
          for (int t = 0; s + t <= 120 && !sampled; ++t) {
            const float u = s / 120.0f, v = t / 120.0f;
            const V3d p = {a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
                           a.z + u * (b.z - a.z) + v * (c.z - a.z)};
            const float e = 0.05f;  // sample spacing: points this close to a face decide nothing
            const bool in = p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
                            p.z >= box.min.z && p.z <= box.max.z;
            const bool close = p.x >= box.min.x - e && p.x <= box.max.x + e && p.y >= box.min.y - e &&
                              p.y <= box.max.y + e && p.z >= box.min.z - e && p.z <= box.max.z + e;
            sampled = sampled || in;
            unsure = unsure || close;
          }
        }
        // A box with no sample inside but one within e of a face cannot be decided by sampling, so
        // it is skipped rather than counted as a miss.
        if (!sampled && unsure) continue;
        SCOPED_TRACE(testing::Message() << "box at " << lo.x << ", " << lo.y << ", " << lo.z);
        EXPECT_EQ(rtintsec_BoxTriangle(&box, &a, &b, &c), sampled ? 1 : 0);
        (sampled ? hits : misses)++;
      }
    }
  }
  // Both outcomes must occur often enough for the agreement to mean something.
  EXPECT_GT(hits, 10);
  EXPECT_GT(misses, 50);
}

}  // namespace
