// The lure's life: made from the catalogue, cast, flown, landed, and settled each frame.
#include "game/sim/lure.h"
#include "game/sim/lurework.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/plugin/rphanim.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbassert.h"

namespace {

using lurework::Distance;
using lurework::kDegreesPerRadian;
using lurework::Normalise;

constexpr float kLureGravity = 9.8f;
// Half of kLureGravity, the ½g of the step y += vy·dt − ½g·dt².
constexpr float kLureHalfGravity = 4.9f;
// Flight seconds per metre of horizontal distance. Example: a 20 m cast takes about 1.25 s.
constexpr float kCastTimePerMetre = 0.06247619f;
constexpr float kCastHeight = 3.0f;        // above the water, where the lure leaves the angler
constexpr float kLandingDepth = 0.05f;     // below the water level, where a cast lands
// Compared against each axis's squared change, so a move counts once any axis moves by at least
// 1e-6.
constexpr float kChangeEpsilon = 1e-12f;   // squared change that counts as a move
constexpr float kFastEntry = -1.0f;        // vertical speed of a drop that splashes
constexpr float kFastEntrySplash = 0.35f;
constexpr int32_t kFastEntrySound = 3050;

// The landing by the angler's cast kind.
constexpr int32_t kLandingSounds[7] = {3050, 3050, 3050, 3050, 3051, 3052, 3052};
constexpr float kLandingSplashes[7] = {0.25f, 0.4f, 0.5f, 0.3f, 0.9f, 1.0f, 1.0f};

bool LureMoved(const Point3F& a, const Point3F& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // Used for both position and rotation, each axis tested on its own.
  return dx * dx >= kChangeEpsilon || dy * dy >= kChangeEpsilon || dz * dz >= kChangeEpsilon;
}

void PlayLureSound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, -1, 0);
}

// Lands in 0..count-1 even for a negative value. Example: -1 with 26 gives 25.
int32_t WrapLureIndex(int32_t value, int32_t count) { return ((value % count) + count) % count; }

float LureAnimationDurationOf(const Shape* shape) {
  // Zero when there is no shape, no animation, or a null first animation.
  if (shape == nullptr || shape->animationCount == 0 || shape->animations[0] == nullptr) return 0.0f;
  return shape->animations[0]->duration;
}

}  // namespace

Lure::Lure(const char* modelName) : Object(modelName) {
  // Run out at the start: a new lure is neither snagged nor due a puff or bubbles.
  bubblesTimer.SetRemaining(0);
  mudTimer.SetRemaining(0);
  snagTimer.SetRemaining(0);
  // The scale is marked pending so the shape applies it on its next frame update.
  if (shape != nullptr) {
    shape->scale = {1.0f, 1.0f, 1.0f};
    shape->pending |= NODE_SCALE_PENDING;
  }
  // Read once here. Land uses it to turn frame marks into times.
  animationDuration = LureAnimationDurationOf(shape);
  flags |= OBJECT_MOVING;
}

Lure::~Lure() {
  DeleteEffects();
  // The companion is owned by this lure and deleted with it.
  delete companionLure;
  companionLure = nullptr;
}

void Lure::MoveShape() { PlaceShape(position, rotation); }

void Lure::FitLength(float length, bool alongX) {
  if (length < 1e-6f || shape == nullptr) return;
  // Box indices 0 and 3 span x, indices 2 and 5 span z. Example: a z extent of 0.1 fitted to
  // 0.0762 m gives scale 0.762.
  const float extent = std::fabs(alongX ? shape->box[0] - shape->box[3] : shape->box[2] - shape->box[5]);
  // A model without extent (none loaded) keeps its scale rather than growing without bound.
  if (extent < 1e-6f) return;
  const float s = length / extent;
  shape->scale = {s, s, s};
  shape->pending |= NODE_SCALE_PENDING;
  // The frame and radius are refreshed at once, so later reads see the new size.
  shape->UpdateFrame();
  shape->UpdateRadius();
}

