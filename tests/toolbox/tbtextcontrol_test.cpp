/*
 * Tests of the text layout and the text controls. A layout fills a shared line table, read with
 * TBTextLines(), with each line's start, then the start of any text that did not fit, then a null.
 * The layout cache answers a control it has already seen unless the layout is forced, so the tests
 * call TBTextLayoutForget() before each fresh layout. The base control's unit measures make the
 * expected widths and positions easy to count by hand. Recording captures the runs Draw asks for,
 * and the font and bitmap controls are checked against a DejaVu Sans font and a generated frame
 * table.
 */
#include "toolbox/tbtextcontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_fixture.h"
#include "toolbox/tbfont.h"

namespace {

// The base control measures one unit per character and one unit of height.
std::vector<std::string> Lines(TBTextControl& control, TBTextLayout* out = nullptr) {
  // Clearing the cache and forcing the layout makes sure the table read below belongs to this
  // control and its current text.
  TBTextLayoutForget();
  TBTextLayout layout;
  EXPECT_TRUE(layout.Layout(&control, true));
  if (out != nullptr) *out = layout;
  std::vector<std::string> lines;
  const char* const* table = TBTextLines();
  for (uint32_t i = 0; i < layout.lines; ++i) {
    // A null next entry means this is the last line, which runs to the text's NUL. Otherwise a
    // line ends where the next one starts, so it keeps its line feed and trailing spaces: "aa bb
    // cc" at width 5 gives "aa bb " and then "cc".
    const char* end = table[i + 1] != nullptr ? table[i + 1] : table[i] + std::strlen(table[i]);
    lines.emplace_back(table[i], end);
  }
  return lines;
}

TBTextControl Box(const char* text, uint32_t flags, int32_t w, int32_t h) {
  TBTextControl c(text, flags);
  c.width = w;
  c.height = h;
  return c;
}

// layoutWidth is the widest line and layoutHeight the number of lines counted, both in the base
// control's units; skip is copied into skipLines.
struct LayoutCase {
  const char* what;
  const char* text;
  uint32_t flags;
  int32_t width, height;
  uint32_t skip;
  std::vector<std::string> lines;
  uint32_t layoutWidth, layoutHeight;
  const char* rest;  // the start of what did not fit, or null
};

TEST(TBTextLayout, BreaksLinesAsTheFlagsSay) {
  const uint32_t M = TBTEXT_MULTILINE;
  // Some outcomes are not obvious. A closing line feed lists an empty last line but counts a
  // height of 1. An empty text is one empty line, 0 wide and 1 high. A box with no height lists no
  // line, still reports a height of 1, and leaves the whole text as the remainder.
  const LayoutCase cases[] = {
      {"a long word overflows", "abcdefghij", M, 4, 10, 0, {"abcdefghij"}, 10, 1, nullptr},
      {"split between characters", "abcdefghij", M | TBTEXT_BREAK_WORDS, 4, 10, 0, {"abcd", "efgh", "ij"}, 4, 3, nullptr},
      {"words wrap", "aa bb cc", M, 5, 10, 0, {"aa bb ", "cc"}, 5, 2, nullptr},
      {"a wide word after a break", "a bbbbbbb", M, 4, 10, 0, {"a ", "bbbbbbb"}, 7, 2, nullptr},
      {"a wide word starting a line gets an empty line first", "a\nbbbbbbb", M, 4, 10, 0, {"a\n", "", "bbbbbbb"}, 7, 3, nullptr},
      {"one line only", "ab\ncd", 0, 10, 10, 0, {"ab\n"}, 2, 1, "cd"},
      {"line feeds", "ab\n\ncd", M, 10, 10, 0, {"ab\n", "\n", "cd"}, 2, 3, nullptr},
      {"a closing line feed", "ab\n", M, 10, 10, 0, {"ab\n", ""}, 2, 1, nullptr},
      {"skipping two of five lines", "a\nb\nc\nd\ne", M, 10, 10, 2, {"c\n", "d\n", "e"}, 1, 3, nullptr},
      {"the height limit", "a\nb\nc\nd\ne", M, 10, 3, 0, {"a\n", "b\n", "c\n"}, 1, 3, "d\ne"},
      {"one line more with the overhang", "a\nb\nc\nd\ne", M | TBTEXT_OVERHANG, 10, 3, 0, {"a\n", "b\n", "c\n", "d\n"}, 1, 4, "e"},
      {"an empty text", "", M, 10, 10, 0, {""}, 0, 1, nullptr},
      {"no room for one line", "ab", M, 10, 0, 0, {}, 0, 1, "ab"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBTextControl control = Box(c.text, c.flags, c.width, c.height);
    control.skipLines = c.skip;
    TBTextLayout layout;
    EXPECT_EQ(Lines(control, &layout), c.lines);
    EXPECT_EQ(layout.width, c.layoutWidth);
    EXPECT_EQ(layout.height, c.layoutHeight);
    // The entry after the last line is either null or the remainder's start. When it is a
    // remainder, the entry after it must be null.
    const char* rest = TBTextLines()[layout.lines];
    if (c.rest == nullptr) {
      EXPECT_EQ(rest, nullptr);
    } else {
      ASSERT_NE(rest, nullptr);
      EXPECT_STREQ(rest, c.rest);
      EXPECT_EQ(TBTextLines()[layout.lines + 1], nullptr);
    }
  }
}

// 600 two-character lines and an unbounded height. The table records 500 lines, and the 501st
// starts at offset 500 * 2 = 1000 and holds everything left.
TEST(TBTextLayout, AVeryLongTextEndsWithItsRemainder) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "w\n";
  TBTextControl control = Box(text.c_str(), TBTEXT_MULTILINE, 10, 0x55555555);
  TBTextLayout layout;
  Lines(control, &layout);
  EXPECT_EQ(layout.lines, 501u);
  EXPECT_EQ(TBTextLines()[500], text.c_str() + 1000);
  EXPECT_EQ(TBTextLines()[501], nullptr);
}

// A line feed met when the table is full, in a run of them or after a word that broke the line,
// starts the remainder: the table never holds more than its lines, the remainder and the null.
TEST(TBTextLayout, ALineFeedPastTheLastLineStartsTheRemainder) {
  struct Case {
    const char* what;
    std::string text;
    int32_t width;
    size_t rest;  // where the remainder starts
  };
  std::string wrapped;
  for (int i = 0; i < 300; ++i) wrapped += "ab\n";
  // The second case's remainder starts at 750, which is 250 repeats of "ab\n". Each repeat takes
  // two lines: the over-wide word, then the line started by its line feed, so 250 * 2 = 500 lines
  // come before it.
  const Case cases[] = {
      {"a run of line feeds", std::string(505, '\n'), 10, 500},
      {"a word that broke its line, then a line feed", wrapped, 1, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBTextControl control = Box(c.text.c_str(), TBTEXT_MULTILINE, c.width, 0x55555555);
    TBTextLayout layout;
    Lines(control, &layout);
    EXPECT_EQ(layout.lines, 501u);
    EXPECT_EQ(layout.height, 501u);
    EXPECT_EQ(TBTextLines()[500], c.text.c_str() + c.rest);
    EXPECT_EQ(TBTextLines()[501], nullptr);
  }
}

TEST(TBTextLayout, TheCacheAnswersAnUnchangedControl) {
  char text[] = "aa bb";
  TBTextControl control = Box(text, TBTEXT_MULTILINE, 3, 10);
  TBTextLayout first;
  EXPECT_EQ(Lines(control, &first).size(), 2u);
  // The cache answers this control even though its text has changed.
  std::strcpy(text, "aaaaa");  // same pointer: the cache still answers
  TBTextLayout again(&control, false);
  EXPECT_EQ(again.lines, 2u);
  TBTextLayout forced(&control, true);
  EXPECT_EQ(forced.lines, 1u);
  control.width = 2;  // a changed size lays out again
  TBTextLayout resized(&control, false);
  EXPECT_EQ(resized.width, 5u);
  // Layout fails on a null control, and on a control with a null text even when forced.
  EXPECT_FALSE(TBTextLayout().Layout(nullptr, false));
  TBTextControl none = Box(nullptr, 0, 5, 5);
  EXPECT_FALSE(TBTextLayout().Layout(&none, true));
}

// The flags have no MULTILINE, the height allows 2 lines and one line is skipped, yet Measure
// reports all four lines: 1 wide and 4 high. Afterwards the control's own fields are as they were.
TEST(TBTextControl, MeasureLaysOutTheWholeTextAndKeepsTheControl) {
  TBTextControl control = Box("a\nb\nc\nd", 0, 10, 2);
  control.skipLines = 1;
  int32_t w = 0, h = 0;
  EXPECT_EQ(control.Measure(&w, &h), 4);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(control.height, 2);
  EXPECT_EQ(control.flags, 0u);
  EXPECT_EQ(control.skipLines, 1u);
}

// Records what the layout asks to draw.
class Recording : public TBTextControl {
 public:
  using TBTextControl::TBTextControl;
  void DrawText(const char* t, int32_t x, int32_t y, int32_t n) override { runs.push_back({std::string(t, n), x, y}); }
  struct Run {
    std::string text;
    int32_t x, y;
    bool operator==(const Run& o) const { return text == o.text && x == o.x && y == o.y; }
  };
  std::vector<Run> runs;
};

// The box is 10 wide, so TBTEXT_RIGHT puts "abcd" at 100 + 6 and "ab" at 100 + 8. CENTER_BLOCK
// moves the 4-wide block by (10 - 4) / 2 = 3 and keeps its lines flush left. CENTER centres each
// line by itself. VCENTER moves the 2-high block down by (6 - 2) / 2 = 2.
TEST(TBTextControl, DrawAlignsTheBlockAndItsLines) {
  struct Case {
    uint32_t flags;
    std::vector<Recording::Run> runs;
  };
  // "abcd\nab" in a 10 x 6 box at (100, 50): block 4 wide, 2 high.
  const Case cases[] = {
      {0, {{"abcd", 100, 50}, {"ab", 100, 51}}},
      {TBTEXT_CENTER_BLOCK, {{"abcd", 103, 50}, {"ab", 103, 51}}},
      {TBTEXT_RIGHT, {{"abcd", 106, 50}, {"ab", 108, 51}}},
      {TBTEXT_CENTER, {{"abcd", 103, 50}, {"ab", 104, 51}}},
      {TBTEXT_VCENTER, {{"abcd", 100, 52}, {"ab", 100, 53}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Recording control("abcd\nab", TBTEXT_MULTILINE | c.flags);
    control.x = 100;
    control.y = 50;
    control.width = 10;
    control.height = 6;
    // Each case builds its control in the same place, so a cached layout from the previous case's
    // flags could otherwise answer it.
    TBTextLayoutForget();
    control.Draw();
    EXPECT_EQ(control.runs, c.runs);
  }
}

TEST(TBTextControl, CaretPositionsAndHits) {
  const char* text = "ab cd\nef";
  TBTextControl control = Box(text, TBTEXT_MULTILINE, 10, 10);
  control.x = 20;
  control.y = 30;
  TBRect r{};
  TBTextLayoutForget();
  // GetCharPosition returns 1 with the character's cell, one unit wide, for a character of the
  // text. It returns 0 before the text or past its NUL: the text has 8 characters, so text + 9 is
  // outside.
  EXPECT_EQ(control.GetCharPosition(text + 3, &r, false), 1);
  EXPECT_EQ(r.x, 23);
  EXPECT_EQ(r.y, 30);
  EXPECT_EQ(r.w, 1);
  EXPECT_EQ(control.GetCharPosition(text + 7, &r, false), 1);  // 'f' on the second line
  EXPECT_EQ(r.x, 21);
  EXPECT_EQ(r.y, 31);
  EXPECT_EQ(control.GetCharPosition(text + 6, &r, false), 1);  // a line's start belongs to it
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.y, 31);
  EXPECT_EQ(control.GetCharPosition(text + 9, &r, false), 0);
  EXPECT_EQ(control.GetCharPosition(text - 1, &r, false), 0);

  // GetCharAtPoint clamps to the line under y, and to the last line when y is below the text. Past
  // a line's end it answers the character before that line's line feed.
  EXPECT_EQ(control.GetCharAtPoint(23, 30), text + 3);
  EXPECT_EQ(control.GetCharAtPoint(0, 30), text);       // left of the line: its start
  EXPECT_EQ(control.GetCharAtPoint(90, 30), text + 5);  // past its end: before the line feed
  EXPECT_EQ(control.GetCharAtPoint(21, 31), text + 7);
  EXPECT_EQ(control.GetCharAtPoint(90, 99), text + 8);  // below and past the last line: the end

  const char* fed = "ab\n";
  TBTextControl after = Box(fed, TBTEXT_MULTILINE, 10, 10);
  TBTextLayoutForget();
  // Box leaves x and y at 0, so the cell after "ab\n" is the next line's start, at (0, 1).
  EXPECT_EQ(after.GetCharPosition(fed + 3, &r, false), 1);  // after a closing line feed: the next line
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 1);
}

// A font control over a font built from DejaVu Sans.
class FontControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = TBFont::Add(1, "DejaVu Sans", 16, 400, 0, 0, 0);
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override { font->Remove(); }
  // Draws the text into an 80 x 24 8-bit buffer and returns one flag per pixel saying whether it
  // is inked. The previously current buffer is restored before the pixels are read.
  std::vector<uint8_t> Drawn(const char* text, uint32_t flags) {
    TBBuffer b(80, 24, TBPF_8, true);
    b.Clear(0);
    b.SetPixelValue(1);
    TBBuffer* previous = TBBuffer::MakeCurrent(&b);
    TBFontTextControl control(text, flags, font);
    control.x = 4;
    control.y = 2;
    control.width = 70;
    control.height = 20;
    TBTextLayoutForget();
    control.Draw();
    TBBuffer::MakeCurrent(previous);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) pixels.push_back(b.image.pixels[y * b.image.pitch + x] != 0);
    return pixels;
  }
  TBFont* font = nullptr;
};

