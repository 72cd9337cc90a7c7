// What the text widgets (edit fields, string lists) share: the text control they draw with, made
// from a font file's name, the colour entries of their records, and reading names inside a record.
#pragma once

#include <cstdint>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbtextcontrol.h"

class TBFile;

// A colour entry of a record: in-use flag, red, green, blue, alpha (5 bytes on file).
struct TBIColour {
  uint8_t set = 0;
  uint8_t r = 0, g = 0, b = 0, a = 0;

  TBColor Color() const { return TBColor{r, g, b, a}; }
  // The in-use byte reads as non-zero.
  bool Read(TBFile& file);
  bool Write(TBFile& file) const;
};

constexpr uint32_t TBWIDGET_NAME_BYTES = 300;
// The text-control flag widgets set for left-aligned text (the default; the layout reads nothing
// into it, but a control with none of it, TBTEXT_RIGHT and TBTEXT_CENTER is given it).
constexpr uint32_t TBWIDGET_LEFT = 0x08;

// The text control of a widget and what it holds.
struct TBWidgetFont {
  enum : uint32_t { OWNED = 1, HOLDS_FONT = 2, HOLDS_TABLE = 4 };

  TBWidgetFont() = default;
  ~TBWidgetFont() { Release(); }
  TBWidgetFont(const TBWidgetFont&) = delete;
  TBWidgetFont& operator=(const TBWidgetFont&) = delete;

  // Releases the old control (its font or bitmap table, and the control when owned). Without a
  // control, a name ending in ".tbf" makes an owned TBFontTextControl and ".tbb" an owned
  // TBBitmapTextControl (case-blind); another name leaves none. With a name, the control's font
  // or table is loaded from it, or from its file name without the folder. The name is kept for
  // saving even when nothing loads.
  void Set(TBTextControl* control, const char* name);
  void Release();
  // The flags as saved: owned, and what the control holds now.
  uint32_t SavedFlags() const;
  // Moves everything to `to`, leaving this one empty.
  void GiveTo(TBWidgetFont& to);

  TBTextControl* control = nullptr;
  uint32_t flags = 0;
  char name[TBWIDGET_NAME_BYTES] = {};
};

// Keeps a text control's text, rectangle, flags and skipped lines, and puts them back when it
// goes: a widget borrows its control to lay out or draw one text.
class TBControlState {
 public:
  explicit TBControlState(TBTextControl& control)
      : control_(control), rect_(control), text_(control.text), flags_(control.flags), skip_(control.skipLines) {}
  ~TBControlState() {
    static_cast<TBRect2D<int32_t>&>(control_) = rect_;
    control_.text = text_;
    control_.flags = flags_;
    control_.skipLines = skip_;
  }
  TBControlState(const TBControlState&) = delete;
  TBControlState& operator=(const TBControlState&) = delete;

 private:
  TBTextControl& control_;
  TBRect2D<int32_t> rect_;
  const char* text_;
  uint32_t flags_, skip_;
};

// The part of `a` inside `b` (an empty rectangle when they do not meet).
TBRect TBClipTo(const TBRect& a, const TBRect& b);
// Fills the rectangle with the colour, keeping the buffer's own colour and fill flag.
void TBFillWithColour(TBBuffer& buffer, const TBColor& colour, const TBRect& rect);
// Puts the rectangle back to clear pixels (value 0), keeping the buffer's own colour, pixel value
// and fill flag. A colour cannot do it in a 32-bit buffer, whose colours come out opaque: this is
// how a see-through widget drawn over another picture wipes its last text.
void TBClearToNothing(TBBuffer& buffer, const TBRect& rect);

// A zero-terminated name inside a record: false, with the file marked as read past its end (the
// layout then refuses the record), when no terminator comes within the record or the name does
// not fit `size` bytes.
bool TBReadRecordName(TBFile& file, char* name, uint32_t size);
// Writes the name relative to the working folder, with its terminator.
bool TBWriteRecordName(TBFile& file, const char* name);
// Marks a record as refused: the layout reads it as cut short.
void TBRefuseRecord(TBFile& file);
