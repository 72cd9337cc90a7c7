// The in-game control bars and their overlays: the rules they show (retrieve steps, the clock,
// the modes' hidden ids, the alarm, the sounder's range and icons, the meter's marker and drag),
// the lake map's transforms and mask, the location snapshot's file, and the bars on their layouts
// from the data set's writer with the recording sound device.
#include "game/screens/simcontrols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/online/chat.h"
#include "game/screens/depthsounder.h"
#include "game/screens/fightmeter.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/lakemap.h"
#include "game/screens/snapshot.h"
#include "game/screens/tournament.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/fisherman.h"
#include "game/sim/pole.h"
#include "game/world/fixedobjects.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/object.h"
#include "game/world/player.h"
#include "picture.h"
#include "platform/clock.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbpixel.h"
#include "tools/gamedata/controlslayouts.h"
#include "temp_folder.h"

namespace {

// Formats the value with FormatClock into a 32-byte buffer and returns it as a string. The cases
// pass hours times one hundred plus minutes, so 1305 is 13:05.
std::string ClockText(int32_t t) {
  char text[32];
  FormatClock(t, text, sizeof text);
  return text;
}

// Formats through FormatTimeLeft, which takes the minutes allowed and the milliseconds already
// used. For example, 30 minutes with 61500 ms used leaves 28 minutes and 58.5 seconds, shown as
// "28:59 Left".
std::string LeftText(int32_t minutes, uint32_t ms) {
  char text[32];
  FormatTimeLeft(minutes, ms, text, sizeof text);
  return text;
}

// The steps are 0.125 apart, starting from 0.25 at step 1. Step 5 is therefore 0.25 + 4 × 0.125 =
// 0.75, and step 9 is 0.25 + 8 × 0.125 = 1.25.
TEST(SimControlsRules, RetrieveStepsRunFromOneAtAQuarterToNineAtOneAndAQuarter) {
  const struct {
    int32_t step;
    float value;
  } cases[] = {{1, 0.25f}, {2, 0.375f}, {5, 0.75f}, {8, 1.125f}, {9, 1.25f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(RetrieveForStep(c.step), c.value) << c.step;
    // RetrieveStep is checked on the same pairs, so the value-to-step mapping must invert the
    // step-to-value mapping exactly at every listed step.
    EXPECT_EQ(RetrieveStep(c.value), c.step) << c.value;
  }
}

// Hours 13 to 23 lose twelve and read PM, so 2330 is "11:30 PM". Hour 12 stays 12 and reads PM.
// Hour 0 prints as 0 rather than 12, so 5 is "0:05 AM".
TEST(SimControlsRules, ClockShowsTwelveHourTimesWithHourZeroAsZero) {
  EXPECT_EQ(ClockText(1305), "1:05 PM");
  EXPECT_EQ(ClockText(1205), "12:05 PM");
  EXPECT_EQ(ClockText(5), "0:05 AM");
  EXPECT_EQ(ClockText(1159), "11:59 AM");
  EXPECT_EQ(ClockText(2330), "11:30 PM");
}

// The time left is the allowed minutes less the elapsed milliseconds. Once the elapsed time
// reaches the allowance (30 × 60000) or passes it (40 × 60000), the text stays at "0:00 Left"
// instead of going negative.
TEST(SimControlsRules, TournamentTimeLeftNeverGoesBelowZero) {
  EXPECT_EQ(LeftText(30, 0), "30:00 Left");
  EXPECT_EQ(LeftText(30, 61'500), "28:59 Left");
  EXPECT_EQ(LeftText(30, 30 * 60'000), "0:00 Left");
  EXPECT_EQ(LeftText(30, 40 * 60'000), "0:00 Left");
}

// The fraction of a pound becomes sixteenths: 7.5 gives 7 pounds and 0.5 × 16 = 8 ounces. Both
// outputs start at -1 so the test shows that each is written, including the zero weight.
TEST(SimControlsRules, LivewellWeightSplitsIntoPoundsAndOunces) {
  int32_t pounds = -1, ounces = -1;
  SplitWeight(7.5f, &pounds, &ounces);
  EXPECT_EQ(pounds, 7);
  EXPECT_EQ(ounces, 8);
  SplitWeight(0.0f, &pounds, &ounces);
  EXPECT_EQ(pounds, 0);
  EXPECT_EQ(ounces, 0);
}

// The metres become feet, truncated toward zero, plus two, and never below zero. For example, 3 m
// is about 9.8 feet, giving 9 + 2 = 11. Also, -0.3 m is under a foot, giving 0 + 2 = 2, while
// -1.524 m is -5 feet, giving -3, which clamps to 0.
TEST(SimControlsRules, DepthReadsTwoPlusWholeFeetAndNeverBelowZero) {
  const struct {
    float metres;
    int32_t shown;
  } cases[] = {{0.0f, 2}, {3.0f, 11}, {10.0f, 34}, {-0.3f, 2}, {-1.524f, 0}, {-40.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(DepthReading(c.metres), c.shown) << c.metres << " m";
}

// Fishing hides the rod's ids 50200 to 50209. Driving hides those and the tacklebox's 50400 and
// 50401. Fight hides every id below 50600 except the rod's, so the rod's controls are the only low
// ids a fight shows.
TEST(SimControlsRules, EachModeHidesItsRangesOfIds) {
  for (uint32_t id = SIMCONTROLS_FIRST_ID; id <= SIMCONTROLS_LAST_ID; ++id) {
    const bool rod = id >= 50200 && id <= 50209;
    const bool tacklebox = id >= 50400 && id <= 50401;
    EXPECT_EQ(SimControlsHides(SIMCONTROLS_FISHING, id), rod) << id;
    EXPECT_EQ(SimControlsHides(SIMCONTROLS_DRIVING, id), rod || tacklebox) << id;
    EXPECT_EQ(SimControlsHides(SIMCONTROLS_FIGHT, id), id < 50600 && !rod) << id;
  }
}

// The shift is the share of the width the heading has not turned, wrapped into the width. With a
// width of 360, 90 degrees gives 360 − 90 = 270, and -90 gives 90. Also, 450 wraps to 90 and also
// gives 270.
TEST(SimControlsRules, CompassShiftIsTheUnturnedShareOfTheWidth) {
  EXPECT_EQ(CompassShift(0.0f, 360), 0);
  EXPECT_EQ(CompassShift(90.0f, 360), 270);
  EXPECT_EQ(CompassShift(-90.0f, 360), 90);
  EXPECT_EQ(CompassShift(450.0f, 360), 270);
}

// The return value is true only when the range changed. At range 10, a depth of 9.6 feet doubles
// it to 20. At range 20, a depth of 4 feet halves it back to 10. At range 10, a depth of 3 feet
// cannot halve it below ten, and 9 feet is not near enough to the bottom to double it.
TEST(DepthSounderRules, RangeHalvesNotBelowTenAndDoublesNearTheBottom) {
  int32_t range = 10;
  EXPECT_FALSE(SounderAutoRange(3.0f, &range));
  EXPECT_EQ(range, 10);
  EXPECT_TRUE(SounderAutoRange(9.6f, &range));
  EXPECT_EQ(range, 20);
  EXPECT_TRUE(SounderAutoRange(4.0f, &range));
  EXPECT_EQ(range, 10);
  EXPECT_FALSE(SounderAutoRange(9.0f, &range));
}

// Frames 0 to 2 are one kind of fish and frames 3 to 5 the other, each falling by weight band. A
// weight of 10 or more is the first frame of the kind, 5 to under 10 the second, and under 5 the
// third. The bounds 10.0 and 5.0 fall into the heavier band.
TEST(DepthSounderRules, IconFrameByWeightAndSpecies) {
  const struct {
    float weight;
    bool other;
    int32_t frame;
  } cases[] = {{12.0f, false, 0}, {10.0f, false, 0}, {9.9f, false, 1}, {5.0f, false, 1},
               {4.9f, false, 2}, {12.0f, true, 3},  {6.0f, true, 4},  {1.0f, true, 5}};
  for (const auto& c : cases) EXPECT_EQ(SounderIconFrame(c.weight, c.other), c.frame) << c.weight << " " << c.other;
}

// The row is the graph's top plus depth over range times the graph's height. For example, 5 feet
// of a 10-foot range is half of 116, that is 58 rows down. At a 20-foot range it is a quarter, 29
// rows down, and a depth of 0 is the top row itself.
TEST(DepthSounderRules, BottomRowForAKnownDepth) {
  const TBRect graph{8, 26, 164, 116};
  EXPECT_EQ(SounderBottomRow(graph, 10, 0.0f), 26);
  EXPECT_EQ(SounderBottomRow(graph, 10, 5.0f), 26 + 58);
  EXPECT_EQ(SounderBottomRow(graph, 20, 5.0f), 26 + 29);
}

// With 9 frames, the drag from -4 to +4 runs the frames backwards: frame = 4 − drag. So -4 gives
// frame 8, 0 gives the middle frame 4, and +4 gives frame 0. A drag past the range, such as -9,
// stays on the last frame.
TEST(FightMeterRules, DragMinusFourShowsTheLastFrameAndPlusFourTheFirst) {
  EXPECT_EQ(FightDragFrame(-4, 9), 8);
  EXPECT_EQ(FightDragFrame(4, 9), 0);
  EXPECT_EQ(FightDragFrame(0, 9), 4);
  EXPECT_EQ(FightDragFrame(-9, 9), 8);
}

// With 20, 200 and 8, zero tension puts the marker at 20 + 200 − 8 = 212. Each higher tension must
// give a strictly smaller x, so the marker only ever moves left as the rod's tension rises.
TEST(FightMeterRules, MarkerMovesLeftAsTheTensionRises) {
  int32_t previous = FightMarkerX(20, 200, 8, 0.0f);
  EXPECT_EQ(previous, 212);
  for (float tension : {10.0f, 20.0f, 40.0f, 60.0f}) {
    const int32_t x = FightMarkerX(20, 200, 8, tension * FIGHT_TENSION_SCALE);
    EXPECT_LT(x, previous) << tension;
    previous = x;
  }
}

// Each world point goes to the map and back, with the map's picture offset by the frame at (100,
// 50). The tolerance is one and a half map pixels, measured in world units per pixel: 633.6 pixels
// across the world's x and 480 across its z.
TEST(LakeMapRules, WorldToMapAndBackRoundTripsWithinAPixel) {
  const float points[][2] = {{1000.0f, 2000.0f}, {8000.0f, 6000.0f}, {15000.0f, 11000.0f}, {400.0f, 12000.0f}};
  for (const auto& p : points) {
    int32_t mx = 0, my = 0;
    LakeMapFromWorld(p[0], p[1], &mx, &my);
    float x = 0.0f, z = 0.0f;
    // The map's picture at (100, 50) of its frame.
    ASSERT_TRUE(LakeMapToWorld(100, 50, 100 + mx, 50 + my, &x, &z)) << p[0];
    EXPECT_NEAR(x, p[0], LAKEMAP_WORLD_X / 633.6f * 1.5f) << p[0];
    EXPECT_NEAR(z, p[1], LAKEMAP_WORLD_Z / 480.0f * 1.5f) << p[1];
  }
}

// World x runs right to left across the map. Pixel 639 lies within 2 percent of world x 0, and
// pixel 20 lies within 2 percent of the far end. Points off the picture return false; the one at
// 660 also zeroes both outputs.
TEST(LakeMapRules, TheRightEdgeIsWorldXNearZeroAndOutsideGivesNothing) {
  float x = -1.0f, z = -1.0f;
  // The map's right edge: within 2 percent of the world's x from 0.
  ASSERT_TRUE(LakeMapToWorld(0, 0, 639, 240, &x, &z));
  EXPECT_LT(x, 0.02f * LAKEMAP_WORLD_X);
  ASSERT_TRUE(LakeMapToWorld(0, 0, 20, 240, &x, &z));
  EXPECT_GT(x, 0.98f * LAKEMAP_WORLD_X);
  EXPECT_FALSE(LakeMapToWorld(0, 0, 660, 240, &x, &z));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_FALSE(LakeMapToWorld(0, 0, 300, 490, &x, &z));
  EXPECT_FALSE(LakeMapToWorld(0, 0, -20, 240, &x, &z));
}

// Only the single pixel set to 1, at (5, 5), is water. A zero pixel, a coordinate past either edge
// or negative, and a null mask all read as land, so callers get false rather than a read outside
// the mask.
TEST(LakeMapRules, OutsideASmallMaskOrWithNoneIsLand) {
  std::vector<uint8_t> pixels(10 * 10, 0);
  pixels[5 * 10 + 5] = 1;
  const TBImageRecord mask{10, 10, 1, 10, pixels.data(), nullptr, 0};
  EXPECT_TRUE(LakeMapIsWater(&mask, 5, 5));
  EXPECT_FALSE(LakeMapIsWater(&mask, 4, 5));
  EXPECT_FALSE(LakeMapIsWater(&mask, 300, 200));
  EXPECT_FALSE(LakeMapIsWater(&mask, -1, 5));
  EXPECT_FALSE(LakeMapIsWater(&mask, 10, 9));
  EXPECT_FALSE(LakeMapIsWater(nullptr, 5, 5));
}

// ---- the snapshot file -----------------------------------------------------------------------------

class SnapshotFileTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder of its own. The file's path is built once, so every read, write
  // and save in the test names the same file.
  void SetUp() override {
    folder_ = MakeTempFolder("tidewake_snapshot");
    ASSERT_FALSE(folder_.empty());
    file_ = folder_ + "/" + SNAPSHOT_FILE;
  }
  // The file is removed before the folder, because rmdir removes only an empty folder.
  void TearDown() override {
    std::remove(file_.c_str());
    rmdir(folder_.c_str());
  }
  // Reads the whole file in binary mode, so line feeds and tabs compare byte for byte with the
  // expected text.
  std::string Read() {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  // Builds a record with a fixed date of 06/14, a time of 09:05, y of 1.5, z of 300.25 and a
  // heading of 45. Only the lake, the x and the description vary. The lake name is copied with
  // snprintf, so a name longer than the array is cut and still terminated.
  static SnapshotRecord Record(const char* lake, float x, const std::string& description) {
    SnapshotRecord r;
    r.month = 6;
    r.day = 14;
    r.hour = 9;
    r.minute = 5;
    std::snprintf(r.lake, sizeof r.lake, "%s", lake);
    r.position = Point3F{x, 1.5f, 300.25f};
    r.heading = 45.0f;
    r.description = description;
    return r;
  }
  std::string folder_, file_;
};

// Each saved line holds month/day, hour:minute, the lake, x, y, z and heading with six decimals,
// then the description, all separated by tabs and ended by a line feed. The header appears only at
// the top of the first save.
TEST_F(SnapshotFileTest, TheFirstSaveWritesTheHeaderAndLaterSavesAppend) {
  ASSERT_TRUE(SaveSnapshot(file_.c_str(), Record("Test", 100.0f, "")));
  const std::string once = Read();
  EXPECT_EQ(once.substr(0, once.find('\n') + 1), SNAPSHOT_HEADER);
  EXPECT_EQ(once, std::string(SNAPSHOT_HEADER) + "06/14\t09:05\tTest\t100.000000\t1.500000\t300.250000\t45.000000\t\n");
  ASSERT_TRUE(SaveSnapshot(file_.c_str(), Record("Test", 200.0f, "weed bed")));
  const std::string twice = Read();
  // The second save must leave the first save's bytes unchanged as the file's prefix, so saving
  // appends rather than rewriting.
  EXPECT_EQ(twice.substr(0, once.size()), once);
  EXPECT_EQ(twice.substr(once.size()), "06/14\t09:05\tTest\t200.000000\t1.500000\t300.250000\t45.000000\tweed bed\n");
}

// A tab or line feed inside the description would split the record into more fields or lines. Each
// becomes a blank, so the single saved record reads back as one match with "a b c".
TEST_F(SnapshotFileTest, TabsAndLineFeedsOfADescriptionAreWrittenAsBlanks) {
  ASSERT_TRUE(SaveSnapshot(file_.c_str(), Record("Test", 1.0f, "a\tb\nc")));
  int32_t index = 0;
  SnapshotRecord r;
  EXPECT_EQ(FindSnapshot(file_.c_str(), "Test", &index, &r), 1);
  EXPECT_EQ(r.description, "a b c");
}

// The lake matches "Test" whatever its case, so "test" and "TEST" both count, while "Other" does
// not. Three lines are rejected: the one with a non-number, the 600-character one, and the one
// with a 40-character lake. The line whose description holds control and high bytes still parses,
// so there are three matches.
TEST_F(SnapshotFileTest, BrowsingSkipsOtherLakesAndMalformedLinesAndStopsOnTheLast) {
  std::string text = SNAPSHOT_HEADER;
  text += FormatSnapshotLine(Record("test", 1.0f, "one"));
  text += FormatSnapshotLine(Record("Other", 2.0f, "other"));
  text += "06/14\t09:05\tTest\tnot a number\n";
  text += std::string(600, 'x') + "\n";
  text += "06/14\t09:05\t" + std::string(40, 'T') + "\t1\t2\t3\t4\tlong lake\n";
  text += std::string("06/14\t09:05\tTest\t3\t2\t1\t0\t\x01\x02\xff\n");
  text += FormatSnapshotLine(Record("TEST", 3.0f, "three"));
  Write(text);
  const struct {
    int32_t index;
    int32_t shown;
    float x;
  } cases[] = {{0, 0, 1.0f}, {1, 1, 3.0f}, {2, 2, 3.0f}, {7, 2, 3.0f}};
  for (const auto& c : cases) {
    int32_t index = c.index;
    SnapshotRecord r;
    // The return value is the number of matching records, 3, whichever index is asked for. The
    // index is written back clamped to that count.
    EXPECT_EQ(FindSnapshot(file_.c_str(), "Test", &index, &r), 3) << c.index;
    EXPECT_EQ(index, c.shown) << c.index;
    EXPECT_FLOAT_EQ(r.position.x, c.x) << c.index;
  }
}

// The lake field takes up to 39 characters; 40 makes the line fail. A line with fewer than four
// numbers or an empty line also fails. The description is optional and cut to
// SNAPSHOT_DESCRIPTION_CHARS when longer.
TEST(SnapshotLines, BoundedFieldsRefuseLongLakesAndKeepTheDescriptionBounded) {
  SnapshotRecord r;
  EXPECT_TRUE(ParseSnapshotLine("01/02\t03:04\tLake\t1\t2\t3\t4\tdesc\n", &r));
  EXPECT_STREQ(r.lake, "Lake");
  EXPECT_EQ(r.description, "desc");
  // The same record is reused from the line before, so an empty description here shows that
  // parsing clears the earlier "desc" rather than leaving it.
  EXPECT_TRUE(ParseSnapshotLine(("01/02\t03:04\t" + std::string(39, 'L') + "\t1\t2\t3\t4\n").c_str(), &r));
  EXPECT_EQ(r.description, "");
  EXPECT_FALSE(ParseSnapshotLine(("01/02\t03:04\t" + std::string(40, 'L') + "\t1\t2\t3\t4\n").c_str(), &r));
  EXPECT_FALSE(ParseSnapshotLine("01/02\t03:04\tLake\t1\t2\t3\n", &r));
  EXPECT_FALSE(ParseSnapshotLine("", &r));
  EXPECT_TRUE(ParseSnapshotLine(("01/02\t03:04\tLake\t1\t2\t3\t4\t" + std::string(600, 'd')).c_str(), &r));
  EXPECT_EQ(r.description.size(), SNAPSHOT_DESCRIPTION_CHARS);
}

// ---- the bars on their layouts --------------------------------------------------------------------

class SimControlsTest : public GameWidgetTest {
 protected:
  // Writes the widgets' art, the four bars' and overlays' volumes and the bars' frames into the
  // test folder. It then hooks a fresh Pole into ThePlayer, so the bars' rod controls have a rod
  // to change.
  void SetUp() override {
    GameWidgetTest::SetUp();
    WriteAllArt();
    std::string error;
    for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi"})
      ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
    ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
    pole_ = new Pole;
    ThePlayer.pole = pole_;
  }
  // The bars and the sounder are closed while the pole still exists. Only then is the pole
  // unhooked from ThePlayer and freed.
  void TearDown() override {
    CloseSimControls();
    CloseDepthSounder();
    ThePlayer.pole = nullptr;
    delete pole_;
    GameWidgetTest::TearDown();
  }
  // Returns the hotspot's flags, or all bits set when no hotspot has the id. A missing control
  // then fails any check that expects bits clear.
  static uint32_t Flags(uint32_t id) {
    const TBHotspot* h = TBFindHotspot(id, 0);
    return h != nullptr ? h->flags : 0xFFFFFFFFu;
  }
  // Returns the button's current frame relative to its first frame, or 999 when no button has the
  // id.
  static uint32_t Offset(uint32_t id) {
    const TBIButton* b = TBFindButton(id);
    return b != nullptr ? b->currentFrame - b->firstFrame : 999u;
  }
  static std::string Text(uint32_t id) {
    const TBIEditButton* f = TBFindEditButton(id);
    return f != nullptr ? f->GetText() : "<none>";
  }
  // Whether the buffer's pixel holds the colour in the buffer's own format.
  static bool PixelIs(const TBBuffer& b, int32_t x, int32_t y, const TBColor& c) {
    // Reads 4 bytes at the row's pitch and 4 bytes per pixel, so this check assumes a 32-bit
    // buffer. The bytes are compared with the colour converted into the buffer's own format, not
    // with raw RGBA.
    uint32_t raw = 0;
    std::memcpy(&raw, b.image.pixels + y * b.image.pitch + x * 4, 4);
    return raw == TBColorToPixel(c, b.image.format);
  }
  // Puts the key code and character in the frame's current events and runs HandleSimKeys once. It
  // then clears both, so a later call or frame does not see the same key again.
  static void Key(int32_t code, int32_t character = 0) {
    TBEvents.current.keyCode = code;
    TBEvents.current.character = character;
    HandleSimKeys();
    TBEvents.current.keyCode = 0;
    TBEvents.current.character = 0;
  }
  Pole* pole_ = nullptr;
};

// The modes are entered in the order fight, driving, fight, fishing, so every mode is entered from
// another one. The fight meter must exist only in fight mode.
TEST_F(SimControlsTest, EveryModeSetsOrClearsTheHiddenAndDisabledFlagsOfItsIds) {
  ShowSimControls();
  ASSERT_TRUE(IsSimControlsOpen());
  const struct {
    void (*set)();
    int32_t mode;
    bool meter;
  } modes[] = {{SetSimControlsFightMode, SIMCONTROLS_FIGHT, true},
               {SetSimControlsDrivingMode, SIMCONTROLS_DRIVING, false},
               {SetSimControlsFightMode, SIMCONTROLS_FIGHT, true},
               {SetSimControlsFishingMode, SIMCONTROLS_FISHING, false}};
  int listed = 0;
  for (const auto& m : modes) {
    m.set();
    EXPECT_EQ(GetSimControlsMode(), m.mode);
    EXPECT_EQ(TheFightMeter != nullptr, m.meter) << m.mode;
    for (uint32_t id = SIMCONTROLS_FIRST_ID; id <= SIMCONTROLS_LAST_ID; ++id) {
      const TBHotspot* h = TBFindHotspot(id, 0);
      if (h == nullptr) continue;
      ++listed;
      // Bits 4 and 8 (12 together) are set together for an id the mode hides and clear together
      // for one it shows. A control is never left with just one of the two.
      EXPECT_EQ((h->flags & 12) == 12, SimControlsHides(m.mode, id)) << "mode " << m.mode << " id " << id;
      EXPECT_EQ((h->flags & 12) == 0, !SimControlsHides(m.mode, id)) << "mode " << m.mode << " id " << id;
    }
  }
  // The count covers all four passes, so more than 120 means more than 30 controls, on average,
  // were found and checked in each mode.
  EXPECT_GT(listed, 4 * 30);
}

// Keys '1' to '9' set the reel speed to the retrieve step's value and show the step. The level's
// text is the line type plus one, and its frame offset is the line type. From 3, '+' reaches 4 and
// '=' leaves it at 4. From 1, '-' and '_' together end at 0.
TEST_F(SimControlsTest, KeysSetTheRetrieveValueAndTheLevelWithinTheirRanges) {
  ShowSimControls();
  Key('1');
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 0.25f);
  EXPECT_EQ(Text(SIM_RETRIEVE_TEXT), "1");
  Key('9');
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 1.25f);
  EXPECT_EQ(Text(SIM_RETRIEVE_TEXT), "9");
  pole_->lineType = 3;
  Key(0, '+');
  EXPECT_EQ(pole_->lineType, 4);
  Key(0, '=');
  EXPECT_EQ(pole_->lineType, 4);
  EXPECT_EQ(Offset(SIM_LEVEL_FRAME), 4u);
  EXPECT_EQ(Text(SIM_LEVEL_TEXT), "5");
  pole_->lineType = 1;
  Key(0, '-');
  Key(0, '_');
  EXPECT_EQ(pole_->lineType, 0);
  EXPECT_EQ(Offset(SIM_LEVEL_FRAME), 0u);
  EXPECT_EQ(Text(SIM_LEVEL_TEXT), "1");
}

// 'F' flips the sounder's visibility and 'V' flips the lure view between zero and non-zero. Each
// key is pressed twice to show it toggles back. ThePlayer is global, so the lure view is restored
// exactly afterwards.
TEST_F(SimControlsTest, SounderKeyTogglesAndLureViewKeyFlipsTheOption) {
  ShowSimControls();
  ASSERT_TRUE(IsDepthSounderOpen());
  const bool was = TheDepthSounder->visible;
  Key('F');
  EXPECT_NE(TheDepthSounder->visible, was);
  Key('F');
  EXPECT_EQ(TheDepthSounder->visible, was);
  const int32_t view = ThePlayer.lureView;
  Key('V');
  EXPECT_NE(ThePlayer.lureView != 0, view != 0);
  Key('V');
  EXPECT_EQ(ThePlayer.lureView != 0, view != 0);
  ThePlayer.lureView = view;
}

// At 1.25, step 9, a plain click cannot step higher. A click carrying SIM_DECREASE steps down to
// 1.125, step 8, and its text follows. The level likewise stays at 0 on a decrease and rises by
// one on a plain click.
TEST_F(SimControlsTest, ButtonsStepTheRodWithinTheirRanges) {
  ShowSimControls();
  pole_->reelSpeed = 1.25f;
  TheSimControls.lower->OnButton(SIM_RETRIEVE, TBEV_CLICKED);
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 1.25f);
  TheSimControls.lower->OnButton(SIM_RETRIEVE, SIM_DECREASE | TBEV_CLICKED);
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 1.125f);
  EXPECT_EQ(Text(SIM_RETRIEVE_TEXT), "8");
  pole_->lineType = 0;
  TheSimControls.lower->OnButton(SIM_LEVEL, SIM_DECREASE | TBEV_CLICKED);
  EXPECT_EQ(pole_->lineType, 0);
  TheSimControls.lower->OnButton(SIM_LEVEL, TBEV_CLICKED);
  EXPECT_EQ(pole_->lineType, 1);
  // The upper bar hands its presses on.
  ASSERT_NE(TheSimControls.upper, nullptr);
  TheSimControls.upper->OnButton(SIM_LEVEL_UP, TBEV_CLICKED);
  EXPECT_EQ(pole_->lineType, 2);
}

TEST_F(SimControlsTest, TheAlarmBeepsOnceWhileAFishStaysAndAgainOnlyAfterASecondAway) {
  // A timer restarted at the clock's 0 counts as not started: the clock is read and moves first.
  TBTimer().Elapsed(0);
  PlatformAdvanceTestClock(SIM_ALARM_SCAN_MS);
  // The alarm's flag and beep timer belong to the module, so they are reset here after the clock
  // has moved past zero. That keeps state left by another test from deciding the first beep.
  TheSimControls.alarmSounded = false;
  TheSimControls.alarmBeep.Elapsed(1);
  // Scans 250 ms apart: a fish for a second, away for 750 ms, back, away for 1250 ms, back.
  const struct {
    bool fish;
    int scans;
  } runs[] = {{true, 4}, {false, 3}, {true, 2}, {false, 5}, {true, 3}};
  std::vector<int> beepsPerRun;
  for (const auto& r : runs) {
    int beeps = 0;
    for (int i = 0; i < r.scans; ++i) {
      PlatformAdvanceTestClock(SIM_ALARM_SCAN_MS);
      beeps += FishAlarmStep(r.fish) ? 1 : 0;
    }
    beepsPerRun.push_back(beeps);
  }
  // Only the first sighting and the sighting after 1250 ms away beep. Those 750 ms away are not
  // enough to clear the alarm, so the third run stays silent.
  EXPECT_EQ(beepsPerRun, (std::vector<int>{1, 0, 0, 0, 1}));
}

// The alarm's hook over a fish list, the sounder closed, its beeps through the recording device:
// the away time counts from the last scan that saw the fish.
class SimAlarmTest : public SimControlsTest {
 protected:
  // Sets up a boat and a population of one active fish. It clears the alarm's module flags, shows
  // the bars, then closes the sounder, and drains the recorded sounds so each test counts only its
  // own beeps.
  void SetUp() override {
    SimControlsTest::SetUp();
    boat_ = std::make_unique<Boat>(nullptr);
    ThePlayer.boat = boat_.get();
    population_ = std::make_unique<FishPopulation>();
    fish_ = new Fish();
    fish_->active = true;
    population_->fish.Append(fish_);
    ThePopulation = population_.get();
    // The alarm's flags are the module's: another test may have left them set.
    TheSimControls.alarmSounded = false;
    TheSimControls.fishDetected = false;
    ShowSimControls();
    CloseDepthSounder();
    TakePlayedSounds();
  }
  // The bars are closed before the population and the boat they read are unhooked and freed.
  void TearDown() override {
    CloseSimControls();
    ThePopulation = nullptr;
    population_.reset();
    ThePlayer.boat = nullptr;
    boat_.reset();
    SimControlsTest::TearDown();
  }
  // The fish 20 feet ahead of the boat, or far away.
  void Near(bool near) { fish_->position = near ? Point3F{0.5f, -2.0f, 6.0f} : Point3F{40.0f, -2.0f, 40.0f}; }
  // Scans after each 260 ms; the beeps they played.
  int Scans(int count) {
    // Each pass moves the clock 260 ms and runs the hotspots' hooks once. The clock moves past the
    // 250 ms scan spacing each time, so three passes are the 780 ms and five the 1300 ms named in
    // the tests' messages.
    for (int i = 0; i < count; ++i) {
      PlatformAdvanceTestClock(260);
      TBProcessHotspots(0);
    }
    int beeps = 0;
    for (int id : TakePlayedSounds()) beeps += id == SIM_SOUND_ALARM;
    return beeps;
  }
  std::unique_ptr<Boat> boat_;
  std::unique_ptr<FishPopulation> population_;
  Fish* fish_ = nullptr;  // the population's
};

// The lamp's frame offset is 1 while the fish is seen and 0 once it is gone. The beep, unlike the
// lamp, waits for more than a second without a sighting.
TEST_F(SimAlarmTest, TheHookBeepsOnceWhileAFishStaysAndAgainOnlyAfterOverASecondAway) {
  Near(true);
  EXPECT_EQ(Scans(4), 1);
  EXPECT_EQ(Offset(SIM_FISH_ALARM), 1u) << "the lamp is lit while the fish is seen";
  Near(false);
  EXPECT_EQ(Scans(3), 0) << "780 ms away";
  EXPECT_EQ(Offset(SIM_FISH_ALARM), 0u);
  Near(true);
  EXPECT_EQ(Scans(2), 0) << "back within a second of the last sighting";
  Near(false);
  EXPECT_EQ(Scans(5), 0) << "1300 ms away";
  Near(true);
  EXPECT_EQ(Scans(2), 1) << "back after over a second away";
}

// Five scans away, 1300 ms, clear the alarm before the switch to fishing. The beep at the end
// therefore depends only on when the next scan comes. That is 100 ms after the switch gives none,
// and 260 ms more gives one.
TEST_F(SimAlarmTest, AModeSwitchRestartsTheScanAndTheAwayTime) {
  Near(true);
  EXPECT_EQ(Scans(1), 1);
  Near(false);
  EXPECT_EQ(Scans(3), 0);
  // 780 ms away, then driving: the away time starts again, so 780 ms more do not clear it.
  SetSimControlsDrivingMode();
  EXPECT_EQ(Scans(3), 0);
  Near(true);
  EXPECT_EQ(Scans(1), 0) << "the away time counts from the switch";
  // The scan timer restarts too: 200 ms after a scan, a switch puts the next scan 250 ms later.
  Near(false);
  EXPECT_EQ(Scans(5), 0);
  PlatformAdvanceTestClock(200);
  TBProcessHotspots(0);
  SetSimControlsFishingMode();
  Near(true);
  PlatformAdvanceTestClock(100);
  TBProcessHotspots(0);
  EXPECT_EQ(Offset(SIM_FISH_ALARM), 0u) << "no scan 100 ms after the switch";
  EXPECT_EQ(Scans(1), 1);
}

// Closing the bars must also close the fight meter and reset the mode to fishing. With no bars
// open, SetSimControlsFightMode must create no meter. The final key is pressed only to show that
// HandleSimKeys runs with no bars open.
TEST_F(SimControlsTest, ClosingTheBarsClosesTheFightMeterAndNoBarMeansFishingMode) {
  ShowSimControls();
  SetSimControlsFightMode();
  ASSERT_NE(TheFightMeter, nullptr);
  CloseSimControls();
  EXPECT_EQ(TheFightMeter, nullptr);
  EXPECT_FALSE(IsSimControlsOpen());
  EXPECT_EQ(GetSimControlsMode(), SIMCONTROLS_FISHING);
  // Nothing happens without the bars.
  SetSimControlsFightMode();
  EXPECT_EQ(TheFightMeter, nullptr);
  Key('1');
}

// Each run of the hooks copies the rod's tension, times FIGHT_TENSION_SCALE, into the meter. A
// slack line of 0 must bring the meter back to zero as well.
TEST_F(SimControlsTest, TheFightMeterFollowsTheRodsTensionEveryFrame) {
  ShowSimControls();
  SetSimControlsFightMode();
  ASSERT_NE(TheFightMeter, nullptr);
  // The line's test, twice it, and slack: the tension fraction the meter draws follows the rod.
  for (const float tension : {14.0f, 28.0f, 0.0f}) {
    SCOPED_TRACE(tension);
    pole_->tension = tension;
    TBProcessHotspots(0);
    EXPECT_FLOAT_EQ(TheFightMeter->tension, tension * FIGHT_TENSION_SCALE);
  }
}

// The compass strip may be missing or have no frames. The forced redraw and the processing pass
// must still run through the upper bar's hooks and drawing with no strip.
TEST_F(SimControlsTest, AMissingCompassStripLeavesTheUpperBarWorking) {
  ShowSimControls();
  ASSERT_NE(TheSimControls.upper, nullptr);
  const TBBitmapTable* strip = TheSimControls.upper->compassStrip;
  EXPECT_TRUE(strip == nullptr || const_cast<TBBitmapTable*>(strip)->GetFrameCount() == 0);
  TBSetHotspotRedraw(1, SIM_COMPASS, 0);
  TBDrawHotspots(0, 0);
  TBProcessHotspots(0);
}


// The first click switches to the big motor, zeroes the throttle and enters driving. It shows lamp
// offset 0 and plays only the motor-on sound. The second click reverses each of these: trolling
// motor, fishing mode, offset 1 and the motor-off sound.
TEST_F(SimControlsTest, TheMotorSwitchPlaysItsSoundsAndSwitchesDrivingAndFishing) {
  auto boat = std::make_unique<Boat>(nullptr);
  ThePlayer.boat = boat.get();
  ShowSimControls();
  TakePlayedSounds();
  boat->throttle = 0.5f;
  TheSimControls.lower->OnButton(SIM_MOTOR, TBEV_CLICKED);
  EXPECT_EQ(boat->bigMotor, BOAT_BIG_MOTOR);
  EXPECT_EQ(boat->throttle, 0.0f);
  EXPECT_EQ(GetSimControlsMode(), SIMCONTROLS_DRIVING);
  EXPECT_EQ(Offset(SIM_MOTOR_LAMP), 0u);
  EXPECT_EQ(TakePlayedSounds(), std::vector<int>{SIM_SOUND_MOTOR_ON});
  TheSimControls.lower->OnButton(SIM_MOTOR, TBEV_CLICKED);
  EXPECT_EQ(boat->bigMotor, BOAT_TROLLING_MOTOR);
  EXPECT_EQ(GetSimControlsMode(), SIMCONTROLS_FISHING);
  EXPECT_EQ(Offset(SIM_MOTOR_LAMP), 1u);
  EXPECT_EQ(TakePlayedSounds(), std::vector<int>{SIM_SOUND_MOTOR_OFF});
  // 'X' and 140 stop the throttle.
  for (int32_t code : {int32_t{'X'}, int32_t{140}}) {
    boat->throttle = 0.75f;
    Key(code);
    EXPECT_EQ(boat->throttle, 0.0f) << code;
  }
  CloseSimControls();
  ThePlayer.boat = nullptr;
}

// Without a tournament the clock shows the lake's time of day. With one it shows the time left: 31
// minutes used gives "0:00 Left" and 10 minutes gives "20:00 Left", so this tournament allows 30
// minutes.
TEST_F(SimControlsTest, TheClockShowsTheLakesTimeAndATournamentsTimeLeftBlinkingLate) {
  auto lake = std::make_unique<Lake>();
  TheLake = lake.get();
  ShowSimControls();
  lake->timeOfDay = 1305;
  TBProcessHotspots(0);
  EXPECT_EQ(Text(SIM_CLOCK_TEXT), "1:05 PM");
  lake->timeOfDay = 5;
  TBProcessHotspots(0);
  EXPECT_EQ(Text(SIM_CLOCK_TEXT), "0:05 AM");

  Tournament tournament;
  TheScreens.tournament = &tournament;
  lake->gameMilliseconds = 31 * 60'000;
  lake->hour = lake->startHour + 2;
  TBProcessHotspots(0);
  EXPECT_EQ(Text(SIM_CLOCK_TEXT), "0:00 Left");
  const TBIButton* clock = TBFindButton(SIM_CLOCK);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->firstFrame, SIM_CLOCK_FRAME) << "no blinking before 7 hours";
  lake->gameMilliseconds = 10 * 60'000;
  lake->hour = lake->startHour + SIM_CLOCK_BLINK_HOURS;
  std::vector<uint32_t> frames;
  // Fourteen steps of 100 ms cover 1.4 seconds. With looks alternating every 500 ms, the frame
  // changes twice and three distinct frames are recorded.
  for (int i = 0; i < 14; ++i) {
    PlatformAdvanceTestClock(100);
    TBProcessHotspots(0);
    if (frames.empty() || frames.back() != clock->firstFrame) frames.push_back(clock->firstFrame);
  }
  EXPECT_EQ(Text(SIM_CLOCK_TEXT), "20:00 Left");
  // The change that starts the blinking shows the second look at once.
  EXPECT_EQ(frames, (std::vector<uint32_t>{SIM_CLOCK_BLINK_FRAME, SIM_CLOCK_FRAME, SIM_CLOCK_BLINK_FRAME}))
      << "the looks alternate every 500 ms";
  // Setting the hour back to the start stops the blinking, and the clock's first frame returns to
  // SIM_CLOCK_FRAME.
  lake->hour = lake->startHour;
  TBProcessHotspots(0);
  EXPECT_EQ(clock->firstFrame, SIM_CLOCK_FRAME);
  TheScreens.tournament = nullptr;
  CloseSimControls();
  TheLake = nullptr;
}

// A bar's changing text leaves nothing of the text before it: after the second text the field's
// pixels are those of the second text drawn alone on the cleared bar.
TEST_F(SimControlsTest, ANewTextInABarLeavesNoInkOfTheOldOne) {
  auto lake = std::make_unique<Lake>();
  TheLake = lake.get();
  const struct {
    uint32_t id;
    bool upper;
    int32_t first, second;
  } cases[] = {
      {SIM_CLOCK_TEXT, true, 1159, 1305},   // "11:59 AM", then "1:05 PM"
      {SIM_CLOCK_TEXT, true, 600, 601},     // "6:00 AM", then "6:01 AM"
      {SIM_TEMPERATURE, false, 88, 1},
  };
  // The bars are reopened for each case, so every case starts on freshly drawn bars.
  for (const auto& c : cases) {
    ShowSimControls();
    ASSERT_NE(TheSimControls.upper, nullptr);
    TBBuffer* bar = c.upper ? TheSimControls.upper->buffer : TheSimControls.lower->buffer;
    const TBHotspot* field = TBFindHotspot(c.id, 0);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(field, nullptr);
    // Sets the time of day for the clock's cases or the water temperature for the lower bar's
    // case. It then runs the hooks and the drawing twice before the pixels are read.
    auto show = [&](int32_t value) {
      if (c.upper) lake->timeOfDay = value; else lake->waterTemperature = value;
      for (int pass = 0; pass < 2; ++pass) {
        TBProcessHotspots(0);
        TBDrawHotspots(0, 0);
      }
    };
    auto box = [&] { return HotspotBoxPixels(*bar, *field); };
    show(c.first);
    const std::vector<uint32_t> first = box();
    show(c.second);
    const std::vector<uint32_t> shown = box();
    // The reference is the second text drawn alone: the bar is cleared to 0 and only this field is
    // marked for redraw and drawn.
    bar->Clear(0);
    TBSetHotspotRedraw(1, c.id, 0);
    TBDrawHotspots(0, 0);
    const std::vector<uint32_t> alone = box();
    // The first text must differ from the reference, otherwise matching pixels would prove nothing
    // about stale ink.
    EXPECT_NE(first, alone) << c.id << ": the two texts differ";
    // Ink on the field's backing (its corner).
    const uint32_t backing = alone.front();
    const auto inked = std::count_if(alone.begin(), alone.end(), [backing](uint32_t p) { return p != backing; });
    // Between 20 pixels and half the box must differ from the corner's backing. This shows the
    // field carries real text without being filled.
    EXPECT_GT(inked, 20) << c.id;
    EXPECT_LT(static_cast<size_t>(inked), alone.size() / 2) << c.id;
    size_t stale = 0;
    // Counts every pixel of the shown box that differs from the reference. Any count above zero
    // means ink of the earlier text survived the change.
    for (size_t i = 0; i < shown.size(); ++i) stale += shown[i] != alone[i];
    EXPECT_EQ(stale, 0u) << c.id << " " << c.second << ": pixels of the old text left";
    CloseSimControls();
  }
  TheLake = nullptr;
}

// The bars lie see-through over the scene, which the device lays under them by each pixel's alpha.
// A bar's number over a bright scene (the boat's deck behind the livewell's pounds) must look as the
// same field, its backing and its text, drawn straight onto that scene: the scene does not show
// through the glyphs' edges.
TEST_F(SimControlsTest, ABarsTextOverABrightSceneLooksAsTheSameTextDrawnOntoIt) {
  // A bright deck colour sits behind the lower bar. Each case is a livewell weight and the
  // expected text in one field: 3.5 pounds shows "3" pounds and "08" ounces, the ounces always two
  // digits.
  const uint8_t deck[3] = {214, 208, 196};
  const struct {
    float pounds;  // the livewell's weight
    uint32_t id;
    const char* text;
  } cases[] = {
      {0.0f, SIM_POUNDS, "0"},  {0.0f, SIM_OUNCES, "00"}, {3.5f, SIM_POUNDS, "3"},
      {3.5f, SIM_OUNCES, "08"},
  };
  for (const auto& c : cases) {
    ClearLivewell();
    if (c.pounds > 0.0f) {
      CatchRecord record{};
      record.Assign(Point3F{1.0f, 2.0f, 3.0f}, c.pounds, 1);
      auto* fish = new LivewellFish(record);
      // When AddToLivewell returns true the test frees the fish itself. Otherwise the livewell
      // keeps the pointer.
      if (AddToLivewell(fish)) delete fish;
    }
    ShowSimControls();
    ASSERT_NE(TheSimControls.lower, nullptr);
    TBBuffer* bar = TheSimControls.lower->buffer;
    TBHotspot* field = TBFindHotspot(c.id, 0);
    ASSERT_NE(field, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
    }
    ASSERT_EQ(Text(c.id), c.text);
    // What the player sees: the bar's pixels over the deck, as the device blends them.
    std::vector<uint8_t> seen;
    for (const uint32_t p : HotspotBoxPixels(*bar, *field)) {
      // Each channel is blended as the channel times alpha plus the deck's channel times one minus
      // alpha, alpha being the top byte. The three lower bytes are read from the lowest up and
      // paired with the deck's three values in the same order.
      const float a = static_cast<float>(p >> 24) / 255.0f;
      for (int i = 0; i < 3; ++i)
        seen.push_back(static_cast<uint8_t>(std::lround(static_cast<float>(p >> (8 * i) & 0xFF) * a + deck[i] * (1.0f - a))));
    }
    // The same text drawn by the widget itself straight onto the deck.
    TBFillWithColour(*bar, TBColor{deck[0], deck[1], deck[2], 255}, TBRect{field->x, field->y, field->width, field->height});
    field->Draw();
    std::vector<uint8_t> onDeck;
    for (const uint32_t p : HotspotBoxPixels(*bar, *field))
      for (int i = 0; i < 3; ++i) onDeck.push_back(static_cast<uint8_t>(p >> (8 * i) & 0xFF));
    int worst = 0, lit = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
      worst = std::max(worst, std::abs(seen[i] - onDeck[i]));
      // A value counts as lit when it is more than 10 above the deck's matching channel. The worst
      // difference between the blended and the direct pixels may be at most 2 in any channel.
      lit += onDeck[i] > deck[i % 3] + 10;
    }
    EXPECT_GT(lit, 20) << c.text << ": the text shows on the deck";
    EXPECT_LE(worst, 2) << "\"" << c.text << "\" in " << c.id << " over the deck differs from the text drawn onto it";
    if (c.id == SIM_POUNDS && c.pounds == 0.0f) {
      // Four times as large, for the eye.
      std::vector<uint8_t> rgba;
      for (int32_t y = 0; y < field->height * 4; ++y)
        for (int32_t x = 0; x < field->width * 4; ++x) {
          // Each output pixel takes the seen pixel at a quarter of its coordinates, scaling the
          // field four times with no smoothing.
          const size_t at = (static_cast<size_t>(y / 4) * field->width + x / 4) * 3;
          rgba.insert(rgba.end(), {seen[at], seen[at + 1], seen[at + 2], 255});
        }
      const Picture shot = PictureFromRGBA(rgba.data(), field->width * 4, field->height * 4);
      WritePng(PictureOutputPath("simlower_pounds_on_deck.png"), shot);
      EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/simlower_pounds_on_deck.png", PictureTolerance{2, 0.0, false}));
    }
    CloseSimControls();
  }
  ClearLivewell();
}

// The bars' numbers stand on a dark backing of their own, so they read over a white hull as over
// dark water: seen over white, most of each field is dark, and its text is light on it.
TEST_F(SimControlsTest, TheBarsNumbersStandOnADarkBackingThatReadsOverAWhiteHull) {
  // Sets a lake at 6:14 with water at 64, an empty boat and a livewell fish of 3.5 pounds. That
  // gives every listed field a value to show.
  auto lake = std::make_unique<Lake>();
  lake->timeOfDay = 614;
  lake->waterTemperature = 64;
  TheLake = lake.get();
  Boat boat(nullptr);
  ThePlayer.boat = &boat;
  CatchRecord record{};
  record.Assign(Point3F{1.0f, 2.0f, 3.0f}, 3.5f, 1);
  auto* fish = new LivewellFish(record);
  if (AddToLivewell(fish)) delete fish;
  ShowSimControls();
  ASSERT_NE(TheSimControls.lower, nullptr);
  ASSERT_NE(TheSimControls.upper, nullptr);
  const struct {
    uint32_t id;
    bool fight;  // the rod's numbers show in a fight
  } cases[] = {{SIM_DEPTH, false},   {SIM_TEMPERATURE, false}, {SIM_POUNDS, false},     {SIM_OUNCES, false},
               {SIM_CLOCK_TEXT, false}, {SIM_RETRIEVE_TEXT, true}, {SIM_LEVEL_TEXT, true}};
  for (const auto& c : cases) {
    // The retrieve and level texts show only in a fight, so those cases switch to fight mode and
    // the others to fishing.
    if (c.fight) SetSimControlsFightMode(); else SetSimControlsFishingMode();
    for (int pass = 0; pass < 2; ++pass) {
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
    }
    const TBHotspot* field = TBFindHotspot(c.id, 0);
    ASSERT_NE(field, nullptr) << c.id;
    ASSERT_NE(field->buffer, nullptr) << c.id;
    ASSERT_EQ(field->flags & TBHS_HIDDEN, 0u) << c.id;
    // Each pixel as the device lays the bar over a white hull.
    int32_t dark = 0, light = 0, all = 0;
    // Each pixel is blended over white, 255 in each channel. A pixel whose three channels sum
    // below 240 counts as dark, and one above 600 as light.
    for (const uint32_t p : HotspotBoxPixels(*field->buffer, *field)) {
      const float a = static_cast<float>(p >> 24) / 255.0f;
      int32_t sum = 0;
      for (int i = 0; i < 3; ++i)
        sum += static_cast<int32_t>(std::lround(static_cast<float>(p >> (8 * i) & 0xFF) * a + 255.0f * (1.0f - a)));
      dark += sum < 3 * 80;
      light += sum > 3 * 200;
      ++all;
    }
    // Over 60 percent of the box must read dark as the backing. The light pixels must number more
    // than 8 but stay under 40 percent, so the text is present and sits on the backing.
    EXPECT_GT(dark, all * 6 / 10) << c.id << ": the backing over the hull";
    EXPECT_GT(light, 8) << c.id << ": the text \"" << Text(c.id) << "\" on it";
    EXPECT_LT(light, all * 4 / 10) << c.id << ": the text \"" << Text(c.id) << "\" on it";
  }
  CloseSimControls();
  ClearLivewell();
  ThePlayer.boat = nullptr;
  TheLake = nullptr;
}

TEST_F(SimControlsTest, TheSounderScaleLabelsDrawWithTheDataSetsFontAndTheLampWithItsDot) {
  std::string error;
  // Writes the scale's font and the lamp's dot, which the SetUp does not write, before the sounder
  // opens.
  for (const char* member : {SOUNDER_FONT, "DSRedDot.tbb"})
    ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
  ShowDepthSounder();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->scaleFont, nullptr) << "the volume's font";
  ASSERT_NE(s->buffer, nullptr);
  TBProcessHotspots(0);
  TBSetHotspotRedraw(1, SOUNDER_SCALE, 0);
  TBSetHotspotRedraw(1, SOUNDER_LAMP, 0);
  TBDrawHotspots(0, 0);
  // Label ink near the graph's right edge, in the rows of the first and the last label.
  const TBImageRecord& im = s->buffer->image;
  // Counts pixels strong in red and green within the 30 columns at the graph's right edge, over
  // the given rows clamped into the image. Those pixels are the labels' ink.
  auto inked = [&](int32_t top, int32_t rows) {
    int n = 0;
    for (int32_t y = std::max(top, 0); y < std::min(top + rows, im.height); ++y)
      for (int32_t x = s->graph.x + s->graph.w - 30; x < s->graph.x + s->graph.w; ++x) {
        const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
        n += p[0] > 150 && p[1] > 120;
      }
    return n;
  };
  EXPECT_GT(inked(s->graph.y - 3, 14), 4) << "the top label";
  EXPECT_GT(inked(s->graph.y + s->graph.h - 20, 20), 4) << "the bottom label";
  // The lamp dark (no fish): the dot's dark centre, not the layout's box.
  const TBHotspot* lamp = TBFindHotspot(SOUNDER_LAMP, 0);
  ASSERT_NE(lamp, nullptr);
  // The lamp is read at its centre pixel. A red between 61 and 139 and a green under 60 show the
  // dot's dark red rather than the layout's box.
  const uint8_t* centre = im.pixels + static_cast<size_t>(lamp->y + lamp->height / 2) * im.pitch +
                          static_cast<size_t>(lamp->x + lamp->width / 2) * 4;
  EXPECT_GT(centre[0], 60);
  EXPECT_LT(centre[0], 140);
  EXPECT_LT(centre[1], 60);
  WritePng(PictureOutputPath("depthsounder.png"), PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 4));
  CloseDepthSounder();
}

// The scale's labels that lie over the bottom read there as over the water: each is rimmed in black,
// where the bottom alone is brown.
TEST_F(SimControlsTest, TheSounderScaleLabelsOverTheBottomAreRimmedInBlack) {
  std::string error;
  ASSERT_TRUE(WriteControlsMember(SOUNDER_FONT, Posix(SOUNDER_FONT), error)) << error;
  ShowDepthSounder();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->scaleFont, nullptr);
  ASSERT_NE(s->buffer, nullptr);
  // A bottom at 3 feet of the 10-foot range under every column: the labels from "4" down lie on it.
  for (int32_t i = 0; i < s->graph.w; ++i) s->DrawColumn(3.0f);
  ASSERT_EQ(s->range, 10);
  const int32_t bottom = SounderBottomRow(s->graph, 10, 3.0f);
  const TBImageRecord& im = s->buffer->image;
  int32_t ink = 0, rim = 0;
  // Scans from four rows under the bottom to the inner edge, over the right 30 columns. Bright
  // pixels count as the labels' strokes and near-black ones as their rims; rims must exceed half
  // the strokes.
  for (int32_t y = bottom + 4; y < s->graph.y + s->graph.h - SOUNDER_MARGIN; ++y)
    for (int32_t x = s->graph.x + s->graph.w - 30; x < s->graph.x + s->graph.w - SOUNDER_MARGIN; ++x) {
      const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
      ink += p[0] > 200 && p[1] > 180;
      rim += p[0] < 40 && p[1] < 40 && p[2] < 40;
    }
  EXPECT_GT(ink, 20) << "the labels' strokes over the bottom";
  EXPECT_GT(rim, ink / 2) << "their rims";
  WritePng(PictureOutputPath("depthsounder_bottom.png"), PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 4));
  CloseDepthSounder();
}

