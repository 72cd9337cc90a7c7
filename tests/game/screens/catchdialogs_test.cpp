// The catch dialog and the record book through the screen harness, on the data set's layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/screens/fishcaught.h"
#include "game/screens/frontend_fixture.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/recordbook.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tournament.h"
#include "game/sim/lure.h"
#include "game/sim/fish.h"
#include "game/sim/species.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/catchlayouts.h"

namespace {

// Species indices used to place records in ThePlayer.biggestCatches for the record book tests.
constexpr int32_t kRecordSpottedBass = 22;
constexpr int32_t kRecordStripedBass = 16;

// Fixture for the catch dialog and the record book; the livewell is emptied both before and after
// each test.
class CatchDialogTest : public FrontEndTest {
 protected:
  // Writes the catch dialog layout, the record book layout and the record book's list file into
  // the test's root before any screen loads them.
  void SetUp() override {
    FrontEndTest::SetUp();
    ClearLivewell();
    for (const char* name : {"FishCaught.tbi", "RecordBook.tbi", "RecordBook.txt"}) {
      std::string error;
      ASSERT_TRUE(WriteCatchMember(name, Posix(name), error)) << error;
    }
  }
  // Tests point these globals at objects on their own stack, so they are reset here; otherwise the
  // next test would find pointers to objects that no longer exist.
  void TearDown() override {
    ClearLivewell();
    TheScreens.tournament = nullptr;
    TheOnlineSession = nullptr;
    TheLake = nullptr;
    FrontEndTest::TearDown();
  }
  // The handles of every sound played on the effects group, in the order they were played.
  std::vector<int> PlayedIds() {
    std::vector<int> ids;
    for (const TBSoundPlayRecord& p : TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS)->played) ids.push_back(p.handle);
    return ids;
  }
  bool Played(int id) {
    for (int p : PlayedIds())
      if (p == id) return true;
    return false;
  }
  // Shown means neither flag is set; a widget that is only disabled does not count as shown.
  bool Shown(uint32_t id) { return (WidgetFlags(id) & (TBHS_HIDDEN | TBHS_DISABLED)) == 0; }
  // Lands a fish of the species and weight through the dialog; the step runs while it shows.
  bool Land(int32_t species, float weight, std::function<void()> look, uint32_t press) {
    // The fish is built on the stack; the look step is queued only when one is given, and then the
    // button press; RunFishCaught's return says whether the fish was kept.
    Fish fish;
    fish.species = species;
    fish.weight = weight;
    if (look) When("FishCaught.tbi", look);
    ClickWhen("FishCaught.tbi", press);
    const bool kept = RunFishCaught(&fish);
    EXPECT_TRUE(ScriptDone());
    return kept;
  }
};

TEST_F(CatchDialogTest, TheCaptionTruncatesTheOunces) {
  // 2.99 lb is 2 lb plus 15.84 oz, and the caption shows 15 oz: the ounces are cut off, not
  // rounded up to 16.
  Land(SPECIES_LARGEMOUTH_BASS, 2.99f, [&] { EXPECT_EQ(WidgetText(FISHCAUGHT_CAPTION), "Largemouth Bass    2 lb 15 oz"); },
       FISHCAUGHT_RELEASE);
}

TEST_F(CatchDialogTest, KeepGoesToTheLivewellAndReleaseDoesNot) {
  // Keep plays the keep sound and puts the walleye in the livewell; Release plays its own sound
  // and leaves the count at 1, and no screen is left open afterwards.
  EXPECT_TRUE(Land(SPECIES_WALLEYE, 3.0f, nullptr, FISHCAUGHT_KEEP));
  EXPECT_TRUE(Played(FISHCAUGHT_SOUND_KEEP));
  ASSERT_EQ(CountLivewellFish(), 1);
  EXPECT_EQ(GetLivewellFish(0)->species, SPECIES_WALLEYE);
  EXPECT_FALSE(Land(SPECIES_WALLEYE, 4.0f, nullptr, FISHCAUGHT_RELEASE));
  EXPECT_TRUE(Played(FISHCAUGHT_SOUND_RELEASE));
  EXPECT_EQ(CountLivewellFish(), 1);
  EXPECT_EQ(Depth(), 0);
}

