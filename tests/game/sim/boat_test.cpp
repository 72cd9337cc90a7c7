// The boat on a lake made by the lake builder: the motors' top speeds and drag, the throttle steps,
// steering, pitch and roll, the motor switch, the shore, the lake's edge and objects with their
// bounce and spin, the stuck rule, the motor sounds on a recorder device and the test clock, and
// boats that start where there is no water.
#include "game/sim/boat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/plugin/rphanim.h"
#include "game/sim/fisherman.h"
#include "game/world/camera.h"
#include "game/world/gamepad.h"
#include "game/world/lake.h"
#include "game/world/lakescene_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/soundelement.h"
#include "platform/clock.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbtimer.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Place stands every boat at this height, and Wall sets its walls 1 below it so they cross the
// surface.
constexpr float kBoatWater = 12.0f;  // the builder's water level
// Fifty frames a second; RunInPlace moves the test clock on by 20 ms for each of them.
constexpr float kBoatDt = 0.02f;

// A wall 12 wide and 4 tall standing in the plane z = 0 of its model.
Clump* BoatTestWall() { return ModelwriterPanel(8, 12.0f, 4.0f, 0.0f, RGBA{90, 90, 90, 255}); }

// Each test builds its lake through MakeLake or MakeFlatShore; SetUp swaps in the test clock and a
// sound singleton with a recorder device, and TearDown puts back the real clock and the saved
// singleton.
class BoatTest : public LakeSceneTest {
 protected:
  void SetUp() override {
    LakeSceneTest::SetUp();
    // From here the platform's test clock stands in for the real one until TearDown calls
    // PlatformUseRealClock.
    PlatformSetTestClock(50000);
    TBClockRestart();
    Tick(0);
    Tick(100);  // the first reading of the Toolbox clock is 0, which a timer takes for unstarted
    // The sound singleton is swapped for the fixture's own so the boat's sounds land on the
    // recorder; TearDown restores the saved one.
    savedSound_ = TBSound::Instance;
    TBSound::Instance = &sound_;
    TBSoundRegisterRecorder();
    // The recorder made under id 3000 is found next; its played list is what Played and Count
    // read.
    ASSERT_EQ(sound_.CreateDevice("Record", 3000, 999), 1);
    device = TBSoundDeviceRecord::Find(3000);
    ASSERT_NE(device, nullptr);
    // A class-wide reset: the idle test below expects its sequence to begin at 3150 after it.
    Boat::ResetIdleSounds();
    // Boat::Update reads this key code, and the motor-switch tests leave it set, so each test
    // starts without a key.
    TBEvents.current.keyCode = 0;
  }
  void TearDown() override {
    // The lake goes first, then any still-active sound elements are deactivated while the device
    // exists, and only then is the sound closed.
    lake_.reset();
    while (SoundElement::Active.count > 0) SoundElement::Active[0]->Deactivate();
    sound_.Close();
    TBSound::Instance = savedSound_;
    TBEvents.current.keyCode = 0;
    // The real clock comes back and the Toolbox clock restarts, so later tests never read the test
    // clock's time.
    PlatformUseRealClock();
    TBClockRestart();
    LakeSceneTest::TearDown();
  }
  // Moves the test clock on by ms and then makes one reading through a throwaway timer, so the
  // Toolbox clock takes up the new time.
  static void Tick(uint32_t ms) {
    PlatformAdvanceTestClock(ms);
    TBTimer reader;
    reader.Elapsed(0);
  }
  // The builder's lake (320 x 320, boat area x 30 .. 300, z 0 .. 320) over this ground; the
  // scene's boat at (x, z) heading `heading`, at rest on the trolling motor.
  // withMotors: the modelwriter's boat and animations written over the builder's.
  Boat* MakeLake(const std::function<float(float, float)>& height, float x = 150.0f, float z = 150.0f,
                 float heading = 0.0f, bool withMotors = true) {
    LakeBuildParams params;
    params.height = height;
    BuildLake(params);
    std::string error;
    // With withMotors the modelwriter's boat and its animations are written into the models folder
    // after the builder's files; a failure is reported with its error and gives nullptr, which
    // every caller asserts against.
    if (withMotors && (!ModelwriterWriteModel(folder + "/models", modelwriterBoatModel, error) ||
                       !ModelwriterWriteBoatAnimations(folder + "/models", error))) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    // The old scene goes before MakeScene, so the new one is the only lake scene and must be
    // CurrentScene for the check below to pass.
    lake_.reset();
    lake_ = MakeScene();
    if (!lake_->Loaded() || ThePlayer.boat == nullptr || CurrentScene != lake_.get()) return nullptr;
    // The fishing start view is one in which the boat's controls work; the control test shows the
    // fight view stopping it.
    CurrentScene->camera->mode = CAMERA_FISHING_START;
    Boat* boat = ThePlayer.boat;
    Place(*boat, x, z, heading);
    return boat;
  }
  Boat* MakeFlatShore(float heading);
  // Clears every motion value so one case's speed, spin or steering never carries into the next,
  // and makes the placement the last free position the stuck rule would return to.
  static void Place(Boat& boat, float x, float z, float heading) {
    boat.position = {x, kBoatWater, z};
    boat.rotation = {0.0f, heading, 0.0f};
    boat.lastFreePosition = boat.position;
    boat.velocity = boat.localVelocity = boat.contactNormal = {};
    boat.speed = boat.collisionSpin = boat.turnRate = boat.steeringAngle = 0.0f;
  }
  // Moving at `speed` along its heading.
  static void Drive(Boat& boat, float speed) {
    // Heading degrees to radians: heading 0 drives along +z, heading 90 along +x.
    const float h = boat.rotation.y / 57.29578f;
    boat.velocity = {std::sin(h) * speed, 0.0f, std::cos(h) * speed};
    // Forward speed is local z; speed keeps its magnitude, so reverse at -2 gives speed 2.
    boat.localVelocity = {0.0f, 0.0f, speed};
    boat.speed = std::fabs(speed);
  }
  // Frames with the boat kept where it is: the motion alone.
  static void RunInPlace(Boat& boat, int frames, float dt = kBoatDt) {
    // The position is restored before each update, so only velocities, angles, animations and
    // sounds evolve, as if the boat ran on the spot in open water.
    const Point3F at = boat.position;
    for (int i = 0; i < frames; ++i) {
      boat.position = at;
      boat.Update(dt);
      // The clock moves by dt truncated to milliseconds: 0.02 s gives 20 ms.
      Tick(static_cast<uint32_t>(dt * 1000.0f));
    }
  }
  // A wall object of the lake at (x, water - 1, z), turned by `heading`, flagged `flags`.
  std::unique_ptr<Object> Wall(float x, float z, float heading, uint32_t flags = OBJECT_CROSSES_SURFACE) {
    std::string error;
    const ModelwriterModel model{"wall.dff", BoatTestWall};
    if (!ModelwriterWriteModel(folder + "/models", model, error)) return nullptr;
    auto wall = std::make_unique<Object>("./models/wall.dff");
    // One below the water, the 4-tall panel stands from 11 to 15 and crosses the surface at 12.
    wall->PlaceShape({x, kBoatWater - 1.0f, z}, {0.0f, heading, 0.0f});
    wall->shape->UpdateFrame();
    wall->flags = flags;
    // Linking puts the wall where the boat's collision walk finds it; its flags decide whether the
    // boat then hits it.
    wall->CollisionStructure::Link();
    return wall;
  }
  // Every handle on the recorder since its list was last cleared, in the order played.
  std::vector<int> Played() const {
    std::vector<int> ids;
    for (const TBSoundPlayRecord& p : device->played) ids.push_back(p.handle);
    return ids;
  }
  int Count(int id) const {
    int n = 0;
    for (const TBSoundPlayRecord& p : device->played) n += p.handle == id ? 1 : 0;
    return n;
  }