TEST_F(SimControlsTest, TheRightButtonStepsDownAndTheWheelStepsEachControlOnItsModifier) {
  ShowSimControls();
  TBHotspot* retrieve = TBFindHotspot(SIM_RETRIEVE, 0);
  TBHotspot* level = TBFindHotspot(SIM_LEVEL, 0);
  ASSERT_NE(retrieve, nullptr);
  ASSERT_NE(level, nullptr);
  TBEventBlock& in = TBEvents.current;
  const TBEventBlock saved = in;
  // Places the pointer two pixels inside the hotspot's top-left corner on the hotspot's buffer, so
  // the hook sees the pointer over it.
  auto over = [&](TBHotspot* h) {
    in.pointerBuffer = h->buffer;
    in.pointerX = h->x + 2;
    in.pointerY = h->y + 2;
  };
  over(retrieve);
  in.buttons[TBBUTTON_RIGHT] = TBBUTTON_DOWN;
  // With the right button down, the hook's result differs from the left button's 0x300 by a high
  // bit. Sent as an event, that result steps the retrieve down one step, from 0.75 to 0.625.
  EXPECT_EQ(retrieve->eventHook(retrieve, TBEV_INSIDE), 0x10000300u);
  EXPECT_EQ(Offset(SIM_RETRIEVE), 2u);
  pole_->reelSpeed = 0.75f;
  TBSendHotspotEvent(SIM_RETRIEVE, TBEV_INSIDE);
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 0.625f);
  in.buttons[TBBUTTON_RIGHT] = 0;
  in.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN;
  EXPECT_EQ(retrieve->eventHook(retrieve, TBEV_INSIDE), 0x300u);
  in.buttons[TBBUTTON_LEFT] = 0;
  const struct {
    TBHotspot* h;
    uint32_t modifiers;
    int32_t wheel;
    uint32_t result;
  } wheels[] = {{retrieve, TBMOD_SHIFT, 1, 0x300u},        {retrieve, TBMOD_SHIFT, -1, 0x10000300u},
                {retrieve, 0, 1, TBEV_INSIDE},             {level, 0, 1, 0x300u},
                {level, 0, -1, 0x10000300u},               {level, TBMOD_SHIFT, -1, TBEV_INSIDE}};
  // The wheel over retrieve acts only with shift held, and over level only without it. A wheel up
  // returns the left button's result and a wheel down the right button's. With the other modifier
  // state the hook returns TBEV_INSIDE unchanged.
  for (const auto& w : wheels) {
    over(w.h);
    in.modifiers = w.modifiers;
    in.wheel = w.wheel;
    EXPECT_EQ(w.h->eventHook(w.h, TBEV_INSIDE), w.result) << w.h->id << " " << w.modifiers << " " << w.wheel;
  }
  in = saved;
}