// The first sauger at 2.0 lb beats the empty record and shows the badge; 1.5 lb does not; 2.5 lb
// beats the stored 2.0 and shows it again.
TEST_F(CatchDialogTest, TheBadgeShowsForANewRecordOnly) {
  bool badge = false;
  Land(SPECIES_SAUGER, 2.0f, [&] { badge = Shown(FISHCAUGHT_BADGE); }, FISHCAUGHT_RELEASE);
  EXPECT_TRUE(badge);
  EXPECT_FLOAT_EQ(ThePlayer.biggestCatches[SPECIES_SAUGER].weight, 2.0f);
  Land(SPECIES_SAUGER, 1.5f, [&] { badge = Shown(FISHCAUGHT_BADGE); }, FISHCAUGHT_RELEASE);
  EXPECT_FALSE(badge);
  Land(SPECIES_SAUGER, 2.5f, [&] { badge = Shown(FISHCAUGHT_BADGE); }, FISHCAUGHT_RELEASE);
  EXPECT_TRUE(badge);
}

// A new record changes the angler's profile, which is written at once: the record book's row is on
// disk before any road leaves the trip. A fish below the record writes nothing.
TEST_F(CatchDialogTest, ANewRecordIsWrittenToTheAnglersProfileAsItIsLanded) {
  // Selecting a saved angler makes its folder's Player.sav the file that a new record is written
  // to.
  ProfileEntry entry{};
  std::snprintf(entry.folder, sizeof entry.folder, "%s", SaveAngler("Tester").c_str());
  ASSERT_TRUE(SelectCurrentAngler(entry));
  const std::string path = Posix(entry.folder) + "/Player.sav";
  // Loads a fresh Player from the same entry, so the value comes from disk and not from ThePlayer.
  const auto reread = [&entry] {
    Player stored;
    EXPECT_TRUE(stored.Select(entry));
    return stored.biggestCatches[SPECIES_WALLEYE].weight;
  };
  EXPECT_TRUE(Land(SPECIES_WALLEYE, 6.25f, nullptr, FISHCAUGHT_KEEP));
  EXPECT_FLOAT_EQ(reread(), 6.25f);
  // The file's bytes are kept so the 5.0 lb walleye, below the 6.25 record, can be shown to change
  // nothing on disk.
  const std::vector<uint8_t> written = Bytes(path);
  EXPECT_TRUE(Land(SPECIES_WALLEYE, 5.0f, nullptr, FISHCAUGHT_KEEP));
  EXPECT_EQ(Bytes(path), written);
  // Drops the selection made at the start of this test from the shared screens state.
  TheScreens.anglerSelected = false;
}

TEST_F(CatchDialogTest, TheViewOfAStoredCatchShowsOnlyClose) {
  // 6.5 lb reads as "6 lb 8 oz", since 0.5 lb is 8 oz.
  CatchRecord record{};
  record.Assign(Point3F{}, 6.5f, SPECIES_NORTHERN_PIKE);
  bool looked = false;
  When("FishCaught.tbi", [&] {
    looked = true;
    EXPECT_TRUE(Shown(FISHCAUGHT_CLOSE));
    EXPECT_FALSE(Shown(FISHCAUGHT_KEEP));
    EXPECT_FALSE(Shown(FISHCAUGHT_RELEASE));
    EXPECT_FALSE(Shown(FISHCAUGHT_BADGE));
    EXPECT_EQ(WidgetText(FISHCAUGHT_CAPTION), "Northern Pike    6 lb 8 oz");
  });
  ClickWhen("FishCaught.tbi", FISHCAUGHT_CLOSE);
  // Viewing a stored record raises no new record flag and adds nothing to the livewell.
  ShowFishRecord(record);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(ScriptDone());
  EXPECT_FALSE(FishCaughtNewRecord());
  EXPECT_EQ(CountLivewellFish(), 0);
}

