// What the lure reads of the rod and the angler, in one place.
#include <algorithm>
#include <cmath>

#include "game/sim/fisherman.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/player.h"

namespace {

constexpr float kMostLine = 60.97561f;  // 200 ft

}  // namespace

void ReadLureRod(LureRod& rod) {
  if (Pole* pole = ThePlayer.pole) {
    rod.hookedFish = pole->hookedFish;
    rod.reelSpeed = pole->reelSpeed;
    rod.lineOut = pole->paidOut;
  }
  if (Fisherman* angler = ThePlayer.fisherman) rod.angler = angler->position;
}

void ResetLureRod() {
  if (Pole* pole = ThePlayer.pole) pole->paidOut = 0.0f;
}

void MeasureLureLine(LureRod& rod, const Point3F& lure) {
  const float dx = lure.x - rod.tip.x, dy = lure.y - rod.tip.y, dz = lure.z - rod.tip.z;
  rod.lineOut = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) + rod.slack, 0.0f, kMostLine);
  if (Pole* pole = ThePlayer.pole) pole->paidOut = rod.lineOut;
}
