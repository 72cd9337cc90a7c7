// The platform pipelines: one Direct3D 8 all-in-one node each for atomics and world sectors;
// materials need none on this platform.
#include "facet/core/bapipe.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bapipew.h"
#include "facet/world/bapipew_internal.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/d3d8pipe.h"

namespace {

// Each create below fills a platform slot and sets that pipeline as the default. Each destroy
// clears both before destroying the pipeline.
world::WorldPipelines& state = world::pipelines;

}  // namespace

int32_t wrldpipe_PluginAttach() { return D3D8lights_PluginAttach(); }

int32_t wrldpipe_CreateAtomicPipeline() {
  Pipeline* pipeline = bapipe_PipelineCreateChain(PLUGIN_ID_WORLD, {nodeD3D8AtomicAllInOne_GetNodeDefinition()});
  if (pipeline == nullptr) return FALSE;
  // If the vertex-buffer manager cannot open, the new pipeline is destroyed, so a failed create
  // leaves neither slot nor default set.
  if (!D3D8VertexBufferManager_Open()) {
    p2core_PipelineDestroy(pipeline);
    return FALSE;
  }
  // Lights open only after the pipeline and the buffer manager succeed. Destroy closes them in the
  // reverse order.
  D3D8lights_Open();
  state.platform.atomic = pipeline;
  bapipew_SetDefaultAtomicPipeline(pipeline);
  return TRUE;
}

void wrldpipe_DestroyAtomicPipeline() {
  D3D8lights_Close();
  D3D8VertexBufferManager_Close();
  Pipeline* pipeline = state.platform.atomic;
  // The slot and default are cleared before the pipeline goes, so neither is left pointing at a
  // freed pipeline.
  state.platform.atomic = nullptr;
  bapipew_SetDefaultAtomicPipeline(nullptr);
  p2core_PipelineDestroy(pipeline);
}

int32_t wrldpipe_CreateWorldSectorPipeline() {
  Pipeline* pipeline = bapipe_PipelineCreateChain(PLUGIN_ID_WORLD, {nodeD3D8WorldSectorAllInOne_GetNodeDefinition()});
  if (pipeline == nullptr) return FALSE;
  state.platform.worldSector = pipeline;
  bapipew_SetDefaultWorldSectorPipeline(pipeline);
  return TRUE;
}

void wrldpipe_DestroyWorldSectorPipeline() {
  Pipeline* pipeline = state.platform.worldSector;
  state.platform.worldSector = nullptr;
  bapipew_SetDefaultWorldSectorPipeline(nullptr);
  p2core_PipelineDestroy(pipeline);
}

// Materials have no platform pipeline, so create reports success and destroy does nothing.
int32_t wrldpipe_CreateMaterialPipeline() { return TRUE; }

void wrldpipe_DestroyMaterialPipeline() {}
