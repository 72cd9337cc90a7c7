/*
 * Tests the edit-field widget by building fields with Make and driving them two ways: by calling
 * the field's own methods, or by feeding key and pointer input through Type and Frame so that
 * events pass through the hotspot dispatcher. Make lists each field as a hotspot that draws into
 * the fixture's screen with the font that SetUp builds. The tests cover escapes and limits in set
 * text, password masking and the clipboard, character filters, caret keys, focus and capture,
 * scrolling while selecting with the mouse, style flags, copying settings, the saved record and
 * the refusal of a bad one, and drawing over a panel.
 */
#include "toolbox/interface/tbieditbutton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolbox/clipboard_fixture.h"
#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbclipboard.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"
#include "tools/fontbuild/fontbuild.h"

namespace {

// Stores the text with its terminator, size + 1 bytes, as a "TEXT" entry. A failed ASSERT here
// returns from this helper only, and the calling test goes on with the failure recorded.
void PutOnClipboard(const std::string& text) {
  TBClipboard clip;
  ASSERT_TRUE(clip.Read("TEXT", "wb"));
  clip.Write(text.c_str(), static_cast<uint32_t>(text.size() + 1));
  ASSERT_EQ(clip.Write(), 0);
}

class EditTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    std::string error;
    // Builds the font file "edit.tbf" that Make's SetFont loads, and reports the builder's error
    // if the build fails.
    ASSERT_TRUE(FontbuildFromFace(FontbuildFace{"DejaVu Sans", 12, 400, false, 1}, "edit.tbf", 1002, error)) << error;
    // The counter and the layout share group 100 so that every field Make creates is in the
    // layout's group. Tests that clear the layout partway through set both back the same way.
    TBInterfaceGroupCounter = layout.group = 100;
    TBTimer warm;  // the clock's first reading is 0, which timers take for "not started"
    warm.Elapsed(0);
    PlatformAdvanceTestClock(5);
  }
  void TearDown() override {
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // A field at (10, 10), 120 wide, 16 high (or 40 for several lines), listed, with the test font.
  TBIEditButton* Make(uint32_t id, uint32_t style = 0, const char* text = "") {
    // With no record the field takes its defaults, which AFieldWithoutARecordHasItsDefaults lists.
    auto* e = new TBIEditButton(&layout, TBITYPE_EDIT, nullptr);
    e->id = id;
    e->group = layout.group;
    e->x = e->y = 10;
    e->width = 120;
    e->height = (style & TBEDIT_MULTILINE) ? 40 : 16;
    e->buffer = screen;
    e->SetFont("edit.tbf");
    e->SetStyle(style);
    // The second argument caps the length. In SetTextTakesEscapes a cap of 7 keeps "limited" of
    // "limited text".
    e->SetText(text, 0);
    // EXPECT rather than ASSERT, because the helper must still return the field.
    EXPECT_EQ(TBAddHotspot(e), 1);
    return e;
  }
  // Gives the field the focus as keyboard navigation does.
  void Focus(uint32_t id) {
    TBSetFocusButton(id, true);
    // One frame lets the dispatcher deliver the focus change before the test goes on.
    Frame();
  }
  void Type(int32_t key, int32_t character, uint32_t modifiers = 0) {
    input.keyCode = key;
    input.character = character;
    input.modifiers = modifiers;
    Frame();
    // Only the modifiers are cleared, so a later Type without modifiers does not inherit Control
    // or Shift.
    input.modifiers = 0;
  }
  void TypeText(const std::string& s) {
    // A lowercase letter is sent with its uppercase key code and its own character, so 'h' gives
    // key 'H' with character 'h'. Every other character is both key and character.
    for (char c : s) Type(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, c);
  }
  // Cleared in TearDown, so each test starts with an empty layout.
  TBInterface layout;
};

TEST_F(EditTest, SetTextTakesEscapes) {
  TBIEditButton* e = Make(1);
  // The source holds backslash pairs. SetText turns \n into a newline and \t into a tab, drops \r,
  // and keeps the letter of an unknown escape: "a\\nb\\rc\\td\\x" becomes "a\nbc\tdx".
  e->SetText("a\\nb\\rc\\td\\x", 0);
  EXPECT_EQ(e->text, "a\nbc\tdx");
  // Text set by the program does not count as a user change.
  EXPECT_FALSE(e->GetModified());
  EXPECT_STREQ(TBGetEditText(1), "a\nbc\tdx");
  EXPECT_TRUE(TBSetEditText(1, "limited text", 7));
  EXPECT_STREQ(TBGetEditText(1), "limited");
  // An emptied field reads back through TBGetEditText as nullptr, not as "".
  EXPECT_TRUE(TBSetEditText(1, "", 0));
  EXPECT_EQ(TBGetEditText(1), nullptr);
  // An id with no field is refused, and reading it gives nullptr.
  EXPECT_FALSE(TBSetEditText(2, "x", 0));
  EXPECT_EQ(TBGetEditText(2), nullptr);
}

