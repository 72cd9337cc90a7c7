// The lake list: the lakes of "LakeList.tbt", in the file's order. A lake's index in the list is
// its index in the lake selector of every screen that shows lakes (the trip set-up, the
// tournament set-up, the career, the saved games, the lobby), each of which reloads the list when
// it shows.
//
// "LakeList.tbt" is a text file read through the volumes: three lines a lake (the short name, the
// second display text, the display name), each of at most 24 characters (a longer line is cut and
// its rest read as the next line). The list ends at the end of the file or at a group whose first
// line starts with '#'.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBBitmapTable;

// Characters of a lake text, with its terminator.
constexpr uint32_t LAKELIST_TEXT_BYTES = 25;
constexpr const char* LAKELIST_FILE = "LakeList.tbt";
// The small map of a lake, inside its volume "<short name>.tbv".
constexpr const char* LAKELIST_SMALL_MAP = "SmallLakeMap.tbb";

// One lake: three terminated texts (75 bytes).
struct LakeRecord {
  char name[LAKELIST_TEXT_BYTES];         // the display name (the group's third line)
  char description[LAKELIST_TEXT_BYTES];  // the second display text (saved-game descriptions)
  char shortName[LAKELIST_TEXT_BYTES];    // names the lake's volume, folder and files
};
static_assert(sizeof(LakeRecord) == 3 * LAKELIST_TEXT_BYTES);

class LakeList {
 public:
  // Empties the list, then fills it from "LakeList.tbt"; a missing file leaves it empty.
  static void Load();
  static int32_t Count() { return lakes.count; }
  // Null for an index outside the list.
  static const LakeRecord* Get(int32_t index);
  // The first lake whose short name equals the name without regard to case; -1 for none.
  static int32_t Find(const char* shortName);
  // The first lake whose title (the display name, as the selectors show it) equals the text
  // without regard to case; -1 for none.
  static int32_t FindTitle(const char* title);
  // The title of the lake with the short name; "" for none.
  static const char* TitleOf(const char* shortName);

  static TBArray<LakeRecord> lakes;
};

// The small map of a lake: "SmallLakeMap.tbb" in the volume "<short name>.tbv" found on disk,
// every frame loaded. Null when the volume is not found, or the map is missing or holds no image:
// such a lake cannot be started. The caller releases the table (Remove).
TBBitmapTable* OpenSmallLakeMap(const char* shortName);

// Mounts the lake's volume "<short name>.tbv" in the lake's volume group, where the scene finds its
// files.
void MountLakeVolume(const char* shortName);
