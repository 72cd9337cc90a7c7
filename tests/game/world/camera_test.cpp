// The scene camera's controller (fishing, driving, fight and lure views) over the angler's
// stand-ins, and the engine camera's rasters.
#include "game/world/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/overlay_fixture.h"
#include "game/world/terrain_fixture.h"
#include "game/world/player.h"
#include "platform/d3d8.h"
#include "platform/window.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// Used only by MarkerAt, to turn degrees into radians.
constexpr float kPi = 3.14159265f;

// Each test gets an empty LakeScene, with the fixture's own lake, boat, marker, angler, pole and
// lure wired into the globals TheLake and ThePlayer, so the camera reads these members and nothing
// left over from an earlier test.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails at once if a scene from elsewhere is still current, before a second one is made.
    ASSERT_EQ(CurrentScene, nullptr);
    scene = std::make_unique<LakeScene>(LAKESCENE_EMPTY);
    TheLake = &lake;
    ThePlayer.boat = &boat;
    ThePlayer.marker = &marker;
    ThePlayer.fisherman = &angler;
    ThePlayer.pole = &pole;
    ThePlayer.lure = &lure;
  }
  // ThePlayer and TheLake are globals that outlive the fixture, so their pointers are cleared
  // here, before the members they point at are destroyed; otherwise the next test would start with
  // pointers to freed objects.
  void TearDown() override {
    ThePlayer.boat = nullptr;
    ThePlayer.marker = nullptr;
    ThePlayer.fisherman = nullptr;
    ThePlayer.pole = nullptr;
    ThePlayer.lure = nullptr;
    TheLake = nullptr;
    scene.reset();
  }
  // A flat ground at `height` under the scene, wide around the origin; false when it did not open.
  bool FlatGround(float height) {
    // Every call writes the same file name, so a loop of cases replaces one terrain file with the
    // next.
    const std::string path = ::testing::TempDir() + "camera_ground.trn";
    if (!SaveFlatTerrain(path, height, 4, 64)) return false;
    // Drops whatever terrain the scene held, which lets a test call this once per case.
    delete scene->terrain;
    scene->terrain = LakeTerrain::Open(path.c_str(), false);
    std::remove(path.c_str());  // the terrain keeps it open
    // A failed open returns false, which the callers' ASSERT_TRUE turns into a stopped test.
    if (scene->terrain == nullptr) return false;
    scene->terrain->SetCacheCapacity(16);
    return true;
  }
  // The marker `distance` away from the boat's centre at `degrees` of world heading.
  void MarkerAt(float degrees, float distance = 30.0f) {
    // Heading 0 points along +z and 90 along +x: MarkerAt(90) with the default 30 puts the marker
    // at boat x + 30, boat z, height 0.
    const float r = degrees * kPi / 180.0f;
    marker.position = {boat.position.x + std::sin(r) * distance, 0.0f, boat.position.z + std::cos(r) * distance};
  }

  std::unique_ptr<LakeScene> scene;
  Lake lake;
  Boat boat;
  Marker marker;
  Fisherman angler;
  Pole pole;
  Lure lure;
  Fish fish;
  Camera camera{0, 0, 0, false};  // no engine: the controller alone
};

// The cases bracket the preset bounds: 40 still gives preset 1 and 40.5 gives 2, while 33 gives 0
// and 33.75 gives 1. So the bounds lie in (40, 40.5] and (33, 33.75].
TEST_F(CameraTest, TheFieldOfViewSelectsThePresetOfTheViews) {
  const struct {
    float fieldOfView;
    int preset;
    float distance, pitch;  // the fishing view's
  } cases[] = {{45.0f, 2, 3.7f, 10.0f}, {33.75f, 1, 5.0f, 8.0f}, {22.5f, 0, 7.5f, 6.0f},
               {40.0f, 1, 5.0f, 8.0f}, {40.5f, 2, 3.7f, 10.0f}, {33.0f, 0, 7.5f, 6.0f}};
  // With the marker straight ahead on +z, the expected view stands on -z at the preset's distance
  // and at 1 + 2.5 = 3.5 high.
  lake.waterLevel = 1.0f;
  MarkerAt(0.0f);
  for (const auto& c : cases) {
    EXPECT_EQ(Camera::Preset(c.fieldOfView), c.preset) << c.fieldOfView;
    scene->fieldOfViewAbove = c.fieldOfView;
    // With tracking cleared, the expectations below hold after a single 0.1 second step, with no
    // turn rate in play.
    camera.tracking = false;
    camera.Update(0.1f);
    EXPECT_NEAR(camera.position.z, -c.distance, 1e-5) << c.fieldOfView;
    EXPECT_NEAR(camera.position.y, 3.5f, 1e-5) << "water level and 2.5";
    EXPECT_FLOAT_EQ(camera.rotation.x, c.pitch) << c.fieldOfView;
  }
}

