// The layout builder: ".tbi" interface layouts from a small text description. Each widget's
// record is packed from its numbers and texts, built by the layout's own widget factory and the
// whole layout written by the layout's Save, so the file is what the game itself would save. A
// caller with widget types of its own (the game's layouts, tools/gamedata) gives the builder their
// record fields and the layout object to build into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBInterface;

// Record fields that are not numbers of 1, 2 or 4 bytes (negative: signed).
enum : int {
  LAYOUTBUILD_TEXT = 0x100,     // a quoted text: u32 length, its bytes, a zero byte
  LAYOUTBUILD_NAME = 0x101,     // a quoted text: its bytes, a zero byte
  LAYOUTBUILD_COLUMNS = 0x102,  // a count n (i16), then n widths and n flags (u32) in turn
};

// One field of a widget's record.
struct LayoutbuildField {
  int kind = 4;               // bytes 1, 2 or 4 (negative: signed), or one of the kinds above
  const char* name = nullptr;  // its name in the named form; null: it continues the named field
                               // before it (a list "a,b,c" fills that field and those after it);
                               // "": it always takes its fallback there
  int64_t fallback = 0;       // its value where the named form leaves it out
  std::string text;           // a text's value there
};

// A widget type of the caller's, with the fields of its record in order.
struct LayoutbuildType {
  uint32_t type = 0;
  std::vector<LayoutbuildField> fields;
};
using LayoutbuildTypes = std::vector<LayoutbuildType>;

struct LayoutbuildWidget {
  uint32_t type = 0;
  std::vector<int64_t> fields;     // the record's numbers in order (a column table's count first)
  std::vector<std::string> texts;  // its texts in order
  int line = 0;                    // in the description, for messages
};

struct LayoutbuildLayout {
  std::string bitmaps;               // the bitmap set's name; empty for none
  int32_t sounds[4] = {0, 0, 0, 0};  // default sounds of states 0 to 3
  std::vector<LayoutbuildWidget> widgets;
};

// The record fields of a widget type, in order: the caller's types first, then the Toolbox's.
// Empty for a type neither knows.
std::vector<LayoutbuildField> LayoutbuildRecordFields(uint32_t type, const LayoutbuildTypes& further = {});
// Sets the fallback (a number, or a text for a text field) of the field with the name; false when
// no field has it. For callers that build their types on the Toolbox's records.
bool LayoutbuildSetFallback(std::vector<LayoutbuildField>& fields, const char* name, int64_t value);
bool LayoutbuildSetFallback(std::vector<LayoutbuildField>& fields, const char* name, const std::string& text);
// The field's index, -1 when no field has the name.
int LayoutbuildFieldIndex(const std::vector<LayoutbuildField>& fields, const char* name);

// One word of a description's line; a quoted text (or the value of NAME="...") is one word.
struct LayoutbuildWord {
  std::string text;
  bool quoted = false;
};
// The words of a line without its comment ('#' outside a text); false, with the reason, for a text
// without its closing quote. For callers that add statements of their own.
bool LayoutbuildSplitLine(const std::string& line, std::vector<LayoutbuildWord>& words, std::string& why);
// A decimal or 0x hexadecimal number, with an optional '-'.
bool LayoutbuildNumber(const std::string& word, int64_t& value);

// The description, one statement a line ('#' starts a comment):
//   bitmaps NAME
//   sounds S0 S1 S2 S3
//   widget TYPE ID FLAGS CURSOR X Y WIDTH HEIGHT ORDER TAG IMAGEX IMAGEY END S0 S1 S2 S3 [fields of the type]
//   widget TYPE NAME=VALUE ...
// Numbers are decimal or 0x hexadecimal; texts are quoted ("a \"b\"\n": \" \\ \n \t escapes).
//
// The first widget form gives every field of the record in order. Type 0 is the plain button, type
// 12 the push button (then VERSION STYLE), type 10 the scroll bar (then VERSION FLAGS BUDDY REPEAT
// STEP and the tags of the decrease arrow, increase arrow, thumb and track), types 11 and 13 the
// edit field and text box (then VERSION WORD STYLE MAXLENGTH, four margins, MASK, 30 colour bytes,
// "TEXT" "FONT"), type 8 the list box (then VERSION STYLE ROWHEIGHT ORDER COUNT and COUNT pairs
// WIDTH FLAGS), type 9 the string list (the list box's fields, then VERSION FONTFLAGS, 50 colour
// bytes, CONTROLFLAGS "FONT").
//
// The second form names the fields it sets, in any order; every other field takes the fallback
// of its type, which for the Toolbox's types is what the widget has when made without a record:
//   widget 12 id=4 x=10 y=20 width=60 height=20 style=0x49
//   widget 11 id=5 x=10 y=50 width=120 height=16 margins=2,2,1,1 ink=1,0,0,0,255 text="Bass" font="Arial.tbf"
// A list of numbers fills the named field and the unnamed ones after it. Names of every record:
// id flags cursor x y width height nav tag imagex imagey end sounds (four); push buttons: style;
// scroll bars: barflags buddy repeat step parts (four tags); edit fields and text boxes: word
// style maxlength margins (four) mask ink back caret mark markink spare (five bytes each: in use,
// red, green, blue, alpha) text font; list boxes: style rowheight sort columns (a count, then
// width and flags in turn); string lists: those of list boxes, then fontflags normal normalback
// selected selectedback hot hotback selectedhot selectedhotback pressed pressedback (colours)
// controlflags font. Record versions take their own values.
//
// False, with the line's number, on an unknown statement, type or field name, a wrong count of
// numbers and texts or a value out of its range.
bool LayoutbuildParse(const std::string& text, LayoutbuildLayout& layout, std::string& error,
                      const LayoutbuildTypes& further = {});

// Builds the widgets through a plain TBInterface and saves the layout. False, with a reason, for
// ids 0, 16 and 32 (focus reads 16 and 32 as the default and cancel buttons), an id used twice,
// no widgets or a file that cannot be written.
bool LayoutbuildWrite(const LayoutbuildLayout& layout, const std::string& fileName, std::string& error);
// The same through the caller's layout: `into` must be empty; its factory (CreateButton) makes
// every widget from its record and its Save writes the file. It is cleared again afterwards.
bool LayoutbuildWrite(const LayoutbuildLayout& layout, TBInterface& into, const std::string& fileName,
                      std::string& error, const LayoutbuildTypes& further = {});
