// The game's posted-event driver, notified after the mouse and the keyboard each frame: it re-bases
// the pointer and click positions onto the topmost visible 2D overlay surface under them. The
// overlay surfaces come with the 2D overlays' work; until then it changes nothing.
#pragma once

#include "toolbox/tbevent.h"

class PostEvent : public TBEventDriver {
 public:
  void Notify(TBEventState* state) override;
};
