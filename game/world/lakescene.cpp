#include "game/world/lakescene.h"

#include "game/world/camera.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/standins.h"

bool SceneFlushRequest = false;

LakeScene::LakeScene(bool) {}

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
