#include "game/sim/fisherman.h"

#include "game/world/shape.h"
#include "game/world/standins.h"

Fisherman::Fisherman(bool woman) : Object(woman ? kFisherwomanModel : kFishermanModel) {}

void Fisherman::Update(float dt) { NoteStandIn("Fisherman::Update %g", dt); }

void Fisherman::Render(Camera* camera) {
  PlaceShape(position, shape != nullptr ? shape->rotation : Point3F{});
  Object::Render(camera);
}
