// Fuzz target over the clump reader: any bytes given as a memory stream are read
// as a clump chunk (".dff" model). A clump that reads is written back, and what
// it writes must read again; it is then cloned and destroyed. Seeds: the model
// writer's models and a small grid with its collision tree.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/world/baclump.h"
#include "fuzz_seeds.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

ModelwriterEngine* engine = nullptr;

Clump* readClump(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  Clump* clump = babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in) : nullptr;
  bastream_Close(in, nullptr);
  return clump;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  engine = new ModelwriterEngine();
  if (!engine->ok) std::abort();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  for (const ModelwriterModel& model : modelwriterModels) {
    Clump* clump = model.build();
    if (clump == nullptr) std::abort();
    FuzzWriteSeed(folder, model.file, ModelwriterClumpBytes(clump));
    baclump_Destroy(clump);
  }
  // A grid small enough to fuzz whole, its collision tree of several leaves.
  Clump* grid = ModelwriterGridClump(3);
  if (grid == nullptr) std::abort();
  FuzzWriteSeed(folder, "grid-3.dff", ModelwriterClumpBytes(grid));
  baclump_Destroy(grid);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorRecord ignored;
  Clump* clump = readClump(data, size);
  if (clump != nullptr) {
    const std::vector<uint8_t> again = ModelwriterClumpBytes(clump);
    // Everything read has a place in the file: it writes, and what it writes reads.
    if (!again.empty()) {
      Clump* back = readClump(again.data(), again.size());
      if (back == nullptr) std::abort();
      baclump_Destroy(back);
    }
    if (Clump* copy = baclump_Clone(clump)) baclump_Destroy(copy);
    baclump_Destroy(clump);
  }
  baerr_ErrorGet(&ignored);
  return 0;
}
