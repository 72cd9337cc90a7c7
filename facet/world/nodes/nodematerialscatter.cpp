// "MaterialScatter.csl": each mesh's packet goes on through its material's pipeline, or the
// default material pipeline when the material has none of its own.
#include "facet/core/baerr.h"
#include "facet/core/p2nodes.h"
#include "facet/world/bamateri.h"
#include "facet/world/bapipew.h"
#include "facet/world/world.h"

namespace {

// Indices into the clusters below; only MESHSTATE is read here.
enum { MESHSTATE, OBJVERTS, INDICES, RENDERSTATE, LIGHTS };

int32_t scatterBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  Cluster* stateCluster = p2core_ClusterLockRead(packet, MESHSTATE, self);
  if (stateCluster == nullptr) return 0;
  // A null material falls back to the default pipeline, just like one without a pipeline.
  const auto* material = static_cast<const Material*>(static_cast<MeshState*>(stateCluster->data)->material);
  Pipeline* destination = material != nullptr && material->pipeline != nullptr ? material->pipeline
                                                                                : bapipew_GetDefaultMaterialPipeline();
  // A missing, locked or empty pipeline cannot be entered, so the mesh is not drawn and the node
  // fails with a recorded error.
  if (destination == nullptr || destination->locked || destination->numNodes == 0) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "No material pipeline to draw the mesh through.");
    return 0;
  }
  Pipeline* source = p2core_execution.currentPipeline;
  p2core_PacketDispatchToPipeline(source, destination);
  // The destination's first node takes the packet waiting for it, as in an execution of its own.
  p2core_execution.currentPipeline = destination;
  PipelineNode* entry = &destination->nodes[0];
  const int32_t result = entry->nodeDef->nodeBody(entry, params);
  // A packet still left in the destination after its nodes returned is destroyed so it does not
  // linger there.
  if (destination->packetState > PACKET_IDLE) {
    destination->packetState = PACKET_INUSE;
    p2core_PacketDestroy(destination->embeddedPacket);
  }
  p2core_execution.currentPipeline = source;
  // A failure inside the material pipeline fails this node too.
  return result;
}

const ClusterOfInterest clusters[] = {
    {&clusterMeshState, 0, 0}, {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterIndices, 0, 0},
    {&clusterRenderState, 0, 0}, {&clusterLights, 0, 0},
};
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL,
                                 CLUSTER_OPTIONAL};

}  // namespace

// No outputs: a packet leaves only through a material pipeline.
NodeDefinition nodeMaterialScatter = {
    .name = "MaterialScatter.csl",
    .nodeBody = scatterBody,
    .numClustersOfInterest = 5,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
};
