// The fuzz targets' scratch folder goes with the run, however the run ends.
#include "fuzz_scratch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The four ways the child process ends.
enum class Ending { Exit, QuickExit, Abort, Kill };

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Runs a child that makes its scratch folder, writes a file there, tells the folder and ends as
// asked; returns the folder.
std::string FolderOfARunThatEnds(Ending ending) {
  // The pipe carries the child's scratch folder path back to the parent.
  int ends[2];
  if (pipe(ends) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    // The folder is made in the child, so it belongs to the child's run and not to the test
    // process.
    const std::string& folder = FuzzScratchFolder();
    const char input[] = "input";
    FuzzWriteFile("input.bin", input, sizeof input);
    if (write(ends[1], folder.c_str(), folder.size()) != static_cast<ssize_t>(folder.size())) _exit(3);
    close(ends[1]);
    switch (ending) {
      case Ending::Exit: std::exit(0);
      case Ending::QuickExit: _exit(1);  // libFuzzer's way out after a finding or a time-out
      case Ending::Abort: std::abort();
      case Ending::Kill: raise(SIGKILL);
    }
    // Reached only if the chosen ending returns, for example if raise comes back.
    _exit(2);
  }
  close(ends[1]);
  std::string folder;
  char chunk[256];
  // Reading stops at end of file, which comes once the child has closed its write end or died.
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) folder.append(chunk, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  // A failed fork returns -1, and then there is no child to wait for.
  if (child > 0) waitpid(child, &status, 0);
  return folder;
}

bool GoneWithin(const std::string& path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (Exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(FuzzScratch, TheFolderIsRemovedWhenTheRunEndsEvenByACrashOrAKill) {
  struct Case {
    const char* name;
    Ending ending;
  };
  const Case cases[] = {{"exit", Ending::Exit},
                        {"_Exit past the exit handlers", Ending::QuickExit},
                        {"abort", Ending::Abort},
                        {"SIGKILL", Ending::Kill}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = FolderOfARunThatEnds(c.ending);
    // A path found at position 0 starts with "/", so the child sent back an absolute folder.
    ASSERT_EQ(folder.rfind("/", 0), 0u) << "expected the child's folder, got \"" << folder << "\"";
    // The folder is checked every 10 ms for up to 10 s.
    EXPECT_TRUE(GoneWithin(folder, std::chrono::seconds(10))) << folder << " is still there";
    // A folder left behind by a failing case is removed, so it does not stay after the test.
    if (Exists(folder)) std::filesystem::remove_all(folder);
  }
}

}  // namespace
