// The lake scene on the builder's lake "Test": loading, the start position, the detail level, the
// weather, the step order of the scene and of the current angler, the surface passes, the end of
// a trip, bad lake folders and a clean tear-down.
#include "game/world/lakescene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/core/baraster.h"
#include "facet/world/baworld.h"
#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/lakescene_fixture.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/precip.h"
#include "game/world/randomobjects.h"
#include "game/world/shape.h"
#include "game/world/sky.h"
#include "game/world/callrecord.h"
#include "game/world/treeline.h"
#include "game/world/water.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"

namespace {

namespace fs = std::filesystem;

// Joins lines with newlines for failure messages.
std::string SceneLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// True when any line contains the text anywhere in it.
bool SceneHolds(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Builds with the default parameters and checks every part the scene owns, plus the globals it
// sets.
TEST_F(LakeSceneTest, LoadsTheLakesPartsAndMountsItsVolumes) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded()) << SceneLines(TakeReports());
  EXPECT_EQ(CurrentScene, lake.get());
  EXPECT_NE(lake->terrain, nullptr);
  EXPECT_NE(lake->sky, nullptr);
  EXPECT_NE(lake->water, nullptr);
  ASSERT_NE(lake->treeline, nullptr);
  EXPECT_TRUE(lake->treeline->BlockMode()) << "the compiled .tre is taken before the .wal";
  EXPECT_EQ(lake->rain, nullptr) << "no rain on a sunny day";
  EXPECT_NE(lake->world, nullptr);
  // 750 is 75 cells of 10.
  EXPECT_FLOAT_EQ(lake->ViewRange(), 750.0f) << "75 x the cell size of 10";
  EXPECT_FLOAT_EQ(lake->water->level, 12.0f);
  EXPECT_FLOAT_EQ(TheLake->waterLevel, 12.0f);
  EXPECT_TRUE(TBFileExists("lakemark.txt", false)) << "the lake's volume is mounted";
  EXPECT_TRUE(TBFileExists("seasonmark.txt", false)) << "the season's volume is mounted";
  EXPECT_EQ(ThePopulation, lake->population);
  EXPECT_NE(ThePlayer.boat, nullptr);
  EXPECT_EQ(LakeTerrain::bandTint, 0xff7d776du) << "the band is tinted with slot 0's colour below the water";
}

// The scene's world is the lake's import: a sector a block, each holding that block's one
// triangle over the terrain's height range, and nothing but positions (no texture, light or normal).
TEST_F(LakeSceneTest, BoundsTheLakeWithASectorABlock) {
  // Walks the world's sector tree with an explicit stack.
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded()) << SceneLines(TakeReports());
  World* world = lake->world;
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->flags, 0u);
  EXPECT_EQ(world->numTexCoordSets, 0);
  const LakeTerrain& terrain = *lake->terrain;
  const float b = static_cast<float>(terrain.BlockSize());
  int32_t blocks = 0, others = 0;
  std::vector<Sector*> open{world->rootSector};
  while (!open.empty()) {
    Sector* sector = open.back();
    open.pop_back();
    // A plane sector pushes both children. Only atomic sectors are counted.
    if (!basector_IsAtomic(sector)) {
      const PlaneSector* plane = basector_Plane(sector);
      open.push_back(plane->left);
      open.push_back(plane->right);
      continue;
    }
    const WorldSector* s = basector_Atomic(sector);
    // Atomic sectors without triangles are skipped and counted as neither.
    if (s->numTriangles == 0) continue;
    const BoundingBox& box = s->tightBoundingBox;
    // A block sector has exactly one triangle, a tight box exactly one block wide in x and z, and
    // a height span equal to the terrain's lowest and highest heights.
    const bool block = s->numTriangles == 1 && box.sup.x - box.inf.x == b && box.sup.z - box.inf.z == b &&
                       box.inf.y == terrain.lowestHeight && box.sup.y == terrain.highestHeight;
    ++(block ? blocks : others);
  }
  // One such sector per block, and nothing else.
  EXPECT_EQ(blocks, terrain.blocksAcross * terrain.blocksDown);
  EXPECT_EQ(others, 0);
}

