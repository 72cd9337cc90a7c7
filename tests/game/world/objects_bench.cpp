// A frame of 5,000 simulation objects (half in view, at heights around the water) through
// Object::Render (classification, frustum test, queueing on the draw lists), both lists sorted and
// drawn through the objects' draw callback (their shapes are empty, so the callback counts), beside
// the same objects' frustum tests alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "facet/core/bacamera.h"
#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/object.h"
#include "game/world/shape.h"
#include "game/world/smallscene.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"

namespace {

constexpr int kObjects = 5000;

// Its screen size matches the 320 x 240 window made in ObjectScene, and it answers as windowed.
class ObjectsBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 320;
    size[1] = 240;
  }
  bool IsFullscreen() override { return false; }
};

class BenchFacet : public Facet {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 320;
    size[1] = 240;
  }
};

struct ObjectScene {
  ObjectsBenchApplication app;
  BenchFacet facet;
  Camera* camera = nullptr;
  std::vector<std::unique_ptr<Object>> objects;
  bool ready = false;

  // Any early return leaves ready false, and both benchmarks then skip. The scene itself is not
  // kept in a member; its camera is reached through CurrentScene.
  ObjectScene() {
    TBStartUp();
    TheApplication = &app;
    TBShowCommand = SW_HIDE;
    app.mainWindow = TBTheSysWindow->CreateParent("Object frames", nullptr, WS_POPUP, 0, 0, 320, 240);
    if (app.mainWindow == nullptr || !facet.Start()) return;
    new SmallScene;
    camera = CurrentScene->camera;
    if (camera == nullptr || camera->camera == nullptr) return;
    camera->position = {0.0f, 2.0f, 0.0f};
    camera->rotation = {0.0f, 0.0f, 0.0f};
    camera->WriteFrame();
    // One update pass is run on the positioned camera before any object exists. A failed
    // BeginUpdate leaves the scene unready.
    if (!camera->BeginUpdate()) return;
    camera->EndUpdate();
    // The draw lists are started before any object queues onto them in Render.
    DrawList::Start();
    uint32_t seed = 12345;
    // Each call advances the seed by a multiply-add that wraps modulo 2^32. The top 24 bits (seed
    // >> 8) divided by 2^24 give a fraction in [0, 1), so the result lies in [lo, hi). The fixed
    // seed makes the same 5,000 objects on every run.
    const auto next = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<Object>();
      // Even ones ahead of the camera, odd ones behind it.
      const float z = (i % 2 == 0) ? next(5.0f, 90.0f) : next(-90.0f, -5.0f);
      // The x spread grows with distance as ±0.3 z. For a negative z, lo is greater than hi, but
      // lo + (hi - lo) * f still falls between them. For example, z = -50 gives lo 15 and hi -15.
      // Heights from -4 to 4 straddle the camera's 2.
      object->shape->position = {next(-z * 0.3f, z * 0.3f), next(-4.0f, 4.0f), z};
      object->shape->radius = next(0.2f, 1.5f);
      object->flags |= OBJECT_MOVING;
      objects.push_back(std::move(object));
    }
    ready = true;
  }
};

// This is a function-local static, so it is built on the first benchmark's first call and shared
// by both benchmarks.
ObjectScene& TheObjectScene() {
  static ObjectScene scene;
  return scene;
}

void ObjectsRenderSortDraw(benchmark::State& state) {
  ObjectScene& scene = TheObjectScene();
  if (!scene.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  int64_t drawn = 0;
  for (auto _ : state) {
    // All three lists are emptied each frame so that the queues hold one frame's objects and do
    // not grow across iterations.
    FrameObjects.Clear();
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
    for (auto& object : scene.objects) {
      // The dirty flag is set again on every object before every Render, so each iteration starts
      // each object from the same flags.
      object->flags |= OBJECT_DIRTY;
      object->Render(scene.camera);
    }
    DrawList::Sort(BelowSurfaceDrawList);
    DrawList::Sort(AboveSurfaceDrawList);
    // The below-surface list is drawn with the through-surface pass added. Each Draw returns a
    // count, which is summed over all frames.
    drawn += DrawList::Draw(BelowSurfaceDrawList, scene.camera, DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_THROUGH_SURFACE);
    drawn += DrawList::Draw(AboveSurfaceDrawList, scene.camera, DRAWPASS_CAMERA_ABOVE_WATER);
  }
  // This is read after the last iteration. Because the list is cleared each frame, it is one
  // frame's queue and not a total.
  state.counters["queued"] = static_cast<double>(FrameObjects.count);
  state.counters["drawn/frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(ObjectsRenderSortDraw)->Unit(benchmark::kMicrosecond);

// This uses the same spheres Render would test (centre and radius from the object), but with no
// classification, queueing or drawing.
void ObjectsFrustumTestsAlone(benchmark::State& state) {
  ObjectScene& scene = TheObjectScene();
  if (!scene.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  int64_t inside = 0;
  for (auto _ : state) {
    for (auto& object : scene.objects) {
      Point3F c;
      object->GetCenter(&c);
      const Sphere sphere{{c.x, c.y, c.z}, object->GetRadius()};
      // Any result other than outside counts, so spheres that cut the frustum's edge count as
      // inside. The bool adds 0 or 1.
      inside += bacamera_FrustumTestSphere(scene.camera->camera, &sphere) != FRUSTUM_OUTSIDE;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside/frame"] = static_cast<double>(inside) / static_cast<double>(state.iterations());
}
BENCHMARK(ObjectsFrustumTestsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
