// What a camera sees of its world, and the walks over ties: the visible-sector
// collection at the camera's frame sync, the clump visits in and out of the
// frustum, and the walks that stay sound when their callback moves the object.
#include <cstddef>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/baworobj.h"

namespace {

Tie* tieOf(LLLink* link) { return lllist_Owner<Tie>(link, offsetof(Tie, sectorLink)); }

// Calls visit(object) for each tie of a sector's list, with a placeholder after the
// current tie, so that the callback may free or re-create that tie. False when
// visit stopped the walk.
template <typename Visit>
bool forEachTieProtected(LLLink* head, Visit visit) {
  Tie placeholder = {};
  for (LLLink* link = head->next; link != head;) {
    Tie* tie = tieOf(link);
    if (tie->object == nullptr) {
      link = link->next;
      continue;
    }
    lllist_AddFront(link, &placeholder.sectorLink);
    const bool goOn = visit(tie->object);
    link = placeholder.sectorLink.next;
    lllist_Remove(&placeholder.sectorLink);
    if (!goOn) return false;
  }
  return true;
}

// The sectors of an object's ties, until the callback returns null.
void forEachObjectSector(LLLink* head, WorldSectorCallBack callback, void* data) {
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    if (callback(lllist_Owner<Tie>(link, offsetof(Tie, objectLink))->sector, data) == nullptr) return;
    link = next;
  }
}

// A sector is skipped only when its box lies wholly outside one of the frustum's
// planes. The planes' normals point out of the frustum and each selector byte is 1
// where it picks the box's upper bound, the corner farthest out; the test takes
// the opposite corner, the one farthest in.
bool boxInFrustum(const RenderCamera* camera, const BoundingBox& box) {
  for (const FrustumPlane& plane : camera->frustumPlanes) {
    const V3d in = {plane.closestX ? box.inf.x : box.sup.x, plane.closestY ? box.inf.y : box.sup.y,
                    plane.closestZ ? box.inf.z : box.sup.z};
    if (plane.normal.x * in.x + plane.normal.y * in.y + plane.normal.z * in.z - plane.distance > 0.0f) return false;
  }
  return true;
}

// Appends a sector, growing the array by 50 entries when full; false when that failed.
bool appendVisible(CameraWorldExt* ext, WorldSector* sector) {
  if (ext->numVisible == ext->visibleCapacity) {
    const size_t bytes = sizeof(WorldSector*) * static_cast<size_t>(ext->visibleCapacity + WORLDOBJ_VISIBLE_STEP);
    auto* grown = static_cast<WorldSector**>(bamemory_Realloc(ext->visibleSectors, bytes));
    if (grown == nullptr) {
      baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
      return false;
    }
    ext->visibleSectors = grown;
    ext->visibleCapacity += WORLDOBJ_VISIBLE_STEP;
  }
  ext->visibleSectors[ext->numVisible++] = sector;
  return true;
}

void collectVisible(RenderCamera* camera, CameraWorldExt* ext, const V3d& position) {
  const World* world = ext->world;
  const BoundingBox& box = camera->frustumBoundBox;
  const bool backToFront = world->renderOrder == WORLD_RENDERBACKTOFRONT;
  world::TreeStack<Sector*> stack;
  Sector* sector = world->rootSector;
  while (sector != nullptr) {
    if (basector_IsAtomic(sector)) {
      WorldSector* atomicSector = basector_Atomic(sector);
      if (boxInFrustum(camera, atomicSector->boundingBox) && !appendVisible(ext, atomicSector)) return;
      if (!stack.pop(&sector)) return;
      continue;
    }
    const PlaneSector* plane = basector_Plane(sector);
    const float dl = basector_Axis(box.inf, plane->type) - plane->leftValue;
    const float dr = plane->rightValue - basector_Axis(box.sup, plane->type);
    if (dl < 0.0f && dr < 0.0f) {
      // The camera's own side comes last back to front, first front to back.
      const bool cameraHigh = basector_Axis(position, plane->type) > plane->value;
      const bool leftFirst = backToFront == cameraHigh;
      if (!stack.push(leftFirst ? plane->right : plane->left)) return;
      sector = leftFirst ? plane->left : plane->right;
    } else {
      sector = dl < 0.0f ? plane->left : plane->right;
    }
  }
}

}  // namespace

RenderCamera* baworobj_CameraSync(RenderCamera* camera) {
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  if (ext->sync != nullptr && ext->sync(&camera->object) == nullptr) return nullptr;
  if (ext->world == nullptr || camera->object.frame == nullptr) return camera;
  ext->numVisible = 0;
  const V3d position = baframe_GetLTM(camera->object.frame)->pos;
  collectVisible(camera, ext, position);
  const StandardFunction hint = badevice_engineInstance->stdFunc.fn[STD_HINTRENDERFRONT2BACK];
  if (hint != nullptr) hint(nullptr, nullptr, ext->world->renderOrder == WORLD_RENDERFRONTTOBACK);
  return camera;
}

