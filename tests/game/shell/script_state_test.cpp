// What the script harness reads of the game as the shipped program wires it: the rod's states, the
// online game's players, and a fish kept into the livewell.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/screens/livewell.h"
#include "game/shell/fishing.h"
#include "game/world/lake.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/player.h"

namespace {

class ScriptStateTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ThePlayer.pole; }
  void TearDown() override { ThePlayer.pole = saved_; }
  Pole* saved_ = nullptr;
};

TEST_F(ScriptStateTest, TheStrainIsTheLinesStrainInWholeUnitsWhileAFishIsOnAndTheHookedFlagApart) {
  Pole pole(kPoleModels[0]);
  Fish fish;
  ThePlayer.pole = &pole;
  const struct {
    bool on;
    float strain;
    int32_t hooked, reads;
  } cases[] = {{true, 23.7f, 1, 23}, {true, 0.4f, 1, 0}, {true, 39.0f, 1, 39}, {false, 23.7f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.strain));
    pole.hookedFish = c.on ? &fish : nullptr;
    pole.strain = c.strain;
    int32_t value = -1;
    ASSERT_TRUE(ScriptGameState("strain", &value));
    EXPECT_EQ(value, c.reads);
    ASSERT_TRUE(ScriptGameState("hooked", &value));
    EXPECT_EQ(value, c.hooked);
  }
  pole.hookedFish = nullptr;
  // Without a rod the game has neither state.
  ThePlayer.pole = nullptr;
  int32_t value = -1;
  EXPECT_FALSE(ScriptGameState("strain", &value));
  EXPECT_FALSE(ScriptGameState("hooked", &value));
}

// The nearest fish that follows the lure, as the lake's population holds them: only active fish in
// that state count, by their whole distance from the lure; none without a lake or a lure.
TEST_F(ScriptStateTest, FollowerIsTheDistanceOfTheNearestActiveFishThatFollowsTheLure) {
  FishPopulation population;
  Lure lure;
  lure.position = {10.0f, -2.0f, 10.0f};
  const struct {
    int32_t state;
    uint8_t active;
    Point3F at;
  } fish[] = {{FISH_FOLLOWING, 1, {10.0f, -2.0f, 17.5f}}, {FISH_CRUISING, 1, {10.0f, -2.0f, 10.5f}},
              {FISH_FOLLOWING, 0, {10.0f, -2.0f, 11.0f}}, {FISH_STRIKING, 1, {11.0f, -2.0f, 10.0f}},
              {FISH_FOLLOWING, 1, {13.0f, -2.0f, 14.0f}}, {FISH_FOLLOWING, 1, {10.0f, -8.0f, 10.0f}}};
  for (const auto& f : fish) {
    auto* made = new Fish;  // the population deletes it
    made->state = f.state;
    made->active = f.active;
    made->position = f.at;
    population.fish.Append(made);
  }
  EXPECT_EQ(NearestFollowerDistance(&population, &lure), 5) << "the follower 3 across and 4 along";
  EXPECT_EQ(NearestFollowerDistance(nullptr, &lure), kNoFollower);
  EXPECT_EQ(NearestFollowerDistance(&population, nullptr), kNoFollower);
  for (int i = 0; i < population.fish.count; ++i) population.fish[i]->state = FISH_CRUISING;
  EXPECT_EQ(NearestFollowerDistance(&population, &lure), kNoFollower) << "no fish follows";
  // The harness reads the lake's own population and lure.
  ASSERT_EQ(ThePopulation, nullptr);
  int32_t value = -1;
  ASSERT_TRUE(ScriptGameState("follower", &value));
  EXPECT_EQ(value, kNoFollower);
}

TBComm* ScriptStateTransport(const OnlineConnectInfo&) { return new ScriptedTransport(1); }

// The players of the online game as its table last read them, and the others among them marked
// ready; both 0 without a game.
TEST(ScriptOnlineStateTest, PlayersCountEveryoneAndReadyCountsTheOthersMarkedReady) {
  int32_t value = -1;
  ASSERT_EQ(TheOnlineSession, nullptr);
  ASSERT_TRUE(ScriptGameState("players", &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(ScriptGameState("ready", &value));
  EXPECT_EQ(value, 0);
  OnlineGameHooks hooks;
  hooks.MakeTransport = ScriptStateTransport;
  auto session = std::make_unique<OnlineSession>(hooks);
  ASSERT_EQ(session->Connect(1), CONNECT_OK);
  session->StartSession(false, "TGame+Hal", 8, nullptr);
  auto* transport = static_cast<ScriptedTransport*>(session->Transport());
  transport->AddPlayer(2, "Ann");
  transport->AddPlayer(3, "Cy");
  while (transport->Queued() > 0) session->Poll();
  session->RefreshPlayers();
  TheOnlineSession = session.get();
  // The host's own word is ready too: it is not counted.
  session->SetStatusFlags(STATUS_READY);
  session->OnMessage(MSG_STATUS, 3, WriteWord(STATUS_READY | STATUS_SCENE_SET).data(), WORD_BYTES);
  const bool read = ScriptGameState("players", &value);
  const int32_t players = value;
  ScriptGameState("ready", &value);
  TheOnlineSession = nullptr;
  ASSERT_TRUE(read);
  EXPECT_EQ(players, 3);
  EXPECT_EQ(value, 1);
}

// As the catch dialog's Keep: the fish is in the livewell with its species and weight.
TEST(ScriptKeepTest, AKeptFishIsInTheLivewellWithItsSpeciesAndWeight) {
  ClearLivewell();
  ASSERT_TRUE(ScriptKeepFish(0, 2.5f));
  ASSERT_TRUE(ScriptKeepFish(12, 0.75f));
  EXPECT_EQ(CountLivewellFish(), 2);
  ASSERT_NE(GetLivewellFish(0), nullptr);
  EXPECT_EQ(GetLivewellFish(0)->species, 0);
  EXPECT_FLOAT_EQ(GetLivewellFish(0)->weight, 2.5f);
  EXPECT_EQ(GetLivewellFish(1)->species, 12);
  EXPECT_FLOAT_EQ(GetLivewellWeight(), 3.25f);
  ClearLivewell();
}

TEST(ScriptKeepTest, WithoutALakeTheClockCannotBeSet) {
  ASSERT_EQ(TheLake, nullptr);
  EXPECT_FALSE(ScriptSetLakeClock(840000));
}

}  // namespace