TEST_F(LakeSceneTest, PutsTheStartOfALakeFileOnTheMirroredTerrainAndStepsOnce) {
  LakeBuildParams params;
  // 25 blocks of 8 cells of 10 make the terrain 2000 wide.
  params.blocksAcross = 25;  // 25 x 8 cells x 10 = 2000 wide
  BuildLake(params, [](Lake& lake) {
    lake.startLocation[0] = 100.0f;
    lake.startLocation[1] = 250.0f;
    // 1.5708 radians is the 90 degrees the start heading is expected in.
    lake.startLocation[2] = 1.5708f;
  });
  // Calls made while building are drained first.
  TakeCalls();
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  // x = 100 in the lake file lands at 1899 on the mirrored 2000-wide terrain. z stays 250.
  EXPECT_FLOAT_EQ(lake->startPosition.x, 1899.0f);
  EXPECT_FLOAT_EQ(lake->startPosition.z, 250.0f);
  // 12 + 1.5 = 13.5.
  EXPECT_FLOAT_EQ(lake->startPosition.y, 13.5f) << "1.5 above the water";
  EXPECT_NEAR(lake->startRotation.y, 90.0f, 0.001f);
  EXPECT_FLOAT_EQ(ThePlayer.boat->position.x, 1899.0f) << "the boat starts there";
  EXPECT_FLOAT_EQ(ThePlayer.boat->position.z, 250.0f);
  // The camera was put there; the first step's fishing view stands it behind the angler.
  EXPECT_NEAR(lake->camera->position.x, 1899.0f, 10.0f);
  EXPECT_NEAR(lake->camera->position.z, 250.0f, 10.0f);
  EXPECT_NEAR(TheLake->startLocation[1], 90.0f, 0.001f) << "the lake keeps (x, heading, z)";
  // The boat's debug line shows it at the start after one step, at the water level 12.
  EXPECT_EQ(std::string(ThePlayer.boat->DebugLine(1)), "BoatPosition:  1899.0, 12.0, 250.0") << "stepped once";
}

TEST_F(LakeSceneTest, ALakeWithoutItsDescriptionLoadsWithTheDefaults) {
  BuildLake({});
  // Both description files are removed, so the scene falls back to its defaults.
  fs::remove(lakeFolder + "Test.lke");
  fs::remove(lakeFolder + "Test.lak");
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded()) << SceneLines(TakeReports());
  EXPECT_FALSE(TheLake->loaded);
  EXPECT_FLOAT_EQ(lake->startPosition.x, 0.0f) << "not mirrored";
  EXPECT_FLOAT_EQ(lake->startPosition.y, 13.5f);
}

TEST_F(LakeSceneTest, ALakeWithoutTerrainReportsAndThenDoesNothing) {
  BuildLake({});
  // Only the terrain file is removed, so loading stops at the terrain.
  fs::remove(lakeFolder + "Test.trn");
  OwnedScene lake = MakeScene();
  const std::vector<std::string> reports = TakeReports();
  EXPECT_TRUE(SceneHolds(reports, "Couldn't create terrain for 'Test'")) << SceneLines(reports);
  EXPECT_TRUE(SceneHolds(reports, "Cannot create scene")) << SceneLines(reports);
  EXPECT_FALSE(lake->Loaded());
  EXPECT_EQ(ThePlayer.boat, nullptr) << "no angler objects on a lake that did not load";
  TakeCalls();
  // Ten updates and renders of the failed scene must note no calls at all.
  for (int frame = 0; frame < 10; ++frame) {
    lake->Update(0.05f);
    lake->Render();
  }
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{}) << "a failed scene steps nothing";
  // With no lake loaded, both global queries return 0.
  EXPECT_EQ(GetWaterDepth({10.0f, 0.0f, 10.0f}), 0.0f);
  EXPECT_EQ(GetTerrainHeight(10.0f, 10.0f), 0.0f);
}

TEST_F(LakeSceneTest, ClampsTheDetailLevelAndAppliesTheSameLevelOnlyWhenForced) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  const struct {
    int32_t level;
    int32_t applied;
    float fieldOfView;
  } cases[] = {{12, 9, 45.0f}, {-3, 0, 22.5f}, {2, 2, 45.0f}, {3, 3, 45.0f}, {4, 4, 45.0f}, {5, 5, 45.0f},
               {6, 6, 45.0f},  {7, 7, 45.0f},   {8, 8, 45.0f}, {9, 9, 45.0f}, {1, 1, 33.75f}};
  for (const auto& c : cases) {
    lake->SetDetailLevel(c.level, false);
    EXPECT_EQ(lake->detailLevel, c.applied) << c.level;
    EXPECT_FLOAT_EQ(lake->fieldOfViewAbove, c.fieldOfView) << c.level;
  }
  // After the last case the level is already 1.
  lake->fieldOfViewAbove = 1.0f;  // a mark the next apply overwrites
  lake->SetDetailLevel(1, false);
  EXPECT_FLOAT_EQ(lake->fieldOfViewAbove, 1.0f) << "the same level again does nothing";
  lake->SetDetailLevel(1, true);
  EXPECT_FLOAT_EQ(lake->fieldOfViewAbove, 33.75f) << "forced, it is applied";
}

