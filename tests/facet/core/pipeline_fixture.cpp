/*
 * Defines the node definitions shared by the pipeline tests, and a global Counts that their
 * callbacks update. The make node writes a fresh cluster holding 0 to 15 into a packet. The pass
 * node adds 1 to each element. The sink nodes add the elements into counts.sinkSum and destroy the
 * packet. For make, pass, sink the sum is 120 + 16 = 136. Every definition counts its node and
 * pipeline-node init and term calls, so tests can check how often the pipeline ran them.
 */
#include "pipeline_fixture.h"

namespace pipetest {

// Global, so it accumulates across tests until a test resets it.
Counts counts;

namespace {

// Clusters of interest: the same vertex cluster, with 0 or 1 in the second field. Only the make
// node is given the 1.
const ClusterOfInterest vertices[] = {{&clusterPxObjSpace3DVertices, 0, 0}};
const ClusterOfInterest madeVertices[] = {{&clusterPxObjSpace3DVertices, 1, 0}};
const uint32_t wantNothing[] = {CLUSTER_IGNORE};
const uint32_t required[] = {CLUSTER_REQUIRED};
const uint32_t optional[] = {CLUSTER_OPTIONAL};
const uint32_t valid[] = {CLUSTER_VALID};
const uint32_t unchanged[] = {CLUSTER_UNCHANGED};
const uint32_t invalid[] = {CLUSTER_INVALID};
// Each output pairs a name with a one-element state array: valid for make, unchanged for pass,
// invalid for kill. Fork lists two outputs.
const NodeOutput makeOut[] = {{"MakeOut", valid, CLUSTER_UNCHANGED}};
const NodeOutput passOut[] = {{"PassOut", unchanged, CLUSTER_UNCHANGED}};
const NodeOutput killOut[] = {{"KillOut", invalid, CLUSTER_UNCHANGED}};
const NodeOutput forkOut[] = {{"Left", unchanged, CLUSTER_UNCHANGED}, {"Right", unchanged, CLUSTER_UNCHANGED}};

// Uses the packet handed to the node if there is one. Otherwise, as at the head of a pipeline, it
// creates one owned by this node.
Packet* takePacket(PipelineNode* self) {
  Packet* packet = p2core_PacketFetch();
  return packet != nullptr ? packet : p2core_PacketCreate(self);
}

int32_t makeBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = takePacket(self);
  Cluster* cluster = p2core_ClusterLockWrite(packet, 0, self);
  // Returns 0 if the cluster cannot be locked or its storage for kElements ints cannot be made. In
  // that case the packet is not passed on.
  if (cluster == nullptr || p2core_ClusterInitializeData(cluster, kElements, sizeof(int32_t)) == nullptr) return 0;
  auto* data = static_cast<int32_t*>(cluster->data);
  for (uint32_t i = 0; i < kElements; ++i) data[i] = static_cast<int32_t>(i);
  // The cluster is marked full only after all 16 values are written, so a later node reads 0 to
  // 15.
  cluster->numUsed = kElements;
  return p2core_PacketPassOn(self, 0, params);
}

int32_t passBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = takePacket(self);
  Cluster* cluster = p2core_ClusterLockWrite(packet, 0, self);
  // A cluster without data, as after the kill node, passes on untouched instead of failing.
  if (cluster != nullptr && cluster->data != nullptr) {
    auto* data = static_cast<int32_t*>(cluster->data);
    for (uint32_t i = 0; i < cluster->numUsed; ++i) ++data[i];
  }
  return p2core_PacketPassOn(self, 0, params);
}

int32_t sinkBody(PipelineNode* self, const PipelineExecuteParams*) {
  Packet* packet = takePacket(self);
  Cluster* cluster = p2core_ClusterLockWrite(packet, 0, self);
  // Counted before the data is checked, so runs that receive no cluster still show up in sinkRuns.
  ++counts.sinkRuns;
  if (cluster != nullptr && cluster->data != nullptr) {
    const auto* data = static_cast<const int32_t*>(cluster->data);
    for (uint32_t i = 0; i < cluster->numUsed; ++i) counts.sinkSum += data[i];
  }
  // The sink ends the packet's journey: it destroys the packet and reports success.
  p2core_PacketDestroy(packet);
  return 1;
}

int32_t countedNodeInit(NodeDefinition*) {
  ++counts.nodeInits;
  return 1;
}
void countedNodeTerm(NodeDefinition*) { ++counts.nodeTerms; }
int32_t countedPipelineNodeInit(PipelineNode*) {
  ++counts.pipelineNodeInits;
  return 1;
}
void countedPipelineNodeTerm(PipelineNode*) { ++counts.pipelineNodeTerms; }

// Every definition shares the counting callbacks, one cluster of interest and 8 bytes of per-node
// private data. Members not named in the designated initialiser are value-initialised. By default
// a definition uses the vertices cluster flag.
NodeDefinition definition(const char* name, NodeBodyFn body, const uint32_t* requirements, uint32_t numOutputs,
                          const NodeOutput* outputs, const ClusterOfInterest* clusters = vertices) {
  return {
      .name = name,
      .nodeBody = body,
      .nodeInit = countedNodeInit,
      .nodeTerm = countedNodeTerm,
      .pipelineNodeInit = countedPipelineNodeInit,
      .pipelineNodeTerm = countedPipelineNodeTerm,
      .numClustersOfInterest = 1,
      .clustersOfInterest = clusters,
      .inputRequirements = requirements,
      .numOutputs = numOutputs,
      .outputs = outputs,
      .pipelineNodePrivateDataSize = 8,
  };
}

}  // namespace

// Only make asks for nothing and uses madeVertices. Kill and fork reuse passBody but have their
// own requirements and outputs.
NodeDefinition make = definition("Make.csl", makeBody, wantNothing, 1, makeOut, madeVertices);
NodeDefinition pass = definition("Pass.csl", passBody, required, 1, passOut);
NodeDefinition killNode = definition("Kill.csl", passBody, wantNothing, 1, killOut);
NodeDefinition sink = definition("Sink.csl", sinkBody, required, 0, nullptr);
NodeDefinition sinkOptional = definition("SinkOpt.csl", sinkBody, optional, 0, nullptr);
NodeDefinition forkNode = definition("Fork.csl", passBody, wantNothing, 2, forkOut);

}  // namespace pipetest
