#include "game/screens/tournament.h"

#include "game/world/standins.h"

void Tournament::EndOfDay() { NoteStandIn("Tournament::EndOfDay"); }
