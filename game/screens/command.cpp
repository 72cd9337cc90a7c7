/*
 * Handles one frame's pending key through the toolbox. The help key is taken first, arrows can
 * skip routing while the control bar is open, and every other event is routed, handled and then
 * offered to the innermost modal group's widgets.
 */
#include "game/screens/command.h"

#include "game/screens/globals.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbevent.h"

void ProcessPendingCommand() {
  ScreenState& s = TheScreens;
  // A reference into the current event, so setting it to 0 consumes the key for every step after.
  int32_t& code = TBEvents.current.keyCode;
  if (code == KEY_HELP) {
    code = 0;
    if (s.RunHelp != nullptr) s.RunHelp();
  }
  const bool arrow = code >= KEY_ARROW_FIRST && code <= KEY_ARROW_LAST;
  if (arrow && s.dialogDepth == 0 && s.IsControlBarOpen != nullptr && s.IsControlBarOpen()) {
    TBProcessHotspots(0);
    return;
  }
  const int32_t target = TBRouteEvent();
  // Left and right are cleared only after routing, so the route still sees them. They reach the
  // handler only when an edit field holds the capture.
  if ((code == KEY_ARROW_LEFT || code == KEY_ARROW_RIGHT) && dynamic_cast<TBIEditButton*>(TBGetCapture()) == nullptr)
    code = 0;
  TBProcessEvent(target, 0x1000);
  TBProcessHotspots(s.dialogDepth > 0 ? s.modalGroup : 0);
}
