// TBIListBox: the list widget (layout type 8). Rows are drawn from a top index; one selection or,
// with TBLIST_MULTIPLE, a selection per item; a hot item that follows the pointer or the keyboard;
// columns whose widths the player can drag; and a buddy scroll bar. The base keeps the list state
// and every algorithm that needs no item storage: the storage, the texts and the drawing of a row
// belong to a derived class (TBIStringListBox), which fills the item slots.
//
// Record, after the button record: u32 version (1000 written, ignored), u32 style, u32 row height,
// u32 sort order, i16 column count, per column u32 width and u32 flags. The rectangle is saved
// with the room given to the scroll bar added back.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/tbarray.h"

// List styles.
enum : uint32_t {
  TBLIST_MULTIPLE = 0x1,       // a selection per item; the keyboard moves the hot item
  TBLIST_CLICK_ON_SELECT = 0x2,
  TBLIST_SORTED = 0x4,
  TBLIST_WHOLE_ROWS = 0x10,    // a row that does not fit is not drawn
  TBLIST_RESIZE_COLUMNS = 0x20,
  TBLIST_SEPARATORS = 0x40,
  TBLIST_OVERRUN = 0x80,       // a column's text may run past the column
};

// Item state bits.
enum : uint32_t {
  TBITEM_HOT = 0x1,
  TBITEM_PRESSED = 0x2,
  TBITEM_SELECTED = 0x4,
  TBITEM_DISABLED = 0x8,
  TBITEM_REDRAW = 0x10,
  TBITEM_CHANGED = 0x20,
  TBITEM_BACKGROUND = 0x40,
};

// Column flags.
enum : uint32_t {
  TBCOLUMN_FIXED = 0x1,
  TBCOLUMN_NO_SEPARATOR = 0x2,
  TBCOLUMN_LEFT = 0x8,
  TBCOLUMN_CENTRE = 0x10,
  TBCOLUMN_RIGHT = 0x20,
};

// Redraw words of a list box: 777 asks for the items marked TBITEM_REDRAW, 776 draws them, 775
// draws nothing and ends the partial redraw.
enum : uint32_t { TBLIST_REDRAW_ITEMS = 777, TBLIST_REDRAW_DRAWING = 776, TBLIST_REDRAW_DONE = 775 };

// DrawItem's pseudo indices.
enum : int32_t { TBITEM_BACKGROUND_INDEX = -1, TBITEM_SEPARATOR_INDEX = -2 };

constexpr uint32_t TBLIST_RECORD_VERSION = 1000;

struct TBListColumn {
  int32_t width;
  uint32_t flags;
};

class TBIListBox : public TBIButton, public TBIWidgetBuddy {
 public:
  // With a file, reads the record; a column count below 0 or columns past the record refuse it
  // (the file is left at its end, which the layout reads as a record cut short).
  TBIListBox(TBInterface* owner, uint32_t type, TBFile* file);
  ~TBIListBox() override;

  void Draw() override;
  uint32_t HandleEvent(uint32_t event) override;
  int32_t HandleKey(int32_t flags) override;
  int32_t Slot9() override { return 0; }
  bool Save(TBFile* file) override;

  // The item slots; the base answers as a list without storage.
  virtual void ResetSelection();
  virtual int32_t AddItem(const char* text, uint32_t value);
  virtual int32_t InsertItem(int32_t index, const char* text, uint32_t value);
  virtual bool RemoveItem(int32_t index);
  // The first item from after + 1 on (wrapping, `after` itself last) whose text starts with the
  // prefix, case-blind; -1 for none.
  virtual int32_t FindString(const char* prefix, int32_t after);
  virtual int32_t ItemFromPoint(int32_t px, int32_t py);
  // As FindString, comparing whole texts.
  virtual int32_t FindStringExact(const char* text, int32_t after);
  virtual int32_t SetItemValue(int32_t index, uint32_t value);
  virtual int32_t GetItemValue(int32_t index);
  virtual int32_t SetItemHeight(int32_t index, int32_t height);
  virtual int32_t GetItemHeight(int32_t index);
  // The item's rectangle in the buffer; false for a null rect or an index outside the list.
  virtual bool GetItemRect(int32_t index, TBRect* rect);
  virtual int32_t SetItemFlags(int32_t index, uint32_t flags);
  virtual int32_t GetItemFlags(int32_t index);
  // mode 1 sets, 0 clears, -1 toggles the mask; the old flags.
  virtual int32_t ModifyItemFlags(int32_t index, uint32_t mask, int32_t mode);
  virtual bool SetItemText(int32_t index, const char* text);
  virtual const char* GetItemText(int32_t index);
  // Marks the item for the next partial redraw.
  virtual void RedrawItem(int32_t index);
  virtual int32_t SelectString(const char* prefix, int32_t state, int32_t after);
  // state 1 selects, 0 deselects, -1 toggles; the old state.
  virtual int32_t SelectItem(int32_t index, int32_t state);
  virtual bool IsCurrent(int32_t index);
  virtual uint32_t SetStyle(uint32_t style);
  virtual uint32_t GetStyle() { return style; }
  virtual uint32_t ModifyStyle(uint32_t bits, int32_t mode);
  virtual void ShowResizeCursor();
  virtual bool Sort(int32_t order);
  // Index TBITEM_BACKGROUND_INDEX paints the background, TBITEM_SEPARATOR_INDEX a column
  // separator at x.
  virtual bool DrawItem(int32_t index, int32_t x, int32_t y, uint32_t state);

