#include "game/world/camera.h"

#include <algorithm>
#include <cmath>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/enginestate.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "platform/window.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

using fishmath::kDegrees;
using fishmath::kRadiansPerDegree;

namespace {

// The presets by field of view: the fishing view's offset (x unused, height, distance) and pitch,
// the driving view's eye point in boat space; the driving view adds 3 degrees of pitch and heading.
constexpr Point3F kFishingOffset[3] = {{0, 2.5f, 7.5f}, {0, 2.5f, 5.0f}, {0, 2.5f, 3.7f}};
constexpr Point3F kFishingRotation[3] = {{6.0f, 0, 0}, {8.0f, 0, 0}, {10.0f, 0, 0}};
constexpr Point3F kDrivingEye[3] = {{-0.6f, 1.5f, -2.0f}, {-0.6f, 1.5f, -0.75f}, {-0.6f, 1.5f, 0}};
constexpr Point3F kDrivingTurn = {3.0f, 3.0f, 0};

// The fishing view: the widest it looks away from the boat's heading, its turn rate (degrees a
// second) and the dead band while driving straight.
constexpr float kFishingReach = 75.0f;
constexpr float kTurnRate = 45.0f;
constexpr float kStraightDeadBand = 7.0f;

// The fight view: its reach behind the fish grows to 2 (3 for a big fish), its height to 0.5; it
// keeps above or below the surface and a foot above the ground, moving at most 6 a second.
constexpr float kFollowGrowth = 0.4f;
constexpr float kFollowShort = 2.0f;
constexpr float kFollowLong = 3.0f;
constexpr float kHeightGrowth = 0.1f;
constexpr float kHeightLimit = 0.5f;
constexpr float kAboveWater = 0.5f;
constexpr float kBelowWater = 0.05f;
constexpr float kNearSurface = 0.05f;
constexpr float kNearSurfaceFromAbove = 0.075f;
constexpr float kAboveGround = 0.30487806f;
constexpr float kFightSpeed = 6.0f;
constexpr float kLineHome = 0.02f;
// The fight view keeps this far from the angler along the line: a fish brought to the boat is
// watched from beyond it, looking back at the boat, not from inside the angler.
constexpr float kAnglerClear = 1.5f;

// The lure view: behind the lure by 4.25 and 1.5 above it while it flies, 3.0 and 0.8 while it is
// in the water (under the surface, as the fight view goes, once the lure dives), blending toward
// that place by 0.12 (flight) or 0.075 (water) of the way per update; the view goes back to
// fishing 1000 ms after the lure came home.
constexpr float kLureBackFlying = 4.25f;
constexpr float kLureHighFlying = 1.5f;
constexpr float kLureBackWater = 3.0f;
constexpr float kLureHighWater = 0.8f;
constexpr float kLureBlendFlying = 0.12f;
constexpr float kLureBlendWater = 0.075f;
constexpr float kLureHomeWait = 1000.0f;
// A fish following within this of the lure in the water is kept in the picture: the view watches
// the point halfway between them from as much farther back as they are apart.
constexpr float kFollowerFramed = 3.0f;

enum LureStage : int32_t { LURE_FLYING = 0, LURE_IN_WATER = 1, LURE_HOME = 2 };

// Into -180 .. 180.
float Normalised(float degrees) {
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees < -180.0f) degrees += 360.0f;
  return degrees;
}

float WaterLevel() { return TheLake != nullptr ? TheLake->waterLevel : 0.0f; }

// Moves `from` toward `to` by at most `step`, stopping at it.
Point3F Approach(Point3F from, Point3F to, float step) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length <= step || length == 0.0f) return to;
  const float k = step / length;
  return {from.x + dx * k, from.y + dy * k, from.z + dz * k};
}

Point3F Blend(Point3F from, Point3F to, float share) {
  return {from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share, from.z + (to.z - from.z) * share};
}

