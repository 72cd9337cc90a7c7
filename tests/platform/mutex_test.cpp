#include "platform/mutex.h"

#include "child_process.h"
#include "scoped_environment.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("tidewake-mutex");
    ASSERT_FALSE(folder_.empty());
    PlatformSetLockFolder(folder_.c_str());
  }
  void TearDown() override {
    PlatformSetLockFolder(nullptr);
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Asks for the mutex from a fresh process: 0 held, 1 refused.
  int InChild() { return RunProbeInChild("MutexProbe.*", "TIDEWAKE_MUTEX_PROBE", folder_); }
  std::string folder_;
};

}  // namespace

// The other process of the tests above; does nothing in a normal run.
TEST(MutexProbe, AskForTheName) {
  const char* folder = std::getenv("TIDEWAKE_MUTEX_PROBE");
  if (folder == nullptr) GTEST_SKIP();
  PlatformSetLockFolder(folder);
  HANDLE m = CreateMutexA(nullptr, FALSE, "Tide wake/1");
  if (m == nullptr) _exit(99);
  const DWORD r = WaitForSingleObject(m, 0);
  _exit(r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? 1 : 2);
}

TEST_F(MutexTest, ANameIsHeldAcrossProcessesUntilReleased) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "Tide wake/1");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(InChild(), 0);  // nobody holds it yet
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(InChild(), 1);  // the second process is refused
  // Recursive for its owner; released when every wait is matched.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(InChild(), 1);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));  // not owned any more
  EXPECT_EQ(InChild(), 0);
  EXPECT_TRUE(CloseHandle(m));
}

