#include "game/screens/command.h"

#include "game/screens/globals.h"
#include "toolbox/interface/tbhotspot.h"

void ProcessPendingCommand() {
  const int32_t target = TBRouteEvent();
  TBProcessEvent(target, 0x1000);
  // Widgets of screens under the innermost modal screen get no input.
  TBProcessHotspots(TheScreens.dialogDepth > 0 ? TheScreens.modalGroup : 0);
}
