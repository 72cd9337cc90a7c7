#include "facet/world/bapipew.h"

namespace {

Pipeline* defaultAtomicPipeline = nullptr;

}  // namespace

Pipeline* bapipew_GetDefaultAtomicPipeline() { return defaultAtomicPipeline; }

void bapipew_SetDefaultAtomicPipeline(Pipeline* pipeline) { defaultAtomicPipeline = pipeline; }
