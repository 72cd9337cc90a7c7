/*
 * Holds the list widget's shared behaviour: reading and writing its record, the selection, hot and
 * pressed rows, dragging column widths, keyboard moves and full or partial redraws. Storage, texts
 * and row painting go through the item slots, which here answer as an empty list. Each HandleEvent
 * pass first copies selection, hot, pressed and top index into their last* fields. GetItemFlags
 * compares the two sets to mark rows, and Draw repaints all rows or only the marked ones, setting
 * visibleRows and page for scrolling and keys. A single file-level ColumnDrag ties a drag to the
 * box holding the event capture.
 */
#include "toolbox/interface/tbilistbox.h"

#include <algorithm>
#include <utility>

#include "toolbox/interface/hotspotstate.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"

namespace {

// A button word with either bit counts as a press, for selecting a row, grabbing a divider and
// reporting TBEV_CLICKED.
constexpr uint32_t kListPress = TBBUTTON_PRESSED | TBBUTTON_DOUBLE;
// How close the pointer must come to a column divider to grab it.
constexpr int32_t kGrab = 2;

// The column drag: one at a time, while its list box holds the capture.
struct ColumnDrag {
  // The box whose divider is held; the destructor resets the record when it is this box.
  const TBIListBox* box = nullptr;
  // The column being resized, -1 when none; DragColumn acts only while it is 0 or more.
  int32_t column = -1;
  int32_t startX = 0;
  // Signed pointer-to-divider offset at the grab, subtracted while dragging so the divider keeps
  // that offset instead of jumping under the pointer.
  int32_t distance = 0;
};
// Shared by every list box, so only one column drag can run at once.
ColumnDrag gDrag;

// Null both for an unknown id and for a button of another kind, since dynamic_cast fails there.
TBIListBox* FindList(uint32_t id) { return dynamic_cast<TBIListBox*>(TBFindButton(id)); }

}  // namespace