// A doubled '&' draws a single '&', and a single prefix '&' adds no width but underlines the next
// character.
TEST_F(FontControlTest, PrefixesUnderlineAndDoubledAmpersandsDrawOne) {
  EXPECT_EQ(Drawn("a&&b", TBTEXT_PREFIX), Drawn("a&b", 0));
  TBFontTextControl control("&File", TBTEXT_PREFIX, font);
  EXPECT_EQ(control.GetTextWidth("&File", -1, false), font->GetTextWidth("File", -1, false));
  EXPECT_EQ(control.GetTextWidth("a&&b", -1, false), font->GetTextWidth("a&b", -1, false));
  const std::vector<uint8_t> underlined = Drawn("&File", TBTEXT_PREFIX), plain = Drawn("File", 0);
  ASSERT_NE(underlined, plain);
  // The underline lies under the 'F' alone.
  const int32_t right = 4 + font->glyphs[uint8_t{'F'}].advance;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (underlined[i] == plain[i]) continue;
    const int32_t x = static_cast<int32_t>(i % 80), y = static_cast<int32_t>(i / 80);
    EXPECT_GE(x, 3) << x << "," << y;
    EXPECT_LE(x, right) << x << "," << y;
    EXPECT_GT(y, 2 + 10) << x << "," << y;
  }
  // Without the flag the '&' is drawn.
  EXPECT_NE(Drawn("a&&b", 0), Drawn("a&b", 0));
}

