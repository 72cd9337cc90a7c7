// The help view: pages built from the files of a scratch folder, their layout, history, scrolling,
// links and resources, and golden pictures of a page before and after its link is followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture.h"
#include "platform/clock.h"
#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/makers.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/html_fixture.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbresource.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbtimer.h"
#include "tools/animwrite/animwrite.h"

namespace {

// Fixture for the help view tests, built on HTMLTest. Each test starts with WriteResources' files
// in place and a 640 x 480 canvas handed to the view with kGroup. TearDown resets the view's
// global state so the next test starts with no page, then clears the scroll bar layout that
// MakeBar may have filled.
class HTMLViewTest : public HTMLTest {
 protected:
  // HTMLSetBuffer gives the view a canvas to build into. Without one, HTMLOpenPage builds nothing
  // and reports one error, as WithoutABufferNothingIsBuiltAndThatIsReported shows.
  void SetUp() override {
    HTMLTest::SetUp();
    WriteResources();
    canvas = MakeBuffer(640, 480);
    HTMLSetBuffer(canvas, kGroup);
  }
  // HTMLResetForTests runs before bars.Clear and before the base teardown.
  void TearDown() override {
    HTMLResetForTests();
    bars.Clear();
    HTMLTest::TearDown();
  }
  // The help screen's vertical bar, 20 x 480 at the right edge of the canvas, in a layout of its
  // own above the page's group.
  TBIScrollBar* MakeBar(uint32_t id) {
    // Four records, each 20 columns wide, are tagged 1 to 4 in the order they are added. The loop
    // further down gives bar part p the sequence p + 1, so part 0 draws the record at y 0 (20
    // high), part 1 the one at y 460, part 2 the 60-high one at y 20, and part 3 the 440-high one
    // at y 20.
    AnimwriteAnim anim;
    anim.width = 20;
    anim.height = 480;
    // The tag is paired with the record's index before the push, so the first add pairs index 0
    // with tag 1. Each record is one box filling its own 20 x h area.
    auto add = [&anim](int16_t y, uint16_t h, uint16_t tag, uint16_t colour) {
      anim.tags.emplace_back(static_cast<uint16_t>(anim.records.size()), tag);
      AnimwriteRecord r{0, y, 20, h, {}};
      animcmd::Box(r, 0, 0, 20, static_cast<int16_t>(h), 0x4210, colour);
      anim.records.push_back(r);
    };
    add(0, 20, 1, 0x8000 | 0x294A);
    add(460, 20, 2, 0x8000 | 0x294A);
    add(20, 60, 3, 0x8000 | 0x4E73);
    add(20, 440, 4, 0x8000 | 0x6F7B);
    std::string error;
    EXPECT_TRUE(AnimwriteFile(anim, "bar.tba", 1005, error)) << error;
    // The file has to be written first, or the bitmap set has nothing to load.
    EXPECT_TRUE(bars.SetBitmapSet("bar.tba"));
    TBInterfaceGroupCounter = bars.group = 200;
    // The bar sits at x 620 with width 20, so it covers the last 20 columns of the 640-column
    // canvas and draws into the same buffer as the page.
    auto* bar = new TBIScrollBar(&bars, TBITYPE_SCROLL_BAR, nullptr);
    bar->id = id;
    bar->group = bars.group;
    bar->x = 620;
    bar->width = 20;
    bar->height = 480;
    bar->buffer = canvas;
    for (int32_t part = 0; part < 4; ++part) bar->SetPartSequence(part, static_cast<uint32_t>(part + 1));
    // The test expects TBAddHotspot to return 1 for a newly added bar.
    EXPECT_EQ(TBAddHotspot(bar), 1);
    return bar;
  }
  // The y of every piece, in Pieces() order; tests compare these before and after scrolling or
  // reopening a page.
  std::vector<int32_t> Ys() const {
    std::vector<int32_t> ys;
    for (HTMLButton* b : Pieces()) ys.push_back(b->y);
    return ys;
  }
  // Returns the first piece, in Pieces() order, whose dynamic type is T, or nullptr when there is
  // none. Callers check for null, or for a built page, before using the result.
  template <typename T>
  T* First() const {
    for (HTMLButton* b : Pieces())
      if (auto* t = dynamic_cast<T*>(b)) return t;
    return nullptr;
  }
  // Presses and releases the left button over the widget, a frame each, then lets it settle.
  void Click(const TBHotspot& widget) {
    // Aims at the widget's centre. For example, a widget at x 6 with width 100 gives x 56. The
    // button is down and pressed for one frame, then released, and four more frames let the view
    // act on the click and redraw.
    const int x = widget.x + widget.width / 2, y = widget.y + widget.height / 2;
    PointAt(x, y, canvas);
    input.clickX = x;
    input.clickY = y;
    input.clickBuffer = canvas;
    input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
    Frame();
    input.buttons[0] = 0;
    for (int i = 0; i < 4; ++i) Frame();
  }

  // Compares the canvas, its colours read back through the Toolbox's own pixel format, with
  // golden/<name>.png.
  void ExpectPage(const std::string& name) {
    // Builds RGBA rows top to bottom with alpha always 255, taking each colour through PixelAt so
    // the picture depends only on the canvas's own pixel format.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < canvas->image.height; ++y)
      for (int x = 0; x < canvas->image.width; ++x) {
        const TBColor c = PixelAt(x, y);
        rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
      }
    const Picture shot = PictureFromRGBA(rgba.data(), canvas->image.width, canvas->image.height);
    EXPECT_TRUE(MatchesGolden(shot, "toolbox/interface/golden/" + name + ".png", PictureTolerance{0, 0.0, false}));
  }

  // Reads 4 bytes at y * pitch + x * 4, so it assumes 4 bytes per pixel. x and y must lie inside
  // the canvas.
  TBColor PixelAt(int x, int y) const {
    uint32_t value = 0;
    std::memcpy(&value, canvas->image.pixels + y * canvas->image.pitch + x * 4, 4);
    TBColor c{};
    TBPixelToColor(c, canvas->image.format, value);
    return c;
  }

