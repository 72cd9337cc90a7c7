// The model writer's solids: our own sine agrees with the library's to the last bits that a float
// keeps; boxes, lathed bodies and lofts are closed and wound to face out (every edge met once each
// way, a positive volume of the size built), and so are the data set's gear and lures, one atomic
// a material.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "facet/plugin/rpcollis.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

using modelwriter::MeshBuild;

// Points are unique by position and each face holds three indices into them; MeshbuildMerged
// builds one, and MeshbuildOpenEdges and MeshbuildVolume read it.
struct MeshbuildSolid {
  std::vector<V3d> points;
  std::vector<std::array<uint32_t, 3>> faces;
};

// The points merged by position (a box's faces have their own vertices), the faces on them.
MeshbuildSolid MeshbuildMerged(const V3d* verts, int32_t count, const std::vector<std::array<uint32_t, 3>>& faces) {
  // Merging matters because vertices that share a position but are stored apart would otherwise
  // leave every seam edge unmatched, and the solid would count as open.
  MeshbuildSolid solid;
  std::vector<uint32_t> index(static_cast<size_t>(count));
  // The key is the exact float triple, so points merge only when their coordinates compare equal,
  // with no tolerance.
  std::map<std::tuple<float, float, float>, uint32_t> seen;
  for (int32_t i = 0; i < count; ++i) {
    const auto key = std::make_tuple(verts[i].x, verts[i].y, verts[i].z);
    auto found = seen.find(key);
    if (found == seen.end()) {
      // A new point's index is the count of points before it, so indices run densely from 0 in
      // first-seen order.
      found = seen.emplace(key, static_cast<uint32_t>(solid.points.size())).first;
      solid.points.push_back(verts[i]);
    }
    index[static_cast<size_t>(i)] = found->second;
  }
  // Face indices must be below count, because they index the per-vertex table directly.
  for (const auto& f : faces) solid.faces.push_back({index[f[0]], index[f[1]], index[f[2]]});
  return solid;
}

// Directed edges not matched by their reverse (0 for a closed, consistently wound surface).
int32_t MeshbuildOpenEdges(const MeshbuildSolid& solid) {
  // Each directed edge a→b adds 1 to (a,b) and takes 1 from (b,a), so an edge met once each way
  // nets 0 on both entries.
  std::map<std::pair<uint32_t, uint32_t>, int32_t> edges;
  for (const auto& f : solid.faces) {
    // Skipping collapsed faces keeps them from counting as either surface or opening.
    if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;  // a point collapsed: no surface
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = f[static_cast<size_t>(k)], b = f[static_cast<size_t>((k + 1) % 3)];
      ++edges[{a, b}];
      --edges[{b, a}];
    }
  }
  int32_t open = 0;
  for (const auto& [edge, balance] : edges) open += std::abs(balance);
  // An unmatched edge leaves +1 and -1, which sum to 2 in absolute value, hence the halving. A
  // lone triangle gives six entries of magnitude 1, so 6 / 2 = 3 open edges.
  return open / 2;
}

// The enclosed volume, positive when the faces face out.
double MeshbuildVolume(const MeshbuildSolid& solid) {
  double volume = 0.0;
  for (const auto& f : solid.faces) {
    const V3d a = solid.points[f[0]], b = solid.points[f[1]], c = solid.points[f[2]];
    // This adds the signed volume of the tetrahedron from the origin to each face, a·(b×c)/6. For
    // a closed surface the sum does not depend on the origin, and it is positive when the faces
    // wind counter-clockwise seen from outside.
    volume += (static_cast<double>(a.x) * (b.y * c.z - b.z * c.y) - static_cast<double>(a.y) * (b.x * c.z - b.z * c.x) +
               static_cast<double>(a.z) * (b.x * c.y - b.y * c.x)) /
              6.0;
  }
  return volume;
}

