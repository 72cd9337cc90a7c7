// The four patch pipelines, one node each: plain and skinned bodies, each drawing through the
// default atomic render callback or the material-effects one. The pipeline index is not the
// patch type: the pipelines carry their type as plugin data.
#include "facet/core/bapipe.h"
#include "facet/core/p2core.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rppatch/rppatch_internal.h"
#include "facet/world/bapipew.h"
#include "facet/world/d3d8pipe.h"

namespace {

// The node's private data is sized for one AllInOneCallBacks record. The init callback fills that
// record, and the node body reads its render member back from node->privateData before drawing.
// The definition fields that are not named here are zero-initialised.
constexpr NodeDefinition patchNode(const char* name, NodeBodyFn body, PipelineNodeInitFn init) {
  return {
      .name = name,
      .nodeBody = body,
      .pipelineNodeInit = init,
      .pipelineNodePrivateDataSize = sizeof(AllInOneCallBacks),
  };
}

// This cast is valid only for nodes made from patchNode, because only those reserve room for an
// AllInOneCallBacks record.
AllInOneCallBacks* callBacks(PipelineNode* node) { return static_cast<AllInOneCallBacks*>(node->privateData); }

// Builds a one-node chain tagged with the patch plugin's id. The type is stored in pluginData so
// that patchatomic_GetType can read it back from an atomic's pipeline. A failed chain yields null
// and is not tagged.
Pipeline* createPipeline(NodeDefinition* definition, int32_t type) {
  Pipeline* pipeline = bapipe_PipelineCreateChain(PLUGIN_ID_PATCH, {definition});
  if (pipeline != nullptr) pipeline->pluginData = static_cast<uint32_t>(type);
  return pipeline;
}

}  // namespace

// There are two bodies (plain and skinned) and two initialisers (default callback and material
// effects), giving the four combinations, one per pipeline.
NodeDefinition nodePatchAtomic = patchNode("PatchAtomic.csl", patchd3d8_AtomicNodeBody, patchd3d8skinmatfx_NodeInit);
NodeDefinition nodePatchMatFXAtomic =
    patchNode("PatchMatFXAtomic.csl", patchd3d8_AtomicNodeBody, patchd3d8skinmatfx_MatFXNodeInit);
NodeDefinition nodePatchSkinAtomic =
    patchNode("PatchSkinAtomic.csl", patchd3d8_SkinAtomicNodeBody, patchd3d8skinmatfx_NodeInit);
NodeDefinition nodePatchSkinMatFXAtomic =
    patchNode("PatchSkinMatFXAtomic.csl", patchd3d8_SkinAtomicNodeBody, patchd3d8skinmatfx_MatFXNodeInit);

// Copies the render callback of the default atomic pipeline's all-in-one node once, at init, so
// later changes to that node are not followed. If that pipeline or node is missing, render stays
// null and the body draws nothing. FALSE comes only from a null node.
int32_t patchd3d8skinmatfx_NodeInit(PipelineNode* node) {
  if (node == nullptr) return FALSE;
  // The render callback of the default atomic pipeline's all-in-one node, as it is now.
  AllInOneRenderCallBack render = nullptr;
  Pipeline* pipeline = bapipew_GetDefaultAtomicPipeline();
  PipelineNode* allInOne =
      pipeline != nullptr
          ? bapipe_PipelineFindNamedNode(pipeline, nodeD3D8AtomicAllInOne_GetNodeDefinition()->name, nullptr, nullptr)
          : nullptr;
  if (allInOne != nullptr) render = D3D8pipe_GetNodeRenderCallBack(allInOne);
  *callBacks(node) = {nullptr, nullptr, nullptr, render};
  return TRUE;
}

int32_t patchd3d8skinmatfx_MatFXNodeInit(PipelineNode* node) {
  if (node == nullptr) return FALSE;
  *callBacks(node) = {nullptr, nullptr, nullptr, effectPipesD3D8_RenderCallBack};
  return TRUE;
}

// A failure in one pipeline does not stop the others. The function returns FALSE if any slot is
// null, and the pipelines that were made stay in their slots for patchd3d8_DestroyPipelines to
// release.
int32_t patchd3d8_CreatePipelines() {
  Pipeline** slots = patch::module.pipelines;
  slots[PATCH_PIPELINE_PLAIN] = createPipeline(&nodePatchAtomic, PATCH_TYPE_PLAIN);
  slots[PATCH_PIPELINE_MATFX] = createPipeline(&nodePatchMatFXAtomic, PATCH_TYPE_MATFX);
  slots[PATCH_PIPELINE_SKIN] = createPipeline(&nodePatchSkinAtomic, PATCH_TYPE_SKIN);
  slots[PATCH_PIPELINE_SKINMATFX] = createPipeline(&nodePatchSkinMatFXAtomic, PATCH_TYPE_SKINMATFX);
  for (Pipeline* pipeline : patch::module.pipelines) {
    if (pipeline == nullptr) return FALSE;
  }
  return TRUE;
}

void patchd3d8_DestroyPipelines() {
  // Every slot is nulled, so a second call destroys nothing and patchd3d8_GetPipeline returns null
  // until the pipelines are created again.
  for (Pipeline*& pipeline : patch::module.pipelines) {
    if (pipeline != nullptr) p2core_PipelineDestroy(pipeline);
    pipeline = nullptr;
  }
}
