/*
 * Tests TBBitmapTable as a named, reference-counted resource, and TBBuffer::DrawBox, which lays
 * out a nine-frame table as a box. Tables are generated and saved through the BitmapTest fixture,
 * then reopened by name. The Open flags decide whether frames load at open, on request one at a
 * time or all at the first request, and whether the loader stays open. BoxTest makes solid frames
 * and records each one's colour, so drawn pixels can be mapped back to frame indexes. The box
 * tests compare those maps, check that the clip is restored, and check that tiles stay inside the
 * box and in step with its corner.
 */
#include "toolbox/tbbitmaptable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bitmap_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbitmaploader.h"

namespace {

using TableTest = BitmapTest;

TEST_F(TableTest, OpeningANameTwiceSharesOneTable) {
  TBBitmapTable* source = Generate("s", GeneratedTable{TBPF_8888, {{2, 2}, {3, 3}}, 1, false});
  ASSERT_TRUE(source->Save("s.tbb"));
  source->Remove();
  TBBitmapTable* a = TBBitmapTable::Open("s.tbb", 0);
  // Names match case-blind, so the second open returns the same table with a count of 2. Remove
  // returns true only when the last reference goes, after which the name is no longer found.
  TBBitmapTable* b = TBBitmapTable::Open("S.TBB", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_FALSE(a->Remove());
  EXPECT_TRUE(a->Remove());
  EXPECT_EQ(TBResource::Find("s.tbb"), nullptr);
}

TEST_F(TableTest, FlagsChooseWhenFramesLoad) {
  TBBitmapTable* source = Generate("f", GeneratedTable{TBPF_565, {{2, 2}, {3, 3}, {4, 4}}, 2, false});
  ASSERT_TRUE(source->Save("f.tbb"));
  source->Remove();
  struct Case {
    uint32_t flags;
    int loadedAfterOpen;
    int loadedAfterAskingForOne;
    bool keptOpen;
  };
  // With no flags, nothing loads at open and the first request loads all three frames.
  // TBTABLE_ON_DEMAND loads only the frame asked for, TBTABLE_LOAD_ALL loads all at open, and the
  // loader stays open only with TBTABLE_KEEP_OPEN.
  const Case cases[] = {
      {0, 0, 3, false},
      {TBTABLE_ON_DEMAND, 0, 1, false},
      {TBTABLE_ON_DEMAND | TBTABLE_KEEP_OPEN, 0, 1, true},
      {TBTABLE_LOAD_ALL, 3, 3, false},
      {TBTABLE_SET_UP | TBTABLE_ON_DEMAND, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TBBitmapTable* t = TBBitmapTable::Open("f.tbb", c.flags);
    ASSERT_NE(t, nullptr);
    auto loaded = [t] {
      int n = 0;
      for (const TBImageRecord& r : t->frames) n += r.pixels != nullptr;
      return n;
    };
    EXPECT_EQ(loaded(), c.loadedAfterOpen);
    EXPECT_EQ(t->loader->IsOpen(), c.keptOpen);
    EXPECT_EQ(t->GetFrameCount(), 3u);
    const TBImageRecord* frame = t->LoadImages(2);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(MatchesGenerated(*frame, 2, 2));
    EXPECT_EQ(loaded(), c.loadedAfterAskingForOne);
    // Both out-of-range requests return null, yet afterwards every frame is loaded whatever the
    // flags were.
    EXPECT_EQ(t->LoadImages(3), nullptr);
    EXPECT_EQ(t->LoadImages(-1), nullptr);
    EXPECT_EQ(loaded(), 3);
    t->FreeImages(0);  // only -1 frees
    EXPECT_EQ(loaded(), 3);
    t->FreeImages(-1);
    EXPECT_EQ(loaded(), 0);
    t->Remove();
  }
}

TEST_F(TableTest, MissingFilesFailOnlyWhenTheFlagsReadThem) {
  // With no flags, Open reads nothing, so a missing file still gives a table, with no frames.
  // TBTABLE_SET_UP or a kept-open loader reads the file at once, fails, and leaves no named
  // resource behind.
  TBBitmapTable* lazy = TBBitmapTable::Open("missing.tbb", 0);
  ASSERT_NE(lazy, nullptr);  // nothing is read yet
  EXPECT_EQ(lazy->GetFrameCount(), 0u);
  EXPECT_EQ(lazy->LoadImages(0), nullptr);
  lazy->Remove();
  EXPECT_EQ(TBBitmapTable::Open("missing.tbb", TBTABLE_SET_UP), nullptr);
  EXPECT_EQ(TBBitmapTable::Open("missing.tbb", TBTABLE_ON_DEMAND | TBTABLE_KEEP_OPEN), nullptr);
  EXPECT_EQ(TBResource::Find("missing.tbb"), nullptr);
  // No loader is registered for .png, so Open fails even with no flags.
  EXPECT_EQ(TBBitmapTable::Open("picture.png", 0), nullptr);
}

// Nine solid frames: frame i is filled with the value 0x10 + i in every byte.
class BoxTest : public BitmapTest {
 protected:
  // Makes count frames of w x h, each name unique by count and width. Each frame's colour is taken
  // from its top-left pixel, which empty frames lack.
  TBBitmapTable* Frames(int count, int w, int h) {
    GeneratedTable spec{TBPF_8888, {}, 7, false, true};
    spec.sizes.assign(static_cast<size_t>(count), {w, h});
    TBBitmapTable* t = Generate("box" + std::to_string(count) + "_" + std::to_string(w), spec);
    if (w > 0 && h > 0)
      for (int i = 0; i < count; ++i) colour[i] = Pixel(t->frames[static_cast<size_t>(i)], 0, 0);
    return t;
  }
  // memcpy avoids an unaligned or type-punned four-byte read.
  static uint32_t Pixel(const TBImageRecord& r, int x, int y) {
    uint32_t v;
    std::memcpy(&v, r.pixels + y * r.pitch + x * 4, 4);
    return v;
  }
  // Frame colours for mapping drawn pixels back to indexes; entries for frames not generated stay
  // zero.
  uint32_t colour[9] = {};
};

TEST_F(BoxTest, TooFewFramesReportAndDrawNothing) {
  TBBitmapTable* eight = Frames(8, 2, 2);
  TBBuffer target(10, 10, TBPF_8888, true);
  target.Clear(0);
  ReportCapture reports;
  // Eight frames are one short of the nine a box uses, and a null table is refused as well, each
  // with one error report and no pixels drawn.
  target.DrawBox(eight, 0, TBRect{0, 0, 10, 10}, TBBOX_FILL);
  target.DrawBox(nullptr, 0, TBRect{0, 0, 10, 10}, TBBOX_FILL);
  ASSERT_EQ(reports.errors.size(), 2u);
  EXPECT_EQ(reports.errors[0], "TBBuffer::DrawBox() was passed an index that is too large.");
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(Pixel(target.image, x, y), 0u);
  eight->Remove();
}

// Which frame each pixel shows ('F': the drawing colour), with 2 x 2 frames: corners, edges tiled
// and cut where the far corner begins, the centre as the mode says.
TEST_F(BoxTest, CornersEdgesAndCentre) {
  TBBitmapTable* t = Frames(9, 2, 2);
  struct Case {
    const char* what;
    TBRect box;
    uint32_t centre;
    const char* picture;
  };
  // With 2 x 2 frames, a 9 x 7 box at (1, 1) gives corners two pixels each way. That leaves a top
  // edge of five pixels, tiled 2 + 2 + 1, and three centre rows. In the 3 x 3 box, the far corners
  // keep their full two pixels and the near ones are cut to the one pixel before them, with no
  // edge or centre left.
  const Case cases[] = {
      {"tiled centre", {1, 1, 9, 7}, TBBOX_TILE,
       "..........."
       ".001111122."
       ".001111122."
       ".334444455."
       ".334444455."
       ".334444455."
       ".667777788."
       ".667777788."
       "..........."},
      {"filled centre", {1, 1, 6, 6}, TBBOX_FILL,
       "..........."
       ".001122...."
       ".001122...."
       ".33FF55...."
       ".33FF55...."
       ".667788...."
       ".667788...."
       "..........."
       "..........."},
      {"centre left alone", {0, 0, 5, 5}, 0,
       "00122......"
       "00122......"
       "33.55......"
       "66788......"
       "66788......"
       "..........."
       "..........."
       "..........."
       "..........."},
      {"smaller than its corners: no centre", {2, 2, 3, 3}, TBBOX_FILL | TBBOX_WHOLE,
       "..........."
       "..........."
       "..022......"
       "..688......"
       "..688......"
       "..........."
       "..........."
       "..........."
       "..........."},
      {"the whole rectangle filled first", {1, 1, 6, 5}, TBBOX_FILL | TBBOX_WHOLE,
       "..........."
       ".001122...."
       ".001122...."
       ".33FF55...."
       ".667788...."
       ".667788...."
       "..........."
       "..........."
       "..........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBBuffer target(11, 9, TBPF_8888, true);
    target.Clear(0);
    // The drawing colour is one no frame has, so filled pixels map to 'F'.
    target.SetPixelValue(0xFF123456u);
    target.DrawBox(t, 0, c.box, c.centre);
    std::string drawn;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 11; ++x) {
        const uint32_t v = Pixel(target.image, x, y);
        char ch = v == 0xFF123456u ? 'F' : '.';
        for (int i = 0; i < 9; ++i)
          if (v == colour[i]) ch = static_cast<char>('0' + i);
        drawn += ch;
      }
    }
    EXPECT_EQ(drawn, c.picture);
    // After drawing, no filled flag is left set and the clip keeps the buffer's full width.
    EXPECT_EQ(target.flags & TBBUF_FILLED, 0u);
    EXPECT_EQ(target.clip.w, 11);
  }
  t->Remove();
}

// Edge and centre tiles longer than what is left are cut at the far corner, never drawn past the box.
TEST_F(BoxTest, LongTilesAreCutInsideTheBox) {
  // 1-pixel corners in a 7 x 7 box leave runs of 5: a 4-long edge tile is drawn whole and then cut
  // to 1, and the 3 x 3 centre is tiled 3 + 2 each way.
  GeneratedTable spec{TBPF_8888, {{1, 1}, {4, 1}, {1, 1}, {1, 4}, {3, 3}, {1, 4}, {1, 1}, {4, 1}, {1, 1}}, 5, false, true};
  TBBitmapTable* t = Generate("long", spec);
  for (uint32_t centre : {uint32_t{TBBOX_TILE}, uint32_t{TBBOX_TILE | TBBOX_WHOLE}}) {
    TBBuffer target(12, 12, TBPF_8888, true);
    target.Clear(0);
    target.DrawBox(t, 0, TBRect{0, 0, 7, 7}, centre);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) EXPECT_EQ(Pixel(target.image, x, y) != 0, x < 7 && y < 7) << x << "," << y;
  }
  t->Remove();
}

// Frames of no size end the edge and centre walks instead of looping for ever.
TEST_F(BoxTest, FramesWithoutSizeDrawNothingAndReturn) {
  // Zero-size frames yield no colours, so the test checks only that nothing is drawn and that
  // DrawBox returns.
  TBBitmapTable* t = Frames(9, 0, 0);
  TBBuffer target(8, 8, TBPF_8888, true);
  target.Clear(0);
  target.DrawBox(t, 0, TBRect{0, 0, 8, 8}, TBBOX_TILE);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(target.image, x, y), 0u);
  t->Remove();
}

