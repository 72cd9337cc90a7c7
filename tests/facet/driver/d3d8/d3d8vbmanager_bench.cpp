// 10,000 slot requests and as many releases of mixed sizes over four vertex formats through
// the vertex-buffer manager, on the stand-in device: requests and releases interleave (a slot
// lives for a while, then goes back out of order), so the free lists fragment and merge.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "facet/bench_d3d8.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "platform/d3d8.h"

namespace {

constexpr int kSlots = 10000;
constexpr int kLive = 64;  // slots held at once
constexpr DWORD kFormats[4] = {D3DFVF_XYZ, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                               D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};

struct BufferSession {
  bench::D3D8Engine engine{64, 48};
  bool ok = engine.ok && D3D8VertexBufferManager_Open();
  ~BufferSession() { D3D8VertexBufferManager_Close(); }
};

struct Slot {
  DWORD format;
  UINT size;
  IDirect3DVertexBuffer8* buffer;
  UINT base;
};

void BM_VertexBufferManagerSlots(benchmark::State& state) {
  BufferSession session;
  if (!session.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  // Sizes of 1 to 300 vertices and the order of releases from a fixed generator.
  std::vector<Slot> requests(kSlots);
  std::vector<int> releaseAt(kSlots);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < kSlots; ++i) {
    const DWORD format = kFormats[i % 4];
    requests[i] = {format, (1 + (next() >> 8) % 300) * D3D8VertexBufferManager_VertexSize(format), nullptr, 0};
    releaseAt[i] = static_cast<int>((next() >> 8) % kLive);
  }
  std::vector<Slot> live;
  live.reserve(kLive);
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) {
      Slot slot = requests[i];
      if (!D3D8VertexBufferManager_Create(slot.format, slot.size, &slot.buffer, &slot.base)) {
        state.SkipWithError("a request failed");
        return;
      }
      if (live.size() == kLive) {
        const size_t out = static_cast<size_t>(releaseAt[i]);
        const Slot& gone = live[out];
        D3D8VertexBufferManager_Destroy(gone.format, gone.size, gone.buffer, gone.base);
        live[out] = live.back();
        live.pop_back();
      }
      live.push_back(slot);
    }
    for (const Slot& slot : live) D3D8VertexBufferManager_Destroy(slot.format, slot.size, slot.buffer, slot.base);
    live.clear();
  }
  state.SetItemsProcessed(state.iterations() * kSlots * 2);
}
BENCHMARK(BM_VertexBufferManagerSlots)->Unit(benchmark::kMicrosecond);

}  // namespace
