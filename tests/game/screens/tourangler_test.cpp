// The tournament's rivals: the name tables, the identities drawn, the day simulation with its
// weight distribution on a fixed statistics table and seeded generators, and the record's save and
// message forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/screens/tour_fixture.h"
#include "game/screens/tourangler.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "toolbox/files_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/invitenames.h"

namespace {

// Each test runs with the online double installed, the fixed statistics table copied into
// LakeFishStats and the writer's invite pack on disk. TearDown restores the shared random
// generator, the player, the statistics and the online table in the reverse order.
class TourAnglerTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // The current table is kept before installing the double so TearDown can put it back.
    online_ = Online;
    InstallOnline(TourOnlineTable(Online));
    TheTourOnline = TourOnlineDouble{};
    // The live statistics are saved before being overwritten, so TearDown can restore them even if
    // the test changes LakeFishStats.
    std::memcpy(stats_, LakeFishStats, sizeof stats_);
    std::memcpy(LakeFishStats, kTourFishStats, sizeof stats_);
    random_ = TBSharedRandom;
    player_ = ThePlayer;
    // Cached name tables are dropped before packing, so the next lookup reads this test's pack.
    ForgetRivalNames();
    Pack("LakeInvite.tbv", InviteMembers());
  }
  void TearDown() override {
    // Dropped again so later tests do not see tables cached from this test's pack.
    ForgetRivalNames();
    ThePlayer = player_;
    TBSharedRandom = random_;
    std::memcpy(LakeFishStats, stats_, sizeof stats_);
    InstallOnline(online_);
    FilesTest::TearDown();
  }

  // A day of rule `species` for a rival at `place`, on the fixture's lake unless `withLake` is off.
  RivalDay Day(CountingRandom& random, int32_t species, int32_t skill, bool withLake = true) {
    RivalDay day;
    day.random = &random;
    day.species = species;
    day.skillLevel = skill;
    // A null lake makes every weight draw 0, as the no-lake case shows.
    day.lake = withLake ? &lake_ : nullptr;
    // The day points at the fixture's own table_, not LakeFishStats, so OnlyRecord and the memcpy
    // calls below decide what the day sees.
    day.fish = table_;
    return day;
  }
  static void Seeded(TBRandomAdditive& random, uint32_t seed) {
    // DefaultSeed runs before every Seed, so each use of a seed starts the generator the same way.
    random.DefaultSeed();
    random.Seed(seed);
  }
  // The statistics table holds one record of the species, the rest empty.
  void OnlyRecord(const FishStat& record) {
    std::memset(table_, 0, sizeof table_);
    // The other slots get SubType 99 and zero values, so only record 0 carries the tested species.
    for (FishStat& s : table_) s.SubType = 99;
    table_[0] = record;
  }

  OnlineImports online_{};
  FishStat stats_[LAKE_FISH_STATS] = {};
  TBRandomAdditive random_;
  Player player_;
  Lake lake_;
  FishStat table_[LAKE_FISH_STATS] = {};
};

TEST_F(TourAnglerTest, NameCodesAddressTheWritersTables) {
  // A name code is first-name index × 256 + last-name index: 250 × 256 + 17 = 64017 gives
  // first[250] and last[17]. Texts use 1000 + i, 2000 + i and 3000 + i for first names, last names
  // and towns.
  const std::vector<std::string> first = InviteNames(InviteTable::FirstNames);
  const std::vector<std::string> last = InviteNames(InviteTable::LastNames);
  const std::vector<std::string> towns = InviteNames(InviteTable::CityNames);
  ASSERT_EQ(first.size(), 400u);
  EXPECT_STREQ(GetRivalName(0), (first[0] + " " + last[0]).c_str());
  EXPECT_STREQ(GetRivalName(399 * 256 + 199), (first[399] + " " + last[199]).c_str());
  EXPECT_STREQ(GetRivalName(250 * 256 + 17), (first[250] + " " + last[17]).c_str());
  EXPECT_STREQ(GetRivalText(3000 + 57), towns[57].c_str());
  // 400 × 256 = 102400 has first index 400, one past the 400 first names.
  EXPECT_EQ(GetRivalName(400 * 256), nullptr) << "past the first names";
  // Code 200 has last index 200; the last names end before it.
  EXPECT_EQ(GetRivalName(200), nullptr) << "past the last names";
  EXPECT_EQ(GetRivalText(3200), nullptr);
}

