/*
 * Tests DataPaths, which gathers five data paths from the current folder, the settings file and
 * the product registry key, then mounts the non-empty ones as search volumes. The fixture makes
 * sibling folders inside LoopTest's folder and points the program folder and the working folder at
 * two of them. It opens Fishing.ini in the working folder as the settings store handed to
 * DataPaths. TearDown unmounts both volume groups and puts back the program folder and the working
 * folder. Group reads the global volume list in search order and reduces each path to its folder
 * name, so expectations stay short.
 */
#include "game/shell/datapaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/world/loop_fixture.h"
#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbvolume.h"

namespace {

namespace fs = std::filesystem;

// The registry store in the test's folder (LoopTest), the program's folder, a game settings file
// and the current folder each in a folder of their own.
class DataPathsTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    // TBSys.programFolder is global and SetUp overwrites it, so the old bytes are kept for
    // TearDown to copy back whole.
    std::memcpy(savedProgram_, TBSys.programFolder, sizeof savedProgram_);
    savedCurrent_ = fs::current_path();
    for (const char* name : {"program", "current", "installed", "disc", "settingsrun", "settingsdisc"})
      fs::create_directory(folder + "/" + name);
    // snprintf with the buffer's size truncates rather than overruns if the Windows path is longer
    // than the field.
    std::snprintf(TBSys.programFolder, sizeof TBSys.programFolder, "%s", Windows("program").c_str());
    TBSetCurrentDirectory(Windows("current").c_str());
    // The settings store lives in the working folder, so "RunDir" and "CDDir" written by a test
    // land in this test's own Fishing.ini.
    settings.Open((Windows("current") + "\\Fishing.ini").c_str());
  }
  void TearDown() override {
    // Both the data-path group and group 0 are unmounted, so volumes of this test's folders do not
    // stay on the global search list for the next test.
    TBUnmountVolumes(kDataPathGroup);
    TBUnmountVolumes(0);
    std::memcpy(TBSys.programFolder, savedProgram_, sizeof savedProgram_);
    // The folder the test entered goes with the test's folder: the next test starts where this one did.
    fs::current_path(savedCurrent_);
    LoopTest::TearDown();
  }
  // Tests build paths in POSIX form under folder; this gives the Windows form that DataPaths and
  // the toolbox compare against.
  std::string Windows(const std::string& name) const { return PlatformWindowsPath((folder + "/" + name).c_str()); }
  static void StoreProduct(const char* key, const std::string& value) {
    // The product key is created (or opened) in the system registry; the unique_ptr releases the
    // handle when the write is done.
    std::unique_ptr<TBRegistry> product(TBSystemRegistry->Create(kProductKey));
    ASSERT_TRUE(product->WriteString(nullptr, key, value.c_str()));
  }
  // The volumes of a group as the search list holds them, the folders by name.
  std::vector<std::string> Group(uint32_t group) const {
    std::vector<std::string> names;
    for (TBVolume* v = TBVolumeListHead(); v != nullptr; v = v->next) {
      if (v->group != group) continue;
      std::string path = v->path;
      // For example "<folder>\\installed" becomes "installed", while "." has no such prefix and
      // stays as it is.
      const std::string root = PlatformWindowsPath(folder.c_str()) + "\\";
      if (path.rfind(root, 0) == 0) path = path.substr(root.size());
      names.push_back(path);
    }
    return names;
  }

  // Opened on Fishing.ini in SetUp, after the working folder is set; each test hands it to
  // DataPaths.
  TBRegistry settings{nullptr};

 private:
  char savedProgram_[300] = {};
  fs::path savedCurrent_;
};

TEST_F(DataPathsTest, WithEmptyStoresTheFivePathsAreTheCurrentFolderAndFourEmptyNames) {
  DataPaths paths(settings);
  // Path 1 is the working folder; paths 2 to 5 are empty strings, not null, when nothing is
  // stored.
  const std::vector<std::string> expected = {".", "", "", "", ""};
  for (int n = 1; n <= 5; ++n) {
    ASSERT_NE(paths.GetDataPath(n), nullptr) << n;
    EXPECT_EQ(paths.GetDataPath(n), expected[static_cast<size_t>(n - 1)]) << n;
  }
  // Indices outside 1..5 give null rather than an empty name.
  EXPECT_EQ(paths.GetDataPath(0), nullptr);
  EXPECT_EQ(paths.GetDataPath(6), nullptr);
  paths.SetupDataPaths();
  EXPECT_EQ(Group(kDataPathGroup), std::vector<std::string>{"."}) << "empty names are not mounted";
  EXPECT_EQ(Group(0), std::vector<std::string>{"program"});
}

// Paths 2 and 3 come from the settings file and 4 and 5 from the product key, and GetDataPath
// returns them in that order.
TEST_F(DataPathsTest, TheSettingsPathsAreMountedBeforeTheProductKeysAndSearchedAfterThem) {
  settings.WriteString(nullptr, "RunDir", Windows("settingsrun").c_str());
  settings.WriteString(nullptr, "CDDir", Windows("settingsdisc").c_str());
  StoreProduct("RunDir", Windows("installed"));
  StoreProduct("CDDir", Windows("disc"));
  DataPaths paths(settings);
  EXPECT_EQ(std::string(paths.GetDataPath(2)), Windows("settingsrun"));
  EXPECT_EQ(std::string(paths.GetDataPath(3)), Windows("settingsdisc"));
  EXPECT_EQ(std::string(paths.GetDataPath(4)), Windows("installed"));
  EXPECT_EQ(std::string(paths.GetDataPath(5)), Windows("disc"));
  paths.SetupDataPaths();
  // A second setup must not stack duplicates: the expected list below holds each folder once.
  paths.SetupDataPaths();  // again: group 10 is built anew
  // The latest mounted is searched first. The disc was mounted in group 0 first and moved on.
  EXPECT_EQ(Group(kDataPathGroup),
            (std::vector<std::string>{"disc", "installed", "settingsdisc", "settingsrun", "."}));
  EXPECT_EQ(Group(0), std::vector<std::string>{"program"});
  // The same name sits in two mounted folders; the later-mounted "installed" is searched before
  // "settingsdisc", so its copy wins.
  std::ofstream(folder + "/settingsdisc/Both.txt") << "settings";
  std::ofstream(folder + "/installed/Both.txt") << "installed";
  // The file was written as "Both.txt" and is asked for in lower case.
  const char* found = TBLocateFile("both.txt");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(std::string(found).find("installed"), std::string::npos) << found;
}

// The working folder is "current", not "program", so the file is only reachable through the
// program folder's volume in group 0.
TEST_F(DataPathsTest, FilesAreFoundBesideTheProgramFromAnotherFolder) {
  std::ofstream(folder + "/program/Beside.txt") << "found";
  DataPaths paths(settings);
  // Before SetupDataPaths nothing mounts the program folder, so the file is not found.
  EXPECT_FALSE(TBFileExists("beside.txt", false));
  paths.SetupDataPaths();
  EXPECT_TRUE(TBFileExists("beside.txt", false));
  TBFile file;
  ASSERT_TRUE(file.Open("beside.txt", "rb"));
  // The buffer starts zeroed and only 5 bytes are read, so the text stays terminated for
  // EXPECT_STREQ.
  char text[8] = {};
  EXPECT_EQ(file.Read(text, 5), 5u);
  EXPECT_STREQ(text, "found");
}

}  // namespace
