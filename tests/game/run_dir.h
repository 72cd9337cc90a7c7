// The product key's "RunDir" pointed at a folder, in a settings file of the test's own (the
// registry's file, TIDEWAKE_REGISTRY), so that the program started there takes it as its run folder.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/files.h"
#include "platform/registry.h"

inline void PointRunDirAt(const std::string& folder, const std::string& registry) {
  setenv("TIDEWAKE_REGISTRY", registry.c_str(), 1);
  HKEY key = nullptr;
  const std::string run = PlatformWindowsPath(folder.c_str());
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brackwen\\Tidewake", 0, nullptr, 0, 0, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExA(key, "RunDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(run.c_str()),
                   static_cast<DWORD>(run.size() + 1));
    RegCloseKey(key);
  }
  unsetenv("TIDEWAKE_REGISTRY");
}