// The marker is at 90 and the view at 0. The first update only settles mode and previousMode; each
// of the next two half-second steps turns 22.5 degrees (the 45 degrees a second limit) toward the
// 90 the marker asks for.
TEST_F(CameraTest, ModeSixBecomesTheFishingViewWhichThenTurnsAtMost45DegreesASecond) {
  MarkerAt(90.0f);
  camera.tracking = true;
  camera.mode = CAMERA_BACK_TO_FISHING;
  camera.previousMode = CAMERA_FISHING;
  camera.Update(1.0f);
  EXPECT_EQ(camera.mode, CAMERA_FISHING);
  EXPECT_EQ(camera.previousMode, CAMERA_FISHING);
  EXPECT_FLOAT_EQ(camera.rotation.y, 0.0f) << "the change of mode runs no view";
  camera.Update(0.5f);
  EXPECT_NEAR(camera.rotation.y, 22.5f, 1e-4) << "half a second at 45 degrees a second, no snap";
  camera.Update(0.5f);
  EXPECT_NEAR(camera.rotation.y, 45.0f, 1e-4);
}

// The boat heads 30, so a marker at 210 lies straight behind it and 209 and 211 just to either
// side. Each must leave the view 75 from the boat's heading, on either side, with headingOffset
// holding the same 75. The marker at 60 is 30 from the heading, inside the reach.
TEST_F(CameraTest, TheFishingViewLooksAtMost75DegreesAwayFromTheBoatsHeading) {
  boat.rotation.y = 30.0f;
  for (const float behind : {210.0f, 209.0f, 211.0f}) {
    MarkerAt(behind);
    camera.tracking = false;
    camera.Update(0.1f);
    EXPECT_NEAR(std::fabs(camera.rotation.y - 30.0f), 75.0f, 1e-4) << "marker at " << behind;
    EXPECT_NEAR(std::fabs(camera.headingOffset), 75.0f, 1e-4);
  }
  MarkerAt(60.0f);
  camera.tracking = false;
  camera.Update(0.1f);
  EXPECT_NEAR(camera.rotation.y, 60.0f, 1e-4) << "within reach it looks straight at the marker";
}

// While placing, the band's edge is at 22.5: a marker at 40 moves the view to 40 - 22.5 = 17.5.
// With throttle but no steering the band is 7, so a marker at 20 stops at 13, and at 60 the 53
// target is cut to 22.5 by half a second at 45 a second. With steering the view aims 7 past the
// marker (20 gives 27), and with no difference the lead falls opposite the steering's sign.
TEST_F(CameraTest, TheDeadBandFollowsThePlacingTheThrottleAndTheSteering) {
  const struct {
    const char* what;
    bool placing;
    float throttle, steering;
    float marker;   // degrees, the boat heading 0
    float seconds;
    float heading;  // where the view ends
  } cases[] = {
      {"placing: half the field of view", true, 1.0f, 10.0f, 20.0f, 1.0f, 0.0f},
      {"placing, beyond the band", true, 1.0f, 10.0f, 40.0f, 1.0f, 17.5f},
      {"throttle and steering 0: half the field of view", false, 0.0f, 0.0f, 20.0f, 1.0f, 0.0f},
      {"steering 0: 7 degrees", false, 1.0f, 0.0f, 20.0f, 1.0f, 13.0f},
      {"steering 0: 7 degrees, at most 45 a second", false, 1.0f, 0.0f, 60.0f, 0.5f, 22.5f},
      {"steering: no band and a 7 degree lead", false, 1.0f, 10.0f, 20.0f, 1.0f, 27.0f},
      {"steering left: the lead to the left", false, 1.0f, -10.0f, -20.0f, 1.0f, -27.0f},
      {"steering left, no difference: the lead to the right", false, 1.0f, -10.0f, 0.0f, 1.0f, 7.0f},
      {"steering right, no difference: the lead to the left", false, 1.0f, 10.0f, 0.0f, 1.0f, -7.0f},
  };
  for (const auto& c : cases) {
    marker.placing = c.placing;
    boat.throttle = c.throttle;
    boat.steeringAngle = c.steering;
    MarkerAt(c.marker);
    // Every case starts from heading 0 with both mode fields on fishing, so no change of mode runs
    // and only the band and the lead decide the end heading.
    camera.rotation.y = 0.0f;
    camera.tracking = true;
    camera.mode = camera.previousMode = CAMERA_FISHING;
    camera.Update(c.seconds);
    EXPECT_NEAR(camera.rotation.y, c.heading, 1e-4) << c.what;
  }
}

