/*
 * Drives MainProgramLoop over a lake scene that notes its update and render, with a boat and
 * angler that note their steps in the call log, and compares the calls taken after each Update or
 * DrawOverlays. The fixture points ThePlayer, TheLake and ThePopulation at its own members and
 * clears them in TearDown before the base deletes the scene. The cases cover the clamp of the
 * frame time, a new-day request by career, tournament or neither, the end of a free trip's day
 * offline, as host or as joiner, the one-frame render skip, and a loop switch inside TheFishing's
 * main loop.
 */
#include "game/shell/mainloop.h"
#include "game/shell/fishing.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <string>
#include <vector>

#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "game/world/loop_fixture.h"

namespace {

// A lake scene that tells its update and render.
class TestScene : public LakeScene {
 public:
  TestScene() : LakeScene(LAKESCENE_EMPTY) {}
  void Update(float dt) override {
    // The step is printed to three decimals so the clamped frame time compares as text, as in
    // "Scene::Update 0.011".
    char text[64];
    std::snprintf(text, sizeof text, "Scene::Update %.3f", dt);
    CallLog.calls.emplace_back(text);
  }
  void Render() override { CallLog.calls.emplace_back("Scene::Render"); }
};

// A boat whose step is noted among the noted calls.
class NotedBoat : public Boat {
 public:
  void Update(float dt) override {
    NoteCall("Boat::Update %g", dt);
    Boat::Update(dt);
  }
};

// The angler's figure with its step noted.
class NotedAngler : public Fisherman {
 public:
  // Notes the step without running the figure's own update.
  void Update(float dt) override { NoteCall("Fisherman::Update %g", dt); }
};

// The lake, the angler's objects and a tournament-ready scene.
class MainLoopTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    scene = new TestScene;
    scene->camera = &camera;
    scene->startPosition = {100.0f, 4.5f, 250.0f};
    scene->startRotation = {0.0f, 90.0f, 0.0f};
    TheLake = &lake;
    ThePlayer.boat = &boat;
    ThePlayer.marker = &marker;
    ThePlayer.fisherman = &angler;
    ThePopulation = &population;
    TheTripConditions.airTemperature = 61;
    TheTripConditions.waterTemperature = 55;
    camera.tracking = true;
    boat.position = {1.0f, 2.0f, 3.0f};
    boat.bigMotor = BOAT_BIG_MOTOR;
    boat.currentMotorSound = 7;
    marker.boatDistance = 12.0f;
    marker.boatBearing = -40.0f;
  }
  void TearDown() override {
    // The camera is a fixture member, so the scene is unhooked from it before the base's TearDown
    // deletes the scene.
    if (scene != nullptr) scene->camera = nullptr;
    ThePlayer.boat = nullptr;
    ThePlayer.marker = nullptr;
    ThePlayer.fisherman = nullptr;
    TheLake = nullptr;
    ThePopulation = nullptr;
    LoopTest::TearDown();  // deletes the scene
  }

  MainProgramLoop loop;
  TestScene* scene = nullptr;
  Camera camera{0, 0, 0, false};  // no engine: a camera that draws nothing
  Lake lake;
  NotedBoat boat;
  Marker marker;
  NotedAngler angler;
  FishPopulation population;
  // Only their addresses are used, cast to the front end's career and tournament pointers so that
  // those are not null.
  int careerStandIn = 0;
  int tournamentStandIn = 0;
};

