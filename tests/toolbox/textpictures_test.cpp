// Text as a player sees it, compared with golden pictures: ".tbf" fonts written by the font
// builder, fonts built from outline faces, a word-wrapped control in a panel drawn from a bitmap
// table, clipping, and one alpha line blended into every pixel format.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bitmap_fixture.h"
#include "picture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbtextcontrol.h"
#include "tools/fontbuild/fontbuild.h"

namespace {

// The buffer as the player would see it: every format turned into opaque colours (8-bit through
// its palette).
Picture Shot(const TBBuffer& b) {
  const TBImageRecord& im = b.image;
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(im.width) * im.height * 4);
  for (int32_t y = 0; y < im.height; ++y) {
    for (int32_t x = 0; x < im.width; ++x) {
      const uint8_t* p = im.pixels + static_cast<ptrdiff_t>(y) * im.pitch + x * im.bytesPerPixel;
      uint32_t value = 0;
      for (int32_t i = 0; i < im.bytesPerPixel; ++i) value |= uint32_t{p[i]} << (8 * i);
      TBColor c{};
      if (im.format == TBPF_8)
        c = im.palette->colours[value];
      else
        TBPixelToColor(c, im.format, value);
      rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
    }
  }
  return PictureFromRGBA(rgba.data(), im.width, im.height);
}

// A buffer of the format cleared to `background`, drawing blended text in `ink`.
void Ready(TBBuffer& b, TBColor background, TBColor ink) {
  b.ClearColor(background);
  b.SetColor(ink);
  b.SetFlags(TBBUF_ALPHA_BLEND);
  b.SetAlpha(1.0f);
}

// Lays the control out in the rectangle and draws it into the current buffer.
void DrawIn(TBTextControl& control, const TBRect& rect) {
  control.x = rect.x;
  control.y = rect.y;
  control.width = rect.w;
  control.height = rect.h;
  TBTextLayoutForget();
  control.Draw();
}

constexpr TBColor kWater{22, 44, 58, 255};

class TextPictureTest : public BitmapTest {
 protected:
  // Writes a ".tbf" through the font builder and loads it back as the game would.
  TBFont* BuiltFont(const FontbuildFace& face, const std::string& name, uint16_t version) {
    std::string error;
    EXPECT_TRUE(FontbuildFromFace(face, Posix(name), version, error)) << error;
    return TBFont::Load(name.c_str());
  }

  // Nine frames of a bevelled panel (corners 6 x 6, edges 4 long and 6 deep, a rippled 8 x 8
  // centre), saved as a ".tbb" by the Toolbox's saver and opened again.
  TBBitmapTable* PanelTable() {
    const int32_t W[9] = {6, 4, 6, 6, 8, 6, 6, 4, 6}, H[9] = {6, 6, 6, 4, 8, 4, 6, 6, 6};
    GeneratedTable spec{TBPF_8888, {}, 7, false, false};
    for (int i = 0; i < 9; ++i) spec.sizes.push_back({W[i], H[i]});
    TBBitmapTable* made = Generate("panel", spec);
    for (int n = 0; n < 9; ++n) {
      TBImageRecord& f = made->frames[n];
      for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
          // Depth from the nearest outer side; top and left sides are lit, the others shaded.
          int32_t depth = 99;
          bool lit = true;
          if (n / 3 == 0 && y < depth) depth = y;
          if (n % 3 == 0 && x < depth) depth = x;
          if (n % 3 == 2 && f.width - 1 - x < depth) depth = f.width - 1 - x, lit = false;
          if (n / 3 == 2 && f.height - 1 - y < depth) depth = f.height - 1 - y, lit = false;
          TBColor c{40, 72, 96, 255};
          if (depth == 0) c = {12, 20, 28, 255};
          else if (depth == 1) c = lit ? TBColor{150, 190, 215, 255} : TBColor{20, 36, 48, 255};
          else if (depth == 2) c = lit ? TBColor{90, 130, 160, 255} : TBColor{30, 52, 70, 255};
          else if (n == 4 && (x + 2 * y) % 8 == 0) c = {52, 90, 118, 255};
          std::memcpy(f.pixels + y * f.pitch + x * 4, &c, 4);
        }
      }
    }
    EXPECT_TRUE(made->Save("panel.tbb"));
    made->Remove();
    TBBitmapTable* table = TBBitmapTable::Open("panel.tbb", TBTABLE_LOAD_ALL);
    EXPECT_NE(table, nullptr);
    return table;
  }
};

