// The effect pipelines: an all-in-one atomic and sector node each, drawing through the effects'
// render callback, the device facts that pick each effect's road, and the callback itself.
#include "facet/core/badevice.h"
#include "facet/core/bapipe.h"
#include "facet/core/p2core.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx/d3d8effects.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"

namespace {

// One copy per process: rebuilt by readFacts, read by every draw, and also holding the validation
// results and shader handles.
EffectDeviceFacts facts = {};

// Each pipeline holds the single all-in-one node of its definition; a failure at any step destroys
// the pipeline and returns null.
Pipeline* createPipeline(NodeDefinition* definition, const char* nodeName) {
  Pipeline* pipeline = p2core_PipelineCreate();
  if (pipeline == nullptr) return nullptr;
  pipeline->pluginId = PLUGIN_ID_MATFX;
  PipelineNode* node = nullptr;
  if (bapipe_PipelineLock(pipeline) == nullptr ||
      bapipe_PipelineAddFragment(pipeline, nullptr, definition, nullptr) == nullptr ||
      bapipe_PipelineUnlock(pipeline) == nullptr ||
      (node = bapipe_PipelineFindNamedNode(pipeline, nodeName, nullptr, nullptr)) == nullptr) {
    p2core_PipelineDestroy(pipeline);
    return nullptr;
  }
  // Only the node's render callback is replaced; the node's own instancing is kept.
  D3D8pipe_SetNodeRenderCallBack(node, effectPipesD3D8_RenderCallBack);
  return pipeline;
}

void readFacts() {
  // Clearing also resets both validations to 0 ("not yet asked") and every shader handle, so a new
  // device is asked afresh.
  facts = {};
  const D3DCAPS8* caps = d3d8device_GetCaps();
  // With fewer than two blend stages, or no caps, every fact stays false and each effect takes its
  // two-pass or plain form.
  if (caps == nullptr || caps->MaxTextureBlendStages < 2) return;
  facts.multiTexture = caps->MaxSimultaneousTextures >= 2;
  facts.multiplyAdd = (caps->TextureOpCaps & D3DTEXOPCAPS(D3DTOP_MULTIPLYADD)) != 0;
  facts.modulate2x = (caps->TextureOpCaps & D3DTEXOPCAPS(D3DTOP_MODULATE2X)) != 0;
  facts.threeStages = caps->MaxTextureBlendStages >= 3;
  // No shader programs are kept: whatever pixel shader version the device reports, the four
  // shaders stay unmade and their draws take the two-pass forms.
}

}  // namespace

// Device facts are read first, because the draws choose their paths from them; TRUE only when both
// pipelines were made.
int32_t effectPipesD3D8_CreatePipelines() {
  readFacts();
  matfx::module.atomicPipeline = createPipeline(nodeD3D8AtomicAllInOne_GetNodeDefinition(),
                                                "nodeD3D8AtomicAllInOne.csl");
  matfx::module.sectorPipeline = createPipeline(nodeD3D8WorldSectorAllInOne_GetNodeDefinition(),
                                                "nodeD3D8WorldSectorAllInOne.csl");
  return matfx::module.atomicPipeline != nullptr && matfx::module.sectorPipeline != nullptr ? TRUE : FALSE;
}

int32_t effectPipesD3D8_DestroyPipelines() {
  // Each pipeline pointer is cleared whether or not one was made, so a second call does nothing.
  for (Pipeline** pipeline : {&matfx::module.atomicPipeline, &matfx::module.sectorPipeline}) {
    if (*pipeline != nullptr) p2core_PipelineDestroy(*pipeline);
    *pipeline = nullptr;
  }
  for (uint32_t& shader : facts.pixelShaders) {
    if (shader != 0) d3d8device_DeletePixelShader(shader);
    shader = 0;
  }
  return TRUE;
}

const EffectDeviceFacts* effectPipesD3D8_GetDeviceFacts() { return &facts; }

EffectDeviceFacts* matfx::deviceFacts() { return &facts; }

// Kind 1 is the atomic pipeline, 2 the sector pipeline; any other value gives null.
Pipeline* effectPipesD3D8_GetPipeline(int32_t kind) {
  return kind == 1 ? matfx::module.atomicPipeline : kind == 2 ? matfx::module.sectorPipeline : nullptr;
}

Atomic* effectPipesD3D8_AtomicSetPipeline(Atomic* atomic) {
  atomic->pipeline = matfx::module.atomicPipeline;
  return atomic;
}

