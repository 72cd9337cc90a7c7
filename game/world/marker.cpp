/*
 * Moves the fishing-view buoy. It follows the boat at a kept distance and bearing. While picked up
 * by a click, it goes where the pointer's ray meets the water. It is then pulled back into a range
 * in front of the camera, which also rewrites its distance and bearing from the boat. The static
 * sums work on a MarkerView snapshot of camera and screen, so WaterUnder and Project need no live
 * scene. PickWater and ProjectToScreen feed them the current view.
 */
#include "game/world/marker.h"

#include <algorithm>
#include <cmath>

#include "facet/core/bacamera.h"
#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishmath.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/positionnode.h"
#include "game/world/scene.h"
#include "game/world/shape.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbsysbuffer.h"

using fishmath::kDegrees;
using fishmath::kRadiansPerDegree;

namespace {

constexpr float kModelScale = 2.4390244f;  // 8 ft
constexpr float kStartDistance = 30.0f;
constexpr float kStartBearing = 15.0f;
constexpr float kNearest = 7.0f;
constexpr float kFarthest = 40.0f;
// A ray falling less than this toward the water is taken as falling this much.
constexpr float kShallowestFall = 1e-6f;
// Squared horizontal distances below this count as zero, where atan2 would give no meaningful
// bearing.
constexpr float kNoDistance = 1e-12f;
constexpr uint32_t kMarkerFlags = OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND;

Camera* SceneCamera() { return CurrentScene != nullptr ? CurrentScene->camera : nullptr; }

float WrapDegrees(float degrees) {
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees < -180.0f) degrees += 360.0f;
  return degrees;
}

// The camera's rotation, built as its frame's is.
Matrix CameraRotation(const Point3F& angles) {
  Matrix m{};
  PositionNode::BuildRotation(m, angles, false);
  return m;
}

V3d RowTimes(const V3d& v, const Matrix& m) {
  // Sends a camera-space direction into the world as v.x times right plus v.y times up plus v.z
  // times at.
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

// One screen coordinate: the half size less the projected offset, clamped to 0..size. Offsets too
// large for an int (a point level with the camera) land on the edge.
int ScreenCoordinate(int size, float offset) {
  const float t = 0.5f * offset + 0.5f;
  const float half = static_cast<float>(size / 2);
  if (std::isnan(t)) return size / 2;
  const float clamped = std::clamp(t, half - static_cast<float>(size), half);
  // Example: size 640 and offset 100 give t 50.5, so the result is 320 - 50 = 270. Huge offsets
  // clamp t to 320 or -320, giving 0 or 640; NaN gives the centre.
  return std::clamp(size / 2 - static_cast<int>(std::trunc(clamped)), 0, size);
}

}  // namespace

Marker::Marker(const char* modelName) : Object(modelName) {
  // The marker always sorts as above the surface and the band, whatever its height.
  flags |= kMarkerFlags;
  if (shape != nullptr) {
    shape->scale = {kModelScale, kModelScale, kModelScale};
    shape->pending |= NODE_SCALE_PENDING;
  }
  boatDistance = kStartDistance;
  boatBearing = kStartBearing;
  // Without a boat the marker stays at the origin until a later call places it.
  FollowBoat();
}

void Marker::ApplyPosition() {
  // Dirty is set even without a shape, so the object still counts as moved.
  flags |= OBJECT_DIRTY;
  if (shape == nullptr) return;
  shape->position = position;
  shape->pending |= NODE_POSITION_PENDING;
  shape->UpdateFrame();
}

void Marker::FollowBoat() {
  const Boat* boat = ThePlayer.boat;
  if (boat == nullptr) return;
  const float b = (boat->rotation.y + boatBearing) * kRadiansPerDegree;
  // Bearing 0 along the boat's heading: with heading 0, bearing 15 and distance 30, the marker
  // sits about 7.8 units along x and 29 along z from the boat, at water level.
  position = {boat->position.x + std::sin(b) * boatDistance, ObjectWaterLevel(), boat->position.z + std::cos(b) * boatDistance};
  ApplyPosition();
}

void Marker::Update(float dt) {
  const Camera* camera = SceneCamera();
  const Fisherman* angler = ThePlayer.fisherman;
  // All four must hold: idle angler, camera present, fishing-start mode and tracking.
  const bool fishingView = angler != nullptr && angler->action == FISHERMAN_IDLE && camera != nullptr &&
                           camera->mode == CAMERA_FISHING_START && camera->tracking;
  if (fishingView) {
    if (TBEvents.buttonLatch & TBLATCH_CLICK) {
      placing = !placing;
      // Clearing the latch keeps the same click from toggling twice.
      TBEvents.buttonLatch = 0;
    }
    if (placing) {
      if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_ARROW, 1);
      position = PickWater();
      ApplyPosition();
      // This may move the marker again. It also records the boat distance and bearing, so
      // FollowBoat keeps the new spot once placing stops.
      KeepInRange();
    } else {
      FollowBoat();
    }
    shown = true;
    SetAnimation(0, dt);
  } else {
    shown = false;
    // Leaving the view puts a held marker down where it last stood.
    placing = false;
  }
  // Outside the fishing view the marker moves only while the angler drives.
  if (angler != nullptr && angler->action == FISHERMAN_AT_WHEEL && camera != nullptr && camera->mode == CAMERA_DRIVING)
    FollowBoat();
}

void Marker::Render(Camera* camera) {
  if (!shown || shape == nullptr || camera == nullptr) return;
  // Drawn straight away rather than through the draw lists Object::Render feeds.
  shape->Render(camera->camera);
}