TEST_F(FontControlTest, TheCurrentBuffersFontServesAControlWithoutOne) {
  TBBuffer b(8, 8, TBPF_8888, true);
  b.SetFont(font);
  TBBuffer* previous = TBBuffer::MakeCurrent(&b);
  // This control has no font of its own, so it measures with the current buffer's font. Once that
  // buffer is no longer current, the same text measures 0.
  TBFontTextControl control("W", 0);
  EXPECT_EQ(control.CharWidth('W'), font->glyphs[uint8_t{'W'}].advance);
  EXPECT_EQ(control.CharHeight('W'), 16);
  TBBuffer::MakeCurrent(previous);
  EXPECT_EQ(TBFontTextControl("W", 0).CharWidth('W'), 0);  // the default buffer has no font
}

class BitmapControlTest : public BitmapTest {};

TEST_F(BitmapControlTest, CharactersArePicturesOfTheirCode) {
  // Frame n: solid, (n % 3) + 1 wide and 2 high; 100 frames (codes from 100 on have none).
  GeneratedTable spec{TBPF_8888, {}, 3, false, true};
  for (int n = 0; n < 100; ++n) spec.sizes.push_back({n % 3 + 1, n == 'c' ? 4 : 2});
  TBBitmapTable* table = Generate("chars", spec);
  TBBitmapTextControl control("abz", 0, table);
  // 'a' (97) has a frame 2 wide and 'b' (98) one 3 wide, total 5. 'z' has no frame and adds
  // nothing. The height of "a" is 4, which is the height of the tallest frame in the table (code
  // 'c') and not of 'a''s own frame.
  EXPECT_EQ(control.GetTextWidth("abz", -1, false), ('a' % 3 + 1) + ('b' % 3 + 1));  // 'z' is code 122
  EXPECT_EQ(control.GetTextHeight("a", -1), 4);
  TBBitmapTextControl prefixed("&ab", TBTEXT_PREFIX, table);
  EXPECT_EQ(prefixed.GetTextWidth("&ab", -1, false), ('a' % 3 + 1) + ('b' % 3 + 1));

  TBBuffer b(16, 4, TBPF_8888, true);
  b.Clear(0);
  TBBuffer* previous = TBBuffer::MakeCurrent(&b);
  control.DrawText("ab", 1, 0, -1);
  TBBuffer::MakeCurrent(previous);
  uint32_t first = 0, second = 0;
  // Pixels are 4 bytes, so the first run starts at byte 4 (x = 1). The 'b' starts after 'a''s 2
  // columns, at x = 3.
  std::memcpy(&first, b.image.pixels + 4, 4);
  std::memcpy(&second, b.image.pixels + 4 * (1 + 'a' % 3 + 1), 4);
  uint32_t a0 = 0, b0 = 0;
  std::memcpy(&a0, table->frames[uint8_t{'a'}].pixels, 4);
  std::memcpy(&b0, table->frames[uint8_t{'b'}].pixels, 4);
  EXPECT_EQ(first, a0);
  EXPECT_EQ(second, b0);
  table->Remove();
}

