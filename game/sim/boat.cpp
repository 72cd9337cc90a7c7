/*
 * Drives one boat on the lake, one frame per Update call. OnControl turns control codes into a
 * steering input and throttle steps. Update then runs a fixed order: motor switch and steering,
 * bobbing on the water, velocity and attitude, the move, a push back from the shore or the boat
 * area's edge, a push back from objects, then placement, animation, motor sounds and debug text.
 * Update clears the throttle latch unless a throttle code arrived since the previous Update, and
 * it clears the steering input each frame, so a held control must send its code every frame. The
 * trolling idle-sound state is shared by all boats.
 */
#include "game/sim/boat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "facet/plugin/rphanim.h"
#include "game/sim/fisherman.h"
#include "game/world/camera.h"
#include "game/world/collision.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/randomobjects.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "game/world/water.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"

namespace {

constexpr float kBoatPi = 3.14159265358979f;
constexpr float kBoatDegrees = 57.29578f;  // per radian
constexpr float kBoatMaxSteering = 60.0f;
constexpr float kBoatSteeringRate = 180.0f;  // degrees a second
constexpr float kBoatFullTurn = 30.0f;       // degrees a second at full steering
constexpr float kBoatRestPitch = 2.0f;
constexpr float kBoatPlaningPitch = 10.0f;
constexpr float kBoatMaxRoll = 12.0f;
constexpr float kBoatPitchRate = 3.0f;   // degrees a second
constexpr float kBoatRollRate = 10.0f;   // degrees a second
// The shore bounce adds (1 + 0.1) times the speed into the shore: at 2 m/s head-on, the boat
// leaves at 0.2 m/s.
constexpr float kBoatRestitution = 0.1f;
// Below this speed, UpdatePhysics sets the velocity to zero, so drag never leaves a slow creep.
constexpr float kBoatStopSpeed = 0.01f;
// The planing hump: 0.1 x e^(c (speed - 2)^2) is 0.2 at 0 and 4 m/s.
constexpr float kBoatHumpCurve = 0.17331022f;
// The bow counts as aground when the terrain under it is less than 0.2 below the boat's height.
constexpr float kBoatShoreClearance = 0.2f;
constexpr float kBoatGlideMs = 250;
// A loop is deactivated only when both its target and its current volume are under this value, so
// a loop that is fading out is not cut off early.
constexpr int32_t kBoatQuietVolume = 35;
// The motor change runs the trolling motor's head to frame 26 of 31.
constexpr float kBoatTrollingDown = 26.0f / 31.0f;
// Where the boat's turning point lies behind its origin, for the spin of an object hit.
constexpr float kBoatPivot = 2.538f;

// Animation slots of the boat's model.
enum BoatSlot : int32_t {
  SLOT_BIG_STEERING = 2,
  SLOT_BIG_PROPELLER = 3,
  SLOT_TROLLING_STEERING = 4,
  SLOT_MOTOR_CHANGE = 5,
  SLOT_TROLLING_PROPELLER = 6,
};

// Each point is {load, frequency, volume}, in rising load. The low loop fades from full at load 0
// to silent at 30. The medium loop is full from 1 to 30 and silent at 45. The high loop rises from
// 15 to full at 70. Load is clamped to 0..70.
constexpr MotorSoundPoint kBoatLowCurve[] = {{0, 12000, 100}, {30, 24000, 0}};
constexpr MotorSoundPoint kBoatMediumCurve[] = {{0, 10000, 0},    {1, 10500, 100},  {10, 15000, 100},
                                            {15, 20000, 100}, {30, 27000, 100}, {45, 30000, 0}};
constexpr MotorSoundPoint kBoatHighCurve[] = {{15, 15000, 0}, {30, 20000, 85}, {70, 30000, 100}};
// The point counts must match the arrays above them, and every table here is indexed by the
// BOAT_LOOP_* values below.
constexpr int32_t kBoatCurvePoints[3] = {2, 6, 3};
constexpr const MotorSoundPoint* kBoatCurves[3] = {kBoatLowCurve, kBoatMediumCurve, kBoatHighCurve};
constexpr int32_t kBoatMotorLoops[3] = {BOAT_SOUND_LOW_LOOP, BOAT_SOUND_MEDIUM_LOOP, BOAT_SOUND_HIGH_LOOP};
enum : int { BOAT_LOOP_LOW = 0, BOAT_LOOP_MEDIUM = 1, BOAT_LOOP_HIGH = 2 };

// The trolling motor's idle sounds, shared by every boat: the next one and when.
struct BoatIdleSounds {
  // Offset, 0..4, added to BOAT_SOUND_TROLLING_IDLE.
  int32_t next = 0;
  uint32_t wait = 0;  // ms after the last; 0: at once
  // A start of 0 means the clock has never run, and the next idle sound plays at once.
  TBTimer clock;
};
// Kept at namespace scope, so every boat plays from the same idle cycle. ResetIdleSounds restarts
// it.
BoatIdleSounds TrollingIdle;

// trunc takes off whole turns and keeps the sign, and one more turn brings the result into
// -180..180. For example, 370 gives 10 and -190 gives 170.
float BoatNormalizeDegrees(float angle) {
  angle -= std::trunc(angle / 360.0f) * 360.0f;
  if (angle > 180.0f) angle -= 360.0f;
  if (angle < -180.0f) angle += 360.0f;
  return angle;
}

float BoatLength2D(const Point3F& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Returns 0 and plays nothing when there is no sound system.
int BoatPlaySound(int32_t id, int flags = 0) {
  return TBSound::Instance != nullptr ? TBSound::Instance->Play(id, 0, flags, 0, 100, 0) : 0;
}
void BoatStopSound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}
bool BoatSoundPlaying(int32_t id) { return TBSound::Instance != nullptr && TBSound::Instance->IsPlaying(id) != 0; }

// The lake's boat area; an empty one (a lake without its description) bounds nothing.
bool BoatHasBounds() {
  const Lake* lake = TheLake;
  // boatArea is {min x, min z, max x, max z}, as TestGround reads it.
  return lake != nullptr && lake->boatArea[2] > lake->boatArea[0] && lake->boatArea[3] > lake->boatArea[1];
}

LakeScene* BoatLakeScene() { return dynamic_cast<LakeScene*>(CurrentScene); }

// 1 .. 3 are the fishing and driving views; without a camera the controls count as allowed.
bool BoatControlsAllowed() {
  const Camera* camera = CurrentScene != nullptr ? CurrentScene->camera : nullptr;
  return camera == nullptr || (camera->mode >= CAMERA_FISHING_START && camera->mode <= CAMERA_FISHING_ALT);
}

bool BoatInputBlocked() {
  const LakeScene* scene = BoatLakeScene();
  // After the trip has ended, OnControl treats every code as 0.
  return scene != nullptr && scene->tripEnded;
}

// No modal dialog open and the angler (when there is one) doing nothing.
bool IsAnglerIdle() {
  if (Screens.dialogDepth != nullptr && *Screens.dialogDepth > 0) return false;
  return ThePlayer.fisherman == nullptr || ThePlayer.fisherman->action == FISHERMAN_IDLE;
}

float BoatWaterHeightAt(const Point3F& at) {
  if (const LakeScene* scene = BoatLakeScene(); scene != nullptr && scene->water != nullptr) {
    WaterSurface surface;
    scene->water->GetSurfaceAt(at, surface);
    return surface.height;
  }
  // Without a lake scene or its water, the level shared by all objects is used.
  return ObjectWaterLevel();
}

// The unit axes of a matrix (its scale taken out).
V3d BoatUnit(const V3d& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero axis stays zero instead of being divided by zero.
  return l > 0.0f ? V3d{v.x / l, v.y / l, v.z / l} : V3d{0.0f, 0.0f, 0.0f};
}
float BoatDot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A structure's oriented box: half its scaled size, on its world centre, turned as its matrix.
struct BoatBox {
  V3d half;
  V3d centre;
  V3d axes[3];
};

// Fails when the matrix, the box or the scale is missing, and the caller then skips the structure.
// The half sizes are b[0..2] minus b[3..5], scaled and halved.
bool BoatBoxOf(Structure* s, BoatBox& box) {
  const Matrix* m = s->GetMatrix();
  const float* b = s->GetBoundingBox();
  const float* scale = s->GetScale();
  if (m == nullptr || b == nullptr || scale == nullptr) return false;
  box.half = {(b[0] - b[3]) * scale[0] * 0.5f, (b[1] - b[4]) * scale[1] * 0.5f, (b[2] - b[5]) * scale[2] * 0.5f};
  Point3F c{};
  s->GetCenter(&c);
  box.centre = {c.x, c.y, c.z};
  box.axes[0] = BoatUnit(m->right);
  box.axes[1] = BoatUnit(m->up);
  box.axes[2] = BoatUnit(m->at);
  return true;
}

// Rewrites b in a's frame: each row holds one of b's axes measured along a's axes, and pos is the
// offset between the centres along the same axes. BoxBoxOverlap then works on that relative
// placement.
bool BoatBoxesOverlap(const BoatBox& a, const BoatBox& b) {
  Matrix bInA{};
  V3d* rows[3] = {&bInA.right, &bInA.up, &bInA.at};
  for (int i = 0; i < 3; ++i) *rows[i] = {BoatDot(b.axes[i], a.axes[0]), BoatDot(b.axes[i], a.axes[1]), BoatDot(b.axes[i], a.axes[2])};
  const V3d d{b.centre.x - a.centre.x, b.centre.y - a.centre.y, b.centre.z - a.centre.z};
  bInA.pos = {BoatDot(d, a.axes[0]), BoatDot(d, a.axes[1]), BoatDot(d, a.axes[2])};
  return BoxBoxOverlap(a.half, b.half, bInA);
}

// The model a structure collides with: an object's own, a scattered instance's posed shared one.
Shape* BoatCollisionShapeOf(Structure* s) {
  if (auto* object = dynamic_cast<Object*>(s)) return object->shape;
  if (auto* instance = dynamic_cast<ObjectData*>(s)) {
    // An instance gives a shape only when it has a manager to pose it.
    Object* model = instance->manager != nullptr ? instance->PoseModel() : nullptr;
    return model != nullptr ? model->shape : nullptr;
  }
  return nullptr;
}

// Poses an animation slot at a time; nothing for a slot the model lacks.
void BoatPoseSlot(Shape* shape, int32_t slot, float time) {
  // A slot number beyond the model's animations, or an empty hierarchy, is skipped, so models with
  // fewer slots still animate.
  if (shape == nullptr || slot >= shape->animationCount || shape->hierarchies[slot] == nullptr) return;
  rphanim_HierarchySetCurrentAnimTime(shape->hierarchies[slot], time);
  rphanim_HierarchyUpdateMatrices(shape->hierarchies[slot]);
}

float BoatSlotDuration(const Shape* shape, int32_t slot) {
  if (shape == nullptr || slot >= shape->animationCount || shape->animations[slot] == nullptr) return 0.0f;
  return shape->animations[slot]->duration;
}

}  // namespace

