// Key bindings: handlers the interface asks for the frame's key event after the capture holder
// and the focused hotspot (TBRouteEvent). A binding applies when the focus lies in its id range,
// or, without a range, when it names no group or the focus's group.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBHotspot;

struct TBKeyBinding {
  // Gets the focused hotspot (or null) and 1; answers the target id, 0 for none, -1 to stop.
  int32_t (*handler)(TBHotspot* focus, int32_t code);
  uint32_t group;              // 0: any
  uint32_t firstId, lastId;    // both 0: no range
};

// Appends a binding; false for a null handler.
bool TBAddKeyBinding(const TBKeyBinding& binding);
// Removes every binding of the handler; the number removed.
int TBRemoveKeyBindings(int32_t (*handler)(TBHotspot*, int32_t));
// The bindings in the order they were added.
TBArray<TBKeyBinding>& TBKeyBindings();
