// The career's season rules: the schedule from the lake list and the local date, the level
// tables, the states after each event, the handicap, the featured rivals, the carried table, and
// the career block's save and load.
#include "game/screens/career.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/screens/career_fixture.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/messagebox.h"
#include "game/screens/tournament.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"

namespace {

// Drives a Career directly through StartCareer and AdvanceEvent, with the tournament's days scored
// by hand instead of frame by frame.
class CareerRulesTest : public CareerTest {
 protected:
  // A career at the level whose season is set up (state 1), the first field started.
  Career* Begin(int32_t level, uint32_t seed = 5) {
    // DefaultSeed and then Seed make the schedule's draws depend on the seed alone.
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed);
    ThePlayer.skillLevel = level;
    Career* career = StartCareer();
    // StartCareer gives null when no career can start (an empty lake list), and no field is
    // started then.
    if (career != nullptr) LoadEvent();
    return career;
  }
  static std::vector<CareerEvent> Schedule(const Career& career) {
    std::vector<CareerEvent> events;
    // Copies of the records, so the schedule stays readable after the career is ended.
    for (int32_t i = 0; i < career.CountScheduled(); ++i) events.push_back(*career.GetEventRecord(i));
    return events;
  }
  // Steps the career through states 1 and 2: event 1 runs with its featured rivals.
  static void ToFirstEvent(Career& career) {
    // The first step moves state 1 to 2 (the featured rivals); the second moves 2 to 3 (the event
    // runs).
    career.AdvanceEvent();
    career.AdvanceEvent();
  }
  // Scores the running tournament's days to its end, then ranks the field so that the local
  // angler lies at `place` (0-based) by `field` (the weight or the season's points; the rivals in
  // their order, one step apart), and runs the career's step.
  static void EndEvent(Career& career, int32_t place, bool byPoints) {
    // Rivals take ranks 0, 1, 2 and so on, skipping `place`, and the local angler takes `place`.
    // With place 2 the rivals get 0, 1, 3, 4 and so on. By points, rank r scores 100000 - 1000 *
    // r, so the local angler has 98000. By weight, rank r weighs 500 - r.
    Tournament* t = TheScreens.tournament;
    while (!t->IsOver()) t->ScoreDay();
    int32_t rank = 0;
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
      TourAngler* a = t->GetAngler(i);
      int32_t r = place;
      if (a->id == 0) {
        if (rank == place) ++rank;
        r = rank++;
      }
      if (byPoints) {
        a->points = 100000 - 1000 * r;
      } else {
        a->totalWeight = 500.0f - static_cast<float>(r);
      }
    }
    career.AdvanceEvent();
  }
};

// ---- the level tables ------------------------------------------------------------------------

TEST(CareerTables, ByLevelAndKeptToZeroToFour) {
  // Each row gives a level's season length, handicap divisor, featured limit and skill name; -3 is
  // read as level 0, and 9 and 1000000 as level 4.
  const struct {
    int32_t level;
    int32_t events;
    float divisor;
    int32_t limit;
    const char* skill;
  } cases[] = {{0, 4, 2.0f, 35, "Easy"},  {1, 4, 3.0f, 25, "Easy"},  {2, 5, 4.0f, 20, "Medium"},
               {3, 6, 3.0f, 15, "Hard"},  {4, 6, 2.0f, 10, "Hard"},  {-3, 4, 2.0f, 35, "Easy"},
               {9, 6, 2.0f, 10, "Hard"},  {1000000, 6, 2.0f, 10, "Hard"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CareerSeasonLength(c.level), c.events) << c.level;
    EXPECT_EQ(CareerHandicapDivisor(c.level), c.divisor) << c.level;
    EXPECT_EQ(CareerFeaturedLimit(c.level), c.limit) << c.level;
    EXPECT_STREQ(CareerSkillName(c.level), c.skill) << c.level;
  }
}

TEST_F(CareerRulesTest, ANewCareerTakesTheAnglersLevelKeptToZeroToFour) {
  // The constructor reads ThePlayer.skillLevel and keeps it within 0 to 4: 9 gives 4 and -1 gives
  // 0. SetLevel(17) clamps the same way.
  for (const auto& [skill, level] : std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {9, 4}, {-1, 0}}) {
    ThePlayer.skillLevel = skill;
    Career career;
    EXPECT_EQ(career.GetLevel(), level) << skill;
    EXPECT_EQ(career.GetState(), CAREER_SETUP);
    EXPECT_FALSE(career.IsStarted());
    EXPECT_EQ(career.GetEvents(), 0);
    EXPECT_EQ(career.GetEvent(), -1);
    EXPECT_EQ(career.GetHandicap(), 0.0f);
    EXPECT_EQ(career.GetSerial(), 0u);
    career.SetLevel(17);
    EXPECT_EQ(career.GetLevel(), 4);
  }
}

