// The portable lighting: the lights the enumerate-lights nodes list for an atomic or a sector,
// the sums "Light.csl" adds for each kind of light, the colours "PostLight.csl" makes of them,
// and the material scatter that sends each mesh through its material's pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"
#include "facet/world/bamateri.h"
#include "facet/world/bapipew.h"
#include "facet/world/worldnodes_fixture.h"

namespace {

using namespace worldnodestest;

// ---------------------------------------------------------------------------------------------
// Enumerating lights

class EnumerateTest : public WorldNodesTest {
 protected:
  // The object flags choose whether the light is listed for atomics, for sectors or both; every
  // light is removed from the world before it is destroyed in TearDown.
  Light* AddLight(uint8_t type, V3d at, float radius, uint8_t flags) {
    Light* light = lightOf(type, at, radius);
    light->object.flags = flags;
    baworobj_AddLight(world_, light);
    lights_.push_back(light);
    return light;
  }
  void TearDown() override {
    for (Light* light : lights_) {
      baworobj_RemoveLight(world_, light);
      destroyLight(light);
    }
    WorldNodesTest::TearDown();
  }
  std::vector<Light*> lights_;
};

TEST_F(EnumerateTest, AnAtomicGetsTheWorldsLightsForAtomicsThenEachLightOfItsSectorsOnce) {
  // The row world's sectors: x below -2, -2 to 2, above 2.
  Light* ambient = AddLight(LIGHT_AMBIENT, {0, 0, 0}, 0, LIGHT_LIGHTATOMICS | LIGHT_LIGHTWORLD);
  AddLight(LIGHT_DIRECTIONAL, {0, 0, 0}, 0, LIGHT_LIGHTWORLD);  // not for atomics
  Light* sun = AddLight(LIGHT_DIRECTIONAL, {0, 0, 0}, 0, LIGHT_LIGHTATOMICS);
  Light* across = AddLight(LIGHT_POINT, {0, 0, 0}, 5, LIGHT_LIGHTATOMICS);  // in all three sectors
  Light* right = AddLight(LIGHT_POINT, {6, 0, 0}, 1, LIGHT_LIGHTATOMICS);
  AddLight(LIGHT_POINT, {-6, 0, 0}, 1, LIGHT_LIGHTWORLD);  // not for atomics
  // Far from the atomic but in its middle sector: sectors, not distances, decide.
  Light* away = AddLight(LIGHT_POINT, {0, 9, 9}, 0.5f, LIGHT_LIGHTATOMICS);

  auto g = owned(GeometryOf(GEOMETRY_POSITIONS | GEOMETRY_LIGHT, 3, HeaderOf(0, {{{0, 1, 2}, NewMaterial({1, 1, 1, 255})}})));
  g->morphTarget[0].boundingSphere = {{0, 0, 0}, 8};
  // A sphere of radius 8 at the origin reaches past x = -2 and x = 2, so the atomic is tied to all
  // three sectors.
  auto atomic = ownedBy<destroyAtomic>(atomicAt({0, 0, 0}, 8));  // reaches all three sectors
  baclump_SetAtomicGeometry(atomic.get(), g.get(), 0);
  g.reset();
  baworobj_AddAtomic(world_, atomic.get());
  // Syncing dirty frames places the atomic and lights in their sectors before the ties are
  // counted.
  basync_SyncDirtyFrames();
  ASSERT_EQ(tiedSectors(atomic.get()).size(), 3u);

  Pipeline* pipeline = PipelineOf({&nodeAtomicInstance, &nodeAtomicEnumerateLights, ProbeDefinition()});
  // The node is expected to advance the light frame counter by one per run and stamp each listed
  // light with it; the light across all three sectors carries the new stamp and still appears only
  // once.
  const uint16_t before = badevice_engineInstance->lightFrameCounter;
  ASSERT_TRUE(Run(pipeline, atomic.get()));
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].hasLights);
  std::vector<Light*> got = seen[0].lights;
  ASSERT_GE(got.size(), 2u);
  // The world's own first, in its list's order; then the sectors' lights, each once.
  const std::vector<Light*> globals(got.begin(), got.begin() + 2);
  // The two world-wide lights for atomics may come in either order.
  EXPECT_TRUE((globals == std::vector<Light*>{ambient, sun}) || (globals == std::vector<Light*>{sun, ambient}));
  const std::vector<Light*> local(got.begin() + 2, got.end());
  EXPECT_EQ(std::count(local.begin(), local.end(), across), 1);
  EXPECT_EQ(std::count(local.begin(), local.end(), right), 1);
  EXPECT_EQ(std::count(local.begin(), local.end(), away), 1);
  EXPECT_EQ(local.size(), 3u);
  EXPECT_EQ(badevice_engineInstance->lightFrameCounter, static_cast<uint16_t>(before + 1));
  EXPECT_EQ(across->lightFrame, badevice_engineInstance->lightFrameCounter);

  // Geometry that is not lit gets an empty list.
  seen.clear();
  // Clearing GEOMETRY_LIGHT still sends the packet, but with an empty lights list.
  atomic->geometry->flags &= ~GEOMETRY_LIGHT;
  ASSERT_TRUE(Run(pipeline, atomic.get()));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].lights.empty());
  baworobj_RemoveAtomic(world_, atomic.get());
}