MarkerView Marker::CurrentView() {
  MarkerView view{};
  int size[2] = {0, 0};
  // Without an application the size stays 0 by 0.
  if (TheApplication != nullptr) TheApplication->GetScreenSize(size);
  view.width = size[0];
  view.height = size[1];
  const Camera* camera = SceneCamera();
  if (camera == nullptr) return view;
  view.cameraPosition = camera->position;
  view.cameraRotation = camera->rotation;
  if (camera->camera != nullptr) {
    view.viewWindowX = camera->camera->viewWindow.x;
    view.viewWindowY = camera->camera->viewWindow.y;
  } else {
    // Without an engine camera: the window the scene's field of view would give it.
    const float width = std::tan(SceneFieldOfView() * 0.5f * kRadiansPerDegree);
    view.viewWindowX = width;
    view.viewWindowY = view.width > 0 ? width * static_cast<float>(view.height) / static_cast<float>(view.width) : width;
  }
  return view;
}

Point3F Marker::WaterUnder(const MarkerView& view, int pointerX, int pointerY, float waterLevel) {
  // At least 1 keeps a zero-size screen from dividing by zero.
  const float w = static_cast<float>(std::max(view.width, 1)), h = static_cast<float>(std::max(view.height, 1));
  const float cx = static_cast<float>(pointerX - view.width / 2) * view.viewWindowX / w * -2.0f;
  // A pointer at the screen centre gives 0 and 0, so the ray runs straight along the camera's at
  // axis.
  const float cy = static_cast<float>(pointerY - view.height / 2) * view.viewWindowY / h * -2.0f;
  const V3d d = RowTimes({cx, cy, 1.0f}, CameraRotation(view.cameraRotation));
  const Point3F& c = view.cameraPosition;
  const float k = c.y - waterLevel;
  float s = -d.y;
  if (!(s > kShallowestFall)) s = kShallowestFall;
  // k / s is how far along the ray the plane lies. Example: camera 10 above the water and d.y -0.5
  // give 20 units of d. A level or rising ray uses the smallest fall and lands far out.
  return {c.x + d.x * k / s, waterLevel, c.z + d.z * k / s};
}

void Marker::Project(const MarkerView& view, const Point3F& point, int& x, int& y) {
  const Matrix m = CameraRotation(view.cameraRotation);
  const V3d d{point.x - view.cameraPosition.x, point.y - view.cameraPosition.y, point.z - view.cameraPosition.z};
  // Dot products with the rotation's axes undo RowTimes, putting the offset into camera space.
  const float cx = d.x * m.right.x + d.y * m.right.y + d.z * m.right.z;
  const float cy = d.x * m.up.x + d.y * m.up.y + d.z * m.up.z;
  const float cz = d.x * m.at.x + d.y * m.at.y + d.z * m.at.z;
  // Both axes use the width's scale. A point at cz 0 gives an infinite or NaN offset, which
  // ScreenCoordinate settles.
  const float scale = static_cast<float>(view.width) / view.viewWindowX;
  x = ScreenCoordinate(view.width, cx / cz * scale);
  y = ScreenCoordinate(view.height, cy / cz * scale);
}

Point3F Marker::PickWater() const {
  int x = 0, y = 0;
  // The pointer is read in back-buffer coordinates when an application exists.
  TBEvents.GetPointerIn(TheApplication != nullptr ? TheApplication->backBuffer : nullptr, &x, &y);
  return WaterUnder(CurrentView(), x, y, ObjectWaterLevel());
}

void Marker::ProjectToScreen(const Point3F& point, int& x, int& y) const { Project(CurrentView(), point, x, y); }

void Marker::KeepInRange() {
  const Camera* camera = SceneCamera();
  if (camera == nullptr) return;
  const Point3F& c = camera->position;
  const float heading = camera->rotation.y;
  const float dx = position.x - c.x, dz = position.z - c.z;
  // atan2(dx, dz) follows FollowBoat's sine-for-x convention. A marker on the camera takes the
  // heading, so its relative bearing is 0.
  const float bearing = dx * dx < kNoDistance && dz * dz < kNoDistance ? heading : std::atan2(dx, dz) * kDegrees;
  float relative = WrapDegrees(bearing - heading);
  cameraDistance = std::sqrt(dx * dx + dz * dz);
  halfViewAngle = SceneFieldOfView() * 0.5f;

  // One degree inside the half view angle, never negative: a 60-degree field gives 29.
  const float edge = std::max(halfViewAngle - 1.0f, 0.0f);
  if (std::fabs(relative) > edge || cameraDistance > kFarthest || cameraDistance < kNearest) {
    const float distance = std::clamp(cameraDistance, kNearest, kFarthest);
    relative = std::clamp(relative, -edge, edge);
    const float a = (relative + heading) * kRadiansPerDegree;
    position.x = c.x + std::sin(a) * distance;
    position.z = c.z + std::cos(a) * distance;
    // Example: 50 units away at relative 40 with edge 29 moves to 40 units at 29 degrees. It sits
    // on the terrain or the water, whichever is higher.
    position.y = std::max(GetTerrainHeight(position.x, position.z), ObjectWaterLevel());
    ApplyPosition();
  }

  const Boat* boat = ThePlayer.boat;
  if (boat == nullptr) return;
  const float bx = position.x - boat->position.x, bz = position.z - boat->position.z;
  boatDistance = std::sqrt(bx * bx + bz * bz);
  // Taken from the boat's heading, so FollowBoat puts the marker back here. A marker on the boat
  // keeps its old bearing.
  if (!(bx * bx < kNoDistance && bz * bz < kNoDistance)) boatBearing = std::atan2(bx, bz) * kDegrees - boat->rotation.y;
}
