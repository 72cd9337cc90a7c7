// What the world's files share: the fixed stack of the tree walks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facet/world/balight.h"

#include "facet/world/baworld.h"

namespace world {

// Records 0x80000016: a tree deeper than the walks' stack.
void reportTooDeep();

// The explicit stack every tree walk uses; nothing is allocated.
template <typename T>
class TreeStack {
 public:
  // False, with the report, when the tree is deeper than the stack holds.
  bool push(const T& entry) {
    if (depth_ == WORLD_MAX_DEPTH) {
      reportTooDeep();
      return false;
    }
    entries_[depth_++] = entry;
    return true;
  }
  bool pop(T* entry) {
    if (depth_ == 0) return false;
    *entry = entries_[--depth_];
    return true;
  }

 private:
  T entries_[WORLD_MAX_DEPTH];
  int32_t depth_ = 0;
};

// Walks a sector tree depth-first, left subtrees first: onPlane(plane) as each plane
// sector is passed (its children already taken, so it may free it), onAtomic(sector)
// at each atomic sector, while they return true. False when one stopped the walk or
// the tree was too deep.
template <typename OnPlane, typename OnAtomic>
bool forEachSector(Sector* root, OnPlane onPlane, OnAtomic onAtomic) {
  TreeStack<Sector*> stack;
  Sector* sector = root;
  while (sector != nullptr) {
    if (basector_IsAtomic(sector)) {
      if (!onAtomic(sector)) return false;
      if (!stack.pop(&sector)) return true;
    } else {
      PlaneSector* plane = basector_Plane(sector);
      Sector* left = plane->left;
      if (!stack.push(plane->right) || !onPlane(plane)) return false;
      sector = left;
    }
  }
  return true;
}

// Calls visit(sector) for each atomic sector, left subtrees first, while it returns true.
template <typename Visit>
bool forEachAtomicSector(Sector* root, Visit visit) {
  return forEachSector(
      root, [](PlaneSector*) { return true; },
      [&](Sector* sector) { return sector->type != SECTOR_ATOMIC || visit(basector_Atomic(sector)); });
}

// Calls visit(sector, cell) for each atomic sector, left subtrees first, with its cell: the world's
// box cut down by the planes' values on the way (what baworld_SetSectorBoxes gives it), while
// visit returns true. False when visit stopped the walk or the tree was too deep.
template <typename Visit>
bool forEachSectorCell(World* world, Visit visit) {
  struct Pending {
    Sector* sector;
    BoundingBox box;
  };
  TreeStack<Pending> stack;
  Pending at = {world->rootSector, world->boundingBox};
  while (at.sector != nullptr) {
    if (basector_IsAtomic(at.sector)) {
      if (!visit(basector_Atomic(at.sector), at.box)) return false;
      if (!stack.pop(&at)) return true;
    } else {
      const PlaneSector* plane = basector_Plane(at.sector);
      Pending right = {plane->right, at.box};
      basector_Axis(right.box.inf, plane->type) = plane->rightValue;
      if (!stack.push(right)) return false;
      at.sector = plane->left;
      basector_Axis(at.box.sup, plane->type) = plane->leftValue;
    }
  }
  return true;
}

// A mesh header for a sector without one, from its triangles; false (with a report) when
// none could be built.
bool buildSectorMeshHeader(const World* world, WorldSector* sector);

// Calls visit(light) for each light of one of a world's light lists while it returns
// true; the light visited may leave the list.
template <typename Visit>
bool forEachListLight(LLLink* head, Visit visit) {
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    if (!visit(lllist_Owner<Light>(link, offsetof(Light, inWorld)))) return false;
    link = next;
  }
  return true;
}

}  // namespace world