Point3F* Lure::GetTiePosition(Point3F* out) {
  if (shape == nullptr || shape->clump == nullptr || shape->GetNodeFrame(LURE_TIE_NODE) == nullptr) {
    TBErrorMessage("Lure::GetTiePosition: no tie node %d, the line ties at the lure", LURE_TIE_NODE);
    *out = position;
    return out;
  }
  // The shape is moved and its frame updated first, so the node reflects this frame's position and
  // rotation.
  MoveShape();
  shape->UpdateFrame();
  return shape->GetNodePosition(out, LURE_TIE_NODE);
}

float Lure::GetLeaderLength() const { return LureLeaderOf(rigType); }

Shape* Lure::GetPictureShape() {
  if (lureClass == LURE_SOFT_BAIT_RIG && companionLure != nullptr) return companionLure->shape;
  return shape;
}

// The morph time is set even without a skeleton. The skeletal time is clamped to the first
// animation's duration.
void Lure::PoseAnimation() {
  if (shape == nullptr) return;
  shape->SetMorphTime(animationFraction);
  if (shape->animationCount > 0 && shape->hierarchies[0] != nullptr && shape->animations[0] != nullptr) {
    rphanim_HierarchySetCurrentAnimTime(shape->hierarchies[0], std::min(animationTime, shape->animations[0]->duration));
    rphanim_HierarchyUpdateMatrices(shape->hierarchies[0]);
  }
}

void Lure::Cast() {
  // Launches from 3 above the water over the angler. The velocity is chosen so the arc meets the
  // water level at the marker after t = d × kCastTimePerMetre.
  ReadLureRod(rod);
  flightState = LURE_FLIGHT_FLYING;
  castByte = 0;
  hidden = 0;
  const float water = ObjectWaterLevel();
  position = {rod.angler.x, water + kCastHeight, rod.angler.z};
  previousPosition = position;
  // With no marker the target is the lure itself, so d is 0 and the velocity is zero.
  const Point3F target = ThePlayer.marker != nullptr ? ThePlayer.marker->position : position;
  const float dx = target.x - position.x, dz = target.z - position.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float t = d * kCastTimePerMetre;
  if (t > 0.0001f) {
    velocity = {dx / t, 0.0f, dz / t};
    // vy = 4.9t + (water − y)/t, so y + vy·t − 4.9t² equals the water level at time t. Example: t
    // 1.25 gives 6.125 − 2.4 = 3.725.
    velocity.y = kLureHalfGravity * t + (water - position.y) / t;
  } else {
    velocity = {0.0f, 0.0f, 0.0f};
  }
  MoveShape();
  cameraFollow = 1;
  if (CurrentScene != nullptr && CurrentScene->camera != nullptr) CurrentScene->camera->lureOut = false;
}

void Lure::Reset() {
  ReadLureRod(rod);
  flightState = LURE_FLIGHT_NONE;
  hidden = 1;
  motionFlags = 0;
  previousMotionFlags = 0;
  lureOut = 0;
  hasLanded = 0;
  // Position and previousPosition are made equal so that Settle sees no move from the reset.
  position = previousPosition = rod.tip;
  velocity = previousVelocity = {0.0f, 0.0f, 0.0f};
  speed = horizontalSpeed = sinkSpeed = 0.0f;
  swingAngle = 0.0f;
  ResetLureRod();
  DeleteEffects();
  splashCounter = 0;
  RemoveStrikeIndicator();
  hitFlag = 0;
  MoveShape();
  if (companionLure != nullptr) {
    companionLure->position = position;
    companionLure->rotation = rotation;
    companionLure->MoveShape();
  }
}

void Lure::Render(Camera* camera) {
  if (hidden != 0) return;
  // While the hooked fish weighs under 2, neither the lure nor its companion is drawn.
  if (rod.hookedFish != nullptr && rod.hookedFish->weight < 2.0f) return;
  MoveShape();
  Object::Render(camera);
  if (companionLure != nullptr) companionLure->Object::Render(camera);
}