// Coming from the driving view, the fishing view is put back at the boat's heading plus the kept
// headingOffset, 100 + 12 = 112, rather than at the marker's 50.
TEST_F(CameraTest, ANewModeKeepsTheFishingViewsPlaceRelativeToTheBoat) {
  MarkerAt(50.0f);
  camera.tracking = true;
  camera.headingOffset = 12.0f;
  boat.rotation.y = 100.0f;
  camera.mode = CAMERA_FISHING;
  camera.previousMode = CAMERA_DRIVING;
  camera.Update(0.1f);
  EXPECT_NEAR(camera.rotation.y, 112.0f, 1e-4);
}

// The expected eye is the boat matrix's origin (10, 0.5, 20) moved -0.6 on x and +1.5 on y. Pitch
// and heading are each 3 above the boat's (1 to 4, 30 to 33), and the roll is the boat's.
TEST_F(CameraTest, TheDrivingViewStandsAtThePresetsEyeInTheBoat) {
  boat.matrix[3][0] = 10.0f;
  boat.matrix[3][1] = 0.5f;
  boat.matrix[3][2] = 20.0f;
  boat.rotation = {1.0f, 30.0f, 2.0f};
  camera.mode = CAMERA_DRIVING;
  camera.Update(0.1f);
  EXPECT_NEAR(camera.position.x, 9.4f, 1e-5);
  EXPECT_NEAR(camera.position.y, 2.0f, 1e-5);
  EXPECT_NEAR(camera.position.z, 20.0f, 1e-5);
  EXPECT_FLOAT_EQ(camera.rotation.x, 4.0f);
  EXPECT_FLOAT_EQ(camera.rotation.y, 33.0f);
  EXPECT_FLOAT_EQ(camera.rotation.z, 2.0f);
}

TEST_F(CameraTest, TheFightViewKeepsAboveOrBelowTheSurfaceAndAFootAboveTheGround) {
  // A hooked fish, line out and a following lure keep the view in the fight mode in every case.
  pole.hookedFish = &fish;
  pole.lineOut = 10.0f;
  lure.lureOut = 1;
  lure.cameraFollow = 1;
  // Each case starts the view at the fish's own height, so only the surface and ground rules move
  // it. The fish 0.06 deep lands above or below depending on wasAboveWater. Over ground at -0.2,
  // the ground rule lifts the view into a narrow band above the water even though the fish is 3
  // deep.
  const struct {
    const char* what;
    float fish;       // the fish's height, the water at 0
    bool wasAbove;    // the camera was above the water at the last update
    float ground;
    float lowest, highest;
  } cases[] = {
      {"at the surface", 0.0f, true, -100.0f, 0.5f, 1e9f},
      {"just under, seen from above", -0.06f, true, -100.0f, 0.5f, 1e9f},
      {"just under, seen from below", -0.06f, false, -100.0f, -1e9f, -0.05f},
      {"deep", -3.0f, true, -100.0f, -1e9f, -0.05f},
      {"deep over shallow ground", -3.0f, false, -0.2f, 0.10487806f - 1e-6f, 0.10487806f + 1e-6f},
  };
  for (const auto& c : cases) {
    // Replaces the terrain for each case; a failed open stops the test instead of running over the
    // previous ground.
    ASSERT_TRUE(FlatGround(c.ground)) << c.what;
    fish.position = {0.0f, c.fish, 10.0f};
    camera.mode = CAMERA_FIGHT;
    camera.position = {0.0f, c.fish, 0.0f};
    camera.wasAboveWater = c.wasAbove;
    camera.Update(0.1f);
    EXPECT_EQ(camera.mode, CAMERA_FIGHT) << c.what;
    EXPECT_TRUE(camera.lureOut) << c.what;
    EXPECT_GE(camera.position.y, c.lowest) << c.what;
    EXPECT_LE(camera.position.y, c.highest) << c.what;
  }
}

