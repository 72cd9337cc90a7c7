// The strike effects: the indicator kept in front of the camera from the take to the end of the
// hook-set window, and the strike-strength effects of the hook set. They are live effects of the
// lake scene's effect manager, which also remembers the indicator.
#include <cmath>

#include "facet/core/baframe.h"
#include "facet/world/baclump.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/world/camera.h"
#include "game/world/lakescene.h"
#include "game/world/shape.h"
#include "game/world/transient.h"

namespace {

TransientObjectManager* StrikeEffects() {
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  return scene != nullptr ? scene->effects : nullptr;
}

Atomic* RenderStrikeAtomic(Atomic* atomic, void* data) {
  if ((atomic->object.flags & ATOMIC_RENDER) == 0 || atomic->renderCallBack == nullptr) return atomic;
  if (atomic->object.frame != nullptr) baframe_GetLTM(atomic->object.frame);
  if (atomic->renderCallBack(atomic) != nullptr) ++*static_cast<int32_t*>(data);
  return atomic;
}

// The effects' atomics callback: every atomic whose render flag is set, in the model's order.
int32_t RenderStrikeAtomics(Shape* shape) {
  if (shape == nullptr || shape->clump == nullptr) return 0;
  int32_t drawn = 0;
  baclump_ForAllAtomics(shape->clump, RenderStrikeAtomic, &drawn);
  return drawn > 0 ? 1 : 0;
}

}  // namespace

TransientObject* CreateStrikeEffect(const char* modelName) {
  TransientObjectManager* effects = StrikeEffects();
  if (effects == nullptr || modelName == nullptr) return nullptr;
  TransientObject* effect = effects->CreateObject(modelName, false, false);
  if (effect == nullptr) return nullptr;
  effect->shape->scale = {kStrikeEffectScale, kStrikeEffectScale, kStrikeEffectScale};
  effect->shape->pending |= NODE_SCALE_PENDING;
  effect->shape->renderFunction = RenderStrikeAtomics;
  // Over everything in front of the camera, on both sides of the surface: the lure and fight
  // views sit just under the water, with the mark a little above the view's line, where an
  // effect classed above the surface is neither drawn under water nor over the water's surface.
  effect->flags |= OBJECT_NO_DEPTH_TEST | OBJECT_NO_DEPTH_WRITE;
  effect->flags &= ~(OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND);
  effect->flags |= OBJECT_CROSSES_SURFACE;
  effect->shape->UpdateFrame();
  return effect;
}

void ShowStrikeIndicator() {
  RemoveStrikeIndicator();
  TransientObject* indicator = CreateStrikeEffect(kStrikeIndicatorModel);
  if (indicator == nullptr) return;
  // It shows until it is removed.
  indicator->loop = true;
  // The scene's update puts it before the camera, later in the same frame.
  if (TransientObjectManager* effects = StrikeEffects(); effects != nullptr) effects->strikeIndicator = indicator;
}

void UpdateStrikeIndicator() {
  TransientObjectManager* effects = StrikeEffects();
  TransientObject* indicator = effects != nullptr ? effects->strikeIndicator : nullptr;
  const Camera* camera = CurrentScene != nullptr ? CurrentScene->camera : nullptr;
  if (indicator == nullptr || camera == nullptr) return;
  const float p = camera->rotation.x / fishmath::kDegrees;
  const float h = camera->rotation.y / fishmath::kDegrees;
  const Point3F ahead{std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)};
  const Point3F at{camera->position.x + ahead.x * kStrikeIndicatorAhead,
                   camera->position.y + ahead.y * kStrikeIndicatorAhead + kStrikeIndicatorRise,
                   camera->position.z + ahead.z * kStrikeIndicatorAhead};
  if (indicator->shape->scale.x != kStrikeIndicatorScale) {
    indicator->shape->scale = {kStrikeIndicatorScale, kStrikeIndicatorScale, kStrikeIndicatorScale};
    indicator->shape->pending |= NODE_SCALE_PENDING;
  }
  indicator->PlaceShape(at, camera->rotation);
  indicator->shape->UpdateFrame();
}

void RemoveStrikeIndicator() {
  TransientObjectManager* effects = StrikeEffects();
  if (effects == nullptr || effects->strikeIndicator == nullptr) return;
  effects->DeleteObject(effects->strikeIndicator);
  effects->strikeIndicator = nullptr;
}
