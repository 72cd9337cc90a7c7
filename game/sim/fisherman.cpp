#include "game/sim/fisherman.h"

#include "game/world/standins.h"

void Fisherman::Update(float dt) { NoteStandIn("Fisherman::Update %g", dt); }
