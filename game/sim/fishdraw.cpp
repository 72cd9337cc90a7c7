// The fish's tail beat, body pose, animation by level of detail and drawing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/bacamera.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/shape.h"

namespace {

using fishmath::RandomInt;

constexpr float kNearLengths = 35.0f;  // level 2 within this many of the fish's lengths
constexpr float kModeBlend = 0.2f;     // s, a hooked fish's change of animation mode

bool BassLike(int32_t species) { return species == 0 || species == 1; }

// Amplitude and frequency of the tail beat by what the fish is doing.
void ChooseBeat(const Fish& fish, float& a, float& f) {
  if (fish.state == FISH_HOOKED) {
    const float s = fish.runStrength;
    if (fish.stamina <= 50.0f) {
      a = 0.2f, f = 4.0f;
    } else if (s < 3.5f) {
      a = 0.25f, f = 6.0f;
    } else if (s == 3.5f) {
      a = 0.35f, f = 6.0f;
    } else if (s < 4.0f) {
      a = 0.35f, f = 8.0f;
    } else if (s < 5.0f) {
      a = 0.5f, f = 10.0f;
    } else {
      a = 0.75f, f = 12.0f;
    }
    if (!fish.runStart && fish.stamina > 50.0f) {
      a = std::max(a, 0.7f);
      f = std::max(f, 12.0f);
    }
    return;
  }
  if (fish.school != 0) {
    a = 0.25f, f = 6.0f;
  } else if (fish.cruiseSpeed <= 0.0f) {
    a = 0.0f, f = 6.0f;
  } else if (fish.state == FISH_CRUISING) {
    const float r = std::min(fish.speed / fish.cruiseSpeed, 1.25f);
    a = r * 0.25f, f = r * 6.0f;
  } else {
    const float r = std::min(fish.thrust * 10.0f, 1.35f);
    a = r * 0.25f, f = r * 6.0f;
  }
}

}  // namespace

void Fish::UpdateTailBeat() {
  float a = 0.0f, f = 0.0f;
  ChooseBeat(*this, a, f);
  const bool hooked = state == FISH_HOOKED;
  const bool bursting = burstTimer.Remaining(0) > 0;
  if (hooked && bursting) a = 0.72f, f = 16.0f;
  tailAmplitude = a;
  tailFrequency = f;

  const float tailBone = boneLength[FISH_BONE_TAIL];
  const float bendBone = boneLength[FISH_BONE_BEND];
  const float secondBone = boneLength[FISH_BONE_SECOND_BEND];
  const float limit = (BassLike(species) ? 0.1f : 0.16666667f) * tailBone;

  if (hooked && FishWaterState >= 2 && jumpPhase == 0) {
    // Hanging from the line: a new thrash pattern every 50 to 99 frames.
    if (--thrashFrames <= 0) {
      thrashFrames = RandomInt(50) + 50;
      if (RandomInt(50) < 35) {
        thrashAmplitude = static_cast<float>(RandomInt(200) + 100) * 0.0025f;
        thrashFrequency = static_cast<float>(RandomInt(10) + 8);
      } else {
        thrashAmplitude = 0.0f;
      }
    }
  }

  if (state == FISH_IDLE) {
    bendTime = bendBone * 0.5f;
    secondBendTime = secondBone * 0.5f;
    tailTime += tailSign * frameTime * (BassLike(species) ? 0.25f : 0.5f);
    if (tailTime >= limit) tailTime = limit, tailSign = -1.0f;
    if (tailTime <= 0.0f) tailTime = 0.0f, tailSign = 1.0f;
    return;
  }
  // The bends follow the turn still to make: half the bone when straight.
  const float turn = std::clamp(turnDifference.y / 90.0f, -0.5f, 0.5f);
  bendTime = bendBone * (0.5f + turn);
  secondBendTime = secondBone * (0.5f + turn * 0.5f);

  if (FishFrame.lurePassed) {
    const float closing = speed;  // the lure's own speed comes with the lure's work
    const float t = closing > 0.0f ? std::min(0.75f, FishFrame.lureDistance / closing) : 0.75f;
    tailTime = (0.75f - t) / 0.75f * tailBone;
  } else if (state == FISH_PASSIVE) {
    tailTime = tailBone * 0.16666667f;
  } else if (hooked && stamina <= 50.0f) {
    tailTime = std::min(tailTime + frameTime, tailBone * 0.125f);
  } else {
    const float rate = BassLike(species) ? (hooked ? 0.5f : 0.25f) : (hooked ? 1.0f : 0.5f);
    tailTime += tailSign * frameTime * rate;
    if (tailTime >= limit) {
      tailTime = limit;
      // A tiring fish on the line holds its tail bent.
      if (!(hooked && stamina < 200.0f)) tailSign = -1.0f;
    }
    if (tailTime <= 0.0f) tailTime = 0.0f, tailSign = 1.0f;
  }
}

