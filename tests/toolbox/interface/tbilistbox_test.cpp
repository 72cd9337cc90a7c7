/*
 * Tests the list-box widgets with three helpers and a fixture. CountingList reads its texts from a
 * table and logs every read, which shows the order of a search. DrawLog logs the rows it draws.
 * The fixture builds 100 by 50 string lists with 10-pixel rows and drives them through
 * TBListBoxHandleKey, frame input or direct calls. The tests check selection and scrolling, column
 * drags, partial redraw, sounds, sorting, wrapping, removal, out-of-range calls, saved records and
 * their refusal, and drawing. gSounds collects the sounds played through the TBPlayButtonSound
 * hook that SetUp installs.
 */
#include "toolbox/interface/tbilistbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "tools/fontbuild/fontbuild.h"

namespace {

// A list without storage whose texts come from a table, counting how often each is read.
class CountingList : public TBIListBox {
 public:
  // No layout and no record, so the list holds no items of its own. count is set by hand in the
  // tests.
  CountingList() : TBIListBox(nullptr, TBITYPE_LIST, nullptr) {}
  const char* GetItemText(int32_t index) override {
    reads.push_back(index);
    // Every call is logged, out-of-range ones included, and an index outside the table gives
    // nullptr.
    return index >= 0 && index < static_cast<int32_t>(texts.size()) ? texts[static_cast<size_t>(index)].c_str() : nullptr;
  }
  std::vector<std::string> texts;
  std::vector<int32_t> reads;
};

// A string list that records which rows it draws.
class DrawLog : public TBIStringListBox {
 public:
  using TBIStringListBox::TBIStringListBox;
  bool DrawItem(int32_t index, int32_t px, int32_t py, uint32_t state) override {
    // The index is logged before the normal drawing, so even a row that fails to draw is recorded.
    drawn.push_back(index);
    return TBIStringListBox::DrawItem(index, px, py, state);
  }
  std::vector<int32_t> drawn;
};

// A global so that the hook, a lambda that captures nothing, can reach it.
std::vector<int32_t> gSounds;

class ListTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    std::string error;
    ASSERT_TRUE(FontbuildFromFace(FontbuildFace{"DejaVu Sans", 10, 400, false, 1}, "list.tbf", 1002, error)) << error;
    TBInterfaceGroupCounter = layout.group = 100;
    gSounds.clear();
    // Installed for each test and removed in TearDown, so no later test writes into gSounds.
    TBPlayButtonSound = [](int32_t sound) { gSounds.push_back(sound); };
  }
  void TearDown() override {
    TBPlayButtonSound = nullptr;
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // A 100 x 50 list at (10, 10) with rows of 10 and the test font, listed and drawn once (so
  // that its page is known).
  template <typename List = TBIStringListBox>
  List* Make(uint32_t id, int items, uint32_t style = 0) {
    auto* b = new List(&layout, TBITYPE_STRING_LIST, nullptr);
    b->id = id;
    b->group = layout.group;
    b->x = b->y = 10;
    b->width = 100;
    b->height = 50;
    b->buffer = screen;
    b->rowHeight = 10;
    b->SetFont(nullptr, "list.tbf");
    // ORed into the default style, so Make's callers add flags without losing the defaults.
    b->SetStyle(b->style | style);
    // Items are named "item i" with the value 100 + i.
    for (int i = 0; i < items; ++i) b->AddItem(("item " + std::to_string(i)).c_str(), static_cast<uint32_t>(100 + i));
    EXPECT_EQ(TBAddHotspot(b), 1);
    TBDrawHotspots(0, 0);
    return b;
  }
  void Key(int32_t code, uint32_t modifiers = 0) {
    input.keyCode = code;
    input.modifiers = modifiers;
    Frame();
    input.modifiers = 0;
  }
  // A press and release on row `row` (from the top shown) with the modifiers.
  void Click(int row, uint32_t modifiers = 0) {
    input.modifiers = modifiers;
    // Rows start at y 10 and are 10 pixels high, so y 15 + 10 * row is a row's middle; row 1 is y
    // 25. The release comes in a second frame.
    PressAt(20, 15 + row * 10);
    Frame();
    input.buttons[0] = 0;
    Frame();
    input.modifiers = 0;
  }
  TBInterface layout;
};