// ---- the schedule ----------------------------------------------------------------------------

TEST_F(CareerRulesTest, ALevelZeroSeasonFromDecemberHasFourEventsOnDistinctLakesFromJanuary) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  EXPECT_EQ(career->GetState(), CAREER_FIRST_EVENT);
  EXPECT_TRUE(career->IsStarted());
  // SetUp set careerCounter to 0, so this is the first career: serial 1 and counter 1.
  EXPECT_EQ(career->GetSerial(), 1u);
  EXPECT_EQ(ThePlayer.careerCounter, 1);
  EXPECT_EQ(TheCareerSeen.calls, std::vector<std::string>{"schedule"});
  const std::vector<CareerEvent> events = Schedule(*career);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(career->GetEvents(), 4);
  std::set<std::string> lakes;
  // Each event has a day from 1 to 25, falls in 2027, and lies in its own quarter.
  for (size_t i = 0; i < events.size(); ++i) {
    const CareerEvent& e = events[i];
    lakes.insert(e.shortName);
    EXPECT_GE(e.day, 1u);
    EXPECT_LE(e.day, 25u);
    // January 2027, then April to June, July to September, October to December.
    EXPECT_EQ(e.year, 2027u) << i;
    if (i == 0) {
      EXPECT_EQ(e.month, 1u);
    } else {
      // Event i lies in months 1 + 3i to 3 + 3i: i = 1 gives April to June, and i = 3 gives
      // October to December.
      EXPECT_GE(e.month, 1 + 3 * i) << i;
      EXPECT_LE(e.month, 3 + 3 * i) << i;
    }
    EXPECT_EQ(std::string(e.displayName), std::string(e.shortName) + " Lake, XX");
  }
  // Four events drawn from eight lakes never repeat a lake.
  EXPECT_EQ(lakes.size(), 4u) << "no lake twice in a season";
  // The first event's lake: the trip, the tournament and its volume; the season is fall.
  EXPECT_STREQ(TheTripConditions.lakeName, events[0].shortName);
  // A December start sets the trip's season to autumn, although the first event falls in January.
  EXPECT_EQ(TheTripConditions.season, SEASON_AUTUMN);
  ASSERT_NE(TheScreens.tournament, nullptr);
  EXPECT_STREQ(TheScreens.tournament->GetLake(), events[0].shortName);
  // A career event is a three-day field with species 0.
  EXPECT_EQ(TheScreens.tournament->GetDays(), 3);
  EXPECT_EQ(TheScreens.tournament->GetSpecies(), 0);
}

TEST_F(CareerRulesTest, AMidYearStartBeginsNextMonthInItsQuarterAndWrapsTheYear) {
  // Starting on 3 May 2030 puts the first event in June, the next month.
  SetLocalDate(2030, 5, 3);
  Career* career = Begin(3);
  ASSERT_NE(career, nullptr);
  const std::vector<CareerEvent> events = Schedule(*career);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].month, 6u);
  // Quarters 1, 2, 3, then 0 and 1 of the next year.
  const uint32_t firstMonths[6] = {6, 7, 10, 1, 4, 7};
  const uint32_t years[6] = {2030, 2030, 2030, 2031, 2031, 2031};
  for (int i = 1; i < 6; ++i) {
    EXPECT_GE(events[i].month, firstMonths[i]) << i;
    EXPECT_LE(events[i].month, firstMonths[i] + 2) << i;
    EXPECT_EQ(events[i].year, years[i]) << i;
  }
}

TEST_F(CareerRulesTest, FewerLakesThanEventsRepeatLakesOnceTheListRunsOut) {
  // Two lakes for a six-event season: each pass over the list uses both lakes before any repeats.
  SetLakes({"Alpha", "Bravo"});
  Career* career = Begin(3);
  ASSERT_NE(career, nullptr);
  const std::vector<CareerEvent> events = Schedule(*career);
  ASSERT_EQ(events.size(), 6u);
  for (const CareerEvent& e : events)
    EXPECT_TRUE(std::string(e.shortName) == "Alpha" || std::string(e.shortName) == "Bravo") << e.shortName;
  // Each pass over the list takes both lakes once.
  for (size_t i = 0; i < events.size(); i += 2) EXPECT_STRNE(events[i].shortName, events[i + 1].shortName) << i;
}

