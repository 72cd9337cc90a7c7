/*
 * These tests check pixel buffers by drawing with the code under test and reading the raw bytes
 * back through pitch. Pattern gives each 8888 pixel a distinct nonzero value, so CountNonZero
 * tells how many pixels a call wrote, and At tells which source pixel landed where. The cases
 * cover filling, clipped and mirrored blits, palette conversion, refusal of oversized records, the
 * ring of current and default buffers, line clipping, presenting, copying, tiling and dirty
 * tracking.
 */
#include "toolbox/tbbuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "toolbox/tbdirty.h"
#include "toolbox/tbpalette.h"

namespace {

uint32_t Get32(const TBBuffer& b, int x, int y) {
  uint32_t v;
  // The row offset uses pitch, not width × 4, so padded rows read correctly. This helper only fits
  // 4-byte formats. Get8 serves the 1-byte ones.
  std::memcpy(&v, b.image.pixels + y * b.image.pitch + x * 4, 4);
  return v;
}

uint8_t Get8(const TBBuffer& b, int x, int y) { return b.image.pixels[y * b.image.pitch + x]; }

// A 4-byte image whose pixel (x, y) holds y * 256 + x + 1.
struct Pattern {
  Pattern(int w, int h) : buffer(w, h, TBPF_8888, true) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The +1 keeps pixel (0,0) nonzero. Rows step by 256, so values stay distinct while x <
        // 256; for example, (3,2) holds 516.
        const uint32_t v = static_cast<uint32_t>(y * 256 + x + 1);
        std::memcpy(buffer.image.pixels + y * buffer.image.pitch + x * 4, &v, 4);
      }
  }
  static uint32_t At(int x, int y) { return static_cast<uint32_t>(y * 256 + x + 1); }
  TBBuffer buffer;
};

int CountNonZero(const TBBuffer& b) {
  int n = 0;
  for (int y = 0; y < b.image.height; ++y)
    for (int x = 0; x < b.image.width; ++x) n += Get32(b, x, y) != 0;
  return n;
}

}  // namespace

TEST(TBBuffer, FillCases) {
  TBBuffer b(8, 8, TBPF_8888, true);
  b.Clear(0);
  b.SetPixelValue(7);
  b.SetFlags(TBBUF_FILLED);
  b.Fill(TBRect{0, 0, 1, 1});  // a zero-length line: nothing, as callers expect
  EXPECT_EQ(CountNonZero(b), 0);
  // A rectangle 5 wide and 1 high is drawn in full, unlike the 1 × 1 case above.
  b.Fill(TBRect{0, 0, 5, 1});
  EXPECT_EQ(CountNonZero(b), 5);
  b.Clear(0);
  b.Fill(TBRect{-2, -2, 4, 5});  // clipped to (0, 0, 2, 3)
  // The clipped area is 2 × 3 = 6 pixels. Its far corner (1,2) holds the drawing value.
  EXPECT_EQ(CountNonZero(b), 6);
  EXPECT_EQ(Get32(b, 1, 2), 7u);
  b.Clear(0);
  b.ClearFlags(TBBUF_FILLED);
  // The outline of a 4 × 3 rectangle at (1,1) takes 4 + 4 + 1 + 1 = 10 pixels. The interior pixel
  // (2,2) stays empty, and the corner (4,3) is drawn.
  b.Fill(TBRect{1, 1, 4, 3});  // outline only
  EXPECT_EQ(CountNonZero(b), 10);
  EXPECT_EQ(Get32(b, 2, 2), 0u);
  EXPECT_EQ(Get32(b, 4, 3), 7u);
  // Clear writes all 64 pixels with its own value, independent of pixelValue.
  b.Clear(0x12345678);
  EXPECT_EQ(CountNonZero(b), 64);
  EXPECT_EQ(b.pixelValue, 7u);  // Clear restores the drawing value and the flag
  EXPECT_EQ(b.flags & TBBUF_FILLED, 0u);
}

