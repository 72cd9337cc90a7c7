// Layouts over a table of texts, for the base, font and bitmap controls under every flag mix,
// width, height and skip, compared with digests recorded from the layout as it was first written:
// the lines, the block, what is drawn where, the caret positions and the character hits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// The outputs are written as text and folded into a 64-bit FNV-1a digest.
class LayoutDigest {
 public:
  void Add(const char* format, long long a = 0, long long b = 0, long long c = 0, long long d = 0) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, format, a, b, c, d);
    for (int i = 0; i < n && i < static_cast<int>(sizeof line); ++i) value_ = (value_ ^ static_cast<uint8_t>(line[i])) * 0x100000001B3ull;
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// DrawText records its runs (offset into the text, pen, length) instead of drawing.
template <typename Base>
class Recorded : public Base {
 public:
  using Base::Base;
  void DrawText(const char* t, int32_t x, int32_t y, int32_t n) override {
    if (digest != nullptr) digest->Add("draw %lld %lld %lld %lld\n", t - this->text, x, y, n);
  }
  LayoutDigest* digest = nullptr;
};

// Glyphs of every width, some inked past their advance or before the pen, some empty.
std::unique_ptr<TBFont> MadeFont() {
  auto font = std::make_unique<TBFont>();
  for (int c = 0; c < 256; ++c) {
    TBGlyph& g = font->glyphs[c];
    g.advance = static_cast<uint16_t>(3 + (c * 7) % 9);
    g.width = c % 11 == 0 ? 0 : static_cast<uint16_t>(g.advance - 1 + c % 3);
    g.x = static_cast<int16_t>(c % 5 - 2);
    g.cellHeight = static_cast<uint16_t>(8 + c % 4);
    g.height = g.cellHeight;
  }
  font->glyphs[uint8_t{' '}].width = 0;
  font->glyphs[uint8_t{' '}].advance = 4;
  return font;
}

std::string LongParagraph() {
  static const char* words[] = {"bass", "lure", "cast", "the", "shallow", "weed", "line", "drop-off",
                                "largemouth", "reel", "a", "spinnerbait", "morning", "cove", "of"};
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += words[(i * 7 + i / 3) % 15];
    text += i % 41 == 40 ? "\n" : i % 13 == 12 ? "  " : " ";
  }
  return text;
}

// More words than lines a layout records, without line feeds.
std::string ManyWords() {
  std::string text;
  for (int i = 0; i < 540; ++i) text += i % 7 == 0 ? "x " : "ab ";
  return text;
}

// Recorded digests of the base, font and bitmap controls' outputs; the bitmap control, which
// loads its whole table to measure a height, in a few cases and for texts of up to 100 characters.
struct Row {
  std::string text;
  uint64_t base, font, bitmap;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"", 0x4afbc1448e666e9f, 0x87db5564c39ae4d7, 0x15d80ec573d477f5},
      {"a", 0xd2dc49c130590685, 0x1b8f55a00e7c8e1d, 0x71859264ff0fb830},
      {"aa bb cc dd ee ff gg hh", 0x41a4665c674607f1, 0x10b1c24b7c24f56f, 0xf65360040c4fb3a0},
      {"  leading spaces and trailing ones   ", 0x4834d1f6302fc8a8, 0xfc417e518a8c1759, 0x96b9f4c2a75472d},
      {"tabs\tand\\backslashes\\\\between\twords", 0x10658e20d54cf409, 0x5e043ccd3c1af102, 0x557968f54297984a},
      {"line\nfeeds\n\nand a closing one\n", 0xab62941fe00c3a22, 0x2cc94fbb876b3899, 0xff277c8592ab33c7},
      {"\n\nstarts with line feeds", 0xc1f9ce0d2387ca38, 0x77c8363b596cdeec, 0x9578eb557ddf2de4},
      {"averyveryverylongwordthatwillnotfitanywhereatall and short", 0x68ad0d38050f2bca, 0xf3277459c3fc00ac, 0x142de0a4279ff33d},
      {"&File &Edit a&&b && &\\x &&& end&", 0xf7e4e4999be4e4fb, 0x19455ca74c44247e, 0x6d690959a82d916d},
      {"&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&", 0x62815c46b2b7ee49, 0x943006fe610d746f, 0x805b04cf2aea7b5},
      {"pre&fix&es in&side wo&rds &", 0x11c410f7bc842a35, 0x8ab8fae202185e8f, 0x120653e1fdcba61c},
      {"ctrl\x01\x02 chars\x1f and high \xe9\xfc\xff bytes", 0x14b53f58a2c9a01f, 0xa13e2f1d1a77b090, 0xd1717825ec8890f9},
      {"one\r\ntwo\r\nthree \r\n", 0x49d1712f8d2663d5, 0x83097988a7de9859, 0x193536d473eb2865},
      {"x y z w v u t s r q p o n m l k j i h g f e d c b a", 0xeaa9903d0076019d, 0x2364d512950f4f90, 0x656908a4d80561f3},
      {LongParagraph(), 0x4da54e51a936d6fc, 0x66e0ada4c9ece573, 0},
      {ManyWords(), 0x3594839d9b7938db, 0x9b6b15233696a3c, 0},
  };
  return rows;
}

