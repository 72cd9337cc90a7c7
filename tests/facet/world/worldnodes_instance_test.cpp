// The portable instance nodes: an atomic's or a sector's meshes leave as packets of object-space
// vertices, triangle lists, a mesh state and a render state, from an entry in the resource arena
// that is kept, refreshed or built again as the object changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/world/bamateri.h"
#include "facet/world/worldnodes_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

using namespace worldnodestest;

constexpr uint32_t LIT = GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_PRELIT | GEOMETRY_TEXTURED | GEOMETRY_LIGHT;

// Packs a colour the way the instance node writes vertex colours: alpha in the top byte, then red,
// green and blue, so {10, 20, 30, 255} becomes 0xFF0A141E.
uint32_t argb(RGBA c) {
  return (uint32_t{c.alpha} << 24) | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

// Compares only the four rows, each component within 1e-5, and ignores the flags word, so a matrix
// built by another chain of multiplications still matches.
void expectMatrix(const Matrix& actual, const Matrix& expected, const char* what) {
  const V3d a[4] = {actual.right, actual.up, actual.at, actual.pos};
  const V3d e[4] = {expected.right, expected.up, expected.at, expected.pos};
  for (int r = 0; r < 4; ++r) {
    EXPECT_NEAR(a[r].x, e[r].x, 1e-5f) << what << " row " << r;
    EXPECT_NEAR(a[r].y, e[r].y, 1e-5f) << what << " row " << r;
    EXPECT_NEAR(a[r].z, e[r].z, 1e-5f) << what << " row " << r;
  }
}

// The vertex of the made geometry, as the instance node writes it.
void expectVertex(const ObjSpace3DVertex& v, int i, uint32_t flags) {
  const V3d p = PositionOf(i);
  EXPECT_EQ(v.position.x, p.x) << i;
  EXPECT_EQ(v.position.y, p.y) << i;
  EXPECT_EQ(v.position.z, p.z) << i;
  // Without GEOMETRY_NORMALS the node writes a zero normal; only x and z are checked because the
  // made normals are turned about z and y would add nothing for most i.
  const V3d n = (flags & GEOMETRY_NORMALS) ? NormalOf(i) : V3d{0, 0, 0};
  EXPECT_EQ(v.normal.x, n.x) << i;
  EXPECT_EQ(v.normal.z, n.z) << i;
  // Without prelight the node writes opaque black, 0xFF000000, not zero.
  EXPECT_EQ(v.colour, (flags & GEOMETRY_PRELIT) ? argb(PreLightOf(i)) : 0xFF000000u) << i;
  const TexCoords t = (flags & GEOMETRY_TEXTURED) ? TexCoordsOf(i) : TexCoords{0, 0};
  EXPECT_EQ(v.u, t.u) << i;
  EXPECT_EQ(v.v, t.v) << i;
}

// Every test here runs the atomic instance node straight into the probe, so each packet is seen
// exactly as the instance node left it.
class InstanceTest : public WorldNodesTest {
 protected:
  void SetUp() override {
    WorldNodesTest::SetUp();
    atomicPipeline_ = PipelineOf({&nodeAtomicInstance, ProbeDefinition()});
  }
  Pipeline* atomicPipeline_ = nullptr;
};

TEST_F(InstanceTest, EachMeshOfAnAtomicLeavesInAPacketOfItsOwn) {
  Material* crate = NewMaterial({200, 150, 100, 255});
  crate->surfaceProps = {0.3f, 0.6f, 0.9f};
  Raster* raster = baraster_Create(8, 8, 32, RASTER_TEXTURE);
  ASSERT_NE(raster, nullptr);
  auto texture = owned(batextur_Create(raster));
  // Filter mode in the low byte, U addressing from bit 8 and V addressing from bit 12; the render
  // state is expected to carry them apart as 2, 3 and 1.
  texture->filterAddressing = 0x2 | (3u << 8) | (1u << 12);
  bamateri_SetTexture(crate, texture.get());
  // The material is set up before the handle is dropped; the texture is read back later only
  // through crate->texture.
  texture.reset();
  Material* glass = NewMaterial({90, 80, 70, 200});
  // The crate mesh touches vertices 2 to 5 only, so its packet holds just those four and its
  // indices are rebased by 2: {2, 3, 4, 4, 3, 5} becomes {0, 1, 2, 2, 1, 3}; the glass mesh spans
  // 0 to 7 and keeps all eight.
  auto g = owned(GeometryOf(LIT, 8, HeaderOf(MESHHEADER_TRILIST, {{{2, 3, 4, 4, 3, 5}, crate}, {{0, 1, 7}, glass}})));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g.get()));
  // The atomic holds its own reference, so the geometry lives on after the test's handle goes.
  g.reset();

  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  ASSERT_EQ(seen.size(), 2u);
  const Seen& first = seen[0];
  ASSERT_EQ(first.vertices.size(), 4u) << "vertices 2 to 5";
  for (int i = 0; i < 4; ++i) expectVertex(first.vertices[i], 2 + i, LIT);
  EXPECT_EQ(first.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  ASSERT_TRUE(first.hasMesh);
  const MeshState& m = first.mesh;
  EXPECT_EQ(m.flags, LIT);
  EXPECT_EQ(m.sourceObject, atomic.get());
  // An atomic's packets carry source type 1; a sector's carry 255, as the sector tests check.
  EXPECT_EQ(m.sourceType, 1u);
  EXPECT_EQ(m.material, crate);
  EXPECT_EQ(m.texture, crate->texture);
  EXPECT_EQ(m.primType, static_cast<uint32_t>(PRIMTYPE_TRILIST));
  // Six indices of a triangle list make 6 / 3 = 2 primitives.
  EXPECT_EQ(m.numPrimitives, 2u);
  EXPECT_EQ(m.numVertices, 4u);
  EXPECT_EQ(m.skipLighting, 0u);
  EXPECT_FLOAT_EQ(m.ambient, 0.3f);
  EXPECT_FLOAT_EQ(m.specular, 0.6f);
  EXPECT_FLOAT_EQ(m.diffuse, 0.9f);
  EXPECT_EQ(m.matColour[0], 200);
  EXPECT_EQ(m.matColour[3], 255);
  const Matrix* ltm = baframe_GetLTM(atomic->object.frame);
  expectMatrix(m.objToWorld, *ltm, "object to world");
  Matrix toCamera;
  // Object to camera is the frame's LTM followed by the camera's view matrix, in that order.
  bamatrix_Multiply(&toCamera, ltm, &camera_->viewMatrix);
  expectMatrix(m.objToCam, toCamera, "object to camera");
  ASSERT_TRUE(first.hasRenderState);
  EXPECT_EQ(first.renderState.textureRaster, raster);
  EXPECT_EQ(first.renderState.filterMode, 2u);
  EXPECT_EQ(first.renderState.addressModeU, 3u);
  EXPECT_EQ(first.renderState.addressModeV, 1u);
  // An opaque material leaves vertex alpha off; the glass material's alpha of 200 turns it on for
  // the second packet.
  EXPECT_EQ(first.renderState.flags & RSV_VERTEXALPHA, 0u);

  const Seen& second = seen[1];
  ASSERT_EQ(second.vertices.size(), 8u);
  for (int i = 0; i < 8; ++i) expectVertex(second.vertices[i], i, LIT);
  EXPECT_EQ(second.indices, (std::vector<uint16_t>{0, 1, 7}));
  EXPECT_EQ(second.mesh.material, glass);
  EXPECT_EQ(second.renderState.textureRaster, nullptr);
  EXPECT_NE(second.renderState.flags & RSV_VERTEXALPHA, 0u) << "material alpha 200";
}