// A one-line field scrolled to its caret shows its text from the scroll position; a password
// field's display text is its whole text as mask characters, however far it scrolled.
TEST_F(EditTest, APasswordsDisplayTextIsMaskedWholeAtAnyScroll) {
  // The text is much wider than the 120-pixel field, so putting the caret at the end must scroll.
  const std::string text = "a rather long secret that does not fit the field";
  struct Case {
    const char* name;
    uint32_t style;
    int32_t caret;
  } cases[] = {
      {"password at the start", TBEDIT_PASSWORD, 0},
      {"password scrolled to the end", TBEDIT_PASSWORD, -1},
      {"plain text scrolled to the end", 0, -1},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    TBIEditButton* e = Make(id++, c.style, text.c_str());
    // For the end cases the first argument is the text's length and the second is -1. The field
    // scrolls scrollX so the caret shows.
    e->SetSelection(c.caret < 0 ? e->GetLength() : c.caret, c.caret);
    const size_t scrolled = static_cast<size_t>(e->scrollX);
    if (c.caret < 0) {
      // Without a positive scroll the password case could not show that masking ignores the
      // scroll.
      ASSERT_GT(scrolled, 0u) << c.name << ": the field did not scroll";
    }
    // A password shows one mask character for every character of the whole text, whatever the
    // scroll. Plain text shows its tail from scrollX.
    const std::string expected = c.style & TBEDIT_PASSWORD ? std::string(text.size(), '*') : text.substr(scrolled);
    EXPECT_EQ(e->GetDisplayText(), expected) << c.name << ", scrolled by " << scrolled;
  }
}

TEST_F(EditTest, APasswordShowsAndCopiesItsMask) {
  TBIEditButton* e = Make(1, TBEDIT_PASSWORD, "abc");
  EXPECT_EQ(e->GetDisplayText(), "***");
  // "before" stays on the clipboard if copying writes nothing, so a copy that does nothing cannot
  // pass.
  PutOnClipboard("before");
  Focus(1);
  int32_t anchor = 0, caret = 0;
  // Gaining the focus selected all three characters, as GainingTheFocusSelectsAll... shows, so the
  // copy and the cut act on the whole text.
  ASSERT_TRUE(e->GetSelection(&anchor, &caret));
  Type('C', 3, TBMOD_CONTROL);
  EXPECT_EQ(ClipboardText(), "***");
  // A cut puts the mask on the clipboard, not the secret, and still empties the field.
  Type('X', 24, TBMOD_CONTROL);
  EXPECT_EQ(ClipboardText(), "***");
  EXPECT_EQ(e->text, "");
}

TEST_F(EditTest, PasteStopsAtTheMaximumLength) {
  TBIEditButton* e = Make(1, 0, "12345678");
  // 8 characters against a limit of 10 leave room for 2.
  e->SetMaxLength(10);
  PutOnClipboard("abcde");
  Focus(1);
  Type(138, 0);  // Right: the selection collapses to the end
  // Of "abcde" only "ab" fits, and the rest of the paste is dropped rather than refusing it whole.
  // At the full length, the second paste and the typed "z" add nothing.
  Type('V', 22, TBMOD_CONTROL);
  EXPECT_EQ(e->text, "12345678ab");
  Type('V', 22, TBMOD_CONTROL);
  EXPECT_EQ(e->text, "12345678ab");
  TypeText("z");
  EXPECT_EQ(e->text, "12345678ab");
  // The first paste changed the text, so the field counts as modified even though the later
  // attempts added nothing.
  EXPECT_TRUE(e->GetModified());
}

