/*
 * Keeps the global current-scene pointer, flushes the camera with two empty updates when a repaint
 * was requested, then writes each frame, and counts only the frames the main window really showed.
 */
#include "game/world/scene.h"

#include "facet/core/bacamera.h"
#include "game/world/camera.h"
#include "game/world/enginestate.h"
#include "game/world/screens.h"

Scene* CurrentScene = nullptr;
bool SceneFlushRequest = false;

namespace {

uint64_t gFramesShown = 0;

}  // namespace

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
    // The flag is cleared before the flush, so one request gives exactly one flush.
    for (int i = 0; i < 2; ++i) {
      camera->BeginUpdate();
      camera->EndUpdate();
    }
  }
  camera->WriteFrame();
}

bool Scene::ShowFrame() {
  HWND window = MainWindowHandle();
  if (bacamera_ShowRaster(camera->camera, &window, 0) == nullptr) return false;
  ++gFramesShown;
  return true;
}

uint64_t Scene::FramesShown() { return gFramesShown; }

void Scene::TakeScreensOutOfWorld() {
  if (world != nullptr && Screens.LeaveWorld != nullptr) Screens.LeaveWorld(world);
}
