// Fuzz target over the geometry chunk reader with native data: the engine runs on the Direct3D
// 8 driver over the stand-in device (offscreen), so a native sub-chunk is read into real index
// buffers and vertex slots. A geometry that reads must write back to bytes that read and write
// again to the same bytes (but for the session's serial number and slot bases). Seeds: the model
// writer's cube and a strip over three materials, made native by the default atomic pipeline and
// written by the engine's own writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bastream.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworobj.h"
#include "facet/world/native.h"
#include "facet/world/geometry_read.h"
#include "fuzz_seeds.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

LRESULT plainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

bool startEngine() {
  if (!PrepareGLForTests()) return false;
  WNDCLASSA wc{};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "NativeFuzzWindow";
  if (RegisterClassA(&wc) == 0) return false;
  static HWND window = CreateWindowExA(0, "NativeFuzzWindow", "native", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                       nullptr, nullptr);
  if (window == nullptr || !badevice_EngineInit(nullptr, 0, 0x400000)) return false;
  badevice_SetDriver(d3d8device_GetDeviceBlock);
  return ModelwriterAttach() && badevice_EngineOpen(&window) && badevice_EngineStart();
}

std::vector<uint8_t> chunkOf(const Geometry* geometry) {
  return ModelwriterStreamBytes([geometry](Stream* out) { return bageomet_StreamWrite(geometry, out) != nullptr; });
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// Our writer's geometry chunk with the native block's serial number and slot bases cleared: they
// are the session's own (the meshes' serial, the manager's slots), not the file's.
std::vector<uint8_t> withoutSessionSlots(std::vector<uint8_t> bytes) {
  constexpr uint32_t extension = 3;
  size_t at = CHUNK_HEADER_SIZE;
  while (at + CHUNK_HEADER_SIZE <= bytes.size() && wordAt(bytes, at) != extension) {
    at += CHUNK_HEADER_SIZE + wordAt(bytes, at + 4);
  }
  const size_t end = at + CHUNK_HEADER_SIZE + (at + 8 <= bytes.size() ? wordAt(bytes, at + 4) : 0);
  for (at += CHUNK_HEADER_SIZE; at + CHUNK_HEADER_SIZE <= end && end <= bytes.size();
       at += CHUNK_HEADER_SIZE + wordAt(bytes, at + 4)) {
    if (wordAt(bytes, at) != PLUGIN_ID_NATIVEDATA) continue;
    const size_t block = at + 2 * CHUNK_HEADER_SIZE + 8;
    if (block + NATIVE_BLOCK_HEADER_SIZE > bytes.size()) break;
    const uint32_t meshes = wordAt(bytes, block + 4);
    std::memset(bytes.data() + block, 0, 4);
    for (uint32_t m = 0; m < meshes; ++m) {
      const size_t base = block + NATIVE_BLOCK_HEADER_SIZE + NATIVE_BLOCK_RECORD_SIZE * m + 4 * 9;
      if (base + 4 <= bytes.size()) std::memset(bytes.data() + base, 0, 4);
    }
  }
  return bytes;
}

// The atomic's geometry made native and written; the atomic must hold its only reference.
void writeNativeSeed(const std::string& folder, const char* name, Atomic* atomic) {
  if (atomic == nullptr || !baclump_InstanceAtomic(atomic)) std::abort();
  const std::vector<uint8_t> bytes = chunkOf(atomic->geometry);
  if (bytes.empty()) std::abort();
  FuzzWriteSeed(folder, name, bytes);
}

Atomic* firstAtomic(Atomic* atomic, void* out) {
  *static_cast<Atomic**>(out) = atomic;
  return nullptr;
}

Atomic* stripAtomic() {
  constexpr int32_t n = 9;
  Geometry* geometry = bageomet_Create(n, n - 2, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_PRELIT);
  if (geometry == nullptr) return nullptr;
  Material* materials[3] = {bamateri_Create(), bamateri_Create(), bamateri_Create()};
  for (int32_t i = 0; i < n; ++i) {
    const auto f = static_cast<float>(i);
    geometry->morphTarget[0].verts[i] = {f, f * f, 1.0f - f};
    geometry->morphTarget[0].normals[i] = {0.0f, 1.0f, 0.0f};
    geometry->preLitLum[i] = {static_cast<uint8_t>(25 * i), 40, 80, 255};
  }
  for (int32_t t = 0; t + 2 < n; ++t) {
    bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], static_cast<uint16_t>(t),
                                      static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2));
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t], materials[t % 3]);
  }
  for (Material* material : materials) bamateri_Destroy(material);
  bageomet_Unlock(geometry);
  Atomic* atomic = baclump_CreateAtomic();
  baclump_SetAtomicFrame(atomic, baframe_Create());
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  bageomet_Destroy(geometry);
  return atomic;
}

void writeSeeds(const std::string& folder) {
  Clump* cube = ModelwriterCube();
  Atomic* atomic = nullptr;
  if (cube == nullptr) std::abort();
  baclump_ForAllAtomics(cube, firstAtomic, &atomic);
  writeNativeSeed(folder, "cube-native", atomic);
  baclump_Destroy(cube);
  Atomic* strip = stripAtomic();
  writeNativeSeed(folder, "strip-native", strip);
  Frame* frame = strip->object.frame;
  baclump_DestroyAtomic(strip);
  baframe_Destroy(frame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!startEngine()) std::abort();
  writeSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  ErrorRecord ignored;
  Geometry* geometry = readGeometryBytes(data, size);
  // A native geometry of several morph targets reads, but its writer refuses it.
  if (geometry != nullptr && !((geometry->flags & GEOMETRY_NATIVE) && geometry->numMorphTargets > 1)) {
    const std::vector<uint8_t> again = chunkOf(geometry);
    if (again.empty()) std::abort();
    Geometry* reread = readGeometryBytes(again.data(), again.size());
    if (reread == nullptr || withoutSessionSlots(chunkOf(reread)) != withoutSessionSlots(again)) std::abort();
    bageomet_Destroy(reread);
  }
  if (geometry != nullptr) bageomet_Destroy(geometry);
  baerr_ErrorGet(&ignored);
  return 0;
}
