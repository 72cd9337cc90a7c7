// The angler: the cast chosen by the marker's distance, the wind-up, the flight and the launch, the
// right click in each action, the end of a fight by a broken line or a landed fish, the lure that
// stays out until it is home, the heading toward the marker, the place without a boat, the custom
// textures, and the models of the model writer with their nodes.
#include "game/sim/fisherman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "game/sim/angler_fixture.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/gamepad.h"
#include "game/world/overlay_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "toolbox/tbevent.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

class FishermanTest : public AnglerTest {
 protected:
  // Compares whole entries, so a message check must give the full recorded text, prefix included.
  bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // A click of the left button starts the cast.
  void StartCast(float markerDistance) {
    // The marker's distance is set before the click so the cast reads it. The action is forced to
    // idle so the click starts a new cast. The button is down for one 0.02 s frame and then
    // released, so later frames see no held button.
    marker->boatDistance = markerDistance;
    angler->action = FISHERMAN_IDLE;
    Press(TBBUTTON_PRESSED | TBBUTTON_DOWN);
    Frame(0.02f);
    Press(0);
  }
};

// The cases sit on both sides of each threshold. Under 10 gives the short cast with animation 3,
// 10 up to 20 gives the middle cast with animation 2, and 20 or more gives the long cast with
// animation 1.
TEST_F(FishermanTest, TheMarkersDistanceChoosesTheCast) {
  struct Case {
    float distance;
    int32_t kind, animation;
  };
  for (const Case c : {Case{9.99f, CAST_SHORT, 3}, Case{10.0f, CAST_MIDDLE, 2}, Case{19.99f, CAST_MIDDLE, 2},
                       Case{20.0f, CAST_LONG, 1}}) {
    SCOPED_TRACE(c.distance);
    // Discards the calls recorded so far, so the check below sees only what this cast asked for.
    Calls();
    // Starts from the lure view to show that the cast moves the camera to the fishing start view.
    SceneCamera().mode = CAMERA_LURE;
    StartCast(c.distance);
    EXPECT_EQ(angler->action, FISHERMAN_CAST_STARTING);
    EXPECT_EQ(angler->castKind, c.kind);
    EXPECT_EQ(angler->castAnimation, c.animation);
    EXPECT_EQ(SceneCamera().mode, CAMERA_FISHING_START);
    EXPECT_TRUE(Has(Calls(), "SetSimControlsFightMode"));
  }
  // The pad's cast code starts it as well; a widget holding the mouse stops it.
  angler->action = FISHERMAN_IDLE;
  // The third argument is the pad code; both mouse arguments are zero, so only the pad starts this
  // cast.
  Press(0, 0, PAD_CODE_CAST);
  Frame(0.02f);
  EXPECT_EQ(angler->action, FISHERMAN_CAST_STARTING);
  angler->action = FISHERMAN_IDLE;
  // The boat's address is only a non-null capture holder here.
  TBHotspot* holder = reinterpret_cast<TBHotspot*>(&boat);
  TBEvents.captureHolder = holder;
  Press(TBBUTTON_PRESSED | TBBUTTON_DOWN);
  Frame(0.02f);
  // The holder is cleared at once so the shared event state does not block later frames or tests.
  TBEvents.captureHolder = nullptr;
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
}