  // Set in SetUp and handed to both the view and any bar MakeBar builds.
  TBBuffer* canvas = nullptr;
  // Holds the scroll bar's bitmap set and group, apart from the page's group.
  TBInterface bars;
};

// Trace of the history: P1 and then P2 give [P1, P2]. Back returns to P1. Opening P3 from there
// drops P2, giving [P1, P3]. Forward at the end stays on P3. Two backs stop at position 0. The
// rebuilt P1 shows its own name as its text.
TEST_F(HTMLViewTest, TheHistoryDropsWhatLiesAheadWhenAPageOpensFromThePast) {
  for (const char* page : {"P1.htm", "P2.htm", "P3.htm"}) WritePage(page, {page});
  HTMLOpenPage("P1.htm");
  HTMLOpenPage("P2.htm");
  HTMLBack();
  EXPECT_EQ(HTMLTheView().name, "P1.htm");
  HTMLOpenPage("P3.htm");
  HTMLForward();
  EXPECT_EQ(HTMLTheView().name, "P3.htm");
  EXPECT_EQ(HTMLTheView().history.Names(), (std::vector<std::string>{"P1.htm", "P3.htm"}));
  HTMLBack();
  HTMLBack();
  EXPECT_EQ(HTMLTheView().name, "P1.htm");
  EXPECT_EQ(HTMLTheView().history.Position(), 0);
  ASSERT_TRUE(HTMLHasPage());
  EXPECT_EQ(First<HTMLTextButton>()->text, "P1.htm");
}

// The lines "One", "<P>", "", "Two" give exactly two pieces. HTMLScrollTo places pieces relative
// to the unscrolled top, not to the last position: -10 after -30 gives top - 10. Every piece is
// marked for redraw after a scroll.
TEST_F(HTMLViewTest, OpeningThePageShownRebuildsItAtTheTopAndKeepsTheHistory) {
  WritePage("P1.htm", {"One", "<P>", "", "Two"});
  HTMLOpenPage("P1.htm");
  const std::vector<int32_t> top = Ys();
  ASSERT_EQ(top.size(), 2u);
  HTMLScrollTo(-30);
  EXPECT_EQ(Ys(), (std::vector<int32_t>{top[0] - 30, top[1] - 30}));
  HTMLScrollTo(-10);
  EXPECT_EQ(Ys(), (std::vector<int32_t>{top[0] - 10, top[1] - 10}));
  EXPECT_EQ(HTMLGetScrollPos(), -10);
  for (HTMLButton* b : Pieces()) EXPECT_EQ(b->redraw, 1u);
  // Reopening the page already shown rebuilds it at scroll 0 and adds no second history entry.
  HTMLOpenPage("P1.htm");
  EXPECT_EQ(HTMLGetScrollPos(), 0);
  EXPECT_EQ(Ys(), top);
  EXPECT_EQ(HTMLTheView().history.Names(), (std::vector<std::string>{"P1.htm"}));
}

// Only the second open of an absent page switches to Missing.htm. While Missing.htm is absent too,
// nothing is built. Once it exists, its text is shown.
TEST_F(HTMLViewTest, AMissingPageShowsTheMissingPageOrNothingWhenThatIsMissingToo) {
  WritePage("P1.htm", {"Here"});
  // The first call builds what it is given.
  HTMLOpenPage("Nowhere.htm");
  EXPECT_FALSE(HTMLHasPage());
  HTMLOpenPage("Nowhere.htm");
  EXPECT_EQ(HTMLTheView().name, "Missing.htm");
  EXPECT_FALSE(HTMLHasPage());
  WritePage("Missing.htm", {"No such page"});
  HTMLOpenPage("Nowhere.htm");
  ASSERT_TRUE(HTMLHasPage());
  EXPECT_EQ(First<HTMLTextButton>()->text, "No such page");
  // The name shown survives closing.
  HTMLClose();
  EXPECT_FALSE(HTMLHasPage());
  EXPECT_EQ(HTMLTheView().name, "Missing.htm");
  EXPECT_EQ(HTMLThe.resources.fonts[0], nullptr);
}

// With a null buffer the open reports exactly one error and builds nothing. Putting the canvas
// back lets the same page build.
TEST_F(HTMLViewTest, WithoutABufferNothingIsBuiltAndThatIsReported) {
  WritePage("P1.htm", {"x"});
  HTMLSetBuffer(nullptr, kGroup);
  ReportCapture reports;
  HTMLOpenPage("P1.htm");
  EXPECT_FALSE(HTMLHasPage());
  EXPECT_EQ(reports.errors.size(), 1u);
  HTMLSetBuffer(canvas, kGroup);
  HTMLOpenPage("P1.htm");
  EXPECT_TRUE(HTMLHasPage());
}

// With useFontNum 3, all six size slots, plain and bold, load the HTML3 files.
TEST_F(HTMLViewTest, OneFontNumberServesEverySize) {
  WriteFonts(3);
  Setting("useFontNum", 3);
  WritePage("P1.htm", {"x"});
  HTMLOpenPage("P1.htm");
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(HTMLThe.resources.fonts[i], nullptr);
    EXPECT_NE(std::string(HTMLThe.resources.fonts[i]->GetName()).find("HTML3.tbf"), std::string::npos);
    EXPECT_NE(std::string(HTMLThe.resources.boldFonts[i]->GetName()).find("HTML3b.tbf"), std::string::npos);
  }
  // Without it each size has its own number; a size with no file takes a smaller one.
  HTMLClose();
  // With useFontNum 0, slot 0 loads HTML1 and slot 2 loads HTML3, while slot 1 stays null. The
  // test expects FontFor to answer size 2 with slot 0 and size 9 with slot 2.
  Setting("useFontNum", 0);
  HTMLOpenPage("P1.htm");
  EXPECT_NE(std::string(HTMLThe.resources.fonts[0]->GetName()).find("HTML1.tbf"), std::string::npos);
  EXPECT_NE(std::string(HTMLThe.resources.fonts[2]->GetName()).find("HTML3.tbf"), std::string::npos);
  EXPECT_EQ(HTMLThe.resources.fonts[1], nullptr);
  HTMLFontState state;
  state.size = 2;
  EXPECT_EQ(HTMLThe.resources.FontFor(state), HTMLThe.resources.fonts[0]);
  state.size = 9;
  EXPECT_EQ(HTMLThe.resources.FontFor(state), HTMLThe.resources.fonts[2]);
}

// Each case moves one resource file aside, opens a page, and expects exactly that file's message
// and no page. The file is then put back so the next case sees the other two.
TEST_F(HTMLViewTest, MissingResourcesAreReportedAndBuildNothing) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"Generic.tbb", "Couldn't load html bitmap files!"},
      {"HTML1.tbf", "Couldn't load or create html font!"},
      {"HTML1b.tbf", "Couldn't load or create html bold font!"},
  };
  WritePage("P1.htm", {"x"});
  for (const Case& c : cases) {
    // A reset loses what SetUp installed, so the store and buffer are set again before each open.
    HTMLResetForTests();
    HTMLSetSettingsStore(store.get());
    HTMLSetBuffer(canvas, kGroup);
    const std::string kept = Posix(std::string(c.file) + ".kept");
    ASSERT_EQ(std::rename(Posix(c.file).c_str(), kept.c_str()), 0);
    ReportCapture reports;
    HTMLOpenPage("P1.htm");
    EXPECT_FALSE(HTMLHasPage()) << c.file;
    EXPECT_EQ(reports.errors, std::vector<std::string>{c.message});
    ASSERT_EQ(std::rename(kept.c_str(), Posix(c.file).c_str()), 0);
  }
  // The texts are not needed.
  HTMLResetForTests();
  HTMLSetSettingsStore(store.get());
  HTMLSetBuffer(canvas, kGroup);
  std::remove(Posix("Generic.tbt").c_str());
  HTMLOpenPage("P1.htm");
  EXPECT_TRUE(HTMLHasPage());
}