  TBSoundDeviceRecord* device = nullptr;

 private:
  OwnedScene lake_;
  TBWinXSound sound_;
  TBSound* savedSound_ = nullptr;
};

// Flat ground at 0 everywhere, 12 under the water: no shore within the lake.
float BoatDeep(float, float) { return 0.0f; }

// ---- the drive ------------------------------------------------------------------------------------

TEST_F(BoatTest, EachMotorSettlesAtItsTopSpeedForwardAndInReverse) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  // Trolling forward is a sixth of the big motor's top, 4.4715446 x 6 = 26.829268; the big motor's
  // reverse equals trolling forward, and the trolling reverse is half of that.
  const struct {
    int32_t motor;
    float throttle;
    float speed;
  } cases[] = {{BOAT_BIG_MOTOR, 1.0f, 26.829268f},
               {BOAT_BIG_MOTOR, -1.0f, -4.4715446f},
               {BOAT_TROLLING_MOTOR, 1.0f, 4.4715446f},
               {BOAT_TROLLING_MOTOR, -1.0f, -2.2357723f}};
  for (const auto& c : cases) {
    Place(*boat, 150.0f, 150.0f, 30.0f);
    boat->bigMotor = c.motor;
    boat->throttle = c.throttle;
    // 3000 frames of 0.02 s give a minute, long enough for each motor to settle on its target.
    RunInPlace(*boat, 3000);  // a minute
    EXPECT_NEAR(boat->localVelocity.z, c.speed, 0.01f) << c.motor << " " << c.throttle;
    EXPECT_NEAR(boat->speed, std::fabs(c.speed), 0.01f);
    EXPECT_NEAR(boat->localVelocity.x, 0.0f, 1e-4f);
    // World velocity follows the heading: at 30 degrees, x is 0.5 and z 0.866 of the speed.
    const float h = boat->rotation.y / 57.29578f;
    EXPECT_NEAR(boat->velocity.x, std::sin(h) * c.speed, 0.01f) << "along its heading";
    EXPECT_NEAR(boat->velocity.z, std::cos(h) * c.speed, 0.01f);
  }
}

TEST_F(BoatTest, BelowItsTargetTheBigMotorsDragFollowsThePlaningHump) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  // The drag found is 0.1 at 2 m/s and 0.23 at 6 m/s, 0.1189 at 1 m/s, and near 0.19 just above 0
  // and just below 4 m/s, where looser tolerances allow for the hump's slope.
  const struct {
    float speed;
    float drag;
    float tolerance;
  } cases[] = {{2.0f, 0.1f, 1e-4f}, {0.05f, 0.19, 0.01f}, {3.95f, 0.19f, 0.01f}, {1.0f, 0.1189f, 0.001f},
               {6.0f, 0.23f, 1e-4f}};
  for (const auto& c : cases) {
    Place(*boat, 150.0f, 150.0f, 0.0f);
    boat->bigMotor = BOAT_BIG_MOTOR;
    boat->throttle = 1.0f;
    Drive(*boat, c.speed);
    boat->Update(kBoatDt);
    // forward' = (k T dt + f) / (k dt + 1), so k = (f' - f) / (dt (T - f')).
    const float after = boat->localVelocity.z;
    // Worked: with k 0.1, f 2 and T 26.83, one 0.02 s frame gives f' = (0.05366 + 2) / 1.002 =
    // 2.0496, and (2.0496 - 2) / (0.02 x 24.78) returns 0.1.
    const float k = (after - c.speed) / (kBoatDt * (26.829268f - after));
    EXPECT_NEAR(k, c.drag, c.tolerance) << "at " << c.speed << " m/s";
  }
  // Toward 0 and 4 m/s the hump rises to 0.2.
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->bigMotor = BOAT_BIG_MOTOR;
  boat->throttle = 1.0f;
  Drive(*boat, 0.001f);
  boat->speed = 0.001f;
  boat->Update(kBoatDt);
  EXPECT_NEAR((boat->localVelocity.z - 0.001f) / (kBoatDt * (26.829268f - boat->localVelocity.z)), 0.2f, 0.002f);
}

TEST_F(BoatTest, AThrottleSteppedDownThroughZeroStopsThereUntilANewPress) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  boat->throttle = 0.06f;
  // The update records its frame time, which becomes the size of the next throttle step: 0.06 -
  // 0.05 gives 0.01.
  boat->Update(0.05f);  // the step is this frame's time
  boat->OnControl(BOAT_CODE_THROTTLE_DOWN);
  EXPECT_NEAR(boat->throttle, 0.01f, 1e-6f);
  boat->Update(0.05f);
  boat->OnControl(BOAT_CODE_THROTTLE_DOWN);
  // From 0.01 a full step would reach -0.04; the throttle halts at 0 and holds there.
  EXPECT_EQ(boat->throttle, 0.0f) << "through 0 it stops at 0";
  boat->Update(0.05f);
  boat->OnControl(BOAT_CODE_THROTTLE_DOWN);
  EXPECT_EQ(boat->throttle, 0.0f) << "the held key does not go on into reverse";
  boat->Update(0.05f);
  // A frame with no throttle code releases the hold, so the next press reaches -0.05.
  boat->Update(0.05f);  // a frame without the key
  boat->OnControl(BOAT_CODE_THROTTLE_DOWN);
  EXPECT_NEAR(boat->throttle, -0.05f, 1e-6f) << "a new press reverses";
  // Another code in between frees it as well; up through 0 stops likewise.
  boat->Update(0.05f);
  // From -0.05 one step up lands exactly on 0, which again holds.
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_EQ(boat->throttle, 0.0f);
  boat->Update(0.05f);
  // Any other code between presses also releases the hold, so the next press reaches 0.05.
  boat->OnControl(BOAT_CODE_STEER_LEFT);
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_NEAR(boat->throttle, 0.05f, 1e-6f);
  // The step is the frame's time within 0.01 .. 0.05.
  boat->Update(0.001f);
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_NEAR(boat->throttle, 0.06f, 1e-6f);
  EXPECT_EQ(TBEvents.current.keyCode, 0) << "the code is taken";
}