// A press on a control of the bars or of the shown sounder, of either button, is the control's: it
// leaves the frame's input, so the angler, who reads the press after the bars, neither casts on it
// (left) nor ends a cast (right). A press the pointer makes outside them, or over the switched-off
// sounder, stays for the lake.
TEST_F(SimControlsTest, APressOnAControlOfTheBarsIsTakenOutOfTheFramesInputAndOneOutsideStays) {
  ShowSimControls();
  ASSERT_TRUE(IsDepthSounderOpen());
  TBEventBlock& in = TBEvents.current;
  const TBEventBlock saved = in;
  // Whether the press of `button` over (or beside) the widget is left in the frame's input.
  auto pressLeft = [&](uint32_t id, int button, uint32_t event) {
    TBHotspot* h = TBFindHotspot(id, 0);
    // A missing hotspot or hook counts as leaving the press. Such a control then fails the check
    // that the press is taken.
    if (h == nullptr || h->eventHook == nullptr) return true;
    in.pointerBuffer = h->buffer;
    in.pointerX = h->x + 2;
    in.pointerY = h->y + 2;
    in.buttons[TBBUTTON_LEFT] = in.buttons[TBBUTTON_RIGHT] = 0;
    in.buttons[button] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
    h->eventHook(h, event);
    // The press counts as left in the frame's input when the button's pressed bit survives the
    // hook.
    const bool left = (in.buttons[button] & TBBUTTON_PRESSED) != 0;
    in.buttons[button] = 0;
    return left;
  };
  const struct {
    int32_t mode;
    bool sounderShown;
    uint32_t id;
  } controls[] = {
      {SIMCONTROLS_FISHING, false, SIM_STEER_LEFT},   {SIMCONTROLS_FISHING, false, SIM_STEER_RIGHT},
      {SIMCONTROLS_FISHING, false, SIM_THROTTLE_UP},  {SIMCONTROLS_FISHING, false, SIM_THROTTLE_DOWN},
      {SIMCONTROLS_FISHING, false, SIM_MOTOR},        {SIMCONTROLS_FISHING, false, SIM_MOTOR_LAMP},
      {SIMCONTROLS_FISHING, false, SIM_SOUNDER},      {SIMCONTROLS_FISHING, false, SIM_SYSTEM_MENU},
      {SIMCONTROLS_FISHING, false, SIM_FISH_ALARM},   {SIMCONTROLS_FISHING, false, SIM_LIVEWELL},
      {SIMCONTROLS_FISHING, false, SIM_LIVEWELL_FRAME}, {SIMCONTROLS_FISHING, false, SIM_TACKLEBOX},
      {SIMCONTROLS_FISHING, false, SIM_LURE_VIEW},    {SIMCONTROLS_FISHING, false, SIM_COMPASS},
      {SIMCONTROLS_FISHING, false, SIM_LAKE_MAP},     {SIMCONTROLS_FISHING, false, SIM_CLOCK},
      {SIMCONTROLS_FISHING, true, SOUNDER_BUTTON},    {SIMCONTROLS_FISHING, true, SOUNDER_LAMP},
      {SIMCONTROLS_FISHING, true, SOUNDER_PICTURE},   {SIMCONTROLS_FIGHT, false, SIM_RETRIEVE_DOWN},
      {SIMCONTROLS_FIGHT, false, SIM_RETRIEVE_UP},    {SIMCONTROLS_FIGHT, false, SIM_RETRIEVE},
      {SIMCONTROLS_FIGHT, false, SIM_LEVEL_DOWN},     {SIMCONTROLS_FIGHT, false, SIM_LEVEL_UP},
      {SIMCONTROLS_FIGHT, false, SIM_LEVEL},          {SIMCONTROLS_FIGHT, false, SIM_LEVEL_FRAME},
      {SIMCONTROLS_FIGHT, false, SIM_LURE_VIEW},      {SIMCONTROLS_FIGHT, false, SIM_CLOCK},
  };
  for (const auto& c : controls) {
    if (c.mode == SIMCONTROLS_FIGHT) SetSimControlsFightMode(); else SetSimControlsFishingMode();
    // Each case shows or hides the sounder to match its flag before pressing, so the sounder's
    // controls are pressed only while it shows.
    if (TheDepthSounder->visible != c.sounderShown) ToggleDepthSounder();
    ASSERT_NE(TBFindHotspot(c.id, 0), nullptr) << c.id;
    for (int button : {TBBUTTON_LEFT, TBBUTTON_RIGHT}) {
      EXPECT_FALSE(pressLeft(c.id, button, TBEV_INSIDE)) << "control " << c.id << ", button " << button;
      EXPECT_TRUE(pressLeft(c.id, button, TBEV_NOTIFY)) << "beside control " << c.id << ", button " << button;
    }
  }
  SetSimControlsFishingMode();
  // With the sounder switched off, presses over its controls must stay in the frame's input for
  // the lake.
  if (TheDepthSounder->visible) ToggleDepthSounder();
  for (uint32_t id : {SOUNDER_BUTTON, SOUNDER_LAMP, SOUNDER_PICTURE})
    EXPECT_TRUE(pressLeft(id, TBBUTTON_LEFT, TBEV_INSIDE)) << "the switched-off sounder's " << id;
  in = saved;
}