TEST_F(MutexTest, OtherThreadsWaitForTheOwner) {
  HANDLE m = CreateMutexA(nullptr, TRUE, "Toolbox");
  ASSERT_NE(m, nullptr);
  HANDLE again = CreateMutexA(nullptr, FALSE, "Toolbox");  // the same mutex
  DWORD other = 0;
  std::thread t([&] { other = WaitForSingleObject(again, 0); });
  t.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  std::thread waiter([&] {
    other = WaitForSingleObject(again, INFINITE);
    ReleaseMutex(again);
  });
  EXPECT_TRUE(ReleaseMutex(m));
  waiter.join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  CloseHandle(again);
  CloseHandle(m);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Without $XDG_RUNTIME_DIR the locks go into a folder of the user's own (in the cache folder),
// made private, never into a folder that every user can write to.
TEST_F(MutexTest, LocksLiveInTheUsersOwnFolders) {
  PlatformSetLockFolder(nullptr);
  const std::string cache = folder_ + "/cache", home = folder_ + "/home", run = folder_ + "/run";
  std::filesystem::create_directories(home);
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  struct Case {
    const char* runtime;
    const char* cache;
    std::string want;
  };
  const Case cases[] = {
      {run.c_str(), cache.c_str(), run},
      {nullptr, cache.c_str(), cache + "/tidewake"},
      {nullptr, nullptr, home + "/.cache/tidewake"},
      {nullptr, "relative/cache", home + "/.cache/tidewake"},  // not absolute: not used
      {"relative/run", cache.c_str(), cache + "/tidewake"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", c.runtime);
    environment.Set("XDG_CACHE_HOME", c.cache);
    environment.Set("HOME", home.c_str());
    EXPECT_EQ(PlatformLockPath("Tidewake", ".lock"), c.want + "/tidewake-Tidewake.lock") << c.want;
    EXPECT_EQ(PlatformLockFolderRefusal(), "") << c.want;
    if (c.want == run) continue;
    struct stat info {};
    ASSERT_EQ(lstat(c.want.c_str(), &info), 0) << c.want;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << c.want;
  }
}

// A home whose cache folder cannot be made (read-only; here a file stands where the home folder
// should be) sends the locks to "tidewake-<uid>" in the temporary folder, made private, so that two
// copies started from one folder still find each other. When that folder is not the user's alone
// there is no lock folder, and each place tried is named with its reason.
TEST_F(MutexTest, AHomeThatCannotBeWrittenSendsTheLocksToAPrivateTemporaryFolder) {
  PlatformSetLockFolder(nullptr);
  const std::string home = folder_ + "/home", temporary = folder_ + "/tmp";
  std::ofstream(home) << "not a folder";
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  const std::string own = temporary + "/tidewake-" + std::to_string(getuid());
  ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", nullptr);
  environment.Set("XDG_CACHE_HOME", nullptr);
  environment.Set("HOME", home.c_str());
  environment.Set("TMPDIR", temporary.c_str());
  EXPECT_EQ(PlatformLockPath("Tidewake", ".lock"), own + "/tidewake-Tidewake.lock");
  EXPECT_EQ(PlatformNoLockFolderReason(), "");
  struct stat info {};
  ASSERT_EQ(lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  HANDLE m = CreateMutexA(nullptr, FALSE, "Tide wake/1");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(RunProbeInChild("MutexProbe.*", "TIDEWAKE_MUTEX_PROBE", own), 1) << "a second copy is refused there";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(m));

  // Made by someone else first (here: open to everyone): refused, and there is no lock folder.
  ASSERT_EQ(chmod(own.c_str(), 0777), 0);
  EXPECT_EQ(PlatformLockPath("Tidewake", ".lock"), "");
  const std::string why = PlatformNoLockFolderReason();
  EXPECT_NE(why.find("\"" + home + "/.cache/tidewake\" cannot be made: "), std::string::npos) << why;
  EXPECT_NE(why.find("\"" + own + "\" is not used: other users can write to it"), std::string::npos) << why;
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Planted home"), nullptr);
}

// $XDG_RUNTIME_DIR is the lock folder only when it is a folder of the user's that no one else can
// write to: one that others can write to (/tmp on a misconfigured session), a link or a missing
// folder is refused with its reason, and the locks go into the user's cache folder.
TEST_F(MutexTest, ARuntimeFolderOthersCouldPlantLocksInIsRefused) {
  PlatformSetLockFolder(nullptr);
  const std::string cache = folder_ + "/cache", own = folder_ + "/own";
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  const struct {
    const char* name;
    mode_t mode;  // 0: a link to the user's own folder
    const char* why;
  } cases[] = {
      {"shared", 01777, "other users can write to it"},
      {"everyone", 0777, "other users can write to it"},
      {"group", 0770, "other users can write to it"},
      {"link", 0, "it is not a folder"},
      {"missing", 0700, "it cannot be read"},
  };
  for (const auto& c : cases) {
    const std::string runtime = folder_ + "/" + c.name;
    if (c.mode == 0) {
      std::filesystem::create_directory_symlink(own, runtime);
    } else if (std::string(c.name) != "missing") {
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
      ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
    }
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", runtime.c_str());
    environment.Set("XDG_CACHE_HOME", cache.c_str());
    EXPECT_EQ(PlatformLockPath("Tidewake", ".lock"), cache + "/tidewake/tidewake-Tidewake.lock") << c.name;
    EXPECT_EQ(PlatformLockFolderRefusal(), "$XDG_RUNTIME_DIR \"" + runtime + "\" is not used: " + c.why) << c.name;
    HANDLE m = CreateMutexA(nullptr, FALSE, "Planted runtime");
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_TRUE(CloseHandle(m));
    EXPECT_FALSE(std::filesystem::exists(runtime + "/tidewake-Planted_runtime.lock")) << c.name;
  }
  // The cache folder is held to the same rule.
  ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", nullptr);
  environment.Set("XDG_CACHE_HOME", cache.c_str());
  ASSERT_EQ(chmod((cache + "/tidewake").c_str(), 0777), 0);
  EXPECT_EQ(PlatformLockPath("Tidewake", ".lock"), "");
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Planted runtime"), nullptr);
}

// Whatever stands where a lock goes (a folder, a link to a file, a link to nothing) is never
// followed: the mutex cannot be made, and the link's target is left as it was.
TEST_F(MutexTest, SomethingPlantedAtTheLockPathIsNeverFollowed) {
  const std::string path = PlatformLockPath("Planted", ".lock");
  const std::string target = folder_ + "/target", absent = folder_ + "/absent";
  std::ofstream(target) << "someone else's file";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(path); }},
      {"link to a file", [&] { std::filesystem::create_symlink(target, path); }},
      {"link to nothing", [&] { std::filesystem::create_symlink(absent, path); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(path);
    c.plant();
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Planted"), nullptr) << c.what;
    EXPECT_EQ(Slurp(target), "someone else's file") << c.what;
    EXPECT_FALSE(std::filesystem::exists(absent)) << c.what;
  }
  // The lock folder itself as a link: not a folder of the user's own, so there is none.
  PlatformSetLockFolder(nullptr);
  ScopedEnvironment environment;
  environment.Set("XDG_RUNTIME_DIR", nullptr);
  environment.Set("XDG_CACHE_HOME", (folder_ + "/cache").c_str());
  std::filesystem::create_directories(folder_ + "/cache");
  std::filesystem::create_directory(folder_ + "/elsewhere");
  std::filesystem::create_directory_symlink(folder_ + "/elsewhere", folder_ + "/cache/tidewake");
  EXPECT_EQ(PlatformLockPath("Planted", ".lock"), "");
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Planted"), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/elsewhere"));
}
