/*
 * Builds a small world with the sun lights set to noon and a camera. Each render clears the view
 * to black and draws the 2D overlay buffers, then records what the shown frame was drawn from so
 * that Unchanged can tell when a redraw would look the same. Without a running engine the
 * constructor creates nothing. The destructor takes the lights and camera out of the world before
 * deleting them and destroying the world.
 */
#include "game/world/smallscene.h"

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/enginestate.h"
#include "game/world/facetbuffer.h"
#include "game/world/lights.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// The sun of a ten-hour day at its fifth hour stands at its noon angles.
constexpr float kDayLength = 10.0f;
constexpr float kNoonHour = 5.0f;
constexpr float kWorldReach = 10.0f;
constexpr float kNearClip = 0.5f;
constexpr float kFarClipAtStart = 100.0f;
constexpr float kFarClip = 1000.0f;
constexpr float kFieldOfView = 45.0f;
constexpr int32_t kClearColourAndDepth = 3;

}  // namespace

SmallScene::SmallScene() : LakeScene(true) {
  aboveWater = true;
  if (!EngineRunning()) return;
  const LightSetup sun{{1.0f, 1.0f, 1.0f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, {}, kSunDawn, kSunNoon, kSunDusk, kDayLength};
  sunLights = new SunLights(sun);
  sunLights->SetHour(kNoonHour);
  const BoundingBox box{{kWorldReach, kWorldReach, kWorldReach}, {-kWorldReach, -kWorldReach, -kWorldReach}};
  world = baworld_Create(&box);
  // 800 x 600 is used when there is no application to report the screen size.
  int size[2] = {800, 600};
  if (TheApplication != nullptr) TheApplication->GetScreenSize(size);
  camera = new Camera(0, size[0], size[1], true);
  if (camera->camera != nullptr) {
    bacamera_SetFarClipPlane(camera->camera, kFarClipAtStart);
    bacamera_SetNearClipPlane(camera->camera, kNearClip);
    camera->SetFieldOfView(kFieldOfView);
  }
  // Lights and camera are added only to a world that exists, and each missing part is skipped.
  if (world != nullptr) {
    if (sunLights->directional != nullptr) baworobj_AddLight(world, sunLights->directional);
    if (sunLights->ambient != nullptr) baworobj_AddLight(world, sunLights->ambient);
    if (camera->camera != nullptr) baworobj_AddCamera(world, camera->camera);
  }
  camera->position = startPosition;
  camera->rotation = startRotation;
  camera->positionChanged = camera->rotationChanged = true;
  // The qualified call applies the start position and the sun once, with no time elapsed.
  SmallScene::Update(0.0f);
}

SmallScene::~SmallScene() {
  // The screens are taken out first, before the world they sit in is destroyed.
  TakeScreensOutOfWorld();
  if (world != nullptr) {
    if (sunLights != nullptr && sunLights->directional != nullptr) baworobj_RemoveLight(world, sunLights->directional);
    if (sunLights != nullptr && sunLights->ambient != nullptr) baworobj_RemoveLight(world, sunLights->ambient);
    if (camera != nullptr && camera->camera != nullptr) baworobj_RemoveCamera(world, camera->camera);
  }
  delete sunLights;
  sunLights = nullptr;
  delete camera;
  camera = nullptr;
  if (world != nullptr) baworld_Destroy(world);
  world = nullptr;
}

void SmallScene::Update(float dt) {
  if (camera != nullptr) camera->Update(dt);
  if (sunLights != nullptr) sunLights->Update();
}

void SmallScene::Render() {
  if (camera == nullptr || camera->camera == nullptr) return;
  RenderCamera* view = camera->camera;
  BeginFrame();
  // The clip planes are set again on every render, so the far clip of 100 from construction lasts
  // only until the first render.
  bacamera_SetNearClipPlane(view, kNearClip);
  bacamera_SetFarClipPlane(view, kFarClip);
  RGBA black{0, 0, 0, 255};
  bacamera_Clear(view, &black, kClearColourAndDepth);
  // Overlays are drawn only when BeginUpdate succeeds, and each success is paired with EndUpdate.
  const bool updated = camera->BeginUpdate();
  if (updated) {
    FacetBuffer::DrawAll();
    camera->EndUpdate();
  }
  // The looks as the draw left them: a tile it did not upload (a hidden buffer's) still waits. A
  // frame not drawn or not shown (a lost device) leaves nothing to keep: the next is drawn.
  const bool shown = ShowFrame();
  // The frame number is taken after ShowFrame, so it equals FramesShown() until another frame is
  // shown.
  shown_ = shown && updated ? Shown{FramesShown(), camera->Width(), camera->Height(), FacetBuffer::Looks()} : Shown{};
}

// False when nothing is recorded, another frame was shown since, a flush is requested, or the
// camera is gone or resized. Otherwise the overlay comparison decides.
bool SmallScene::Unchanged() const {
  if (shown_.frame == 0 || shown_.frame != FramesShown() || SceneFlushRequest) return false;
  if (camera == nullptr || camera->Width() != shown_.width || camera->Height() != shown_.height) return false;
  return FacetBuffer::DrawsAsFrom(shown_.looks);
}

Light* SmallScene::GetAmbientLight() { return sunLights != nullptr ? sunLights->ambient : nullptr; }

Light* SmallScene::GetDirectionalLight() { return sunLights != nullptr ? sunLights->directional : nullptr; }