TEST_F(BoatTest, TouchingAnObjectTheThrottlePassesThroughZero) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  boat->throttle = 0.03f;
  boat->Update(0.05f);
  boat->objectContact = true;
  boat->StepThrottle(false);
  EXPECT_NEAR(boat->throttle, -0.02f, 1e-6f);
  boat->objectContact = false;
  boat->StepThrottle(true);
  EXPECT_EQ(boat->throttle, 0.0f);
}

TEST_F(BoatTest, ControlsOutsideTheFishingAndDrivingViewsOrAfterTheTripDoNothing) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  boat->Update(0.05f);
  // In the fight view OnControl is ignored, and the next update zeroes throttle and speed.
  CurrentScene->camera->mode = CAMERA_FIGHT;
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_EQ(boat->throttle, 0.0f);
  boat->throttle = 0.5f;
  Drive(*boat, 2.0f);
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->throttle, 0.0f) << "the fight view stops the boat";
  EXPECT_EQ(boat->speed, 0.0f);
  CurrentScene->camera->mode = CAMERA_DRIVING;
  // With the trip ended, the driving view still refuses the code; clearing the flag lets the same
  // code through.
  static_cast<LakeScene*>(CurrentScene)->tripEnded = true;
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_EQ(boat->throttle, 0.0f) << "the trip's end blocks the controls";
  static_cast<LakeScene*>(CurrentScene)->tripEnded = false;
  boat->OnControl(BOAT_CODE_THROTTLE_UP);
  EXPECT_GT(boat->throttle, 0.0f);
}

TEST_F(BoatTest, FullSteeringTurnsThirtyDegreesASecond) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  const int32_t codes[] = {BOAT_CODE_STEER_LEFT, BOAT_CODE_STEER_RIGHT};
  const float turns[] = {30.0f, -30.0f};  // the heading grows to the left
  for (int i = 0; i < 2; ++i) {
    Place(*boat, 150.0f, 150.0f, 0.0f);
    boat->steeringAngle = 0.0f;
    boat->turnRate = 0.0f;
    // Fifty frames of 0.02 s with the code held bring the steering to its 60-degree stop.
    for (int f = 0; f < 50; ++f) {  // a second brings the motor over to its stop
      boat->OnControl(codes[i]);
      RunInPlace(*boat, 1);
    }
    EXPECT_FLOAT_EQ(std::fabs(boat->steeringAngle), 60.0f);
    const float before = boat->rotation.y;
    for (int f = 0; f < 50; ++f) {
      boat->OnControl(codes[i]);
      RunInPlace(*boat, 1);
    }
    // The heading may wrap past 360, so the difference is folded into -180 .. 180: 0 to 330 reads
    // as -30.
    float turned = boat->rotation.y - before;
    if (turned > 180.0f) turned -= 360.0f;
    if (turned < -180.0f) turned += 360.0f;
    EXPECT_NEAR(turned, turns[i], 0.01f) << "code " << codes[i];
    // Let go, the motor comes back to the middle at 180 degrees a second.
    RunInPlace(*boat, 10);
    // Released, the steering returns at 180 degrees a second: 10 frames take 36 off 60, leaving
    // 24.
    EXPECT_NEAR(std::fabs(boat->steeringAngle), 60.0f - 180.0f * 10 * kBoatDt, 1e-3f);
    RunInPlace(*boat, 20);
    // Twenty more frames could take 72 but the steering stops exactly at 0 instead of swinging
    // past it.
    EXPECT_EQ(boat->steeringAngle, 0.0f);
  }
}

TEST_F(BoatTest, PlaningPitchFollowsTheForwardSpeedAndTheRollStaysWithinTwelve) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  const struct {
    float speed;
    float pitch;
  } cases[] = {{3.0f, 6.0f}, {7.0f, 10.0f}, {19.0f, 6.0f}, {26.8f, 2.0f + 3.2f * 8.0f / 22.0f}};
  for (const auto& c : cases) {
    Place(*boat, 150.0f, 150.0f, 0.0f);
    boat->bigMotor = BOAT_BIG_MOTOR;
    // Throttle is set to the fraction of the big motor's top that makes each case's speed its
    // target, so the speed holds while the pitch eases.
    boat->throttle = c.speed / 26.829268f;
    Drive(*boat, c.speed);
    RunInPlace(*boat, 250);  // 5 s: the pitch eases at 3 degrees a second
    EXPECT_NEAR(boat->localVelocity.z, c.speed, 0.01f);
    EXPECT_NEAR(boat->pitch, c.pitch, 0.02f) << "at " << c.speed;
  }
  // 30 m/s lies past the top speed: a direct look at the last leg with the trolling motor's rest.
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->bigMotor = BOAT_TROLLING_MOTOR;
  boat->throttle = 1.0f;
  Drive(*boat, 4.0f);
  RunInPlace(*boat, 250);
  // At rest the trolling boat keeps the pitch of 2 a fresh boat has.
  EXPECT_NEAR(boat->pitch, 2.0f, 1e-4f) << "the trolling motor does not plane";
  EXPECT_EQ(boat->roll, 0.0f);

  // Full steering at speed: the roll leans 12 and no further.
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->bigMotor = BOAT_BIG_MOTOR;
  boat->throttle = 1.0f;
  Drive(*boat, 20.0f);
  float most = 0.0f;
  // Two hundred frames of full steering at 20 m/s, checking every frame so a single overshoot past
  // 12 fails at once.
  for (int f = 0; f < 200; ++f) {
    boat->Steer(-1);
    RunInPlace(*boat, 1);
    most = std::max(most, std::fabs(boat->roll));
    ASSERT_LE(std::fabs(boat->roll), 12.0f);
  }
  EXPECT_FLOAT_EQ(most, 12.0f);
}

