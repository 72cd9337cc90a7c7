/*
 * Tests the selector button, which steps through a list of items with two arrows. Make writes the
 * strips, loads a layout holding one selector under id 7, sends its clicks to gSelectorClicks as
 * (id, result) pairs, and adds items valued 0, 10, 20 and so on. Click drives one press frame and
 * one release frame, and Items reads the list back as text and value. The list-file test reuses
 * one selector across its cases, setting section and numbered before each SetListFile. The
 * functions that work by id are checked on this widget and on ids that are missing or belong to
 * another kind of widget.
 */
#include "game/screens/gkselectorbutton.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbevent.h"

namespace {

// Each entry is the widget id and the result flags given to the hook, so tests can check the
// direction bits of every click.
std::vector<std::pair<uint32_t, uint32_t>> gSelectorClicks;

// Returns the result unchanged, so recording does not alter how the click is handled.
uint32_t RecordSelectorClick(uint32_t id, uint32_t result) {
  gSelectorClicks.emplace_back(id, result);
  return result;
}

class SelectorTest : public GameWidgetTest {
 protected:
  void SetUp() override {
    GameWidgetTest::SetUp();
    gSelectorClicks.clear();
  }
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // A selector at (10, 10), 120 wide, of look 0 (arrows 12 x 20), with the items, drawing into the
  // screen, its clicks recorded.
  GKSelectorButton* Make(const std::vector<std::string>& items, const std::string& more = "") {
    WriteSelectorStrips();
    // At x=10 and 120 wide, the 12-wide arrows cover 10 to 21 and 118 to 129, so kLeftArrow (15)
    // and kRightArrow (125) fall on the arrows and kBar (70) falls between them.
    BuildGame("widget 67 id=7 x=10 y=10 width=120 height=20 look=0 flags=0x80 " + more + "\n", "selector.tbi");
    EXPECT_NE(LoadGame(layout, "selector.tbi"), 0u);
    layout.SetBuffer(screen);
    GKSelectorButton* s = GetSelectorButton(7);
    if (s == nullptr) return nullptr;
    s->clickHook = RecordSelectorClick;
    // Values of 10 * i keep a value apart from an index; for example, item 2 has the value 20.
    for (size_t i = 0; i < items.size(); ++i) s->AddItem(items[i].c_str(), static_cast<uint32_t>(10 * i));
    return s;
  }
  // A press and release of a mouse button at (x, 20); the selection after it.
  int32_t Click(GKSelectorButton* s, int x, int button = TBBUTTON_LEFT) {
    widgets.PointAt(x, 20, screen);
    input.clickX = x;
    input.clickY = 20;
    input.clickBuffer = screen;
    // The press happens in one frame and the release in the next; the step is complete when the
    // second frame ends, and the selection is read then.
    input.buttons[button] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
    widgets.Frame();
    input.buttons[button] = 0;
    widgets.Frame();
    return s->selection;
  }
  static std::vector<std::pair<std::string, int32_t>> Items(GKSelectorButton& s) {
    std::vector<std::pair<std::string, int32_t>> items;
    for (int32_t i = 0; i < s.count; ++i) items.emplace_back(s.GetItemText(i), s.GetItemValue(i));
    return items;
  }
  FishingInterface layout;
  static constexpr int kLeftArrow = 15, kRightArrow = 125, kBar = 70;
};

TEST_F(SelectorTest, AListFileGivesItsItemsBySection) {
  const std::string longLine(300, 'x');
  struct Case {
    const char* what;
    std::string file;
    int32_t section;
    bool numbered;
    std::vector<std::pair<std::string, int32_t>> items;
  };
  // Sections -1 and 0 both read the whole file, in which an empty line becomes an empty item.
  // Section n starts after the n-th line beginning with '#' and ends at an empty line or at the
  // next '#'. With numbered set, a leading number and comma give the value; a line without one
  // gets value 0, not its index. Lines are cut into pieces of at most 200 characters, and CR LF
  // endings are removed.
  const Case cases[] = {
      {"the whole file", "a\nb\n\nc\n", -1, false, {{"a", 0}, {"b", 1}, {"", 2}, {"c", 3}}},
      {"section 0 is the whole file", "#x\ny\n", 0, false, {{"#x", 0}, {"y", 1}}},
      {"section 2 ends at an empty line", "#\nx\n#\nFoo\nBar\n\nBaz\n#\nQux\n", 2, false, {{"Foo", 0}, {"Bar", 1}}},
      {"section 1 ends at the next separator", "#\nFoo\nBar\n#\nQux\n", 1, false, {{"Foo", 0}, {"Bar", 1}}},
      {"number-valued lines", "#\n12,Foo\n7,Bar, baz\nPlain line\n", 1, true, {{"Foo", 12}, {"Bar, baz", 7}, {"Plain line", 0}}},
      {"a section past the file", "#\na\n", 3, false, {}},
      {"lines of 300 characters in pieces of 200", longLine + "\nend\n", -1, false,
       {{std::string(200, 'x'), 0}, {std::string(100, 'x'), 1}, {"end", 2}}},
      {"lines ended by CR LF", "one\r\ntwo\r\n", -1, false, {{"one", 0}, {"two", 1}}},
  };
  GKSelectorButton* s = Make({});
  ASSERT_NE(s, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText("List.txt", c.file);
    s->numbered = c.numbered;
    s->section = c.section;
    s->SetListFile("List.txt");
    EXPECT_EQ(Items(*s), c.items);
    // Loading selects item 0, or nothing (-1) when the list is empty.
    EXPECT_EQ(s->selection, c.items.empty() ? -1 : 0);
  }
  // Reloading by id reads another section of the same file.
  WriteText("List.txt", "#\nA\n#\nB\nC\n");
  s->numbered = false;
  // The return is the item count. Section 2 of the new file holds B and C, -1 keeps section 2, and
  // section 1 holds only A.
  EXPECT_EQ(ReloadSelectorList(7, 2), 2);
  EXPECT_EQ(GetSelectorText(7), std::string("B"));
  EXPECT_EQ(ReloadSelectorList(7, -1), 2);  // keeps section 2
  EXPECT_EQ(ReloadSelectorList(7, 1), 1);
}

TEST_F(SelectorTest, AMissingListFileLeavesTheListEmptyAndIsReported) {
  GKSelectorButton* s = Make({"old"});
  ASSERT_NE(s, nullptr);
  ReportCapture reports;
  s->SetListFile("Missing.txt");
  // A missing file empties the list and is reported as one error that names it. After that, the
  // by-id readers give null and -1, and an arrow click leaves the selection at -1.
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(s->selection, -1);
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_NE(reports.errors[0].find("Missing.txt"), std::string::npos);
  EXPECT_EQ(GetSelectorText(7), nullptr);
  EXPECT_EQ(GetSelectorValue(7), -1);
  EXPECT_EQ(Click(s, kRightArrow), -1);
}

TEST_F(SelectorTest, TheArrowsAndMouseButtonsStepAndWrapAtBothEnds) {
  GKSelectorButton* s = Make({"a", "b", "c", "d"});
  ASSERT_NE(s, nullptr);
  widgets.Frame();  // the first pass selects item 0
  ASSERT_EQ(s->selection, 0);
  struct Step {
    const char* what;
    int x;
    int button;
    int32_t selection;
    uint32_t direction;
  };
  // With four items, stepping back from 0 wraps to 3 and stepping forward from 3 wraps to 0. On
  // the bar, the left button steps back and the right one steps forward. Each step fires one click
  // that carries TBEV_CLICKED and the direction bit.
  const Step steps[] = {
      {"back from item 0 selects the last", kLeftArrow, TBBUTTON_LEFT, 3, GKSEL_PART_LEFT},
      {"forward from the last selects item 0", kRightArrow, TBBUTTON_LEFT, 0, GKSEL_PART_RIGHT},
      {"forward", kRightArrow, TBBUTTON_LEFT, 1, GKSEL_PART_RIGHT},
      {"the first button on the bar steps back", kBar, TBBUTTON_LEFT, 0, GKSEL_PART_LEFT},
      {"the second button on the bar steps forward", kBar, TBBUTTON_RIGHT, 1, GKSEL_PART_RIGHT},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    gSelectorClicks.clear();
    EXPECT_EQ(Click(s, st.x, st.button), st.selection);
    ASSERT_EQ(gSelectorClicks.size(), 1u);
    EXPECT_EQ(gSelectorClicks[0].first, 7u);
    EXPECT_NE(gSelectorClicks[0].second & TBEV_CLICKED, 0u);
    EXPECT_NE(gSelectorClicks[0].second & st.direction, 0u);
    EXPECT_EQ(TBGetCapture(), nullptr);
  }
}

TEST_F(SelectorTest, StepsPassOverDisabledItemsAndStayWhenAllAreDisabled) {
  GKSelectorButton* s = Make({"a", "b", "c", "d"});
  ASSERT_NE(s, nullptr);
  s->SelectItem(0, 1);
  // With items 1 and 3 disabled, forward from 0 skips to 2, forward from 2 skips 3 and wraps to 0,
  // and back from 0 wraps past 3 to 2.
  s->ModifyItemFlags(1, TBITEM_DISABLED, 1);
  s->ModifyItemFlags(3, TBITEM_DISABLED, 1);
  EXPECT_EQ(Click(s, kRightArrow), 2);
  EXPECT_EQ(Click(s, kRightArrow), 0);
  EXPECT_EQ(Click(s, kLeftArrow), 2);
  s->ModifyItemFlags(0, TBITEM_DISABLED, 1);
  s->ModifyItemFlags(2, TBITEM_DISABLED, 1);
  gSelectorClicks.clear();
  // With all four disabled, the selection stays on 2 in both directions, yet each arrow still
  // fires its hook once.
  EXPECT_EQ(Click(s, kRightArrow), 2);
  EXPECT_EQ(Click(s, kLeftArrow), 2);
  EXPECT_EQ(gSelectorClicks.size(), 2u);  // the arrows still click
}

TEST_F(SelectorTest, LeftAndRightStepOnlyWhileThePointerIsInsideAndAreTaken) {
  GKSelectorButton* s = Make({"a", "b", "c"});
  ASSERT_NE(s, nullptr);
  s->SelectItem(0, 1);
  TBSetFocusButton(7, false);
  struct Case {
    const char* what;
    int x;
    int32_t key;
    int32_t selection;
    bool taken;
  };
  // Only the codes labelled Left and Right are taken, and only while the pointer is over the
  // selector. A taken key returns -1 and is cleared from the current event; any other key returns
  // 0 and stays.
  const Case cases[] = {
      {"Right inside", kBar, 138, 1, true},
      {"Left inside", kBar, 137, 0, true},
      {"Left again wraps", kBar, 137, 2, true},
      {"Right outside", 200, 138, 2, false},
      {"Up inside", kBar, 136, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    widgets.PointAt(c.x, 20, screen);
    input.keyCode = c.key;
    widgets.Update();
    EXPECT_EQ(s->HandleKey(1), c.taken ? -1 : 0);
    EXPECT_EQ(TBEvents.current.keyCode, c.taken ? 0 : c.key);
    // The step itself happens when hotspots are processed, after HandleKey has taken the key.
    TBProcessHotspots(0);
    EXPECT_EQ(s->selection, c.selection);
    EXPECT_EQ(TBGetCapture(), nullptr);
  }
  // Through the screen layer's frame, with the selector as the focus.
  widgets.PointAt(kBar, 20, screen);
  input.keyCode = 138;
  widgets.Frame();
  // From item 2, the step forward wraps to 0.
  EXPECT_EQ(s->selection, 0);
  // An empty list takes the key and does nothing.
  s->ResetSelection();
  input.keyCode = 137;
  widgets.Update();
  EXPECT_EQ(s->HandleKey(1), -1);
  TBProcessHotspots(0);
  EXPECT_EQ(s->selection, -1);
}

TEST_F(SelectorTest, TheWheelStepsWhileThePointerIsInside) {
  GKSelectorButton* s = Make({"a", "b", "c"});
  ASSERT_NE(s, nullptr);
  s->SelectItem(1, 1);
  widgets.PointAt(kBar, 20, screen);
  input.wheel = 1;  // away from the player: back
  widgets.Frame();
  EXPECT_EQ(s->selection, 0);
  input.wheel = -2;
  widgets.Frame();
  EXPECT_EQ(s->selection, 2);
  // With the pointer outside the selector, the wheel changes nothing.
  widgets.PointAt(200, 20, screen);
  input.wheel = 1;
  widgets.Frame();
  EXPECT_EQ(s->selection, 2);
}

TEST_F(SelectorTest, TheOperationsByIdReadAndSetTheSelection) {
  GKSelectorButton* s = Make({"a", "b", "c"});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetSelectorButton(7), s);
  // SelectSelectorValue finds the item by its value (20 is item 2) and returns its index. A value
  // no item has, such as 15, returns -1 and leaves the selection where it was.
  EXPECT_EQ(SelectSelectorValue(7, 20), 2);
  EXPECT_EQ(GetSelectorValue(7), 20);
  EXPECT_EQ(GetSelectorText(7), std::string("c"));
  // Selecting an item also makes it the top index.
  EXPECT_EQ(s->GetTopIndex(), 2);
  EXPECT_EQ(SelectSelectorValue(7, 15), -1);
  EXPECT_EQ(s->selection, 2);
  EXPECT_EQ(SetSelectorIndex(7, 1), s);
  EXPECT_EQ(s->selection, 1);
  gSelectorClicks.clear();
  // Each return is the new index, and the steps wrap by the count of 3: from 1, a step of -3 comes
  // back to 1, then +4 lands on 2, and -5 lands on 0.
  EXPECT_EQ(StepSelector(7, -3), 1);
  EXPECT_EQ(StepSelector(7, 4), 2);
  EXPECT_EQ(StepSelector(7, -5), 0);
  // Each step by id fires the hook once with result 0, unlike arrow clicks, whose results carry
  // TBEV_CLICKED.
  EXPECT_EQ(gSelectorClicks, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}, {7, 0}, {7, 0}}));
}

