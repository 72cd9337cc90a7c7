// The lure's attitude: heading toward the rod, the topwater swing, the spinner roll, the pitch by
// kind and speed; its swim animation by the catalogue's marks; the companion bait on a rig.
#include <algorithm>
#include <cmath>

#include "game/sim/lure.h"
#include "game/sim/lurework.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "toolbox/tbrandom.h"

namespace {

using lurework::Distance;
using lurework::kDegreesPerRadian;
using lurework::Normalise;


// Converts a catalogue mark from a frame number into animation time. For marks {5, 25, 30} over 40
// frames with a duration of 2.0, mark 1 falls at 25 × 2 / 40 = 1.25. A record with no frames, such
// as the frog's, gives 0 instead of dividing by zero.
float LureMarkTime(const LureRecord& record, int32_t mark, float duration) {
  if (record.frameCount <= 0) return 0.0f;
  return static_cast<float>(record.marks[mark]) * duration / static_cast<float>(record.frameCount);
}

}  // namespace

// Moves angle toward target by at most rate × dt degrees, taking the difference through Normalise.
// When the target is within reach, it returns the target exactly, so it never overshoots. For
// example, angle 0, target 10, rate 45 and dt 0.1 give 4.5. The result is not normalised here.
float TurnToward(float target, float angle, float rate, float dt) {
  const float difference = Normalise(target - angle);
  const float most = rate * dt;
  if (std::fabs(difference) > most) return angle + (difference > 0.0f ? most : -most);
  return target;
}

void Lure::UpdateOrientation(float dt) {
  const float water = ObjectWaterLevel();
  rotation.x = Normalise(rotation.x);
  rotation.y = Normalise(rotation.y);
  const float dx = rod.tip.x - position.x, dz = rod.tip.z - position.z;
  // The heading points from the lure to the rod tip. When the lure sits exactly under the tip, the
  // current yaw is kept, so atan2(0, 0) is never used.
  const float aim = dx != 0.0f || dz != 0.0f ? std::atan2(dx, dz) * kDegreesPerRadian : rotation.y;

  // The topwater swing when the reel starts.
  const bool swings = lureClass == LURE_TOPWATER && lureId != 6 && lureId != 8 && lureId != 9 && lureId != 10 &&
                      bottomClearance > 0.1f && position.y - water <= 0.01f;
  if (!swings) {
    swingAngle = 0.0f;
  } else {
    // A pull means the reel is turning with the line nearly taut. Comparing it with
    // LURE_REEL_PULLS catches only the first frame of a pull.
    const bool pullsNow = rod.reelIn != 0.0f && rod.slack < 0.1f;
    const bool pulledBefore = (motionFlags & LURE_REEL_PULLS) != 0;
    // A new swing starts only once the last one has mostly settled, and it alternates sides. A
    // swing of 0 becomes +45, and a leftover of +0.05 becomes -45. Lure id 7 swings to 90 instead.
    if (std::fabs(swingAngle) < 30.0f && pullsNow && !pulledBefore) {
      const float reach = lureId == 7 ? 90.0f : 45.0f;
      swingAngle = swingAngle > 0.0f ? -reach : reach;
    }
    if (std::fabs(swingAngle) > 0.05f) {
      rotation.y = TurnToward(aim + swingAngle, rotation.y, 180.0f, dt);
      // The swing decays toward ±0.05 at 60°/s, so a swing of 45 lasts about 0.75 s. Once it
      // reaches 0.05, the test on the line above fails and the swing stops.
      swingAngle = TurnToward(swingAngle > 0.0f ? 0.05f : -0.05f, swingAngle, 60.0f, dt);
    }
  }
  const float target = std::fabs(swingAngle) > 0.05f ? aim + swingAngle : aim;
  // The general turn of 45°/s runs every frame, including after the faster swing turn, and it
  // keeps the yaw normalised.
  rotation.y = Normalise(TurnToward(target, rotation.y, 45.0f, dt));

  // The spinner's roll; the others stay level.
  if (lureClass == LURE_SPINNER) {
    if (bottomClearance >= 0.1f || !(position.y < water)) {
      rotation.z = TurnToward(0.0f, rotation.z, 360.0f, dt);
    } else {
      // A spinner resting on the bottom underwater rolls onto the side it already leans to. A
      // random draw picks the side only when the roll is exactly zero.
      const bool right = rotation.z > 0.0f || (rotation.z == 0.0f && TBSharedRandom.Random(2) == 1);
      rotation.z = TurnToward(right ? 90.0f : -90.0f, rotation.z, 180.0f, dt);
    }
  } else {
    rotation.z = 0.0f;
  }

  // The pitch: a counter keeps the free rule or the bottom rule for three frames.
  if (pitchCounter == 0) pitchCounter = bottomClearance > 0.05f ? 3 : -3;
  const bool free = pitchCounter > 0;
  pitchCounter += free ? -1 : 1;
  const bool diver = lureClass == LURE_CRANK || lureId == 6;
  const float h = horizontalSpeed;
  float pitchAim = rotation.x;
  if (free) {
    const float distance = Distance(rod.tip, position);
    if (diver && position.y <= water) {
      // Divers dip with their speed, capped at asin(0.707), which is about 45°. For example, h =
      // 0.5 gives 30°.
      pitchAim = std::asin(std::min(h, 0.707f)) * kDegreesPerRadian;
    } else if (position.y < water && sinkSpeed > 0.1f) {
      // A sinking lure noses in at 100 × sinkSpeed, so 0.3 gives 30°.
      pitchAim = 100.0f * sinkSpeed;
    } else if (distance > 0.01f) {
      // Otherwise the lure points along the line to the tip. The clamp keeps asin in its domain
      // against rounding. Above water, the pitch snaps at once instead of turning.
      pitchAim = std::asin(std::clamp((position.y - rod.tip.y) / distance, -1.0f, 1.0f)) * kDegreesPerRadian;
      if (position.y > water) rotation.x = pitchAim;
    }
  } else {
    pitchAim = diver ? std::asin(std::min(h, 0.707f)) * kDegreesPerRadian : 0.0f;
  }
  rotation.x = TurnToward(pitchAim, rotation.x, 60.0f, dt);
}