TEST(TBBuffer, BlitClipsToTheLowerRightQuarter) {
  Pattern src(20, 20);
  TBBuffer b(16, 16, TBPF_8888, true);
  b.Clear(0);
  // Only source pixels 10..19 on each axis land inside, at 0..9. For example, target (3,4)
  // receives source (13,14).
  b.Blit(&src.buffer.image, -10, -10, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(Get32(b, x, y), x < 10 && y < 10 ? Pattern::At(x + 10, y + 10) : 0u) << x << "," << y;
}

TEST(TBBuffer, MirroredBlitsReverseColumnsOrRows) {
  Pattern src(20, 20);
  TBBuffer b(32, 32, TBPF_8888, true);
  b.Clear(0);
  // Mode 1 flips columns. The source spans target x -10..9, so target x 0 shows source column 9
  // and target x 9 shows column 0.
  b.Blit(&src.buffer.image, -10, 0, 1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Get32(b, x, 3), Pattern::At(9 - x, 3));
  b.Clear(0);
  b.Blit(&src.buffer.image, 0, -10, 2);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(Get32(b, 4, y), Pattern::At(4, 9 - y));
  b.Clear(0);
  // Mode 3 flips both axes. The corner at (5,5) takes source (19,19), and the far corner (24,24)
  // takes source (0,0).
  b.Blit(&src.buffer.image, 5, 5, 3);
  EXPECT_EQ(Get32(b, 5, 5), Pattern::At(19, 19));
  EXPECT_EQ(Get32(b, 24, 24), Pattern::At(0, 0));
}

TEST(TBBuffer, EightBitWithoutPaletteOnlyIntoEightBit) {
  uint8_t pixels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The fields run width 4, height 2, 1 byte per pixel, pitch 4, then pixels, palette and format.
  TBImageRecord record{4, 2, 1, 4, pixels, nullptr, TBPF_8};
  TBBuffer b8(4, 2, TBPF_8, true), b16(4, 2, TBPF_565, true), b32(4, 2, TBPF_8888, true);
  b8.Clear(0);
  b16.Clear(0);
  b32.Clear(0);
  b8.Blit(&record, 0, 0, 0);
  EXPECT_EQ(Get8(b8, 3, 1), 8);
  b16.Blit(&record, 0, 0, 0);
  // Without a palette, an 8-bit source has no colours, so 16- and 32-bit targets must stay
  // untouched, as the checks below confirm byte by byte.
  b32.Blit(&record, 0, 0, 0);
  EXPECT_EQ(CountNonZero(b32), 0);
  for (int i = 0; i < b16.image.pitch * 2; ++i) EXPECT_EQ(b16.image.pixels[i], 0);

  TBPalette palette;
  palette.colours[8] = TBColor{255, 255, 255, 0};
  record.palette = &palette;
  b16.Blit(&record, 0, 0, 0);
  uint16_t v;
  // Pixel (3,1) of the 565 buffer lies one pitch down and 3 × 2 = 6 bytes in, and holds palette
  // entry 8.
  std::memcpy(&v, b16.image.pixels + b16.image.pitch + 6, 2);
  EXPECT_EQ(v, 0xFFFF);
  b32.Blit(&record, 0, 0, 0);
  // In 8888, white with a zero fourth component comes out with a zero top byte.
  EXPECT_EQ(Get32(b32, 3, 1), 0x00FFFFFFu);
}

// Records whose sizes do not fit their memory are refused instead of read or written outside it.
TEST(TBBuffer, RefusesRecordsThatDoNotFit) {
  uint32_t pixels[4] = {1, 2, 3, 4};
  TBBuffer b(8, 8, TBPF_8888, true);
  b.Clear(0);
  const TBImageRecord bad[] = {
      {2, 2, 4, 4, reinterpret_cast<uint8_t*>(pixels), nullptr, TBPF_8888},   // pitch below a row
      {-2, 2, 4, 8, reinterpret_cast<uint8_t*>(pixels), nullptr, TBPF_8888},  // negative size
      {2, 2, 0, 8, reinterpret_cast<uint8_t*>(pixels), nullptr, 0},           // no bytes per pixel
      {2, 2, 5, 8, reinterpret_cast<uint8_t*>(pixels), nullptr, 0},
  };
  for (const TBImageRecord& r : bad) {
    EXPECT_FALSE(TBImageRecordValid(r));
    // Each refused record must leave the target unwritten, which the count below checks across all
    // four.
    b.Blit(&r, 0, 0, 0);
  }
  EXPECT_EQ(CountNonZero(b), 0);
  const TBImageRecord good{2, 2, 4, 8, reinterpret_cast<uint8_t*>(pixels), nullptr, TBPF_8888};
  b.Blit(&good, 0, 0, 0);
  // The valid 2 × 2 record writes exactly its 4 pixels.
  EXPECT_EQ(CountNonZero(b), 4);

  // 0x7FFFFFFF pixels × 4 bytes overflows a 32-bit pitch, so no memory is allocated.
  TBBuffer huge(0x7FFFFFFF, 4, TBPF_8888, true);  // the pitch cannot be held in 32 bits
  EXPECT_EQ(huge.image.pixels, nullptr);
  TBBuffer tall(1 << 16, 1 << 15, TBPF_8888, true);  // 8 GB of pixels do not fit the record
  EXPECT_EQ(tall.image.pixels, nullptr);
  // Clear on a buffer that got no pixels must still return without writing.
  tall.Clear(0);
  TBBuffer negative(-5, 4, TBPF_8888, true);
  EXPECT_EQ(negative.image.pixels, nullptr);
}

TEST(TBBuffer, RingCurrentAndDefault) {
  TBBuffer* start = TBBuffer::Current();
  auto a = std::make_unique<TBBuffer>(2, 2, TBPF_8888, false);
  auto* w1 = reinterpret_cast<TBWindow*>(0x100);
  a->SetWindow(w1);
  auto c = std::make_unique<TBBuffer>(2, 2, TBPF_8888, false);
  c->SetWindow(w1);
  // A null window matches no buffer, and neither does a window no buffer was given.
  EXPECT_EQ(TBBuffer::FindForWindow(nullptr), nullptr);
  EXPECT_EQ(TBBuffer::FindForWindow(reinterpret_cast<TBWindow*>(0x200)), nullptr);
  TBBuffer* previous = TBBuffer::MakeCurrent(c.get());
  EXPECT_EQ(previous, start);
  // With two buffers on one window, the current one is found first. The next check shows this by
  // switching current to a.
  EXPECT_EQ(TBBuffer::FindForWindow(w1), c.get());
  TBBuffer::MakeCurrent(a.get());
  EXPECT_EQ(TBBuffer::FindForWindow(w1), a.get());
  a.reset();  // the current buffer goes: the default buffer takes its place
  EXPECT_EQ(TBBuffer::Current(), TBBuffer::Default());
  // After a goes, the search over the remaining buffers still finds c for the window.
  EXPECT_EQ(TBBuffer::FindForWindow(w1), c.get());
  c.reset();
  // The global current buffer is put back, so later tests see the state this test started with.
  TBBuffer::MakeCurrent(start);

  TBBuffer* d = TBBuffer::Default();
  Pattern src(2, 2);
  // The default buffer has no pixels. Blitting into it must do nothing, and it refuses a font,
  // leaving font null.
  d->Blit(&src.buffer.image, 0, 0, 0);
  EXPECT_EQ(d->SetFont(reinterpret_cast<TBFont*>(0x10)), nullptr);
  EXPECT_EQ(d->font, nullptr);
  EXPECT_EQ(d->image.pixels, nullptr);
}

TEST(TBBuffer, SettersAndFlags) {
  TBBuffer b(4, 4, TBPF_8888, false);
  // Alpha is clamped into 0..1 at both ends.
  b.SetAlpha(1.5f);
  EXPECT_EQ(b.alpha, 1.0f);
  b.SetAlpha(-1.0f);
  EXPECT_EQ(b.alpha, 0.0f);
  b.SetColor(TBColor{255, 255, 255, 0});
  EXPECT_EQ(b.pixelValue, 0xFFFFFFFFu);
  const int32_t pitch = b.image.pitch;
  // A format change converts the drawing value: white becomes 0xFFFF in 565. It leaves the
  // allocated image's bytes per pixel and pitch as they were.
  b.SetPixelFormat(TBPF_565);
  EXPECT_EQ(b.pixelValue, 0xFFFFu);
  EXPECT_EQ(b.image.bytesPerPixel, 4);
  EXPECT_EQ(b.image.pitch, pitch);
  b.SetPixelFormat(TBPF_8888);

  EXPECT_EQ(b.SetFlags(TBBUF_COLOR_KEY | TBBUF_CHECKER), TBBUF_COLOR_KEY);
  // GetMode reports the flags as bits: 9 with colour key and checker set. With the three further
  // flags below, all five low bits are set, giving 31.
  EXPECT_EQ(b.GetMode(), 1 + 8);
  b.SetFlags(TBBUF_REMAP | TBBUF_ONLY_ZERO | TBBUF_MODE16);
  EXPECT_EQ(b.GetMode(), 31);
  EXPECT_EQ(b.ClearFlags(TBBUF_CHECKER | TBBUF_ALPHA_BLEND), TBBUF_CHECKER);
  EXPECT_EQ(b.dirty, nullptr);
  // Turning on dirty tracking creates the list, where before it was null.
  b.SetFlags(TBBUF_TRACK_DIRTY);
  EXPECT_NE(b.dirty, nullptr);
  EXPECT_EQ(b.dirty->options, 9u);

  // The rectangle is intersected with the 4 × 4 buffer. x -2..1 becomes 0..1 (width 2), and y
  // 1..10 becomes 1..3 (height 3).
  b.ClipRect(TBRect{-2, 1, 4, 10});
  EXPECT_EQ(b.clip.x, 0);
  EXPECT_EQ(b.clip.y, 1);
  EXPECT_EQ(b.clip.w, 2);
  EXPECT_EQ(b.clip.h, 3);
  b.ClipRect(TBRect{10, 10, 2, 2});  // nothing left: unchanged
  EXPECT_EQ(b.clip.w, 2);
}

TEST(TBBuffer, DrawLineClipsAndRecordsDirty) {
  TBBuffer b(10, 10, TBPF_8, true);
  b.Clear(0);
  b.SetPixelValue(5);
  b.SetFlags(TBBUF_TRACK_DIRTY);
  // The horizontal line is clipped to x 0..9. Its dirty span ends at 10, one past the last drawn
  // pixel.
  b.DrawLine(-5, 2, 20, 2);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Get8(b, x, 2), 5);
  ASSERT_NE(b.dirty->first, nullptr);
  EXPECT_EQ(b.dirty->first->x1, 0);
  EXPECT_EQ(b.dirty->first->x2, 10);
  b.DrawLine(20, 20, 30, 30);  // outside: nothing
  int32_t x1 = -10, y1 = 0, x2 = 10, y2 = 10;  // parameters in 16.16, ends rounded to nearest
  // The line rises 10 over 20 in x, so at x = 0 it meets y = 5. It leaves through the bottom row y
  // = 9 at x = -10 + 20 × 9/10 = 8.
  ASSERT_TRUE(TBClipLine(x1, y1, x2, y2, TBRect{0, 0, 10, 10}));
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 5);
  EXPECT_EQ(x2, 8);
  EXPECT_EQ(y2, 9);
  x1 = -10, y1 = 0, x2 = 10, y2 = 20;  // passes just outside the corner
  // This line has slope 1. At x = 0 it is already at y = 10, and it reaches y = 9 only at x = -1,
  // so it never enters the square. The ends are left as passed.
  EXPECT_FALSE(TBClipLine(x1, y1, x2, y2, TBRect{0, 0, 10, 10}));
  EXPECT_EQ(x1, -10);
  EXPECT_EQ(y2, 20);
}