// Traced with 640 columns, gaps of 4, indent 6 and bottom margin 10. The 700-wide piece spans all
// columns, raising them to 0 + 4 + 20 = 24 and giving a page height of 0 + 20 + 10 = 30. Its
// cursor reaches 640, which forces a break back to column 0.
TEST(HTMLLayoutEngine, PlacesPiecesInColumnsBreaksLinesAndParagraphs) {
  HTMLSettings s;  // 640 columns, gaps 4, indent 6, bottom margin 10
  HTMLLayout layout;
  layout.Reset(s.columns);
  // A piece wider than the page fills the line and forces a break after it.
  HTMLPlacement at = layout.Place(700, 20, HTML_LEFT, s);
  EXPECT_EQ(at.x, 6);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(layout.cursor, 0);
  EXPECT_EQ(layout.pageHeight, 30);
  // This piece covers columns 0 to 103 (width plus the 4 gap) and raises them to 24 + 4 + 50 = 78.
  at = layout.Place(100, 50, HTML_LEFT, s);
  EXPECT_EQ(at.y, 24);
  EXPECT_EQ(at.x, 6);
  EXPECT_EQ(layout.cursor, 104);
  // Right-aligned pieces take the end of the line and mark their columns.
  at = layout.Place(96, 40, HTML_RIGHT, s);
  EXPECT_EQ(at.x, 540 + 6);
  EXPECT_EQ(at.y, 24);
  EXPECT_EQ(layout.Column(600), -68);
  EXPECT_EQ(layout.RoomLeft(), 539 - 104);
  // A break goes back over the line's pieces no taller than the last one: the next line starts
  // beside the taller first piece, under the last one, and the right piece stays.
  at = layout.Place(50, 10, HTML_LEFT, s);
  EXPECT_EQ(at.x, 104 + 6);
  layout.LineBreak(s);
  EXPECT_EQ(layout.cursor, 104);
  EXPECT_EQ(layout.Column(104), 38);
  EXPECT_EQ(layout.Column(300), 38);
  EXPECT_EQ(layout.Column(103), 78);
  EXPECT_EQ(layout.Column(600), -68);
  layout.Place(10, 5, HTML_LEFT, s);
  // A paragraph takes the highest column, 78, adds two gaps to get 86, and raises every column to
  // 86, including the -68 ones, which lose their sign.
  layout.Paragraph(s);
  EXPECT_EQ(layout.cursor, 0);
  for (int32_t c : {0, 300, 639}) EXPECT_EQ(layout.Column(c), 78 + 8);
  // Centred pieces stand in the middle of the page's width on their line.
  s.width = 500;
  // A centred span of 100 on a page 500 wide starts at (500 - 100) / 2 = 200, which is past the
  // cursor. The cursor then ends at 300.
  at = layout.Place(96, 10, HTML_CENTRE, s);
  EXPECT_EQ(at.x, 200 + 6);
  EXPECT_EQ(at.y, 86);
  EXPECT_EQ(layout.cursor, 300);
  // At the end of the line there is no room.
  layout.cursor = 640;
  EXPECT_EQ(layout.RoomLeft(), -1);
  // A break before the indent does nothing.
  layout.cursor = 5;
  layout.LineBreak(s);
  EXPECT_EQ(layout.cursor, 5);
}

// Columns of one height are held as one run: lines of pieces of many widths, broken one after
// another with no paragraph between, leave the engine a few runs however many lines there are (a
// line's pieces, the taller ones of the line before beside which the next one starts, a
// right-aligned piece), so a piece costs the same on the page's last line as on its first.
TEST(HTMLLayoutEngine, ColumnsOfOneHeightStayOneRunHoweverLongThePage) {
  // Piece widths run from 37 to 126 and heights from 14 to 18. Every seventh line adds a
  // right-aligned piece. The run count is sampled after each place and each break, and every line
  // adds at least 14 to the page height.
  HTMLSettings s;
  HTMLLayout layout;
  layout.Reset(s.columns);
  size_t most = 0;
  for (int32_t line = 0; line < 300; ++line) {
    for (int32_t piece = 0; piece < 4; ++piece) {
      layout.Place(37 + (line * 13 + piece * 29) % 90, 14 + (line + piece) % 5, HTML_LEFT, s);
      most = std::max(most, layout.RunCount());
    }
    if (line % 7 == 0) layout.Place(40, 30, HTML_RIGHT, s);
    layout.LineBreak(s);
    most = std::max(most, layout.RunCount());
  }
  EXPECT_LE(most, 12u) << "runs held at most over 300 lines";
  EXPECT_GT(layout.pageHeight, 300 * 14);
}

// The engine as plain scans over every column, with no per-block tallies: what the engine
// answers must be what these answer.
struct HtmlLayoutPlainScan {
  std::vector<int32_t> columns;
  int32_t cursor = 0;
  int32_t pageHeight = 0;

