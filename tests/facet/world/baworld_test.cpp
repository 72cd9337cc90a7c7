/*
 * Tests how worlds are built and how objects are tied to their sectors: creating worlds, deriving
 * sector boxes from plane trees, building sector meshes, tying lights and atomics, camera
 * visibility and render order, clump membership and the clump visits, instancing, and the world's
 * own sector memory. The world tree fixture included here provides the helpers: the row and
 * quadrant worlds, newSector, newPlane, worldOf, sectorsOf, tiedSectors and the owning wrappers.
 * Most tests add objects, call basync_SyncDirtyFrames so the ties are refreshed, check the
 * sectors' and world's lists, then remove every object before the world is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/world/world_tree_fixture.h"

namespace {

// Compares the two boxes corner by corner with float tolerance, so a failure names the one
// component that differs.
void expectBox(const BoundingBox& got, const BoundingBox& want) {
  EXPECT_FLOAT_EQ(got.inf.x, want.inf.x);
  EXPECT_FLOAT_EQ(got.inf.y, want.inf.y);
  EXPECT_FLOAT_EQ(got.inf.z, want.inf.z);
  EXPECT_FLOAT_EQ(got.sup.x, want.sup.x);
  EXPECT_FLOAT_EQ(got.sup.y, want.sup.y);
  EXPECT_FLOAT_EQ(got.sup.z, want.sup.z);
}

TEST_F(WorldsTest, ACreatedWorldHasOneEmptySectorWithTheSharedHeaderAndRendersWithoutAPipeline) {
  const BoundingBox bounds = box({-1, -2, -3}, {4, 5, 6});
  World* world = baworld_Create(&bounds);
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->type, WORLD_OBJECT_TYPE);
  EXPECT_EQ(world->renderOrder, WORLD_RENDERBACKTOFRONT);
  EXPECT_EQ(world->renderCallBack, baworld_DefaultSectorRender);
  const std::vector<WorldSector*> sectors = sectorsOf(world);
  ASSERT_EQ(sectors.size(), 1u);
  EXPECT_EQ(sectors[0]->type, SECTOR_ATOMIC);
  EXPECT_EQ(sectors[0]->meshHeader, bamesh_EmptyHeader());
  expectBox(sectors[0]->boundingBox, bounds);
  expectBox(sectors[0]->tightBoundingBox, bounds);
  EXPECT_EQ(baworld_FindSectorWorld(sectors[0]), world);

  // No pipeline is set anywhere: a sector with triangles fails to render, the empty one does not.
  badevice_engineInstance->currentWorld = world;
  // With the new world current, rendering its one empty sector returns the sector, which is the
  // success result.
  EXPECT_EQ(basector_Render(sectors[0]), sectors[0]);
  badevice_engineInstance->currentWorld = nullptr;
  // A second world whose one sector is built with a count of 1 and whose list has one material;
  // with no pipeline its render returns null.
  auto other = owned(worldOf(asSector(newSector(bounds, 1)), bounds, 0, 1));
  badevice_engineInstance->currentWorld = other.get();
  EXPECT_EQ(basector_Render(sectorsOf(other.get())[0]), nullptr);
  badevice_engineInstance->currentWorld = nullptr;
  other.reset();
  EXPECT_EQ(baworld_Destroy(world), 1);
  EXPECT_EQ(baworld_FindSectorWorld(sectors[0]), nullptr);
}

TEST_F(WorldsTest, SectorBoxesComeFromThePlanesAndTheBoundingBoxIsTheUnion) {
  // Two planes, three sectors: x at 0 (left reaches 1, right from -1), then z at 2 on the right.
  WorldSector* a = newSector(box({-9, -1, -8}, {1, 3, 7}));
  WorldSector* b = newSector(box({-1, 0, -5}, {6, 2, 2.5f}));
  WorldSector* c = newSector(box({-0.5f, -4, 1.5f}, {5, 1, 9}));
  // Plane arguments are axis, value, left, right, then the left child's reach and the right
  // child's start: the x plane's left reaches 1 and its right starts at -1.
  Sector* root = newPlane(0, 0, a, newPlane(2, 2, b, asSector(c), 2.5f, 1.5f), 1, -1);
  auto world = owned(worldOf(root, box({-10, -10, -10}, {10, 10, 10})));
  ASSERT_NE(world, nullptr);

  EXPECT_EQ(sectorsOf(world.get()), (std::vector<WorldSector*>{a, b, c}));
  // a is bounded by the world box, cut on x at the left reach of 1; its own tight box plays no
  // part.
  expectBox(a->boundingBox, box({-10, -10, -10}, {1, 10, 10}));
  // b starts at the outer plane's right start of -1 and, as the z plane's left child, ends at that
  // plane's left reach of 2.5.
  expectBox(b->boundingBox, box({-1, -10, -10}, {10, 10, 2.5f}));
  // c keeps x from -1 and starts on z at the inner plane's right start of 1.5.
  expectBox(c->boundingBox, box({-1, -10, 1.5f}, {10, 10, 10}));

  BoundingBox all;
  EXPECT_EQ(baworld_ComputeBoundingBox(world.get(), &all), 1);
  // The union of the tight boxes: minima -9, -4, -8 all come from a and c, maxima 6, 3, 9 from b,
  // a and c.
  expectBox(all, box({-9, -4, -8}, {6, 3, 9}));

  // A walk that stops.
  int visited = 0;
  baworld_ForAllSectors(
      world.get(),
      [](WorldSector*, void* data) -> WorldSector* {
        // A null return on the second sector stops the walk; any non-null pointer, here the
        // counter's address, lets it go on.
        return ++*static_cast<int*>(data) == 2 ? nullptr : reinterpret_cast<WorldSector*>(data);
      },
      &visited);
  EXPECT_EQ(visited, 2);
}

TEST_F(WorldsTest, ATreeDeeperThanTheWalksIsReportedNotOverrun) {
  // 65 planes down the left: built by hand past the limit, the walks stop with a report
  // instead of writing past their stack.
  const BoundingBox unit = box({0, 0, 0}, {1, 1, 1});
  Sector* deep = asSector(newSector(unit));
  // Each new plane takes the tree so far as its left child, so the leftmost path ends up 65 planes
  // deep.
  for (int i = 0; i < 65; ++i) deep = newPlane(0, 0, deep, asSector(newSector(unit)), 0, 0);
  auto world = owned(baworld_Create(&unit));
  ASSERT_NE(world, nullptr);
  // The world's own root is kept aside and put back before the world is destroyed, so the destroy
  // never walks the hand-built tree.
  Sector* own = world->rootSector;
  world->rootSector = deep;
  takeError();
  EXPECT_TRUE(sectorsOf(world.get()).empty());
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  world->rootSector = own;
  world.reset();
  // The hand-built tree is freed by hand: every plane's right child is a leaf, so the loop frees
  // that leaf and the plane and goes down the left, then frees the last leaf.
  while (!basector_IsAtomic(deep)) {
    PlaneSector* plane = basector_Plane(deep);
    batkreg_DeInitObject(baworld_SectorRegistry(), plane->right);
    bamemory_Free(plane->right);
    deep = plane->left;
    bamemory_Free(plane);
  }
  batkreg_DeInitObject(baworld_SectorRegistry(), deep);
  bamemory_Free(deep);
}

TEST_F(WorldsTest, AMaterialIndexOutsideTheListFailsTheMeshesWithAReport) {
  struct Case {
    uint16_t base;
    uint16_t index;
    bool builds;
  };
  // The world's list holds two materials, so base plus index must stay below 2: 1 + 0 builds,
  // while 1 + 1 and 0 + 2 reach position 2 and fail.
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, true}, Case{1, 0, true}, Case{0, 2, false}, Case{2, 0, false},
                        Case{1, 1, false}}) {
    WorldSector* sector = newSector(box({0, 0, 0}, {1, 1, 1}), 2, c.index);
    // The window base offsets every triangle's material index into the world's list.
    sector->matListWindowBase = c.base;
    takeError();
    auto world = owned(worldOf(asSector(sector), box({0, 0, 0}, {1, 1, 1}), 0, 2));
    EXPECT_EQ(world != nullptr, c.builds) << c.base << " + " << c.index;
    if (world == nullptr) {
      EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
      continue;
    }
    ASSERT_NE(sector->meshHeader, nullptr);
    // The first mesh's material is list position base plus index.
    EXPECT_EQ(bamesh_Meshes(sector->meshHeader)[0].material, world->matList.materials[c.base + c.index]);
    // Destroying the meshes returns the world and leaves the sector with no header.
    EXPECT_EQ(baworld_DestroySectorMeshes(world.get()), world.get());
    EXPECT_EQ(sector->meshHeader, nullptr);
  }
}

// Three sectors under two planes, the middle one empty, over two materials.
World* mixedWorld(uint32_t flags) {
  WorldSector* a = newSector(box({-9, -1, -8}, {1, 3, 7}), 5, 0);
  WorldSector* b = newSector(box({-1, 0, -5}, {6, 2, 2.5f}));
  WorldSector* c = newSector(box({-0.5f, -4, 1.5f}, {5, 1, 9}), 3, 1);
  Sector* root = newPlane(0, 0, a, newPlane(2, 2, b, asSector(c), 2.5f, 1.5f), 1, -1);
  return worldOf(root, box({-10, -10, -10}, {10, 10, 10}), flags, 2);
}

// A header's meshes as material places in the world's list and indices.
std::vector<std::vector<int32_t>> meshesOf(const World* world, MeshHeader* header) {
  std::vector<std::vector<int32_t>> out;
  Mesh* meshes = bamesh_Meshes(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    std::vector<int32_t> mesh = {static_cast<int32_t>(header->flags), static_cast<int32_t>(header->totalIndicesInMesh)};
    for (int32_t i = 0; i < world->matList.numMaterials; ++i) {
      // A material held at more than one position adds each of them.
      if (world->matList.materials[i] == meshes[m].material) mesh.push_back(i);
    }
    mesh.insert(mesh.end(), meshes[m].indices, meshes[m].indices + meshes[m].numIndices);
    out.push_back(mesh);
  }
  return out;
}

TEST_F(WorldsTest, BoxesAndMeshesInOneWalkAreThoseOfTheTwoWalks) {
  // Run once plain and once with the tristrip flag, which the header's flags carry into the
  // comparison.
  for (uint32_t flags : {0u, static_cast<uint32_t>(WORLD_TRISTRIP)}) {
    SCOPED_TRACE(flags);
    auto two = owned(mixedWorld(flags));
    auto one = owned(mixedWorld(flags));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(one, nullptr);
    // The second world's cells and headers thrown away, then made again in one walk.
    baworld_DestroySectorMeshes(one.get());
    // The boxes are zeroed so the equality below proves the one walk recomputed them.
    for (WorldSector* s : sectorsOf(one.get())) s->boundingBox = box({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(baworld_SetSectorBoxesAndBuildMeshes(one.get()), one.get());
    const std::vector<WorldSector*> want = sectorsOf(two.get());
    const std::vector<WorldSector*> got = sectorsOf(one.get());
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      expectBox(got[i]->boundingBox, want[i]->boundingBox);
      ASSERT_NE(got[i]->meshHeader, nullptr);
      EXPECT_EQ(meshesOf(one.get(), got[i]->meshHeader), meshesOf(two.get(), want[i]->meshHeader));
    }
    // The empty sector takes the shared empty header; the others headers of their own.
    EXPECT_EQ(got[1]->meshHeader, bamesh_EmptyHeader());
    EXPECT_NE(got[0]->meshHeader, bamesh_EmptyHeader());
    // c's three triangles of material 1 make a single mesh.
    EXPECT_EQ(got[2]->meshHeader->numMeshes, 1);
  }
}

TEST_F(WorldsTest, AHeaderThatCannotBeBuiltInTheOneWalkFailsItWithAReport) {
  auto world = owned(mixedWorld(0));
  ASSERT_NE(world, nullptr);
  baworld_DestroySectorMeshes(world.get());
  WorldSector* last = sectorsOf(world.get())[2];
  // Index 2 is past the two-entry list, so the walk fails when it reaches the last sector.
  last->triangles[1].materialIndex = 2;  // the list holds two
  takeError();
  EXPECT_EQ(baworld_SetSectorBoxesAndBuildMeshes(world.get()), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // The sectors before it keep theirs, for the world's destroy to free.
  EXPECT_NE(sectorsOf(world.get())[0]->meshHeader, nullptr);
  EXPECT_EQ(last->meshHeader, nullptr);
}

TEST_F(WorldsTest, DirectionalLightsComeBeforeLocalOnesAndHaveNoTies) {
  auto world = owned(rowWorld());
  auto point = ownedBy<destroyLight>(lightOf(LIGHT_POINT, {0, 0, 0}, 1));
  auto sun = ownedBy<destroyLight>(lightOf(LIGHT_DIRECTIONAL));
  auto ambient = ownedBy<destroyLight>(lightOf(LIGHT_AMBIENT));
  auto spot = ownedBy<destroyLight>(lightOf(LIGHT_SPOT, {8, 0, 0}, 1));
  // The lights are added before the sync that ties the local ones to sectors.
  for (Light* light : {point.get(), sun.get(), ambient.get(), spot.get()}) baworobj_AddLight(world.get(), light);
  basync_SyncDirtyFrames();

  std::vector<Light*> order;
  baworld_ForAllLights(
      world.get(),
      [](Light* light, void* data) {
        static_cast<std::vector<Light*>*>(data)->push_back(light);
        return light;
      },
      &order);
  // Ambient and directional lights come before the local ones, and within each list the
  // later-added light comes first: ambient was added after sun, spot after point.
  EXPECT_EQ(order, (std::vector<Light*>{ambient.get(), sun.get(), spot.get(), point.get()}));

  // The directional light's own tie list stays empty even though it lights every sector.
  EXPECT_TRUE(lllist_Empty(&sun->WorldSectorsInLight));
  EXPECT_EQ(tiedSectors(sun.get()), sectorsOf(world.get()));  // a directional light reaches every sector
  // rowWorld's three sectors lie in a row along x; a point light at the origin with radius 1
  // reaches only the middle one, and the spot at x = 8 only the last.
  EXPECT_EQ(tiedSectors(point.get()), (std::vector<WorldSector*>{sectorsOf(world.get())[1]}));
  EXPECT_EQ(tiedSectors(spot.get()), (std::vector<WorldSector*>{sectorsOf(world.get())[2]}));
  auto outside = ownedBy<destroyLight>(lightOf(LIGHT_POINT));
  EXPECT_TRUE(tiedSectors(outside.get()).empty());  // in no world

  for (Light* light : {point.get(), sun.get(), ambient.get(), spot.get()}) baworobj_RemoveLight(world.get(), light);
  EXPECT_TRUE(lllist_Empty(&world->localLightList));
  EXPECT_TRUE(lllist_Empty(&world->directionalLightList));
}

TEST_F(WorldsTest, APointLightTiesExactlyTheSectorsItsBoxReaches) {
  struct Case {
    float x;
    float radius;
    std::vector<int> sectors;
  };
  // The light's box spans x minus to x plus the radius: at -5 a radius of 2.9 reaches -2.1 and
  // stays in sector 0, while 3.1 reaches -1.9 and also ties sector 1.
  for (const Case& c : {Case{0, 1, {1}}, Case{0, 2.5f, {0, 1, 2}}, Case{-5, 2.9f, {0}}, Case{-5, 3.1f, {0, 1}},
                        Case{5, 1, {2}}, Case{1.5f, 0.6f, {1, 2}}}) {
    auto world = owned(rowWorld());
    const std::vector<WorldSector*> all = sectorsOf(world.get());
    auto light = ownedBy<destroyLight>(lightOf(LIGHT_POINT, {c.x, 0, 0}, c.radius));
    baworobj_AddLight(world.get(), light.get());
    basync_SyncDirtyFrames();
    std::vector<WorldSector*> want;
    for (int i : c.sectors) want.push_back(all[i]);
    std::vector<WorldSector*> got = tiedSectors(light.get());
    // Sorted into the world's sector order, since the order of the ties is not what is checked.
    std::sort(got.begin(), got.end(), [&](WorldSector* a, WorldSector* b) {
      return std::find(all.begin(), all.end(), a) < std::find(all.begin(), all.end(), b);
    });
    EXPECT_EQ(got, want) << "light at " << c.x << " radius " << c.radius;
    // Every tie is in the sector's list too.
    for (WorldSector* sector : want) EXPECT_FALSE(lllist_Empty(&sector->lightTies));
    baworobj_RemoveLight(world.get(), light.get());
    // Removing the light empties every sector's tie list, not only those it reached.
    for (WorldSector* sector : all) EXPECT_TRUE(lllist_Empty(&sector->lightTies));
  }
}

TEST_F(WorldsTest, AnAtomicBetweenAPlanesTwoValuesIsTiedNowhereBelowItAndReTiedWhenItMoves) {
  // Overlapping cells: the left subtree reaches 1, the right one starts at -1 ... and a gap case:
  // left reaches -1, right starts at 1, so an atomic within (-1, 1) lies in neither.
  const float lo = -10, hi = 10;
  WorldSector* left = newSector(box({lo, lo, lo}, {-1, hi, hi}));
  WorldSector* right = newSector(box({1, lo, lo}, {hi, hi, hi}));
  // The plane's left reach is -1 and its right start 1, leaving a gap between -1 and 1 that
  // belongs to no sector.
  auto world = owned(worldOf(newPlane(0, 0, left, asSector(right), -1, 1), box({lo, lo, lo}, {hi, hi, hi})));
  auto atomic = ownedBy<destroyAtomic>(atomicAt({0, 0, 0}, 0.5f));
  baworobj_AddAtomic(world.get(), atomic.get());
  basync_SyncDirtyFrames();
  // At the origin with radius 0.5 the atomic spans -0.5 to 0.5, inside the gap, so it is tied
  // nowhere.
  EXPECT_TRUE(tiedSectors(atomic.get()).empty());

  const V3d move = {-3, 0, 0};
  // The centre moves to -3, spanning -3.5 to -2.5, wholly inside the left cell.
  baframe_Translate(atomic->object.frame, &move, COMBINE_POSTCONCAT);
  basync_SyncDirtyFrames();
  EXPECT_EQ(tiedSectors(atomic.get()), (std::vector<WorldSector*>{left}));
  EXPECT_FALSE(lllist_Empty(&left->collAtomicTies));  // atomics start with the collision flag
  EXPECT_TRUE(lllist_Empty(&left->atomicTies));

  const V3d across = {5, 0, 0};
  // With the collision flag cleared, the next tie goes on the plain atomic list instead; the move
  // of 5 puts the centre at 2, spanning 1.5 to 2.5, in the right cell.
  atomic->object.flags &= static_cast<uint8_t>(~ATOMIC_COLLISIONTEST);
  baframe_Translate(atomic->object.frame, &across, COMBINE_POSTCONCAT);
  basync_SyncDirtyFrames();
  EXPECT_EQ(tiedSectors(atomic.get()), (std::vector<WorldSector*>{right}));
  EXPECT_TRUE(lllist_Empty(&left->collAtomicTies));
  EXPECT_FALSE(lllist_Empty(&right->atomicTies));

  EXPECT_EQ(baworobj_RemoveAtomic(world.get(), atomic.get()), world.get());
  EXPECT_TRUE(tiedSectors(atomic.get()).empty());
  EXPECT_TRUE(lllist_Empty(&right->atomicTies));
  EXPECT_EQ(baworobj_GetAtomicWorld(atomic.get()), nullptr);
}

TEST_F(WorldsTest, ADestroyedAtomicOrLightLeavesNoTieBehind) {
  auto world = owned(rowWorld());
  auto atomic = ownedBy<destroyAtomic>(atomicAt({0, 0, 0}, 5));
  auto light = ownedBy<destroyLight>(lightOf(LIGHT_POINT, {0, 0, 0}, 5));
  baworobj_AddAtomic(world.get(), atomic.get());
  baworobj_AddLight(world.get(), light.get());
  basync_SyncDirtyFrames();
  // Radius 5 at the origin spans -5 to 5, which reaches all three sectors of the row.
  EXPECT_EQ(tiedSectors(atomic.get()).size(), 3u);
  atomic.reset();
  light.reset();
  for (WorldSector* sector : sectorsOf(world.get())) {
    EXPECT_TRUE(lllist_Empty(&sector->collAtomicTies));
    EXPECT_TRUE(lllist_Empty(&sector->lightTies));
  }
  EXPECT_TRUE(lllist_Empty(&world->localLightList));
}

// Counts render callback calls across every atomic in the test.
int renders = 0;
Atomic* countRender(Atomic* atomic) {
  ++renders;
  return atomic;
}

TEST_F(WorldsTest, AnAtomicInThreeVisibleSectorsIsTestedAndDrawnOncePerCameraUpdate) {
  auto world = owned(rowWorld());
  // The camera stands at z = -30 looking along +z with a 0.2 view window.
  auto camera = ownedBy<destroyCamera>(cameraAt({0, 0, -30}, {0, 0, 1}, 0.2f));
  baworobj_AddCamera(world.get(), camera.get());
  AtomicAndFrame atomic(atomicAt({0, 0, 0}, 5));
  atomic->renderCallBack = countRender;
  AtomicAndFrame hidden(atomicAt({0, 9, -9}, 0.5f));  // in the sectors, outside the frustum
  hidden->renderCallBack = countRender;
  AtomicAndFrame off(atomicAt({0, 0, 0}, 1));  // its render flag off
  off->renderCallBack = countRender;
  off->object.flags &= static_cast<uint8_t>(~ATOMIC_RENDER);
  for (Atomic* a : {atomic.get(), hidden.get(), off.get()}) baworobj_AddAtomic(world.get(), a);
  renders = 0;
  // The atomic lies in three visible sectors yet counts one draw per update; the hidden one is
  // culled and the one with its render flag off is skipped, so the count after update n is n.
  for (int update = 1; update <= 2; ++update) {
    ASSERT_NE(bacamera_BeginUpdate(camera.get()), nullptr);
    EXPECT_EQ(badevice_engineInstance->currentWorld, world.get());
    EXPECT_EQ(visibleSectors(camera.get()).size(), 3u);
    EXPECT_EQ(tiedSectors(atomic.get()).size(), 3u);
    EXPECT_EQ(baworld_Render(world.get()), world.get());
    bacamera_EndUpdate(camera.get());
    EXPECT_EQ(badevice_engineInstance->currentWorld, nullptr);
    EXPECT_EQ(renders, update);
    EXPECT_EQ(atomic->renderFrame, badevice_engineInstance->renderFrameCounter);
  }
  for (Atomic* a : {atomic.get(), hidden.get(), off.get()}) baworobj_RemoveAtomic(world.get(), a);
  EXPECT_EQ(baworobj_RemoveCamera(world.get(), camera.get()), world.get());
  // A second removal of the same camera is refused with null.
  EXPECT_EQ(baworobj_RemoveCamera(world.get(), camera.get()), nullptr);
}

TEST_F(WorldsTest, ACameraCollectsTheSectorsItsFrustumReachesInRenderOrder) {
  auto world = owned(quadrantWorld());
  // The four quadrants, by the sign of x then z, are indexed 0 to 3 in the cases below.
  const std::vector<WorldSector*> s = sectorsOf(world.get());  // x-z-, x-z+, x+z-, x+z+
  struct Case {
    V3d position;
    V3d at;
    float window;
    uint32_t order;
    std::vector<int> visible;
  };
  const Case cases[] = {
      // A narrow look into one quadrant.
      {{5, 0, 5}, {0, 0, 1}, 0.1f, 2, {3}},
      // From the high side of x looking down -x at everything: back to front puts the low side first,
      // and on z (camera at 0, not above) the right child first.
      {{30, 0, 0}, {-1, 0, 0}, 1.0f, 2, {1, 0, 3, 2}},
      // Front to back: the camera's own side first.
      {{30, 0, 0}, {-1, 0, 0}, 1.0f, 1, {2, 3, 0, 1}},
      // Looking away from the world sees nothing.
      {{30, 0, 0}, {1, 0, 0}, 1.0f, 2, {}},
      // Along +z from z = 1, a frustum crossing the x plane: both sides of x, only z+. The camera
      // is on no high side of x = 0, so back to front visits the right child first.
      {{0, 0, 1}, {0, 0, 1}, 0.5f, 2, {3, 1}},
      {{0, 0, 1}, {0, 0, 1}, 0.5f, 1, {1, 3}},
  };
  // Each case adds a new camera, so its sync collects the visible sectors afresh under that case's
  // render order.
  for (const Case& c : cases) {
    world->renderOrder = c.order;
    auto camera = ownedBy<destroyCamera>(cameraAt(c.position, c.at, c.window));
    baworobj_AddCamera(world.get(), camera.get());
    basync_SyncDirtyFrames();
    std::vector<WorldSector*> want;
    for (int i : c.visible) want.push_back(s[i]);
    EXPECT_EQ(visibleSectors(camera.get()), want) << "camera at " << c.position.x << ", " << c.position.z;
    baworobj_RemoveCamera(world.get(), camera.get());
  }
}

TEST_F(WorldsTest, AddingAndRemovingClumps) {
  auto world = owned(rowWorld());
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  Atomic* atomic = atomicOn(clump.get(), root, nullptr);
  Light* light = lightOf(LIGHT_POINT, {0, 0, 0}, 1);
  // The clump carries one atomic and one point light, and both follow it into and out of the
  // world.
  baclump_AddLight(clump.get(), light);
  takeError();
  // A clump that is in no world cannot be removed; the error is the world plugin's code 4, and
  // adding twice below gives code 3.
  ASSERT_EQ(baworobj_RemoveClump(world.get(), clump.get()), nullptr);
  ErrorRecord error = takeError();
  EXPECT_EQ(error.pluginID, PLUGIN_ID_WORLD);
  EXPECT_EQ(error.errorCode, 4);

  ASSERT_EQ(baworobj_AddClump(world.get(), clump.get()), world.get());
  EXPECT_EQ(world->numClumps, 1);
  EXPECT_EQ(baworobj_GetClumpWorld(clump.get()), world.get());
  EXPECT_EQ(baworobj_GetAtomicWorld(atomic), world.get());
  EXPECT_EQ(baworobj_GetLightWorld(light), world.get());
  EXPECT_EQ(baworobj_AddClump(world.get(), clump.get()), nullptr);
  error = takeError();
  EXPECT_EQ(error.pluginID, PLUGIN_ID_WORLD);
  EXPECT_EQ(error.errorCode, 3);
  EXPECT_EQ(world->numClumps, 1);

  ASSERT_EQ(baworobj_RemoveClump(world.get(), clump.get()), world.get());
  EXPECT_EQ(world->numClumps, 0);
  EXPECT_TRUE(lllist_Empty(&world->clumpList));
  EXPECT_EQ(baworobj_GetAtomicWorld(atomic), nullptr);
  EXPECT_EQ(baworobj_GetLightWorld(light), nullptr);
  EXPECT_TRUE(lllist_Empty(&world->localLightList));

  // A clump destroyed while in the world leaves it.
  baworobj_AddClump(world.get(), clump.get());
  auto lightFrame = owned(light->object.frame);
  clump.reset();
  lightFrame.reset();
  // Destroying the clump while it is in the world takes it out, along with its light's place in
  // the local light list.
  EXPECT_EQ(world->numClumps, 0);
  EXPECT_TRUE(lllist_Empty(&world->clumpList));
  EXPECT_TRUE(lllist_Empty(&world->localLightList));
}

Clump* countVisit(Clump* clump, void* data) {
  static_cast<std::vector<Clump*>*>(data)->push_back(clump);
  return clump;
}

TEST_F(WorldsTest, ClumpsNotInTheFrustumAreVisitedRoundRobinAcrossCalls) {
  auto world = owned(rowWorld());
  auto camera = ownedBy<destroyCamera>(cameraAt({0, 0, -30}, {0, 0, 1}));
  baworobj_AddCamera(world.get(), camera.get());
  std::vector<Owned<Clump>> owners;
  std::vector<Clump*> clumps;
  for (int i = 0; i < 3; ++i) {
    owners.push_back(owned(baclump_Create()));
    clumps.push_back(owners.back().get());
    baclump_SetCallBack(clumps.back(), countVisit);
    baworobj_AddClump(world.get(), clumps.back());
  }
  // Added at the head: the list runs c2, c1, c0. The visit in the frustum stamps the camera.
  std::vector<Clump*> visited;
  // These clumps have no atomics, so the frustum visit finds none of them.
  baworobj_ForAllClumpsInFrustum(camera.get(), &visited);
  ASSERT_TRUE(visited.empty());
  // The cursor starts at the list head, and stepping onto the head uses one of the two steps, so
  // only c2 is visited.
  baworobj_ForAllClumpsNotInFrustum(camera.get(), 2, &visited);  // the head is a step
  EXPECT_EQ(visited, (std::vector<Clump*>{clumps[2]}));
  baworobj_ForAllClumpsNotInFrustum(camera.get(), 2, &visited);
  // The next call visits c1 and c0 and leaves the cursor on the head, since the cursor always
  // points at the next link to step onto.
  EXPECT_EQ(visited, (std::vector<Clump*>{clumps[2], clumps[1], clumps[0]}));
  EXPECT_EQ(world->currentClumpLink, &world->clumpList);
  baworobj_ForAllClumpsNotInFrustum(camera.get(), 2, &visited);
  // Again the head takes one step and c2 the other, leaving the cursor on c1.
  EXPECT_EQ(visited.back(), clumps[2]);

  // Removing the clump under the cursor moves the cursor to the next.
  EXPECT_EQ(world->currentClumpLink, &clumps[1]->inWorldLink);
  baworobj_RemoveClump(world.get(), clumps[1]);
  // Removing c1 while the cursor is on it moves the cursor to c0, the next in list order.
  EXPECT_EQ(world->currentClumpLink, &clumps[0]->inWorldLink);
  visited.clear();
  baworobj_ForAllClumpsNotInFrustum(camera.get(), 5, &visited);  // two clumps: two steps, c0 and the head
  EXPECT_EQ(visited, (std::vector<Clump*>{clumps[0]}));
  EXPECT_EQ(world->currentClumpLink, &clumps[2]->inWorldLink);

  owners.clear();
  EXPECT_EQ(world->numClumps, 0);
  baworobj_RemoveCamera(world.get(), camera.get());
}

TEST_F(WorldsTest, ClumpsInTheFrustumAreVisitedOnceEach) {
  auto world = owned(rowWorld());
  auto camera = ownedBy<destroyCamera>(cameraAt({0, 0, -30}, {0, 0, 1}, 0.2f));
  baworobj_AddCamera(world.get(), camera.get());
  std::vector<Owned<Clump>> owners;
  std::vector<Clump*> clumps;
  // Clumps at the origin and at x = 6 get radius 5 and stand in the frustum; the one at (0, 9, -9)
  // gets radius 0.5 and stands outside it.
  for (V3d at : {V3d{0, 0, 0}, V3d{0, 9, -9}, V3d{6, 0, 0}}) {
    owners.push_back(owned(baclump_Create()));
    Clump* clump = owners.back().get();
    Frame* frame = baframe_Create();
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    baclump_SetFrame(clump, frame);
    auto geometry = owned(sphereGeometry({{0, 0, 0}, at.y > 0 ? 0.5f : 5.0f}));
    atomicOn(clump, frame, geometry.get());
    geometry.reset();
    baclump_SetCallBack(clump, countVisit);
    baworobj_AddClump(world.get(), clump);
    clumps.push_back(clump);
  }
  basync_SyncDirtyFrames();
  std::vector<Clump*> visited;
  baworobj_ForAllClumpsInFrustum(camera.get(), &visited);
  // Sorted because only which clumps were visited is checked, not their order.
  std::sort(visited.begin(), visited.end());
  std::vector<Clump*> want = {clumps[0], clumps[2]};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(visited, want);
  // What was not in the frustum is what the other visit finds.
  visited.clear();
  baworobj_ForAllClumpsNotInFrustum(camera.get(), 10, &visited);
  EXPECT_EQ(visited, (std::vector<Clump*>{clumps[1]}));
  baworobj_RemoveCamera(world.get(), camera.get());
}

struct MoveVisit {
  std::vector<Atomic*> seen;
};

// Moves its atomic 0.1 along x and syncs at once, so the atomic is re-tied while the walk is still
// on its sector.
Atomic* moveAlong(Atomic* atomic, void* data) {
  static_cast<MoveVisit*>(data)->seen.push_back(atomic);
  const V3d step = {0.1f, 0, 0};
  baframe_Translate(atomic->object.frame, &step, COMBINE_POSTCONCAT);
  basync_SyncDirtyFrames();  // re-tied at once: its new tie goes to the head of the list
  return atomic;
}

TEST_F(WorldsTest, AWalkWhoseCallbackReTiesItsAtomicVisitsEachOnce) {
  auto world = owned(rowWorld());
  WorldSector* middle = sectorsOf(world.get())[1];
  std::vector<AtomicAndFrame> owners;
  std::vector<Atomic*> atomics;
  for (int i = 0; i < 4; ++i) {
    // The atomics sit at -1, -0.5, 0 and 0.5 with radius 0.2, all inside the middle sector only,
    // and still there after the move.
    owners.emplace_back(atomicAt({-1.0f + 0.5f * i, 0, 0}, 0.2f));
    atomics.push_back(owners.back().get());
    baworobj_AddAtomic(world.get(), atomics.back());
  }
  basync_SyncDirtyFrames();
  MoveVisit visit;
  EXPECT_EQ(baworobj_ForAllSectorAtomics(middle, moveAlong, &visit), middle);
  std::vector<Atomic*> seen = visit.seen;
  std::sort(seen.begin(), seen.end());
  std::vector<Atomic*> want = atomics;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
  for (Atomic* atomic : atomics) {
    EXPECT_EQ(tiedSectors(atomic).size(), 1u);
    baworobj_RemoveAtomic(world.get(), atomic);
  }
}

// renderOrderHints records the hint that each sync passes on.
TEST_F(WorldsTest, TheRenderOrderHintSaysFrontToBackForOrderOneOnly) {
  auto world = owned(quadrantWorld());
  for (uint32_t order : {2u, 1u, 0u}) {
    world->renderOrder = order;
    auto camera = ownedBy<destroyCamera>(cameraAt({0, 0, -30}, {0, 0, 1}));
    baworobj_AddCamera(world.get(), camera.get());
    renderOrderHints.clear();
    basync_SyncDirtyFrames();
    // Only order 1 gives a hint of 1; orders 2 and 0 both give 0.
    EXPECT_EQ(renderOrderHints, (std::vector<int32_t>{order == 1 ? 1 : 0})) << order;
    baworobj_RemoveCamera(world.get(), camera.get());
  }
}

int instanced = 0;
// Checks that during instancing the world is current and flagged for native instancing, and that
// the sector's instance data was freed before the callback.
WorldSector* instanceSector(WorldSector* sector) {
  ++instanced;
  World* world = static_cast<World*>(badevice_engineInstance->currentWorld);
  EXPECT_TRUE(world != nullptr && (world->flags & WORLD_NATIVEINSTANCE));
  EXPECT_EQ(sector->instanceData, nullptr);  // freed before
  return sector;
}

TEST_F(WorldsTest, InstancingRendersEverySectorOnceAndMakesTheWorldNative) {
  auto world = owned(quadrantWorld());
  baworld_SetSectorRenderCallBack(world.get(), instanceSector);
  for (WorldSector* sector : sectorsOf(world.get())) {
    // Each sector gets a 16-byte resource entry so the callback can see that instancing freed it
    // first.
    ASSERT_NE(baresour_AllocateEntry(sector, &sector->instanceData, 16, nullptr), nullptr);
  }
  instanced = 0;
  EXPECT_EQ(baworld_Instance(world.get()), 1);
  EXPECT_EQ(instanced, 4);
  // After instancing the world is native and the instancing flag is cleared again.
  EXPECT_EQ(world->flags & (WORLD_NATIVE | WORLD_NATIVEINSTANCE), WORLD_NATIVE);
  EXPECT_EQ(badevice_engineInstance->currentWorld, nullptr);
  // A world already native returns 1 without calling the callback again.
  EXPECT_EQ(baworld_Instance(world.get()), 1);  // native already
  EXPECT_EQ(instanced, 4);
  baworld_SetSectorRenderCallBack(world.get(), nullptr);
  // Setting a null callback puts the default sector render back.
  EXPECT_EQ(baworld_GetSectorRenderCallBack(world.get()), baworld_DefaultSectorRender);
}

TEST_F(WorldsTest, ASectorsLightsComeTiedFirstThenItsWorldsDirectionalOnes) {
  auto world = owned(rowWorld());
  WorldSector* middle = sectorsOf(world.get())[1];
  // near at the origin with radius 1 ties the middle sector only, far at x = 8 ties the last, and
  // sun ties none.
  LightAndFrame nearOwner(lightOf(LIGHT_POINT, {0, 0, 0}, 1));
  LightAndFrame farOwner(lightOf(LIGHT_POINT, {8, 0, 0}, 1));
  LightAndFrame sunOwner(lightOf(LIGHT_DIRECTIONAL));
  Light* near = nearOwner.get();
  Light* far = farOwner.get();
  Light* sun = sunOwner.get();
  for (Light* light : {near, far, sun}) baworobj_AddLight(world.get(), light);
  basync_SyncDirtyFrames();
  std::vector<Light*> seen;
  auto collect = [](Light* light, void* data) {
    static_cast<std::vector<Light*>*>(data)->push_back(light);
    return light;
  };
  baworobj_ForAllSectorLightsAndDirectionals(middle, collect, &seen);
  EXPECT_EQ(seen, (std::vector<Light*>{near, sun}));
  seen.clear();
  baworld_ForAllSectorLights(middle, collect, &seen);
  EXPECT_EQ(seen, (std::vector<Light*>{near}));
  // Inside a camera update the directional lights are the current world's.
  seen.clear();
  // The world is made current by hand, since the directional walk takes its lights from the
  // current world.
  badevice_engineInstance->currentWorld = world.get();
  baworld_ForAllDirectionalLights(collect, &seen);
  badevice_engineInstance->currentWorld = nullptr;
  EXPECT_EQ(seen, (std::vector<Light*>{sun}));
  for (Light* light : {near, far, sun}) baworobj_RemoveLight(world.get(), light);
}

TEST_F(WorldsTest, CopiesOfObjectsInAWorldJoinIt) {
  auto world = owned(rowWorld());
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  atomicOn(clump.get(), root, nullptr);
  baworobj_AddClump(world.get(), clump.get());
  auto copy = owned(baclump_Clone(clump.get()));
  ASSERT_NE(copy, nullptr);
  // The clone joins its source's world, which brings the clump count to 2.
  EXPECT_EQ(baworobj_GetClumpWorld(copy.get()), world.get());
  EXPECT_EQ(world->numClumps, 2);
  auto camera = ownedBy<destroyCamera>(cameraAt({0, 0, -30}, {0, 0, 1}));
  baworobj_AddCamera(world.get(), camera.get());
  auto cameraCopy = owned(bacamera_Clone(camera.get()));
  EXPECT_EQ(baworobj_GetCameraWorld(cameraCopy.get()), world.get());
  // The camera clone joins the world without the source's visible sector array.
  EXPECT_EQ(baworobj_CameraExt(cameraCopy.get())->visibleSectors, nullptr);
  // Destroying a clump takes it out of its world.
  copy.reset();
  clump.reset();
  EXPECT_EQ(world->numClumps, 0);
  baworobj_RemoveCamera(world.get(), cameraCopy.get());
  cameraCopy.reset();
  baworobj_RemoveCamera(world.get(), camera.get());
}

struct RemoveVisit {
  World* world;
  std::vector<Atomic*> atomics;
  std::vector<Atomic*> seen;
};

// The first atomic visited takes every other one out of the world, ties and all.
Atomic* removeOthers(Atomic* atomic, void* data) {
  auto* visit = static_cast<RemoveVisit*>(data);
  visit->seen.push_back(atomic);
  for (Atomic* other : visit->atomics) {
    if (other != atomic) baworobj_RemoveAtomic(visit->world, other);
  }
  return atomic;
}

TEST_F(WorldsTest, AWalkWhoseCallbackRemovesTheOtherAtomicsEndsWithThem) {
  auto world = owned(rowWorld());
  WorldSector* middle = sectorsOf(world.get())[1];
  RemoveVisit visit = {world.get(), {}, {}};
  std::vector<AtomicAndFrame> owners;
  for (int i = 0; i < 4; ++i) {
    owners.emplace_back(atomicAt({-1.0f + 0.5f * i, 0, 0}, 0.2f));
    visit.atomics.push_back(owners.back().get());
    baworobj_AddAtomic(world.get(), visit.atomics.back());
  }
  basync_SyncDirtyFrames();
  baworobj_ForAllSectorAtomics(middle, removeOthers, &visit);
  // Only the first atomic is visited, because the others were removed from the sector before the
  // walk reached them.
  EXPECT_EQ(visit.seen.size(), 1u);
  for (Atomic* atomic : visit.atomics) baworobj_RemoveAtomic(world.get(), atomic);
  EXPECT_TRUE(lllist_Empty(&middle->collAtomicTies));
}

TEST_F(OutOfMemoryWorldsTest, ATieThatCannotBeHadSkipsItsSectorWithAReport) {
  auto world = owned(rowWorld());
  auto atomic = ownedBy<destroyAtomic>(atomicAt({0, 0, 0}, 5));
  baworobj_AddAtomic(world.get(), atomic.get());
  basync_SyncDirtyFrames();
  // Radius 5 at the origin ties all three sectors.
  ASSERT_EQ(tiedSectors(atomic.get()).size(), 3u);
  // The first block of ties holds 100: fill it, and fail the next block.
  std::vector<AtomicAndFrame> owners;
  std::vector<Atomic*> more;
  // 33 more atomics tying three sectors each make 99 ties, and with the first atomic's 3 that is
  // 102, past the 100 the first block holds.
  for (int i = 0; i < 33; ++i) {
    owners.emplace_back(atomicAt({0, 0, 0}, 5));
    more.push_back(owners.back().get());
    baworobj_AddAtomic(world.get(), more.back());
  }
  takeError();
  // The very next allocation fails, which is the second block of ties.
  FailAllocationAfter(0);
  basync_SyncDirtyFrames();
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  size_t ties = 0;
  for (Atomic* a : more) ties += tiedSectors(a).size();
  // Fewer than 99 ties means the sectors whose ties could not be had were skipped.
  EXPECT_LT(ties, 99u);
  for (Atomic* a : more) baworobj_RemoveAtomic(world.get(), a);
  baworobj_RemoveAtomic(world.get(), atomic.get());
}

}  // namespace

namespace {

// Two byte ranges are disjoint when one ends at or before the start of the other.
bool disjoint(const char* a, size_t aBytes, const char* b, size_t bBytes) { return a + aBytes <= b || b + bBytes <= a; }

TEST_F(WorldsTest, SectorMemoryHandsOutAlignedPiecesThatDoNotOverlapAndGoesWithTheWorld) {
  auto world = owned(quadrantWorld());
  ASSERT_NE(world, nullptr);
  // Small pieces, one larger than a block, then small ones again (the block being carved goes on).
  const size_t sizes[] = {1, 250, 7, 40000, 200000, 30000, 16, 3};
  std::vector<std::pair<char*, size_t>> pieces;
  for (size_t bytes : sizes) {
    auto* piece = static_cast<char*>(baworld_SectorMemory(world.get(), bytes));
    ASSERT_NE(piece, nullptr) << bytes;
    // Every piece starts on a max_align_t boundary, whatever its size.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % alignof(std::max_align_t), 0u) << bytes;
    std::memset(piece, 0xA5, bytes);  // all of it is the caller's
    for (const auto& [other, otherBytes] : pieces) EXPECT_TRUE(disjoint(piece, bytes, other, otherBytes)) << bytes;
    pieces.emplace_back(piece, bytes);
  }
  // The first four share a block; the largest has its own; the next block is carved on after it.
  EXPECT_LT(static_cast<size_t>(pieces[3].first - pieces[0].first), 64u * 1024 - 40000);
  EXPECT_FALSE(disjoint(pieces[0].first, 64 * 1024, pieces[3].first, 1));
  // 30000 is a multiple of the alignment, so the next piece follows it with no padding.
  EXPECT_EQ(pieces[6].first, pieces[5].first + 30000);
  EXPECT_EQ(pieces[7].first, pieces[6].first + alignof(std::max_align_t));
}

TEST_F(WorldsTest, ASectorInTheWorldsMemoryIsTakenApartWithTheWorldButNotFreedByItself) {
  auto world = owned(quadrantWorld());
  ASSERT_NE(world, nullptr);
  // The first quadrant's sector replaced by one carved from the world's memory, with arrays there.
  Material* material = bamateri_Create();
  // A material is appended to the world's list for the carved triangle's material index 0.
  bamatlst_AppendMaterial(&world->matList, material);
  bamateri_Destroy(material);
  WorldSector* own = sectorsOf(world.get())[0];
  // The record size comes from the registry, which includes space for plugin extensions, so the
  // arrays go after the whole record rather than after sizeof(WorldSector).
  const size_t record = static_cast<size_t>(baworld_SectorRegistry()->sizeOfStruct);
  auto* carved = static_cast<WorldSector*>(baworld_SectorMemory(world.get(), record + 3 * sizeof(V3d) + sizeof(SectorTriangle)));
  ASSERT_NE(carved, nullptr);
  // The copied list heads would still point at the original's links, so the three tie lists are
  // set up again on the copy.
  std::memcpy(carved, own, sizeof(WorldSector));
  lllist_Init(&carved->collAtomicTies);
  lllist_Init(&carved->atomicTies);
  lllist_Init(&carved->lightTies);
  // Marks the sector as living in the world's memory.
  carved->privateFlags = SECTOR_WORLDMEMORY;
  carved->meshHeader = nullptr;
  carved->numVertices = 3;
  carved->numTriangles = 1;
  carved->vertices = reinterpret_cast<V3d*>(reinterpret_cast<char*>(carved) + record);
  carved->triangles = reinterpret_cast<SectorTriangle*>(carved->vertices + 3);
  carved->vertices[0] = {-9, 0, -9};
  carved->vertices[1] = {-1, 0, -9};
  carved->vertices[2] = {-9, 0, -1};
  // One triangle of material 0 over vertices 0, 1 and 2, which gives the three indices checked
  // after the build.
  carved->triangles[0] = {0, {0, 1, 2}};
  batkreg_InitObject(baworld_SectorRegistry(), carved);
  // The root's left child is the x-low plane, whose left child is the x-z- quadrant being
  // replaced.
  PlaneSector* low = basector_Plane(basector_Plane(world->rootSector)->left);
  ASSERT_EQ(low->left, reinterpret_cast<Sector*>(own));
  low->left = reinterpret_cast<Sector*>(carved);
  baworld_DestroySectorMeshes(world.get());
  ASSERT_EQ(baworld_SetSectorBoxesAndBuildMeshes(world.get()), world.get());
  EXPECT_EQ(carved->meshHeader->totalIndicesInMesh, 3u);
  // Seen by the walks like any other; a light's ties reach it and leave with the world.
  auto light = ownedBy<destroyLight>(lightOf(LIGHT_POINT, {-5, 0, -5}, 2));
  baworobj_AddLight(world.get(), light.get());
  basync_SyncDirtyFrames();
  EXPECT_EQ(tiedSectors(light.get()), (std::vector<WorldSector*>{carved}));
  EXPECT_FALSE(lllist_Empty(&carved->lightTies));
  baworobj_RemoveLight(world.get(), light.get());
  // The replaced sector is out of the tree, so it is taken apart and freed by hand.
  batkreg_DeInitObject(baworld_SectorRegistry(), own);
  bamemory_Free(own);
  // The sanitizer build tells a record or array freed by itself, or a block left behind.
  world.reset();
}

// The tree's plane sectors moved into the world's sector memory, the ones they were freed.
Sector* carvePlanes(World* world, Sector* sector) {
  // Leaves stay where they are; each plane is copied into the world's memory, its heap original
  // freed, and its children carved in turn, so the whole tree of planes is moved.
  if (basector_IsAtomic(sector)) return sector;
  auto* carved = static_cast<PlaneSector*>(baworld_SectorMemory(world, sizeof(PlaneSector)));
  if (carved == nullptr) return nullptr;
  *carved = *basector_Plane(sector);
  bamemory_Free(sector);
  carved->left = carvePlanes(world, carved->left);
  carved->right = carvePlanes(world, carved->right);
  return reinterpret_cast<Sector*>(carved);
}

TEST_F(WorldsTest, PlaneSectorsInTheWorldsMemoryAreWalkedAsAnyAndGoWithTheWorld) {
  auto world = owned(quadrantWorld());
  ASSERT_NE(world, nullptr);
  const std::vector<WorldSector*> before = sectorsOf(world.get());
  world->rootSector = carvePlanes(world.get(), world->rootSector);
  ASSERT_NE(world->rootSector, nullptr);
  // The flag tells the world that its plane sectors live in its memory.
  world->privateFlags |= WORLD_PLANEMEMORY;
  // Moving the planes leaves the walk's sector order unchanged.
  EXPECT_EQ(sectorsOf(world.get()), before);
  baworld_DestroySectorMeshes(world.get());
  ASSERT_EQ(baworld_SetSectorBoxesAndBuildMeshes(world.get()), world.get());
  // The sanitizer build tells a plane sector freed by itself, or a block left behind.
  world.reset();
}

TEST_F(OutOfMemoryWorldsTest, SectorMemoryThatCannotBeHadIsNullWithAReport) {
  auto world = owned(quadrantWorld());
  ASSERT_NE(world, nullptr);
  takeError();
  // The very next allocation fails, so the world cannot get a new block for the request.
  FailAllocationAfter(0);
  EXPECT_EQ(baworld_SectorMemory(world.get(), 100), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  // The next allocation succeeds again, and so does the world's memory.
  EXPECT_NE(baworld_SectorMemory(world.get(), 100), nullptr);
}

}  // namespace
