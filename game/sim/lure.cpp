#include "game/sim/lure.h"

#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "toolbox/tbrandom.h"

Lure::Lure(const char* modelName) : Object(modelName) {}

Lure::~Lure() { delete companionLure; }

void Lure::Cast() {}
void Lure::Reset() {}
void Lure::Update(float) {}
void Lure::Render(Camera* camera) {
  if (hidden != 0) return;
  Object::Render(camera);
}
void Lure::ApplyPull(float) {}
void Lure::UpdateDepth(float) {}
void Lure::KeepAboveBottom() {}
bool Lure::CollideWithObjects() { return false; }
Point3F* Lure::GetTiePosition(Point3F* out) {
  *out = position;
  return out;
}
float Lure::GetLeaderLength() const { return LureLeaderOf(rigType); }
Shape* Lure::GetPictureShape() {
  if (lureClass == LURE_SOFT_BAIT_RIG && companionLure != nullptr) return companionLure->shape;
  return shape;
}
void Lure::FitLength(float, bool) {}
void Lure::UpdateOrientation(float) {}
void Lure::Animate(float, const LureRecord*) {}
void Lure::AnimateCompanion(float) {}
void Lure::PlaceCompanion(bool) {}
void Lure::PoseAnimation() {}
void Lure::Splash(float) {}
void Lure::UpdateDrag() {}
void Lure::UpdateBubbles() {}
void Lure::MakeMudPuff() {}
void Lure::DeleteEffects() {}
int32_t Lure::LoadCustomTexture(int32_t, int32_t) { return LURE_CUSTOM_NONE; }
void Lure::ApplyColourTextures(int32_t, int32_t) {}
void Lure::UpdateHooked() {}
bool Lure::UpdateFlight(float) { return false; }
void Lure::Land() {}
void Lure::Settle(float, bool) {}
void Lure::UpdateMotionFlags() {}
void Lure::MoveShape() {}

void CreateLure() {
  delete ThePlayer.lure;
  ThePlayer.lure = new Lure;
  if (Screens.UpdateLureIcon != nullptr) Screens.UpdateLureIcon();
}

void SelectLure(int32_t lure, int32_t variant) {
  ThePlayer.chosenLureType = ((lure % LURE_COUNT) + LURE_COUNT) % LURE_COUNT;
  ThePlayer.chosenLureColour = ((variant % LURE_VARIANTS) + LURE_VARIANTS) % LURE_VARIANTS;
  CreateLure();
}

void NextLure() { SelectLure(ThePlayer.chosenLureType + 1, 0); }

void NextLureVariant() { SelectLure(ThePlayer.chosenLureType, ThePlayer.chosenLureColour + 1); }

void PickRandomLure(int32_t* lure, int32_t* variant) {
  *lure = static_cast<int32_t>(TBSharedRandom.Random(LURE_COUNT));
  *variant = static_cast<int32_t>(TBSharedRandom.Random(LURE_VARIANTS));
}

float TurnToward(float target, float angle, float, float) { return target + 0 * angle; }

const uint8_t LurePalette[LURE_PALETTE_SIZE][3] = {};
void FindDominantPaletteColors(const Image*, int32_t* first, int32_t* second) { *first = *second = 0; }
int32_t NearestPaletteColor(uint8_t, uint8_t, uint8_t) { return 0; }
