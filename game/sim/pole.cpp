#include "game/sim/pole.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/plugin/rphanim.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishmath.h"
#include "game/sim/lure.h"
#include "game/sim/species.h"
#include "game/world/camera.h"
#include "game/world/gamesound.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"

const char* const kPoleModels[POLE_MODELS] = {"models\\FishingPole.dff", "models\\FishingPoleTop.dff",
                                              "models\\FishingPoleTop.dff"};

const int32_t kDragIntervals[40] = {950, 900, 850, 800, 750, 700, 650, 600, 550, 500, 450, 400, 350, 300,
                                    250, 250, 200, 200, 200, 175, 175, 175, 150, 150, 150, 125, 125, 125,
                                    125, 125, 100, 100, 100, 75,  75,  50,  50,  50,  50,  50};
const int32_t kDragOffsets[40] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3,
                                  3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7};

float PoleFrameTime = 0.0f;

PoleInfo& CurrentPoleInfo() { return ThePlayer.currentRod; }

namespace {

constexpr float kPolePi = 3.14159265f;
constexpr float kPoleDegrees = 57.295776f;
constexpr float kPoleGiveFactors[5] = {0.5f, 0.7f, 0.9f, 1.1f, 1.3f};
constexpr int32_t kPoleSurfacePasses = 15;
constexpr float kPoleLandedSlack = 0.005f;
constexpr float kPoleRodTurn = 15.0f;  // degrees toward the lure or fish at full bend
constexpr float kPoleBendSeconds = 1.0f;  // the bend's time constant with a fish on, per pound

float PoleDistance(const Point3F& a, const Point3F& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float PoleNormalised(float degrees) {
  degrees -= 360.0f * std::trunc(degrees / 360.0f);
  if (degrees > 180.0f) degrees -= 360.0f;
  if (degrees < -180.0f) degrees += 360.0f;
  return degrees;
}

void PolePlaySound(int32_t id, unsigned priority, int flags, int pan, int volume, int frequency) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, priority, flags, pan, volume, frequency);
}
void PoleStopSound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}
// A looping sound is started once, not every frame.
void PoleKeepPlaying(int32_t id, int flags) {
  if (TBSound::Instance == nullptr || TBSound::Instance->IsPlaying(id) != 0) return;
  TBSound::Instance->Play(id, 0, flags, 0, -1, 0);
}

bool PolePlayerReels() { return ThePlayer.fisherman != nullptr && ThePlayer.fisherman->reeling; }

// The assistance values the rod reads: 6 the thrown hook, 7 the rod's give.
float PoleAssistance(int32_t index) { return ThePlayer.assistance[index]; }