TEST_F(EditTest, FiltersAndCaseFlags) {
  struct Case {
    uint32_t style;
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {TBEDIT_DIGITS, "a1.2b", "12"},
      {TBEDIT_NUMBER, "a1.2b", "1.2"},
      {TBEDIT_UPPER, "aB1", "AB1"},
      {TBEDIT_LOWER, "aB1", "ab1"},
      {0, "aB 1.", "aB 1."},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    TBIEditButton* e = Make(id);
    // Replaces Make's style outright, so each case has exactly one filter flag.
    e->SetStyle(c.style);
    // Make leaves the caret unset, and setting it to 0 gives the typed characters a place to go
    // without any focus.
    e->caret = 0;
    // A key code of 0 sends only the character, so these cases test the character filter alone.
    // Digits keep only 1 and 2, a number also keeps the point, and the case flags convert letters.
    for (const char* p = c.typed; *p != 0; ++p) e->HandleKeyInput(0, *p, 0);
    EXPECT_EQ(e->text, c.kept) << c.typed;
    ++id;
  }
  TBIEditButton* e = Make(id);
  e->caret = 0;
  // An Alt-modified letter and a control character (27) are both left unhandled, and neither
  // reaches the text.
  EXPECT_FALSE(e->HandleKeyInput('A', 'a', TBMOD_ALT));
  EXPECT_FALSE(e->HandleKeyInput(0, 27, 0));
  EXPECT_EQ(e->text, "");
}

TEST_F(EditTest, KeysMoveAndDeleteOnOneAndSeveralLines) {
  struct Case {
    bool multi;
    int32_t caretBefore;
    int32_t key;
    uint32_t modifiers;
    int32_t caretAfter;
    const char* text;
  };
  // "one two\nthree\nfour": line starts 0, 8, 14.
  const char* lines = "one two\\nthree\\nfour";
  const Case cases[] = {
      {false, 5, 130, 0, 0, "one two"},
      {false, 2, 131, 0, 7, "one two"},
      {false, 5, 137, TBMOD_CONTROL, 4, "one two"},  // from inside "two" to its first letter
      {false, 1, 138, TBMOD_CONTROL, 4, "one two"},
      {false, 3, 137, 0, 2, "one two"},
      {false, 3, 135, 0, 3, "onetwo"},
      {false, 3, 253, 0, 2, "on two"},
      {false, 0, 253, 0, 0, "one two"},
      {false, 7, 135, 0, 7, "one two"},
      {false, 3, 136, 0, 3, "one two"},  // up and down mean nothing on one line
      {false, 3, 133, 0, 3, "one two"},
      {true, 10, 130, 0, 8, "one two\nthree\nfour"},
      {true, 10, 130, TBMOD_CONTROL, 0, "one two\nthree\nfour"},
      {true, 9, 131, 0, 13, "one two\nthree\nfour"},
      {true, 9, 131, TBMOD_CONTROL, 18, "one two\nthree\nfour"},
      {true, 9, 136, 0, 1, "one two\nthree\nfour"},
      {true, 9, 139, 0, 15, "one two\nthree\nfour"},
      {true, 1, 133, 0, 15, "one two\nthree\nfour"},
      {true, 15, 132, 0, 1, "one two\nthree\nfour"},
      {true, 8, 253, 0, 7, "one twothree\nfour"},
  };
  uint32_t id = 1;
  for (const Case& c : cases) {
    TBIEditButton* e = Make(id++, c.multi ? static_cast<uint32_t>(TBEDIT_MULTILINE) : 0u, c.multi ? lines : "one two");
    e->height = 60;  // every line shown: a page is three lines
    // The caret is set directly and HandleKeyInput is called with character 0, so only the key's
    // movement or deletion applies.
    e->caret = c.caretBefore;
    e->HandleKeyInput(c.key, 0, c.modifiers);
    EXPECT_EQ(e->caret, c.caretAfter) << c.multi << " key " << c.key << " from " << c.caretBefore;
    EXPECT_EQ(e->text, c.text) << c.multi << " key " << c.key << " from " << c.caretBefore;
  }
}

TEST_F(EditTest, ShiftExtendsAndAPlainMoveCollapsesTheSelection) {
  TBIEditButton* e = Make(1, 0, "fishing");
  e->caret = 2;
  // -1 marks no anchor, so the first Shift move anchors at the caret, 2. Two Shift moves then give
  // anchor 2 and caret 4.
  e->anchor = -1;
  e->HandleKeyInput(138, 0, TBMOD_SHIFT);
  e->HandleKeyInput(138, 0, TBMOD_SHIFT);
  int32_t anchor = 0, caret = 0;
  EXPECT_TRUE(e->GetSelection(&anchor, &caret));
  EXPECT_EQ(anchor, 2);
  EXPECT_EQ(caret, 4);
  // The unshifted key takes the caret to the end, 7, and drops the selection rather than extending
  // it.
  e->HandleKeyInput(131, 0, 0);
  EXPECT_FALSE(e->GetSelection(nullptr, nullptr));
  EXPECT_EQ(e->caret, 7);
}