// The clip rectangle (10, 20, 30, 40) holds x 10..39 and y 20..59: each edge cuts the segments
// that cross it and refuses those wholly beyond it.
TEST(TBBuffer, LinesClipAgainstEachEdgeOfARectangleAwayFromTheOrigin) {
  struct Segment {
    int32_t x1, y1, x2, y2;
  };
  struct Case {
    const char* edge;
    Segment line;
    bool kept;
    Segment clipped;
  };
  const TBRect clip{10, 20, 30, 40};
  const Case cases[] = {
      {"left", {0, 30, 20, 30}, true, {10, 30, 20, 30}},
      {"left", {0, 20, 20, 40}, true, {10, 30, 20, 40}},
      {"left", {0, 30, 9, 35}, false, {}},
      {"right", {30, 40, 50, 40}, true, {30, 40, 39, 40}},
      {"right", {30, 40, 50, 60}, true, {30, 40, 39, 49}},
      {"right", {40, 30, 50, 35}, false, {}},
      {"top", {20, 10, 20, 30}, true, {20, 20, 20, 30}},
      {"top", {15, 10, 35, 30}, true, {25, 20, 35, 30}},
      {"top", {15, 0, 30, 19}, false, {}},
      {"bottom", {25, 50, 25, 70}, true, {25, 50, 25, 59}},
      {"bottom", {15, 50, 35, 70}, true, {15, 50, 24, 59}},
      {"bottom", {15, 60, 30, 80}, false, {}},
      {"inside", {12, 25, 30, 50}, true, {12, 25, 30, 50}},
      {"near the origin", {5, 5, 8, 8}, false, {}},
  };
  // Worked example for the second left case: (0,20)-(20,40) meets x = 10 at y = 30. For the second
  // right case, (30,40)-(50,60) meets x = 39 at y = 49. The last case would be inside a rectangle
  // at the origin, so it shows the clip's offset is honoured.
  for (const Case& c : cases) {
    Segment s = c.line;
    EXPECT_EQ(TBClipLine(s.x1, s.y1, s.x2, s.y2, clip), c.kept) << c.edge;
    if (!c.kept) continue;
    EXPECT_EQ(s.x1, c.clipped.x1) << c.edge;
    EXPECT_EQ(s.y1, c.clipped.y1) << c.edge;
    EXPECT_EQ(s.x2, c.clipped.x2) << c.edge;
    EXPECT_EQ(s.y2, c.clipped.y2) << c.edge;
  }
}