TEST_F(InstanceTest, AStripBecomesAListOfItsTrianglesWithoutTheDegenerateOnes) {
  struct Case {
    std::vector<uint16_t> strip;
    std::vector<uint16_t> list;  // rebased to the strip's smallest index
  };
  // Each strip is cut into triangles (i, i+1, i+2) with every odd one's first two swapped and any
  // with a repeated index dropped; {0, 1, 2, 3, 3} gives (0,1,2), (2,1,3) and drops (2,3,3), and
  // {0, 0, 1, 2, 3} drops (0,0,1) and keeps (1,0,2), (1,2,3).
  const Case cases[] = {
      {{0, 1, 2, 3, 3}, {0, 1, 2, 2, 1, 3}},  // five indices, one repeated: two triangles
      {{0, 0, 1, 2, 3}, {1, 0, 2, 1, 2, 3}},
      {{5, 6, 7, 8, 9}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},  // the odd one turned round
      {{4, 4, 4}, {}},
      {{3, 4}, {}},
  };
  for (const Case& c : cases) {
    seen.clear();
    // Ten vertices keep every strip index in range, so each case only exercises the strip
    // conversion.
    auto g = owned(GeometryOf(LIT, 10, HeaderOf(MESHHEADER_TRISTRIP, {{c.strip, NewMaterial({1, 2, 3, 255})}})));
    auto atomic = ownedBy<destroyAtomic>(AtomicWith(g.get()));
    g.reset();
    EXPECT_TRUE(Run(atomicPipeline_, atomic.get()));
    // Three equal indices or fewer than three indices leave no triangle, and the node then sends
    // no packet at all.
    if (c.list.empty()) {
      EXPECT_TRUE(seen.empty()) << "a mesh without triangles leaves no packet";
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].indices, c.list) << c.strip.size();
      // numPrimitives counts the surviving triangles, not the strip's length.
      EXPECT_EQ(seen[0].mesh.numPrimitives, c.list.size() / 3);
    }
  }
}

