// Rendering pipelines: arrays of nodes, each bound to a node definition whose
// body does one step, passing one packet of typed clusters from node to node.
// All cluster memory of an execution comes from the pipeline heap.
#pragma once

#include <cstddef>
#include <cstdint>

struct Pipeline;
struct PipelineNode;
struct NodeDefinition;
struct Packet;
struct PipelineHeap;
struct RenderStateVector;

struct PipelineExecuteParams {
  void* dataParam;  // the object being rendered
  PipelineHeap* heap;
};

using NodeBodyFn = int32_t (*)(PipelineNode* self, const PipelineExecuteParams* params);
using NodeInitFn = int32_t (*)(NodeDefinition* self);
using NodeTermFn = void (*)(NodeDefinition* self);
using PipelineNodeInitFn = int32_t (*)(PipelineNode* self);
using PipelineNodeTermFn = void (*)(PipelineNode* self);
using PipelineNodeConfigFn = int32_t (*)(PipelineNode* self, Pipeline* pipeline);
using ConfigMsgHandlerFn = uint32_t (*)(PipelineNode* self, uint32_t msg, uint32_t intParam, void* ptrParam);

struct ClusterDefinition {
  const char* name;
  uint16_t defaultStride;
  uint32_t defaultAttributes;
  const char* attributeSet;
};

struct ClusterOfInterest {
  const ClusterDefinition* clusterDef;
  int32_t forcePresent;
  uint32_t reserved;
};

enum ClusterRequirement : uint32_t {
  CLUSTER_IGNORE = 0,
  CLUSTER_REQUIRED = 1,
  CLUSTER_OPTIONAL = 2,
};

enum ClusterValidity : uint32_t {
  CLUSTER_UNCHANGED = 0,
  CLUSTER_VALID = 1,
  CLUSTER_INVALID = 2,
};

struct NodeOutput {
  const char* name;
  const uint32_t* outputClusters;  // one state per cluster of interest
  uint32_t allOtherClusters;
};

// Written with designated initialisers; a slot left out is null or 0.
struct NodeDefinition {
  const char* name = nullptr;
  NodeBodyFn nodeBody = nullptr;
  NodeInitFn nodeInit = nullptr;
  NodeTermFn nodeTerm = nullptr;
  PipelineNodeInitFn pipelineNodeInit = nullptr;
  PipelineNodeTermFn pipelineNodeTerm = nullptr;
  PipelineNodeConfigFn pipelineNodeConfig = nullptr;
  ConfigMsgHandlerFn configMsgHandler = nullptr;
  uint32_t numClustersOfInterest = 0;
  const ClusterOfInterest* clustersOfInterest = nullptr;
  const uint32_t* inputRequirements = nullptr;
  uint32_t numOutputs = 0;
  const NodeOutput* outputs = nullptr;
  uint32_t pipelineNodePrivateDataSize = 0;
  int32_t editable = 0;     // a private heap copy, freed when no longer used
  int32_t inPipelines = 0;  // unlocked pipeline nodes that use it
};

struct PipelineCluster {
  const ClusterDefinition* clusterDef;
  uint32_t creationAttributes;
};

struct InputRequirement {
  const ClusterDefinition* clusterDef;  // the sort key: records are ordered by this address
  uint32_t requirement;
  uint32_t slotIndex;
};

constexpr uint32_t PIPELINE_UNUSED = 0xFFFFFFFF;

struct PipelineNode {
  NodeDefinition* nodeDef;
  uint32_t numOutputs;
  uint32_t* outputs;  // node indices, PIPELINE_UNUSED when unconnected
  PipelineCluster** slotClusterRefs;
  uint32_t* slotsContinue;
  void* privateData;
  uint32_t* inputToClusterSlot;
  void* sortData;
  void* initializationData;
  uint32_t initializationDataSize;
};

enum PacketState : uint32_t {
  PACKET_NONE = 0,
  PACKET_IDLE = 1,
  PACKET_INUSE = 2,
  PACKET_PASSED = 3,
};

struct Pipeline {
  uint32_t locked;
  uint32_t numNodes;
  PipelineNode* nodes;
  uint32_t packetNumClusterSlots;
  uint32_t packetState;
  Packet* embeddedPacket;
  uint32_t numInputRequirements;
  InputRequirement* inputRequirements;
  void* superBlock;
  size_t superBlockSize;
  uint32_t entryPoint;
  uint32_t pluginId;
  uint32_t pluginData;
};

enum : uint16_t {
  CLUSTER_FLAG_VALID = 1,
  CLUSTER_FLAG_EXTERNAL = 2,
  CLUSTER_FLAG_MODIFIABLE = 4,
  CLUSTER_FLAG_LOCKED_WRITE = 8,
};

