/*
 * Support for testing pipeline nodes over a row world. A probe node copies whichever of seven
 * clusters a packet carries into a Seen record, appends it to the global seen list and destroys
 * the packet. Per-index generators give predictable vertex data, from which mesh headers and
 * geometries are built. SetUp leaves a camera in the world mid-update. PipelineOf builds pipelines
 * that the fixture tracks. TearDown ends the update if it is still current, then destroys the
 * pipelines, camera, world and fixture materials in that order.
 */
#include "facet/world/worldnodes_fixture.h"

#include <cmath>
#include <cstring>

#include "facet/core/baframe.h"
#include "facet/core/bapipe.h"
#include "facet/world/bamateri.h"

namespace worldnodestest {

std::vector<Seen> seen;

namespace {

// These values index the packet's clusters by position in probeClusters, so the two lists must
// stay in the same order.
enum { OBJVERTS, INDICES, MESHSTATE, RENDERSTATE, LIGHTS, CAMVERTS, SCRVERTS };

template <typename T>
std::vector<T> elements(Cluster* cluster) {
  // A missing cluster or one without data yields an empty vector; otherwise numUsed elements are
  // copied.
  if (cluster == nullptr || cluster->data == nullptr) return {};
  const auto* first = static_cast<const T*>(cluster->data);
  return std::vector<T>(first, first + cluster->numUsed);
}

int32_t probeBody(PipelineNode* self, const PipelineExecuteParams*) {
  Packet* packet = p2core_PacketFetch();
  // With no packet to fetch, nothing is recorded.
  if (packet == nullptr) return 1;
  Seen s;
  s.vertices = elements<ObjSpace3DVertex>(p2core_ClusterLockRead(packet, OBJVERTS, self));
  s.indices = elements<uint16_t>(p2core_ClusterLockRead(packet, INDICES, self));
  if (Cluster* mesh = p2core_ClusterLockRead(packet, MESHSTATE, self)) {
    s.hasMesh = true;
    // Only the first MeshState element is copied.
    s.mesh = *static_cast<const MeshState*>(mesh->data);
  }
  if (Cluster* rs = p2core_ClusterLockRead(packet, RENDERSTATE, self)) {
    s.hasRenderState = true;
    s.renderState = *static_cast<const RenderStateVector*>(rs->data);
  }
  if (Cluster* lights = p2core_ClusterLockRead(packet, LIGHTS, self)) {
    s.hasLights = true;
    s.lights = elements<Light*>(lights);
  }
  s.cam = elements<CamSpace3DVertex>(p2core_ClusterLockRead(packet, CAMVERTS, self));
  s.scr = elements<ScrSpace2DVertex>(p2core_ClusterLockRead(packet, SCRVERTS, self));
  seen.push_back(s);
  // The probe destroys the packet itself once it has copied what it needs.
  p2core_PacketDestroy(packet);
  return 1;
}

// Each entry's position matches its enum value above.
const ClusterOfInterest probeClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},
    {&clusterLights, 0, 0},               {&clusterPxCamSpace3DVertices, 0, 0},
    {&clusterPxScrSpace2DVertices, 0, 0},
};
// Every cluster is optional, so packets lacking any of them still reach the body. This is why each
// lock result is checked.
const uint32_t probeRequirements[] = {CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL,
                                      CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL};

// numClustersOfInterest must equal the length of both arrays above.
NodeDefinition probe = {
    .name = "WorldProbe.csl",
    .nodeBody = probeBody,
    .numClustersOfInterest = 7,
    .clustersOfInterest = probeClusters,
    .inputRequirements = probeRequirements,
};

}  // namespace

NodeDefinition* ProbeDefinition() { return &probe; }

// Example: PositionOf(3) = (3, 7, -3).
V3d PositionOf(int i) { return {static_cast<float>(i), static_cast<float>(2 * i + 1), static_cast<float>(-i)}; }

V3d NormalOf(int i) {
  // Unit vectors in the xz plane; NormalOf(0) = (0, 0, 1).
  const float a = 0.3f * static_cast<float>(i);
  return {std::sin(a), 0.0f, std::cos(a)};
}

// Example: PreLightOf(5) = (15, 25, 35, 250). The casts wrap for large i.
RGBA PreLightOf(int i) {
  return {static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i), static_cast<uint8_t>(30 + i),
          static_cast<uint8_t>(255 - i)};
}

// Example: TexCoordsOf(4) = (0.5, 0.5).
TexCoords TexCoordsOf(int i) { return {static_cast<float>(i) / 8.0f, 1.0f - static_cast<float>(i) / 8.0f}; }

MeshHeader* HeaderOf(uint32_t flags, const std::vector<TestMesh>& meshes) {
  uint32_t total = 0;
  for (const TestMesh& m : meshes) total += static_cast<uint32_t>(m.indices.size());
  const auto numMeshes = static_cast<uint32_t>(meshes.size());
  MeshHeader* header = bamesh_HeaderAllocate(flags, numMeshes, total, bamesh_GetNextSerialNumber());
  // All meshes share one index block, each taking the next slice. With 3 and 4 indices, mesh 0
  // starts at offset 0, mesh 1 at offset 3, and the total is 7.
  uint16_t* next = bamesh_HeaderIndices(header, numMeshes);
  Mesh* out = bamesh_Meshes(header);
  for (uint32_t m = 0; m < numMeshes; ++m) {
    out[m].indices = next;
    out[m].numIndices = static_cast<uint32_t>(meshes[m].indices.size());
    out[m].material = meshes[m].material;
    std::memcpy(next, meshes[m].indices.data(), meshes[m].indices.size() * sizeof(uint16_t));
    next += meshes[m].indices.size();
  }
  return header;
}

