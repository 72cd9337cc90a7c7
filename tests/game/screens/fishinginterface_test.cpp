/*
 * Tests the game's layout loader, FishingInterface. Layouts are built from builder text with
 * BuildGame and loaded with LoadGame, and the tests check four things: each widget record becomes
 * the right toolbox, WD or GK class; the text table is filled from the "TXT:" chunk, from
 * push-button captions or from a text file named in the "FID:" prefix; a saved layout matches the
 * built bytes; and altered chunk payloads either load with out-of-range values reset to 0 or fail
 * with an error report. The fixture's single layout is cleared in TearDown, and in the
 * crafted-bytes test after every case, so the global hotspot list and group counter start empty
 * each time.
 */
#include "game/screens/fishinginterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/gkeditbutton.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkscrollbar.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/gkuserbutton.h"
#include "game/screens/wdwidgets.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbtextcontrol.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/layoutbuild/layoutbuild.h"

namespace {

// One widget of every type the game's layouts hold.
const char* const kEveryType =
    "sounds 1 2 3 4\n"
    "text 40 \"Welcome\"\n"
    "widget 0 id=1 x=5 y=5 width=20 height=10 flags=0x80 sounds=5,6,7,8\n"
    "widget 8 id=2 x=5 y=20 width=60 height=40 style=0x41 rowheight=12 columns=2,30,0,30,0x20\n"
    "widget 9 id=3 x=70 y=20 width=60 height=40 fontflags=3 font=\"Arial22.tbf\" selected=1,9,8,7,255\n"
    "widget 10 id=4 x=140 y=20 width=12 height=60 barflags=0x1A buddy=2 repeat=6 step=3\n"
    "widget 11 id=5 x=5 y=70 width=80 height=20 maxlength=12 margins=1,2,3,4 text=\"Bass\" font=\"Arial22.tbf\"\n"
    "widget 12 id=6 x=90 y=70 width=20 height=20 style=0x49 end=1\n"
    "widget 13 id=7 x=5 y=100 width=100 height=40 text=\"Read me\" font=\"Arial22.tbf\"\n"
    "widget 65 id=8 x=120 y=100 width=40 height=40 border=3\n"
    "widget 66 id=9 x=170 y=100 caption=\"Done\" push=0x4A look=1\n"
    "widget 67 id=10 x=5 y=150 list=\"Items.txt\" section=1 look=0x80 separator=0x25\n"
    "widget 68 id=11 x=130 y=150 text=\"Angler\" look=1\n"
    "widget 69 id=12 x=280 y=20 height=100 buddy=7\n";

// The fixture reuses one FishingInterface for every load; TearDown clears it before the base
// fixture's teardown, so the widgets it loaded leave the global hotspot list first.
class FishingInterfaceTest : public GameWidgetTest {
 protected:
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // Returns Save's result rather than whether the file opened; the file is closed either way, so a
  // failed save leaves an empty file behind, as the empty-layout check relies on.
  bool SaveAs(TBInterface& which, const char* name) {
    TBFile out;
    EXPECT_TRUE(out.Open(name, "wb"));
    const bool saved = which.Save(&out);
    out.Close();
    return saved;
  }
  // Writes the bytes to crafted.tbi and loads them from there; the returned group id is 0 when the
  // load fails, which is how the crafted-bytes cases tell success from failure.
  uint32_t LoadBytes(TBInterface& which, const std::vector<uint8_t>& bytes) {
    WriteBytes("crafted.tbi", bytes);
    TBFile file;
    EXPECT_TRUE(file.Open("crafted.tbi", "rb"));
    return which.Load(&file, 0);
  }
  // Walks the global hotspot list from its head, so a result of 0 after Clear means the layout
  // left no widget behind.
  static int Listed() {
    int n = 0;
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) ++n;
    return n;
  }
  FishingInterface layout;
};

