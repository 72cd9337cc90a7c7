// A test's own folder, made afresh under TMPDIR (CTest sets it to a folder in the build for every
// entry, so that an entry killed at its time limit leaves its folders there, not under /tmp).
#pragma once

#include <stdlib.h>

#include <string>

// Makes "<TMPDIR or /tmp>/<prefix>-XXXXXX" and returns its name; empty when it cannot be made.
inline std::string MakeTempFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