TEST_F(EditTest, AReadOnlyFieldHandlesNoKey) {
  TBIEditButton* e = Make(1, TBEDIT_READONLY, "fixed");
  Focus(1);
  TypeText("x");
  Type(253, 8);
  EXPECT_EQ(e->text, "fixed");
  // A read-only field does not take the capture, even when focused.
  EXPECT_EQ(TBEvents.captureHolder, nullptr);
  e->caret = 2;
  // Each of these keys returns false, and the caret stays at 2.
  for (int32_t key : {130, 131, 135, 137, 138, 253}) EXPECT_FALSE(e->HandleKeyInput(key, 0, 0)) << key;
  EXPECT_EQ(e->caret, 2);
}

TEST_F(EditTest, AFieldWithoutARecordHasItsDefaults) {
  TBIEditButton e(&layout, TBITYPE_EDIT, nullptr);
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.mask, '*');
  EXPECT_FALSE(e.GetSelection(nullptr, nullptr));
  // SetMaskChar returns the mask it replaces, and it ignores 0, so the mask stays '*'.
  EXPECT_EQ(e.SetMaskChar(0), '*');
  EXPECT_EQ(e.mask, '*');
  EXPECT_EQ(e.SetMaskChar('#'), '*');
  EXPECT_EQ(e.mask, '#');
  EXPECT_EQ(e.maxLength, -1);
  EXPECT_EQ(e.caret, -1);
  EXPECT_TRUE(e.flags & TBHS_ALWAYS);
  EXPECT_FALSE(e.colours[TBEDIT_BACK].set);
  TBITextBox box(&layout, TBITYPE_TEXT_BOX, nullptr);
  // A text box is an edit field whose default style is read-only and multiline.
  EXPECT_EQ(box.style, TBEDIT_READONLY | TBEDIT_MULTILINE);
}

TEST_F(EditTest, ADoubleClickSelectsTheWordUnderThePointer) {
  TBIEditButton* e = Make(1, 0, "hello big world");
  Focus(1);
  TBRect r{};
  {
    TBControlState keep(*e->font.control);
    std::string shown = e->GetDisplayText();
    e->font.control->text = shown.c_str();
    const TBRect t = e->GetTextRect();
    e->font.control->x = t.x;
    e->font.control->y = t.y;
    e->font.control->width = t.w;
    e->font.control->height = t.h;
    TBTextLayoutForget();
    ASSERT_NE(e->font.control->GetCharPosition(shown.c_str() + 7, &r, false), 0);
    TBTextLayoutForget();
  }
  // Character 7 is inside "big", which spans 6 to 9 in "hello big world". The double press selects
  // it as anchor 6 and caret 10, one past its last letter.
  PressAt(r.x + 1, r.y + 2);
  input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_DOUBLE;
  Frame();
  int32_t anchor = 0, caret = 0;
  EXPECT_TRUE(e->GetSelection(&anchor, &caret));
  EXPECT_EQ(anchor, 6);
  EXPECT_EQ(caret, 10);
  // The rest of that press changes nothing while the button stays down.
  input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_HELD;
  Frame();
  EXPECT_EQ(e->anchor, 6);
  EXPECT_EQ(e->caret, 10);
}

TEST_F(EditTest, LosingTheCaptureClearsTheCaretUnlessAsked) {
  for (uint32_t style : {0u, static_cast<uint32_t>(TBEDIT_KEEP_SELECTION)}) {
    // Each pass starts from fresh hotspot state, so the capture left by the previous style does
    // not carry over.
    TBHotspotResetForTests();
    TBIEditButton* e = Make(style == 0 ? 1 : 2, style, "walleye");
    Focus(e->id);
    EXPECT_EQ(TBEvents.captureHolder, e);
    // Losing the capture still reports a click. Without TBEDIT_KEEP_SELECTION both ends go to -1.
    // With it, the whole-text selection from the focus, 0 to 7 for the seven letters of "walleye",
    // stays.
    const uint32_t result = TBSendHotspotEvent(e->id, TBEV_LOSE);
    EXPECT_TRUE(result & TBEV_CLICKED);
    EXPECT_EQ(TBEvents.captureHolder, nullptr);
    if (style == 0) {
      EXPECT_EQ(e->anchor, -1);
      EXPECT_EQ(e->caret, -1);
    } else {
      EXPECT_EQ(e->anchor, 0);
      EXPECT_EQ(e->caret, 7);
    }
    layout.Clear();
    TBInterfaceGroupCounter = layout.group = 100;
  }
}

