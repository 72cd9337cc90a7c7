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
#include "temp_folder.h"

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
  const std::filesystem::path folder = MakeTempFolder("tidewake-volpack");
  ASSERT_FALSE(folder.empty());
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

// An archive written into the folder it packs is left out of the next pack, and so is a
// temporary a killed save left beside it: packing again gives the same archive, whichever way
// the output is named. Other files of the folder are still packed.
TEST(Volpack, PackingAFolderThatHoldsItsOutputLeavesTheOutputOut) {
  const std::string made = MakeTempFolder("tidewake-volpack");
  ASSERT_FALSE(made.empty());
  const std::filesystem::path folder = std::filesystem::path(made) / "in";
  std::filesystem::create_directory(folder);
  WriteAll(folder / "A.txt", 10, 'a');
  WriteAll(folder / "B.bin", 20, 'b');
  std::string error;
  const std::string output = (folder / "Out.tbv").string();
  ASSERT_TRUE(VolpackFolder(folder.string(), output, error)) << error;
  const std::vector<char> first = ReadAll(output);
  ASSERT_FALSE(first.empty());

  WriteAll(folder / "Out.tbv.tmp-k1LL3d", 30, 't');  // a temporary a killed save left
  const std::string spellings[] = {output, (folder / "." / "Out.tbv").string(),
                                   (folder / ".." / "in" / "Out.tbv").string()};
  for (const std::string& spelling : spellings) {
    ASSERT_TRUE(VolpackFolder(folder.string(), spelling, error)) << error;
    EXPECT_EQ(ReadAll(output), first) << spelling;
  }

  // A file that only looks like a temporary of another name is a member like any other.
  WriteAll(folder / "Out.tbv.tmp-longer1", 5, 'x');
  ASSERT_TRUE(VolpackFolder(folder.string(), output, error)) << error;
  const std::vector<char> withMember = ReadAll(output);
  const std::string text(withMember.begin(), withMember.end());
  EXPECT_NE(text.find("Out.tbv.tmp-longer1"), std::string::npos);
  EXPECT_EQ(text.find("Out.tbv.tmp-k1LL3d"), std::string::npos);
  EXPECT_EQ(text.find(std::string("Out.tbv") + '\0'), std::string::npos) << "the archive is not its own member";
  std::filesystem::remove_all(made);
}

}  // namespace
