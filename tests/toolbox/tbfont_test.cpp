/*
 * Tests TBFont: loading files written by FontbuildWrite in each version, sharing a loaded font by
 * name, building fonts from DejaVu Sans, reducing oversampled glyphs to coverage, refusing
 * malformed files, text metrics, and drawing into buffers of each pixel format with blending,
 * palette lookup, clipping and dirty tracking. SmallFont builds a tiny font in memory that most
 * tests draw or write, Write saves a font through the font builder, and Read fetches one pixel
 * whatever its byte width. Fonts from Load or Add are let go with Remove, while SmallFont's are
 * owned by a unique_ptr.
 */
#include "toolbox/tbfont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "files_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbdirty.h"
#include "toolbox/tbpalette.h"
#include "tools/fontbuild/fontbuild.h"

namespace {

using FontTest = FilesTest;

// A font in memory: glyph 'A' a 3 x 2 mask (rows 101, 011), glyph 'B' a 2 x 2 coverage map, each
// advancing 4; every glyph is 6 high in its cell.
std::unique_ptr<TBFont> SmallFont(bool alpha) {
  // Glyph fields, in the order the checks below read them, are offset, x, y, width, height,
  // advance and cell height; every glyph but A and B has no ink, an advance of 4 and a cell height
  // of 6.
  auto f = std::make_unique<TBFont>();
  std::snprintf(f->name, sizeof f->name, "small");
  for (TBGlyph& g : f->glyphs) g = TBGlyph{0, 0, 0, 0, 0, 4, 6};
  if (alpha) {
    // One coverage byte per pixel, row by row: A uses the four bytes at offset 0 and B the last
    // two at offset 4.
    const uint8_t coverage[] = {255, 128, 0, 64, 255, 255};
    f->flags = TBFONT_ALPHA;
    f->dataSize = sizeof coverage;
    f->data = static_cast<uint8_t*>(std::malloc(f->dataSize));
    std::memcpy(f->data, coverage, sizeof coverage);
    f->glyphs[uint8_t{'A'}] = TBGlyph{0, 0, 1, 2, 2, 4, 6};   // 255 128 / 0 64
    f->glyphs[uint8_t{'B'}] = TBGlyph{4, 1, 0, 1, 2, 4, 6};   // 255 / 255, one pixel right of the pen
  } else {
    // One 32-bit word per glyph row with the leftmost pixel in the top bit: 0xA0000000 and
    // 0x60000000 are A's rows 101 and 011, and 0xC0000000 and 0x40000000 are B's rows 11 and 01,
    // which is why B's offset is 2.
    const uint32_t words[] = {0xA0000000u, 0x60000000u, 0xC0000000u, 0x40000000u};
    f->dataSize = sizeof words;
    f->data = static_cast<uint8_t*>(std::malloc(f->dataSize));
    std::memcpy(f->data, words, sizeof words);
    // A sits one column right of the pen and B one column left of it, which the metric and draw
    // tables below depend on.
    f->glyphs[uint8_t{'A'}] = TBGlyph{0, 1, 0, 3, 2, 4, 6};
    f->glyphs[uint8_t{'B'}] = TBGlyph{2, -1, 0, 2, 2, 4, 6};
  }
  return f;
}

// An ASSERT in a void helper returns from the helper only, so the caller goes on and then fails
// when it loads the file.
void Write(const TBFont& font, const std::string& name, uint16_t version) {
  std::string error;
  ASSERT_TRUE(FontbuildWrite(font, name, version, error)) << error;
}

// Version 1000 stores no name, so the name loads empty; glyph C checks that x -3 and y 2 survive
// each version's glyph record layout, and 1003 must be refused with an error report.
TEST_F(FontTest, EveryVersionUpTo1002LoadsAndLaterIsRefused) {
  auto small = SmallFont(false);
  small->glyphs[uint8_t{'C'}] = TBGlyph{0, -3, 2, 1, 1, 5, 6};  // an x offset of -3 in the 8-byte records
  for (uint16_t version : {1000, 1001, 1002}) {
    SCOPED_TRACE(version);
    const std::string name = "v" + std::to_string(version) + ".tbf";
    Write(*small, name, version);
    TBFont* font = TBFont::Load(name.c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->name, version >= 1001 ? "small" : "");
    EXPECT_EQ(font->glyphs[uint8_t{'C'}].x, -3);
    EXPECT_EQ(font->glyphs[uint8_t{'C'}].y, 2);
    EXPECT_EQ(std::memcmp(font->glyphs, small->glyphs, sizeof small->glyphs), 0);
    ASSERT_EQ(font->dataSize, small->dataSize);
    EXPECT_EQ(std::memcmp(font->data, small->data, small->dataSize), 0);
    // Each version's font is released before the next one is loaded.
    font->Remove();
  }
  Write(*small, "v1003.tbf", 1003);
  ReportCapture reports;
  EXPECT_EQ(TBFont::Load("v1003.tbf"), nullptr);
  EXPECT_FALSE(reports.errors.empty());
}

// A name that differs only in case finds the same font and raises its reference count to 2; each
// Remove drops one reference, and only the last, which returns true, takes the font away from the
// buffers using it.
TEST_F(FontTest, LoadingANameTwiceSharesOneFont) {
  auto small = SmallFont(true);
  Write(*small, "Arial22.tbf", 1002);
  // The font in memory is freed before loading, so the loaded font cannot be sharing its data.
  small.reset();
  TBFont* a = TBFont::Load("Arial22.tbf");
  TBFont* b = TBFont::Load("arial22.TBF");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  // Buffers drawing with a font that goes lose it.
  TBBuffer buffer(4, 4, TBPF_8888, true);
  buffer.SetFont(a);
  EXPECT_FALSE(a->Remove());
  EXPECT_EQ(buffer.font, a);
  EXPECT_TRUE(a->Remove());
  EXPECT_EQ(buffer.font, nullptr);
}

// Add(1, ...) builds the font from DejaVu Sans at height 22; a second write of the loaded font
// must give the same bytes as the first, so nothing is lost between save and load.
TEST_F(FontTest, BuiltFromDejaVuSansItSurvivesASaveByteForByte) {
  TBFont* built = TBFont::Add(1, "DejaVu Sans", 22, 400, 0, 0, 0);
  ASSERT_NE(built, nullptr);
  EXPECT_STREQ(built->name, "DejaVu Sans");
  EXPECT_EQ(built->flags, static_cast<uint32_t>(TBFONT_ALPHA));
  EXPECT_EQ(built->GetMaxHeight(), 22);
  EXPECT_TRUE(built->GlyphsFit());
  int inked = 0;
  for (int c = 33; c < 127; ++c) inked += built->glyphs[c].width > 0 && built->glyphs[c].advance > 0;
  EXPECT_EQ(inked, 94);  // every printable ASCII glyph has ink and an advance
  EXPECT_GT(built->glyphs[uint8_t{'W'}].advance, built->glyphs[uint8_t{'i'}].advance);
  Write(*built, "dejavu.tbf", 1002);
  TBFont* loaded = TBFont::Load("dejavu.tbf");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::memcmp(loaded->glyphs, built->glyphs, sizeof built->glyphs), 0);
  ASSERT_EQ(loaded->dataSize, built->dataSize);
  EXPECT_EQ(std::memcmp(loaded->data, built->data, built->dataSize), 0);
  Write(*loaded, "again.tbf", 1002);
  EXPECT_EQ(ReadBytes("again.tbf"), ReadBytes("dejavu.tbf"));
  loaded->Remove();
  built->Remove();
}