void Lure::Animate(float dt, const LureRecord* given) {
  const LureRecord& record = given != nullptr ? *given : GetLureRecord(ThePlayer.chosenLureType);
  // The clip rate is doubled for spoons and ids 42 and 34, and tripled for cranks and id 9.
  const float m = lureClass == LURE_SPOON || lureId == 42 || lureId == 34 ? 2.0f
                  : lureClass == LURE_CRANK || lureId == 9             ? 3.0f
                                                                       : 1.0f;
  const float h = horizontalSpeed;
  const float vy = velocity.y;
  const float duration = animationDuration;
  // Rigs hold the first frame; their companion bait carries the motion.
  if (rigType != 0) {
    animationTime = 0.0f;
  } else if (record.animationType == LURE_ANIMATION_CONTINUOUS) {
    animationTime += m * speed * dt;
    if (animationTime > duration) animationTime -= duration;
    // The clamp covers a step longer than two durations, which one wrap cannot absorb.
    animationTime = std::min(animationTime, duration);
  } else if (record.animationType == LURE_ANIMATION_PHASED) {
    const float mark1 = LureMarkTime(record, 0, duration);
    const float mark2 = LureMarkTime(record, 1, duration);
    const float mark3 = LureMarkTime(record, 2, duration);
    switch (animationPhase) {
      case 0:
        if (h >= 0.2f) {
          animationTime += m * dt;
          // Phase 0 winds up to mark 1 while the lure moves. When it slows, the clip rewinds. A
          // near-stop with vertical motion jumps straight to the fall at mark 2.
          if (animationTime >= mark1) animationPhase = 1;
        } else {
          animationTime = std::max(0.0f, animationTime - m * dt);
          if (h < 0.1f && std::fabs(vy) > 0.1f) {
            animationPhase = 2;
            animationTime = mark2;
          }
        }
        break;
      case 1:
        if (h < 0.05f) {
          animationPhase = 2;
          animationTime = mark2;
        } else {
          animationTime += (m * h + 0.5f) * dt;
          // Phase 1 loops mark 1 to mark 2 at a rate that rises with speed, carrying the
          // overshoot. With marks 0.25 and 1.25, a time of 1.3 becomes 0.3.
          if (animationTime > mark2) animationTime = std::min(mark1 + (animationTime - mark2), mark2);
        }
        break;
      case 2:
        animationTime += m * dt;
        if (animationTime >= mark3) animationPhase = 3;
        break;
      default:
        animationTime += m * dt;
        if (animationTime < duration) {
          if (lureClass == LURE_SPINNER && (h > 0.2f || std::fabs(vy) < 0.05f)) {
            animationPhase = 0;
            animationTime = mark1;
          } else if (lureId == 42 && h > 0.2f) {
            animationPhase = 0;
            animationTime = 0.0f;
          }
        } else {
          // Past the end, the clip loops between mark 3 and the end. It returns to phase 0 once
          // the lure moves or comes to rest.
          animationTime = std::min(mark3 + (animationTime - duration), duration);
          if (h > 0.2f || std::fabs(vy) < 0.01f) {
            animationPhase = 0;
            animationTime = lureClass == LURE_SOFT_BAIT_RIG || lureClass == LURE_SPOON ? 0.0f : mark1;
          }
        }
        break;
    }
  } else {
    animationTime = 0.0f;
  }
  // The fraction runs from 0 to 1 for PoseAnimation; a zero duration gives 0.
  animationFraction = duration > 0.0f ? animationTime / duration : 0.0f;
  PoseAnimation();
}

