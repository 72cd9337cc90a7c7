// Fish movement: steering toward wanted angles and speeds, the thrust against drag, keeping clear
// of shallows, obstacles and other fish, wandering at a spot, and the school's steering.
#include <algorithm>
#include <cmath>

#include "facet/core/bamatrix.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/collision.h"
#include "game/world/gamesound.h"
#include "game/world/player.h"
#include "game/world/shape.h"

namespace {

using namespace fishmath;

constexpr float kGravity = -9.8f;
constexpr float kTopSpeed = 4.0625f;   // m/s, outside a jump
constexpr float kStopSpeed = 0.0001f;
constexpr float kShallow = 0.6097561f;  // 2 ft
constexpr float kFlatBody = 0.001f;     // m: a body this low is flat
// Water is this many times as draggy as air for a fish's turning in a jump.
constexpr float kAirFactor = 20.0f;
// The hook in the jaw lies half-way from the body's long axis to its belly.
constexpr float kHookBelowAxis = 0.5f;

float MoveAssistance(int index) { return ThePlayer.assistance[index]; }

void NormalizeAngles(Point3F& angles) {
  angles.x = NormalizeAngleDegrees(angles.x);
  angles.y = NormalizeAngleDegrees(angles.y);
  angles.z = NormalizeAngleDegrees(angles.z);
}

// The body's axes from pitch (positive nose down) and heading.
struct BodyAxes {
  Point3F right, up, forward;
};
BodyAxes AxesOf(float pitchDegrees, float headingDegrees) {
  const float p = pitchDegrees / kDegrees;
  const float h = headingDegrees / kDegrees;
  const float sp = std::sin(p), cp = std::cos(p), sh = std::sin(h), ch = std::cos(h);
  return {{ch, 0.0f, -sh}, {sh * sp, cp, ch * sp}, {sh * cp, -sp, ch * cp}};
}

}  // namespace

