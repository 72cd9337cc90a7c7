#include "game/sim/pole.h"

#include "game/world/standins.h"

Pole::Pole() : Object(kPoleModel) {}

void Pole::Update(float dt) { NoteStandIn("Pole::Update %g", dt); }
