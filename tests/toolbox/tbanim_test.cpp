/*
 * Tests loading and drawing of animation files written by the animwrite tool. Each test writes a
 * file through Write, loads it with TBAnim::Load and checks frames, tags, rectangles, pixels and
 * events. The fixture first saves a bitmap table of two solid parts and keeps each part's pixel
 * value, so drawn pixels can be matched against part0 and part1. Sample builds the animation most
 * tests start from; the last tests cut and patch its bytes, and check the script parser.
 */
#include "toolbox/tbanim.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bitmap_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbitmaptable.h"
#include "tools/animwrite/animwrite.h"

namespace {

// Parts: "parts.tbb" holds solid frames 4 x 2 (frame 0) and 2 x 3 (frame 1).
class AnimTest : public BitmapTest {
 protected:
  // The table is saved as parts.tbb, which Sample names as table 1, and then removed, so only the
  // anim's own load opens it again.
  void SetUp() override {
    BitmapTest::SetUp();
    TBBitmapTable* parts = Generate("parts", GeneratedTable{TBPF_8888, {{4, 2}, {2, 3}}, 9, false, true});
    ASSERT_TRUE(parts->Save("parts.tbb"));
    part0 = Pixel(parts->frames[0].pixels);
    part1 = Pixel(parts->frames[1].pixels);
    parts->Remove();
  }
  static uint32_t Pixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static uint32_t At(const TBBuffer& b, int x, int y) { return Pixel(b.image.pixels + y * b.image.pitch + x * 4); }

  // Three records; five frames through the map (frames 1 and 3 share record 1).
  static AnimwriteAnim Sample() {
    // Record 0 holds an image of part 0 at (1, 1), a rect tagged 7 and an event; record 1 holds an
    // image of part 1 with flip 1 and two events; record 2 holds a box. Each tags pair is a first
    // frame and its tag.
    AnimwriteAnim a;
    a.width = 20;
    a.height = 10;
    a.tables[1] = "parts.tbb";
    AnimwriteRecord r0{2, 1, 8, 4, {}};
    animcmd::Image(r0, 1, 0, 1, 1, 0);
    animcmd::TaggedRect(r0, 7, 1, 2, 3, 4);
    animcmd::Event(r0, 11);
    AnimwriteRecord r1{-3, 0, 6, 6, {}};
    animcmd::Image(r1, 1, 1, 0, 0, 1);
    animcmd::Event3(r1, 1, 2, 3);
    animcmd::Event2(r1, 5);
    AnimwriteRecord r2{0, 0, 25, 12, {}};
    animcmd::Box(r2, 1, 1, 4, 3, 0x0102, 0x8304);
    a.records = {r0, r1, r2};
    a.frameMap = {0, 1, 2, 1, 0};
    a.tags = {{0, 3}, {2, 8}, {4, 9}};
    return a;
  }
  void Write(const AnimwriteAnim& a, int16_t version, const char* name = "a.tba") {
    std::string error;
    ASSERT_TRUE(AnimwriteFile(a, name, version, error)) << error;
  }
  uint32_t part0 = 0, part1 = 0;
};

TEST_F(AnimTest, VersionsUpTo1005LoadAndLaterAreRefused) {
  for (int16_t version : {1001, 1002, 1005}) {
    SCOPED_TRACE(version);
    Write(Sample(), version);
    TBAnim* anim = TBAnim::Load("a.tba", nullptr);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->frameCount, 5u);
    EXPECT_EQ(anim->width, 20u);
    EXPECT_EQ(anim->height, 10u);
    // Frame 3 maps to record 1, whose x is -3 and whose width is 6.
    const TBRect r = anim->GetFrameRect(3);
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.w, 6);
    // The flip bits read back as written, whatever the version stores.
    EXPECT_EQ(anim->Frame(1)->commands[5], 1);
    ASSERT_EQ(anim->tables.size(), 2u);
    EXPECT_NE(anim->tables[1], nullptr);
    EXPECT_TRUE(anim->Remove());
  }
  // 1006 is past the last version Load accepts, so it reports an error and leaves no resource
  // under the name.
  Write(Sample(), 1006);
  ReportCapture reports;
  EXPECT_EQ(TBAnim::Load("a.tba", nullptr), nullptr);
  EXPECT_FALSE(reports.errors.empty());
  EXPECT_EQ(TBResource::Find("a.tba"), nullptr);
}