TEST_F(CareerRulesTest, InTheFirstQuarterDashLakesAreDrawnAgainUnlessOnlyTheyAreLeft) {
  // Frozen lakes ("-") wait for spring when another lake is open.
  SetLakes({"-Icy", "-Frozen", "Open"});
  // Over twelve seeds, the first event always gets the only open lake.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    Career* career = Begin(0, seed);
    ASSERT_NE(career, nullptr);
    EXPECT_STREQ(career->GetEventRecord(0)->shortName, "Open") << seed;
    // The leading "-" is not part of the name the events keep.
    for (const CareerEvent& e : Schedule(*career)) EXPECT_NE(e.shortName[0], '-') << seed;
    // Each career is ended before the next Begin, so a new career and field start every time.
    EndCareer();
  }
  // Only "-" lakes: one is taken, and the season still has its four events.
  SetLakes({"-Icy", "-Frozen"});
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  const std::vector<CareerEvent> events = Schedule(*career);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::string(events[0].shortName) == "Icy" || std::string(events[0].shortName) == "Frozen");
}

TEST_F(CareerRulesTest, AnEmptyLakeListStartsNoCareerAndTheMessageSaysSo) {
  SetLakes({});
  std::string message;
  When("Generic.tbi", [&] {
    // Reads the message from each generic dialog slot by id step; the last non-empty text is kept.
    for (uint32_t id = GENERIC_LAYOUT_ID; id < GENERIC_LAYOUT_ID + 100; id += GENERIC_ID_STEP)
      if (const char* text = TBGetEditText(id + GENERIC_MESSAGE); text != nullptr && *text != '\0') message = text;
  });
  // The script sends key 255 once the message box shows, so StartCareer can return.
  KeyWhen("Generic.tbi", 255);
  const int32_t counter = ThePlayer.careerCounter;
  EXPECT_EQ(StartCareer(), nullptr);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.tournament, nullptr);
  // A failed start must not count a career in the player's profile.
  EXPECT_EQ(ThePlayer.careerCounter, counter) << "no career was counted";
  EXPECT_EQ(message, "No lakes are installed, so a career cannot start.");
  EXPECT_TRUE(TheCareerSeen.calls.empty()) << "no schedule";
}

TEST_F(CareerRulesTest, TheSameSeedAndDateGiveTheSameSchedule) {
  Career* career = Begin(4, 99);
  ASSERT_NE(career, nullptr);
  // Two careers with the same seed and level, saved to separate files.
  const std::vector<uint8_t> first = SaveCareerBytes(*career, "a.bin");
  EndCareer();
  career = Begin(4, 99);
  ASSERT_NE(career, nullptr);
  const std::vector<uint8_t> second = SaveCareerBytes(*career, "b.bin");
  ASSERT_FALSE(first.empty());
  // The serial differs (one more career): the schedules do not.
  ASSERT_EQ(first.size(), second.size());
  // The 14-byte header holds the serial, which grows by one with each career, so only the event
  // records after the header are compared.
  EXPECT_TRUE(std::equal(first.begin() + 14, first.end(), second.begin() + 14));
}

// ---- the states ------------------------------------------------------------------------------

TEST_F(CareerRulesTest, FirstEventMarksFiveFeaturedRivalsAndCountsFromOne) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  // One step gives state 2 (feature); a second gives state 3, with the event counter at 1.
  career->AdvanceEvent();
  EXPECT_EQ(career->GetState(), CAREER_FEATURE);
  career->AdvanceEvent();
  EXPECT_EQ(career->GetState(), CAREER_EVENT_RUNS);
  EXPECT_EQ(career->GetEvent(), 1);
  EXPECT_TRUE(career->IsFirstEvent());
  const Tournament* t = TheScreens.tournament;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i)
    EXPECT_EQ(t->GetAngler(i)->flag, i >= 1 && i <= 5 ? 1u : 0u) << i;
  // A running tournament holds the career in state 3.
  career->AdvanceEvent();
  // While its tournament has not ended, the career's step keeps it in state 3.
  EXPECT_EQ(career->GetState(), CAREER_EVENT_RUNS);
}

// One row of the top-ten rule at the last regular event.
struct PlaceCase {
  const char* name;
  int32_t seasonPlace;  // the local angler's season place after the regular events
  uint32_t after;       // the state they lead to
  std::vector<std::string> calls;
};