TEST_F(MainLoopTest, TheSceneStepsByTheFrameTimeClampedToATenthAndAHundredth) {
  // The Toolbox clock's first reading is its 0, which a timer takes for "not started yet".
  TBTimer().Elapsed();
  PlatformAdvanceTestClock(1);
  loop.Update();  // the timer starts at the first update
  TakeCalls();
  // Each pair is the clock's advance and the expected step: 250 ms is clamped to 0.100 s, 5 ms
  // raised to 0.010 s, and 11 ms passes as 0.011 s.
  const std::vector<std::pair<DWORD, std::string>> cases = {
      {250, "0.100"}, {5, "0.010"}, {50, "0.050"}, {100, "0.100"}, {10, "0.010"}, {11, "0.011"}, {99, "0.099"}};
  for (const auto& [ms, seconds] : cases) {
    PlatformAdvanceTestClock(ms);
    loop.Update();
    // Every update runs these four in this order; the scene's step comes last.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"HandleSimKeys", "ProcessPendingCommand", "RunDeferredCall",
                                                     "Scene::Update " + seconds}))
        << ms << " ms";
  }
  EXPECT_FLOAT_EQ(MainProgramLoop::FrameTime(250), 0.1f);
  EXPECT_FLOAT_EQ(MainProgramLoop::FrameTime(5), 0.01f);
  EXPECT_FLOAT_EQ(MainProgramLoop::FrameTime(50), 0.05f);
}

TEST_F(MainLoopTest, WithoutASceneOnlyTheKeysAndTheCommonUpdateRun) {
  scene->camera = nullptr;  // the fixture's
  delete scene;
  scene = nullptr;
  loop.Update();
  // With no scene the scene's step is the only call left out.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"HandleSimKeys", "ProcessPendingCommand", "RunDeferredCall"}));
}

struct NewDayCase {
  const char* name;
  bool career;
  bool careerFlagged;
  bool tournament;
  std::vector<std::string> calls;
  bool tournamentDay;
};

class NewDay : public MainLoopTest, public ::testing::WithParamInterface<NewDayCase> {};

// What a tournament day adds after the four common calls: the livewell emptied, the boat stepped
// by 0 and the angler by 2, then the interface popped.
const std::vector<std::string> kTournamentDay = {
    "ClearLivewell",          "Boat::Update 0",
    "Fisherman::Update 2",
    "PopAlphaInterface",
};

TEST_P(NewDay, BeginsTheCareersEventTheTournamentsDayOrTheLoading) {
  const NewDayCase& c = GetParam();
  if (c.career) FrontEnd.career = reinterpret_cast<Career*>(&careerStandIn);
  FrontEnd.careerNextEvent = c.careerFlagged;
  if (c.tournament) FrontEnd.tournament = reinterpret_cast<Tournament*>(&tournamentStandIn);
  scene->newDayRequest = true;
  loop.Update();
  std::vector<std::string> calls = TakeCalls();
  ASSERT_GE(calls.size(), 4u);
  calls.erase(calls.begin(), calls.begin() + 4);  // keys, command, deferred call, the scene's step
  EXPECT_EQ(calls, c.calls);
  EXPECT_FALSE(scene->newDayRequest);
  EXPECT_FALSE(FrontEnd.careerNextEvent) << "the career's flag is taken";
  // Only a tournament day sets the one-frame skip; a loading leaves it false.
  EXPECT_EQ(scene->skipRender, c.tournamentDay);
  if (c.tournamentDay) {
    EXPECT_EQ(lake.airTemperature, 61);
    EXPECT_EQ(lake.waterTemperature, 55);
    EXPECT_EQ(lake.baseWaterTemperature, 55);
    EXPECT_EQ(boat.bigMotor, BOAT_TROLLING_MOTOR);
    EXPECT_EQ(boat.currentMotorSound, 0);
    EXPECT_EQ(boat.resetFlag, 1);
    EXPECT_EQ(boat.position.x, 100.0f);
    EXPECT_EQ(boat.position.z, 250.0f);
    EXPECT_EQ(boat.rotation.y, 90.0f);
    EXPECT_TRUE(boat.positionChanged && boat.rotationChanged);
    EXPECT_EQ(marker.boatDistance, 30.0f);
    EXPECT_EQ(marker.boatBearing, 15.0f);
    // Beside the boat at 30 and 105 degrees (its heading and 15), on the water.
    EXPECT_NEAR(marker.position.x, 100.0f + 30.0f * std::sin(105.0f * 3.14159265f / 180.0f), 1e-3);
    EXPECT_NEAR(marker.position.z, 250.0f + 30.0f * std::cos(105.0f * 3.14159265f / 180.0f), 1e-3);
    EXPECT_EQ(marker.position.y, lake.waterLevel);
    EXPECT_EQ(angler.position.x, 100.0f);
    // The fish are placed again around the boat where it starts.
    EXPECT_EQ(population.centre.x, 100.0f);
    EXPECT_EQ(population.centre.z, 250.0f);
    EXPECT_FALSE(camera.tracking);
    // The next frame draws no scene; the one after does.
    loop.DrawOverlays();
    EXPECT_TRUE(TakeCalls().empty());
    loop.DrawOverlays();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Scene::Render"});
  } else {
    EXPECT_EQ(boat.bigMotor, BOAT_BIG_MOTOR);
    EXPECT_TRUE(camera.tracking);
  }
}

