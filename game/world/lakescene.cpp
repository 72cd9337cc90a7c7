#include "game/world/lakescene.h"

#include <algorithm>

#include "game/world/camera.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/standins.h"

bool SceneFlushRequest = false;

LakeScene::LakeScene(bool small) { kind = small ? SCENE_SMALL : SCENE_LAKE; }

LakeScene::~LakeScene() {
  delete sunLights;
  delete underwaterLights;
  delete camera;
  delete terrain;
  terrain = nullptr;
  sunLights = nullptr;
  underwaterLights = nullptr;
  camera = nullptr;
}

Light* LakeScene::GetAmbientLight() {
  Lights* lights = aboveWater ? static_cast<Lights*>(sunLights) : underwaterLights;
  return lights != nullptr ? lights->ambient : nullptr;
}

Light* LakeScene::GetDirectionalLight() {
  Lights* lights = aboveWater ? static_cast<Lights*>(sunLights) : underwaterLights;
  return lights != nullptr ? lights->directional : nullptr;
}

void LakeScene::UpdateView() { NoteStandIn("LakeScene::UpdateView"); }

void LakeScene::EndTrip() {
  NoteStandIn("LakeScene::EndTrip");
  tripEnded = true;
}

void LakeScene::ChangeWeather() { NoteStandIn("LakeScene::ChangeWeather"); }

// Least form: the level is kept; the fields of view and the parts that take it come with the
// lake scene's own work.
void LakeScene::SetDetailLevel(int32_t level, bool force) {
  level = std::clamp(level, 0, LAKE_DETAIL_HIGHEST);
  if (level == detailLevel && !force) return;
  detailLevel = level;
  NoteStandIn("LakeScene::SetDetailLevel %d", level);
}