TEST_F(CatchDialogTest, ATournamentOffersOnlyWhatItsRuleAllows) {
  Tournament tournament;
  TheScreens.tournament = &tournament;
  // Each case sits a rule and species near a limit: pike under rule 1 fails at 4.9 lb and passes
  // at 5.1, a largemouth fails rule 1, and rules 7 and -1 count nothing at all.
  const struct {
    int32_t rule;
    int32_t species;
    float weight;
    bool keep;
  } cases[] = {
      {1, SPECIES_NORTHERN_PIKE, 4.9f, false}, {1, SPECIES_NORTHERN_PIKE, 5.1f, true},
      {1, SPECIES_LARGEMOUTH_BASS, 9.0f, false}, {0, SPECIES_BIG_LARGEMOUTH, 0.875f, true},
      {0, SPECIES_SMALLMOUTH_BASS, 0.8f, false}, {2, SPECIES_WALLEYE, 1.0f, true},
      {3, SPECIES_CHANNEL_CATFISH, 2.9f, false}, {3, SPECIES_FLATHEAD_CATFISH, 3.0f, true},
      {4, SPECIES_RAINBOW_TROUT, 1.0f, true},  {5, SPECIES_WHITE_CRAPPIE, 0.5f, true},
      {5, SPECIES_BAIT_FISH, 2.0f, false},     {6, SPECIES_WHITE_BASS, 0.6f, true},
      {7, SPECIES_LARGEMOUTH_BASS, 9.0f, false}, {-1, SPECIES_LARGEMOUTH_BASS, 9.0f, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FishQualifies(c.rule, c.species, c.weight), c.keep) << c.rule << " " << c.species << " " << c.weight;
  }
  // Only the two pike cases go through the dialog, where exactly one of Keep and Release is
  // offered: Keep when the fish counts, Release when it does not.
  for (const auto& c : {cases[0], cases[1]}) {
    tournament.SetSpecies(c.rule);
    bool keep = false, release = false;
    Land(c.species, c.weight, [&] {
      keep = Shown(FISHCAUGHT_KEEP);
      release = Shown(FISHCAUGHT_RELEASE);
    }, c.keep ? FISHCAUGHT_KEEP : FISHCAUGHT_RELEASE);
    EXPECT_EQ(keep, c.keep) << c.weight;
    EXPECT_EQ(release, !c.keep) << c.weight;
  }
}

// The species group map (35 species: 34, the large largemouth's model, in group 0) and, within
// each group, the species a tournament's rule counts: every pair of rule and species.
TEST(CatchRulesTest, EachRuleCountsItsGroupsSpeciesAndNoOther) {
  // The expected family of every species, indexed by species number.
  const int32_t kGroupOf[SPECIES_COUNT] = {0, 0, 6, 4, 1, 1, 5, 5, 6, 3, 3, 5, 5, 5, 3, 5, 6, 2,
                                           5, 3, 2, 2, 0, 5, 2, 1, 1, 3, 4, 4, 4, 4, 5, 5, 0};
  // For each rule from 0 to 6, the species that rule counts; a species can be in a group without
  // that group's rule counting it.
  const std::vector<std::vector<int32_t>> counted = {
      {0, 34, 1, 22}, {4, 25, 26}, {24, 17, 20}, {9, 10, 14}, {3, 28, 29, 30, 31}, {6, 7, 11, 12, 13, 15, 18, 23, 32},
      {2, 8, 16}};
  for (int32_t species = 0; species < SPECIES_COUNT; ++species)
    EXPECT_EQ(GetSpeciesFamily(species), kGroupOf[species]) << "species " << species;
  // Species outside 0 to SPECIES_COUNT-1 have no family.
  for (int32_t species : {-1, 35, 200}) EXPECT_EQ(GetSpeciesFamily(species), -1) << "species " << species;
  // Every rule from -1 to 7 is checked against every species from -1 to SPECIES_COUNT at 40 lb, a
  // weight high enough that no weight limit decides the result.
  for (int32_t rule = -1; rule <= 7; ++rule) {
    for (int32_t species = -1; species <= SPECIES_COUNT; ++species) {
      const bool listed = rule >= 0 && rule < 7 &&
                          std::find(counted[rule].begin(), counted[rule].end(), species) != counted[rule].end();
      if (listed) {
        // Any species a rule counts must belong to that rule's own group.
        EXPECT_EQ(kGroupOf[species], rule) << "species " << species << " counted outside its group";
      }
      EXPECT_EQ(FishQualifies(rule, species, 40.0f), listed) << "rule " << rule << ", species " << species;
    }
  }
}