class CareerRegularEnd : public CareerRulesTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CareerRegularEnd, TopTenPlaysTheChampionshipOthersEndTheSeason) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  ToFirstEvent(*career);
  // For level 0's four events, 3 is the last regular event; ending it brings the event counter to
  // 4, the championship.
  career->SetEvent(3);  // the last regular event of four
  TheCareerSeen.calls.clear();
  Tournament* t = TheScreens.tournament;
  // Ranked by points, because the season's standing decides who plays the championship.
  EndEvent(*career, GetParam().seasonPlace, true);
  EXPECT_EQ(career->GetEvent(), 4);
  EXPECT_EQ(career->GetState(), GetParam().after);
  EXPECT_EQ(TheCareerSeen.calls, GetParam().calls);
  EXPECT_EQ(t->GetState(), static_cast<int32_t>(TOUR_IDLE)) << "the tournament's driver idles";
}

// Places 0 and 9 (top ten) lead to state 8 and "final 5". Places 10 and 99 lead to the season's
// end and "final 6". Both orders show the season standings first.
INSTANTIATE_TEST_SUITE_P(Places, CareerRegularEnd,
                         ::testing::Values(PlaceCase{"First", 0, CAREER_NEXT_EVENT, {"standings 4", "final 5"}},
                                           PlaceCase{"Tenth", 9, CAREER_NEXT_EVENT, {"standings 4", "final 5"}},
                                           PlaceCase{"Eleventh", 10, CAREER_SEASON_ENDS, {"standings 4", "final 6"}},
                                           PlaceCase{"Last", 99, CAREER_SEASON_ENDS, {"standings 4", "final 6"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CareerRulesTest, AnEarlierEventShowsItsFinalThenTheSeasonAndGoesOn) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  ToFirstEvent(*career);
  TheCareerSeen.calls.clear();
  Tournament* t = TheScreens.tournament;
  while (!t->IsOver()) t->ScoreDay();
  career->AdvanceEvent();
  EXPECT_EQ(career->GetEvent(), 2);
  EXPECT_EQ(career->GetState(), CAREER_NEXT_EVENT);
  // After an earlier event the final results come before the season standings, the reverse of the
  // last regular event.
  EXPECT_EQ(TheCareerSeen.calls, (std::vector<std::string>{"final 3", "standings 4"}));
}

struct ChampionshipCase {
  const char* name;
  int32_t place;  // the local angler's place in the championship's weights
  const char* screen;
};

class CareerChampionshipEnd : public CareerRulesTest, public ::testing::WithParamInterface<ChampionshipCase> {};

TEST_P(CareerChampionshipEnd, ThePodiumGetsTheAwardsAndAnyOtherPlaceTheSeasonsEnd) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  ToFirstEvent(*career);
  // Event 4 is the championship in level 0's four-event season.
  career->SetEvent(4);  // the championship
  TheCareerSeen.calls.clear();
  const int32_t place = GetParam().place;
  // Ranked by weight, because the championship's place comes from its own catch.
  EndEvent(*career, place, false);
  EXPECT_EQ(career->GetState(), CAREER_SEASON_ENDS);
  ASSERT_FALSE(TheCareerSeen.calls.empty());
  EXPECT_EQ(TheCareerSeen.calls.back(), GetParam().screen);
  ASSERT_FALSE(TheCareerSeen.awardPlaces.empty());
  EXPECT_EQ(TheCareerSeen.awardPlaces.back(), place);
  // After the championship, the event's own final screen (state 3) is not shown.
  EXPECT_EQ(std::count(TheCareerSeen.calls.begin(), TheCareerSeen.calls.end(), "final 3"), 0)
      << "no final results after the championship";

  // State 7: the profile's record, the main menu, and nothing left.
  const int32_t points = TheScreens.tournament->GetLocalAngler()->points;
  career->AdvanceEvent();
  EXPECT_EQ(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.tournament, nullptr);
  EXPECT_NE(TheScreens.mainMenu, nullptr);
  // The first career's record has id 1, its points as primary and the level as value.
  EXPECT_EQ(ThePlayer.careerResults[0].id, 1);
  EXPECT_EQ(ThePlayer.careerResults[0].primary, points);
  EXPECT_EQ(ThePlayer.careerResults[0].value, 0) << "the level";
}

// Places 0 and 2 (the podium) get the awards; places 3 and 49 get the season's end screen.
INSTANTIATE_TEST_SUITE_P(Places, CareerChampionshipEnd,
                         ::testing::Values(ChampionshipCase{"First", 0, "awards"},
                                           ChampionshipCase{"Third", 2, "awards"},
                                           ChampionshipCase{"Fourth", 3, "over"},
                                           ChampionshipCase{"Fiftieth", 49, "over"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the next event --------------------------------------------------------------------------

class CareerNextEventTest : public CareerRulesTest {
 protected:
  // A career at the level in state 8 after event `done` (1-based) whose field weighed: the local
  // angler `local` lb, the leader 100 lb and the rest less.
  Career* After(int32_t level, int32_t done, float local, float leader = 100.0f) {
    // Builds a career already in state 8 after event `done`, with a field whose weights are set by
    // hand.
    Career* career = Begin(level);
    if (career == nullptr) return nullptr;
    ToFirstEvent(*career);
    // The event counter is one past the event just done, which matches what AdvanceEvent leaves
    // after an event ends.
    career->SetEvent(done + 1);
    career->SetState(CAREER_NEXT_EVENT);
    Tournament* t = TheScreens.tournament;
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
      TourAngler* a = t->GetAngler(i);
      // The local angler (id not 0) weighs `local`, the rival at index 50 weighs `leader`, and
      // other rivals weigh 10 to 49 lb, always below the 100 lb default leader.
      a->totalWeight = a->id != 0 ? local : (i == 50 ? leader : 10.0f + static_cast<float>(i % 40));
      a->dayWeight = a->totalWeight / 3.0f;
      a->fishCount = 15;
      // Points and money fall with the index, so every angler's values differ and can be traced
      // after the table is carried.
      a->points = 300 - i;
      a->prizeTotal = 5000 - 10 * i;
      a->prize = 1000 - i;
    }
    return career;
  }
};

TEST_F(CareerNextEventTest, TheHandicapFollowsTheLevelFromTheSecondEventOn) {
  // Each expected handicap is the weight gap to the 100 lb leader × 0.005 ÷ the level's divisor. A
  // 50 lb lead at level 3 gives 50 × 0.005 ÷ 3 ≈ 0.0833. In these cases levels 2 to 4 move only on
  // a lead, levels 0 and 1 only on a loss, and never after event 1.
  const struct {
    int32_t level;
    int32_t done;
    float local, leader;
    float handicap;
  } cases[] = {
      {3, 1, 150.0f, 100.0f, 0.0f},                      // after the first event: never
      {3, 2, 150.0f, 100.0f, 50 * 0.005f / 3.0f},        // a 50 lb lead at level 3
      {3, 2, 60.0f, 100.0f, 0.0f},                       // a loss at level 3: no change
      {4, 3, 120.0f, 100.0f, 20 * 0.005f / 2.0f},
      {2, 2, 150.0f, 100.0f, 50 * 0.005f / 4.0f},
      {0, 2, 150.0f, 100.0f, 0.0f},                      // a lead at level 0: no change
      {0, 2, 60.0f, 100.0f, -40 * 0.005f / 2.0f},        // a loss at level 0 moves it
      {1, 3, 80.0f, 100.0f, -20 * 0.005f / 3.0f},
      {1, 1, 20.0f, 100.0f, 0.0f},
  };
  for (const auto& c : cases) {
    Career* career = After(c.level, c.done, c.local, c.leader);
    ASSERT_NE(career, nullptr);
    career->AdvanceEvent();
    EXPECT_NEAR(career->GetHandicap(), c.handicap, 1e-6f) << c.level << " after " << c.done << " " << c.local;
    // Each case ends its career so the next After starts from a new one.
    EndCareer();
  }
}

TEST_F(CareerNextEventTest, WithoutALocalRecordTheHandicapStays) {
  Career* career = After(3, 2, 150.0f);
  ASSERT_NE(career, nullptr);
  Tournament* t = TheScreens.tournament;
  // Every id set to 0 leaves the field without a local angler, so there is no gap to measure.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->id = 0;
  career->SetHandicap(0.25f);
  career->AdvanceEvent();
  EXPECT_EQ(career->GetHandicap(), 0.25f);
  // The handicap keeps its set value and the step still goes on to the next event.
  EXPECT_EQ(career->GetState(), CAREER_EVENT_RUNS);
}

TEST_F(CareerNextEventTest, PointsAndMoneyStayWeightsRestartAndTheNextLakeComes) {
  Career* career = After(0, 1, 40.0f);
  ASSERT_NE(career, nullptr);
  Tournament* old = TheScreens.tournament;
  // A rival's name code with its points and money; the local angler's entry uses 0, since it has
  // no rival name.
  std::vector<std::pair<uint32_t, std::pair<int32_t, int32_t>>> before;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const TourAngler* a = old->GetAngler(i);
    before.push_back({a->id != 0 ? 0u : a->nameCode, {a->points, a->prizeTotal}});
  }
  career->AdvanceEvent();
  // The career only sets the flag; loading the next lake is the play loop's job.
  EXPECT_TRUE(career->nextEvent) << "the play loop loads the next lake";
  EXPECT_TRUE(career->IsTableCarried());
  Tournament* t = TheScreens.tournament;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->GetAngler(0), nullptr);
  EXPECT_TRUE(t->IsActive());
  EXPECT_EQ(t->GetDay(), 1);
  EXPECT_EQ(t->GetDays(), 3);
  const CareerEvent* second = career->GetEventRecord(1);
  EXPECT_STREQ(t->GetLake(), second->shortName);
  EXPECT_STREQ(TheTripConditions.lakeName, second->shortName);
  int32_t humans = 0;
  int64_t points = 0, money = 0, pointsBefore = 0, moneyBefore = 0;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const TourAngler* a = t->GetAngler(i);
    // Weights and fish counts start over for the new lake.
    EXPECT_EQ(a->totalWeight, 0.0f);
    EXPECT_EQ(a->dayWeight, 0.0f);
    EXPECT_EQ(a->fishCount, 0);
    humans += a->id != 0 ? 1 : 0;
    points += a->points;
    money += a->prizeTotal;
    pointsBefore += before[i].second.first;
    moneyBefore += before[i].second.second;
  }
  EXPECT_EQ(humans, 1);
  // Only the totals are compared, because the carried table may put the anglers in a new order.
  EXPECT_EQ(points, pointsBefore);
  EXPECT_EQ(money, moneyBefore);
  ASSERT_NE(t->GetLocalAngler(), nullptr);
  // After gave index i 300 - i points, so 300 is the value the local angler held at index 0.
  EXPECT_EQ(t->GetLocalAngler()->points, 300) << "the local angler keeps its points";
}

