// Fuzz target over an effect's frame list: the input is "f.ifl" beside the effect square "f.dff"
// (the model writer's), whose frames the effect reads from "./models/textures/" where two
// pictures lie. Whatever the list holds, the names stay bounded, the effect loads with the frames
// it could read, and steps, loops and ends without touching memory it does not own. Seeds: the
// model writer's frame lists of the lake's effects.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "facet/core/baimage.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/transient.h"
#include "tools/modelwriter/modelwriter.h"
#include "tools/modelwriter/transientwriter.h"

namespace {

bool WriteFixture() {
  Clump* clump = ModelwriterEffectSquare(1.0f, nullptr);
  if (clump == nullptr) return false;
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  FuzzWriteFile("f.dff", bytes.data(), bytes.size());
  std::filesystem::create_directories("models/textures");
  const uint8_t colour[3] = {200, 220, 240};
  for (int frame = 0; frame < 2; ++frame) {
    Image* image = ModelwriterEffectFrame(frame, colour);
    if (image == nullptr) return false;
    const std::string name = frame == 0 ? "models/textures/splash02a.png" : "models/textures/splash02b.png";
    const bool written = rtpng_ImageWrite(image, name.c_str()) != nullptr;
    baimage_Destroy(image);
    if (!written) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Open for the whole run.
  static ModelwriterEngine* engine = new ModelwriterEngine;
  if (!engine->ok) return 1;
  FuzzScratchFolder();
  if (!WriteFixture()) return 1;
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  for (const ModelwriterEffectModel& model : modelwriterEffectSet) {
    const std::string list = ModelwriterEffectFrameList(model);
    if (!list.empty()) FuzzWriteSeed(folder, std::string("list-") + model.frames[0], list.data(), list.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& name : ReadFrameList(reinterpret_cast<const char*>(data), size)) {
    if (name.empty() || name.size() >= TRANSIENT_NAME_SIZE) std::abort();
  }
  FuzzWriteFile("f.ifl", data, size);
  TransientObjectManager manager;
  manager.SetTint(90, 150, 160);
  manager.SetTinting((size & 1) != 0);
  IFLTransientObject* effect = manager.CreateIFLObject("f.dff", 1.0f, false, (size & 2) != 0);
  if (effect == nullptr || effect->frames.count < 0) std::abort();
  for (int i = 0; i < 8; ++i) manager.Update(0.3f);
  return 0;
}