TBIListBox::TBIListBox(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIButton(owner_, type_, file) {
  // Runs first so that a record that fails to read still leaves every index at -1 and counts at 0.
  TBIListBox::ResetSelection();
  flags |= TBHS_ALWAYS;
  if (file == nullptr) return;
  uint32_t version = 0, storedStyle = 0, storedHeight = 0, storedOrder = 0;
  int16_t columnCount = 0;
  // Any short read returns with style, row height, sort order and columns at their defaults; the
  // version is read but not checked.
  if (!(TBReadU32(*file, version) && TBReadU32(*file, storedStyle) && TBReadU32(*file, storedHeight) &&
        TBReadU32(*file, storedOrder) && TBReadI16(*file, columnCount)))
    return;
  style = storedStyle;
  rowHeight = static_cast<int32_t>(storedHeight);
  sortOrder = static_cast<int32_t>(storedOrder);
  // A negative count, or columns that run past the record, refuse it.
  if (columnCount < 0 || static_cast<uint32_t>(columnCount) * 8u > TBBytesLeft(*file)) {
    file->flags |= TBFILE_END;
    return;
  }
  // A count of 0 clears the table and succeeds; a failed resize marks the file ended, like the
  // size check above.
  if (!SetColumnCount(columnCount)) {
    file->flags |= TBFILE_END;
    return;
  }
  // The size check above covered 8 bytes per column, so these reads are not checked one by one.
  for (int32_t i = 0; i < columnCount; ++i) {
    uint32_t width = 0, columnFlags = 0;
    TBReadU32(*file, width);
    TBReadU32(*file, columnFlags);
    columns[i] = TBListColumn{static_cast<int32_t>(width), columnFlags};
  }
}

// Detaches the scroll bar from this buddy and drops a column drag this box owned.
TBIListBox::~TBIListBox() {
  if (bar != nullptr) bar->AttachBuddy(nullptr);
  if (gDrag.box == this) gDrag = ColumnDrag{};
}

// The rectangle is briefly grown by the room lent to the scroll bar, so a 200-wide box with
// reserveWidth 16 saves as 216, then shrunk back whatever Save returned.
bool TBIListBox::Save(TBFile* file) {
  if (file == nullptr) return false;
  width += reserveWidth;
  height += reserveHeight;
  bool ok = TBIButton::Save(file);
  width -= reserveWidth;
  height -= reserveHeight;
  // The fields go in the order the constructor reads them; the && chain stops at the first failed
  // write.
  ok = ok && TBWriteU32(*file, TBLIST_RECORD_VERSION) && TBWriteU32(*file, style) &&
       TBWriteU32(*file, static_cast<uint32_t>(rowHeight)) && TBWriteU32(*file, static_cast<uint32_t>(sortOrder)) &&
       TBWriteU16(*file, static_cast<uint16_t>(columns.count));
  for (int32_t i = 0; ok && i < columns.count; ++i)
    ok = TBWriteU32(*file, static_cast<uint32_t>(columns[i].width)) && TBWriteU32(*file, columns[i].flags);
  return ok;
}

// ---- Item slots of a list without storage ----

void TBIListBox::ResetSelection() {
  // -1 means "no item" for every index; fullRedraw makes the next Draw repaint the whole box.
  selection = lastSelection = hotItem = lastHotItem = pressedItem = lastPressedItem = -1;
  anchor = extent = -1;
  topIndex = lastTopIndex = -1;
  count = page = visibleRows = 0;
  fullRedraw = true;
}

// Without storage, adding and finding report -1, changes fail, texts are null and DrawItem paints
// nothing; a derived class overrides these slots.
int32_t TBIListBox::AddItem(const char*, uint32_t) { return -1; }
int32_t TBIListBox::InsertItem(int32_t, const char*, uint32_t) { return -1; }
bool TBIListBox::RemoveItem(int32_t) { return false; }
int32_t TBIListBox::SetItemValue(int32_t, uint32_t) { return -1; }
int32_t TBIListBox::GetItemValue(int32_t) { return -1; }
bool TBIListBox::SetItemText(int32_t, const char*) { return false; }
const char* TBIListBox::GetItemText(int32_t) { return nullptr; }
bool TBIListBox::Sort(int32_t) { return false; }
bool TBIListBox::DrawItem(int32_t, int32_t, int32_t, uint32_t) { return false; }

namespace {

// The search order of FindString: from after + 1 up, wrapping, `after` last.
template <typename Match>
int32_t Search(TBIListBox& box, int32_t after, Match match) {
  const int32_t n = box.count;
  if (n <= 0) return -1;
  // An `after` outside the list, or on its last item, starts the search at item 0.
  if (after < 0 || after >= n - 1) after = -1;
  for (int32_t k = 0; k < n; ++k) {
    // Example: n = 5, after = 2 visits 3, 4, 0, 1, 2.
    const int32_t i = (after + 1 + k) % n;
    if (match(box.GetItemText(i))) return i;
  }
  return -1;
}

}  // namespace

int32_t TBIListBox::FindString(const char* prefix, int32_t after) {
  // Only the first `length` characters are compared, case-blind, so "ab" matches "Abc".
  const uint32_t length = TBStrLen(prefix);
  return Search(*this, after, [&](const char* text) { return TBStrNICmp(text, prefix, length) == 0; });
}

int32_t TBIListBox::FindStringExact(const char* text, int32_t after) {
  return Search(*this, after, [&](const char* item) { return TBStrICmp(item, text) == 0; });
}

int32_t TBIListBox::ItemFromPoint(int32_t px, int32_t py) {
  // The edges are summed in 64 bits so that x + width cannot overflow.
  if (px < x || py < y || int64_t{px} >= int64_t{x} + width || int64_t{py} >= int64_t{y} + height) return -1;
  if (topIndex < 0) return -1;
  int64_t top = y;
  // Walks row heights down from the top row. Example: y 10, row height 12, topIndex 3: row 3 spans
  // 10 to 22 and row 4 spans 22 to 34, so py 30 gives 4.
  for (int32_t i = topIndex; i < count && top < int64_t{y} + height; ++i) {
    const int64_t bottom = top + GetItemHeight(i);
    if (py >= top && py < bottom) return i;
    top = bottom;
  }
  return -1;
}

// The index is ignored: the base keeps one height for every row and repaints everything when it
// changes.
int32_t TBIListBox::SetItemHeight(int32_t, int32_t newHeight) {
  const int32_t old = rowHeight;
  if (newHeight != old) fullRedraw = true;
  rowHeight = newHeight;
  return old;
}

int32_t TBIListBox::GetItemHeight(int32_t) { return rowHeight; }

bool TBIListBox::GetItemRect(int32_t index, TBRect* rect) {
  if (rect == nullptr || index < 0 || index >= count) return false;
  int64_t top = y;
  // A list never scrolled (topIndex -1) measures from item 0.
  const int32_t from = std::max(topIndex, 0);
  // Rows below the top add their heights and rows above it subtract them. Example: topIndex 5,
  // index 3, height 12 gives y - 24, above the box.
  for (int32_t i = from; i < index; ++i) top += GetItemHeight(i);
  for (int32_t i = index; i < from; ++i) top -= GetItemHeight(i);
  *rect = TBRect{x, static_cast<int32_t>(top), width, GetItemHeight(index)};
  return true;
}

// Acts only on set bits: a clear pressed or hot bit changes nothing, and selected only selects an
// item that was not selected.
int32_t TBIListBox::SetItemFlags(int32_t index, uint32_t itemFlags) {
  const int32_t old = TBIListBox::GetItemFlags(index);
  if (itemFlags & TBITEM_PRESSED) SetPressedItem(index);
  if (itemFlags & TBITEM_HOT) SetHotItem(index, false);
  if ((itemFlags & TBITEM_SELECTED) && !(old & TBITEM_SELECTED)) SelectItem(index, 1);
  return old;
}

bool TBIListBox::ChangedSinceLastEvent() const {
  // Compares the live indexes with the copies HandleEvent took at the start of this pass.
  return selection != lastSelection || hotItem != lastHotItem || pressedItem != lastPressedItem;
}

// Flags come from the indexes, not from per-item storage; once anything changed this pass, every
// item reports REDRAW and BACKGROUND, so a partial Draw repaints each visible row.
int32_t TBIListBox::GetItemFlags(int32_t index) {
  uint32_t f = 0;
  if (index == selection) f |= TBITEM_SELECTED;
  if (index == hotItem) f |= TBITEM_HOT;
  if (index == pressedItem) f |= TBITEM_PRESSED;
  if (ChangedSinceLastEvent()) f |= TBITEM_REDRAW | TBITEM_BACKGROUND;
  return static_cast<int32_t>(f);
}

int32_t TBIListBox::ModifyItemFlags(int32_t index, uint32_t mask, int32_t mode) {
  const int32_t old = GetItemFlags(index);
  // Goes through SetItemFlags, so only the pressed, hot and selected bits reach the state.
  SetItemFlags(index, TBModifyBits(static_cast<uint32_t>(old), mask, mode));
  return old;
}

void TBIListBox::RedrawItem(int32_t index) {
  ModifyItemFlags(index, TBITEM_REDRAW, 1);
  // A pending full request (such as the 1 set with fullRedraw) is kept; only an idle box or one in
  // partial drawing is upgraded to the item request.
  if ((redraw == 0 || redraw == TBLIST_REDRAW_DRAWING) && !(flags & TBHS_TIMED)) redraw = TBLIST_REDRAW_ITEMS;
}

int32_t TBIListBox::SelectString(const char* prefix, int32_t state, int32_t after) {
  return SelectItem(FindString(prefix, after), state);
}

int32_t TBIListBox::SelectItem(int32_t index, int32_t state) {
  // With one selection index, an item is selected exactly when it equals `selection`.
  const int32_t old = (GetItemFlags(index) & TBITEM_SELECTED) ? 1 : 0;
  const int32_t now = state == -1 ? 1 - old : (state != 0 ? 1 : 0);
  // Example: selection 2, SelectItem(5, 1): old 0, now 1, selection becomes 5 and rows 5 and 2 are
  // both marked.
  if (now != old) {
    const int32_t previous = selection;
    selection = now ? index : -1;
    RedrawItem(index);
    if (previous != index && previous >= 0) RedrawItem(previous);
  }
  return old;
}

bool TBIListBox::IsCurrent(int32_t index) { return index == selection; }

uint32_t TBIListBox::SetStyle(uint32_t newStyle) {
  const uint32_t old = style;
  // Leaving multiple mode deselects every item, then reselects the former selection under the new
  // style.
  if ((old & TBLIST_MULTIPLE) && !(newStyle & TBLIST_MULTIPLE)) {
    // Every item loses its own selection while the style still keeps one per item.
    const int32_t former = selection;
    for (int32_t i = 0; i < count; ++i) SelectItem(i, 0);
    style = newStyle;
    if (former >= 0) SelectItem(former, 1);
  }
  style = newStyle;
  // Turning sorting on sorts once with -2, the order already stored.
  if (!(old & TBLIST_SORTED) && (newStyle & TBLIST_SORTED)) Sort(-2);
  return old;
}

uint32_t TBIListBox::ModifyStyle(uint32_t bits, int32_t mode) {
  return SetStyle(TBModifyBits(style, bits, mode));
}

void TBIListBox::ShowResizeCursor() {
  // Asks for the west-east sizing cursor for this hotspot's group, only when a system cursor
  // exists.
  if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_SIZEWE, group);
}