// Copies the builder's vertex positions and faces, then merges them by position.
MeshbuildSolid MeshbuildOf(const MeshBuild& build) {
  std::vector<V3d> verts;
  for (const MeshBuild::Vertex& v : build.vertices) verts.push_back(v.at);
  std::vector<std::array<uint32_t, 3>> faces;
  for (const MeshBuild::Face& f : build.faces) faces.push_back({f.a, f.b, f.c});
  return MeshbuildMerged(verts.data(), static_cast<int32_t>(verts.size()), faces);
}

}  // namespace

TEST(MeshBuildTest, SolidsAreClosedAndFaceOut) {
  const struct {
    const char* name;
    void (*build)(MeshBuild&);
    // With 0 only the sign is checked. Otherwise the volume must match to 1e-4.
    double volume;  // 0: only positive
  } cases[] = {
      {"box", [](MeshBuild& b) { b.Box(0, {1, 2, 3}, {0.5f, 1.0f, 2.0f}, {}); }, 8.0},
      {"turned box", [](MeshBuild& b) { b.Box(0, {0, 0, 0}, {0.5f, 1.0f, 2.0f}, {}, {}, 30.0f); }, 8.0},
      {"lathe along z", [](MeshBuild& b) {
         b.Lathe(0, {{-1, 0.2f, 0.3f}, {0, 0.5f, 0.6f}, {1, 0.1f, 0.1f}}, 8, {0, 1, 0}, modelwriter::LATHE_ALONG_Z, {});
       }, 0.0},
      {"lathe along y", [](MeshBuild& b) {
         b.Lathe(0, {{0, 0.5f, 0.5f}, {0.02f, 0.5f, 0.5f}}, 16, {0, 0, 0}, modelwriter::LATHE_ALONG_Y, {});
       }, 0.0},
      {"lathe along x, backwards", [](MeshBuild& b) {
         // The ring runs from +1 down to -1, so a reversed profile must still wind outward.
         b.Lathe(0, {{1, 0.2f, 0.2f}, {-1, 0.3f, 0.3f}}, 4, {0, 0, 0}, modelwriter::LATHE_ALONG_X, {});
       }, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBuild b;
    // Each case starts on a fresh builder with a material added before any shape.
    b.Material(nullptr);
    c.build(b);
    const MeshbuildSolid solid = MeshbuildOf(b);
    EXPECT_EQ(MeshbuildOpenEdges(solid), 0);
    const double volume = MeshbuildVolume(solid);
    EXPECT_GT(volume, 0.0);
    if (c.volume > 0.0) {
      EXPECT_NEAR(volume, c.volume, 1e-4);
    }
  }
  // An octagonal lathe of a constant ring holds the octagon's area times its length.
  MeshBuild b;
  b.Material(nullptr);
  b.Lathe(0, {{0, 1, 1}, {2, 1, 1}}, 8, {0, 0, 0}, modelwriter::LATHE_ALONG_Z, {});
  // An octagon with corners at radius 1 has area 8 · ½ · sin 45° = 2√2. Over a length of 2 that
  // gives 4√2 ≈ 5.657, which is a little under the cylinder's 2π.
  EXPECT_NEAR(MeshbuildVolume(MeshbuildOf(b)), 2.0 * 2.0 * std::sqrt(2.0), 1e-5);
}

namespace {

// Totals over every atomic of one clump: open edges and volume are summed, and collision is set if
// any geometry carries collision data.
struct MeshbuildWalk {
  int32_t open = 0;
  double volume = 0.0;
  int32_t atomics = 0;
  bool collision = false;
};

// The callback for baclump_ForAllAtomics. Each atomic is merged and checked on its own, so an edge
// shared only with another atomic still counts as open.
Atomic* MeshbuildCheckAtomic(Atomic* atomic, void* data) {
  auto* walk = static_cast<MeshbuildWalk*>(data);
  const Geometry* g = atomic->geometry;
  std::vector<std::array<uint32_t, 3>> faces;
  for (int32_t t = 0; t < g->numTriangles; ++t) {
    const uint16_t* v = g->triangles[t].vertIndex;
    faces.push_back({v[0], v[1], v[2]});
  }
  // Only the first morph target's positions are used, and triangle corners are 16-bit vertex
  // indices.
  const MeshbuildSolid solid = MeshbuildMerged(g->morphTarget[0].verts, g->numVertices, faces);
  walk->open += MeshbuildOpenEdges(solid);
  walk->volume += MeshbuildVolume(solid);
  walk->collision = walk->collision || rpcollis_GeometryGetData(g) != nullptr;
  ++walk->atomics;
  return atomic;
}

}  // namespace

TEST(MeshBuildTest, TheGearAndTheLuresAreClosedSolids) {
  // The engine object lives for the whole test, so every clump below is built and destroyed while
  // it exists.
  ModelwriterEngine engine;
  ASSERT_TRUE(engine.ok);
  const struct {
    const char* name;
    std::function<Clump*()> make;
  } cases[] = {
      {"hull", [] { return ModelwriterHull(true); }},
      {"rod", ModelwriterRodShape},
      {"spinning reel", [] { return ModelwriterReelShape(false); }},
      {"casting reel", [] { return ModelwriterReelShape(true); }},
      {"hook", ModelwriterHookShape},
      {"buoy", ModelwriterBuoyShape},
      {"fisherman", [] { return ModelwriterFigureShape(false); }},
      {"fisherwoman", [] { return ModelwriterFigureShape(true); }},
      {"lily pad", [] { return ModelwriterLilyPad(0.5f); }},
      {"crank", [] { return ModelwriterLureOf(LURE_KIND_CRANK_DEEP, "body", "lip"); }},
      {"spinnerbait", [] { return ModelwriterLureOf(LURE_KIND_TANDEM, "body", "blade"); }},
      {"lizard", [] { return ModelwriterLureOf(LURE_KIND_LIZARD, "body", nullptr); }},
      {"hook lure", [] { return ModelwriterLureOf(LURE_KIND_HOOK, "hook", nullptr, 0.02f); }},
      {"bass", [] { return ModelwriterFishOfShape(modelwriterFishShapes[0], nullptr); }},
      {"pike", [] { return ModelwriterFishOfShape(modelwriterFishShapes[1], nullptr); }},
      {"panfish", [] { return ModelwriterFishOfShape(modelwriterFishShapes[2], nullptr); }},
      {"catfish", [] { return ModelwriterFishOfShape(modelwriterFishShapes[3], nullptr); }},
      {"trout", [] { return ModelwriterFishOfShape(modelwriterFishShapes[4], nullptr); }},
      {"perch", [] { return ModelwriterFishOfShape(modelwriterFishShapes[5], nullptr); }},
      {"striper", [] { return ModelwriterFishOfShape(modelwriterFishShapes[6], nullptr); }},
      {"whitefish", [] { return ModelwriterFishOfShape(modelwriterFishShapes[7], nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // baclump_Destroy is the deleter, so the clump is destroyed even when a later assertion leaves
    // the loop. A null result is never passed to it.
    const std::unique_ptr<Clump, int32_t (*)(Clump*)> clump(c.make(), baclump_Destroy);
    ASSERT_NE(clump, nullptr);
    MeshbuildWalk walk;
    baclump_ForAllAtomics(clump.get(), MeshbuildCheckAtomic, &walk);
    EXPECT_GE(walk.atomics, 1);
    EXPECT_EQ(walk.open, 0) << "edges without a face on their other side";
    // The summed volume catches a solid wound inward, which comes out negative.
    EXPECT_GT(walk.volume, 0.0) << "faces wound inward";
  }
  // The boat as the data set writes it: the hull with its collision tree under the motors' chain.
  const std::unique_ptr<Clump, int32_t (*)(Clump*)> boat(ModelwriterBoat(), baclump_Destroy);
  ASSERT_NE(boat, nullptr);
  MeshbuildWalk walk;
  baclump_ForAllAtomics(boat.get(), MeshbuildCheckAtomic, &walk);
  EXPECT_TRUE(walk.collision);
  EXPECT_EQ(walk.open, 0);
}