// A saved placement is used before the lake scene's start, and the model's own placement is used
// when neither exists.
Boat::Boat(const char* modelName) : FloatingObject(modelName) {
  if (Screens.savedBoatPlaced != nullptr && *Screens.savedBoatPlaced && Screens.savedBoatPosition != nullptr &&
      Screens.savedBoatRotation != nullptr) {
    position = *Screens.savedBoatPosition;
    rotation = *Screens.savedBoatRotation;
    positionChanged = rotationChanged = true;
  } else if (const LakeScene* scene = BoatLakeScene()) {
    position = scene->startPosition;
    rotation = scene->startRotation;
    positionChanged = rotationChanged = true;
  }
  flags = (flags & ~(OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND)) | OBJECT_DIRTY;
  // lastFreePosition is where CollideWithObjects puts the boat back when it stays stuck.
  lastFreePosition = position;
  // Elapsed(1) restarts the timer and Elapsed(0) reads it, as the stuck check does.
  timer.Elapsed(1);
  InitBobbing();
  if (shape != nullptr) {
    Point3F size{};
    shape->GetSize(&size);
    hullLength = size.z;
    RefreshExtents();
    if (shape->clump != nullptr) {
      shape->ApplyEnvironmentMap("specular.png", nullptr, 0.5f, true);
      PlaceShape(position, rotation);
      shape->UpdateFrame();
      // The collision tree is built only when the shape has none.
      if (shape->collisionTree == nullptr) shape->collisionTree = shape->BuildCollisionTree();
    }
  }
  // Every loop gets its sound id and a 250 ms glide, and only starts playing once
  // SetMotorSoundLevel activates it.
  for (int i = 0; i < 3; ++i) {
    motorSounds[i].soundId = kBoatMotorLoops[i];
    motorSounds[i].glideTime = static_cast<int16_t>(kBoatGlideMs);
  }
}

