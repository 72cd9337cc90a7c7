/*
 * Runs node pipelines over one embedded packet per pipeline. Opening the module makes a shared
 * heap and a free list of pipelines. p2core_PipelineExecute sets p2core_execution and calls the
 * first node body, which creates the packet and passes it on. Each pass dispatches to the next
 * node, empties the clusters that do not continue and runs that node's body inside the call. Nodes
 * reach clusters through slot tables that are copied into the packet at every hand-over. Cluster
 * data is either owned heap memory, which is freed here, or external caller memory, which is not.
 */
#include "facet/core/p2core.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bapipe.h"
#include "facet/core/p2heap.h"
#include "facet/core/p2renderstate.h"

// Cluster kinds are identified by the address of these definitions, which
// p2core_PacketDispatchToPipeline compares.
ClusterDefinition clusterPxObjSpace3DVertices = {"PxObjSpace3DVertices.csl", 0, 0, nullptr};
ClusterDefinition clusterPxCamSpace3DVertices = {"PxCamSpace3DVertices.csl", 0, 0, nullptr};
ClusterDefinition clusterPxScrSpace2DVertices = {"PxScrSpace2DVertices.csl", 0, 0, nullptr};
ClusterDefinition clusterPxInterpolants = {"PxInterpolants.csl", 0, 0, nullptr};
ClusterDefinition clusterMeshState = {"MeshState.csl", 0, 0, nullptr};
ClusterDefinition clusterRenderState = {"RenderState.csl", 0, 0, nullptr};
ClusterDefinition clusterIndices = {"Indices.csl", 0, 0, nullptr};
ClusterDefinition clusterPxScatter = {"PxScatter.csl", 0, 0, nullptr};
ClusterDefinition clusterPxUVs = {"PxUVs.csl", 0, 0, nullptr};
ClusterDefinition clusterPxVSteps = {"PxVSteps.csl", 0, 0, nullptr};
ClusterDefinition clusterRGBAs = {"RGBAs.csl", 0, 0, nullptr};
ClusterDefinition clusterCamNorms = {"CamNorms.csl", 0, 0, nullptr};
ClusterDefinition clusterPxTriPlanes = {"PxTriPlanes.csl", 0, 0, nullptr};

// The current run. Execute saves and restores it, so a node body may run another pipeline.
PipelineExecution p2core_execution = {nullptr, 0, {nullptr, nullptr}};

namespace {

constexpr uint32_t MAX_NODES = 64;
constexpr size_t HEAP_SIZE = 4096;

// Stored in the device's globals at the module offset; the space it needs is exported as
// bapipe_GlobalsSize.
struct PipelineGlobals {
  FreeList* pipelineFreeList;
  RenderStateVector defaultRenderState;
  uint32_t clearedWords[2];
  uint32_t maxNodes;
};

bool moduleOpen = false;
PipelineHeap* heap = nullptr;

PipelineGlobals* globals() { return badevice_Globals<PipelineGlobals>(bapipe_ModuleOffset()); }

// External data belongs to the caller, so only heap data the cluster was given is ever freed.
bool owned(const Cluster* cluster) { return cluster->data != nullptr && !(cluster->flags & CLUSTER_FLAG_EXTERNAL); }

// Frees owned data and leaves the slot empty; stride, cursor and attributes stay.
void emptyCluster(Cluster* cluster) {
  if (owned(cluster)) p2heap_Free(heap, cluster->data);
  cluster->flags = 0;
  cluster->data = nullptr;
  cluster->numAlloced = 0;
  cluster->numUsed = 0;
  cluster->clusterRef = nullptr;
}

// A packet reads the slot tables of the node that currently holds it, so they are copied again at
// each create, dispatch and pipeline hand-over.
void takeTables(Packet* packet, const PipelineNode* node) {
  packet->inputToClusterSlot = node->inputToClusterSlot;
  packet->slotsContinue = node->slotsContinue;
  packet->slotClusterRefs = node->slotClusterRefs;
}

}  // namespace

