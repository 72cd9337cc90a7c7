// The tournament's rules headless: the field, the day and season orders, the days scored, the
// prizes and points, the formats, the table sent to the players and the saved block, with bad
// tables and blocks refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "toolbox/files_fixture.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/invitenames.h"

namespace {

// Saves the online imports, fish table, shared generator and player, installs the online double,
// the invite names and a lake with kTourFishStats, and copies each of them back in TearDown.
class TournamentTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    online_ = Online;
    InstallOnline(TourOnlineTable(Online));
    TheTourOnline = TourOnlineDouble{};
    std::memcpy(stats_, LakeFishStats, sizeof stats_);
    random_ = TBSharedRandom;
    player_ = ThePlayer;
    ForgetRivalNames();
    Pack("LakeInvite.tbv", InviteMembers());
    lake_ = std::make_unique<Lake>();
    std::memcpy(LakeFishStats, kTourFishStats, sizeof stats_);
    TheLake = lake_.get();
    // A known generator state, even for tests that build a Tournament without Started.
    TBSharedRandom.DefaultSeed();
  }
  void TearDown() override {
    // Cleared before lake_ is freed with the fixture.
    TheLake = nullptr;
    ForgetRivalNames();
    ThePlayer = player_;
    TBSharedRandom = random_;
    std::memcpy(LakeFishStats, stats_, sizeof stats_);
    // Puts back the imports saved in SetUp, replacing the double InstallOnline put in.
    InstallOnline(online_);
    FilesTest::TearDown();
  }

  // A started offline tournament of `days` days on a seeded global generator.
  std::unique_ptr<Tournament> Started(int32_t days, uint32_t seed = 11) {
    // Reset to the default first, so the field depends only on `seed`; most tests share the
    // default 11.
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed);
    auto t = std::make_unique<Tournament>();
    t->SetDays(days);
    t->Start();
    return t;
  }
  // The sent table as bytes: one day byte, then 52 bytes for each of the 100 anglers, 5201 in all.
  static std::vector<uint8_t> Table(const Tournament& t) {
    uint8_t bytes[TOUR_TABLE_BYTES];
    t.WriteAnglerInfo(bytes);
    return std::vector<uint8_t>(bytes, bytes + TOUR_TABLE_BYTES);
  }

  OnlineImports online_{};
  FishStat stats_[LAKE_FISH_STATS] = {};
  TBRandomAdditive random_;
  Player player_;
  std::unique_ptr<Lake> lake_;
};

// Money gets thousands commas, with any sign after the dollar; ordinals take "th" for 11 to 13 in
// every hundred; elapsed time reads milliseconds as minutes:seconds:hundredths, so 75230 is 1 min
// 15.23 s, and 3599999 is cut to 59:59:99.
TEST_F(TournamentTest, FormatsForTheScreens) {
  struct Money {
    int32_t n;
    const char* text;
  };
  for (const Money& c : {Money{1234567, "$1,234,567"}, Money{999, "$999"}, Money{-1000, "$-1,000"}, Money{0, "$0"},
                         Money{1000, "$1,000"}, Money{-999, "$-999"}, Money{222200, "$222,200"}})
    EXPECT_STREQ(FormatMoney(c.n), c.text) << c.n;
  struct Ordinal {
    int32_t n;
    const char* text;
  };
  const Ordinal ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},    {11, "11th"},
                              {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"},  {23, "23rd"},
                              {101, "101st"}, {111, "111th"}, {112, "112th"}, {100, "100th"}};
  for (const Ordinal& c : ordinals) EXPECT_STREQ(FormatOrdinal(c.n), c.text) << c.n;
  EXPECT_STREQ(FormatElapsedTime(75230), "1:15:23");
  EXPECT_STREQ(FormatElapsedTime(0), "0:00:00");
  EXPECT_STREQ(FormatElapsedTime(3599999), "59:59:99");
}