// ---- Scroll-bar buddy ----

void TBIListBox::SetScrollValue(float value) { SetTopIndex(static_cast<int32_t>(value)); }

// Example: dx -16 shrinks width by 16 and sets reserveWidth to 16; a later dx of 1 adds the 16
// back and zeroes the reserve.
void TBIListBox::ResizeForBar(int32_t dx, int32_t dy) {
  if (dx >= 1) {
    width += reserveWidth;
    height += reserveHeight;
    reserveWidth = reserveHeight = 0;
  } else {
    width += dx;
    height += dy;
    reserveWidth -= dx;
    reserveHeight -= dy;
  }
  // The row area changed size, so the whole box is repainted.
  fullRedraw = true;
  redraw = 1;
}

// ---- Columns and the rest of the state ----

TBListColumn TBIListBox::GetColumn(int32_t i) const {
  // An index outside the table gives width -1 with every flag bit set.
  if (i < 0 || i >= columns.count) return TBListColumn{-1, 0xFFFFFFFFu};
  return columns[i];
}

int32_t TBIListBox::SetColumn(int32_t i, int32_t columnWidth, uint32_t columnFlags) {
  // An index past the end grows the table; a failed growth returns -1 and changes nothing.
  if (i < 0 || (i >= columns.count && !columns.SetSize(i + 1))) return -1;
  const int32_t old = columns[i].width;
  // Flags of all ones pick the default left alignment.
  columns[i] = TBListColumn{columnWidth, columnFlags == 0xFFFFFFFFu ? TBCOLUMN_LEFT : columnFlags};
  fullRedraw = true;
  redraw = 1;
  return old;
}

