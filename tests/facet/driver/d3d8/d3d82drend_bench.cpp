// 10,000 immediate-mode 2D triangles a frame, one call each: through the engine (camera update,
// baimmedi_RenderTriangle, show) and through the stand-in directly (the same device, shader and
// stream set once, a dynamic vertex buffer appended without stalling, one DrawPrimitive a
// triangle, Present).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/bench_d3d8.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "platform/d3d8.h"

namespace {

constexpr int kTriangles = 10000;
constexpr int kSize = 256;
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The engine started on a hidden window, with a camera on its back buffer, for one benchmark
// (each stops it again, so that the next can start its own).
struct Engine {
  bench::D3D8Engine engine{kSize, kSize};
  Raster* screen = nullptr;
  RenderCamera* camera = nullptr;
  std::vector<ScrSpace2DVertex> triangles;  // three vertices each
  bool ok = false;

  Engine() {
    if (!engine.ok) return;
    screen = baraster_Create(kSize, kSize, 0, RASTER_CAMERA);
    camera = bacamera_Create();
    if (screen == nullptr || camera == nullptr) return;
    camera->frameBuffer = screen;
    // Small triangles over the whole target, so that the calls, not the filling, cost the time;
    // counter-clockwise on the screen, the faces the engine's default culling keeps.
    triangles.reserve(3 * kTriangles);
    for (int i = 0; i < kTriangles; ++i) {
      const float x = static_cast<float>((i * 37) % (kSize - 8));
      const float y = static_cast<float>((i * 91) % (kSize - 8));
      const auto colour = static_cast<uint32_t>(0xFF000000u | (i * 2654435761u >> 8));
      triangles.push_back({x, y, 0.5f, 1.0f, colour, 0.0f, 0.0f});
      triangles.push_back({x + 2.0f, y + 7.0f, 0.5f, 1.0f, colour, 0.0f, 1.0f});
      triangles.push_back({x + 6.0f, y + 1.0f, 0.5f, 1.0f, colour, 1.0f, 0.0f});
    }
    ok = true;
  }
  ~Engine() {
    if (camera != nullptr) {
      camera->frameBuffer = nullptr;
      bacamera_Destroy(camera);
    }
    if (screen != nullptr) baraster_Destroy(screen);
  }
};

void BM_Im2DTrianglesThroughTheEngine(benchmark::State& state) {
  Engine e;
  if (!e.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const uint8_t clear[4] = {24, 48, 96, 255};
  for (auto _ : state) {
    bacamera_Clear(e.camera, const_cast<uint8_t*>(clear), 1);
    if (bacamera_BeginUpdate(e.camera) == nullptr) {
      state.SkipWithError("no camera update");
      return;
    }
    ScrSpace2DVertex* v = e.triangles.data();
    int drawn = 0;
    for (int i = 0; i < kTriangles; ++i) drawn += baimmedi_RenderTriangle(v + 3 * i, 3, 0, 1, 2) != 0;
    bacamera_EndUpdate(e.camera);
    if (drawn != kTriangles) {
      state.SkipWithError("a triangle was refused");
      return;
    }
    bacamera_ShowRaster(e.camera, &e.engine.window, 0);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_Im2DTrianglesThroughTheEngine)->Unit(benchmark::kMillisecond);

void BM_Im2DTrianglesThroughTheStandIn(benchmark::State& state) {
  Engine e;
  if (!e.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  // The engine's device, driven directly; its state cache is told to forget what it knew.
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  constexpr UINT kVertices = 0x40000 / sizeof(ScrSpace2DVertex);
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (device->CreateVertexBuffer(kVertices * sizeof(ScrSpace2DVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                 D3DPOOL_DEFAULT, &buffer) != D3D_OK) {
    state.SkipWithError("no vertex buffer");
    return;
  }
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CLIPPING, FALSE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(kFvf);
  device->SetStreamSource(0, buffer, sizeof(ScrSpace2DVertex));
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF183060, 1.0f, 0);
    device->BeginScene();
    UINT next = 0;
    int drawn = 0;
    for (int i = 0; i < kTriangles; ++i) {
      DWORD flags = D3DLOCK_NOOVERWRITE;
      if (next + 3 > kVertices) {
        next = 0;
        flags = D3DLOCK_DISCARD;
      }
      BYTE* data = nullptr;
      if (buffer->Lock(next * sizeof(ScrSpace2DVertex), 3 * sizeof(ScrSpace2DVertex), &data, flags) != D3D_OK) break;
      std::memcpy(data, &e.triangles[3 * i], 3 * sizeof(ScrSpace2DVertex));
      buffer->Unlock();
      drawn += device->DrawPrimitive(D3DPT_TRIANGLELIST, next, 1) == D3D_OK;
      next += 3;
    }
    device->EndScene();
    if (drawn != kTriangles) {
      state.SkipWithError("a triangle was refused");
      break;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
  device->SetStreamSource(0, nullptr, 0);
  buffer->Release();
  d3d8device_GetDeviceAndResetCache();
}
BENCHMARK(BM_Im2DTrianglesThroughTheStandIn)->Unit(benchmark::kMillisecond);

}  // namespace
