// Fuzz target over the world-import toolkit's file readers: any bytes are written to a
// scratch file and read as a guide tree and as an import file; what reads must write
// back to a file that reads and writes again to the same bytes. Seeds: a tree and an
// import file our writers make.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/tool/rtimport.h"
#include "facet/world/bageomet.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"

namespace {

// Copied out to the engine when it sends the register request.
DeviceBlock block;
int32_t answer(DeviceBlock*, int32_t request, void* out, void*, int32_t) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  // Reports success for every request up to DEVICE_REGISTER and for DEVICE_STANDARDS, and failure
  // for any other.
  return request <= DEVICE_REGISTER || request == DEVICE_STANDARDS ? 1 : 0;
}
DeviceBlock* driver() { return &block; }

// The box given to every guide-tree read and create, with corners {16, 8, 4} and {-16, -8, 0}.
const BoundingBox cell = {{16, 8, 4}, {-16, -8, 0}};

// The input need not be in the writer's form, so only the first rewrite is compared with the
// second, never with the input.
void GuideTreeRoundTrip(const uint8_t* data, size_t size) {
  FuzzWriteFile("tree.kd", data, size);
  GuideKDNode* tree = nullkd_ReadGuideKDTree("tree.kd", &cell);
  if (tree == nullptr) return;
  if (nullkd_WriteGuideKDTree(tree, "again.kd") == nullptr) std::abort();
  nullkd_DestroyGuideKDTree(tree);
  const std::vector<uint8_t> first = FuzzReadFile("again.kd");
  GuideKDNode* back = nullkd_ReadGuideKDTree("again.kd", &cell);
  // A file written from a tree that read must read again and write again; any failure aborts the
  // run.
  if (back == nullptr || nullkd_WriteGuideKDTree(back, "again.kd") == nullptr) std::abort();
  nullkd_DestroyGuideKDTree(back);
  if (FuzzReadFile("again.kd") != first) std::abort();
}

// Same round trip as the guide tree: the second write must match the first byte for byte.
void ImportRoundTrip(const uint8_t* data, size_t size) {
  FuzzWriteFile("world.imp", data, size);
  WorldImport* import = rtimport_Read("world.imp");
  if (import == nullptr) return;
  if (rtimport_Write(import, "again.imp") == nullptr) std::abort();
  rtimport_Destroy(import);
  const std::vector<uint8_t> first = FuzzReadFile("again.imp");
  WorldImport* back = rtimport_Read("again.imp");
  if (back == nullptr || rtimport_Write(back, "again.imp") == nullptr) std::abort();
  rtimport_Destroy(back);
  if (FuzzReadFile("again.imp") != first) std::abort();
}

void WriteSeeds(const std::string& folder) {
  // An empty folder means no seed folder was given, so nothing is written.
  if (folder.empty()) return;
  GuideKDNode* tree = nullkd_CreateGuideKDTree(&cell);
  // Splits the root, then each of its two children once, giving a tree of three partitions.
  nullkd_AddPartition(tree, 0, 2.0f);
  nullkd_AddPartition(tree->left, 8, 3.0f);
  nullkd_AddPartition(tree->right, 4, -5.0f);
  if (nullkd_WriteGuideKDTree(tree, "seed.kd") != nullptr) {
    const std::vector<uint8_t> bytes = FuzzReadFile("seed.kd");
    FuzzWriteSeed(folder, "tree", bytes.data(), bytes.size());
  }
  nullkd_DestroyGuideKDTree(tree);

  WorldImport* import = rtimport_Create();
  rtimport_AddVertices(import, 3);
  rtimport_AddTriangles(import, 1);
  for (int i = 0; i < 3; ++i) {
    import->vertices[i].position = {static_cast<float>(i), 1.5f, -static_cast<float>(i)};
    import->vertices[i].texCoords[0] = {0.25f * i, 1.0f};
  }
  import->triangles[0] = {0, {0, 1, 2}, nullptr};
  Material* material = bamateri_Create();
  rtimport_AddMaterial(import, material);
  bamateri_Destroy(material);
  if (rtimport_Write(import, "seed.imp") != nullptr) {
    const std::vector<uint8_t> bytes = FuzzReadFile("seed.imp");
    FuzzWriteSeed(folder, "import", bytes.data(), bytes.size());
  }
  rtimport_Destroy(import);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  // The folder is resolved before FuzzScratchFolder runs, so a relative path is taken against the
  // starting directory.
  const std::string absolute = folder.empty() || folder[0] == '/' ? folder : std::filesystem::absolute(folder).string();
  FuzzScratchFolder();
  // Device requests go to answer, which copies block out on registration.
  block.system = answer;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  // Static so its address stays valid after this function returns.
  static int window = 0;
  if (!badevice_EngineInit(nullptr, 0, 0x10000)) return 1;
  // The material module that import files' material lists need.
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_MATERIALMODULE, bamateri_Open, bamateri_Close) < 0) return 1;
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) return 1;
  rtimport_ParametersInit();
  // Seeds are written only after the engine has started, since they need materials and the import
  // parameters.
  WriteSeeds(absolute);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuideTreeRoundTrip(data, size);
  ImportRoundTrip(data, size);
  // Reads and drops any error left by the two round trips, so the next input starts without one.
  ErrorRecord error;
  baerr_ErrorGet(&error);
  return 0;
}
