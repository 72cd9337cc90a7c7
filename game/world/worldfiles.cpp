#include "game/world/worldfiles.h"

#include <string>

#include "facet/core/badevice.h"
#include "platform/files.h"

bool EngineStarted() { return badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED; }

void MakeFolders(const char* fileName) {
  const std::string path = fileName;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    if (path[i - 1] == ':') continue;  // a drive
    CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
  }
}