Boat::~Boat() {
  for (SoundElement& element : motorSounds) element.Deactivate();
}

void Boat::SetMotorSpeed(float value, int32_t mode) {
  // Any other mode keeps the current motor. The big motor scales the value by 10, so 0.1 gives a
  // throttle of 1. The value is not clamped here.
  if (mode == BOAT_TROLLING_MOTOR || mode == BOAT_BIG_MOTOR) bigMotor = mode;
  throttle = bigMotor == BOAT_BIG_MOTOR ? 10.0f * value : value;
}

// The sign is inverted: a negative direction gives +1 and a positive one gives -1. UpdateControls
// uses the input once and then clears it.
void Boat::Steer(int32_t direction) { steerInput = direction < 0 ? 1 : direction > 0 ? -1 : 0; }

void Boat::OnControl(int32_t code) {
  // When the camera is outside the driving views, nothing happens and the key code is left for
  // others.
  if (!BoatControlsAllowed()) return;
  if (BoatInputBlocked()) code = 0;
  if (code == BOAT_CODE_THROTTLE_UP || code == BOAT_CODE_THROTTLE_DOWN) {
    const bool up = code == BOAT_CODE_THROTTLE_UP;
    const int32_t key = up ? 1 : 2;
    throttleCodeThisFrame = true;
    // A throttle key that has brought the throttle to exactly 0 is latched and does nothing more
    // until a frame without a throttle code, another code, or the other key. For example, at 0.02
    // one down step of 0.05 would cross zero, so the throttle stops at 0 and the held key stays
    // there.
    if (throttleKey != key) {
      StepThrottle(up);
      throttleKey = throttle == 0.0f ? key : 0;
    }
  } else {
    throttleKey = 0;
    if (code == BOAT_CODE_STEER_LEFT) Steer(1);
    if (code == BOAT_CODE_STEER_RIGHT) Steer(-1);
  }
  // Later readers of the current event in this frame see no code.
  TBEvents.current.keyCode = 0;
}

void Boat::StepThrottle(bool up) {
  // The step follows the frame time but stays between 0.01 and 0.05. At 60 frames a second, going
  // from 0 to full throttle takes about 60 frames.
  const float step = std::clamp(frameTime, 0.01f, 0.05f);
  const float before = throttle;
  throttle = std::clamp(throttle + (up ? step : -step), -1.0f, 1.0f);
  // Crossing zero snaps the throttle to 0, except while touching an object, where the throttle may
  // go straight into reverse.
  if (!objectContact && ((before > 0.0f && throttle < 0.0f) || (before < 0.0f && throttle > 0.0f))) throttle = 0.0f;
}

void Boat::Update(float dt) {
  frameTime = dt;
  // A frame without a throttle code frees a throttle held at 0.
  if (!throttleCodeThisFrame) throttleKey = 0;
  throttleCodeThisFrame = false;

  // The position and heading before the move let both collision passes back off only part of the
  // frame's motion.
  const Point3F from = position;
  const float fromHeading = rotation.y;
  UpdateControls(dt);

  // Bobbing: on the water, calmer when fast.
  position.y = BoatWaterHeightAt(position);
  // The bobbing amplitude falls to 0 at the big motor's top forward speed.
  amplitude = 1.0f - speed / kBoatBigForward;
  Bob(dt, rotation);

  UpdatePhysics(dt);
  position.x += velocity.x * dt;
  position.z += velocity.z * dt;
  positionChanged = rotationChanged = true;

  ResolveCollision(from);
  CollideWithObjects(from, fromHeading);

  // The shape's placement must be written before the extents, the animation and the next frame's
  // collision tests use it.
  WritePlacement();
  RefreshExtents();
  Animate(dt);
  UpdateSounds();
  WriteDebugLines();
}

void Boat::UpdateControls(float dt) {
  // A switch code starts a change only when none is running. The switch to the big motor also
  // needs IsAnglerIdle, while the switch back to trolling is always allowed. Both set the throttle
  // to 0.
  if (TBEvents.current.keyCode == BOAT_CODE_SWITCH_MOTOR) {
    if (!motorSwitching) {
      if (bigMotor == BOAT_TROLLING_MOTOR) {
        if (IsAnglerIdle()) {
          bigMotor = BOAT_BIG_MOTOR;
          throttle = 0.0f;
          motorSwitching = true;
          if (Screens.SetSimControlsDrivingMode != nullptr) Screens.SetSimControlsDrivingMode();
        }
      } else {
        bigMotor = BOAT_TROLLING_MOTOR;
        throttle = 0.0f;
        motorSwitching = true;
        if (Screens.SetSimControlsFishingMode != nullptr) Screens.SetSimControlsFishingMode();
      }
    }
    // The change sound plays on every switch code, chosen by the motor now set, whether or not a
    // change began.
    BoatPlaySound(bigMotor == BOAT_BIG_MOTOR ? BOAT_SOUND_TO_BIG_MOTOR : BOAT_SOUND_TO_TROLLING);
  }
  // Outside the driving views the boat is stopped every frame, but the steering still eases.
  if (!BoatControlsAllowed()) {
    velocity = {};
    throttle = 0.0f;
    speed = 0.0f;
  }
  // At 180 degrees a second, steering goes from 0 to the 60-degree limit in a third of a second,
  // which is 3 degrees a frame at 60 frames a second. Releasing it returns to 0 at the same rate.
  const float step = kBoatSteeringRate * dt;
  if (steerInput != 0) {
    const float target = steerInput > 0 ? kBoatMaxSteering : -kBoatMaxSteering;
    steeringAngle = steerInput > 0 ? std::min(steeringAngle + step, target) : std::max(steeringAngle - step, target);
  } else if (steeringAngle > 0.0f) {
    steeringAngle = std::max(steeringAngle - step, 0.0f);
  } else if (steeringAngle < 0.0f) {
    steeringAngle = std::min(steeringAngle + step, 0.0f);
  }
  steerInput = 0;
}