TEST_F(CatchDialogTest, TheFanfareFollowsTheLakesRecordAndBigCatch) {
  FishStat stats[LAKE_FISH_STATS] = {};
  // Only slot 3 holds a stat, for walleye; the other slots stay zero.
  stats[3] = FishStat{SPECIES_WALLEYE, 10.0f, 6.0f, 3.0f, 20};
  const struct {
    int32_t species;
    float weight;
    int32_t fanfare;
  } cases[] = {
      {SPECIES_WALLEYE, 9.6f, FISHCAUGHT_FANFARE_RECORD}, {SPECIES_WALLEYE, 9.5f, FISHCAUGHT_FANFARE_BIG},
      {SPECIES_WALLEYE, 2.0f, FISHCAUGHT_FANFARE_BIG},    {SPECIES_WALLEYE, 1.98f, FISHCAUGHT_FANFARE_PLAIN},
      {SPECIES_SAUGER, 9.0f, 0},                           {SPECIES_LARGEMOUTH_BASS, 9.0f, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FishFanfare(stats, LAKE_FISH_STATS, c.species, c.weight), c.fanfare) << c.species << " " << c.weight;

  // The lake lives on the stack; TearDown clears TheLake before the lake goes out of scope.
  Lake lake;
  std::copy(std::begin(stats), std::end(stats), lake.fishStats);
  TheLake = &lake;
  // A 9.8 lb walleye plays the record fanfare and stops the music group.
  Land(SPECIES_WALLEYE, 9.8f, nullptr, FISHCAUGHT_RELEASE);
  EXPECT_TRUE(Played(FISHCAUGHT_FANFARE_RECORD));
  const auto& stopped = TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS)->stopped;
  EXPECT_NE(std::find(stopped.begin(), stopped.end(), SOUND_GROUP_MUSIC), stopped.end());
}

TEST_F(CatchDialogTest, AnOnlinePlayerOutOfTheDayGetsNoDialog) {
  // The session is never started, so no dialog is drawn, no frame passes, and the landed fish sets
  // no record.
  OnlineSession session;
  TheOnlineSession = &session;
  Fish fish;
  fish.species = SPECIES_WALLEYE;
  fish.weight = 3.0f;
  EXPECT_FALSE(RunFishCaught(&fish));
  EXPECT_EQ(frames, 0);
  EXPECT_FLOAT_EQ(ThePlayer.biggestCatches[SPECIES_WALLEYE].weight, 0.0f);
}

// Transport factory for the online tests; the session's recording hooks call it to get a scripted
// transport.
TBComm* MakeCatchTransport(const OnlineConnectInfo&) { return new ScriptedTransport(1); }

// The host weighs every angler's day from the fish kept that day: online as offline, they go to the
// livewell.
TEST_F(CatchDialogTest, AFishKeptInAnOnlineTournamentGoesToTheLivewellForTheDaysTotals) {
  // Connects and starts a session as host, refreshes the players and marks this angler ready
  // before the fish is landed.
  OnlineSession session(RecordingHooks(MakeCatchTransport));
  ASSERT_EQ(session.Connect(1), CONNECT_OK);
  ASSERT_EQ(session.StartSession(false, "TGame+Bob", 8, nullptr), 0);
  session.RefreshPlayers();
  session.SetStatusFlags(STATUS_READY);
  TheOnlineSession = &session;
  Tournament tournament;
  TheScreens.tournament = &tournament;
  EXPECT_TRUE(Land(SPECIES_LARGEMOUTH_BASS, 2.0f, nullptr, FISHCAUGHT_KEEP));
  ASSERT_EQ(CountLivewellFish(), 1);
  EXPECT_FLOAT_EQ(GetLivewellWeight(), 2.0f);
  TheOnlineSession = nullptr;
}