TEST_F(BoatTest, CodeSeventySevenSwitchesToTheBigMotorOnlyWithTheAnglerIdle) {
  // Without withMotors the builder's own boat is used; its big motor lowers through
  // motorSwitching, which the test expects.
  Boat* boat = MakeLake(BoatDeep, 150.0f, 150.0f, 0.0f, false);
  ASSERT_NE(boat, nullptr);
  ASSERT_NE(ThePlayer.fisherman, nullptr);
  ThePlayer.fisherman->action = FISHERMAN_RETRIEVING;
  boat->throttle = 0.5f;
  TBEvents.current.keyCode = BOAT_CODE_SWITCH_MOTOR;
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->bigMotor, BOAT_TROLLING_MOTOR) << "the angler is busy";
  // While the angler retrieves, the held key keeps the trolling motor but still plays its sound.
  EXPECT_EQ(Count(BOAT_SOUND_TO_TROLLING), 1) << "the key sounds the motor it leaves in place";
  EXPECT_EQ(Count(BOAT_SOUND_TO_BIG_MOTOR), 0);

  ThePlayer.fisherman->action = FISHERMAN_IDLE;
  // The calls so far are drained, so the take after the update holds only the switch's calls.
  TakeCalls();
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->bigMotor, BOAT_BIG_MOTOR);
  EXPECT_EQ(boat->throttle, 0.0f);
  EXPECT_EQ(Count(BOAT_SOUND_TO_BIG_MOTOR), 1);
  EXPECT_TRUE(boat->motorSwitching) << "the builder's boat lowers its big motor";
  std::vector<std::string> calls = TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSimControlsDrivingMode"), calls.end());
  // While the start sound plays, the low loop waits 200 ms and then idles.
  EXPECT_TRUE(boat->motorSounds[0].IsActive());
  // The low loop's start waits 200 ms behind the start sound; one 20 ms frame has passed, so more
  // than 150 remain.
  EXPECT_GT(boat->motorSounds[0].startDelay, 150);
  EXPECT_EQ(boat->motorSounds[0].targetFrequency, 12000);
  EXPECT_EQ(boat->motorSounds[0].targetVolume, 100);
  EXPECT_FALSE(boat->motorSounds[1].IsActive());
  EXPECT_FALSE(boat->motorSounds[2].IsActive());

  // The key waits while the motors change over.
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->bigMotor, BOAT_BIG_MOTOR);
  TBEvents.current.keyCode = 0;
  // Bounded at 200 frames, four seconds, so a change that never ends fails on the assertion
  // instead of hanging.
  for (int frame = 0; boat->motorSwitching && frame < 200; ++frame) boat->Update(kBoatDt);
  ASSERT_FALSE(boat->motorSwitching);
  TBEvents.current.keyCode = BOAT_CODE_SWITCH_MOTOR;
  boat->throttle = 0.5f;
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->bigMotor, BOAT_TROLLING_MOTOR) << "back, also with the angler busy";
  EXPECT_EQ(boat->throttle, 0.0f);
  EXPECT_EQ(Count(BOAT_SOUND_TO_TROLLING), 2);
  calls = TakeCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSimControlsFishingMode"), calls.end());
  // While the trolling motor's sound plays (the recorder keeps it playing), the throttle stays 0.
  TBEvents.current.keyCode = 0;
  boat->throttle = 0.5f;
  boat->Update(kBoatDt);
  EXPECT_EQ(boat->throttle, 0.0f);
  EXPECT_EQ(boat->currentMotorSound, 0);
}

TEST_F(BoatTest, TheMotorChangeRunsItsAnimationAndStopsAtTwentySixThirtyFirsts) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  Shape* shape = boat->shape;
  ASSERT_EQ(shape->animationCount, 7);
  // Slot 5 is the motor change, 31 frames at 30 a second; the trolling motor's down pose sits at
  // frame 26, 26/31 of the run, 0.8667 s.
  const float e = shape->animations[5]->duration;
  ASSERT_NEAR(e, 31.0f / 30.0f, 1e-5f);
  RunInPlace(*boat, 1);
  EXPECT_NEAR(shape->hierarchies[5]->currentTime, 26.0f / 31.0f * e, 1e-5f) << "the trolling motor down";

  TBEvents.current.keyCode = BOAT_CODE_SWITCH_MOTOR;
  RunInPlace(*boat, 1);
  TBEvents.current.keyCode = 0;
  ASSERT_EQ(boat->bigMotor, BOAT_BIG_MOTOR);
  int frames = 1;
  float last = shape->hierarchies[5]->currentTime;
  // The raise plays slot 5 backwards from 0.8667 s to 0, about 43 frames of 0.02 s, which the
  // check below allows within two frames.
  while (boat->motorSwitching && frames < 200) {
    RunInPlace(*boat, 1);
    ASSERT_LE(shape->hierarchies[5]->currentTime, last) << "backwards";
    last = shape->hierarchies[5]->currentTime;
    ++frames;
  }
  EXPECT_EQ(shape->hierarchies[5]->currentTime, 0.0f);
  EXPECT_NEAR(frames * kBoatDt, 26.0f / 31.0f * e, 2 * kBoatDt) << "up over its run";

  TBEvents.current.keyCode = BOAT_CODE_SWITCH_MOTOR;
  RunInPlace(*boat, 1);
  TBEvents.current.keyCode = 0;
  ASSERT_EQ(boat->bigMotor, BOAT_TROLLING_MOTOR);
  EXPECT_TRUE(boat->motorSwitching);
  frames = 1;
  while (boat->motorSwitching && frames < 200) {
    RunInPlace(*boat, 1);
    ASSERT_LE(shape->hierarchies[5]->currentTime, 26.0f / 31.0f * e + 1e-6f);
    ++frames;
  }
  EXPECT_FALSE(boat->motorSwitching);
  // The lowering ends back at 26/31 of the run, 0.83870965.
  EXPECT_NEAR(shape->hierarchies[5]->currentTime, 0.83870965f * e, 1e-5f);
  EXPECT_GT(frames, 30);

  // The steering poses slots 2 and 4: at full steering a quarter of the big motor's run.
  boat->steeringAngle = 60.0f;
  boat->Steer(-1);
  RunInPlace(*boat, 1);
  const float d = shape->animations[2]->duration;
  EXPECT_NEAR(shape->hierarchies[2]->currentTime, d / 2, 1e-5f) << "the big motor straight while trolling";
  EXPECT_NEAR(shape->hierarchies[4]->currentTime, d / 4, 1e-5f);
  EXPECT_NEAR(shape->hierarchies[5]->currentTime, 31.0f / 31.0f * e, 1e-5f) << "the head turned over frames 26 to 31";
}