void Boat::UpdatePhysics(float dt) {
  const bool big = bigMotor == BOAT_BIG_MOTOR;
  // Reverse uses the reverse top speed, and throttle 0 uses the forward one. target therefore has
  // the sign of the throttle.
  const float top = throttle < 0.0f ? (big ? kBoatBigReverse : kBoatTrollingReverse)
                                    : (big ? kBoatBigForward : kBoatTrollingForward);
  const float target = top * throttle;
  float drag = 0.23f;
  // drag is the rate, per second, at which the forward speed moves toward the target. Speeding up
  // uses 0.23. Inside the big motor's hump it drops to 0.1 at 2 m/s, which makes getting onto the
  // plane slower. Slowing down uses 1.5, or 0.75 above 10 m/s.
  if (speed <= target) {
    if (big && speed > 0.0f && speed < 4.0f) drag = 0.1f * std::exp(kBoatHumpCurve * (speed - 2.0f) * (speed - 2.0f));
  } else {
    drag = speed <= 10.0f ? 1.5f : 0.75f;
  }
  const float gain = throttle < 0.0f ? 5.0f : drag;

  const float h = rotation.y / kBoatDegrees;
  const float c = std::cos(h), s = std::sin(h);
  // The velocity is split along the heading (sin h, cos h) and across it, then put back together.
  // The 1/(k dt + 1) divisions ease each part toward its goal without overshooting: sideways
  // motion dies at rate 5, and forward speed reaches the target at rate drag, or 5 when moving
  // backward. For example, with forward 0, target 10, drag 0.23 and dt 0.1, forward becomes 0.23 /
  // 1.023, about 0.225.
  float lateral = c * velocity.x - s * velocity.z;
  float forward = gain * target * dt + s * velocity.x + c * velocity.z;
  lateral /= 5.0f * dt + 1.0f;
  forward /= forward < 0.0f ? 5.0f * dt + 1.0f : drag * dt + 1.0f;
  // Spin from a collision dies away at rate 2 per second.
  collisionSpin /= 2.0f * dt + 1.0f;
  velocity = {c * lateral + s * forward, 0.0f, c * forward - s * lateral};
  localVelocity = {lateral, 0.0f, forward};

  speed = BoatLength2D(velocity);
  if (speed < kBoatStopSpeed) {
    velocity = localVelocity = {};
    speed = 0.0f;
  } else if (speed > top) {
    const float k = top / speed;
    velocity = {velocity.x * k, 0.0f, velocity.z * k};
    localVelocity = {localVelocity.x * k, 0.0f, localVelocity.z * k};
    speed = top;
  }

  const float previousTurn = turnRate;
  // Full steering of -60 degrees turns at +30 degrees a second. The heading adds the average of
  // this frame's and the last frame's rate.
  turnRate = -(kBoatFullTurn / kBoatMaxSteering) * steeringAngle;
  rotation.y += ((turnRate + previousTurn) * 0.5f + collisionSpin) * dt;

  // Only the big motor moving forward lifts the bow. From 0 to 6 m/s the pitch rises from 2 to 10
  // degrees, for example 6 degrees at 3 m/s. It stays at 10 up to 8 m/s and falls back to 2 at 30
  // m/s. Roll leans against the turn, up to 12 degrees.
  float pitchTarget = kBoatRestPitch, rollTarget = 0.0f;
  const float f = localVelocity.z;
  if (big && f > 0.0f) {
    if (f < 6.0f) {
      pitchTarget = kBoatRestPitch + (kBoatPlaningPitch - kBoatRestPitch) * f / 6.0f;
    } else if (f < 8.0f) {
      pitchTarget = kBoatPlaningPitch;
    } else if (f < 30.0f) {
      pitchTarget = kBoatRestPitch + (30.0f - f) * (kBoatPlaningPitch - kBoatRestPitch) / 22.0f;
    }
    rollTarget = std::clamp(-(turnRate / kBoatFullTurn) * kBoatMaxRoll - 0.2f * dt * collisionSpin, -kBoatMaxRoll, kBoatMaxRoll);
  }
  // While the boat touches an object, pitch and roll hold their values.
  if (!objectContact) {
    const auto ease = [](float value, float goal, float most) {
      return value < goal ? std::min(value + most, goal) : std::max(value - most, goal);
    };
    pitch = ease(pitch, pitchTarget, kBoatPitchRate * dt);
    roll = ease(roll, rollTarget, kBoatRollRate * dt);
  }
  // Pitch and roll are applied on top of the angles Bob left, and then all three angles are
  // brought back into -180..180.
  rotation.x -= pitch;
  rotation.z += roll;
  rotation = {BoatNormalizeDegrees(rotation.x), BoatNormalizeDegrees(rotation.y), BoatNormalizeDegrees(rotation.z)};
}

Point3F Boat::BowPoint(const Point3F& at) const {
  // The bow is the front extent when moving forward and the back extent when moving backward. It
  // is placed along the heading at the water level.
  const float reach = localVelocity.z < 0.0f ? extents[1].z : extents[0].z;
  const float h = rotation.y / kBoatDegrees;
  return {at.x + std::sin(h) * reach, ObjectWaterLevel(), at.z + std::cos(h) * reach};
}