TEST(ListSearch, FindStringWrapsFromAfterAndComparesEveryItemOnce) {
  CountingList list;
  list.count = 1;
  list.texts = {"Alpha"};
  // With a single item, searching after 0 wraps back to item 0 itself and reads it once.
  EXPECT_EQ(list.FindString("al", 0), 0);
  EXPECT_EQ(list.reads, std::vector<int32_t>{0});
  list.reads.clear();
  EXPECT_EQ(list.FindString("b", 0), -1);
  EXPECT_EQ(list.reads, std::vector<int32_t>{0});

  list.texts = {"apple", "Banana", "apricot", "cherry"};
  list.count = 4;
  struct Case {
    const char* prefix;
    int32_t after;
    int32_t found;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {"AP", -1, 0, {0}},
      {"ap", 0, 2, {1, 2}},
      {"ap", 2, 0, {3, 0}},
      {"ap", 3, 0, {0}},        // after the last item the search starts over
      {"x", 1, -1, {2, 3, 0, 1}},
      {"ap", 9, 0, {0}},
  };
  for (const Case& c : cases) {
    list.reads.clear();
    EXPECT_EQ(list.FindString(c.prefix, c.after), c.found) << c.prefix << " " << c.after;
    EXPECT_EQ(list.reads, c.order) << c.prefix << " " << c.after;
  }
  // The exact search is also case-blind, but it needs the whole text, so "app" does not match.
  EXPECT_EQ(list.FindStringExact("APPLE", -1), 0);
  EXPECT_EQ(list.FindStringExact("app", -1), -1);
  list.count = 0;
  EXPECT_EQ(list.FindString("a", -1), -1);
}

TEST_F(ListTest, KeysMoveTheSelectionAndScrollItIntoView) {
  TBIStringListBox* list = Make(1, 20);
  // A page is 50 / 10 = 5 rows, and row 4 is the last one shown.
  ASSERT_EQ(list->page, 5);
  list->SelectItem(4, 1);
  // Page Down on the last visible row: a page on, and that row becomes the last visible.
  EXPECT_EQ(TBListBoxHandleKey(1, 133), 1);
  EXPECT_EQ(list->selection, 9);
  EXPECT_EQ(list->topIndex, 5);
  struct Case {
    int32_t key;
    int32_t selection, top;
  };
  const Case cases[] = {
      {133, 14, 10}, {132, 10, 10}, {132, 5, 5}, {139, 6, 5}, {250, 7, 5},
      {136, 6, 5},   {251, 5, 5},   {136, 4, 4}, {131, 19, 15}, {130, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBListBoxHandleKey(1, c.key), 1) << c.key;
    EXPECT_EQ(list->selection, c.selection) << c.key;
    EXPECT_EQ(list->topIndex, c.top) << c.key;
    TBDrawHotspots(0, 0);
  }
  // A letter is not handled (0). An unknown list or no selection gives -1.
  EXPECT_EQ(TBListBoxHandleKey(1, 'A'), 0);
  EXPECT_EQ(TBListBoxHandleKey(99, 130), -1);
  list->ResetSelection();
  EXPECT_EQ(TBListBoxHandleKey(1, 130), -1);
}

TEST_F(ListTest, FocusedListLeavesLeftRightAndFieldKeysToNavigation) {
  TBIStringListBox* list = Make(1, 10);
  TBSetFocusButton(1, false);
  // These four keys return 0, which leaves them to navigation.
  for (int32_t key : {137, 138, 250, 251}) {
    TBEvents.current.keyCode = key;
    EXPECT_EQ(list->HandleKey(1), 0) << key;
  }
  TBEvents.current.keyCode = 139;
  EXPECT_EQ(list->HandleKey(1), -1);
  // No selection reads as row 0, so Down selects row 1.
  EXPECT_EQ(list->selection, 1);
  EXPECT_EQ(list->hotItem, 1);
  // The pointer went onto the hot row, 16 pixels in from the right edge.
  ASSERT_FALSE(mouse.moves.empty());
  // x 10 + 100 - 16 is 16 in from the right edge. y 25 is the middle of row 1.
  EXPECT_EQ(mouse.moves.back(), std::make_pair(10 + 100 - 16, 25));
}

TEST_F(ListTest, ClicksSelectAndModifiersBuildMultipleSelections) {
  TBIStringListBox* list = Make(1, 10, TBLIST_MULTIPLE);
  auto selected = [&] {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list->count; ++i)
      if (list->GetItemFlags(i) & TBITEM_SELECTED) out.push_back(i);
    return out;
  };
  // A plain click selects one row and anchors there. A Control click toggles its row and moves the
  // anchor. A Shift click selects from the anchor, here 0 to 2, and sets extent.
  Click(1);
  EXPECT_EQ(selected(), (std::vector<int32_t>{1}));
  EXPECT_EQ(list->anchor, 1);
  Click(3, TBMOD_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(list->anchor, 3);
  Click(3, TBMOD_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int32_t>{1}));
  Click(0);
  Click(2, TBMOD_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(list->extent, 2);
  // Ctrl+Shift gives the range the anchor's own state: here deselected.
  Click(4, TBMOD_CONTROL);
  Click(4, TBMOD_CONTROL);
  Click(1, TBMOD_CONTROL | TBMOD_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int32_t>{0}));
}

