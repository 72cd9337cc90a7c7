#include "game/world/scene.h"

#include "game/world/camera.h"
#include "game/world/screens.h"

Scene* CurrentScene = nullptr;
bool SceneFlushRequest = false;

Scene::Scene() {
  if (CurrentScene == nullptr) CurrentScene = this;
}

Scene::~Scene() {
  if (CurrentScene == this) CurrentScene = nullptr;
}

void Scene::Update(float) {}

void Scene::Render() {}

void Scene::BeginFrame() {
  if (SceneFlushRequest) {
    SceneFlushRequest = false;
    for (int i = 0; i < 2; ++i) {
      camera->BeginUpdate();
      camera->EndUpdate();
    }
  }
  camera->WriteFrame();
}

void Scene::TakeScreensOutOfWorld() {
  if (world != nullptr && Screens.LeaveWorld != nullptr) Screens.LeaveWorld(world);
}