  int32_t Count() const { return static_cast<int32_t>(columns.size()); }
  // A linear search that returns Count() when no column from `from` onward is taller than level.
  // For example, {24, 24, 68} from 0 at level 24 gives 2.
  int32_t FirstAbove(int32_t from, int32_t level) const {
    for (int32_t c = from; c < Count(); ++c)
      if (std::abs(columns[c]) > level) return c;
    return Count();
  }
  // Raises columns of either sign that are shallower than m to positive m, so a -68 column raised
  // to 86 loses its right-aligned mark. A negative from counts as 0.
  void RaiseFrom(int32_t from, int32_t m) {
    for (int32_t c = std::max(from, 0); c < Count(); ++c)
      if (columns[c] < m && columns[c] > -m) columns[c] = m;
  }
  // The cursor is compared with the indent and reduced by it to find the column the line ended on,
  // clamped to the last column. The break walks left over columns no taller than that one, sets
  // the cursor there, and levels the rest of the line to its height.
  void LineBreak(const HTMLSettings& s) {
    if (cursor < s.initialX || Count() == 0) return;
    const int32_t at = std::min(cursor - s.initialX, Count() - 1);
    const int32_t m = std::abs(columns[at]);
    int32_t c = at;
    while (c > 0 && std::abs(columns[c - 1]) <= m) --c;
    cursor = c;
    RaiseFrom(c, m);
  }
  // Levels every column to the tallest plus two vertical gaps; with a tallest of 78 and gaps of 4
  // that is 86. The cursor goes back to 0.
  void Paragraph(const HTMLSettings& s) {
    int32_t highest = 0;
    for (int32_t h : columns) highest = std::max(highest, std::abs(h));
    RaiseFrom(0, highest + 2 * s.heightBetween);
    cursor = 0;
  }
  // The span is at least 1 even for zero or negative widths. Right-aligned pieces start count -
  // span columns in and leave the cursor where it is. Centred pieces start at the middle of the
  // page width clamped to the column count, but never before the cursor. The y comes from the
  // start column alone. Heights may be negative, so grown can fall. With no columns, a piece lands
  // at the indent with y 0.
  HTMLPlacement Place(int32_t width, int32_t height, int32_t align, const HTMLSettings& s) {
    HTMLPlacement at;
    const int32_t count = Count();
    const int64_t span = std::max<int64_t>(int64_t{width} + s.widthBetween, 1);
    if (count > 0) {
      int32_t from = cursor;
      if (align == HTML_RIGHT) {
        from = static_cast<int32_t>(std::max<int64_t>(count - span, 0));
      } else if (align == HTML_CENTRE) {
        const int64_t page = std::clamp<int64_t>(s.width, 0, count);
        from = std::max(cursor, static_cast<int32_t>(std::max<int64_t>((page - span) / 2, 0)));
      }
      from = std::min(from, count - 1);
      const int32_t to = static_cast<int32_t>(std::min<int64_t>(from + span, count));
      at.x = from;
      at.y = std::abs(columns[from]);
      for (int32_t c = from; c < to; ++c) {
        const int32_t grown = std::abs(columns[c]) + s.heightBetween + height;
        columns[c] = align == HTML_RIGHT ? -grown : grown;
      }
      if (align != HTML_RIGHT) {
        cursor = to;
        // Filling the line to its last column breaks the line at once.
        if (cursor >= count) LineBreak(s);
      }
    }
    at.x += s.initialX;
    pageHeight = std::max(pageHeight, at.y + height + s.bottomMargin);
    return at;
  }
  // The number of columns after the cursor before the first one taller than the cursor's column,
  // or -1 when the cursor is at or past the end.
  int32_t RoomLeft() const {
    if (cursor >= Count()) return -1;
    return FirstAbove(cursor, std::abs(columns[cursor])) - cursor - 1;
  }
};

// Thousands of pieces of every alignment and many sizes (heights below the gap among them), with
// breaks and paragraphs, on pages of several widths: every placement, column, cursor and room
// left is what plain scans give.
TEST(HTMLLayoutEngine, BlockTalliesAnswerAsPlainScansDo) {
  // A linear congruential generator whose high bits are reduced mod n, so every run repeats the
  // same sequence of steps.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  // Column counts range from 1 to 1000, with 31, 32 and 33 among them. The page width is always 40
  // less than the column count, so for 1 and 31 it is negative and the clamp in centring matters.
  for (int32_t columns : {1, 31, 32, 33, 100, 640, 1000}) {
    SCOPED_TRACE(columns);
    HTMLSettings s;
    s.columns = columns;
    s.width = columns - 40;
    HTMLLayout layout;
    HtmlLayoutPlainScan plain;
    layout.Reset(columns);
    plain.columns.assign(static_cast<size_t>(columns), 0);
    for (int step = 0; step < 3000; ++step) {
      // One step in 20 is a paragraph, two are line breaks, and the rest are placements.
      const int32_t op = next(20);
      if (op == 0) {
        layout.Paragraph(s);
        plain.Paragraph(s);
      } else if (op < 3) {
        layout.LineBreak(s);
        plain.LineBreak(s);
      } else {
        // One width in four may reach three times the column count. One height in eight is zero or
        // negative.
        const int32_t width = next(4) == 0 ? next(3 * columns + 1) : next(60);
        const int32_t height = next(8) == 0 ? -next(12) : next(30);
        const int32_t align = next(3);
        const HTMLPlacement a = layout.Place(width, height, align, s);
        const HTMLPlacement b = plain.Place(width, height, align, s);
        ASSERT_EQ(a.x, b.x) << "step " << step;
        ASSERT_EQ(a.y, b.y) << "step " << step;
      }
      ASSERT_EQ(layout.Columns(), plain.columns) << "step " << step;
      ASSERT_EQ(layout.cursor, plain.cursor) << "step " << step;
      ASSERT_EQ(layout.pageHeight, plain.pageHeight) << "step " << step;
      ASSERT_EQ(layout.RoomLeft(), plain.RoomLeft()) << "step " << step;
      // A column anywhere on the line: what room the engine sees from there.
      layout.cursor = plain.cursor = next(columns + 1);
      ASSERT_EQ(layout.RoomLeft(), plain.RoomLeft()) << "step " << step << " from " << plain.cursor;
    }
  }
}

// WidthFudge is set before each open, so both builds read it. The one-word piece grows by the
// fudge once (7), and the two-word piece grows by twice the fudge (14).
TEST_F(HTMLViewTest, TextPiecesAreWiderThanTheirTextByTheFudgeOnceOrTwice) {
  WritePage("P1.htm", {"Word", "<P>", "", "Two words"});
  std::vector<int32_t> widths[2];
  for (int fudge : {0, 7}) {
    Setting("WidthFudge", fudge);
    HTMLOpenPage("P1.htm");
    for (HTMLButton* b : Pieces()) widths[fudge != 0].push_back(b->width);
  }
  ASSERT_EQ(widths[0].size(), 2u);
  EXPECT_EQ(widths[1][0] - widths[0][0], 7);
  EXPECT_EQ(widths[1][1] - widths[0][1], 14);
}

// The width of the text in the piece's font; of its first n bytes when n >= 0.
int32_t HTMLInkWidth(const HTMLTextButton& piece, const std::string& text) {
  TBFontTextControl control(text.c_str(), HTML_TEXT_STYLE, HTMLThe.resources.FontFor(piece.state));
  return text.empty() ? 0 : control.GetTextWidth(text.c_str(), -1, false);
}

// WidthFudge 0 keeps the measured width equal to the ink, and WidthBetween 6 sets the layout gap.
// The page splits into five pieces on one line, at the bold run and at the link.
TEST_F(HTMLViewTest, WordsBesideABoldRunOrALinkAreTheLayoutsGapApart) {
  Setting("WidthFudge", 0);
  Setting("WidthBetween", 6);
  WritePage("P1.htm", {"The <b>trolling motor</b> is quiet, <a href=\"P2.htm\">Back</a> then."});
  HTMLOpenPage("P1.htm");
  std::vector<HTMLTextButton*> pieces;
  for (HTMLButton* b : Pieces())
    if (auto* piece = dynamic_cast<HTMLTextButton*>(b)) pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 5u);
  for (size_t i = 1; i < pieces.size(); ++i) {
    const HTMLTextButton& before = *pieces[i - 1];
    const HTMLTextButton& after = *pieces[i];
    ASSERT_EQ(after.y, before.y) << "one line";
    const std::string& next = after.text;
    // The ink ends after the piece's text with trailing blanks removed, and starts after the next
    // piece's leading blanks. When a piece is all blanks, substr up to npos measures all of it.
    const int32_t inkEnd = before.x + HTMLInkWidth(before, HTMLWithoutEndBlanks(before.text));
    const int32_t inkStart = after.x + HTMLInkWidth(after, next.substr(0, next.find_first_not_of(' ')));
    // The layout's gap, and the few columns a measured piece may take past its letters; never a
    // blank's width more.
    const int32_t blank = HTMLInkWidth(before, "a b") - HTMLInkWidth(before, "ab");
    EXPECT_GE(inkStart - inkEnd, 6) << "between \"" << before.text << "\" and \"" << next << "\"";
    EXPECT_LT(inkStart - inkEnd, 6 + blank) << "between \"" << before.text << "\" and \"" << next << "\"";
  }
}