// The camera's clipping and fog by the side of the water, the lighting slot and the weather, the
// codes clamped into the tables.
TEST_F(LakeSceneTest, ClipsAndFogsByTheSideOfTheWaterTheSlotAndTheWeather) {
  BuildLake({});
  const struct {
    int32_t slot;
    int32_t weather;
    float height;  // of the camera; the water lies at 12
    bool above;
    float farClip;
    float fog;
  } cases[] = {
      {4, WEATHER_SUNNY, 10.0f, false, 8.0f, -7.0f},      {99, WEATHER_SUNNY, 10.0f, false, 8.0f, -7.0f},
      {-2, WEATHER_SUNNY, 10.0f, false, 40.0f, -5.0f},    {2, WEATHER_SUNNY, 12.0f, false, 25.0f, -15.0f},
      {0, WEATHER_SUNNY, 20.0f, true, 1560.0f, -155.0f},  {0, WEATHER_RAIN, 20.0f, true, 1040.0f, -500.0f},
      {0, 7, 20.0f, true, 1040.0f, -500.0f},              {0, -1, 12.01f, true, 1560.0f, -155.0f},
  };
  for (const auto& c : cases) {
    TheTripConditions.lightingSlot = c.slot;
    TheTripConditions.weather = c.weather;
    // A new scene is made for each case after the slot and weather are set.
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded());
    Place(*lake, 160.0f, c.height, 100.0f);
    lake->Render();
    EXPECT_EQ(lake->aboveWater, c.above) << c.slot << " " << c.height;
    EXPECT_FLOAT_EQ(lake->camera->camera->farPlane, c.farClip) << c.slot << " " << c.weather << " " << c.height;
    EXPECT_FLOAT_EQ(lake->camera->camera->fogPlane, c.fog) << c.slot << " " << c.weather << " " << c.height;
    // The ambient light comes from the sun lights above the water and from the underwater lights
    // below it.
    EXPECT_EQ(lake->GetAmbientLight(), c.above ? lake->sunLights->ambient : lake->underwaterLights->ambient);
  }
}

// A boat that queues one entry on each draw list and records the flags each is drawn with.
std::vector<std::string> gDraws;

// Notes the list and the flags it was drawn with. Returns 1.
int32_t DrawBelow(void*, int32_t, int32_t flags) {
  gDraws.push_back("below " + std::to_string(flags));
  return 1;
}

int32_t DrawAbove(void*, int32_t, int32_t flags) {
  gDraws.push_back("above " + std::to_string(flags));
  return 1;
}

class ListBoat : public Boat {
 public:
  // Queues exactly one entry on each list per render, so each recorded draw names the pass flags
  // of one list.
  void Render(Camera*) override {
    DrawList::Append(BelowSurfaceDrawList, 1.0f, 0, DrawBelow);
    DrawList::Append(AboveSurfaceDrawList, 1.0f, 0, DrawAbove);
  }
};

TEST_F(LakeSceneTest, DrawsEachListInItsPassAndSkipsTheReflectionOverLowDetailWater) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  // The scene's boat is replaced, so the only queued entries are ListBoat's.
  delete ThePlayer.boat;
  ThePlayer.boat = new ListBoat;
  const struct {
    float height;
    bool lowDetail;
    std::vector<std::string> draws;
  } cases[] = {
      {20.0f, false, {"below 10", "above 2"}},  // the reflection pass, then the list above
      {20.0f, true, {"above 6"}},
      {5.0f, false, {"above 8", "below 0"}},
      {5.0f, true, {"above 12", "below 4"}},
  };
  for (const auto& c : cases) {
    lake->water->lowDetail = c.lowDetail;
    Place(*lake, 160.0f, c.height, 100.0f);
    gDraws.clear();
    lake->Render();
    EXPECT_EQ(gDraws, c.draws) << c.height << (c.lowDetail ? " low detail" : "");
  }
  // Cleared at the end so that no record outlives the test.
  gDraws.clear();
}

TEST_F(LakeSceneTest, RebuildsSkyAndRainOnlyWhenTheWeatherChanged) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  Sky* sunny = lake->sky;
  lake->ChangeWeather();
  // The same pointer shows that no new sky was made.
  EXPECT_EQ(lake->sky, sunny) << "the same weather rebuilds nothing";
  TheTripConditions.weather = WEATHER_RAIN;
  lake->ChangeWeather();
  EXPECT_EQ(TheLake->weather, WEATHER_RAIN);
  ASSERT_NE(lake->sky, nullptr);
  EXPECT_NE(lake->rain, nullptr) << "rain made";
  // The sky's base height is the rain set's.
  EXPECT_FLOAT_EQ(lake->sky->baseHeight, SkyBaseHeight(WEATHER_RAIN)) << "the sky of the rain set";
  TheTripConditions.weather = WEATHER_SUNNY;
  lake->ChangeWeather();
  EXPECT_EQ(lake->rain, nullptr) << "rain deleted";
  EXPECT_FLOAT_EQ(lake->sky->baseHeight, SkyBaseHeight(WEATHER_SUNNY));
}