// The wind-up lasts 0.9, 1.2 or 1.5 s for the short, middle and long cast. The launch comes on the
// first frame past a third, for example past 0.5 s for the long cast. Only the middle and long
// casts have a launch sound.
TEST_F(FishermanTest, TheWindUpLaunchesAtOneThirdOfTheCastWithItsSound) {
  struct Case {
    float distance;
    int sound;  // 0: none
    float duration;
  };
  for (const Case c : {Case{5.0f, 0, 0.9f}, Case{15.0f, FISHERMAN_SOUND_MIDDLE_CAST, 1.2f},
                       Case{25.0f, FISHERMAN_SOUND_LONG_CAST, 1.5f}}) {
    SCOPED_TRACE(c.distance);
    StartCast(c.distance);
    // Drains the sounds played so far, so only those of the wind-up and the flight are counted
    // below.
    Played();
    float t = 0.0f;
    const float dt = 0.01f;
    // The 5 s cap turns a cast that never launches into a failure instead of an endless loop.
    while (angler->action == FISHERMAN_CAST_STARTING && t < 5.0f) {
      Frame(dt);
      t += dt;
    }
    EXPECT_EQ(angler->action, FISHERMAN_CAST_FLYING);
    // The 1e-4 margin absorbs the error of adding 0.01 many times.
    EXPECT_GT(t, c.duration / 3.0f - 1e-4f);
    // The time before the last frame must still be at or under a third, so the launch happened on
    // the first frame past it and not later.
    EXPECT_LE(t - dt, c.duration / 3.0f + 1e-4f) << "the first frame past a third";
    for (int i = 0; i < 5; ++i) Frame(dt);  // the flight goes on: no second launch
    const std::vector<int> played = Played();
    // Both launch sounds are counted, so a short cast fails if it plays either one.
    const auto launches = std::count_if(played.begin(), played.end(), [](int id) {
      return id == FISHERMAN_SOUND_MIDDLE_CAST || id == FISHERMAN_SOUND_LONG_CAST;
    });
    EXPECT_EQ(launches, c.sound == 0 ? 0 : 1);
    if (c.sound != 0) {
      EXPECT_EQ(std::count(played.begin(), played.end(), c.sound), 1);
    }
  }
}

TEST_F(FishermanTest, TheFlightTurnsToTheLureViewAndEndsInTheRetrieve) {
  // A long cast lasts 1.5 s, so its flight runs from about 0.5 s to 1.5 s.
  StartCast(25.0f);
  while (angler->action == FISHERMAN_CAST_STARTING) Frame(0.01f);
  SceneCamera().lureOut = true;  // the lure view's flag from the launch on
  // The wind-up loop above did not add up its time, so the clock restarts at the launch's third.
  float t = 0.5f;                // a third of 1.5 s, about
  while (angler->action == FISHERMAN_CAST_FLYING && t < 5.0f) {
    Frame(0.01f);
    t += 0.01f;
  }
  EXPECT_EQ(SceneCamera().mode, CAMERA_LURE);
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
  // The 0.03 margin covers the estimated start and the 0.01 s steps.
  EXPECT_NEAR(t, 1.5f, 0.03f) << "at the end of the cast animation";
}

TEST_F(FishermanTest, ARightClickChangesNothingInTheWindUpEndsTheFlightAndAsksWithAFishOn) {
  // The wind-up.
  StartCast(15.0f);
  Calls();
  // The second argument is the right button.
  Press(0, TBBUTTON_PRESSED);
  Frame(0.01f);
  EXPECT_EQ(angler->action, FISHERMAN_CAST_STARTING);
  EXPECT_FALSE(Has(Calls(), "SetSimControlsFishingMode"));
  // The flight.
  while (angler->action == FISHERMAN_CAST_STARTING) Frame(0.01f);
  Press(0, TBBUTTON_PRESSED);
  Frame(0.01f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
  EXPECT_FALSE(angler->reeling);
  EXPECT_TRUE(Has(Calls(), "SetSimControlsFishingMode"));
  // The event state's right button is cleared, so no other handler sees the same click.
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_RIGHT], 0u) << "the click is taken";
  // A fish on: the cut-line question, whose "no" (the double's answer) keeps the fish.
  auto fish = HookFish(3.0f);
  angler->action = FISHERMAN_LURE_OUT;
  lure.lureOut = 1;
  SceneCamera().lureOut = true;
  Press(0, TBBUTTON_PRESSED);
  Frame(0.01f);
  EXPECT_TRUE(Has(Calls(), "RunCutLine"));
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
  EXPECT_EQ(pole.hookedFish, fish.get());
  // The controls' cut-line request ends it without asking.
  angler->cutLineRequest = true;
  Frame(0.01f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
  EXPECT_FALSE(angler->cutLineRequest);
  EXPECT_FALSE(Has(Calls(), "RunCutLine"));
  pole.hookedFish = nullptr;
}