constexpr uint32_t M = TBTEXT_MULTILINE;
const uint32_t kFlags[] = {0,
                           M,
                           M | TBTEXT_BREAK_WORDS,
                           M | TBTEXT_PREFIX,
                           M | TBTEXT_PREFIX | TBTEXT_BREAK_WORDS,
                           M | TBTEXT_OVERHANG | TBTEXT_RIGHT,
                           M | TBTEXT_CENTER | TBTEXT_VCENTER,
                           TBTEXT_PREFIX | TBTEXT_CENTER_BLOCK | TBTEXT_RIGHT,
                           TBTEXT_BREAK_WORDS};
const int32_t kWidths[] = {0, 5, 23, 61, 157, 100000};
const int32_t kHeights[] = {3, 30, 0x55555555};
// Long texts: fewer cases.
const uint32_t kLongFlags[] = {0, M, M | TBTEXT_BREAK_WORDS, M | TBTEXT_PREFIX | TBTEXT_CENTER};
const int32_t kLongWidths[] = {5, 61, 100000};
const int32_t kLongHeights[] = {30, 0x55555555};

// Everything a layout of the control gives: the table, the drawn runs and, with `caret`, the
// caret positions and hits.
void Outputs(TBTextControl& control, LayoutDigest& digest, bool caret) {
  const char* text = control.text;
  const size_t length = std::strlen(text);
  TBTextLayoutForget();
  TBTextLayout layout;
  const bool laidOut = layout.Layout(&control, true);
  digest.Add("layout %lld %lld %lld %lld\n", laidOut, layout.width, layout.height, layout.lines);
  const char* const* table = TBTextLines();
  for (uint32_t i = 0; i <= layout.lines + 1 && i < TBTEXT_LINE_TABLE; ++i) {
    digest.Add("line %lld %lld\n", i, table[i] != nullptr ? table[i] - text : -1);
    if (table[i] == nullptr) break;
  }
  control.Draw();
  if (!caret || control.skipLines != 0) return;  // the caret functions lay out with the skip too
  int32_t w = 0, h = 0;
  const int32_t measured = control.Measure(&w, &h);
  digest.Add("measure %lld %lld %lld\n", measured, w, h);
  const size_t step = length > 80 ? 37 : 1;
  for (size_t i = 0; i <= length; i += step) {
    for (bool wrap : {false, true}) {
      TBRect r{};
      const int32_t where = control.GetCharPosition(text + i, &r, wrap);
      digest.Add("at %lld %lld ", static_cast<long long>(i), where, r.x, r.y);
      digest.Add("%lld %lld\n", r.w, r.h);
    }
  }
  for (int32_t x : {-1, 0, 3, 17, 50, 200})
    for (int32_t y : {0, 5, 20, 100}) digest.Add("hit %lld %lld %lld\n", x, y, control.GetCharAtPoint(x, y) - text);
}

template <typename Control>
void Sweep(Control& control, LayoutDigest& digest) {
  control.digest = &digest;
  const bool isLong = std::strlen(control.text) > 1000;
  const std::vector<uint32_t> flagCases = isLong ? std::vector<uint32_t>(std::begin(kLongFlags), std::end(kLongFlags))
                                                 : std::vector<uint32_t>(std::begin(kFlags), std::end(kFlags));
  const std::vector<int32_t> widths = isLong ? std::vector<int32_t>(std::begin(kLongWidths), std::end(kLongWidths))
                                             : std::vector<int32_t>(std::begin(kWidths), std::end(kWidths));
  const std::vector<int32_t> heights = isLong ? std::vector<int32_t>(std::begin(kLongHeights), std::end(kLongHeights))
                                              : std::vector<int32_t>(std::begin(kHeights), std::end(kHeights));
  for (uint32_t flags : flagCases)
    for (int32_t width : widths)
      for (int32_t height : heights)
        for (uint32_t skip : {0u, 2u}) {
          control.flags = flags;
          control.x = 7;
          control.y = 3;
          control.width = width;
          control.height = height;
          control.skipLines = skip;
          digest.Add("case %lld %lld %lld %lld\n", flags, width, height, skip);
          Outputs(control, digest, true);
        }
}