float NormalizeAngleDegrees(float degrees) {
  float a = degrees - std::trunc(degrees / 360.0f) * 360.0f;
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

float HeadingOf(float dx, float dz) { return dx == 0.0f && dz == 0.0f ? 0.0f : std::atan2(dx, dz) * kDegrees; }

int32_t ApproachWithLimit(float& x, float a, float& v, float t) {
  constexpr float kLimit = 360.0f;
  const float accel = kLimit * a;  // 1/a seconds to reach the limit
  int32_t steps = 0;
  while (steps < 10) {
    if (std::fabs(x) < 0.0001f) {
      x = 0.0f;
      v = 0.0f;
      break;
    }
    if (t <= 0.0f || accel <= 0.0f) break;
    ++steps;
    const float toward = x > 0.0f ? -1.0f : 1.0f;  // the sign of a velocity that closes x
    const float vt = v * toward;                    // closing speed (negative: moving away)
    const float distance = std::fabs(x);
    float dt = 0.0f;
    float after = vt;
    if (vt > 0.0f && vt * vt / (2.0f * accel) >= distance) {
      // Brake so as to stop at 0.
      dt = std::min(t, vt / accel);
      after = vt - accel * dt;
    } else if (vt < kLimit) {
      // Accelerate until the limit or the point where braking must begin.
      const float untilBrake = (-vt + std::sqrt(vt * vt * 0.5f + accel * distance)) / accel;
      dt = std::min({t, (kLimit - vt) / accel, std::max(untilBrake, 1e-6f)});
      after = vt + accel * dt;
    } else {
      // Cruise at the limit until braking must begin.
      const float cruise = (distance - kLimit * kLimit / (2.0f * accel)) / kLimit;
      dt = std::min(t, std::max(cruise, 1e-6f));
      after = kLimit;
    }
    const float moved = (vt + after) * 0.5f * dt;
    // Never past 0: what remains snaps.
    x = moved >= distance ? 0.0f : x + toward * moved;
    v = toward * after;
    t -= dt;
  }
  return steps;
}

FishBody DeriveFishBody(float length, float width, float height, float weight) {
  // The lengthwise drag sets the speed a thrust holds (thrust = speed^2 x drag / 4). The strongest
  // run of the fight (run strength 6, a thrust of 60) is a hooked fish's dash: six body lengths a
  // second by that law (in 20 ms steps a little less, 4.3 to 5), 1.8 m/s for a 1 lb bass of 30 cm,
  // 3 m/s for a 5 lb one of 50 cm, the top speed for a fish of 70 cm or more. A fish of 3 lb
  // running against a held reel then pulls about the 14 lb line's test, one of 5 lb the 20 lb
  // line's; a tired fish drawn tail first at the reel's speed pulls a few pounds.
  // Below 5 cm a length is a fault of the data: the drag stays that of a 5 cm fish.
  constexpr float kStrongestRunThrust = 60.0f;
  constexpr float kStrongestRunLengths = 6.0f;  // body lengths a second
  constexpr float kShortestBody = 0.05f;        // m
  const float run = kStrongestRunLengths * std::max(length, kShortestBody);
  const float lengthwise = 4.0f * kStrongestRunThrust / (run * run);
  // The mass in kg (2205 lb to the tonne) turns the line's pull across the body into its roll.
  const float mass = std::max(weight, 0.0f) * 1000.0f / 2205.0f;
  FishBody b{};
  b.mass = mass;
  // A fish slides sideways and up and down twice as hard as it swims: it goes where it points.
  b.drag[0] = b.drag[1] = 2.0f * lengthwise;
  b.drag[2] = lengthwise;
  // Pitch and heading turn against half the lengthwise drag, the roll against all of it: a body
  // deeper than it is wide resists rolling more than turning.
  b.angularDrag[0] = b.angularDrag[1] = 0.5f * lengthwise;
  b.angularDrag[2] = lengthwise;
  // Moments of a tapered body: 0.05 of the mass times the two spans squared (a uniform box gives
  // 1/12; the taper to head and tail takes a good part of that away).
  b.inertia[0] = 0.05f * mass * (length * length + height * height);
  b.inertia[1] = 0.05f * mass * (length * length + width * width);
  b.inertia[2] = 0.05f * mass * (width * width + height * height);
  return b;
}

void Fish::SetFightBody(float newLength, float width, float height, float newWeight) {
  length = newLength;
  weight = newWeight;
  halfWidth = width * 0.5f;
  halfHeight = height * 0.5f;
  body = DeriveFishBody(newLength, width, height, newWeight);
}

// ---- Steering --------------------------------------------------------------------------------

void Fish::SwimToward(float newSpeed, const Point3F& direction) {
  if (!IsZero(direction)) {
    if (direction.x != 0.0f || direction.z != 0.0f) wanted.y = std::atan2(direction.x, direction.z) * kDegrees;
    const float len = Length(direction);
    if (len >= 1e-6f) wanted.x = -std::asin(std::clamp(direction.y / len, -1.0f, 1.0f)) * kDegrees;
    wanted.z = 0.0f;
  } else if (current.y == 0.0f) {
    wanted = {};
  }
  cruiseSpeed = newSpeed;
  thrust = newSpeed * body.drag[2] * newSpeed * 0.25f;
  NormalizeAngles(wanted);
}

void Fish::SetHeading(float newSpeed, float pitch, float heading) {
  wanted = {-pitch, heading, 0.0f};
  cruiseSpeed = newSpeed;
  thrust = newSpeed * body.drag[2] * newSpeed * 0.25f;
  NormalizeAngles(wanted);
}

void Fish::SetFightCourse(float newThrust, float pitch, float heading) {
  wanted = {pitch, heading, 0.0f};
  thrust = newThrust;
  cruiseSpeed = body.drag[2] > 0.0f ? std::sqrt(std::max(newThrust, 0.0f) / body.drag[2] * 4.0f) : 0.0f;
  NormalizeAngles(wanted);
}

// ---- Dynamics --------------------------------------------------------------------------------

void Fish::FightDynamics() {
  const bool inWater = FishWaterState < 2;
  const bool hooked = state == FISH_HOOKED;
  BodyAxes axes = AxesOf(current.x, current.y);
  float stepThrust = FishFrame.thrust;
  Point3F lineForce{};
  Pole* pole = ThePlayer.pole;
  if (hooked && jumpPhase < 2 && pole != nullptr && frameTime > 0.0f) {
    const float k = inWater ? 0.25f - MoveAssistance(7) * 0.001f : 1.0f;
    lineForce = {pole->pull.x / frameTime * k, pole->pull.y / frameTime * k, pole->pull.z / frameTime * k};
  }
  if (burstTimer.Remaining(0) > 0) stepThrust *= 0.33333334f;

  const float ft = frameTime;
  velocity.x += (axes.forward.x * stepThrust + lineForce.x) * ft;
  velocity.y += (axes.forward.y * stepThrust + lineForce.y + FishFrame.verticalAcceleration) * ft;
  velocity.z += (axes.forward.z * stepThrust + lineForce.z) * ft;
  if (inWater) {
    const float v = Length(velocity);
    float side = Dot(velocity, axes.right) / (v * body.drag[0] * ft * 0.5f + 1.0f);
    float vert = Dot(velocity, axes.up) / (v * body.drag[1] * ft * 0.5f + 1.0f);
    float along = Dot(velocity, axes.forward);
    along = along < 0.0f ? along / (body.drag[2] * ft + 1.0f) : along / (v * body.drag[2] * ft * 0.25f + 1.0f);
    bodyVelocity = {side, vert, along};
    velocity = {axes.right.x * side + axes.up.x * vert + axes.forward.x * along,
                axes.right.y * side + axes.up.y * vert + axes.forward.y * along,
                axes.right.z * side + axes.up.z * vert + axes.forward.z * along};
  }
  speed = Length(velocity);
  if (speed < kStopSpeed) {
    velocity = {};
    speed = 0.0f;
  } else if (speed > kTopSpeed && jumpPhase == 0) {
    const float f = kTopSpeed / speed;
    velocity = {velocity.x * f, velocity.y * f, velocity.z * f};
    speed = kTopSpeed;
  }

  if (!hooked) {
    wanted.z = 0.0f;
    if (inWater) {
      turnDifference = {NormalizeAngleDegrees(wanted.x - current.x), NormalizeAngleDegrees(wanted.y - current.y),
                        NormalizeAngleDegrees(wanted.z - current.z)};
      if (std::fabs(turnDifference.y) > 5.0f) turning = slow = 1;
      if (swimForce <= 0.0f) {
        const bool schooling = school != 0 && state == FISH_CRUISING;
        swimForce = schooling ? ((RandomFloat() + 1.0f) / (length * 0.33333334f + 1.0f)) / (speed * 0.8f + 1.0f)
                              : (cruiseSpeed * 0.8f + 1.0f) * ((RandomFloat() + RandomFloat()) * 4.0f + 2.0f) /
                                    (length * 0.33333334f + 1.0f);
        swimForce *= FishSwimForceScale;
      }
      const float pitchRate = state == FISH_FOLLOWING ? 0.05f : 0.5f;
      if (turnDifference.x != 0.0f) ApproachWithLimit(turnDifference.x, pitchRate, turnSpeed.x, ft);
      if (turnDifference.y != 0.0f) ApproachWithLimit(turnDifference.y, swimForce, turnSpeed.y, ft);
      if (turnDifference.z != 0.0f) ApproachWithLimit(turnDifference.z, pitchRate, turnSpeed.z, ft);
      if (turnDifference.x * turnDifference.x < 1e-12f && turnDifference.y * turnDifference.y < 1e-12f &&
          turnDifference.z * turnDifference.z < 1e-12f) {
        swimForce = 0.0f;
      }
      if (std::fabs(turnDifference.y) < 0.001f) turning = 0;
      current = {wanted.x - turnDifference.x, wanted.y - turnDifference.y, wanted.z - turnDifference.z};
    }
  } else {
    // The tail kick rolls a deep fish with strength left; it straightens otherwise.
    const bool deep = bottom < FishFrame.waterLevel - 0.5f;
    wanted.z = deep && stamina > 50.0f ? std::min(wanted.z + ft * 45.0f, 90.0f) : std::max(wanted.z - ft * 45.0f, 0.0f);
    if (jumpPhase >= 2) {
      current = {current.x + spin.x * ft, current.y + spin.y * ft, current.z + spin.z * ft};
      angularVelocity = {};
    } else {
      // The hook sits in the jaw, below the body's long axis: a line across the body rolls it, the
      // belly swinging toward the line (a fish drawn sideways lies over on its side). Its own
      // steering turns the pitch and the heading.
      if (body.inertia[2] > 0.0f) {
        angularVelocity.z += Dot(lineForce, axes.right) * body.mass * halfHeight * kHookBelowAxis / body.inertia[2] * kDegrees * ft;
      }
      const float damping = inWater ? 1.0f : 1.0f / kAirFactor;
      const float w[3] = {angularVelocity.x, angularVelocity.y, angularVelocity.z};
      const float share[3] = {0.125f, 0.0625f, 0.1f};
      float out[3];
      for (int i = 0; i < 3; ++i) {
        out[i] = w[i] / (std::fabs(w[i]) * body.angularDrag[i] * share[i] * damping * ft + 1.0f);
      }
      angularVelocity = {out[0], out[1], out[2]};
      current = {current.x + angularVelocity.x * ft, current.y + angularVelocity.y * ft, current.z + angularVelocity.z * ft};
    }
    if (inWater) {
      turnDifference = {NormalizeAngleDegrees(wanted.x - current.x), NormalizeAngleDegrees(wanted.y - current.y),
                        NormalizeAngleDegrees(wanted.z - current.z)};
      if (burstTimer.Remaining(0) <= 0 && fightPull > 0.0f) {
        if (std::fabs(turnDifference.y) > 10.0f) turning = 1;
        ApproachWithLimit(turnDifference.x, fightPull, turnSpeed.x, ft);
        ApproachWithLimit(turnDifference.y, fightPull, turnSpeed.y, ft);
      }
      if (fightPull > 0.0f) ApproachWithLimit(turnDifference.z, fightPull, turnSpeed.z, ft);
      current = {wanted.x - turnDifference.x, wanted.y - turnDifference.y, wanted.z - turnDifference.z};
    } else {
      turnSpeed = {};
    }
  }
  NormalizeAngles(current);
}

void Fish::UpdateFight() {
  FishFrame.thrust = thrust;
  FishFrame.verticalAcceleration = 0.0f;
  FishWaterState = 0;
  if (thrust != 0.0f && !turning) {
    if (state == FISH_CRUISING && school == 0 && (mode != FISH_MODE_FRIGHTENED || timeInState > 9999)) {
      if (speed < cruiseSpeed * 0.75f + 0.0001f) {
        slow = 1;
      } else if (speed > cruiseSpeed * 1.25f - 0.001f) {
        slow = 0;
      }
      FishFrame.thrust *= slow ? 1.5625f : 0.5625f;
    } else {
      slow = 1;
    }
  }
  const float level = FishFrame.waterLevel;
  // A flat model (no height in its box) still meets the surface gradually: its body spans its
  // fight height about its middle, so that it is partly out rather than wholly in or out.
  float high = top, low = bottom;
  if (high - low < kFlatBody) {
    const float middle = (high + low) * 0.5f;
    const float half = std::max({halfHeight, length * 0.1f, kFlatBody});
    high = middle + half;
    low = middle - half;
  }
  if (high > level) {
    if (low >= level) {
      if (FishFrame.waterDepth < 0.0f) previousVelocity = {};
      FishFrame.verticalAcceleration = kGravity;
      FishFrame.thrust = 0.0f;
      Pole* pole = ThePlayer.pole;
      FishWaterState = state == FISH_HOOKED && pole != nullptr && pole->tension <= 0.05f ? 2 : 3;
    } else {
      if (jumpPhase < 2) {
        const float fraction = (high - level) / (high - low);
        FishFrame.verticalAcceleration = fraction * kGravity;
        FishFrame.thrust *= (1.0f - fraction) * (1.0f - fraction);
      } else {
        FishFrame.verticalAcceleration = kGravity;
        if (velocity.y < 0.0f) FishFrame.thrust = 0.0f;
      }
      FishWaterState = 1;
    }
  }
  const float wasBottom = bottom;
  const float wasTop = top;
  FightDynamics();
  position.x += (previousVelocity.x + velocity.x) * 0.5f * frameTime;
  position.y += (previousVelocity.y + velocity.y) * 0.5f * frameTime;
  position.z += (previousVelocity.z + velocity.z) * 0.5f * frameTime;
  previousVelocity = velocity;
  ApplyNode();
  // The body's heights are measured again from its model, a hooked fish's too: it turns and
  // pitches on the line, and heights only moved with it would put a fish lying just under the
  // surface across it (the surface events, the jumps and the landing read them).
  UpdateBodyBounds();

  Pole* pole = ThePlayer.pole;
  // The rod keeps a hooked fish off the lake bottom itself.
  if (!(state == FISH_HOOKED && (pole == nullptr || pole->strain <= 40.0f))) {
    const float ground = FishLake.TerrainHeight(position.x, position.z);
    if (bottom < ground) {
      float lift = ground - bottom;
      if (state == FISH_FOLLOWING || state == FISH_STRIKING) lift = std::min(lift, 0.2f);
      position.y += lift;
      top += lift;
      bottom += lift;
      velocity.y = 0.0f;
      previousVelocity.y = 0.0f;
      turnSpeed.x = 0.0f;
      ApplyNode();
    }
  }
  // Crossing the surface: a splash, and the chance to throw the hook. Each crossing counts once:
  // upward when the top breaks the surface from a body in the water, downward when the bottom goes
  // back under; a body that stays across the surface crosses nothing.
  const bool up = wasBottom < level && wasTop <= level && top > level && velocity.y > 0.1f;
  const bool down = wasBottom >= level && bottom < level && velocity.y < -0.1f;
  if (up || down) {
    PlayFishSound(weight, down);
    FishBehaviour.BreakLoose(*this, false);
  }
}

// ---- Idle wandering --------------------------------------------------------------------------

void Fish::Wander() {
  if (wanderCounter == 0) {
    wanderCounter = 2;
    wanderAnchor = position;
    velocity = previousVelocity = bodyVelocity = {};
    SwimToward(0.0f, {});
    speed = 0.0f;
    mode = FISH_MODE_NONE;
    wanderDuration = wanderElapsed = 0;
  }
  wanderElapsed = std::min(wanderElapsed + static_cast<int32_t>(frameTime * 1000.0f + 0.5f), wanderDuration);
  if (wanderCounter == 2 && wanderElapsed >= wanderDuration) {
    wanderCounter = 1;
    wanderElapsed = 0;
    wanderDuration = RandomInt(1000) + 500;
    const float a = RandomFloat() * 360.0f / kDegrees;
    wanderDrift = {std::sin(a) * 1.3333333e-05f, (RandomFloat() * 100.0f - 50.0f) * 1.3333333e-07f,
                   std::cos(a) * 1.3333333e-05f};
  } else if (wanderCounter == 1 && wanderElapsed >= wanderDuration) {
    wanderCounter = 2;
    wanderElapsed = 0;
  }
  const float t = static_cast<float>(wanderCounter == 1 ? wanderElapsed : wanderDuration - wanderElapsed);
  position = {wanderAnchor.x + t * wanderDrift.x, wanderAnchor.y + t * wanderDrift.y, wanderAnchor.z + t * wanderDrift.z};
  if (current.x != 0.0f) current.x *= 0.952381f;
  current.z = 0.0f;
  ApplyNode();
  wanted = current;
  UpdateBodyBounds();
  const float level = FishFrame.waterLevel;
  if (top > level) {
    const float excess = top - level;
    position.y -= excess;
    wanderAnchor.y -= excess;
    top -= excess;
    bottom -= excess;
    ApplyNode();
  }
  const Lure* lure = ThePlayer.lure;
  if (lure != nullptr && lure->lureOut != 0) {
    const Point3F d{lure->position.x - position.x, lure->position.y - position.y, lure->position.z - position.z};
    if (Length(d) < (lure->sizeValue + length) * 0.5f) {
      mode = FISH_MODE_FRIGHTENED;
      nextState = FISH_CRUISING;
      timeLimit = RandomInt(10000);
      if (MoveAssistance(2) > 40.0f) attractionRadius = baseAttractionRadius * 0.8f;
      SwimToward(0.375f, {});
    }
  }
}

// ---- Keeping clear ---------------------------------------------------------------------------

void Fish::AvoidOtherFish() {
  for (LinkList<Fish>* node = LinkList<Fish>::head; node != nullptr; node = node->next) {
    Fish* other = node->owner;
    if (other == this || other == nullptr || !other->active) continue;
    if (school != 0 && other->school == school) continue;
    const float dx = position.x - other->position.x;
    const float dy = position.y - other->position.y;
    const float dz = position.z - other->position.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float reach = length + other->length;
    if (d2 > 0.0f && d2 < reach * reach * 0.25f) {
      FishFrame.touched = true;
      if (state == FISH_CRUISING && school == 0) {
        mode = FISH_MODE_PAUSING;
        timeInState = 0;
        timeLimit = std::max(timeLimit, 3000);
      }
      const Point3F a{dx - dz, 0.0f, dz + dx};
      const Point3F b{dz + dx, 0.0f, dz - dx};
      SwimToward(cruiseSpeed, Dot(a, velocity) >= Dot(b, velocity) ? a : b);
    }
    if (state == FISH_HOOKED && other->state == FISH_IDLE && d2 < baseAttractionRadius * baseAttractionRadius) {
      other->interest = -500.0f;
      other->mode = FISH_MODE_FRIGHTENED;
      other->nextState = FISH_CRUISING;
      if (MoveAssistance(2) > 40.0f) other->attractionRadius = baseAttractionRadius * 0.8f;
      other->timeLimit = RandomInt(10000);
      other->SwimToward(d2 < 1.0f ? 0.375f : 0.25f, {});
    }
  }
}

bool Fish::AvoidShallows() {
  const Point3F ahead{position.x + velocity.x, position.y + velocity.y, position.z + velocity.z};
  if (FishLake.WaterDepth(ahead) >= kShallow) return false;
  const float here = FishLake.WaterDepth(position);
  const auto probe = [&](float ux, float uz) {
    for (int step = 2; step <= 20; step += 2) {
      const float s = static_cast<float>(step);
      const float plus = FishLake.WaterDepth({position.x + ux * s, position.y, position.z + uz * s});
      const float minus = FishLake.WaterDepth({position.x - ux * s, position.y, position.z - uz * s});
      if (plus != here || minus != here) return plus - minus;
    }
    return 0.0f;
  };
  const float gx = probe(1.0f, 0.0f);
  const float gz = probe(0.0f, 1.0f);
  if (gx == 0.0f && gz == 0.0f) return false;
  float away = 0.625f;
  if (state == FISH_HOOKED) away = stamina >= 500.0f ? 2.0f * 0.625f : std::max(0.0f, stamina * 0.004f) * 0.625f;
  SwimToward(away, {gx, 0.0f, gz});
  return true;
}

namespace {

struct ObstacleSearch {
  Fish* fish;
  Point3F centre;
  float radius;
  bool lookAhead;       // probe along the way (AvoidCollisions) or only overlap (FindObstacle)
  float reach;          // the look-ahead
  Structure* found;
  Point3F away;         // from the obstacle to the fish
  float foundRadius;
};

int32_t StructureClass(uint32_t flags) { return static_cast<int32_t>((flags >> 5) & 7); }

bool ProbeHits(Fish* fish, Object* object, float reach) {
  if (object == nullptr || object->shape == nullptr) return false;
  const float* box = fish->shape != nullptr ? fish->shape->box : nullptr;
  const Matrix* m = fish->shape != nullptr ? fish->shape->GetMatrix() : nullptr;
  const Point3F& f = FishFrame.forward;
  for (int corner = 0; corner < 4; ++corner) {
    Point3F start = fish->position;
    if (box != nullptr && m != nullptr) {
      const float x = (corner & 1) ? box[0] : box[3];
      const float y = (corner & 2) ? box[1] : box[4];
      const float z = box[2];
      start = {x * m->right.x + y * m->up.x + z * m->at.x + m->pos.x, x * m->right.y + y * m->up.y + z * m->at.y + m->pos.y,
               x * m->right.z + y * m->up.z + z * m->at.z + m->pos.z};
    }
    NearestHitQuery query;
    query.start = {start.x, start.y, start.z};
    query.end = {start.x + f.x * reach, start.y + f.y * reach, start.z + f.z * reach};
    if (object->shape->FindNearestHit(&query)) return true;
  }
  return false;
}

bool VisitObstacle(CollisionStructure* structure, void* data) {
  auto* search = static_cast<ObstacleSearch*>(data);
  const int32_t kind = StructureClass(structure->GetFlags());
  if (kind >= 1 && kind <= 5) return true;
  Point3F c{};
  structure->GetCenter(&c);
  const float r = structure->GetRadius();
  const Point3F d{search->centre.x - c.x, search->centre.y - c.y, search->centre.z - c.z};
  const float reach = r + search->radius;
  if (Dot(d, d) >= reach * reach) return true;
  if (search->lookAhead && !ProbeHits(search->fish, dynamic_cast<Object*>(structure), search->reach)) return true;
  search->found = structure;
  search->away = d;
  search->foundRadius = r;
  return false;
}

}  // namespace

Structure* Fish::FindObstacle() {
  ObstacleSearch search{this, position, shape != nullptr ? shape->radius : length * 0.5f, false, 0.0f, nullptr, {}, 0.0f};
  if (shape != nullptr && shape->clump != nullptr) shape->GetWorldCenter(&search.centre);
  ForAllCollisionStructures(VisitObstacle, &search);
  return search.found;
}

bool Fish::AvoidCollisions() {
  const float own = shape != nullptr && shape->clump != nullptr ? shape->radius : length * 0.5f;
  const float k = state == FISH_HOOKED ? 1.5f : speed > 0.0f ? 2.0f / speed * length : 0.0f;
  const float reach = k * speed;
  ObstacleSearch search{this, position, own + reach, true, std::max(reach, own), nullptr, {}, 0.0f};
  ForAllCollisionStructures(VisitObstacle, &search);
  if (search.found == nullptr) return false;
  FishFrame.touched = true;
  if (state == FISH_STRIKING && mode == FISH_MODE_AT_LURE) return false;
  float along = cruiseSpeed;
  if (state == FISH_STRIKING) along = std::max(along, strikeSpeed);
  const float dx = search.away.x, dz = search.away.z;
  if (search.foundRadius >= 3.0f) {
    SwimToward(along, {dx, 0.0f, dz});
  } else {
    const Point3F a{dx - dz, 0.0f, dz + dx};
    const Point3F b{dz + dx, 0.0f, dz - dx};
    SwimToward(along, Dot(a, velocity) >= Dot(b, velocity) ? a : b);
  }
  if (mode != FISH_MODE_CLEAR_OBSTACLE) timeInState = 0;
  mode = FISH_MODE_CLEAR_OBSTACLE;
  timeLimit = state == FISH_HOOKED ? 1500 : 5000;
  return true;
}

// ---- The node and the body's bounds ----------------------------------------------------------

void Fish::ApplyNode() {
  if (shape == nullptr) return;
  PlaceShape(position, {current.x, current.y + poseAngle, current.z});
  shape->UpdateFrame();
}

void Fish::UpdateBodyBounds() {
  if (shape == nullptr || shape->clump == nullptr) {
    top = position.y + halfHeight;
    bottom = position.y - halfHeight;
    return;
  }
  const Matrix* m = shape->GetMatrix();
  if (m == nullptr) return;
  const float* box = shape->box;
  float hi = -1e30f, lo = 1e30f;
  for (int corner = 0; corner < 8; ++corner) {
    const float x = (corner & 1) ? box[0] : box[3];
    const float y = (corner & 2) ? box[1] : box[4];
    const float z = (corner & 4) ? box[2] : box[5];
    const float wy = x * m->right.y + y * m->up.y + z * m->at.y + m->pos.y;
    hi = std::max(hi, wy);
    lo = std::min(lo, wy);
  }
  top = hi;
  bottom = lo;
}

// ---- Schools ---------------------------------------------------------------------------------

int32_t Fish::SteerWithSchool() {
  if (school < 1 || school > SPECIES_SCHOOLS) return 0;
  FishSchool& s = FishPopulationState.schools[school - 1];
  const int32_t count = std::clamp(s.memberCount, 0, FISH_SCHOOL_MEMBERS);
  if (count == 0) return 0;
  const Point3F p = position;
  Point3F sep{}, vel{}, ctr{};
  for (int32_t i = 0; i < count; ++i) {
    const Fish* member = s.members[i];
    if (member == nullptr || member->state != FISH_CRUISING) continue;
    ctr = {ctr.x + member->position.x, ctr.y + member->position.y, ctr.z + member->position.z};
    vel = {vel.x + member->velocity.x, vel.y + member->velocity.y, vel.z + member->velocity.z};
    if (member != this) {
      const Point3F v{p.x - member->position.x, p.y - member->position.y, p.z - member->position.z};
      const float d2 = Dot(v, v);
      if (d2 > 0.0f) sep = {sep.x + v.x / d2, sep.y + v.y / d2, sep.z + v.z / d2};
    }
  }
  const float n = static_cast<float>(count);
  sep = {sep.x * 0.005f, sep.y * 0.005f, sep.z * 0.005f};
  vel = {vel.x / n, vel.y / n, vel.z / n};
  ctr = {ctr.x / n, ctr.y / n, ctr.z / n};
  const float vl = Length(vel);
  if (vl > 0.0001f) vel = {vel.x / vl, vel.y / vl, vel.z / vl};
  const Point3F toCentre{ctr.x - p.x, ctr.y - p.y, ctr.z - p.z};
  const float dc = Length(toCentre);
  float along = s.speed;
  const float towards = Dot(velocity, toCentre);
  if (towards > 0.0f) along *= 1.15f;
  if (towards < 0.0f) along *= 0.85f;
  Point3F steer{sep.x + vel.x + 0.04f * toCentre.x + 0.0001f * (s.target.x - p.x),
                sep.y + vel.y + 0.04f * toCentre.y,
                sep.z + vel.z + 0.04f * toCentre.z + 0.0001f * (s.target.z - p.z)};
  // The closing term lengthens the combined direction a little, the more the nearer the centre.
  const float sl = Length(steer);
  if (sl > 0.0f) {
    const float f = 0.015f / (dc + 1.0f) / sl;
    steer = {steer.x + steer.x * f, steer.y + steer.y * f, steer.z + steer.z * f};
  }
  steer.y *= 0.1f;
  SwimToward(along, steer);
  return s.memberCount;
}
