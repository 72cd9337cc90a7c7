// The scene's two draw lists. Each frame the producers (every object's Render, the fixed and
// scattered objects, the treeline) append one entry per visible thing: the below-surface list
// takes what lies below or in the water, the above-surface list what lies wholly above it, and a
// thing that crosses the surface goes on both. The lake scene's render pass sorts both far to near
// and draws each in a pass of its own, calling each entry's producer back with the pass flags.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

// A producer's draw function: (context, the index in the producer's own list of this frame, the
// pass flags); 1 when it drew.
using DrawCallBack = int32_t (*)(void* context, int32_t index, int32_t passFlags);

struct DrawEntry {
  float key;  // squared distance from the camera
  int32_t index;
  DrawCallBack callback;
};

// Pass flags.
enum DrawPassFlags : int32_t {
  DRAWPASS_CAMERA_ABOVE_WATER = 2,
  DRAWPASS_LOW_DETAIL_WATER = 4,
  DRAWPASS_THROUGH_SURFACE = 8,  // the list on the other side of the water from the camera
};

// Entries made at start, and the growth block: a frame of up to 1000 entries allocates nothing.
constexpr int32_t DRAWLIST_START_ENTRIES = 1000;
constexpr int32_t DRAWLIST_GROWTH = 100;

extern TBArray<DrawEntry> BelowSurfaceDrawList;
extern TBArray<DrawEntry> AboveSurfaceDrawList;
// The pass flags while a list is being drawn, 0 otherwise.
extern int32_t CurrentDrawPass;

namespace DrawList {
// Program start: storage for 1000 zeroed entries in each list (their counts stay 0).
bool Start();
// Program end: both lists freed.
void Stop();
// Appends an entry; false when the list cannot grow.
bool Append(TBArray<DrawEntry>& list, float key, int32_t index, DrawCallBack callback);
// Largest key first; the order of equal keys is not defined.
void Sort(TBArray<DrawEntry>& list);
// Calls every entry's callback in list order with the pass flags held in CurrentDrawPass; the sum
// of their results.
int32_t Draw(TBArray<DrawEntry>& list, void* context, int32_t passFlags);
}  // namespace DrawList