TEST_F(BoatTest, ASavedGamesPlacementTheMotorSpeedThePadsAndTheDrawFlag) {
  // A new Boat takes its placement from these saved values; clearing the flag afterwards lets the
  // second boat start at the scene's start instead.
  FrontEnd.savedBoatPlaced = true;
  FrontEnd.savedBoatPosition = {120.0f, 12.0f, 130.0f};
  FrontEnd.savedBoatRotation = {0.0f, -45.0f, 0.0f};
  Boat* boat = MakeLake(BoatDeep, 150.0f, 150.0f, 0.0f, false);
  ASSERT_NE(boat, nullptr);
  Boat loaded;
  FrontEnd.savedBoatPlaced = false;
  EXPECT_FLOAT_EQ(loaded.position.x, 120.0f) << "a saved game's placement";
  EXPECT_FLOAT_EQ(loaded.rotation.y, -45.0f);
  Boat fresh;
  EXPECT_FLOAT_EQ(fresh.position.x, static_cast<LakeScene*>(CurrentScene)->startPosition.x) << "else the start";
  EXPECT_EQ(fresh.flags & (OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND | OBJECT_DIRTY), OBJECT_DIRTY);
  EXPECT_FLOAT_EQ(fresh.pitch, 2.0f);
  EXPECT_FLOAT_EQ(fresh.hullLength, 4.5f);
  ASSERT_NE(fresh.shape->collisionTree, nullptr);

  // The motor speed: 10 x the value on the big motor; modes other than 0 and 1 keep the motor.
  const struct {
    float value;
    int32_t mode;
    int32_t motor;
    float throttle;
  } cases[] = {{0.5f, BOAT_TROLLING_MOTOR, BOAT_TROLLING_MOTOR, 0.5f},
               {0.05f, BOAT_BIG_MOTOR, BOAT_BIG_MOTOR, 0.5f},
               {0.02f, -1, BOAT_BIG_MOTOR, 0.2f},
               {0.0f, 7, BOAT_BIG_MOTOR, 0.0f}};
  for (const auto& c : cases) {
    boat->SetMotorSpeed(c.value, c.mode);
    EXPECT_EQ(boat->bigMotor, c.motor) << c.value;
    EXPECT_FLOAT_EQ(boat->throttle, c.throttle) << c.value;
  }
  // Steering input is clamped to one step and its sign flipped: -3 gives 1, 2 gives -1, 0 stays 0.
  const int32_t steer[][2] = {{-3, 1}, {2, -1}, {0, 0}};
  for (const auto& s : steer) {
    boat->Steer(s[0]);
    EXPECT_EQ(boat->steerInput, s[1]);
  }

  // A pad's directions reach the boat's controls.
  boat->bigMotor = BOAT_TROLLING_MOTOR;
  boat->throttle = 0.0f;
  // This update sets the step to 0.05, the throttle the pad's up direction then reaches.
  boat->Update(0.05f);
  SteerBoatFromPad(PAD_CODE_UP);
  EXPECT_FLOAT_EQ(boat->throttle, 0.05f);
  SteerBoatFromPad(PAD_CODE_LEFT);
  EXPECT_EQ(boat->steerInput, -1) << "left steers 1: the heading grows";

  // Drawn above the surface while the camera is above the water.
  auto* scene = static_cast<LakeScene*>(CurrentScene);
  // The above-surface flag follows the scene's aboveWater at each render.
  scene->aboveWater = true;
  boat->Render(scene->camera);
  EXPECT_TRUE(boat->flags & OBJECT_ABOVE_SURFACE);
  scene->aboveWater = false;
  boat->Render(scene->camera);
  EXPECT_FALSE(boat->flags & OBJECT_ABOVE_SURFACE);
  FrameObjects.Clear();  // as the scene's next render pass would: the boat goes with the scene
}

// ---- the shore and the edge -------------------------------------------------------------------------

// BoatDeep water up to a shore rising at z = 200.
float BoatShoreAhead(float, float z) { return z >= 200.0f ? 20.0f : 0.0f; }

TEST_F(BoatTest, DrivenAtTheShoreItStopsAtTheLastFreePointAndBouncesBack) {
  const struct {
    float heading;
    bool headOn;
  } cases[] = {{0.0f, true}, {50.0f, false}};
  Boat* boat = MakeLake(BoatShoreAhead);
  ASSERT_NE(boat, nullptr);
  for (const auto& c : cases) {
    // From z 180 heading 0 runs straight at the shore, heading 50 meets it at a slant.
    Place(*boat, 150.0f, 180.0f, c.heading);
    boat->throttle = 1.0f;
    Drive(*boat, 4.4715446f);
    bool hit = false;
    for (int f = 0; f < 2000 && !hit; ++f) {
      const Point3F from = boat->position;
      boat->Update(0.05f);
      // A hit shows as the first frame whose z velocity turns back toward the deep water.
      if (boat->velocity.z >= 0.0f) continue;
      hit = true;
      const Point3F move{boat->position.x - from.x, 0.0f, boat->position.z - from.z};
      EXPECT_EQ(boat->TestGround(boat->position), BOAT_GROUND_FREE) << "it stands free";
      // It stood still or went on along its move, and the next 1/64 of that move would be ashore.
      const float h = c.heading / 57.29578f;
      // One sixty-fourth of a frame's travel at the trolling top speed: 4.4715446 x 0.05 / 64,
      // about 0.0035.
      const float step = 4.4715446f * 0.05f / 64.0f;
      // The move's projection on the heading is not negative: the boat stood still or went
      // forward, never backward.
      EXPECT_GE(move.x * std::sin(h) + move.z * std::cos(h), -1e-4f);
      const Point3F further{boat->position.x + std::sin(h) * step, boat->position.y, boat->position.z + std::cos(h) * step};
      EXPECT_EQ(boat->TestGround(further), BOAT_GROUND_SHORE) << "heading " << c.heading;
      EXPECT_NEAR(boat->contactNormal.x, 0.0f, 0.01f) << "the ground's dither leans it a little";
      EXPECT_NEAR(boat->contactNormal.z, -1.0f, 1e-4f) << "toward the deeper water";
      EXPECT_LE(boat->velocity.z, -0.1f) << "back along the normal";
      if (c.headOn) {
        EXPECT_NEAR(boat->collisionSpin, 91.67f, 0.01f) << "0.8 / 0.5 rad/s";
      } else {
        EXPECT_GT(std::fabs(boat->collisionSpin), 10.0f);
        EXPECT_LT(std::fabs(boat->collisionSpin), 91.0f) << "a glancing hit spins it more slowly";
      }
    }
    EXPECT_TRUE(hit) << "heading " << c.heading;
  }
}

