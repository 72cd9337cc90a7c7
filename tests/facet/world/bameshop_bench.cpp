// Building the mesh header of a 2,000-triangle, four-material model as triangle
// lists and as strips (each generator), beside copying its indices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "facet/bench_engine.h"
#include "facet/world/bageomet.h"
#include "facet/world/bameshop.h"

namespace {

struct WorldEngine {
  WorldEngine() {
    bench::benchBlock().system = bench::benchSystem;
    bench::benchBlock().zBufferFar = 1.0f;
    badevice_SetDriver(bench::benchDriver);
    static int window = 0;
    ok = badevice_EngineInit(nullptr, 0, 0x400000) &&
         badevice_EngineRegisterPlugin(0, PLUGIN_ID_MATERIALMODULE, bamateri_Open, bamateri_Close) >= 0 &&
         badevice_EngineRegisterPlugin(0, PLUGIN_ID_MESHMODULE, bamesh_Open, bamesh_Close) >= 0 &&
         badevice_EngineOpen(&window) && badevice_EngineStart();
    for (Material*& material : materials) material = ok ? bamateri_Create() : nullptr;
  }
  ~WorldEngine() {
    for (Material* material : materials) {
      if (material != nullptr) bamateri_Destroy(material);
    }
    badevice_EngineStop();
    badevice_EngineClose();
    badevice_EngineTerm();
    badevice_SetDriver(nullptr);
  }
  bool ok = false;
  Material* materials[4] = {};
};

struct Corner {
  uint16_t v[3];
  int material;
};

// A 40 x 25 grid of quads, two triangles each; a material per quarter of the rows.
std::vector<Corner> model() {
  std::vector<Corner> triangles;
  constexpr int kWide = 40;
  constexpr int kDeep = 25;
  const auto at = [](int x, int y) { return static_cast<uint16_t>(y * (kWide + 1) + x); };
  for (int y = 0; y < kDeep; ++y) {
    for (int x = 0; x < kWide; ++x) {
      const int material = (y * 4) / kDeep;
      triangles.push_back({{at(x, y), at(x + 1, y), at(x, y + 1)}, material});
      triangles.push_back({{at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}, material});
    }
  }
  return triangles;
}

MeshBuilder* fill(const std::vector<Corner>& triangles, Material* const* materials) {
  MeshBuilder* builder = bamesh_BuilderCreate(static_cast<uint32_t>(triangles.size()));
  for (const Corner& t : triangles) bamesh_BuilderAddTriangle(builder, materials[t.material], t.v[0], t.v[1], t.v[2]);
  return builder;
}

void BuildMeshHeader(benchmark::State& state, MeshStripCallBack generator) {
  WorldEngine engine;
  if (!engine.ok) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const std::vector<Corner> triangles = model();
  bameshop_SetStripCallBack(generator, nullptr);
  for (auto _ : state) {
    MeshHeader* header = bameshop_BuildMeshHeader(fill(triangles, engine.materials), generator != nullptr);
    benchmark::DoNotOptimize(header);
    bamesh_HeaderDestroy(header);
  }
  bameshop_SetStripCallBack(nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

// The floor: the same builder, its indices copied into an array of their own.
void CopyIndices(benchmark::State& state) {
  WorldEngine engine;
  const std::vector<Corner> triangles = model();
  for (auto _ : state) {
    MeshBuilder* builder = fill(triangles, engine.materials);
    auto* indices = static_cast<uint16_t*>(bamemory_Malloc(sizeof(uint16_t) * 3 * builder->numTriangles));
    for (uint32_t i = 0; i < builder->numTriangles; ++i) {
      std::memcpy(indices + 3 * i, builder->triangles[i].vertIndex, 3 * sizeof(uint16_t));
    }
    benchmark::DoNotOptimize(indices);
    bamemory_Free(indices);
    bamesh_BuilderDestroy(builder);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(triangles.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BuildMeshHeader, Lists2000Triangles, nullptr);
BENCHMARK_CAPTURE(BuildMeshHeader, Strips2000Triangles, bameshop_DefaultStripBuild);
BENCHMARK_CAPTURE(BuildMeshHeader, StripsLookAhead2000Triangles, bameshop_StripBuildLookAhead);
BENCHMARK_CAPTURE(BuildMeshHeader, StripsBestStart2000Triangles, bameshop_StripBuildBestStart);
BENCHMARK(CopyIndices)->Name("MeshCopyIndices2000Triangles");