TEST_F(TournamentTest, StartFillsAndShufflesTheField) {
  ThePlayer.skillLevel = 2;
  ThePlayer.tournamentsCounter = 6;
  // Start adds one to the offline serial: 6 becomes 7.
  auto t = Started(3);
  EXPECT_TRUE(t->IsActive());
  EXPECT_EQ(t->GetDay(), 1);
  EXPECT_EQ(ThePlayer.tournamentsCounter, 7);
  // Times are kept as hhmm, so a weigh-in 800 later is eight hours after the start.
  EXPECT_EQ(t->startTime, TheLake->startHour * 100);
  EXPECT_EQ(t->weighInTime, t->startTime + 800);
  ASSERT_NE(t->GetLocalAngler(), nullptr);
  EXPECT_EQ(t->GetLocalAngler(), t->GetAngler(0));
  EXPECT_EQ(t->GetAngler(0)->id, 1u);
  int women = 0;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const TourAngler* a = t->GetAngler(i);
    EXPECT_EQ(a->position, i);
    // Only the player at index 0 carries an id; rivals have 0.
    if (i > 0) { EXPECT_EQ(a->id, 0u); }
    EXPECT_TRUE(TourNameCodeValid(a->nameCode));
    EXPECT_TRUE(TourHomeTownValid(a->homeTown));
    // A name code whose high part is 200 or more is counted as a woman's.
    women += a->nameCode >> 8 >= 200 ? 1 : 0;
  }
  EXPECT_EQ(women, 0) << "a male player meets no women";
  // Started once only.
  const std::vector<uint8_t> before = Table(*t);
  // A second Start leaves the table as it was.
  t->Start();
  EXPECT_EQ(Table(*t), before);

  ThePlayer.woman = 1;
  auto female = Started(3);
  // With a woman player, every rival is a woman.
  for (int32_t i = 1; i < TOUR_ANGLERS; ++i) EXPECT_GE(female->GetAngler(i)->nameCode >> 8, 200u);

  // Online, the host names the players first (men), then the rivals, half of the rest women.
  TheTourOnline.online = true;
  TheTourOnline.myId = 77;
  TheTourOnline.players = {70, 77, 79, 81};
  ThePlayer.tournamentsCounter = 0;
  auto hosted = Started(2);
  EXPECT_EQ(ThePlayer.tournamentsCounter, 0) << "online games keep no serial";
  // The four player ids take the first four places in the order given; of the other 96 anglers
  // exactly 48 are women, and the local angler is the one with id 77, at index 1.
  std::vector<uint32_t> ids;
  women = 0;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    if (i < 4) ids.push_back(hosted->GetAngler(i)->id);
    else { EXPECT_EQ(hosted->GetAngler(i)->id, 0u); }
    women += hosted->GetAngler(i)->nameCode >> 8 >= 200 ? 1 : 0;
  }
  EXPECT_EQ(ids, TheTourOnline.players);
  EXPECT_EQ(women, 48);
  EXPECT_EQ(hosted->GetLocalAngler(), hosted->GetAngler(1));

  // A client fills nothing.
  TheTourOnline.master = false;
  // With master false, Start leaves every name code at 0 and finds no local angler.
  auto client = Started(2);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) EXPECT_EQ(client->GetAngler(i)->nameCode, 0u);
  EXPECT_EQ(client->GetLocalAngler(), nullptr);
}

// Money units rise with the index and clamp below 0 and above 4; days clamp into 1..4 from a
// default of 3; species 7 is refused and 6 kept; state 200 reads back as 0.
TEST_F(TournamentTest, MoneyUnitsAndDaysAreKeptInTheirRanges) {
  EXPECT_EQ(TourMoneyUnit(0), 10);
  EXPECT_EQ(TourMoneyUnit(2), 50);
  EXPECT_EQ(TourMoneyUnit(4), 100);
  EXPECT_EQ(TourMoneyUnit(9), 100);
  EXPECT_EQ(TourMoneyUnit(-3), 10);
  Tournament t;
  EXPECT_EQ(t.GetDays(), 3);
  struct Case {
    int32_t set, kept;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{4, 4}, Case{5, 4}, Case{9, 4}, Case{-2, 1}}) {
    t.SetDays(c.set);
    EXPECT_EQ(t.GetDays(), c.kept) << c.set;
  }
  t.SetSpecies(6);
  t.SetSpecies(7);
  EXPECT_EQ(t.GetSpecies(), 6);
  t.SetState(200);
  EXPECT_EQ(t.GetState(), 0);
}

