#include "game/sim/fishingline.h"

#include "game/world/standins.h"

void FishingLine::Simulate(float dt) { NoteStandIn("FishingLine::Simulate %g", dt); }

void FishingLine::Render() {}