TEST_F(SimControlsTest, TheSounderDrawsTheBottomAtItsRowAndNoColumnInFightMode) {
  ShowSimControls();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->buffer, nullptr);
  // The newest column is the rightmost inside the margin. Two rows under the bottom's row must be
  // the bottom's brown, and eight rows above it the water's dark blue.
  const int32_t x = s->graph.x + s->graph.w - SOUNDER_MARGIN - 1;
  s->DrawColumn(5.0f);
  const int32_t bottom = SounderBottomRow(s->graph, 10, 5.0f);
  EXPECT_TRUE(PixelIs(*s->buffer, x, bottom + 2, TBColor{150, 110, 40, 255})) << "the bottom";
  EXPECT_TRUE(PixelIs(*s->buffer, x, bottom - 8, TBColor{0, 0, 40, 255})) << "the water";
  // The column scrolls left.
  s->DrawColumn(9.0f);
  EXPECT_TRUE(PixelIs(*s->buffer, x - 1, bottom + 2, TBColor{150, 110, 40, 255}));
  const int32_t columns = s->column;
  SetSimControlsFightMode();
  PlatformAdvanceTestClock(100);
  TBSetHotspotRedraw(1, SOUNDER_PICTURE, 0);
  TBDrawHotspots(0, 0);
  // In fight mode a forced redraw 100 ms later adds no column. Back in fishing mode the same
  // redraw adds exactly one.
  EXPECT_EQ(s->column, columns);
  SetSimControlsFishingMode();
  PlatformAdvanceTestClock(100);
  TBSetHotspotRedraw(1, SOUNDER_PICTURE, 0);
  TBDrawHotspots(0, 0);
  EXPECT_EQ(s->column, columns + 1);
}

