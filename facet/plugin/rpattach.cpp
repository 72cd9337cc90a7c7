#include "facet/plugin/plugins.h"

#include "facet/world/world.h"

// Material effects have no data yet, so nothing registers; attaching succeeds.
int32_t rpmatfx_PluginAttach() { return 1; }
// Materials carry no effects until the material-effects plugin exists.
int32_t effectPipesD3D8_MaterialIsBumpMapped(const Material*) { return 0; }

namespace {

constexpr NodeDefinition standIn(const char* name, uint32_t privateSize) {
  return {name,    baworld_NodeBody, nullptr, nullptr, baworld_PipelineNodeInit, nullptr, nullptr, nullptr, 0,
          nullptr, nullptr,          0,       nullptr, privateSize,              0,       0};
}

}  // namespace

NodeDefinition nodePatchAtomic = standIn("PatchAtomic.csl", 16);
NodeDefinition nodePatchMatFXAtomic = standIn("PatchMatFXAtomic.csl", 16);
NodeDefinition nodePatchSkinAtomic = standIn("PatchSkinAtomic.csl", 16);
NodeDefinition nodePatchSkinMatFXAtomic = standIn("PatchSkinMatFXAtomic.csl", 16);
