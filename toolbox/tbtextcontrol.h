// Text controls: a text placed in a rectangle, broken into lines that fit, aligned and drawn. The
// measuring and drawing of character runs are virtual, so one layout serves text drawn with a
// TBFont (TBFontTextControl), with a bitmap table holding a picture per character code
// (TBBitmapTextControl) and, in the base, with one unit per character.
//
// The layout writes one global line table that every control shares, and keeps the last control
// laid out as a one-entry cache: read the table right after laying out. Game thread only.
#pragma once

#include <cstdint>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbrect2d.h"

class TBFont;
class TBBitmapTable;

// Control flags.
enum : uint32_t {
  TBTEXT_MULTILINE = 0x01,     // without it the layout stops at the first line break
  TBTEXT_CENTER_BLOCK = 0x02,  // centre the block horizontally, lines left-aligned in it
  TBTEXT_VCENTER = 0x04,       // centre the block vertically
  TBTEXT_RIGHT = 0x10,         // right-align the block and each line
  TBTEXT_CENTER = 0x20,        // centre the block and each line
  TBTEXT_PREFIX = 0x40,        // '&' underlines the next character; "&&" is one '&'
  TBTEXT_OVERHANG = 0x80,      // a line may reach one line height below the rectangle
  TBTEXT_BREAK_WORDS = 0x100,  // a word that does not fit is split between characters
};

// Lines a layout records at most, and the size of the line table (the lines, the start of what
// did not fit, a null).
constexpr int32_t TBTEXT_MAX_LINES = 500;
constexpr int32_t TBTEXT_LINE_TABLE = 502;

class TBTextControl : public TBRect2D<int32_t> {
 public:
  TBTextControl(const char* text, uint32_t flags);
  virtual ~TBTextControl() = default;

  // The run of characters above 32 from `text` up to a backslash or a character of 32 or below;
  // its length, with its width (tight) and height through the pointers when given.
  virtual int32_t MeasureWord(const char* text, int32_t* width, int32_t* height, bool tight);
  // Width of the first n characters (n < 0: up to the NUL); here one unit per character. The
  // layout measures a line word by word: a text cut just after a separator must measure as its
  // first part (not tight) plus the rest.
  virtual int32_t GetTextWidth(const char* text, int32_t n, bool tight);
  // Height of the first n characters; here 1 for any text.
  virtual int32_t GetTextHeight(const char* text, int32_t n);
  // Lays out (using the cache) and draws every line.
  virtual void Draw();
  // Draws n characters (n < 0: up to the NUL) with the pen at (x, y); nothing here.
  virtual void DrawText(const char* text, int32_t x, int32_t y, int32_t n);

  // Lays out the whole text without a height limit; its line count, width and height.
  int32_t Measure(int32_t* width, int32_t* height);
  // Where character p stands: 0 when p is outside the text or nothing lays out, 2 when it moved to
  // the next line, else 1. rect gets the character's box.
  int32_t GetCharPosition(const char* p, TBRect* rect, bool wrap);
  // The character at a point (the line's start left of it, the end of the text past it).
  const char* GetCharAtPoint(int32_t x, int32_t y);
  int32_t CharWidth(char c);
  int32_t CharHeight(char c);

  const char* text;  // not owned; null: no text
  uint32_t flags;
  uint32_t skipLines = 0;  // the layout starts after this many lines
};

class TBFontTextControl : public TBTextControl {
 public:
  TBFontTextControl(const char* text, uint32_t flags, TBFont* font = nullptr);
  int32_t GetTextWidth(const char* text, int32_t n, bool tight) override;
  int32_t GetTextHeight(const char* text, int32_t n) override;
  void DrawText(const char* text, int32_t x, int32_t y, int32_t n) override;
  // The control's font, or the current buffer's.
  TBFont* Font() const;

  TBFont* font;  // null: the current buffer's font
};

class TBBitmapTextControl : public TBTextControl {
 public:
  TBBitmapTextControl(const char* text, uint32_t flags, TBBitmapTable* table = nullptr);
  int32_t GetTextWidth(const char* text, int32_t n, bool tight) override;
  int32_t GetTextHeight(const char* text, int32_t n) override;
  void DrawText(const char* text, int32_t x, int32_t y, int32_t n) override;

  TBBitmapTable* table;  // frame n is the picture of character code n
};

// The result of a layout: the widest line, the block's height and the lines laid out.
struct TBTextLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t lines = 0;

  TBTextLayout() = default;
  TBTextLayout(TBTextControl* control, bool force);
  // Lays out the control into the line table (or takes the cached result when the same control
  // is laid out again unchanged); false for a null control or text.
  bool Layout(TBTextControl* control, bool force);
};

// The line table of the last layout: the starts of its lines, then the start of the text that did
// not fit (if any), then a null.
const char* const* TBTextLines();
// Forgets the cached layout (test seam; a changed text at the same address needs it too).
void TBTextLayoutForget();