// The sounder's echoes: of the objects and fish within reach of the boat, the nearest fixed object,
// the nearest fish-like one (flags 0x20006) and the nearest other, each a band of its colour at its
// depth in every column, a share of its pixels drawn (60, 30 and 20 percent). A fixed object that is
// also listed for collisions stays a structure; the farther ones and those out of reach draw nothing.
TEST_F(SimControlsTest, TheSounderDrawsTheNearestStructureFishLikeAndOtherObjectAsBandsAtTheirDepths) {
  ShowSimControls();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->buffer, nullptr);
  Scene* hadScene = CurrentScene;
  auto scene = std::make_unique<LakeScene>(LAKESCENE_EMPTY);
  CurrentScene = scene.get();
  scene->fixed = new FixedObjectManager(nullptr, 0.0f);
  Boat boat(nullptr);
  boat.position = Point3F{100.0f, 0.0f, 100.0f};
  ThePlayer.boat = &boat;
  // A sphere at (x, y, z) under the surface (the water at 0) of radius 0.15.
  auto sphere = [](float x, float y, float z, uint32_t flags) {
    auto* o = new Object;
    o->shape->position = Point3F{x, y, z};
    o->shape->radius = 0.15f;
    o->flags |= flags;
    return o;
  };
  // Depths 0.65 to 0.95 m, 1.25 to 1.55 m and 1.85 to 2.15 m, over a bottom at 9 feet.
  FixedObjectRecord& cell = scene->fixed->records.emplace_back();
  cell.created = 1;
  Object* structure = sphere(101.0f, -0.8f, 101.0f, 0);  // 2 squared units away
  cell.instances.push_back(FixedInstance{structure});
  cell.instances.push_back(FixedInstance{sphere(104.4f, -2.0f, 100.0f, 0)});  // 19.36: out of reach
  scene->fixed->cache.push_back(FixedCacheEntry{new FixedCell(&cell), 0, 0, 1, 1});
  structure->CollisionStructure::Link();
  // The nearest fish-like object is 1 squared unit away. The farther fish-like one, 9 away, and
  // the farther other, 12.25 away, exist to show that only the nearest of each kind is drawn.
  std::unique_ptr<Object> fishLike(sphere(99.0f, -1.4f, 100.0f, 0x2));
  fishLike->CollisionStructure::Link();
  std::unique_ptr<Object> farFishLike(sphere(100.0f, -2.0f, 103.0f, 0x20000));  // 9: farther
  farFishLike->AttractionStructure::Link();
  std::unique_ptr<Object> other(sphere(100.0f, -2.0f, 102.0f, 0));
  other->AttractionStructure::Link();
  std::unique_ptr<Object> farOther(sphere(100.0f, -0.8f, 103.5f, 0));  // 12.25: farther
  farOther->CollisionStructure::Link();

  const TBRect inner{s->graph.x + SOUNDER_MARGIN, s->graph.y + SOUNDER_MARGIN, s->graph.w - 2 * SOUNDER_MARGIN,
                     s->graph.h - 2 * SOUNDER_MARGIN};
  // A column per inner pixel fills the graph over a bottom at 9 feet, keeping the 10-foot range,
  // so all three bands lie above the bottom.
  for (int32_t i = 0; i < inner.w; ++i) s->DrawColumn(9.0f);
  ASSERT_EQ(s->range, 10);
  // Each object is compared as a Structure through the base it was linked through, since its
  // Structure address depends on that base.
  EXPECT_EQ(s->lastStructure, static_cast<Structure*>(static_cast<CollisionStructure*>(structure)));
  EXPECT_EQ(s->lastFish, static_cast<Structure*>(static_cast<CollisionStructure*>(fishLike.get())));
  EXPECT_EQ(s->lastOther, static_cast<Structure*>(static_cast<AttractionStructure*>(other.get())));
  // Each kind's pixels in the rows of each band, over the older columns (the newest lie under the
  // scale's labels).
  const struct {
    float top, bottom;  // metres
    int32_t kind;
  } bands[] = {{0.65f, 0.95f, SOUNDER_ECHO_STRUCTURE}, {1.25f, 1.55f, SOUNDER_ECHO_FISH}, {1.85f, 2.15f, SOUNDER_ECHO_OTHER}};
  // Leaves the newest 40 columns out of the count, because the scale's labels overlie them.
  const int32_t columns = inner.w - 40;
  for (const auto& band : bands) {
    const int32_t top = SounderBottomRow(s->graph, 10, band.top * 3.28f);
    const int32_t bottom = SounderBottomRow(s->graph, 10, band.bottom * 3.28f);
    ASSERT_GT(bottom, top + 5);
    for (int32_t kind = 0; kind < SOUNDER_ECHO_KINDS; ++kind) {
      int32_t drawn = 0, all = 0;
      for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = inner.x; x < inner.x + columns; ++x) {
          ++all;
          drawn += PixelIs(*s->buffer, x, y, SOUNDER_ECHO_COLOUR[kind]);
        }
      const double share = static_cast<double>(drawn) / all;
      // The expected share is that kind's percentage inside its own band and zero in the other
      // bands. The measured share may differ by 5 percentage points.
      const double want = kind == band.kind ? SOUNDER_ECHO_PERCENT[kind] / 100.0 : 0.0;
      EXPECT_NEAR(share, want, 0.05) << "kind " << kind << " in the band of kind " << band.kind;
    }
  }
  // Between the bands: water only.
  const int32_t gap = SounderBottomRow(s->graph, 10, 1.1f * 3.28f);
  for (int32_t x = inner.x; x < inner.x + columns; ++x)
    EXPECT_TRUE(PixelIs(*s->buffer, x, gap, TBColor{0, 0, 40, 255})) << x;
  // Nothing in reach: no echo.
  boat.position = Point3F{200.0f, 0.0f, 200.0f};
  s->DrawColumn(9.0f);
  EXPECT_EQ(s->lastStructure, nullptr);
  EXPECT_EQ(s->lastFish, nullptr);
  EXPECT_EQ(s->lastOther, nullptr);

  // The objects held here are freed before the scene is reset. The scene's fixed cell still owns
  // its two.
  fishLike.reset();
  farFishLike.reset();
  other.reset();
  farOther.reset();
  ThePlayer.boat = nullptr;
  CurrentScene = hadScene;
  scene.reset();
}