RenderCamera* baworobj_ForAllSectorsInFrustum(RenderCamera* camera, WorldSectorCallBack callback, void* data) {
  const CameraWorldExt* ext = baworobj_CameraExt(camera);
  for (int32_t i = 0; i < ext->numVisible; ++i) {
    if (callback(ext->visibleSectors[i], data) == nullptr) break;
  }
  return camera;
}

RenderCamera* baworobj_ForAllClumpsInFrustum(RenderCamera* camera, void* data) {
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  if (ext->world == nullptr) return camera;
  const uint16_t stamp = ++badevice_engineInstance->renderFrameCounter;
  ext->visitStamp = stamp;
  auto visit = [&](void* object) {
    auto* atomic = static_cast<Atomic*>(object);
    Clump* clump = atomic->clump;
    if (clump == nullptr || clump->visitStamp == stamp) return true;
    if (bacamera_FrustumTestSphere(camera, baclump_GetAtomicWorldBoundingSphere(atomic)) == FRUSTUM_OUTSIDE) {
      return true;
    }
    clump->visitStamp = stamp;
    return clump->callback(clump, data) != nullptr;
  };
  for (int32_t i = 0; i < ext->numVisible; ++i) {
    WorldSector* sector = ext->visibleSectors[i];
    if (!forEachTieProtected(&sector->collAtomicTies, visit) || !forEachTieProtected(&sector->atomicTies, visit)) {
      break;
    }
  }
  return camera;
}

RenderCamera* baworobj_ForAllClumpsNotInFrustum(RenderCamera* camera, int32_t maximum, void* data) {
  const CameraWorldExt* ext = baworobj_CameraExt(camera);
  World* world = ext->world;
  if (world == nullptr) return camera;
  const int32_t steps = maximum < world->numClumps ? maximum : world->numClumps;
  LLLink* link = world->currentClumpLink;
  for (int32_t i = 0; i < steps; ++i) {
    if (link == &world->clumpList) {
      link = link->next;
      continue;
    }
    Clump* clump = lllist_Owner<Clump>(link, offsetof(Clump, inWorldLink));
    if (clump->visitStamp != ext->visitStamp) {
      world->currentClumpLink = link;
      if (clump->callback(clump, data) == nullptr) return camera;
      // A clump that left the world in its callback moved the cursor on already.
      if (world->currentClumpLink != link) {
        link = world->currentClumpLink;
        continue;
      }
    }
    link = link->next;
  }
  world->currentClumpLink = link;
  return camera;
}

Atomic* baworobj_ForAllAtomicSectors(Atomic* atomic, WorldSectorCallBack callback, void* data) {
  forEachObjectSector(&atomic->llWorldSectorsInAtomic, callback, data);
  return atomic;
}

Light* baworobj_ForAllLightSectors(Light* light, WorldSectorCallBack callback, void* data) {
  if (light->object.subType < LIGHT_POINT) {
    World* world = baworobj_LightExt(light)->world;
    if (world == nullptr) return light;
    const bool whole = world::forEachAtomicSector(world->rootSector,
                                                  [&](WorldSector* sector) { return callback(sector, data) != nullptr; });
    return whole ? light : nullptr;
  }
  forEachObjectSector(&light->WorldSectorsInLight, callback, data);
  return light;
}

WorldSector* baworobj_ForAllSectorAtomics(WorldSector* sector, AtomicCallBack callback, void* data) {
  auto visit = [&](void* object) { return callback(static_cast<Atomic*>(object), data) != nullptr; };
  if (forEachTieProtected(&sector->collAtomicTies, visit)) forEachTieProtected(&sector->atomicTies, visit);
  return sector;
}

WorldSector* baworobj_ForAllSectorCollisionAtomics(WorldSector* sector, AtomicCallBack callback, void* data) {
  forEachTieProtected(&sector->collAtomicTies,
                      [&](void* object) { return callback(static_cast<Atomic*>(object), data) != nullptr; });
  return sector;
}

WorldSector* baworobj_ForAllSectorLightsAndDirectionals(WorldSector* sector, LightCallBack callback, void* data) {
  const bool goOn = forEachTieProtected(&sector->lightTies,
                                        [&](void* object) { return callback(static_cast<Light*>(object), data) != nullptr; });
  World* world = goOn ? baworld_FindSectorWorld(sector) : nullptr;
  if (world == nullptr) return sector;
  world::forEachListLight(&world->directionalLightList,
                          [&](Light* light) { return callback(light, data) != nullptr; });
  return sector;
}