TEST_F(FishingInterfaceTest, ALayoutOfEveryWidgetTypeSavesAgainAsTheBuilderWroteIt) {
  WriteAllArt();
  WriteText("Items.txt", "%\nOne\n4,Two\n%\nThree\n");
  BuildGame(kEveryType, "every.tbi");
  ASSERT_NE(LoadGame(layout, "every.tbi"), 0u);
  struct Made {
    uint32_t id;
    std::type_index type;
  };
  // Type numbers 0 to 13 give toolbox classes, except 9, 11 and 13, which the game loader turns
  // into its WD classes; 65 to 69 give the GK classes.
  const Made made[] = {
      {1, typeid(TBIUserButton)},  {2, typeid(TBIListBox)},   {3, typeid(WDStringListBox)},
      {4, typeid(TBIScrollBar)},   {5, typeid(WDEditButton)}, {6, typeid(TBIPushButton)},
      {7, typeid(WDTextBox)},      {8, typeid(GKUserButton)}, {9, typeid(GKPushButton)},
      {10, typeid(GKSelectorButton)}, {11, typeid(GKEditButton)}, {12, typeid(GKScrollBar)},
  };
  for (const Made& m : made) {
    TBIButton* widget = TBFindButton(m.id);
    ASSERT_NE(widget, nullptr) << "id " << m.id;
    EXPECT_EQ(std::type_index(typeid(*widget)), m.type) << "id " << m.id << " is a " << typeid(*widget).name();
  }
  // The texts: the layout's own and the push button's caption under the next free id.
  EXPECT_STREQ(layout.texts.GetText(40), "Welcome");
  // The caption "Done" is stored under 41, the id right after the layout's own highest text id,
  // 40.
  EXPECT_STREQ(layout.texts.GetText(41), "Done");
  EXPECT_EQ(dynamic_cast<GKPushButton*>(TBFindButton(9))->text, "Done");
  GKSelectorButton* selector = GetSelectorButton(10);
  ASSERT_NE(selector, nullptr);
  // Section 1 of Items.txt holds "One" and "4,Two", so the selector has 2 items, and the second
  // takes the value 4 from its "4," prefix.
  ASSERT_EQ(selector->count, 2);
  EXPECT_EQ(GetSelectorText(10), std::string("One"));
  EXPECT_EQ(selector->GetItemValue(1), 4);

  ASSERT_TRUE(SaveAs(layout, "again.tbi"));
  // Byte equality shows that the load and save keep every field of every record, including the
  // sounds and the text table.
  EXPECT_EQ(FileBytes("again.tbi"), FileBytes("every.tbi"));
}

TEST_F(FishingInterfaceTest, ALayoutWithoutPrefixLoadsWithAnEmptyTextTable) {
  LayoutbuildLayout plain;
  std::string error;
  ASSERT_TRUE(LayoutbuildParse("widget 0 id=3 width=10 height=10\n", plain, error)) << error;
  ASSERT_TRUE(LayoutbuildWrite(plain, "plain.tbi", error)) << error;
  layout.texts.Add(9, "left over");
  // The earlier "left over" entry is gone after the load, so loading a layout without a prefix
  // resets the text table; prefixVersion 0 marks that no prefix was read.
  ASSERT_EQ(LoadGame(layout, "plain.tbi"), 100u);
  EXPECT_EQ(layout.texts.entries.count, 0);
  EXPECT_EQ(layout.prefixVersion, 0u);
  EXPECT_NE(TBFindButton(3), nullptr);
}

TEST_F(FishingInterfaceTest, ALayoutNamingATextFileTakesItsTexts) {
  WriteText("Screen.tbt", "5=Hello\n6=Big\\nFish\n");
  BuildGame("textfile Screen.tbt\nwidget 0 id=1 width=5 height=5\n", "named.tbi");
  ASSERT_NE(LoadGame(layout, "named.tbi"), 0u);
  // The textfile directive puts the file name in the prefix, version 1, and the "\n" in the text
  // file becomes a real newline in text 6.
  EXPECT_EQ(layout.prefixVersion, 1u);
  ASSERT_EQ(layout.texts.entries.count, 2);
  EXPECT_STREQ(layout.texts.GetText(5), "Hello");
  EXPECT_STREQ(layout.texts.GetText(6), "Big\nFish");
  // The file gone, the layout has no texts (it holds no "TXT:").
  layout.Clear();
  // The text file is deleted from disk, and the reload still succeeds, now with an empty table.
  std::remove(Posix("Screen.tbt").c_str());
  ASSERT_NE(LoadGame(layout, "named.tbi"), 0u);
  EXPECT_EQ(layout.texts.entries.count, 0);
}

