// Fuzz target over the geometry chunk reader: any bytes given as a memory
// stream are read as a geometry chunk (its struct, material list, materials and
// mesh sub-chunk). A geometry that reads must write back to bytes that read and
// write again to the same bytes (after at most one more round, see below), and
// its mesh header must rebuild as lists and strips. Seeds: geometries our writer
// makes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"
#include "facet/world/geometry_read.h"
#include "fuzz_seeds.h"

namespace {

DeviceBlock block;
int32_t answer(DeviceBlock*, int32_t request, void* out, void*, int32_t) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  return request <= DEVICE_REGISTER || request == DEVICE_STANDARDS ? 1 : 0;
}
DeviceBlock* driver() { return &block; }

std::vector<uint8_t> chunkOf(const Geometry* geometry) {
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out == nullptr || bageomet_StreamWrite(geometry, out) == nullptr) std::abort();
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

// What the bytes read write; aborts when they do not read.
std::vector<uint8_t> rewritten(const std::vector<uint8_t>& bytes) {
  Geometry* geometry = readGeometryBytes(bytes.data(), bytes.size());
  if (geometry == nullptr) std::abort();
  std::vector<uint8_t> out = chunkOf(geometry);
  bageomet_Destroy(geometry);
  return out;
}

// A small mesh of two materials (one with alpha) and a triangle without one.
Geometry* seedGeometry(uint32_t format, int32_t morphTargets) {
  Geometry* geometry = bageomet_Create(6, 4, format);
  Material* a = bamateri_Create();
  Material* b = bamateri_Create();
  b->color = {200, 100, 50, 128};
  b->surfaceProps = {0.5f, 0.25f, 0.125f};
  const uint16_t corners[4][3] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 4}, {4, 5, 3}};
  for (int32_t t = 0; t < 4; ++t) {
    bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], corners[t][0], corners[t][1], corners[t][2]);
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t], t == 3 ? nullptr : (t == 1 ? b : a));
  }
  bamateri_Destroy(a);
  bamateri_Destroy(b);
  bageomet_AddMorphTargets(geometry, morphTargets - 1);
  for (int32_t m = 0; m < geometry->numMorphTargets; ++m) {
    MorphTarget* target = bageomet_GetMorphTarget(geometry, m);
    for (int32_t v = 0; v < 6; ++v) {
      target->verts[v] = {static_cast<float>(v % 3), static_cast<float>(v / 3 + m), 0.5f};
      if (target->normals != nullptr) target->normals[v] = {0, 0, 1};
    }
    bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  }
  bageomet_Unlock(geometry);
  return geometry;
}

void writeSeeds(const std::string& folder) {
  const struct {
    const char* name;
    uint32_t format;
    int32_t targets;
    bool twice;  // the list holds its first material a second time, and no mesh is written
  } seeds[] = {{"lists", GEOMETRY_PRELIT | GEOMETRY_TEXTURED, 1, false},
               {"strips", GEOMETRY_TRISTRIP | GEOMETRY_NORMALS | GEOMETRY_TEXTURED2, 2, false},
               {"twice", GEOMETRY_PRELIT, 1, true}};
  for (const auto& seed : seeds) {
    Geometry* geometry = seedGeometry(seed.format, seed.targets);
    if (seed.twice) {
      // The reader builds the mesh from the triangles: its mesh without a material writes as entry 0.
      bamatlst_AppendMaterial(&geometry->matList, bamatlst_GetMaterial(&geometry->matList, 0));
      bamesh_HeaderDestroy(geometry->mesh);
      geometry->mesh = nullptr;
    }
    FuzzWriteSeed(folder, seed.name, chunkOf(geometry));
    bageomet_Destroy(geometry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  block.system = answer;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  static int window = 0;
  if (!badevice_EngineInit(nullptr, 0, 0x10000)) return 1;
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_MATERIALMODULE, bamateri_Open, bamateri_Close) < 0 ||
      badevice_EngineRegisterPlugin(0, PLUGIN_ID_MESHMODULE, bamesh_Open, bamesh_Close) < 0 ||
      badevice_EngineRegisterPlugin(0, PLUGIN_ID_GEOMETRYMODULE, bageomet_Open, bageomet_Close) < 0 ||
      bageomet_RegisterPlugin(0, PLUGIN_ID_MESHEXT, nullptr, nullptr, nullptr) < 0 ||
      bageomet_RegisterPluginStream(PLUGIN_ID_MESHEXT, baworobj_GeometryMeshRead, baworobj_GeometryMeshWrite,
                                    baworobj_GeometryMeshSize) < 0) {
    return 1;
  }
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) return 1;
  writeSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  Geometry* geometry = readGeometryBytes(data, size);
  if (geometry == nullptr) return 0;
  // A native geometry of several morph targets reads, but its writer refuses it.
  if ((geometry->flags & GEOMETRY_NATIVE) && geometry->numMorphTargets > 1) {
    bageomet_Destroy(geometry);
    return 0;
  }
  // A mesh without a material is written as entry 0 and reads back with that entry's material,
  // which a list holding it twice writes at its highest index: the bytes may change once more,
  // and then stay.
  const std::vector<uint8_t> again = chunkOf(geometry);
  const std::vector<uint8_t> settled = rewritten(again);
  if (settled != again && rewritten(settled) != settled) std::abort();
  // The triangles, now checked, rebuild as lists and as strips.
  for (uint32_t strips : {0u, 1u}) {
    geometry->flags = (geometry->flags & ~GEOMETRY_TRISTRIP) | strips;
    bageomet_Lock(geometry, GEOMETRY_LOCKPOLYGONS);
    if (bageomet_Unlock(geometry) == nullptr) std::abort();
  }
  bageomet_Destroy(geometry);
  return 0;
}
