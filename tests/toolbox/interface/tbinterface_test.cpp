/*
 * Checks that a layout file loads into buttons on the shared hotspot list, saves back to identical
 * bytes, and fails on malformed input. A file is a "TBI:" header chunk followed by one "BTN:"
 * chunk per widget. Some files come from the layout builder; others are assembled byte by byte
 * with Bytes, Header and Widget. Each load takes a group number from the global counter, and Clear
 * hands the newest number back. The fixture clears both layouts before the base teardown, so no
 * test leaves hotspots or a raised counter behind.
 */
#include "toolbox/interface/tbinterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsystem.h"
#include "tools/layoutbuild/layoutbuild.h"

namespace {

// Little-endian bytes of a layout file, written field by field, for the files the Toolbox never
// writes.
struct Bytes {
  std::vector<uint8_t> b;
  // Writes the low 16 bits of v low byte first; higher bits are dropped, so a negative value cast
  // in arrives as its 16-bit two's complement.
  Bytes& U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  // Two 16-bit halves, low half first, give the four little-endian bytes; for example, 38 becomes
  // 26 00 00 00.
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& Text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A chunk of the payload; `length` overrides the stored length.
  Bytes& Chunk(const char* tag, const Bytes& payload, int64_t length = -1) {
    Text(tag);
    // A length of 5000 with a 38-byte payload writes 5000 but only 38 bytes follow, which makes a
    // chunk that claims to run past the end of the file.
    U32(static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(payload.b.size())));
    b.insert(b.end(), payload.b.begin(), payload.b.end());
    return *this;
  }
};

// The header of a layout of `count` widgets.
Bytes Header(uint32_t version, const std::string& name, uint32_t count, int16_t soundCount = 4) {
  Bytes h;
  // Version, the name bytes, a single NUL, the widget count and the sound count; with an empty
  // name and four sounds this is 2 + 1 + 2 + 2 + 8 = 15 bytes.
  h.U16(version).Text(name).Text(std::string(1, '\0')).U16(count).U16(static_cast<uint16_t>(soundCount));
  // Writes at most eight sounds, and none for a negative count, so the stored count can announce
  // more or fewer sounds than are present.
  for (int i = 0; i < soundCount && i < 8; ++i) h.U16(static_cast<uint32_t>(3000 + i));
  return h;
}

// A plain button's chunk payload: type, then the 36-byte record.
Bytes Widget(uint32_t type, uint32_t id, int x, int y, int w, int h) {
  Bytes p;
  // Id and flags are 32-bit and cursor and the four geometry values are 16-bit; 4 + 4 + 2 + 8
  // bytes so far.
  p.U16(type).U32(id).U32(0).U16(0).U16(static_cast<uint32_t>(x)).U16(static_cast<uint32_t>(y)).U16(static_cast<uint32_t>(w));
  p.U16(static_cast<uint32_t>(h)).U16(0).U16(0).U16(0).U16(0).U16(0);
  // Five then four more zero halfwords complete 18 + 10 + 8 = 36 bytes, so every payload is 38
  // bytes.
  for (int i = 0; i < 4; ++i) p.U16(0);
  return p;
}

class LayoutTest : public InterfaceTest {
 protected:
  void TearDown() override {
    first.Clear();
    second.Clear();
    InterfaceTest::TearDown();
  }
  // Loads the bytes as a file; the group, or 0.
  uint32_t LoadBytes(TBInterface& layout, const Bytes& bytes, uint32_t flags = 0) {
    WriteBytes("l.tbi", bytes.b);
    TBFile file;
    EXPECT_TRUE(file.Open("l.tbi", "rb"));
    return layout.Load(&file, flags);
  }
  bool SaveFile(TBInterface& layout, const char* name) {
    TBFile file;
    EXPECT_TRUE(file.Open(name, "wb"));
    const bool saved = layout.Save(&file);
    // Closes the file before returning so that ReadBytes sees everything Save wrote.
    file.Close();
    return saved;
  }
  static int CountGroup(uint32_t group) {
    int n = 0;
    // Starts at the group's first hotspot and stops at the first one from another group, so it
    // counts only a contiguous run.
    for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next) ++n;
    // Group 0 means nothing was loaded, so it counts as empty whatever the search found.
    return group != 0 ? n : 0;
  }
  TBInterface first, second;
};

