// The game's posted-event driver, notified after the mouse and the keyboard each frame: it re-bases
// the pointer and the latest click positions onto the topmost visible 2D overlay (FacetBuffer) under
// them: left and top edges in, right and bottom edges out. A position over none keeps its buffer.
#pragma once

#include "toolbox/tbevent.h"

class PostEvent : public TBEventDriver {
 public:
  void Notify(TBEventState* state) override;
};
