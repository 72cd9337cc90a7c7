// The quantile enumerator's candidates against a plain full sort of each axis's keys, over key
// sets of every shape its selection treats apart: spread or clumped, equal, zeros, huge or tiny
// spans, infinities, and counts on both sides of its size thresholds. Keys whose order a sort
// leaves open (-0 beside +0, NaN) are compared with the candidates recorded from the enumerator
// as first written.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using QuantileCandidatesTest = ImportTest;

struct KeyStream {
  uint32_t seed;
  float unit() {  // in [0, 1)
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  }
  int32_t below(int32_t n) { return static_cast<int32_t>(unit() * static_cast<float>(n)); }
};

using KeyMaker = std::function<float(KeyStream&, int32_t i, int32_t n)>;

struct KeyShape {
  const char* name;
  KeyMaker key;
};

const KeyShape keyShapes[] = {
    {"spread", [](KeyStream& s, int32_t, int32_t) { return -50.0f + 140.0f * s.unit(); }},
    {"a lake's block corners", [](KeyStream& s, int32_t, int32_t) { return 16.0f * static_cast<float>(s.below(9)); }},
    {"all equal", [](KeyStream&, int32_t, int32_t) { return 7.25f; }},
    {"two values", [](KeyStream& s, int32_t, int32_t) { return s.below(2) == 0 ? 3.0f : 5.0f; }},
    {"two values, mostly the lower", [](KeyStream& s, int32_t, int32_t) { return s.below(10) == 0 ? 5.0f : 3.0f; }},
    {"+0 among negatives and positives",
     [](KeyStream& s, int32_t, int32_t) { return s.below(3) == 0 ? 0.0f : -5.0f + 10.0f * s.unit(); }},
    {"ascending", [](KeyStream&, int32_t i, int32_t) { return 0.5f * static_cast<float>(i); }},
    {"descending with repeats", [](KeyStream&, int32_t i, int32_t n) { return static_cast<float>((n - i) / 3); }},
    {"one far outlier each way",
     [](KeyStream& s, int32_t i, int32_t) { return i == 1 ? 1.0e30f : i == 2 ? -1.0e30f : s.unit(); }},
    {"spans past the float range", [](KeyStream& s, int32_t, int32_t) { return (s.unit() - 0.5f) * 3.0e38f * 2.0f; }},
    {"subnormal steps", [](KeyStream& s, int32_t, int32_t) { return static_cast<float>(s.below(4)) * 1.0e-45f; }},
    {"one ulp apart", [](KeyStream& s, int32_t, int32_t) { return std::nextafter(1.0f, s.below(2) == 0 ? 0.0f : 2.0f); }},
    {"integers far from zero", [](KeyStream& s, int32_t, int32_t) { return 1.0e7f + static_cast<float>(s.below(50)); }},
    {"infinities among numbers",
     [](KeyStream& s, int32_t, int32_t) {
       const int32_t r = s.below(8);
       return r == 0 ? INFINITY : r == 1 ? -INFINITY : 100.0f * s.unit();
     }},
    {"mostly +infinity", [](KeyStream& s, int32_t, int32_t) { return s.below(5) == 0 ? 1.0f : INFINITY; }},
};

const int32_t keyCounts[] = {1, 2, 3, 4, 5, 9, 16, 31, 32, 33, 40, 47, 48, 49, 63, 64, 65, 95, 96, 97,
                             127, 128, 129, 255, 256, 257, 511, 512, 513, 1000, 4099};

std::vector<V3d> Positions(const KeyMaker& kx, const KeyMaker& ky, const KeyMaker& kz, int32_t n, uint32_t seed) {
  KeyStream s{seed};
  std::vector<V3d> positions(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) positions[i].x = kx(s, i, n);
  for (int32_t i = 0; i < n; ++i) positions[i].y = ky(s, i, n);
  for (int32_t i = 0; i < n; ++i) positions[i].z = kz(s, i, n);
  return positions;
}