TEST_F(FishingInterfaceTest, SavingAnEmptyTextTableWritesTheVersionAndNoTexts) {
  BuildGame("widget 65 id=1 width=8 height=8\n", "bare.tbi");
  const std::vector<FileChunk> chunks = SplitChunks(FileBytes("bare.tbi"));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].tag, "FID:");
  // The version is two bytes, low byte first, so {1, 0} is version 1 and the last 0 ends the empty
  // name; no "TXT:" chunk is written for an empty table.
  EXPECT_EQ(chunks[0].payload, (std::vector<uint8_t>{1, 0, 0}));  // version 1, an empty name
  EXPECT_EQ(chunks[1].tag, "TBI:");
  EXPECT_EQ(chunks[2].tag, "BTN:");
  // A layout without widgets writes nothing.
  FishingInterface empty;
  // Save returns false for a layout with no widgets, and SaveAs still leaves the file it opened,
  // empty.
  EXPECT_FALSE(SaveAs(empty, "none.tbi"));
  EXPECT_TRUE(FileBytes("none.tbi").empty());
}

TEST_F(FishingInterfaceTest, TwoPushButtonsWithOneCaptionKeepTheirOwnIds) {
  BuildGame("widget 66 id=1 caption=\"OK\"\nwidget 66 id=2 x=90 caption=\"OK\"\n", "two.tbi");
  ASSERT_NE(LoadGame(layout, "two.tbi"), 0u);
  auto* first = dynamic_cast<GKPushButton*>(TBFindButton(1));
  auto* second = dynamic_cast<GKPushButton*>(TBFindButton(2));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Identical captions still get their own caption ids, so renaming one button below leaves the
  // other's caption "OK".
  EXPECT_NE(first->captionId, second->captionId);
  EXPECT_EQ(first->text, "OK");
  EXPECT_EQ(second->text, "OK");
  // A caption changed on the screen is the one saved.
  second->SetText("Cancel", 0);
  ASSERT_TRUE(SaveAs(layout, "two-again.tbi"));
  layout.Clear();
  ASSERT_NE(LoadGame(layout, "two-again.tbi"), 0u);
  EXPECT_EQ(dynamic_cast<GKPushButton*>(TBFindButton(1))->text, "OK");
  EXPECT_EQ(dynamic_cast<GKPushButton*>(TBFindButton(2))->text, "Cancel");
}

TEST_F(FishingInterfaceTest, ACaptionIsTakenAsItStandsBackslashesAndAll) {
  // The builder text caption="C:\\Lakes\\n" unescapes to C:\Lakes\n; the loader keeps the
  // backslash-n as two characters, unlike the text file above.
  BuildGame("widget 66 id=1 caption=\"C:\\\\Lakes\\\\n\"\n", "slash.tbi");
  ASSERT_NE(LoadGame(layout, "slash.tbi"), 0u);
  EXPECT_EQ(dynamic_cast<GKPushButton*>(TBFindButton(1))->text, "C:\\Lakes\\n");
  ASSERT_TRUE(SaveAs(layout, "slash-again.tbi"));
  EXPECT_EQ(FileBytes("slash-again.tbi"), FileBytes("slash.tbi"));
}

