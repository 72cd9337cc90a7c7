// Rendering worlds and their sectors, instancing them, and their mesh headers.
#include <cstddef>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baresour.h"
#include "facet/core/p2core.h"
#include "facet/world/bamesh.h"
#include "facet/world/bameshop.h"
#include "facet/world/bapipew.h"
#include "facet/world/baworld.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/baworobj.h"

namespace {

World* currentWorld() { return static_cast<World*>(badevice_engineInstance->currentWorld); }

// An atomic of the sector is tested and drawn once per camera update, however many
// sectors it straddles.
void renderTiedAtomics(LLLink* head, RenderCamera* camera, uint16_t frame) {
  // The next link is read before the atomic's callback runs, so the walk goes on even if that
  // callback unlinks the current tie.
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    auto* atomic = static_cast<Atomic*>(lllist_Owner<Tie>(link, offsetof(Tie, sectorLink))->object);
    // Ties without an atomic and atomics without ATOMIC_RENDER are skipped; a renderFrame equal to
    // this update's counter means the atomic was already handled in this camera update.
    if (atomic != nullptr && (atomic->object.flags & ATOMIC_RENDER) && atomic->renderFrame != frame) {
      if (bacamera_FrustumTestSphere(camera, baclump_GetAtomicWorldBoundingSphere(atomic)) != FRUSTUM_OUTSIDE) {
        atomic->renderCallBack(atomic);
      }
      // The frame is stamped whether or not the sphere passed the frustum test, so an atomic
      // outside the frustum is not retested from its other sectors.
      atomic->renderFrame = frame;
    }
    link = next;
  }
}

// Renders one sector of the camera's frustum, then its collision atomics before the others; the
// sector is returned even when its own render fails.
WorldSector* renderVisibleSector(WorldSector* sector, void*) {
  if (basector_Render(sector) == nullptr) return sector;  // its atomics are skipped
  auto* camera = static_cast<RenderCamera*>(badevice_engineInstance->currentCamera);
  const uint16_t frame = badevice_engineInstance->renderFrameCounter;
  renderTiedAtomics(&sector->collAtomicTies, camera, frame);
  renderTiedAtomics(&sector->atomicTies, camera, frame);
  return sector;
}

// Fails with a report when a triangle names a material outside the world's list.
MeshBuilder* fillBuilder(const World* world, const WorldSector* sector) {
  // A nonzero triangle count with no triangle array is refused before a builder is made.
  if (sector->numTriangles > 0 && sector->triangles == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "World sector has no triangles to build meshes from.");
    return nullptr;
  }
  MeshBuilder* builder = bamesh_BuilderCreate(sector->numTriangles);
  if (builder == nullptr) return nullptr;
  const MaterialList& materials = world->matList;
  for (uint32_t t = 0; t < sector->numTriangles; ++t) {
    const SectorTriangle& triangle = sector->triangles[t];
    // The world material index is the sector's window base plus the triangle's index: base 10 and
    // index 3 name material 13, refused when the list holds 13 or fewer.
    const int32_t index = sector->matListWindowBase + triangle.materialIndex;
    if (index >= materials.numMaterials) {
      baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM,
                          "World sector triangle names a material outside the world's list.");
      // Every failure after creation destroys the builder, so only a returned builder outlives the
      // call.
      bamesh_BuilderDestroy(builder);
      return nullptr;
    }
    if (bamesh_BuilderAddTriangle(builder, materials.materials[index], triangle.vertIndex[0], triangle.vertIndex[1],
                                  triangle.vertIndex[2]) == nullptr) {
      bamesh_BuilderDestroy(builder);
      return nullptr;
    }
  }
  return builder;
}

}  // namespace

// Without a current camera nothing is drawn; the sectors visited come from the camera, through
// baworobj_ForAllSectorsInFrustum.
World* baworld_Render(World* world) {
  auto* camera = static_cast<RenderCamera*>(badevice_engineInstance->currentCamera);
  if (camera != nullptr) baworobj_ForAllSectorsInFrustum(camera, renderVisibleSector, nullptr);
  return world;
}

