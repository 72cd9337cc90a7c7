/*
 * Implements a list box whose rows are owned strings, each item holding its text, value, height
 * and flags. Rows are drawn with a font text control and a table of ten colours: a background and
 * a text colour for each of the states normal, selected, hot, selected and hot, and pressed. Rows
 * enter through InsertItem, one row at a time. AddItem finds a sorted position, InsertString and
 * AddString wrap a text into several rows, and AddOneLine keeps a single line that fits. Every
 * change to the items keeps count equal to items.count and asks for a full redraw. The base list
 * calls DrawItem for the background, for separators and for each row.
 */
#include "toolbox/interface/tbistringlistbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// SetItemFlags redraws through RedrawItem, which comes back to it: the nested call changes nothing.
int gRedrawGuard = 0;

// Copied in first by the constructor, so a record that ends early keeps these colours.
constexpr TBIColour kDefaultColours[10] = {
    {1, 0, 0, 0, 255},       {0, 0, 0, 0, 0},  // normal
    {1, 164, 0, 0, 255},     {0, 0, 0, 0, 0},  // selected
    {1, 164, 164, 164, 255}, {0, 0, 0, 0, 0},  // hot
    {1, 255, 0, 0, 255},     {0, 0, 0, 0, 0},  // selected and hot
    {1, 255, 255, 255, 255}, {0, 0, 0, 0, 0},  // pressed
};

// Items are ordered by TBStrICmp on their texts; the descending comparator swaps the arguments.
int CompareAscending(const void* a, const void* b) {
  return TBStrICmp(static_cast<const TBListItem*>(a)->text, static_cast<const TBListItem*>(b)->text);
}

int CompareDescending(const void* a, const void* b) { return CompareAscending(b, a); }

// The colour pair of a state (after the states without a text colour were dropped).
int32_t PairOf(uint32_t state) {
  // Only the low three bits count. Any other combination, such as selected with pressed, draws
  // with the pressed pair.
  switch (state & 7) {
    case 0: return TBISTRING_NORMAL;
    case TBITEM_HOT: return TBISTRING_HOT;
    case TBITEM_SELECTED: return TBISTRING_SELECTED;
    case TBITEM_SELECTED | TBITEM_HOT: return TBISTRING_SELECTED_HOT;
    default: return TBISTRING_PRESSED;
  }
}

}  // namespace

// Only the removed event frees the text; other events leave it with the item.
void TBIStringListBox::DropItem(TBListItem* item, int event) {
  if (event == TBARRAY_REMOVED) {
    std::free(item->text);
    item->text = nullptr;
  }
}

// Each failed read returns with what has been read so far, and the defaults keep the rest. Font
// kind 3 makes a font text control and kind 5 a bitmap text control. Any other kind only keeps the
// name. A made control is owned by the font, and the stored control flags replace whatever SetFont
// gave it.
TBIStringListBox::TBIStringListBox(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIListBox(owner_, type_, file) {
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), colours);
  style |= TBLIST_WHOLE_ROWS;
  if (file == nullptr || (file->flags & TBFILE_END)) return;
  uint32_t version = 0, fontFlags = 0, controlFlags = 0;
  if (!TBReadU32(*file, version) || !TBReadU32(*file, fontFlags)) return;
  for (TBIColour& c : colours)
    if (!c.Read(*file)) return;
  if (!TBReadU32(*file, controlFlags)) return;
  char name[TBWIDGET_NAME_BYTES];
  if (!TBReadRecordName(*file, name, sizeof name)) return;
  TBTextControl* control = nullptr;
  if ((fontFlags & 7) == 3) control = new TBFontTextControl(nullptr, 0);
  else if ((fontFlags & 7) == 5) control = new TBBitmapTextControl(nullptr, 0);
  if (control == nullptr) {
    TBStrCpy(font.name, name);
    return;
  }
  SetFont(control, name);
  font.flags |= TBWidgetFont::OWNED;
  control->flags = controlFlags;
}

