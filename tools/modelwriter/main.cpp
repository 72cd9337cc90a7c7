// modelwriter FOLDER: writes the models "cube.dff", "twins.dff", "fin.dff", "swell.dff", "grid.dff", "x.dff",
// "x-no500.dff", "patches.dff", "skinbox.dff" and "skinpatches.dff" and their textures "crate.bmp" and "reed.png"
// into a folder, and the models with material effects "sheen.dff", "dual.dff", "bump.dff" and "bumpenv.dff" with
// their pictures "ripple.bmp", "sheen.bmp" and "moss.bmp".
// modelwriter --dump FILE: prints the chunk tree of a model file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/modelwriter/modelwriter.h"

namespace {

int dump(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(path, "rb")) {
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
  } else {
    std::fprintf(stderr, "modelwriter: cannot read %s\n", path);
    return 1;
  }
  std::vector<std::string> lines;
  const bool whole = ModelwriterDump(bytes.data(), bytes.size(), lines);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (!whole) std::fprintf(stderr, "modelwriter: %s: the chunks do not add up to its %zu bytes\n", path, bytes.size());
  return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: modelwriter FOLDER | modelwriter --dump FILE\n");
    return 2;
  }
  ModelwriterEngine engine;
  if (!engine.ok) {
    std::fprintf(stderr, "modelwriter: the engine did not start\n");
    return 1;
  }
  std::string error;
  if (!ModelwriterWriteAll(argv[1], error) || !ModelwriterWriteEffectModels(argv[1], error)) {
    std::fprintf(stderr, "modelwriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
