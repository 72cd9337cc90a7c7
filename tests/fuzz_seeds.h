// Seeds for fuzz targets, made by our own writers when the target starts. libFuzzer calls
// LLVMFuzzerInitialize before it reads its corpus folders, so files written then into the
// first folder named on the command line (where the run keeps its corpus) seed that run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The first folder named on the command line, or empty (a run over single files).
inline std::string FuzzCorpusFolder(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (argv[i][0] != '-' && stat(argv[i], &info) == 0 && S_ISDIR(info.st_mode)) return argv[i];
  }
  return "";
}

inline void FuzzWriteSeed(const std::string& folder, const std::string& name, const void* bytes, size_t size) {
  if (folder.empty()) return;
  if (FILE* out = std::fopen((folder + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes, 1, size, out);
    std::fclose(out);
  }
}

inline void FuzzWriteSeed(const std::string& folder, const std::string& name, const std::string& bytes) {
  FuzzWriteSeed(folder, name, bytes.data(), bytes.size());
}

inline void FuzzWriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  FuzzWriteSeed(folder, name, bytes.data(), bytes.size());
}