TEST_F(SimControlsTest, TheSounderAlarmBeepsAtMostEveryFiveSeconds) {
  ShowSimControls();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  TakePlayedSounds();
  s->alarm = 1;
  int beeps = 0;
  // Forty-four steps of 250 ms span 11 seconds. With the alarm set, two beeps must play in that
  // span.
  for (int i = 0; i < 44; ++i) {
    PlatformAdvanceTestClock(250);
    TBProcessHotspots(0);
    for (int id : TakePlayedSounds()) beeps += id == SOUNDER_SOUND_ALARM;
  }
  EXPECT_EQ(beeps, 2) << "11 seconds";
  // The lamp shows frame offset 0 while the alarm is set and returns to 1 after one pass with it
  // clear.
  EXPECT_EQ(Offset(SOUNDER_LAMP), 0u);
  s->alarm = 0;
  TBProcessHotspots(0);
  EXPECT_EQ(Offset(SOUNDER_LAMP), 1u);
}

TEST_F(SimControlsTest, CAsksForTheRecallAndNoKeyActsWhileTheChatIsOpen) {
  auto angler = std::make_unique<Fisherman>();
  ThePlayer.fisherman = angler.get();
  ShowSimControls();
  // 'C' sets the angler's cut-line request. While the chat's entry is open, the number, 'C' and
  // '+' keys must change neither the rod nor the request.
  Key('C');
  EXPECT_TRUE(angler->cutLineRequest);
  angler->cutLineRequest = false;

  Chat chat;
  chat.entry = std::make_unique<ChatEntry>();
  chat.entry->open = true;
  TheChat = &chat;
  pole_->reelSpeed = 0.75f;
  pole_->lineType = 2;
  Key('1');
  Key('C');
  Key(0, '+');
  EXPECT_FLOAT_EQ(pole_->reelSpeed, 0.75f);
  EXPECT_EQ(pole_->lineType, 2);
  EXPECT_FALSE(angler->cutLineRequest);
  TheChat = nullptr;
  chat.entry.reset();
  CloseSimControls();
  ThePlayer.fisherman = nullptr;
}

