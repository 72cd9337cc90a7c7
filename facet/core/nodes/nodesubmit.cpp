// "SubmitTriangle.csl" and "SubmitLine.csl": hand the screen vertices to the immediate-mode 2D
// draw calls under the packet's render states.
#include "facet/core/nodes/nodes_internal.h"

namespace {

using namespace p2nodes;

// The order matches the clusters table below, and the values are the indices passed to the lock
// calls.
enum { SCRVERTS, INDICES, MESHSTATE, RENDERSTATE };

// What take finds in the packet: the screen vertices, the indices (which may be null) and the mesh
// state.
struct Submission {
  Cluster* scr;
  Cluster* ind;
  const MeshState* mesh;
};

// Takes the packet's clusters and sets the render states its vector owes; false without vertices.
bool take(PipelineNode* self, Packet* packet, bool lineStates, Submission* out) {
  out->scr = p2core_ClusterLockRead(packet, SCRVERTS, self);
  out->ind = p2core_ClusterLockRead(packet, INDICES, self);
  out->mesh = Elements<const MeshState>(p2core_ClusterLockRead(packet, MESHSTATE, self));
  // The render states are set only after this check, so a packet with no screen vertices or mesh
  // state leaves the engine's states unchanged.
  if (out->scr == nullptr || out->mesh == nullptr) return false;
  SetTextureAndAlpha(PacketRenderState(p2core_ClusterLockRead(packet, RENDERSTATE, self)), lineStates);
  return true;
}

// Draws the packet as a triangle list. It draws indexed when the index cluster has allocated
// elements, using numUsed indices; otherwise the vertices are drawn in order.
int32_t submitTriangleBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  Submission s;
  if (!take(self, packet, false, &s)) return 0;
  Cluster* scr = s.scr;
  Cluster* ind = s.ind;
  const auto numVertices = static_cast<int32_t>(s.mesh->numVertices);
  if (ind != nullptr && ind->numAlloced != 0) {
    baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, scr->data, numVertices, static_cast<uint16_t*>(ind->data),
                                    static_cast<int32_t>(ind->numUsed));
  } else {
    baimmedi_RenderPrimitive(PRIMTYPE_TRILIST, scr->data, numVertices);
  }
  return p2core_PacketPassOn(self, 0, params);
}

// Draws the packet as a line list. Indexed drawing uses 2 × numPrimitives indices, capped at
// numUsed and rounded down to an even count so no half line is drawn. For example, 5 primitives
// with 7 indices used gives 6.
int32_t submitLineBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  Submission s;
  if (!take(self, packet, true, &s)) return 0;
  Cluster* scr = s.scr;
  Cluster* ind = s.ind;
  const MeshState* mesh = s.mesh;
  const auto numVertices = static_cast<int32_t>(mesh->numVertices);
  if (ind != nullptr && ind->numUsed != 0) {
    uint32_t numIndices = 2 * mesh->numPrimitives;
    if (numIndices > ind->numUsed) numIndices = ind->numUsed & ~1u;
    baimmedi_RenderIndexedPrimitive(PRIMTYPE_LINELIST, scr->data, numVertices, static_cast<uint16_t*>(ind->data),
                                    static_cast<int32_t>(numIndices));
  } else {
    baimmedi_RenderPrimitive(PRIMTYPE_LINELIST, scr->data, numVertices);
  }
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},
    {&clusterRenderState, 0, 0},
};
// Only the screen vertices and the mesh state are required; a packet without indices is drawn
// unindexed.
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_OPTIONAL, CLUSTER_REQUIRED, CLUSTER_OPTIONAL};
// The triangle output marks the screen vertices and the mesh state valid, while the line output
// leaves every cluster unchanged.
const uint32_t triangleOutStates[] = {CLUSTER_VALID, CLUSTER_UNCHANGED, CLUSTER_VALID, CLUSTER_UNCHANGED};
const uint32_t lineOutStates[] = {CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_UNCHANGED};
const NodeOutput triangleOutputs[] = {{"SubmitOut", triangleOutStates, CLUSTER_UNCHANGED}};
const NodeOutput lineOutputs[] = {{"SubmitOut", lineOutStates, CLUSTER_UNCHANGED}};

NodeDefinition triangleDefinition = {
    .name = "SubmitTriangle.csl",
    .nodeBody = submitTriangleBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = triangleOutputs,
};

NodeDefinition lineDefinition = {
    .name = "SubmitLine.csl",
    .nodeBody = submitLineBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = lineOutputs,
};

}  // namespace

NodeDefinition* nodeSubmitTriangle_GetNodeDefinition() { return &triangleDefinition; }

NodeDefinition* nodeSubmitLine_GetNodeDefinition() { return &lineDefinition; }