TEST_F(BoatTest, TheBowOutsideTheLakesBoundsHitsTheEdgeEvenInDeepWater) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  // Boat area x 30 .. 300 and z 0 .. 320, as MakeLake's builder sets it.
  ASSERT_FLOAT_EQ(TheLake->boatArea[0], 30.0f);
  ASSERT_FLOAT_EQ(TheLake->boatArea[2], 300.0f);
  // Driven at the high x edge.
  Place(*boat, 290.0f, 150.0f, 90.0f);
  boat->throttle = 1.0f;
  Drive(*boat, 4.4715446f);
  bool hit = false;
  for (int f = 0; f < 200 && !hit; ++f) {
    boat->Update(0.05f);
    hit = boat->velocity.x < 0.0f;
  }
  ASSERT_TRUE(hit);
  EXPECT_FLOAT_EQ(boat->contactNormal.x, -1.0f);
  EXPECT_FLOAT_EQ(boat->contactNormal.z, 0.0f);
  // The bow is the position plus extents[0].z; it stays inside 300.
  EXPECT_LE(boat->position.x + boat->extents[0].z, 300.0f) << "the bow stays inside";
  EXPECT_LE(boat->velocity.x, -0.1f);
  // The normal lies along the axis overshot most, inward.
  const struct {
    Point3F point;
    Point3F normal;
  } cases[] = {{{305.0f, 0.0f, 322.0f}, {-1.0f, 0.0f, 0.0f}}, {{302.0f, 0.0f, 330.0f}, {0.0f, 0.0f, -1.0f}},
               {{20.0f, 0.0f, 150.0f}, {1.0f, 0.0f, 0.0f}},   {{100.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 1.0f}},
               {{25.0f, 0.0f, -8.0f}, {0.0f, 0.0f, 1.0f}}};
  for (const auto& c : cases) {
    const Point3F n = boat->GroundNormal(c.point, true);
    EXPECT_EQ(n.x, c.normal.x) << c.point.x << ", " << c.point.z;
    EXPECT_EQ(n.z, c.normal.z) << c.point.x << ", " << c.point.z;
  }
}

// ---- objects --------------------------------------------------------------------------------------

TEST_F(BoatTest, AgainstAnObjectItBouncesAndSpinsAndBumpsOnlyWhenHitHard) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  ASSERT_NE(boat->shape->collisionTree, nullptr);
  // A wall across z 160, turned 10 degrees, 5 ahead of the start at 155.
  std::unique_ptr<Object> wall = Wall(150.0f, 160.0f, 10.0f);
  ASSERT_NE(wall, nullptr);
  const struct {
    float speed;
    bool bump;
  } cases[] = {{4.4715446f, true}, {1.0f, false}};
  for (const auto& c : cases) {
    Place(*boat, 150.0f, 155.0f, 0.0f);
    boat->objectContact = false;
    boat->stuck = false;
    // One free frame before driving clears contact and stuck state at this start.
    boat->Update(kBoatDt);  // free here
    device->played.clear();
    // Throttle set so the case's speed is the target: 1.0 / 4.47 gives about 0.224.
    boat->throttle = c.speed / 4.4715446f;
    Drive(*boat, c.speed);
    bool hit = false;
    for (int f = 0; f < 200 && !hit; ++f) {
      const Point3F before = boat->velocity;
      boat->Update(kBoatDt);
      if (!boat->objectContact) continue;
      hit = true;
      const Point3F& n = boat->contactNormal;
      EXPECT_NEAR(n.x * n.x + n.z * n.z, 1.0f, 1e-4f);
      EXPECT_LT(n.z, 0.0f) << "pushed back from the wall";
      // The velocity after the physics equals the settled one: the change is the impulse.
      const float j = std::max(1.5f * std::fabs(before.x * n.x + before.z * n.z), 0.1f);
      EXPECT_NEAR(boat->velocity.x - before.x, j * n.x, 0.01f);
      EXPECT_NEAR(boat->velocity.z - before.z, j * n.z, 0.01f);
      EXPECT_GE(std::fabs(boat->collisionSpin), 5.0f);
      EXPECT_LE(std::fabs(boat->collisionSpin), 45.0f);
      EXPECT_EQ(Count(BOAT_SOUND_BUMP), c.bump ? 1 : 0) << c.speed;
    }
    ASSERT_TRUE(hit) << c.speed;
    EXPECT_FALSE(boat->shape->Collide(wall->shape, nullptr)) << "backed off to a free fraction";
  }
  // Already in contact: no second bump.
  Place(*boat, 150.0f, 158.0f, 0.0f);
  boat->objectContact = true;
  Drive(*boat, 4.4715446f);
  device->played.clear();
  boat->Update(kBoatDt);
  boat->Update(kBoatDt);
  EXPECT_EQ(Count(BOAT_SOUND_BUMP), 0);
}

TEST_F(BoatTest, ObjectsLeftOutOfTheWalkOrNotAtTheSurfaceArePassedThrough) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  const struct {
    uint32_t flags;
    bool hits;
  } cases[] = {{OBJECT_CROSSES_SURFACE, true},
               {OBJECT_ABOVE_BAND, true},
               {OBJECT_CROSSES_SURFACE | OBJECT_NO_WALKS, false},
               {OBJECT_CROSSES_SURFACE | OBJECT_BELOW_BAND, false},
               {OBJECT_ABOVE_SURFACE, false},
               {0, false}};
  for (const auto& c : cases) {
    std::unique_ptr<Object> wall = Wall(150.0f, 160.0f, 0.0f, c.flags);
    ASSERT_NE(wall, nullptr);
    Place(*boat, 150.0f, 155.0f, 0.0f);
    boat->objectContact = false;
    boat->throttle = 1.0f;
    Drive(*boat, 4.4715446f);
    bool hit = false;
    for (int f = 0; f < 150 && !hit; ++f) {
      boat->Update(kBoatDt);
      hit = boat->objectContact;
    }
    EXPECT_EQ(hit, c.hits) << std::hex << c.flags;
    if (!c.hits) {
      // Past the wall at 160 by more than 5: the boat went through.
      EXPECT_GT(boat->position.z, 165.0f) << "through it";
    }
  }
}

TEST_F(BoatTest, PinnedForMoreThanFifteenSecondsItIsPutBackStoppedAndTheCastEnds) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  Place(*boat, 150.0f, 140.0f, 0.0f);
  boat->Update(kBoatDt);
  const Point3F free = boat->position;
  EXPECT_FLOAT_EQ(boat->lastFreePosition.z, free.z);
  // A wall through the middle of the hull: every move touches it.
  std::unique_ptr<Object> wall = Wall(150.0f, 150.0f, 0.0f);
  ASSERT_NE(wall, nullptr);
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->lastFreePosition = free;
  ThePlayer.fisherman->action = FISHERMAN_LURE_OUT;
  boat->throttle = 0.5f;
  int frames = 0;
  // The loop runs the first frame, then continues while stuck stays set, ending on the frame the
  // put-back clears it.
  for (; frames < 2000 && boat->stuck == (frames > 0); ++frames) {
    boat->throttle = 0.5f;
    boat->Update(kBoatDt);
    ASSERT_TRUE(boat->objectContact) << frames;
    Tick(20);
  }
  // The first frame sets the flag, and 15 s later the next frame puts it back.
  EXPECT_GE(frames, 15000 / 20);
  EXPECT_LE(frames, 15000 / 20 + 3);
  EXPECT_FALSE(boat->stuck);
  EXPECT_FLOAT_EQ(boat->position.x, free.x);
  EXPECT_FLOAT_EQ(boat->position.z, free.z);
  EXPECT_EQ(boat->speed, 0.0f);
  EXPECT_EQ(boat->velocity.x, 0.0f);
  EXPECT_EQ(boat->velocity.z, 0.0f);
  EXPECT_EQ(boat->throttle, 0.0f);
  EXPECT_EQ(ThePlayer.fisherman->action, FISHERMAN_IDLE) << "the cast is cancelled";
}

