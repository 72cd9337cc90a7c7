// What the lure reads of the rod and the angler, in one place.
#include <algorithm>
#include <cmath>

#include "game/sim/fisherman.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/player.h"

void ReadLureRod(LureRod& rod) {
  if (Pole* pole = ThePlayer.pole) {
    rod.tip = pole->tip;
    rod.reelIn = pole->reelIn;
    rod.slack = pole->slack;
    rod.reelSpeed = pole->reelSpeed;
    rod.lineOut = pole->lineOut;
    rod.lineTest = pole->GetLineTest();
    rod.aimBits = pole->aimBits;
    rod.hookedFish = pole->hookedFish;
  }
  if (Fisherman* angler = ThePlayer.fisherman) {
    rod.angler = angler->position;
    rod.castKind = angler->castKind;
  }
}

void ResetLureRod() {
  if (Pole* pole = ThePlayer.pole) pole->Reset();
}

void MeasureLureLine(LureRod& rod, const Point3F& lure) {
  if (Pole* pole = ThePlayer.pole) {
    pole->UpdateLineOut();
    rod.lineOut = pole->lineOut;
    return;
  }
  // Without a rod the lure keeps its own measure: the distance from the tip plus the slack.
  const float dx = lure.x - rod.tip.x, dy = lure.y - rod.tip.y, dz = lure.z - rod.tip.z;
  rod.lineOut = std::clamp(std::sqrt(dx * dx + dy * dy + dz * dz) + rod.slack, 0.0f, 60.97561f);
}