// A fish brought to the boat is watched from beyond it, never from inside the angler: the view
// keeps 1.5 from the angler along the line, looking at the fish.
TEST_F(CameraTest, TheFightViewKeepsClearOfTheAnglerAsTheFishComesToTheBoat) {
  ASSERT_TRUE(FlatGround(-100.0f));
  pole.hookedFish = &fish;
  pole.lineOut = 10.0f;
  lure.lureOut = 1;
  lure.cameraFollow = 1;
  angler.position = {0.0f, 0.3f, 0.5f};  // a little ahead of the boat's centre
  const struct {
    float fishZ;      // the fish straight ahead of the boat, at the surface
    float cameraZ;    // where the view settles
  } cases[] = {
      {12.0f, 10.0f},        // far out: 2 behind the fish, as ever
      {4.5f, 2.5f},          // 2 behind it is still 2 from the angler
      {3.0f, 2.0f},          // 2 behind it would be 0.5 from the angler
      {2.0f, 2.0f},          // by the boat: the view over the fish, looking down
      {0.9f, 2.0f},          // hanging at the rod: from beyond it, looking back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fishZ);
    fish.position = {0.0f, 0.0f, c.fishZ};
    camera.mode = CAMERA_FIGHT;
    // Each case starts 20 out with a follow distance of 2 and runs 100 steps of 0.1 second, ten
    // seconds, so the view can settle before its place is checked.
    camera.followDistance = 2.0f;
    camera.position = {0.0f, 1.0f, 20.0f};
    for (int i = 0; i < 100; ++i) camera.Update(0.1f);
    EXPECT_NEAR(camera.position.z, c.cameraZ, 1e-3f);
    // The settled view keeps at least 1.5 from the angler at z 0.5, which is why fish at 3.0 and
    // nearer all settle at z 2.0.
    EXPECT_GE(std::fabs(camera.position.z - angler.position.z), 1.5f - 1e-3f);
    // Looking at the fish: toward -z from beyond it, toward +z from behind it.
    const float heading = camera.rotation.y;
    // When the view settles at the fish's own z, as for the fish at 2.0, neither heading is
    // checked.
    if (c.cameraZ > c.fishZ) {
      EXPECT_NEAR(std::fabs(heading), 180.0f, 1e-3f);
    } else if (c.cameraZ < c.fishZ) {
      EXPECT_NEAR(heading, 0.0f, 1e-3f);
    }
  }
}

// A line of 0.019 must bring the lure home and 0.02 must not, so the cut is strictly below 0.02.
// Bringing it home clears both camera.lureOut and lure.cameraFollow.
TEST_F(CameraTest, ALinePaidOutBelowTwoCentimetresBringsTheLureHome) {
  pole.hookedFish = &fish;
  fish.position = {0.0f, -1.0f, 8.0f};
  for (const auto& [paidOut, home] : {std::pair{0.019f, true}, std::pair{0.02f, false}, std::pair{5.0f, false}}) {
    pole.lineOut = paidOut;
    // The lure state is set again on each pass because a home case clears cameraFollow.
    lure.lureOut = 1;
    lure.cameraFollow = 1;
    camera.mode = CAMERA_FIGHT;
    camera.Update(0.1f);
    EXPECT_EQ(camera.lureOut, !home) << paidOut;
    EXPECT_EQ(lure.cameraFollow, home ? 0u : 1u) << paidOut;
  }
}

