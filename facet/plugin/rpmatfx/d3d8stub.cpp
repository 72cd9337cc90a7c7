/*
 * Direct3D 8 side of the material effects. Creating and destroying pipelines report success but
 * make nothing, so the module's pipelines keep the values they already hold. The setters put those
 * pipelines on atomics and sectors.
 */
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"

int32_t effectPipesD3D8_CreatePipelines() { return 1; }
int32_t effectPipesD3D8_DestroyPipelines() { return 1; }

Pipeline* effectPipesD3D8_GetPipeline(int32_t kind) {
  // Kind 1 gives the atomic pipeline, kind 2 the sector pipeline, and any other kind null.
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
  const uint32_t type = rpmatfx_MaterialGetEffects(material);
  // Both bump types count, so a BUMPENVMAP material also reports 1.
  return type == MATFX_BUMPMAP || type == MATFX_BUMPENVMAP ? 1 : 0;
}
