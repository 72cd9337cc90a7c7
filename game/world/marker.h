// The floating cursor buoy on the water that the fishing view looks at and the angler casts
// toward. It keeps a distance and a bearing from the boat and moves with it; in the fishing view a
// click picks it up, the pointer moves it over the water (kept in front of the camera, 7 to 40
// units away) and a second click puts it down at its new distance and bearing from the boat.
#pragma once

#include "game/world/object.h"
#include "game/world/point3f.h"
#include "toolbox/tbtimer.h"

constexpr const char* kMarkerModel = "./models/cursor01@.dff";

// What the pointer sums read of the world: the scene camera's place, angles and view window, and
// the screen.
struct MarkerView {
  Point3F cameraPosition;
  Point3F cameraRotation;  // degrees: pitch, heading, roll
  float viewWindowX;
  float viewWindowY;
  int width;
  int height;
};

class Marker : public Object {
 public:
  // None: an empty shape. Placed beside the boat at once.
  explicit Marker(const char* modelName = nullptr);

  // dt in seconds. Picks the marker up and puts it down on a click in the tracking fishing view,
  // moves it with the pointer while it is held, else keeps it beside the boat.
  void Update(float dt) override;
  // Draws the shape itself while shown, outside the draw lists.
  void Render(Camera* camera) override;

  // Puts the marker beside the boat at its distance and bearing, on the water.
  void FollowBoat();
  // Where the ray from the camera through the pointer meets the water plane; a ray that does not
  // fall toward the water lands far out along it.
  Point3F PickWater() const;
  // Keeps the marker in front of the camera, 7 to 40 units away and inside the view less a degree,
  // then takes its distance and bearing from the boat.
  void KeepInRange();
  // Window coordinates of a world point, each clamped to the screen.
  void ProjectToScreen(const Point3F& point, int& x, int& y) const;

  // The scene camera and the screen as the sums above read them.
  static MarkerView CurrentView();
  static Point3F WaterUnder(const MarkerView& view, int pointerX, int pointerY, float waterLevel);
  static void Project(const MarkerView& view, const Point3F& point, int& x, int& y);

  TBCountDownTimer timer{1000};
  bool shown = false;          // the fishing view with tracking is active
  bool placing = false;        // the marker follows the pointer
  float halfViewAngle = 0.0f;  // degrees, at the last placement
  float cameraDistance = 0.0f; // horizontal distance from the camera at the last placement
  float boatDistance = 30.0f;  // horizontal distance from the boat
  float boatBearing = 15.0f;   // degrees from the boat's heading
  Point3F position{};          // where it floats; the fishing view looks at it

 private:
  // Writes the position into the node, marked dirty.
  void ApplyPosition();
};