// A flagged career takes the loading even in a tournament; an unflagged career inside a tournament
// gets the tournament's day; with no tournament the loading is shown.
INSTANTIATE_TEST_SUITE_P(
    Requests, NewDay,
    ::testing::Values(NewDayCase{"CareerFlagged", true, true, true, {"ClearLivewell", "ShowLoading", "PopAlphaInterface"}, false},
                      NewDayCase{"CareerNotFlaggedInATournament", true, false, true, kTournamentDay, true},
                      NewDayCase{"Tournament", false, false, true, kTournamentDay, true},
                      NewDayCase{"Neither", false, false, false, {"ShowLoading"}, false},
                      NewDayCase{"CareerNotFlagged", true, false, false, {"ShowLoading"}, false}),
    [](const ::testing::TestParamInfo<NewDayCase>& info) { return info.param.name; });

struct EndOfDayCase {
  const char* name;
  int32_t hour;
  int32_t mode;
  bool online;
  bool master;
  uint32_t flags;
  bool lake;
  std::vector<std::string> calls;
};

class EndOfDay : public MainLoopTest, public ::testing::WithParamInterface<EndOfDayCase> {};

// The calls of an ended day, after the four common ones, in their order.
const std::vector<std::string> kEndTheDay = {"CloseFightMeter", "SetSimControlsFishingMode", "QueueDeferredCall ReturnFromTrip", "RunFadeScreen"};

// The host first tells the others the day is over, then ends it as offline does.
std::vector<std::string> HostEnds() {
  std::vector<std::string> calls = {"SendSetFlags 0x10 0"};
  calls.insert(calls.end(), kEndTheDay.begin(), kEndTheDay.end());
  return calls;
}

TEST_P(EndOfDay, EndsAFreeTripOverItsEndHourOfflineOrAsTheHostSays) {
  const EndOfDayCase& c = GetParam();
  // The day ends only past the end hour: 19 against 18 ends it, 18 does not.
  lake.hour = c.hour;
  lake.endHour = 18;
  FrontEnd.gameMode = c.mode;
  int someSession = 0;
  if (c.online) FrontEnd.session = reinterpret_cast<OnlineSession*>(&someSession);
  FrontEnd.master = c.master;
  FrontEnd.statusFlags = c.flags;
  // Without a lake no day is ended at all.
  if (!c.lake) TheLake = nullptr;
  lake.gameMilliseconds = 5000;
  loop.Update();
  std::vector<std::string> calls = TakeCalls();
  ASSERT_GE(calls.size(), 4u);
  calls.erase(calls.begin(), calls.begin() + 4);
  EXPECT_EQ(calls, c.calls);
  EXPECT_FALSE(scene->tripEnded) << "the trip-ended flag is cleared after the fade";
  // The day's clock goes back to 0 only when the day was ended.
  EXPECT_EQ(lake.gameMilliseconds, c.calls.empty() ? 5000u : 0u);
}