TEST_F(AnimTest, OldFilesStoreTheFlipBitsSwapped) {
  AnimwriteAnim a = Sample();
  Write(a, 1001);
  std::vector<uint8_t> bytes = ReadBytes("a.tba");
  // The image part of record 1 holds flip 1; a 1001 file stores it as 2.
  const uint8_t image[] = {2, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  // The image command of record 1 as little-endian words: opcode 2, table 1, frame 1, x 0, y 0;
  // the flip word follows at byte 10.
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(image), std::end(image));
  ASSERT_NE(at, bytes.end());
  EXPECT_EQ(at[10], 2);
}

TEST_F(AnimTest, TagsAndSequences) {
  Write(Sample(), 1005);
  TBAnim* anim = TBAnim::Load("a.tba", nullptr);
  ASSERT_NE(anim, nullptr);
  struct Case {
    int32_t arg, tagOfFrame, start, length;
  };
  // frame n's tag; the start and length of the sequence tagged `arg`.
  EXPECT_EQ(anim->GetFrameTag(0), 3);
  // Frame 1 starts no pair, so it reads 0; frame 5 is past the count, so it reads -1.
  EXPECT_EQ(anim->GetFrameTag(1), 0);
  EXPECT_EQ(anim->GetFrameTag(4), 9);
  EXPECT_EQ(anim->GetFrameTag(5), -1);
  EXPECT_EQ(anim->GetSequenceStart(8), 2);
  // Tag 3 runs from frame 0 to the next pair at frame 2, and tag 8 runs from 2 to 4.
  EXPECT_EQ(anim->GetSequenceLength(3), 2);
  EXPECT_EQ(anim->GetSequenceLength(8), 2);
  EXPECT_EQ(anim->GetSequenceLength(9), 1);  // the last pair runs to the frame count
  EXPECT_EQ(anim->GetSequenceStart(-1), 5);
  EXPECT_EQ(anim->GetSequenceLength(-1), 5);
  EXPECT_EQ(anim->GetSequenceStart(77), 0);
  EXPECT_EQ(anim->GetSequenceLength(77), 0);
  // The union of all three records: x from -3 to 25, y from 0 to 12.
  TBRect all = anim->GetFrameRect(TBANIM_ALL);
  EXPECT_EQ(all.x, -3);
  EXPECT_EQ(all.y, 0);
  EXPECT_EQ(all.w, 28);  // -3 ... 25
  EXPECT_EQ(all.h, 12);
  TBRect tagged{};
  // Frame 4 maps to record 0 at (2, 1); its rect tagged 7 sits at (1, 2) inside it, giving (3, 3)
  // with size 3 x 4.
  EXPECT_TRUE(anim->FindTaggedRect(4, 7, &tagged));
  EXPECT_EQ(tagged.x, 3);
  EXPECT_EQ(tagged.y, 3);
  EXPECT_EQ(tagged.w, 3);
  EXPECT_EQ(tagged.h, 4);
  EXPECT_FALSE(anim->FindTaggedRect(1, 0, &tagged));
  EXPECT_TRUE(anim->FindTaggedRect(TBANIM_ALL, 0, &tagged));
  EXPECT_FALSE(anim->FindTaggedRect(TBANIM_ALL, 8, &tagged));
  anim->Remove();
}