// A full spool at kLineLimit gives the "took all your line" message; any other line out gives the
// broken-line message. As the messages show, 3.9 lb appears as 3 and 0.4 lb as 1.
TEST_F(FishermanTest, ABrokenOrEmptiedLineEndsTheFightWithItsMessage) {
  struct Case {
    float weight, lineOut;
    const char* message;
  };
  for (const Case c : {Case{3.9f, kLineLimit, "ShowQuickMessage The fish took all your line! You lost a 3 lb Largemouth Bass!"},
                       Case{0.4f, 30.0f, "ShowQuickMessage Your line broke! You lost a 1 lb Largemouth Bass!"}}) {
    SCOPED_TRACE(c.message);
    auto fish = HookFish(c.weight);
    angler->action = FISHERMAN_LURE_OUT;
    lure.lureOut = 1;
    SceneCamera().lureOut = true;
    SceneCamera().mode = CAMERA_FIGHT;
    pole.lineOut = c.lineOut;
    pole.strain = kStrainBroken;  // exactly 40: the rod has stopped the fight, nothing ends yet
    Calls();
    Played();
    Frame(0.02f);
    EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
    // Not even the snap plays while the strain only equals the limit.
    EXPECT_TRUE(Played().empty());
    // Just over the limit, so the next frame ends the fight, goes back to the fishing start view,
    // restores the fishing controls and plays the snap once.
    pole.strain = 40.5f;
    Frame(0.02f);
    EXPECT_EQ(angler->action, FISHERMAN_IDLE);
    EXPECT_EQ(SceneCamera().mode, CAMERA_FISHING_START);
    const std::vector<std::string> calls = Calls();
    EXPECT_TRUE(Has(calls, c.message));
    EXPECT_TRUE(Has(calls, "SetSimControlsFishingMode"));
    const std::vector<int> played = Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), POLE_SOUND_SNAP), 1);
    // Clears the hook and the strain so the next case starts fresh and the pole holds no pointer
    // to the freed fish.
    pole.hookedFish = nullptr;
    pole.strain = 0.0f;
  }
}

TEST_F(FishermanTest, ALandedFishEndsTheCastQuietly) {
  auto fish = HookFish(2.0f);
  angler->action = FISHERMAN_LURE_OUT;
  lure.lureOut = 1;
  SceneCamera().lureOut = true;
  // The landed state is set directly; no fight is simulated.
  fish->state = FISH_LANDED;
  Calls();
  Frame(0.02f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
  // Every recorded call is scanned, so any quick message fails the test.
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("ShowQuickMessage"), std::string::npos) << call;
  pole.hookedFish = nullptr;
}

