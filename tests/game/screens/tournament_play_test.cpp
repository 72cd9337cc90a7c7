// Whole tournaments headless: 1-, 3- and 4-day tournaments driven frame by frame through
// Tournament::EndOfDay, the lake clock on the test clock passing the weigh-in each day; the
// tournament's screens are the entries their own work fills, recorded here. Offline, online as
// host (the online double), and a dialog open at an online weigh-in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/livewell.h"
#include "game/screens/mainmenu.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/screens/trip_fixture.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/invitenames.h"

namespace {

// What the recorded screens saw.
struct TourScreens {
  // Names pushed by the screen hooks, in the order the driver called them: "status", "standings"
  // or "final".
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> standings;  // the table at each standings screen
  std::vector<uint8_t> finalBlock;              // the final table in its save form
  // The final table in WriteAnglerInfo form, decoded again in GoldenFinalTable; its byte 0 holds
  // the day.
  std::vector<uint8_t> finalTable;
};
// Global because the hooks set in SetUp are captureless lambdas; SetUp and each pass of
// OneThreeAndFourDaysPlayToTheMenu reset it.
TourScreens gTourScreens;

// Copies the table into a vector so it can be kept and compared after the tournament that wrote it
// is deleted.
std::vector<uint8_t> TourTable(const Tournament& t) {
  uint8_t bytes[TOUR_TABLE_BYTES];
  t.WriteAnglerInfo(bytes);
  return std::vector<uint8_t>(bytes, bytes + TOUR_TABLE_BYTES);
}

class TourPlayTest : public ScreenTest {
 protected:
  // Saves each global the tests change before replacing it, installs a fresh lake and a population
  // of one fish, and points the three tournament screens at recorders instead of real screens.
  void SetUp() override {
    ScreenTest::SetUp();
    BuildGame(kTripMenuLayout, "MainMenu.tbi");
    BuildGame(kTripBackgroundLayout, "Background.tbi");
    BuildGame("widget 66 id=41 x=10 y=10 caption=\"Wait\"\n", "Ask.tbi");
    Pack("LakeInvite.tbv", InviteMembers());
    ForgetRivalNames();
    InstallOnline(TourOnlineTable(Online));
    TheTourOnline = TourOnlineDouble{};
    gTourScreens = TourScreens{};
    // Copied back in TearDown, since Play reseeds the shared generator and Start changes the
    // player's tournament counter.
    player_ = ThePlayer;
    trip_ = TheTripConditions;
    random_ = TBSharedRandom;
    // The stats are saved before kTourFishStats overwrites them; swapping these two copies would
    // lose the table TearDown restores.
    std::memcpy(stats_, LakeFishStats, sizeof stats_);
    lake_ = std::make_unique<Lake>();
    std::memcpy(LakeFishStats, kTourFishStats, sizeof stats_);
    TheLake = lake_.get();
    population_ = std::make_unique<FishPopulation>();
    // The day does not begin while ThePopulation is null (see
    // TheDayBeginsOnlyOnceTheLakeHoldsFish), so every play needs this population.
    population_->fish.Append(new Fish());
    ThePopulation = population_.get();
    // The status screen records only its name.
    TheScreens.RunTourStatus = [] { gTourScreens.calls.push_back("status"); };
    TheScreens.RunTourStandings = [] {
      gTourScreens.calls.push_back("standings");
      // Reads through TheScreens.tournament at call time, so with reload it records the tournament
      // loaded that day.
      gTourScreens.standings.push_back(TourTable(*TheScreens.tournament));
    };
    TheScreens.RunTourFinal = [] {
      gTourScreens.calls.push_back("final");
      gTourScreens.finalTable = TourTable(*TheScreens.tournament);
      // The block, not the table, is what TheSameSeedGivesTheSameTableAndAnotherSeedAnother
      // compares.
      gTourScreens.finalBlock = SaveTournamentBytes(*TheScreens.tournament, "final.bin");
    };
    // A fixed skill keeps the money in the golden table the same from run to run.
    ThePlayer.skillLevel = 1;
  }
  // Undoes SetUp in reverse: global pointers are cleared before the objects they name are freed,
  // then the saved values are copied back.
  void TearDown() override {
    ClearLivewell();
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    // Null once a tournament has run to its end and been deleted; deleting null does nothing.
    delete TheScreens.tournament;
    TheScreens.RunTourStatus = TheScreens.RunTourStandings = TheScreens.RunTourFinal = nullptr;
    ThePopulation = nullptr;
    population_.reset();
    TheLake = nullptr;
    lake_.reset();
    std::memcpy(LakeFishStats, stats_, sizeof stats_);
    ForgetRivalNames();
    TBSharedRandom = random_;
    TheTripConditions = trip_;
    ThePlayer = player_;
    ScreenTest::TearDown();
  }