// Heading and pitch (positive looks down) of the view from `eye` to `target`, degrees.
void Aim(Point3F eye, Point3F target, Point3F& rotation) {
  const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length == 0.0f) return;
  rotation = {-std::asin(std::clamp(dy / length, -1.0f, 1.0f)) * kDegrees, std::atan2(dx, dz) * kDegrees, 0.0f};
}

// The level unit direction from `from` to `to`: +z when one stands above the other.
void LevelDirection(const Point3F& from, const Point3F& to, float& dx, float& dz) {
  dx = to.x - from.x;
  dz = to.z - from.z;
  const float across = std::sqrt(dx * dx + dz * dz);
  if (across > 0.0f) {
    dx /= across;
    dz /= across;
  } else {
    dx = 0.0f;
    dz = 1.0f;
  }
}

// What the lure view in the water watches, and how far behind it it stands: the lure, or the lure
// and the fish following it closest.
void WatchLureAndFollower(const Point3F& lure, Point3F& watched, float& back) {
  watched = lure;
  back = kLureBackWater;
  float apart = kFollowerFramed;
  const Fish* follower = ThePopulation != nullptr ? ThePopulation->NearestFollower(lure, &apart) : nullptr;
  if (follower == nullptr || apart >= kFollowerFramed) return;
  watched = Blend(lure, follower->position, 0.5f);
  back += apart;
}

}  // namespace

float SceneFieldOfView() {
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  return scene != nullptr ? scene->fieldOfViewAbove : 45.0f;
}

// ---- the engine camera ------------------------------------------------------------------------

FacetCamera::FacetCamera(int32_t ownerWord, int32_t width, int32_t height, bool withDepth) : owner(ownerWord) {
  // A minimised window has no size to make rasters for: it comes back first.
  HWND window = MainWindowHandle();
  if (window != nullptr && IsIconic(window)) {
    BringWindowToTop(window);
    SetForegroundWindow(window);
    ShowWindow(window, SW_RESTORE);
    TBSystem::PumpMessages(10, false);
  }
  if (TBAssert(!EngineRunning(), "Failed to create camera!")) return;
  camera = bacamera_Create();
  if (TBAssert(camera == nullptr, "Failed to create camera!")) return;
  int32_t rasterWidth = width, rasterHeight = height;
  VideoMode mode{};
  if (badevice_GetVideoModeInfo(&mode, badevice_GetCurrentVideoMode()) != nullptr &&
      (mode.flags & VIDEOMODE_EXCLUSIVE) != 0) {
    rasterWidth = mode.width;
    rasterHeight = mode.height;
  }
  frame = baframe_Create();
  if (frame != nullptr) batypehf_SetFrame(&camera->object, frame);
  frameBuffer = baraster_Create(rasterWidth, rasterHeight, 0, RASTER_CAMERA);
  if (withDepth) depthBuffer = baraster_Create(rasterWidth, rasterHeight, 0, RASTER_ZBUFFER);
  camera->frameBuffer = frameBuffer;
  camera->zBuffer = depthBuffer;
  V2d view{1.0f, 1.0f};
  if (width > 0 && height > 0) {
    view = width <= height ? V2d{static_cast<float>(width) / static_cast<float>(height), 1.0f}
                           : V2d{1.0f, static_cast<float>(height) / static_cast<float>(width)};
  }
  bacamera_SetViewWindow(camera, &view);
  TBAssert(frame == nullptr || frameBuffer == nullptr || (withDepth && depthBuffer == nullptr),
           "Failed to initialise camera!");
  made = true;
}

FacetCamera::~FacetCamera() {
  if (camera != nullptr) {
    if (inUpdate) bacamera_EndUpdate(camera);
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    if (frame != nullptr) batypehf_SetFrame(&camera->object, nullptr);
    bacamera_Destroy(camera);
  }
  if (frame != nullptr) baframe_Destroy(frame);
  if (depthBuffer != nullptr) baraster_Destroy(depthBuffer);
  if (frameBuffer != nullptr) baraster_Destroy(frameBuffer);
}

int32_t FacetCamera::Width() const { return frameBuffer != nullptr ? frameBuffer->width : 0; }

int32_t FacetCamera::Height() const { return frameBuffer != nullptr ? frameBuffer->height : 0; }

