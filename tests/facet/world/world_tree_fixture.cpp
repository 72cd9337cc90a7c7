/*
 * Worlds built by hand for tests. Atomic and plane sectors come from the modelwriter toolkit and
 * are assembled into a world. The atomic sectors visited by world, atomic, light and frustum walks
 * are gathered into vectors through one shared callback. Cameras, atomics and lights are each made
 * on a fresh frame of their own, and each has a destroy function that frees that frame after the
 * object. WorldsTest hooks the driver's front-to-back render hint into the global
 * renderOrderHints, which is cleared before each engine open.
 */
#include "facet/world/world_tree_fixture.h"

#include <cmath>
#include <cstring>

#include "facet/core/baframe.h"
#include "facet/core/bamemory.h"
#include "tools/modelwriter/modelwriter.h"

// Shared across tests; cleared in WorldsTest::beforeOpen and filled only by recordHint.
std::vector<int32_t> renderOrderHints;

namespace {

// Records only the front-to-back flag and ignores the other two arguments.
int32_t recordHint(void*, void*, int32_t frontToBack) {
  renderOrderHints.push_back(frontToBack);
  return 1;
}

}  // namespace

void WorldsTest::beforeOpen() {
  ClumpTest::beforeOpen();
  renderOrderHints.clear();
  // Runs after ClumpTest's setup and replaces the driver's standard for this hint with the
  // recorder.
  driver.standards[STD_HINTRENDERFRONT2BACK] = recordHint;
}

// The arguments arrive as (inf, sup) but are placed into the box as {sup, inf}.
BoundingBox box(V3d inf, V3d sup) { return {sup, inf}; }

WorldSector* newSector(const BoundingBox& tight, uint16_t numTriangles, uint16_t material) {
  // The vertex count is numTriangles + 2, so 3 triangles get 5 vertices and 0 triangles get 0
  // vertices.
  WorldSector* sector =
      ModelwriterSector(tight, numTriangles > 0 ? static_cast<uint16_t>(numTriangles + 2) : 0, numTriangles, 0, 0);
  for (uint16_t t = 0; t < numTriangles; ++t) sector->triangles[t].materialIndex = material;
  return sector;
}

// Lets an atomic sector be passed where a plane takes a Sector pointer.
Sector* asSector(WorldSector* sector) { return reinterpret_cast<Sector*>(sector); }

Sector* newPlane(int32_t axis, float value, Sector* left, Sector* right, float leftValue, float rightValue) {
  return ModelwriterPlane(axis, value, left, right, leftValue, rightValue);
}

Sector* newPlane(int32_t axis, float value, WorldSector* left, Sector* right, float leftValue, float rightValue) {
  return newPlane(axis, value, asSector(left), right, leftValue, rightValue);
}

World* worldOf(Sector* root, const BoundingBox& bounds, uint32_t flags, int32_t numMaterials) {
  return ModelwriterWorld(root, bounds, flags, 0, numMaterials);
}

World* quadrantWorld() {
  const float lo = -10, hi = 10;
  // Axis 2 splits each half at z = 0, and the root plane below splits at x = 0. This nesting gives
  // the walk order listed in the header.
  Sector* low = newPlane(2, 0, newSector(box({lo, lo, lo}, {0, hi, 0})), asSector(newSector(box({lo, lo, 0}, {0, hi, hi}))), 0, 0);
  Sector* high = newPlane(2, 0, newSector(box({0, lo, lo}, {hi, hi, 0})), asSector(newSector(box({0, lo, 0}, {hi, hi, hi}))), 0, 0);
  return worldOf(newPlane(0, 0, low, high, 0, 0), box({lo, lo, lo}, {hi, hi, hi}));
}