TEST_F(EnumerateTest, ASectorGetsTheLightsForTheWorldWhenItsWorldIsLit) {
  Light* ambient = AddLight(LIGHT_AMBIENT, {0, 0, 0}, 0, LIGHT_LIGHTWORLD);
  AddLight(LIGHT_DIRECTIONAL, {0, 0, 0}, 0, LIGHT_LIGHTATOMICS);
  Light* lamp = AddLight(LIGHT_POINT, {0, 0, 0}, 1, LIGHT_LIGHTWORLD);
  AddLight(LIGHT_POINT, {0.5f, 0, 0}, 1, LIGHT_LIGHTATOMICS);
  AddLight(LIGHT_POINT, {6, 0, 0}, 1, LIGHT_LIGHTWORLD);  // another sector's
  basync_SyncDirtyFrames();
  // Only LIGHT_LIGHTWORLD lights count for a sector: the ambient first, then the point light in
  // the middle sector; the one at x = 6 lies in the right-hand sector and is left out.
  WorldSector* middle = sectorsOf(world_)[1];
  // A sector of its own vertices: the row world's have none.
  const std::vector<TestMesh> meshes = {{{0, 1, 2}, NewMaterial({1, 1, 1, 255})}};
  V3d vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The middle sector borrows these local vertices and a made header; both are undone after the
  // loop.
  middle->vertices = vertices;
  middle->numVertices = 3;
  MeshHeader* header = HeaderOf(0, meshes);
  MeshHeader* kept = middle->meshHeader;
  middle->meshHeader = header;

  Pipeline* pipeline = PipelineOf({&nodeWorldSectorInstance, &nodeWorldSectorEnumerateLights, ProbeDefinition()});
  for (bool lit : {true, false}) {
    seen.clear();
    world_->flags = lit ? world_->flags | WORLD_LIGHT : world_->flags & ~WORLD_LIGHT;
    ASSERT_TRUE(Run(pipeline, middle));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].lights, lit ? (std::vector<Light*>{ambient, lamp}) : std::vector<Light*>{}) << lit;
  }
  // The entry built from the borrowed vertices is freed before those vertices go out of scope.
  if (middle->instanceData != nullptr) baresour_FreeEntry(middle->instanceData);
  middle->meshHeader = kept;
  middle->vertices = nullptr;
  middle->numVertices = 0;
  bamesh_HeaderDestroy(header);
}

// ---------------------------------------------------------------------------------------------
// "Light.csl" and "PostLight.csl" over a packet made to measure

struct Feed {
  std::vector<ObjSpace3DVertex> obj;
  std::vector<CamSpace3DVertex> cam;
  std::vector<ScrSpace2DVertex> scr;
  MeshState mesh{};
  RenderStateVector renderState{};
  std::vector<Light*> lights;
  std::vector<uint8_t> steps;  // none: no steps cluster
};
// Global because feedBody is a plain node body with no way to receive test data; each
// LightNodeTest resets it in SetUp and TearDown.
Feed feed;