void Lure::UpdateHooked(float dt) {
  // Update calls this only with a hooked fish, so fish is non-null. The lure rides the fish's
  // mouth point.
  Fish* fish = rod.hookedFish;
  fish->GetMouthPoint(&position, &rotation, this);
  if (companionLure != nullptr) {
    companionLure->position = position;
    companionLure->rotation = rotation;
    companionLure->animationTime = companionLure->animationFraction = 0.0f;
    companionLure->MoveShape();
    companionLure->PoseAnimation();
  }
  // Spinners, except ids 34 and 35, keep spinning with the fish's velocity. Every other lure is
  // frozen at animation time 0.
  if (lureClass == LURE_SPINNER && lureId != 34 && lureId != 35) {
    velocity = fish->velocity;
    speed = fish->speed;
    Animate(dt);
  } else {
    animationTime = animationFraction = 0.0f;
    PoseAnimation();
  }
  DeleteEffects();
  // The previous pose is matched to the mouth point, so once the fish is gone Settle measures
  // motion from there.
  previousPosition = position;
  previousRotation = rotation;
  MoveShape();
}

bool Lure::UpdateFlight(float dt) {
  const float water = ObjectWaterLevel();
  position.x += velocity.x * dt;
  position.z += velocity.z * dt;
  // The vertical step is the exact one under gravity for dt. vy itself only decreases while the
  // lure is above the water (see below).
  position.y += (velocity.y - kLureHalfGravity * dt) * dt;
  // The ground under where the lure has come to, so that a landing on a bank lies on it.
  bottomHeight = GetTerrainHeight(position);
  // An object hit ends the flight where the lure stands, and Land follows.
  if (CollideWithObjects()) {
    rotation.x = 0.0f;
    flightState = LURE_FLIGHT_NONE;
    return true;
  }
  const auto crossing = [&](float height) {
    // t is the positive root of y0 + vy·t − 4.9t² = height, measured from last frame's position.
    // The clamp at 0 keeps the square root defined.
    const float t = (velocity.y + std::sqrt(std::max(0.0f, velocity.y * velocity.y +
                                                               (previousPosition.y - height) * 2.0f * kLureGravity))) /
                    kLureGravity;
    position.x = previousPosition.x + t * velocity.x;
    position.z = previousPosition.z + t * velocity.z;
  };
  // Ground above the water level means a bank landing, with no sound or splash.
  if (position.y < bottomHeight && bottomHeight > water) {
    crossing(bottomHeight);
    position.y = bottomHeight;
    flightState = LURE_FLIGHT_NONE;
    return true;
  }
  if (position.y >= water) {
    velocity.y -= kLureGravity * dt;
    return false;
  }
  // The horizontal point is set where the arc meets the water, and the lure sits just under the
  // surface. The cast kind is clamped to the 0-6 range of both tables.
  crossing(water);
  position.y = water - kLandingDepth;
  rotation.x = 0.0f;
  const int32_t kind = std::clamp(rod.castKind, 0, 6);
  PlayLureSound(kLandingSounds[kind]);
  Splash(kLandingSplashes[kind]);
  flightState = LURE_FLIGHT_NONE;
  return true;
}

void Lure::Land() {
  hasLanded = 1;
  // The lure starts with a gentle sink of 0.25.
  velocity = previousVelocity = {0.0f, -0.25f, 0.0f};
  previousPosition = position;
  const LureRecord& record = GetLureRecord(ThePlayer.chosenLureType);
  Lure* animated = companionLure != nullptr ? companionLure : this;
  // A phased animation starts at mark 2 in phase 3. Example: mark 30 of 60 frames on a 2 s
  // animation gives 1 s.
  if (record.animationType == LURE_ANIMATION_PHASED && record.frameCount > 0) {
    animated->animationPhase = 3;
    animated->animationTime = static_cast<float>(record.marks[2]) * animated->animationDuration /
                              static_cast<float>(record.frameCount);
  } else {
    animated->animationPhase = 0;
    animated->animationTime = 0.0f;
  }
  animated->animationFraction =
      animated->animationDuration > 0.0f ? animated->animationTime / animated->animationDuration : 0.0f;
  const float dx = rod.tip.x - position.x, dz = rod.tip.z - position.z;
  // The lure faces the rod tip, with yaw in degrees from atan2(dx, dz). Straight under the tip,
  // the old yaw is kept.
  if (dx * dx >= kChangeEpsilon || dz * dz >= kChangeEpsilon) rotation.y = std::atan2(dx, dz) * kDegreesPerRadian;
  rotation.z = 0.0f;
  MoveShape();
  PoseAnimation();
  if (companionLure != nullptr) {
    PlaceCompanion(false);
    companionLure->PoseAnimation();
  }
  MeasureLureLine(rod, position);
  // Set last. From here on, Update runs the in-water steps.
  lureOut = 1;
}