TEST_F(LayoutTest, EveryRecordFieldRoundTripsAndTheFileIsOneHeaderAndOneChunkPerWidget) {
  WriteButtonAnim("set.tba", 8, {{0, 1}, {3, 2}, {6, 9}});
  Build("bitmaps set.tba\n"
        "sounds 11 -1 13 3014\n"
        "# type id flags cursor x y w h order tag imgx imgy end s0 s1 s2 s3\n"
        "widget 0 70000 0x8A1 -7 -30 40 65000 12 3 2 -5 6 1 21 22 -1 24\n"
        "widget 0 5 0x80 -19 300 -2 1 2 9 9 7 -8 0 31 32 33 34\n",
        "a.tbi");
  const uint32_t group = LoadFile(first, "a.tbi");
  ASSERT_EQ(group, 100u);
  EXPECT_EQ(std::string(first.bitmapSetName), "set.tba");
  ASSERT_NE(first.bitmapSet, nullptr);
  EXPECT_EQ(first.defaultSounds[0], 11);
  EXPECT_EQ(first.defaultSounds[1], -1);
  EXPECT_EQ(first.defaultSounds[3], 3014);
  EXPECT_EQ(TBInterfaceVersion, 2006u);
  TBIButton* a = TBFindButton(70000);
  TBIButton* b = TBFindButton(5);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Loading adds TBHS_BUTTON to the stored flags, and TBHS_NEW is masked off before comparing.
  EXPECT_EQ(a->flags & ~TBHS_NEW, 0x8A1u | TBHS_BUTTON);
  EXPECT_EQ(a->cursor, -7);
  EXPECT_EQ(a->x, -30);
  EXPECT_EQ(a->y, 40);
  EXPECT_EQ(a->width, 65000);
  EXPECT_EQ(a->height, 12);
  EXPECT_EQ(a->navOrder, 3u);
  EXPECT_EQ(a->sequenceTag, 2u);
  // Tag 2 starts at frame 3 and the next sequence starts at 6, so it has 6 - 3 = 3 frames.
  EXPECT_EQ(a->firstFrame, 3u);
  EXPECT_EQ(a->frameCount, 3u);
  // Start-at-end places the current frame at 3 + 3 - 1 = 5.
  EXPECT_EQ(a->currentFrame, 5u);  // start at end
  EXPECT_EQ(a->imageX, -5);
  EXPECT_EQ(a->imageY, 6);
  EXPECT_EQ(a->startAtEnd, 1);
  EXPECT_EQ(a->sounds[0], 21);
  EXPECT_EQ(a->sounds[2], -1);
  EXPECT_EQ(a->sounds[3], 24);
  EXPECT_EQ(a->group, 100u);
  EXPECT_EQ(a->owner, &first);
  EXPECT_EQ(b->cursor, -19);
  EXPECT_EQ(b->y, -2);
  EXPECT_EQ(b->sequenceTag, 9u);
  EXPECT_EQ(b->imageY, -8);
  EXPECT_EQ(b->sounds[3], 34);

  // Saved again, loaded into another layout, every field is the same.
  ASSERT_TRUE(SaveFile(first, "b.tbi"));
  // Saving reproduces the builder's output byte for byte.
  EXPECT_EQ(ReadBytes("a.tbi"), ReadBytes("b.tbi"));
  // Clears first so that id 70000 is free again and the counter returns to 0; the second layout
  // then gets group 100.
  first.Clear();
  ASSERT_EQ(LoadFile(second, "b.tbi"), 100u);
  TBIButton* again = TBFindButton(70000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->imageX, -5);
  EXPECT_EQ(again->width, 65000);

  // The dump: "TBI:" with version 2006, then one "BTN:" of 2 + 36 bytes per widget.
  const std::vector<uint8_t> bytes = ReadBytes("b.tbi");
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TBI:");
  // Chunk lengths are 32-bit, but only the low two bytes are compared here.
  const uint32_t headerLength = bytes[4] | (bytes[5] << 8);
  // Version 2, "set.tba" plus its NUL 8, widget count 2, sound count 2, four sounds 8: 22 bytes.
  EXPECT_EQ(headerLength, 2u + 8u + 2 + 2 + 8);
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), 2006);
  // The first widget chunk begins after the 8-byte chunk head and the header payload.
  size_t at = 8 + headerLength;
  int chunks = 0;
  while (at + 8 <= bytes.size()) {
    EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "BTN:");
    EXPECT_EQ(bytes[at + 4] | (bytes[at + 5] << 8), 38);
    // Each step skips a 4-byte tag, a 4-byte length and a 38-byte payload.
    at += 8 + 38;
    ++chunks;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(chunks, 2);
}

