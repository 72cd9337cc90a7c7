// The per-frame input step of the screens, run by both frame loops' update.
#pragma once

#include <cstdint>

// Toolbox key codes the step treats itself.
enum : int32_t {
  KEY_ARROW_FIRST = 136,
  KEY_ARROW_LEFT = 137,
  KEY_ARROW_RIGHT = 138,
  KEY_ARROW_LAST = 139,
  KEY_HELP = 201,
};

// The help key opens help (TheScreens.RunHelp); with the lower control bar open outside modal
// runs the arrows go to the widget pass alone; otherwise route, handle with 0x1000 (left and
// right are dropped unless an edit field holds the capture) and the pass from the innermost
// modal screen's group, so that screens under it get no input.
void ProcessPendingCommand();