TEST_F(BoatTest, LeavingAnObjectEndsTheStuckCount) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  std::unique_ptr<Object> wall = Wall(150.0f, 150.0f, 0.0f);
  ASSERT_NE(wall, nullptr);
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->Update(kBoatDt);
  EXPECT_TRUE(boat->stuck);
  Place(*boat, 150.0f, 100.0f, 0.0f);
  // Fourteen seconds pass while free, the free frame clears stuck and makes z 100 the last free
  // position.
  Tick(14000);
  boat->Update(kBoatDt);
  EXPECT_FALSE(boat->stuck);
  EXPECT_FLOAT_EQ(boat->lastFreePosition.z, 100.0f);
  Place(*boat, 150.0f, 150.0f, 0.0f);
  boat->Update(kBoatDt);
  Tick(2000);
  boat->Update(kBoatDt);
  // Only 2 s after the new contact, well under 15, so the boat stays stuck where it is.
  EXPECT_TRUE(boat->stuck) << "the count starts again at the new contact";
  EXPECT_FLOAT_EQ(boat->position.z, 150.0f);
}

// ---- sounds -------------------------------------------------------------------------------------

TEST_F(BoatTest, MotorSoundCurvesGiveFrequencyAndVolumeByLoad) {
  const MotorSoundPoint low[] = {{0, 12000, 100}, {30, 24000, 0}};
  const MotorSoundPoint high[] = {{15, 15000, 0}, {30, 20000, 85}, {70, 30000, 100}};
  const struct {
    const MotorSoundPoint* curve;
    int32_t points;
    float load;
    int32_t frequency, volume;
    bool active;
  } cases[] = {{low, 2, 15.0f, 18000, 50, true},   {high, 3, 50.0f, 25000, 92, true},
               {low, 2, -5.0f, 12000, 100, true},  {high, 3, 80.0f, 30000, 100, true},
               {high, 3, 10.0f, 15000, 0, false},  {low, 2, 25.0f, 22000, 16, false},
               {high, 3, 30.0f, 20000, 85, true}};
  for (const auto& c : cases) {
    SoundElement element;
    element.soundId = BOAT_SOUND_LOW_LOOP;
    Boat::SetMotorSoundLevel(element, c.curve, c.points, c.load);
    EXPECT_EQ(element.targetFrequency, c.frequency) << c.load;
    EXPECT_EQ(element.targetVolume, c.volume) << c.load;
    EXPECT_EQ(element.IsActive(), c.active) << c.load;
    element.Deactivate();
  }
  // A loaded loop fades before it goes: quiet only once its own volume is below 35 as well.
  SoundElement element;
  element.soundId = BOAT_SOUND_LOW_LOOP;
  Boat::SetMotorSoundLevel(element, low, 2, 0.0f);
  ASSERT_TRUE(element.IsActive());
  element.volume = 60;
  // Already active, a target below 35 leaves it playing while its own volume is still 60.
  Boat::SetMotorSoundLevel(element, low, 2, 28.0f);
  EXPECT_TRUE(element.IsActive());
  element.volume = 34;
  Boat::SetMotorSoundLevel(element, low, 2, 28.0f);
  EXPECT_FALSE(element.IsActive());
}

TEST_F(BoatTest, TheBigMotorsLoopsFollowTheLoad) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  boat->bigMotor = BOAT_BIG_MOTOR;
  RunInPlace(*boat, 1);
  EXPECT_TRUE(boat->motorSounds[0].IsActive()) << "the idling motor";
  EXPECT_EQ(boat->motorSounds[0].targetFrequency, 12000);
  EXPECT_FALSE(boat->motorSounds[1].IsActive());
  EXPECT_FALSE(boat->motorSounds[2].IsActive());
  boat->throttle = 1.0f;
  Drive(*boat, 8.0f);
  RunInPlace(*boat, 1);
  // At 8 m/s the load is (5 + 30.4) x 0.7, about 24.8, under the 70 cap.
  const float load = std::min((5.0f + 0.95f * boat->localVelocity.z * 4.0f) * 0.7f, 70.0f);
  ASSERT_GT(load, 20.0f);
  ASSERT_LT(load, 30.0f);
  EXPECT_EQ(std::string(boat->DebugLine(16)), "Sound Speed: " + [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%3.4f", static_cast<double>(load));
    return std::string(text);
  }());
  // At load 24.8 the low curve's volume is about 17, below 35, so the low loop goes.
  EXPECT_FALSE(boat->motorSounds[0].IsActive()) << "the low loop fades below 35 at this load";
  EXPECT_TRUE(boat->motorSounds[1].IsActive());
  EXPECT_EQ(boat->motorSounds[1].targetVolume, 100);
  char row[64];
  std::snprintf(row, sizeof row, "   Med :  1   %3d   %d", static_cast<int>(boat->motorSounds[1].volume),
                static_cast<int>(boat->motorSounds[1].frequency));
  EXPECT_EQ(std::string(boat->DebugLine(14)), row);
  EXPECT_TRUE(boat->motorSounds[2].IsActive());
  // The high loop interpolates 15000 .. 20000 between loads 15 and 30, so about 18300 here.
  EXPECT_GT(boat->motorSounds[2].targetFrequency, 15000);
  EXPECT_LT(boat->motorSounds[2].targetFrequency, 20000);
  // Back to the trolling motor: the big motor stops with its sound and its loops go.
  boat->bigMotor = BOAT_TROLLING_MOTOR;
  device->played.clear();
  RunInPlace(*boat, 1);
  EXPECT_EQ(Count(BOAT_SOUND_BIG_MOTOR_STOP), 1);
  for (const SoundElement& e : boat->motorSounds) EXPECT_FALSE(e.IsActive());
}

