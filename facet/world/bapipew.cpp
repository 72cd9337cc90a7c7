/*
 * Keeps the world library's default atomic, world-sector and material pipelines in the shared
 * world::pipelines state, next to the portable and platform sets they fall back to. Opening builds
 * the portable chains first and makes each one the default as soon as it exists. It then asks the
 * platform to create its own pipelines. A failure at any step tears down both sets and reports
 * FALSE, and closing runs the same teardown. The setters take null to mean the platform pipeline,
 * or the portable one when the platform has none.
 */
#include "facet/world/bapipew.h"

#include "facet/core/bapipe.h"
#include "facet/core/p2nodes.h"
#include "facet/world/bapipew_internal.h"
#include "facet/world/world.h"

namespace world {

WorldPipelines pipelines = {};

}  // namespace world

namespace {

world::WorldPipelines& state = world::pipelines;

Pipeline* fallback(Pipeline* platform, Pipeline* portable) { return platform != nullptr ? platform : portable; }

// Each default is cleared before its portable pipeline is destroyed, whatever it points at, so no
// default is left naming a destroyed pipeline.
void destroyPortable() {
  state.current.worldSector = nullptr;
  p2core_PipelineDestroy(state.portable.worldSector);
  state.portable.worldSector = nullptr;
  state.current.atomic = nullptr;
  p2core_PipelineDestroy(state.portable.atomic);
  state.portable.atomic = nullptr;
  state.current.material = nullptr;
  p2core_PipelineDestroy(state.portable.material);
  state.portable.material = nullptr;
}

// Both callers run this before destroyPortable: each platform destroy puts the fallback back as
// the default, and destroyPortable then clears it.
void destroyPlatform() {
  wrldpipe_DestroyWorldSectorPipeline();
  wrldpipe_DestroyAtomicPipeline();
  wrldpipe_DestroyMaterialPipeline();
}

}  // namespace

void bapipew_SetDefaultAtomicPipeline(Pipeline* pipeline) {
  state.current.atomic = pipeline != nullptr ? pipeline : fallback(state.platform.atomic, state.portable.atomic);
}

Pipeline* bapipew_GetDefaultAtomicPipeline() { return state.current.atomic; }

void bapipew_SetDefaultWorldSectorPipeline(Pipeline* pipeline) {
  state.current.worldSector =
      pipeline != nullptr ? pipeline : fallback(state.platform.worldSector, state.portable.worldSector);
}

Pipeline* bapipew_GetDefaultWorldSectorPipeline() { return state.current.worldSector; }

Pipeline* bapipew_SetDefaultMaterialPipeline(Pipeline* pipeline) {
  state.current.material =
      pipeline != nullptr ? pipeline : fallback(state.platform.material, state.portable.material);
  return state.current.material;
}

Pipeline* bapipew_GetDefaultMaterialPipeline() { return state.current.material; }

int32_t bapipew_OpenPipelines() {
  auto chain = [](std::initializer_list<NodeDefinition*> nodes) {
    return bapipe_PipelineCreateChain(PLUGIN_ID_WORLD, nodes);
  };
  // Material comes first; once a build fails, && skips every later one.
  bool ok = (state.portable.material =
                 chain({nodeTransform_GetNodeDefinition(), nodeCullTriangle_GetNodeDefinition(), &nodeLight,
                        &nodePostLight, nodeClipTriangle_GetNodeDefinition(),
                        nodeSubmitTriangle_GetNodeDefinition()})) != nullptr;
  if (ok) state.current.material = state.portable.material;
  ok = ok && (state.portable.atomic = chain({&nodeAtomicInstance, &nodeAtomicEnumerateLights, &nodeMaterialScatter})) !=
                 nullptr;
  if (ok) state.current.atomic = state.portable.atomic;
  ok = ok && (state.portable.worldSector =
                  chain({&nodeWorldSectorInstance, &nodeWorldSectorEnumerateLights, &nodeMaterialScatter})) != nullptr;
  if (ok) state.current.worldSector = state.portable.worldSector;
  // Runs only after all three portable pipelines exist; a failure here also unwinds the portable
  // ones.
  ok = ok && wrldpipe_CreateMaterialPipeline() && wrldpipe_CreateAtomicPipeline() &&
       wrldpipe_CreateWorldSectorPipeline();
  if (ok) return TRUE;
  // Teardown runs whichever step failed, leaving no pipeline and no default behind.
  destroyPlatform();
  destroyPortable();
  return FALSE;
}

void bapipew_ClosePipelines() {
  destroyPlatform();
  destroyPortable();
}

int32_t bapipew_PluginAttach() { return TRUE; }