// With MESHHEADER_UNINDEXED each mesh takes as many vertices as it has indices, starting after the
// earlier meshes' runs: 3 indices give vertices 0 to 2, the next 6 give vertices 3 to 8, and each
// packet's indices simply count 0 to n - 1.
TEST_F(InstanceTest, AnUnindexedHeaderGivesEachMeshTheNextRunOfVertices) {
  Material* a = NewMaterial({10, 20, 30, 255});
  // The index values of an unindexed header are never read.
  auto g = owned(GeometryOf(LIT, 12, HeaderOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED,
                                             {{{9, 9, 9}, a}, {{9, 9, 9, 9, 9, 9}, a}})));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g.get()));
  g.reset();
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].vertices.size(), 3u);
  expectVertex(seen[0].vertices[0], 0, LIT);
  EXPECT_EQ(seen[0].indices, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(seen[1].vertices.size(), 6u);
  // The second mesh starts at the first mesh's index count.
  expectVertex(seen[1].vertices[0], 3, LIT);
  expectVertex(seen[1].vertices[5], 8, LIT);
  EXPECT_EQ(seen[1].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

// Neither an empty mesh list nor a geometry of zero vertices may leave a resource entry behind on
// the geometry or on the atomic.
TEST_F(InstanceTest, NothingIsDrawnOrBuiltForAnAtomicWithoutMeshesOrVertices) {
  auto noMeshes = owned(GeometryOf(LIT, 6, HeaderOf(0, {})));
  auto noVertices = owned(GeometryOf(LIT, 0, HeaderOf(0, {{{0, 1, 2}, NewMaterial({1, 1, 1, 255})}})));
  for (Geometry* g : {noMeshes.get(), noVertices.get()}) {
    auto atomic = ownedBy<destroyAtomic>(AtomicWith(g));
    EXPECT_TRUE(Run(atomicPipeline_, atomic.get()));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(g->repEntry, nullptr);
    EXPECT_EQ(atomic->repEntry, nullptr);
  }
}

// With one morph target the entry hangs on the geometry and both atomics reuse it; with two, each
// atomic gets an entry of its own and the geometry's slot stays empty.
TEST_F(InstanceTest, AtomicsShareTheirGeometrysEntryUnlessItMorphs) {
  for (int targets : {1, 2}) {
    Geometry* g = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2, 3, 4, 5}, NewMaterial({1, 1, 1, 255})}}), targets);
    auto one = ownedBy<destroyAtomic>(AtomicWith(g));
    auto two = ownedBy<destroyAtomic>(AtomicWith(g));
    // Drops only the test's reference; the two atomics still hold theirs, so g stays readable
    // below.
    bageomet_Destroy(g);
    ASSERT_TRUE(Run(atomicPipeline_, one.get()));
    ASSERT_TRUE(Run(atomicPipeline_, two.get()));
    if (targets == 1) {
      ASSERT_NE(g->repEntry, nullptr);
      EXPECT_EQ(one->repEntry, nullptr);
      EXPECT_EQ(two->repEntry, nullptr);
      EXPECT_EQ(g->repEntry->owner, g);
    } else {
      EXPECT_EQ(g->repEntry, nullptr);
      ASSERT_NE(one->repEntry, nullptr);
      ASSERT_NE(two->repEntry, nullptr);
      EXPECT_NE(one->repEntry, two->repEntry);
      EXPECT_EQ(one->repEntry->owner, one.get());
    }
  }
}

