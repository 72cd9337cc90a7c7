// The lure's marks on the water and the bottom: splash and ripple, the surface wake, bubbles and
// mud puffs, each a transient effect of the lake scene's manager.
#include <cmath>

#include "game/sim/lure.h"
#include "game/world/lakescene.h"
#include "game/world/scene.h"
#include "game/world/shape.h"
#include "game/world/transient.h"

namespace {

constexpr float kLureOnWater = 0.001f;  // effects lie this far above the water level

// Flags the effects take.
constexpr uint32_t kSplashFlags = OBJECT_NO_DEPTH_TEST | OBJECT_NO_DEPTH_WRITE | OBJECT_ABOVE_SURFACE | OBJECT_BILLBOARD;
constexpr uint32_t kRippleFlags = OBJECT_NO_DEPTH_TEST | OBJECT_NO_DEPTH_WRITE | OBJECT_DIRTY | OBJECT_ABOVE_SURFACE;
constexpr uint32_t kDragFlags = OBJECT_NO_DEPTH_TEST | OBJECT_NO_DEPTH_WRITE | OBJECT_ABOVE_SURFACE;
constexpr uint32_t kAboveFlags = OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND;
constexpr uint32_t kBubbleFlags = OBJECT_BELOW_BAND;
constexpr uint32_t kMudFlags = OBJECT_DIRTY | OBJECT_NO_DEPTH_WRITE;

// Gives null when the current scene is missing or is not a LakeScene, so every caller must cope
// with a null manager.
TransientObjectManager* LureEffects() {
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  return scene != nullptr ? scene->effects : nullptr;
}

// Whether the manager still keeps the effect (it deletes the ones whose time is up).
bool LureEffectLive(TransientObjectManager* manager, const TransientObject* effect) {
  if (manager == nullptr || effect == nullptr) return false;
  for (int32_t i = 0; i < manager->live.count; ++i) {
    if (manager->live.data[i] == effect) return true;
  }
  return false;
}

// Sets position and yaw, then applies a uniform scale. Frame and radius are refreshed at once so
// this frame sees the new size. Without a shape, only the placement is done.
void PlaceLureEffect(TransientObject* effect, const Point3F& at, float heading, float scale) {
  effect->PlaceShape(at, {0.0f, heading, 0.0f});
  if (effect->shape == nullptr) return;
  effect->shape->scale = {scale, scale, scale};
  effect->shape->pending |= NODE_SCALE_PENDING;
  effect->shape->UpdateFrame();
  effect->shape->UpdateRadius();
}

}  // namespace

// Each effect is deleted only if it is still live. Both pointers are cleared either way, so the
// next update starts a fresh one.
void Lure::DeleteEffects() {
  TransientObjectManager* manager = LureEffects();
  if (LureEffectLive(manager, dragEffect)) manager->DeleteObject(dragEffect);
  if (LureEffectLive(manager, bubblesEffect)) manager->DeleteObject(bubblesEffect);
  dragEffect = nullptr;
  bubblesEffect = nullptr;
}

void Lure::Splash(float size) {
  // Splash and ripple sit on the water surface above the lure's x and z, whatever the lure's
  // depth.
  const Point3F at{position.x, ObjectWaterLevel() + kLureOnWater, position.z};
  if (TransientObjectManager* manager = LureEffects()) {
    if (TransientObject* splash = manager->CreateIFLObject(".\\models\\lureSplash@.dff", 1.0f, false, false)) {
      PlaceLureEffect(splash, at, 0.0f, size);
      splash->flags |= kSplashFlags;
    }
    if (TransientObject* ripple = manager->CreateIFLObject(".\\models\\ripple.dff", 2.0f, false, false)) {
      PlaceLureEffect(ripple, at, 0.0f, size);
      ripple->flags |= kRippleFlags;
    }
  }
  // UpdateDrag makes no wake while this is nonzero, so the wake cannot start on top of a fresh
  // splash.
  splashCounter = 20;
}