// Segments spanning more pixels than 16.16 parameters resolve (a list's separator drawn to a
// height read from a layout file) still end on the clip edges, and drawing them stays inside the
// pixels.
TEST(TBBuffer, LongSegmentsClipToTheirTrueEnds) {
  struct Case {
    const char* what;
    int32_t x1, y1, x2, y2;
    int32_t cx1, cy1, cx2, cy2;
  };
  const Case cases[] = {
      {"down a column", 5, 5, 5, 2000000000, 5, 5, 5, 9},
      {"in from far left", -2000000000, 3, 9, 7, 0, 7, 9, 7},
      {"through from far above", 3, -1000000000, 7, 1000000000, 5, 0, 5, 9},
      {"diagonal across", -1000000000, -999999999, 1000000000, 1000000001, 0, 1, 8, 9},
      {"whole int range", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 9, 9},
  };
  const TBRect clip{0, 0, 10, 10};
  for (const Case& c : cases) {
    int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    // In each case the clipped ends lie on the edges of the 10 × 10 clip, even where the segment's
    // length is far beyond 2^16 pixels.
    ASSERT_TRUE(TBClipLine(x1, y1, x2, y2, clip)) << c.what;
    EXPECT_EQ(x1, c.cx1) << c.what;
    EXPECT_EQ(y1, c.cy1) << c.what;
    EXPECT_EQ(x2, c.cx2) << c.what;
    EXPECT_EQ(y2, c.cy2) << c.what;
  }
  TBBuffer b(10, 10, TBPF_8888, true);
  b.Clear(0);
  b.SetPixelValue(0xFF00FF00u);
  b.DrawLine(-2000000000, 3, 9, 7);
  // The line rises only 4 over about 2e9 columns, so it crosses the whole buffer on row 7. Row 6
  // stays empty, which shows drawing uses the clipped ends.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Get32(b, x, 7), 0xFF00FF00u) << x;
  EXPECT_EQ(Get32(b, 0, 6), 0u);
}

