#include "game/screens/career.h"

#include "game/world/standins.h"

void Career::AdvanceEvent() { NoteStandIn("Career::AdvanceEvent"); }