// An effects device that notes each sound it is asked to play among the noted steps.
class NotingSoundDevice : public TBSoundDevice {
 public:
  NotingSoundDevice() {
    // Claims the effects group with 1000 handles.
    first = SOUND_GROUP_EFFECTS;
    count = 1000;
  }
  // Notes the handle among the noted calls and reports success.
  int Play(int handle, unsigned, int, int, int, int) override {
    NoteCall("Play %d", handle);
    return 1;
  }
};

bool IsAmbientPlay(const std::string& call) {
  int id = 0;
  // Matches "Play <id>" with the id from SOUND_AMBIENT_SHORE to SOUND_AMBIENT_LAKE + 18, both ends
  // included.
  return std::sscanf(call.c_str(), "Play %d", &id) == 1 && id >= SOUND_AMBIENT_SHORE &&
         id <= SOUND_AMBIENT_LAKE + 18;
}

TEST_F(LakeSceneTest, MakesRainOnARainyDayAndItsLoopSounds) {
  BuildLake({});
  TheTripConditions.weather = WEATHER_RAIN;
  NotingSoundDevice effects;
  GameSounds.Reset();
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  ASSERT_NE(lake->rain, nullptr);
  // 750 drops over an extent of 30.
  EXPECT_EQ(lake->rain->capacity, 750);
  EXPECT_FLOAT_EQ(lake->rain->extent, 30.0f);
  TakeCalls();
  lake->Update(0.05f);  // the first step above the water only starts the ambience's wait
  lake->Update(0.05f);
  const std::vector<std::string> calls = TakeCalls();
  // Exactly one play of the rain's loop across the two steps.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Play " + std::to_string(SOUND_RAIN)), 1) << SceneLines(calls);
}

// A marker whose step is noted in the order of the noted steps.
class NotedMarker : public Marker {
 public:
  // %g prints 0.06 as "0.06", as the expected calls spell it.
  void Update(float dt) override { NoteCall("Marker::Update %g", dt); }
};

// A boat whose step is noted likewise.
class NotedBoat : public Boat {
 public:
  void Update(float dt) override { NoteCall("Boat::Update %g", dt); }
};

// The angler's figure and rod, noted likewise.
class NotedFisherman : public Fisherman {
 public:
  void Update(float dt) override { NoteCall("Fisherman::Update %g", dt); }
};
class NotedPole : public Pole {
 public:
  void Update(float dt) override { NoteCall("Pole::Update %g", dt); }
};
class NotedLure : public Lure {
 public:
  void Update(float dt) override { NoteCall("Lure::Update %g", dt); }
};

TEST_F(LakeSceneTest, StepsTheAnglerInItsBindingOrderThenThePlacedMarker) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  // Each angler object is deleted and replaced with its noting double, so the step order shows in
  // the call log.
  delete ThePlayer.marker;
  ThePlayer.marker = new NotedMarker;
  delete ThePlayer.boat;
  ThePlayer.boat = new NotedBoat;
  delete ThePlayer.fisherman;
  ThePlayer.fisherman = new NotedFisherman;
  delete ThePlayer.pole;
  ThePlayer.pole = new NotedPole;
  delete ThePlayer.lure;
  ThePlayer.lure = new NotedLure;
  int tournament = 0, career = 0, session = 0;
  // Non-null front-end pointers give the clock, tournament and career calls their place at the
  // head of the log.
  FrontEnd.tournament = reinterpret_cast<Tournament*>(&tournament);
  FrontEnd.career = reinterpret_cast<Career*>(&career);
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&session);
  ThePlayer.marker->placing = true;
  const float hour = lake->sunLights->hour;
  // The ambience is due: its step starts an ambient pair on the effects device.
  NotingSoundDevice effects;
  GameSounds.Reset();
  // Above the water, with no wait left, the ambience is due in this step.
  GameSounds.underWater = false;
  GameSounds.ambientWait = 0;
  TakeCalls();
  // The fish population's countdown is read before the step, to show it stepped once.
  const int32_t countdown = lake->population->buildCountdown;
  lake->Update(0.06f);
  std::vector<std::string> calls = TakeCalls();
  // The line's rebuild notes nothing: it steps between the lure and the ambience.
  ASSERT_EQ(calls.size(), 9u) << SceneLines(calls);
  EXPECT_TRUE(IsAmbientPlay(calls[7])) << "the ambience steps last in the angler's step\n" << SceneLines(calls);
  calls[7] = "ambient pair";
  EXPECT_EQ(calls, (std::vector<std::string>{"SendClock", "TournamentEndOfDay", "CareerAdvanceEvent", "Boat::Update 0.06",
                                             "Fisherman::Update 0.06", "Pole::Update 0.06",
                                             "Lure::Update 0.06", "ambient pair", "Marker::Update 0.06"}));
  EXPECT_EQ(lake->population->buildCountdown, countdown - 1) << "the fish population stepped";
  EXPECT_GE(GameSounds.ambientWait, 5000u) << "the next pair waits";
  GameSounds.Reset();
  // The scene's clock runs one hour every 120 seconds, so 0.06 s adds 0.0005 hours.
  EXPECT_FLOAT_EQ(lake->sunLights->hour, hour + 0.06f / 120.0f);
  ThePlayer.marker->placing = false;
  lake->Update(0.06f);
  calls = TakeCalls();
  ASSERT_GE(calls.size(), 5u);
  // Index 4 comes right after the clock, tournament, career and boat entries.
  EXPECT_EQ(calls[4], "Marker::Update 0.06") << "not placed: the angler's step moves it after the boat\n" << SceneLines(calls);
  // Cleared because they point at locals that end with the test.
  FrontEnd.tournament = nullptr;
  FrontEnd.career = nullptr;
  FrontEnd.session = nullptr;
}

