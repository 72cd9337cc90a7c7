// Edit fields, text boxes and string lists as the layout builder writes them: their records read
// back through a layout, and what they draw into an 8888 buffer compared with golden pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbfile.h"
#include "tools/animwrite/animwrite.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/layoutbuild/layoutbuild.h"

namespace {

// The button record's fields after the type and id: flags, cursor, x, y, width, height, order,
// tag, image offset, start at end, four sounds.
std::string Button(int x, int y, int w, int h) {
  // The leading space lets the result follow "widget <type> <id>" directly, with flags and cursor
  // 0 and every field after the size 0; Button(0, 20, 90, 40) gives " 0 0 0 20 90 40" followed by
  // the zeros.
  return " 0 0 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
         " 0 0 0 0 0 0 0 0 0";
}

class TextWidgetTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    std::string error;
    // Each record in these tests names "text.tbf", so the font file has to exist before any Load;
    // the list test builds a second, smaller font of its own.
    ASSERT_TRUE(FontbuildFromFace(FontbuildFace{"DejaVu Sans", 12, 400, false, 1}, "text.tbf", 1002, error)) << error;
  }
  void TearDown() override {
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // Builds the description into a layout and loads it into `layout`, drawing into the canvas.
  void Load(const std::string& description, TBBuffer* canvas) {
    // An ASSERT failure here only returns from Load, so the caller then fails on its own checks
    // when a widget lookup comes back null.
    LayoutbuildLayout parsed;
    std::string error;
    ASSERT_TRUE(LayoutbuildParse(description, parsed, error)) << error;
    ASSERT_TRUE(LayoutbuildWrite(parsed, "text.tbi", error)) << error;
    TBFile file;
    ASSERT_TRUE(file.Open("text.tbi", "rb"));
    // The buffer is set before Load so that the widgets read from the file take the canvas as
    // their buffer; a return of 0 from Load counts as failure.
    layout.buffer = canvas;
    ASSERT_NE(layout.Load(&file, 0), 0u);
    TBBuffer::MakeCurrent(canvas);
  }
  TBInterface layout;
};

