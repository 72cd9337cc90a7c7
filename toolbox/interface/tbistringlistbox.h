// TBIStringListBox: the list box of texts (layout type 9). Each item holds its own copy of a
// text, a value, flags and a height; rows are drawn with a text control (a ".tbf" font or a
// ".tbb" bitmap strip) in a colour pair per state, split at tabs into the columns; the list can
// stay sorted, and a long text added with AddString wraps into several items.
//
// Record, after the list box's: u32 version (1000 written, ignored), u32 font flags (3: a font
// control, 5: a bitmap control), ten colour entries (normal, selected, hot, selected and hot,
// pressed; text then background each), u32 text-control flags, the font file's name
// (zero-terminated, relative to the working folder).
#pragma once

#include <cstdint>

#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/widgettext.h"

class TBTextControl;

struct TBListItem {
  uint32_t flags;
  char* text;  // own copy (malloc)
  uint32_t value;
  uint32_t height;  // 0: the list's row height, else the font's
};

// Colour pairs by state; TBISTRING_TEXT or TBISTRING_BACK added gives the entry.
enum : int32_t {
  TBISTRING_NORMAL = 0,
  TBISTRING_SELECTED = 2,
  TBISTRING_HOT = 4,
  TBISTRING_SELECTED_HOT = 6,
  TBISTRING_PRESSED = 8,
  TBISTRING_TEXT = 0,
  TBISTRING_BACK = 1,
};

constexpr uint32_t TBSTRINGLIST_RECORD_VERSION = 1000;
// The longest line AddString makes into one item.
constexpr int32_t TBSTRINGLIST_LINE_MAX = 1023;

class TBIStringListBox : public TBIListBox {
 public:
  // With a file, reads the record; a font name with no terminator inside the record refuses it.
  TBIStringListBox(TBInterface* owner, uint32_t type, TBFile* file);
  ~TBIStringListBox() override;

  bool Save(TBFile* file) override;
  void ResetSelection() override;
  int32_t AddItem(const char* text, uint32_t value) override;
  int32_t InsertItem(int32_t index, const char* text, uint32_t value) override;
  bool RemoveItem(int32_t index) override;
  int32_t SetItemValue(int32_t index, uint32_t value) override;
  int32_t GetItemValue(int32_t index) override;
  int32_t SetItemHeight(int32_t index, int32_t height) override;
  int32_t GetItemHeight(int32_t index) override;
  // Stores the flags without the hot and pressed bits (and the selected bit unless
  // TBLIST_MULTIPLE), which the list's state gives; those bits already in the item's record (a look
  // its owner wrote) stay while the flags passed keep them, and do not move the list's state.
  int32_t SetItemFlags(int32_t index, uint32_t flags) override;
  int32_t GetItemFlags(int32_t index) override;
  bool SetItemText(int32_t index, const char* text) override;
  const char* GetItemText(int32_t index) override;
  int32_t SelectString(const char* prefix, int32_t state, int32_t after) override;
  int32_t SelectItem(int32_t index, int32_t state) override;
  bool IsCurrent(int32_t index) override;
  // 1 ascending, -1 descending (case-blind), -2 the list's order; false for another order.
  bool Sort(int32_t order) override;
  bool DrawItem(int32_t index, int32_t x, int32_t y, uint32_t state) override;

  // The item record, or null outside the list.
  virtual TBListItem* GetItem(int32_t index);
  // Draws with the control (null: one made from the name's extension).
  virtual void SetFont(TBTextControl* control, const char* fontName);

  // Inserts at the end, wrapped into lines of the box's width; the number of items made.
  int32_t AddString(const char* text, uint32_t value);
  // Adds the text's first line as one item (never wrapped into several), cut at a whole UTF-8
  // character where it would pass the room a row gives it (LineRoom); the item's index, or -1.
  int32_t AddOneLine(const char* text, uint32_t value);
  // The width a row gives its text: the box's.
  virtual int32_t LineRoom() { return width; }
  // -1 for an index outside 0 .. count, without a text control or when an insertion fails.
  int32_t InsertString(int32_t index, const char* text, uint32_t value);
  bool Replace(uint32_t id) { return TBIListBox::Replace(id); }

  TBArray<TBListItem> items{TBARRAY_ZERO, 5, DropItem};
  TBIColour colours[10];
  TBWidgetFont font;

 protected:
  void TakeOver(TBIListBox& other) override;

 private:
  static void DropItem(TBListItem* item, int event);
  // Paints the button's own image inside the rectangle.
  void RenderIn(const TBRect& r);
  void FillWith(const TBIColour& colour, const TBRect& r);
  // The box's or a row's background: the colour when set, else what lies under the list painted
  // again with the button's own image over it.
  void PaintBackground(const TBIColour& colour, const TBRect& r);
  void DrawColumns(const char* text, int32_t x, int32_t y, const TBRect& row);
};