void TBIListBox::SetColumns(const TBArray<TBListColumn>& table) {
  columns = table;
  fullRedraw = true;
  redraw = 1;
}

bool TBIListBox::SetColumnCount(int32_t n) {
  // A negative count clears the table and reports failure; 0 clears it and succeeds.
  if (n <= 0) {
    columns.Reset();
    return n == 0;
  }
  return columns.SetSize(n);
}

int32_t TBIListBox::GetSelectedItems(TBArray<int32_t>& out) const {
  if (selection < 0) return 0;
  // The base has one selection, so this appends at most one index.
  return out.Append(selection) ? 1 : 0;
}

int32_t TBIListBox::SetSortOrder(int32_t order) {
  const int32_t old = sortOrder;
  // -2 keeps the stored order, but a sorted list is still re-sorted.
  if (order != -2) sortOrder = order;
  if (style & TBLIST_SORTED) Sort(-2);
  return old;
}

int32_t TBIListBox::SelectRange(int32_t first, int32_t last, int32_t state) {
  // Only when both ends are negative is nothing done; otherwise both are clamped into the list.
  if (count <= 0 || (first < 0 && last < 0)) return 0;
  // Example: count 10, (-3, 2) covers 0 to 2 and (12, 4) covers 4 to 9; the result is 1 if any
  // item in the range was selected.
  first = std::clamp(first, 0, count - 1);
  last = std::clamp(last, 0, count - 1);
  if (first > last) std::swap(first, last);
  int32_t old = 0;
  for (int32_t i = first; i <= last; ++i) old |= SelectItem(i, state);
  return old;
}

int32_t TBIListBox::SelectAnchorRange(int32_t state) {
  if (anchor < 0) return 0;
  return anchor <= extent ? SelectRange(anchor, extent, state) : SelectRange(extent, anchor, state);
}

int32_t TBIListBox::SetTopIndex(int32_t i) {
  const int32_t old = topIndex;
  // An empty list keeps its top index, which may stay -1.
  if (count <= 0) return old;
  // Clamped to the last item, not to count - page: with count 10, i 15 gives 9.
  i = std::clamp(i, 0, count - 1);
  if (i != old) {
    topIndex = i;
    fullRedraw = true;
    redraw = 1;
  }
  return old;
}

void TBIListBox::SetHotItem(int32_t i, bool movePointer) {
  // Ignores an unchanged index and one outside -1 to count - 1.
  if (i == hotItem || i < -1 || i >= count) return;
  TBRect r{};
  // The pointer goes to the row's centre, given relative to the box origin.
  if (movePointer && i >= 0 && GetItemRect(i, &r)) TBMovePointerToHotspot(id, r.x - x + r.w / 2, r.y - y + r.h / 2);
  const int32_t old = std::exchange(hotItem, i);
  if (i >= 0) RedrawItem(i);
  if (old >= 0) RedrawItem(old);
}

void TBIListBox::SetPressedItem(int32_t i) {
  if (i == pressedItem || i < -1 || i >= count) return;
  const int32_t old = std::exchange(pressedItem, i);
  if (i >= 0) RedrawItem(i);
  if (old >= 0) RedrawItem(old);
}

