// Seeds for the loader fuzz targets, written by the system's own writers and the tools' writers
// into the run's corpus folder when the target starts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_seeds.h"

// Hands the bytes of a file our writer made (in the current folder) to the corpus, then removes it.
inline void FuzzSeedFromFile(const std::string& folder, const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!bytes.empty()) FuzzWriteSeed(folder, name, bytes);
  std::remove(name.c_str());
}