// Cluster indices in the order of feedClusters below.
enum { F_OBJ, F_CAM, F_SCR, F_MESH, F_RS, F_LIGHTS, F_STEPS };

template <typename T>
bool put(Packet* packet, uint32_t index, PipelineNode* self, const std::vector<T>& values) {
  Cluster* c = p2core_ClusterLockWrite(packet, index, self);
  // A cluster that cannot be locked for writing is skipped and counts as success.
  if (c == nullptr) return true;
  // Room for at least one element even when the vector is empty, while numUsed still records zero.
  if (p2core_ClusterInitializeData(c, static_cast<uint32_t>(values.size() > 0 ? values.size() : 1), sizeof(T)) == nullptr) {
    return false;
  }
  if (!values.empty()) std::memcpy(c->data, values.data(), values.size() * sizeof(T));
  c->numUsed = static_cast<uint32_t>(values.size());
  return true;
}

// Builds one packet from feed and passes it out of output 0; any cluster that fails to initialise
// makes the node return 0.
int32_t feedBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketCreate(self);
  if (!put(packet, F_OBJ, self, feed.obj) || !put(packet, F_CAM, self, feed.cam) ||
      !put(packet, F_SCR, self, feed.scr) || !put(packet, F_MESH, self, std::vector<MeshState>{feed.mesh}) ||
      !put(packet, F_RS, self, std::vector<RenderStateVector>{feed.renderState}) ||
      !put(packet, F_LIGHTS, self, feed.lights)) {
    return 0;
  }
  // The steps cluster goes in only when feed.steps is non-empty, so without steps the lighting
  // nodes see no steps cluster at all.
  if (!feed.steps.empty() && !put(packet, F_STEPS, self, feed.steps)) return 0;
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest feedClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},          {&clusterLights, 0, 0},
    {&clusterPxVSteps, 0, 0},
};
// No input requirements: the feed node starts the pipeline and reads no packet.
const uint32_t feedRequirements[7] = {};
const uint32_t feedStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID,
                               CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID};
const NodeOutput feedOutputs[] = {{"FeedOut", feedStates, CLUSTER_UNCHANGED}};
NodeDefinition feedDefinition = {
    .name = "Feed.csl",
    .nodeBody = feedBody,
    .numClustersOfInterest = 7,
    .clustersOfInterest = feedClusters,
    .inputRequirements = feedRequirements,
    .numOutputs = 1,
    .outputs = feedOutputs,
};

// The object's matrix: turned about a slanted axis, scaled by 2 and moved.
Matrix objectMatrix() {
  // A 35-degree turn about the unit axis (0.6, 0.8, 0), then a scale of 2, then a move, so the
  // light tests see neither identity nor unit scale.
  Matrix m;
  bamatrix_SetIdentity(&m);
  const V3d axis = {0.6f, 0.8f, 0.0f};
  const V3d scale = {2, 2, 2};
  const V3d move = {1.5f, -2.0f, 0.5f};
  bamatrix_Rotate(&m, &axis, 35.0f, COMBINE_REPLACE);
  bamatrix_Scale(&m, &scale, COMBINE_POSTCONCAT);
  bamatrix_Translate(&m, &move, COMBINE_POSTCONCAT);
  return m;
}

// Transforms a point as a row vector: x times right, y times up, z times at, plus pos.
V3d point(const Matrix& m, V3d p) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x, p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

V3d unitVector(V3d v) {
  const float l = std::sqrt(v3d_Dot(v, v));
  return v3d_Scale(v, 1.0f / l);
}