TEST_F(LayoutTest, GroupsCountUpByAHundredAndClearingTheNewestGivesItsNumberBack) {
  Build("widget 0 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0\n", "one.tbi");
  EXPECT_EQ(LoadFile(first, "one.tbi"), 100u);
  // Ids are unique on the list: a second copy of id 1 is refused; the layout keeps its group.
  EXPECT_EQ(LoadFile(second, "one.tbi"), 0u);
  EXPECT_EQ(second.group, 200u);
  EXPECT_EQ(CountGroup(200), 0);
  second.Clear();
  // Clearing the newest group (200) lowers the counter back to 100.
  EXPECT_EQ(TBInterfaceGroupCounter, 100u);
  Build("widget 0 2 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0\n", "two.tbi");
  EXPECT_EQ(LoadFile(second, "two.tbi"), 200u);
  first.Clear();
  // Clearing group 100 while 200 is newer leaves the counter at 200.
  EXPECT_EQ(TBInterfaceGroupCounter, 200u);
  EXPECT_EQ(CountGroup(200), 1);
  EXPECT_EQ(TBFindButton(1), nullptr);
  // Moving a layout to another group; the old number goes back when it was the newest.
  EXPECT_EQ(second.SetGroup(777), 200u);
  EXPECT_EQ(TBInterfaceGroupCounter, 100u);
  EXPECT_EQ(TBFindButton(2)->group, 777u);
  EXPECT_EQ(TBGetHotspotInterface(2, 0), &second);
  second.Clear();
  EXPECT_EQ(TBFindButton(2), nullptr);
  EXPECT_EQ(TBInterfaceGroupCounter, 100u);
}

TEST_F(LayoutTest, AnUnsupportedTypeIsReportedAndReadAsAPlainButton) {
  Bytes file;
  // The first widget has type 5, which no built-in button handles; the second checks that reading
  // continues after it.
  file.Chunk("TBI:", Header(2006, "", 2)).Chunk("BTN:", Widget(5, 3, 1, 2, 3, 4)).Chunk("BTN:", Widget(0, 4, 0, 0, 1, 1));
  ReportCapture reports;
  ASSERT_EQ(LoadBytes(first, file), 100u);
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0], "TBInterface::CreateButton()\nButton type 5 is unsupported.");
  TBIButton* odd = TBFindButton(3);
  ASSERT_NE(odd, nullptr);
  EXPECT_NE(dynamic_cast<TBIUserButton*>(odd), nullptr);
  EXPECT_EQ(odd->type, 5u);
  EXPECT_EQ(odd->height, 4);
  ASSERT_NE(TBFindButton(4), nullptr);  // the file stayed in step
}

TEST_F(LayoutTest, TheApplicationsFactoryIsAskedFirst) {
  // Static, because the hook is a captureless lambda converted to a function pointer and can reach
  // only variables that need no capture.
  static TBIButton* made;
  made = nullptr;
  TBApplicationButtonHook = [](TBInterface* owner, int type, TBFile* file) -> TBIButton* {
    if (type != 66) return nullptr;
    made = new TBIUserButton(owner, 66, file);
    return made;
  };
  Bytes file;
  file.Chunk("TBI:", Header(2006, "", 1)).Chunk("BTN:", Widget(66, 9, 0, 0, 1, 1));
  ReportCapture reports;
  const uint32_t group = LoadBytes(first, file);
  // Removed before any check runs, so the hook never stays installed for later tests.
  TBApplicationButtonHook = nullptr;
  EXPECT_EQ(group, 100u);
  EXPECT_TRUE(reports.errors.empty());
  EXPECT_EQ(TBFindButton(9), made);
}