TEST_F(TextWidgetTest, TheBuilderWritesTheThreeRecords) {
  TBBuffer* canvas = MakeBuffer(200, 100);
  // Three records: type 11 is the edit field (id 1), type 8 the list box (id 2) and type 9 the
  // string list (id 3); the checks below show how fields map, e.g. style 0x4800 to password plus
  // upper case and 0x23 to the '#' mask.
  Load("widget 11 1" + Button(0, 0, 90, 16) +
           " 1000 77 0x4800 12 1 2 3 4 0x23 1 0 0 0 255 1 9 9 9 255 0 0 0 0 255 0 0 0 255 255 0 0 0 0 255 1 1 2 3 4"
           " \"say \\\"hi\\\"\" \"text.tbf\"\n"
           "widget 8 2" + Button(0, 20, 90, 40) + " 1000 0x61 14 -1 2 30 1 60 0x20\n"
           "widget 9 3" + Button(100, 0, 90, 50) + " 1000 0x10 12 1 0 1000 3" +
           " 1 1 2 3 4 0 0 0 0 0 1 5 5 5 5 0 0 0 0 0 1 6 6 6 6 0 0 0 0 0 1 7 7 7 7 0 0 0 0 0 1 8 8 8 8 1 9 9 9 9 8 \"text.tbf\"\n",
       canvas);
  auto* edit = TBFindEditButton(1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->word, 77u);
  EXPECT_EQ(edit->style, TBEDIT_PASSWORD | TBEDIT_UPPER);
  EXPECT_EQ(edit->maxLength, 12);
  EXPECT_EQ(edit->margins[3], 4);
  EXPECT_EQ(edit->mask, '#');
  EXPECT_EQ(edit->colours[1].r, 9);
  EXPECT_EQ(edit->colours[5].a, 4);
  EXPECT_EQ(edit->text, "say \"hi\"");
  EXPECT_NE(edit->font.control, nullptr);
  auto* list = dynamic_cast<TBIListBox*>(TBFindButton(2));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->style, 0x61u);
  EXPECT_EQ(list->rowHeight, 14);
  EXPECT_EQ(list->sortOrder, -1);
  ASSERT_EQ(list->GetColumnCount(), 2);
  EXPECT_EQ(list->GetColumn(1).width, 60);
  EXPECT_EQ(list->GetColumn(1).flags, 0x20u);
  auto* strings = dynamic_cast<TBIStringListBox*>(TBFindButton(3));
  ASSERT_NE(strings, nullptr);
  // The string list opens its own font from "text.tbf", so it both owns and holds that font.
  EXPECT_EQ(strings->font.flags, TBWidgetFont::OWNED | TBWidgetFont::HOLDS_FONT);
  EXPECT_EQ(strings->colours[9].set, 1);
  EXPECT_EQ(strings->colours[9].r, 9);
  EXPECT_EQ(strings->font.control->flags, 8u);

  LayoutbuildLayout parsed;
  std::string error;
  struct Case {
    const char* text;
    const char* why;
  };
  // Field 56 is filled with the bare word x where a quoted text must stand, so parsing has to stop
  // there with that field named.
  std::string unquoted = "widget 13 1" + Button(0, 0, 10, 10) + " 1000 0 0 0 0 0 0 0 0";
  for (int i = 0; i < 30; ++i) unquoted += " 0";
  unquoted += " x \"f\"\n";
  // Each refused text is paired with a fragment that the parser's error message must contain, not
  // with the whole message.
  const Case refused[] = {
      {"widget 8 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 1000 0 0 0 1 5\n", "takes 21 numbers and its columns"},
      {"widget 8 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 1000 0 0 0 -1\n", "field 21 is out of range"},
      {"widget 9 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 1000 0 0 0 0 1000 0 0 0\n", "takes"},
      {unquoted.c_str(), "field 56 is a quoted text"},
      {"widget 13 1 0 0 0 0 10 10 0 0 0 0 0 0 0 0 0 \"open\n", "no closing quote"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    // The same parsed layout and error string are reused across cases, so only the search for the
    // fragment tells the cases apart.
    EXPECT_FALSE(LayoutbuildParse(c.text, parsed, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST_F(TextWidgetTest, AnEditFieldWithSelectionAndCaretMatchesTheGoldenPicture) {
  TBBuffer* canvas = MakeBuffer(180, 24);
  Load("widget 11 1" + Button(2, 2, 176, 20) +
           " 1000 0 0 -1 5 5 3 0 0x2A 1 20 20 20 255 1 250 246 230 255 1 200 0 0 255 1 40 90 200 255 1 255 255 255 255"
           " 0 0 0 0 0 \"Largemouth bass\" \"text.tbf\"\n",
       canvas);
  auto* edit = TBFindEditButton(1);
  ASSERT_NE(edit, nullptr);
  // Characters 5 to 10 are selected and the caret is forced on, so the golden picture holds both
  // the highlight and the caret.
  edit->SetSelection(5, 10);
  edit->blinkOn = true;
  EXPECT_EQ(TBDrawHotspots(0, 0), 1);
  ExpectGolden(*canvas, "edit_field");
}

TEST_F(TextWidgetTest, ATextBoxFollowsItsBuddyBarAndMatchesTheGoldenPicture) {
  // A 12 x 56 bar: arrows of 12 x 12 at both ends, a thumb of 12 x 14 on a 12 x 32 track.
  AnimwriteAnim anim;
  anim.width = 12;
  anim.height = 56;
  // Each tag points at the index of its single record, which lets the bar's record name the four
  // parts by tags 1 to 4.
  auto part = [&anim](int16_t y, uint16_t h, uint16_t tag, uint16_t fill) {
    anim.tags.emplace_back(static_cast<uint16_t>(anim.records.size()), tag);
    AnimwriteRecord r{0, y, 12, h, {}};
    animcmd::Box(r, 0, 0, 12, static_cast<int16_t>(h), 0xFFFF, fill);
    anim.records.push_back(r);
  };
  // A fill word: 0x8000, then green and red bytes (the bar in khaki shades).
  auto shade = [](uint16_t level) { return static_cast<uint16_t>(0x8000 | (level << 8) | level); };
  part(0, 12, 1, shade(0x60));
  part(44, 12, 2, shade(0x60));
  part(12, 14, 3, shade(0x38));
  part(12, 32, 4, shade(0x7A));
  std::string error;
  ASSERT_TRUE(AnimwriteFile(anim, "bar.tba", 1005, error)) << error;
  TBBuffer* canvas = MakeBuffer(160, 60);
  // The bar record reads as flags 0, buddy id 1 (the text box), repeat rate 4, step 1, then
  // sequences 1 to 4; the bitmaps line gives it the bar.tba parts.
  Load("bitmaps bar.tba\n"
       "widget 13 1" + Button(2, 2, 140, 56) +
           " 1000 0 6 -1 4 4 2 0 0x2A 1 20 20 20 255 1 250 246 230 255 0 0 0 0 255 0 0 0 255 255 0 0 0 0 255 0 0 0 0 0"
           " \"Spring: shallow flats\\nSummer: deep ledges\\nFall: creek mouths\\nWinter: bluff walls\\nNight: "
           "shoreline\\nWind: points\" \"text.tbf\"\n"
           "widget 10 2" + Button(144, 2, 12, 56) + " 1000 0 1 4 1 1 2 3 4\n",
       canvas);
  auto* box = dynamic_cast<TBITextBox*>(TBFindButton(1));
  auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(2));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(bar, nullptr);
  // The bar looks up its buddy on its first pass, so at least one Frame has to run before the bar
  // and the box are linked.
  PointAt(150, 50, canvas);
  Frame();
  ASSERT_EQ(bar->buddy, box);
  EXPECT_EQ(box->GetScrollRange(), box->LineCount() - box->GetPageSize());
  EXPECT_EQ(bar->maximum, box->GetScrollRange());
  ASSERT_GE(bar->maximum, 2);
  bar->SetValue(2);
  Frame();
  EXPECT_EQ(box->firstLine, 2);
  TBDrawHotspots(0, 0);
  ExpectGolden(*canvas, "text_box");
}

TEST_F(TextWidgetTest, TwoColumnStringListsMatchTheGoldenPicture) {
  std::string error;
  ASSERT_TRUE(FontbuildFromFace(FontbuildFace{"DejaVu Sans", 10, 400, false, 1}, "list.tbf", 1002, error)) << error;
  // Each colour entry is a set flag followed by r g b a, with two entries, foreground then
  // background, for each of the five states.
  const std::string colours =
      " 1 20 20 20 255 1 240 240 230 255"     // normal
      " 1 255 255 255 255 1 40 90 200 255"    // selected
      " 1 0 0 0 255 1 200 220 255 255"        // hot
      " 1 255 255 0 255 1 20 60 160 255"      // selected and hot
      " 1 255 255 255 255 1 190 40 40 255";   // pressed
  std::string plain = colours;
  // The search matches the selected pair first, and 34 is the length of that text; only its
  // leading set flag changes to 0, so the bottom list's selected foreground is left unset.
  plain.replace(plain.find(" 1 255 255 255 255 1 40 90 200 255"), 34, " 0 255 255 255 255 1 40 90 200 255");
  TBBuffer* canvas = MakeBuffer(200, 92);
  Load("widget 9 1" + Button(2, 2, 196, 60) + " 1000 0x50 12 1 2 96 0 96 0x20 1000 3" + colours + " 8 \"list.tbf\"\n" +
           "widget 9 2" + Button(2, 64, 196, 26) + " 1000 0x50 12 1 2 96 0 96 0x20 1000 3" + plain + " 8 \"list.tbf\"\n",
       canvas);
  auto* top = dynamic_cast<TBIStringListBox*>(TBFindButton(1));
  auto* bottom = dynamic_cast<TBIStringListBox*>(TBFindButton(2));
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  // The second row has three tab-separated fields for two columns; the third is not drawn, yet the
  // check below shows the item keeps its full text.
  for (const char* row : {"Largemouth\t5 lb 2 oz", "Smallmouth\t3 lb 9 oz\tnot shown", "Spotted\t2 lb 1 oz", "Walleye\t4 lb", "Pike\t7 lb"})
    top->AddItem(row, 0);
  for (const char* row : {"Crappie\t1 lb", "Perch\t12 oz"}) bottom->AddItem(row, 0);
  top->SelectItem(1, 1);
  top->SetHotItem(2, false);
  top->SetPressedItem(3);
  bottom->SelectItem(0, 1);
  TBSetHotspotRedraw(1, 0, layout.group);
  TBDrawHotspots(0, 0);
  // A page of 5 agrees with a 60-high box divided into 12-high rows, so all five rows fit without
  // scrolling.
  EXPECT_EQ(top->page, 5);
  EXPECT_EQ(top->GetItemText(1), std::string("Smallmouth\t3 lb 9 oz\tnot shown"));
  ExpectGolden(*canvas, "string_lists");
}

}  // namespace