TBIStringListBox::~TBIStringListBox() = default;

// Mirrors the constructor's order: version, font flags, ten colours, control flags (0 without a
// control), font name.
bool TBIStringListBox::Save(TBFile* file) {
  bool ok = TBIListBox::Save(file) && TBWriteU32(*file, TBSTRINGLIST_RECORD_VERSION) && TBWriteU32(*file, font.SavedFlags());
  for (const TBIColour& c : colours) ok = ok && c.Write(*file);
  return ok && TBWriteU32(*file, font.control != nullptr ? font.control->flags : 0) && TBWriteRecordName(*file, font.name);
}

// A control without any alignment bit gets left alignment.
void TBIStringListBox::SetFont(TBTextControl* control, const char* fontName) {
  font.Set(control, fontName);
  if (font.control != nullptr && !(font.control->flags & (TBWIDGET_LEFT | TBTEXT_RIGHT | TBTEXT_CENTER)))
    font.control->flags |= TBWIDGET_LEFT;
  fullRedraw = true;
  redraw = 1;
}

// ---- Items ----

TBListItem* TBIStringListBox::GetItem(int32_t index) {
  // Every accessor below relies on this for its range check; an index outside 0..count-1 gives
  // null.
  return index >= 0 && index < items.count ? &items[index] : nullptr;
}

void TBIStringListBox::ResetSelection() {
  TBIListBox::ResetSelection();
  items.Clear();
}

// An index equal to count appends. A null text becomes an empty row. The copy is freed if the
// insert fails. The first row moves topIndex off -1.
int32_t TBIStringListBox::InsertItem(int32_t index, const char* text, uint32_t value) {
  if (index < 0 || index > count) return -1;
  char* copy = TBStrDup(text != nullptr ? text : "");
  if (copy == nullptr) return -1;
  if (!items.Insert(index, TBListItem{0, copy, value, 0})) {
    std::free(copy);
    return -1;
  }
  count = items.count;
  fullRedraw = true;
  redraw = 1;
  if (topIndex == -1) topIndex = 0;
  return index;
}

// Without sorting, an order of 0 or an empty list, the row is appended.
int32_t TBIStringListBox::AddItem(const char* text, uint32_t value) {
  int32_t at = count;
  if ((style & TBLIST_SORTED) && sortOrder != 0 && count > 0) {
    // Halving: an equal text goes before the item the search lands on.
    int32_t low = 0, high = count - 1;
    at = -1;
    while (low <= high) {
      const int32_t middle = (low + high) / 2;
      const int cmp = TBStrICmp(text != nullptr ? text : "", items[middle].text);
      if (cmp == 0) {
        at = middle;
        break;
      }
      // Ascending moves right when the text is greater, and any other nonzero order when it is
      // smaller. For "a", "c", "e" and "d": the middle "c" moves low to 2, then "e" moves high to
      // 1, so "d" goes in at 2, before "e".
      if ((cmp > 0) == (sortOrder == 1)) low = middle + 1; else high = middle - 1;
    }
    if (at < 0) at = low;
  }
  return InsertItem(at, text, value);
}

// Keeps a full page in view: with page 4, topIndex 7 and 9 rows left, topIndex becomes 5. The next
// check moves topIndex to -1 once the list is empty. A single selection past the end moves to the
// last row.
bool TBIStringListBox::RemoveItem(int32_t index) {
  if (index < 0 || index >= count) return false;
  items.Remove(index);
  count = items.count;
  fullRedraw = true;
  redraw = 1;
  if (topIndex + page > count) topIndex = std::max(count - page, 0);
  if (topIndex >= count) --topIndex;
  if (hotItem >= count) hotItem = -1;
  if (pressedItem >= count) pressedItem = -1;
  if (count == 0) selection = -1;
  else if (!(style & TBLIST_MULTIPLE) && selection >= count) SelectItem(count - 1, 1);
  return true;
}