  // Plays a whole tournament: each frame the test clock moves on, the lake clock follows and the
  // driver runs; with `reload` the block is saved and loaded again as each day begins. The number
  // of days scored.
  int Play(int32_t days, uint32_t seed, bool reload = false, int32_t species = 0) {
    // Both calls, so the run depends only on `seed` and not on what earlier tests drew.
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed);
    // Start adds one to this counter offline, so resetting it lets two plays with one seed save
    // the same block.
    ThePlayer.tournamentsCounter = 0;
    // Owned through TheScreens.tournament, which is cleared when the tournament ends; the loop
    // watches that pointer, not t.
    auto* t = new Tournament;
    TheScreens.tournament = t;
    t->SetDays(days);
    t->SetLake("Test");
    t->SetSpecies(species);
    t->Start();
    int scored = 0;
    int lastDay = 0;
    int filledDay = 0;
    // At 500 ms a frame the cap is 40,000 s of test clock; it only stops a driver that never
    // finishes.
    for (int frame = 0; frame < 80000 && TheScreens.tournament != nullptr; ++frame) {
      Tournament* now = TheScreens.tournament;
      // With reload, each new day is saved, the object deleted and a fresh one loaded from the
      // bytes before the frame runs; lastDay makes this happen once per day, and a refused block
      // returns -1, which never equals a day count.
      if (reload && now->GetState() == TOUR_DAY_BEGINS && now->GetDay() != lastDay) {
        lastDay = now->GetDay();
        const std::vector<uint8_t> block = SaveTournamentBytes(*now, "day.bin");
        delete now;
        now = new Tournament;
        TheScreens.tournament = now;
        if (!LoadTournamentBytes(*now, block)) return -1;
      }
      // Read before EndOfDay so the check after it can tell whether this frame scored the day.
      const int32_t day = now->GetDay();
      // The angler's day: two fish in the livewell once the day runs.
      if (now->GetState() == TOUR_DAY_RUNS && filledDay != day) {
        filledDay = day;
        ClearLivewell();
        CatchRecord record{};
        record.Assign({}, 1.5f + 0.25f * static_cast<float>(day), SPECIES_LARGEMOUTH_BASS);
        AddToLivewell(new LivewellFish(record));
        record.Assign({}, 2.0f, SPECIES_SMALLMOUTH_BASS);
        AddToLivewell(new LivewellFish(record));
      }
      // The Toolbox's clock counts no gap above 500 ms.
      PlatformAdvanceTestClock(500);
      // The lake clock moves before EndOfDay, so the driver sees the new time on the same frame.
      TheLake->UpdateClock();
      now->EndOfDay();
      // A day counts as scored when the day read before EndOfDay has changed or the tournament is
      // gone; a 3-day play counts 1 to 2, 2 to 3 and the final frame that deletes it.
      if (TheScreens.tournament == nullptr || TheScreens.tournament->GetDay() != day) ++scored;
    }
    return scored;
  }

  // Saved globals, copied back in TearDown.
  Player player_;
  TripConditions trip_;
  TBRandomAdditive random_;
  FishStat stats_[LAKE_FISH_STATS] = {};
  std::unique_ptr<Lake> lake_;
  std::unique_ptr<FishPopulation> population_;
};

// Each day shows a status screen, then a standings screen, and the end shows one final screen;
// after a 1-day play the final table's day byte is 2, one past the last day.
TEST_F(TourPlayTest, OneThreeAndFourDaysPlayToTheMenu) {
  for (int32_t days : {1, 3, 4}) {
    gTourScreens = TourScreens{};
    EXPECT_EQ(Play(days, 7), days) << days << " days";
    EXPECT_EQ(TheScreens.tournament, nullptr) << "the tournament is deleted";
    ASSERT_NE(TheScreens.mainMenu, nullptr) << "the main menu returns";
    // Dismissed so the next pass and TearDown start with no menu open.
    MainMenu::Dismiss(TheScreens.mainMenu);
    std::vector<std::string> expected;
    for (int32_t d = 0; d < days; ++d) {
      expected.push_back("status");
      expected.push_back("standings");
    }
    expected.push_back("final");
    EXPECT_EQ(gTourScreens.calls, expected);
    ASSERT_EQ(gTourScreens.finalTable.size(), TOUR_TABLE_BYTES);
    EXPECT_EQ(gTourScreens.finalTable[0], days + 1);
  }
  // Checked after the loop, so it is the booking of the last, 4-day play.
  EXPECT_GE(ThePlayer.tournamentResults[0].id, 1) << "the result is booked";
}

// The species set before Start reaches the booked result's group for each of 0, 3 and 5.
TEST_F(TourPlayTest, TheBookedResultKeepsTheTournamentsSpeciesGroup) {
  for (int32_t species : {0, 3, 5}) {
    ThePlayer.Reset();
    ASSERT_EQ(Play(1, 11, false, species), 1);
    MainMenu::Dismiss(TheScreens.mainMenu);
    EXPECT_EQ(ThePlayer.tournamentResults[0].group, species);
  }
}