// The bitmap control loads its whole table for every height it measures: a few cases.
void SweepFew(Recorded<TBBitmapTextControl>& control, LayoutDigest& digest) {
  control.digest = &digest;
  for (uint32_t flags : {M, M | TBTEXT_PREFIX, M | TBTEXT_PREFIX | TBTEXT_BREAK_WORDS | TBTEXT_RIGHT, uint32_t{TBTEXT_PREFIX}})
    for (int32_t width : {5, 23}) {
      control.flags = flags;
      control.x = 7;
      control.y = 3;
      control.width = width;
      control.height = 30;
      control.skipLines = 0;
      digest.Add("case %lld %lld\n", flags, width);
      Outputs(control, digest, false);
    }
}

class TextLayoutTable : public BitmapTest {};

TEST_F(TextLayoutTable, LayoutsAreTheRecordedOnes) {
  const std::unique_ptr<TBFont> font = MadeFont();
  // Frame n: (n % 3) + 1 wide; codes from 100 on have none.
  GeneratedTable spec{TBPF_8888, {}, 3, false, true};
  for (int n = 0; n < 100; ++n) spec.sizes.push_back({n % 3 + 1, n % 5 + 2});
  const std::unique_ptr<TBBitmapTable, void (*)(TBBitmapTable*)> table(Generate("chars", spec),
                                                                      [](TBBitmapTable* t) { t->Remove(); });
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    SCOPED_TRACE("row " + std::to_string(i) + " (\"" + row.text.substr(0, 40) + "\")");
    LayoutDigest base, typed, pictured;
    Recorded<TBTextControl> plain(row.text.c_str(), 0);
    Sweep(plain, base);
    EXPECT_EQ(base.value(), row.base) << std::hex << "base control: expected 0x" << row.base << ", got 0x" << base.value();
    Recorded<TBFontTextControl> lettered(row.text.c_str(), 0, font.get());
    Sweep(lettered, typed);
    EXPECT_EQ(typed.value(), row.font) << std::hex << "font control: expected 0x" << row.font << ", got 0x" << typed.value();
    if (row.text.size() > 100) continue;
    Recorded<TBBitmapTextControl> drawn(row.text.c_str(), 0, table.get());
    SweepFew(drawn, pictured);
    EXPECT_EQ(pictured.value(), row.bitmap) << std::hex << "bitmap control: expected 0x" << row.bitmap << ", got 0x"
                                            << pictured.value();
  }
  TBTextLayoutForget();
}

// The font's measures over a table of texts and counts, the count reaching past the NUL or not.
TEST(TBFontMeasures, AreTheRecordedOnes) {
  const std::unique_ptr<TBFont> font = MadeFont();
  LayoutDigest digest;
  for (const Row& row : Rows()) {
    const char* t = row.text.c_str();
    const int32_t length = static_cast<int32_t>(row.text.size());
    for (int32_t n : {-5, -1, 0, 1, 2, 7, length - 1, length, length + 1, length + 1000}) {
      digest.Add("%lld %lld %lld %lld\n", n, font->GetTextWidth(t, n, false), font->GetTextWidth(t, n, true),
                 font->GetTextHeight(t, n));
      TBFontTextControl prefixed(t, TBTEXT_PREFIX, font.get());
      TBTextControl base(t, 0);
      digest.Add("%lld %lld %lld\n", prefixed.GetTextWidth(t, n, true), base.GetTextWidth(t, n, false),
                 prefixed.GetTextHeight(t, n));
    }
  }
  EXPECT_EQ(font->GetTextWidth(nullptr, 5, true), 0);
  EXPECT_EQ(digest.value(), 0x60492439f7ea902fu) << std::hex << "got 0x" << digest.value();
}

}  // namespace
