// Runs a part of the current test program in a fresh process: the program again, with only the
// tests of `filter` (unsharded), and `name`=`value` in its environment. Returns the child's exit
// status (-1 when it did not exit). Probe tests read the variable and skip when it is absent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Starts the probe without waiting for it; WaitForProbe gives its exit status as above.
inline pid_t StartProbeInChild(const char* filter, const char* name, const std::string& value) {
  const std::string option = std::string("--gtest_filter=") + filter;
  const pid_t pid = fork();
  if (pid == 0) {
    // The probe runs whole, whichever shard of the suite started it.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
      unsetenv(sharding);
    setenv(name, value.c_str(), 1);
    execl("/proc/self/exe", "probe", option.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  return pid;
}

inline int WaitForProbe(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunProbeInChild(const char* filter, const char* name, const std::string& value) {
  return WaitForProbe(StartProbeInChild(filter, name, value));
}
