#include "game/sim/boat.h"

#include "game/world/standins.h"

void Boat::Update(float dt) { NoteStandIn("Boat::Update %g", dt); }

void Boat::OnControl(int32_t code) { NoteStandIn("Boat::OnControl %d", code); }
