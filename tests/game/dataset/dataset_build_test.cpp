// The data-set builder's install step and manifest (tools/gamedata/datasetbuild.h, manifest.h):
// a failed build leaves the previous data set, a good one replaces it and drops what it no longer
// makes, and the manifest beside the built data set tells each file's true size and hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/gamedata/datasetbuild.h"
#include "tools/gamedata/manifest.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Part one of the data set stays under this many bytes.
constexpr uint64_t kBuildPartOneLimit = 12u * 1000u * 1000u;

std::string BuildReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void BuildWriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class DataSetBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = MakeTempFolder("tidewake-dataset");
    ASSERT_FALSE(parent.empty());
    target = parent / "game";
  }
  void TearDown() override { fs::remove_all(parent); }

  // Builds a data set of the files (name, text) into the target.
  bool Build(const std::vector<std::pair<std::string, std::string>>& files, std::string& error) {
    return BuildDataSet(
        target.string(),
        [&](const std::string& folder, std::string&) {
          for (const auto& [name, text] : files) BuildWriteText(fs::path(folder) / name, text);
          return true;
        },
        error);
  }

  fs::path parent;
  fs::path target;
};

TEST(ManifestSha256, MatchesTheStandardsVectors) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's tail.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ManifestSha256(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), c.digest)
        << c.input.size() << " bytes";
  }
}

TEST(ManifestText, ReadsBackWhatItWritesAndRefusesAMalformedLine) {
  const std::vector<ManifestEntry> entries{
      {"AVIs/Gold.avi", 760634, std::string(64, 'a')}, {"Tidewake Help.htm", 12, std::string(64, '0')}};
  std::vector<ManifestEntry> read;
  std::string error;
  ASSERT_TRUE(ManifestParse(ManifestText(entries), read, error)) << error;
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "Tidewake Help.htm") << "a name with a space reads back whole";
  EXPECT_EQ(read[0].size, 760634u);
  const std::string hash(64, 'a');
  // A short hash, no name, a size that is no number, no size.
  for (const std::string& bad : {std::string("abc 12 Name"), hash + " 12", hash + " x12 Name", hash + "  Name"}) {
    const std::string text = ManifestText(entries) + bad + "\n";
    EXPECT_FALSE(ManifestParse(text, read, error)) << bad;
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  }
}

TEST_F(DataSetBuildTest, AFailedBuildLeavesThePreviousDataSetAndItsManifest) {
  std::string error;
  ASSERT_TRUE(Build({{"Common.tbv", "old common"}, {"AVIs/Gold.avi", "old movie"}}, error)) << error;
  const std::string manifest = BuildReadText(target / kDataSetManifest);
  ASSERT_FALSE(manifest.empty());
  const bool built = BuildDataSet(
      target.string(),
      [](const std::string& folder, std::string& why) {
        BuildWriteText(fs::path(folder) / "Common.tbv", "half of a new common");
        why = "Options.tbi line 4: unknown widget type 99";
        return false;
      },
      error);
  EXPECT_FALSE(built);
  EXPECT_NE(error.find("Options.tbi line 4"), std::string::npos) << error;
  EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
  EXPECT_EQ(BuildReadText(target / "Common.tbv"), "old common");
  EXPECT_EQ(BuildReadText(target / "AVIs/Gold.avi"), "old movie");
  EXPECT_EQ(BuildReadText(target / kDataSetManifest), manifest);
  EXPECT_FALSE(fs::exists(DataSetScratchFolder(target.string()))) << "the scratch folder stays behind";
}

TEST_F(DataSetBuildTest, AGoodBuildReplacesTheDataSetDropsWhatItNoLongerMakesAndKeepsOtherFiles) {
  std::string error;
  ASSERT_TRUE(Build({{"Common.tbv", "old common"}, {"Old.tbv", "gone next time"}, {"AVIs/Old.avi", "gone too"}},
                    error))
      << error;
  BuildWriteText(target / "tidewake", "the program beside its data");
  ASSERT_TRUE(Build({{"Common.tbv", "new common"}, {"AVIs/Gold.avi", "new movie"}, {"Lakes/Test/a.bin", "lake"}},
                    error))
      << error;
  EXPECT_EQ(BuildReadText(target / "Common.tbv"), "new common");
  EXPECT_EQ(BuildReadText(target / "AVIs/Gold.avi"), "new movie");
  EXPECT_FALSE(fs::exists(target / "Old.tbv"));
  EXPECT_FALSE(fs::exists(target / "AVIs/Old.avi"));
  EXPECT_EQ(BuildReadText(target / "tidewake"), "the program beside its data");
  std::vector<ManifestEntry> entries;
  ASSERT_TRUE(ManifestRead(target.string(), entries, error)) << error;
  std::vector<std::string> names;
  for (const ManifestEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AVIs/Gold.avi", "Common.tbv", "Lakes/Test/a.bin"}));
  EXPECT_EQ(entries[1].size, 10u);
  EXPECT_EQ(entries[1].sha256, ManifestSha256(reinterpret_cast<const uint8_t*>("new common"), 10));
  EXPECT_FALSE(fs::exists(DataSetScratchFolder(target.string())));
}

// A manifest from the disk that names a file outside the data set's folder removes nothing there.
TEST_F(DataSetBuildTest, AStaleNameThatLeavesTheFolderIsNotRemoved) {
  std::string error;
  BuildWriteText(parent / "outside.txt", "not the data set's");
  fs::create_directories(target);
  BuildWriteText(target / kDataSetManifest, std::string(64, 'a') + " 17 ../outside.txt\n");
  ASSERT_TRUE(Build({{"Common.tbv", "common"}}, error)) << error;
  EXPECT_TRUE(fs::exists(parent / "outside.txt"));
}

// The data set the build put beside the program: its manifest tells the truth about every file,
// and part one (all but the lakes, their models and the sounds of part two) stays under 12 MB.
TEST(BuiltDataSetManifest, NamesEveryFileWithItsSizeAndHashAndPartOneStaysUnderTwelveMegabytes) {
  const fs::path folder = fs::path(TIDEWAKE_PROGRAM).parent_path();
  std::vector<ManifestEntry> entries;
  std::string error;
  ASSERT_TRUE(ManifestRead(folder.string(), entries, error)) << error;
  ASSERT_FALSE(entries.empty()) << "no " << kDataSetManifest << " beside the program";
  std::vector<ManifestEntry> onDisk;
  ASSERT_TRUE(ManifestScan(folder.string(), onDisk, error)) << error;
  std::set<std::string> present;
  for (const ManifestEntry& e : onDisk) present.insert(e.name + " " + std::to_string(e.size) + " " + e.sha256);
  // Part two: the lake folders, each lake's volume, the models and the sounds.
  std::set<std::string> partTwo{"Audio.tbv"};
  for (const ManifestEntry& e : entries) {
    if (e.name.rfind("Lakes/", 0) != 0) continue;
    const size_t end = e.name.find('/', 6);
    if (end != std::string::npos) partTwo.insert(e.name.substr(6, end - 6) + ".tbv");
  }
  uint64_t partOne = 0, whole = 0;
  for (const ManifestEntry& e : entries) {
    EXPECT_EQ(present.count(e.name + " " + std::to_string(e.size) + " " + e.sha256), 1u) << e.name;
    whole += e.size;
    if (e.name.rfind("Lakes/", 0) != 0 && e.name.rfind("models/", 0) != 0 && partTwo.count(e.name) == 0)
      partOne += e.size;
  }
  EXPECT_LT(partOne, kBuildPartOneLimit) << "part one holds " << partOne << " bytes (the whole data set " << whole
                                         << ")";
}

}  // namespace