TEST_F(LayoutTest, OriginFlagMovesTheWidgetsToTheBoundsCorner) {
  Build("widget 0 1 0 0 40 30 100 20 0 0 7 8 0 0 0 0 0\n"
        "widget 0 2 0 0 200 110 40 20 0 0 0 0 0 0 0 0 0\n",
        "span.tbi");
  ASSERT_EQ(LoadFile(first, "span.tbi"), 100u);
  // Widget 1 spans x 40 to 140 and y 30 to 50, widget 2 spans x 200 to 240 and y 110 to 130, so
  // the bounds are (40, 30, 200, 100).
  EXPECT_EQ(first.bounds.x, 40);
  EXPECT_EQ(first.bounds.y, 30);
  EXPECT_EQ(first.bounds.width, 200);
  EXPECT_EQ(first.bounds.height, 100);
  first.Clear();
  for (uint32_t flags : {TBILOAD_ORIGIN, TBILOAD_CENTRE}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(LoadFile(first, "span.tbi", flags), 100u);
    EXPECT_EQ(first.bounds.x, 0);
    EXPECT_EQ(first.bounds.y, 0);
    EXPECT_EQ(first.bounds.width, 200);
    EXPECT_EQ(first.bounds.height, 100);
    TBIButton* a = TBFindButton(1);
    TBIButton* b = TBFindButton(2);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(a->y, 0);
    EXPECT_EQ(a->imageX, 7);
    EXPECT_EQ(a->imageY, 8);
    // Both flags shift every widget by (-40, -30): 200 - 40 = 160 and 110 - 30 = 80. Image offsets
    // are left unchanged.
    EXPECT_EQ(b->x, 160);
    EXPECT_EQ(b->y, 80);
    first.Clear();
  }
}

TEST_F(LayoutTest, MovingAndBufferingReachEveryWidgetOfTheGroup) {
  Build("widget 0 1 0 0 40 30 100 20 0 0 7 8 0 0 0 0 0\n"
        "widget 0 2 0 0 200 110 40 20 0 0 0 0 0 0 0 0 0\n",
        "span.tbi");
  ASSERT_EQ(LoadFile(first, "span.tbi"), 100u);
  // Moves every widget of the group: 40 - 4 = 36 and 110 + 9 = 119. Image offsets stay relative
  // and do not change.
  first.Move(-4, 9);
  EXPECT_EQ(TBFindButton(1)->x, 36);
  EXPECT_EQ(TBFindButton(1)->imageX, 7);
  EXPECT_EQ(TBFindButton(2)->y, 119);
  TBBuffer* other = MakeBuffer(10, 10);
  first.SetBuffer(other);
  EXPECT_EQ(TBFindButton(1)->buffer, other);
  EXPECT_EQ(TBFindButton(2)->buffer, other);
  EXPECT_EQ(first.buffer, other);
}

TEST_F(LayoutTest, SavingNothingWritesNothingAndAClosedFileIsRefused) {
  TBFile file;
  ASSERT_TRUE(file.Open("empty.tbi", "wb"));
  // An empty layout refuses to save and writes no bytes at all.
  EXPECT_FALSE(first.Save(&file));
  file.Close();
  EXPECT_TRUE(ReadBytes("empty.tbi").empty());
  EXPECT_FALSE(first.Save(nullptr));
  TBFile closed;
  EXPECT_FALSE(first.Save(&closed));
  EXPECT_EQ(first.Load(&closed, 0), 0u);
  EXPECT_EQ(first.Load(nullptr, 0), 0u);
}

