// "Transform.csl": object-space vertices to camera space with clip flags, and to screen space
// where they lie inside every plane.
#include "facet/core/baerr.h"
#include "facet/core/nodes/nodes_internal.h"

namespace {

using namespace p2nodes;

enum { OBJVERTS, CAMVERTS, SCRVERTS, MESHSTATE };

// Transforms each object vertex into camera space, sets its clip flags and projects it when it is
// inside every plane. Without a camera it returns 0; with no packet or zero vertices it returns 1
// without passing anything on.
int32_t transformBody(PipelineNode* self, const PipelineExecuteParams* params) {
  CameraValues camera;
  if (!ReadCamera(&camera)) return 0;
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  Cluster* objCluster = p2core_ClusterLockRead(packet, OBJVERTS, self);
  Cluster* camCluster = p2core_ClusterLockWrite(packet, CAMVERTS, self);
  Cluster* scrCluster = p2core_ClusterLockWrite(packet, SCRVERTS, self);
  Cluster* meshCluster = p2core_ClusterLockWrite(packet, MESHSTATE, self);
  auto* mesh = Elements<MeshState>(meshCluster);
  if (objCluster == nullptr || camCluster == nullptr || scrCluster == nullptr || mesh == nullptr) return 0;
  const uint32_t count = mesh->numVertices;
  if (count == 0) return 1;
  // The object vertices must hold every vertex the mesh names.
  if (objCluster->numUsed < count) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return 0;
  }
  // New camera and screen arrays with exactly count elements are made for each packet, and any
  // owned data already in them is freed first.
  if (p2core_ClusterInitializeData(camCluster, count, sizeof(CamSpace3DVertex)) == nullptr ||
      p2core_ClusterInitializeData(scrCluster, count, sizeof(ScrSpace2DVertex)) == nullptr) {
    return 0;
  }
  const auto* obj = Elements<const ObjSpace3DVertex>(objCluster);
  auto* cam = Elements<CamSpace3DVertex>(camCluster);
  auto* scr = Elements<ScrSpace2DVertex>(scrCluster);
  const Matrix& m = mesh->objToCam;
  // Vertex colours are taken when either the immediate-mode flag or the prelit flag is set;
  // otherwise each screen vertex gets matColour.
  const bool vertexColours = (mesh->flags & (MESHSTATE_IM3DCOLOURS | MESHSTATE_PRELIT)) != 0;
  const bool textured = (mesh->flags & MESHSTATE_TEXTURED) != 0;
  // Packs the material colour in the same layout as PackColour, with matColour[3] in the top byte:
  // {255,0,0,255} gives 0xFFFF0000.
  const uint32_t matColour = (uint32_t{mesh->matColour[3]} << 24) | (uint32_t{mesh->matColour[0]} << 16) |
                             (uint32_t{mesh->matColour[1]} << 8) | mesh->matColour[2];
  uint32_t flagsOr = 0;
  uint32_t flagsAnd = 0xFFFFFFFF;
  for (uint32_t i = 0; i < count; ++i) {
    const V3d p = obj[i].position;
    CamSpace3DVertex& c = cam[i];
    ScrSpace2DVertex& s = scr[i];
    // Row-vector product: x, y and z scale the right, up and at rows, and pos is added as the
    // translation.
    c.position = {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
                  p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
                  p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
    if (vertexColours) {
      const uint32_t colour = obj[i].colour;
      // Splits the packed colour into floats in the range 0 to 255, with the top byte as alpha.
      c.r = static_cast<float>((colour >> 16) & 0xFF);
      c.g = static_cast<float>((colour >> 8) & 0xFF);
      c.b = static_cast<float>(colour & 0xFF);
      c.a = static_cast<float>(colour >> 24);
      s.colour = colour;
    } else {
      c.r = c.g = c.b = 0.0f;
      c.a = 255.0f;
      s.colour = matColour;
    }
    const uint8_t flags = p2nodes_ClipFlags(c.position, camera.perspective, camera.nearPlane, camera.farPlane);
    c.clipFlags = flags;
    c.pad[0] = c.pad[1] = c.pad[2] = 0;
    c.u = textured ? obj[i].u : 0.0f;
    c.v = textured ? obj[i].v : 0.0f;
    // A clip flag of 0 means the vertex is inside every plane, so its screen values are exact.
    if (flags == 0) {
      ProjectVertex(c, &s, camera);
      s.u = c.u;
      s.v = c.v;
    } else {
      // Clipping makes the vertices that stand in for this one.
      s.x = s.y = s.z = s.rhw = 0.0f;
      s.u = s.v = 0.0f;
    }
    // Or collects each plane some vertex is outside; And keeps only the planes that every vertex
    // is outside.
    flagsOr |= flags;
    flagsAnd &= flags;
  }
  camCluster->numUsed = count;
  scrCluster->numUsed = count;
  mesh->clipFlagsOr = flagsOr;
  mesh->clipFlagsAnd = flagsAnd;
  // A nonzero And means every vertex lies outside one common plane, and the packet goes to output
  // 1. For example, flags 0b01 and 0b11 give And 0b01, so output 1.
  return p2core_PacketPassOn(self, flagsAnd != 0 ? 1 : 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0},
    {&clusterPxCamSpace3DVertices, 0, 0},
    {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterMeshState, 0, 0},
};
// Object vertices and mesh state are read; camera and screen vertices are only written.
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_REQUIRED};
const uint32_t outStates[] = {CLUSTER_UNCHANGED, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID};
const NodeOutput outputs[] = {
    {"TransformOut", outStates, CLUSTER_UNCHANGED},
    {"TransformOut2", outStates, CLUSTER_UNCHANGED},
};

NodeDefinition definition = {
    .name = "Transform.csl",
    .nodeBody = transformBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 2,
    .outputs = outputs,
};

}  // namespace

NodeDefinition* nodeTransform_GetNodeDefinition() { return &definition; }