void Lure::AnimateCompanion(float dt) {
  Lure* bait = companionLure;
  if (bait == nullptr) return;
  // Rigs and companions 1 and 2 copy the lure's motion, so the bait animates as the lure would.
  // Companions 1 and 2 use companion row 1's marks.
  if (rigType != 0 || companion == 1 || companion == 2) {
    bait->speed = speed;
    bait->horizontalSpeed = horizontalSpeed;
    bait->sinkSpeed = sinkSpeed;
    bait->velocity = velocity;
    bait->lureId = lureId;
    if (companion == 1 || companion == 2) {
      bait->lureClass = LURE_SOFT_BAIT_RIG;
      bait->Animate(dt, GetCompanionRecord(1));
    } else {
      bait->Animate(dt);
    }
    return;
  }
  // Trailers: only the pork trailer keeps moving.
  if (companion == 8) {
    bait->animationTime += 4.0f * speed * dt;
    if (bait->animationTime > bait->animationDuration) bait->animationTime -= bait->animationDuration;
    bait->animationTime = std::min(bait->animationTime, bait->animationDuration);
  } else {
    bait->animationTime = 0.0f;
  }
  bait->animationFraction = bait->animationDuration > 0.0f ? bait->animationTime / bait->animationDuration : 0.0f;
  bait->PoseAnimation();
}

void Lure::PlaceCompanion(bool onLeader) {
  Lure* bait = companionLure;
  if (bait == nullptr) return;
  if (rigType != 2 && rigType != 3) {
    // Rigs without a leader tie the bait at the tie position with the lure's rotation.
    GetTiePosition(&bait->position);
    bait->rotation = rotation;
    bait->MoveShape();
    return;
  }
  if (!onLeader) return;
  const float water = ObjectWaterLevel();
  const float leader = GetLeaderLength();
  Point3F& c = bait->position;
  const float dt = frameTime;
  // A bait higher above water than a leader length hangs beyond the lure, away from the tip,
  // pointing down. A zero length hangs it straight down.
  if (c.y - water > leader) {
    // Hanging from the lure on the far side from the tip.
    const Point3F d{position.x - rod.tip.x, position.y - rod.tip.y, position.z - rod.tip.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Point3F dir = length > 0.0f ? Point3F{d.x / length, d.y / length, d.z / length} : Point3F{0.0f, -1.0f, 0.0f};
    c = {position.x + dir.x * leader, position.y + dir.y * leader, position.z + dir.z * leader};
    bait->rotation.x = -90.0f;
  } else if (c.y > water) {
    // In the air within reach, the bait falls at 10 per second but stays at or above the bottom
    // height and the water level.
    c.y -= 10.0f * dt;
    c.y = std::max({c.y, bottomHeight, water});
  } else {
    c.y -= 0.04f * dt;
    c.y = std::max(c.y, GetTerrainHeight(c) + 0.01f);
    if (speed > 0.0f && bottomClearance < 0.25f && c.y - GetTerrainHeight(c) < 0.25f) {
      // Near the bottom, a moving lure lifts the bait at 0.5 × h / 3, so h = 3 gives 0.5 per
      // second.
      c.y += 0.5f * dt * horizontalSpeed / 3.0f;
    }
    const float apart = Distance(c, position);
    // The leader is a leash: a bait farther than one leader length is pulled back onto that
    // radius. The check that apart is above zero guards the division.
    if (apart > leader && apart > 0.0f) {
      const float k = leader / apart;
      c = {position.x + (c.x - position.x) * k, position.y + (c.y - position.y) * k,
           position.z + (c.z - position.z) * k};
    }
  }
  bait->MoveShape();
  if (bait->shape != nullptr) bait->shape->UpdateFrame();
}