TEST_F(TournamentTest, PrizesAndPoints) {
  // Sums what places 1 to 100 are paid, as fractions of the purse.
  double fractions = 0.0;
  for (int32_t place = 1; place <= 100; ++place) fractions += TourPayoutFraction(place);
  EXPECT_NEAR(fractions, 0.9994, 1e-6) << "the table holds, not the 0.999 said of it";
  for (int32_t skill = 0; skill <= 4; ++skill) {
    ThePlayer.skillLevel = skill;
    auto t = Started(1);
    // Weights 100 down to 1 put each angler's place at its index, so places match indexes whether
    // or not AwardPrizes sorts.
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->totalWeight = static_cast<float>(100 - i);
    // A paid place with no fish.
    t->GetAngler(20)->totalWeight = 0.0f;
    t->AwardPrizes();
    const int32_t unit = TourMoneyUnit(skill);
    int32_t points = 0;
    for (int32_t p = 0; p < TOUR_ANGLERS; ++p) {
      const TourAngler* a = t->GetAngler(p);
      EXPECT_EQ(a->prize % unit, 0) << "place " << p + 1;
      EXPECT_EQ(a->prizeTotal, a->prize);
      // Points are 100 minus the index whatever the weight: 100 for first down to 1 for last, 5050
      // in all.
      EXPECT_EQ(a->points, 100 - p);
      points += a->points;
      // Places 1 to 55 are paid and 56 on are not; place 21 is in the paid range but has no fish.
      if (p >= 55) { EXPECT_EQ(a->prize, 0) << "place " << p + 1; }
      else if (p != 20) { EXPECT_GT(a->prize, 0) << "place " << p + 1; }
    }
    EXPECT_EQ(t->GetAngler(20)->prize, 0) << "no fish, no money";
    EXPECT_EQ(t->GetAngler(20)->points, 80) << "yet points";
    EXPECT_EQ(points, 5050);
    if (skill == 0) { EXPECT_EQ(t->GetAngler(0)->prize, 50000); }
    if (skill == 4) { EXPECT_EQ(t->GetAngler(0)->prize, 50000); }
    // At skill 2 the unit is 50: 9999 / 50 = 199.98, taken to 200 units, which is 10000.
    if (skill == 2) { EXPECT_EQ(t->GetAngler(3)->prize, 10000) << "0.045 x 222200 = 9999 rounds up"; }
  }
}

// Two anglers are put at 30 and 70, then swapped, and sorted; each case ties every earlier key and
// differs only in the one it tests, so the result shows that key's direction.
TEST_F(TournamentTest, DayOrder) {
  struct Angler {
    float total, day;
    uint32_t id;
    int32_t position;
    uint32_t code, town;
  };
  struct Case {
    const char* rule;
    Angler first, second;  // the order the sort gives
  };
  const Case cases[] = {
      {"greater total", {9.0f, 5.0f, 1, 50, 1, 3000}, {8.0f, 0.0f, 0, 0, 9, 3009}},
      {"smaller latest day", {9.0f, 2.0f, 1, 50, 1, 3000}, {9.0f, 3.0f, 0, 0, 9, 3009}},
      {"a rival before the human", {9.0f, 2.0f, 0, 50, 1, 3000}, {9.0f, 2.0f, 1, 0, 9, 3009}},
      {"smaller previous position", {9.0f, 2.0f, 0, 10, 1, 3000}, {9.0f, 2.0f, 0, 11, 9, 3009}},
      {"greater name code", {9.0f, 2.0f, 0, 10, 9, 3000}, {9.0f, 2.0f, 0, 10, 8, 3009}},
      {"greater home town", {9.0f, 2.0f, 0, 10, 9, 3001}, {9.0f, 2.0f, 0, 10, 9, 3000}},
  };
  for (const Case& c : cases) {
    for (bool swapped : {false, true}) {
      auto t = Started(1);
      // Everyone else far behind.
      for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
        TourAngler* a = t->GetAngler(i);
        a->totalWeight = -1.0f;
        a->id = 0;
        // 20 + i keeps every other previous position clear of the 0, 10, 11 and 50 the cases give.
        a->position = 20 + i;
      }
      const auto put = [&](int32_t at, const Angler& from) {
        TourAngler* a = t->GetAngler(at);
        a->totalWeight = from.total;
        a->dayWeight = from.day;
        a->id = from.id;
        a->position = from.position;
        a->nameCode = from.code;
        a->homeTown = from.town;
      };
      put(swapped ? 70 : 30, c.first);
      put(swapped ? 30 : 70, c.second);
      // The sort renumbers positions 0..99 to the new order.
      t->SortByWeight();
      EXPECT_EQ(t->GetAngler(0)->nameCode, c.first.code) << c.rule;
      EXPECT_EQ(t->GetAngler(0)->homeTown, c.first.town) << c.rule;
      EXPECT_EQ(t->GetAngler(1)->homeTown, c.second.town) << c.rule;
      for (int32_t i = 0; i < TOUR_ANGLERS; ++i) EXPECT_EQ(t->GetAngler(i)->position, i);
    }
  }
}