// What a light adds at a vertex, worked out in world space with the world position and normal.
float expectedTerm(const Light* light, V3d p, V3d n, float ambient, float diffuse) {
  const Matrix* ltm = baframe_GetLTM(light->object.frame);
  switch (light->object.subType) {
    case LIGHT_AMBIENT:
      return ambient * 255.0f;
    case LIGHT_DIRECTIONAL: {
      const float d = -v3d_Dot(n, unitVector(ltm->at));
      return d > 0 ? d * diffuse * 255.0f : 0.0f;
    }
    default: {
      const V3d d = v3d_Sub(ltm->pos, p);
      const float dist = std::sqrt(v3d_Dot(d, d));
      const float nd = v3d_Dot(n, d);
      if (nd <= 0 || dist >= light->radius) return 0.0f;
      float term = (1.0f / dist - 1.0f / light->radius) * nd * diffuse * 255.0f;
      if (light->object.subType == LIGHT_POINT) return term;
      const V3d a = unitVector(ltm->at);
      // Inside the cone: the angle between the light's axis and the way to the vertex.
      const float cosine = -v3d_Dot(d, a) / dist;
      if (!(cosine > -light->minusCosAngle)) return 0.0f;
      if (light->object.subType == LIGHT_SOFTSPOT) {
        // On the axis d·a is -dist, so f is 0 and the full term stays; it shrinks as the vertex
        // moves toward the cone's edge.
        const float f = (v3d_Dot(d, a) + dist) / (dist * light->minusCosAngle + dist);
        term *= 1.0f - f * f;
      }
      return term;
    }
  }
}

class LightNodeTest : public WorldNodesTest {
 protected:
  void SetUp() override {
    WorldNodesTest::SetUp();
    feed = Feed{};
  }
  void TearDown() override {
    for (Light* light : lights_) destroyLight(light);
    feed = Feed{};
    WorldNodesTest::TearDown();
  }
  // A light on a frame at `at` whose at-vector points along `direction`.
  Light* LightAt(uint8_t type, V3d at, V3d direction, float radius, RGBAReal colour) {
    Light* light = lightOf(type, at, radius);
    Matrix m;
    bamatrix_SetIdentity(&m);
    const V3d z = unitVector(direction);
    const V3d helper = std::fabs(z.y) > 0.9f ? V3d{1, 0, 0} : V3d{0, 1, 0};
    m.right = unitVector(v3d_Cross(helper, z));
    m.up = v3d_Cross(z, m.right);
    m.at = z;
    m.pos = at;
    // Clears the flags because the built matrix is not the identity.
    m.flags = 0;
    baframe_Transform(light->object.frame, &m, COMBINE_REPLACE);
    balight_SetColor(light, &colour);
    lights_.push_back(light);
    return light;
  }
  // A grid of vertices around the object's origin with normals turned every way.
  void Vertices(int n) {
    for (int i = 0; i < n; ++i) {
      const float a = 0.7f * static_cast<float>(i);
      const V3d p = {0.4f * std::cos(a), 0.3f * std::sin(1.3f * a), 0.25f * static_cast<float>(i % 5) - 0.5f};
      const V3d normal = unitVector({std::cos(a + 0.4f), 0.5f * std::sin(a), std::sin(a + 0.4f)});
      feed.obj.push_back({p, normal, 0xFF000000u, 0, 0});
      feed.cam.push_back(CamSpace3DVertex{{0, 0, 0}, 0, {0, 0, 0}, 5.0f, 6.0f, 7.0f, 255.0f, 0, 0});
      feed.scr.push_back(ScrSpace2DVertex{});
    }
  }
  std::vector<Light*> lights_;
};