TEST_F(FishermanTest, ACastWithoutABiteStaysOutUntilReeledHomeOrEnded) {
  // The lure is out: the lure view holds the flag.
  angler->action = FISHERMAN_LURE_OUT;
  lure.lureOut = 1;
  SceneCamera().lureOut = true;
  // A whole minute without a bite must not bring the lure home on its own.
  for (int i = 0; i < 600; ++i) Frame(0.1f);  // 60 s of test clock
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
  // The lure view clears the flag once the line is reeled in below 0.02.
  pole.lineOut = 0.019f;
  SceneCamera().mode = CAMERA_LURE;
  // The angler goes by the camera's flag, so the camera must update before the frame that ends the
  // cast.
  SceneCamera().Update(0.1f);
  EXPECT_FALSE(SceneCamera().lureOut);
  Frame(0.1f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
  EXPECT_EQ(SceneCamera().mode, CAMERA_FISHING_START);
  EXPECT_EQ(lure.lureOut, 0) << "the lure is back on the rod";
  // A right click ends another.
  angler->action = FISHERMAN_LURE_OUT;
  lure.lureOut = 1;
  SceneCamera().lureOut = true;
  Press(0, TBBUTTON_PRESSED);
  Frame(0.1f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
}

// The flag goes up while the lure flies even with no line measured. It stays up with 25 and with
// exactly 0.02 out. It falls only below 0.02, and it clears the lure's camera follow as it does.
TEST_F(FishermanTest, TheLureViewHoldsTheFlagWhileTheLureFliesAndWhileItIsOut) {
  Camera& camera = SceneCamera();
  camera.mode = CAMERA_LURE;
  camera.lureOut = false;
  pole.lineOut = 0.0f;  // nothing measured while it flies
  lure.flightState = LURE_FLIGHT_FLYING;
  lure.lureOut = 0;
  camera.Update(0.02f);
  EXPECT_TRUE(camera.lureOut) << "from the launch on";
  lure.flightState = LURE_FLIGHT_NONE;
  lure.lureOut = 1;
  pole.lineOut = 25.0f;
  camera.Update(0.02f);
  EXPECT_TRUE(camera.lureOut) << "in the water";
  pole.lineOut = 0.02f;
  camera.Update(0.02f);
  EXPECT_TRUE(camera.lureOut);
  // Set so that clearing it on the way home can be seen.
  lure.cameraFollow = 1;
  pole.lineOut = 0.0199f;
  camera.Update(0.02f);
  EXPECT_FALSE(camera.lureOut) << "home";
  EXPECT_EQ(lure.cameraFollow, 0u);
}

// The long cast's animation ends while the lure is still in the air. The action moves on to the
// lure being out, and it must not fall back to idle while the lure is still flying.
TEST_F(FishermanTest, ALongCastWhoseAnimationEndsFirstKeepsTheLureFlyingToTheWater) {
  Camera& camera = SceneCamera();
  StartCast(25.0f);
  while (angler->action == FISHERMAN_CAST_STARTING) {
    Frame(0.02f);
    camera.Update(0.02f);
  }
  // The lure is launched and still in the air when the cast animation ends.
  lure.flightState = LURE_FLIGHT_FLYING;
  lure.lureOut = 0;
  while (angler->action == FISHERMAN_CAST_FLYING) {
    Frame(0.02f);
    camera.Update(0.02f);
  }
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
  // One second of frames with the lure still flying.
  for (int i = 0; i < 50; ++i) {
    Frame(0.02f);
    camera.Update(0.02f);
  }
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT) << "the lure flies on";
  // It lands; the line is measured; it stays out.
  lure.flightState = LURE_FLIGHT_NONE;
  lure.lureOut = 1;
  pole.lineOut = 24.0f;
  for (int i = 0; i < 50; ++i) {
    Frame(0.02f);
    camera.Update(0.02f);
  }
  EXPECT_EQ(angler->action, FISHERMAN_LURE_OUT);
}

// The fixture's model has no node 101. Five frames must report that only once, not every frame.
// The reel then falls back to the angler's own x and z.
TEST_F(FishermanTest, AModelWithoutTheHandsNodesIsReportedOnceAndTheReelStaysWithTheAngler) {
  reports.clear();
  for (int i = 0; i < 5; ++i) Frame(0.02f);
  const auto named = std::count_if(reports.begin(), reports.end(),
                                   [](const std::string& r) { return r.find("no node 101") != std::string::npos; });
  EXPECT_EQ(named, 1);
  EXPECT_FLOAT_EQ(angler->reelShape->position.x, angler->position.x);
  EXPECT_FLOAT_EQ(angler->reelShape->position.z, angler->position.z);
}

// The boat faces 30 degrees and the angler may turn at most 75 degrees either side of it, so from
// -45 to 105. The heading turns at 90 degrees a second, so one 0.1 s frame from 30 toward 60 gives
// 39.
TEST_F(FishermanTest, TheHeadingFollowsTheMarkerWithinReachOfTheBoatsHeading) {
  boat.shape->rotation = {0.0f, 30.0f, 0.0f};
  Camera& camera = SceneCamera();
  camera.mode = CAMERA_FISHING_START;
  const auto markerAt = [&](float bearing) {
    // Degrees to radians.
    const float r = bearing / 57.295776f;
    // The marker sits 20 away on the bearing, measured from +z toward +x.
    marker->position = {angler->position.x + 20.0f * std::sin(r), 0.0f, angler->position.z + 20.0f * std::cos(r)};
  };
  markerAt(30.0f);
  Frame(0.1f);
  EXPECT_NEAR(angler->rotation.y, 30.0f, 1e-3f) << "the first frame in the fishing view snaps";
  markerAt(60.0f);
  Frame(0.1f);
  EXPECT_NEAR(angler->rotation.y, 39.0f, 1e-3f) << "90 degrees a second";
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  // Ten more frames could turn 90 degrees, but the heading stops at the marker's 60.
  EXPECT_NEAR(angler->rotation.y, 60.0f, 1e-3f);
  markerAt(170.0f);
  for (int i = 0; i < 20; ++i) Frame(0.1f);
  // 170 is past the limit, so the heading stops at 105; the 45 degrees from 60 take five of the 20
  // frames.
  EXPECT_NEAR(angler->rotation.y, 105.0f, 1e-3f) << "the boat's heading + 75";
  markerAt(-100.0f);
  for (int i = 0; i < 30; ++i) Frame(0.1f);
  // From 105 to -45 is 150 degrees, about 17 frames at 9 a frame, within the 30 given.
  EXPECT_NEAR(angler->rotation.y, -45.0f, 1e-3f) << "the boat's heading - 75";
  // Another view copies the boat; back in the fishing view the heading snaps.
  camera.mode = CAMERA_LURE;
  Frame(0.1f);
  // In another view the angler simply takes the boat's 30.
  EXPECT_NEAR(angler->rotation.y, 30.0f, 1e-3f);
  markerAt(90.0f);
  camera.mode = CAMERA_FISHING_START;
  Frame(0.1f);
  // 90 is within reach, and the first fishing frame snaps there without turning.
  EXPECT_NEAR(angler->rotation.y, 90.0f, 1e-3f);
}

// With no boat, the angler's position and its shape's position are both (100.5, 0, 204.5).
TEST_F(FishermanTest, WithoutABoatTheAnglerStandsBesideTheStartPosition) {
  ThePlayer.boat = nullptr;
  Fisherman alone(true);
  EXPECT_FLOAT_EQ(alone.position.x, 100.5f);
  EXPECT_FLOAT_EQ(alone.position.y, 0.0f);
  EXPECT_FLOAT_EQ(alone.position.z, 204.5f);
  EXPECT_FLOAT_EQ(alone.shape->position.z, 204.5f);
  // Restores the fixture's boat for the tests that follow.
  ThePlayer.boat = &boat;
}

TEST_F(FishermanTest, WithABoatTheAnglerStandsOnItsSeat) {
  // The boat turned 90 degrees at (10, 0, 20): the seat 3.8 ahead lies along x.
  boat.matrix[0][0] = 0.0f;
  boat.matrix[0][2] = -1.0f;
  boat.matrix[2][0] = 1.0f;
  boat.matrix[2][2] = 0.0f;
  boat.matrix[3][0] = 10.0f;
  boat.matrix[3][2] = 20.0f;
  Fisherman seated(false);
  EXPECT_NEAR(seated.position.x, 13.8f, 1e-5f);
  EXPECT_NEAR(seated.position.y, 0.325f, 1e-5f);
  EXPECT_NEAR(seated.position.z, 20.0f, 1e-5f);
}

TEST_F(FishermanTest, TheBigMotorSeatsTheAnglerAndTheTrollingMotorStandsItUp) {
  // The big motor puts the angler at the wheel with the driving camera. Switching back to the
  // trolling motor returns the angler to idle and the fishing start view.
  boat.bigMotor = BOAT_BIG_MOTOR;
  Frame(0.02f);
  EXPECT_EQ(angler->action, FISHERMAN_AT_WHEEL);
  EXPECT_EQ(SceneCamera().mode, CAMERA_DRIVING);
  Frame(0.02f);
  // One frame after the switch the seated shape sits 0.374 below the angler's position.
  EXPECT_NEAR(angler->shape->position.y, angler->position.y - 0.374f, 1e-5f);
  boat.bigMotor = BOAT_TROLLING_MOTOR;
  Frame(0.02f);
  EXPECT_EQ(angler->action, FISHERMAN_IDLE);
  EXPECT_EQ(SceneCamera().mode, CAMERA_FISHING_START);
}

TEST_F(FishermanTest, CancelCastEndsACastAndNothingElse) {
  // Each of the three casting actions ends in idle, with reeling stopped and the fishing start
  // view.
  for (const int32_t action : {FISHERMAN_CAST_STARTING, FISHERMAN_CAST_FLYING, FISHERMAN_LURE_OUT}) {
    SCOPED_TRACE(action);
    angler->action = action;
    angler->reeling = true;
    SceneCamera().mode = CAMERA_LURE;
    angler->CancelCast();
    EXPECT_EQ(angler->action, FISHERMAN_IDLE);
    EXPECT_FALSE(angler->reeling);
    EXPECT_EQ(SceneCamera().mode, CAMERA_FISHING_START);
  }
  // At the wheel the call changes neither the action nor the camera.
  angler->action = FISHERMAN_AT_WHEEL;
  SceneCamera().mode = CAMERA_DRIVING;
  angler->CancelCast();
  EXPECT_EQ(angler->action, FISHERMAN_AT_WHEEL);
  EXPECT_EQ(SceneCamera().mode, CAMERA_DRIVING);
}

// The rod's aim is taken from the pointer's movement since the first fishing frame. Each pixel is
// 0.2 degrees, with the sign turned: 10 right gives yaw -2 and 50 down gives pitch -10. Pitch
// stops at -30 and yaw at 45.
TEST_F(FishermanTest, TheMouseAimsTheRodWithinItsLimits) {
  Pointer(400, 300);
  Frame(0.02f);  // idle: the pointer is followed
  angler->action = FISHERMAN_LURE_OUT;
  lure.lureOut = 1;
  SceneCamera().lureOut = true;
  Frame(0.02f);
  EXPECT_FLOAT_EQ(angler->rodPitchOffset, 0.0f) << "no jump on the first frame";
  Pointer(410, 350);  // right and down: the rod turns left and pulls back
  Frame(0.02f);
  EXPECT_FLOAT_EQ(angler->rodYawOffset, -2.0f);
  EXPECT_FLOAT_EQ(angler->rodPitchOffset, -10.0f);
  Pointer(410, 900);
  Frame(0.02f);
  // 600 pixels down would be -120, so the pitch stops at -30.
  EXPECT_FLOAT_EQ(angler->rodPitchOffset, -30.0f);
  Pointer(-2000, 900);
  Frame(0.02f);
  // 2410 pixels left would be 482, so the yaw stops at 45.
  EXPECT_FLOAT_EQ(angler->rodYawOffset, 45.0f);
  angler->action = FISHERMAN_IDLE;
  lure.lureOut = 0;
  Frame(0.02f);
  EXPECT_FLOAT_EQ(angler->rodPitchOffset + angler->rodYawOffset, 0.0f) << "not fishing: no aim";
}

// ---- With the engine: the custom textures and the model writer's models ----------------------

class FishermanEngineTest : public EngineTest {
 protected:
  // The engine must start before any file is touched. The working directory moves to a folder
  // named for the process, with a models subfolder, so relative file names in the tests land
  // there.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartEngine());
    previous_ = std::filesystem::current_path();
    folder_ = std::filesystem::temp_directory_path() / ("angler_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "models");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Goes back to the old directory before the folder is removed, so the removed folder is no
    // longer the current one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    EngineTest::TearDown();
  }
  // A 24-bit bitmap of the size through the engine's own writer.
  void WriteBitmap(const char* name, int width, int height) {
    Image* image = baimage_Create(width, height, 32);
    ASSERT_NE(image, nullptr);
    baimage_AllocatePixels(image);
    // Fills the stride's bytes for each row with a repeating pattern that wraps at 256.
    for (int i = 0; i < image->stride * height; ++i) image->pixels[i] = static_cast<uint8_t>(i * 7);
    EXPECT_NE(rtbmp_ImageWrite(image, name), nullptr);
    baimage_Destroy(image);
  }
  // A 16-bit bitmap: the file header, the info header and the 5-5-5 pixels.
  void Write16BitBitmap(const char* name, int width, int height) {
    // Each BMP row is padded to a multiple of 4 bytes: width 8 gives 16 bytes, width 3 would give
    // 6 rounded up to 8.
    const int row = (width * 2 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, followed by the pixels, which
    // stay zero.
    const uint32_t size = 54 + static_cast<uint32_t>(row * height);
    std::vector<uint8_t> bytes(size, 0);
    // Writes the low n bytes of the value in little-endian order.
    const auto put = [&](size_t at, uint32_t value, int n) {
      for (int k = 0; k < n; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, size, 4);
    // Offset 10 holds where the pixels start, 14 the info header's size, 18 and 22 the width and
    // height, 26 the planes and 28 the bits per pixel.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 16, 2);
    FILE* out = std::fopen(name, "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Each result code names the case. -1 means there is no default bitmap, and the out name is the
// plain texture name. 1 means there is no custom file, 2 a 16-bit one and 3 one of another size;
// in those three cases the out name is the default bitmap. 0 means the custom bitmap is taken.
TEST_F(FishermanEngineTest, ACustomTextureIsTakenOnlyWhenItFits) {
  char out[260];
  // No default bitmap: the texture keeps the model's own image.
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman", "Custom Fisherman.bmp"), -1);
  EXPECT_STREQ(out, "Fisherman");
  WriteBitmap("Fisherman.bmp", 8, 8);
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman", "Custom Fisherman.bmp"), 1);
  EXPECT_STREQ(out, "Fisherman.bmp");
  Write16BitBitmap("Custom Fisherman.bmp", 8, 8);
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman", "Custom Fisherman.bmp"), 2) << "16 bits deep";
  EXPECT_STREQ(out, "Fisherman.bmp");
  WriteBitmap("Custom Fisherman.bmp", 16, 8);
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman", "Custom Fisherman.bmp"), 3) << "another size";
  EXPECT_STREQ(out, "Fisherman.bmp");
  WriteBitmap("Custom Fisherman.bmp", 8, 8);
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman", "Custom Fisherman.bmp"), 0);
  EXPECT_STREQ(out, "Custom Fisherman.bmp");
  // A texture name with an extension looks for the bitmap of that name.
  EXPECT_EQ(ResolveCustomTexture(out, sizeof out, "Fisherman.png", "Custom Fisherman.bmp"), 0);
}

TEST_F(FishermanEngineTest, TheModelWritersAnglerHoldsTheReelAtItsHandAndTheRodTipAtItsEnd) {
  std::string error;
  for (const ModelwriterModel& model : modelwriterAnglerModels) {
    // Writes every angler model, then the animations, into the temporary models folder the fixture
    // made.
    ASSERT_TRUE(ModelwriterWriteModel("models", model, error)) << error;
  }
  ASSERT_TRUE(ModelwriterWriteAnglerAnimations("models", error)) << error;
  std::vector<std::string> seen;
  // A default rod description, so the rod is built from its defaults.
  ThePlayer.currentRod = PoleInfo{};
  Fisherman angler(false);
  // The player's globals point at locals and are cleared before those locals go out of scope.
  ThePlayer.fisherman = &angler;
  Pole rod;
  ThePlayer.pole = &rod;
  // One update of each, so the figure's nodes and the rod's nodes are placed.
  angler.Update(0.02f);
  rod.Update(0.02f);
  ASSERT_NE(angler.shape->GetNodeFrame(FISHERMAN_NODE_REEL), nullptr) << "the figure's skeleton";
  Point3F hand{};
  angler.shape->GetNodePosition(&hand, FISHERMAN_NODE_REEL);
  EXPECT_NEAR(angler.reelShape->position.x, hand.x, 1e-4f);
  EXPECT_NEAR(angler.reelShape->position.y, hand.y, 1e-4f);
  EXPECT_GT(hand.y, 1.0f) << "at chest height";
  // The tip is the rod's length ahead of its butt.
  const float dx = rod.nodes[0].x - rod.nodes[POLE_NODES - 1].x, dy = rod.nodes[0].y - rod.nodes[POLE_NODES - 1].y,
              dz = rod.nodes[0].z - rod.nodes[POLE_NODES - 1].z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), MODELWRITER_ROD_LENGTH, 0.01f);
  EXPECT_FLOAT_EQ(rod.tip.x, rod.nodes[0].x);
  ThePlayer.fisherman = nullptr;
  ThePlayer.pole = nullptr;
  const std::vector<std::string> reports = TakeReports();
  // No report may mention a missing node, as it does for the fixture's own model.
  for (const std::string& r : reports) EXPECT_EQ(r.find("no node"), std::string::npos) << r;
}

}  // namespace