void ExpectCandidates(const std::vector<QuantileCandidate>& got, const std::vector<QuantileCandidate>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "candidate " << i << ": expected " << expected[i].first << " at "
                                   << std::bit_cast<float>(expected[i].second) << ", got " << got[i].first << " at "
                                   << std::bit_cast<float>(got[i].second);
  }
}

TEST_F(QuantileCandidatesTest, AreThoseOfAFullSortForEveryShapeAndCount) {
  for (const KeyShape& shape : keyShapes) {
    for (int32_t n : keyCounts) {
      for (float buckets : {20.0f, 1.0f, 1000.0f, -20.0f}) {
        SCOPED_TRACE(testing::Message() << shape.name << ", " << n << " keys, " << buckets << " buckets");
        const auto positions = Positions(shape.key, shape.key, shape.key, n, static_cast<uint32_t>(n) * 7u + 1u);
        auto s = owned(MakeSector(positions, {}));
        ExpectCandidates(Enumerated(s.get(), buckets), CandidatesOfAFullSort(positions, buckets));
        ASSERT_FALSE(HasFailure());
      }
    }
  }
}

// Each axis its own shape: the axes share one block of keys, and each is selected on its own.
TEST_F(QuantileCandidatesTest, AreThoseOfAFullSortWithADifferentShapeOnEachAxis) {
  const int32_t count = static_cast<int32_t>(std::size(keyShapes));
  for (int32_t a = 0; a < count; ++a) {
    const KeyShape& x = keyShapes[a];
    const KeyShape& y = keyShapes[(a + 1) % count];
    const KeyShape& z = keyShapes[(a + 5) % count];
    for (int32_t n : {33, 64, 200, 3000}) {
      SCOPED_TRACE(testing::Message() << x.name << " / " << y.name << " / " << z.name << ", " << n << " keys");
      const auto positions = Positions(x.key, y.key, z.key, n, static_cast<uint32_t>(a * 131 + n));
      auto s = owned(MakeSector(positions, {}));
      ExpectCandidates(Enumerated(s.get(), 20.0f), CandidatesOfAFullSort(positions, 20.0f));
      ASSERT_FALSE(HasFailure());
    }
  }
}

// A sector whose vertices its entries share with its parent reads each used vertex once, in order
// of first use: the candidates are still those of its own keys.
TEST_F(QuantileCandidatesTest, OfASectorSharingItsVerticesAreThoseOfItsOwnKeys) {
  for (int32_t triangles : {3, 20, 150}) {
    SCOPED_TRACE(triangles);
    KeyStream s{static_cast<uint32_t>(triangles)};
    std::vector<V3d> positions;
    std::vector<PolygonSpec> polygons;
    for (int32_t t = 0; t < triangles; ++t) {
      const int32_t base = static_cast<int32_t>(positions.size());
      for (int32_t k = 0; k < 3; ++k) {
        positions.push_back({16.0f * static_cast<float>(s.below(12)), 40.0f * s.unit(), 16.0f * static_cast<float>(s.below(12))});
      }
      polygons.push_back({{base, base + 1, base + 2}});
    }
    auto owner = owned(MakeSector(positions, polygons));
    BuildSector twin = *owner;
    twin.vertices = nullptr;  // its entries point into the owner's vertices
    ExpectCandidates(Enumerated(&twin, 20.0f), CandidatesOfAFullSort(positions, 20.0f));
  }
}

