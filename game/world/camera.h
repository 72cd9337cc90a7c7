// The engine camera and the scene's camera.
//
// FacetCamera wraps one engine camera with its frame, its frame-buffer raster and optionally a depth
// raster, sized to the video mode (a full-screen mode's size replaces the asked one). Without a
// running engine it makes nothing and reports "Failed to create camera!"; a camera without rasters
// draws nothing.
//
// Camera is the scene's camera: a position and a rotation written to the engine frame each update,
// and the controller that the scene runs every frame. Its modes:
//   0, 1, 3  the fishing view: behind the angler, looking toward the cursor marker, at most 75
//            degrees to either side of the boat's heading, turning at most 45 degrees a second
//            outside a dead band;
//   2        the driving view from the helm;
//   4        the fight view along the line toward the hooked fish, kept 0.5 above the water while
//            the fish is near the surface and 0.05 below it otherwise, and a foot above the ground;
//   5        the lure view: behind and above the flying, then the retrieved lure, the lure-out flag
//            set from the launch until the landed lure is reeled home;
//   6        becomes 0 at the next update.
// The views read the boat, the angler, the rod, the lure and the marker of the current angler.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"

struct Frame;
struct Raster;
struct RenderCamera;

// The bounding box of a world sector in view.
struct SectorBox {
  float minimum[3];
  float maximum[3];
};

class FacetCamera {
 public:
  // owner: kept for the caller. width, height: the asked size, which also gives the view window's
  // aspect; a full-screen video mode's size replaces it for the rasters.
  FacetCamera(int32_t owner, int32_t width, int32_t height, bool withDepth);
  virtual ~FacetCamera();
  FacetCamera(const FacetCamera&) = delete;
  FacetCamera& operator=(const FacetCamera&) = delete;

  // View window width tan(degrees / 2) (0 where the cosine is 0), the height keeping the aspect.
  void SetFieldOfView(float degrees);
  // While in update: the boxes of the world sectors in the frustum; with a distance above 0 those
  // whose four horizontal corners all lie farther than it from the camera are dropped.
  void CollectSectors(float distance);
  // The engine camera's update, kept in `inUpdate`; false without a camera or when it fails.
  bool BeginUpdate();
  void EndUpdate();
  // The frame-buffer size in pixels (0 without a raster).
  int32_t Width() const;
  int32_t Height() const;

  RenderCamera* camera = nullptr;
  Frame* frame = nullptr;
  Raster* frameBuffer = nullptr;
  Raster* depthBuffer = nullptr;
  int32_t owner = 0;
  bool inUpdate = false;
  bool made = false;  // construction finished
  TBArray<SectorBox> sectors{0, 5};
};

// Camera modes.
enum CameraMode : int32_t {
  CAMERA_FISHING = 0,
  CAMERA_FISHING_START = 1,
  CAMERA_DRIVING = 2,
  CAMERA_FISHING_ALT = 3,
  CAMERA_FIGHT = 4,
  CAMERA_LURE = 5,
  CAMERA_BACK_TO_FISHING = 6,
};

class Camera : public FacetCamera {
 public:
  Camera(int32_t owner, int32_t width, int32_t height, bool withDepth);

  // Runs the current mode's view, remembers the mode and writes the position and rotation to the
  // engine frame.
  void Update(float dt);
  // The view preset for a field of view: above 40 degrees 2, above 33 degrees 1, else 0.
  static int Preset(float fieldOfView);
  // Writes the position and rotation (degrees: pitch, heading, roll; built z, then x, then y) to
  // the engine frame.
  void WriteFrame();

  int32_t mode = CAMERA_FISHING_START;
  int32_t previousMode = CAMERA_FISHING;
  bool lureOut = false;     // the lure is out: set by the lure view from the launch and by the fight view;
                            // cleared when the landed lure's line falls below 0.02 (the lure is home)
  bool flightHold = false;  // while set the fight view does not apply
  bool tracking = false;    // false: the fishing view snaps to its heading at the next update
  float headingOffset = 0.0f;  // the fishing view's heading relative to the boat's, degrees
  Point3F position{};
  Point3F rotation{};  // degrees: pitch, heading, roll
  bool positionChanged = false;
  bool rotationChanged = false;
  // The fight view's reach behind the fish and height, grown each update; the lure view's stage and
  // countdown (ms).
  float followDistance = 2.0f;
  float followHeight = 0.0f;
  bool wasAboveWater = true;
  int32_t lureStage = 0;
  float lureCountdown = 1000.0f;

 private:
  void DrivingView();
  void FishingView(float dt);
  // False when the lure is home (the paid-out line fell below 0.02).
  bool FightView(float dt);
  void LureView(float dt);
  // Puts the camera on the watched thing's side of the water and above the ground.
  void KeepSideOfSurface(float watchedHeight);
};

// The scene's field of view above water: 45 degrees without a lake scene.
float SceneFieldOfView();
