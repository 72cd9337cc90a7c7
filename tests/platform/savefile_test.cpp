/*
 * Checks that PlatformSaveFile keeps the permission bits of a file it replaces, across six modes
 * including the read-only 0444, and gives a new file 0644 under a umask of 022.
 */
#include "platform/savefile.h"

#include <sys/stat.h>

#include "platform/temp_store_fixture.h"

namespace {

using SaveFileTest = TempStoreTest;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The tests run as root, who reads any file: the mode bits are what is checked.
TEST_F(SaveFileTest, AReplacedFileKeepsItsModeAndANewOneGetsTheUsualMode) {
  const mode_t modes[] = {0600, 0640, 0604, 0755, 0444, 0660};
  for (mode_t mode : modes) {
    const std::string path = Path("kept.ini");
    WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(PlatformSaveFile(path, "new")) << std::oct << mode;
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    EXPECT_EQ(ReadFile(path), "new");
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  // The umask is pinned so the fresh file's mode does not depend on the one the test process
  // inherited, and it is put back straight after the save.
  const mode_t oldMask = umask(022);
  const std::string fresh = Path("fresh.ini");
  ASSERT_TRUE(PlatformSaveFile(fresh, "first"));
  umask(oldMask);
  EXPECT_EQ(ModeOf(fresh), 0644u);
}

}  // namespace
