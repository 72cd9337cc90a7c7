/*
 * Tests the lake description: its binary ".lke" save and load, the legacy chunk reader, the text
 * reader, boat-area fitting, the clamping of trip-condition slots and the lake clock. LakeFileTest
 * fills a lake from default builder parameters and saves it under the fixture's folder. Tests read
 * the raw bytes back with little-endian helpers and compare them with the source field by field.
 * The hostile cases edit a saved file's version, count or length, then check that the load fails
 * with a report and leaves a fresh object at its defaults. LakeClockTest drives the platform test
 * clock and points the Screens and Online import tables at doubles, restoring both in TearDown.
 */
#include "game/world/lake.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/sim/fisherman.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "toolbox/files_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// Little-endian: the byte at `at` is the low one, so {0x12, 0x00} reads as 18.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to uint32_t before its shift, so a value at or above 0x80 does not
  // shift into the sign bit of an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Reinterprets the four bytes as a float, so the tests compare the saved bits exactly rather than
// within a tolerance.
float F32At(const std::vector<uint8_t>& b, size_t at) { return std::bit_cast<float>(U32At(b, at)); }

// Every field a lake file carries, compared one by one.
void ExpectSameDescription(const Lake& want, const Lake& got) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(want.startLocation[i], got.startLocation[i]) << "start " << i;
  for (int i = 0; i < LAKE_FISH_STATS; ++i) {
    EXPECT_EQ(want.fishStats[i].SubType, got.fishStats[i].SubType) << "stat " << i;
    EXPECT_EQ(want.fishStats[i].RecordSize, got.fishStats[i].RecordSize) << "stat " << i;
    EXPECT_EQ(want.fishStats[i].BigCatch, got.fishStats[i].BigCatch) << "stat " << i;
    EXPECT_EQ(want.fishStats[i].AvgCatch, got.fishStats[i].AvgCatch) << "stat " << i;
    EXPECT_EQ(want.fishStats[i].Pct, got.fishStats[i].Pct) << "stat " << i;
  }
  EXPECT_EQ(0, std::memcmp(want.temperatureRows, got.temperatureRows, sizeof want.temperatureRows));
  EXPECT_EQ(0, std::memcmp(want.weatherRows, got.weatherRows, sizeof want.weatherRows));
  EXPECT_EQ(0, std::memcmp(want.reserved1, got.reserved1, sizeof want.reserved1));
  EXPECT_EQ(0, std::memcmp(want.reserved2, got.reserved2, sizeof want.reserved2));
  EXPECT_EQ(0, std::memcmp(want.reserved3, got.reserved3, sizeof want.reserved3));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(want.boatArea[i], got.boatArea[i]) << "boat area " << i;
}

// SetUp fills `source` before any test body runs. Saved writes `source` under the fixture folder
// and returns the full path; a failed save is recorded but does not stop the test.
class LakeFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    FillTestLake(source, params);
  }
  std::string Saved(const std::string& name) {
    EXPECT_TRUE(source.Save(Posix(name).c_str()));
    return Posix(name);
  }
  LakeBuildParams params;
  Lake source;
};

// Layout traced by the offsets: version at 0, three floats at 2, count at 14, 18 records of 20
// bytes from 16 (record 17's AvgCatch at 16+340+12), temperature rows of 12 int16 from 376 (row 3,
// column 11 is element 47, so +94), weather rows of 11 int32 from 472 (row 3, column 10 is element
// 43, so +172), reserved1 at 648, reserved2 at 672, boatArea at 676 to 691 and reserved3 ending at
// 695.
TEST_F(LakeFileTest, SaveWritesSixHundredNinetySixBytesWithEachFieldAtItsOffset) {
  const std::string path = Saved("Lakes/TestLake/TestLake.lke");
  const std::vector<uint8_t> b = ReadBytes("Lakes/TestLake/TestLake.lke");
  ASSERT_EQ(LAKE_FILE_BYTES, b.size());
  EXPECT_EQ(2, U16At(b, 0));
  EXPECT_EQ(source.startLocation[0], F32At(b, 2));
  EXPECT_EQ(source.startLocation[2], F32At(b, 10));
  EXPECT_EQ(18, U16At(b, 14));
  EXPECT_EQ(static_cast<uint32_t>(source.fishStats[0].SubType), U32At(b, 16));
  EXPECT_EQ(source.fishStats[17].AvgCatch, F32At(b, 16 + 17 * 20 + 12));
  EXPECT_EQ(source.temperatureRows[0][0], static_cast<int16_t>(U16At(b, 376)));
  EXPECT_EQ(source.temperatureRows[3][11], static_cast<int16_t>(U16At(b, 376 + 94)));
  EXPECT_EQ(static_cast<uint32_t>(source.weatherRows[0][0]), U32At(b, 472));
  EXPECT_EQ(static_cast<uint32_t>(source.weatherRows[3][10]), U32At(b, 472 + 172));
  EXPECT_EQ(source.reserved1[0], b[648]);
  EXPECT_EQ(source.reserved2[0], b[672]);
  EXPECT_EQ(source.boatArea[0], F32At(b, 676));
  EXPECT_EQ(source.boatArea[3], F32At(b, 688));
  EXPECT_EQ(source.reserved3[3], b[695]);
}

