#include "platform/mutex.h"

#include "child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tidewake-mutex-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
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
