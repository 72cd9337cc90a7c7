// 100,000 triangles an iteration through immediate-mode 3D on the Direct3D 8 driver: the standard
// nodes (transform, cull and clip on the processor, then immediate-mode 2D) against the driver's
// own submit (the device transforms and clips), over the same grid on the same device.
#include <benchmark/benchmark.h>

#include <vector>

#include "facet/core/baim3d.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/bench_d3d8.h"

namespace {

// A grid of 40 x 25 quads: 2,000 triangles in 6,000 indices, within what immediate-mode 2D takes
// in one call (10,000) even after clipping adds some; 50 grids an iteration.
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kGrids = 50;

// The engine on the driver over a hidden 160 x 120 window, with a camera at (0, 0, -5).
struct Session {
  bench::D3D8Engine engine{160, 120};
  bool started = false;
  Raster* screen = nullptr;
  Raster* depth = nullptr;
  RenderCamera* camera = nullptr;
  Frame* frame = nullptr;

  Session() {
    started = engine.ok;
    if (!started) return;
    screen = baraster_Create(160, 120, 0, RASTER_CAMERA);
    depth = baraster_Create(160, 120, 0, RASTER_ZBUFFER);
    camera = bacamera_Create();
    frame = baframe_Create();
    if (screen == nullptr || depth == nullptr || camera == nullptr || frame == nullptr) {
      started = false;
      return;
    }
    camera->frameBuffer = screen;
    camera->zBuffer = depth;
    const V3d at = {0.0f, 0.0f, -5.0f};
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    batypehf_SetFrame(&camera->object, frame);
    bacamera_SetNearClipPlane(camera, 1.0f);
    bacamera_SetFarClipPlane(camera, 50.0f);
  }
  ~Session() {
    if (camera != nullptr) {
      batypehf_SetFrame(&camera->object, nullptr);
      bacamera_Destroy(camera);
    }
    if (frame != nullptr) baframe_Destroy(frame);
    if (depth != nullptr) baraster_Destroy(depth);
    if (screen != nullptr) baraster_Destroy(screen);
  }
};

// A grid wider than the view at its depth: the left and right columns are cut.
void makeGrid(std::vector<ObjSpace3DVertex>* vertices, std::vector<uint16_t>* indices) {
  for (int j = 0; j <= kRows; ++j) {
    for (int i = 0; i <= kColumns; ++i) {
      const float x = -7.0f + 14.0f * static_cast<float>(i) / kColumns;
      const float y = -3.0f + 6.0f * static_cast<float>(j) / kRows;
      const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2) << 16 | static_cast<uint32_t>(j * 2) << 8;
      vertices->push_back({{x, y, 0.5f * y}, {0.0f, 0.0f, -1.0f}, colour, 0.0f, 0.0f});
    }
  }
  const int row = kColumns + 1;
  for (int j = 0; j < kRows; ++j) {
    for (int i = 0; i < kColumns; ++i) {
      const auto a = static_cast<uint16_t>(j * row + i);
      for (int k : {0, row, 1, 1, row, row + 1}) indices->push_back(static_cast<uint16_t>(a + k));
    }
  }
}

void run(benchmark::State& state, bool standard) {
  Session session;
  if (!session.started) {
    state.SkipWithError("the engine did not start on the driver");
    return;
  }
  std::vector<ObjSpace3DVertex> vertices;
  std::vector<uint16_t> indices;
  makeGrid(&vertices, &indices);
  if (standard) {
    baim3d_SetTransformPipeline(baim3d_GetDefaultTransformPipeline());
    baim3d_SetRenderPipeline(baim3d_GetDefaultRenderPipeline(PRIMTYPE_TRILIST), PRIMTYPE_TRILIST);
  }
  for (auto _ : state) {
    if (bacamera_BeginUpdate(session.camera) == nullptr) {
      state.SkipWithError("the camera did not begin its update");
      break;
    }
    bool drawn = true;
    for (int grid = 0; grid < kGrids; ++grid) {
      drawn = drawn &&
              baim3d_Transform(vertices.data(), static_cast<uint32_t>(vertices.size()), nullptr, IM3D_ALLOPAQUE) &&
              baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices.data(), static_cast<int32_t>(indices.size()));
      baim3d_End();
    }
    if (!drawn) {
      state.SkipWithError("immediate-mode 3D refused the grid");
      break;
    }
    bacamera_EndUpdate(session.camera);
  }
  state.SetItemsProcessed(state.iterations() * kGrids * kColumns * kRows * 2);
  baim3d_SetTransformPipeline(nullptr);
  baim3d_SetRenderPipeline(nullptr, PRIMTYPE_TRILIST);
}

void BM_Im3D100000TrianglesStandardNodes(benchmark::State& state) { run(state, true); }
void BM_Im3D100000TrianglesD3D8Submit(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Im3D100000TrianglesStandardNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Im3D100000TrianglesD3D8Submit)->Unit(benchmark::kMillisecond);

}  // namespace