TEST_F(TourAnglerTest, GenderPicksTheHalfOfTheFirstNames) {
  struct Case {
    int32_t gender;
    bool women;
  };
  // Gender 0 takes a first index below 200; 1 and also 5 take the upper half. Each gender is tried
  // with 40 seeds.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{5, true}}) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
      Seeded(TBSharedRandom, seed * 7);
      TourAngler angler;
      angler.Generate(c.gender);
      EXPECT_NE(angler.nameCode, 0u);
      EXPECT_EQ(angler.nameCode >> 8 >= 200, c.women) << "gender " << c.gender << " code " << angler.nameCode;
      EXPECT_TRUE(TourNameCodeValid(angler.nameCode));
      EXPECT_TRUE(TourHomeTownValid(angler.homeTown)) << angler.homeTown;
    }
  }
  // A drawn gender gives both halves over a few draws.
  bool women = false, men = false;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    Seeded(TBSharedRandom, seed);
    TourAngler angler;
    // Gender -1 leaves the half to the generator.
    angler.Generate(-1);
    (angler.nameCode >> 8 >= 200 ? women : men) = true;
  }
  EXPECT_TRUE(women && men);
  // A record that has a name keeps it.
  TourAngler named;
  // A non-zero name code (5 × 256 + 6 = 1286) is kept by Generate.
  named.nameCode = 5 * 256 + 6;
  named.Generate(1);
  EXPECT_EQ(named.nameCode, 5u * 256 + 6);
}

TEST_F(TourAnglerTest, AnEOFFirstLineGivesEmptyTablesAndEmptyNames) {
  // An "#EOF" first line empties a table even when a name ("Al") follows it.
  Pack("LakeInvite.tbv", {{"FirstNames.tbt", {'#', 'E', 'O', 'F', '\n', 'A', 'l', '\n'}},
                          {"LastNames.tbt", {'#', 'E', 'O', 'F', '\n'}},
                          {"CityNames.tbt", {'#', 'E', 'O', 'F'}}});
  // The pack was replaced after SetUp had packed, so the cache must be dropped again for the new
  // tables to be read.
  ForgetRivalNames();
  EXPECT_EQ(GetRivalText(1000), nullptr);
  EXPECT_EQ(GetRivalName(0), nullptr);
  TourAngler rival;
  rival.homeTown = 3000;
  // With no tables, the angler's getters return empty strings rather than nullptr.
  EXPECT_STREQ(rival.GetName(), "");
  EXPECT_STREQ(rival.GetHomeTown(), "");
}

TEST_F(TourAnglerTest, HugeAndBinaryTablesAreReadSafely) {
  std::vector<uint8_t> huge;
  // 100000 lines; only the first 400 should be read.
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "Name" + std::to_string(i) + "\n";
    huge.insert(huge.end(), line.begin(), line.end());
  }
  std::vector<uint8_t> binary = SeededBytes(20000, 73);
  std::vector<uint8_t> longLine(450, 'x');
  Pack("LakeInvite.tbv", {{"FirstNames.tbt", huge}, {"LastNames.tbt", binary}, {"CityNames.tbt", longLine}});
  ForgetRivalNames();
  EXPECT_STREQ(GetRivalText(1000 + 399), "Name399");
  EXPECT_EQ(GetRivalText(1000 + 400), nullptr) << "lines past what a code addresses are not read";
  for (uint32_t i = 0; i < 200; ++i) {
    if (const char* text = GetRivalText(2000 + i)) { EXPECT_LE(std::strlen(text), 100u); }
  }
  // A line of 450 characters is read as entries of at most 100.
  EXPECT_EQ(std::string(GetRivalText(3000)), std::string(100, 'x'));
  EXPECT_EQ(std::string(GetRivalText(3004)), std::string(50, 'x'));
  EXPECT_EQ(GetRivalText(3005), nullptr);
}