TEST_F(SelectorTest, EveryOperationByIdOnAMissingWidgetGivesMinusOneOrNull) {
  Make({"a"});
  // Id 0 and an id that is absent from the layout.
  for (uint32_t id : {0u, 99u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GetSelectorButton(id), nullptr);
    EXPECT_EQ(SelectSelectorValue(id, 0), -1);
    EXPECT_EQ(SetSelectorIndex(id, 0), nullptr);
    EXPECT_EQ(GetSelectorValue(id), -1);
    EXPECT_EQ(GetSelectorText(id), nullptr);
    EXPECT_EQ(StepSelector(id, 1), -1);
    EXPECT_EQ(ReloadSelectorList(id, 1), -1);
  }
  // A widget that is no selector counts as missing.
  layout.Clear();
  BuildGame("widget 66 id=8\n", "push.tbi");
  ASSERT_NE(LoadGame(layout, "push.tbi"), 0u);
  EXPECT_EQ(GetSelectorButton(8), nullptr);
  EXPECT_EQ(StepSelector(8, 1), -1);
}

TEST_F(SelectorTest, ResizingKeepsTheArrowHeightAndRoomForTheBar) {
  GKSelectorButton* s = Make({"a"});
  ASSERT_NE(s, nullptr);
  // Shrinking by 200 stops at the smallest width, 34, and the height change is ignored, so the
  // height stays 20.
  static_cast<TBIButton*>(s)->Resize(-200, 40);
  EXPECT_EQ(s->width, 12 + 5 + 7 + 5 + 5);  // frames 0 to 4 side by side
  EXPECT_EQ(s->height, 20);
  // The right arrow follows the new width: 10 + 34 - 12 = 32.
  EXPECT_EQ(s->rightArrow.x, 10 + s->width - 12);
  s->Move(5, 3, true);
  // Moving by (5, 3) takes the left arrow from (10, 10) to (15, 13).
  EXPECT_EQ(s->leftArrow.x, 15);
  EXPECT_EQ(s->leftArrow.y, 13);
}

}  // namespace
