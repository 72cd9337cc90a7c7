// The cursor marker: beside the boat at its distance and bearing, the water under the pointer,
// the placement kept in front of the camera, the click that picks it up and puts it down, and
// world points projected to the screen.
#include "game/world/marker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/shape.h"
#include "toolbox/tbevent.h"

namespace {

// Single-precision pi shared by Radians and BearingFrom, so degrees go to radians and back with
// the same constant.
constexpr float kMarkerPi = 3.14159265f;

// Converts degrees to radians; Radians(60) is about 1.0472, the angle used below for a bearing of
// 15 on a boat heading of 45.
float Radians(float degrees) { return degrees * kMarkerPi / 180.0f; }

class MarkerApplication : public Application {
 public:
  // An 800 by 600 screen whose centre is (400, 300), the same size the MarkerView values in the
  // direct projection tests use.
  void GetScreenSize(int size[2]) override { size[0] = 800, size[1] = 600; }
  bool IsFullscreen() override { return false; }
};

// A bare scene: the marker reads its camera, and its field of view is 45 degrees.
class MarkerScene : public Scene {};

// A lake with its water at 1.5, no terrain, a boat, an idle angler and a scene whose camera (no
// engine) stands at (0, 3, 0) looking along +z, 30 degrees down, in the tracking fishing view.
class MarkerTest : public ::testing::Test {
 protected:
  // Requires that no scene is left from an earlier test. TheApplication, the current event block
  // and the button latch are saved here and put back in TearDown. The latch is cleared so that a
  // leftover click cannot pick the marker up on the first Update.
  void SetUp() override {
    ASSERT_EQ(CurrentScene, nullptr);
    savedApplication_ = TheApplication;
    TheApplication = &app;
    savedEvents_ = TBEvents.current;
    savedLatch_ = TBEvents.buttonLatch;
    TBEvents.buttonLatch = 0;
    // Water at 1.5 and no terrain, so every placed marker is expected at y 1.5.
    lake.waterLevel = 1.5f;
    TheLake = &lake;
    scene = std::make_unique<MarkerScene>();
    scene->camera = &camera;
    camera.position = {0.0f, 3.0f, 0.0f};
    camera.rotation = {30.0f, 0.0f, 0.0f};
    // The fishing-start mode with tracking on is the one view in which Update shows the marker and
    // takes clicks; the last test checks the other combinations.
    camera.mode = CAMERA_FISHING_START;
    camera.tracking = true;
    ThePlayer.boat = &boat;
    ThePlayer.fisherman = &angler;
    // The pointer starts at the centre of the 800 by 600 screen.
    PointerAt(400, 300);
  }
  // Drops the player's and the scene's pointers to fixture members before the scene is destroyed,
  // then restores the globals saved in SetUp.
  void TearDown() override {
    ThePlayer.boat = nullptr;
    ThePlayer.fisherman = nullptr;
    scene->camera = nullptr;
    scene.reset();
    TheLake = nullptr;
    TBEvents.current = savedEvents_;
    TBEvents.buttonLatch = savedLatch_;
    TheApplication = savedApplication_;
  }
  // Moves the pointer in the current event block; the tests change it between Updates to steer a
  // held marker.
  static void PointerAt(int x, int y) {
    TBEvents.current.pointerX = x;
    TBEvents.current.pointerY = y;
    TBEvents.current.pointerBuffer = nullptr;
  }
  // The marker's horizontal distance and bearing (degrees) from a point.
  static float DistanceFrom(const Point3F& p, const Point3F& from) { return std::hypot(p.x - from.x, p.z - from.z); }
  // atan2 of (dx, dz), so bearing 0 points along +z and 90 along +x; a point at dx 1, dz 0 gives
  // 90. Together with DistanceFrom it ignores height.
  static float BearingFrom(const Point3F& p, const Point3F& from) {
    return std::atan2(p.x - from.x, p.z - from.z) * 180.0f / kMarkerPi;
  }

  MarkerApplication app;
  Lake lake;
  std::unique_ptr<MarkerScene> scene;
  Camera camera{0, 0, 0, false};
  Boat boat;
  Fisherman angler;

