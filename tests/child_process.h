// Runs a part of the current test program in a fresh process: the program again, with only the
// tests of `filter`, and `name`=`value` in its environment. Returns the child's exit status (-1
// when it did not exit). Probe tests read the variable and skip when it is absent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline int RunProbeInChild(const char* filter, const char* name, const std::string& value) {
  const std::string option = std::string("--gtest_filter=") + filter;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(name, value.c_str(), 1);
    execl("/proc/self/exe", "probe", option.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