TEST_F(ListTest, ColumnDragsKeepTheSumOfTwoColumnsAndTheLastChangesAlone) {
  TBIStringListBox* list = Make(1, 3, TBLIST_RESIZE_COLUMNS);
  list->SetColumn(0, 40, 0);
  list->SetColumn(1, 30, 0);
  list->SetColumn(2, 20, 0);
  // Press on the divider, move with the button held, then release. That is three frames, and the
  // last one frees the capture.
  auto drag = [&](int from, int to) {
    PressAt(from, 20);
    Frame();
    input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_HELD;
    PointAt(to, 20, screen);
    Frame();
    input.buttons[0] = 0;
    Frame();
  };
  // The divider after column 0 lies at x - 4 + 40.
  drag(10 - 4 + 40, 10 - 4 + 40 + 12);
  // 40 + 12 = 52, and the neighbour gives up the same 12, 30 - 12 = 18, so the pair keeps its 70.
  EXPECT_EQ(list->GetColumn(0).width, 52);
  EXPECT_EQ(list->GetColumn(1).width, 18);
  EXPECT_EQ(TBEvents.captureHolder, nullptr);
  // Past the neighbour's width: it stops at 0 and the dragged column gives back the rest.
  drag(10 - 4 + 52, 10 - 4 + 52 + 30);
  // Column 1 would drop to 18 - 30 = -12. It stops at 0, so column 0 gains only 18, giving 70, and
  // column 2 is untouched.
  EXPECT_EQ(list->GetColumn(0).width, 70);
  EXPECT_EQ(list->GetColumn(1).width, 0);
  EXPECT_EQ(list->GetColumn(2).width, 20);
  // The last column (its divider at 10 - 4 + 90) changes alone.
  drag(10 - 4 + 90, 10 - 4 + 90 - 15);
  EXPECT_EQ(list->GetColumn(0).width, 70);
  // 20 - 15 = 5, with no neighbour to take up the difference.
  EXPECT_EQ(list->GetColumn(2).width, 5);
  // A fixed column is not grabbed.
  list->SetColumn(0, 70, TBCOLUMN_FIXED);
  drag(10 - 4 + 70, 10 - 4 + 70 + 5);
  EXPECT_EQ(list->GetColumn(0).width, 70);
}

TEST_F(ListTest, PartialRedrawDrawsOnlyMarkedItemsAndThenStops) {
  auto* list = Make<DrawLog>(1, 10);
  list->drawn.clear();
  list->redraw = 0;
  // Marks one item and switches the word to TBLIST_REDRAW_ITEMS instead of asking for a full
  // redraw.
  list->RedrawItem(3);
  EXPECT_EQ(list->redraw, TBLIST_REDRAW_ITEMS);
  TBDrawHotspots(0, 0);
  // Only item 3 is drawn, its mark is cleared, and the word moves on to TBLIST_REDRAW_DRAWING
  // rather than to 0.
  EXPECT_EQ(list->drawn, std::vector<int32_t>{3});
  EXPECT_EQ(list->redraw, TBLIST_REDRAW_DRAWING);
  EXPECT_FALSE(list->GetItemFlags(3) & TBITEM_REDRAW);
  list->drawn.clear();
  TBDrawHotspots(0, 0);  // 775: nothing, and the word is back to 0
  EXPECT_TRUE(list->drawn.empty());
  EXPECT_EQ(list->redraw, 0u);
  list->redraw = 1;
  TBDrawHotspots(0, 0);
  // A full redraw draws -1 and then the five rows of the page, 0 to 4.
  EXPECT_EQ(list->drawn, (std::vector<int32_t>{-1, 0, 1, 2, 3, 4}));
}