TEST_F(EditTest, GainingTheFocusSelectsAllAndEatsTheArrowThatBroughtIt) {
  TBIEditButton* e = Make(1, TBEDIT_MULTILINE, "line one\\nline two");
  // The gain moves the pointer 16 pixels in from the field's right edge and to its middle height:
  // x 10 + 120 - 16, y 10 + 40 / 2 = 30.
  EXPECT_EQ(e->HandleKey(TBEV_GAIN), 1);
  ASSERT_FALSE(mouse.moves.empty());
  EXPECT_EQ(mouse.moves.back(), std::make_pair(10 + 120 - 16, 10 + 20));
  // The capture and the selection are reset so that the dispatcher's gain path below starts from
  // the same state as a field never focused.
  TBEvents.captureHolder = nullptr;
  e->caret = e->anchor = -1;
  // The key that brought the focus is zeroed by the gain, so it does not also move the caret
  // inside the field.
  TBEvents.current.keyCode = 139;
  TBSendHotspotEvent(1, TBEV_GAIN);
  EXPECT_EQ(TBEvents.current.keyCode, 0);
  EXPECT_EQ(e->anchor, 0);
  EXPECT_EQ(e->caret, e->GetLength());
  EXPECT_EQ(TBEvents.captureHolder, e);
}

// Return in a field that holds the capture is the field's: the field reports its click and keeps
// the capture, and the group's default button is neither chosen nor clicked, whichever widget type
// the field has (the game's fields have types of their own).
TEST_F(EditTest, ReturnInAFieldIsTheFieldsAndPressesNoDefaultButton) {
  // Static so that the click hook, a lambda that captures nothing, can reach it.
  static std::vector<int32_t> fieldClicks;
  // Once as TBITYPE_EDIT and once with another type number, since the field's behaviour must not
  // depend on the type.
  for (const uint32_t type : {uint32_t{TBITYPE_EDIT}, uint32_t{68}}) {
    SCOPED_TRACE(type);
    TBHotspotResetForTests();
    fieldClicks.clear();
    TBIEditButton* e = Make(1, 0, "");
    e->type = type;
    e->clickHook = [](uint32_t, uint32_t result) {
      fieldClicks.push_back(TBEvents.current.keyCode);
      return result;
    };
    // A focusable default button of the same group that counts its clicks. It is the one that
    // Return must leave alone.
    ProbeHotspot ok(200, 100, 60, 20, 2, layout.group, TBHS_FOCUSABLE | TBHS_DEFAULT);
    ASSERT_EQ(TBAddHotspot(&ok), 1);
    Focus(1);
    TypeText("hi");
    ASSERT_EQ(TBEvents.captureHolder, e);
    fieldClicks.clear();  // the focus's gain reports a click too
    Type(252, 13);
    EXPECT_EQ(fieldClicks, std::vector<int32_t>{252}) << "the field reports its click on Return";
    EXPECT_EQ(ok.clicks, 0) << "the default button stays unpressed";
    EXPECT_EQ(TBEvents.captureHolder, e) << "the field keeps the capture";
    EXPECT_EQ(std::string(e->GetText()), "hi");
    // The probe lives on the stack, so it is taken out of the hotspot list before the loop's scope
    // ends it.
    TBRemoveHotspots(2, 0);
    layout.Clear();
    TBInterfaceGroupCounter = layout.group = 100;
  }
}

// HandleKey(1) returns -1 when the field keeps the key and 0 when it leaves the key to navigation.
TEST_F(EditTest, FocusKeysAnswerForTheCaretsLine) {
  TBIEditButton* e = Make(1, TBEDIT_MULTILINE, "a\\nb\\nc");
  e->height = 60;
  TBEvents.captureHolder = e;
  struct Case {
    int32_t caret;
    int32_t key;
    int32_t answer;
  };
  // In "a\nb\nc", lines start at 0, 2 and 4. 136 on the first line and 139 on the last return 0,
  // while the same keys from the middle line return -1. 137 at the end and 138 at the start return
  // -1. 250 and a letter return 0.
  for (const Case& c : {Case{0, 136, 0}, Case{2, 136, -1}, Case{4, 139, 0}, Case{2, 139, -1}, Case{4, 137, -1},
                        Case{0, 138, -1}, Case{2, 250, 0}, Case{2, 'A', 0}}) {
    e->caret = c.caret;
    TBEvents.current.keyCode = c.key;
    EXPECT_EQ(e->HandleKey(1), c.answer) << c.caret << " " << c.key;
  }
  // While another hotspot holds the capture, the field leaves even a key it would otherwise keep.
  TBHotspot other(0, 0, 5, 5, 9);
  TBEvents.captureHolder = &other;
  TBEvents.current.keyCode = 137;
  EXPECT_EQ(e->HandleKey(1), 0);
  TBEvents.captureHolder = nullptr;
}

