// Stand-ins for the patch pipelines until their nodes draw: each pipeline
// carries the patch plugin's id and its type, over the plain node stand-ins.
#include "facet/core/bapipe.h"
#include "facet/core/p2core.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rppatch/rppatch_internal.h"

namespace {

// The plugin id and type are set before the lock. Any failing step (lock, fragment or unlock)
// destroys the pipeline, so a partly built one never reaches a slot.
Pipeline* createPipeline(NodeDefinition* definition, int32_t type) {
  Pipeline* pipeline = p2core_PipelineCreate();
  if (pipeline == nullptr) return nullptr;
  pipeline->pluginId = PLUGIN_ID_PATCH;
  pipeline->pluginData = static_cast<uint32_t>(type);
  if (bapipe_PipelineLock(pipeline) == nullptr ||
      bapipe_PipelineAddFragment(pipeline, nullptr, definition, nullptr) == nullptr ||
      bapipe_PipelineUnlock(pipeline) == nullptr) {
    p2core_PipelineDestroy(pipeline);
    return nullptr;
  }
  return pipeline;
}

}  // namespace

// Every pipeline is attempted, and 0 is returned if any slot is null. The pipelines that were made
// are kept.
int32_t patchd3d8_CreatePipelines() {
  Pipeline** slots = patch::module.pipelines;
  slots[PATCH_PIPELINE_PLAIN] = createPipeline(&nodePatchAtomic, PATCH_TYPE_PLAIN);
  slots[PATCH_PIPELINE_MATFX] = createPipeline(&nodePatchMatFXAtomic, PATCH_TYPE_MATFX);
  slots[PATCH_PIPELINE_SKIN] = createPipeline(&nodePatchSkinAtomic, PATCH_TYPE_SKIN);
  slots[PATCH_PIPELINE_SKINMATFX] = createPipeline(&nodePatchSkinMatFXAtomic, PATCH_TYPE_SKINMATFX);
  for (Pipeline* pipeline : patch::module.pipelines) {
    if (pipeline == nullptr) return 0;
  }
  return 1;
}

void patchd3d8_DestroyPipelines() {
  // Each slot is nulled after release, so the array is left empty.
  for (Pipeline*& pipeline : patch::module.pipelines) {
    if (pipeline != nullptr) p2core_PipelineDestroy(pipeline);
    pipeline = nullptr;
  }
}
