// Node definitions for pipeline tests and benchmarks: a maker of one vertex
// cluster, pass-through and invalidating nodes, and sinks that need it.
#pragma once

#include "facet/core/bapipe.h"

namespace pipetest {

// A cluster of this many ints flows through the test pipelines.
constexpr uint32_t kElements = 16;

// Counters of the callbacks the definitions saw.
struct Counts {
  int pipelineNodeInits = 0;
  int pipelineNodeTerms = 0;
  int nodeInits = 0;
  int nodeTerms = 0;
  int64_t sinkSum = 0;
  int sinkRuns = 0;
};
extern Counts counts;

// "Make.csl": makes the vertex cluster (output state valid) and passes it on.
extern NodeDefinition make;
// "Pass.csl": requires the cluster, adds 1 to each element, passes it unchanged.
extern NodeDefinition pass;
// "Kill.csl": drops the cluster (output state invalid).
extern NodeDefinition killNode;
// "Sink.csl" requires the cluster and sums it; "SinkOpt.csl" only takes it if there.
extern NodeDefinition sink;
extern NodeDefinition sinkOptional;
// "Fork.csl": two outputs passing everything unchanged.
extern NodeDefinition forkNode;

}  // namespace pipetest