// Every angler starts at 10 points and nothing else; five each get one key over the rest, so each
// key's rank is tested, and index 40 gets id 1 as the player.
TEST_F(TournamentTest, SeasonOrderAndTheLocalRecord) {
  auto t = Started(1);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    TourAngler* a = t->GetAngler(i);
    a->points = 10;
    a->prizeTotal = 0;
    a->prize = 0;
    a->totalWeight = 0.0f;
    a->dayWeight = 0.0f;
    a->id = 0;
  }
  t->GetAngler(90)->points = 11;                                    // most points
  t->GetAngler(80)->prizeTotal = 500;                               // then money
  t->GetAngler(70)->prize = 400;                                    // then this tournament's prize
  t->GetAngler(60)->totalWeight = 3.0f;                             // then weight
  t->GetAngler(50)->dayWeight = 2.0f;                               // then the latest day
  t->GetAngler(40)->id = 1;
  const uint32_t codes[] = {t->GetAngler(90)->nameCode, t->GetAngler(80)->nameCode, t->GetAngler(70)->nameCode,
                            t->GetAngler(60)->nameCode, t->GetAngler(50)->nameCode};
  const uint32_t local = t->GetAngler(40)->nameCode;
  // The five promoted anglers come first, and the rest keep their order: index 0 goes to place 5
  // and index 1 to place 6.
  const uint32_t seventh = t->GetAngler(1)->nameCode;
  t->SortBySeason();
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(t->GetAngler(i)->nameCode, codes[i]) << i;
  EXPECT_EQ(t->GetAngler(6)->nameCode, seventh) << "equal records keep their order";
  ASSERT_NE(t->GetLocalAngler(), nullptr);
  EXPECT_EQ(t->GetLocalAngler()->nameCode, local);
  EXPECT_EQ(t->FindLocalAngler(), t->GetLocalAngler()->position);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    EXPECT_EQ(t->GetAngler(i)->position, i);
    t->GetAngler(i)->id = 0;
  }
  // With no id set, FindLocalAngler returns 100, one past the last place, and GetStanding has
  // nothing to fill.
  EXPECT_EQ(t->FindLocalAngler(), 100);
  EXPECT_EQ(t->GetLocalAngler(), nullptr);
  TournamentStanding standing{};
  EXPECT_FALSE(t->GetStanding(&standing));
}