// The loading screen takes the ready mark away; the tournament's first day gives it back, so that
// the host and a joiner land fish on day 1 through the shipped hooks.
TEST_F(CatchDialogTest, AnOnlineAnglerLandsAndKeepsAFishOnTheTournamentsFirstDayAfterTheLakeLoaded) {
  // Runs once as host and once as joiner, each with a fresh session and an empty livewell.
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "joiner" : "host");
    ClearLivewell();
    OnlineSession session(RecordingHooks(MakeCatchTransport));
    ASSERT_EQ(session.Connect(1), CONNECT_OK);
    ASSERT_EQ(session.StartSession(join, join ? "127.0.0.1" : "TGame+Bob", 8, nullptr), 0);
    session.RefreshPlayers();
    // Only the host is master; the check also gives the session this angler's own id.
    ASSERT_EQ(session.CheckMaster(), !join);  // learns the own id
    TheOnlineSession = &session;
    session.ToggleStatusFlags(STATUS_READY);  // the lobby's Ready
    ASSERT_EQ(session.GetMyStatusFlags() & STATUS_READY, STATUS_READY);
    // Clearing the ready mark as the loading screen does means the next check proves that BeginDay
    // gives the mark back.
    Online.ClearMyStatusFlags(&session, ONLINE_READY);  // the loading screen's first step
    Tournament tournament;
    TheScreens.tournament = &tournament;
    tournament.BeginDay();
    EXPECT_EQ(session.GetMyStatusFlags() & STATUS_READY, STATUS_READY);
    EXPECT_TRUE(Land(SPECIES_LARGEMOUTH_BASS, 2.5f, nullptr, FISHCAUGHT_KEEP));
    ASSERT_EQ(CountLivewellFish(), 1);
    EXPECT_FLOAT_EQ(GetLivewellWeight(), 2.5f);
    // Both globals are reset before this pass's session and tournament go out of scope at the end
    // of the loop.
    TheScreens.tournament = nullptr;
    TheOnlineSession = nullptr;
  }
}

// ---- the record book -----------------------------------------------------------------------------

TEST(RecordMoney, CommasGroupThreeDigitsAndSkipTheSign) {
  // The sign goes after the dollar sign and is not counted as a digit when grouping, so -100000
  // becomes "$-100,000" with no comma before the 1.
  const struct {
    int32_t amount;
    const char* text;
  } cases[] = {{1234567, "$1,234,567"}, {-1234, "$-1,234"}, {0, "$0"},          {999, "$999"},
               {1000, "$1,000"},        {-999, "$-999"},     {-100000, "$-100,000"}, {100000, "$100,000"}};
  for (const auto& c : cases) EXPECT_EQ(FormatRecordMoney(c.amount), c.text) << c.amount;
}

// Values outside each table give an empty name; trophies start at 1, so 0 and 4 are blank while 1
// is Gold and 3 is Bronze.
TEST(RecordNames, ValuesOutsideTheTablesAreBlank) {
  EXPECT_STREQ(RecordGroupName(0), "Black Bass");
  EXPECT_STREQ(RecordGroupName(6), "White Bass");
  EXPECT_STREQ(RecordSkillName(4), "Expert");
  EXPECT_STREQ(RecordTrophyName(1), "Gold");
  EXPECT_STREQ(RecordTrophyName(3), "Bronze");
  for (int32_t v : {-1, 7, 9, 1000}) EXPECT_STREQ(RecordGroupName(v), "") << v;
  for (int32_t v : {-1, 5, 7}) EXPECT_STREQ(RecordSkillName(v), "") << v;
  for (int32_t v : {-1, 0, 4, 9}) EXPECT_STREQ(RecordTrophyName(v), "") << v;
}

