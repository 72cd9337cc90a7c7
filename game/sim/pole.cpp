#include "game/sim/pole.h"

#include "game/world/standins.h"

void Pole::Update(float dt) { NoteStandIn("Pole::Update %g", dt); }
