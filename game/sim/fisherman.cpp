#include "game/sim/fisherman.h"

#include "game/sim/lure.h"
#include "game/world/camera.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "game/world/standins.h"

Fisherman::Fisherman(bool woman) : Object(woman ? kFisherwomanModel : kFishermanModel) {}

void Fisherman::Update(float dt) { NoteStandIn("Fisherman::Update %g", dt); }

void Fisherman::CancelCast() {
  if (action != FISHERMAN_CAST_STARTING && action != FISHERMAN_CAST_FLYING && action != FISHERMAN_LURE_OUT) return;
  if (Screens.SetSimControlsFishingMode != nullptr) Screens.SetSimControlsFishingMode();
  if (ThePlayer.lure != nullptr) ThePlayer.lure->Reset();
  action = FISHERMAN_IDLE;
  if (CurrentScene != nullptr && CurrentScene->camera != nullptr) CurrentScene->camera->mode = CAMERA_FISHING_START;
}

void Fisherman::Render(Camera* camera) {
  PlaceShape(position, shape != nullptr ? shape->rotation : Point3F{});
  Object::Render(camera);
}
