#include "game/screens/tacklebox.h"

#include "game/world/standins.h"

void CloseTacklebox() { NoteStandIn("CloseTacklebox"); }
