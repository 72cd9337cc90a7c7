/*
 * Gives the career tests a shared starting point and a headless season driver. SetUp builds the
 * menu, background and message layouts, packs the invite volume, saves the player, trip
 * conditions, random generator and lake fish stats, installs a lake with one fish, and swaps the
 * career's and tournament's screens for recorders that append to TheCareerSeen. TearDown ends the
 * career before deleting the tournament, then puts every saved global back. PlaySeason steps frame
 * by frame in the same order as the play loop: it fills the livewell once per event day, moves the
 * clock 500 ms, ends the tournament's day, and then runs the career's step.
 */
#include "game/screens/career_fixture.h"

#include <cstring>

#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/mainmenu.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/trip_fixture.h"
#include "game/sim/fish.h"
#include "game/sim/species.h"
#include "game/world/lakescene.h"
#include "platform/clock.h"
#include "platform/systime.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/dataset.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tripdata.h"

// Reset to an empty CareerSeen in every SetUp, so each test sees only its own calls.
CareerSeen TheCareerSeen;

namespace {

// "-" when no career exists, otherwise the numeric state, which gives recorded strings such as
// "standings 4" or "final 5".
std::string CareerStateText() {
  return TheScreens.career != nullptr ? std::to_string(TheScreens.career->GetState()) : "-";
}

// awardPlaces grows only with the "awards" and "over" calls, so awardPlaces.back() is the local
// place at the last of those screens; -1 means no tournament existed.
void CareerRecordPlace(const char* what) {
  TheCareerSeen.calls.push_back(what);
  Tournament* t = TheScreens.tournament;
  TheCareerSeen.awardPlaces.push_back(t != nullptr ? t->FindLocalAngler() : -1);
}

}  // namespace

// WriteAnglerInfo fills a fixed TOUR_TABLE_BYTES buffer; copying it into a vector lets tests
// compare whole tables by value.
std::vector<uint8_t> CareerTableBytes(const Tournament& tournament) {
  uint8_t bytes[TOUR_TABLE_BYTES];
  tournament.WriteAnglerInfo(bytes);
  return std::vector<uint8_t>(bytes, bytes + TOUR_TABLE_BYTES);
}

