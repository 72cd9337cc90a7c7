#include "game/screens/fightmeter.h"

#include "game/world/standins.h"

void CloseFightMeter() { NoteStandIn("CloseFightMeter"); }