// At skill 0 over three days, each day leaves totals sorted downward, the day ends at 4 (one past
// the last), and the leader gets the top prize of 50000.
TEST_F(TournamentTest, ThreeDaysScoreThreeTimesAndNoMore) {
  ThePlayer.skillLevel = 0;
  auto t = Started(3);
  std::vector<float> leaders;
  for (int day = 1; day <= 3; ++day) {
    EXPECT_FALSE(t->IsOver());
    EXPECT_EQ(t->GetDay(), day);
    t->ScoreDay();
    leaders.push_back(t->GetAngler(0)->totalWeight);
    for (int32_t i = 1; i < TOUR_ANGLERS; ++i)
      EXPECT_GE(t->GetAngler(i - 1)->totalWeight, t->GetAngler(i)->totalWeight) << "day " << day;
  }
  EXPECT_EQ(t->GetDay(), 4);
  EXPECT_TRUE(t->IsOver());
  EXPECT_LT(leaders[0], leaders[2]) << "the totals grow";
  EXPECT_EQ(t->GetAngler(0)->prize, 50000);
  const std::vector<uint8_t> table = Table(*t);
  // Days past the last change no byte.
  t->ScoreDay();
  t->ScoreDay();
  EXPECT_EQ(Table(*t), table) << "no day past the last is scored";
}

// After one day the table starts with day 2 and each 52-byte record begins with eight zero bytes;
// a client takes it whole, local angler with id 1 included.
TEST_F(TournamentTest, TheTableRoundTripsAndBadTablesAreDroppedWhole) {
  auto host = Started(3);
  host->ScoreDay();
  const std::vector<uint8_t> table = Table(*host);
  ASSERT_EQ(table.size(), 5201u);
  EXPECT_EQ(table[0], 2);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    // Offset 1 + 52 × i skips the day byte and i records.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(table[1 + 52 * i + b], 0) << "the first two words of record " << i;
  }
  Tournament client;
  ASSERT_TRUE(client.UpdateAnglerInfo(table.data(), static_cast<uint32_t>(table.size())));
  EXPECT_TRUE(client.IsActive());
  EXPECT_EQ(client.GetDay(), 2);
  EXPECT_EQ(Table(client), table);
  ASSERT_NE(client.GetLocalAngler(), nullptr);
  EXPECT_EQ(client.GetLocalAngler()->id, 1u);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> cases;
  // Each bad table is one change to the good one; a record's position is the 4 bytes at offset 32,
  // and record 7 starts at 1 + 52 × 7 = 365, so its position starts at byte 397, where the 150
  // goes.
  cases.push_back({"5200 bytes", std::vector<uint8_t>(table.begin(), table.end() - 1)});
  std::vector<uint8_t> longer = table;
  longer.push_back(0);
  cases.push_back({"5202 bytes", longer});
  std::vector<uint8_t> day9 = table;
  day9[0] = 9;
  cases.push_back({"day 9", day9});
  std::vector<uint8_t> position150 = table;
  position150[1 + 52 * 7 + 32] = 150;
  cases.push_back({"position 150", position150});
  std::vector<uint8_t> negative = table;
  std::fill(negative.begin() + 1 + 52 * 7 + 32, negative.begin() + 1 + 52 * 7 + 36, 0xFF);
  cases.push_back({"position -1", negative});
  std::vector<uint8_t> twice = table;
  // Copies record 3's position over record 4's, so two records claim one place.
  std::copy(table.begin() + 1 + 52 * 3 + 32, table.begin() + 1 + 52 * 3 + 36, twice.begin() + 1 + 52 * 4 + 32);
  cases.push_back({"two equal positions", twice});
  // Each bad table leaves a fresh tournament inactive with no anglers, and the client's earlier
  // table unchanged byte for byte.
  for (const Bad& c : cases) {
    Tournament fresh;
    EXPECT_FALSE(fresh.UpdateAnglerInfo(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.what;
    EXPECT_FALSE(fresh.IsActive()) << c.what;
    EXPECT_EQ(fresh.GetAngler(0), nullptr) << c.what;
    EXPECT_FALSE(client.UpdateAnglerInfo(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()))) << c.what;
    EXPECT_EQ(Table(client), table) << c.what << ": nothing copied";
  }
  // A null table is refused even at the right length.
  EXPECT_FALSE(client.UpdateAnglerInfo(nullptr, 5201));
}

