// The data set's models (tools/gamedata/modelset.h) written from nothing: an engine started, every
// model built and streamed, every picture drawn and written; beside writing the same finished
// files' bytes into a fresh folder, the least any builder of those files must do.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/gamedata/modelset.h"

namespace {

namespace fs = std::filesystem;

std::string ModelSetBenchFolder(const char* name) {
  return (fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()))).string();
}

void ModelSetWrite(benchmark::State& state) {
  const std::string folder = ModelSetBenchFolder("modelset_bench");
  std::string error;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!WriteModelSet(folder, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  fs::remove_all(folder);
}
BENCHMARK(ModelSetWrite)->Unit(benchmark::kMillisecond);

void ModelSetWriteFinishedFiles(benchmark::State& state) {
  const std::string source = ModelSetBenchFolder("modelset_bench_source");
  const std::string folder = ModelSetBenchFolder("modelset_bench_copy");
  fs::remove_all(source);
  fs::create_directories(source);
  std::string error;
  if (!WriteModelSet(source, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::pair<fs::path, std::vector<char>>> files;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(fs::relative(entry.path(), source), std::vector<char>(std::istreambuf_iterator<char>(in), {}));
  }
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(fs::path(folder) / "models" / "textures");
    for (const auto& [name, bytes] : files) {
      std::ofstream out(fs::path(folder) / name, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  state.counters["files"] = static_cast<double>(files.size());
  fs::remove_all(folder);
  fs::remove_all(source);
}
BENCHMARK(ModelSetWriteFinishedFiles)->Unit(benchmark::kMillisecond);

}  // namespace