void CareerTest::SetUp() {
  ScreenTest::SetUp();
  BuildGame(kTripMenuLayout, "MainMenu.tbi");
  BuildGame(kTripBackgroundLayout, "Background.tbi");
  BuildGame(LayoutSource("Generic.tbi"), "Generic.tbi");
  Pack("LakeInvite.tbv", InviteMembers());
  ForgetRivalNames();
  // The globals are copied before anything below changes them; TearDown copies them back in the
  // reverse order.
  TheCareerSeen = CareerSeen{};
  player_ = ThePlayer;
  trip_ = TheTripConditions;
  random_ = TBSharedRandom;
  // The schedule's lakes and dates are drawn, and the frame loop reseeds the generator from the
  // clock: every test starts from the same clock and the same draws.
  PlatformSetTestClock(7000000);
  TBSharedRandom.DefaultSeed();
  // The lake's fish stats are saved first, then replaced with the tournament fixture's stats;
  // TearDown restores them from stats_.
  std::memcpy(stats_, LakeFishStats, sizeof stats_);
  lake_ = std::make_unique<Lake>();
  std::memcpy(LakeFishStats, kTourFishStats, sizeof stats_);
  TheLake = lake_.get();
  population_ = std::make_unique<FishPopulation>();
  // A single fish is enough for the population the tournament's days read.
  population_->fish.Append(new Fish());
  ThePopulation = population_.get();
  TheScreens.RunTourStatus = [] { TheCareerSeen.calls.push_back("status"); };
  // Each standings screen also stores the table as sent, so the season's final table can be
  // compared across runs.
  TheScreens.RunTourStandings = [] {
    TheCareerSeen.calls.push_back("standings " + CareerStateText());
    TheCareerSeen.standings.push_back(CareerTableBytes(*TheScreens.tournament));
  };
  TheScreens.RunTourFinal = [] { TheCareerSeen.calls.push_back("final " + CareerStateText()); };
  TheScreens.RunCareerSchedule = [] { TheCareerSeen.calls.push_back("schedule"); };
  TheScreens.RunCareerAwards = [] { CareerRecordPlace("awards"); };
  TheScreens.RunCareerOver = [] { CareerRecordPlace("over"); };
  ThePlayer.skillLevel = 0;
  ThePlayer.careerCounter = 0;
  // A December start puts the whole level 0 schedule in the next year, as the schedule tests
  // expect.
  SetLocalDate(2026, 12, 14);
  // Eight lakes let even a six-event season use six distinct lakes.
  SetLakes({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"});
}

void CareerTest::TearDown() {
  ClearLivewell();
  // The livewell is cleared and the career ended before the tournament is deleted, since both may
  // still refer to the field.
  EndCareer();
  delete TheScreens.tournament;
  MainMenu::Dismiss(TheScreens.mainMenu);
  CloseBackground();
  PlatformSetTestLocalTime(nullptr);
  TBUnmountVolumes(LAKE_VOLUME_GROUP);
  LakeList::lakes.Clear();
  // Each global pointer is nulled before the object it points at is freed.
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

void CareerTest::SetLakes(const std::vector<std::string>& shortNames) {
  std::vector<TripLake> lakes;
  // Each short name gives a second field "<name> two" and the display name "<name> Lake, XX".
  for (const std::string& name : shortNames) lakes.push_back(TripLake{name, name + " two", name + " Lake, XX"});
  WriteText("LakeList.tbt", LakeListText(lakes));
}

void CareerTest::SetLocalDate(int year, int month, int day) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = 10;
  PlatformSetTestLocalTime(&t);
}

void CareerTest::FillLivewell(float weight) {
  ClearLivewell();
  // A weight of zero or less leaves the livewell empty, which is how CareerEmpty fishes a whole
  // season without a catch.
  if (weight <= 0.0f) return;
  for (int i = 0; i < LIVEWELL_SLOTS; ++i) {
    CatchRecord record{};
    // Every slot gets the same weight as a largemouth bass; 9.0 gives five 9 lb fish in a day.
    record.Assign({}, weight, SPECIES_LARGEMOUTH_BASS);
    AddToLivewell(new LivewellFish(record));
  }
}

void CareerTest::LoadEvent() {
  if (TheScreens.tournament != nullptr) TheScreens.tournament->Start();
}

int CareerTest::PlaySeason(const std::function<float(int32_t event)>& weight, int frames) {
  // -1000 matches no real key, so the first running day always gets its catch.
  int32_t filledKey = -1000;
  // The loop ends early once the career's final step has removed TheScreens.career.
  for (int frame = 0; frame < frames && TheScreens.career != nullptr; ++frame) {
    Tournament* t = TheScreens.tournament;
    const int32_t event = TheScreens.career->GetEvent();
    // The days are played once the career runs its event (its featured rivals marked).
    if (t != nullptr && t->GetState() == TOUR_DAY_RUNS && t->dayRunning &&
        TheScreens.career->GetState() == CAREER_EVENT_RUNS) {
      // One key per event and day: event 2, day 3 gives 23, so a day that spans many frames is
      // filled only once.
      const int32_t key = event * 10 + t->GetDay();
      if (key != filledKey) {
        filledKey = key;
        // Before event 1 the career reports -1, so the weight function always gets a 1-based
        // event.
        FillLivewell(weight(event < 1 ? 1 : event));
        // The day ends early, as the controls' weigh-in does: scored on the next frame.
        t->SetWeighInNow();
      }
    }
    // Each frame moves the test clock 500 ms, then updates the lake clock from it.
    PlatformAdvanceTestClock(500);
    TheLake->UpdateClock();
    // The tournament's day ends before the career's step, the same order the angler's step uses.
    if (t != nullptr) t->EndOfDay();
    if (Career* career = TheScreens.career) career->AdvanceEvent();
    if (Career* career = TheScreens.career; career != nullptr && career->nextEvent) {
      // The play loop's next event: the livewell empties and the loading screen starts the field.
      career->nextEvent = false;
      ClearLivewell();
      LoadEvent();
    }
  }
  // "standings 4" is the season table that follows an event's end, so counting it gives the events
  // played through.
  int played = 0;
  for (const std::string& call : TheCareerSeen.calls) played += call == "standings 4" ? 1 : 0;
  return played;
}