// Copies identity, hooks, owner and list state from the other box; a derived class copies its
// items in its own override.
void TBIListBox::TakeOver(TBIListBox& o) {
  TakeLooks(o);
  id = o.id;
  type = o.type;
  group = o.group;
  cursor = o.cursor;
  flags = o.flags;
  navOrder = o.navOrder;
  buffer = o.buffer;
  drawHook = o.drawHook;
  eventHook = o.eventHook;
  clickHook = o.clickHook;
  keyHook = o.keyHook;
  owner = o.owner;
  reserveWidth = o.reserveWidth;
  reserveHeight = o.reserveHeight;
  columns = o.columns;
  style = o.style;
  sortOrder = o.sortOrder;
  count = o.count;
  page = o.page;
  visibleRows = o.visibleRows;
  topIndex = o.topIndex;
  lastTopIndex = o.lastTopIndex;
  selection = o.selection;
  lastSelection = o.lastSelection;
  hotItem = o.hotItem;
  lastHotItem = o.lastHotItem;
  pressedItem = o.pressedItem;
  lastPressedItem = o.lastPressedItem;
  anchor = o.anchor;
  extent = o.extent;
  horizontalOffset = o.horizontalOffset;
  rowHeight = o.rowHeight;
  fullRedraw = true;
  redraw = 1;
}

// Other takes this box's place and id; the scroll bar, capture and hotspot entry move to this
// object before the other is deleted.
bool TBIListBox::Replace(uint32_t otherId) {
  TBIListBox* other = FindList(otherId);
  if (other == nullptr || other == this) return false;
  TBIListBox* self = FindList(id);
  // After TakeOver this box carries the other id, so its own hotspots must be removed under the
  // old id first.
  if (self == this) TBRemoveHotspots(id, 0);
  TakeOver(*other);
  if (TBIScrollBar* held = other->bar) {
    held->AttachBuddy(nullptr);
    // Detached then attached again so the bar now points at this box, and its buddyId follows the
    // taken id.
    held->AttachBuddy(this);
    held->buddyId = id;
  }
  if (TBEvents.captureHolder == other) TBEvents.captureHolder = this;
  // Removes every entry under the taken id, including the other box's, before this box is added
  // back under it.
  TBRemoveHotspots(otherId, 0);
  other->next = other->prev = nullptr;
  delete other;
  TBAddHotspot(this);
  return true;
}

// ---- Events ----

int32_t TBIListBox::ColumnAtPointer(int32_t px, int32_t* distance) const {
  // Dividers sit 4 px left of each column's right end, from x - 4 plus the running widths. Fixed
  // columns cannot be grabbed but still add their width.
  int64_t divider = int64_t{x} - 4;
  const int64_t right = int64_t{x} + width;
  for (int32_t c = 0; c < columns.count; ++c) {
    divider += columns[c].width;
    if (columns[c].flags & TBCOLUMN_FIXED) continue;
    // Example: x 100, widths 50 and 60 put dividers at 146 and 206; px 148 grabs column 0 with
    // distance 2.
    if (divider - kGrab <= px && px <= divider + kGrab) {
      *distance = static_cast<int32_t>(px - divider);
      return c;
    }
    // A divider beyond the right edge is grabbed at that edge, and one left of the box at its left
    // edge, with distance 0.
    if ((divider >= right && px >= right - kGrab) || (divider < x && px <= x + kGrab)) {
      *distance = 0;
      return c;
    }
  }
  return -1;
}

