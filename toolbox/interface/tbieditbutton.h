// TBIEditButton: the text-entry widget (layout type 11), one line or several, with a caret, a
// selection, clipboard copy, cut and paste ("TEXT"), a length limit, character filters, a
// password mask and a buddy scroll bar. TBITextBox (type 13) is the same widget for text the
// player reads; made without a record it is read-only and multi-line. Both draw through a text
// control chosen by the font file's extension (".tbf" a font, ".tbb" a bitmap strip).
//
// Record, after the button record: u32 version (1000), u32 word (the application's own value,
// kept and saved), u32 style, u32 maximum length (-1: none), 4 x i16 margins (left, right, top,
// bottom), u8 mask character, 6 colour entries of 5 bytes (in use, red, green, blue, alpha), u32
// text length, the text and a zero byte, the font file's name (zero-terminated). A text length
// that does not fit the record refuses it.
//
// Colour entries: 0 the text; 1 when in use fills the background (else the button's image is
// drawn); 2 the caret; 3 the selection's background; 4 the selected text; 5 is kept with the
// record and not drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/widgettext.h"

// Edit styles.
enum : uint32_t {
  TBEDIT_READONLY = 0x2,
  TBEDIT_MULTILINE = 0x4,
  TBEDIT_RIGHT = 0x8,
  TBEDIT_CENTRE = 0x10,
  TBEDIT_CLICK_ON_KEY = 0x20,     // every key the field takes reports a click
  TBEDIT_NO_OVERHANG = 0x40,
  TBEDIT_NO_WORD_BREAK = 0x80,
  TBEDIT_VCENTRE = 0x100,
  TBEDIT_CENTRE_BLOCK = 0x200,
  TBEDIT_SCROLL_CHARS = 0x400,    // a one-line field the bar scrolls character by character
  TBEDIT_UPPER = 0x800,
  TBEDIT_LOWER = 0x1000,
  TBEDIT_DIGITS = 0x2000,
  TBEDIT_PASSWORD = 0x4000,
  TBEDIT_ENTER_NEWLINE = 0x8000,
  TBEDIT_KEEP_SELECTION = 0x20000,  // losing the capture keeps the caret and the selection
  TBEDIT_NUMBER = 0x40000,         // digits and "."
};

// Colour entries.
enum : int32_t { TBEDIT_INK = 0, TBEDIT_BACK = 1, TBEDIT_CARET = 2, TBEDIT_MARK = 3, TBEDIT_MARK_INK = 4 };

constexpr uint32_t TBEDIT_RECORD_VERSION = 1000;
// The caret's blink period (ms).
constexpr uint32_t TBEDIT_BLINK_MS = 500;

class TBIEditButton : public TBIButton, public TBIWidgetBuddy {
 public:
  TBIEditButton(TBInterface* owner, uint32_t type, TBFile* file);
  ~TBIEditButton() override;

  void Draw() override;
  uint32_t HandleEvent(uint32_t event) override;
  int32_t HandleKey(int32_t flags) override;
  int32_t Slot9() override { return 0; }
  bool Save(TBFile* file) override;

  // Takes the text with its escapes (\n line feed, \t tab, \r dropped, \x x), sized for `size`
  // characters (0: its own length); the scroll positions return to 0 and the caret stays,
  // cut to the new length.
  void SetText(const char* text, int32_t size);
  const char* GetText() const { return text.c_str(); }
  int32_t GetLength() const { return static_cast<int32_t>(text.size()); }
  // What is shown from the horizontal scroll position; a password's whole text as mask
  // characters, whatever the scroll position.
  std::string GetDisplayText() const;
  // end < 0: the text's end. Scrolls the caret into view.
  void SetSelection(int32_t start, int32_t end);
  // Anchor and caret through the pointers (null ones skipped); true when a selection exists.
  bool GetSelection(int32_t* anchorOut, int32_t* caretOut) const;
  // Deletes the selection and inserts the text within the maximum length; the number inserted.
  int32_t ReplaceSelection(const char* insert);
  // Becomes a copy of the edit field with the id; false when there is none.
  bool CopySettings(uint32_t id);
  uint32_t SetStyle(uint32_t style);
  uint32_t GetStyle() const { return style; }
  uint32_t ModifyStyle(uint32_t bits, int32_t mode);
  void SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const;
  // ".tbf" or ".tbb"; another name leaves the field without a control.
  void SetFont(const char* fileName);
  TBRect GetTextRect() const;
  // 0 or the current mask changes nothing; the old mask.
  char SetMaskChar(char mask);
  bool SetModified(bool modified);
  bool GetModified() const { return modified; }
  int32_t SetMaxLength(int32_t length);
  // One step of the key handling (key code, character, modifiers); true when the field took it.
  bool HandleKeyInput(int32_t key, int32_t character, uint32_t modifiers);

  // The buddy: the first shown line, lines - shown lines, the shown lines.
  void SetScrollValue(float value) override;
  float GetScrollValue() override { return static_cast<float>(firstLine); }
  int32_t GetScrollRange() override;
  int32_t GetPageSize() override { return ShownLines(); }
  // Narrows the field by -dx, -dy for the bar (widens it back for positive values).
  void ResizeForBar(int32_t dx, int32_t dy) override;

  // Lines of the laid-out text and the line of a character.
  int32_t LineCount();
  int32_t LineOf(int32_t index);
  int32_t ShownLines();

  std::string text;
  uint32_t style = 0;
  int32_t scrollX = 0;
  int32_t firstLine = 0;
  int32_t anchor = -1;
  int32_t caret = -1;
  int32_t maxLength = -1;
  char mask = '*';
  bool modified = false;
  int16_t margins[4] = {0, 0, 0, 0};
  TBIColour colours[6];
  int32_t rememberedLine = -1;
  int32_t rememberedX = -1;
  TBWidgetFont font;
  uint32_t word = 0;
  bool mouseSelecting = false;
  bool blinkOn = false;
  bool wordPress = false;  // the rest of a word-selecting press is ignored
  // Without a background colour, what lies under the field is painted again before its text;
  // false where the field's owner paints under it (a draw hook that draws first).
  bool paintsUnder = true;

 protected:
  // What lies under the text: the background colour when in use; else the button's own frame
  // image over what lies under the field, painted again so that the last text goes.
  virtual void DrawBackground(const TBRect& box);
  // The background colour when in use, else the button's own frame image.
  void FillBackground(const TBRect& box);

 private:
  // The characters drawn from the horizontal scroll position on (masked for a password).
  std::string ScrolledText() const;
  // The control laid out on the scrolled text in the text rectangle; null without a control.
  TBTextControl* Prepare(std::string& display, bool wholeText);
  // Line starts of the whole text, laid out in the text rectangle's width.
  std::vector<int32_t> LineStarts();
  int32_t LineHeight();
  int32_t CharAt(int32_t px, int32_t py);
  // Where a character of the text stands (relative to the text rectangle's corner, whole text).
  TBRect CharBox(int32_t index);
  int32_t IndexInLine(int32_t line, int32_t px);
  void ScrollCaretIntoView();
  void AutoScroll(int32_t px, int32_t py);
  void SelectWordAt(int32_t index);
  void CopyToClipboard();
  void Paste();
  void DeleteSelection();
  bool Writable() const { return !(style & TBEDIT_READONLY); }
};

class TBITextBox : public TBIEditButton {
 public:
  // Without a record: read-only and multi-line, no background colour.
  TBITextBox(TBInterface* owner, uint32_t type, TBFile* file);
};

// The edit field with the id, or null.
TBIEditButton* TBFindEditButton(uint32_t id);