TEST_F(LakeSceneTest, WhileTheMainMenuShowsOnlyTheClockMessageIsSent) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  int menu = 0, session = 0;
  FrontEnd.mainMenu = reinterpret_cast<MainMenu*>(&menu);
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&session);
  const uint32_t clock = TheLake->gameMilliseconds;
  TakeCalls();
  lake->Update(0.05f);
  // With the main menu up, only the clock goes out and the game clock stays still.
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"SendClock"});
  EXPECT_EQ(TheLake->gameMilliseconds, clock);
  FrontEnd.mainMenu = nullptr;
  FrontEnd.session = nullptr;
}

TEST_F(LakeSceneTest, TheUnderwaterLightDriftsTowardsTargetsInItsBox) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  for (int frame = 0; frame < 200; ++frame) {
    lake->Update(0.05f);
    const LakeScene::Drift& d = lake->drift;
    // At rest, the drift sits within x 60 to 120 and y -30 to 30, with a 0.001 tolerance.
    if (!d.running) {
      EXPECT_GE(d.x, 60.0f - 1e-3f);
      EXPECT_LE(d.x, 120.0f + 1e-3f);
      EXPECT_GE(d.y, -30.0f - 1e-3f);
      EXPECT_LE(d.y, 30.0f + 1e-3f);
    } else {
      // While moving, its speed is 90 and the lights' angles are the start plus the velocity times
      // the elapsed time.
      EXPECT_NEAR(std::hypot(d.vx, d.vy), 90.0f, 0.01f);
      EXPECT_FLOAT_EQ(lake->underwaterLights->angles.x, d.x + d.vx * d.elapsed);
      EXPECT_FLOAT_EQ(lake->underwaterLights->angles.z, d.y + d.vy * d.elapsed);
    }
  }
}

TEST_F(LakeSceneTest, EndingATripStopsTheAnglerAndQueuesTheReturn) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  // A fight in progress: retrieving and reeling, with the throttle open, the lure out and a
  // driving camera.
  ThePlayer.fisherman->action = FISHERMAN_RETRIEVING;
  ThePlayer.fisherman->reeling = true;
  ThePlayer.boat->throttle = 0.8f;
  ThePlayer.lure->lureOut = 1;
  ThePlayer.lure->hidden = 0;
  lake->camera->mode = CAMERA_DRIVING;
  TakeCalls();
  lake->EndTrip();
  // Exactly these three calls, in this order.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"CloseFightMeter", "SetSimControlsFishingMode", "QueueDeferredCall ReturnFromTrip"}));
  EXPECT_EQ(ThePlayer.lure->hidden, 1) << "the lure is back on the rod";
  EXPECT_EQ(ThePlayer.lure->lureOut, 0);
  EXPECT_TRUE(lake->tripEnded);
  EXPECT_EQ(ThePlayer.fisherman->action, FISHERMAN_IDLE);
  EXPECT_FALSE(ThePlayer.fisherman->reeling);
  EXPECT_EQ(ThePlayer.boat->throttle, 0.0f);
  EXPECT_EQ(lake->camera->mode, CAMERA_FISHING_START);
}