// Saved after two of four days with seed 321, the block loads into a fresh tournament that writes
// the same table, saves the same bytes and ends alike.
TEST_F(TournamentTest, TheSavedBlockRoundTrips) {
  auto t = Started(4, 321);
  t->SetLake("Test");
  t->SetSpecies(0);
  t->ScoreDay();
  t->ScoreDay();
  const std::vector<uint8_t> bytes = SaveTournamentBytes(*t, "block.bin");
  // The fixed part is 1+1+4+1+1+1+2+2+5+16+2+1 = 37 bytes, then 33 bytes per angler, 3337 in all;
  // each record is smaller than the table's 52 bytes.
  ASSERT_EQ(bytes.size(), 1u + 1 + 4 + 1 + 1 + 1 + 2 + 2 + 5 + 16 + 2 + 1 + 100u * 33);
  Tournament loaded;
  ASSERT_TRUE(LoadTournamentBytes(loaded, bytes));
  EXPECT_EQ(Table(loaded), Table(*t));
  EXPECT_STREQ(loaded.GetLake(), "Test");
  EXPECT_EQ(loaded.GetDays(), 4);
  EXPECT_EQ(loaded.weighInTime, t->weighInTime);
  ASSERT_NE(loaded.GetLocalAngler(), nullptr);
  EXPECT_EQ(loaded.GetLocalAngler()->nameCode, t->GetLocalAngler()->nameCode);
  EXPECT_EQ(SaveTournamentBytes(loaded, "again.bin"), bytes);
  // Both go on alike: the same seeds, the same days.
  t->ScoreDay();
  t->ScoreDay();
  loaded.ScoreDay();
  loaded.ScoreDay();
  EXPECT_TRUE(loaded.IsOver());
  EXPECT_EQ(Table(loaded), Table(*t));
}

// A good block from one tournament is cut at every length and spoiled field by field; each is
// refused, and reference, a different tournament, saves the same bytes afterwards, so a refused
// load changes nothing.
TEST_F(TournamentTest, BadBlocksAreRefusedAndChangeNothing) {
  auto t = Started(3, 99);
  t->SetLake("Test");
  const std::vector<uint8_t> good = SaveTournamentBytes(*t, "block.bin");
  ASSERT_FALSE(good.empty());
  auto reference = Started(2, 5);
  reference->SetLake("Other");
  const std::vector<uint8_t> before = SaveTournamentBytes(*reference, "before.bin");
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(SaveTournamentBytes(*reference, "after.bin"), before) << what;
  };
  // Cut lengths run from 0 to size − 1, so every proper prefix, the empty one included, is
  // refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_FALSE(LoadTournamentBytes(*reference, bytes)) << "cut at " << cut;
  }
  unchanged("cut blocks");
  struct Bad {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // version 0, active 1, serial 2..5, state 6, days 7, day 8, times 9..12, lake 13..17, seeds,
  // unit 34..35, species 36.
  const Bad cases[] = {{"version 2", 0, 2},  {"state 200", 6, 200}, {"state 8", 6, 8},   {"days 0", 7, 0},
                       {"days 9", 7, 9},     {"day 5 of 3", 8, 5},  {"day 0 while active", 8, 0},
                       {"a path in the lake name", 14, '\\'}, {"a slash in the lake name", 15, '/'},
                       {"species 7", 36, 7}};
  for (const Bad& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[c.at] = c.value;
    EXPECT_FALSE(LoadTournamentBytes(*reference, bytes)) << c.what;
  }
  std::vector<uint8_t> noUnit = good;
  // Bytes 34 and 35 both zeroed give a money unit of 0.
  noUnit[34] = noUnit[35] = 0;
  EXPECT_FALSE(LoadTournamentBytes(*reference, noUnit)) << "a money unit of 0";
  std::vector<uint8_t> longName = good;
  // Forty 'a' bytes inserted at byte 13, where the lake name begins, make the 4-character name 44
  // long.
  longName.insert(longName.begin() + 13, 40, 'a');
  EXPECT_FALSE(LoadTournamentBytes(*reference, longName)) << "a lake name of 44 characters";
  unchanged("bad values");
  std::vector<uint8_t> fine = good;
  fine[8] = 4;  // day = days + 1: over, but readable
  EXPECT_TRUE(LoadTournamentBytes(*reference, fine));
  EXPECT_TRUE(reference->IsOver());
}

}  // namespace