TEST(TBBuffer, PresentCopiesIntoTheParentScaledOrNot) {
  TBBuffer parent(40, 20, TBPF_8888, true);
  parent.Clear(0);
  Pattern src(20, 10);
  TBBuffer child(&src.buffer, false);
  child.image.pixels = nullptr;
  // The child is built from the pattern's buffer. Its pointer is nulled first, so AllocateImage
  // gives the child pixels of its own, which the blit then fills.
  child.AllocateImage();
  child.Blit(&src.buffer.image, 0, 0, 0);
  child.SetParent(&parent);
  child.SetFlags(TBBUF_COLOR_KEY | TBBUF_CHECKER);  // a present is a plain copy whatever the flags
  // The rectangle clips to (0,0,5,3). Pixels (4,2) and inside are copied, while column 5 and row 3
  // stay empty.
  child.Present(TBRect{-5, -5, 10, 8});
  EXPECT_EQ(Get32(parent, 0, 0), Pattern::At(0, 0));
  EXPECT_EQ(Get32(parent, 4, 2), Pattern::At(4, 2));
  EXPECT_EQ(Get32(parent, 5, 2), 0u);
  EXPECT_EQ(Get32(parent, 4, 3), 0u);

  parent.Clear(0);
  child.SetFlags(TBBUF_SCALED_PRESENT);
  child.presentX = 1;
  child.Present(TBRect{0, 0, 20, 10});  // sizes differ after scaling: nothing is copied
  EXPECT_EQ(CountNonZero(parent), 0);

  TBBuffer same(20, 10, TBPF_8888, true);  // scaling into a parent of the same size is a copy
  same.Clear(0);
  child.SetParent(&same);
  child.presentX = 2;
  child.Present(TBRect{0, 0, 5, 5});
  // With presentX at 2, child pixel (0,0) lands at parent (2,0), and (4,4) lands at (6,4).
  EXPECT_EQ(Get32(same, 2, 0), Pattern::At(0, 0));
  EXPECT_EQ(Get32(same, 6, 4), Pattern::At(4, 4));
}

