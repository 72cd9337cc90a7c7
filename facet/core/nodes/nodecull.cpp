// "CullTriangle.csl": drops triangles that face away from the camera or lie wholly outside one
// plane, moving the last triangle of the list into each hole.
#include "facet/core/bavector.h"
#include "facet/core/nodes/nodes_internal.h"

namespace {

using namespace p2nodes;

enum { CAMVERTS, SCRVERTS, INDICES, MESHSTATE };

// Twice the signed screen area. For example, a = (0,0), b = (1,0), c = (1,1) gives (-1)(1) -
// (0)(0) = -1, which a perspective cull rejects.
float screenArea(const ScrSpace2DVertex& a, const ScrSpace2DVertex& b, const ScrSpace2DVertex& c) {
  return (a.x - b.x) * (c.y - b.y) - (c.x - b.x) * (a.y - b.y);
}

// Seen from the camera at the origin: P0 . ((P0 - P1) x (P2 - P1)).
float tripleProduct(V3d p0, V3d p1, V3d p2) { return v3d_Dot(p0, v3d_Cross(v3d_Sub(p0, p1), v3d_Sub(p2, p1))); }

// When the mesh has no clip flags at all, only screen winding decides. Otherwise, a triangle
// wholly outside one plane goes, and one with any flagged vertex is judged by the camera-space
// triple product. The !(x > 0) form also rejects zero and NaN results.
bool rejectPerspective(const CamSpace3DVertex* cam, const ScrSpace2DVertex* scr, const uint16_t* t, bool anyClipped) {
  if (!anyClipped) return !(screenArea(scr[t[0]], scr[t[1]], scr[t[2]]) > 0.0f);
  const uint8_t f0 = cam[t[0]].clipFlags, f1 = cam[t[1]].clipFlags, f2 = cam[t[2]].clipFlags;
  if (f0 & f1 & f2) return true;
  if (f0 | f1 | f2) return !(tripleProduct(cam[t[0]].position, cam[t[1]].position, cam[t[2]].position) > 0.0f);
  return !(screenArea(scr[t[0]], scr[t[1]], scr[t[2]]) > 0.0f);
}

// Under parallel projection a triangle seen edge-on keeps its place; only a back face goes.
bool rejectParallel(const CamSpace3DVertex* cam, const uint16_t* t) {
  const V3d a = cam[t[0]].position, b = cam[t[1]].position, c = cam[t[2]].position;
  return (a.x - b.x) * (c.y - b.y) - (c.x - b.x) * (a.y - b.y) < 0.0f;
}

// Vertices are only read; the index list and mesh state are written.
int32_t cullBody(PipelineNode* self, const PipelineExecuteParams* params) {
  CameraValues camera;
  if (!ReadCamera(&camera)) return 0;
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  Cluster* camCluster = p2core_ClusterLockRead(packet, CAMVERTS, self);
  Cluster* scrCluster = p2core_ClusterLockRead(packet, SCRVERTS, self);
  Cluster* indCluster = p2core_ClusterLockWrite(packet, INDICES, self);
  auto* mesh = Elements<MeshState>(p2core_ClusterLockWrite(packet, MESHSTATE, self));
  if (camCluster == nullptr || scrCluster == nullptr || indCluster == nullptr || indCluster->data == nullptr ||
      mesh == nullptr) {
    // On missing clusters, it returns 0 without passing the packet on.
    return 0;
  }
  const auto* cam = Elements<const CamSpace3DVertex>(camCluster);
  const auto* scr = Elements<const ScrSpace2DVertex>(scrCluster);
  auto* indices = Elements<uint16_t>(indCluster);
  uint32_t numTris = mesh->numPrimitives;
  if (numTris > indCluster->numUsed / 3) numTris = indCluster->numUsed / 3;
  const bool anyClipped = mesh->clipFlagsOr != 0;
  uint32_t t = 0;
  while (t < numTris) {
    uint16_t* tri = indices + 3 * t;
    const bool reject = camera.perspective ? rejectPerspective(cam, scr, tri, anyClipped) : rejectParallel(cam, tri);
    if (!reject) {
      ++t;
      continue;
    }
    // The last triangle fills the hole. t stays put, so the moved triangle is tested next, and the
    // triangles' order changes.
    --numTris;
    const uint16_t* last = indices + 3 * numTris;
    tri[0] = last[0];
    tri[1] = last[1];
    tri[2] = last[2];
  }
  mesh->numPrimitives = numTris;
  // The index count only shrinks, down to the triangles that survived.
  if (indCluster->numUsed > 3 * numTris) indCluster->numUsed = 3 * numTris;
  // Passes 1 when every triangle was culled, selecting CullTriangleAllCulled.
  return p2core_PacketPassOn(self, numTris == 0 ? 1 : 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterPxCamSpace3DVertices, 0, 0},
    {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},
};
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED};
// Vertex clusters leave unchanged; only indices and mesh state are rewritten.
const uint32_t outStates[] = {CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_VALID, CLUSTER_VALID};
const uint32_t allCulledStates[] = {CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_INVALID, CLUSTER_VALID};
const NodeOutput outputs[] = {
    {"CullTriangleOut", outStates, CLUSTER_UNCHANGED},
    {"CullTriangleAllCulled", allCulledStates, CLUSTER_UNCHANGED},
};

NodeDefinition definition = {
    .name = "CullTriangle.csl",
    .nodeBody = cullBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 2,
    .outputs = outputs,
};

}  // namespace

NodeDefinition* nodeCullTriangle_GetNodeDefinition() { return &definition; }