void Fish::UpdateSwimPose() {
  const bool bursting = burstTimer.Remaining(0) > 0;
  const float tailBone = boneLength[FISH_BONE_TAIL];
  const float bendBone = boneLength[FISH_BONE_BEND];
  float fraction = 0.0f;
  if (bursting && !turning) {
    fraction = tailBone > 0.0f ? (tailTime - tailBone * 0.5f) / tailBone : 0.0f;
  } else {
    fraction = bendBone > 0.0f ? (bendTime - bendBone * 0.5f) / bendBone : 0.0f;
  }
  // The strength the fish's situation asks for.
  float strength = 0.75f;
  const bool hooked = state == FISH_HOOKED;
  const bool hanging = hooked && FishWaterState == 2 && ThePlayer.pole != nullptr && ThePlayer.pole->lineOut < 3.0f;
  if (hooked && bursting && !hanging) {
    strength = 4.0f;
  } else if (hanging) {
    const int code = static_cast<int>(thrashAmplitude * 400.0f);
    if (thrashFrequency >= 15.0f && code >= 151 && code <= 174) {
      strength = 4.0f;
    } else if (thrashFrequency < 10.0f || code > 250) {
      strength = 0.0f;
    }
  }
  pendingWobbleStrength = strength;
  // The sway swings between -1 and 1 with the tail beat; a new strength waits for its zero.
  const float before = sway;
  sway += swimSign * frameTime * std::max(tailFrequency, 1.0f) * 0.5f;
  if (sway >= 1.0f) sway = 1.0f, swimSign = -1.0f;
  if (sway <= -1.0f) sway = -1.0f, swimSign = 1.0f;
  if ((before <= 0.0f) != (sway <= 0.0f)) wobbleStrength = pendingWobbleStrength;
  if (hooked && bursting && !hanging) current.z = rollSign * 30.0f * sway;
  poseAngle = fraction * FishSwimForceScale * wobbleStrength;
}

