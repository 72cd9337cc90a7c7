// What the hotspot list, the focus and the widgets share inside the interface: the list's ends,
// the focus, and delivery through the dispatch stack.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbhotspot.h"

struct TBHotspotState {
  TBHotspot* head = nullptr;
  TBHotspot* tail = nullptr;
  bool changed = false;   // the list changed since the last pass
  uint32_t focusId = 0;   // the keyboard focus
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
