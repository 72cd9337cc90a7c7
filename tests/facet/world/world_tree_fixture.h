// Worlds built in code for the world tests: sector trees made by hand as the
// import toolkit fills them, cameras placed in them, and what walks visit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/owners.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/clump_fixture.h"

// An engine with the whole world library attached (ClumpTest's, which also counts
// objects and checks none is left), whose driver records the render-order hints.
class WorldsTest : public ClumpTest {
 protected:
  void beforeOpen() override;
};

// The front-to-back flags of the device's render-order hints, in order.
extern std::vector<int32_t> renderOrderHints;

// The same over engine memory that fails on request (FailAllocationAfter).
class OutOfMemoryWorldsTest : public WorldsTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
};

BoundingBox box(V3d inf, V3d sup);

// An atomic sector of the engine allocator, its plugins constructed, its tight box set;
// with `numTriangles` triangles over three vertices naming material `material` when above 0.
WorldSector* newSector(const BoundingBox& tight, uint16_t numTriangles = 0, uint16_t material = 0);
// A plane sector cutting axis `axis` (0 x, 1 y, 2 z) at `value`.
Sector* newPlane(int32_t axis, float value, WorldSector* left, Sector* right, float leftValue, float rightValue);
Sector* newPlane(int32_t axis, float value, Sector* left, Sector* right, float leftValue, float rightValue);
Sector* asSector(WorldSector* sector);

// A world of box `bounds` whose tree is `root` (the created world's own sector
// destroyed), `numMaterials` fresh materials in its list, its sector boxes set and
// meshes built; null when they were not (the world destroyed).
World* worldOf(Sector* root, const BoundingBox& bounds, uint32_t flags = 0, int32_t numMaterials = 0);

// Four sectors over [-10, 10]^3: x = 0 splits, then z = 0 on each side. In walk
// order: x- z-, x- z+, x+ z-, x+ z+.
World* quadrantWorld();
// Three sectors along x: below -2, -2 to 2, above 2.
World* rowWorld();

// The atomic sectors in walk order.
std::vector<WorldSector*> sectorsOf(World* world);
std::vector<WorldSector*> tiedSectors(Atomic* atomic);
std::vector<WorldSector*> tiedSectors(Light* light);
std::vector<WorldSector*> visibleSectors(RenderCamera* camera);

// A camera on its own frame at `position` looking along `at` (right and up
// completing a rotation), with a square view window of half-size `window`.
RenderCamera* cameraAt(V3d position, V3d at, float window = 1.0f, float farPlane = 100.0f);
void destroyCamera(RenderCamera* camera);
// An atomic with its own frame at `centre` whose world sphere has radius `radius`.
Atomic* atomicAt(V3d centre, float radius);
void destroyAtomic(Atomic* atomic);
// A light of `type` on its own frame at `at`.
Light* lightOf(uint8_t type, V3d at = {0, 0, 0}, float radius = 0);
void destroyLight(Light* light);
// Owners of those, each destroyed with its frame.
using CameraAndFrame = std::unique_ptr<RenderCamera, DestroyWith<destroyCamera>>;
using AtomicAndFrame = std::unique_ptr<Atomic, DestroyWith<destroyAtomic>>;
using LightAndFrame = std::unique_ptr<Light, DestroyWith<destroyLight>>;