int32_t TBIStringListBox::SetItemValue(int32_t index, uint32_t value) {
  TBListItem* item = GetItem(index);
  if (item == nullptr) return -1;
  return static_cast<int32_t>(std::exchange(item->value, value));
}

int32_t TBIStringListBox::GetItemValue(int32_t index) {
  const TBListItem* item = GetItem(index);
  return item != nullptr ? static_cast<int32_t>(item->value) : -1;
}

// The new copy is made before the old text is freed, so a failed copy leaves the item as it was.
bool TBIStringListBox::SetItemText(int32_t index, const char* text) {
  TBListItem* item = GetItem(index);
  if (item == nullptr) return false;
  char* copy = TBStrDup(text != nullptr ? text : "");
  if (copy == nullptr) return false;
  std::free(item->text);
  item->text = copy;
  RedrawItem(index);
  return true;
}

const char* TBIStringListBox::GetItemText(int32_t index) {
  const TBListItem* item = GetItem(index);
  return item != nullptr ? item->text : nullptr;
}

// Index -1 goes to the base. A negative height is stored as 0, which GetItemHeight treats as no
// own height. An unknown index answers 0.
int32_t TBIStringListBox::SetItemHeight(int32_t index, int32_t newHeight) {
  if (index == -1) return TBIListBox::SetItemHeight(index, newHeight);
  TBListItem* item = GetItem(index);
  if (item == nullptr) return 0;
  const int32_t old = static_cast<int32_t>(item->height);
  item->height = static_cast<uint32_t>(std::max(newHeight, 0));
  if (item->height != static_cast<uint32_t>(old)) {
    fullRedraw = true;
    redraw = 1;
  }
  return old;
}

// Falls back from the item's own height to the list's row height, then to the text's height in the
// font, then to 0. An unknown index answers the row height.
int32_t TBIStringListBox::GetItemHeight(int32_t index) {
  const TBListItem* item = GetItem(index);
  if (item == nullptr) return rowHeight;
  if (item->height != 0) return static_cast<int32_t>(item->height);
  if (rowHeight != 0) return rowHeight;
  return font.control != nullptr ? font.control->GetTextHeight(item->text, -1) : 0;
}

// Index -1 gives the base's flags alone. The base adds only the hot, pressed and selected bits.
int32_t TBIStringListBox::GetItemFlags(int32_t index) {
  if (index < -1 || index >= count) return -1;
  const uint32_t base = static_cast<uint32_t>(TBIListBox::GetItemFlags(index)) & (TBITEM_HOT | TBITEM_PRESSED | TBITEM_SELECTED);
  return static_cast<int32_t>(base | (index >= 0 ? items[index].flags : 0u));
}

int32_t TBIStringListBox::SetItemFlags(int32_t index, uint32_t itemFlags) {
  // Answers the flags unchanged while RedrawItem re-enters from the redraw below.
  if (gRedrawGuard > 0) return static_cast<int32_t>(itemFlags);
  if (index == -1) return TBIListBox::SetItemFlags(index, itemFlags);
  TBListItem* item = GetItem(index);
  if (item == nullptr) return -1;
  const uint32_t old = item->flags;
  // The hot, pressed and (single) selected bits follow the list's own state and are not stored;
  // but a look the owner wrote into the record stays while the flags passed keep it, so that
  // redraws and pointer moves, which pass back what GetItemFlags gave, do not wipe it.
  uint32_t state = TBITEM_HOT | TBITEM_PRESSED;
  if (!(style & TBLIST_MULTIPLE)) state |= TBITEM_SELECTED;
  // If the owner had stored HOT and the call passes HOT | X, HOT stays stored with X. The base is
  // then given only X, so it does not take the owner's look for pointer state. The answer ORs the
  // base's result with the old stored flags.
  const uint32_t ownLook = old & state & itemFlags;
  item->flags = (itemFlags & ~state) | ownLook;
  const uint32_t kept = item->flags;
  // The single-row redraw is skipped while a whole redraw is pending or the hotspot is timed.
  if ((kept & TBITEM_REDRAW) && redraw == 0 && !(flags & TBHS_TIMED)) {
    ++gRedrawGuard;
    RedrawItem(index);
    --gRedrawGuard;
  }
  return TBIListBox::SetItemFlags(index, itemFlags & ~ownLook) | static_cast<int32_t>(old);
}