 private:
  // The global state SetUp replaced, kept so that TearDown can restore it.
  Application* savedApplication_ = nullptr;
  TBEventBlock savedEvents_{};
  uint32_t savedLatch_ = 0;
};

// A new marker sits 30 units from the boat at 15 degrees off its heading. With a heading of 45
// that is an absolute bearing of 60, so x is 10 + 30·sin 60 ≈ 35.98 and z is 20 + 30·cos 60 = 35.
TEST_F(MarkerTest, ANewMarkerFloatsBesideTheBoatAtThirtyAndFifteenDegrees) {
  boat.position = {10.0f, 0.0f, 20.0f};
  boat.rotation = {0.0f, 45.0f, 0.0f};
  const Marker marker;
  EXPECT_EQ(marker.boatDistance, 30.0f);
  EXPECT_EQ(marker.boatBearing, 15.0f);
  EXPECT_EQ(marker.flags & 0x40200u, 0x40200u) << "above the surface and the band";
  ASSERT_NE(marker.shape, nullptr);
  EXPECT_FLOAT_EQ(marker.shape->scale.x, 2.4390244f);
  // The scale is set on the node and flagged as pending, so that the scene applies it.
  EXPECT_NE(marker.shape->pending & NODE_SCALE_PENDING, 0u);
  EXPECT_NEAR(marker.position.x, 10.0f + 30.0f * std::sin(Radians(60.0f)), 1e-4);
  EXPECT_NEAR(marker.position.z, 20.0f + 30.0f * std::cos(Radians(60.0f)), 1e-4);
  EXPECT_EQ(marker.position.y, 1.5f) << "on the water";
  EXPECT_EQ(marker.shape->position.x, marker.position.x) << "the node follows";
}

// A pitch above zero looks down. A level or upward ray from height 3 never meets water at 1.5, and
// each such case must still give a finite point at water level, far out and at the camera's
// heading.
TEST_F(MarkerTest, APointerRayThatDoesNotFallTowardTheWaterLandsFarOutAlongIt) {
  const struct {
    const char* name;
    float pitch, heading;
    int pointerY;
  } cases[] = {{"level, centre", 0.0f, 0.0f, 300},
               {"level, heading 90", 0.0f, 90.0f, 300},
               {"looking up", -20.0f, 0.0f, 300},
               {"pointer at the top, level", 0.0f, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MarkerView view{{0.0f, 3.0f, 0.0f}, {c.pitch, c.heading, 0.0f}, 0.41421356f, 0.31066017f, 800, 600};
    // WaterUnder takes the view, the pointer's x and y and the water height; it needs no marker
    // object.
    const Point3F p = Marker::WaterUnder(view, 400, c.pointerY, 1.5f);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.z;
    EXPECT_EQ(p.y, 1.5f);
    EXPECT_GT(std::hypot(p.x, p.z), 1e5f) << "far out";
    // For the case at heading 90 the far point must lie along +x.
    EXPECT_NEAR(BearingFrom(p, view.cameraPosition), c.heading, 0.01f) << "along the ray";
  }
}

// A round trip: the water point under each pointer, projected back, must land within one pixel of
// that pointer, even near the edges (20, 590) and (799, 250).
TEST_F(MarkerTest, TheWaterUnderThePointerProjectsBackToThePointer) {
  const MarkerView view{{5.0f, 12.0f, -3.0f}, {30.0f, 40.0f, 0.0f}, 0.41421356f, 0.31066017f, 800, 600};
  const struct {
    int x, y;
  } pointers[] = {{400, 300}, {100, 450}, {700, 350}, {20, 590}, {799, 250}};
  for (const auto& p : pointers) {
    const Point3F water = Marker::WaterUnder(view, p.x, p.y, 1.5f);
    int x = -1, y = -1;
    Marker::Project(view, water, x, y);
    EXPECT_NEAR(x, p.x, 1) << "pointer " << p.x << "," << p.y;
    EXPECT_NEAR(y, p.y, 1) << "pointer " << p.x << "," << p.y;
  }
  // The centre of a view 30 degrees down from 10.5 above the water lands 10.5 / tan 30 ahead.
  const Point3F ahead = Marker::WaterUnder(view, 400, 300, 1.5f);
  // The camera stands 12 - 1.5 = 10.5 above the water at a pitch of 30, so the centre ray meets
  // the water 10.5 / 0.57735 ≈ 18.19 ahead, along the heading of 40.
  EXPECT_NEAR(DistanceFrom(ahead, view.cameraPosition), 10.5f / std::tan(Radians(30.0f)), 1e-3);
  EXPECT_NEAR(BearingFrom(ahead, view.cameraPosition), 40.0f, 1e-3);
}

// Project clamps to x in [0, 800] and y in [0, 600]. With heading 0, screen x grows toward -x.
// Points beside or behind the camera, or at the camera itself, must still come out as the listed
// edge or centre, not as a wild value.
TEST_F(MarkerTest, ProjectToScreenClampsToTheScreen) {
  const MarkerView view{{0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.41421356f, 0.31066017f, 800, 600};
  const struct {
    const char* name;
    Point3F point;
    int x, y;
  } cases[] = {{"straight ahead", {0.0f, 3.0f, 50.0f}, 400, 300},
               {"far toward -x: the right edge", {-500.0f, 3.0f, 10.0f}, 800, 300},
               {"far toward +x: the left edge", {500.0f, 3.0f, 10.0f}, 0, 300},
               {"far above", {0.0f, 900.0f, 10.0f}, 400, 0},
               {"far below", {0.0f, -900.0f, 10.0f}, 400, 600},
               {"level with the camera, to the side", {5.0f, 3.0f, 0.0f}, 0, 300},
               {"at the camera", {0.0f, 3.0f, 0.0f}, 400, 300}};
  for (const auto& c : cases) {
    int x = -1, y = -1;
    Marker::Project(view, c.point, x, y);
    EXPECT_EQ(x, c.x) << c.name;
    EXPECT_EQ(y, c.y) << c.name;
  }
  // ProjectToScreen uses the fixture's scene camera, pitched down 30. A point 20 ahead and 20·tan
  // 30 ≈ 11.55 below the camera lies on the view axis, so it maps to the centre.
  Marker marker;
  int x = -1, y = -1;
  marker.ProjectToScreen({0.0f, 3.0f - std::tan(Radians(30.0f)) * 20.0f, 20.0f}, x, y);
  EXPECT_EQ(x, 400) << "the scene camera looks 30 degrees down: a point on its axis is the centre";
  EXPECT_EQ(y, 300);
}

// KeepInRange holds the distance from the camera to between 7 and 40. It holds the bearing to
// within ±21.5 of the camera's heading, inside the 22.5 half view angle. A point at -150 and 3
// units away comes back at -21.5 and 7 units. The point at the camera itself goes 7 ahead at
// bearing 0.
TEST_F(MarkerTest, APlacementIsKeptSevenToFortyUnitsAwayAndInsideTheView) {
  const struct {
    const char* name;
    float distance, bearing;        // from the camera, which looks along +z
    float keptDistance, keptBearing;
  } cases[] = {{"5 units ahead", 5.0f, 0.0f, 7.0f, 0.0f},
               {"60 units ahead", 60.0f, 0.0f, 40.0f, 0.0f},
               {"within reach", 20.0f, 10.0f, 20.0f, 10.0f},
               {"beside the view", 20.0f, 30.0f, 20.0f, 21.5f},
               {"behind, to the left, near", 3.0f, -150.0f, 7.0f, -21.5f},
               {"at the camera", 0.0f, 0.0f, 7.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Marker marker;
    // The camera is at the horizontal origin, so the distance and bearing in the table are taken
    // from the camera directly.
    marker.position = {std::sin(Radians(c.bearing)) * c.distance, 1.5f, std::cos(Radians(c.bearing)) * c.distance};
    marker.KeepInRange();
    EXPECT_NEAR(DistanceFrom(marker.position, camera.position), c.keptDistance, 1e-4);
    EXPECT_NEAR(BearingFrom(marker.position, camera.position), c.keptBearing, 1e-3);
    EXPECT_EQ(marker.position.y, 1.5f) << "no terrain: on the water";
    EXPECT_NEAR(marker.cameraDistance, c.distance, 1e-4) << "the distance before it was kept";
    EXPECT_EQ(marker.halfViewAngle, 22.5f);
  }
}

// The boat faces +x (heading 90), so (70, 1.5, 50) is 20 ahead at a relative bearing of 0. The
// camera is 25 behind the marker, inside the kept range, so KeepInRange leaves the point alone and
// only records its offset from the boat.
TEST_F(MarkerTest, PutDownAheadOfTheBoatItKeepsThatPlaceAsTheBoatMoves) {
  boat.position = {50.0f, 0.0f, 50.0f};
  boat.rotation = {0.0f, 90.0f, 0.0f};
  camera.position = {45.0f, 3.0f, 50.0f};
  camera.rotation = {30.0f, 90.0f, 0.0f};
  Marker marker;
  marker.position = {70.0f, 1.5f, 50.0f};  // 20 units straight ahead of the boat
  marker.KeepInRange();
  EXPECT_NEAR(marker.boatDistance, 20.0f, 1e-4);
  EXPECT_NEAR(marker.boatBearing, 0.0f, 1e-3);
  boat.position = {60.0f, 0.0f, 55.0f};
  boat.rotation.y = 180.0f;
  // FollowBoat rebuilds the position from boatDistance and boatBearing. After the turn to heading
  // 180 the boat faces -z, so 20 ahead of (60, 55) is (60, 35).
  marker.FollowBoat();
  EXPECT_NEAR(marker.position.x, 60.0f, 1e-3) << "20 ahead of the turned boat";
  EXPECT_NEAR(marker.position.z, 35.0f, 1e-3);
  // A marker on the boat keeps the bearing it had.
  marker.boatBearing = 33.0f;
  // The marker sits on the boat, where no bearing can be measured, so boatBearing must keep 33.
  // The camera, 10 behind and facing +z, keeps the point in range without moving it.
  marker.position = {60.0f, 1.5f, 55.0f};
  camera.position = {60.0f, 3.0f, 45.0f};
  camera.rotation.y = 0.0f;
  marker.KeepInRange();
  EXPECT_NEAR(marker.boatDistance, 0.0f, 1e-4);
  EXPECT_EQ(marker.boatBearing, 33.0f);
}

// The boat is at z -4 with heading 0. Until it is clicked, the marker stays 30 from the boat.
TEST_F(MarkerTest, AClickInTheTrackingFishingViewPicksTheMarkerUpAndTheNextPutsItDown) {
  boat.position = {0.0f, 0.0f, -4.0f};
  Marker marker;
  marker.Update(0.02f);
  EXPECT_TRUE(marker.shown);
  EXPECT_FALSE(marker.placing);
  EXPECT_NEAR(DistanceFrom(marker.position, boat.position), 30.0f, 1e-4) << "not held: beside the boat";

  // The extra low bit set with the click shows that the whole latch word is cleared, not just the
  // click bit.
  TBEvents.buttonLatch = TBLATCH_CLICK | 1;
  marker.Update(0.02f);
  EXPECT_TRUE(marker.placing);
  EXPECT_EQ(TBEvents.buttonLatch, 0u) << "the whole latch is taken";
  // The centre of the view falls on the water 1.5 / tan 30 ahead: pushed out to 7.
  EXPECT_NEAR(DistanceFrom(marker.position, camera.position), 7.0f, 1e-4);
  // The picked-up marker is pushed out to (0, 1.5, 7). That point is 7 - (-4) = 11 straight ahead
  // of the boat.
  EXPECT_NEAR(marker.boatDistance, 11.0f, 1e-4);
  EXPECT_NEAR(marker.boatBearing, 0.0f, 1e-3);

  // A pointer right of and below the centre must move the held marker toward -x.
  PointerAt(500, 400);
  marker.Update(0.02f);
  EXPECT_LT(BearingFrom(marker.position, camera.position), -1.0f) << "held, it follows the pointer (right of the centre lies toward -x)";
  const Point3F down = marker.position;

  // A second click puts the marker down. From then on it keeps its offset from the boat, so moving
  // the boat 10 along x moves the marker the same 10.
  TBEvents.buttonLatch = TBLATCH_CLICK;
  marker.Update(0.02f);
  EXPECT_FALSE(marker.placing);
  boat.position.x += 10.0f;
  marker.Update(0.02f);
  EXPECT_NEAR(marker.position.x, down.x + 10.0f, 1e-3) << "put down, it moves with the boat";
  EXPECT_NEAR(marker.position.z, down.z, 1e-3);
}

// Each case starts with a held marker and a pending click. Only the idle angler in the tracking
// fishing-start view shows the marker and takes the click. Every other state hides it and drops it
// while leaving the click in the latch.
TEST_F(MarkerTest, OutsideTheTrackingFishingViewTheMarkerIsHiddenAndLetGo) {
  const struct {
    const char* name;
    int32_t action;
    int32_t mode;
    bool tracking;
    bool shown;
  } cases[] = {{"the fishing view", FISHERMAN_IDLE, CAMERA_FISHING_START, true, true},
               {"not tracking", FISHERMAN_IDLE, CAMERA_FISHING_START, false, false},
               {"casting", FISHERMAN_CAST_FLYING, CAMERA_FISHING_START, true, false},
               {"the driving view", FISHERMAN_AT_WHEEL, CAMERA_DRIVING, true, false},
               {"the lure view", FISHERMAN_IDLE, CAMERA_LURE, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Marker marker;
    marker.placing = true;
    angler.action = c.action;
    camera.mode = c.mode;
    camera.tracking = c.tracking;
    TBEvents.buttonLatch = TBLATCH_CLICK;
    marker.Update(0.02f);
    EXPECT_EQ(marker.shown, c.shown);
    EXPECT_EQ(marker.placing, false) << (c.shown ? "the click put it down" : "let go");
    EXPECT_EQ(TBEvents.buttonLatch, c.shown ? 0u : static_cast<uint32_t>(TBLATCH_CLICK)) << "only the view takes the click";
  }
  // At the wheel in the driving view it still follows the boat.
  Marker marker;
  // The angler and camera settings left by the last table case carry over; only the action and the
  // mode are changed here, and tracking is still on.
  angler.action = FISHERMAN_AT_WHEEL;
  camera.mode = CAMERA_DRIVING;
  boat.position = {100.0f, 0.0f, 100.0f};
  marker.Update(0.02f);
  // Hidden, the marker is still 30 from the boat after the boat jumps to (100, 0, 100).
  EXPECT_NEAR(DistanceFrom(marker.position, boat.position), 30.0f, 1e-4);
}

}  // namespace