void Fish::Animate() {
  // Level of detail from the scene's camera.
  const Camera* camera = CurrentScene != nullptr ? CurrentScene->camera : nullptr;
  if (state == FISH_HOOKED || state == FISH_LANDED) {
    detail = FISH_DETAIL_NEAR;
  } else if (camera == nullptr || shape == nullptr) {
    detail = FISH_DETAIL_HIDDEN;
  } else {
    Point3F c = position;
    if (shape->clump != nullptr) shape->GetWorldCenter(&c);
    const Sphere sphere{{c.x, c.y, c.z}, std::max(shape->radius, length * 0.5f)};
    const bool inView = camera->camera == nullptr || bacamera_FrustumTestSphere(camera->camera, &sphere) != FRUSTUM_OUTSIDE;
    V3d eye{camera->position.x, camera->position.y, camera->position.z};
    if (camera->frame != nullptr) eye = baframe_GetLTM(camera->frame)->pos;
    const float dx = position.x - eye.x, dy = position.y - eye.y, dz = position.z - eye.z;
    const float near = kNearLengths * length;
    if (!inView) {
      detail = FISH_DETAIL_HIDDEN;
    } else if (dx * dx + dy * dy + dz * dz <= near * near) {
      detail = FISH_DETAIL_NEAR;
    } else {
      detail = FISH_DETAIL_FAR;
    }
  }
  if (detail != FISH_DETAIL_NEAR || shape == nullptr || shape->animationCount == 0) return;

  // The tail beat's pace: a frequency of 6 plays the swims at their own speed.
  const float pace = frameTime * std::max(tailFrequency, 1.0f) / 6.0f;
  if (animationMode != currentAnimationMode) {
    if (state == FISH_HOOKED) shape->SetAnimSpeed(FISH_SLOT_SLOW_SWIM, kModeBlend);
    currentAnimationMode = animationMode;
  }
  // The skin follows the main hierarchy (slot 0): the other swims are blended into it, which also
  // brings its matrices to where the node now stands.
  const int32_t other = animationMode == FISH_ANIM_FAST ? FISH_SLOT_FAST_SWIM : FISH_SLOT_TURNING;
  if (animationMode == FISH_ANIM_SLOW || shape->animationCount <= other) {
    shape->SetAnimation(FISH_SLOT_SLOW_SWIM, animationMode == FISH_ANIM_SLOW ? frameTime * 0.75f : pace);
    return;
  }
  shape->SetAnimation(FISH_SLOT_SLOW_SWIM, pace);
  shape->SetAnimation(other, pace);
  if (state == FISH_HOOKED) {
    // A hooked fish's change of mode blends in over 0.2 s.
    shape->StepBlend(FISH_SLOT_SLOW_SWIM, FISH_SLOT_SLOW_SWIM, other, frameTime);
  } else {
    shape->Blend(FISH_SLOT_SLOW_SWIM, FISH_SLOT_SLOW_SWIM, other, 0.75f);
  }
}

void Fish::Render(Camera* camera) {
  if (detail == FISH_DETAIL_NEAR) {
    Object::Render(camera);
  } else if (detail == FISH_DETAIL_FAR && lowDetail != nullptr) {
    lowDetail->PlaceShape(position, {current.x, current.y + poseAngle, current.z});
    lowDetail->Render(camera);
  }
}

// ---- The atomics in order --------------------------------------------------------------------

namespace {

int32_t AtomicKey(const Atomic* atomic) { return atomic->geometry != nullptr ? atomic->geometry->numVertices : 0; }

Atomic* CollectFishAtomic(Atomic* atomic, void* data) {
  static_cast<std::vector<Atomic*>*>(data)->push_back(atomic);
  return atomic;
}

}  // namespace

int32_t RenderAtomicsSorted(Atomic* const* atomics, int32_t count, bool cameraAboveWater) {
  if (atomics == nullptr || count <= 0) return 0;
  // Keys above 500 to the front in order, the others from the back.
  std::vector<Atomic*> order(static_cast<size_t>(count), nullptr);
  int32_t front = 0, back = count - 1;
  for (int32_t i = 0; i < count; ++i) {
    if (AtomicKey(atomics[i]) > 500) {
      order[front++] = atomics[i];
    } else {
      order[back--] = atomics[i];
    }
  }
  const bool sorted = cameraAboveWater;
  if (sorted) {
    std::stable_sort(order.begin(), order.end(), [](const Atomic* a, const Atomic* b) { return AtomicKey(a) > AtomicKey(b); });
  }
  int32_t drawn = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (sorted && i == 1) continue;
    Atomic* atomic = order[i];
    if ((atomic->object.flags & ATOMIC_RENDER) == 0 || atomic->renderCallBack == nullptr) continue;
    if (atomic->object.frame != nullptr) baframe_GetLTM(atomic->object.frame);
    if (atomic->renderCallBack(atomic) != nullptr) ++drawn;
  }
  return drawn;
}

int32_t RenderClumpAtomicsSorted(Shape* shape) {
  if (shape == nullptr || shape->clump == nullptr) return 0;
  // As many places as the model has atomics.
  std::vector<Atomic*> atomics;
  atomics.reserve(static_cast<size_t>(std::max(baclump_CountAtomics(shape->clump), 0)));
  baclump_ForAllAtomics(shape->clump, CollectFishAtomic, &atomics);
  return RenderAtomicsSorted(atomics.data(), static_cast<int32_t>(atomics.size()),
                             (CurrentDrawPass & DRAWPASS_CAMERA_ABOVE_WATER) != 0) > 0
             ? 1
             : 0;
}
