// The skin pipelines' node: finds or builds the atomic's instance entry, blends the vertices for
// this frame, lights the atomic, sets its world matrix and hands the entry to the render callback.
#include "facet/core/baframe.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8lights.h"

namespace {

SkinNodeCallBacks* callBacks(PipelineNode* node) { return static_cast<SkinNodeCallBacks*>(node->privateData); }

constexpr NodeDefinition skinNode(PipelineNodeInitFn init) {
  return {
      .name = "nodeD3D8SkinAtomicAllInOne.csl",
      .nodeBody = skind3d8_AtomicAllInOneNode,
      .pipelineNodeInit = init,
      .pipelineNodePrivateDataSize = sizeof(SkinNodeCallBacks),
  };
}

// Blended normals come out shorter than 1, so a device that lights them renormalises them
// always; otherwise only a visibly scaled world matrix asks for it.
bool renormalise(const Matrix* matrix) {
  DWORD lighting = FALSE;
  d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
  return lighting && (skin::module.hardwareTnL || D3D8pipe_NeedsRenormalising(matrix));
}

}  // namespace

NodeDefinition nodeD3D8SkinAtomicAllInOne = skinNode(skind3d8_PipelineNodeInit);
NodeDefinition nodeD3D8SkinMatFXAtomicAllInOne = skinNode(skind3d8_MatFXPipelineNodeInit);

int32_t skind3d8_PipelineNodeInit(PipelineNode* node) {
  *callBacks(node) = {D3D8pipe_DefaultRenderCallBack, nodeD3D8AtomicAllInOne_LightingCallBack};
  return TRUE;
}

int32_t skind3d8_MatFXPipelineNodeInit(PipelineNode* node) {
  *callBacks(node) = {effectPipesD3D8_RenderCallBack, nodeD3D8AtomicAllInOne_LightingCallBack};
  return TRUE;
}

int32_t skind3d8_AtomicAllInOneNode(PipelineNode* node, const PipelineExecuteParams* params) {
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numVertices <= 0 || geometry->mesh == nullptr ||
      geometry->mesh->numMeshes == 0) {
    return TRUE;
  }
  ResEntry* entry = skin::entrySlot(atomic);
  if (entry != nullptr && D3D8pipe_EntryHeader(entry)->serialNumber != geometry->mesh->serialNum) {
    baresour_FreeEntry(entry);
    entry = nullptr;
  }
  if (entry == nullptr) {
    entry = skin::createInstanceData(atomic);
    if (entry == nullptr) return FALSE;
  }
  baresour_UseEntry(entry);
  const uint32_t flags = geometry->flags;
  if (!skind3d8_SkinAtomic(atomic)) return FALSE;
  const SkinNodeCallBacks* calls = callBacks(node);
  if (calls->lighting != nullptr) calls->lighting(atomic);
  const Matrix* matrix = atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame) : nullptr;
  d3d8device_SetTransformWorld(matrix);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, renormalise(matrix) ? TRUE : FALSE);
  if (calls->render != nullptr) calls->render(entry, atomic, D3D8PIPE_ATOMIC, flags);
  return TRUE;
}