TEST_F(LightNodeTest, EachKindOfLightAddsWhatItsTermSays) {
  Vertices(24);
  feed.mesh.objToWorld = objectMatrix();
  feed.mesh.ambient = 0.4f;
  feed.mesh.diffuse = 0.8f;
  feed.mesh.numVertices = 24;
  const RGBAReal warm = {1.0f, 0.5f, 0.25f, 1.0f};
  // The world position of the object's origin; each case places its light at an offset from it.
  const V3d centre = point(feed.mesh.objToWorld, {0, 0, 0});
  struct Case {
    const char* name;
    uint8_t type;
    V3d offset;  // from the object's centre
    V3d direction;
    float radius;
    float coneDegrees;
  };
  const Case cases[] = {
      {"ambient", LIGHT_AMBIENT, {0, 0, 0}, {0, 0, 1}, 0, 0},
      {"directional", LIGHT_DIRECTIONAL, {0, 0, 0}, {0.3f, -0.5f, 0.8f}, 0, 0},
      {"point", LIGHT_POINT, {1.2f, 0.8f, -1.5f}, {0, 0, 1}, 3.5f, 0},
      {"point out of reach", LIGHT_POINT, {4, 4, 4}, {0, 0, 1}, 1.0f, 0},
      {"spot", LIGHT_SPOT, {0.5f, 1.0f, -2.5f}, {-0.2f, -0.4f, 1.0f}, 6.0f, 25},
      {"soft spot", LIGHT_SOFTSPOT, {-0.5f, 1.5f, -2.0f}, {0.2f, -0.6f, 1.0f}, 6.0f, 30},
  };
  Pipeline* pipeline = PipelineOf({&feedDefinition, &nodeLight, ProbeDefinition()});
  for (const Case& c : cases) {
    seen.clear();
    Light* light = LightAt(c.type, v3d_Add(centre, c.offset), c.direction, c.radius, warm);
    if (c.coneDegrees > 0) balight_SetConeAngle(light, c.coneDegrees);
    feed.lights = {light};
    // The object is null because the feed node supplies the whole packet.
    ASSERT_TRUE(Run(pipeline, nullptr)) << c.name;
    ASSERT_EQ(seen.size(), 1u);
    int lit = 0;
    for (int i = 0; i < 24; ++i) {
      const V3d p = point(feed.mesh.objToWorld, feed.obj[i].position);
      Matrix turn = feed.mesh.objToWorld;
      turn.pos = {0, 0, 0};
      // Normals are turned by the matrix without its move and then renormalised, which removes the
      // scale of 2.
      const V3d n = unitVector(point(turn, feed.obj[i].normal));
      const float t = expectedTerm(light, p, n, feed.mesh.ambient, feed.mesh.diffuse);
      lit += t > 0 ? 1 : 0;
      const CamSpace3DVertex& v = seen[0].cam[i];
      // The tolerance grows with the term so larger sums may differ by a little more rounding.
      EXPECT_NEAR(v.r, 5.0f + t * warm.red, 0.02f + 1e-3f * t) << c.name << " vertex " << i;
      EXPECT_NEAR(v.g, 6.0f + t * warm.green, 0.02f + 1e-3f * t) << c.name << " vertex " << i;
      EXPECT_NEAR(v.b, 7.0f + t * warm.blue, 0.02f + 1e-3f * t) << c.name << " vertex " << i;
      EXPECT_EQ(v.a, 255.0f);
    }
    // Each case reaches some vertices but, past the ambient one, not all.
    if (std::string(c.name) == "point out of reach") {
      EXPECT_EQ(lit, 0);
    } else if (c.type == LIGHT_AMBIENT) {
      EXPECT_EQ(lit, 24);
    } else {
      EXPECT_GT(lit, 0) << c.name;
      EXPECT_LT(lit, 24) << c.name;
    }
  }
}

TEST_F(LightNodeTest, LightsAddUpInOrderAndTheSkipWordOrNoLightsLeaveTheSums) {
  Vertices(4);
  bamatrix_SetIdentity(&feed.mesh.objToWorld);
  feed.mesh.ambient = 1.0f;
  feed.mesh.numVertices = 4;
  const RGBAReal grey = {0.2f, 0.2f, 0.2f, 1.0f};
  Light* a = LightAt(LIGHT_AMBIENT, {0, 0, 0}, {0, 0, 1}, 0, grey);
  Light* b = LightAt(LIGHT_AMBIENT, {0, 0, 0}, {0, 0, 1}, 0, {0.1f, 0.3f, 0.0f, 1.0f});
  Pipeline* pipeline = PipelineOf({&feedDefinition, &nodeLight, ProbeDefinition()});
  struct Case {
    std::vector<Light*> lights;
    uint32_t skip;
    float red, green;
  };
  // With ambient 1, red gains (0.2 + 0.1) * 255 and green (0.2 + 0.3) * 255, so 5 + 76.5 and 6 +
  // 127.5; a skip word of 1 or an empty light list leaves the starting sums.
  const Case cases[] = {
      {{a, b}, 0, 5 + 0.3f * 255, 6 + 0.5f * 255},
      {{a, b}, 1, 5, 6},
      {{}, 0, 5, 6},
  };
  for (const Case& c : cases) {
    seen.clear();
    feed.lights = c.lights;
    feed.mesh.skipLighting = c.skip;
    ASSERT_TRUE(Run(pipeline, nullptr));
    ASSERT_EQ(seen.size(), 1u);
    for (const CamSpace3DVertex& v : seen[0].cam) {
      EXPECT_NEAR(v.r, c.red, 1e-3f) << c.lights.size() << " " << c.skip;
      EXPECT_NEAR(v.g, c.green, 1e-3f) << c.lights.size() << " " << c.skip;
    }
  }
}