// A fresh header carries a new serial number, which makes the node rebuild; emptying the arena
// clears the owner's slot, which makes it build again on the next run.
TEST_F(InstanceTest, ANewMeshHeaderOrAnEvictionBuildsTheEntryAgain) {
  Material* m = NewMaterial({1, 1, 1, 255});
  Geometry* g = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2}, m}}));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g));
  bageomet_Destroy(g);
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  ResEntry* first = g->repEntry;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  EXPECT_EQ(g->repEntry, first) << "kept while current";

  bamesh_HeaderDestroy(g->mesh);
  // The smallest index of {3, 4, 5, 5, 4, 0} is 0, so rebasing changes nothing and all six
  // vertices 0 to 5 go along.
  g->mesh = HeaderOf(0, {{{3, 4, 5, 5, 4, 0}, m}});
  seen.clear();
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].indices, (std::vector<uint16_t>{3, 4, 5, 5, 4, 0})) << "built from the new header";
  EXPECT_EQ(seen[0].vertices.size(), 6u);

  // Emptying the arena is expected to free exactly the one entry and null the geometry's pointer
  // to it.
  ASSERT_EQ(baresour_EmptyArena(), 1);
  EXPECT_EQ(g->repEntry, nullptr);
  seen.clear();
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  EXPECT_NE(g->repEntry, nullptr);
  ASSERT_EQ(seen.size(), 1u);
  expectVertex(seen[0].vertices[3], 3, LIT);
}

TEST_F(InstanceTest, AnEntryDrawnThisFrameOutlivesOlderOnesInTheArena) {
  Material* m = NewMaterial({1, 1, 1, 255});
  Geometry* first = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2}, m}}));
  Geometry* second = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2}, m}}));
  auto a = ownedBy<destroyAtomic>(AtomicWith(first));
  auto b = ownedBy<destroyAtomic>(AtomicWith(second));
  bageomet_Destroy(first);
  bageomet_Destroy(second);
  ASSERT_TRUE(Run(atomicPipeline_, a.get()));
  ASSERT_TRUE(Run(atomicPipeline_, b.get()));
  // Starts a new frame; only a is drawn in it, so b's entry is the older of the two when the arena
  // fills.
  baresour_NewFrame();
  ASSERT_TRUE(Run(atomicPipeline_, a.get()));  // the older of the two, drawn again in this frame
  // Fill the arena until one of them gives way: the one not drawn this frame goes first.
  std::vector<ResEntry*> filler(4096, nullptr);
  for (size_t i = 0; i < filler.size() && second->repEntry != nullptr; ++i) {
    ASSERT_NE(baresour_AllocateEntry(&filler[i], &filler[i], 32, nullptr), nullptr);
  }
  EXPECT_EQ(second->repEntry, nullptr);
  EXPECT_NE(first->repEntry, nullptr);
  // Frees the filler entries before the vector whose elements they point into goes out of scope.
  baresour_EmptyArena();
}