TEST_F(LakeSceneTest, ThreeScenesMadeAndDestroyedLeaveNoPointerBehind) {
  BuildLake({});
  for (int round = 0; round < 3; ++round) {
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded()) << round;
    EXPECT_EQ(CurrentScene, lake.get());
    // Resetting destroys the scene. Every global it set must be cleared by then.
    lake.reset();
    EXPECT_EQ(CurrentScene, nullptr) << round;
    EXPECT_EQ(TheLake, nullptr) << round;
    EXPECT_EQ(ThePopulation, nullptr) << round;
    EXPECT_EQ(ThePlayer.boat, nullptr) << round;
    EXPECT_EQ(ThePlayer.marker, nullptr) << round;
    EXPECT_EQ(ThePlayer.line, nullptr) << round;
    EXPECT_FALSE(ThePlayer.lakeObjectsCreated) << round;
  }
}

// The band texture's colour and alpha at the top of the band (its last row).
RGBA BandTop(Texture* texture) {
  RGBA colour{};
  Raster* raster = texture != nullptr ? texture->raster : nullptr;
  // Returns a zeroed colour when there is no raster or it cannot be locked for reading.
  if (raster == nullptr || baraster_Lock(raster, 0, RASTER_LOCKREAD) == nullptr) return colour;
  const int32_t bytes = raster->depth / 8;
  uint32_t pixel = 0;
  // Copies depth/8 bytes, the first pixel of the last row, into the low bytes of pixel.
  std::memcpy(&pixel, raster->pixels + (raster->height - 1) * raster->stride, static_cast<size_t>(bytes));
  // The raster format is shifted left by 8 into the converter's format argument.
  baimage_PixelToRGBA(&colour, pixel, static_cast<int32_t>(raster->format) << 8);
  baraster_Unlock(raster);
  return colour;
}

// The terrain builds its band texture while it opens: the tint must be the slot's by then.
TEST_F(LakeSceneTest, TheShoreBandIsTintedWithTheSlotsColourBelowTheWater) {
  BuildLake({});
  const struct {
    int32_t slot;
    RGBA top;
  } cases[] = {{0, {109, 119, 125, 255}}, {4, {58, 45, 40, 255}}};
  for (const auto& c : cases) {
    TheTripConditions.lightingSlot = c.slot;
    // The slot must be set before the scene is made, because the band texture is built as the
    // terrain opens.
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded());
    ASSERT_NE(lake->terrain->bandTexture, nullptr);
    const RGBA top = BandTop(lake->terrain->bandTexture);
    EXPECT_EQ(top.red, c.top.red) << "slot " << c.slot;
    EXPECT_EQ(top.green, c.top.green) << "slot " << c.slot;
    EXPECT_EQ(top.blue, c.top.blue) << "slot " << c.slot;
    EXPECT_EQ(top.alpha, 255) << "slot " << c.slot;
  }
}

TEST_F(LakeSceneTest, AWomanAnglerStandsOnTheFisherwomanFigure) {
  BuildLake({});
  const int32_t woman = ThePlayer.woman;
  const struct {
    int32_t woman;
    float height;  // the model writer's figures: 1.8 and 1.7 tall
  } cases[] = {{0, 1.8f}, {1, 1.7f}};
  for (const auto& c : cases) {
    ThePlayer.woman = c.woman;
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded());
    ASSERT_NE(ThePlayer.fisherman, nullptr);
    const Shape* figure = ThePlayer.fisherman->shape;
    ASSERT_NE(figure, nullptr) << "the figure's model loaded";
    ASSERT_NE(figure->clump, nullptr);
    EXPECT_NEAR(figure->box[1] - figure->box[4], c.height, 1e-3) << "woman " << c.woman;
  }
  // The player's setting is put back after the cases.
  ThePlayer.woman = woman;
}

// While the lure is out (the angler's states 7 to 9) the pointer is shown over the view, unless a
// dialog is open.
TEST_F(LakeSceneTest, TheArrowIsRequestedWhileTheLureIsOutAndNoDialogIsOpen) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  TBWinXSysCursor cursor;
  TBSysCursor* saved = TBTheSysCursor;
  // A local cursor takes the global's place, and the saved one is put back at the end.
  TBTheSysCursor = &cursor;
  const struct {
    int32_t action;
    int32_t dialogs;
    bool arrow;
  } cases[] = {{FISHERMAN_LURE_OUT, 0, true},  {FISHERMAN_RETRIEVING, 0, true}, {FISHERMAN_FIGHTING, 0, true},
               {FISHERMAN_FIGHTING, 1, false}, {FISHERMAN_CAST_FLYING, 0, false}, {FISHERMAN_AT_WHEEL, 0, false},
               {10, 0, false}};
  for (const auto& c : cases) {
    ThePlayer.fisherman->action = c.action;
    FrontEnd.dialogDepth = c.dialogs;
    // The request is reset before each step, so each step's own request is what gets checked.
    cursor.requested = TBCURSOR_HIDDEN;
    cursor.requestPriority = 0;
    lake->camera->lureOut = true;  // the lure is out: the angler keeps its action
    lake->Update(0.05f);
    EXPECT_EQ(cursor.requested, c.arrow ? TBCURSOR_ARROW : TBCURSOR_HIDDEN) << "state " << c.action << " dialogs " << c.dialogs;
    EXPECT_EQ(cursor.requestPriority, c.arrow ? 1u : 0u) << "state " << c.action;
  }
  FrontEnd.dialogDepth = 0;
  ThePlayer.fisherman->action = FISHERMAN_IDLE;
  TBTheSysCursor = saved;
}