TEST_F(CareerNextEventTest, FeaturedRivalsAreDrawnBelowTheLimitAndNeverTheAngler) {
  for (int32_t level = 0; level < CAREER_LEVELS; ++level) {
    for (uint32_t seed : {3u, 8u, 21u}) {
      Career* career = After(level, 1, 40.0f);
      ASSERT_NE(career, nullptr);
      // Reseeding after After makes the featured draw depend only on the seed.
      TBSharedRandom.Seed(seed);
      // The local angler leads the season: a draw that took it would be seen.
      Tournament* old = TheScreens.tournament;
      // With the local angler leading the season, it would fall inside any draw below the limit,
      // so its flag proves the draw skips it.
      old->GetLocalAngler()->points = 100000;
      // The first featured rivals fell far down the season.
      for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
        TourAngler* a = old->GetAngler(i);
        // The previous featured rivals drop to -100, so the new picks cannot just be the old flags
        // carried over.
        if (a->id == 0) a->points = a->flag != 0 ? -100 : 300 - i;
      }
      career->AdvanceEvent();
      Tournament* t = TheScreens.tournament;
      // Sorting by season makes each index a season place, which can be checked against the
      // level's limit.
      t->SortBySeason();
      const int32_t limit = CareerFeaturedLimit(level);
      int32_t featured = 0;
      for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
        const TourAngler* a = t->GetAngler(i);
        if (a->flag == 0) continue;
        ++featured;
        EXPECT_LT(i, limit) << "level " << level << " seed " << seed;
        EXPECT_EQ(a->id, 0u) << "never the angler";
      }
      // Exactly CAREER_FEATURED_RIVALS are flagged, none at or past the limit.
      EXPECT_EQ(featured, CAREER_FEATURED_RIVALS) << "level " << level << " seed " << seed;
      EXPECT_EQ(t->GetLocalAngler()->flag, 0u);
      EndCareer();
    }
  }
}