// Record book tests; list widgets are found by id and cast to string list boxes.
class RecordBookTest : public CatchDialogTest {
 protected:
  // Returns no rows when the widget is missing or is not a string list box.
  std::vector<std::string> Rows(uint32_t id) {
    std::vector<std::string> rows;
    if (auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(id)))
      for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetItemText(i));
    return rows;
  }
  TBIStringListBox* Catches() { return dynamic_cast<TBIStringListBox*>(TBFindButton(RECORDBOOK_CATCHES)); }
  // The View button counts as enabled only while its disabled flag is clear.
  bool ViewEnabled() { return (WidgetFlags(RECORDBOOK_VIEW) & TBHS_DISABLED) == 0; }
};

TEST_F(RecordBookTest, AnEmptyProfileListsEverySpeciesWithoutWeightAndNoResults) {
  bool seen = false;
  When("RecordBook.tbi", [&] {
    seen = true;
    const std::vector<std::string> rows = Rows(RECORDBOOK_CATCHES);
    // The 32 rows mix group headers with tab-indented species rows; with no catches nothing is
    // selected and View stays disabled.
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], "Black Bass");
    EXPECT_EQ(rows[1], "\tLargemouth Bass");
    EXPECT_EQ(rows[4], "White Bass");
    EXPECT_EQ(rows[31], "\tRock Bass");
    EXPECT_EQ(Catches()->GetSelection(), -1);
    EXPECT_FALSE(ViewEnabled());
    // The tournaments and careers lists each show a heading row and then a placeholder when there
    // are no results.
    EXPECT_EQ(Rows(RECORDBOOK_TOURNAMENTS),
              (std::vector<std::string>{"Species\tWinnings \tWei\tght     \tLocation             ",
                                        "No Tournaments Completed."}));
    EXPECT_EQ(Rows(RECORDBOOK_CAREERS),
              (std::vector<std::string>{"Points\tWinnings\tSkill Level\tTrophy", "No Careers Completed."}));
    // The catches page shows first and the tournaments page stays hidden.
    EXPECT_FALSE(WidgetFlags(RECORDBOOK_CATCHES) & TBHS_HIDDEN);
    EXPECT_TRUE(WidgetFlags(RECORDBOOK_TOURNAMENTS) & TBHS_HIDDEN);
  });
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  EXPECT_TRUE(seen);
  EXPECT_EQ(Depth(), 0);
}

TEST_F(RecordBookTest, ResultsShowTheirValuesAndBlanksForValuesOutsideTheTables) {
  // A 7.25 lb walleye reads as "7 lb 4 oz", and since it is the only catch the list selects its
  // row, which enables View.
  ThePlayer.biggestCatches[SPECIES_WALLEYE].weight = 7.25f;
  std::snprintf(ThePlayer.biggestCatches[SPECIES_WALLEYE].lake, 32, "Test Lake");
  // 12.5 lb shows as "12 lb\t8 oz", and 1234567 shows as "$1,234,567".
  ThePlayer.tournamentResults[0] = TournamentResult{12.5f, "Test Lake", 90, 1234567, 7};
  // The first career has skill 2 and trophy 1 (Medium, Gold); the second has 7 and 9, both outside
  // the tables, so those columns are empty.
  ThePlayer.careerResults[0] = CareerResult{310, -1234, 2, 1, 3};
  ThePlayer.careerResults[1] = CareerResult{120, 5000, 7, 9, 4};
  When("RecordBook.tbi", [&] {
    const std::vector<std::string> rows = Rows(RECORDBOOK_CATCHES);
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[Catches()->GetSelection()], "\tWalleye\t7 lb 4 oz\tTest Lake");
    EXPECT_TRUE(ViewEnabled());
    EXPECT_EQ(Rows(RECORDBOOK_TOURNAMENTS)[1], "\t$1,234,567\t12 lb\t8 oz\tTest Lake");
    EXPECT_EQ(Rows(RECORDBOOK_CAREERS),
              (std::vector<std::string>{"Points\tWinnings\tSkill Level\tTrophy", "310\t$-1,234\tMedium\tGold",
                                        "120\t$5,000\t\t"}));
  });
  // Stepping the page selector by 2 moves from catches to careers, where View is disabled.
  When("RecordBook.tbi", [] { StepSelector(RECORDBOOK_PAGES, 2); });
  When("RecordBook.tbi", [&] {
    EXPECT_FALSE(WidgetFlags(RECORDBOOK_CAREERS) & TBHS_HIDDEN);
    EXPECT_TRUE(WidgetFlags(RECORDBOOK_CATCHES) & TBHS_HIDDEN);
    EXPECT_FALSE(ViewEnabled());
  });
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  EXPECT_TRUE(ScriptDone());
}

