// "PostLight.csl": the light sums become the screen vertices' colours, tinted by the material
// colour when the object asks for it.
#include "facet/core/p2nodes.h"
#include "facet/core/p2renderstate.h"
#include "facet/world/bageomet.h"
#include "facet/world/nodes/steps_internal.h"
#include "facet/world/world.h"

namespace {

using namespace worldnodes;

// The indices follow the order of the clusters array below, so each lock by index reaches the
// cluster listed at that position.
enum { MESHSTATE, CAMVERTS, SCRVERTS, VSTEPS, RENDERSTATE };

// Clamps a light sum to one 8-bit channel. Zero, negatives and NaN give 0, because the negated
// comparison also catches NaN. Sums above 255 give 255, and the rest are truncated, so 254.9 gives
// 254.
uint32_t channel(float sum) {
  if (!(sum > 0.0f)) return 0;
  if (sum > 255.0f) return 255;
  return static_cast<uint32_t>(sum);
}

int32_t postLightBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  Cluster* stateCluster = p2core_ClusterLockRead(packet, MESHSTATE, self);
  Cluster* camCluster = p2core_ClusterLockRead(packet, CAMVERTS, self);
  Cluster* scrCluster = p2core_ClusterLockWrite(packet, SCRVERTS, self);
  // Without the three required clusters, or with screen vertices that have no data, the node
  // returns 0 and does not pass the packet on.
  if (stateCluster == nullptr || camCluster == nullptr || scrCluster == nullptr || scrCluster->data == nullptr) {
    return 0;
  }
  const auto* mesh = static_cast<const MeshState*>(stateCluster->data);
  // With lighting skipped, the screen colours are left as they are and the packet goes on
  // unchanged.
  if (mesh->skipLighting != 0) return p2core_PacketPassOn(self, 0, params);
  uint32_t count = mesh->numVertices;
  // Bounded by both clusters' used counts so that no index runs past either array: 100 mesh
  // vertices with 80 camera vertices visits at most 80.
  if (count > camCluster->numUsed) count = camCluster->numUsed;
  if (count > scrCluster->numUsed) count = scrCluster->numUsed;
  const uint8_t* colour = mesh->matColour;
  // Tinting is skipped for an opaque white material, where every scale would be 1.0 and the
  // products would equal the sums.
  const bool modulate = (mesh->flags & GEOMETRY_MODULATEMATERIALCOLOR) &&
                        (colour[0] != 0xFF || colour[1] != 0xFF || colour[2] != 0xFF || colour[3] != 0xFF);
  const float scale[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f};
  const auto* cam = static_cast<const CamSpace3DVertex*>(camCluster->data);
  auto* scr = static_cast<ScrSpace2DVertex*>(scrCluster->data);
  bool translucent = false;
  // With no steps cluster every vertex below count is visited; otherwise only the stepped vertices
  // get new colours, and the rest keep theirs.
  VertexSteps(p2core_ClusterLockRead(packet, VSTEPS, self), count).forEach([&](uint32_t i) {
    float r = cam[i].r, g = cam[i].g, b = cam[i].b, a = cam[i].a;
    if (modulate) {
      r *= scale[0];
      g *= scale[1];
      b *= scale[2];
      a *= scale[3];
    }
    const uint32_t alpha = channel(a);
    // One alpha below 255 marks the whole packet translucent. For example, an alpha sum of 200
    // tinted by a material alpha of 128 gives about 100.4, which channel truncates to 100.
    translucent = translucent || alpha < 0xFF;
    // Packed as alpha in the top byte, then red, green and blue. Red 300, green 128.7, blue 0 and
    // alpha 255 give 0xFFFF8000.
    scr[i].colour = (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
  });
  if (translucent) {
    // The render-state cluster is optional: when it is absent or has no data, translucency goes
    // unrecorded.
    Cluster* renderState = p2core_ClusterLockWrite(packet, RENDERSTATE, self);
    if (renderState != nullptr && renderState->data != nullptr) {
      static_cast<RenderStateVector*>(renderState->data)->flags |= RSV_VERTEXALPHA;
    }
  }
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterMeshState, 0, 0}, {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterPxVSteps, 0, 0},  {&clusterRenderState, 0, 0},
};
// Indexed like clusters. The mesh state and the camera and screen vertices are required, and the
// steps and render state are optional. Only the screen vertices are declared as written (valid) on
// output.
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_OPTIONAL,
                                 CLUSTER_OPTIONAL};
const uint32_t outStates[] = {CLUSTER_UNCHANGED, CLUSTER_UNCHANGED, CLUSTER_VALID, CLUSTER_UNCHANGED,
                              CLUSTER_UNCHANGED};
const NodeOutput outputs[] = {{"Output", outStates, CLUSTER_UNCHANGED}};

}  // namespace

NodeDefinition nodePostLight = {
    .name = "PostLight.csl",
    .nodeBody = postLightBody,
    .numClustersOfInterest = 5,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = outputs,
};