TEST_F(InstanceTest, AnEntryOfAnotherKindInTheSlotIsReplaced) {
  Geometry* g = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2}, NewMaterial({1, 1, 1, 255})}}));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g));
  bageomet_Destroy(g);
  // Static so the captureless lambda below can count without capturing, which lets it pass as a
  // plain destructor function.
  static int foreignFreed = 0;
  foreignFreed = 0;
  // Puts an entry with a different destructor into the geometry's own slot; the node must free it,
  // running the callback once, and build its own entry in its place.
  ResEntry* foreign = baresour_AllocateEntry(g, &g->repEntry, 64, [](ResEntry*) { ++foreignFreed; });
  ASSERT_NE(foreign, nullptr);
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  EXPECT_EQ(foreignFreed, 1);
  ASSERT_EQ(seen.size(), 1u);
  expectVertex(seen[0].vertices[2], 2, LIT);
}

TEST_F(InstanceTest, LockBitsSayWhatTheNextRenderRewrites) {
  Geometry* g = GeometryOf(LIT, 6, HeaderOf(0, {{{0, 1, 2, 3, 4, 5}, NewMaterial({1, 1, 1, 255})}}));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g));
  bageomet_Destroy(g);
  ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
  // These edits go behind the instance entry's back, so only the lock bits decide which of them
  // the next run picks up.
  g->morphTarget[0].verts[4] = {7, 8, 9};
  g->preLitLum[4] = {1, 2, 3, 4};
  g->texCoords[0][4] = {0.75f, 0.25f};

  struct Step {
    uint16_t lock;
    float x;
    uint32_t colour;
    float u;
  };
  // The steps run in order and each edit stays: with nothing locked the old values remain, locking
  // vertices refreshes only positions, and locking prelight rebuilds everything, giving colour
  // argb{1, 2, 3, 4} = 0x04010203 and u 0.75.
  const Step steps[] = {
      {0, PositionOf(4).x, argb(PreLightOf(4)), TexCoordsOf(4).u},               // nothing locked
      {GEOMETRY_LOCKVERTICES, 7, argb(PreLightOf(4)), TexCoordsOf(4).u},         // positions only
      {GEOMETRY_LOCKPRELIGHT, 7, 0x04010203u, 0.75f},                            // the rest: all again
  };
  for (const Step& s : steps) {
    seen.clear();
    g->lockedSinceLastInst = s.lock;
    ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].vertices[4].position.x, s.x) << s.lock;
    EXPECT_EQ(seen[0].vertices[4].colour, s.colour) << s.lock;
    EXPECT_EQ(seen[0].vertices[4].u, s.u) << s.lock;
    // The node clears the lock bits after each run, so the next step starts from exactly the bits
    // it sets.
    EXPECT_EQ(g->lockedSinceLastInst, 0) << s.lock;
  }
}

TEST_F(InstanceTest, AMorphingAtomicBlendsItsTargetsAndRefreshesWhenItsInterpolatorSaysSo) {
  auto g = owned(GeometryOf(LIT, 4, HeaderOf(0, {{{0, 1, 2, 2, 1, 3}, NewMaterial({1, 1, 1, 255})}}), 3));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g.get()));
  g.reset();
  struct Step {
    int16_t start, end;
    float position;
    bool refresh;
    float x1;  // vertex 1's x: 1 + 10 t
  };
  // Vertex 1's x is 1 + 10 t in target t, so blending target 0 toward target 2 at 0.25 gives 1 +
  // 0.25 * 20 = 6; the second step keeps 6 because the dirty flag is not set, and the third
  // refreshes to 21.
  const Step steps[] = {
      {0, 2, 0.25f, false, 1 + 5.0f},  // a quarter of the way to target 2
      {0, 2, 1.0f, false, 1 + 5.0f},   // no refresh asked for: the entry stays
      {0, 2, 1.0f, true, 1 + 20.0f},
      {1, 1, 0.5f, true, 1 + 10.0f},   // start = end: target start
      {0, 7, 0.5f, true, 1},           // out of range: target 0
  };
  for (const Step& s : steps) {
    seen.clear();
    atomic->interpolator.startMorphTarget = s.start;
    atomic->interpolator.endMorphTarget = s.end;
    atomic->interpolator.position = s.position;
    // A reciprocal time of 1 keeps the interpolator's position as the blend factor itself.
    atomic->interpolator.recipTime = 1.0f;
    if (s.refresh) atomic->interpolator.flags |= INTERPOLATOR_DIRTYINSTANCE;
    ASSERT_TRUE(Run(atomicPipeline_, atomic.get()));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].vertices[1].position.x, s.x1) << s.start << " " << s.end << " " << s.position;
    // The node clears the dirty flag once it has refreshed the entry.
    EXPECT_EQ(atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
  }
}