struct Cluster {
  uint16_t flags;
  uint16_t stride;
  void* data;
  void* currentData;
  uint32_t numAlloced;
  uint32_t numUsed;
  PipelineCluster* clusterRef;  // null: the slot is empty
  uint32_t attributes;
};

// Followed by numClusters Clusters.
struct Packet {
  uint16_t flags;
  uint16_t numClusters;
  Pipeline* pipeline;
  uint32_t* inputToClusterSlot;
  uint32_t* slotsContinue;
  PipelineCluster** slotClusterRefs;
};

inline Cluster* packet_Clusters(Packet* packet) { return reinterpret_cast<Cluster*>(packet + 1); }
inline size_t packet_Size(uint32_t numClusters) { return sizeof(Packet) + numClusters * sizeof(Cluster); }

// What node bodies read while a pipeline executes.
struct PipelineExecution {
  Pipeline* currentPipeline;
  int32_t success;
  PipelineExecuteParams params;
};
extern PipelineExecution p2core_execution;

int32_t p2core_ModuleOpen();
int32_t p2core_ModuleClose();
PipelineHeap* p2core_GetHeap();
// The pipeline module's default render-state vector.
RenderStateVector* p2core_DefaultRenderStateVector();
uint32_t p2core_GetMaxNodes();

Pipeline* p2core_PipelineCreate();
void p2core_PipelineDestroy(Pipeline* pipeline);
Pipeline* p2core_PipelineExecute(Pipeline* pipeline, void* data, int32_t resetHeap);

Packet* p2core_PacketCreate(PipelineNode* node);
PipelineNode* p2core_PacketDispatch(Pipeline* pipeline, PipelineNode* node, uint32_t outputIndex);
Pipeline* p2core_PacketDispatchToPipeline(Pipeline* pipeline, Pipeline* dest);
void p2core_PacketDestroy(Packet* packet);

// Node-body helpers of the packet protocol: take the packet a previous node
// passed on (null when there is none), and pass it through an output.
Packet* p2core_PacketFetch();
int32_t p2core_PacketPassOn(PipelineNode* node, uint32_t outputIndex, const PipelineExecuteParams* params);

Cluster* p2core_ClusterLockWrite(Packet* packet, uint32_t clusterIndex, PipelineNode* node);
// The packet's cluster for the node's slot, its cursor at its data, for reading only; null when
// the node has no slot for that cluster or the cluster holds no data.
Cluster* p2core_ClusterLockRead(Packet* packet, uint32_t clusterIndex, PipelineNode* node);
Cluster* p2core_ClusterInitializeData(Cluster* cluster, uint32_t numElements, uint16_t stride);
Cluster* p2core_ClusterResizeData(Cluster* cluster, uint32_t numElements);
Cluster* p2core_ClusterSetExternalData(Cluster* cluster, void* data, uint16_t stride, uint32_t numElements);
Cluster* p2core_ClusterSetData(Cluster* cluster, void* data, uint16_t stride, uint32_t numElements);
Cluster* p2core_ClusterDestroyData(Cluster* cluster);
Cluster* p2core_ClusterSetStride(Cluster* cluster, uint16_t stride);
uint32_t p2core_ClusterGetAttributes(const Cluster* cluster);
Cluster* p2core_ClusterSetAttributes(Cluster* cluster, uint32_t attributes);
uint32_t p2core_PipelineClusterGetCreationAttributes(const PipelineCluster* cluster);
PipelineCluster* p2core_PipelineClusterSetCreationAttributes(PipelineCluster* cluster, uint32_t attributes);
PipelineCluster* p2core_PipelineNodeGetPipelineCluster(PipelineNode* node, uint32_t clusterIndex);
PipelineNode* p2core_PipelineNodeForAllConnectedOutputs(PipelineNode* node, Pipeline* pipeline,
                                                        int32_t (*callBack)(PipelineNode* node,
                                                                            PipelineNode* next, void* data),
                                                        void* data);
int32_t p2core_PipelineNodeSendConfigMsg(PipelineNode* node, uint32_t msg, uint32_t intParam, void* ptrParam);

// The standard cluster definitions.
extern ClusterDefinition clusterPxObjSpace3DVertices;
extern ClusterDefinition clusterPxCamSpace3DVertices;
extern ClusterDefinition clusterPxScrSpace2DVertices;
extern ClusterDefinition clusterPxInterpolants;
extern ClusterDefinition clusterMeshState;
extern ClusterDefinition clusterRenderState;
extern ClusterDefinition clusterIndices;
extern ClusterDefinition clusterPxScatter;
extern ClusterDefinition clusterPxUVs;
extern ClusterDefinition clusterPxVSteps;
extern ClusterDefinition clusterRGBAs;
extern ClusterDefinition clusterCamNorms;
extern ClusterDefinition clusterPxTriPlanes;