// The view step after the boat was moved: the terrain's blocks under the new view are flagged and
// built, and the plants there placed and queued, before the next frame draws.
TEST_F(LakeSceneTest, UpdateViewReadiesTheBlocksAndPlantsOfTheNewView) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  // The boat moved across the lake, toward the builder's weed bed.
  ThePlayer.boat->position = {205.0f, 12.0f, 135.0f};
  ThePlayer.boat->rotation = {0.0f, 52.0f, 0.0f};
  LakeTerrain& terrain = *lake->terrain;
  // Every visible flag and the plants' visible count are cleared, so anything set afterwards comes
  // from UpdateView.
  for (int32_t i = 0; i < terrain.cache.count; ++i) terrain.cache.data[i].visible = false;
  RandomObjectManager::VisibleInstances.count = 0;
  lake->UpdateView();
  int visible = 0;
  for (int32_t i = 0; i < terrain.cache.count; ++i) {
    if (!terrain.cache.data[i].visible) continue;
    ++visible;
    EXPECT_NE(terrain.cache.data[i].block->clump, nullptr) << "a visible block is built";
  }
  EXPECT_GT(visible, 0) << "the terrain's visibility pass";
  EXPECT_GT(RandomObjectManager::VisibleInstances.count, 0) << "the plants' passes";
  const float size = static_cast<float>(terrain.BlockSize());
  // For example, a camera at x 205 over blocks of 80 falls in column 2.
  const int32_t bx = static_cast<int32_t>(lake->camera->position.x / size);
  const int32_t bz = static_cast<int32_t>(lake->camera->position.z / size);
  bool under = false;
  for (int32_t i = 0; i < terrain.cache.count; ++i)
    under = under || (terrain.cache.data[i].visible && terrain.cache.data[i].bx == bx && terrain.cache.data[i].bz == bz);
  EXPECT_TRUE(under) << "the block under the camera (" << bx << ", " << bz << ")";
}

}  // namespace

namespace {

// The lake as the player sees it through the scene's own render, from a boat near the shore and
// from under the water, in the brightest and the darkest lighting and in rain.
TEST_F(LakeSceneTest, TheRenderedLakeMatchesItsGoldensInBothLightsAboveAndBelowAndInRain) {
  BuildLake({});
  const struct {
    const char* golden;
    int32_t slot;
    int32_t weather;
    bool above;
  } cases[] = {
      {"game/golden/lakescene_slot0_above.png", 0, WEATHER_SUNNY, true},
      {"game/golden/lakescene_slot0_below.png", 0, WEATHER_SUNNY, false},
      {"game/golden/lakescene_slot4_above.png", 4, WEATHER_CLOUDY, true},
      {"game/golden/lakescene_slot4_below.png", 4, WEATHER_CLOUDY, false},
      {"game/golden/lakescene_rain_above.png", 1, WEATHER_RAIN, true},
  };
  for (const auto& c : cases) {
    TheTripConditions.lightingSlot = c.slot;
    TheTripConditions.weather = c.weather;
    // The shared random source is reseeded before each scene is built, so every case places the
    // same things.
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(2026);
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded());
    // Above the water the camera is 5 over the water at 12. Below, it is 4 under it, pitched down.
    if (c.above)
      Place(*lake, 160.0f, 17.0f, 40.0f, 4.0f);
    else
      Place(*lake, 160.0f, 8.0f, 140.0f, 0.0f);
    lake->camera->rotation.x = c.above ? 5.0f : -5.0f;
    lake->Render();
    EXPECT_TRUE(MatchesGolden(DevicePicture(), c.golden, {8, 0.01, false})) << c.golden;
  }
}

}  // namespace