// Returns 0 when the module is already open. When the free list cannot be made, the heap is
// destroyed again, so a failed open leaves nothing behind.
int32_t p2core_ModuleOpen() {
  if (moduleOpen) return 0;
  heap = p2heap_Create(HEAP_SIZE);
  if (heap == nullptr) return 0;
  PipelineGlobals* g = globals();
  g->pipelineFreeList = bamemory_FreeListCreate(sizeof(Pipeline), 64, alignof(Pipeline));
  if (g->pipelineFreeList == nullptr) {
    p2heap_Destroy(heap);
    heap = nullptr;
    return 0;
  }
  g->maxNodes = MAX_NODES;
  p2renderstate_SetDefaultVector(&g->defaultRenderState);
  g->clearedWords[0] = g->clearedWords[1] = 0;
  moduleOpen = true;
  return 1;
}

int32_t p2core_ModuleClose() {
  // Closing a module that is not open still counts as success.
  if (!moduleOpen) return 1;
  bamemory_FreeListDestroy(globals()->pipelineFreeList);
  globals()->pipelineFreeList = nullptr;
  p2heap_Destroy(heap);
  heap = nullptr;
  moduleOpen = false;
  return 1;
}

PipelineHeap* p2core_GetHeap() { return heap; }

RenderStateVector* p2core_DefaultRenderStateVector() { return &globals()->defaultRenderState; }

uint32_t p2core_GetMaxNodes() { return globals()->maxNodes; }