// Type 65 depends on how the layout is loaded, while type 12 stays a TBIPushButton in every case.
TEST_F(FishingInterfaceTest, TheGameWidgetsComeFromTheHookInEveryLayoutAndFromTheGameLayoutWithout) {
  BuildGame("widget 65 id=1 width=8 height=8 border=2\nwidget 12 id=2 width=8 height=8\n", "hook.tbi");
  struct Case {
    const char* what;
    bool hook;
    bool game;
    std::type_index user;
  };
  const Case cases[] = {
      {"a plain layout with the hook", true, false, typeid(GKUserButton)},
      {"a plain layout without the hook", false, false, typeid(TBIUserButton)},
      {"a game layout without the hook", false, true, typeid(GKUserButton)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TBApplicationButtonHook is a global, so a plain TBInterface builds GK widgets only while it
    // is set; the last case leaves it null.
    TBApplicationButtonHook = c.hook ? GameCreateButton : nullptr;
    std::unique_ptr<TBInterface> which = c.game ? std::make_unique<FishingInterface>() : std::make_unique<TBInterface>();
    TBFile file;
    ASSERT_TRUE(file.Open("hook.tbi", "rb"));
    ASSERT_NE(which->Load(&file, 0), 0u);
    const TBIButton* user = TBFindButton(1);
    const TBIButton* push = TBFindButton(2);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(std::type_index(typeid(*user)), c.user);
    EXPECT_EQ(std::type_index(typeid(*push)), std::type_index(typeid(TBIPushButton)));
    which->Clear();
  }
}

// A text control that records the buffer's flags and colour whenever it draws.
class ProbeControl : public TBTextControl {
 public:
  // Draws nothing, only recording the current buffer's state, so a test can see the flags a widget
  // set for the length of its text drawing.
  ProbeControl() : TBTextControl(nullptr, 0) {}
  void DrawText(const char*, int32_t, int32_t, int32_t) override {
    flagsSeen.push_back(TBBuffer::Current()->flags);
    colourSeen.push_back(TBBuffer::Current()->colour);
  }
  std::vector<uint32_t> flagsSeen;
  std::vector<TBColor> colourSeen;
};

TEST_F(FishingInterfaceTest, TheBlendingWidgetsDrawWithBlendingAndLeaveTheFlagsAsTheyWere) {
  BuildGame("widget 9 id=1 width=80 height=40\nwidget 11 id=2 y=50 width=80 height=20 text=\"e\"\n"
            "widget 13 id=3 y=80 width=80 height=40 text=\"t\"\n", "blend.tbi");
  ASSERT_NE(LoadGame(layout, "blend.tbi"), 0u);
  layout.SetBuffer(screen);
  ProbeControl probes[3];
  auto* list = dynamic_cast<WDStringListBox*>(TBFindButton(1));
  auto* edit = dynamic_cast<WDEditButton*>(TBFindButton(2));
  auto* box = dynamic_cast<WDTextBox*>(TBFindButton(3));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(box, nullptr);
  list->SetFont(&probes[0], nullptr);
  list->AddItem("row", 0);
  edit->font.Set(&probes[1], nullptr);
  box->font.Set(&probes[2], nullptr);
  // The edit field's background was out of use: it became a clear one.
  EXPECT_EQ(edit->colours[TBEDIT_BACK].set, 1);
  EXPECT_EQ(edit->colours[TBEDIT_BACK].a, 0);
  struct Case {
    const char* what;
    bool blend;
    uint32_t before;
    bool blendingWhileDrawing;
  };
  const Case cases[] = {
      {"blend on a plain buffer", true, 0, true},
      {"blend on a buffer with other flags", true, TBBUF_CHECKER, true},
      {"blend on a blending buffer", true, TBBUF_ALPHA_BLEND, true},
      {"no blend on a blending buffer", false, TBBUF_ALPHA_BLEND | TBBUF_COLOR_KEY, false},
  };
  TBIButton* widgets[3] = {list, edit, box};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list->blend = edit->blend = box->blend = c.blend;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      probes[i].flagsSeen.clear();
      screen->flags = c.before;
      // Set before every draw so the list box redraws its row each pass and the probe always
      // records at least one call.
      list->fullRedraw = true;
      widgets[i]->Draw();
      ASSERT_FALSE(probes[i].flagsSeen.empty());
      // The blend flag is checked while the text is drawn, and the buffer's flags are checked
      // afterwards. With blend off on a blending buffer, blending is cleared during the draw, and
      // TBBUF_COLOR_KEY comes back with it afterwards.
      EXPECT_EQ((probes[i].flagsSeen[0] & TBBUF_ALPHA_BLEND) != 0, c.blendingWhileDrawing);
      EXPECT_EQ(screen->flags, c.before);
    }
  }
  // The probes are locals that die when the test body ends, while the widgets live until TearDown,
  // so the fonts are detached from them first.
  screen->flags = 0;
  list->SetFont(nullptr, nullptr);
  edit->font.Set(nullptr, nullptr);
  box->font.Set(nullptr, nullptr);
}