TEST_F(BoatTest, TheTrollingMotorsLoopGoesByThrottleAndItsIdleSoundsPlayInTurn) {
  Boat* boat = MakeLake(BoatDeep);
  ASSERT_NE(boat, nullptr);
  const struct {
    float throttle;
    float steering;
    int32_t loop;
  } cases[] = {{0.3f, 0.0f, 3182}, {0.5f, 0.0f, 3183}, {0.8f, 0.0f, 3184},
               {-0.8f, 0.0f, 3183}, {-0.3f, 0.0f, 3182}, {0.0f, 40.0f, 3182}};
  for (const auto& c : cases) {
    boat->currentMotorSound = 0;
    device->played.clear();
    boat->throttle = c.throttle;
    boat->steeringAngle = c.steering;
    boat->Steer(c.steering > 0.0f ? -1 : 0);  // held over
    // A tiny frame, so the loop choice is seen without the throttle stepping.
    boat->Update(0.001f);
    EXPECT_EQ(boat->currentMotorSound, c.loop) << c.throttle;
    ASSERT_EQ(Count(c.loop), 1) << c.throttle;
    for (const TBSoundPlayRecord& p : device->played) {
      if (p.handle == c.loop) {
        EXPECT_EQ(p.flags & TBSOUND_LOOP, TBSOUND_LOOP);
      }
    }
  }

  // Idle: the loop stops and 3150 .. 3154 play in turn with pauses of 500 .. 1499 ms.
  Boat::ResetIdleSounds();
  boat->throttle = 0.0f;
  boat->steeringAngle = 0.0f;
  device->played.clear();
  device->stopped.clear();
  std::vector<int> ids;
  std::vector<uint32_t> times;
  uint32_t now = 0;
  // A thousand frames of 10 ms, with the clock moved after each so times[i] is the frame's start.
  for (int f = 0; f < 1000; ++f) {  // 10 s
    const size_t before = device->played.size();
    boat->Update(0.01f);
    for (size_t i = before; i < device->played.size(); ++i) {
      ids.push_back(device->played[i].handle);
      times.push_back(now);
    }
    Tick(10);
    now += 10;
  }
  // Six plays at least, so the sequence wraps from 3154 back to 3150.
  ASSERT_GE(ids.size(), 6u);
  EXPECT_EQ(times[0], 0u) << "the first at once";
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 3150 + static_cast<int>(i % 5)) << i;
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 500u);
    // A 1499 ms pause is noticed on the next 10 ms frame, up to 1500.
    EXPECT_LE(times[i] - times[i - 1], 1500u);  // within the frame after 1499
  }
  EXPECT_EQ(boat->currentMotorSound, 0);
}

// ---- bad input ------------------------------------------------------------------------------------

// Dry ground: the whole terrain 8 above the water.
float BoatDryGround(float, float) { return kBoatWater + 8.0f; }

// Outside the terrain (no block: height 0) on a lake whose water stands at 0, within a boat area
// stretched over it: flat ground with no deeper water anywhere near.
Boat* BoatTest::MakeFlatShore(float heading) {
  // Water at 0 with dry terrain; the boat at x -300 lies outside the terrain's block, where the
  // height reads 0, inside the widened boat area.
  LakeBuildParams params;
  params.waterLevel = 0.0f;
  params.height = BoatDryGround;
  BuildLake(params, [](Lake& lake) {
    lake.boatArea[0] = 0.0f;  // mirrored to x -680 .. 320
    lake.boatArea[1] = -1000.0f;
    lake.boatArea[2] = 1000.0f;
    lake.boatArea[3] = 1000.0f;
  });
  lake_.reset();
  lake_ = MakeScene();
  if (!lake_->Loaded() || ThePlayer.boat == nullptr || CurrentScene != lake_.get()) return nullptr;
  CurrentScene->camera->mode = CAMERA_FISHING_START;
  Place(*ThePlayer.boat, -300.0f, 150.0f, heading);
  ThePlayer.boat->position.y = 0.0f;
  return ThePlayer.boat;
}

TEST_F(BoatTest, ABoatWithoutWaterUnderItStaysFiniteForTenThousandFrames) {
  const struct {
    const char* name;
    bool flat;
    float throttle;
  } cases[] = {{"on dry ground at rest", false, 0.0f},
               {"on flat ground with no deeper water, at rest", true, 0.0f},
               {"on flat ground with no deeper water, driving", true, 1.0f}};
  for (const auto& c : cases) {
    Boat* boat = c.flat ? MakeFlatShore(0.0f) : MakeLake(BoatDryGround, 150.0f, 150.0f, 0.0f, false);
    ASSERT_NE(boat, nullptr) << c.name;
    const Point3F start = boat->position;
    // The start is neither free water nor the lake's edge, so each case exercises the ashore path.
    ASSERT_NE(boat->TestGround(start), BOAT_GROUND_FREE) << c.name;
    ASSERT_NE(boat->TestGround(start), BOAT_GROUND_EDGE) << c.name;
    boat->bigMotor = BOAT_BIG_MOTOR;
    // Ten thousand frames, 200 s, checking every value each frame so the first non-finite one
    // fails at once.
    for (int f = 0; f < 10000; ++f) {
      boat->throttle = c.throttle;
      boat->Update(kBoatDt);
      const float values[] = {boat->position.x, boat->position.y, boat->position.z, boat->velocity.x,
                              boat->velocity.z, boat->rotation.y, boat->collisionSpin};
      for (float v : values) ASSERT_TRUE(std::isfinite(v)) << c.name << " frame " << f;
    }
    EXPECT_NEAR(boat->position.x, start.x, 0.5f) << c.name << ": it cannot leave";
    EXPECT_NEAR(boat->position.z, start.z, 0.5f) << c.name;
  }
}

TEST_F(BoatTest, WithNoDeeperWaterNearTheNormalIsBackTheWayItCameOrBehindItsHeading) {
  Boat* boat = MakeFlatShore(90.0f);
  ASSERT_NE(boat, nullptr);
  // At rest with heading 90 the normal points behind it, -x.
  const Point3F n = boat->GroundNormal(boat->position, false);
  EXPECT_NEAR(n.x, -1.0f, 1e-6f) << "at rest: behind its heading";
  EXPECT_NEAR(n.z, 0.0f, 1e-6f);
  // Moving along +z, the normal turns back against the velocity, -z.
  boat->velocity = {0.0f, 0.0f, 2.0f};
  const Point3F moving = boat->GroundNormal(boat->position, false);
  EXPECT_NEAR(moving.x, 0.0f, 1e-6f);
  EXPECT_NEAR(moving.z, -1.0f, 1e-6f) << "moving: back the way it came";
  // Where the ground falls away within reach, toward the deeper side.
  const Point3F edge = boat->GroundNormal({-20.0f, 0.0f, 150.0f}, false);
  EXPECT_LT(edge.x, -0.99f) << "the terrain (dry, 8 up) begins at x 0";
}

}  // namespace
