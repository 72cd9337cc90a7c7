// The play loop's day steps on the builder's lake "Test", loaded into a real lake scene: a new
// tournament day in place and the end of a free fishing day, offline and online.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/shell/mainloop.h"
#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/lakescene_fixture.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"

namespace {

// A boat whose draws are noted among the noted calls.
class DrawnBoat : public Boat {
 public:
  void Render(Camera* camera) override {
    NoteCall("Boat::Render");
    Boat::Render(camera);
  }
};

// The game clock at an hour of the free trip's day (8 game seconds a second, the day from 6).
uint32_t FreeTripMilliseconds(int32_t hour) { return static_cast<uint32_t>(hour - 6) * 3600u / 8u * 1000u; }

bool Drew(const std::vector<std::string>& calls) {
  return std::find(calls.begin(), calls.end(), "Boat::Render") != calls.end();
}

class LakeDayTest : public LakeSceneTest {
 protected:
  void TearDown() override {
    FrontEnd = FrontEndDouble{};
    LakeSceneTest::TearDown();
  }
  // The scene with a boat that notes its draws, moved off the start, and the marker moved off its
  // place beside the boat.
  OwnedScene MakeDayScene() {
    OwnedScene lake = MakeScene();
    if (!lake->Loaded()) return lake;
    delete ThePlayer.boat;
    ThePlayer.boat = new DrawnBoat;
    ThePlayer.boat->position = {lake->startPosition.x + 40.0f, lake->startPosition.y, lake->startPosition.z - 30.0f};
    ThePlayer.boat->rotation = {0.0f, lake->startRotation.y + 150.0f, 0.0f};
    ThePlayer.marker->boatDistance = 12.0f;
    ThePlayer.marker->boatBearing = -40.0f;
    // The next step's fishing view snaps to the moved boat's side.
    lake->camera->tracking = false;
    return lake;
  }

  MainProgramLoop loop;
};

TEST_F(LakeDayTest, ANewTournamentDayPutsTheBoatBackAtTheStartWithoutReloadingAndSkipsOneFrame) {
  BuildLake({});
  OwnedScene lake = MakeDayScene();
  ASSERT_TRUE(lake->Loaded());
  int tournament = 0;
  FrontEnd.tournament = reinterpret_cast<Tournament*>(&tournament);
  FrontEnd.gameMode = GAMEMODE_TOURNAMENT;
  TheLake->SetElapsedTime(FreeTripMilliseconds(11));
  const LakeTerrain* terrain = lake->terrain;
  const Lake* lakeFile = TheLake;
  lake->newDayRequest = true;
  lake->tripEnded = true;  // the last day's weigh-in ended the trip
  TakeCalls();
  loop.Update();

  EXPECT_EQ(CurrentScene, lake.get());
  EXPECT_FALSE(lake->tripEnded) << "the controls work again on the new day";
  EXPECT_EQ(lake->terrain, terrain) << "the lake is not loaded again";
  EXPECT_EQ(TheLake, lakeFile);
  EXPECT_FALSE(lake->newDayRequest);
  const Boat& boat = *ThePlayer.boat;
  EXPECT_FLOAT_EQ(boat.position.x, lake->startPosition.x);
  EXPECT_FLOAT_EQ(boat.position.z, lake->startPosition.z);
  EXPECT_FLOAT_EQ(boat.rotation.y, lake->startRotation.y);
  EXPECT_EQ(TheLake->gameMilliseconds, 0u) << "the clock starts the day again";
  const Marker& marker = *ThePlayer.marker;
  EXPECT_EQ(marker.boatDistance, 30.0f);
  EXPECT_EQ(marker.boatBearing, 15.0f);
  const float bearing = (boat.rotation.y + 15.0f) * 3.14159265f / 180.0f;
  EXPECT_NEAR(marker.position.x, boat.position.x + 30.0f * std::sin(bearing), 1e-3);
  EXPECT_NEAR(marker.position.z, boat.position.z + 30.0f * std::cos(bearing), 1e-3);
  // The fishing view snapped to the marker's side of the boat, behind the angler (it looked 95
  // degrees away, past the turn of a tracking view).
  const float toMarker = std::atan2(marker.position.x - boat.position.x, marker.position.z - boat.position.z) * 180.0f / 3.14159265f;
  EXPECT_NEAR(lake->camera->rotation.y, toMarker, 2.0f);

  TakeCalls();
  loop.DrawOverlays();
  EXPECT_FALSE(Drew(TakeCalls())) << "the frame after the new day draws no scene";
  loop.DrawOverlays();
  EXPECT_TRUE(Drew(TakeCalls())) << "the one after draws it";
}

struct FreeDayCase {
  const char* name;
  int32_t hour;
  bool online;
  bool master;
  uint32_t flags;
  bool ends;
  bool sendsEndOfDay;
};

class FreeDay : public LakeDayTest, public ::testing::WithParamInterface<FreeDayCase> {};

TEST_P(FreeDay, EndsOverItsEndHourOfflineOrAsTheHostSays) {
  const FreeDayCase& c = GetParam();
  BuildLake({});
  OwnedScene lake = MakeDayScene();
  ASSERT_TRUE(lake->Loaded());
  FrontEnd.gameMode = GAMEMODE_FISHING_TRIP;
  int session = 0;
  if (c.online) FrontEnd.session = reinterpret_cast<OnlineSession*>(&session);
  FrontEnd.master = c.master;
  FrontEnd.statusFlags = c.flags;
  ThePlayer.fisherman->action = FISHERMAN_RETRIEVING;
  ThePlayer.boat->throttle = 0.5f;
  lake->camera->mode = CAMERA_DRIVING;
  TheLake->SetElapsedTime(FreeTripMilliseconds(c.hour));
  TakeCalls();
  loop.Update();
  const std::vector<std::string> calls = TakeCalls();
  const bool sent = std::find(calls.begin(), calls.end(), "SendSetFlags 0x10 0") != calls.end();
  const bool faded = std::find(calls.begin(), calls.end(), "RunFadeScreen") != calls.end();
  EXPECT_EQ(sent, c.sendsEndOfDay);
  EXPECT_EQ(faded, c.ends);
  EXPECT_FALSE(lake->tripEnded) << "cleared after the fade";
  if (c.ends) {
    EXPECT_EQ(TheLake->gameMilliseconds, 0u);
    EXPECT_EQ(ThePlayer.fisherman->action, FISHERMAN_IDLE);
    EXPECT_EQ(ThePlayer.boat->throttle, 0.0f);
    EXPECT_EQ(lake->camera->mode, CAMERA_FISHING_START);
  } else {
    EXPECT_GE(TheLake->gameMilliseconds, FreeTripMilliseconds(c.hour));
    EXPECT_EQ(ThePlayer.fisherman->action, FISHERMAN_RETRIEVING);
    EXPECT_EQ(lake->camera->mode, CAMERA_DRIVING);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Days, FreeDay,
    ::testing::Values(FreeDayCase{"OfflineOverTheEndHour", 19, false, false, 0, true, false},
                      FreeDayCase{"OfflineAtTheEndHour", 18, false, false, 0, false, false},
                      FreeDayCase{"HostOverTheEndHour", 19, true, true, 0, true, true},
                      FreeDayCase{"HostAtTheEndHour", 18, true, true, 0, false, false},
                      FreeDayCase{"JoinerOverWithoutTheHostsWord", 20, true, false, 0x08, false, false},
                      FreeDayCase{"JoinerOnTheHostsWord", 12, true, false, 0x18, true, false}),
    [](const ::testing::TestParamInfo<FreeDayCase>& info) { return info.param.name; });

}  // namespace
