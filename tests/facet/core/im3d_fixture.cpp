/*
 * Supports immediate-mode 3D tests: driver hooks record what the engine draws and sets, and a
 * probe node copies out what reaches the end of a test pipeline. Render-state sets go into
 * stateSets in order and into states by latest value, and state reads answer from states. SetUp
 * clears these records and the probe before the engine fixture starts, then gives a 640 x 480
 * camera raster to a perspective camera that is begun for update. ProbePipeline builds a setup
 * node, optional middle nodes and the probe, installs the result for one primitive type and keeps
 * it for TearDown, which uninstalls every pipeline before destroying them.
 */
#include "facet/core/im3d_fixture.h"

#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"

namespace im3dtest {

std::vector<Draw> Im3DTest::draws;
std::vector<std::pair<int32_t, uintptr_t>> Im3DTest::stateSets;
std::map<int32_t, uintptr_t> Im3DTest::states;
ProbeRecord probe;

namespace {

// Copies numUsed elements; a missing cluster, or one with no data, gives an empty vector.
template <typename T>
std::vector<T> copyOut(Cluster* cluster) {
  if (cluster == nullptr || cluster->data == nullptr) return {};
  const T* data = static_cast<const T*>(cluster->data);
  return std::vector<T>(data, data + cluster->numUsed);
}

int32_t probeBody(PipelineNode* self, const PipelineExecuteParams*) {
  // Without a packet the node succeeds without counting a run.
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  ++probe.runs;
  // Cluster indices 0 to 3 follow the order of probeClusters.
  probe.cam = copyOut<CamSpace3DVertex>(p2core_ClusterLockRead(packet, 0, self));
  probe.scr = copyOut<ScrSpace2DVertex>(p2core_ClusterLockRead(packet, 1, self));
  probe.indices = copyOut<uint16_t>(p2core_ClusterLockRead(packet, 2, self));
  Cluster* mesh = p2core_ClusterLockRead(packet, 3, self);
  probe.hasMesh = mesh != nullptr;
  // The mesh state is copied by value before the packet is destroyed; the probe ends the pipeline,
  // so nothing is passed on.
  if (mesh != nullptr) probe.mesh = *static_cast<const MeshState*>(mesh->data);
  p2core_PacketDestroy(packet);
  return 1;
}

const ClusterOfInterest probeClusters[] = {
    {&clusterPxCamSpace3DVertices, 0, 0},
    {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},
};
// Every cluster is optional, so the probe runs on whichever of the four arrive.
const uint32_t probeRequirements[] = {CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL};
NodeDefinition probeDefinition = {
    .name = "Probe.csl",
    .nodeBody = probeBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = probeClusters,
    .inputRequirements = probeRequirements,
};

int32_t stateSet(int32_t state, void* value) {
  const auto word = reinterpret_cast<uintptr_t>(value);
  // stateSets keeps every set in order, repeats included, while states keeps only the latest
  // value.
  Im3DTest::stateSets.emplace_back(state, word);
  Im3DTest::states[state] = word;
  return 1;
}

int32_t stateGet(int32_t state, void* value) {
  // Unknown states read as 0, because map indexing inserts a zero entry.
  auto& s = Im3DTest::states;
  // One address for both directions answers only while they agree.
  if (state == 2 && s[3] != s[4]) return 0;
  *static_cast<uintptr_t*>(value) = state == 2 ? s[3] : s[state];
  return 1;
}

int32_t renderPrimitive(int32_t primType, void* vertices, int32_t numVertices) {
  const auto* v = static_cast<const ScrSpace2DVertex*>(vertices);
  // Records a non-indexed draw with copies of the screen-space vertices.
  Im3DTest::draws.push_back({primType, false, std::vector<ScrSpace2DVertex>(v, v + numVertices), {}});
  return 1;
}

int32_t renderIndexedPrimitive(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                               int32_t numIndices) {
  const auto* v = static_cast<const ScrSpace2DVertex*>(vertices);
  // Indexed draws also keep a copy of their indices.
  Im3DTest::draws.push_back({primType, true, std::vector<ScrSpace2DVertex>(v, v + numVertices),
                             std::vector<uint16_t>(indices, indices + numIndices)});
  return 1;
}

}  // namespace

NodeDefinition* Im3dProbeDefinition() { return &probeDefinition; }

ObjSpace3DVertex Vertex(float x, float y, float z, uint32_t colour, float u, float v) {
  // Every vertex gets the normal (0, 0, -1).
  return {{x, y, z}, {0.0f, 0.0f, -1.0f}, colour, u, v};
}

void Im3DTest::beforeOpen() {
  // Installs the recording hooks and a z buffer range of 0.125 to 0.875 on the driver block.
  driver.block.zBufferNear = 0.125f;
  driver.block.zBufferFar = 0.875f;
  driver.block.renderStateSet = stateSet;
  driver.block.renderStateGet = stateGet;
  driver.block.im2DRenderPrimitive = renderPrimitive;
  driver.block.im2DRenderIndexedPrimitive = renderIndexedPrimitive;
}

void Im3DTest::SetUp() {
  draws.clear();
  stateSets.clear();
  // Starting values stateGet answers from; states 3 and 4 agree, so state 2 reads 1 until a set
  // changes one of them.
  states = {{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 1}, {9, 2}, {10, 5}, {11, 6}, {12, 0}};
  probe = ProbeRecord{};
  EngineTest::SetUp();
  // The camera raster is its own parent.
  raster_.parent = &raster_;
  raster_.width = 640;
  raster_.height = 480;
  raster_.type = 2;  // a camera raster
  camera_ = bacamera_Create();
  ASSERT_NE(camera_, nullptr);
  UseCamera(CAMERA_PERSPECTIVE, 1.0f, 100.0f);
}

void Im3DTest::TearDown() {
  baim3d_End();
  // Every primitive type from line lists to point lists goes back to no pipeline before the
  // fixture's pipelines are destroyed, so im3d holds none of them.
  for (int32_t type = PRIMTYPE_LINELIST; type <= PRIMTYPE_POINTLIST; ++type) baim3d_SetRenderPipeline(nullptr, type);
  for (Pipeline* pipeline : pipelines_) p2core_PipelineDestroy(pipeline);
  if (camera_ != nullptr) {
    // The update is ended only if this camera is the current one.
    if (badevice_engineInstance->currentCamera == camera_) bacamera_EndUpdate(camera_);
    bacamera_Destroy(camera_);
  }
  EngineTest::TearDown();
}

void Im3DTest::UseCamera(int32_t projection, float nearPlane, float farPlane) {
  // An update in progress is ended before the projection and clip planes change, and a new one is
  // begun after.
  if (badevice_engineInstance->currentCamera == camera_) bacamera_EndUpdate(camera_);
  bacamera_SetProjection(camera_, projection);
  bacamera_SetNearClipPlane(camera_, nearPlane);
  bacamera_SetFarClipPlane(camera_, farPlane);
  camera_->frameBuffer = &raster_;
  // No frame: the view matrix stays as set, so object space is camera space.
  bamatrix_SetIdentity(&camera_->viewMatrix);
  // Begin must hand back this camera.
  ASSERT_EQ(bacamera_BeginUpdate(camera_), camera_);
}

Pipeline* Im3DTest::ProbePipeline(std::vector<NodeDefinition*> middle, int32_t primType, uint32_t probeOutput) {
  Pipeline* pipeline = p2core_PipelineCreate();
  EXPECT_NE(bapipe_PipelineLock(pipeline), nullptr);
  // The setup node becomes node 0.
  EXPECT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, nodeImmRenderSetup_GetNodeDefinition(), nullptr), nullptr);
  for (NodeDefinition* definition : middle) {
    EXPECT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, definition, nullptr), nullptr);
    // Each middle node takes the previous node's first output.
    const uint32_t n = pipeline->numNodes;
    EXPECT_NE(bapipe_PipelineConnectOutput(pipeline, &pipeline->nodes[n - 2].outputs[0], &pipeline->nodes[n - 1]),
              nullptr);
  }
  EXPECT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, Im3dProbeDefinition(), nullptr), nullptr);
  const uint32_t n = pipeline->numNodes;
  // last is the node before the probe: the last middle node, or the setup node when middle is
  // empty, and its output probeOutput feeds the probe.
  PipelineNode* last = &pipeline->nodes[n - 2];
  EXPECT_NE(bapipe_PipelineConnectOutput(pipeline, &last->outputs[probeOutput], &pipeline->nodes[n - 1]), nullptr);
  // The setup node's unindexed output goes to node 1, which is the first middle node or, with
  // none, the probe itself.
  uint32_t* unindexed = bapipe_PipelineNodeFindOutputByName(&pipeline->nodes[0], "ImmRenderSetupOutUnindexed");
  EXPECT_NE(bapipe_PipelineConnectOutput(pipeline, unindexed, &pipeline->nodes[1]), nullptr);
  EXPECT_NE(bapipe_PipelineUnlock(pipeline), nullptr);
  // Kept for TearDown, then installed for primType.
  pipelines_.push_back(pipeline);
  baim3d_SetRenderPipeline(pipeline, primType);
  return pipeline;
}

}  // namespace im3dtest