TEST_F(LightNodeTest, VertexStepsChooseTheVerticesTheLightingNodesVisit) {
  Vertices(6);
  bamatrix_SetIdentity(&feed.mesh.objToWorld);
  feed.mesh.ambient = 1.0f;
  feed.mesh.numVertices = 6;
  feed.lights = {LightAt(LIGHT_AMBIENT, {0, 0, 0}, {0, 0, 1}, 0, {0.5f, 0.5f, 0.5f, 1.0f})};
  // One vertex per entry: visit 0, advance 2 to vertex 2, advance 1 to 3, and then the list ends,
  // so 4 and 5 are never visited.
  feed.steps = {2, 1, 2};  // vertices 0, 2, 3
  Pipeline* pipeline = PipelineOf({&feedDefinition, &nodeLight, &nodePostLight, ProbeDefinition()});
  ASSERT_TRUE(Run(pipeline, nullptr));
  ASSERT_EQ(seen.size(), 1u);
  const bool visited[6] = {true, false, true, true, false, false};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(seen[0].cam[i].r, visited[i] ? 5 + 127.5f : 5, 1e-3f) << i;
    // Visited sums of 132.5, 133.5 and 134.5 become 0x84, 0x85 and 0x86 by dropping the fraction;
    // unvisited vertices keep the screen colour 0 the feed gave them.
    EXPECT_EQ(seen[0].scr[i].colour, visited[i] ? 0xFF848586u : 0u) << i;
  }
}

TEST_F(LightNodeTest, PostLightClampsTintsAndMarksTranslucentMeshes) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t colour[4];
    float sums[4];  // r, g, b, a
    uint32_t expected;
    bool vertexAlpha;
    uint32_t skip;
  };
  // Sums clamp to 0 to 255 and drop the fraction (-20 to 0, 300 to 255, 128.7 to 0x80); with the
  // modulate flag each is scaled by material over 255, so 200 * 128 / 255 gives 0x64 and 200 * 64
  // / 255 gives 0x32; an alpha below 255 from either side sets vertex alpha; a skip word leaves
  // the screen colour untouched.
  const Case cases[] = {
      {"clamped", 0, {255, 255, 255, 255}, {-20.0f, 300.0f, 128.7f, 255.0f}, 0xFF00FF80u, false, 0},
      {"tinted", GEOMETRY_MODULATEMATERIALCOLOR, {128, 64, 255, 255}, {200, 200, 200, 255}, 0xFF643200u | 200u, false, 0},
      {"white material, no tint", GEOMETRY_MODULATEMATERIALCOLOR, {255, 255, 255, 255}, {10, 20, 30, 255}, 0xFF0A141Eu, false, 0},
      {"no modulate flag", 0, {128, 64, 255, 255}, {200, 200, 200, 255}, 0xFFC8C8C8u, false, 0},
      {"translucent by its material", GEOMETRY_MODULATEMATERIALCOLOR, {255, 255, 255, 128}, {10, 20, 30, 255}, 0x800A141Eu, true, 0},
      {"translucent by its sums", 0, {255, 255, 255, 255}, {10, 20, 30, 100}, 0x640A141Eu, true, 0},
      {"skipped", 0, {255, 255, 255, 255}, {10, 20, 30, 100}, 0x12345678u, false, 1},
  };
  Pipeline* pipeline = PipelineOf({&feedDefinition, &nodePostLight, ProbeDefinition()});
  for (const Case& c : cases) {
    seen.clear();
    feed = Feed{};
    feed.obj.push_back({{0, 0, 0}, {0, 0, 1}, 0, 0, 0});
    feed.cam.push_back(CamSpace3DVertex{{0, 0, 1}, 0, {0, 0, 0}, c.sums[0], c.sums[1], c.sums[2], c.sums[3], 0, 0});
    ScrSpace2DVertex s{};
    s.colour = 0x12345678u;
    feed.scr.push_back(s);
    feed.mesh.flags = c.flags;
    std::memcpy(feed.mesh.matColour, c.colour, 4);
    feed.mesh.numVertices = 1;
    feed.mesh.skipLighting = c.skip;
    ASSERT_TRUE(Run(pipeline, nullptr)) << c.name;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].scr[0].colour, c.expected) << c.name;
    EXPECT_EQ((seen[0].renderState.flags & RSV_VERTEXALPHA) != 0, c.vertexAlpha) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Material scatter

