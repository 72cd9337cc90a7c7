#include "facet/world/bapipew.h"

namespace {

Pipeline* defaultAtomicPipeline = nullptr;
Pipeline* defaultWorldSectorPipeline = nullptr;
Pipeline* defaultMaterialPipeline = nullptr;

}  // namespace

Pipeline* bapipew_GetDefaultAtomicPipeline() { return defaultAtomicPipeline; }

void bapipew_SetDefaultAtomicPipeline(Pipeline* pipeline) { defaultAtomicPipeline = pipeline; }

Pipeline* bapipew_GetDefaultWorldSectorPipeline() { return defaultWorldSectorPipeline; }

void bapipew_SetDefaultWorldSectorPipeline(Pipeline* pipeline) { defaultWorldSectorPipeline = pipeline; }

Pipeline* bapipew_GetDefaultMaterialPipeline() { return defaultMaterialPipeline; }

Pipeline* bapipew_SetDefaultMaterialPipeline(Pipeline* pipeline) {
  defaultMaterialPipeline = pipeline;
  return defaultMaterialPipeline;
}