void FacetCamera::SetFieldOfView(float degrees) {
  if (camera == nullptr) return;
  const float half = degrees * 0.5f * kRadiansPerDegree;
  const float width = std::cos(half) == 0.0f ? 0.0f : std::tan(half);
  const V2d current = camera->viewWindow;
  const float aspect = current.x != 0.0f ? current.y / current.x : 1.0f;
  const V2d view{width, width * aspect};
  bacamera_SetViewWindow(camera, &view);
}

bool FacetCamera::BeginUpdate() {
  if (camera == nullptr || frameBuffer == nullptr) return false;
  inUpdate = bacamera_BeginUpdate(camera) != nullptr;
  return inUpdate;
}

void FacetCamera::EndUpdate() {
  if (camera == nullptr || !inUpdate) return;
  bacamera_EndUpdate(camera);
  inUpdate = false;
}

void FacetCamera::CollectSectors(float distance) {
  if (!inUpdate || camera == nullptr) return;
  sectors.Clear();
  baworobj_ForAllSectorsInFrustum(
      camera,
      [](WorldSector* sector, void* data) {
        const BoundingBox& box = sector->boundingBox;
        static_cast<TBArray<SectorBox>*>(data)->Append(
            SectorBox{{box.inf.x, box.inf.y, box.inf.z}, {box.sup.x, box.sup.y, box.sup.z}});
        return sector;
      },
      &sectors);
  if (distance <= 0.0f || frame == nullptr) return;
  const V3d eye = baframe_GetLTM(frame)->pos;
  const float reach = distance * distance;
  for (int i = sectors.count - 1; i >= 0; --i) {
    const SectorBox& s = sectors[i];
    bool near = false;
    for (float x : {s.minimum[0], s.maximum[0]})
      for (float z : {s.minimum[2], s.maximum[2]})
        near = near || (x - eye.x) * (x - eye.x) + (z - eye.z) * (z - eye.z) <= reach;
    if (!near) sectors.Remove(i);
  }
}

// ---- the scene camera --------------------------------------------------------------------------

Camera::Camera(int32_t ownerWord, int32_t width, int32_t height, bool withDepth)
    : FacetCamera(ownerWord, width, height, withDepth) {}

int Camera::Preset(float fieldOfView) {
  if (fieldOfView > 40.0f) return 2;
  if (fieldOfView > 33.0f) return 1;
  return 0;
}

void Camera::Update(float dt) {
  switch (mode) {
    case CAMERA_DRIVING: DrivingView(); break;
    case CAMERA_FIGHT: FightView(dt); break;
    case CAMERA_LURE: LureView(dt); break;
    case CAMERA_BACK_TO_FISHING: mode = CAMERA_FISHING; break;
    default: FishingView(dt); break;
  }
  previousMode = mode;
  WriteFrame();
}

void Camera::WriteFrame() {
  if (frame == nullptr) return;
  static constexpr V3d kXAxis{1, 0, 0}, kYAxis{0, 1, 0}, kZAxis{0, 0, 1};
  baframe_Rotate(frame, &kZAxis, rotation.z, COMBINE_REPLACE);
  baframe_Rotate(frame, &kXAxis, rotation.x, COMBINE_POSTCONCAT);
  baframe_Rotate(frame, &kYAxis, rotation.y, COMBINE_POSTCONCAT);
  const V3d at{position.x, position.y, position.z};
  baframe_Translate(frame, &at, COMBINE_POSTCONCAT);
  positionChanged = rotationChanged = false;
}

void Camera::DrivingView() {
  const Boat* boat = ThePlayer.boat;
  if (boat == nullptr) return;
  const Point3F eye = kDrivingEye[Preset(SceneFieldOfView())];
  const float(*m)[4] = boat->matrix;
  position = {eye.x * m[0][0] + eye.y * m[1][0] + eye.z * m[2][0] + m[3][0],
              eye.x * m[0][1] + eye.y * m[1][1] + eye.z * m[2][1] + m[3][1],
              eye.x * m[0][2] + eye.y * m[1][2] + eye.z * m[2][2] + m[3][2]};
  rotation = {boat->rotation.x + kDrivingTurn.x, boat->rotation.y + kDrivingTurn.y, boat->rotation.z + kDrivingTurn.z};
  positionChanged = rotationChanged = true;
}