// A run written against a bold word or a link, with no blank between ("(<b>T</b>,"), is drawn
// against its letters; where the page has a blank, the layout's gap stays.
TEST_F(HTMLViewTest, TextWrittenAgainstABoldRunOrALinkIsDrawnAgainstIt) {
  // kGap is a marker, not a distance. It asks for the same range check as the test above, while
  // any other entry is an exact ink distance. Each case lists one entry per pair of neighbouring
  // pieces. For example, "(<b>T</b>, only" yields three pieces whose letters touch on both sides.
  constexpr int32_t kBetween = 6;
  constexpr int32_t kGap = -1;  // the layout's gap, as for a blank
  const struct {
    const char* page;
    std::vector<int32_t> gaps;  // between the letters of each piece and the next
  } cases[] = {
      {"The tacklebox (<b>T</b>, only", {0, 0}},
      {"Press <b>C</b>, to reel", {kGap, 0}},
      {"Click the <b>left mouse button</b> to cast.", {kGap, kGap}},
      {"Open <a href=\"P2.htm\">Back</a>. Then", {kGap, 0}},
      {"(<b>T</b>, then <b>V</b> and", {0, 0, kGap, kGap}},
      {"The keys <b>1</b> to <b>9</b>.", {kGap, kGap, kGap, 0}},
      {"<a href=\"A.htm\">one</a> <a href=\"B.htm\">two</a> <a href=\"C.htm\">three</a>", {kGap, kGap}},
      {"slowly. <font color=\"#a02020\">Watch it</font> for arcs", {kGap, kGap}},
  };
  Setting("WidthFudge", 0);
  Setting("WidthBetween", kBetween);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    WritePage("P1.htm", {c.page});
    HTMLOpenPage("P1.htm");
    std::vector<HTMLTextButton*> pieces;
    for (HTMLButton* b : Pieces())
      if (auto* piece = dynamic_cast<HTMLTextButton*>(b)) pieces.push_back(piece);
    ASSERT_EQ(pieces.size(), c.gaps.size() + 1);
    for (size_t i = 1; i < pieces.size(); ++i) {
      const HTMLTextButton& before = *pieces[i - 1];
      const HTMLTextButton& after = *pieces[i];
      ASSERT_EQ(after.y, before.y) << "one line";
      const int32_t inkEnd = before.x + HTMLInkWidth(before, HTMLWithoutEndBlanks(before.text));
      const int32_t inkStart = after.x + HTMLInkWidth(after, after.text.substr(0, after.text.find_first_not_of(' ')));
      const std::string between = "between \"" + before.text + "\" and \"" + after.text + "\"";
      if (c.gaps[i - 1] == kGap) {
        const int32_t blank = HTMLInkWidth(before, "a b") - HTMLInkWidth(before, "ab");
        EXPECT_GE(inkStart - inkEnd, kBetween) << between;
        EXPECT_LT(inkStart - inkEnd, kBetween + blank) << between;
      } else {
        EXPECT_EQ(inkStart - inkEnd, c.gaps[i - 1]) << between;
      }
    }
  }
}

// With a fudge of 3, the link's bottom row is scanned from its x to 8 columns past its right edge
// for pixels of the link text colour. The first such pixel must be the link's x, and the run must
// be exactly as long as "Lures and line" without its trailing blank.
TEST_F(HTMLViewTest, ALinkUnderlinesItsWordsNotABlankAfterThemNorTheFudge) {
  Setting("WidthFudge", 3);
  WritePage("P1.htm", {"<a href=\"P2.htm\">Lures and line </a>"});
  HTMLOpenPage("P1.htm");
  HTMLLinkButton* link = First<HTMLLinkButton>();
  ASSERT_NE(link, nullptr);
  TBDrawHotspots(0, 0);
  const int32_t row = link->y + link->height - 1;
  int32_t first = -1, last = -1;
  for (int32_t x = link->x; x < link->x + link->width + 8; ++x) {
    const TBColor c = PixelAt(x, row);
    if ((static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)) != HTML_LINK_TEXT) continue;
    if (first < 0) first = x;
    last = x;
  }
  EXPECT_EQ(first, link->x);
  EXPECT_EQ(last + 1 - link->x, HTMLInkWidth(*link, "Lures and line")) << "the underline's length";
}

TEST_F(HTMLViewTest, ALongParagraphWrapsIntoPiecesEachButTheLastFollowedByABreak) {
  std::string text;
  // Sixty words, each followed by a blank, make a single paragraph wider than one line.
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  WritePage("P1.htm", {text});
  HTMLOpenPage("P1.htm");
  const std::vector<HTMLButton*> pieces = Pieces();
  ASSERT_GE(pieces.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    auto* piece = dynamic_cast<HTMLTextButton*>(pieces[i]);
    ASSERT_NE(piece, nullptr);
    joined += piece->text;
    // Every piece starts at the indent of 6 and ends within 640 columns of it, each on a lower
    // line than the last. Joined, the pieces lose only the final blank.
    EXPECT_EQ(piece->x, 6) << i;
    EXPECT_LE(piece->x + piece->width, 640 + 6) << i;
    if (i > 0) {
      EXPECT_GT(piece->y, pieces[i - 1]->y) << i;
    }
  }
  EXPECT_EQ(joined + " ", text) << "all of it but the blank it ends with";
}

TEST_F(HTMLViewTest, TheScrollBarFollowsThePageHeightBelowZeroForAShortPage) {
  // The bar's maximum is the page height minus the 480-row view, so a page shorter than the view
  // gives a negative maximum.
  TBIScrollBar* bar = MakeBar(31003);
  HTMLSetScrollBar(31003);
  WritePage("Short.htm", {"Short page"});
  HTMLOpenPage("Short.htm");
  EXPECT_GT(HTMLGetPageHeight(), 0);
  EXPECT_EQ(bar->maximum, HTMLGetPageHeight() - 480);
  EXPECT_LT(bar->maximum, 0);
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.insert(lines.end(), {"Line " + std::to_string(i), "<P>", ""});
  WritePage("Long.htm", lines);
  // Opening a page puts the bar back at value 0 and marks it for redraw.
  HTMLOpenPage("Long.htm");
  EXPECT_GT(bar->maximum, 0);
  EXPECT_EQ(bar->maximum, HTMLGetPageHeight() - 480);
  EXPECT_EQ(bar->value, 0.0f);
  EXPECT_EQ(bar->redraw, 1u);
  // An id that is no scroll bar leaves scrolling alone.
  HTMLSetScrollBar(Pieces()[0]->id);
  HTMLOpenPage("Short.htm");
  EXPECT_GT(bar->maximum, 0);
}