int32_t Boat::TestGround(const Point3F& at) {
  const Point3F bow = BowPoint(at);
  if (BoatHasBounds()) {
    const float* area = TheLake->boatArea;
    // Leaving the boat area is checked before the terrain, so at the edge the result is always an
    // edge.
    if (bow.x < area[0] || bow.z < area[1] || bow.x > area[2] || bow.z > area[3]) return BOAT_GROUND_EDGE;
  }
  return GetTerrainHeight(bow) > at.y - kBoatShoreClearance ? BOAT_GROUND_SHORE : BOAT_GROUND_FREE;
}

Point3F Boat::GroundNormal(const Point3F& point, bool edge) {
  Point3F n{};
  if (edge && BoatHasBounds()) {
    const float* area = TheLake->boatArea;
    const float low[2] = {area[0] - point.x, area[1] - point.z};
    const float high[2] = {point.x - area[2], point.z - area[3]};
    const float over[2] = {std::max(low[0], high[0]), std::max(low[1], high[1])};
    // Along the axis overshot most: +1 past the low edge, -1 past the high one.
    if (over[1] > over[0]) {
      n.z = low[1] >= high[1] ? 1.0f : -1.0f;
    } else {
      n.x = low[0] >= high[0] ? 1.0f : -1.0f;
    }
    return n;
  }
  // Toward deeper water: the first depth difference found at 5, 10 ... 50 along each axis.
  const float d0 = GetWaterDepth(point);
  for (int axis = 0; axis < 2; ++axis) {
    float value = 0.0f;
    // Each axis stops at the first non-zero difference, with ahead checked before behind. For
    // example, depth 3 at the point and at +5, then 4 at +10, gives n.x = 1.
    for (int step = 1; step <= 10 && value == 0.0f; ++step) {
      const float offset = 5.0f * static_cast<float>(step);
      Point3F ahead = point, behind = point;
      (axis == 0 ? ahead.x : ahead.z) += offset;
      (axis == 0 ? behind.x : behind.z) -= offset;
      value = GetWaterDepth(ahead) - d0;
      if (value == 0.0f) value = d0 - GetWaterDepth(behind);
    }
    (axis == 0 ? n.x : n.z) = value;
  }
  float length = BoatLength2D(n);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    // No deeper water in reach: back the way it came, or, at rest, behind its heading.
    n = {-velocity.x, 0.0f, -velocity.z};
    length = BoatLength2D(n);
    if (!(length > 0.0f)) {
      const float h = rotation.y / kBoatDegrees;
      return {-std::sin(h), 0.0f, -std::cos(h)};
    }
  }
  return {n.x / length, 0.0f, n.z / length};
}

void Boat::ResolveCollision(const Point3F& from) {
  // Only a blocked end position triggers the search. It assumes the free part of the move lies at
  // its start.
  const int32_t ground = TestGround(position);
  if (ground == BOAT_GROUND_FREE) return;
  // The largest tested fraction of the move that is free; none: where it stood before.
  const Point3F to = position;
  float t = 0.0f;
  // Seven halvings, from 0.5 down to 1/128, find the largest free fraction of the move to that
  // precision. The height stays at the new water height.
  for (float step = 1.0f; step > 0.01f;) {
    step *= 0.5f;
    const Point3F at{from.x + (to.x - from.x) * (t + step), to.y, from.z + (to.z - from.z) * (t + step)};
    if (TestGround(at) == BOAT_GROUND_FREE) t += step;
  }
  position = {from.x + (to.x - from.x) * t, to.y, from.z + (to.z - from.z) * t};

  const bool edge = ground == BOAT_GROUND_EDGE;
  // At an edge, the normal comes from the bow at the attempted position. At a shore, it comes from
  // the position reached.
  contactNormal = GroundNormal(edge ? BowPoint(to) : position, edge);
  const Point3F& n = contactNormal;
  const float before = speed;
  // The push always points along n, whether or not the boat was moving into the shore, and is at
  // least 0.1. If the push would make the boat faster, the result is scaled back to the speed it
  // had before.
  const float j = std::max((1.0f + kBoatRestitution) * std::fabs(velocity.x * n.x + velocity.z * n.z), 0.1f);
  velocity.x += j * n.x;
  velocity.z += j * n.z;
  const float now = BoatLength2D(velocity);
  if (now > before) {
    const float k = now > 0.0f ? before / now : 0.0f;
    velocity = {velocity.x * k, 0.0f, velocity.z * k};
  }
  speed = BoatLength2D(velocity);

  // Spin: 0.8 rad/s over the angle between the travel and the way into the shore.
  const float travel = localVelocity.z < 0.0f ? rotation.y + 180.0f : rotation.y;
  float a = 0.0f;
  if (n.x != 0.0f || n.z != 0.0f) a = BoatNormalizeDegrees(travel - (std::atan2(n.x, n.z) * kBoatDegrees + 180.0f)) / kBoatDegrees;
  // The angle's size is clamped to 0.5..pi and keeps its sign, and a zero angle counts as +0.5. So
  // 0.5 rad gives about 92 degrees a second, and pi gives about 14.6.
  a = std::copysign(std::clamp(std::fabs(a), 0.5f, kBoatPi), a);
  collisionSpin = 0.8f / a * kBoatDegrees;
  WritePlacement();
}