// White pixels (the lists' text) in a list's box from `fromRow` down.
int WhiteBelowRow(uint32_t id, int32_t fromRow) {
  auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(id));
  if (list == nullptr || list->buffer == nullptr) return -1;
  const TBBuffer& buffer = *list->buffer;
  int white = 0;
  for (int32_t y = list->y + fromRow * list->GetItemHeight(0); y < list->y + list->height; ++y)
    for (int32_t x = list->x; x < list->x + list->width; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, buffer.image.pixels + y * buffer.image.pitch + x * 4, 4);
      white += (pixel & 0xFFFFFF) == 0xFFFFFF;
    }
  return white;
}

// The lists share one box: a page shows its own rows and nothing of the page before it.
TEST_F(RecordBookTest, APageShownLeavesNothingOfThePageBefore) {
  // One tournament result makes that page two rows, a heading and the result; careers has the
  // heading and its placeholder; so counting starts at row 2 on both.
  ThePlayer.tournamentResults[0] = TournamentResult{12.5f, "Test Lake", 90, 1234567, 7};
  int catches = 0, tournaments = -1, careers = -1;
  // Each step moves the pages by one: catches, then tournaments, then careers.
  When("RecordBook.tbi", [&] { catches = WhiteBelowRow(RECORDBOOK_CATCHES, 0); });
  When("RecordBook.tbi", [] { StepSelector(RECORDBOOK_PAGES, 1); });
  When("RecordBook.tbi", [&] { tournaments = WhiteBelowRow(RECORDBOOK_TOURNAMENTS, 2); });
  When("RecordBook.tbi", [] { StepSelector(RECORDBOOK_PAGES, 1); });
  When("RecordBook.tbi", [&] { careers = WhiteBelowRow(RECORDBOOK_CAREERS, 2); });
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  EXPECT_TRUE(ScriptDone());
  EXPECT_GT(catches, 0) << "the catches page draws its rows in white";
  EXPECT_EQ(tournaments, 0) << "below the heading and the one result";
  EXPECT_EQ(careers, 0) << "below the heading and \"No Careers Completed.\"";
}

TEST_F(RecordBookTest, TournamentRowsNameTheSpeciesGroupTheResultKept) {
  const struct {
    int32_t group;
    const char* shown;
  } cases[] = {{0, "Black Bass"}, {2, "Perch"}, {5, "Panfish"}, {6, "White Bass"}, {-1, ""}};
  // The five results carry the groups from the cases, including -1, which should show an empty
  // name.
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    ThePlayer.tournamentResults[i] = TournamentResult{10.0f - i, "Test Lake", 90 - i, 100, 7 + i, cases[i].group};
  std::vector<std::string> rows;
  When("RecordBook.tbi", [&] { rows = Rows(RECORDBOOK_TOURNAMENTS); });
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rows[i + 1].substr(0, rows[i + 1].find('\t')), cases[i].shown) << rows[i + 1];
}