bool TBIListBox::DragColumn(uint32_t event, uint32_t* result) {
  const TBEventBlock& c = TBEvents.current;
  const uint32_t buttons = c.buttons[TBBUTTON_LEFT] | c.buttons[TBBUTTON_RIGHT];
  int32_t distance = 0;
  const int32_t chosen = (event & TBEV_INSIDE) ? ColumnAtPointer(c.pointerX, &distance) : -1;
  // A drag starts only when no box holds the capture, the pointer is inside near a divider and a
  // button is pressed.
  if (TBEvents.captureHolder == nullptr && chosen >= 0 && (buttons & kListPress)) {
    TBEvents.captureHolder = this;
    gDrag = ColumnDrag{this, chosen, c.pointerX, distance};
  }
  const bool dragging = TBEvents.captureHolder == this && gDrag.box == this && gDrag.column >= 0;
  if (dragging) {
    *result |= TBEV_HANDLED;
    // The drag continues while the left button is down and the capture is not lost; otherwise
    // capture and drag record are released.
    if ((c.buttons[TBBUTTON_LEFT] & TBBUTTON_DOWN) && !(event & TBEV_LOSE)) {
      int32_t col = gDrag.column;
      int64_t before = 0;
      for (int32_t i = 0; i < col; ++i) before += columns[i].width;
      const int64_t right = int64_t{x} + width;
      const int64_t beyond = std::max<int64_t>(int64_t{c.pointerX} - right, 0);
      // The width that puts the divider under the pointer, less the grab offset, floored at 0;
      // overshoot past the right edge is added again. Example: x 100, nothing before, pointer 160
      // gives 64, a divider at 160.
      auto wanted = [&] { return std::max<int64_t>(int64_t{c.pointerX} - x - gDrag.distance + 4 + beyond - before, 0); };
      // Dragging right past a column of no width takes the drag on to the next one.
      while (col + 1 < columns.count && columns[col + 1].width == 0 && wanted() > columns[col].width) {
        before += columns[col].width;
        gDrag.column = ++col;
      }
      int64_t newWidth = wanted();
      const int64_t oldWidth = columns[col].width;
      if (newWidth != oldWidth) {
        // The next column absorbs the change so later columns keep their place. Example: widths 50
        // and 20, wanted 80: next would be -10, so this column stops at 70 and the next at 0.
        if (col + 1 < columns.count) {
          int64_t next = columns[col + 1].width - (newWidth - oldWidth);
          if (next < 0) {
            newWidth += next;
            next = 0;
          }
          columns[col + 1].width = static_cast<int32_t>(next);
        }
        columns[col].width = static_cast<int32_t>(std::min<int64_t>(newWidth, INT32_MAX));
        fullRedraw = true;
        redraw = 1;
      }
    } else {
      TBEvents.captureHolder = nullptr;
      gDrag = ColumnDrag{};
    }
  }
  // True while over a divider or dragging; HandleEvent then shows the sizing cursor and hides the
  // event from the rows.
  return chosen >= 0 || dragging;
}

// Single style: select and set the anchor. Multiple: a plain click selects only this item, Control
// toggles it and moves the anchor, Shift selects anchor to index (clearing the rest first),
// Control with Shift gives that range the anchor's own state.
void TBIListBox::ClickItem(int32_t index, uint32_t modifiers) {
  if (!(style & TBLIST_MULTIPLE)) {
    SelectItem(index, 1);
    anchor = index;  // the item held down shows pressed
    return;
  }
  const bool ctrl = (modifiers & TBMOD_CONTROL) != 0, shift = (modifiers & TBMOD_SHIFT) != 0;
  if (!ctrl && !shift) {
    SelectRange(0, count - 1, 0);
    SelectItem(index, 1);
    anchor = index;
  } else if (ctrl && !shift) {
    SelectItem(index, -1);
    anchor = index;
  } else {
    if (anchor < 0) anchor = index;
    const int32_t anchorState = IsCurrent(anchor) ? 1 : 0;
    if (!ctrl) SelectRange(0, count - 1, 0);
    extent = index;
    SelectAnchorRange(ctrl ? anchorState : 1);
  }
}

uint32_t TBIListBox::HandleEvent(uint32_t event) {
  // Only a list with items can take the focus.
  if (count != 0) flags |= TBHS_FOCUSABLE; else flags &= ~TBHS_FOCUSABLE;
  // The snapshot GetItemFlags compares against for the rest of this pass and for the next Draw.
  lastSelection = selection;
  lastHotItem = hotItem;
  lastPressedItem = pressedItem;
  lastTopIndex = topIndex;
  frameDrawn = false;
  for (int32_t i = 0; i < count; ++i)
    if (GetItemFlags(i) & (TBITEM_CHANGED | TBITEM_BACKGROUND)) ModifyItemFlags(i, TBITEM_CHANGED | TBITEM_BACKGROUND, 0);

  uint32_t result = event;
  // While a divider is hovered or dragged, INSIDE is dropped so the rows do not also react.
  if ((style & TBLIST_RESIZE_COLUMNS) && columns.count > 0 && DragColumn(event, &result)) {
    ShowResizeCursor();
    event &= ~TBEV_INSIDE;
    result &= ~TBEV_INSIDE;
  }
  const TBEventBlock& c = TBEvents.current;
  const uint32_t left = c.buttons[TBBUTTON_LEFT], buttons = left | c.buttons[TBBUTTON_RIGHT];
  const bool press = (buttons & kListPress) != 0;
  if (event & TBEV_INSIDE) {
    result |= TBEV_HANDLED;
    if (press) result |= TBEV_CLICKED;
  }

  int32_t hit = -1;
  // Only a pointer over this box's buffer, among the rows the last Draw counted, can hit; a
  // disabled row stops the search with no hit.
  if (count != 0 && (event & TBEV_INSIDE) && topIndex >= 0 && c.pointerBuffer == buffer) {
    for (int32_t i = topIndex, row = 0; i < count && row < visibleRows; ++i, ++row) {
      TBRect r{};
      if (!GetItemRect(i, &r)) break;
      if (c.pointerX >= r.x && c.pointerX < r.x + r.w && c.pointerY >= r.y && c.pointerY < r.y + r.h) {
        if (!(GetItemFlags(i) & TBITEM_DISABLED)) hit = i;
        break;
      }
    }
    if (hit >= 0 && press) ClickItem(hit, c.modifiers);
  }
  SetHotItem(hit, false);
  // A row shows pressed only while a button is down over the anchor row, the one ClickItem last
  // set.
  SetPressedItem(hit >= 0 && (buttons & TBBUTTON_DOWN) && hit == anchor ? hit : -1);

  if (hotItem != lastHotItem && hotItem >= 0) PlaySound(1);
  const bool selectionMoved = selection != lastSelection && selection >= 0;
  if (selectionMoved) PlaySound(2);
  if (hotItem >= 0) flags |= TBHS_PENDING;
  // Measured against the last pass's end, so that a selection moved by a key between passes
  // reports its click too.
  if ((style & TBLIST_CLICK_ON_SELECT) && selection != reportedSelection && selection >= 0) result |= TBEV_CLICKED;
  reportedSelection = selection;
  // Forwards a handled event to the scroll bar with only its INSIDE bit.
  if (bar != nullptr && (result & TBEV_HANDLED)) TBSendHotspotEvent(bar->id, result & TBEV_INSIDE);
  return result;
}