TEST_F(ListTest, SelectionChangesReportClicksAndPlaySounds) {
  TBIStringListBox* list = Make(1, 10, TBLIST_CLICK_ON_SELECT);
  list->sounds[1] = 11;
  list->sounds[2] = 12;
  // Moving onto row 1 makes it hot and plays sounds[1]. The press then selects it and plays
  // sounds[2].
  PointAt(20, 25, screen);
  Frame();
  EXPECT_EQ(list->hotItem, 1);
  EXPECT_EQ(gSounds, std::vector<int32_t>{11});
  gSounds.clear();
  PressAt(20, 25);
  // Update takes in the press, and HandleEvent is called directly to get its result word.
  TBEvents.Update();
  const uint32_t result = list->HandleEvent(TBEV_INSIDE);
  EXPECT_TRUE(result & TBEV_CLICKED);
  EXPECT_EQ(list->selection, 1);
  EXPECT_EQ(list->pressedItem, 1);
  EXPECT_EQ(gSounds, std::vector<int32_t>{12});
  EXPECT_EQ(list->anchor, 1);
  // A selection moved by a key reports a click in the next pass only with the style.
  input.buttons[0] = 0;
  TBEvents.Update();
  list->HandleEvent(TBEV_INSIDE);
  // Releasing the button clears the pressed item.
  EXPECT_EQ(list->pressedItem, -1);
  for (bool styled : {true, false}) {
    // With TBLIST_CLICK_ON_SELECT, a selection moved by a key reports a click in the next
    // HandleEvent. Without the style it does not.
    list->SetStyle(styled ? static_cast<uint32_t>(TBLIST_CLICK_ON_SELECT) : 0u);
    EXPECT_EQ(TBListBoxHandleKey(1, 139), 1);
    EXPECT_EQ((list->HandleEvent(TBEV_INSIDE) & TBEV_CLICKED) != 0, styled);
  }
}

TEST_F(ListTest, LooksWrittenIntoItemsSurvivePointerMovesAndRedraws) {
  TBIStringListBox* list = Make(1, 10);
  // Written straight into the items, not through SelectItem, so the list's own selection stays -1.
  list->GetItem(1)->flags |= TBITEM_HOT;
  list->GetItem(2)->flags |= TBITEM_SELECTED;
  for (int row : {1, 2, 3, -1}) {
    // The pointer goes over rows 1, 2 and 3, then to y 200, outside the list.
    PointAt(20, row >= 0 ? 15 + row * 10 : 200, screen);
    Frame();
    TBDrawHotspots(0, 0);
    EXPECT_EQ(list->hotItem, row) << "the pointer's row is the hot item";
    // The low three bits hold the look flags. Items 1 and 2 keep exactly what was written into
    // them.
    EXPECT_EQ(list->GetItem(1)->flags & 0x7, TBITEM_HOT) << row;
    EXPECT_EQ(list->GetItem(2)->flags & 0x7, TBITEM_SELECTED) << row;
    EXPECT_EQ(list->GetItem(3)->flags & 0x7, 0u) << "the list's own hot item is not stored";
  }
  EXPECT_EQ(list->selection, -1);
  list->ModifyItemFlags(1, TBITEM_HOT, 0);
  EXPECT_EQ(list->GetItem(1)->flags & TBITEM_HOT, 0u) << "cleared on purpose";
}

TEST_F(ListTest, SortedListsInsertByHalvingAndSortBothWays) {
  TBIStringListBox* list = Make(1, 0);
  list->sortOrder = 1;
  list->SetStyle(TBLIST_SORTED);
  // The order is case-blind. "Bass" compares equal to "bass" and goes before it.
  for (const char* name : {"pike", "bass", "Walleye", "crappie", "Bass"}) list->AddItem(name, 0);
  std::vector<std::string> order;
  for (int32_t i = 0; i < list->count; ++i) order.emplace_back(list->GetItemText(i));
  // "Bass" lands on "bass" (case-blind equal) and goes before it.
  EXPECT_EQ(order, (std::vector<std::string>{"Bass", "bass", "crappie", "pike", "Walleye"}));
  // With equal texts the new one goes right before the one the halving lands on first (the
  // middle one here), not before the first of them.
  TBIStringListBox* equal = Make(2, 0);
  equal->sortOrder = 1;
  equal->SetStyle(TBLIST_SORTED);
  // Texts a, b, b, b, c at 0 to 4. Halving five items lands first on index 2, a "b", so "B" is
  // inserted there and takes the value 9 at index 2.
  for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) equal->AddItem(v == 1 ? "a" : v == 5 ? "c" : "b", v);
  equal->AddItem("B", 9);
  EXPECT_EQ(equal->GetItemValue(2), 9);
  // Sort(-1) sorts descending: Walleye, pike, crappie. Sort(1) sorts ascending, and any other
  // order is refused.
  EXPECT_TRUE(list->Sort(-1));
  EXPECT_STREQ(list->GetItemText(0), "Walleye");
  EXPECT_STREQ(list->GetItemText(2), "crappie");
  EXPECT_TRUE(list->Sort(1));
  EXPECT_STREQ(list->GetItemText(4), "Walleye");
  EXPECT_FALSE(list->Sort(7));
}