WorldSector* effectPipesD3D8_WorldSectorSetPipeline(WorldSector* sector) {
  sector->pipeline = matfx::module.sectorPipeline;
  return sector;
}

int32_t effectPipesD3D8_MaterialIsBumpMapped(const Material* material) {
  // The skin asks whether or not the effects plugin is attached to this engine.
  if (material == nullptr || bamateri_GetPluginOffset(PLUGIN_ID_MATFX) < 0) return FALSE;
  const uint32_t type = rpmatfx_MaterialGetEffects(material);
  // Bump with environment counts as bump-mapped, since it too goes through the bump draw.
  return type == MATFX_BUMPMAP || type == MATFX_BUMPENVMAP ? TRUE : FALSE;
}

void effectPipesD3D8_RenderCallBack(ResEntry* entry, void* object, uint8_t type, uint32_t flags) {
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* mesh = D3D8pipe_EntryInstanceData(entry);
  const bool prelit = (flags & GEOMETRY_PRELIT) != 0;
  // Prelit geometry takes its emissive colour from the vertex colours; otherwise it comes from the
  // material.
  d3d8rendst_SetRenderState(D3DRS_COLORVERTEX, prelit ? TRUE : FALSE);
  d3d8rendst_SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
  // Clipping is turned off only when the object lies wholly inside the view frustum.
  d3d8rendst_SetRenderState(D3DRS_CLIPPING, D3D8pipe_FullyInsideFrustum(object, type) ? FALSE : TRUE);
  DWORD lighting = FALSE;
  d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
  // Neither lit nor prelit: nothing gives the meshes a colour, so they are drawn black.
  const bool black = !lighting && !prelit;
  if (black) {
    d3d8rendst_SetTexture(nullptr, 0);
    // An opaque black factor selected on stage 0 gives every mesh of the object a flat black
    // colour, with no texture.
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  }
  // Set before the mesh loop so the bump draw can find the object whose light it reads.
  matfx::drawing = {object, type};
  for (uint32_t m = 0; m < header->numMeshes; ++m, ++mesh) {
    if (black) {
      effectPipesD3D8_RenderUnlit(mesh);
      continue;
    }
    Material* material = mesh->material;
    if (lighting) {
      static constexpr RGBA white = {255, 255, 255, 255};
      // A mesh without a material is lit as opaque white with the default surface properties.
      d3d8device_SetSurfaceProperties(
          reinterpret_cast<const uint8_t*>(material != nullptr ? &material->color : &white),
          material != nullptr ? &material->surfaceProps : bamateri_GetDefaultSurfaceProperties(),
          (flags & GEOMETRY_MODULATEMATERIALCOLOR) ? TRUE : FALSE);
    }
    Texture* base = material != nullptr ? material->texture : nullptr;
    // The bump slot is looked up once for both bump cases; it is null for other effects and unused
    // by them.
    const MatFXEffect* first = material != nullptr ? matfx::findEffect(material, MATFX_BUMPMAP) : nullptr;
    switch (material != nullptr ? rpmatfx_MaterialGetEffects(material) : MATFX_NULL) {
      case MATFX_BUMPMAP:
        effectPipesD3D8_RenderBumpMap(mesh, flags, base, first != nullptr ? first->bumpMap.bumpedTexture : nullptr,
                                      nullptr);
        break;
      case MATFX_ENVMAP: {
        const MatFXEffect* env = matfx::findEffect(material, MATFX_ENVMAP);
        effectPipesD3D8_RenderEnvMap(mesh, flags, 0, base, env != nullptr ? env->envMap.texture : nullptr);
        break;
      }
      case MATFX_BUMPENVMAP: {
        const MatFXEffect* env = matfx::findEffect(material, MATFX_ENVMAP);
        effectPipesD3D8_RenderBumpMap(mesh, flags, base, first != nullptr ? first->bumpMap.bumpedTexture : nullptr,
                                      env != nullptr ? env->envMap.texture : nullptr);
        break;
      }
      case MATFX_DUAL: {
        const MatFXEffect* dual = matfx::findEffect(material, MATFX_DUAL);
        effectPipesD3D8_RenderDual(mesh, flags, base, dual != nullptr ? dual->dual.texture : nullptr);
        break;
      }
      // MATFX_NULL (no material) and any unhandled effect type draw plainly.
      default:
        effectPipesD3D8_RenderPlain(mesh, flags, base);
        break;
    }
  }
  matfx::drawing = {};
  if (black) {
    // Stage 0 goes back to selecting diffuse; its texture is still the null one set above, so this
    // matches an untextured stage 0.
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }
}