// Null when no world is current; otherwise whatever the world's render callback returns,
// baworld_DefaultSectorRender unless another was set.
WorldSector* basector_Render(WorldSector* sector) {
  World* world = currentWorld();
  if (world == nullptr) return nullptr;
  return world->renderCallBack(sector);
}

WorldSector* basector_ForAllMeshes(WorldSector* sector, MeshCallBack callback, void* data) {
  if (sector->meshHeader == nullptr) return nullptr;
  return bamesh_ForAllMeshes(sector->meshHeader, callback, data) != nullptr ? sector : nullptr;
}

WorldSector* baworld_DefaultSectorRender(WorldSector* sector) {
  if (sector->numTriangles == 0) return sector;
  Pipeline* pipeline = sector->pipeline;
  if (pipeline == nullptr && currentWorld() != nullptr) pipeline = currentWorld()->pipeline;
  if (pipeline == nullptr) pipeline = bapipew_GetDefaultWorldSectorPipeline();
  if (pipeline == nullptr) return nullptr;
  return p2core_PipelineExecute(pipeline, sector, 1) != nullptr ? sector : nullptr;
}

int32_t baworld_Instance(World* world) {
  // A world already native returns at once, so instancing twice does nothing.
  if (world->flags & WORLD_NATIVE) return 1;
  // The sectors render as this world's, whether or not a camera of it is being updated.
  void* const previous = badevice_engineInstance->currentWorld;
  badevice_engineInstance->currentWorld = world;
  // The flag marks this pass only; once every sector has rendered it is swapped for WORLD_NATIVE.
  world->flags |= WORLD_NATIVEINSTANCE;
  world::forEachAtomicSector(world->rootSector, [](WorldSector* sector) {
    // A sector's previous instanced form is released before it renders again; a failed render does
    // not stop the walk.
    if (sector->instanceData != nullptr) baresour_FreeEntry(sector->instanceData);
    basector_Render(sector);
    return true;
  });
  world->flags &= ~WORLD_NATIVEINSTANCE;
  world->flags |= WORLD_NATIVE;
  badevice_engineInstance->currentWorld = previous;
  return 1;
}

namespace world {

bool buildSectorMeshHeader(const World* world, WorldSector* sector) {
  // An existing header is kept, so the walks can run again over a partly built world.
  if (sector->meshHeader != nullptr) return true;
  // Without triangles the builder would give the shared empty header.
  if (sector->numTriangles == 0) {
    sector->meshHeader = bamesh_EmptyHeader();
    return true;
  }
  MeshBuilder* builder = fillBuilder(world, sector);
  if (builder == nullptr) return false;
  // Strips when the world has WORLD_TRISTRIP, lists otherwise.
  sector->meshHeader = bameshop_BuildMeshHeader(builder, (world->flags & WORLD_TRISTRIP) != 0);
  if (sector->meshHeader != nullptr) return true;
  bamesh_BuilderDestroy(builder);
  return false;
}

}  // namespace world

World* baworld_BuildSectorMeshes(World* world) {
  // Stops at the first sector whose header fails, or when the tree is too deep; placeholders are
  // passed over.
  const bool built = world::forEachAtomicSector(
      world->rootSector, [world](WorldSector* sector) { return world::buildSectorMeshHeader(world, sector); });
  return built ? world : nullptr;
}

World* baworld_DestroySectorMeshes(World* world) {
  // Every atomic sector's header is destroyed and cleared, so a later baworld_BuildSectorMeshes
  // builds all of them afresh.
  world::forEachAtomicSector(world->rootSector, [](WorldSector* sector) {
    bamesh_HeaderDestroy(sector->meshHeader);
    sector->meshHeader = nullptr;
    return true;
  });
  return world;
}