TEST_F(LakeFileTest, ASavedLakeReadsBackFieldForFieldAndSetsTheLoadedFlag) {
  const std::string path = Saved("TestLake.lke");
  Lake read(path.c_str());
  EXPECT_TRUE(read.loaded);
  ExpectSameDescription(source, read);
  // A load also copies each record's Pct into the global LakeFishStats table.
  for (int i = 0; i < LAKE_FISH_STATS; ++i) EXPECT_EQ(source.fishStats[i].Pct, LakeFishStats[i].Pct) << i;
}

TEST_F(LakeFileTest, SaveNewWritesOneDefaultRecordAndLeavesTheObjectAsItWas) {
  const float area[4] = {5.0f, 6.0f, 70.0f, 80.0f}, start[3] = {11.0f, 12.0f, 0.5f};
  Lake before;
  FillTestLake(before, params);
  ASSERT_TRUE(source.SaveNew(Posix("New/New.lke").c_str(), area, start));
  // SaveNew writes from its arguments and defaults, so the object's own fields must stay as
  // FillTestLake left them.
  ExpectSameDescription(before, source);
  Lake read(Posix("New/New.lke").c_str());
  ASSERT_TRUE(read.loaded);
  const FishStat first = read.fishStats[0];
  EXPECT_EQ(0, first.SubType);
  EXPECT_EQ(15.0f, first.RecordSize);
  EXPECT_EQ(10.0f, first.BigCatch);
  EXPECT_EQ(4.0f, first.AvgCatch);
  EXPECT_EQ(100, first.Pct);
  // Each record after the first must have SubType and Pct that sum to zero.
  for (int i = 1; i < LAKE_FISH_STATS; ++i) EXPECT_EQ(0, read.fishStats[i].Pct + read.fishStats[i].SubType) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(area[i], read.boatArea[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(start[i], read.startLocation[i]);
}

TEST_F(LakeFileTest, TheExtensionChoosesTheReaderWithoutRegardToCase) {
  const std::string lke = Saved("Upper.LKE");
  // "Legacy" has no extension, so Load sends it to the legacy reader, which finds the chunk that
  // WriteLegacyLake wrote.
  ASSERT_TRUE(WriteLegacyLake(Posix("Legacy").c_str(), source));
  // A ".lke" body under a name without a dot goes to the legacy reader, which finds no chunk.
  WriteBytes("Nodot", ReadBytes("Upper.LKE"));
  struct Case {
    std::string name;
    bool loads;
  } cases[] = {{lke, true}, {Posix("Legacy"), true}, {Posix("Nodot"), false}};
  for (const Case& c : cases) {
    ReportCapture reports;
    Lake lake;
    EXPECT_EQ(c.loads, lake.Load(c.name.c_str())) << c.name;
    EXPECT_EQ(c.loads, lake.loaded) << c.name;
    if (c.loads) ExpectSameDescription(source, lake);
  }
}

TEST_F(LakeFileTest, TheBuildersLegacyLakeGivesItsDescriptionAndSetsTheLoadedFlag) {
  std::string error;
  // The builder's legacy .lak file, written from the same default params, must carry the
  // description that FillTestLake gives.
  ASSERT_TRUE(BuildLakeFolder(root, params, error)) << error;
  Lake lake;
  ASSERT_TRUE(lake.Load(Posix("TestLake/TestLake.lak").c_str()));
  EXPECT_TRUE(lake.loaded);
  ExpectSameDescription(source, lake);
}

TEST_F(LakeFileTest, TheTextFormRoundTripsTheStartLocationAndStatistics) {
  std::string error;
  ASSERT_TRUE(BuildLakeFolder(root, params, error)) << error;
  Lake lake;
  ASSERT_TRUE(lake.LoadText(Posix("TestLake/TestLake.txt").c_str()));
  // Tolerances allow for the decimals kept in the text form; SubType and Pct are integers and must
  // match exactly.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(source.startLocation[i], lake.startLocation[i], 0.005f);
  for (int i = 0; i < LAKE_FISH_STATS; ++i) {
    EXPECT_EQ(source.fishStats[i].SubType, lake.fishStats[i].SubType) << i;
    EXPECT_NEAR(source.fishStats[i].RecordSize, lake.fishStats[i].RecordSize, 0.0005f) << i;
    EXPECT_NEAR(source.fishStats[i].BigCatch, lake.fishStats[i].BigCatch, 0.0005f) << i;
    EXPECT_NEAR(source.fishStats[i].AvgCatch, lake.fishStats[i].AvgCatch, 0.0005f) << i;
    EXPECT_EQ(source.fishStats[i].Pct, lake.fishStats[i].Pct) << i;
  }
}

TEST_F(LakeFileTest, TheTextReaderKeepsAtMostEighteenRecordsAndRefusesGarbage) {
  std::string many = "data\nFISHSTATS\n";
  // 25 records with SubType 0 to 24; only 18 slots exist, and slot 17 holding 17 shows that the
  // records are kept in file order.
  for (int i = 0; i < 25; ++i) many += std::to_string(i) + ",1.5,1.0,0.5," + std::to_string(i + 1) + "\n";
  WriteText("many.txt", many);
  Lake lake;
  ASSERT_TRUE(lake.LoadText(Posix("many.txt").c_str()));
  EXPECT_EQ(17, lake.fishStats[17].SubType);
  for (const std::string& garbage : {std::string("\x01\x02\xff garbage\n"), std::string(""), std::string("Lake\n")}) {
    WriteText("garbage.txt", garbage);
    ReportCapture reports;
    Lake other;
    EXPECT_FALSE(other.LoadText(Posix("garbage.txt").c_str())) << garbage;
    // Each refused file gives exactly one error report.
    EXPECT_EQ(1u, reports.errors.size()) << garbage;
  }
}

// A saved ".lke" with one change.
struct HostileLake {
  const char* what;
  // A case whose keep is larger than the edited file leaves it whole.
  size_t keep;  // bytes kept of the edited file
  uint16_t version;
  uint16_t count;
  bool loads;
  // The first error report expected, or nullptr when none is checked.
  const char* report;
};

TEST_F(LakeFileTest, AHostileLakeFileFailsWithAReportAndWritesNothingPastItsSlots) {
  // The first case keeps all 716 bytes (696 plus the inserted record) and still loads while
  // reporting the mismatch; version 3 also loads but reports.
  const HostileLake cases[] = {
      {"count of 19 with its record", 716, 2, 19, true, "Lake::Load: fishStats size mismatch"},
      {"count of 19, one record short", 696, 2, 19, false, "Lake::Load: fishStats size mismatch"},
      {"version 3", 696, 3, 18, true, "Lake::Load: Lake version is obsolete"},
      {"cut in the header", 9, 2, 18, false, "Lake::Load: file cut short"},
      {"cut in the statistics", 200, 2, 18, false, "Lake::Load: file cut short"},
      {"cut in the last block", 695, 2, 18, false, "Lake::Load: file cut short"},
      {"empty", 0, 2, 18, false, nullptr},
      {"count 0xFFFF", 696, 2, 0xFFFF, false, "Lake::Load: fishStats size mismatch"},
  };
  Saved("base.lke");
  std::vector<uint8_t> base = ReadBytes("base.lke");
  for (const HostileLake& c : cases) {
    std::vector<uint8_t> b = base;
    // The extra record goes after the 18th, at 16 + 360 = 376, so every later block shifts by 20
    // bytes.
    if (c.count == 19) b.insert(b.begin() + 16 + 18 * 20, 20, 0x7F);  // the excess record
    // Only the low byte of the version is written; the high byte stays 0 from the saved version 2.
    b[0] = static_cast<uint8_t>(c.version);
    b[14] = static_cast<uint8_t>(c.count);
    b[15] = static_cast<uint8_t>(c.count >> 8);
    // Only shrinks: keep 9 cuts inside the start location, and keep 0 leaves an empty file.
    b.resize(std::min(b.size(), c.keep));
    WriteBytes("hostile.lke", b);
    ReportCapture reports;
    Lake lake;
    EXPECT_EQ(c.loads, lake.Load(Posix("hostile.lke").c_str())) << c.what;
    if (c.report != nullptr) {
      ASSERT_FALSE(reports.errors.empty()) << c.what;
      EXPECT_EQ(c.report, reports.errors[0]) << c.what;
    }
    if (c.loads) {
      ExpectSameDescription(source, lake);
    } else {
      EXPECT_FALSE(lake.loaded) << c.what;
      // A fresh Lake reads 0 here, so a nonzero value would show that a failed load wrote part of
      // the file.
      EXPECT_EQ(0.0f, lake.startLocation[0]) << c.what << ": a failed load changes nothing";
      EXPECT_EQ(0, lake.fishStats[0].Pct) << c.what;
    }
  }
}

TEST_F(LakeFileTest, AHostileLegacyLakeFailsWithAReport) {
  ASSERT_TRUE(WriteLegacyLake(Posix("good.lak").c_str(), source));
  const std::vector<uint8_t> good = ReadBytes("good.lak");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> renamed = good;
  // Overwriting the first byte breaks the chunk's name, so the reader finds no chunk.
  renamed[0] = 'X';
  const Case cases[] = {
      {"no chunk", renamed},
      {"cut in the strings", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"cut in the statistics", std::vector<uint8_t>(good.begin(), good.begin() + 500)},
      {"cut at the last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    WriteBytes("bad.lak", c.bytes);
    ReportCapture reports;
    Lake lake;
    EXPECT_FALSE(lake.Load(Posix("bad.lak").c_str())) << c.what;
    EXPECT_FALSE(lake.loaded) << c.what;
    // boatArea[2] sits near the end of the statistics, so a nonzero value would show that a cut
    // file was partly copied.
    EXPECT_EQ(0.0f, lake.boatArea[2]) << c.what;
  }
}

// boatArea holds x min, z min, x max and z max; -1 marks an unset bound. In the first case the
// unset z bounds become 0 and 800, and x 100..300 mirrors across the 1000-wide terrain to
// 1000-300..1000-100, which is 700..900. When the lake is not loaded, nothing changes.
TEST(LakeFitBoatArea, UnsetBoundsTakeTheTerrainsExtentAndXIsMirroredOnlyAfterALoad) {
  struct Case {
    bool loaded;
    float area[4];
    float want[4];
  } cases[] = {
      {true, {100, -1, 300, -1}, {700, 0, 900, 800}},
      {true, {-1, 50, -1, 600}, {0, 50, 1000, 600}},
      {true, {0, 0, 1000, 800}, {0, 0, 1000, 800}},
      {false, {100, -1, 300, -1}, {100, -1, 300, -1}},
  };
  for (const Case& c : cases) {
    Lake lake;
    lake.loaded = c.loaded;
    std::memcpy(lake.boatArea, c.area, sizeof c.area);
    lake.FitBoatArea(1000, 800);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.want[i], lake.boatArea[i]) << "bound " << i << " loaded " << c.loaded;
  }
}

TEST(LakeFromTrip, TheSlotsCopiedFromTheTripConditionsAreHeldToTheirTables) {
  struct Case {
    int32_t lighting, season, weather;
    int32_t wantLighting, wantSeason, wantWeather;
  } cases[] = {{1, 2, 1, 1, 2, 1}, {9, 7, 5, 4, 3, 2}, {-3, -1, -8, 0, 0, 0}};
  // TheTripConditions is global, so it is restored for the tests that follow.
  const TripConditions saved = TheTripConditions;
  for (const Case& c : cases) {
    TheTripConditions.lightingSlot = c.lighting;
    TheTripConditions.season = c.season;
    TheTripConditions.weather = c.weather;
    Lake lake;
    EXPECT_EQ(c.wantLighting, lake.lightingSlot) << c.lighting;
    EXPECT_EQ(c.wantSeason, lake.season) << c.season;
    EXPECT_EQ(c.wantWeather, lake.weather) << c.weather;
  }
  TheTripConditions = saved;
}

// The lake clock over the test clock, with the front end's two tables pointed at a double.
class LakeClockTest : public ::testing::Test {
 protected:
  // A plain function pointer cannot capture, so the double reads the static `session`; any
  // non-null value stands for an online game.
  static OnlineSession* SessionDouble() { return session; }
  void SetUp() override {
    savedScreens = Screens;
    savedOnline = Online;
    Screens.tournament = &tournament;
    Online.Session = &SessionDouble;
    session = nullptr;
    PlatformSetTestClock(100000);
    TBClockRestart();
    TBTimer first;
    first.Elapsed();  // the Toolbox clock's first reading is its 0, which a timer takes for unstarted
    PlatformAdvanceTestClock(100);
    first.Elapsed();
  }
  void TearDown() override {
    Screens = savedScreens;
    Online = savedOnline;
    session = nullptr;
    TBClockRestart();
    PlatformUseRealClock();
  }
  static inline OnlineSession* session = nullptr;
  // Static, so the captureless lambda that is stored in Online.TimeScale can read it.
  static inline float scale = 8.0f;
  Tournament* tournament = nullptr;
  ScreensImports savedScreens{};
  OnlineImports savedOnline{};
};

// 45 real seconds at 8 game seconds per second are 360 game seconds, 6 minutes past the 6:00
// start, read as 606. gameMilliseconds counts real time, so it is 45000.
TEST_F(LakeClockTest, FortyFiveSecondsAtEightTimesMakeSixPastSix) {
  Lake lake;
  lake.SetElapsedTime(0);
  for (int i = 0; i < 100; ++i) {
    PlatformAdvanceTestClock(450);
    lake.UpdateClock();
  }
  EXPECT_EQ(45000u, lake.gameMilliseconds);
  EXPECT_EQ(606, lake.GetTimeOfDay());
  EXPECT_EQ(6, lake.GetCurrentHour());
  EXPECT_EQ(0, lake.GetHoursElapsed());
  EXPECT_EQ(12, lake.GetDayLength());
}

TEST_F(LakeClockTest, ATournamentRunsTheClockAtSixteenTimes) {
  // Any non-null address marks a tournament; it is never dereferenced here.
  tournament = reinterpret_cast<Tournament*>(&session);
  Lake lake;
  lake.SetElapsedTime(450000);  // 450 s: 7200 game seconds
  lake.UpdateClock();
  EXPECT_EQ(LAKE_TOURNAMENT_CLOCK_RATE, lake.clockRate);
  // 450 s at 16 is 7200 game seconds, two hours past 6:00, which is 800.
  EXPECT_EQ(800, lake.GetTimeOfDay());
}

TEST_F(LakeClockTest, AnOnlineClockRunsAtTheRateItsLobbySet) {
  // 450 s of play: the rate of a 60-minute day (8), of 30 (16), of 45 (10.67: 4800 game seconds)
  // and a tournament's 16 that an online game does not take.
  struct Case {
    float scale;
    bool tournament;
    int32_t time;
  } cases[] = {{8.0f, false, 700}, {16.0f, false, 800}, {60.0f / 45.0f * 8.0f, false, 720}, {8.0f, true, 700}};
  for (const Case& c : cases) {
    scale = c.scale;
    session = reinterpret_cast<OnlineSession*>(&session);
    tournament = c.tournament ? reinterpret_cast<Tournament*>(&session) : nullptr;
    Online.TimeScale = [] { return scale; };
    Lake lake;
    lake.SetElapsedTime(450000);
    lake.UpdateClock();
    EXPECT_FLOAT_EQ(c.scale, lake.clockRate);
    EXPECT_EQ(c.time, lake.GetTimeOfDay()) << "at " << c.scale << " game seconds a second";
  }
  // Offline the rate is the lake's own again.
  session = nullptr;
  tournament = nullptr;
  scale = 16.0f;
  Lake lake;
  lake.SetElapsedTime(450000);
  lake.UpdateClock();
  // Without a session the Online scale of 16 is ignored, so the lake's own rate of 8 gives 700.
  EXPECT_EQ(700, lake.GetTimeOfDay());
}

TEST_F(LakeClockTest, AFiveSecondGapIsDroppedOfflineAndKeptOnline) {
  struct Case {
    bool online;
    uint32_t want;
  } cases[] = {{false, 1000}, {true, 6000}};
  for (const Case& c : cases) {
    session = c.online ? reinterpret_cast<OnlineSession*>(&session) : nullptr;
    Lake lake;
    lake.SetElapsedTime(1000);
    // A jump of 5000 ms since the last reading; offline it is discarded and the clock stays at
    // 1000, online it is added to give 6000.
    lake.SetElapsed(5000);
    lake.UpdateClock();
    EXPECT_EQ(c.want, lake.gameMilliseconds) << (c.online ? "online" : "offline");
  }
}

TEST_F(LakeClockTest, TheWaterTemperatureFollowsTheAnglersPosition) {
  const TripConditions saved = TheTripConditions;
  TheTripConditions.dayOfYear = 0;
  TheTripConditions.waterTemperature = 60;
  struct Fisher {
    float x, z;
    int16_t want;
  } cases[] = {{0, 0, 59}, {314.159f, 0, 54}, {0, 314.159f, 64}};
  for (const Fisher& c : cases) {
    Fisherman angler;
    angler.position = {c.x, 0, c.z};
    // The global player points at a local angler and is cleared before the angler goes out of
    // scope.
    ThePlayer.fisherman = &angler;
    Lake lake;
    lake.UpdateClock();
    EXPECT_EQ(c.want, lake.waterTemperature) << c.x << "," << c.z;
    ThePlayer.fisherman = nullptr;
  }
  TheTripConditions = saved;
}

}  // namespace
