// The rain's instancing: 20,000 camera-facing quads written into the device's dynamic vertex
// buffer by the tank's instancers, beside copying the same vertex bytes into the same kind of
// buffer with memcpy, on the stand-in device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "facet/bench_d3d8.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpptank.h"
#include "platform/d3d8.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Twenty thousand particles make 80,000 vertices at four per quad, and both benchmarks report the
// 20,000 quads as their items.
constexpr int32_t kQuads = 20000;

// The engine on the stand-in device with the tank plugin, a camera inside its update and a rain
// tank of kQuads drops.
struct Rain {
  // The engine counts as started only if both the model writer and the tank plugin attach, and the
  // constructor checks engine.ok before anything else.
  bench::D3D8Engine engine{64, 48, [] { return ModelwriterAttach() && rpptank_PluginAttach() != 0; }};
  RenderCamera* camera = nullptr;
  Raster* screen = nullptr;
  Raster* depth = nullptr;
  Atomic* tank = nullptr;
  // Set only once every step of the constructor has succeeded and the camera update has begun;
  // each benchmark skips otherwise.
  bool ok = false;
  Rain() {
    if (!engine.ok) return;
    camera = bacamera_Create();
    Frame* frame = baframe_Create();
    if (camera == nullptr || frame == nullptr) return;
    batypehf_SetFrame(&camera->object, frame);
    screen = baraster_Create(64, 48, 0, RASTER_CAMERA);
    depth = baraster_Create(64, 48, 0, RASTER_ZBUFFER);
    if (screen == nullptr || depth == nullptr) return;
    camera->frameBuffer = screen;
    camera->zBuffer = depth;
    tank = rpptank_AtomicCreate(kQuads, PTANK_POSITION | PTANK_C2DROTATE, 0);
    if (tank == nullptr) return;
    PTankAtomicData* data = rpptank_AtomicGetTankData(tank);
    data->publicData.cSize = {0.03f, 0.45f};
    data->publicData.cRotate = 1.37f;
    // All particles are active, so each instancing pass writes every one of the kQuads quads.
    data->actPCount = kQuads;
    PTankLockStruct lock{};
    // Positions go in through a write lock, and each V3d lands at its index times lock.stride, so
    // the loop makes no assumption that positions are packed.
    if (!rpptank_AtomicLock(tank, &lock, PTANK_POSITION, PTANK_LOCKWRITE)) return;
    for (int32_t i = 0; i < kQuads; ++i) {
      // Coordinates cycle with periods 97, 89 and 83, so particle 100 sits at (0.3, 1.1, 17).
      const V3d p = {static_cast<float>(i % 97) * 0.1f, static_cast<float>(i % 89) * 0.1f, static_cast<float>(i % 83)};
      std::memcpy(lock.data + i * lock.stride, &p, sizeof p);
    }
    rpptank_AtomicUnlock(tank);
    // The update stays open for the whole benchmark and is closed by the destructor.
    ok = bacamera_BeginUpdate(camera) != nullptr;
  }
  // Teardown runs in reverse order: end the update, destroy the tank, detach and destroy the
  // frame, clear the camera's raster pointers and destroy it, and destroy the two rasters last.
  ~Rain() {
    if (camera != nullptr) bacamera_EndUpdate(camera);
    if (tank != nullptr) rpptank_AtomicDestroy(tank);
    if (camera != nullptr) {
      Frame* frame = camera->object.frame;
      batypehf_SetFrame(&camera->object, nullptr);
      if (frame != nullptr) baframe_Destroy(frame);
      camera->frameBuffer = nullptr;
      camera->zBuffer = nullptr;
      bacamera_Destroy(camera);
    }
    if (depth != nullptr) baraster_Destroy(depth);
    if (screen != nullptr) baraster_Destroy(screen);
  }
};

void BM_RainInstance20000Quads(benchmark::State& state) {
  Rain rain;
  if (!rain.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  PTankAtomicData* data = rpptank_AtomicGetTankData(rain.tank);
  for (auto _ : state) {
    // The positions changed, as the game's rain rewrites them every frame.
    if (!ptankd3d8_Instance(rain.tank, &data->publicData, kQuads, PTANK_POSITION)) {
      state.SkipWithError("instancing failed");
      return;
    }
    // Keeps the base vertex the instancer chose observable, so the call is not dropped from the
    // loop.
    benchmark::DoNotOptimize(data->d3d8.baseVertex);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_RainInstance20000Quads)->Unit(benchmark::kMicrosecond);

void BM_RainMemcpy20000Quads(benchmark::State& state) {
  Rain rain;
  if (!rain.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  // Twelve bytes per vertex, one position of three floats, the same stride a position-only tank's
  // vertices have.
  constexpr UINT stride = 12;
  // 80,000 vertices of 12 bytes each: 960,000 bytes copied per iteration.
  std::vector<uint8_t> vertices(static_cast<size_t>(kQuads) * 4 * stride);
  // A repeating non-zero byte pattern, so each copy moves varied data.
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    void* bytes = nullptr;
    UINT base = 0;
    // Each iteration locks room for all 80,000 vertices before copying, and a failed lock ends the
    // benchmark with an error.
    if (!d3d8device_DynamicVertexBufferLock(stride, kQuads * 4, &buffer, &bytes, &base)) {
      state.SkipWithError("lock failed");
      return;
    }
    std::memcpy(bytes, vertices.data(), vertices.size());
    d3d8device_DynamicVertexBufferUnlock(buffer);
    benchmark::DoNotOptimize(base);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_RainMemcpy20000Quads)->Unit(benchmark::kMicrosecond);

}  // namespace
