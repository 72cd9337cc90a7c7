// What the hotspot list, the focus and the widgets share inside the interface: the list's ends,
// the focus, and delivery through the dispatch stack.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "toolbox/interface/tbhotspot.h"

// A listed hotspot's group and id as it was added, ordered as the list is: groups, then ids,
// both descending.
using TBHotspotKey = std::pair<uint32_t, uint32_t>;
struct TBHotspotListOrder {
  bool operator()(const TBHotspotKey& a, const TBHotspotKey& b) const {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  }
};

struct TBHotspotState {
  TBHotspot* head = nullptr;
  TBHotspot* tail = nullptr;
  bool changed = false;   // the list changed since the last pass
  uint32_t focusId = 0;   // the keyboard focus
  // Every listed hotspot by its place and by its id, so that an insertion finds its place, a
  // listed id and the largest one without walking the list.
  using Places = std::multimap<TBHotspotKey, TBHotspot*, TBHotspotListOrder>;
  Places byPlace;
  std::multimap<uint32_t, TBHotspot*> byId;
  // The entry of the hotspot added last (valid while `placed`): widgets added one after another
  // in list order, as a page adds its pieces, go in beside it without a search of the index.
  Places::iterator lastPlace{};
  bool placed = false;
  uint64_t placeSearches = 0;  // additions that searched the index for their place
};
extern TBHotspotState TBHotspots;

// The dispatch stack: every hotspot whose handler runs. Pop answers the entry as it is now: the
// hotspot itself, or its former predecessor (null for the head) when it was removed meanwhile.
void TBDispatchPush(TBHotspot* hotspot);
TBHotspot* TBDispatchPop();

// Delivers one event as TBSendHotspotEvent does; *resume (when not null) receives the entry to
// continue a walk from.
uint32_t TBDeliverHotspotEvent(TBHotspot* hotspot, uint32_t event, TBHotspot** resume);

// The pointer's left button word says pressed or double-clicked.
bool TBPointerPressed();
// The first hotspot of the group with any of the flags; null when none.
TBHotspot* TBFirstWithFlags(uint32_t group, uint32_t flags);