void Boat::CollideWithObjects(const Point3F& from, float fromHeading) {
  const bool wasInContact = objectContact;
  objectContact = false;
  // Without a model to collide with, the boat counts as free wherever it is.
  if (shape == nullptr || shape->clump == nullptr) {
    stuck = false;
    lastFreePosition = position;
    return;
  }
  WritePlacement();
  struct Walk {
    Boat* boat;
    BoatBox box;
    Point3F centre;
    float radius;
    bool overlapped;
    Structure* hit;
    Shape* hitShape;
    Point3F contact;
  } walk{this, {}, {}, GetRadius(), false, nullptr, nullptr, {}};
  GetCenter(&walk.centre);
  // If the boat's own box cannot be read, the frame ends with no contact, and lastFreePosition and
  // stuck are left as they were.
  if (!BoatBoxOf(static_cast<CollisionStructure*>(this), walk.box)) return;
  ForAllCollisionStructures(
      [](CollisionStructure* s, void* data) {
        auto* w = static_cast<Walk*>(data);
        // The callback returns true to go on and false at the first mesh contact. A box overlap
        // alone marks overlapped, even when the meshes do not touch.
        if (s == static_cast<CollisionStructure*>(w->boat)) return true;
        const uint32_t f = s->GetFlags();
        if ((f & (OBJECT_NO_WALKS | OBJECT_BELOW_BAND)) || !(f & (OBJECT_CROSSES_SURFACE | OBJECT_ABOVE_BAND))) return true;
        Point3F c{};
        s->GetCenter(&c);
        const float dx = c.x - w->centre.x, dy = c.y - w->centre.y, dz = c.z - w->centre.z;
        const float reach = s->GetRadius() + w->radius;
        if (dx * dx + dy * dy + dz * dz > reach * reach) return true;
        Shape* other = BoatCollisionShapeOf(s);
        if (other == nullptr) return true;
        BoatBox box{};
        if (!BoatBoxOf(s, box) || !BoatBoxesOverlap(w->box, box)) return true;
        w->overlapped = true;
        Point3F contact{};
        if (!w->boat->shape->Collide(other, &contact)) return true;
        w->hit = s;
        w->hitShape = other;
        w->contact = contact;
        return false;
      },
      &walk);

  if (walk.hit != nullptr) {
    // Back off over the move and the turn to the last free fraction.
    const Point3F to = position;
    const float turn = BoatNormalizeDegrees(rotation.y - fromHeading);
    // Each test moves and turns the shape, so Collide sees that pose. The final placeAt(t) puts
    // back the best free pose, because the last pose tested may have been blocked.
    const auto placeAt = [&](float t) {
      position = {from.x + (to.x - from.x) * t, to.y, from.z + (to.z - from.z) * t};
      rotation.y = BoatNormalizeDegrees(fromHeading + turn * t);
      WritePlacement();
    };
    float t = 0.0f;
    for (float step = 1.0f; step > 0.01f;) {
      step *= 0.5f;
      placeAt(t + step);
      if (!shape->Collide(walk.hitShape, nullptr)) t += step;
    }
    placeAt(t);

    Point3F centre{};
    GetCenter(&centre);
    // The normal points from the contact toward the boat's centre. When they coincide, it points
    // opposite the heading.
    Point3F n{centre.x - walk.contact.x, 0.0f, centre.z - walk.contact.z};
    float length = BoatLength2D(n);
    if (length > 0.0f) {
      n = {n.x / length, 0.0f, n.z / length};
    } else {
      const float h = rotation.y / kBoatDegrees;
      n = {-std::sin(h), 0.0f, -std::cos(h)};
    }
    contactNormal = n;
    // This push is 1.5 times the speed into the object, at least 0.1. The speed is then held to
    // the same top speed that UpdatePhysics uses.
    const float j = std::max(1.5f * std::fabs(velocity.x * n.x + velocity.z * n.z), 0.1f);
    velocity.x += j * n.x;
    velocity.z += j * n.z;
    const bool big = bigMotor == BOAT_BIG_MOTOR;
    const float top = throttle < 0.0f ? (big ? kBoatBigReverse : kBoatTrollingReverse)
                                      : (big ? kBoatBigForward : kBoatTrollingForward);
    speed = BoatLength2D(velocity);
    if (speed > top) {
      const float k = top / speed;
      velocity = {velocity.x * k, 0.0f, velocity.z * k};
      speed = top;
    }

    // Spin from where the contact lies on the hull.
    const Matrix* m = GetMatrix();
    float spin = 0.0f;
    if (m != nullptr) {
      const V3d axes[3] = {BoatUnit(m->right), BoatUnit(m->up), BoatUnit(m->at)};
      const V3d d{walk.contact.x - m->pos.x, walk.contact.y - m->pos.y, walk.contact.z - m->pos.z};
      const V3d c{BoatDot(d, axes[0]), BoatDot(d, axes[1]), BoatDot(d, axes[2])};
      const V3d nn{n.x, n.y, n.z};
      const V3d local{BoatDot(nn, axes[0]), BoatDot(nn, axes[1]), BoatDot(nn, axes[2])};
      // The contact and the normal are taken into the boat's own axes. A contact behind the
      // origin, after a partly free move, spins by its side offset. Otherwise the spin comes from
      // its distance from the pivot. For example, c.z = 0.5 and local.x = 1 give -2.038, which
      // becomes -16.7 degrees a second after scaling.
      spin = (t > 0.0f && c.z < 0.0f) ? -(c.x * local.z) : (c.z - kBoatPivot) * local.x;
    }
    spin = spin * kBoatDegrees / 7.0f;
    collisionSpin = std::copysign(std::clamp(std::fabs(spin), 5.0f, 45.0f), spin);

    // The bump sound plays only on the first frame of contact, and only for a push above 2.
    if (!wasInContact && j > 2.0f) BoatPlaySound(BOAT_SOUND_BUMP);
    objectContact = true;

    // The first contact frame starts the timer. If contact lasts past kBoatStuckMs, the boat
    // returns to its last free spot, stops, and any cast is cancelled.
    if (!stuck) {
      timer.Elapsed(1);
      stuck = true;
    } else if (timer.Elapsed(0) > kBoatStuckMs) {
      stuck = false;
      position = lastFreePosition;
      velocity = localVelocity = {};
      speed = 0.0f;
      throttle = 0.0f;
      if (ThePlayer.fisherman != nullptr) ThePlayer.fisherman->CancelCast();
      WritePlacement();
    }
  }
  if (stuck && !objectContact) stuck = false;
  // The restore point moves only on frames where no nearby structure's box overlapped the boat's,
  // so it stays clear of those boxes.
  if (!walk.overlapped) lastFreePosition = position;
}

void Boat::RefreshExtents() {
  if (shape == nullptr) return;
  const float* b = shape->box;
  // BowPoint reads the z values of these extents for the front and back reach.
  extents[0] = {b[0] * shape->scale.x, b[1] * shape->scale.y, b[2] * shape->scale.z};
  extents[1] = {b[3] * shape->scale.x, b[4] * shape->scale.y, b[5] * shape->scale.z};
}

