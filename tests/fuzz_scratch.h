// A scratch folder for fuzz targets whose readers take files: made once per run, made the
// current folder (so targets can use plain relative names) and removed when the run ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

inline const std::string& FuzzScratchFolder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& folder = *new std::string([] {
    // In memory where there is such a folder: every input is written to a file and read back.
    char pattern[] = "/dev/shm/tidewake-fuzz-XXXXXX";
    char fallback[] = "/tmp/tidewake-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) made = mkdtemp(fallback);
    if (made == nullptr || chdir(made) != 0) std::abort();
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