// P1 loads fish and boat. Once fish.tbb is deleted, P2's two fish can only come from the table P1
// held. Boat, which P2 does not show, is released after P2 is built, and fish goes once P3, which
// shows no image, is built.
TEST_F(HTMLViewTest, ImagesTheNextPageShowsTooAreNotReadAgainAndTheOthersGoOnceItIsBuilt) {
  WriteImage("fish.tbb", 48, 32, 11);
  WriteImage("boat.tbb", 24, 16, 12);
  WritePage("P1.htm", {"<img src=\"fish.gif\"> <img src=\"boat.gif\">"});
  WritePage("P2.htm", {"<img src=\"fish.gif\"> <img src=\"fish.gif\">"});
  WritePage("P3.htm", {"No pictures here."});
  HTMLOpenPage("P1.htm");
  ASSERT_NE(First<HTMLImgButton>(), nullptr);
  TBBitmapTable* fish = First<HTMLImgButton>()->table;
  ASSERT_NE(fish, nullptr);
  ASSERT_NE(TBResource::Find("boat.tbb"), nullptr);
  // The file is gone: the next page's fish can only come from the table the last page held.
  ASSERT_EQ(std::remove("fish.tbb"), 0);
  HTMLOpenPage("P2.htm");
  const std::vector<HTMLButton*> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 2u);
  for (HTMLButton* piece : pieces) {
    auto* image = dynamic_cast<HTMLImgButton*>(piece);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->table, fish);
    EXPECT_EQ(image->width, 48);
  }
  EXPECT_EQ(TBResource::Find("boat.tbb"), nullptr) << "the image only the last page showed is still open";
  HTMLOpenPage("P3.htm");
  EXPECT_EQ(TBResource::Find("fish.tbb"), nullptr) << "an image no page shows any more is still open";
  // Closing the help gives up what the shown page held.
  WriteImage("boat.tbb", 24, 16, 12);
  HTMLOpenPage("P1.htm");
  ASSERT_NE(TBResource::Find("boat.tbb"), nullptr);
  HTMLClose();
  EXPECT_EQ(TBResource::Find("boat.tbb"), nullptr);
}

TEST_F(HTMLViewTest, ImageNamesReadAsTbbAndLinksToImagesShowThem) {
  WriteImage("fish.tbb", 48, 32, 11);
  WriteImage("boat.tbb", 24, 16, 12);
  // Image names with other extensions, in any case, load the matching .tbb file. A name with no
  // file yields a null table and no size. A link whose text is an image name becomes an image link
  // that loads that image.
  WritePage("P1.htm", {"<img src=\"fish.GIF\"> <img src=\"boat.bmp\"> <img src=\"none.jpg\">",
                       "<a href=\"P2.htm\">fish.gif</a>"});
  HTMLOpenPage("P1.htm");
  const std::vector<HTMLButton*> pieces = Pieces();
  ASSERT_EQ(pieces.size(), 4u);
  auto* fish = dynamic_cast<HTMLImgButton*>(pieces[0]);
  auto* boat = dynamic_cast<HTMLImgButton*>(pieces[1]);
  auto* none = dynamic_cast<HTMLImgButton*>(pieces[2]);
  auto* link = dynamic_cast<HTMLImgLinkButton*>(pieces[3]);
  ASSERT_TRUE(fish && boat && none && link);
  EXPECT_EQ(fish->loadedName, "fish.tbb");
  EXPECT_EQ(fish->width, 48);
  EXPECT_EQ(fish->height, 32);
  EXPECT_EQ(boat->loadedName, "boat.tbb");
  EXPECT_EQ(none->table, nullptr);
  EXPECT_EQ(none->width + none->height, 0);
  EXPECT_EQ(link->loadedName, "fish.tbb");
  // Tags are read in lower case, their quoted names too.
  EXPECT_EQ(link->target, "p2.htm");
  // Plain images are disabled hotspots, while image links stay enabled so they can be clicked.
  EXPECT_EQ(fish->flags & TBHS_DISABLED, TBHS_DISABLED);
  EXPECT_EQ(link->flags & TBHS_DISABLED, 0u);
}

TEST_F(HTMLViewTest, TheTitleMakesTheBackgroundWhichBodyColours) {
  // The three DefaultBG settings 10, 20 and 30 make the background colour 0x0A141E. The background
  // piece takes the first id, and the text after it takes the next.
  Setting("DefaultBGR", 10);
  Setting("DefaultBGG", 20);
  Setting("DefaultBGB", 30);
  WritePage("P1.htm", {"<title>Help</title>", "Text"});
  WritePage("P2.htm", {"<title>Help</title>", "<body bgcolor=\"#336699\">", "Text"});
  HTMLOpenPage("P1.htm");
  auto* background = First<HTMLBGButton>();
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->id, HTML_FIRST_ID);
  EXPECT_EQ(background->GetColor(), 0x0A141Eu);
  EXPECT_EQ(background->width, 640);
  EXPECT_EQ(background->height, 470);
  // The title's paragraph puts the text two gaps down.
  EXPECT_EQ(Pieces()[1]->y, 8);
  EXPECT_EQ(Pieces()[1]->id, HTML_FIRST_ID + 1);
  HTMLOpenPage("P2.htm");
  EXPECT_EQ(First<HTMLBGButton>()->GetColor(), 0x336699u);
}

TEST_F(HTMLViewTest, ThePagesOwnScrollBarStandsAtItsRightEdge) {
  // The page-owned bar uses scrollWidth for its width and stands one column left of 630 - 16, so
  // its x is 613. It joins the page's group, and TBFindButton finds it by its id.
  Setting("scrollWidth", 16);
  WritePage("P1.htm", {"x"});
  HTMLOpenPage("P1.htm");
  auto* bar = new HTMLScrollButton(HTMLTheView().page.get());
  EXPECT_EQ(bar->x, 630 - 16 - 1);
  EXPECT_EQ(bar->width, 16);
  EXPECT_EQ(bar->height, 480);
  EXPECT_EQ(bar->minimum, 0);
  EXPECT_EQ(bar->maximum, 100);
  EXPECT_EQ(bar->group, kGroup);
  EXPECT_EQ(TBFindButton(bar->id), bar);
  // The page deletes it with its other widgets.
  HTMLOpenPage("P1.htm");
  int listed = 0;
  for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) listed += h->group == kGroup;
  EXPECT_EQ(listed, 1);
}