// The shape's matrix is copied row by row into matrix, with the position in row 3 and a fourth
// column of 0, 0, 0, 1.
void Boat::WritePlacement() {
  if (shape == nullptr) return;
  PlaceShape(position, rotation);
  shape->UpdateFrame();
  if (const Matrix* m = shape->GetMatrix()) {
    const V3d rows[4] = {m->right, m->up, m->at, m->pos};
    for (int r = 0; r < 4; ++r) {
      matrix[r][0] = rows[r].x;
      matrix[r][1] = rows[r].y;
      matrix[r][2] = rows[r].z;
      matrix[r][3] = r == 3 ? 1.0f : 0.0f;
    }
  }
}

void Boat::Animate(float dt) {
  if (shape == nullptr) return;
  const float steer = steeringAngle / kBoatMaxSteering;
  const float d = BoatSlotDuration(shape, SLOT_BIG_STEERING);
  // Steering from -1 to 1 poses the steering slots from three quarters to one quarter of the big
  // steering slot's duration, with the middle for straight ahead. This duration is used for both
  // steering slots.
  const float turned = (1.0f - steer * 0.5f) * d * 0.5f;
  if (bigMotor == BOAT_BIG_MOTOR) {
    BoatPoseSlot(shape, SLOT_BIG_STEERING, turned);
    BoatPoseSlot(shape, SLOT_TROLLING_STEERING, turned);
    if (throttle != 0.0f) shape->SetAnimation(SLOT_BIG_PROPELLER, dt);
  } else {
    BoatPoseSlot(shape, SLOT_BIG_STEERING, d * 0.5f);
    BoatPoseSlot(shape, SLOT_TROLLING_STEERING, turned);
    if (!motorSwitching) {
      // On the trolling motor, the head turns through the change animation: frame 26 of 31 plus or
      // minus 5 for the steering, so 21 at full steering one way and 31 at full steering the
      // other.
      BoatPoseSlot(shape, SLOT_MOTOR_CHANGE, (steer * 5.0f + 26.0f) * BoatSlotDuration(shape, SLOT_MOTOR_CHANGE) / 31.0f);
    }
    if (throttle != 0.0f) shape->SetAnimation(SLOT_TROLLING_PROPELLER, dt);
  }
  if (!motorSwitching) return;
  // The motor change: the trolling motor's head up to the big motor (back to 0) or down again.
  const float e = BoatSlotDuration(shape, SLOT_MOTOR_CHANGE);
  AnimHierarchy* change = e > 0.0f ? shape->hierarchies[SLOT_MOTOR_CHANGE] : nullptr;
  if (change == nullptr) {
    motorSwitching = false;  // a model without the change animation switches at once
    return;
  }
  // The change to the big motor runs the slot backward to 0. The change to trolling runs it
  // forward to 26/31 of its length. Either direction ends the change when it gets there.
  if (bigMotor == BOAT_BIG_MOTOR) {
    const float t = change->currentTime - dt;
    BoatPoseSlot(shape, SLOT_MOTOR_CHANGE, std::max(t, 0.0f));
    if (t <= 0.0f) motorSwitching = false;
  } else {
    const float end = kBoatTrollingDown * e;
    const float t = change->currentTime + dt;
    BoatPoseSlot(shape, SLOT_MOTOR_CHANGE, std::min(t, end));
    if (t >= end) motorSwitching = false;
  }
}

void Boat::SetMotorSoundLevel(SoundElement& element, const MotorSoundPoint* curve, int32_t points, float load) {
  int32_t i = 0;
  while (i < points && static_cast<float>(curve[i].load) <= load) ++i;
  int32_t frequency, volume;
  if (i == 0) {
    frequency = curve[0].frequency;
    volume = curve[0].volume;
  } else if (i == points) {
    frequency = curve[points - 1].frequency;
    volume = curve[points - 1].volume;
  } else {
    const MotorSoundPoint& a = curve[i - 1];
    const MotorSoundPoint& b = curve[i];
    const float f = (load - static_cast<float>(a.load)) / static_cast<float>(b.load - a.load);
    frequency = static_cast<int32_t>(static_cast<float>(a.frequency) + static_cast<float>(b.frequency - a.frequency) * f);
    volume = static_cast<int32_t>(static_cast<float>(a.volume) + static_cast<float>(b.volume - a.volume) * f);
  }
  element.targetVolume = static_cast<int16_t>(volume);
  // Only an unused loop starts at its target frequency. Otherwise the frequency glides there.
  if (element.frequency == 0) element.frequency = frequency;  // the first change starts there
  element.targetFrequency = frequency;
  if (volume < kBoatQuietVolume && element.volume < kBoatQuietVolume) {
    element.Deactivate();
  } else if (!element.IsActive()) {
    element.Activate();
  }
}

void Boat::UpdateSounds() {
  SoundElement& low = motorSounds[BOAT_LOOP_LOW];
  if (bigMotor != BOAT_BIG_MOTOR) {
    UpdateTrollingSounds();
    return;
  }
  // While the change-to-big-motor sound plays, only the low loop is kept: it starts after 200 ms
  // at load 0. The trolling loops are stopped and the current loop is forgotten.
  if (BoatSoundPlaying(BOAT_SOUND_TO_BIG_MOTOR)) {
    if (!low.IsActive() && !low.IsPlaying()) {
      low.startDelay = 200;
      SetMotorSoundLevel(low, kBoatLowCurve, kBoatCurvePoints[BOAT_LOOP_LOW], 0.0f);
    }
    motorSounds[BOAT_LOOP_MEDIUM].Deactivate();
    motorSounds[BOAT_LOOP_HIGH].Deactivate();
    for (int32_t id = BOAT_SOUND_TROLLING_LOOP; id < BOAT_SOUND_TROLLING_LOOP + 3; ++id) BoatStopSound(id);
    currentMotorSound = 0;
    return;
  }
  // A big motor with no throttle, no speed and no steering idles on the low loop alone.
  if (throttle == 0.0f && speed == 0.0f && steeringAngle == 0.0f) {
    SetMotorSoundLevel(low, kBoatLowCurve, kBoatCurvePoints[BOAT_LOOP_LOW], 0.0f);
    motorSounds[BOAT_LOOP_MEDIUM].Deactivate();
    motorSounds[BOAT_LOOP_HIGH].Deactivate();
    return;
  }
  // A reverse throttle lowers the load, which cannot go below 0. For example, throttle 1 at 20 m/s
  // forward gives 56.7: the low and medium loops fall silent and the high loop plays at volume 95
  // and 26675.
  const float load = std::clamp((0.05f * throttle * 100.0f + 0.95f * localVelocity.z * 4.0f) * 0.7f, 0.0f, 70.0f);
  for (int i = 0; i < 3; ++i) SetMotorSoundLevel(motorSounds[i], kBoatCurves[i], kBoatCurvePoints[i], load);
  std::snprintf(debugLines[16], sizeof debugLines[16], "Sound Speed: %3.4f", static_cast<double>(load));
}

