/*
 * Sets up the shared world of the saved-game tests and puts it back afterwards. SetUp copies the
 * player, trip conditions, shared random generator, online table and fish statistics before
 * replacing them, and TearDown writes each copy back. MakeGame fills a running game of a mode with
 * values unlike the defaults, and Save writes that game through SaveGame::Save. FreshState empties
 * the game as if freshly started, and State reads back the values a load may change. TearDown
 * calls FreshState before its restores, so the tournament and career are ended while the test's
 * lake is still installed.
 */
#include "game/screens/savegame_fixture.h"

#include <cstring>
#include <filesystem>

#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/tripdata.h"

void SaveGameTest::SetUp() {
  ScreenTest::SetUp();
  // The copies are taken before anything below changes them, so that TearDown can restore the
  // program's own values.
  player_ = ThePlayer;
  trip_ = TheTripConditions;
  random_ = TBSharedRandom;
  online_ = Online;
  std::memcpy(stats_, LakeFishStats, sizeof stats_);
  InstallOnline(TourOnlineTable(Online));
  TheTourOnline = TourOnlineDouble{};
  ForgetRivalNames();
  Pack("LakeInvite.tbv", InviteMembers());
  std::filesystem::create_directories(Posix("Player0"));
  std::snprintf(ThePlayer.folder, sizeof ThePlayer.folder, "Player0");
  WriteText("LakeList.tbt", LakeListText({TripLake{"Alpha", "Alpha two", "Alpha Lake", {1, 3}},
                                          TripLake{"Bravo", "Bravo two", "Bravo Lake", {0}}}));
  LakeList::Load();
  lake_ = std::make_unique<Lake>();
  // The copy length is taken from stats_, which holds LAKE_FISH_STATS entries, the same size as
  // LakeFishStats.
  std::memcpy(LakeFishStats, kTourFishStats, sizeof stats_);
  TheLake = lake_.get();
  TheScreens.RunCareerSchedule = TheScreens.RunCareerAwards = TheScreens.RunCareerOver = nullptr;
  TheScreens.RunTourFinal = TheScreens.RunTourStandings = TheScreens.RunTourStatus = nullptr;
  // Reseeding from the default and then from 77 makes every test start from the same random
  // sequence.
  TBSharedRandom.DefaultSeed();
  TBSharedRandom.Seed(77);
}

void SaveGameTest::TearDown() {
  FreshState();
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
  TheLake = nullptr;
  lake_.reset();
  LakeList::lakes.Clear();
  ForgetRivalNames();
  // online_ holds the table copied before SetUp installed the tour's table over it.
  InstallOnline(online_);
  std::memcpy(LakeFishStats, stats_, sizeof stats_);
  TBSharedRandom = random_;
  ThePlayer = player_;
  TheTripConditions = trip_;
  ScreenTest::TearDown();
}

void SaveGameTest::MakeGame(int32_t mode) {
  TheScreens.gameMode = mode;
  ThePlayer.skillLevel = 3;
  lake_->airTemperature = 64;
  lake_->baseWaterTemperature = 55;
  lake_->windValue = 17.75f;
  lake_->gameMilliseconds = 1234567;
  TheScreens.savedBoatPosition = {120.5f, 3.25f, -88.125f};
  TheScreens.savedBoatRotation = {0.0f, 212.5f, 1.5f};
  ClearLivewell();
  CatchRecord fish{};
  fish.Assign({10.0f, -1.0f, 20.0f}, 4.5f, 1);
  // Two fish of species 1 and 3 are added, which is the count of 2 the tests read from the
  // livewell block.
  AddToLivewell(new LivewellFish(fish));
  fish.Assign({-3.0f, -2.0f, 7.5f}, 2.25f, 3);
  AddToLivewell(new LivewellFish(fish));
  if (mode == GAMEMODE_TOURNAMENT) {
    TheScreens.tournament = new Tournament;
    TheScreens.tournament->SetLake("Bravo");
    TheScreens.tournament->SetDays(3);
    TheScreens.tournament->SetSpecies(2);
    TheScreens.tournament->Start();
  } else if (mode == GAMEMODE_CAREER) {
    // The first event played through its three days; the career then waits for its next one.
    Career* career = StartCareer();
    ASSERT_NE(career, nullptr);
    ASSERT_NE(TheScreens.tournament, nullptr);
    TheScreens.tournament->Start();
    // The career is advanced twice, its tournament is scored for three days and the prizes are
    // awarded, all before the third advance. After that, the assert requires the career to be
    // waiting at CAREER_NEXT_EVENT.
    career->AdvanceEvent();
    career->AdvanceEvent();
    for (int day = 0; day < 3; ++day) TheScreens.tournament->ScoreDay();
    TheScreens.tournament->AwardPrizes();
    career->AdvanceEvent();
    ASSERT_EQ(career->GetState(), CAREER_NEXT_EVENT);
  }
  // After the career's set-up, which drew the trip of its first lake.
  TripConditions& trip = TheTripConditions;
  trip.SetLake("Bravo", "Bravo Lake");
  trip.season = SEASON_AUTUMN;
  trip.weather = WEATHER_RAIN;
  trip.lightingSlot = 3;
  trip.dayOfYear = 250;
  trip.airTemperature = 61;
  trip.waterTemperature = 57;
}

std::string SaveGameTest::Save(int32_t mode, const char* description) {
  SaveGameEntry entry;
  entry.mode = mode;
  std::snprintf(entry.description, sizeof entry.description, "%s", description);
  return SaveGame::Save(entry) ? entry.fileName : "";
}

void SaveGameTest::FreshState() {
  // The pointer is set to null after the delete, so a second FreshState, as in TearDown after a
  // test's own call, deletes nothing twice.
  delete TheScreens.tournament;
  TheScreens.tournament = nullptr;
  EndCareer();
  ClearLivewell();
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
  TheScreens.savedLakePending = TheScreens.savedBoatPlaced = false;
  TheScreens.savedBoatPosition = TheScreens.savedBoatRotation = {};
  TheTripConditions = TripConditions();
  ThePlayer.skillLevel = 1;
}

SavedState SaveGameTest::State() const {
  SavedState s;
  s.mode = TheScreens.gameMode;
  s.skill = ThePlayer.skillLevel;
  s.lake = TheTripConditions.lakeName;
  s.season = TheTripConditions.season;
  s.weather = TheTripConditions.weather;
  s.airTemperature = TheTripConditions.airTemperature;
  // The tournament and career pointers are kept, not their contents, so the comparison in State
  // only catches a load that replaced or removed them.
  s.tournament = TheScreens.tournament;
  s.career = TheScreens.career;
  s.livewellFish = CountLivewellFish();
  s.livewellWeight = GetLivewellWeight();
  s.lakePending = TheScreens.savedLakePending;
  s.boatPlaced = TheScreens.savedBoatPlaced;
  return s;
}
