// A scratch folder for fuzz targets whose readers take files: made once per run, made the
// current folder (so targets can use plain relative names) and removed when the run ends, however
// it ends: also after a finding (libFuzzer leaves through _Exit, past the exit handlers), a time-out
// or a kill. Case-blind lookups keep no folder listings in such a run: whether one is kept depends
// on the clock, and what an input runs must depend on the input alone.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"

// Starts a process that removes the folder once this one has ended: it waits for the end of a
// pipe that only this process holds, which closes however the process ends. It runs in a session
// of its own, so that a signal to the run's process group (an interrupt) leaves it to clean up.
inline void FuzzRemoveWhenEnded(const char* folder) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
  const pid_t watcher = fork();
  if (watcher < 0) std::abort();
  if (watcher == 0) {
    // Only calls that are safe between fork and exec: the shell does the waiting and removing.
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0 || dup2(ends[0], 0) < 0 || dup2(nothing, 1) < 0 || dup2(nothing, 2) < 0) _exit(127);
    setsid();
    if (chdir("/") != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", "cat; exec rm -rf -- \"$0\"", folder, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);  // the write end stays open here until the process ends (and no program it runs inherits it)
}

inline const std::string& FuzzScratchFolder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& folder = *new std::string([] {
    // In memory where there is such a folder: every input is written to a file and read back.
    char pattern[] = "/dev/shm/tidewake-fuzz-XXXXXX";
    char fallback[] = "/tmp/tidewake-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr) std::abort();
    FuzzRemoveWhenEnded(made);
    PlatformKeepFolderListings(false);
    if (chdir(made) != 0) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzScratchFolder(), ignored);
    });
    return std::string(made);
  }());
  return folder;
}

// Replaces a file of the scratch folder (a relative name) with the bytes.
inline void FuzzWriteFile(const std::string& name, const void* bytes, size_t size) {
  FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

inline std::vector<uint8_t> FuzzReadFile(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (FILE* in = std::fopen(name.c_str(), "rb")) {
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
  }
  return bytes;
}

// Sets the test clock from the input's bytes (a hash of them, which it returns), so that a target
// whose timers matter runs out different ones for different inputs, and always the same ones for
// the same input.
inline uint32_t FuzzClockFromInput(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  PlatformSetTestClock(100000 + hash % 100000);
  return hash;
}