World* rowWorld() {
  const float lo = -10, hi = 10;
  // The right child is itself a plane at x = 2, so the root at x = -2 has one atomic sector on its
  // left and two under its right.
  Sector* right = newPlane(0, 2, newSector(box({-2, lo, lo}, {2, hi, hi})), asSector(newSector(box({2, lo, lo}, {hi, hi, hi}))), 2, 2);
  return worldOf(newPlane(0, -2, newSector(box({lo, lo, lo}, {-2, hi, hi})), right, -2, -2), box({lo, lo, lo}, {hi, hi, hi}));
}

namespace {

// Appends each visited sector to the vector passed through data and returns the sector unchanged.
WorldSector* collect(WorldSector* sector, void* data) {
  static_cast<std::vector<WorldSector*>*>(data)->push_back(sector);
  return sector;
}

V3d crossProduct(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace

std::vector<WorldSector*> sectorsOf(World* world) {
  std::vector<WorldSector*> out;
  baworld_ForAllSectors(world, collect, &out);
  return out;
}

std::vector<WorldSector*> tiedSectors(Atomic* atomic) {
  std::vector<WorldSector*> out;
  baworobj_ForAllAtomicSectors(atomic, collect, &out);
  return out;
}

std::vector<WorldSector*> tiedSectors(Light* light) {
  std::vector<WorldSector*> out;
  baworobj_ForAllLightSectors(light, collect, &out);
  return out;
}

std::vector<WorldSector*> visibleSectors(RenderCamera* camera) {
  std::vector<WorldSector*> out;
  baworobj_ForAllSectorsInFrustum(camera, collect, &out);
  return out;
}

RenderCamera* cameraAt(V3d position, V3d at, float window, float farPlane) {
  RenderCamera* camera = bacamera_Create();
  Frame* frame = baframe_Create();
  // up switches to z when `at` is nearly vertical, so the cross products do not collapse. For at =
  // (0,0,1): right = up x at = (1,0,0), then up = at x right = (0,1,0).
  const V3d up = std::abs(at.y) > 0.9f ? V3d{0, 0, 1} : V3d{0, 1, 0};
  // Zero-initialising clears every matrix field that is not set below.
  Matrix m = {};
  m.right = crossProduct(up, at);
  m.up = crossProduct(at, m.right);
  m.at = at;
  m.pos = position;
  baframe_Transform(frame, &m, COMBINE_REPLACE);
  batypehf_SetFrame(&camera->object, frame);
  const V2d view = {window, window};
  bacamera_SetViewWindow(camera, &view);
  bacamera_SetFarClipPlane(camera, farPlane);
  return camera;
}

namespace {

Frame* frameAt(V3d position) {
  Frame* frame = baframe_Create();
  baframe_Translate(frame, &position, COMBINE_REPLACE);
  return frame;
}

// Destroys an object and then the frame it was on.
template <typename T, typename Destroy>
void destroyWithFrame(T* object, Destroy destroy) {
  // The frame pointer is read and owned before the object is destroyed, and the owner frees the
  // frame only when this scope ends, after destroy.
  auto frame = owned(object->object.frame);
  destroy(object);
}

}  // namespace

void destroyCamera(RenderCamera* camera) { destroyWithFrame(camera, bacamera_Destroy); }

Atomic* atomicAt(V3d centre, float radius) {
  // The radius sits on a sphere at the origin; the frame then moves the atomic to `centre`.
  auto geometry = owned(sphereGeometry({{0, 0, 0}, radius}));
  Atomic* atomic = atomicOn(nullptr, frameAt(centre), geometry.get());
  // Drops this function's hold on the geometry after atomicOn has used it, before returning.
  geometry.reset();
  return atomic;
}

void destroyAtomic(Atomic* atomic) { destroyWithFrame(atomic, baclump_DestroyAtomic); }

Light* lightOf(uint8_t type, V3d at, float radius) {
  Light* light = balight_Create(type);
  balight_SetFrame(light, frameAt(at));
  balight_SetRadius(light, radius);
  return light;
}

void destroyLight(Light* light) { destroyWithFrame(light, balight_Destroy); }