Pipeline* p2core_PipelineCreate() {
  auto* pipeline = static_cast<Pipeline*>(badevice_FreeListAlloc(globals()->pipelineFreeList));
  if (pipeline == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  // Every field starts at zero, including numNodes.
  std::memset(pipeline, 0, sizeof(*pipeline));
  return pipeline;
}

void p2core_PipelineDestroy(Pipeline* pipeline) {
  if (pipeline == nullptr) return;
  while (pipeline->numNodes > 0) bapipe_RemoveNode(pipeline, pipeline->numNodes - 1);
  bamemory_Free(pipeline->superBlock);
  badevice_FreeListFree(globals()->pipelineFreeList, pipeline);
}

// Runs a pipeline from its first node with data as params.dataParam. It returns the pipeline on
// success and null on invalid input or any failed body.
Pipeline* p2core_PipelineExecute(Pipeline* pipeline, void* data, int32_t resetHeap) {
  // Only an unlocked pipeline with nodes has the tables execution reads.
  if (pipeline == nullptr || pipeline->locked || pipeline->numNodes == 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // The heap is reset only when the caller asks for it and something has been allocated since the
  // last reset.
  if (resetHeap && heap->dirty) p2heap_Reset(heap);
  PipelineExecution saved = p2core_execution;
  // success starts at 1; node bodies clear it by returning 0.
  p2core_execution = {pipeline, 1, {data, heap}};
  pipeline->packetState = PACKET_NONE;
  PipelineNode* entry = &pipeline->nodes[0];
  if (!entry->nodeDef->nodeBody(entry, &p2core_execution.params)) p2core_execution.success = 0;
  // A packet still in use or passed after the first body returns is emptied here, so no heap data
  // outlives the run.
  if (pipeline->packetState > PACKET_IDLE) {
    pipeline->packetState = PACKET_INUSE;
    p2core_PacketDestroy(pipeline->embeddedPacket);
  }
  const bool success = p2core_execution.success != 0;
  p2core_execution = saved;
  return success ? pipeline : nullptr;
}

// No allocation: each pipeline has one embedded packet, and creating it only marks it in use and
// loads this node's tables.
Packet* p2core_PacketCreate(PipelineNode* node) {
  Pipeline* pipeline = p2core_execution.currentPipeline;
  Packet* packet = pipeline->embeddedPacket;
  pipeline->packetState = PACKET_INUSE;
  takeTables(packet, node);
  return packet;
}

// Only a packet that was passed can be fetched; marking it in use makes a second fetch return
// null.
Packet* p2core_PacketFetch() {
  Pipeline* pipeline = p2core_execution.currentPipeline;
  if (pipeline == nullptr || pipeline->packetState != PACKET_PASSED) return nullptr;
  pipeline->packetState = PACKET_INUSE;
  return pipeline->embeddedPacket;
}

// Once the run has failed, nothing more is dispatched. Otherwise the next body runs inside this
// call. The packet is then emptied if still held, and 1 is always returned, so failure travels
// only through p2core_execution.success.
int32_t p2core_PacketPassOn(PipelineNode* node, uint32_t outputIndex, const PipelineExecuteParams* params) {
  Pipeline* pipeline = p2core_execution.currentPipeline;
  if (p2core_execution.success) {
    PipelineNode* next = p2core_PacketDispatch(pipeline, node, outputIndex);
    if (next != nullptr && !next->nodeDef->nodeBody(next, params)) p2core_execution.success = 0;
  }
  if (pipeline->packetState >= PACKET_INUSE) {
    pipeline->packetState = PACKET_INUSE;
    p2core_PacketDestroy(pipeline->embeddedPacket);
  }
  return 1;
}

// Moves the packet along output outputIndex. Each output has one bit: output 1 tests bit 2. A set
// bit in slotsContinue[0] keeps every cluster; otherwise each slot whose bit is clear in
// slotsContinue[1 + slot] is emptied.
PipelineNode* p2core_PacketDispatch(Pipeline* pipeline, PipelineNode* node, uint32_t outputIndex) {
  if (outputIndex >= node->numOutputs) return nullptr;
  const uint32_t target = node->outputs[outputIndex];
  if (target == PIPELINE_UNUSED || target >= pipeline->numNodes) return nullptr;
  PipelineNode* next = &pipeline->nodes[target];
  // With no packet in use, only the next node is looked up.
  if (pipeline->packetState < PACKET_INUSE) return next;
  Packet* packet = pipeline->embeddedPacket;
  const uint32_t bit = 1u << outputIndex;
  if (!(packet->slotsContinue[0] & bit)) {
    Cluster* clusters = packet_Clusters(packet);
    for (uint32_t s = packet->numClusters; s-- > 0;) {
      if (clusters[s].clusterRef != nullptr && !(packet->slotsContinue[1 + s] & bit)) emptyCluster(&clusters[s]);
    }
  }
  takeTables(packet, next);
  pipeline->packetState = PACKET_PASSED;
  return next;
}

// Hands the packet to another pipeline. For each of dest's input requirements, the first source
// cluster of the same definition gives its data to dest's slot. That cluster's data pointer is
// cleared, so the emptying below does not free what dest now holds.
Pipeline* p2core_PacketDispatchToPipeline(Pipeline* pipeline, Pipeline* dest) {
  if (pipeline->packetState < PACKET_INUSE) return dest;
  Packet* source = pipeline->embeddedPacket;
  Packet* target = dest->embeddedPacket;
  Cluster* from = packet_Clusters(source);
  Cluster* to = packet_Clusters(target);
  const PipelineNode* entry = &dest->nodes[0];
  for (uint32_t r = 0; r < dest->numInputRequirements; ++r) {
    const InputRequirement& req = dest->inputRequirements[r];
    for (uint32_t s = 0; s < source->numClusters; ++s) {
      if (from[s].clusterRef == nullptr || from[s].clusterRef->clusterDef != req.clusterDef) continue;
      if (from[s].data != nullptr) {
        to[req.slotIndex] = from[s];
        to[req.slotIndex].clusterRef = entry->slotClusterRefs[req.slotIndex];
        from[s].data = nullptr;
      }
      // The first cluster with a matching definition ends the search even when it has no data.
      break;
    }
  }
  pipeline->packetState = PACKET_IDLE;
  for (uint32_t s = 0; s < source->numClusters; ++s) {
    if (from[s].clusterRef != nullptr) emptyCluster(&from[s]);
  }
  source->flags = 0;
  takeTables(target, entry);
  dest->packetState = PACKET_PASSED;
  return dest;
}

// Empties each cluster that has a ref and marks the pipeline idle; the packet itself stays in
// place for reuse.
void p2core_PacketDestroy(Packet* packet) {
  packet->pipeline->packetState = PACKET_IDLE;
  Cluster* clusters = packet_Clusters(packet);
  for (uint32_t s = 0; s < packet->numClusters; ++s) {
    if (clusters[s].clusterRef != nullptr) emptyCluster(&clusters[s]);
  }
  packet->flags = 0;
}

Cluster* p2core_ClusterLockWrite(Packet* packet, uint32_t clusterIndex, PipelineNode* node) {
  if (clusterIndex >= node->nodeDef->numClustersOfInterest) return nullptr;
  const uint32_t slot = node->inputToClusterSlot[clusterIndex];
  if (slot == PIPELINE_UNUSED || slot >= packet->numClusters) return nullptr;
  Cluster* cluster = &packet_Clusters(packet)[slot];
  // The first write lock of a slot gives it the pipeline's cluster ref and that ref's creation
  // attributes, or 0 when there is no ref.
  if (cluster->clusterRef == nullptr) {
    cluster->clusterRef = packet->slotClusterRefs[slot];
    cluster->attributes = cluster->clusterRef != nullptr ? cluster->clusterRef->creationAttributes : 0;
  }
  cluster->flags |= CLUSTER_FLAG_LOCKED_WRITE;
  if ((cluster->flags & CLUSTER_FLAG_EXTERNAL) && !(cluster->flags & CLUSTER_FLAG_MODIFIABLE)) {
    // Read-only caller memory: write into a heap copy.
    void* copy = p2heap_Alloc(heap, size_t{cluster->stride} * cluster->numAlloced);
    if (copy == nullptr) return nullptr;
    if (cluster->numUsed != 0) std::memcpy(copy, cluster->data, size_t{cluster->stride} * cluster->numUsed);
    cluster->data = copy;
    cluster->flags = static_cast<uint16_t>((cluster->flags & ~CLUSTER_FLAG_EXTERNAL) | CLUSTER_FLAG_VALID);
  }
  cluster->currentData = cluster->data;
  return cluster;
}

// Returns null both for an unmapped index and for a slot with no data, so readers treat an empty
// cluster as absent.
Cluster* p2core_ClusterLockRead(Packet* packet, uint32_t clusterIndex, PipelineNode* node) {
  if (clusterIndex >= node->nodeDef->numClustersOfInterest) return nullptr;
  const uint32_t slot = node->inputToClusterSlot[clusterIndex];
  if (slot == PIPELINE_UNUSED || slot >= packet->numClusters) return nullptr;
  Cluster* cluster = &packet_Clusters(packet)[slot];
  if (cluster->data == nullptr) return nullptr;
  cluster->currentData = cluster->data;
  return cluster;
}

// Replaces the data with numElements new heap elements, freeing any owned data first. On failure
// data is null and the flags are left as before. numUsed starts at 0 for callers to set.
Cluster* p2core_ClusterInitializeData(Cluster* cluster, uint32_t numElements, uint16_t stride) {
  if (owned(cluster)) p2heap_Free(heap, cluster->data);
  cluster->data = nullptr;
  void* memory = p2heap_Alloc(heap, size_t{numElements} * stride);
  if (memory == nullptr) return nullptr;
  cluster->flags = static_cast<uint16_t>((cluster->flags & ~(CLUSTER_FLAG_EXTERNAL | CLUSTER_FLAG_MODIFIABLE)) |
                                         CLUSTER_FLAG_VALID);
  cluster->data = cluster->currentData = memory;
  cluster->stride = stride;
  cluster->numAlloced = numElements;
  cluster->numUsed = 0;
  return cluster;
}

// Owned data is reallocated. Other data is copied into new heap memory up to the smaller of
// numUsed and numElements: 10 used, resized to 4, copies 4 and leaves numUsed at 4.
Cluster* p2core_ClusterResizeData(Cluster* cluster, uint32_t numElements) {
  const size_t bytes = size_t{numElements} * cluster->stride;
  void* memory = nullptr;
  if (owned(cluster)) {
    memory = p2heap_Realloc(heap, cluster->data, bytes);
  } else {
    // Caller memory is never resized in place: the elements move to the heap.
    memory = p2heap_Alloc(heap, bytes);
    if (memory != nullptr && cluster->data != nullptr) {
      const uint32_t keep = cluster->numUsed < numElements ? cluster->numUsed : numElements;
      std::memcpy(memory, cluster->data, size_t{keep} * cluster->stride);
    }
  }
  if (memory == nullptr) return nullptr;
  cluster->flags = static_cast<uint16_t>((cluster->flags & ~(CLUSTER_FLAG_EXTERNAL | CLUSTER_FLAG_MODIFIABLE)) |
                                         CLUSTER_FLAG_VALID);
  cluster->data = cluster->currentData = memory;
  cluster->numAlloced = numElements;
  if (cluster->numUsed > numElements) cluster->numUsed = numElements;
  return cluster;
}

// Data that is already the cluster's own is not freed when it is set again. numAlloced and numUsed
// both become numElements.
static Cluster* setClusterData(Cluster* cluster, void* data, uint16_t stride, uint32_t numElements, uint16_t flags) {
  if (owned(cluster) && cluster->data != data) p2heap_Free(heap, cluster->data);
  cluster->flags = static_cast<uint16_t>((cluster->flags & ~(CLUSTER_FLAG_EXTERNAL | CLUSTER_FLAG_MODIFIABLE)) | flags);
  cluster->data = cluster->currentData = data;
  cluster->stride = stride;
  cluster->numAlloced = cluster->numUsed = numElements;
  return cluster;
}

Cluster* p2core_ClusterSetExternalData(Cluster* cluster, void* data, uint16_t stride, uint32_t numElements) {
  return setClusterData(cluster, data, stride, numElements, CLUSTER_FLAG_VALID | CLUSTER_FLAG_EXTERNAL);
}

Cluster* p2core_ClusterSetData(Cluster* cluster, void* data, uint16_t stride, uint32_t numElements) {
  return setClusterData(cluster, data, stride, numElements, CLUSTER_FLAG_VALID);
}

Cluster* p2core_ClusterDestroyData(Cluster* cluster) {
  if (owned(cluster)) p2heap_Free(heap, cluster->data);
  cluster->data = nullptr;
  cluster->numAlloced = cluster->numUsed = 0;
  cluster->flags = 0;
  return cluster;
}

Cluster* p2core_ClusterSetStride(Cluster* cluster, uint16_t stride) {
  cluster->stride = stride;
  return cluster;
}

// 0xFFFFFFFF is what a null cluster gives.
uint32_t p2core_ClusterGetAttributes(const Cluster* cluster) {
  return cluster != nullptr ? cluster->attributes : 0xFFFFFFFF;
}

Cluster* p2core_ClusterSetAttributes(Cluster* cluster, uint32_t attributes) {
  if (cluster != nullptr) cluster->attributes = attributes;
  return cluster;
}

uint32_t p2core_PipelineClusterGetCreationAttributes(const PipelineCluster* cluster) {
  return cluster != nullptr ? cluster->creationAttributes : 0xFFFFFFFF;
}

PipelineCluster* p2core_PipelineClusterSetCreationAttributes(PipelineCluster* cluster, uint32_t attributes) {
  if (cluster != nullptr) cluster->creationAttributes = attributes;
  return cluster;
}

// Returns null for bad arguments and for a cluster index that maps to no slot.
PipelineCluster* p2core_PipelineNodeGetPipelineCluster(PipelineNode* node, uint32_t clusterIndex) {
  if (node == nullptr || node->nodeDef == nullptr || clusterIndex >= node->nodeDef->numClustersOfInterest ||
      node->inputToClusterSlot == nullptr) {
    return nullptr;
  }
  const uint32_t slot = node->inputToClusterSlot[clusterIndex];
  return slot == PIPELINE_UNUSED ? nullptr : node->slotClusterRefs[slot];
}

// Calls callBack for each output that leads to a node, stopping at the first call that returns 0.
// The node must lie inside pipeline's node array.
PipelineNode* p2core_PipelineNodeForAllConnectedOutputs(PipelineNode* node, Pipeline* pipeline,
                                                        int32_t (*callBack)(PipelineNode*, PipelineNode*, void*),
                                                        void* data) {
  if (node == nullptr || callBack == nullptr || node < pipeline->nodes || node >= pipeline->nodes + pipeline->numNodes) {
    return nullptr;
  }
  for (uint32_t i = 0; i < node->numOutputs; ++i) {
    const uint32_t target = node->outputs[i];
    if (target == PIPELINE_UNUSED || target >= pipeline->numNodes) continue;
    if (!callBack(node, &pipeline->nodes[target], data)) break;
  }
  return node;
}

// Returns -1 for a null node and 0 when there is no handler; otherwise it returns the handler's
// result.
int32_t p2core_PipelineNodeSendConfigMsg(PipelineNode* node, uint32_t msg, uint32_t intParam, void* ptrParam) {
  if (node == nullptr) return -1;
  if (node->nodeDef == nullptr || node->nodeDef->configMsgHandler == nullptr) return 0;
  return static_cast<int32_t>(node->nodeDef->configMsgHandler(node, msg, intParam, ptrParam));
}

// The size of the globals block this module needs.
const int32_t bapipe_GlobalsSize = sizeof(PipelineGlobals);