TEST_F(ListTest, LongStringsWrapIntoItemsWithOneValue) {
  TBIStringListBox* list = Make(1, 0);
  // The text is wrapped at the list's width into several items, all with the value 42. The return
  // value is the number of items made.
  const int32_t made = list->AddString("the quick brown fox jumps over the lazy dog twice", 42);
  ASSERT_GT(made, 1);
  EXPECT_EQ(list->count, made);
  std::string joined;
  for (int32_t i = 0; i < made; ++i) {
    EXPECT_EQ(list->GetItemValue(i), 42);
    joined += list->GetItemText(i);
  }
  EXPECT_NE(joined.find("lazy"), std::string::npos);
  TBIStringListBox bare(&layout, TBITYPE_STRING_LIST, nullptr);
  // With no font control the text cannot be wrapped, so nothing is added.
  EXPECT_EQ(bare.AddString("no control", 1), -1);
}

TEST_F(ListTest, RemovingItemsKeepsTheSelectionAndTopInside) {
  TBIStringListBox* list = Make(1, 8);
  // Eight items with row 7 selected and top 3, so rows 3 to 7 show.
  list->SelectItem(7, 1);
  list->SetTopIndex(3);
  EXPECT_TRUE(list->RemoveItem(7));
  // The selection moves to the new last item, 6. With 7 items and a 5-row page the top can be at
  // most 2.
  EXPECT_EQ(list->selection, 6);
  EXPECT_EQ(list->topIndex, 2);
  while (list->count > 0) EXPECT_TRUE(list->RemoveItem(0));
  // An empty list has no selection and no top, both -1.
  EXPECT_EQ(list->selection, -1);
  EXPECT_EQ(list->topIndex, -1);
}

TEST_F(ListTest, OutOfRangeIndicesAnswerSoftlyAndChangeNothing) {
  TBIStringListBox* list = Make(1, 3);
  list->SelectItem(1, 1);
  // Too low, exactly the count and far too high. InsertItem accepts 3 as an append, so 4 is its
  // first bad index.
  for (int32_t bad : {-5, 3, 100}) {
    EXPECT_EQ(list->GetItemValue(bad), -1) << bad;
    EXPECT_EQ(list->SetItemValue(bad, 9), -1) << bad;
    EXPECT_EQ(list->GetItemText(bad), nullptr) << bad;
    EXPECT_FALSE(list->SetItemText(bad, "x")) << bad;
    EXPECT_FALSE(list->RemoveItem(bad)) << bad;
    EXPECT_EQ(list->InsertItem(bad == 3 ? 4 : bad, "x", 0), -1) << bad;
    EXPECT_EQ(list->SelectItem(bad, 1), 0) << bad;
    EXPECT_EQ(list->GetItem(bad), nullptr) << bad;
    TBRect r{};
    EXPECT_FALSE(list->GetItemRect(bad, &r)) << bad;
  }
  EXPECT_EQ(list->GetItemFlags(-2), -1);
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list->selection, 1);
  // An unknown list id gives -1 and false.
  EXPECT_EQ(TBListBoxGetTopIndex(55), -1);
  EXPECT_FALSE(TBListBoxGetInfo(55, nullptr, nullptr, nullptr));
}

// The layout file of one widget whose record is given as bytes.
void WriteOneWidget(const char* name, uint16_t type, const std::vector<uint8_t>& record) {
  TBFile out;
  ASSERT_TRUE(out.Open(name, "wb"));
  ASSERT_TRUE(out.BeginChunk("TBI:"));
  TBWriteU16(out, TBINTERFACE_VERSION);
  TBWriteU8(out, 0);
  TBWriteU16(out, 1);
  TBWriteU16(out, 0);
  ASSERT_TRUE(out.EndChunk());
  ASSERT_TRUE(out.BeginChunk("BTN:"));
  TBWriteU16(out, type);
  out.Write(record.data(), static_cast<uint32_t>(record.size()));
  ASSERT_TRUE(out.EndChunk());
  ASSERT_EQ(out.Close(), 0);
}