TEST_F(FontTest, SystemFontModesMakeMasksAlphaOrReducedGlyphs) {
  struct Case {
    int32_t mode, height;
    uint32_t flags;
  };
  // Mode 0 yields a mask font, mode 2 an alpha one, and mode 4, asked for at eight times the
  // height, a reduced one whose largest cell height is still 16; a null HFONT yields no font.
  for (const Case& c : {Case{0, 16, 0}, Case{2, 16, TBFONT_ALPHA}, Case{4, 16 * 8, TBFONT_ALPHA_REDUCED}}) {
    SCOPED_TRACE(c.mode);
    TBFont* font = TBFont::Add(c.mode, "DejaVu Sans", c.height, 400, 0, 0, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->flags, c.flags);
    EXPECT_TRUE(font->GlyphsFit());
    EXPECT_EQ(font->GetMaxHeight(), 16);
    EXPECT_NEAR(font->glyphs[uint8_t{'M'}].advance, 14, 2);
    font->Remove();
  }
  EXPECT_EQ(TBFont::Add(static_cast<HFONT>(nullptr), 0), nullptr);
}

TEST_F(FontTest, OversampledGlyphsAreReducedToCoverage) {
  // One glyph of 16 x 9 oversampled pixels: the first 8 x 8 block full, the second half full,
  // the last row (a band of its own) one bit.
  auto f = std::make_unique<TBFont>();
  f->flags = TBFONT_OVERSAMPLED;
  f->dataSize = 9 * 4;
  f->data = static_cast<uint8_t*>(std::calloc(f->dataSize, 1));
  for (int row = 0; row < 8; ++row) {
    const uint32_t word = 0xFFF00000u;  // 12 set bits: 8 in byte 0, 4 in byte 1
    std::memcpy(f->data + row * 4, &word, 4);
  }
  const uint32_t last = 0x00800000u;
  std::memcpy(f->data + 32, &last, 4);
  // Each size is rounded up to whole blocks of 8 on loading, as the x comment below shows: width
  // 16 to 2, height 9 to 2, y 15 to 2, advance 33 to 5 and cell height 176 to 22.
  f->glyphs[uint8_t{'x'}] = TBGlyph{0, -9, 15, 16, 9, 33, 176};
  std::string error;
  // Versions before 1002 hold no flags: the builder refuses.
  EXPECT_FALSE(FontbuildWrite(*f, "over.tbf", 1001, error));
  Write(*f, "over.tbf", 1002);
  f.reset();
  TBFont* font = TBFont::Load("over.tbf");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->flags, static_cast<uint32_t>(TBFONT_ALPHA_REDUCED));
  const TBGlyph& g = font->glyphs[uint8_t{'x'}];
  EXPECT_EQ(g.width, 2);
  EXPECT_EQ(g.height, 2);
  EXPECT_EQ(g.x, -1);  // (-9 + 7) >> 3
  EXPECT_EQ(g.y, 2);
  EXPECT_EQ(g.advance, 5);
  EXPECT_EQ(g.cellHeight, 22);
  ASSERT_EQ(font->dataSize, 4u);
  const uint8_t* c = font->data + g.offset;
  EXPECT_EQ(c[0], 255);  // 64 bits x 4, capped
  EXPECT_EQ(c[1], 128);  // 32 bits x 4
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[3], 4);    // byte 1 of the last row: one bit
  font->Remove();
}