// ".tbf" fonts of each kind the builder writes, drawn with TBBuffer::DrawText: alpha glyphs, 1-bit
// glyphs in the older 8-byte records, and glyphs reduced from 8 x 8-oversampled masks.
TEST_F(TextPictureTest, TbfFontsFromTheFontBuilder) {
  TBFont* alpha = BuiltFont({"DejaVu Sans", 18, 400, false, 1}, "sans18.tbf", 1002);
  TBFont* bits = BuiltFont({"DejaVu Sans", 16, 700, false, 0}, "bold16.tbf", 1001);
  // Reduced glyphs are asked for at 8 times the height they come out at.
  TBFont* reduced = BuiltFont({"DejaVu Serif", 20 * 8, 400, false, 4}, "serif20.tbf", 1002);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(bits, nullptr);
  ASSERT_NE(reduced, nullptr);
  ASSERT_TRUE(alpha->IsAlpha());
  ASSERT_FALSE(bits->IsAlpha());
  ASSERT_TRUE(reduced->IsAlpha());
  EXPECT_EQ(reduced->GetMaxHeight(), 20);

  TBBuffer b(260, 84, TBPF_8888, true);
  Ready(b, kWater, {240, 236, 220, 255});
  b.SetFont(alpha);
  b.DrawText("Largemouth bass, 4 lb 12 oz", 8, 6);
  b.SetFont(bits);
  b.SetColor({255, 210, 60, 255});
  b.DrawText("Tournament leader: Jo", 8, 32);
  b.SetFont(reduced);
  b.SetColor({150, 230, 160, 255});
  b.DrawText("Weed line at 12 ft", 8, 54);
  b.SetFont(nullptr);
  EXPECT_TRUE(MatchesGolden(Shot(b), "toolbox/golden/text_tbf_fonts.png"));
  alpha->Remove();
  bits->Remove();
  reduced->Remove();
}

// Fonts built straight from outline faces: weights, italics, a fixed pitch, and byte codes above
// 127 read as Windows-1252 (degree sign, e acute, em dash).
TEST_F(TextPictureTest, FontsFromOutlineFaces) {
  struct Line {
    int32_t mode;
    const char* face;
    int32_t height, weight, italic;
    TBColor ink;
    const char* text;
  };
  const Line lines[] = {
      {1, "DejaVu Sans", 16, 400, 0, {240, 236, 220, 255}, "Water 68\xB0" "F \x97 Caf\xE9 dock"},
      {1, "DejaVu Serif", 18, 700, 1, {255, 170, 120, 255}, "Big Bass Classic"},
      {0, "DejaVu Sans Mono", 14, 400, 0, {170, 220, 255, 255}, "Depth 0012.5 ft  |ill1O0"},
      {1, "DejaVu Sans", -11, 400, 0, {200, 200, 200, 255}, "Small print: 11 pixel em, alpha glyphs."},
  };
  TBBuffer b(260, 96, TBPF_8888, true);
  Ready(b, kWater, {255, 255, 255, 255});
  int32_t y = 4;
  for (const Line& l : lines) {
    TBFont* font = TBFont::Add(l.mode, l.face, l.height, l.weight, l.italic, 0, 0);
    ASSERT_NE(font, nullptr) << l.face;
    b.SetFont(font);
    b.SetColor(l.ink);
    b.DrawText(l.text, 6, y);
    y += font->GetMaxHeight() + 4;
    b.SetFont(nullptr);
    font->Remove();
  }
  EXPECT_TRUE(MatchesGolden(Shot(b), "toolbox/golden/text_outline_fonts.png"));
}

// A panel drawn from a bitmap table with a word-wrapped, centred paragraph in it, and a narrow
// right-aligned panel whose long word is split between characters.
TEST_F(TextPictureTest, WrappedTextInAPanel) {
  TBBitmapTable* panel = PanelTable();
  ASSERT_NE(panel, nullptr);
  TBFont* font = TBFont::Add(1, "DejaVu Sans", 15, 400, 0, 0, 0);
  ASSERT_NE(font, nullptr);
  TBBuffer b(300, 150, TBPF_8888, true);
  Ready(b, {10, 16, 22, 255}, {245, 240, 225, 255});
  TBBuffer* previous = TBBuffer::MakeCurrent(&b);

  b.DrawBox(panel, 0, TBRect{6, 6, 190, 138}, TBBOX_TILE);
  TBFontTextControl paragraph(
      "Largemouth bass hold close to the weed edge at first light. Cast a spinnerbait past the "
      "drop-off and bring it back slowly.\nGood luck!",
      TBTEXT_MULTILINE | TBTEXT_CENTER | TBTEXT_VCENTER, font);
  DrawIn(paragraph, TBRect{16, 14, 170, 122});

  b.SetColor({60, 80, 100, 255});
  b.DrawBox(panel, 0, TBRect{204, 6, 90, 138}, TBBOX_FILL);
  b.SetColor({255, 220, 120, 255});
  TBFontTextControl split("&Cast to the Spinnerbaitcrankbaitjig stump", TBTEXT_MULTILINE | TBTEXT_RIGHT |
                                                                            TBTEXT_PREFIX | TBTEXT_BREAK_WORDS,
                          font);
  DrawIn(split, TBRect{212, 14, 74, 122});

  TBBuffer::MakeCurrent(previous);
  EXPECT_TRUE(MatchesGolden(Shot(b), "toolbox/golden/text_wrapped_panel.png"));
  font->Remove();
  panel->Remove();
}