// Play reseeds and resets the serial each time, so two runs with seed 2024 save equal blocks,
// while 2025 gives another.
TEST_F(TourPlayTest, TheSameSeedGivesTheSameTableAndAnotherSeedAnother) {
  ASSERT_EQ(Play(3, 2024), 3);
  const std::vector<uint8_t> first = gTourScreens.finalBlock;
  MainMenu::Dismiss(TheScreens.mainMenu);
  ASSERT_EQ(Play(3, 2024), 3);
  const std::vector<uint8_t> again = gTourScreens.finalBlock;
  MainMenu::Dismiss(TheScreens.mainMenu);
  ASSERT_EQ(Play(3, 2025), 3);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(again, first);
  EXPECT_NE(gTourScreens.finalBlock, first);
}

// Reloading each morning must not change scoring, so the saved block has to carry everything a
// later day's scores depend on.
TEST_F(TourPlayTest, ABlockSavedAndLoadedEachDayGivesTheSameFinalTable) {
  ASSERT_EQ(Play(4, 606), 4);
  const std::vector<uint8_t> straight = gTourScreens.finalTable;
  MainMenu::Dismiss(TheScreens.mainMenu);
  ASSERT_EQ(Play(4, 606, true), 4);
  EXPECT_EQ(gTourScreens.finalTable, straight);
}

// Rows every nine places from a 3-day play with seed 4242, decoded from the final table into a
// fresh Tournament; points run 100 minus the place, and places from 63 on win nothing.
TEST_F(TourPlayTest, GoldenFinalTable) {
  ASSERT_EQ(Play(3, 4242), 3);
  ASSERT_EQ(gTourScreens.finalTable.size(), TOUR_TABLE_BYTES);
  Tournament table;
  ASSERT_TRUE(table.UpdateAnglerInfo(gTourScreens.finalTable.data(), TOUR_TABLE_BYTES));
  struct Row {
    int32_t place;
    uint32_t code, town;
    int32_t count;
    float weight;
    int32_t prize, points;
  };
  // Pinned from this implementation: a machine or compiler that rounds otherwise differs here.
  const Row golden[] = {
      {0, 49738, 3028, 15, 76.3125f, 50000, 100},
      {9, 27418, 3070, 15, 63.46875f, 3500, 91},
      {18, 15904, 3103, 15, 59.59375f, 2000, 82},
      {27, 26646, 3121, 15, 55.375f, 1800, 73},
      {36, 43081, 3152, 15, 51.859375f, 1600, 64},
      {45, 46514, 3138, 15, 49.125f, 1400, 55},
      {54, 3476, 3171, 15, 46.40625f, 1000, 46},
      {63, 10326, 3147, 15, 44.828125f, 0, 37},
      {72, 24456, 3139, 15, 40.734375f, 0, 28},
      {81, 24405, 3171, 13, 35.140625f, 0, 19},
      {90, 1197, 3097, 10, 26.8515625f, 0, 10},
      {98, 5717, 3005, 6, 12.0f, 0, 2},  // the player: 1.75 + 2, 2 + 2, 2.25 + 2 lb
      {99, 11906, 3101, 2, 8.6875f, 0, 1},
  };
  // Weights are compared exactly, not within a tolerance, so any change to the draws or to a day's
  // arithmetic fails here.
  for (const Row& row : golden) {
    const TourAngler* a = table.GetAngler(row.place);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nameCode, row.code) << "place " << row.place;
    EXPECT_EQ(a->homeTown, row.town) << "place " << row.place;
    EXPECT_EQ(a->fishCount, row.count) << "place " << row.place;
    EXPECT_EQ(a->totalWeight, row.weight) << "place " << row.place;
    EXPECT_EQ(a->prize, row.prize) << "place " << row.place;
    EXPECT_EQ(a->points, row.points) << "place " << row.place;
  }
}