TEST_F(HTMLViewTest, ASecondTitleRestartsTheIdsWithoutRepeatingOne) {
  // Two titles and four text lines give six pieces. Their ids run on from 31100 without a gap or
  // repeat after the second title, and every id can be found.
  WritePage("P1.htm", {"<title>One</title>", "a", "b", "<title>Two</title>", "c", "d"});
  HTMLOpenPage("P1.htm");
  std::vector<uint32_t> ids;
  for (HTMLButton* b : Pieces()) ids.push_back(b->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{31100, 31101, 31102, 31103, 31104, 31105}));
  for (uint32_t id : ids) EXPECT_NE(TBFindButton(id), nullptr);
}

TEST_F(HTMLViewTest, ClickTextsGoBackForwardAndClose) {
  for (const char* page : {"P1.htm", "P2.htm"}) WritePage(page, {page});
  HTMLOpenPage("P1.htm");
  HTMLOpenPage("P2.htm");
  // After the maker builds a button from the text, the test activates whatever HTMLThe.previous
  // points to. "<<" goes back, ">>" forward, "Exit" closes and drops the bitmaps, and any other
  // text changes nothing.
  auto click = [](const char* text) {
    TBClickButtonMaker().Make({}, HTMLFontState{}, text, {});
    HTMLActivateButton(HTMLThe.previous->id);
  };
  click("<<");
  EXPECT_EQ(HTMLTheView().name, "P1.htm");
  click(">>");
  EXPECT_EQ(HTMLTheView().name, "P2.htm");
  click("Other");
  EXPECT_EQ(HTMLTheView().name, "P2.htm");
  EXPECT_TRUE(HTMLHasPage());
  click("Exit");
  EXPECT_FALSE(HTMLHasPage());
  EXPECT_EQ(HTMLThe.resources.bitmaps, nullptr);
}

TEST_F(HTMLViewTest, ALinkLightsUpWhileThePointerIsOverIt) {
  WritePage("P1.htm", {"<a href=\"P2.htm\">Lures and line</a>"});
  HTMLOpenPage("P1.htm");
  HTMLLinkButton* link = First<HTMLLinkButton>();
  ASSERT_NE(link, nullptr);
  TBDrawHotspots(0, 0);
  // Packs the colour as 0xRRGGBB so it can be compared with the HTML_ constants.
  auto colourAt = [this](int x, int y) {
    const TBColor c = PixelAt(x, y);
    return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
  };
  // One pixel inside the link's top-left corner is white at rest. With the pointer over the link,
  // one frame lights it and one hotspot is redrawn. Moving away restores white. Hovering never
  // follows the link.
  const int x = link->x + 1, y = link->y + 1;
  EXPECT_EQ(colourAt(x, y), 0xFFFFFFu);
  PointAt(x, y, canvas);
  Frame();
  EXPECT_TRUE(link->Highlighted());
  EXPECT_EQ(TBDrawHotspots(0, 0), 1);
  EXPECT_EQ(colourAt(x, y), HTML_LINK_HIGHLIGHT_FILL);
  PointAt(0, 300, canvas);
  Frame();
  EXPECT_FALSE(link->Highlighted());
  EXPECT_EQ(TBDrawHotspots(0, 0), 1);
  EXPECT_EQ(colourAt(x, y), 0xFFFFFFu);
  EXPECT_EQ(HTMLTheView().name, "P1.htm");
}

TEST_F(HTMLViewTest, LinksOutsideTheHelpPagesShowTheMissingPage) {
  // Three links leave the help folder by a parent path, an absolute path and a drive letter. Each
  // open of one of them shows Missing.htm and reports one error. The image path that climbs out
  // through backslashes gets zero width.
  WriteText("Secret.txt", "secret");
  WritePage("Missing.htm", {"No such page"});
  WritePage("P1.htm", {"<a href=\"../Secret.txt\">up</a> <a href=\"/etc/passwd\">root</a> <a href=\"C:\\x.htm\">drive</a>",
                       "<img src=\"sub\\..\\..\\fish.tbb\">"});
  for (int link = 0; link < 3; ++link) {
    HTMLOpenPage("P1.htm");
    ASSERT_EQ(Pieces().size(), 4u);
    EXPECT_EQ(Pieces()[3]->width, 0);
    ReportCapture reports;
    HTMLActivateButton(Pieces()[static_cast<size_t>(link)]->id);
    EXPECT_EQ(HTMLTheView().name, "Missing.htm");
    EXPECT_EQ(reports.errors.size(), 1u);
  }
  // HTMLNameIsSafe accepts ".." inside a name ("a..b.htm") and the empty name. It refuses ".." as
  // a whole part with either slash, a leading slash or backslash, and a drive prefix.
  for (const char* safe : {"Page.htm", "sub/Page.htm", "a..b.htm", ""}) EXPECT_TRUE(HTMLNameIsSafe(safe)) << safe;
  for (const char* unsafe : {"..", "../x", "a\\..\\..\\x", "/x", "\\x", "C:x"}) EXPECT_FALSE(HTMLNameIsSafe(unsafe)) << unsafe;
}

TEST_F(HTMLViewTest, MalformedPagesBuildWithoutHarm) {
  // The cases cover unclosed tags and quotes, a run of 1 << 20 bytes with no blank, and 12 bytes
  // given with an explicit length so the NUL and the following bytes are kept. There are also an
  // empty page, closers with no openers, and repeated titles with a broken colour. Each page must
  // build under its own name and draw.
  const std::vector<std::string> pages = {
      "<font color=\"#ff0000\"",  "<font color=>x", "<img src=\">", "<a href=\"x.htm>never closed",
      std::string(1 << 20, 'x'), std::string("\0\x01\xff<\x80&;>\r\r\n", 12), "", "</b></font></h1></a>x",
      "<title><title><body><body bgcolor=\"#>",
  };
  int n = 0;
  for (const std::string& page : pages) {
    const std::string name = "Bad" + std::to_string(n++) + ".htm";
    WriteText(name, page);
    HTMLOpenPage(name.c_str());
    EXPECT_EQ(HTMLTheView().name, name);
    TBDrawHotspots(0, kGroup);
  }
}

