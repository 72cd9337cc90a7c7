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
class Digest {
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
  Digest* digest = nullptr;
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
  font->glyphs[' '].width = 0;
  font->glyphs[' '].advance = 4;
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

struct Row {
  std::string text;
  uint64_t digest;  // recorded
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"", 0x8da02724b1831807},
      {"a", 0x78e19b5eb7445cbd},
      {"aa bb cc dd ee ff gg hh", 0x407e998a3a61c487},
      {"  leading spaces and trailing ones   ", 0x2013c5e674eecb47},
      {"tabs\tand\\backslashes\\\\between\twords", 0x4fcef63007f4374d},
      {"line\nfeeds\n\nand a closing one\n", 0xfadeb23935dfb694},
      {"\n\nstarts with line feeds", 0x2461908e0ac9a91a},
      {"averyveryverylongwordthatwillnotfitanywhereatall and short", 0x7935b67667b47792},
      {"&File &Edit a&&b && &\\x &&& end&", 0x65462a61e294125d},
      {"&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&", 0x5ee0005c0c70653c},
      {"pre&fix&es in&side wo&rds &", 0xefc0493ec36873e2},
      {"ctrl\x01\x02 chars\x1f and high \xe9\xfc\xff bytes", 0x4d480354772d71cb},
      {"one\r\ntwo\r\nthree \r\n", 0xf0aa5640e6e9c85f},
      {"x y z w v u t s r q p o n m l k j i h g f e d c b a", 0x7c52110e07297150},
      {LongParagraph(), 0x916243a15b219434},
      {ManyWords(), 0xf0cf9d44140215c3},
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

// Everything a layout of the control gives: the table, the drawn runs, caret positions and hits.
void Outputs(TBTextControl& control, Digest& digest) {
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
  if (control.skipLines != 0) return;  // the caret functions lay out with the skip too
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
void Sweep(Control& control, Digest& digest) {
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
          Outputs(control, digest);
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
    Digest digest;
    Recorded<TBTextControl> base(row.text.c_str(), 0);
    Sweep(base, digest);
    Recorded<TBFontTextControl> typed(row.text.c_str(), 0, font.get());
    Sweep(typed, digest);
    Recorded<TBBitmapTextControl> pictured(row.text.c_str(), 0, table.get());
    Sweep(pictured, digest);
    EXPECT_EQ(digest.value(), row.digest) << "row " << i << " (\"" << row.text.substr(0, 40) << "\"): expected 0x"
                                          << std::hex << row.digest << ", got 0x" << digest.value();
  }
  TBTextLayoutForget();
}

// The font's measures over a table of texts and counts, the count reaching past the NUL or not.
TEST(TBFontMeasures, AreTheRecordedOnes) {
  const std::unique_ptr<TBFont> font = MadeFont();
  const std::string long_text = LongParagraph();
  Digest digest;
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