TEST(TBBuffer, CopyToKeepsTargetStateAndLinesUp) {
  Pattern src(10, 10);
  TBBuffer target(10, 10, TBPF_8888, true);
  target.Clear(0);
  target.SetFlags(TBBUF_COLOR_KEY | TBBUF_ALPHA_BLEND);
  target.ClipRect(TBRect{1, 1, 3, 3});
  // The destination starts at x -1, so its first column is dropped. Target (0,0) gets source
  // (3,3), and target (2,3) gets source (2 + 3, 3 + 3) = (5,6). Target column 3 lies past the
  // destination's x -1..2.
  src.buffer.CopyTo(TBRect{2, 3, 4, 4}, &target, TBRect{-1, 0, 4, 4});
  EXPECT_EQ(Get32(target, 0, 0), Pattern::At(3, 3));
  EXPECT_EQ(Get32(target, 2, 3), Pattern::At(5, 6));
  EXPECT_EQ(Get32(target, 3, 0), 0u);
  // The copy writes (0,0), outside the target's clip rectangle. Afterwards the target's flags and
  // clip are as they were before the call.
  EXPECT_EQ(target.flags, 1u | TBBUF_ALPHA_BLEND);
  EXPECT_EQ(target.clip.x, 1);
  EXPECT_EQ(target.clip.w, 3);
}

TEST(TBBuffer, TileFillCoversFromHalfATileOut) {
  Pattern tile(4, 3);
  TBBuffer b(9, 7, TBPF_8888, true);
  b.Clear(0);
  b.SetFlags(TBBUF_COLOR_KEY);
  b.TileFill(&tile.buffer.image);
  // Tiles start half a tile out, at (-2,-1). Pixel (2,2) maps to tile (4 mod 4, 3 mod 3) = (0,0),
  // and (8,6) maps to (10 mod 4, 7 mod 3) = (2,1).
  EXPECT_EQ(Get32(b, 0, 0), Pattern::At(2, 1));
  EXPECT_EQ(Get32(b, 2, 2), Pattern::At(0, 0));
  EXPECT_EQ(Get32(b, 8, 6), Pattern::At(2, 1));
  // Pattern values are nonzero, so 63 = 9 × 7 shows that every pixel was tiled.
  EXPECT_EQ(CountNonZero(b), 63);
  EXPECT_NE(b.flags & TBBUF_COLOR_KEY, 0u);
}

TEST(TBBuffer, DirtyTracking) {
  TBBuffer b(50, 50, TBPF_8888, true);
  Pattern src(10, 10);
  b.SetFlags(TBBUF_TRACK_DIRTY);
  b.ClipRect(TBRect{0, 0, 45, 45});
  b.Blit(&src.buffer.image, 40, 40, 0);
  ASSERT_NE(b.dirty->first, nullptr);
  EXPECT_EQ(b.dirty->first->x1, 40);
  // The blit spans x 40..49, but its dirty span is cut to the clip's right edge at 45.
  EXPECT_EQ(b.dirty->first->x2, 45);
  b.ClearDirty();
  b.SetFlags(TBBUF_FILLED);
  b.Fill(TBRect{5, 5, 3, 3});
  ASSERT_NE(b.dirty->first, nullptr);
  EXPECT_EQ(b.dirty->first->area, 9);
  // A rectangle starting at -5 is clamped, so the dirty bounds begin at 0.
  b.AddDirtyXY(-5, -5, 10, 10, true);
  EXPECT_EQ(b.dirty->x1, 0);
  b.ClearDirty();
  EXPECT_EQ(b.dirty->first, nullptr);

  TBBuffer fresh(4, 4, TBPF_8888, false);  // the dirty slots create a list on their own
  fresh.AddDirty2(TBRect{0, 0, 2, 2}, false);
  ASSERT_NE(fresh.dirty, nullptr);
  EXPECT_NE(fresh.dirty->first, nullptr);
}