int32_t TBIListBox::HandleKey(int32_t keyFlags) {
  if (keyFlags & TBEV_GAIN) {
    if (count == 0) return 0;
    // The hot row if it is on the page, else the selection if it is, else the top row; the pointer
    // goes 16 px left of the right edge, at the row's middle.
    auto shown = [&](int32_t i) { return i >= 0 && i >= topIndex && i < topIndex + page; };
    const int32_t row = shown(hotItem) ? hotItem : shown(selection) ? selection : topIndex;
    TBRect r{};
    if (GetItemRect(row, &r)) TBMovePointerToHotspot(id, width - 16, r.y - y + r.h / 2);
    else TBMovePointerToHotspot(id, TBHS_CENTRE, TBHS_CENTRE);
    return 1;
  }
  // While another box holds the capture, keys are left to it.
  if (TBEvents.captureHolder != nullptr && TBEvents.captureHolder != this) return 0;
  const int32_t key = TBEvents.current.keyCode;
  if (key == 0 || key == 137 || key == 138 || key == 250 || key == 251) return 0;
  // In single mode a move puts the hot row on the new selection and moves the pointer there again.
  if (TBListBoxHandleKey(id, key) == 1 && !(style & TBLIST_MULTIPLE)) {
    SetHotItem(selection, false);
    HandleKey(TBEV_GAIN);
  }
  return -1;
}

// ---- Drawing ----

void TBIListBox::Draw() {
  if (flags & TBHS_HIDDEN) return;
  // The DONE word uses up one pass without drawing and resets both redraw states.
  if (redraw == TBLIST_REDRAW_DONE) {
    redraw = 0;
    fullRedraw = false;
    return;
  }
  // Any word outside the three partial ones means a full redraw.
  if (redraw < TBLIST_REDRAW_DONE || redraw > TBLIST_REDRAW_ITEMS) fullRedraw = true;
  // Once this drawing is done, the next one takes away what it left (PaintUnder).
  struct MarkPainted {
    TBIListBox& list;
    ~MarkPainted() { list.paintedOn = list.buffer; }
  } mark{*this};
  const bool full = fullRedraw;
  if (full) {
    TBIButton::Draw();
    DrawItem(TBITEM_BACKGROUND_INDEX, x, y, 0);
    if (style & TBLIST_SEPARATORS) {
      // Separators use the same divider positions as ColumnAtPointer, skipping those outside the
      // box or marked NO_SEPARATOR.
      int64_t divider = int64_t{x} - 4;
      for (int32_t c = 0; c < columns.count; ++c) {
        divider += columns[c].width;
        if (divider >= x && divider < int64_t{x} + width && !(columns[c].flags & TBCOLUMN_NO_SEPARATOR))
          DrawItem(TBITEM_SEPARATOR_INDEX, static_cast<int32_t>(divider), y, 0);
      }
    }
    frameDrawn = true;
  }
  if (count == 0 || topIndex < 0 || buffer == nullptr) {
    fullRedraw = false;
    return;
  }
  const TBRect savedClip = buffer->clip;
  // Rows are clipped to the box and the clip is put back after the loop.
  buffer->clip = TBClipTo(savedClip, TBRect{x, y, width, height});
  const uint32_t mode = full ? ((flags & TBHS_ERASE) ? TBITEM_REDRAW : TBITEM_REDRAW | TBITEM_BACKGROUND) : TBITEM_BACKGROUND;
  const int32_t boxBottom = y + height;
  int32_t rowY = y;
  visibleRows = 0;
  for (int32_t i = topIndex; i < count; ++i) {
    const int32_t h = GetItemHeight(i);
    // With WHOLE_ROWS a row that would cross the bottom is not drawn.
    if ((style & TBLIST_WHOLE_ROWS) && rowY + h > boxBottom) break;
    uint32_t itemFlags = static_cast<uint32_t>(GetItemFlags(i));
    if (itemFlags & (TBITEM_REDRAW | TBITEM_CHANGED)) itemFlags |= TBITEM_REDRAW | TBITEM_CHANGED;
    if (full || (itemFlags & (TBITEM_REDRAW | TBITEM_CHANGED | TBITEM_BACKGROUND))) {
      DrawItem(i, x - horizontalOffset, rowY, itemFlags | mode);
      ModifyItemFlags(i, TBITEM_REDRAW, 0);
    }
    // Only rows wholly inside count. Example: height 100, row height 30: rows at 0, 30 and 60
    // count and the row at 90 is drawn cut, so page becomes 3.
    if (rowY + h <= boxBottom) ++visibleRows;
    rowY += h;
    if (rowY >= boxBottom) break;
  }
  buffer->clip = savedClip;
  page = visibleRows;
  fullRedraw = false;
}

