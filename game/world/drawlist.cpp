/*
 * Holds the two draw lists as growable arrays of entries, sorts them by key with a plain
 * comparator, and calls each entry's callback in order while CurrentDrawPass holds the pass flags.
 */
#include "game/world/drawlist.h"

#include <initializer_list>

TBArray<DrawEntry> BelowSurfaceDrawList(TBARRAY_ZERO, DRAWLIST_GROWTH);
TBArray<DrawEntry> AboveSurfaceDrawList(TBARRAY_ZERO, DRAWLIST_GROWTH);
int32_t CurrentDrawPass = 0;

namespace {

// Larger keys sort first; a NaN key compares equal to every other key.
int CompareFarthestFirst(const void* a, const void* b) {
  const float ka = static_cast<const DrawEntry*>(a)->key;
  const float kb = static_cast<const DrawEntry*>(b)->key;
  if (ka > kb) return -1;
  if (ka < kb) return 1;
  return 0;
}

}  // namespace

namespace DrawList {

bool Start() {
  bool made = true;
  for (TBArray<DrawEntry>* list : {&BelowSurfaceDrawList, &AboveSurfaceDrawList}) {
    // SetSize runs on both lists even when the first fails, and the result reports whether both
    // succeeded.
    made = list->SetSize(DRAWLIST_START_ENTRIES) && made;
    list->Clear();
  }
  return made;
}

void Stop() {
  BelowSurfaceDrawList.Reset();
  AboveSurfaceDrawList.Reset();
  // Puts back the flags the lists were constructed with.
  BelowSurfaceDrawList.flags = TBARRAY_ZERO;
  AboveSurfaceDrawList.flags = TBARRAY_ZERO;
}

bool Append(TBArray<DrawEntry>& list, float key, int32_t index, DrawCallBack callback) {
  if (!list.Increment()) return false;
  list[list.count - 1] = {key, index, callback};
  return true;
}

void Sort(TBArray<DrawEntry>& list) {
  list.compare = CompareFarthestFirst;
  list.Sort();
}

int32_t Draw(TBArray<DrawEntry>& list, void* context, int32_t passFlags) {
  CurrentDrawPass = passFlags;
  int32_t sum = 0;
  // The count is read again each time, so entries a callback appends in this pass are called too.
  for (int32_t i = 0; i < list.count; ++i) {
    const DrawEntry entry = list[i];  // a callback may append to the list
    if (entry.callback != nullptr) sum += entry.callback(context, entry.index, passFlags);
  }
  CurrentDrawPass = 0;
  return sum;
}

}  // namespace DrawList
