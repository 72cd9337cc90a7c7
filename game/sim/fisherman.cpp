#include "game/sim/fisherman.h"

#include "game/sim/lure.h"
#include "game/world/camera.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/shape.h"

bool FishermanStickActive = false;

const ReelRow kReelTable[3] = {
    {"models\\SpinReel.dff", "SpinSheet", "Custom Spin Reel.bmp", "PoleBase", "Custom Spin Rod Handle.bmp"},
    {"models\\CastReel.dff", "CastSheet", "Custom Cast Reel.bmp", "PoleBase", "Custom Cast Rod Handle.bmp"},
    {"models\\CastReel.dff", "CastSheet", "Custom Cast Reel.bmp", "PoleBase", "Custom Cast Rod Handle.bmp"},
};

int ResolveCustomTexture(char*, int, const char*, const char*) { return -1; }

Fisherman::Fisherman(bool woman) : Object(woman ? kFisherwomanModel : kFishermanModel) {}
Fisherman::~Fisherman() { delete reelShape; }
void Fisherman::Update(float) {}
void Fisherman::SetReel(int32_t) {}
void Fisherman::UpdatePlacement() {}
void Fisherman::UpdateReel(float) {}

void Fisherman::CancelCast() {
  if (action != FISHERMAN_CAST_STARTING && action != FISHERMAN_CAST_FLYING && action != FISHERMAN_LURE_OUT) return;
  if (Screens.SetSimControlsFishingMode != nullptr) Screens.SetSimControlsFishingMode();
  if (ThePlayer.lure != nullptr) ThePlayer.lure->Reset();
  action = FISHERMAN_IDLE;
  reeling = false;
  if (CurrentScene != nullptr && CurrentScene->camera != nullptr) CurrentScene->camera->mode = CAMERA_FISHING_START;
}

void Fisherman::Render(Camera* camera) { Object::Render(camera); }