TEST_F(HTMLViewTest, APageAndThePageItsLinkOpensMatchTheGoldenPictures) {
  WriteImage("bass.tbb", 96, 48, 21);
  // Width 610 and rightMargin 20 set the text area for both golden pictures.
  Setting("Width", 610);
  Setting("rightMargin", 20);
  WritePage("Page1.htm",
            {"<title>Tidewake Help</title>", "<body bgcolor=\"#f4f0e0\">", "<h1><b>Fishing the shallows</b></h1>", "<P>",
             "",
             "Largemouth bass hold close to cover in the warm months. Cast past the weed line, let the lure sink and "
             "work it back slowly along the edge.",
             "<P>", "", "<img src=\"bass.gif\" align=right>",
             "<font color=\"#a02020\">Watch the depth sounder:</font> fish show as arcs below the boat.",
             "<P>", "", "<a href=\"Page2.htm\">Lures and line</a>", "<P>", "", "More tips:", "<P>", "", "Early mornings.",
             "<P>", "", "Calm water.", "<P>", "", "Slow retrieves.", "<P>", "", "Light line.", "<P>", "", "Patience.",
             "<P>", "", "Overcast days.", "<P>", "", "Weed edges.", "<P>", "", "Points and drops.", "<P>", "",
             "The end of the page."});
  WritePage("Page2.htm", {"<title>Lures</title>", "<b>Lures and line</b>", "<P>", "",
                          "Crankbaits cover water quickly; soft plastics work slowly through cover.", "<P>", "",
                          "<a href=\"Page1.htm\">Back to fishing the shallows</a>"});
  // The bar has end states turned on and is attached before the first open, so page 1's positive
  // maximum shows in the picture.
  TBIScrollBar* bar = MakeBar(31003);
  bar->SetFlags(bar->barFlags | TBBAR_END_STATES);
  HTMLSetScrollBar(31003);
  HTMLOpenPage("Page1.htm");
  ASSERT_TRUE(HTMLHasPage());
  EXPECT_GT(bar->maximum, 0);
  TBDrawHotspots(0, 0);
  ExpectPage("help_page");

  HTMLLinkButton* link = First<HTMLLinkButton>();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->target, "page2.htm");
  // The link's target was read in lower case, so the page opened is "page2.htm". Page 2 is shorter
  // than the view, which makes the bar's maximum negative.
  Click(*link);
  EXPECT_EQ(HTMLTheView().name, "page2.htm");
  EXPECT_LT(bar->maximum, 0);
  // The pointer moves away, so that the new page's link is drawn at rest.
  PointAt(0, 0, canvas);
  for (int i = 0; i < 3; ++i) Frame();
  TBDrawHotspots(0, 0);
  ExpectPage("help_page_followed");
}

// Scrolling moves the picture and nothing else: at every position each row still on the canvas
// is the row the unscrolled page showed, pieces cut by an edge included.
TEST_F(HTMLViewTest, AScrolledPageShowsTheSameRowsMoved) {
  std::vector<std::string> lines = {"<title>Scrolling</title>", "<body bgcolor=\"#f4f0e0\">"};
  for (int i = 0; i < 40; ++i) {
    lines.insert(lines.end(), {"<P>", "", "Line " + std::to_string(i) + " of the page, with a <b>bold</b> word and "
                                              "<a href=\"Other.htm\">a link</a> to follow."});
  }
  WritePage("Long.htm", lines);
  HTMLOpenPage("Long.htm");
  ASSERT_TRUE(HTMLHasPage());
  const auto shot = [&] {
    TBDrawHotspots(0, kGroup);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < canvas->image.height; ++y)
      for (int x = 0; x < canvas->image.width; ++x) {
        uint32_t value = 0;
        std::memcpy(&value, canvas->image.pixels + y * canvas->image.pitch + x * 4, 4);
        pixels.push_back(value);
      }
    return pixels;
  };
  const std::vector<uint32_t> top = shot();
  const int32_t firstY = Pieces()[1]->y;
  const int32_t w = canvas->image.width, h = canvas->image.height;
  for (int32_t position : {3, 11, 50, 97, 200, 333}) {
    HTMLScrollTo(position);
    const int32_t shift = Pieces()[1]->y - firstY;
    ASSERT_NE(shift, 0) << position;
    const std::vector<uint32_t> moved = shot();
    int32_t differing = 0, firstDiffering = -1;
    for (int32_t y = 0; y < h; ++y) {
      if (y - shift < 0 || y - shift >= h) continue;
      if (!std::equal(moved.begin() + y * w, moved.begin() + (y + 1) * w, top.begin() + (y - shift) * w)) {
        if (firstDiffering < 0) firstDiffering = y;
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "scrolled to " << position << " (moved " << shift << "), row " << firstDiffering;
  }
}

}  // namespace

namespace {

// A profile store that counts the keys it is asked for.
class CountingStore : public TBRegistry {
 public:
  using TBRegistry::TBRegistry;
  // Counts only requests that name a key; reads with a null key pass through uncounted.
  char* ReadString(const char* section, const char* key, const char* defaultValue) override {
    if (key != nullptr) ++keyReads;
    return TBRegistry::ReadString(section, key, defaultValue);
  }
  int keyReads = 0;
};

using HTMLSettingsTest = HTMLTest;

// The settings hold what each key of "HTMLControl" says, in any case, and their defaults for
// the keys it lacks; a key the section lacks is not asked for, unless the section's names are
// too many to list, when every key is.
TEST_F(HTMLSettingsTest, EachSettingIsTheSectionsValueOrItsDefault) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> keys;
    int width, height, useFontNum, defaultBGG;
    int keyReads;
  };
  std::vector<std::pair<std::string, int>> crowded;
  // Three hundred filler keys with long names, plus Height 300, which the crowded case must still
  // find.
  for (int i = 0; i < 300; ++i) crowded.emplace_back("FillerKeyWithALongName" + std::to_string(1000 + i), i);
  crowded.emplace_back("Height", 300);
  const Case cases[] = {
      {"no settings file", {}, 640, 480, 0, 255, 0},
      {"two keys in other cases", {{"width", 500}, {"USEFONTNUM", 3}}, 500, 480, 3, 255, 2},
      {"every key read of a section too crowded to list", crowded, 640, 300, 0, 255, 18},
      {"the last key", {{"DefaultBGG", 7}}, 640, 480, 0, 7, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Win("settings" + std::to_string(n++) + ".ini");
    CountingStore counting(name.c_str());
    // WriteInt writes each key under "HTMLControl" with the case given, so "width" and
    // "USEFONTNUM" test case-insensitive reading.
    for (const auto& [key, value] : c.keys) ASSERT_TRUE(counting.WriteInt("HTMLControl", key.c_str(), value));
    counting.keyReads = 0;
    HTMLSettings settings;
    settings.width = settings.height = settings.useFontNum = settings.defaultBGG = -5;
    settings.Read(counting);
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.columns, c.width) << "the columns copy the width";
    EXPECT_EQ(settings.height, c.height);
    EXPECT_EQ(settings.useFontNum, c.useFontNum);
    EXPECT_EQ(settings.defaultBGG, c.defaultBGG);
    EXPECT_EQ(settings.textId, 6000000);
    EXPECT_EQ(counting.keyReads, c.keyReads);
  }
}

}  // namespace