void Lure::UpdateDrag() {
  TransientObjectManager* manager = LureEffects();
  // Drops a pointer to a wake the manager has already expired.
  if (!LureEffectLive(manager, dragEffect)) dragEffect = nullptr;
  const float water = ObjectWaterLevel();
  const bool wake = flightState != LURE_FLIGHT_FLYING && horizontalSpeed > 0.01f &&
                    std::fabs(position.y - water) <= 0.01f && splashCounter == 0;
  if (!wake || manager == nullptr) {
    // When the manager is null, the liveness check has already nulled dragEffect, so DeleteObject
    // is only reached with a manager.
    if (dragEffect != nullptr) manager->DeleteObject(dragEffect);
    dragEffect = nullptr;
    dragSpeed = 0.0f;
    return;
  }
  if (dragEffect == nullptr) {
    dragEffect = manager->CreateIFLObject(".\\models\\drag05@.dff", 0.5f, false, true);
    if (dragEffect == nullptr) return;
    dragEffect->flags |= kDragFlags;
    // A new wake grows from zero speed instead of appearing at full size.
    dragSpeed = 0.0f;
  }
  // Eases 10% of the gap each call. For a speed of 1 from 0 it gives 0.1, then 0.19, and the scale
  // becomes 0.15*0.1+0.01 = 0.025.
  dragSpeed += (horizontalSpeed - dragSpeed) * 0.1f;
  PlaceLureEffect(dragEffect, {position.x, water + kLureOnWater, position.z}, rotation.y, 0.15f * dragSpeed + 0.01f);
}

void Lure::UpdateBubbles() {
  TransientObjectManager* manager = LureEffects();
  if (!LureEffectLive(manager, bubblesEffect)) bubblesEffect = nullptr;
  const Point3F above{position.x, position.y + 0.02f, position.z};
  if (bubblesEffect != nullptr) {
    // An expired timer or a lure no longer sinking ends the bubbles. Otherwise they follow the
    // lure and keep their rotation.
    if (bubblesTimer.Remaining(0) == 0 || sinkSpeed < 0.001f) {
      manager->DeleteObject(bubblesEffect);
      bubblesEffect = nullptr;
    } else {
      bubblesEffect->PlaceShape(above, bubblesEffect->shape != nullptr ? bubblesEffect->shape->rotation : Point3F{});
    }
    return;
  }
  // New bubbles need a depth of 0.25 to 0.75 and a sink speed above 0.15. For example, water 10
  // and lure y 9.5 gives 0.5, which qualifies.
  const float below = ObjectWaterLevel() - position.y;
  if (manager == nullptr || below < 0.25f || below > 0.75f || sinkSpeed <= 0.15f) return;
  bubblesEffect = manager->CreateObject(".\\models\\bubbles.dff", false, true);
  if (bubblesEffect == nullptr) return;
  // The above-surface marks are swapped for the below-band one.
  bubblesEffect->flags = (bubblesEffect->flags & ~kAboveFlags) | kBubbleFlags;
  bubblesTimer.SetRemaining(static_cast<int>(bubblesTimer.limit));
  PlaceLureEffect(bubblesEffect, above, 0.0f, 0.25f);
}

void Lure::MakeMudPuff() {
  // The timer restarts even without a manager, so the wait between puffs holds regardless.
  mudTimer.SetRemaining(static_cast<int>(mudTimer.limit));
  TransientObjectManager* manager = LureEffects();
  if (manager == nullptr) return;
  TransientObject* mud = manager->CreateIFLObject(".\\models\\mud01.dff", 3.0f, false, false);
  if (mud == nullptr) return;
  // The puff sits on the bottom under the lure, turned to face opposite the lure's heading.
  PlaceLureEffect(mud, {position.x, bottomHeight, position.z}, rotation.y + 180.0f, 0.5f);
  mud->flags = (mud->flags & ~kAboveFlags) | kMudFlags;
}