  // The scroll-bar buddy: the top index, count - page, the page.
  void SetScrollValue(float value) override;
  float GetScrollValue() override { return static_cast<float>(topIndex); }
  int32_t GetScrollRange() override { return count - page; }
  int32_t GetPageSize() override { return page; }
  // dx >= 1 gives the whole reserve back; otherwise the box grows by (dx, dy) and the reserve
  // by (-dx, -dy).
  void ResizeForBar(int32_t dx, int32_t dy) override;

  // Column i, or {-1, -1} outside the table.
  TBListColumn GetColumn(int32_t i) const;
  // Grows the table to i + 1; flags -1 are stored as TBCOLUMN_LEFT. The old width (-1 for a
  // negative i).
  int32_t SetColumn(int32_t i, int32_t width, uint32_t flags);
  void SetColumns(const TBArray<TBListColumn>& table);
  const TBArray<TBListColumn>& GetColumns() const { return columns; }
  int32_t GetColumnCount() const { return columns.count; }
  bool SetColumnCount(int32_t n);
  int32_t GetCount() const { return count; }
  void SetCount(int32_t n) { count = n; }
  int32_t GetPageSize() const { return page; }
  void SetPageSize(int32_t n) { page = n; }
  int32_t GetVisibleRows() const { return visibleRows; }
  int32_t GetSelection() const { return selection; }
  bool HasSelection() const { return selection != -1; }
  // The selection, when there is one, appended; the number appended.
  int32_t GetSelectedItems(TBArray<int32_t>& out) const;
  // -2 keeps the order; re-sorts a sorted list. The old order.
  int32_t SetSortOrder(int32_t order);
  int32_t SelectRange(int32_t first, int32_t last, int32_t state);
  void SetAnchor(int32_t i) { anchor = i; }
  int32_t GetAnchor() const { return anchor; }
  void SetExtent(int32_t i) { extent = i; }
  int32_t GetExtent() const { return extent; }
  int32_t SelectAnchorRange(int32_t state);
  int32_t SetTopIndex(int32_t i);
  int32_t GetTopIndex() const { return topIndex; }
  void SetHotItem(int32_t i, bool movePointer);
  int32_t GetHotItem() const { return hotItem; }
  void SetPressedItem(int32_t i);
  int32_t GetPressedItem() const { return pressedItem; }
  void SetHorizontalOffset(int32_t px) { horizontalOffset = px; }
  int32_t GetHorizontalOffset() const { return horizontalOffset; }
  // Takes over the list box with the id (its place on the list too) and deletes it; false when
  // the id is no list box.
  bool Replace(uint32_t id);

  int32_t reserveWidth = 0, reserveHeight = 0;
  TBArray<TBListColumn> columns{TBARRAY_ZERO, 5};
  uint32_t style = 0;
  int32_t sortOrder = 0;
  int32_t count = 0;
  int32_t page = 0;
  int32_t visibleRows = 0;
  int32_t topIndex = -1, lastTopIndex = -1;
  int32_t selection = -1, lastSelection = -1;
  int32_t hotItem = -1, lastHotItem = -1;
  int32_t pressedItem = -1, lastPressedItem = -1;
  int32_t anchor = -1, extent = -1;
  int32_t reportedSelection = -1;  // the selection when the last pass ended
  int32_t horizontalOffset = 0;
  bool fullRedraw = true;
  bool frameDrawn = false;
  int32_t rowHeight = 0;

 protected:
  // Takes over the other box's list state; TBIStringListBox adds its own.
  virtual void TakeOver(TBIListBox& other);
  // Whether the changes since the last event pass mark every item.
  bool ChangedSinceLastEvent() const;

 private:
  // The column divider near the pointer while it is inside, or -1.
  int32_t ColumnAtPointer(int32_t px, int32_t* distance) const;
  // The column drag; false when none runs for this box.
  bool DragColumn(uint32_t event, uint32_t* result);
  void ClickItem(int32_t index, uint32_t modifiers);
};

// Static operations on the list box with the id; -1 (or 0) when the id is no list box.
int32_t TBListBoxGetTopIndex(uint32_t id);
int32_t TBListBoxSetTopIndex(uint32_t id, int32_t i);
int32_t TBListBoxScrollBy(uint32_t id, int32_t lines);
int32_t TBListBoxGetHorizontalOffset(uint32_t id);
int32_t TBListBoxSetHorizontalOffset(uint32_t id, int32_t px);
// Count, page and top index through the pointers (null ones skipped); false for no list box.
bool TBListBoxGetInfo(uint32_t id, int32_t* count, int32_t* page, int32_t* top);
// Home, End, page and arrow keys, next and previous field: 1 when the current item moved, 0 for
// another key, -1 for no list box or an empty one.
int32_t TBListBoxHandleKey(uint32_t id, int32_t key);
