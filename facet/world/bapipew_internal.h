// The world pipeline state that the defaults and the platform pipelines share.
#pragma once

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

}  // namespace world
