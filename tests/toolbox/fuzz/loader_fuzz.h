// What the loader fuzz targets share: the input as an open memory file.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolbox/tbfile.h"

// Opens `file` over a copy of the input (the file frees it); false for an empty input.
inline bool OpenInput(TBFile& file, const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) return false;
  auto* copy = static_cast<uint8_t*>(std::malloc(size));
  if (copy == nullptr) return false;
  std::memcpy(copy, data, size);
  if (!file.OpenMemory(copy, static_cast<uint32_t>(size), "rb")) {
    std::free(copy);
    return false;
  }
  file.flags |= TBFILE_OWNS_BLOCK;
  return true;
}