// A prefix that FindString does not match to a row reaches SelectItem with an index GetItem
// rejects, which answers 0.
int32_t TBIStringListBox::SelectString(const char* prefix, int32_t state, int32_t after) {
  return SelectItem(FindString(prefix, after), state);
}

bool TBIStringListBox::IsCurrent(int32_t index) {
  const TBListItem* item = GetItem(index);
  return TBIListBox::IsCurrent(index) || (item != nullptr && (item->flags & TBITEM_SELECTED));
}

// State -1 toggles, 0 clears and any other value sets. Multiple selection is kept in the item
// flags; single selection is kept by the base. A change marks the row for redraw. Answers the old
// state.
int32_t TBIStringListBox::SelectItem(int32_t index, int32_t state) {
  TBListItem* item = GetItem(index);
  if (item == nullptr) return 0;
  const int32_t old = IsCurrent(index) ? 1 : 0;
  const int32_t now = state == -1 ? 1 - old : (state != 0 ? 1 : 0);
  TBIListBox::SelectItem(index, now);
  if (style & TBLIST_MULTIPLE) {
    if (now) item->flags |= TBITEM_SELECTED; else item->flags &= ~TBITEM_SELECTED;
  }
  if (now != old) item->flags |= TBITEM_REDRAW;
  return old;
}

// Order -2 uses the list's own sort order; only 1 and -1 sort.
bool TBIStringListBox::Sort(int32_t order) {
  if (order == -2) order = sortOrder;
  if (order != 1 && order != -1) return false;
  items.compare = order == 1 ? CompareAscending : CompareDescending;
  items.Sort();
  fullRedraw = true;
  redraw = 1;
  return true;
}

// Answers the number of rows InsertString made, not their place: the sort that follows can move
// them anywhere.
int32_t TBIStringListBox::AddString(const char* text, uint32_t value) {
  const int32_t made = InsertString(count, text, value);
  if ((style & TBLIST_SORTED) && sortOrder != 0) Sort(-2);
  return made;
}

// Keeps the text up to the first CR or LF. With a control, it then drops whole UTF-8 characters
// from the end until the width fits LineRoom. Continuation bytes (10xxxxxx) go first, then one
// more byte, so a trailing three-byte character goes in one round. Answers the new row's index, or
// -1.
int32_t TBIStringListBox::AddOneLine(const char* text, uint32_t value) {
  std::string line = text != nullptr ? text : "";
  line = line.substr(0, line.find_first_of("\r\n"));
  const int32_t room = LineRoom();
  if (TBTextControl* control = font.control) {
    // Whole UTF-8 characters come off the end until the rest fits.
    while (!line.empty() && control->GetTextWidth(line.c_str(), static_cast<int32_t>(line.size()), false) > room) {
      while (!line.empty() && (static_cast<uint8_t>(line.back()) & 0xC0) == 0x80) line.pop_back();
      if (!line.empty()) line.pop_back();
    }
  }
  const int32_t index = count;
  return InsertItem(index, line.c_str(), value) < 0 ? -1 : index;
}

