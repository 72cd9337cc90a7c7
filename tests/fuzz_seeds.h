// Seeds for fuzz targets, made by our own writers when the target starts. libFuzzer calls
// LLVMFuzzerInitialize before it reads its corpus folders, so files written then into the
// first folder named on the command line (where the run keeps its corpus) seed that run.
// ./test.sh's runs (cmake/FuzzRun.cmake) name the folder in TIDEWAKE_FUZZ_SEEDS instead.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The folder of TIDEWAKE_FUZZ_SEEDS, else the first folder named on the command line, else empty
// (a run over single files).
inline std::string FuzzCorpusFolder(int argc, char** argv) {
  if (const char* folder = std::getenv("TIDEWAKE_FUZZ_SEEDS"); folder != nullptr && *folder != 0) return folder;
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