// Load fills a caller-supplied anim in place and returns it, so these overridden hooks see the
// events Draw runs.
class Recorder : public TBAnim {
 public:
  void OnEvent(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override {
    events.push_back({a, b, c, d, e});
  }
  void OnEvent2(int32_t v) override { events.push_back({v}); }
  std::vector<std::vector<int32_t>> events;
};

TEST_F(AnimTest, DrawingPlacesPartsMirrorsThemAndRunsEvents) {
  Write(Sample(), 1005);
  Recorder anim;
  ASSERT_EQ(TBAnim::Load("a.tba", &anim), &anim);
  TBBuffer target(40, 20, TBPF_8888, true);
  TBBuffer* previous = TBBuffer::MakeCurrent(&target);
  target.Clear(0);
  // Frame 0: record 0 at (2, 1) in the anim; part 0 (4 x 2) at (1, 1) in the record.
  ASSERT_TRUE(anim.Draw(0, 10, 5, 0));
  // 10 + 2 + 1 = 13 and 5 + 1 + 1 = 7, so the part covers x 13 to 16 and y 7 to 8, and 12 and 17
  // stay clear.
  EXPECT_EQ(At(target, 13, 7), part0);
  EXPECT_EQ(At(target, 16, 8), part0);
  EXPECT_EQ(At(target, 17, 8), 0u);
  EXPECT_EQ(At(target, 12, 7), 0u);
  ASSERT_EQ(anim.events.size(), 1u);
  // Event(r0, 11) arrives through the five-argument hook, with the remaining slots filled as
  // shown.
  EXPECT_EQ(anim.events[0], (std::vector<int32_t>{11, 1, 0, 0, -1}));
  // Mirrored: the record sits at 20 - 8 - 2 = 10 and the part at 8 - 1 - 4 = 3 inside it.
  target.Clear(0);
  ASSERT_TRUE(anim.Draw(0, 0, 0, 1));
  EXPECT_EQ(At(target, 13, 2), part0);
  EXPECT_EQ(At(target, 16, 2), part0);
  EXPECT_EQ(At(target, 12, 2), 0u);
  EXPECT_EQ(At(target, 17, 2), 0u);
  // Frame 3 shares record 1 with frame 1.
  anim.events.clear();
  target.Clear(0);
  ASSERT_TRUE(anim.Draw(3, 10, 0, 0));
  // Record 1 at x -3 puts part 1 (2 x 3) at x 7 to 8 and y 0 to 2.
  EXPECT_EQ(At(target, 7, 0), part1);
  EXPECT_EQ(At(target, 8, 2), part1);
  ASSERT_EQ(anim.events.size(), 2u);
  EXPECT_EQ(anim.events[0], (std::vector<int32_t>{1, 2, 3, 0, -1}));
  EXPECT_EQ(anim.events[1], (std::vector<int32_t>{5}));
  // Frame indexes outside 0 to 4 draw nothing and return false.
  EXPECT_FALSE(anim.Draw(5, 0, 0, 0));
  EXPECT_FALSE(anim.Draw(-1, 0, 0, 0));
  TBBuffer::MakeCurrent(previous);
  EXPECT_TRUE(anim.Remove());
}

TEST_F(AnimTest, BoxesFillAndOutlineInTheirColoursAndRestoreTheBuffer) {
  Write(Sample(), 1005);
  TBAnim* anim = TBAnim::Load("a.tba", nullptr);
  TBBuffer target(30, 20, TBPF_8888, true);
  TBBuffer* previous = TBBuffer::MakeCurrent(&target);
  target.Clear(0);
  target.SetPixelValue(0xFF00FF00u);
  ASSERT_TRUE(anim->Draw(2, 0, 0, 0));
  // Fill 0x0304 (red 4, green 3), then the outline 0x0102 (red 2, green 1), both opaque.
  EXPECT_EQ(At(target, 2, 2), 0xFF000304u);
  EXPECT_EQ(At(target, 1, 1), 0xFF000102u);
  EXPECT_EQ(At(target, 4, 3), 0xFF000102u);
  // The box covers x 1 to 4 and y 1 to 3 from record 2 at (0, 0); the written 0x8304 draws as
  // 0x0304, so its top bit is not part of the colour.
  EXPECT_EQ(At(target, 5, 3), 0u);
  // Drawing restores the buffer's pixel value and leaves the fill flag clear.
  EXPECT_EQ(target.pixelValue, 0xFF00FF00u);
  EXPECT_EQ(target.flags & TBBUF_FILLED, 0u);
  TBBuffer::MakeCurrent(previous);
  anim->Remove();
}

TEST_F(AnimTest, UsesAndLoadsReachTheTables) {
  Write(Sample(), 1005);
  TBAnim* anim = TBAnim::Load("a.tba", nullptr);
  TBBitmapTable* parts = anim->tables[1];
  EXPECT_EQ(anim->GetMaxBits(), 32);
  // Freeing every frame releases the table's pixels; LoadFrame(1) brings back what record 1 draws,
  // which is part 1.
  anim->FreeFrame(TBANIM_ALL);
  EXPECT_EQ(parts->frames[0].pixels, nullptr);
  anim->LoadFrame(1);
  EXPECT_NE(parts->frames[1].pixels, nullptr);
  anim->AddUse(0, 2);
  EXPECT_EQ(parts->useCount, 2);
  // Across all frames the table's count drops by 2 once, not once per frame: it goes from 2 to 0.
  anim->AddUse(TBANIM_ALL, -2);
  EXPECT_EQ(parts->useCount, 0);
  // A second load shares the anim; its tables go with the last reference.
  EXPECT_EQ(TBAnim::Load("a.tba", nullptr), anim);
  // The first Remove drops one of the two references and returns false; the second frees the anim
  // and its table.
  EXPECT_FALSE(anim->Remove());
  EXPECT_TRUE(anim->Remove());
  EXPECT_EQ(TBResource::Find("parts.tbb"), nullptr);
}

// Offsets are 16-bit words: a list starting past 65,535 words is found by the rise rule (a
// smaller offset than the one before has wrapped).
TEST_F(AnimTest, CommandOffsetsWrapPastSixtyFourKWords) {
  AnimwriteAnim a = Sample();
  AnimwriteRecord big{0, 0, 4, 4, {}};
  // Each Event2 is two words (opcode and value), so each big record holds 40,000 words.
  for (int i = 0; i < 20000; ++i) animcmd::Event2(big, static_cast<int16_t>(i));
  a.records.insert(a.records.begin(), {big, big});  // the sample's records start at 80,002 words
  a.frameMap = {0, 1, 2, 3, 4};
  Write(a, 1005);
  TBAnim* anim = TBAnim::Load("a.tba", nullptr);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->Frame(2)->commands[0], TBANIM_IMAGE);
  EXPECT_EQ(anim->Frame(3)->commands[0], TBANIM_IMAGE);
  EXPECT_EQ(anim->Frame(3)->commands[2], 1);
  EXPECT_EQ(anim->Frame(4)->commands[0], TBANIM_BOX);
  EXPECT_EQ(anim->Frame(1)->commands[2 * 19999 + 1], 19999);
  anim->Remove();
  std::string error;
  EXPECT_FALSE(AnimwriteFile(a, "old.tba", 1004, error));  // 16-bit sizes cannot hold it
  // A list longer than 65,535 words leaves the next offset where the rise rule cannot find it.
  AnimwriteAnim huge = Sample();
  // 40,000 more two-word events put record 0 well past 65,535 words.
  for (int i = 0; i < 40000; ++i) animcmd::Event2(huge.records[0], 1);
  EXPECT_FALSE(AnimwriteFile(huge, "huge.tba", 1005, error));
}