// What the line takes up it also stops: of the fish's speed away from the tip, and the reel's speed
// that draws it the other way, the share the drag holds is taken off the fish's velocity. The next
// frame then measures only what the fish pulls anew (its thrust against the line, the water's drag
// on a fish drawn in), not its whole speed again: a fish that merely holds still on a reeled line
// moves with the reel and pulls no more than its drag through the water.
void PoleStopAlongLine(Fish& fish, const Point3F& dir, float reelSpeed, float held) {
  const auto stop = [&](Point3F& v) {
    const float closing = (fishmath::Dot(v, dir) + reelSpeed) * held;
    if (closing <= 0.0f) return;
    v = {v.x - dir.x * closing, v.y - dir.y * closing, v.z - dir.z * closing};
  };
  stop(fish.velocity);
  stop(fish.previousVelocity);
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------

Pole::Pole(const char*) : Object(nullptr), PoleInfo(CurrentPoleInfo()) {
  if (model < 0 || model >= POLE_MODELS) {
    TBErrorMessage("Pole::Pole: rod model %d is not in the table", static_cast<int>(model));
    model = PoleInfo{}.model;
  }
  if (lineType < 0 || lineType > 4) lineType = PoleInfo{}.lineType;
  if (Fisherman* angler = ThePlayer.fisherman; angler != nullptr && angler->rodModel != model) angler->SetReel(model);
  LoadShape(kPoleModels[model]);
}

Pole::~Pole() = default;

void Pole::Reset() {
  strain = lineOut = slack = tension = 0.0f;
  aimPitch = aimYaw = lastAimPitch = lastAimYaw = 0;
  reeling = slackFlag = tightPull = false;
  slackTimer.Elapsed(1);
  frameTimer.Elapsed(1);
  now = lastNow = lastDragSound = 0;
  hookedFish = nullptr;
}

void Pole::StartFight(Fish& fish) {
  hookedFish = &fish;
  pull = {};
  // A slack line's count toward a thrown hook belongs to the fish it was counted for.
  slackFlag = false;
  slackTimer.Elapsed(1);
  // A pull made before this fish took the lure sets no hook in it.
  tightPull = false;
  for (int32_t& passes : surfaceCooldown) passes = 0;
  // The line now ends at the fish.
  const float d = PoleDistance(tip, fish.position);
  if (lineOut < d) lineOut = std::min(d, kLineLimit);
  slack = std::max(lineOut - d, 0.0f);
  tipToLure = d;
  lastFreeFish_ = &fish;
  lastFree = fish.position;
  obstruction = 0;
}

float Pole::GetLineGive() const {
  const int32_t type = std::clamp(lineType, 0, 4);
  return static_cast<float>(lineTest) * kPoleGiveFactors[type];
}

void Pole::OrientFromPoints(Point3F& angles, const Point3F& p1, const Point3F& p2, const Point3F& p3) {
  const Point3F f{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  if (f.x * f.x >= 1e-12f || f.z * f.z >= 1e-12f) angles.y = std::atan2(f.x, f.z) * kPoleDegrees;
  const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (length >= 1e-6f && std::fabs(f.y) >= 1e-6f) angles.x = -std::asin(std::clamp(f.y / length, -1.0f, 1.0f)) * kPoleDegrees;
  // The side direction: P3 - P1 less its part along the forward direction.
  Point3F s{p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
  if (length >= 1e-6f) {
    const float along = (s.x * f.x + s.y * f.y + s.z * f.z) / (length * length);
    s = {s.x - f.x * along, s.y - f.y * along, s.z - f.z * along};
  }
  const float sideLength = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  if (sideLength < 1e-6f) return;
  float roll = std::acos(std::clamp(s.y / sideLength, -1.0f, 1.0f)) * kPoleDegrees;
  // The hand's up (forward x side) pointing down: the roll turns the other way.
  const float upY = f.z * s.x - f.x * s.z;
  if (upY < 0.0f) roll = -roll;
  angles.z = roll;
}

float Pole::GripOffset(int32_t rodModel, int32_t rodVariant) {
  if (rodVariant == 0) return rodModel == 0 ? -0.3628049f : -0.24695122f;
  if (rodVariant == 1) return rodModel == 0 ? -0.24695122f : -0.094512194f;
  return 0.05792683f;
}

Lure* Pole::CurrentLure() const { return ThePlayer.lure; }

// ---- The frame step --------------------------------------------------------------------------

void Pole::Update(float dt) {
  PoleFrameTime = dt;
  now = static_cast<int32_t>(frameTimer.Elapsed(0));
  const Lure* lure = CurrentLure();
  if (lure == nullptr || lure->lureOut == 0) {
    PlaceInHands();
    ReadNodes();
    return;
  }
  if (hookedFish == nullptr) {
    ReelWithoutFish(dt);
    lastNow = now;
    return;
  }
  ReelWithFish();
  UpdateAim(dt);
  PlaceInHands();
  Bend();
  ReadNodes();
  if (strain < kStrainBroken) UpdateLineTension();
  UpdateStrain(dt);
  CheckLanding();
  lastNow = now;
}

void Pole::ReelWithoutFish(float dt) {
  UpdateAim(dt);
  PlaceInHands();
  Bend();
  ReadNodes();
  tension = 0.0f;
  if (PolePlayerReels()) {
    PoleKeepPlaying(ReelSound(), 7);
    reelIn = dt * reelSpeed;
    reeling = true;
    lineOut = std::max(lineOut - reelIn, kLineShortest);
  } else {
    reelIn = 0.0f;
    reeling = false;
    PoleStopSound(ReelSound());
  }
  UpdateSlack();
}

void Pole::ReelWithFish() {
  if (!PolePlayerReels()) {
    reelIn = 0.0f;
    reeling = false;
    PoleStopSound(ReelSound());
    return;
  }
  PoleKeepPlaying(ReelSound(), 7);
  float f = reelSpeed;
  if (f > 0.85f) {
    if (lineOut < 5.0f) {
      f -= 0.6f;
    } else if (lineOut < 10.0f) {
      f -= 0.4f;
    } else if (lineOut < 15.0f) {
      f -= 0.2f;
    }
  }
  f *= hookedFish->frameTime;
  if (hookedFish->jumpPhase > 2) f *= 0.25f;
  reelIn = f;
  reeling = true;
}

void Pole::CheckLanding() {
  Fish* fish = hookedFish;
  if (fish == nullptr || fish->weight <= 0.0f) return;
  const bool close = fish->length + lineOut < 2.0f / fish->weight + 1.63f;
  const bool outOfWater = FishLake.WaterLevel() < fish->bottom;
  if (close && outOfWater && slack < kPoleLandedSlack) fish->state = FISH_LANDED;
}

void Pole::UpdateSlack() {
  const Lure* lure = CurrentLure();
  if (lure == nullptr) return;
  const float d = PoleDistance(tip, lure->position);
  slack = lineOut - d;
  if (slack < 0.0f) {
    if (!reeling) lineOut = std::min(d, kLineLimit);
    slack = 0.0f;
  }
}

void Pole::UpdateLineOut() {
  const Lure* lure = CurrentLure();
  if (lure == nullptr) return;
  lineOut = std::clamp(PoleDistance(tip, lure->position) + slack, 0.0f, kLineLimit);
}

// ---- The aim and the hook-set gesture --------------------------------------------------------

void Pole::UpdateAim(float dt) {
  lastAimPitch = aimPitch;
  lastAimYaw = aimYaw;
  aimBits = 0;
  const Fisherman* angler = ThePlayer.fisherman;
  const bool fishing =
      angler != nullptr && (angler->action == FISHERMAN_LURE_OUT || angler->action == FISHERMAN_RETRIEVING);
  if (!fishing) {
    aimPitch = aimYaw = 0;
    pullValue = pullIndicator = 0.0f;
    pullFlag = false;
    lastPitchOffset = 0.0f;
  } else {
    aimYaw = static_cast<int32_t>(0.11111111f * angler->rodYawOffset);
    aimPitch = static_cast<int32_t>(-0.13333334f * angler->rodPitchOffset);
    if (aimYaw - lastAimYaw >= 2) {
      aimBits |= POLE_AIM_RIGHT;
    } else if (lastAimYaw - aimYaw > 1) {
      aimBits |= POLE_AIM_LEFT;
    }
    if (aimPitch - lastAimPitch > 2) {
      aimBits |= POLE_AIM_UP;
    } else if (lastAimPitch - aimPitch > 2) {
      aimBits |= POLE_AIM_DOWN;
    }
    // Pulling the rod back lowers the pitch offset: its fall per second is the sweep.
    const float sweep = dt > 0.0f ? (lastPitchOffset - angler->rodPitchOffset) / dt : 0.0f;
    pullIndicator = sweep < kSweepDeadBand ? 0.0f : std::min(sweep / kFullSweepRate, 1.0f);
    pullValue = pullIndicator * static_cast<float>(lineTest) * 10.0f;
    pullFlag = (aimBits & POLE_AIM_UP) != 0;
    lastPitchOffset = angler->rodPitchOffset;
  }
  const bool tight = lineOut > 0.0f && slack <= kHookReadySlack;
  if (hookedFish != nullptr && tight && (pullValue != 0.0f || pullFlag)) tightPull = true;
  hookReady = tight || tightPull;
}

// ---- Placing, bending and the nodes ----------------------------------------------------------

void Pole::PlaceInHands() {
  const Fisherman* angler = ThePlayer.fisherman;
  if (angler == nullptr || angler->reelShape == nullptr) return;
  const Shape* reel = angler->reelShape;
  Matrix m{};
  PositionNode::BuildRotation(m, reel->rotation, false);
  const float z = GripOffset(model, variant);
  const Point3F at{reel->position.x + m.at.x * z, reel->position.y + m.at.y * z, reel->position.z + m.at.z * z};
  rodRotation = {reel->rotation.x, reel->rotation.y, 0.0f};
  PlaceShape(at, rodRotation);
  if (shape != nullptr) shape->UpdateFrame();
}

void Pole::Bend() {
  const Fish* fish = hookedFish;
  const Lure* lure = CurrentLure();
  float b = std::min(tension * 0.1f, 1.0f);
  if (slack <= 0.1f) b += reelIn * (fish != nullptr ? 4.0f : 1.3333334f);
  if (fish != nullptr) b += std::min(fish->weight * 0.1f, 1.0f) * 1.3f;
  b = std::clamp(b, 0.0f, 1.0f);
  if (fish != nullptr && PoleFrameTime > 0.0f) {
    // With a fish on, the rod swings into its bend over kPoleBendSeconds a pound (at least one):
    // the bend moves the tip, and the line's tension counts the tip's move like the fish's, so a
    // bend that followed the tension within a frame would shake the tip and the tension with it.
    const float share = PoleFrameTime / (kPoleBendSeconds * std::max(fish->weight, 1.0f));
    bend += (b - bend) * std::min(share, 1.0f);
  } else {
    bend = b;
  }

  // A loaded rod swings toward what pulls it.
  Point3F target{};
  bool aimed = false;
  if (fish != nullptr) {
    target = fish->position;
    aimed = true;
  } else if (lure != nullptr && lure->lureOut != 0) {
    target = lure->position;
    aimed = true;
  }
  if (aimed && shape != nullptr) {
    const float dx = target.x - shape->position.x, dz = target.z - shape->position.z;
    if (dx * dx >= 1e-12f || dz * dz >= 1e-12f) {
      const float wanted = std::atan2(dx, dz) * kPoleDegrees;
      const float turn = std::clamp(PoleNormalised(wanted - rodRotation.y), -kPoleRodTurn, kPoleRodTurn) * bend;
      PlaceShape(shape->position, {rodRotation.x, rodRotation.y + turn, 0.0f});
      shape->UpdateFrame();
    }
  }
  if (shape == nullptr || shape->animationCount == 0) return;
  AnimHierarchy* h = shape->hierarchies[0];
  const Animation* animation = shape->animations[0];
  if (h == nullptr || animation == nullptr) return;
  // Short of the full length, which would wrap to the start.
  rphanim_HierarchySetCurrentAnimTime(h, bend * animation->duration * 0.999f);
  rphanim_HierarchyUpdateMatrices(h);
}

void Pole::ReadNodes() {
  const Point3F own = shape != nullptr ? shape->position : Point3F{};
  for (int32_t i = 0; i < POLE_NODES; ++i) {
    const int32_t id = POLE_FIRST_NODE + i;
    if (shape != nullptr && shape->GetNodeFrame(id) != nullptr) {
      shape->GetNodePosition(&nodes[i], id);
      continue;
    }
    if (!nodesReported_) {
      TBErrorMessage("Pole::ReadNodes: the rod's model has no node %d", static_cast<int>(id));
      nodesReported_ = true;
    }
    nodes[i] = own;
  }
  tip = tipNode = nodes[0];

  const Lure* lure = CurrentLure();
  const Point3F target = hookedFish != nullptr ? hookedFish->position : lure != nullptr ? lure->position : tip;
  const Point3F toTarget{target.x - tip.x, target.y - tip.y, target.z - tip.z};
  const Point3F toBase{nodes[POLE_NODES - 1].x - tip.x, nodes[POLE_NODES - 1].y - tip.y, nodes[POLE_NODES - 1].z - tip.z};
  tipToLure = PoleDistance(tip, target);
  tipToBase = PoleDistance(tip, nodes[POLE_NODES - 1]);
  if (tipToLure < 1e-6f || tipToBase < 1e-6f) {
    rodAngle = 0.0f;
    return;
  }
  const float c = (toTarget.x * toBase.x + toTarget.y * toBase.y + toTarget.z * toBase.z) / (tipToLure * tipToBase);
  rodAngle = kPolePi - std::acos(std::clamp(c, -1.0f, 1.0f));
}

// ---- The fight -------------------------------------------------------------------------------

void Pole::UpdateLineTension() {
  Fish* fish = hookedFish;
  if (fish == nullptr) return;
  // The fish's own step time, never below its clock's floor of 10 ms.
  const float frameTime = std::max(fish->frameTime, 0.01f);
  const float weight = std::max(fish->weight, 0.01f);
  float d = PoleDistance(tip, fish->position);
  Point3F dir{};
  if (d >= 1e-6f) dir = {(fish->position.x - tip.x) / d, (fish->position.y - tip.y) / d, (fish->position.z - tip.z) / d};
  const float oldSlack = slack;
  slack = lineOut - d - reelIn;
  pull = {};
  // A slack line carries nothing.
  tension = 0.0f;

  const bool tight = slack < 0.0f;
  if (tight) {
    const float give = GetLineGive();
    float drive = reeling ? give : 0.0f;
    if (lineOut >= kLineLimit) {
      drive *= 2.0f;
      strain = kStrainBroken;  // all the line is out: it breaks
    }
    float k = 1.5f - 0.005f * PoleAssistance(7);
    if (reelSpeed > 1.0f) k = (1.0f - k) * (reelSpeed - 1.0f) * 4.0f + k;
    const float maxGive = k * GetLineTest();
    const float maxPull = k * (static_cast<float>(aimPitch) * 0.125f + 1.0f) * (rodAngle / kPolePi * 0.125f + 1.0f) * drive;
    const float c = oldSlack == 0.0f ? frameTime : 0.03f;
    const float raw = (oldSlack - slack) * (weight / frameTime / c) * 0.10204081f;
    tension = raw;
    const bool aimChanged = aimPitch != lastAimPitch || aimYaw != lastAimYaw;
    if (maxPull <= maxGive || fish->stamina == 0.0f || aimChanged) tension = std::min(raw, maxPull);
    // raw is 0 for a tight line that did not move and negative for a fish that came closer: then
    // the whole slack is taken up.
    const float ratio = raw > 0.0f ? tension / raw : 1.0f;
    const float move = -slack * ratio;
    fish->position = {fish->position.x - dir.x * move, fish->position.y - dir.y * move, fish->position.z - dir.z * move};
    fish->top -= dir.y * move;
    fish->bottom -= dir.y * move;
    PoleStopAlongLine(*fish, dir, reelIn / frameTime, ratio);
    if (fish->stamina <= 50.0f) tension = std::min(tension, maxGive - 0.001f);
    const float p = (-9.8f / weight) * std::min(tension, maxPull) * c;
    pull = {dir.x * p, dir.y * p, dir.z * p};

    d = PoleDistance(tip, fish->position);
    slack = lineOut - d;
    if (slack < 0.0f) {
      if (tension < raw) {
        lineOut = std::min(lineOut - slack, kLineLimit);
        if (reeling && slack < -0.01f) {
          PoleKeepPlaying(model == POLE_MODEL_SPINNING ? POLE_SOUND_PAYOUT_SPINNING : POLE_SOUND_PAYOUT_CASTING, 4);
        }
      }
      slack = 0.0f;
    }
  }
  if (!tight && reelIn > 0.0f) {
    // The line was not tight: it had at least reelIn of slack before this frame's reel (the slack
    // above already counts the reel as taken), so the reel takes its whole share in. Taking only
    // what is left after it would keep reelIn of slack for good: no tension, a fish never drawn.
    lineOut -= reelIn;
    slack = lineOut - d;
  } else if (slack > 0.0f && reelIn > 0.0f) {
    // The fish was drawn in by the reel's share: the line follows it.
    lineOut -= std::min(reelIn, slack);
    slack = lineOut - d;
  }
  KeepFishOutOfBoat();
  // Above the ground.
  const float ground = FishLake.TerrainHeight(fish->position.x, fish->position.z);
  if (fish->bottom < ground) {
    const float lift = ground - fish->bottom;
    fish->position.y += lift;
    fish->bottom += lift;
    fish->top += lift;
  }
  if (fish->jumpPhase == 0 && fish->runStart == 0) {
    fish->animationMode = fish->burstTimer.Remaining(0) > 0 ? FISH_ANIM_FAST : FISH_ANIM_TURNING;
  }
  // The fish's own step leaves a hooked fish to the line: posed here, where the line has left it.
  // Its skin is drawn from node matrices its swims set in the world, so without this it would stay
  // drawn where it took the lure while the fight moves it and the lure at its mouth.
  fish->ApplyNode();
  fish->Animate();
  SurfaceEvents();
  ThrowHookCheck();
}

void Pole::KeepFishOutOfBoat() {
  Fish* fish = hookedFish;
  const Boat* boat = ThePlayer.boat;
  if (fish == nullptr || boat == nullptr) return;
  if (lastFreeFish_ != fish) {
    lastFreeFish_ = fish;
    lastFree = fish->position;
    obstruction = 0;
  }
  const float bx = fish->position.x - boat->position.x, bz = fish->position.z - boat->position.z;
  const float by = fish->position.y - boat->position.y;
  if (bx * bx + by * by + bz * bz >= 20.0f && !FishFrame.touched) return;
  // The probe: ahead along the fish's motion, or below it when it has not moved.
  Point3F probe = fish->position;
  const float speed = std::sqrt(fish->velocity.x * fish->velocity.x + fish->velocity.y * fish->velocity.y +
                                fish->velocity.z * fish->velocity.z);
  if (speed > 1e-6f) {
    const float reach = 2.5f * fish->length / speed;
    probe = {probe.x + fish->velocity.x * reach, probe.y + fish->velocity.y * reach, probe.z + fish->velocity.z * reach};
  } else {
    probe.y -= 1.5f * fish->halfHeight;
  }
  const float height = fish->top - fish->bottom;
  // Into the boat's own axes (its matrix is a rotation and a translation).
  const float(*m)[4] = boat->matrix;
  const float px = probe.x - m[3][0], py = probe.y - m[3][1], pz = probe.z - m[3][2];
  const float lx = px * m[0][0] + py * m[0][1] + pz * m[0][2];
  const float ly = py * m[1][1] + px * m[1][0] + pz * m[1][2];
  const float lz = px * m[2][0] + py * m[2][1] + pz * m[2][2];
  const Point3F& top = boat->extents[0];
  const Point3F& low = boat->extents[1];
  const bool inside = lx >= low.x && lx <= top.x && lz >= low.z && lz <= top.z && ly + 0.5f * height >= low.y &&
                      ly - 0.5f * height <= top.y;
  if (inside) {
    fish->position = lastFree;
    obstruction = obstruction < 10 ? 10 : std::min(obstruction + 1, 20);
  } else {
    obstruction = obstruction < 10 ? 0 : obstruction - 1;
    if (obstruction < 10) obstruction = 0;
    lastFree = fish->position;
  }
}

void Pole::SurfaceEvents() {
  Fish* fish = hookedFish;
  if (fish == nullptr) return;
  for (int32_t& passes : surfaceCooldown) {
    if (passes > 0) --passes;
  }
  const float water = FishLake.WaterLevel();
  const float height = fish->top - fish->bottom;
  const float vy = fish->velocity.y;
  // The line's end on the rod's side: its tip. A fish whose top rises above it hangs from the line.
  const float lineEnd = tip.y;
  const bool bursting = fish->burstTimer.Remaining(0) > 0;
  const bool endBelow = lineEnd < water;
  const bool hanging = fish->bottom < water && fish->top > lineEnd;
  const bool randomSize = endBelow && std::fabs(vy) > 0.1f;
  if (surfaceCooldown[0] == 0 && bursting && fish->bottom < water && fish->top > water + 0.3f * height) {
    surfaceCooldown[0] = kPoleSurfacePasses;
    PlayFishSound(fish->weight, TBSharedRandom.Random(2) != 0);
    FishBehaviour.BreakLoose(*fish, true);
  }
  if (hookedFish == nullptr) return;
  if (surfaceCooldown[1] == 0 && fish->bottom < water && ((!endBelow && vy < -0.1f) || hanging)) {
    surfaceCooldown[1] = kPoleSurfacePasses;
    PlayFishSound(fish->weight, true);
    FishBehaviour.BreakLoose(*fish, randomSize);
  }
  if (hookedFish == nullptr) return;
  if (surfaceCooldown[2] == 0 && ((fish->top > water && endBelow && vy > 0.1f) || hanging)) {
    surfaceCooldown[2] = kPoleSurfacePasses;
    PlayFishSound(fish->weight, false);
    FishBehaviour.BreakLoose(*fish, randomSize);
  }
}

void Pole::ThrowHookCheck() {
  Fish* fish = hookedFish;
  if (fish == nullptr || fish->hookSet == 0) return;
  if (tension == 0.0f && !slackFlag) {
    slackFlag = true;
    slackTimer.Elapsed(1);
  }
  if (tension > 0.0f) slackFlag = false;
  if (!slackFlag || slackTimer.Elapsed(0) <= static_cast<uint32_t>(kSlackThrowWait)) return;
  const int32_t n = std::max(static_cast<int32_t>(fish->hookSetStrength + 200.0f - PoleAssistance(6)), 1);
  if (TBSharedRandom.Random(static_cast<uint32_t>(n)) != 0 || fish->burstTimer.Remaining(0) <= 0) return;
  slackFlag = false;
  PoleStopSound(SOUND_GROUP_MUSIC);
  fish->nextState = FISH_ESCAPED;
  ShowLostFishMessage("The fish threw the hook. You lost a %d lb %s", *fish);
  if (!ThePlayer.PlayEventHint(3)) PlayExclamation(EXCLAIM_LOST_FISH);
}

void Pole::UpdateStrain(float dt) {
  const float test = GetLineTest();
  if (strain >= kStrainBroken) {
    strain += 20.0f * dt;
    if (lineTest < 30) PoleKeepPlaying(POLE_SOUND_SNAP, 0);
    meter = 1.0f;
  } else if (hookedFish != nullptr && hookedFish->hookSet != 0 && tension > test) {
    strain += 15.0f * dt;
    PlayDragSound();
    meter = strain * 0.0225f + 0.1f;
  } else if (strain > 0.0f) {
    strain = std::max(strain - 20.0f * dt, 0.0f);
    meter = strain * 0.0225f + 0.1f;
  } else {
    meter = test > 0.0f ? tension / test * 0.1f : 0.0f;
  }
  meter = std::clamp(meter, 0.0f, 1.0f);
  if (Screens.fightMeterValue != nullptr) *Screens.fightMeterValue = meter;
}

void Pole::PlayDragSound() {
  const int32_t level = std::clamp(static_cast<int32_t>(strain), 0, 39);
  const int32_t offset = kDragOffsets[level];
  if (offset == 0 || now < lastDragSound + kDragIntervals[level]) return;
  for (int32_t id = POLE_SOUND_DRAG_BASE + 1; id <= POLE_SOUND_SNAP; ++id) PoleStopSound(id);
  PolePlaySound(POLE_SOUND_DRAG_BASE + offset, 1000, 0, 0, -1, 0);
  lastDragSound = now;
}

void Pole::Render(Camera* camera) {
  if (CurrentScene != nullptr && CurrentScene->camera != nullptr && CurrentScene->camera->mode == CAMERA_DRIVING) return;
  Object::Render(camera);
}
