#include "tools/volpack/volpack.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

constexpr const char* kProbeVariable = "TIDEWAKE_VOLPACK_PROBE";

std::vector<char> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, size_t size, char fill) {
  std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// Packs "<folder>/in" into "<folder>/out.tbv" with files limited to 4 KB, as a full disk or a
// quota would stop the write: the exit status says whether the packer reported success.
TEST(VolpackProbe, PackUnderAFileSizeLimit) {
  const char* folder = std::getenv(kProbeVariable);
  if (folder == nullptr) GTEST_SKIP() << "runs only as a probe";
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending the process
  const rlimit limit = {4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
  std::string error;
  _exit(VolpackFolder(std::string(folder) + "/in", std::string(folder) + "/out.tbv", error) ? 0 : 1);
}

// A write that fails part-way leaves the old archive byte for byte and no temporary beside it.
TEST(Volpack, AFailedWriteLeavesTheOldArchive) {
  char pattern[] = "/tmp/tidewake-volpack-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  std::filesystem::create_directory(folder / "in");
  WriteAll(folder / "in" / "Small.txt", 100, 's');
  std::string error;
  ASSERT_TRUE(VolpackFolder((folder / "in").string(), (folder / "out.tbv").string(), error)) << error;
  const std::vector<char> old = ReadAll(folder / "out.tbv");

  WriteAll(folder / "in" / "Large.bin", 20000, 'L');
  EXPECT_EQ(RunProbeInChild("VolpackProbe.*", kProbeVariable, folder.string()), 1);
  EXPECT_EQ(ReadAll(folder / "out.tbv"), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in", "out.tbv"}));

  // Without the limit the same folder packs, replacing the old archive.
  ASSERT_TRUE(VolpackFolder((folder / "in").string(), (folder / "out.tbv").string(), error)) << error;
  EXPECT_GT(ReadAll(folder / "out.tbv").size(), 20000u);
  std::filesystem::remove_all(folder);
}

}  // namespace