// The livewell's count is the tub picture of 50302: whole (no see-through water) and one fish more
// for each fish kept, up to five.
TEST_F(SimControlsTest, TheLivewellTubShowsItsWaterAndAFishForEachOneKept) {
  const float weights[] = {3.25f, 2.5f, 1.75f, 4.0f, 5.5f, 0.5f};
  int32_t lastFish = -1;
  // From zero to six fish, the livewell is refilled and the bars reopened for each count, so each
  // tub is drawn fresh.
  for (int32_t n = 0; n <= 6; ++n) {
    ClearLivewell();
    for (int32_t i = 0; i < n; ++i) {
      CatchRecord record{};
      record.Assign(Point3F{1.0f + static_cast<float>(i), 2.0f, 3.0f}, weights[i], 1);
      auto* fish = new LivewellFish(record);
      if (AddToLivewell(fish)) delete fish;
    }
    ShowSimControls();
    ASSERT_NE(TheSimControls.lower, nullptr);
    const TBImageRecord& im = TheSimControls.lower->buffer->image;
    for (int pass = 0; pass < 2; ++pass) {
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
    }
    // The tub's frame offset is the number of fish, up to 5. A sixth fish keeps it at 5.
    EXPECT_EQ(Offset(SIM_LIVEWELL_FRAME), static_cast<uint32_t>(std::min(n, 5)));
    const TBHotspot* tub = TBFindHotspot(SIM_LIVEWELL_FRAME, 0);
    ASSERT_NE(tub, nullptr);
    int32_t clear = 0, fishPixels = 0;
    for (int32_t y = tub->y; y < tub->y + tub->height; ++y)
      for (int32_t x = tub->x; x < tub->x + tub->width; ++x) {
        const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
        uint32_t raw = 0;
        std::memcpy(&raw, p, 4);
        TBColor c{};
        TBPixelToColor(c, im.format, raw);
        clear += c.a == 0;
        // The fish are light brass on the dark water.
        fishPixels += c.r > 200 && c.g > 180 && c.b > 100 && c.b < 160;
      }
    // No tub pixel may be fully transparent. The light brass pixels must grow with each fish up to
    // five and stay the same for a sixth.
    EXPECT_EQ(clear, 0) << n << " fish: the tub's water is see-through";
    if (n <= 5) EXPECT_GT(fishPixels, lastFish) << n << " fish";
    else EXPECT_EQ(fishPixels, lastFish) << "a sixth fish shows as five";
    lastFish = fishPixels;
    if (n == 3)
      WritePng(PictureOutputPath("simlower-livewell3.png"), PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 4));
    CloseSimControls();
  }
  ClearLivewell();
}