// As host of players 5 and 9, with their catches given in totals, the table is sent once per day;
// each one, decoded by a client, must equal what that day's standings screen showed, and its first
// byte is the next day.
TEST_F(TourPlayTest, TheHostSendsItsTableAfterEachDay) {
  TheTourOnline.online = true;
  TheTourOnline.master = true;
  TheTourOnline.myId = 5;
  TheTourOnline.players = {5, 9};
  TheTourOnline.totals[5] = {2, 3.5f};
  TheTourOnline.totals[9] = {1, 1.25f};
  ASSERT_EQ(Play(3, 31), 3);
  ASSERT_EQ(TheTourOnline.tables.size(), 3u);
  ASSERT_EQ(gTourScreens.standings.size(), 3u);
  for (size_t d = 0; d < 3; ++d) {
    // A fresh client decodes each day's sent table.
    Tournament client;
    client.SetDays(3);
    ASSERT_TRUE(client.UpdateAnglerInfo(TheTourOnline.tables[d].data(),
                                        static_cast<uint32_t>(TheTourOnline.tables[d].size())));
    EXPECT_EQ(TourTable(client), gTourScreens.standings[d]) << "day " << d + 1;
    EXPECT_EQ(TheTourOnline.tables[d][0], d + 2);
  }
  // Each day gathers totals, sends day over and scene settings, then checks in; the last day sends
  // tournament over before the scene settings and goes to the lobby instead.
  const std::vector<std::string> expected = {
      "GatherFishTotals",   "SendDayOver 0", "SendSceneSettings 0",        "RunDayCheckIn",
      "GatherFishTotals",   "SendDayOver 0", "SendSceneSettings 0",        "RunDayCheckIn",
      "GatherFishTotals",   "SendDayOver 0", "SendTournamentOver 0",       "SendSceneSettings 0",
      "ExitToLobby"};
  EXPECT_EQ(TheTourOnline.calls, expected);
  EXPECT_EQ(TheScreens.mainMenu, nullptr) << "online play goes back to the lobby";
}

// Online but not host, with one player: the first EndOfDay starts the day; the second, called just
// short of the weigh-in, comes back past it with the flag set; only the call after that scores day
// 1.
TEST_F(TourPlayTest, ADialogOpenAtAnOnlineWeighInClosesAndTheDayIsScoredNext) {
  TheTourOnline.online = true;
  TheTourOnline.myId = 5;
  TheTourOnline.players = {5};
  auto* t = new Tournament;
  TheScreens.tournament = t;
  t->SetDays(2);
  t->Start();
  t->EndOfDay();
  ASSERT_EQ(t->GetState(), static_cast<int32_t>(TOUR_DAY_RUNS));
  // dayRunning is 1 while the day runs; it is seen at 0 once the weigh-in is reached.
  ASSERT_EQ(t->dayRunning, 1);
  // A moment before 14:01 on the lake's clock (8 game seconds a real one).
  TheLake->SetElapsedTime((8 * 3600 + 60) * 1000 / 8 - 400);
  TheLake->UpdateClock();
  ASSERT_LE(TheLake->GetTimeOfDay(), t->weighInTime);
  t->EndOfDay();
  EXPECT_EQ(t->GetDay(), 1);
  TestDialog ask("Ask.tbi");
  EXPECT_TRUE(ask.clicks.empty()) << "closed by the weigh-in, not by a click";
  EXPECT_GT(TheLake->GetTimeOfDay(), t->weighInTime);
  EXPECT_TRUE(t->GetWeighInNow());
  EXPECT_EQ(t->dayRunning, 0);
  EXPECT_EQ(t->GetDay(), 1) << "not scored inside the dialog";
  EXPECT_TRUE(t->EndOfDay());
  EXPECT_EQ(t->GetDay(), 2);
  EXPECT_FALSE(t->GetWeighInNow());
}

// With no population, EndOfDay leaves the day waiting and shows nothing; with one, it starts the
// day, sets the lake's game clock to 0 whatever the elapsed time was, and shows the status screen.
TEST_F(TourPlayTest, TheDayBeginsOnlyOnceTheLakeHoldsFish) {
  auto* t = new Tournament;
  TheScreens.tournament = t;
  t->Start();
  for (FishPopulation* population : {static_cast<FishPopulation*>(nullptr), population_.get()}) {
    ThePopulation = population;
    if (population == nullptr) {
      EXPECT_FALSE(t->EndOfDay());
      EXPECT_EQ(t->GetState(), static_cast<int32_t>(TOUR_DAY_BEGINS));
      EXPECT_TRUE(gTourScreens.calls.empty());
    } else {
      TheLake->SetElapsedTime(123456);
      EXPECT_FALSE(t->EndOfDay());
      EXPECT_EQ(t->GetState(), static_cast<int32_t>(TOUR_DAY_RUNS));
      EXPECT_EQ(TheLake->gameMilliseconds, 0u) << "the day's clock starts at 0";
      EXPECT_EQ(gTourScreens.calls, std::vector<std::string>{"status"});
    }
  }
  // The controls end the day early: scored on the next frame.
  t->SetWeighInNow();
  EXPECT_TRUE(t->EndOfDay());
  EXPECT_EQ(t->GetDay(), 2);
  // States 2 and 3 wait and never score; 4 idles.
  for (int32_t state : {2, 3, 4}) {
    t->SetState(state);
    t->SetWeighInNow();
    EXPECT_FALSE(t->EndOfDay());
    EXPECT_EQ(t->GetDay(), 2);
  }
}

}  // namespace