TEST_F(EditTest, AMouseSelectionBelowTheFieldScrollsAtAPaceSetByTheDistance) {
  std::string many;
  // Thirty escaped newlines, which SetText turns into thirty lines.
  for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + "\\n";
  TBIEditButton* e = Make(1, TBEDIT_MULTILINE, many.c_str());
  // The page is the field's 40-pixel height divided by one line's height, at least 1. The scroll
  // range is the lines left past one page.
  EXPECT_EQ(e->GetPageSize(), 40 / std::max(e->font.control->GetTextHeight(" ", -1), 1));
  EXPECT_EQ(e->GetScrollRange(), e->LineCount() - e->GetPageSize());
  // A press inside the field takes the capture before any drag begins.
  PressAt(20, 15);
  Frame();
  EXPECT_EQ(TBEvents.captureHolder, e);
  const TBRect r = e->GetTextRect();
  input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_HELD;
  PointAt(30, 15, screen);
  Frame();  // the selection begins inside
  ASSERT_TRUE(e->mouseSelecting);
  PointAt(20, r.y + r.h + 16, screen);
  Frame();
  EXPECT_EQ(e->firstLine, 0);
  // 165 ms is short of the 166 ms a line takes at 16 pixels below, so nothing scrolls. The next
  // millisecond completes a line.
  PlatformAdvanceTestClock(165);
  Frame();
  EXPECT_EQ(e->firstLine, 0);
  PlatformAdvanceTestClock(1);
  Frame();
  EXPECT_EQ(e->firstLine, 1);  // 1000 / (16 / 8 + 4) = 166 ms a line
  PointAt(20, r.y + r.h + 100, screen);
  // At 100 pixels below, a line takes 62 ms, so 124 ms scrolls two lines more: 1 + 2 = 3.
  PlatformAdvanceTestClock(124);
  Frame();
  EXPECT_EQ(e->firstLine, 3);  // 1000 / (100 / 8 + 4) = 62 ms a line
  // Releasing the button ends the mouse selection.
  input.buttons[0] = 0;
  Frame();
  EXPECT_FALSE(e->mouseSelecting);
}

TEST_F(EditTest, TheStyleReachesTheTextControlAsItsFlags) {
  TBIEditButton* e = Make(1);
  struct Case {
    uint32_t style;
    uint32_t flags;
  };
  const Case cases[] = {
      {0, TBWIDGET_LEFT | TBTEXT_OVERHANG | TBTEXT_BREAK_WORDS},
      {TBEDIT_RIGHT, TBTEXT_RIGHT | TBTEXT_OVERHANG | TBTEXT_BREAK_WORDS},
      {TBEDIT_CENTRE, TBTEXT_CENTER | TBTEXT_OVERHANG | TBTEXT_BREAK_WORDS},
      {TBEDIT_MULTILINE | TBEDIT_NO_OVERHANG | TBEDIT_NO_WORD_BREAK, TBWIDGET_LEFT | TBTEXT_MULTILINE},
      {TBEDIT_CENTRE_BLOCK | TBEDIT_VCENTRE | TBEDIT_NO_OVERHANG | TBEDIT_NO_WORD_BREAK,
       TBWIDGET_LEFT | TBTEXT_CENTER_BLOCK | TBTEXT_VCENTER},
  };
  for (const Case& c : cases) {
    // Zeroed each time, so the check after ModifyStyle can see that it asked for a redraw.
    e->redraw = 0;
    e->SetStyle(c.style);
    EXPECT_EQ(e->font.control->flags, c.flags) << c.style;
  }
  // ModifyStyle(flag, 1) sets the flag and returns the style as it was before. (flag, -1) clears
  // it and likewise returns the old style, which still had TBEDIT_RIGHT.
  EXPECT_EQ(e->ModifyStyle(TBEDIT_RIGHT, 1), cases[4].style);
  EXPECT_EQ(e->redraw, 1u);
  EXPECT_EQ(e->ModifyStyle(TBEDIT_RIGHT, -1) & TBEDIT_RIGHT, TBEDIT_RIGHT);
  EXPECT_FALSE(e->style & TBEDIT_RIGHT);
  // A font file that was not built leaves the field with no text control.
  e->SetFont("edit.png");
  EXPECT_EQ(e->font.control, nullptr);
}