// The buffer's clip rectangle cuts glyphs on all four sides (1-bit glyphs wider than one 32-bit
// word are cut on the left past their first word); text also runs off the buffer's own edges. The
// clip rectangle is outlined just outside it afterwards.
TEST_F(TextPictureTest, ClippedText) {
  TBFont* big = TBFont::Add(1, "DejaVu Sans", 30, 700, 0, 0, 0);
  TBFont* wide = TBFont::Add(0, "DejaVu Serif", 56, 700, 0, 0, 0);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(wide, nullptr);
  ASSERT_GT(wide->glyphs[uint8_t{'W'}].width, 40);
  TBBuffer b(240, 120, TBPF_8888, true);
  Ready(b, kWater, {240, 236, 220, 255});

  const TBRect clip{40, 20, 150, 70};
  b.ClipRect(clip);
  b.SetFont(big);
  b.DrawText("Crankbait", 20, 6);       // cut by the left and top sides
  b.SetColor({255, 200, 90, 255});
  b.DrawText("Jerkbait lure", 70, 70);  // cut by the right and bottom sides
  b.SetFont(wide);
  b.SetColor({140, 220, 255, 255});
  b.DrawText("WM", 40 - 36, 30);  // the 'W' cut 36 columns in, the 'M' whole
  b.ClipRect(TBRect{0, 0, 240, 120});

  b.SetColor({255, 80, 80, 255});
  b.DrawLine(clip.x - 1, clip.y - 1, clip.x + clip.w, clip.y - 1);
  b.DrawLine(clip.x + clip.w, clip.y - 1, clip.x + clip.w, clip.y + clip.h);
  b.DrawLine(clip.x + clip.w, clip.y + clip.h, clip.x - 1, clip.y + clip.h);
  b.DrawLine(clip.x - 1, clip.y + clip.h, clip.x - 1, clip.y - 1);

  b.SetFont(big);
  b.SetColor({170, 250, 170, 255});
  b.DrawText("Off the edges", 160, 100);  // past the right and bottom of the buffer
  b.DrawText("Topwater", -30, -12);        // before its left and top
  b.SetFont(nullptr);
  EXPECT_TRUE(MatchesGolden(Shot(b), "toolbox/golden/text_clipped.png"));
  big->Remove();
  wide->Remove();
}

// One alpha line blended over the same background in each pixel format; 8-bit buffers blend
// through the text palette cache.
TEST_F(TextPictureTest, EveryPixelFormatBlendsTheSameLine) {
  TBFont* font = TBFont::Add(1, "DejaVu Sans", 16, 400, 0, 0, 0);
  ASSERT_NE(font, nullptr);
  TBPalette palette;
  TBColor ramp[256];
  for (int i = 0; i < 256; ++i) {  // blues of the water, then a warm ramp for the ink
    const int j = i - 128;
    ramp[i] = i < 128 ? TBColor{static_cast<uint8_t>(i / 4), static_cast<uint8_t>(i / 2), static_cast<uint8_t>(i), 255}
                      : TBColor{static_cast<uint8_t>(2 * j), static_cast<uint8_t>(2 * j * 9 / 10),
                                static_cast<uint8_t>(j / 2 + 40), 255};
  }
  palette.SetColors(ramp, 0, 256);
  TBSetTextPaletteCache(true, false);

  const int32_t formats[] = {TBPF_8, TBPF_555, TBPF_565, TBPF_4444, TBPF_8888};
  constexpr int32_t kWidth = 240, kRow = 22;
  Picture all;
  all.width = kWidth;
  all.height = kRow * 5;
  const TBColor water{24, 48, 96, 255}, ink{254, 228, 167, 255};
  for (int32_t format : formats) {
    SCOPED_TRACE(format);
    TBBuffer b(kWidth, kRow, format, true);
    Ready(b, water, ink);
    if (format == TBPF_8) {
      b.SetPalette(&palette);
      b.Clear(static_cast<uint32_t>(palette.FindNearest(water, 0, 256)));
      b.SetPixelValue(static_cast<uint32_t>(palette.FindNearest(ink, 0, 256)));
    }
    b.SetFont(font);
    b.DrawText("Spinnerbait & jig, 5/8 oz", 6, 2);
    b.SetFont(nullptr);
    const Picture row = Shot(b);
    all.rgba.insert(all.rgba.end(), row.rgba.begin(), row.rgba.end());
  }
  TBSetTextPaletteCache(false, false);
  EXPECT_TRUE(MatchesGolden(all, "toolbox/golden/text_pixel_formats.png"));
  font->Remove();
}

}  // namespace