// Hostile files: every cut of a good file and fields that point outside what the file holds.
TEST_F(AnimTest, RefusesWhatDoesNotFit) {
  Write(Sample(), 1005);
  const std::vector<uint8_t> good = ReadBytes("a.tba");
  ReportCapture reports;
  // Each prefix length, from empty up to one byte short; any prefix that still loads is drawn in
  // every frame.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    WriteBytes("cut.tba", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
    if (TBAnim* anim = TBAnim::Load("cut.tba", nullptr)) {
      for (int32_t n = 0; n < static_cast<int32_t>(anim->frameCount); ++n) anim->Draw(n, 0, 0, 3);
      anim->Remove();
    }
  }
  // Header: 8 chunk + 2 magic + 2 version + 6 counts + 4 size + 4 size + 6 reserved = 32; map at 32,
  // records at 42 (12 bytes each), tags at 78, commands at 90.
  struct Patch {
    size_t at;
    std::vector<uint8_t> bytes;
    const char* what;
  };
  // Offsets follow the header layout above: 12 is the frame count, 18 the first size, 42 + 8 the
  // first record's command offset, 90 the first opcode and 92 its first argument.
  const Patch patches[] = {
      {32, {3, 0}, "a frame naming record 3 of 3"},
      {42 + 8, {0xF0, 0x0F}, "a command offset past the data"},
      {90, {9, 0}, "an unknown opcode"},
      {92, {5, 0}, "an image of set 5 without a table"},
      {92, {0xFF, 0xFF}, "an image of set -1"},
      {18, {0xFF, 0xFF, 0xFF, 0x7F}, "a command size past the end"},
      {12, {0xFF, 0xFF}, "a negative frame count"},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::vector<uint8_t> bad = good;
    std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<ptrdiff_t>(p.at));
    WriteBytes("bad.tba", bad);
    const size_t before = reports.errors.size();
    TBAnim* anim = TBAnim::Load("bad.tba", nullptr);
    EXPECT_EQ(anim, nullptr);
    if (anim != nullptr) anim->Remove();
    EXPECT_GT(reports.errors.size(), before);
  }
  AnimwriteAnim far = Sample();
  // A table index of 40,000 also makes Load return null.
  far.tables[40000] = "far.tbb";
  Write(far, 1005, "far.tba");
  EXPECT_EQ(TBAnim::Load("far.tba", nullptr), nullptr);
  EXPECT_EQ(TBResource::Find("parts.tbb"), nullptr);  // nothing stays open after a refusal
}