// Saves the widget's record to a file and returns its bytes, read back from the file.
std::vector<uint8_t> Saved(TBIButton& widget) {
  TBFile out;
  EXPECT_TRUE(out.Open("record.bin", "wb"));
  EXPECT_TRUE(widget.Save(&out));
  EXPECT_EQ(out.Close(), 0);
  TBFile in;
  EXPECT_TRUE(in.Open("record.bin", "rb"));
  std::vector<uint8_t> bytes(TBBytesLeft(in));
  in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

TEST_F(ListTest, LeavingTheMultipleStyleKeepsOnlyTheCurrentSelection) {
  TBIStringListBox* list = Make(1, 6, TBLIST_MULTIPLE);
  list->SelectItem(1, 1);
  list->SelectItem(4, 1);
  EXPECT_TRUE(list->IsCurrent(1));
  // SetStyle returns the style before the call, which includes the default TBLIST_WHOLE_ROWS.
  EXPECT_EQ(list->SetStyle(0), TBLIST_MULTIPLE | TBLIST_WHOLE_ROWS);
  // Leaving TBLIST_MULTIPLE keeps row 4, the last one selected, and deselects row 1.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ((list->GetItemFlags(i) & TBITEM_SELECTED) != 0, i == 4) << i;
}

TEST_F(ListTest, ReplaceTakesOverTheOtherListAndItsPlace) {
  TBIStringListBox* old = Make(1, 4);
  old->SelectItem(2, 1);
  old->SetColumn(0, 33, 0);
  old->colours[1] = TBIColour{1, 4, 5, 6, 7};
  auto* fresh = new TBIStringListBox(&layout, TBITYPE_STRING_LIST, nullptr);
  // An id with no widget is refused.
  EXPECT_FALSE(fresh->Replace(99));
  // The new list takes the old list's place: TBFindButton finds it, and it has the old items,
  // selection, columns, colours, font and group.
  ASSERT_TRUE(fresh->Replace(1));
  EXPECT_EQ(TBFindButton(1), fresh);
  EXPECT_EQ(fresh->count, 4);
  EXPECT_EQ(fresh->selection, 2);
  EXPECT_STREQ(fresh->GetItemText(3), "item 3");
  EXPECT_EQ(fresh->GetColumn(0).width, 33);
  EXPECT_EQ(fresh->colours[1].g, 5);
  EXPECT_NE(fresh->font.control, nullptr);
  EXPECT_EQ(fresh->group, layout.group);
  TBDrawHotspots(0, 0);
}

TEST_F(ListTest, RecordsRoundTripWithTheReserveColoursAndFont) {
  TBIStringListBox* list = Make(7, 2, TBLIST_SEPARATORS | TBLIST_MULTIPLE);
  list->sortOrder = -1;
  list->SetColumn(0, 30, TBCOLUMN_RIGHT);
  list->SetColumn(1, 55, 0xFFFFFFFFu);
  // Narrows the list by 12, from 100 to 88. The saved record adds that room back.
  list->ResizeForBar(-12, 0);
  list->colours[3] = TBIColour{1, 1, 2, 3, 4};
  list->colours[9] = TBIColour{1, 9, 8, 7, 6};
  list->font.control->flags = 0x88;
  std::vector<uint8_t> bytes = Saved(*list);
  TBFile in;
  ASSERT_TRUE(in.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb"));
  TBIStringListBox copy(&layout, TBITYPE_STRING_LIST, &in);
  EXPECT_FALSE(in.flags & TBFILE_END);
  EXPECT_EQ(TBBytesLeft(in), 0u);
  EXPECT_EQ(copy.width, 100);  // the bar's room added back
  EXPECT_EQ(list->width, 88);
  EXPECT_EQ(copy.style, list->style);
  EXPECT_EQ(copy.sortOrder, -1);
  EXPECT_EQ(copy.rowHeight, 10);
  ASSERT_EQ(copy.GetColumnCount(), 2);
  EXPECT_EQ(copy.GetColumn(0).width, 30);
  EXPECT_EQ(copy.GetColumn(0).flags, TBCOLUMN_RIGHT);
  // Column 1's all-ones flags come back as TBWIDGET_LEFT.
  EXPECT_EQ(copy.GetColumn(1).flags, TBWIDGET_LEFT);
  // Ten colour slots are compared byte for byte, index 9 included.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(std::memcmp(&copy.colours[i], &list->colours[i], sizeof(TBIColour)), 0) << i;
  }
  EXPECT_STREQ(copy.font.name, "list.tbf");
  ASSERT_NE(copy.font.control, nullptr);
  EXPECT_EQ(copy.font.control->flags, 0x88u);
  EXPECT_EQ(copy.font.flags, TBWidgetFont::OWNED | TBWidgetFont::HOLDS_FONT);
}

TEST_F(ListTest, BadListRecordsAreRefused) {
  TBIListBox plain(&layout, TBITYPE_LIST, nullptr);
  plain.id = 5;
  plain.SetColumn(0, 10, 0);
  std::vector<uint8_t> good = Saved(plain);
  // The column count's offset in the record. The count is written low byte first below.
  const size_t countAt = TBIBUTTON_RECORD_BYTES + 16;
  struct Case {
    const char* why;
    uint16_t count;
  };
  ReportCapture reports;
  // Three bad counts: all ones, a count whose columns run past the record, and 2 where the record
  // holds one column.
  for (const Case& c : {Case{"count -1", 0xFFFF}, Case{"columns past the record", 0x7FFF}, Case{"one column too many", 2}}) {
    std::vector<uint8_t> bad = good;
    bad[countAt] = static_cast<uint8_t>(c.count);
    bad[countAt + 1] = static_cast<uint8_t>(c.count >> 8);
    WriteOneWidget("bad.tbi", TBITYPE_LIST, bad);
    TBInterface loaded;
    TBFile in;
    ASSERT_TRUE(in.Open("bad.tbi", "rb"));
    EXPECT_EQ(loaded.Load(&in, 0), 0u) << c.why;
    loaded.Clear();
  }
  // A string list whose font name runs past the record.
  TBIStringListBox strings(&layout, TBITYPE_STRING_LIST, nullptr);
  strings.id = 6;
  TBStrCpy(strings.font.name, "list.tbf");
  std::vector<uint8_t> cut = Saved(strings);
  // Dropping the last byte leaves the font name without a terminator.
  cut.pop_back();  // the terminator
  WriteOneWidget("cut.tbi", TBITYPE_STRING_LIST, cut);
  TBInterface loaded;
  TBFile in;
  ASSERT_TRUE(in.Open("cut.tbi", "rb"));
  EXPECT_EQ(loaded.Load(&in, 0), 0u);
  loaded.Clear();
  WriteOneWidget("good.tbi", TBITYPE_LIST, good);
  TBFile fine;
  ASSERT_TRUE(fine.Open("good.tbi", "rb"));
  EXPECT_NE(loaded.Load(&fine, 0), 0u);
  // One error for each of the three bad counts and one for the cut font name. The good record adds
  // none.
  EXPECT_EQ(reports.errors.size(), 4u);
}

// The columns of ink in the list's first row (y 10 to 19), from the left of the screen.
std::vector<int> InkColumns(const TBBuffer& screen) {
  // Scans every x across rows 10 to 19. A column counts as ink when any pixel in it has a nonzero
  // colour, ignoring the top byte.
  std::vector<int> columns;
  for (int x = 0; x < screen.image.width; ++x) {
    bool ink = false;
    for (int y = 10; y < 20 && !ink; ++y) {
      uint32_t v = 0;
      std::memcpy(&v, screen.image.pixels + y * screen.image.pitch + x * 4, 4);
      ink = (v & 0xFFFFFF) != 0;
    }
    if (ink) columns.push_back(x);
  }
  return columns;
}

// A list without columns draws each item's text; a column's flags place its text: a fixed
// column (which only keeps its width) from its left edge, as a plain one does, a centred one
// in its middle, a right-aligned one against its right edge.
TEST_F(ListTest, ItemsDrawWithoutColumnsAndEachColumnPlacesItsText) {
  struct Case {
    const char* what;
    int columns;  // 0 or 1
    uint32_t flags;
    enum Place { Left, Centre, Right } place;
  } cases[] = {
      {"no columns", 0, 0, Case::Left},
      {"a plain column", 1, TBCOLUMN_LEFT, Case::Left},
      {"a fixed column", 1, TBCOLUMN_FIXED, Case::Left},
      {"a fixed column without a separator", 1, TBCOLUMN_FIXED | TBCOLUMN_NO_SEPARATOR, Case::Left},
      {"a centred column", 1, TBCOLUMN_CENTRE, Case::Centre},
      {"a right-aligned column", 1, TBCOLUMN_RIGHT, Case::Right},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->Clear(0);
    TBIStringListBox* list = Make(id++, 0);
    // White text for normal items, so the ink shows on the cleared black screen.
    list->colours[TBISTRING_NORMAL + TBISTRING_TEXT] = TBIColour{1, 255, 255, 255, 255};
    ASSERT_GE(list->AddItem("ab", 1), 0);
    if (c.columns == 1) {
      // One column as wide as the list, so its alignment is measured against the list's own edges.
      ASSERT_GE(list->SetColumn(0, 100, c.flags), 0);
    }
    list->redraw = 1;
    TBDrawHotspots(0, 0);
    const std::vector<int> ink = InkColumns(*screen);
    ASSERT_FALSE(ink.empty()) << "expected the item's text drawn";
    const int left = ink.front(), right = ink.back(), width = right - left + 1;
    // The short text "ab" must be well under 40 pixels, or the placement checks below would mean
    // nothing.
    ASSERT_LT(width, 40);
    switch (c.place) {
      case Case::Left:
        EXPECT_LE(left, 13) << "expected the text at the list's left edge (10), came " << left;
        break;
      case Case::Centre:
        // The list spans 10 to 109, so its middle is 10 + 100 / 2 = 60.
        EXPECT_NEAR(left + width / 2, 60, 3) << "expected the text around the middle (60), came " << left << " to " << right;
        break;
      case Case::Right:
        EXPECT_GE(right, 106) << "expected the text against the right edge (109), came " << right;
        EXPECT_LE(right, 109);
        break;
    }
    // Hidden rather than removed, so it stays out of the next case's ink.
    list->flags |= TBHS_HIDDEN;  // out of the next case's picture
  }
}

// A list with no picture and no background colour over a dialog's panel, as the lobby's player
// list lies: what it drew of a row that went, of a text that changed and of a look that changed
// (the pointer over a row, then away) leaves nothing, so the box reads as the list holds it now:
// alike to the same list drawn once into a cleared buffer.
TEST_F(ListTest, RowsOfItemsThatWentShowWhatLiesUnderAListWithoutAPicture) {
  struct Case {
    const char* what;
    std::function<void(TBIStringListBox&)> change;
  };
  // Removes items from the end until none are left, adds the names, then asks for a full redraw.
  auto refill = [](TBIStringListBox& list, std::vector<const char*> names) {
    while (list.GetCount() > 0) list.RemoveItem(list.GetCount() - 1);
    for (const char* name : names) list.AddItem(name, 0);
    list.redraw = 1;
  };
  const Case cases[] = {
      {"the first row's player left", [](TBIStringListBox& list) { list.RemoveItem(0); }},
      {"emptied and refilled without the player who left", [&](TBIStringListBox& list) { refill(list, {"Hal"}); }},
      {"a longer name in the first row refilled shorter", [&](TBIStringListBox& list) { refill(list, {"Al", "Hal"}); }},
      {"every row went", [&](TBIStringListBox& list) { refill(list, {}); }},
      {"a row's text changed in place", [](TBIStringListBox& list) { list.SetItemText(1, "Bo"); }},
      {"the pointer came over a row and went", [this](TBIStringListBox&) {
         PointAt(20, 25, screen);
         Frame();
         TBDrawHotspots(0, 0);
         PointAt(300, 190, screen);
         Frame();
       }},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->Clear(0);
    auto* panel = new PanelHotspot(0, 0, 200, 100, id, layout.group, 0);
    panel->buffer = screen;
    panel->redraw = 1;
    ASSERT_EQ(TBAddHotspot(panel), 1);
    auto* list = new TBIStringListBox(&layout, TBITYPE_STRING_LIST, nullptr);
    list->id = id + 1;
    list->group = layout.group;
    list->x = list->y = 10;
    list->width = 100;
    list->height = 50;
    list->buffer = screen;
    list->rowHeight = 10;
    list->SetFont(nullptr, "list.tbf");
    for (const char* name : {"Ann", "Hal", "Sue"}) list->AddItem(name, 0);
    ASSERT_EQ(TBAddHotspot(list), 1);
    // Drawn once before the change, so any leftovers come from this first draw.
    TBDrawHotspots(0, 0);
    c.change(*list);
    TBDrawHotspots(0, 0);
    const std::vector<uint32_t> shown = SnapPixels(*screen);

    // The reference: a cleared screen with the panel and the list each drawn once.
    screen->Clear(0);
    panel->redraw = 1;
    list->redraw = 1;
    TBDrawHotspots(0, 0);
    const std::vector<uint32_t> fresh = SnapPixels(*screen);
    EXPECT_EQ(CountDifferingPixels(shown, fresh), 0) << "expected no pixel left of what the list drew before";
    // When rows remain, the panel drawn alone must differ from the reference, so the comparison
    // above covered drawn rows.
    if (list->GetCount() > 0) {
      screen->Clear(0);
      panel->redraw = 1;
      TBDrawHotspots(0, 0);
      EXPECT_GT(CountDifferingPixels(SnapPixels(*screen), fresh), 0) << "expected the list's rows drawn";
    }
    // The list goes before the panel, and each removed hotspot is deleted.
    for (uint32_t gone : {id + 1, id}) {
      TBHotspot* h = TBRemoveHotspots(gone, 0);
      delete h;
    }
    id += 2;
  }
}

}  // namespace