TEST_F(CareerNextEventTest, AFeaturedRivalPastTheLimitTradesItsNameAndPrizeNotItsStanding) {
  // Level 4 has a featured limit of 10, so season place 60 lies far past it.
  Career* career = After(4, 1, 40.0f);
  ASSERT_NE(career, nullptr);
  Tournament* old = TheScreens.tournament;
  old->SortBySeason();
  // One featured rival at season place 60; none other.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) old->GetAngler(i)->flag = i == 60 ? 1 : 0;
  const TourAngler far = *old->GetAngler(60);
  std::vector<TourAngler> top;
  // Copies of the top ten before the step, to see which place takes the far rival's identity.
  for (int32_t i = 0; i < 10; ++i) top.push_back(*old->GetAngler(i));
  career->AdvanceEvent();
  Tournament* t = TheScreens.tournament;
  // The table as carried lies in season order: index 60 kept its points and money.
  const TourAngler& now = *t->GetAngler(60);
  EXPECT_EQ(now.points, far.points);
  EXPECT_EQ(now.prizeTotal, far.prizeTotal);
  EXPECT_EQ(now.flag, 0u);
  int32_t moved = -1;
  for (int32_t i = 0; i < 10; ++i)
    if (t->GetAngler(i)->flag != 0) moved = i;
  ASSERT_GE(moved, 0);
  const TourAngler& drawn = *t->GetAngler(moved);
  // The rival brought inside the limit takes the far rival's name, home town and prize, but keeps
  // the season standing of its new place; the rival it replaced moves to place 60 in exchange.
  EXPECT_EQ(drawn.nameCode, far.nameCode);
  EXPECT_EQ(drawn.homeTown, far.homeTown);
  EXPECT_EQ(drawn.prize, far.prize);
  EXPECT_EQ(drawn.points, top[moved].points) << "the standing stays with the place";
  EXPECT_EQ(now.nameCode, top[moved].nameCode);
  EXPECT_EQ(now.prize, top[moved].prize);
}

