#include "game/world/marker.h"

#include "game/world/standins.h"

void Marker::FollowBoat() { NoteStandIn("Marker::FollowBoat %g %g", boatDistance, boatBearing); }

void Marker::Update(float dt) { NoteStandIn("Marker::Update %g", dt); }
