// The layout builder: ".tbi" interface layouts from a small text description. Each widget's
// record is packed from its numbers, built by the Toolbox's widget factory and the whole layout
// written by TBInterface::Save, so the file is what the game itself would save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Record fields that are not numbers of 1, 2 or 4 bytes (negative: signed).
enum : int {
  LAYOUTBUILD_TEXT = 0x100,     // a quoted text: u32 length, its bytes, a zero byte
  LAYOUTBUILD_NAME = 0x101,     // a quoted text: its bytes, a zero byte
  LAYOUTBUILD_COLUMNS = 0x102,  // a count n (i16), then n widths and n flags (u32) in turn
};

struct LayoutbuildWidget {
  uint32_t type = 0;
  std::vector<int64_t> fields;     // the record's numbers in order (a column table's count first)
  std::vector<std::string> texts;  // its texts in order
  int line = 0;                 // in the description, for messages
};

struct LayoutbuildLayout {
  std::string bitmaps;                 // the bitmap set's name; empty for none
  int32_t sounds[4] = {0, 0, 0, 0};    // default sounds of states 0 to 3
  std::vector<LayoutbuildWidget> widgets;
};

// The record fields of a widget type, in order: bytes 1, 2 or 4, negative when signed, or one
// of the LAYOUTBUILD_ kinds. Empty for a type the builder does not know.
std::vector<int> LayoutbuildRecordFields(uint32_t type);

// The description, one statement a line ('#' starts a comment):
//   bitmaps NAME
//   sounds S0 S1 S2 S3
//   widget TYPE ID FLAGS CURSOR X Y WIDTH HEIGHT ORDER TAG IMAGEX IMAGEY END S0 S1 S2 S3 [fields of the type]
// Numbers are decimal or 0x hexadecimal; texts are quoted ("a \"b\"\n": \" \\ \n \t escapes).
// Type 0 is the plain button, type 12 the push button (then VERSION STYLE), type 10 the scroll bar
// (then VERSION FLAGS BUDDY REPEAT STEP and the tags of the decrease arrow, increase arrow, thumb
// and track), types 11 and 13 the edit field and text box (then VERSION WORD STYLE MAXLENGTH,
// four margins, MASK, 30 colour bytes, "TEXT" "FONT"), type 8 the list box (then VERSION STYLE
// ROWHEIGHT ORDER COUNT and COUNT pairs WIDTH FLAGS), type 9 the string list (the list box's
// fields, then VERSION FONTFLAGS, 50 colour bytes, CONTROLFLAGS "FONT"). False, with the line's
// number, on an unknown statement or type, a wrong count of numbers and texts or a value out of
// its range.
bool LayoutbuildParse(const std::string& text, LayoutbuildLayout& layout, std::string& error);

// Builds the widgets and saves the layout. False, with a reason, for ids 0, 16 and 32 (focus
// reads 16 and 32 as the default and cancel buttons), an id used twice, no widgets or a file that
// cannot be written.
bool LayoutbuildWrite(const LayoutbuildLayout& layout, const std::string& fileName, std::string& error);