int32_t TBIStringListBox::InsertString(int32_t index, const char* text, uint32_t value) {
  TBTextControl* c = font.control;
  // Needs the font control to lay the text out; without one it answers -1.
  if (index < 0 || index > count || c == nullptr) return -1;
  const char* source = text != nullptr ? text : "";
  // Lay the text out in the box's width with no height limit and word wrap; keep the lines.
  std::vector<std::pair<const char*, int32_t>> lines;
  {
  const TBControlState saved(*c);
  c->text = source;
  c->x = x;
  c->y = y;
  c->width = width;
  // The text is wrapped to the box's width with the height kept out of the way, so no line is cut
  // off the bottom.
  c->height = INT32_MAX / 2;
  c->flags |= TBTEXT_MULTILINE;
  c->skipLines = 0;
  TBTextLayout layout(c, true);
  const char* const* table = TBTextLines();
  for (uint32_t i = 0; i < layout.lines; ++i) {
    const char* start = table[i];
    // A line runs to the next line's start or to the end of the text. Trailing CR and LF bytes are
    // dropped, and the length is capped at TBSTRINGLIST_LINE_MAX.
    const char* end = table[i + 1] != nullptr ? table[i + 1] : start + std::strlen(start);
    while (end > start && (end[-1] == '\n' || end[-1] == '\r')) --end;
    lines.emplace_back(start, static_cast<int32_t>(std::min<ptrdiff_t>(end - start, TBSTRINGLIST_LINE_MAX)));
  }
  }
  TBTextLayoutForget();
  if (lines.empty()) lines.emplace_back(source, 0);  // an empty text is one empty row
  int32_t made = 0;
  for (const auto& [start, length] : lines) {
    const std::string line(start, static_cast<size_t>(length));
    // A failed insert part way answers -1 and keeps the rows already made.
    if (InsertItem(index + made, line.c_str(), value) < 0) return -1;
    ++made;
  }
  return made;
}

// ---- Drawing ----

void TBIStringListBox::RenderIn(const TBRect& r) {
  // Redraws the button image of the list itself inside r only; the erase bit, the flags and the
  // clip are restored afterwards.
  if (buffer == nullptr) return;
  const TBRect saved = buffer->clip;
  const uint32_t savedFlags = flags;
  buffer->clip = TBClipTo(saved, r);
  flags &= ~TBHS_ERASE;
  TBIButton::Draw();
  flags = savedFlags;
  buffer->clip = saved;
}

void TBIStringListBox::FillWith(const TBIColour& colour, const TBRect& r) { TBFillWithColour(*buffer, colour.Color(), r); }

// Without a set colour, this paints what lies under the list, then draws the list's own image back
// over that area.
void TBIStringListBox::PaintBackground(const TBIColour& colour, const TBRect& r) {
  if (colour.set) {
    FillWith(colour, r);
    return;
  }
  // No colour: what lies under the list shows through, and a row that went leaves nothing there.
  PaintUnder(r);
  RenderIn(r);
}

// Each tab-separated piece goes to one column. Pieces beyond the last column are ignored, and
// missing pieces leave columns empty. A column of width 0 or less skips its piece. Separators take
// 8 pixels of a column and sit 4 pixels before its right edge. Centring in a 100-wide column with
// separators and 40-wide text starts (92 - 40) / 2 = 26 in. Each piece is clipped to its column
// unless TBLIST_OVERRUN is set.
void TBIStringListBox::DrawColumns(const char* text, int32_t px, int32_t py, const TBRect& row) {
  TBTextControl* c = font.control;
  const TBRect saved = buffer->clip;
  const TBRect rowClip = TBClipTo(saved, row);
  int64_t columnX = px;
  const char* piece = text;
  for (int32_t i = 0; i < columns.count && piece != nullptr; ++i) {
    const TBListColumn column = columns[i];
    const char* tab = std::strchr(piece, '\t');
    const int32_t n = static_cast<int32_t>(tab != nullptr ? tab - piece : static_cast<ptrdiff_t>(std::strlen(piece)));
    if (column.width > 0) {
      const int32_t usable = column.width - ((style & TBLIST_SEPARATORS) ? 8 : 0);
      const int32_t w = c->GetTextWidth(piece, n, false);
      int64_t at = columnX;
      if (column.flags & TBCOLUMN_CENTRE) at += (usable - w) / 2;
      else if (column.flags & TBCOLUMN_RIGHT) at += usable - w;
      buffer->clip = (style & TBLIST_OVERRUN) ? rowClip
                                              : TBClipTo(rowClip, TBRect{static_cast<int32_t>(columnX), row.y, std::max(usable, 0), row.h});
      c->DrawText(piece, static_cast<int32_t>(at), py, n);
      if ((style & TBLIST_SEPARATORS) && !(column.flags & TBCOLUMN_NO_SEPARATOR)) {
        buffer->clip = rowClip;
        DrawItem(TBITEM_SEPARATOR_INDEX, static_cast<int32_t>(columnX + column.width - 4), py, 0);
      }
    }
    columnX += column.width;
    piece = tab != nullptr ? tab + 1 : nullptr;
  }
  buffer->clip = saved;
}