// A sector's box need not be its vertices' box: keys beyond it on either side, or a box far
// wider than they reach, leave the candidates those of the keys.
TEST_F(QuantileCandidatesTest, DoNotDependOnTheSectorsBox) {
  const KeyMaker spread = keyShapes[0].key;
  const KeyMaker corners = keyShapes[1].key;
  const auto positions = Positions(spread, corners, spread, 600, 29);
  struct {
    const char* name;
    BoundingBox box;
  } cases[] = {
      {"a box inside the keys", Box({-10, 30, -10}, {20, 60, 20})},
      {"a box below them", Box({-90, -90, -90}, {-60, -60, -60})},
      {"a box above them", Box({100, 200, 100}, {150, 250, 150})},
      {"a box far wider", Box({-1.0e30f, -1.0e30f, -1.0e30f}, {1.0e30f, 1.0e30f, 1.0e30f})},
      {"a flat box", Box({5, 5, 5}, {5, 5, 5})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeSector(positions, {}, 1, &c.box));
    ExpectCandidates(Enumerated(s.get(), 20.0f), CandidatesOfAFullSort(positions, 20.0f));
    // The same box as the one a split found for the vertices in use.
    auto t = owned(MakeSector(positions, {}));
    t->usedBox = c.box;
    t->usedBoxKnown = 1;
    ExpectCandidates(Enumerated(t.get(), 20.0f), CandidatesOfAFullSort(positions, 20.0f));
  }
}

uint64_t DigestOf(const std::vector<QuantileCandidate>& candidates) {
  uint64_t value = 0xCBF29CE484222325ull;
  for (const QuantileCandidate& c : candidates) {
    value = (value ^ static_cast<uint64_t>(c.first)) * 0x100000001B3ull;
    value = (value ^ c.second) * 0x100000001B3ull;
  }
  return value;
}

// Where a sort may order keys as it pleases (-0 beside +0, NaN anywhere), the candidates are those
// the enumerator gave as first written: their count and a digest of their types and value bits.
TEST_F(QuantileCandidatesTest, WithKeysASortLeavesUnorderedAreThoseRecorded) {
  const KeyMaker zeros = [](KeyStream& s, int32_t, int32_t) {
    const int32_t r = s.below(4);
    return r == 0 ? -0.0f : r == 1 ? 0.0f : r == 2 ? 1.0f - 2.0f * s.unit() : 4.0f * s.unit() - 2.0f;
  };
  const KeyMaker fewZeros = [](KeyStream& s, int32_t, int32_t) {
    const int32_t r = s.below(10);
    return r == 0 ? -0.0f : r == 1 ? 0.0f : 0.5f - s.unit();
  };
  const KeyMaker nans = [](KeyStream& s, int32_t, int32_t) { return s.below(6) == 0 ? NAN : 10.0f * s.unit(); };
  const KeyMaker spread = keyShapes[0].key;
  struct {
    const char* name;
    const KeyMaker& x;
    const KeyMaker& y;
    const KeyMaker& z;
    int32_t keys;
    size_t count;
    uint64_t digest;
  } cases[] = {
      {"-0 and +0 on every axis, 40 keys", zeros, zeros, zeros, 40, 3, 0x16f9c851d0dd9841ull},
      {"-0 and +0 on every axis, 97 keys", zeros, zeros, zeros, 97, 3, 0x196dc7a750dd9841ull},
      {"-0 and +0 on y, 300 keys", spread, zeros, spread, 300, 40, 0xd2d693c801721e47ull},
      {"a few -0 and +0 about the middle, 60 keys", fewZeros, fewZeros, fewZeros, 60, 25, 0xfc46d3a297cd68d5ull},
      {"a few -0 and +0 about the middle, 500 keys", fewZeros, fewZeros, fewZeros, 500, 29, 0x0a3be1b265d500c9ull},
      {"NaN on every axis, 40 keys", nans, nans, nans, 40, 18, 0x8277b76e8f2ac0ebull},
      {"NaN on every axis, 97 keys", nans, nans, nans, 97, 30, 0x5f50a058542a6be2ull},
      {"NaN on z, 300 keys", spread, spread, nans, 300, 62, 0x9b9f21e12459516cull},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto positions = Positions(c.x, c.y, c.z, c.keys, static_cast<uint32_t>(k) + 11u);
    auto s = owned(MakeSector(positions, {}));
    const auto got = Enumerated(s.get(), 20.0f);
    EXPECT_EQ(got.size(), c.count);
    EXPECT_EQ(DigestOf(got), c.digest);
  }
}

}  // namespace