TEST(Animwrite, ScriptsDescribeAnimations) {
  AnimwriteAnim a;
  std::string error;
  // One keyword per line, and # starts a comment; image, rect and box commands go to the most
  // recent frame.
  ASSERT_TRUE(AnimwriteParse("size 20 10  # the anim\n"
                             "table 1 parts.tbb\n"
                             "frame 2 1 8 4\n"
                             "image 1 0 1 1 0\n"
                             "rect 7 1 2 3 4\n"
                             "frame -3 0 6 6\n"
                             "box 1 1 4 3 0x0102 0x8304\n"
                             "map 0 1 1\n"
                             "tag 0 3\n",
                             a, error))
      << error;
  EXPECT_EQ(a.width, 20);
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.records[1].x, -3);
  // Opcode 2 with the five image values, then opcode 7, the tag and the rect's four values.
  EXPECT_EQ(a.records[0].commands, (std::vector<uint16_t>{2, 1, 0, 1, 1, 0, 7, 7, 1, 2, 3, 4}));
  EXPECT_EQ(a.records[1].commands, (std::vector<uint16_t>{3, 1, 1, 4, 3, 0x0102, 0x8304}));
  EXPECT_EQ(a.frameMap, (std::vector<uint16_t>{0, 1, 1}));
  EXPECT_EQ(a.tables.at(1), "parts.tbb");
  // An image before any frame, a frame with three numbers, an unknown keyword, a non-number and an
  // empty script all fail.
  for (const char* wrong : {"image 1 0 1 1 0\n", "frame 1 2 3\n", "size 1 2\nwobble 3\n", "frame 0 0 1 1\nbox x\n", ""}) {
    EXPECT_FALSE(AnimwriteParse(wrong, a, error)) << wrong;
  }
  EXPECT_FALSE(AnimwriteParse("frame 0 0 1 1\nbox 1 2\n", a, error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

}  // namespace