// The background index fills the whole box with the normal background colour. The separator index
// draws a vertical line down to the box's bottom in the normal text colour, when that colour is
// set.
bool TBIStringListBox::DrawItem(int32_t index, int32_t px, int32_t py, uint32_t state) {
  if (buffer == nullptr) return false;
  const TBRect box{x, y, width, height};
  if (index == TBITEM_BACKGROUND_INDEX) {
    PaintBackground(colours[TBISTRING_NORMAL + TBISTRING_BACK], box);
    return true;
  }
  if (index == TBITEM_SEPARATOR_INDEX) {
    const TBIColour& line = colours[TBISTRING_NORMAL + TBISTRING_TEXT];
    if (line.set) {
      TBColor old{};
      buffer->SetColor(line.Color(), &old);
      buffer->DrawLine(px, py, px, y + height - 1);
      buffer->SetColor(old);
    }
    return true;
  }
  TBTextControl* c = font.control;
  TBListItem* item = GetItem(index);
  if (c == nullptr || item == nullptr) return false;
  const int32_t h = GetItemHeight(index);
  const TBRect row{x, py, width, h};
  // State bits whose colour slot is not set are dropped, so such a state draws like the one
  // without it.
  if (!colours[TBISTRING_PRESSED].set) state &= ~TBITEM_PRESSED;
  if (!colours[TBISTRING_HOT].set) state &= ~TBITEM_HOT;
  if (!colours[TBISTRING_SELECTED].set) state &= ~TBITEM_SELECTED;
  const int32_t pair = PairOf(state);
  if (state & TBITEM_BACKGROUND) PaintBackground(colours[pair + TBISTRING_BACK], row);
  const TBIColour& ink = colours[pair + TBISTRING_TEXT];
  if (!ink.set) return true;
  // The control is borrowed for one row: no wrapping, overhang on and the row as its area. The
  // buffer and its colour are restored once the text is drawn.
  TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
  TBColor old{};
  buffer->SetColor(ink.Color(), &old);
  {
  const TBControlState saved(*c);
  c->text = item->text;
  c->x = px;
  c->y = py;
  c->width = width;
  c->height = h;
  c->flags = (c->flags | TBTEXT_OVERHANG) & ~TBTEXT_MULTILINE;
  if (columns.count == 0) {
    const TBRect clip = buffer->clip;
    buffer->clip = TBClipTo(clip, row);
    c->Draw();
    buffer->clip = clip;
  } else {
    DrawColumns(item->text, px, py, row);
  }
  }
  buffer->SetColor(old);
  TBBuffer::MakeCurrent(previous);
  return true;
}

// The base takes over first. Only when the other is also a string list box are the items swapped,
// this list's own being cleared first so that the other ends up empty; the colours are also copied
// and the font handed over.
void TBIStringListBox::TakeOver(TBIListBox& other) {
  TBIListBox::TakeOver(other);
  auto* o = dynamic_cast<TBIStringListBox*>(&other);
  if (o == nullptr) return;
  items.Clear();
  std::swap(items.data, o->items.data);
  std::swap(items.count, o->items.count);
  std::swap(items.capacity, o->items.capacity);
  std::swap(items.flags, o->items.flags);
  std::copy(std::begin(o->colours), std::end(o->colours), colours);
  o->font.GiveTo(font);
}