// Every copy of a valid file cut short by two bytes or more must fail to load.
TEST_F(FontTest, HostileFilesAreRefused) {
  auto small = SmallFont(true);
  Write(*small, "good.tbf", 1002);
  const std::vector<uint8_t> good = ReadBytes("good.tbf");
  ReportCapture reports;
  for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
    WriteBytes("cut.tbf", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
    EXPECT_EQ(TBFont::Load("cut.tbf"), nullptr) << cut;
  }
  struct Case {
    const char* what;
    TBGlyph glyph;
    uint32_t flags;
  };
  // In each case glyph Z reaches past the six data bytes; the last offset lies near 2^32, where
  // adding the glyph's size would wrap a 32-bit sum. Load must refuse the file and add an error
  // report.
  const Case cases[] = {
      {"an offset past the data", TBGlyph{5, 0, 0, 2, 2, 4, 6}, TBFONT_ALPHA},
      {"rows past the data", TBGlyph{0, 0, 0, 3, 3, 4, 6}, TBFONT_ALPHA},
      {"a mask past the data", TBGlyph{1, 0, 0, 40, 1, 4, 6}, 0},
      {"an oversampled mask past the data", TBGlyph{0, 0, 0, 8, 9, 4, 6}, TBFONT_OVERSAMPLED},
      {"a huge offset", TBGlyph{0xFFFFFFF0u, 0, 0, 1, 1, 4, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    small->glyphs[uint8_t{'Z'}] = c.glyph;
    // The flags are changed only for this write and put back, so the next case starts from the
    // alpha font.
    const uint32_t saved = small->flags;
    small->flags = c.flags;
    Write(*small, "bad.tbf", 1002);
    small->flags = saved;
    const size_t before = reports.errors.size();
    EXPECT_EQ(TBFont::Load("bad.tbf"), nullptr);
    EXPECT_GT(reports.errors.size(), before);
  }
  small.reset();
  // A data size larger than the file.
  std::vector<uint8_t> bad = good;
  // The test takes the data size field to end 6 bytes before the end of the file, ahead of the six
  // data bytes; writing 0x7F into its top byte claims far more data than the file holds.
  const size_t sizeAt = good.size() - 6 - 4;
  bad[sizeAt + 3] = 0x7F;
  WriteBytes("big.tbf", bad);
  EXPECT_EQ(TBFont::Load("big.tbf"), nullptr);
}

TEST(TBFontMetrics, WidthsHeightsAndMaxima) {
  auto f = SmallFont(false);
  struct Case {
    const char* text;
    int32_t n;
    bool tight;
    int32_t width;
  };
  // n limits how many characters are counted, with -1 meaning the whole string; tight widths end
  // at the last glyph's ink, so AB is A's advance 4 plus B's width 2 and offset -1, giving 5.
  const Case cases[] = {
      {"A", -1, true, 4},    // width 3 + x offset 1
      {"A", -1, false, 4},   // its advance
      {"B", -1, true, 1},    // width 2 + x offset -1
      {"AB", -1, true, 5},
      {"ABAB", 3, false, 12},
      {"AB", 0, true, 0},
      {"", -1, true, 0},
      {nullptr, -1, true, 0},
      {" ", -1, true, 4},    // no ink: its advance
  };
  for (const Case& c : cases) EXPECT_EQ(f->GetTextWidth(c.text, c.n, c.tight), c.width) << (c.text ? c.text : "null");
  // The text height is the cell height 6, and 0 for no characters or null text.
  EXPECT_EQ(f->GetTextHeight("AB", -1), 6);
  EXPECT_EQ(f->GetTextHeight("AB", 0), 0);
  EXPECT_EQ(f->GetTextHeight(nullptr, 3), 0);
  // The largest advance and cell height are taken over all glyphs, so raising one glyph to 9 and 8
  // sets both maxima.
  f->glyphs[uint8_t{'q'}].advance = 9;
  f->glyphs[uint8_t{'q'}].cellHeight = 8;
  EXPECT_EQ(f->GetMaxWidth(), 9);
  EXPECT_EQ(f->GetMaxHeight(), 8);
}

// "AB" drawn at (0, 0) into 6 x 3 buffers of each format on a background: the expected pixels.
struct FormatCase {
  int32_t format;
  uint32_t background;
  uint32_t colour;
  // alphaFont chooses SmallFont's coverage font over its mask font; blend sets or clears
  // TBBUF_ALPHA_BLEND on the buffer.
  bool alphaFont;
  bool blend;
  std::vector<uint32_t> expected;
};

// Copies bytesPerPixel bytes of pixel (x, y) into a zeroed word, so 1- and 2-byte pixels compare
// as small values.
uint32_t Read(const TBBuffer& b, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, b.image.pixels + y * b.image.pitch + x * b.image.bytesPerPixel, static_cast<size_t>(b.image.bytesPerPixel));
  return v;
}

TEST(TBFontDraw, EveryFormatMatchesItsTable) {
  const uint32_t K = 0xFF000000u;
  // Each expected list holds the 6 x 3 pixels row by row. With blending, coverage 128 of
  // 0xFF00FF00 over 0xFF0000FF gives green 0x80 and blue 0x7F; without it, the 0x80 top byte of
  // 0x80CCBBAA becomes 0x40 at coverage 128 and 0x20 at coverage 64.
  const FormatCase cases[] = {
      // 1-bit: 'A' rows 101 / 011 at x 1; 'B' rows 11 / 01 at x 3 (pen 4, offset -1).
      {TBPF_8, 7, 200, false, true, {7, 200, 7, 200, 200, 7, 7, 7, 200, 200, 200, 7, 7, 7, 7, 7, 7, 7}},
      {TBPF_555, 0x8000, 0xFC00, false, true,
       {0x8000, 0xFC00, 0x8000, 0xFC00, 0xFC00, 0x8000, 0x8000, 0x8000, 0xFC00, 0xFC00, 0xFC00, 0x8000,
        0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}},
      {TBPF_8888, K, 0x00112233, false, true,
       {K, 0xFF112233, K, 0xFF112233, 0xFF112233, K, K, K, 0xFF112233, 0xFF112233, 0xFF112233, K, K, K, K, K, K, K}},
      // Alpha: 'A' (255 128 / 0 64) at (0, 1); 'B' (255 / 255) at (5, 0).
      {TBPF_565, 0x0000, 0xFFFF, true, true,
       {0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0x8410, 0, 0, 0, 0xFFFF, 0, 0x4208, 0, 0, 0, 0}},
      {TBPF_4444, 0x000F, 0xF00F, true, true,
       {0xF, 0xF, 0xF, 0xF, 0xF, 0xF00F, 0xF00F, 0x800F, 0xF, 0xF, 0xF, 0xF00F, 0xF, 0x400F, 0xF, 0xF, 0xF, 0xF}},
      // Coverage written, not blended, when the buffer does not blend: the colour with alpha a.
      {TBPF_4444, 0x1234, 0xF0FF, true, false,
       {0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0xF0FF, 0xF0FF, 0xF0F8, 0x1234, 0x1234, 0x1234, 0xF0FF, 0x1234, 0xF0F4,
        0x1234, 0x1234, 0x1234, 0x1234}},
      {TBPF_8888, 0xFF0000FFu, 0xFF00FF00u, true, true,
       {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00807Fu,
        0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu, 0xFF0040BFu, 0xFF0000FFu, 0xFF0000FFu,
        0xFF0000FFu, 0xFF0000FFu}},
      // Blends round: half of red 1 over black is 1.
      {TBPF_8888, K, 0xFF000001u, true, true,
       {K, K, K, K, K, 0xFF000001u, 0xFF000001u, 0xFF000001u, K, K, K, 0xFF000001u, K, K, K, K, K, K}},
      {TBPF_8888, 0x11223344u, 0x80CCBBAAu, true, false,
       {0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u, 0x11223344u, 0x80CCBBAAu, 0x80CCBBAAu, 0x40CCBBAAu,
        0x11223344u, 0x11223344u, 0x11223344u, 0x80CCBBAAu, 0x11223344u, 0x20CCBBAAu, 0x11223344u, 0x11223344u,
        0x11223344u, 0x11223344u}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << (c.alphaFont ? " alpha" : " mask") << (c.blend ? " blend" : ""));
    auto font = SmallFont(c.alphaFont);
    TBBuffer b(6, 3, c.format, true);
    b.Clear(c.background);
    b.SetPixelValue(c.colour);
    // Blending is set or cleared for every case, so no case relies on the buffer's initial flags.
    if (c.blend) b.SetFlags(TBBUF_ALPHA_BLEND); else b.ClearFlags(TBBUF_ALPHA_BLEND);
    font->Draw(&b, "AB", 0, 0, -1);
    std::vector<uint32_t> drawn;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) drawn.push_back(Read(b, x, y));
    EXPECT_EQ(drawn, c.expected);
  }
}