TEST_F(CameraTest, WithoutAHookedFishTheFightViewHandsOverToTheLureViewWhichEndsByItself) {
  pole.lineOut = 10.0f;  // out: the lure view keeps it out
  lure.lureOut = 1;
  lure.cameraFollow = 1;
  lure.position = {0.0f, 0.0f, 20.0f};
  camera.mode = CAMERA_FIGHT;
  camera.Update(0.1f);
  EXPECT_EQ(camera.mode, CAMERA_LURE);
  EXPECT_GE(camera.position.y, 0.5f) << "above the water behind the lure";
  lure.lureOut = 0;
  int updates = 0;
  // Counts updates until the lure view gives up. The cap of 100 only stops an endless loop; the
  // expected 10 steps of 0.1 make the one second.
  while (camera.mode == CAMERA_LURE && updates < 100) {
    camera.Update(0.1f);
    ++updates;
  }
  EXPECT_EQ(camera.mode, CAMERA_FISHING);
  EXPECT_EQ(updates, 10) << "a second after the lure came home";
  // With a hooked fish and the lure out again, the lure view must go straight back to the fight.
  pole.hookedFish = &fish;
  lure.lureOut = 1;
  camera.mode = CAMERA_LURE;
  camera.Update(0.1f);
  EXPECT_EQ(camera.mode, CAMERA_FIGHT) << "a hooked fish takes the view to the fight";
}

// The cases mirror the fight view's, with the lure in place of the fish. A flying cast keeps the
// view 0.5 or more above the water, even for a lure 2 deep that was last seen from below.
TEST_F(CameraTest, TheLureViewWatchesADivedLureFromUnderTheSurfaceAndAFlyingOrFloatingOneFromAbove) {
  pole.lineOut = 10.0f;
  lure.lureOut = 1;
  lure.cameraFollow = 1;
  const struct {
    const char* what;
    float lure;       // the lure's height, the water at 0
    bool flying;      // the cast is in the air
    bool wasAbove;    // the camera was above the water at the last update
    float ground;
    float lowest, highest;
  } cases[] = {
      {"floating", 0.0f, false, true, -100.0f, 0.5f, 1e9f},
      {"just under, seen from above", -0.06f, false, true, -100.0f, 0.5f, 1e9f},
      {"just under, seen from below", -0.06f, false, false, -100.0f, -1e9f, -0.05f},
      {"dived", -2.0f, false, true, -100.0f, -1e9f, -0.05f},
      {"dived over shallow ground", -2.0f, false, false, -0.3f, 0.00487806f - 1e-6f, 0.00487806f + 1e-6f},
      {"flying low", -2.0f, true, false, -100.0f, 0.5f, 1e9f},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(FlatGround(c.ground)) << c.what;
    // Both the angler's action and the lure's flight state are set, each to its flying or resting
    // value.
    angler.action = c.flying ? FISHERMAN_CAST_FLYING : FISHERMAN_LURE_OUT;
    lure.flightState = c.flying ? LURE_FLIGHT_FLYING : LURE_FLIGHT_NONE;
    lure.position = {0.0f, c.lure, 10.0f};
    camera.mode = CAMERA_LURE;
    // The view starts 3 short of the lure on z, at the lure's height.
    camera.position = {0.0f, c.lure, 7.0f};
    camera.wasAboveWater = c.wasAbove;
    camera.Update(0.1f);
    EXPECT_EQ(camera.mode, CAMERA_LURE) << c.what;
    EXPECT_GE(camera.position.y, c.lowest) << c.what;
    EXPECT_LE(camera.position.y, c.highest) << c.what;
  }
}

// With no boat, the update leaves the position as it was and clears tracking; TearDown still
// clears the boat pointer afterwards.
TEST_F(CameraTest, WithoutABoatTheFishingViewStaysWhereItIs) {
  ThePlayer.boat = nullptr;
  camera.position = {1.0f, 2.0f, 3.0f};
  camera.Update(0.1f);
  EXPECT_FLOAT_EQ(camera.position.x, 1.0f);
  EXPECT_FALSE(camera.tracking);
}

// ---- the engine camera ---------------------------------------------------------------------------

class FacetCameraTest : public EngineTest {};