namespace {

// The sky's band and lid lie inside the far clip of every weather, also on a lake of the data set's
// cells of 65 (a view range of 4875, whose share would put the band past every far clip); on the
// builder's lake of cells of 10 the band keeps its share of the view range.
TEST(LakeSkyRadius, KeepsTheLidInsideTheFarClipOfEveryWeather) {
  for (int32_t weather : {WEATHER_SUNNY, WEATHER_CLOUDY, WEATHER_RAIN}) {
    SCOPED_TRACE(weather);
    // Each weather's far clip above the water, scaled by 1.3.
    const float farClip = LakeWeather(weather).farClipAbove * 1.3f;
    for (float cell : {10.0f, 20.0f, 65.0f, 200.0f}) {
      const float r = LakeSkyRadius(75.0f * cell, weather);
      // The lid's far corner lies 1.6 r across and r + 50 up. Its distance must stay under the far
      // clip for every cell size, including 65, a view range of 4875.
      const float top = r + 50.0f, across = 1.6f * r;
      EXPECT_LT(std::sqrt(across * across + top * top), farClip) << "cell " << cell;
    }
    // At a view range of 750 the radius is exactly the per-range share.
    EXPECT_FLOAT_EQ(LakeSkyRadius(750.0f, weather), 750.0f * SKY_RADIUS_PER_RANGE);
  }
}

// The lake of the data set's cell size at dawn and at midday on the test clock: the sky's band
// fills the top of the view (not the clear colour) and the sun's turn relights the ground.
TEST_F(LakeSceneTest, TheSkyIsDrawnOverALakeOfLargeCellsAtDawnAndAtMidday) {
  LakeBuildParams params;
  params.cellSize = 65.0f;
  BuildLake(params);
  for (int32_t weather : {WEATHER_SUNNY, WEATHER_RAIN}) {
    SCOPED_TRACE(weather);
    TheTripConditions.lightingSlot = 1;
    TheTripConditions.weather = weather;
    TBSharedRandom.DefaultSeed();
    // Seeded as the golden test seeds it, before the scene is made.
    TBSharedRandom.Seed(2026);
    OwnedScene lake = MakeScene();
    ASSERT_TRUE(lake->Loaded());
    const float width = static_cast<float>(lake->terrain->Width());
    const auto shoot = [&] {
      // The camera sits at half the width across, 0.3 of the width in, 40 over the water, pitched
      // 12 down.
      Place(*lake, 0.5f * width, lake->water->level + 40.0f, 0.3f * width, 0.0f);
      lake->camera->rotation.x = 12.0f;
      lake->Render();
      return DevicePicture();
    };
    const float dayLength = lake->sunLights->dayLength;
    ASSERT_GT(dayLength, 2.0f);
    const float start = lake->sunLights->hour;
    ASSERT_LT(start, 0.2f * dayLength) << "the trip starts early in the day";
    const Picture dawn = shoot();
    // One update moves the clock to mid-day. For example, 6.5 hours at 120 seconds each is a dt of
    // 780.
    lake->Update((0.5f * dayLength - start) * 120.0f);  // the scene's clock: an hour each 120 seconds
    EXPECT_NEAR(lake->sunLights->hour, 0.5f * dayLength, 0.01f);
    const Picture midday = shoot();
    const RGBA clear = LakeSlot(1).clearAbove;
    // The clear colour packed as 0xRRGGBB, compared against each pixel with its top byte masked
    // off.
    const uint32_t clearPixel = (uint32_t{clear.red} << 16) | (uint32_t{clear.green} << 8) | clear.blue;
    for (const Picture* p : {&dawn, &midday}) {
      int32_t cleared = 0;
      // Samples every 8th pixel of row 4. Fewer than a tenth of those samples may show the clear
      // colour.
      for (int32_t x = 0; x < p->width; x += 8) cleared += (p->At(x, 4) & 0xFFFFFFu) == clearPixel ? 1 : 0;
      EXPECT_LT(cleared, p->width / 8 / 10) << "the sky's band covers the top row";
    }
    int32_t changed = 0;
    // Samples every 4th pixel in both directions, width x height / 16 in all. More than a
    // twentieth of them must differ between dawn and mid-day.
    for (int32_t y = 0; y < dawn.height; y += 4)
      for (int32_t x = 0; x < dawn.width; x += 4) changed += dawn.At(x, y) != midday.At(x, y) ? 1 : 0;
    EXPECT_GT(changed, dawn.width * dawn.height / 16 / 20) << "the day relights a twentieth of the view";
    // The goldens are compared only in sunny weather.
    if (weather == WEATHER_SUNNY) {
      EXPECT_TRUE(MatchesGolden(dawn, "game/golden/lakescene_sky_dawn.png", {8, 0.01, false}));
      EXPECT_TRUE(MatchesGolden(midday, "game/golden/lakescene_sky_midday.png", {8, 0.01, false}));
    }
  }
}

}  // namespace
