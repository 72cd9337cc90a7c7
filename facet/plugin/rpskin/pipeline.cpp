// The skin pipelines: one node each, owned by the plugin and named by type in
// the pipeline's plugin data, which the atomic rights sub-chunk records.
#include "facet/core/bapipe.h"
#include "facet/core/p2core.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"

namespace {

// Builds a chain of the one node under the skin plugin id and stores the type in pluginData, which
// rpskin_AtomicGetType reads back later. When the chain cannot be made, null is returned and no
// type is stored.
Pipeline* createSkinPipeline(NodeDefinition* definition, int32_t type) {
  Pipeline* pipeline = bapipe_PipelineCreateChain(PLUGIN_ID_SKIN, {definition});
  if (pipeline != nullptr) pipeline->pluginData = static_cast<uint32_t>(type);
  return pipeline;
}

}  // namespace

Pipeline* skind3d8_CreatePipeline() {
  const D3DCAPS8* caps = d3d8device_GetCaps();
  // The node's renormalise test in node.cpp reads this flag. Null caps count as no hardware
  // transform and lighting, and only the plain pipeline's creation sets the flag.
  skin::module.hardwareTnL = caps != nullptr && (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  return createSkinPipeline(&nodeD3D8SkinAtomicAllInOne, SKIN_TYPE_PLAIN);
}

Pipeline* skind3d8_CreateMatFXPipeline() {
  return createSkinPipeline(&nodeD3D8SkinMatFXAtomicAllInOne, SKIN_TYPE_MATFX);
}

// Bit 0x1 fills slot 0 and bit 0x2 fills slot 1; other bits make nothing here. A failure gives 0
// but keeps the pipelines that were made: for mask 0x3 with the effects pipeline failing, slot 0
// holds a pipeline, slot 1 stays null and the result is 0.
int32_t skind3d8_CreatePipelines(uint32_t typeMask) {
  Pipeline** slots = skin::module.pipelines;
  bool ok = true;
  if ((typeMask & 0x1) != 0) {
    slots[0] = skind3d8_CreatePipeline();
    ok = ok && slots[0] != nullptr;
  }
  if ((typeMask & 0x2) != 0) {
    slots[1] = skind3d8_CreateMatFXPipeline();
    ok = ok && slots[1] != nullptr;
  }
  return ok ? 1 : 0;
}

void skind3d8_DestroyPipelines() {
  // Every slot is cleared, not just the destroyed ones, so a second call does nothing and the next
  // open starts from empty slots.
  for (Pipeline*& pipeline : skin::module.pipelines) {
    if (pipeline != nullptr) p2core_PipelineDestroy(pipeline);
    pipeline = nullptr;
  }
}

Atomic* skind3d8_AtomicSetPipeline(Atomic* atomic, int32_t type) {
  // Every type other than SKIN_TYPE_MATFX takes slot 0. If that slot was never filled, the
  // atomic's pipeline becomes null.
  atomic->pipeline = skin::module.pipelines[type == SKIN_TYPE_MATFX ? 1 : 0];
  return atomic;
}
