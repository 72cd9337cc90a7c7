/*
 * Mounts the game's data folders into the Toolbox search list: fixed folders in group 0, then each
 * path GetDataPath yields for n = 1 upward in kDataPathGroup, read from the game settings or the
 * product registry key, which is opened once and kept in product_.
 */
#include "game/shell/datapaths.h"

#include <cstdio>
#include <memory>
#include <string>

#include "toolbox/tbregistry.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbvolume.h"

namespace {

// A registry store on the product key (the system store's class).
TBRegistry* OpenProductKey() { return TBSystemRegistry->Create(kProductKey); }

}  // namespace

DataPaths::~DataPaths() { delete product_; }

const char* DataPaths::GetDataPath(int n) {
  const char* value = nullptr;
  switch (n) {
    case 1: value = "."; break;
    case 2: value = settings_.ReadString(nullptr, "RunDir", ""); break;
    case 3: value = settings_.ReadString(nullptr, "CDDir", ""); break;
    case 4:
    case 5:
      if (product_ == nullptr) product_ = OpenProductKey();
      // If the key cannot be opened the path is empty, and the open is tried again on the next
      // call.
      value = product_ != nullptr ? product_->ReadString(nullptr, n == 4 ? "RunDir" : "CDDir", "") : "";
      break;
    default: return nullptr;
  }
  // The copy is cut to 299 characters to fit text_.
  std::snprintf(text_, sizeof text_, "%s", value != nullptr ? value : "");
  return text_;
}

void DataPaths::SetupDataPaths() {
  TBUnmountVolumes(kDataPathGroup);
  TBMountVolume(TBSys.programFolder, 0, 0);
  {
    std::unique_ptr<TBRegistry> key(OpenProductKey());
    // The store's reads share one buffer: keep a copy.
    const std::string disc = key != nullptr ? key->ReadString(nullptr, "CDDir", "") : "";
    TBMountVolume(disc.c_str(), 0, 0);
  }
  TBUnmountVolumes(kDataPathGroup);
  // The loop ends at n = 6, the first n for which GetDataPath gives null.
  for (int n = 1;; ++n) {
    const char* path = GetDataPath(n);
    if (path == nullptr) break;
    TBMountVolume(path, kDataPathGroup, 0);
  }
}