// The view window's longer side is 1 and the other side follows the aspect: 640 x 480 gives (1,
// 0.75) and 200 x 400 gives (0.5, 1). At 90 degrees, x becomes 1 and y keeps y / x, so 200 x 400
// goes to (1, 2).
TEST_F(FacetCameraTest, WindowedRastersTakeTheAskedSizeAndTheViewWindowItsAspect) {
  ASSERT_TRUE(StartEngine());
  const struct {
    int width, height;
    float viewX, viewY;
  } cases[] = {{640, 480, 1.0f, 0.75f}, {200, 400, 0.5f, 1.0f}, {300, 300, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    // Owner 7 is only checked to come back unchanged; the final true asks for a depth buffer as
    // wide as the raster.
    Camera made(7, c.width, c.height, true);
    ASSERT_NE(made.camera, nullptr);
    EXPECT_EQ(made.owner, 7);
    EXPECT_EQ(made.Width(), c.width);
    EXPECT_EQ(made.Height(), c.height);
    ASSERT_NE(made.depthBuffer, nullptr);
    EXPECT_EQ(made.depthBuffer->width, c.width);
    EXPECT_FLOAT_EQ(made.camera->viewWindow.x, c.viewX);
    EXPECT_FLOAT_EQ(made.camera->viewWindow.y, c.viewY);
    made.SetFieldOfView(90.0f);
    EXPECT_NEAR(made.camera->viewWindow.x, 1.0f, 1e-6);
    EXPECT_NEAR(made.camera->viewWindow.y, c.viewY / c.viewX, 1e-6) << "the aspect is kept";
  }
  // With false, no depth buffer is made.
  Camera plain(0, 64, 32, false);
  EXPECT_EQ(plain.depthBuffer, nullptr);
}

TEST_F(FacetCameraTest, FullScreenRastersTakeTheVideoModesSize) {
  // The only video mode offered is 800 x 600, so the full-screen camera takes that size whatever
  // it asks for, while its view window keeps the 0.75 aspect of the asked 320 x 240.
  D3D8Adapter adapter = D3D8DefaultAdapter();
  adapter.modes = {D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8}};
  D3D8SetAdapters({adapter});
  ASSERT_TRUE(StartEngine(true));
  Camera made(0, 320, 240, true);
  EXPECT_EQ(made.Width(), 800);
  EXPECT_EQ(made.Height(), 600);
  EXPECT_EQ(made.depthBuffer->height, 600);
  EXPECT_FLOAT_EQ(made.camera->viewWindow.y, 0.75f) << "the aspect of the asked size";
}

TEST_F(FacetCameraTest, AMinimisedWindowIsRestoredBeforeTheCameraIsMade) {
  ASSERT_TRUE(StartEngine());
  HWND handle = window->handle;
  // The window is shown first so that minimising it takes effect and IsIconic can confirm it
  // before the camera is made.
  ShowWindow(handle, SW_SHOWNORMAL);
  ShowWindow(handle, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(handle));
  Camera made(0, 800, 600, true);
  EXPECT_FALSE(IsIconic(handle));
  EXPECT_EQ(made.Width(), 800);
}

TEST_F(FacetCameraTest, WithoutAnEngineNothingIsMadeAndTheFailureIsReported) {
  // Discards earlier reports, so the check below sees only what the failed construction reported.
  TakeReports();
  Camera none(0, 800, 600, true);
  EXPECT_EQ(none.camera, nullptr);
  EXPECT_EQ(none.frameBuffer, nullptr);
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"Failed to create camera!"});
  // A camera without engine objects still takes these calls, and BeginUpdate returns false.
  none.SetFieldOfView(45.0f);
  none.CollectSectors(10.0f);
  EXPECT_FALSE(none.BeginUpdate());
}

TEST_F(FacetCameraTest, CollectedSectorsAreThoseInViewWithinTheDistance) {
  ASSERT_TRUE(StartEngine());
  // The camera is moved to z -50 and written before the update that collects sectors.
  scene->camera->position = {0.0f, 0.0f, -50.0f};
  scene->camera->WriteFrame();
  ASSERT_TRUE(scene->camera->BeginUpdate());
  // A distance of 0 counts every sector in view, 5 counts none, and 100 counts the one sector
  // again.
  scene->camera->CollectSectors(0.0f);
  const int inView = scene->camera->sectors.count;
  scene->camera->CollectSectors(5.0f);
  const int near = scene->camera->sectors.count;
  scene->camera->CollectSectors(100.0f);
  const int far = scene->camera->sectors.count;
  scene->camera->EndUpdate();
  EXPECT_EQ(inView, 1) << "the small world is one sector";
  EXPECT_EQ(near, 0) << "its corners lie 40 and more away";
  EXPECT_EQ(far, 1);
  // Called after EndUpdate, the count must stay at the 1 left by the last collection.
  scene->camera->CollectSectors(0.0f);
  EXPECT_EQ(scene->camera->sectors.count, 1) << "outside an update nothing is collected";
}

}  // namespace
