#include "game/sim/lure.h"

#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "game/world/standins.h"

void Lure::Reset() { NoteStandIn("Lure::Reset"); }

void Lure::Update(float dt) { NoteStandIn("Lure::Update %g", dt); }

void Lure::Render(Camera* camera) {
  PlaceShape(position, shape != nullptr ? shape->rotation : Point3F{});
  Object::Render(camera);
}

void CreateLure() {
  NoteStandIn("CreateLure");
  delete ThePlayer.lure;
  ThePlayer.lure = new Lure;
  if (Screens.UpdateLureIcon != nullptr) Screens.UpdateLureIcon();
}