// Hostile files: each loads as the layout rules say or fails, never reading past a chunk.
TEST_F(LayoutTest, HostileFilesLoadAsTheRulesSayOrFail) {
  std::string longName(320, 'n');
  struct Case {
    const char* name;
    Bytes file;
    bool loads;
    int widgets;
  };
  std::vector<Case> cases;
  cases.push_back({"no TBI: chunk", Bytes().Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 0});
  cases.push_back({"version 2007", Bytes().Chunk("TBI:", Header(2007, "", 1)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 0});
  cases.push_back({"older version", Bytes().Chunk("TBI:", Header(2000, "", 1)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), true, 1});
  {
    Bytes cut;
    cut.U16(2006).Text("abc");
    cases.push_back({"header cut short", Bytes().Chunk("TBI:", cut).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 0});
  }
  {
    Bytes h;
    h.U16(2006).Text(longName).U16(0).U16(1).U16(0).U16(0);
    cases.push_back({"name without terminator", Bytes().Chunk("TBI:", h).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 0});
  }
  {
    // With no sounds, the sound count is the last two bytes of the header, and the next two lines
    // overwrite it.
    Bytes h = Header(2006, "", 1, 0);
    h.b[h.b.size() - 2] = 0xFF;
    h.b[h.b.size() - 1] = 0x7F;  // 32767 sounds announced, none there
    cases.push_back({"sound count 32767", Bytes().Chunk("TBI:", h).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 0});
  }
  cases.push_back({"six sounds", Bytes().Chunk("TBI:", Header(2006, "", 1, 6)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), true, 1});
  cases.push_back({"negative sound count", Bytes().Chunk("TBI:", Header(2006, "", 1, -3)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), true, 1});
  cases.push_back({"more widgets announced than chunks",
                   Bytes().Chunk("TBI:", Header(2006, "", 9)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), true, 1});
  {
    Bytes w = Widget(0, 2, 0, 0, 1, 1);
    // Keeps the type, id, flags, cursor and geometry (2 + 4 + 4 + 2 + 8 = 20 bytes) and drops the
    // remaining 18.
    w.b.resize(20);
    cases.push_back({"widget cut short",
                     Bytes().Chunk("TBI:", Header(2006, "", 2)).Chunk("BTN:", w).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), false, 1});
  }
  cases.push_back({"widget chunk longer than the file",
                   Bytes().Chunk("TBI:", Header(2006, "", 1)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1), 5000), true, 1});
  cases.push_back({"empty widget chunk", Bytes().Chunk("TBI:", Header(2006, "", 1)).Chunk("BTN:", Bytes()), false, 0});
  // The repeated id 4 makes the load report failure, yet ids 4 and 5 stay on the list, so two
  // widgets are expected.
  cases.push_back({"duplicate ids",
                   Bytes()
                       .Chunk("TBI:", Header(2006, "", 3))
                       .Chunk("BTN:", Widget(0, 4, 0, 0, 1, 1))
                       .Chunk("BTN:", Widget(0, 4, 0, 0, 1, 1))
                       .Chunk("BTN:", Widget(0, 5, 0, 0, 1, 1)),
                   false, 2});
  // A header claiming 900 bytes with zero widgets still loads and yields a group.
  cases.push_back({"header chunk longer than the file", Bytes().Chunk("TBI:", Header(2006, "", 0), 900), true, 0});
  cases.push_back({"missing bitmap set", Bytes().Chunk("TBI:", Header(2006, "none.tba", 1)).Chunk("BTN:", Widget(0, 1, 0, 0, 1, 1)), true, 1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    const uint32_t group = LoadBytes(first, c.file);
    EXPECT_EQ(group != 0, c.loads);
    EXPECT_EQ(CountGroup(first.group), c.widgets);
    if (!c.loads) {
      EXPECT_FALSE(reports.errors.empty());
    }
    // Each case must leave an empty list and a counter of 0, so the next case starts from group
    // 100 again.
    first.Clear();
    EXPECT_EQ(TBFirstHotspot(), nullptr);
    EXPECT_EQ(TBInterfaceGroupCounter, 0u);
  }
}

TEST_F(LayoutTest, LoadingIntoALoadedLayoutClearsItFirst) {
  Build("widget 0 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0\n", "one.tbi");
  ASSERT_EQ(LoadFile(first, "one.tbi"), 100u);
  // A reload into the same layout clears it first, so id 1 is not refused as a duplicate and the
  // layout gets group 100 again.
  ASSERT_EQ(LoadFile(first, "one.tbi"), 100u);
  EXPECT_EQ(CountGroup(100), 1);
}

TEST_F(LayoutTest, TheBuilderRefusesWhatALayoutCannotHold) {
  LayoutbuildLayout layout;
  std::string error;
  struct Case {
    const char* text;
    const char* why;
  };
  // Field numbers count from 0: field 4 is x, where 40000 is outside the signed 16-bit range, and
  // field 6 is the width, where -1 is refused.
  const Case refused[] = {
      {"widget 0 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0\n", "takes 16 numbers"},
      {"widget 7 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0\n", "unknown widget type 7"},
      {"widget 0 1 0 0 40000 0 10 10 0 0 0 0 0 0 0 0 0\n", "field 4 is out of range"},
      {"widget 0 1 0 0 0 0 -1 10 0 0 0 0 0 0 0 0 0\n", "field 6 is out of range"},
      {"sounds 1 2 3\n", "four numbers"},
      {"frame 1\n", "unknown statement"},
      {"widget 0 x 0\n", "is no number"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(LayoutbuildParse(c.text, layout, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
  }
  for (const char* text : {"widget 0 16 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n", "widget 0 32 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n",
                           "widget 0 3 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\nwidget 0 3 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0\n", ""}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(LayoutbuildParse(text, layout, error)) << error;
    // Each of these texts parses, but writing it fails; the checks below expect no hotspots and a
    // counter of 0 afterwards.
    EXPECT_FALSE(LayoutbuildWrite(layout, "x.tbi", error));
    EXPECT_EQ(TBFirstHotspot(), nullptr);
    EXPECT_EQ(TBInterfaceGroupCounter, 0u);
  }
}

}  // namespace