void Camera::FishingView(float dt) {
  const Boat* boat = ThePlayer.boat;
  if (boat == nullptr) return;
  const float fieldOfView = SceneFieldOfView();
  const int preset = Preset(fieldOfView);
  const float boatHeading = boat->rotation.y;
  const float stand = ThePlayer.fisherman != nullptr ? ThePlayer.fisherman->standDistance : 0.0f;
  const float h = boatHeading * kRadiansPerDegree;
  const float anglerX = boat->position.x + std::sin(h) * stand;
  const float anglerZ = boat->position.z + std::cos(h) * stand;

  // Where the marker is, within reach of the boat's heading.
  float wanted = rotation.y;
  const Marker* marker = ThePlayer.marker;
  if (marker != nullptr) {
    const float dx = marker->position.x - anglerX, dz = marker->position.z - anglerZ;
    if (dx * dx >= 1e-12f || dz * dz >= 1e-12f) wanted = std::atan2(dx, dz) * kDegrees;
  }
  wanted = boatHeading + std::clamp(Normalised(wanted - boatHeading), -kFishingReach, kFishingReach);

  float heading = rotation.y;
  if (!tracking) {
    heading = wanted;
  } else if (mode != previousMode) {
    // A new mode keeps the camera's place relative to the boat.
    heading = boatHeading + headingOffset;
  } else {
    const bool placing = marker != nullptr && marker->placing;
    float band = kStraightDeadBand;
    float difference = Normalised(wanted - heading);
    if (placing || (boat->throttle == 0.0f && boat->steeringAngle == 0.0f)) {
      band = fieldOfView * 0.5f;
    } else if (boat->steeringAngle != 0.0f) {
      // Turning: no dead band, and the view leads by 7 degrees toward the side it turns to.
      band = 0.0f;
      const bool positive = difference > 0.0f || (difference == 0.0f && boat->steeringAngle < 0.0f);
      difference += positive ? kStraightDeadBand : -kStraightDeadBand;
    }
    if (std::fabs(difference) > band) {
      const float toEdge = difference > 0.0f ? difference - band : difference + band;
      const float step = kTurnRate * dt;
      heading += std::clamp(toEdge, -step, step);
    }
  }
  heading = Normalised(heading);
  headingOffset = Normalised(heading - boatHeading);
  const Point3F offset = kFishingOffset[preset];
  const float r = heading * kRadiansPerDegree;
  position = {anglerX - std::sin(r) * offset.z, WaterLevel() + offset.y, anglerZ - std::cos(r) * offset.z};
  rotation = {kFishingRotation[preset].x, heading, 0.0f};
  positionChanged = rotationChanged = true;
  tracking = true;
}

bool Camera::FightView(float dt) {
  Pole* pole = ThePlayer.pole;
  Lure* lure = ThePlayer.lure;
  Fish* fish = pole != nullptr ? pole->hookedFish : nullptr;
  const bool applies = !flightHold && lure != nullptr && lure->lureOut != 0 && lure->cameraFollow != 0 && fish != nullptr;
  if (!applies) {
    if (fish == nullptr && lure != nullptr && lure->lureOut != 0) {
      mode = CAMERA_LURE;
      LureView(dt);
    }
    return true;
  }
  lureOut = true;
  const float limit = std::clamp(kFollowShort + 0.5f * static_cast<float>(fish->jumpPhase), kFollowShort, kFollowLong);
  followDistance = fish->jumpPhase > 1 ? kFollowLong : std::min(followDistance + kFollowGrowth * dt, limit);
  followHeight = std::min(followHeight + kHeightGrowth * dt, kHeightLimit);

  // Behind the fish as seen from the boat, a little above it.
  const Point3F from = ThePlayer.boat != nullptr ? ThePlayer.boat->position : position;
  float dx, dz;
  LevelDirection(from, fish->position, dx, dz);
  float back = followDistance;
  if (const Fisherman* angler = ThePlayer.fisherman) {
    const auto along = [&](const Point3F& p) { return (p.x - from.x) * dx + (p.z - from.z) * dz; };
    back = std::min(back, along(fish->position) - along(angler->position) - kAnglerClear);
  }
  const Point3F target{fish->position.x - dx * back, fish->position.y + followHeight, fish->position.z - dz * back};
  position = Approach(position, target, kFightSpeed * dt);

  KeepSideOfSurface(fish->position.y);
  Aim(position, fish->position, rotation);
  positionChanged = rotationChanged = true;

  if (pole->lineOut < kLineHome) {
    lureOut = false;
    lure->cameraFollow = 0;
    return false;
  }
  return true;
}