TEST_F(EditTest, CopySettingsTakesTheOtherFieldsLooksAndText) {
  TBIEditButton* from = Make(1, TBEDIT_PASSWORD, "hidden");
  from->x = 40;
  from->SetMargins(1, 2, 3, 4);
  from->SetMaskChar('%');
  from->SetMaxLength(9);
  from->colours[TBEDIT_MARK] = TBIColour{1, 1, 2, 3, 4};
  from->SetSelection(1, 3);
  TBIEditButton* to = Make(2);
  // An id with no field is refused.
  EXPECT_FALSE(to->CopySettings(77));
  ASSERT_TRUE(to->CopySettings(1));
  // Everything is taken from field 1 except its id: position, text, style, mask, limit, margins,
  // colours and selection.
  EXPECT_EQ(to->id, 2u);
  EXPECT_EQ(to->x, 40);
  EXPECT_EQ(to->text, "hidden");
  EXPECT_EQ(to->style, TBEDIT_PASSWORD);
  EXPECT_EQ(to->mask, '%');
  EXPECT_EQ(to->maxLength, 9);
  EXPECT_EQ(to->margins[3], 4);
  EXPECT_EQ(to->colours[TBEDIT_MARK].b, 3);
  EXPECT_EQ(to->anchor, 1);
  EXPECT_EQ(to->caret, 3);
}

TEST_F(EditTest, TheRecordRoundTrips) {
  TBIEditButton* e = Make(3, TBEDIT_MULTILINE | TBEDIT_PASSWORD, "secret\\nwords");
  // Any value will do here; the check is only that the word survives the round trip.
  e->word = 0xC0FFEE;
  e->SetMargins(2, -3, 4, 5);
  e->SetMaskChar('#');
  e->SetMaxLength(40);
  e->colours[TBEDIT_BACK] = TBIColour{1, 10, 20, 30, 40};
  // A colour at index 5 as well as TBEDIT_BACK. The loop below compares all six colour slots byte
  // for byte.
  e->colours[5] = TBIColour{1, 5, 6, 7, 8};
  TBFile out;
  ASSERT_TRUE(out.Open("edit.rec", "wb"));
  ASSERT_TRUE(e->Save(&out));
  ASSERT_EQ(out.Close(), 0);
  TBFile in;
  ASSERT_TRUE(in.Open("edit.rec", "rb"));
  // Building from an open file reads the record.
  TBIEditButton copy(&layout, TBITYPE_EDIT, &in);
  // No bytes left and no end flag, so the record was read to its exact length and no further.
  EXPECT_EQ(TBBytesLeft(in), 0u);
  EXPECT_FALSE(in.flags & TBFILE_END);
  EXPECT_EQ(copy.id, 3u);
  EXPECT_EQ(copy.word, 0xC0FFEEu);
  EXPECT_EQ(copy.style, TBEDIT_MULTILINE | TBEDIT_PASSWORD);
  EXPECT_EQ(copy.maxLength, 40);
  int32_t l = 0, r = 0, t = 0, b = 0;
  copy.GetMargins(&l, &r, &t, &b);
  EXPECT_EQ(std::vector<int32_t>({l, r, t, b}), std::vector<int32_t>({2, -3, 4, 5}));
  EXPECT_EQ(copy.mask, '#');
  EXPECT_EQ(copy.text, "secret\nwords");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&copy.colours[i], &e->colours[i], sizeof(TBIColour)), 0) << i;
  EXPECT_STREQ(copy.font.name, "edit.tbf");
  ASSERT_NE(copy.font.control, nullptr);
  EXPECT_EQ(copy.font.flags, TBWidgetFont::OWNED | TBWidgetFont::HOLDS_FONT);
}