int ownPipelineRuns = 0;
// Counts each run of the material's own pipeline; with no packet to fetch it returns 1, otherwise
// it passes the packet on to the probe.
int32_t countBody(PipelineNode* self, const PipelineExecuteParams* params) {
  ++ownPipelineRuns;
  if (p2core_PacketFetch() == nullptr) return 1;
  return p2core_PacketPassOn(self, 0, params);
}
const uint32_t passStates[] = {CLUSTER_UNCHANGED};
const NodeOutput countOutputs[] = {{"CountOut", passStates, CLUSTER_UNCHANGED}};
NodeDefinition countDefinition = {
    .name = "Count.csl",
    .nodeBody = countBody,
    .numOutputs = 1,
    .outputs = countOutputs,
};

TEST_F(WorldNodesTest, EachMeshGoesThroughItsMaterialsPipelineOrElseTheDefaultOne) {
  Material* plain = NewMaterial({10, 20, 30, 255});
  Material* own = NewMaterial({40, 50, 60, 255});
  own->pipeline = PipelineOf({&countDefinition, ProbeDefinition()});
  auto g = owned(GeometryOf(GEOMETRY_POSITIONS | GEOMETRY_PRELIT | GEOMETRY_LIGHT, 6,
                           HeaderOf(0, {{{0, 1, 2}, plain}, {{3, 4, 5}, own}, {{2, 1, 0}, plain}})));
  auto atomic = ownedBy<destroyAtomic>(AtomicWith(g.get()));
  g.reset();
  Pipeline* pipeline = PipelineOf({&nodeAtomicInstance, &nodeAtomicEnumerateLights, &nodeMaterialScatter});
  bapipew_SetDefaultMaterialPipeline(PipelineOf({ProbeDefinition()}));
  ownPipelineRuns = 0;
  ASSERT_TRUE(Run(pipeline, atomic.get()));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(ownPipelineRuns, 1);
  const Material* expected[3] = {plain, own, plain};
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(seen[m].mesh.material, expected[m]) << m;
    EXPECT_EQ(seen[m].vertices.size(), 3u) << "the vertices went along";
    EXPECT_EQ(seen[m].indices, (std::vector<uint16_t>{static_cast<uint16_t>(m == 2 ? 2 : 0), 1,
                                                      static_cast<uint16_t>(m == 2 ? 0 : 2)}));
    EXPECT_TRUE(seen[m].hasRenderState);
    EXPECT_TRUE(seen[m].hasLights);
  }

  // Without a default material pipeline (the world's closed) a mesh has nowhere to go.
  bapipew_ClosePipelines();
  takeError();
  EXPECT_FALSE(Run(pipeline, atomic.get()));
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, BAERR_INVALIDPARAM);
  ASSERT_TRUE(bapipew_OpenPipelines());
}

}  // namespace