void Boat::UpdateTrollingSounds() {
  // The big motor's stop sound plays when its low or high loop is still heard. Then all three
  // loops are deactivated.
  if (motorSounds[BOAT_LOOP_LOW].IsPlaying() || motorSounds[BOAT_LOOP_HIGH].IsPlaying()) BoatPlaySound(BOAT_SOUND_BIG_MOTOR_STOP);
  for (SoundElement& element : motorSounds) element.Deactivate();
  const auto stopLoop = [this] {
    if (currentMotorSound != 0) BoatStopSound(currentMotorSound);
    currentMotorSound = 0;
  };
  // While the change-to-trolling sound plays, there is no loop and the throttle is held at 0.
  if (BoatSoundPlaying(BOAT_SOUND_TO_TROLLING)) {
    stopLoop();
    throttle = 0.0f;
    return;
  }
  int32_t loop = 0;
  // Unlike the big motor, the trolling motor idles whatever the speed. It plays the five idle
  // sounds in turn, 500 ms plus TBSharedRandom.Random(1000) ms apart.
  if (throttle == 0.0f && steeringAngle == 0.0f) {
    stopLoop();
    BoatIdleSounds& idle = TrollingIdle;
    if (idle.clock.start == 0 || idle.clock.Elapsed(0) >= idle.wait) {
      BoatPlaySound(BOAT_SOUND_TROLLING_IDLE + idle.next);
      idle.next = (idle.next + 1) % 5;
      idle.wait = 500 + TBSharedRandom.Random(1000);
      idle.clock.Elapsed(1);
    }
    return;
  }
  if (throttle != 0.0f) {
    const float a = std::fabs(throttle);
    // The loop is chosen by throttle size: above 0.4 adds 1 and above 0.75 adds 2, and reverse
    // stops at 1. For example, 0.8 gives level 2 and -0.9 gives level 1. Steering with no throttle
    // uses the base loop.
    int32_t level = (a > 0.4f ? 1 : 0) + (a > 0.75f ? 1 : 0);
    if (throttle < 0.0f) level = std::min(level, 1);
    loop = BOAT_SOUND_TROLLING_LOOP + level;
  } else {
    loop = BOAT_SOUND_TROLLING_LOOP;
  }
  // A loop is restarted only when the choice changes. The first idle sound and the previous loop
  // are stopped first.
  if (loop != currentMotorSound) {
    BoatStopSound(BOAT_SOUND_TROLLING_IDLE);
    stopLoop();
    BoatPlaySound(loop, TBSOUND_LOOP);
    currentMotorSound = loop;
  }
}

void Boat::WriteDebugLines() {
  const auto d = [](float v) { return static_cast<double>(v); };
  // The line numbers are fixed slots. Slot 16 is written by UpdateSounds.
  constexpr size_t n = sizeof debugLines[0];
  std::snprintf(debugLines[1], n, "BoatPosition:  %.1f, %.1f, %.1f", d(position.x), d(position.y), d(position.z));
  std::snprintf(debugLines[2], n, "BoatRotation:  %.1f, %.1f, %.1f", d(rotation.x), d(rotation.y), d(rotation.z));
  std::snprintf(debugLines[3], n, "BoatVel: %.2f, %.2f, %.2f", d(velocity.x), d(velocity.y), d(velocity.z));
  std::snprintf(debugLines[6], n, "MotorDir:    %.2f", d(steeringAngle));
  std::snprintf(debugLines[7], n, "MotorSpeed:  %.2f", d(throttle));
  std::snprintf(debugLines[8], n, "BoatTurnRate: %.2f", d(turnRate));
  std::snprintf(debugLines[9], n, "Coll Rot:     %.2f", d(collisionSpin));
  std::snprintf(debugLines[12], n, "Motor Sounds:  (Playing/Volume/Freq)");
  const char* const names[3] = {"Low ", "Med ", "High"};
  for (int i = 0; i < 3; ++i) {
    const SoundElement& e = motorSounds[i];
    std::snprintf(debugLines[13 + i], n, "   %s:  %d   %3d   %d", names[i], e.IsPlaying() ? 1 : 0,
                  static_cast<int>(e.volume), static_cast<int>(e.frequency));
  }
}

void Boat::Render(Camera* camera) {
  // The shape is placed again before drawing. The above-surface flag follows the scene's
  // aboveWater on every render.
  PlaceShape(position, rotation);
  const LakeScene* scene = BoatLakeScene();
  if (scene != nullptr && scene->aboveWater) {
    flags |= OBJECT_ABOVE_SURFACE;
  } else {
    flags &= ~OBJECT_ABOVE_SURFACE;
  }
  Object::Render(camera);
}

void Boat::ResetIdleSounds() {
  TrollingIdle.next = 0;
  TrollingIdle.wait = 0;
  // This resets the idle state shared by every boat. A cleared clock means the next idle sound
  // plays at once.
  TrollingIdle.clock = TBTimer();
}

void SteerBoatFromPad(int32_t direction) {
  // The value is passed to OnControl as a control code. Nothing happens without a boat.
  if (ThePlayer.boat != nullptr) ThePlayer.boat->OnControl(direction);
}
