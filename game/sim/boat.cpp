#include "game/sim/boat.h"

#include "game/world/standins.h"

Boat::Boat() : Object(kBoatModel) {}

void Boat::Update(float dt) { NoteStandIn("Boat::Update %g", dt); }

void Boat::OnControl(int32_t code) { NoteStandIn("Boat::OnControl %d", code); }

void Boat::Render(Camera* camera) {
  PlaceShape(position, rotation);
  Object::Render(camera);
}
