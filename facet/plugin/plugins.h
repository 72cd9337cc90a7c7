// What the game calls in the engine plugins: one attach each, run after engine
// init and before engine open, in the order the game's engine start lists.
#pragma once

#include <cstdint>

#include "facet/core/p2core.h"

// Each returns 1 on success, 0 when a registration failed.
int32_t rpcollis_PluginAttach();
int32_t rpmatfx_PluginAttach();
int32_t rpmorph_PluginAttach();
int32_t rphanim_PluginAttach();
int32_t rpskin_PluginAttach();
int32_t rppatch_PluginAttach();
int32_t rpptank_PluginAttach();

// The patch pipelines' nodes, one each (facet/plugin/rppatch/pipeline.cpp).
extern NodeDefinition nodePatchAtomic;                // "PatchAtomic.csl"
extern NodeDefinition nodePatchMatFXAtomic;           // "PatchMatFXAtomic.csl"
extern NodeDefinition nodePatchSkinAtomic;            // "PatchSkinAtomic.csl"
extern NodeDefinition nodePatchSkinMatFXAtomic;       // "PatchSkinMatFXAtomic.csl"

struct Material;
struct ResEntry;
// Whether the material's effect draws a bump map (material effects).
int32_t effectPipesD3D8_MaterialIsBumpMapped(const Material* material);
// The material-effects render callback of the all-in-one nodes, for pipelines that draw
// effects (the skin's effect pipeline among them).
void effectPipesD3D8_RenderCallBack(ResEntry* entry, void* object, uint8_t type, uint32_t flags);
