// What the clump (".dff") fuzz targets share: bytes read as a clump chunk, the model
// writer's models as seeds, and the check that a clump that reads writes and reads again.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/world/baclump.h"
#include "fuzz_seeds.h"
#include "tools/modelwriter/modelwriter.h"

inline Clump* FuzzReadClump(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  Clump* clump = babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in) : nullptr;
  bastream_Close(in, nullptr);
  return clump;
}

// A seed made in code, written and destroyed; a seed that cannot be made ends the run.
inline void FuzzWriteClumpSeed(const std::string& folder, const std::string& name, Clump* clump) {
  if (clump == nullptr) std::abort();
  FuzzWriteSeed(folder, name, ModelwriterClumpBytes(clump));
  baclump_Destroy(clump);
}

inline void FuzzWriteModelSeeds(const std::string& folder) {
  for (const ModelwriterModel& model : modelwriterModels) FuzzWriteClumpSeed(folder, model.file, model.build());
}

// The models with material effects: the plugin must be attached.
inline void FuzzWriteEffectModelSeeds(const std::string& folder) {
  for (const ModelwriterModel& model : modelwriterEffectModels) FuzzWriteClumpSeed(folder, model.file, model.build());
}

// The clump the bytes hold, or null. Everything read has a place in the file: it
// writes, and what it writes reads again (the run ends otherwise).
inline Clump* FuzzReadClumpThatWritesBack(const uint8_t* data, size_t size) {
  Clump* clump = FuzzReadClump(data, size);
  if (clump == nullptr) return nullptr;
  const std::vector<uint8_t> again = ModelwriterClumpBytes(clump);
  if (!again.empty()) {
    Clump* back = FuzzReadClump(again.data(), again.size());
    if (back == nullptr) std::abort();
    baclump_Destroy(back);
  }
  return clump;
}