// Each button of the bars shows a picture of its own (the tacklebox, the livewell's fish, the lake
// map's chart, the sounder's screen, the menu's bars, the steering and throttle arrows, the motor,
// the rod's minus and plus), so that no two doors look alike; the steering and throttle show while
// driving, the rod's steps in a fight, the rest while fishing. The golden holds them in this order, four times as large.
TEST_F(SimControlsTest, EachDoorAndControlShowsAPictureOfItsOwn) {
  const struct {
    uint32_t id;
    int32_t mode;
  } buttons[] = {{SIM_TACKLEBOX, SIMCONTROLS_FISHING},    {SIM_LIVEWELL, SIMCONTROLS_FISHING},
                 {SIM_LAKE_MAP, SIMCONTROLS_FISHING},     {SIM_SOUNDER, SIMCONTROLS_FISHING},
                 {SIM_SYSTEM_MENU, SIMCONTROLS_FISHING},  {SIM_STEER_LEFT, SIMCONTROLS_DRIVING},
                 {SIM_STEER_RIGHT, SIMCONTROLS_DRIVING},  {SIM_THROTTLE_UP, SIMCONTROLS_DRIVING},
                 {SIM_THROTTLE_DOWN, SIMCONTROLS_DRIVING}, {SIM_MOTOR, SIMCONTROLS_DRIVING},
                 {SIM_RETRIEVE_DOWN, SIMCONTROLS_FIGHT},  {SIM_RETRIEVE_UP, SIMCONTROLS_FIGHT}};
  ShowSimControls();
  ASSERT_TRUE(IsSimControlsOpen());
  std::vector<std::vector<uint8_t>> seen;  // each button's RGB, 16 x 16
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    if (b.mode == SIMCONTROLS_DRIVING) SetSimControlsDrivingMode();
    if (b.mode == SIMCONTROLS_FISHING) SetSimControlsFishingMode();
    if (b.mode == SIMCONTROLS_FIGHT) SetSimControlsFightMode();
    for (int pass = 0; pass < 2; ++pass) {
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
    }
    const TBHotspot* h = TBFindHotspot(b.id, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->flags & 12, 0u) << "hidden";
    ASSERT_EQ(h->width, 16);
    ASSERT_EQ(h->height, 16);
    // Ids from SIM_COMPASS up lie on the upper bar and the rest on the lower. Each button's 16 by
    // 16 box is read from its bar.
    TBBuffer* bar = b.id >= SIM_COMPASS ? TheSimControls.upper->buffer : TheSimControls.lower->buffer;
    std::vector<uint8_t> rgb;
    for (const uint32_t raw : HotspotBoxPixels(*bar, *h)) {
      TBColor c{};
      TBPixelToColor(c, bar->image.format, raw);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    // Each button's picture must differ from every earlier one in the list, whichever modes they
    // showed in.
    for (size_t other = 0; other < seen.size(); ++other)
      EXPECT_NE(seen[other], rgb) << "looks like " << buttons[other].id;
    seen.push_back(std::move(rgb));
  }
  // Each cell of the strip is 64 pixels wide for the fourfold button plus 4 pixels of gap.
  constexpr int32_t kScale = 4, kCell = 16 * kScale + 4;
  const int32_t width = kCell * static_cast<int32_t>(std::size(buttons)), height = 16 * kScale;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (size_t n = 0; n < seen.size(); ++n)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < 16 * kScale; ++x) {
        const uint8_t* from = &seen[n][(static_cast<size_t>(y / kScale) * 16 + x / kScale) * 3];
        uint8_t* to = &rgba[(static_cast<size_t>(y) * width + static_cast<size_t>(kCell) * n + x) * 4];
        to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
      }
  const Picture shot = PictureFromRGBA(rgba.data(), width, height);
  WritePng(PictureOutputPath("simcontrols_buttons.png"), shot);
  // The strip must match the golden exactly: the tolerance allows no pixel difference.
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/simcontrols_buttons.png", PictureTolerance{0, 0.0, false}));
}

}  // namespace