TEST_F(FishingInterfaceTest, ATextBoxMadeWithoutARecordReadsWhiteInTheGameFont) {
  // Writes the font files first, since the box is expected to take and hold Arial22.tbf even
  // though it is made without a record.
  WriteFonts();
  WDTextBox box(&layout, TBITYPE_TEXT_BOX, nullptr);
  EXPECT_EQ(box.GetStyle(), static_cast<uint32_t>(TBEDIT_READONLY | TBEDIT_MULTILINE));
  int32_t margins[4] = {-1, -1, -1, -1};
  box.GetMargins(&margins[0], &margins[1], &margins[2], &margins[3]);
  EXPECT_EQ((std::vector<int32_t>(margins, margins + 4)), (std::vector<int32_t>{0, 0, 0, 0}));
  const TBIColour& ink = box.colours[TBEDIT_INK];
  EXPECT_EQ((std::vector<int>{ink.set, ink.r, ink.g, ink.b, ink.a}), (std::vector<int>{1, 255, 255, 255, 255}));
  EXPECT_EQ(box.colours[TBEDIT_BACK].set, 0);
  EXPECT_STREQ(box.font.name, "Arial22.tbf");
  EXPECT_NE(box.font.flags & TBWidgetFont::HOLDS_FONT, 0u);
  EXPECT_TRUE(box.blend);
}

// The chunks of a built one-widget layout with a changed widget chunk.
std::vector<uint8_t> WithWidget(const std::vector<uint8_t>& built, const std::vector<uint8_t>& widget) {
  // Replaces the payload of each "BTN:" chunk; a one-widget layout has just one.
  std::vector<FileChunk> chunks = SplitChunks(built);
  for (FileChunk& c : chunks)
    if (c.tag == "BTN:") c.payload = widget;
  return JoinChunks(chunks);
}

// A tag the layout lacks leaves the bytes unchanged; every layout here has both "FID:" and "TXT:",
// since each holds text 3.
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& built, const char* tag, const std::vector<uint8_t>& payload) {
  std::vector<FileChunk> chunks = SplitChunks(built);
  for (FileChunk& c : chunks)
    if (c.tag == tag) c.payload = payload;
  return JoinChunks(chunks);
}

