// The world pipeline state that the defaults and the platform pipelines share.
#pragma once

#include <initializer_list>

#include "facet/core/p2core.h"

namespace world {

struct PipelineSet {
  Pipeline* atomic;
  Pipeline* worldSector;
  Pipeline* material;
};

struct WorldPipelines {
  PipelineSet current;   // the defaults
  PipelineSet portable;  // built by bapipew_OpenPipelines
  PipelineSet platform;  // the platform material pipeline stays null here
};

extern WorldPipelines pipelines;

// A pipeline of the world library (plugin id 2) of `definitions` linked in order; null, with
// nothing left, when it cannot be built.
Pipeline* buildPipeline(std::initializer_list<NodeDefinition*> definitions);

}  // namespace world