TEST_F(EditTest, ATextLengthThatDoesNotFitRefusesTheRecord) {
  TBIEditButton* e = Make(3, 0, "ok");
  TBFile out;
  ASSERT_TRUE(out.Open("edit.rec", "wb"));
  ASSERT_TRUE(e->Save(&out));
  ASSERT_EQ(out.Close(), 0);
  TBFile in;
  ASSERT_TRUE(in.Open("edit.rec", "rb"));
  std::vector<uint8_t> bytes(TBBytesLeft(in));
  in.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // The offset of the text's 4-byte length. The next check, that it holds 2 for "ok", confirms the
  // offset before the bytes are changed.
  const size_t lengthAt = TBIBUTTON_RECORD_BYTES + 16 + 8 + 1 + 30;
  ASSERT_EQ(bytes[lengthAt], 2);
  // Each length is written low byte first: all ones, the largest positive value, and 12, which is
  // more than the bytes that follow.
  for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 12u}) {
    std::vector<uint8_t> bad = bytes;
    for (int i = 0; i < 4; ++i) bad[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    TBFile record;
    ASSERT_TRUE(record.OpenMemory(bad.data(), static_cast<uint32_t>(bad.size()), "rb"));
    TBIEditButton refused(&layout, TBITYPE_EDIT, &record);
    // A refused record sets the end flag and leaves the text empty.
    EXPECT_TRUE(record.flags & TBFILE_END) << length;
    EXPECT_EQ(refused.text, "") << length;
    // Refused at the length: nothing of the text was allocated or read.
    EXPECT_EQ(record.Tell(), static_cast<int32_t>(lengthAt + 4)) << length;
  }
}

// A text box with no background colour and no picture over a dialog's panel, as the joining
// lobby shows the host's choices: each new text, and the same text drawn again, leaves nothing of
// what was drawn before ("Easy" over "Medium", a text drawn over itself turning bold), so the box
// reads as the box holding the last text drawn once into a cleared buffer. A field with a
// background colour paints that colour alone.
TEST_F(EditTest, ATextBoxWithoutABackgroundShowsOnlyItsLastText) {
  struct Case {
    const char* what;
    bool background;
    std::vector<const char*> texts;  // set and drawn one after the other
  };
  const Case cases[] = {
      {"a shorter text over a longer one", false, {"Medium", "Easy"}},
      {"three changes", false, {"Summer", "Spring", "Fall", "Winter"}},
      {"the same text drawn again", false, {"Hard", "Hard", "Hard", "Hard"}},
      {"emptied", false, {"Walleye", ""}},
      {"a field with a background colour", true, {"Medium", "Easy"}},
  };
  uint32_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen->Clear(0);
    // A panel over the whole 200 by 100 area, behind the box.
    auto* panel = new PanelHotspot(0, 0, 200, 100, id, layout.group, 0);
    panel->buffer = screen;
    panel->redraw = 1;
    ASSERT_EQ(TBAddHotspot(panel), 1);
    auto* box = new TBITextBox(&layout, TBITYPE_TEXT_BOX, nullptr);
    box->id = id + 1;
    box->group = layout.group;
    box->x = box->y = 10;
    box->width = 120;
    box->height = 16;
    box->buffer = screen;
    box->SetFont("edit.tbf");
    // White ink, so the text differs from the cleared buffer.
    box->colours[TBEDIT_INK] = TBIColour{1, 255, 255, 255, 255};
    if (c.background) box->colours[TBEDIT_BACK] = TBIColour{1, 90, 20, 20, 255};
    ASSERT_EQ(TBAddHotspot(box), 1);
    // Each text is set and drawn in turn over whatever the last draw left.
    for (const char* text : c.texts) {
      box->SetText(text, 0);
      box->redraw = 1;
      TBDrawHotspots(0, 0);
    }
    const std::vector<uint32_t> shown = SnapPixels(*screen);

    // The reference: a cleared screen with the panel and the box each drawn once.
    screen->Clear(0);
    panel->redraw = 1;
    box->redraw = 1;
    TBDrawHotspots(0, 0);
    EXPECT_EQ(CountDifferingPixels(shown, SnapPixels(*screen)), 0) << "expected no pixel left of the texts before";
    // The background colour covers the panel in the box; without one the panel shows there.
    const uint32_t corner = SnapPixels(*screen)[static_cast<size_t>(11 * screen->image.width + 11)];
    const uint32_t panelPixel = SnapPixels(*screen)[0];
    EXPECT_EQ(corner == panelPixel, !c.background);
    // The box goes before the panel, and each removed hotspot is deleted.
    for (uint32_t gone : {id + 1, id}) delete TBRemoveHotspots(gone, 0);
    id += 2;
  }
}

}  // namespace