Geometry* GeometryOf(uint32_t flags, int numVertices, MeshHeader* header, int numMorphTargets) {
  Geometry* g = bageomet_Create(numVertices, 0, flags);
  // Adds numMorphTargets - 1 targets only when more than one is asked for; the loop below goes by
  // the geometry's own count.
  if (numMorphTargets > 1) bageomet_AddMorphTargets(g, numMorphTargets - 1);
  for (int t = 0; t < g->numMorphTargets; ++t) {
    for (int i = 0; i < numVertices; ++i) {
      g->morphTarget[t].verts[i] = PositionOf(i);
      // Target t is shifted 10t along x and takes normal i + t, so the targets differ.
      g->morphTarget[t].verts[i].x += 10.0f * static_cast<float>(t);
      if (g->morphTarget[t].normals != nullptr) g->morphTarget[t].normals[i] = NormalOf(i + t);
    }
  }
  for (int i = 0; i < numVertices; ++i) {
    // Prelight and texture coordinates are written only when the geometry has those arrays.
    if (g->preLitLum != nullptr) g->preLitLum[i] = PreLightOf(i);
    if (g->texCoords[0] != nullptr) g->texCoords[0][i] = TexCoordsOf(i);
  }
  // Any existing mesh header is destroyed and replaced by the given one.
  if (g->mesh != nullptr) bamesh_HeaderDestroy(g->mesh);
  g->mesh = header;
  const Mesh* meshes = bamesh_Meshes(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    // Each mesh material is added to the geometry's list once, even when several meshes share it.
    if (meshes[m].material != nullptr && bamatlst_FindMaterial(&g->matList, meshes[m].material) < 0) {
      bamatlst_AppendMaterial(&g->matList, meshes[m].material);
    }
  }
  g->lockedSinceLastInst = 0;
  return g;
}

void WorldNodesTest::SetUp() {
  WorldsTest::SetUp();
  // Clears records left by an earlier test before this one runs.
  seen.clear();
  world_ = rowWorld();
  // The camera sits at z = -30 looking along +z with a 0.5 half-window.
  camera_ = cameraAt({0, 0, -30}, {0, 0, 1}, 0.5f);
  baworobj_AddCamera(world_, camera_);
  // The update stays open for the test; TearDown closes it.
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
}

void WorldNodesTest::TearDown() {
  // The update is ended only if this camera is still the engine's current one.
  if (badevice_engineInstance->currentCamera == camera_) bacamera_EndUpdate(camera_);
  // Pipelines go before the camera and world, and materials go after the world.
  for (Pipeline* p : pipelines_) p2core_PipelineDestroy(p);
  pipelines_.clear();
  baworobj_RemoveCamera(world_, camera_);
  destroyCamera(camera_);
  baworld_Destroy(world_);
  for (Material* m : materials_) bamateri_Destroy(m);
  materials_.clear();
  seen.clear();
  WorldsTest::TearDown();
}

Pipeline* WorldNodesTest::PipelineOf(const std::vector<NodeDefinition*>& nodes) {
  Pipeline* pipeline = p2core_PipelineCreate();
  EXPECT_NE(pipeline, nullptr);
  // Returning null after the EXPECT lets the test continue and fail softly.
  if (pipeline == nullptr) return nullptr;
  pipelines_.push_back(pipeline);
  // Fragments are added and linked between lock and unlock.
  EXPECT_EQ(bapipe_PipelineLock(pipeline), pipeline);
  for (NodeDefinition* node : nodes) {
    EXPECT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, node, nullptr), nullptr) << node->name;
  }
  // Fragments added one by one are linked here, each node's first output to the next node.
  for (uint32_t n = 0; n + 1 < pipeline->numNodes; ++n) {
    uint32_t* output = bapipe_PipelineNodeFindOutputByIndex(&pipeline->nodes[n], 0);
    if (output != nullptr) {
      EXPECT_EQ(bapipe_PipelineConnectOutput(pipeline, output, &pipeline->nodes[n + 1]), pipeline);
    }
  }
  EXPECT_EQ(bapipe_PipelineUnlock(pipeline), pipeline);
  return pipeline;
}

// Reports success when the execute call returns non-null.
bool WorldNodesTest::Run(Pipeline* pipeline, void* object) { return p2core_PipelineExecute(pipeline, object, 1) != nullptr; }

Atomic* WorldNodesTest::AtomicWith(Geometry* geometry) {
  Frame* frame = baframe_Create();
  const V3d axis = {0.0f, 1.0f, 0.0f};
  const V3d at = {0.5f, -0.25f, 2.0f};
  // The translation is post-concatenated, so it applies after the 40-degree turn about y.
  baframe_Rotate(frame, &axis, 40.0f, COMBINE_REPLACE);
  baframe_Translate(frame, &at, COMBINE_POSTCONCAT);
  return atomicOn(nullptr, frame, geometry);
}


Material* WorldNodesTest::NewMaterial(RGBA colour) {
  Material* m = bamateri_Create();
  m->color = colour;
  // Kept so that TearDown destroys the material after the world.
  materials_.push_back(m);
  return m;
}

}  // namespace worldnodestest