TEST(TBFontDraw, EightBitBuffersBlendThroughThePalette) {
  auto font = SmallFont(true);
  TBBuffer b(6, 3, TBPF_8, true);
  TBColor colours[256];
  // A grey ramp makes each index equal its own grey level, so a blended colour maps back to a
  // nearby index.
  for (int i = 0; i < 256; ++i) colours[i] = TBColor{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  b.ownPalette->SetColors(colours, 0, 256);
  b.Clear(20);
  b.SetPixelValue(220);
  font->Draw(&b, "A", 0, 0, -1);
  EXPECT_EQ(b.image.pixels[b.image.pitch], 220);      // full coverage: the colour itself
  // Half way from 20 to 220, through the cache's 565 key: within a step of green.
  EXPECT_NEAR(b.image.pixels[b.image.pitch + 1], 119, 6);
  EXPECT_EQ(b.image.pixels[2 * b.image.pitch], 20);
  EXPECT_NEAR(b.image.pixels[2 * b.image.pitch + 1], 69, 6);
  // The text palette cache is global, and both 8-bit drawing tests make this call before they end.
  TBSetTextPaletteCache(false, true);
}

// The clip covers x 5 to 10. The glyph starting at 3 shows only its last column, at x 5, in both
// rows; the one at 7 is drawn whole, the one at 11 lies past the right edge, and the dirty box
// shrinks to match.
TEST(TBFontDraw, ClippingSkipsLeadingGlyphsAndStopsAtTheRightEdge) {
  auto font = SmallFont(false);
  TBBuffer b(20, 4, TBPF_8, true);
  b.Clear(0);
  b.SetPixelValue(9);
  b.ClipRect(TBRect{5, 0, 6, 4});
  b.SetFlags(TBBUF_TRACK_DIRTY);
  // The dirty list starts empty, so the box checked afterwards comes from this draw alone.
  b.ClearDirty();
  font->Draw(&b, "AAAAAA", -2, 0, -1);  // glyphs at -1, 3 (reaching in by one column), 7, 11 ...
  std::string row0, row1;
  for (int x = 0; x < 20; ++x) {
    row0 += b.image.pixels[x] ? '#' : '.';
    row1 += b.image.pixels[b.image.pitch + x] ? '#' : '.';
  }
  EXPECT_EQ(row0, ".....#.#.#..........");
  EXPECT_EQ(row1, ".....#..##..........");
  ASSERT_NE(b.dirty, nullptr);
  EXPECT_EQ(b.dirty->x1, 5);
  EXPECT_EQ(b.dirty->x2, 10);
  EXPECT_EQ(b.dirty->y2, 2);
  // Outside the clip rectangle nothing is drawn.
  b.Clear(0);
  font->Draw(&b, "A", 30, 0, -1);
  font->Draw(&b, "A", 0, 10, -1);
  font->Draw(&b, "A", 0, -7, -1);
  for (int i = 0; i < b.image.pitch * 4; ++i) ASSERT_EQ(b.image.pixels[i], 0);
}

// An anti-aliased text marks the box it drew as dirty in every format, blending or writing its
// coverage, so that the screen takes it up: "AB" at (2, 1) covers x 2 to 8 and y 1 to 4.
TEST(TBFontDraw, AntiAliasedTextMarksItsBoxDirtyInEveryFormat) {
  struct Case {
    int32_t format;
    bool blend;
  } cases[] = {{TBPF_8, true}, {TBPF_555, true}, {TBPF_565, true}, {TBPF_4444, true}, {TBPF_4444, false},
               {TBPF_8888, true}, {TBPF_8888, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << (c.blend ? " blending" : " writing coverage"));
    std::unique_ptr<TBFont> font(SmallFont(true));
    TBBuffer b(10, 5, c.format, true);
    b.Clear(0);
    // The colour is 200 in the 8-bit format and otherwise all ones across the pixel's width:
    // 0xFFFF for 2 bytes and 0xFFFFFFFF for 4.
    b.SetPixelValue(c.format == TBPF_8 ? 200 : 0xFFFFFFFFu & ((1ull << (8 * b.image.bytesPerPixel)) - 1));
    if (c.blend) b.SetFlags(TBBUF_ALPHA_BLEND); else b.ClearFlags(TBBUF_ALPHA_BLEND);
    b.SetFlags(TBBUF_TRACK_DIRTY);
    b.ClearDirty();
    font->Draw(&b, "AB", 2, 1, -1);
    ASSERT_NE(b.dirty, nullptr);
    EXPECT_NE(Read(b, 2, 2), 0u) << "the text was not drawn";
    // B's pen is 2 + 4 = 6, and its x offset of 1 and width of 1 end it at 8; A starts at row 1 +
    // 1 and is 2 high, so it ends at 4.
    EXPECT_EQ(b.dirty->x1, 2);
    EXPECT_EQ(b.dirty->y1, 1);
    EXPECT_EQ(b.dirty->x2, 8) << "expected the dirty box to end where 'B' ends";
    EXPECT_EQ(b.dirty->y2, 4) << "expected the dirty box to end where 'A' ends";
  }
  TBSetTextPaletteCache(false, true);
}

}  // namespace