void Lure::UpdateMotionFlags() {
  const float water = ObjectWaterLevel();
  // Only LURE_ON_BOTTOM carries over; every other bit is rebuilt from this frame.
  uint32_t bits = motionFlags & LURE_ON_BOTTOM;
  if (rod.reelIn != 0.0f && rod.slack < 0.1f) bits |= LURE_REEL_PULLS;
  if (speed > 1.5f * rod.reelSpeed) bits |= LURE_FAST;
  if (position.y < previousPosition.y) bits |= LURE_SINKING;
  if (position.y > water) bits |= LURE_ABOVE_WATER;
  // Exactly one of above, at and under is set. "At" needs exact equality with the water level.
  if (position.y == water) bits |= LURE_AT_SURFACE;
  if (position.y < water) bits |= LURE_UNDER_WATER;
  if (rod.aimBits & 1) bits |= LURE_AIM_BIT0;
  if (rod.aimBits & 2) bits |= LURE_AIM_BIT1;
  previousMotionFlags = motionFlags;
  motionFlags = bits;
}

void Lure::Settle(float dt, bool flying) {
  // Skipped when neither position nor rotation moved. The previous values then stay as they were.
  if (!LureMoved(position, previousPosition) && !LureMoved(rotation, previousRotation)) return;
  const float water = ObjectWaterLevel();
  // In flight, UpdateFlight has already tested collisions.
  if (!flying) CollideWithObjects();
  MoveShape();
  KeepAboveBottom();
  depth = water - position.y;
  // The wake is removed once the lure is more than 5 cm above the water.
  if (depth < -0.05f && dragEffect != nullptr) {
    DeleteEffects();
    dragSpeed = 0.0f;
  }
  previousVelocity = velocity;
  if (!flying && dt > 0.0f) {
    // The horizontal velocity is the pull over dt, damped by exp(−3dt) under water and exp(−0.5dt)
    // above. Example: dt 0.1 under water gives 0.741.
    const float damping = std::exp((depth >= 0.0f ? -3.0f : -0.5f) * dt);
    velocity.x = pull.x / dt * damping;
    velocity.z = pull.z / dt * damping;
    const float vy = (position.y - previousPosition.y) / dt;
    // Under water, the vertical velocity is averaged with last frame's to smooth it.
    velocity.y = depth > 0.0f ? (vy + previousVelocity.y) * 0.5f : vy;
  }
  speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
  sinkSpeed = std::max(0.0f, -velocity.y);
  // The max guards speed² − vy² against going negative through rounding.
  horizontalSpeed = std::sqrt(std::max(0.0f, speed * speed - velocity.y * velocity.y));
  UpdateMotionFlags();
  // A splash plays only on a downward surface crossing this frame at more than 1 unit per second.
  if (position.y <= water && previousPosition.y > water && velocity.y < kFastEntry) {
    PlayLureSound(kFastEntrySound);
    Splash(kFastEntrySplash);
  }
  // Updated after the flags, so that LURE_SINKING compares against last frame.
  previousPosition = position;
  previousRotation = rotation;
  MoveShape();
  PoseAnimation();
  if (companionLure != nullptr) {
    PlaceCompanion(false);
    companionLure->PoseAnimation();
  }
}

void Lure::Update(float dt) {
  ReadLureRod(rod);
  frameTime = dt;
  // Cleared each frame. ApplyPull fills it, and Settle turns it into velocity.
  pull = {0.0f, 0.0f, 0.0f};
  if (rod.hookedFish != nullptr) {
    UpdateHooked(dt);
    return;
  }
  bottomHeight = GetTerrainHeight(position);
  const bool flying = flightState == LURE_FLIGHT_FLYING;
  if (!flying) {
    // A lure neither flying nor out returns before Settle, so nothing about it changes.
    if (lureOut == 0) return;
    // The splash counter only drops on population ticks.
    if (FishPopulationState.tickFlag && splashCounter > 0) --splashCounter;
    ApplyPull(dt);
    UpdateDepth(dt);
    UpdateOrientation(dt);
    MoveShape();
    Animate(dt);
    UpdateDrag();
    UpdateBubbles();
    if (companionLure != nullptr) {
      PlaceCompanion(false);
      AnimateCompanion(dt);
    }
  } else if (UpdateFlight(dt)) {
    Land();
  }
  // Read after the flight step, so a landing frame settles as not flying, with collisions and
  // pull-based velocity.
  Settle(dt, flightState == LURE_FLIGHT_FLYING);
  waterDepth = GetWaterDepth(position);
}

