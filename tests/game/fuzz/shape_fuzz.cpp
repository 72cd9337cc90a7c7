// Fuzz target over a shape's load: the input is a model and its animations ("f.dff", "f.anm",
// "f-01.anm": a u32 length of the model, the model, then the animation bytes, the same for both
// slots), loaded as the game loads a model. Whatever the files hold, the shape loads or stays
// empty, and what loaded steps its animations, its morph targets and its node positions without
// touching memory it does not own. Seeds: the model and animation writers' chain and morph models.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/baclump.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/shape.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

std::vector<uint8_t> Seed(const std::vector<uint8_t>& model, const std::vector<uint8_t>& animation) {
  std::vector<uint8_t> bytes(4);
  const auto n = static_cast<uint32_t>(model.size());
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  bytes.insert(bytes.end(), model.begin(), model.end());
  bytes.insert(bytes.end(), animation.begin(), animation.end());
  return bytes;
}

std::vector<uint8_t> AnimationBytes(Animation* animation) {
  std::vector<uint8_t> bytes;
  if (animation == nullptr) return bytes;
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out != nullptr && rphanim_AnimationStreamWrite(animation, out)) {
    MemoryRecord record = {};
    bastream_Close(out, &record);
    bytes.assign(record.start, record.start + record.length);
    bamemory_Free(record.start);
  }
  rphanim_AnimationDestroy(animation);
  return bytes;
}

std::vector<uint8_t> ModelBytes(Clump* clump) {
  if (clump == nullptr) return {};
  std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  return bytes;
}

void WriteSeeds(const std::string& folder) {
  const std::vector<uint8_t> chain = ModelBytes(ModelwriterChain());
  FuzzWriteSeed(folder, "chain", Seed(chain, AnimationBytes(AnimwriterChainAnimation())));
  FuzzWriteSeed(folder, "chain-tail", Seed(chain, AnimationBytes(AnimwriterChainTailAnimation())));
  FuzzWriteSeed(folder, "swell", Seed(ModelBytes(ModelwriterSwell()), AnimationBytes(AnimwriterTurnAnimation(1, 1.0f))));
  FuzzWriteSeed(folder, "patches", Seed(ModelBytes(ModelwriterPatches()), {}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Open for the whole run.
  static ModelwriterEngine* engine = new ModelwriterEngine;
  if (!engine->ok) return 1;
  FuzzScratchFolder();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t modelSize = 0;
  for (int i = 0; i < 4; ++i) modelSize |= static_cast<uint32_t>(data[i]) << (8 * i);
  if (modelSize > size - 4) modelSize = static_cast<uint32_t>(size - 4);
  FuzzWriteFile("f.dff", data + 4, modelSize);
  FuzzWriteFile("f.anm", data + 4 + modelSize, size - 4 - modelSize);
  FuzzWriteFile("f-01.anm", data + 4 + modelSize, size - 4 - modelSize);
  Shape shape;
  const bool loaded = shape.Load("f.dff");
  if (loaded != (shape.clump != nullptr)) std::abort();
  if (!loaded && (shape.animationCount != 0 || shape.Render(nullptr) != 0)) std::abort();
  for (int32_t slot = -1; slot <= shape.animationCount; ++slot) shape.SetAnimation(slot, 0.7f);
  shape.SetMorphTime(0.3f);
  shape.SetMorphTime(1.0f);
  Point3F at{};
  shape.GetNodePosition(&at, 500);
  shape.GetNodePosition(&at, 12345);
  Shape* copy = shape.Clone();
  Shape other;
  other.CloneFrom(shape);
  delete copy;
  return 0;
}
