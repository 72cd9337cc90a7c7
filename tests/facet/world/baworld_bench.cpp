/*
 * Times three world operations over a 128 by 128 grid world built by the model writer: the camera
 * sync that collects visible sectors, a brute-force test of every sector's box against the same
 * camera's frustum planes for comparison, and re-tying a thousand moving atomics on each frame
 * sync. Each benchmark builds its world and objects inside a fresh ModelwriterEngine, runs the
 * measured loop, reports a counter, then removes and destroys its objects before the world.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// The grid recursion halves each range, so 128 cells per axis split evenly down to single cells in
// 7 halvings per axis, 14 planes deep in all.
constexpr int32_t GRID = 128;  // 128 x 128 = 16,384 sectors
constexpr float CELL = 10.0f;

// Cells [x0, x1) x [z0, z1) of the grid, halved alternately across x and z.
Sector* grid(int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
  // A single cell becomes a leaf: cell x0 = 3 spans x from 30 to 40, and every cell spans y from
  // -5 to 5.
  if (x1 - x0 == 1 && z1 - z0 == 1) {
    const BoundingBox tight = {{x1 * CELL, 5, z1 * CELL}, {x0 * CELL, -5, z0 * CELL}};
    return reinterpret_cast<Sector*>(ModelwriterSector(tight, 0, 0, 0, 0));
  }
  // The split is across x while the x range is at least as wide as z, so from 128 by 128 it goes
  // x, then z on each 64 by 128 half, and so on alternately.
  if (x1 - x0 >= z1 - z0) {
    const int32_t mid = (x0 + x1) / 2;
    // The last two arguments give the left child's reach and the right child's start, both at the
    // plane itself, so neighbouring cells meet with neither overlap nor gap.
    return ModelwriterPlane(0, mid * CELL, grid(x0, mid, z0, z1), grid(mid, x1, z0, z1), mid * CELL, mid * CELL);
  }
  const int32_t mid = (z0 + z1) / 2;
  // The same split across z, plane type 2, when the z range is the wider.
  return ModelwriterPlane(2, mid * CELL, grid(x0, x1, z0, mid), grid(x0, x1, mid, z1), mid * CELL, mid * CELL);
}

World* lake() {
  // The world's bounds cover the whole grid, 0 to 1280 in x and z and -5 to 5 in y.
  const BoundingBox bounds = {{GRID * CELL, 5, GRID * CELL}, {0, -5, 0}};
  return ModelwriterWorld(grid(0, GRID, 0, GRID), bounds, 0, 0, 0);
}

// A camera over the lake's middle looking along +z, a quarter of the lake ahead of it.
RenderCamera* camera(World* world) {
  RenderCamera* camera = bacamera_Create();
  Frame* frame = baframe_Create();
  // The camera stands at (640, 0, 320), and its far clip of 640 ends its view short of the lake's
  // far edge at z = 1280.
  const V3d at = {GRID * CELL / 2, 0, GRID * CELL / 4};
  baframe_Translate(frame, &at, COMBINE_REPLACE);
  batypehf_SetFrame(&camera->object, frame);
  const V2d window = {0.5f, 0.5f};
  bacamera_SetViewWindow(camera, &window);
  bacamera_SetFarClipPlane(camera, GRID * CELL / 2);
  baworobj_AddCamera(world, camera);
  // The dirty frame is synced so the camera's position is in place before the first timed sync.
  basync_SyncDirtyFrames();
  return camera;
}

void release(World* world, RenderCamera* camera) {
  baworobj_RemoveCamera(world, camera);
  // The frame is read before the camera is destroyed, since it is reached only through the camera.
  Frame* frame = camera->object.frame;
  bacamera_Destroy(camera);
  baframe_Destroy(frame);
  baworld_Destroy(world);
}

void BM_CollectVisibleSectors(benchmark::State& state) {
  ModelwriterEngine engine;
  World* world = lake();
  RenderCamera* cam = camera(world);
  for (auto _ : state) {
    // Each iteration reruns the camera sync that collects the visible sectors; the count is kept
    // alive through DoNotOptimize and reported once after the loop.
    baworobj_CameraSync(cam);
    benchmark::DoNotOptimize(baworobj_CameraExt(cam)->numVisible);
  }
  state.counters["visible"] = baworobj_CameraExt(cam)->numVisible;
  release(world, cam);
}
BENCHMARK(BM_CollectVisibleSectors);

// Carries the camera into the sector walk and counts the sectors whose box lies inside every
// plane.
struct BoxTest {
  const RenderCamera* camera;
  int32_t inside;
};

// Every sector's cell against the six planes, as the collection tests the sectors it reaches.
WorldSector* testBox(WorldSector* sector, void* data) {
  auto* test = static_cast<BoxTest*>(data);
  const BoundingBox& box = sector->boundingBox;
  for (const FrustumPlane& plane : test->camera->frustumPlanes) {
    // For each plane the box corner picked by its closest flags is tested; a positive signed
    // distance from that corner counts the sector as outside, and the sector is left uncounted.
    const V3d in = {plane.closestX ? box.inf.x : box.sup.x, plane.closestY ? box.inf.y : box.sup.y,
                    plane.closestZ ? box.inf.z : box.sup.z};
    if (plane.normal.x * in.x + plane.normal.y * in.y + plane.normal.z * in.z - plane.distance > 0.0f) return sector;
  }
  ++test->inside;
  // Returning the sector keeps the walk going; returning null would stop it.
  return sector;
}

// Visits all 16,384 sectors with no tree pruning, as a baseline for the collection benchmark
// above.
void BM_TestEverySectorBox(benchmark::State& state) {
  ModelwriterEngine engine;
  World* world = lake();
  RenderCamera* cam = camera(world);
  BoxTest test = {cam, 0};
  for (auto _ : state) {
    test.inside = 0;
    baworld_ForAllSectors(world, testBox, &test);
    benchmark::DoNotOptimize(test.inside);
  }
  state.counters["visible"] = test.inside;
  release(world, cam);
}
BENCHMARK(BM_TestEverySectorBox);

// 1,000 atomics of radius 3 spread over the lake, each on its own frame, all moved every frame.
void BM_ReTieMovingAtomics(benchmark::State& state) {
  ModelwriterEngine engine;
  World* world = lake();
  Geometry* geometry = bageomet_CreateEmpty(3.0f);
  std::vector<Atomic*> atomics;
  for (int32_t i = 0; i < 1000; ++i) {
    Atomic* atomic = baclump_CreateAtomic();
    baclump_SetAtomicGeometry(atomic, geometry, 0);
    Frame* frame = baframe_Create();
    // The two multipliers scatter the 1,000 atomics across cells; the +4 puts each centre 4 into
    // its cell, so a radius of 3 spans 1 to 7 and stays inside it.
    const V3d at = {static_cast<float>((i * 37) % GRID) * CELL + 4, 0, static_cast<float>((i * 91) % GRID) * CELL + 4};
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    baclump_SetAtomicFrame(atomic, frame);
    baworobj_AddAtomic(world, atomic);
    atomics.push_back(atomic);
  }
  bageomet_Destroy(geometry);
  basync_SyncDirtyFrames();
  float step = 1.5f;
  for (auto _ : state) {
    // The step flips sign each iteration: the first move takes the centre to 2.5, so the sphere
    // spans -0.5 to 5.5 and crosses the cell's low edges, and the next move takes it back to 4, so
    // every frame changes the ties.
    step = -step;
    const V3d move = {step, 0, step};
    for (Atomic* atomic : atomics) baframe_Translate(atomic->object.frame, &move, COMBINE_POSTCONCAT);
    basync_SyncDirtyFrames();
  }
  // Each iteration moves and re-ties all 1,000 atomics.
  state.SetItemsProcessed(state.iterations() * 1000);
  // Each atomic leaves the world before it is destroyed, and its frame is read first and destroyed
  // last.
  for (Atomic* atomic : atomics) {
    Frame* frame = atomic->object.frame;
    baworobj_RemoveAtomic(world, atomic);
    baclump_DestroyAtomic(atomic);
    baframe_Destroy(frame);
  }
  baworld_Destroy(world);
}
BENCHMARK(BM_ReTieMovingAtomics);

}  // namespace
