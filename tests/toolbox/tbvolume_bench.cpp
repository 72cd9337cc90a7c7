// Reading every member of a volume of 2,000 small members through TBFile, cached and
// uncached, beside plain fread of the same bytes from one file. The first argument is the
// size of each read: 4 (as chunked readers read) or 0 (each member in one read). The second,
// for TBFile: 1 tries the disk first as the game does (flags 8), 0 skips the disk (8 | 2),
// which shows what the disk probe costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

struct VolumeSet {
  std::string folder;  // POSIX
  std::vector<std::string> names;
  std::vector<uint32_t> sizes;
  uint64_t total = 0;

  VolumeSet() {
    folder = (fs::temp_directory_path() / ("tbvolbench_" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    std::vector<VolpackMember> members;
    uint32_t s = 12345;
    for (int i = 0; i < 2000; ++i) {
      s = s * 1664525u + 1013904223u;
      const uint32_t size = 64 + (s >> 8) % 960;
      std::vector<uint8_t> bytes(size);
      for (uint32_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(s + k * 31);
      names.push_back("Member" + std::to_string(i) + ".dat");
      sizes.push_back(size);
      total += size;
      members.push_back({names.back(), std::move(bytes)});
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!VolpackBuild(members, archive, error)) std::abort();
    FILE* v = std::fopen((folder + "/Bench.tbv").c_str(), "wb");
    FILE* flat = std::fopen((folder + "/Flat.bin").c_str(), "wb");
    std::fwrite(archive.data(), 1, archive.size(), v);
    for (const VolpackMember& m : members) std::fwrite(m.bytes.data(), 1, m.bytes.size(), flat);
    std::fclose(v);
    std::fclose(flat);
    TBFileFlags = TBFILE_BORROW;
    if (!TBVolume::Mount(PlatformWindowsPath((folder + "/Bench.tbv").c_str()).c_str(), 0, 3)) std::abort();
  }
  ~VolumeSet() {
    TBUnmountVolumes(0);
    fs::remove_all(folder);
  }
};

VolumeSet& Set() {
  static VolumeSet set;
  return set;
}

void ReadVolume(benchmark::State& state, bool cached) {
  VolumeSet& set = Set();
  if (cached) TBFile::InitCache(8192, 4);
  else TBFile::InitCache(0, 0);
  const auto piece = static_cast<uint32_t>(state.range(0));
  TBFileFlags = state.range(1) ? TBFILE_BORROW : TBFILE_BORROW | TBFILE_NO_DISK;
  std::vector<uint8_t> buffer(2048);
  for (auto _ : state) {
    uint64_t got = 0;
    for (const std::string& name : set.names) {
      TBFile f(name.c_str(), "rb");
      const uint32_t size = f.GetSize();
      if (piece == 0) {
        got += f.Read(buffer.data(), size);
      } else {
        for (uint32_t at = 0; at < size; at += piece) got += f.Read(buffer.data(), piece);
      }
    }
    if (got != set.total) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.total));
  TBFile::InitCache(0, 0);
}

void BM_VolumeReadTBFileCached(benchmark::State& state) { ReadVolume(state, true); }
void BM_VolumeReadTBFileUncached(benchmark::State& state) { ReadVolume(state, false); }

void BM_VolumeReadPlainFread(benchmark::State& state) {
  VolumeSet& set = Set();
  const auto piece = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> buffer(2048);
  for (auto _ : state) {
    FILE* f = std::fopen((set.folder + "/Flat.bin").c_str(), "rb");
    uint64_t got = 0;
    for (uint32_t size : set.sizes) {
      if (piece == 0) {
        got += std::fread(buffer.data(), 1, size, f);
      } else {
        for (uint32_t at = 0; at < size; at += piece) got += std::fread(buffer.data(), 1, piece < size - at ? piece : size - at, f);
      }
    }
    std::fclose(f);
    if (got != set.total) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.total));
}

}  // namespace

BENCHMARK(BM_VolumeReadTBFileCached)->ArgsProduct({{4, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeReadTBFileUncached)->ArgsProduct({{4, 0}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeReadPlainFread)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);