// Index 4 names a fifth vertex of a four-vertex geometry, so the run fails with
// BAERR_INVALIDPARAM, sends nothing and builds no entry.
TEST_F(InstanceTest, AMeshNamingAVertexTheGeometryLacksIsRefused) {
  Geometry* g = GeometryOf(LIT, 4, HeaderOf(0, {{{0, 1, 4}, NewMaterial({1, 1, 1, 255})}}));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g));
  bageomet_Destroy(g);
  // Clears any error left by earlier calls so the one read after the run is the node's own.
  takeError();
  EXPECT_FALSE(Run(atomicPipeline_, atomic.get()));
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 0);
  EXPECT_EQ(e.errorCode, BAERR_INVALIDPARAM);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(g->repEntry, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sectors

class SectorInstanceTest : public WorldNodesTest {
 protected:
  // A one-sector world of a 6-vertex, 4-triangle ribbon with two texture sets under `flags`,
  // current for the node.
  WorldSector* SectorOf(uint32_t flags) {
    WorldSector* sector = ModelwriterSector(box({-1, -1, -1}, {1, 1, 1}), 6, 4, 2, 7);
    sectorWorld_ = ModelwriterWorld(reinterpret_cast<Sector*>(sector), box({-1, -1, -1}, {1, 1, 1}), flags, 2, 2);
    badevice_engineInstance->currentWorld = sectorWorld_;
    return sector;
  }
  void TearDown() override {
    // Puts the row world back as the current world before the sector world it replaced is
    // destroyed.
    badevice_engineInstance->currentWorld = world_;
    if (sectorWorld_ != nullptr) baworld_Destroy(sectorWorld_);
    WorldNodesTest::TearDown();
  }
  World* sectorWorld_ = nullptr;
};

TEST_F(SectorInstanceTest, ASectorsVerticesFollowItsWorldsFlags) {
  struct Case {
    uint32_t flags;
    bool normals, prelit, textured;
  };
  const Case cases[] = {
      {WORLD_NORMALS, true, false, false},
      {WORLD_PRELIT | WORLD_TEXTURED2, false, true, true},  // the second set's flag alone carries set 0
      {WORLD_TEXTURED | WORLD_NORMALS | WORLD_PRELIT, true, true, true},
  };
  Pipeline* pipeline = PipelineOf({&nodeWorldSectorInstance, ProbeDefinition()});
  for (const Case& c : cases) {
    seen.clear();
    WorldSector* sector = SectorOf(c.flags);
    // Packed normal components are divided by 128: -128 gives -1 and 127 gives 0.9921875.
    sector->normals[0] = {-128, 127, 0, 0};
    ASSERT_TRUE(Run(pipeline, sector)) << c.flags;
    ASSERT_FALSE(seen.empty());
    const MeshState& mesh = seen[0].mesh;
    EXPECT_EQ(mesh.sourceObject, sector);
    EXPECT_EQ(mesh.sourceType, 255u);
    EXPECT_EQ((mesh.flags & GEOMETRY_TEXTURED) != 0, c.textured) << c.flags;
    // A sector's object-to-world matrix is the identity, so its object-to-camera matrix equals the
    // camera's view matrix.
    EXPECT_NE(mesh.objToWorld.flags & MATRIX_IDENTITY, 0u);
    expectMatrix(mesh.objToCam, camera_->viewMatrix, "sector to camera");
    for (const Seen& s : seen) {
      for (const ObjSpace3DVertex& v : s.vertices) {
        if (!c.prelit) {
          EXPECT_EQ(v.colour, 0xFF000000u) << "opaque black before lighting";
        }
        if (!c.textured) {
          EXPECT_EQ(v.u, 0.0f);
        }
        if (!c.normals) {
          EXPECT_EQ(v.normal.y, 0.0f);
        }
      }
    }
    // The vertices of each packet start at its mesh's smallest index.
    uint32_t smallest = 0xFFFF;
    const Mesh* meshes = bamesh_Meshes(sector->meshHeader);
    // Finds mesh 0's smallest index, the vertex its packet's first vertex is taken from.
    for (uint32_t i = 0; i < meshes[0].numIndices; ++i) smallest = std::min<uint32_t>(smallest, meshes[0].indices[i]);
    const ObjSpace3DVertex& v = seen[0].vertices[0];
    EXPECT_EQ(v.position.x, sector->vertices[smallest].x);
    if (c.prelit) {
      EXPECT_EQ(v.colour, argb(sector->preLitColors[smallest]));
    }
    if (c.textured) {
      EXPECT_EQ(v.u, sector->texCoords[0][smallest].u);
    }
    // Only when that smallest index is 0 is the first packet vertex the one whose normal was set
    // above.
    if (c.normals && smallest == 0) {
      EXPECT_EQ(v.normal.x, -1.0f);
      EXPECT_EQ(v.normal.y, 0.9921875f);
    }
    // Each case builds a new sector world, so the previous one is destroyed before the next
    // SectorOf.
    baworld_Destroy(sectorWorld_);
    sectorWorld_ = nullptr;
  }
}

TEST_F(SectorInstanceTest, APackedNormalBecomesFloatsOverOneHundredAndTwentyEight) {
  Pipeline* pipeline = PipelineOf({&nodeWorldSectorInstance, ProbeDefinition()});
  WorldSector* sector = SectorOf(WORLD_NORMALS);
  // With every normal set, each vertex of every packet must come out as (-1, 0.9921875, 0).
  for (int i = 0; i < sector->numVertices; ++i) sector->normals[i] = {-128, 127, 0, 0};
  ASSERT_TRUE(Run(pipeline, sector));
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) {
    for (const ObjSpace3DVertex& v : s.vertices) {
      EXPECT_EQ(v.normal.x, -1.0f);
      EXPECT_EQ(v.normal.y, 0.9921875f);
      EXPECT_EQ(v.normal.z, 0.0f);
    }
  }
  ResEntry* entry = sector->instanceData;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->owner, sector);
  ASSERT_TRUE(Run(pipeline, sector));
  // A second run with nothing changed must reuse the same instance entry.
  EXPECT_EQ(sector->instanceData, entry) << "kept";
}

TEST_F(SectorInstanceTest, ASectorWithoutItsVertexArraysIsRefused) {
  // As a pre-instanced world leaves its sectors: counts, meshes, but no vertices.
  Pipeline* pipeline = PipelineOf({&nodeWorldSectorInstance, ProbeDefinition()});
  WorldSector* sector = SectorOf(WORLD_NORMALS);
  V3d* vertices = sector->vertices;
  // With the position array gone the node must refuse with BAERR_INVALIDPARAM and leave no entry;
  // putting the pointer back lets the next run draw.
  sector->vertices = nullptr;
  takeError();
  EXPECT_FALSE(Run(pipeline, sector));
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(sector->instanceData, nullptr);
  sector->vertices = vertices;
  EXPECT_TRUE(Run(pipeline, sector)) << "drawn once the vertices are back";
  EXPECT_FALSE(seen.empty());
}

}  // namespace
