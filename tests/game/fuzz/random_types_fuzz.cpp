// Fuzz target over the scattered objects' type files: the bytes read as a ".rnd", a ".rob" or the
// text form (by the first byte modulo 3), the table compiled and read back, and its objects built
// and scattered. Whatever the file holds, the reader fails or trims with a report and never reads
// outside it. Seeds: the builder's ".rnd", ".rob" and text form, and the text form with a priority
// that is not a number.
#include <limits>

#include "objects_fuzz.h"
#include "platform/messagebox.h"

namespace {
Terrain* terrain = nullptr;
constexpr const char* kRandomFuzzNames[3] = {"fuzz.rnd", "fuzz.rob", "fuzz.txt"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  terrain = FuzzObjectsLake();
  PlatformRecordMessageBoxes();  // an old ".rnd" asks nobody
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  const char* files[3] = {".rnd", ".rob", "Objects.txt"};
  for (uint8_t kind = 0; kind < 3; ++kind) {
    std::vector<uint8_t> bytes = FuzzReadFile(std::string(kFuzzLake) + files[kind]);
    bytes.insert(bytes.begin(), kind);
    FuzzWriteSeed(corpus, kRandomFuzzNames[kind], bytes);
  }
  // The text form with a model's priority not a number, in a type of several models: its share of
  // the type's instances must not overflow the quota.
  RandomObjectManager odd(terrain, 12.0f);
  if (odd.ImportText((std::string(kFuzzLake) + "Objects.txt").c_str())) {
    for (RandomObjectType& type : odd.types) {
      if (type.models.size() < 2) continue;
      type.models[0].priority = std::numeric_limits<float>::quiet_NaN();
      if (odd.ExportText("odd.txt")) {
        std::vector<uint8_t> bytes = FuzzReadFile("odd.txt");
        bytes.insert(bytes.begin(), 2);
        FuzzWriteSeed(corpus, "priority_nan.txt", bytes);
      }
      break;
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 3;
  FuzzWriteFile(kRandomFuzzNames[kind], data + 1, size - 1);
  RandomObjectManager scatter(terrain, 12.0f);
  const bool read = kind == 0   ? scatter.LoadTypes(kRandomFuzzNames[kind])
                    : kind == 1 ? scatter.LoadCompiled(kRandomFuzzNames[kind])
                                : scatter.ImportText(kRandomFuzzNames[kind]);
  if (!read) return 0;
  if (scatter.SaveCompiled("out.rob")) {
    RandomObjectManager compiled(terrain, 12.0f);
    if (!compiled.LoadCompiled("out.rob") || compiled.types.size() != scatter.types.size()) std::abort();
  }
  FuzzScatter(scatter);
  return 0;
}