// A box far larger than the buffer lays only the tiles that show, each where the walk from the
// box's own corner puts it: every visible pixel is the tile's pixel at its distance from there.
TEST_F(BoxTest, ABoxReachingFarOutsideTheBufferKeepsItsTilesInStep) {
  GeneratedTable spec{TBPF_8888, {}, 11, false, false};
  spec.sizes.assign(9, {3, 3});
  TBBitmapTable* t = Generate("far", spec);
  struct Case {
    const char* what;
    TBRect box;
    int frame;                 // the frame the checked pixels show
    int64_t originX, originY;  // where that frame's walk starts
    TBRect checked;            // the buffer's pixels it covers
  };
  // With 3 x 3 frames, the centre's walk starts 3 in from the box's corner and the right edge's
  // walk 3 in from its far side. For example, -4000 + 4011 - 3 = 8, the buffer column where that
  // edge first shows.
  const Case cases[] = {
      {"the centre", {-2000, -1001, 4005, 2003}, 4, -2000 + 3, -1001 + 3, {0, 0, 11, 9}},
      {"the top edge", {-1999, 1, 4005, 20}, 1, -1999 + 3, 1, {0, 1, 11, 3}},
      {"the left edge", {1, -1000, 20, 2003}, 3, 1, -1000 + 3, {1, 0, 3, 9}},
      {"the right edge", {-4000, -1001, 4011, 2003}, 5, -4000 + 4011 - 3, -1001 + 3, {8, 0, 3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBBuffer target(11, 9, TBPF_8888, true);
    target.Clear(0);
    target.DrawBox(t, 0, c.box, TBBOX_TILE);
    const TBImageRecord& tile = t->frames[static_cast<size_t>(c.frame)];
    for (int y = c.checked.y; y < c.checked.y + c.checked.h; ++y)
      for (int x = c.checked.x; x < c.checked.x + c.checked.w; ++x) {
        // The checked pixels all lie past their origin, so % gives the tile column and row
        // directly; for the centre, x 0 is 1997 past -1997, and 1997 % 3 = 2.
        const int64_t u = (x - c.originX) % 3, v = (y - c.originY) % 3;
        ASSERT_EQ(Pixel(target.image, x, y), Pixel(tile, static_cast<int>(u), static_cast<int>(v))) << x << "," << y;
      }
    // The clip is back to the whole buffer after a box spanning thousands of pixels.
    EXPECT_EQ(target.clip.w, 11);
    EXPECT_EQ(target.clip.h, 9);
  }
  t->Remove();
}

}  // namespace
