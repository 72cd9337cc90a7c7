#include "game/screens/livewell.h"

#include "game/world/standins.h"

void ClearLivewell() { NoteStandIn("ClearLivewell"); }