TEST_F(FishingInterfaceTest, HostileGameLayoutsLoadDegradeOrFailWithNothingLeftBehind) {
  WriteAllArt();
  BuildGame("text 3 \"Three\"\nwidget 66 id=1 caption=\"Go\"\n", "push.tbi");
  BuildGame("text 3 \"Three\"\nwidget 67 id=1\n", "selector.tbi");
  BuildGame("text 3 \"Three\"\nwidget 68 id=1\n", "edit.tbi");
  BuildGame("text 3 \"Three\"\nwidget 65 id=1 width=12 height=12\n", "user.tbi");
  const std::vector<uint8_t> push = FileBytes("push.tbi"), selector = FileBytes("selector.tbi");
  const std::vector<uint8_t> edit = FileBytes("edit.tbi"), user = FileBytes("user.tbi");
  auto widgetOf = [](const std::vector<uint8_t>& file) {
    for (const FileChunk& c : SplitChunks(file))
      if (c.tag == "BTN:") return c.payload;
    return std::vector<uint8_t>{};
  };
  // Version 1, then 400 characters with no terminator before the chunk ends.
  std::vector<uint8_t> name(1, 1);  // version 1 (low byte), then the name
  name.push_back(0);
  name.insert(name.end(), 400, 'a');
  // With name300 below, this places the limit: a name of 299 characters plus its terminator loads,
  // while 300 fails.
  std::vector<uint8_t> name299 = {1, 0};
  name299.insert(name299.end(), 299, 'b');
  name299.push_back(0);
  std::vector<uint8_t> name300 = {1, 0};
  name300.insert(name300.end(), 300, 'b');
  name300.push_back(0);
  std::vector<uint8_t> hugeCount;
  PutU32(hugeCount, 0xFFFFFFFFu);
  // The count claims 2 texts, but the chunk holds only one, id 3 "ab".
  std::vector<uint8_t> twoButOne;
  PutU32(twoButOne, 2);
  PutU32(twoButOne, 3);
  twoButOne.insert(twoButOne.end(), {'a', 'b', 0});
  // One text, id 3 "abc", with no terminator; the load goes on, but no text is kept.
  std::vector<uint8_t> textCutShort;
  PutU32(textCutShort, 1);
  PutU32(textCutShort, 3);
  textCutShort.insert(textCutShort.end(), {'a', 'b', 'c'});
  std::vector<uint8_t> pushCut = widgetOf(push);
  // Dropping the last 3 bytes cuts the push record inside its trailing fields.
  pushCut.resize(pushCut.size() - 3);
  std::vector<uint8_t> pushLook = widgetOf(push);
  pushLook[pushLook.size() - 8] = 0xFF;  // the look row, then the push style and the caption id
  pushLook[pushLook.size() - 7] = 0xFF;
  std::vector<uint8_t> editLook = widgetOf(edit);
  // The edit record ends with its look byte.
  editLook.back() = 0xFF;
  std::vector<uint8_t> userBorder = widgetOf(user);
  // The user record's border is the second byte from its end.
  userBorder[userBorder.size() - 2] = 0xFF;
  std::vector<uint8_t> selectorLook = widgetOf(selector);
  selectorLook[selectorLook.size() - 5] = 0xFF;  // the style word, section, separator, the empty name
  selectorLook[selectorLook.size() - 4] = 0x7F;
  // The list name's terminator is swapped for 2,000 characters and a new terminator.
  std::vector<uint8_t> longList = widgetOf(selector);
  longList.pop_back();
  longList.insert(longList.end(), 2000, 'L');
  longList.push_back(0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    int texts;  // entries after the load; -1: any
  };
  // The push layouts count 2 texts, "Three" and the caption; the others count 1. Cases marked -1
  // fail before the count is settled.
  const Case cases[] = {
      {"a text file name without terminator", WithChunk(push, "FID:", name), false, 0},
      {"a text file name of 299 characters", WithChunk(push, "FID:", name299), true, 2},
      {"a text file name of 300 characters", WithChunk(push, "FID:", name300), false, 0},
      {"a prefix cut inside its version", WithChunk(push, "FID:", {1}), false, 0},
      {"a text count of 0xFFFFFFFF", WithChunk(push, "TXT:", hugeCount), false, 0},
      {"a text count the chunk cannot hold", WithChunk(push, "TXT:", twoButOne), false, 0},
      {"a text running past its chunk", WithChunk(push, "TXT:", textCutShort), true, 0},
      {"a push button cut short inside its chunk", WithWidget(push, pushCut), false, -1},
      {"a push button look of 0xFFFF", WithWidget(push, pushLook), true, 2},
      {"an edit button look of 255", WithWidget(edit, editLook), true, 1},
      {"a user border of 255", WithWidget(user, userBorder), true, 1},
      {"a selector look of 0x7F", WithWidget(selector, selectorLook), true, 1},
      {"a list name of 2,000 characters", WithWidget(selector, longList), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportCapture reports;
    const uint32_t group = LoadBytes(layout, c.bytes);
    EXPECT_EQ(group != 0, c.loads);
    if (c.texts >= 0) {
      EXPECT_EQ(layout.texts.entries.count, c.texts);
    }
    // In every case that loads, the out-of-range look or border has been reset to 0, and drawing
    // the group then exercises the widget with the reset value.
    if (c.loads) {
      TBIButton* widget = TBFindButton(1);
      ASSERT_NE(widget, nullptr);
      if (auto* p = dynamic_cast<GKPushButton*>(widget)) {
        EXPECT_EQ(p->look, 0u);
      }
      if (auto* e = dynamic_cast<GKEditButton*>(widget)) {
        EXPECT_EQ(e->look, 0u);
      }
      if (auto* u = dynamic_cast<GKUserButton*>(widget)) {
        EXPECT_EQ(u->border, 0u);
      }
      if (auto* s = dynamic_cast<GKSelectorButton*>(widget)) {
        EXPECT_EQ(s->look, 0u);
      }
      layout.SetBuffer(screen);
      TBDrawHotspots(0, layout.group);
    } else {
      // A failing load must also report at least one error.
      EXPECT_FALSE(reports.errors.empty());
    }
    layout.Clear();
    // Even after a failed load, Clear leaves no hotspot on the list and the group counter back at
    // 0.
    EXPECT_EQ(Listed(), 0);
    EXPECT_EQ(TBInterfaceGroupCounter, 0u);
  }
}

}  // namespace