// ---- By id ----

int32_t TBListBoxGetTopIndex(uint32_t id) {
  TBIListBox* b = FindList(id);
  return b != nullptr ? b->topIndex : -1;
}

int32_t TBListBoxSetTopIndex(uint32_t id, int32_t i) {
  TBIListBox* b = FindList(id);
  return b != nullptr ? b->SetTopIndex(i) : -1;
}

int32_t TBListBoxScrollBy(uint32_t id, int32_t lines) {
  TBIListBox* b = FindList(id);
  // SetTopIndex clamps the result, so scrolling past either end stops at item 0 or the last item.
  return b != nullptr ? b->SetTopIndex(b->topIndex + lines) : -1;
}

int32_t TBListBoxGetHorizontalOffset(uint32_t id) {
  TBIListBox* b = FindList(id);
  return b != nullptr ? b->horizontalOffset : -1;
}

int32_t TBListBoxSetHorizontalOffset(uint32_t id, int32_t px) {
  TBIListBox* b = FindList(id);
  if (b == nullptr) return -1;
  const int32_t old = b->horizontalOffset;
  b->SetHorizontalOffset(px);
  // Any change of offset repaints the whole box.
  if (px != old) {
    b->fullRedraw = true;
    b->redraw = 1;
  }
  return old;
}

bool TBListBoxGetInfo(uint32_t id, int32_t* count, int32_t* page, int32_t* top) {
  TBIListBox* b = FindList(id);
  if (b == nullptr) return false;
  if (count != nullptr) *count = b->count;
  if (page != nullptr) *page = b->page;
  if (top != nullptr) *top = b->topIndex;
  return true;
}

int32_t TBListBoxHandleKey(uint32_t id, int32_t key) {
  TBIListBox* b = FindList(id);
  if (b == nullptr || b->count <= 0) return -1;
  const bool multiple = (b->style & TBLIST_MULTIPLE) != 0;
  // The current row is the hot item in multiple mode and the selection otherwise, floored at 0.
  const int32_t current = std::max(multiple ? b->hotItem : b->selection, 0);
  const int32_t top = b->topIndex, page = b->page;
  int32_t to = current;
  switch (key) {
    case 130: to = 0; break;
    case 131: to = b->count - 1; break;
    // Page moves first go to the page's edge, then a page further. Example: top 10, page 5,
    // current 12 goes down to 14, and from 14 to 19.
    case 132: to = current > top ? top : current - page; break;
    case 133: to = current < top + page - 1 ? top + page - 1 : current + page; break;
    case 136: case 251: to = current - 1; break;
    case 139: case 250: to = current + 1; break;
    default: return 0;
  }
  to = std::clamp(to, 0, b->count - 1);
  if (multiple) b->SetHotItem(to, false); else b->SelectItem(to, 1);
  // A list never drawn has no page yet: the row itself is then the one to show.
  const int32_t shown = std::max(page, 1);
  // Scrolls so the target becomes the last shown row: going to 19 with top 10 and page 5 sets the
  // top to 15.
  if (to >= top + shown) b->SetTopIndex(to - shown + 1);
  else if (to < top) b->SetTopIndex(to);
  return 1;
}