TEST_F(TourAnglerTest, BaseCountsByPlace) {
  struct Case {
    int32_t place;
    int32_t least;  // with a draw of 0; a draw of 4 gives 4 more
  };
  // The base count falls as place grows: places 0 to 4 give 25, 5 to 19 give 20, 20 to 49 give 15,
  // then 14, 13, 9 and 3 at the places listed.
  const Case cases[] = {{0, 25},  {4, 25},  {5, 20},  {19, 20}, {20, 15}, {49, 15}, {50, 14},
                        {54, 14}, {55, 13}, {75, 9},  {96, 3},  {99, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(RivalBaseCount(c.place, 0), c.least) << "place " << c.place;
    EXPECT_EQ(RivalBaseCount(c.place, 4), c.least + 4) << "place " << c.place;
    // 65535 % 5 == 0, so the largest 16-bit draw adds nothing.
    EXPECT_EQ(RivalBaseCount(c.place, 65535), c.least + 0) << "the draw counts modulo 5, place " << c.place;
  }
}

TEST_F(TourAnglerTest, UncountedGroupSpeciesUseTheirDrawAndAreNeverWeighed) {
  struct Case {
    int32_t rule;
    int32_t uncounted;
    int32_t counted;
  };
  // Each row pairs a rule with one species that is caught but not counted and one that is counted,
  // so the two runs differ only in the species.
  const Case cases[] = {{1, 5, 4}, {2, 21, 17}, {3, 19, 9}, {3, 27, 9}, {5, 33, 6}};
  for (const Case& c : cases) {
    OnlyRecord({c.uncounted, 40.0f, 20.0f, 8.0f, 10});
    CountingRandom uncounted;
    // Both runs share seed 1234, so their base count and conditions are the same and only the
    // per-fish draws differ.
    Seeded(uncounted, 1234);
    uncounted.draws = 0;
    TourAngler rival;
    rival.SimulateDay(30, Day(uncounted, c.rule, 2));
    EXPECT_EQ(rival.fishCount, 0);
    EXPECT_EQ(rival.totalWeight, 0.0f);
    // Base count, the conditions' four draws, then one draw a fish.
    const int fish = uncounted.draws - 5;
    EXPECT_GT(fish, 0) << "species " << c.uncounted;

    OnlyRecord({c.counted, 40.0f, 20.0f, 8.0f, 10});
    CountingRandom counted;
    Seeded(counted, 1234);
    counted.draws = 0;
    TourAngler weighed;
    weighed.SimulateDay(30, Day(counted, c.rule, 2));
    // The counted run must draw 5 + 2 per fish, e.g. 7 fish give 19 draws.
    EXPECT_EQ(counted.draws, 5 + 2 * fish) << "a counted species draws its weight too: " << c.counted;
    EXPECT_GT(weighed.fishCount, 0);
  }
}

TEST_F(TourAnglerTest, FiveBestBelowTheCountingWeightAddNothing) {
  // Channel catfish count from 3 lb under rule 3; these weigh 1 to 2.5 lb.
  OnlyRecord({9, 2.5f, 2.0f, 1.5f, 10});
  CountingRandom random;
  Seeded(random, 99);
  TourAngler rival;
  // The running totals are preset so the test can see that fish under the counting weight leave
  // them unchanged.
  rival.fishCount = 4;
  rival.totalWeight = 12.5f;
  rival.SimulateDay(0, Day(random, 3, 4));
  EXPECT_GT(random.draws, 10) << "the fish were drawn and weighed";
  EXPECT_EQ(rival.fishCount, 4);
  EXPECT_EQ(rival.totalWeight, 12.5f);
  EXPECT_EQ(rival.dayWeight, 0.0f) << "a rival's latest day is not touched";
}

TEST_F(TourAnglerTest, FishUnderTheKeeperWeightNeverEnterTheFiveBest) {
  // Walleye keep from 1 lb but count from 0.875 under rule 2; these weigh 0.5 to 0.99 lb.
  OnlyRecord({17, 0.99f, 0.95f, 0.9f, 10});
  CountingRandom random;
  Seeded(random, 7);
  TourAngler rival;
  rival.SimulateDay(0, Day(random, 2, 4));
  EXPECT_GT(random.draws, 10);
  EXPECT_EQ(rival.fishCount, 0);
  // The same fish from 1 lb up are kept and count.
  OnlyRecord({17, 1.5f, 1.3f, 1.1f, 10});
  rival.SimulateDay(0, Day(random, 2, 4));
  EXPECT_GT(rival.fishCount, 0);
}

TEST_F(TourAnglerTest, NoLakeOrNoGroupCatchesNothing) {
  struct Case {
    const char* what;
    bool withLake;
    int32_t rule;
    bool emptyTable;
    int32_t least;  // raw draws at least made
  };
  const Case cases[] = {
      {"no lake: weights draw 0", false, 0, false, 5},
      {"no record of the rule's group", true, 6, true, 0},
      {"an empty table", true, 0, true, 0},
  };
  for (const Case& c : cases) {
    if (c.emptyTable) {
      // For rule 6 the record holds species 0 with abundance 50; for the empty-table case its
      // abundance is 0.
      OnlyRecord({c.rule == 6 ? 0 : 0, 10.0f, 6.0f, 2.5f, c.rule == 6 ? 50 : 0});
    } else {
      std::memcpy(table_, kTourFishStats, sizeof table_);
    }
    CountingRandom random;
    Seeded(random, 5);
    random.draws = 0;
    TourAngler rival;
    rival.SimulateDay(0, Day(random, c.rule, 3, c.withLake));
    EXPECT_EQ(rival.fishCount, 0) << c.what;
    EXPECT_EQ(rival.totalWeight, 0.0f) << c.what;
    // A least of 0 asserts that the generator was never touched at all.
    if (c.least == 0) { EXPECT_EQ(random.draws, 0) << c.what << ": nothing is drawn"; }
    else { EXPECT_GE(random.draws, c.least) << c.what; }
  }
  // Negative abundances count as none.
  OnlyRecord({0, 10.0f, 6.0f, 2.5f, -40});
  // Even a second record with abundance 100 does not make rule 0 draw anything.
  table_[1] = {4, 30.0f, 15.0f, 6.0f, 100};
  CountingRandom random;
  TourAngler rival;
  rival.SimulateDay(0, Day(random, 0, 3));
  EXPECT_EQ(random.draws, 0);
  EXPECT_EQ(rival.fishCount, 0);
  CountingRandom none;
  // Without a lake the weight is 0 and no draw is made.
  EXPECT_EQ(DrawRivalFishWeight(0, 0, Day(none, 0, 3, false)), 0.0f);
  EXPECT_EQ(none.draws, 0);
}

TEST_F(TourAnglerTest, RivalsBookWholeStepsOfAHundredTwentyEighthAndAtMostFive) {
  std::memcpy(table_, kTourFishStats, sizeof table_);
  for (uint32_t seed = 0; seed < 30; ++seed) {
    CountingRandom random;
    Seeded(random, seed * 31);
    TourAngler rival;
    rival.SimulateDay(static_cast<int32_t>(seed), Day(random, 0, static_cast<int32_t>(seed % 5)));
    EXPECT_LE(rival.fishCount, 5);
    // A total that is a whole number of 1/128 lb steps times 128 has no fractional part, e.g.
    // 23.671875 × 128 = 3030.
    EXPECT_EQ(std::trunc(rival.totalWeight * 128.0f), rival.totalWeight * 128.0f) << rival.totalWeight;
    // Every booked fish weighs at least 0.875 lb, so the total is at least 0.875 × count.
    EXPECT_GE(rival.totalWeight, 0.875f * static_cast<float>(rival.fishCount));
  }
}

TEST_F(TourAnglerTest, DrawnWeightsLieBetweenFloorAndTop) {
  std::memcpy(table_, kTourFishStats, sizeof table_);
  struct Case {
    int32_t index;
    float floor, top;  // after ordering
  };
  // Record 2 (species 22): peak below the floor becomes twice the floor, top stays. Record 6
  // (species 26): tail below the peak becomes 1.5 x the peak.
  const Case cases[] = {{0, 0.4f, 10.0f}, {2, 0.4f, 6.0f}, {3, 2.5f, 30.0f}, {6, 2.5f, 35.0f}, {14, 0.2f, 0.5f}};
  for (const Case& c : cases) {
    for (int32_t skill = 0; skill <= 4; ++skill) {
      for (bool online : {false, true}) {
        TheTourOnline.online = online;
        CountingRandom random;
        Seeded(random, static_cast<uint32_t>(c.index * 100 + skill));
        RivalDay day = Day(random, 0, skill);
        // Offline this is nullptr, so each case covers both the no-session and the session path.
        day.session = Online.Session();
        float least = 1e9f, most = 0.0f;
        for (int i = 0; i < 400; ++i) {
          // Places cycle through 0 to 99 across the 400 draws.
          const float w = DrawRivalFishWeight(c.index, i % 100, day);
          least = std::min(least, w);
          most = std::max(most, w);
        }
        EXPECT_GE(least, c.floor) << "record " << c.index;
        EXPECT_LE(most, c.top * 1.0001f) << "record " << c.index;
        // The draws must cover more than a fifth of the range, so a constant weight fails.
        EXPECT_GT(most - least, (c.top - c.floor) * 0.2f) << "the draws spread, record " << c.index;
      }
    }
  }
  TheTourOnline.online = false;
  CountingRandom random;
  // Index 16 holds species 34; the weight is 0 and no draw is made.
  EXPECT_EQ(DrawRivalFishWeight(16, 0, Day(random, 0, 2)), 0.0f) << "species 34 has no floor weight";
  EXPECT_EQ(random.draws, 0);
}

TEST_F(TourAnglerTest, WeightGoldenValues) {
  std::memcpy(table_, kTourFishStats, sizeof table_);
  struct Case {
    int32_t index, place, skill;
    bool online;
    uint32_t seed;
    float weight;
  };
  // Pinned from this implementation: a machine or compiler that rounds otherwise fails here.
  const Case cases[] = {
      {0, 0, 0, false, 1u, 1.35467267f},
      {0, 4, 2, false, 77u, 4.03586245f},
      {0, 7, 1, false, 500u, 1.97149587f},
      {0, 12, 3, false, 9999u, 3.49766517f},
      {0, 30, 4, false, 31337u, 1.44494772f},
      {0, 60, 2, true, 4242u, 2.54221106f},
      {1, 2, 1, true, 17u, 1.99588037f},
      {1, 99, 3, true, 65535u, 2.07731462f},
      {2, 0, 2, false, 123u, 3.61567616f},
      {3, 8, 0, true, 808u, 3.87558508f},
      {6, 15, 4, false, 2024u, 7.5605011f},
      {11, 3, 1, false, 1u, 3.24463105f},
      {13, 25, 2, false, 600u, 1.08022785f},
      {14, 50, 0, false, 77777u, 0.243606195f},
      {17, 1, 3, true, 8u, 9.30788803f},
  };
  for (const Case& c : cases) {
    TheTourOnline.online = c.online;
    CountingRandom random;
    Seeded(random, c.seed);
    RivalDay day = Day(random, 0, c.skill);
    day.session = Online.Session();
    const float w = DrawRivalFishWeight(c.index, c.place, day);
    // Exact float equality: any change to the draw order or arithmetic shows up here.
    EXPECT_EQ(w, c.weight) << "record " << c.index << " place " << c.place << " skill " << c.skill << " online "
                           << c.online << " seed " << c.seed;
  }
  // Reset so later code in this test sees no session.
  TheTourOnline.online = false;
}

TEST_F(TourAnglerTest, AHumanTakesTheLivewellOfflineAndTheReportOnline) {
  CountingRandom random;
  TourAngler human;
  human.id = 1;
  human.fishCount = 3;
  human.totalWeight = 7.5f;
  // A non-zero id marks a human; offline its totals are left as they are.
  human.SimulateDay(10, Day(random, 0, 2));
  EXPECT_EQ(random.draws, 0) << "a human draws nothing";
  EXPECT_EQ(human.fishCount, 3) << "the livewell is empty";
  EXPECT_EQ(human.dayWeight, 0.0f);

  TheTourOnline.online = true;
  // Online, the reported day totals for id 7 are added: 3 + 2 = 5 fish and 7.5 + 4.25 = 11.75 lb,
  // with 4.25 as the day's weight.
  TheTourOnline.totals[7] = {2, 4.25f};
  RivalDay day = Day(random, 0, 2);
  day.session = Online.Session();
  human.id = 7;
  human.SimulateDay(10, day);
  EXPECT_EQ(human.fishCount, 5);
  EXPECT_EQ(human.totalWeight, 11.75f);
  EXPECT_EQ(human.dayWeight, 4.25f);
  // Id 8 has no reported totals, so PlayerTotals fails and nothing changes.
  human.id = 8;  // no entry: unchanged
  human.SimulateDay(10, day);
  EXPECT_EQ(human.fishCount, 5);
  EXPECT_EQ(random.draws, 0);
}

TEST_F(TourAnglerTest, NamesOfPlayersComeFromTheSessionOrTheAngler) {
  ThePlayer.SetName("Casey");
  TourAngler human;
  human.id = 1;
  human.nameCode = 3 * 256 + 4;
  human.homeTown = 3009;
  EXPECT_STREQ(human.GetName(), "Casey");
  // With no session, id 1 counts as the local player.
  EXPECT_TRUE(human.IsLocalPlayer(nullptr));

  TheTourOnline.online = true;
  TheTourOnline.myId = 42;
  TheTourOnline.players = {42, 43};
  human.id = 43;
  EXPECT_STREQ(human.GetName(), "Player43");
  EXPECT_STREQ(human.GetHomeTown(), "Town43");
  EXPECT_FALSE(human.IsLocalPlayer(Online.Session()));
  human.id = 42;
  EXPECT_TRUE(human.IsLocalPlayer(Online.Session()));
  // A player who left: the record goes on as a generated angler.
  human.id = 44;
  // Id 44 is not in the players table, so the name falls back to the name code and the id is
  // cleared to 0.
  EXPECT_STREQ(human.GetName(), GetRivalName(3 * 256 + 4));
  EXPECT_EQ(human.id, 0u);
  // Home town 3009 is town index 9.
  EXPECT_STREQ(human.GetHomeTown(), InviteNames(InviteTable::CityNames)[9].c_str());
}

TEST_F(TourAnglerTest, SaveFormRoundTripsAndRefusesWhatIndexesNoTable) {
  TourAngler a;
  a.owned0 = 0;
  a.fishCount = 17;
  a.totalWeight = 23.671875f;
  a.dayWeight = 4.5f;
  a.nameCode = 210 * 256 + 33;
  a.homeTown = 3123;
  a.id = 9;
  a.position = 64;
  a.prize = 12340;
  a.prizeTotal = 56780;
  a.points = 311;
  a.flag = 1;
  {
    TBFile out;
    ASSERT_TRUE(out.Open("angler.bin", "wb"));
    ASSERT_TRUE(a.Save(out));
    out.Close();
  }
  // The record is saved as 33 bytes.
  EXPECT_EQ(ReadBytes("angler.bin").size(), 33u);
  TourAngler b;
  {
    TBFile in;
    ASSERT_TRUE(in.Open("angler.bin", "rb"));
    ASSERT_TRUE(b.Load(in));
  }
  EXPECT_EQ(b.fishCount, 17);
  EXPECT_EQ(b.totalWeight, a.totalWeight);
  EXPECT_EQ(b.dayWeight, a.dayWeight);
  EXPECT_EQ(b.nameCode, a.nameCode);
  EXPECT_EQ(b.homeTown, a.homeTown);
  // Any saved player id (9 here) loads back as 1.
  EXPECT_EQ(b.id, 1u) << "a player's record comes back as the local player";
  EXPECT_EQ(b.position, 64);
  EXPECT_EQ(b.prize, 12340);
  EXPECT_EQ(b.prizeTotal, 56780);
  EXPECT_EQ(b.points, 311);
  EXPECT_EQ(b.flag, 1u);

  // One signed byte each: a count above 127 does not survive.
  const std::vector<uint8_t> good = ReadBytes("angler.bin");
  struct Bad {
    const char* what;
    size_t at;
    uint8_t value;
    bool loads;
  };
  // Each case patches one saved field: offset 1 holds the fish count, 13 part of the name code, 14
  // to 15 the home town (2999 = 0x0BB7, low byte first) and 18 the position.
  const Bad cases[] = {{"count 200", 1, 200, true},
                       {"name code past the first names", 13, 0x02, false},
                       {"home town 2999", 14, 0xB7, false},
                       {"position 100", 18, 100, false},
                       {"position 150", 18, 150, false}};
  for (const Bad& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.at == 14) {
      bytes[14] = 0xB7, bytes[15] = 0x0B;  // 2999
    } else {
      bytes[c.at] = c.value;
    }
    WriteBytes("bad.bin", bytes);
    TBFile in;
    ASSERT_TRUE(in.Open("bad.bin", "rb"));
    // Each case starts from a copy of the saved record, so a rejected load can be checked against
    // the original values.
    TourAngler r = a;
    EXPECT_EQ(r.Load(in), c.loads) << c.what;
    // A rejected load must leave the record unchanged.
    if (!c.loads) { EXPECT_EQ(r.nameCode, a.nameCode) << c.what << ": nothing taken"; }
    // Byte 200 read as a signed byte is 200 - 256 = -56.
    if (c.loads) { EXPECT_EQ(r.fishCount, -56) << c.what; }
  }
  // Every truncation from 1 to 32 bytes must fail and leave the record unchanged.
  for (size_t cut = 1; cut < good.size(); ++cut) {
    WriteBytes("cut.bin", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    TBFile in;
    ASSERT_TRUE(in.Open("cut.bin", "rb"));
    TourAngler r = a;
    EXPECT_FALSE(r.Load(in)) << "cut at " << cut;
    EXPECT_EQ(r.totalWeight, a.totalWeight);
  }
}

TEST_F(TourAnglerTest, MessageFormCarriesTheIdentity) {
  TourAngler a;
  a.nameCode = 301 * 256 + 7;
  a.homeTown = 3199;
  a.id = 0x01020304;
  a.totalWeight = 9.0f;
  uint8_t bytes[TOUR_ANGLER_MESSAGE_BYTES];
  a.WriteMessage(bytes);
  EXPECT_EQ(bytes[0], 0);
  // The id 0x01020304 is written low byte first at offsets 14 to 17.
  EXPECT_EQ(bytes[14], 0x04);
  EXPECT_EQ(bytes[17], 0x01);
  TourAngler b;
  ASSERT_TRUE(b.ReadMessage(bytes));
  EXPECT_EQ(b.nameCode, a.nameCode);
  EXPECT_EQ(b.homeTown, a.homeTown);
  EXPECT_EQ(b.id, a.id);
  // The message form carries no weight, so the reader keeps its default of 0.
  EXPECT_EQ(b.totalWeight, 0.0f);
  bytes[10] = 0;  // home town 3072 + ... outside the towns
  bytes[11] = 0;
  // With bytes 10 and 11 zeroed, the home town falls outside the towns and the read is refused.
  EXPECT_FALSE(b.ReadMessage(bytes));
}

}  // namespace