// Above the water while what the view watches is at or near the surface, under it while that is
// deeper; a foot above the ground either way.
void Camera::KeepSideOfSurface(float watchedHeight) {
  const float water = WaterLevel();
  const float near = wasAboveWater ? kNearSurfaceFromAbove : kNearSurface;
  if (watchedHeight >= water - near) {
    position.y = std::max(position.y, water + kAboveWater);
  } else {
    position.y = std::min(position.y, water - kBelowWater);
  }
  wasAboveWater = position.y > water;
  position.y = std::max(position.y, GetTerrainHeight(position.x, position.z) + kAboveGround);
}

void Camera::LureView(float dt) {
  Lure* lure = ThePlayer.lure;
  Pole* pole = ThePlayer.pole;
  if (lure != nullptr && lure->lureOut != 0 && lure->cameraFollow != 0 && pole != nullptr && pole->hookedFish != nullptr) {
    mode = CAMERA_FIGHT;
    lureStage = LURE_FLYING;
    return;
  }
  const bool inFlight = lure != nullptr && lure->flightState == LURE_FLIGHT_FLYING;
  if (lure == nullptr || (lure->lureOut == 0 && !inFlight)) {
    // Home: the fishing view's place, and after a second the fishing view itself.
    if (lureStage != LURE_HOME) {
      lureStage = LURE_HOME;
      lureCountdown = kLureHomeWait;
    }
    FishingView(dt);
    lureCountdown -= dt * 1000.0f;
    if (lureCountdown <= 0.0f) {
      mode = CAMERA_FISHING;
      lureStage = LURE_FLYING;
    }
    return;
  }
  // From the launch on the lure is out, until the landed lure's line is reeled in.
  lureOut = true;
  if (!inFlight && pole != nullptr && pole->lineOut < kLineHome) {
    lureOut = false;
    lure->cameraFollow = 0;
  }
  const Fisherman* angler = ThePlayer.fisherman;
  lureStage = angler != nullptr && angler->action == FISHERMAN_CAST_FLYING ? LURE_FLYING : LURE_IN_WATER;
  const bool flying = lureStage == LURE_FLYING;
  Point3F watched = lure->position;
  float back = kLureBackFlying;
  if (!flying) WatchLureAndFollower(lure->position, watched, back);
  const Point3F from = ThePlayer.boat != nullptr ? ThePlayer.boat->position : position;
  float dx, dz;
  LevelDirection(from, watched, dx, dz);
  const Point3F target{watched.x - dx * back, watched.y + (flying ? kLureHighFlying : kLureHighWater), watched.z - dz * back};
  position = Blend(position, target, flying ? kLureBlendFlying : kLureBlendWater);
  // The flying lure is watched from above the water; the lure in it, from under the surface once
  // it dives, where the bottom and the fish around it are seen.
  if (flying) {
    position.y = std::max(position.y, WaterLevel() + kAboveWater);
    wasAboveWater = true;
  } else {
    KeepSideOfSurface(lure->position.y);
  }
  Aim(position, watched, rotation);
  rotation.x = Normalised(rotation.x);
  rotation.y = Normalised(rotation.y);
  positionChanged = rotationChanged = true;
}
