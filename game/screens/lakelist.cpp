/*
 * Loads the lake list file into the shared array, three lines a lake, and answers lookups by
 * index, short name or title against whatever the last Load left, which is nothing before the
 * first Load. Short names also become volume names "<short name>.tbv", both to mount a lake and to
 * find its small map.
 */
#include "game/screens/lakelist.h"

#include <cstdio>
#include <cstring>

#include "game/world/lakescene.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

TBArray<LakeRecord> LakeList::lakes{TBARRAY_ZERO, 5};

namespace {

// One line of a group into a text field; the characters read (0 at the end of the file).
uint32_t ReadLakeLine(TBFile& file, char (&field)[LAKELIST_TEXT_BYTES]) {
  return file.ReadString(field, LAKELIST_TEXT_BYTES, '\n');
}

}  // namespace

void LakeList::Load() {
  // The list is cleared before the open, so a missing file leaves an empty list rather than the
  // previous one.
  lakes.Clear();
  TBFile file;
  if (!file.Open(LAKELIST_FILE, "rt")) return;
  for (;;) {
    LakeRecord lake{};
    // Only the short name decides the end: zero characters read means the end of the file. The
    // record starts zeroed, so a group cut short after its first line keeps blank texts.
    if (ReadLakeLine(file, lake.shortName) == 0 || lake.shortName[0] == '#') break;
    ReadLakeLine(file, lake.description);
    ReadLakeLine(file, lake.name);
    // A failed append ends the load with the lakes read so far.
    if (!lakes.Append(lake)) break;
  }
}

const LakeRecord* LakeList::Get(int32_t index) {
  return index >= 0 && index < lakes.count ? &lakes.data[index] : nullptr;
}

int32_t LakeList::Find(const char* shortName) {
  if (shortName == nullptr) return -1;
  for (int32_t i = 0; i < lakes.count; ++i)
    if (TBStrICmp(lakes.data[i].shortName, shortName) == 0) return i;
  return -1;
}

int32_t LakeList::FindTitle(const char* title) {
  if (title == nullptr) return -1;
  for (int32_t i = 0; i < lakes.count; ++i)
    if (TBStrICmp(lakes.data[i].name, title) == 0) return i;
  return -1;
}

const char* LakeList::TitleOf(const char* shortName) {
  const LakeRecord* lake = Get(Find(shortName));
  return lake != nullptr ? lake->name : "";
}

void MountLakeVolume(const char* shortName) {
  char volume[64];
  std::snprintf(volume, sizeof volume, "%s.tbv", shortName);
  TBMountVolume(volume, LAKE_VOLUME_GROUP, 0);
}

TBBitmapTable* OpenSmallLakeMap(const char* shortName) {
  if (shortName == nullptr || shortName[0] == 0) return nullptr;
  char volume[64];
  std::snprintf(volume, sizeof volume, "%s.tbv", shortName);
  // No volume, no map: the path is never formatted from a null.
  const char* path = TBLocateFile(volume);
  if (path == nullptr) return nullptr;
  char member[400];
  // A path too long for the buffer is refused rather than opened cut short.
  if (std::snprintf(member, sizeof member, "%s|%s", path, LAKELIST_SMALL_MAP) >= static_cast<int>(sizeof member))
    return nullptr;
  TBBitmapTable* map = TBBitmapTable::Open(member, TBTABLE_LOAD_ALL);
  // A table without frames is released here, so a non-null result always holds an image.
  if (map != nullptr && map->GetFrameCount() == 0) {
    map->Remove();
    map = nullptr;
  }
  return map;
}