// ---- the career block ------------------------------------------------------------------------

class CareerBlockTest : public CareerRulesTest {
 protected:
  // A level 3 block (six events) in state 3 with a handicap and event counter set, so no field
  // holds its default value.
  std::vector<uint8_t> Block() {
    Career* career = Begin(3, 17);
    if (career == nullptr) return {};
    ToFirstEvent(*career);
    career->SetHandicap(-0.0375f);
    career->SetEvent(4);
    return SaveCareerBytes(*career, "career.bin");
  }
  // The career a test loads into, with its fields noted.
  static std::vector<uint8_t> Fields(const Career& career) {
    // Lists the getters' values in a fixed order, 4 bytes each and 1 per bool, followed by the raw
    // event records, so two careers compare with a single equality check.
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
      out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const uint32_t state = career.GetState();
    const int32_t events = career.GetEvents(), event = career.GetEvent(), level = career.GetLevel();
    const float handicap = career.GetHandicap();
    const bool started = career.IsStarted(), carried = career.IsTableCarried();
    const uint32_t serial = career.GetSerial();
    put(&state, 4);
    put(&events, 4);
    put(&event, 4);
    put(&level, 4);
    put(&handicap, 4);
    put(&started, 1);
    put(&carried, 1);
    put(&serial, 4);
    for (int32_t i = 0; i < career.CountScheduled(); ++i) put(career.GetEventRecord(i), sizeof(CareerEvent));
    return out;
  }
};

TEST_F(CareerBlockTest, TheBlockRoundTripsByteForByte) {
  const std::vector<uint8_t> bytes = Block();
  // A 14-byte header plus six event records for level 3.
  ASSERT_EQ(bytes.size(), 14u + 6u * CAREER_EVENT_BYTES);
  // Byte 0 is the version, byte 1 the state, byte 2 the event count, byte 3 the event and byte 8
  // the level.
  EXPECT_EQ(bytes[0], 1) << "version";
  EXPECT_EQ(bytes[1], CAREER_EVENT_RUNS);
  EXPECT_EQ(bytes[2], 6) << "events";
  EXPECT_EQ(bytes[3], 4) << "event";
  EXPECT_EQ(bytes[8], 3) << "level";
  // The player's level is set to 0, so level 3 after loading can only come from the block.
  ThePlayer.skillLevel = 0;
  Career loaded;
  ASSERT_TRUE(LoadCareerBytes(loaded, bytes));
  EXPECT_TRUE(loaded.IsStarted());
  EXPECT_EQ(loaded.GetLevel(), 3);
  EXPECT_EQ(loaded.GetEvent(), 4);
  EXPECT_EQ(loaded.GetEvents(), 6);
  EXPECT_EQ(loaded.GetHandicap(), -0.0375f);
  EXPECT_EQ(loaded.GetSerial(), TheScreens.career->GetSerial());
  EXPECT_EQ(Fields(loaded), Fields(*TheScreens.career));
  // Saving the loaded career gives the same bytes again.
  EXPECT_EQ(SaveCareerBytes(loaded, "again.bin"), bytes);
  // The names travel zero-filled, field by field: the bytes after each name's end are zero.
  for (int32_t e = 0; e < 6; ++e) {
    // Each record starts with its short name; every byte from the name's end through
    // CAREER_SHORT_NAME_CHARS must be zero.
    const uint8_t* record = bytes.data() + 14 + e * CAREER_EVENT_BYTES;
    const size_t shortLen = std::strlen(reinterpret_cast<const char*>(record));
    for (size_t i = shortLen; i < CAREER_SHORT_NAME_CHARS; ++i) EXPECT_EQ(record[i], 0) << e << " " << i;
  }
}

