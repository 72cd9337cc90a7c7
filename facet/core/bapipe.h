// Pipeline editing: building a pipeline while locked (nodes, outputs, entry
// node) and unlocking it, which sorts the nodes, chases the clusters each
// node needs and keeps, gives every cluster a packet slot and builds the
// tables that execution reads.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "facet/core/p2core.h"

// Pipeline error codes (core plugin id).
enum : int32_t {
  PIPEERR_CYCLE = 28,
  PIPEERR_INVALIDATED = 29,
  PIPEERR_DUPLICATECLUSTER = 30,
  PIPEERR_NULLCLUSTER = 31,
  PIPEERR_SCRATCH = 32,
  PIPEERR_NOINPUT = 34,
  PIPEERR_BADENTRY = 36,
  PIPEERR_TOOMANYCLUSTERS = 40,
  PIPEERR_TOOMANYOUTPUTS = 41,
  PIPEERR_NODELIMIT = 42,
  PIPEERR_NOTLOCKED = 52,
};

Pipeline* bapipe_PipelineLock(Pipeline* pipeline);
Pipeline* bapipe_PipelineUnlock(Pipeline* pipeline);
// Definitions up to a null; firstIndex gets the first new node's index.
Pipeline* bapipe_PipelineAddFragment(Pipeline* pipeline, uint32_t* firstIndex, NodeDefinition* first, ...);
PipelineNode* bapipe_PipelineFindNamedNode(Pipeline* pipeline, const char* name, PipelineNode* start,
                                           int32_t* remaining);
PipelineNode* bapipe_PipelineGetNode(Pipeline* pipeline, uint32_t index);
uint32_t* bapipe_PipelineNodeFindOutputByName(PipelineNode* node, const char* name);
uint32_t* bapipe_PipelineNodeFindOutputByIndex(PipelineNode* node, uint32_t index);
PipelineNode* bapipe_PipelineNodeFindInput(PipelineNode* node);
Pipeline* bapipe_PipelineConnectOutput(Pipeline* pipeline, uint32_t* output, PipelineNode* target);
Pipeline* bapipe_PipelineDisconnectOutput(Pipeline* pipeline, uint32_t* output, PipelineNode* target);
Pipeline* bapipe_PipelineSetEntryNode(Pipeline* pipeline, PipelineNode* node);
PipelineNode* bapipe_PipelineGetEntryNode(Pipeline* pipeline);
Pipeline* bapipe_PipelineDeleteNode(Pipeline* pipeline, PipelineNode* node);
// A pipeline of `pluginId` whose nodes are `definitions`, each linked to the next through its
// output 0; when `alsoOutput` names an output of the first node, that output leads to the
// second node too. Null, with nothing left, when it cannot be built.
Pipeline* bapipe_PipelineCreateChain(int32_t pluginId, std::initializer_list<NodeDefinition*> definitions,
                                     const char* alsoOutput = nullptr);
Pipeline* bapipe_PipelineReplaceNodeDefinition(Pipeline* pipeline, PipelineNode* node, NodeDefinition* definition);
Pipeline* bapipe_PipelineInsertDefinition(Pipeline* pipeline, PipelineNode* before, PipelineNode* after,
                                          NodeDefinition* definition);
Pipeline* bapipe_PipelineClone(Pipeline* pipeline);
Pipeline* bapipe_PipelineNodeRequestCluster(Pipeline* pipeline, PipelineNode* node, const ClusterDefinition* cluster);
Pipeline* bapipe_PipelineNodeReplaceCluster(Pipeline* pipeline, PipelineNode* node, const ClusterDefinition* oldCluster,
                                            const ClusterDefinition* newCluster);
void* bapipe_PipelineNodeCreateInitData(PipelineNode* node, uint32_t size);
void* bapipe_PipelineNodeGetInitData(PipelineNode* node);

// Pipeline module (0x409): stores its offset and opens the pipeline core.
void* bapipe_PipelineModuleOpen(void* instance, int32_t offset, int32_t size);
void* bapipe_PipelineModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t bapipe_GlobalsSize;
int32_t bapipe_ModuleOffset();

// Node removal, also what destroying a pipeline does for each node.
void bapipe_RemoveNode(Pipeline* pipeline, uint32_t index);