// A joiner ignores the hour: 0x08 at hour 20 does not end its day, while 0x18, whose 0x10 bit the
// host sends, ends it at hour 12 and sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Days, EndOfDay,
    ::testing::Values(EndOfDayCase{"OfflineOverTheEndHour", 19, GAMEMODE_FISHING_TRIP, false, false, 0, true, kEndTheDay},
                      EndOfDayCase{"OfflineAtTheEndHour", 18, GAMEMODE_FISHING_TRIP, false, false, 0, true, {}},
                      EndOfDayCase{"Tournament", 19, GAMEMODE_TOURNAMENT, false, false, 0, true, {}},
                      EndOfDayCase{"Career", 19, GAMEMODE_CAREER, false, false, 0, true, {}},
                      EndOfDayCase{"NoLake", 19, GAMEMODE_FISHING_TRIP, false, false, 0, false, {}},
                      EndOfDayCase{"HostOver", 19, GAMEMODE_FISHING_TRIP, true, true, 0, true, HostEnds()},
                      EndOfDayCase{"HostNotOver", 18, GAMEMODE_FISHING_TRIP, true, true, 0, true, {}},
                      EndOfDayCase{"JoinerOverWithoutTheHostsWord", 20, GAMEMODE_FISHING_TRIP, true, false, 0x08, true, {}},
                      EndOfDayCase{"JoinerOnTheHostsWord", 12, GAMEMODE_FISHING_TRIP, true, false, 0x18, true, kEndTheDay}),
    [](const ::testing::TestParamInfo<EndOfDayCase>& info) { return info.param.name; });

TEST_F(MainLoopTest, DrawOverlaysRendersTheSceneUnlessItsRenderIsSkippedOnce) {
  loop.DrawOverlays();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Scene::Render"});
  // The skip is taken by one DrawOverlays and cleared, so the next draws again.
  scene->skipRender = true;
  loop.DrawOverlays();
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_FALSE(scene->skipRender);
  scene->camera = nullptr;  // the fixture's
  delete scene;
  scene = nullptr;
  loop.DrawOverlays();  // no scene: nothing to draw, no crash
  EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace

namespace {

// Loops that tell their slot calls; the first switches to the second in its Frame, the second
// sets the quit flag in its update.
class SwitchingLoop : public ProgramLoop {
 public:
  // Each loop adds its name and slot to a list shared by the pair; the list outlives both loops.
  SwitchingLoop(const char* name, std::vector<std::string>& seen) : name_(name), seen_(seen) {}
  void Frame(int fps) override {
    seen_.push_back(std::string(name_) + " Frame " + std::to_string(fps));
    if (next != nullptr) TheFishing.loop = next;
  }
  void Update() override {
    seen_.push_back(std::string(name_) + " Update");
    if (quits) TheFishing.quit = true;
  }
  void Render() override { seen_.push_back(std::string(name_) + " Render"); }
  void DrawOverlays() override { seen_.push_back(std::string(name_) + " DrawOverlays"); }
  ProgramLoop* next = nullptr;
  bool quits = false;

 private:
  const char* name_;
  std::vector<std::string>& seen_;
};

TEST(MainLoop, ASlotThatSwitchesLoopsTakesEffectAtTheNextSlotCall) {
  std::vector<std::string> seen;
  SwitchingLoop first("first", seen), second("second", seen);
  first.next = &second;
  second.quits = true;
  ProgramLoop* saved = TheFishing.loop;
  TheFishing.loop = &first;
  TheFishing.quit = false;
  // The first loop's Frame, at 120, switches TheFishing.loop, so the Update, Render and
  // DrawOverlays of that same pass all go to the second; its Update sets quit, yet Render and
  // DrawOverlays still run before the loop ends.
  TheFishing.RunMainLoop();
  EXPECT_EQ(seen, (std::vector<std::string>{"first Frame 120", "second Update", "second Render",
                                            "second DrawOverlays"}));
  // TheFishing is global, so its loop and quit flag are restored for the tests after this one.
  TheFishing.loop = saved;
  TheFishing.quit = false;
}

}  // namespace
