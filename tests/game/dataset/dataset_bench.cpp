// The default data set: a clean build (every file drawn, laid out, encoded and packed by the
// builder, installed with its manifest) beside the baseline of writing the finished files' bytes
// and packing the volumes from their finished members. The goal: the whole data set in under a
// minute on two cores.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/screens/gamewidgets.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/datasetbuild.h"
#include "tools/gamedata/manifest.h"
#include "tools/volpack/volpack.h"
#include "toolbox/tbvolume.h"

namespace {

namespace fs = std::filesystem;

fs::path DataSetBenchFolder() { return fs::temp_directory_path() / "tidewake_dataset_bench"; }

std::vector<uint8_t> DataSetBenchRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t DataSetBenchU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A finished file: a loose one with its bytes, or a volume with its members.
struct DataSetBenchFile {
  std::string name;
  std::vector<uint8_t> bytes;           // loose files
  std::vector<VolpackMember> members;  // volumes
};

// The finished data set, built once and read back (volumes taken apart into their members).
const std::vector<DataSetBenchFile>& DataSetBenchFinished() {
  static const std::vector<DataSetBenchFile> files = [] {
    std::vector<DataSetBenchFile> out;
    const fs::path target = DataSetBenchFolder() / "finished";
    fs::remove_all(target);
    InstallGameWidgets();
    std::string error;
    if (!BuildDataSet(target.string(), WriteDataSet, error)) return out;
    std::vector<ManifestEntry> entries;
    if (!ManifestRead(target.string(), entries, error)) return out;
    for (const ManifestEntry& entry : entries) {
      DataSetBenchFile file{entry.name, DataSetBenchRead(target / entry.name), {}};
      if (entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".tbv") == 0) {
        const std::vector<uint8_t>& b = file.bytes;
        const uint32_t count = b[11] | (b[12] << 8);
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t offset = DataSetBenchU32(b, TBVOLUME_HEADER_SIZE + i * 8 + 4);
          const char* name = reinterpret_cast<const char*>(b.data() + offset);
          const uint32_t size = DataSetBenchU32(b, offset + TBVOLUME_NAME_SIZE);
          const uint8_t* first = b.data() + offset + TBVOLUME_MEMBER_HEADER;
          file.members.push_back(
              VolpackMember{std::string(name, strnlen(name, TBVOLUME_NAME_SIZE)), {first, first + size}});
        }
        file.bytes.clear();
      }
      out.push_back(std::move(file));
    }
    return out;
  }();
  return files;
}

void DataSetBenchWrite(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A clean build: an empty target each time.
void BM_DataSetCleanBuild(benchmark::State& state) {
  InstallGameWidgets();
  const fs::path target = DataSetBenchFolder() / "clean";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    std::string error;
    if (!BuildDataSet(target.string(), WriteDataSet, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  fs::remove_all(target);
}
BENCHMARK(BM_DataSetCleanBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// The baseline: the same files written from their finished bytes, each volume packed from its
// finished members through a scratch folder as the builder packs it.
void BM_DataSetWriteFinishedFiles(benchmark::State& state) {
  const std::vector<DataSetBenchFile>& files = DataSetBenchFinished();
  if (files.empty()) {
    state.SkipWithError("the data set did not build");
    return;
  }
  const fs::path target = DataSetBenchFolder() / "baseline";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    fs::create_directories(target);
    for (const DataSetBenchFile& file : files) {
      const fs::path path = target / file.name;
      fs::create_directories(path.parent_path());
      if (file.members.empty()) {
        DataSetBenchWrite(path, file.bytes);
        continue;
      }
      const fs::path staging = target / ("." + file.name);
      fs::create_directories(staging);
      for (const VolpackMember& member : file.members) DataSetBenchWrite(staging / member.name, member.bytes);
      std::string error;
      if (!VolpackFolder(staging.string(), path.string(), error)) state.SkipWithError(error.c_str());
      fs::remove_all(staging);
    }
  }
  fs::remove_all(target);
}
BENCHMARK(BM_DataSetWriteFinishedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
