// A fish's interest in the lure, its approach and its strike: the frights of the boat and the
// splash, the rating of the lure by species, following, pausing, striking, missing, refusing and
// the take.
#include "game/sim/fish.h"
#include "game/sim/pole.h"

void InstallFishBehaviour() {
  FishBehaviour.UpdateBehaviour = [](Fish& fish) { fish.UpdateBehaviour(); };
}

void Fish::UpdateBehaviour() {
  if (state == FISH_IDLE || state == FISH_HOLDING || state == FISH_CRUISING) Roam();
}

float Fish::GetBoatSpookDistance() const { return 1.5243902f; }
float Fish::GetSplashSpookDistance() const { return 0.0f; }
void Fish::RateLure() {}
void Fish::Follow() {}
void Fish::Attack() {}
void Fish::TakeLure() {}
void Fish::ClearFightVectors() {
  spin = {};
  angularVelocity = {};
}
