#include "game/sim/boat.h"

#include "game/world/lakescene.h"
#include "game/world/standins.h"

// It starts where the lake scene being made starts.
Boat::Boat() : Object(kBoatModel) {
  if (const auto* scene = dynamic_cast<const LakeScene*>(CurrentScene)) {
    position = scene->startPosition;
    rotation = scene->startRotation;
    positionChanged = rotationChanged = true;
  }
}

void Boat::Update(float dt) { NoteStandIn("Boat::Update %g", dt); }

void Boat::OnControl(int32_t code) { NoteStandIn("Boat::OnControl %d", code); }

void Boat::Render(Camera* camera) {
  PlaceShape(position, rotation);
  Object::Render(camera);
}
