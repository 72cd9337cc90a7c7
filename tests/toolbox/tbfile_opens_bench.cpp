// Opening 2,000 volume members by name as the game does at start-up and while loading: the disk is
// tried first (file flags 8), so each name that lies only in a volume is first looked up on disk,
// case-blind, in the run folder (500 files) and the folders mounted as volumes. Beside it: the same
// opens through the volumes alone (the disk skipped), and the disk-first opens while the run folder
// has just changed, so that its listing must be read again at every lookup (as every lookup did
// before listings were kept).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbvolume.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

struct RunFolder {
  std::string folder;  // POSIX
  std::vector<std::string> names;

  RunFolder() {
    folder = (fs::temp_directory_path() / ("tbopens_" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    std::vector<VolpackMember> members;
    for (int i = 0; i < 2000; ++i) {
      names.push_back("Member" + std::to_string(i) + ".dat");
      members.push_back({names.back(), std::vector<uint8_t>(16, static_cast<uint8_t>(i))});
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!VolpackBuild(members, archive, error)) std::abort();
    std::ofstream(folder + "/Fishing.tbv", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                                 static_cast<std::streamsize>(archive.size()));
    for (int i = 0; i < 500; ++i) std::ofstream(folder + "/Other" + std::to_string(i) + ".txt") << i;
    // A folder changed less than 2 s ago is read at every lookup: let it settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    const std::string windows = PlatformWindowsPath(folder.c_str());
    TBSetCurrentDirectory(windows.c_str());
    TBMountVolume(".", 0, 0);
    TBMountVolume("Fishing.tbv", 0, 3);
  }
  ~RunFolder() {
    TBUnmountVolumes(0);
    fs::remove_all(folder);
  }
};

RunFolder& Folder() {
  static RunFolder folder;
  return folder;
}

void OpenAll(benchmark::State& state, uint8_t flags, bool changing) {
  RunFolder& run = Folder();
  TBFileFlags = flags;
  const std::string marker = run.folder + "/changing.txt";
  for (auto _ : state) {
    if (changing) {
      // For the next 2 s every lookup reads the folder again.
      state.PauseTiming();
      std::ofstream(marker) << 1;
      fs::remove(marker);
      state.ResumeTiming();
    }
    int opened = 0;
    for (const std::string& name : run.names) {
      TBFile f(name.c_str(), "rb");
      opened += f.GetSize() == 16 ? 1 : 0;
    }
    if (opened != 2000) state.SkipWithError("a member was not found");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);
  TBFileFlags = 0;
}

void BM_OpenMembersVolumesOnly(benchmark::State& state) { OpenAll(state, TBFILE_BORROW | TBFILE_NO_DISK, false); }
void BM_OpenMembersDiskFirst(benchmark::State& state) { OpenAll(state, TBFILE_BORROW, false); }
void BM_OpenMembersDiskFirstFolderChanging(benchmark::State& state) { OpenAll(state, TBFILE_BORROW, true); }

}  // namespace

BENCHMARK(BM_OpenMembersVolumesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMembersDiskFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMembersDiskFirstFolderChanging)->Unit(benchmark::kMillisecond);