TEST_F(CareerBlockTest, ACareerBeforeItsFirstEventSavesEventAsNone) {
  Career* career = Begin(0);
  ASSERT_NE(career, nullptr);
  const std::vector<uint8_t> bytes = SaveCareerBytes(*career, "none.bin");
  ASSERT_GT(bytes.size(), 4u);
  // An event of -1 (before the first event) is stored as the byte 255 and loads back as -1.
  EXPECT_EQ(bytes[3], 255);
  Career loaded;
  ASSERT_TRUE(LoadCareerBytes(loaded, bytes));
  EXPECT_EQ(loaded.GetEvent(), -1);
}

TEST_F(CareerBlockTest, ABlockCutAtAnyByteIsRefusedAndChangesNothing) {
  const std::vector<uint8_t> bytes = Block();
  ASSERT_FALSE(bytes.empty());
  ReportCapture reports;
  Career target;
  const std::vector<uint8_t> untouched = Fields(target);
  // Every length from 1 byte to one short of the full block is refused, and each refusal leaves
  // the target's fields as they were.
  for (size_t n = 1; n < bytes.size(); ++n) {
    EXPECT_FALSE(LoadCareerBytes(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n))) << n;
    EXPECT_EQ(Fields(target), untouched) << n;
  }
}

struct BadBlock {
  const char* name;
  size_t offset;
  std::vector<uint8_t> bytes;
};

class CareerBadBlock : public CareerBlockTest, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(CareerBadBlock, IsRefusedWithNothingChanged) {
  std::vector<uint8_t> bytes = Block();
  ASSERT_FALSE(bytes.empty());
  std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(GetParam().offset));
  ReportCapture reports;
  Career target;
  // A valid block is loaded first, so "unchanged" is checked against fields that are not the
  // defaults.
  ASSERT_TRUE(LoadCareerBytes(target, Block()));
  const std::vector<uint8_t> before = Fields(target);
  EXPECT_FALSE(LoadCareerBytes(target, bytes));
  EXPECT_EQ(Fields(target), before);
  EXPECT_FALSE(reports.errors.empty()) << "the refusal is reported";
}

std::vector<uint8_t> CareerFilled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

std::vector<uint8_t> CareerText(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end() + 1); }

// Offsets are the header's bytes 0 to 8 and, inside a record, the short name at 14, the display
// name at 14 + 32, the day at 14 + 96 and the month at 14 + 100. Rejected values include 0, 7 and
// 255 events, event 0, 200 and 8, level 5 and 9, names without an ending zero or with path
// characters, day 0 or 32, and month 0 or 13. Month13 is placed in the sixth record.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CareerBadBlock,
    ::testing::Values(BadBlock{"Version2", 0, {2}}, BadBlock{"State9", 1, {9}}, BadBlock{"NoEvents", 2, {0}},
                      BadBlock{"Events255", 2, {255}}, BadBlock{"Events7", 2, {7}}, BadBlock{"Event200", 3, {200}},
                      BadBlock{"Event0", 3, {0}}, BadBlock{"EventPastChampionship", 3, {8}},
                      BadBlock{"Level9", 8, {9}}, BadBlock{"Level5", 8, {5}},
                      BadBlock{"NameOf40WithoutEnd", 14, CareerFilled(40, 'A')},
                      BadBlock{"DisplayNameWithoutEnd", 14 + 32, CareerFilled(64, 'B')},
                      BadBlock{"NameLeavingTheFolder", 14 + CAREER_EVENT_BYTES, CareerText("..\\Up")},
                      BadBlock{"NameWithSlash", 14, CareerText("a/b")},
                      BadBlock{"NameWithDrive", 14, CareerText("C:x")},
                      BadBlock{"Day0", 14 + 96, {0, 0, 0, 0}}, BadBlock{"Day32", 14 + 96, {32, 0, 0, 0}},
                      BadBlock{"Month0", 14 + 100, {0, 0, 0, 0}},
                      BadBlock{"Month13", 14 + CAREER_EVENT_BYTES * 5 + 100, {13, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CareerBlockTest, TheEventRangeFollowsTheEventCount) {
  std::vector<uint8_t> bytes = Block();
  ASSERT_FALSE(bytes.empty());
  ReportCapture reports;
  // With six events, event bytes 1, 4, 6 and 7 (one past the count) load, and 255 loads as -1.
  for (uint8_t event : {1, 4, 6, 7, 255}) {
    bytes[3] = event;
    Career target;
    EXPECT_TRUE(LoadCareerBytes(target, bytes)) << int{event};
    EXPECT_EQ(target.GetEvent(), event == 255 ? -1 : event);
  }
}

}  // namespace