// Where the caret stands in a word-wrapping box five units wide at (20, 30): a space that fills
// the line at the end of the text sends the caret to the next line's start (answer 2), as the
// next character typed will wrap there; elsewhere it stands after the character before it.
TEST(TBTextControl, TheCaretAtAWrapPointStandsAtTheNextLineStart) {
  struct Case {
    const char* what;
    const char* text;
    int offset;  // of the caret in the text
    int32_t answer, x, y;
  } cases[] = {
      {"after a space that fills the line", "aa bb ", 6, 2, 20, 31},
      {"after a space that fills the second line", "aa bb cc bb ", 12, 2, 20, 32},
      {"after a space with room left", "a b ", 4, 1, 24, 30},
      {"after a word that fills the line", "aa bb", 5, 1, 25, 30},
      {"at the start of a wrapped line", "aa bb cc", 6, 1, 20, 31},
      {"on the space before a wrap", "aa bb cc", 5, 1, 25, 30},
  };
  // "aa bb" fills the 5-unit width exactly, so after "aa bb " the caret moves to (20, 31). In "a b
  // " there is room left, so it stays on the line at 20 + 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBTextControl control = Box(c.text, TBTEXT_MULTILINE, 5, 10);
    control.x = 20;
    control.y = 30;
    TBTextLayoutForget();
    TBRect r{};
    EXPECT_EQ(control.GetCharPosition(c.text + c.offset, &r, true), c.answer);
    EXPECT_EQ(r.x, c.x) << "expected the caret at (" << c.x << ", " << c.y << "), came (" << r.x << ", " << r.y << ")";
    EXPECT_EQ(r.y, c.y) << "expected the caret at (" << c.x << ", " << c.y << "), came (" << r.x << ", " << r.y << ")";
  }
}

}  // namespace