// ---- the catalogue's choice ----

void CreateLure() {
  if (ThePlayer.lure != nullptr) {
    // The old lure is reset first, putting its rod and effects at rest, then deleted along with
    // its companion.
    ThePlayer.lure->Reset();
    delete ThePlayer.lure;
    ThePlayer.lure = nullptr;
  }
  const int32_t row = WrapLureIndex(ThePlayer.chosenLureType, LURE_COUNT);
  const int32_t variant = WrapLureIndex(ThePlayer.chosenLureColour, LURE_VARIANTS);
  // Called before the record is read, since it may name the run-time files of custom variants.
  Lure::LoadCustomTexture(row, variant);
  const LureRecord& record = GetLureRecord(row);
  char path[128];
  std::snprintf(path, sizeof path, "./models/%s", record.model);
  Lure* lure = new Lure(path);
  lure->lureId = record.lureId;
  lure->lureClass = LureClassOf(row);
  lure->sinkSetting = 1;
  // Converts inches to feet to metres. Example: 3 in gives 0.25 ft, which is 0.0762 m.
  const float length = record.length * LURE_INCHES_TO_FEET * LURE_FEET_TO_METRES;
  lure->FitLength(length);
  lure->sizeValue = length;
  lure->colourA = record.colourA[variant];
  lure->colourB = record.colourB[variant];
  // GetCompanionRecord is null outside the companion table, so a bad index gives no companion.
  if (const LureRecord* companion = record.companion != 0 ? GetCompanionRecord(record.companion) : nullptr) {
    std::snprintf(path, sizeof path, "./models/%s", companion->model);
    Lure* bait = new Lure(path);
    lure->companionLure = bait;
    lure->companion = record.companion;
    bait->lureId = companion->lureId;
    bait->FitLength(companion->length * LURE_COMPANION_INCHES_TO_METRES, record.companion == 7);
    bait->colourA = lure->companionColourA = companion->colourA[variant];
    bait->colourB = lure->companionColourB = companion->colourB[variant];
    // On a soft-bait rig, the companion shares the class, and the rig's type and id replace the
    // row's lure id.
    if (lure->lureClass == LURE_SOFT_BAIT_RIG) {
      bait->lureClass = LURE_SOFT_BAIT_RIG;
      bait->animationDuration = LureAnimationDurationOf(bait->shape);
      lure->rigType = LureRigOf(row);
      lure->lureId = LureRigIdOf(row);
    }
  }
  lure->ApplyColourTextures(row, variant);
  ThePlayer.lure = lure;
  // Reset puts the new lure at the rod tip, hidden.
  lure->Reset();
  if (Screens.UpdateLureIcon != nullptr) Screens.UpdateLureIcon();
}

void SelectLure(int32_t lure, int32_t variant) {
  ThePlayer.chosenLureType = WrapLureIndex(lure, LURE_COUNT);
  ThePlayer.chosenLureColour = WrapLureIndex(variant, LURE_VARIANTS);
  CreateLure();
}

void NextLure() { SelectLure(ThePlayer.chosenLureType + 1, 0); }

void NextLureVariant() { SelectLure(ThePlayer.chosenLureType, ThePlayer.chosenLureColour + 1); }

void PickRandomLure(int32_t* lure, int32_t* variant) {
  // Both values are drawn even when an output is null, so the shared generator always advances by
  // two draws.
  const int32_t row = static_cast<int32_t>(TBSharedRandom.Random(LURE_COUNT));
  const int32_t colour = static_cast<int32_t>(TBSharedRandom.Random(LURE_VARIANTS));
  if (lure != nullptr) *lure = row;
  if (variant != nullptr) *variant = colour;
}