TEST_F(RecordBookTest, TheArrowKeysPassOverGroupHeaders) {
  // The only catch is the spotted bass, so the list opens with row 3 selected.
  ThePlayer.biggestCatches[kRecordSpottedBass].weight = 1.0f;
  constexpr int32_t kDown = 139, kUp = 136;
  std::vector<int32_t> seen;
  auto note = [&] { seen.push_back(Catches()->GetSelection()); };
  When("RecordBook.tbi", note);  // the first catch: Spotted Bass, row 3
  KeyWhen("RecordBook.tbi", kDown);
  When("RecordBook.tbi", note);  // row 4 is "White Bass": row 5
  KeyWhen("RecordBook.tbi", kUp);
  When("RecordBook.tbi", note);  // back over the header: row 3
  // Selecting row 1, the first species row, and pressing Up keeps the selection on row 1.
  When("RecordBook.tbi", [&] { Catches()->SelectItem(1, 1); });
  KeyWhen("RecordBook.tbi", kUp);
  When("RecordBook.tbi", note);  // never above row 1
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 5, 3, 1}));
}

TEST_F(RecordBookTest, ADoubleClickOnACatchOpensTheFishView) {
  // The list's middle row, under the pointer, is Striped Bass.
  ThePlayer.biggestCatches[kRecordStripedBass].weight = 4.5f;
  bool viewed = false;
  DoubleClickWhen("RecordBook.tbi", RECORDBOOK_CATCHES);
  When("FishCaught.tbi", [&] {
    viewed = true;
    EXPECT_EQ(WidgetText(FISHCAUGHT_CAPTION), "Striped Bass    4 lb 8 oz");
    EXPECT_FALSE(Shown(FISHCAUGHT_KEEP));
  });
  // The fish view is closed first, then the record book, matching the order the two screens are
  // stacked.
  ClickWhen("FishCaught.tbi", FISHCAUGHT_CLOSE);
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  RunRecordBook();
  EXPECT_TRUE(viewed);
  EXPECT_TRUE(ScriptDone());
}

// ---- the built data set -----------------------------------------------------------------------

class BuiltCatchScreensTest : public ScreenTest {};

TEST_F(BuiltCatchScreensTest, TheProgramsDataSetHoldsTheCatchScreensLayoutsAndLists) {
  // The built data set sits in the folder next to the program's binary.
  const std::filesystem::path built = std::filesystem::path(TIDEWAKE_PROGRAM).parent_path();
  const struct {
    const char* volume;
    const char* layout;
    uint32_t widget;
  } cases[] = {{"Livewell.tbv", "Livewell.tbi", LIVEWELL_LIST},
               {"FishCaught.tbv", "FishCaught.tbi", FISHCAUGHT_VIEW},
               {"RecordBook.tbv", "RecordBook.tbi", RECORDBOOK_PAGES},
               {"Tacklebox.tbv", "Tacklebox.tbi", TACKLEBOX_COLOUR}};
  // The volumes are copied into the test's root, and a failed copy stops the test with the file's
  // name and the error.
  for (const char* volume : {"Common.tbv", "Livewell.tbv", "FishCaught.tbv", "RecordBook.tbv", "Tacklebox.tbv"}) {
    std::error_code error;
    std::filesystem::copy_file(built / volume, std::filesystem::path(root) / volume, error);
    ASSERT_FALSE(error) << volume << " of the built data set: " << error.message();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // Each case mounts its volume, loads the layout, finds its widget, and then closes the popup
    // and unmounts again.
    TBMountVolume(c.volume, 0, 0);
    PopupInterface popup;
    ASSERT_TRUE(popup.LoadInterface(c.layout, 0));
    EXPECT_NE(TBFindHotspot(c.widget, popup.group), nullptr);
    // Every lure row has its seven colours in the tacklebox's list, valued by the row.
    if (c.widget == TACKLEBOX_COLOUR)
      for (int32_t row : {0, LURE_COUNT - 1}) {
        // Checked for the first and last lure row: reloading from the colours section offset by
        // the row gives LURE_VARIANTS entries, and choosing index 6 makes the selector report the
        // row as its value.
        EXPECT_EQ(ReloadSelectorList(TACKLEBOX_COLOUR, TACKLEBOX_SECTION_COLOURS + row), LURE_VARIANTS);
        SetSelectorIndex(TACKLEBOX_COLOUR, 6);
        EXPECT_EQ(GetSelectorValue(TACKLEBOX_COLOUR), row);
      }
    popup.Close(0);
    TBUnmountVolumes(0);
  }
}

}  // namespace
