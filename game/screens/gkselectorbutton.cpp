/*
 * Shows a string list box as a single line: the selected item's text centred between a left and a
 * right arrow over a bar drawn from an image strip in one of two looks. Items come from a text
 * list file, either all its lines or one separator-delimited section, optionally as "value,text"
 * lines. HandleKey and HandleEvent keep hover, press and arrow-key bits in selectorState, capture
 * the pointer while a press is held and step the selection back or forward on release or per wheel
 * notch; Draw paints from those bits. The free functions find a selector by id and read or change
 * its selection.
 */
#include "game/screens/gkselectorbutton.h"

#include <algorithm>
#include <cstring>

#include "toolbox/interface/widgettext.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtextcontrol.h"

namespace {

constexpr const char* kSelectorCannotLoad = "Unable to load selector button bitmaps (%s)!";
constexpr const char* kSelectorTooFew = "Not enough images in selector button bitmaps (%s)!";

// Frames of a strip: the arrow's size, the bar's ends and middle (and while active), the arrows.
enum : uint32_t {
  kArrowSize = 0,
  kBarLeft = 1,
  kBarMiddle = 2,
  kBarRight = 3,
  kActiveBar = 4,  // added to the bar's frames while active
  kLeftArrow = 8,
  kRightArrow = 9,
  kHot = 2,      // added to an arrow's frame
  kPressed = 4,
};

// The text is centred both ways between the arrows.
constexpr uint32_t kTextFlags = TBTEXT_CENTER | TBTEXT_VCENTER | TBTEXT_CENTER_BLOCK;
// The look is the style word's low seven bits; the bits above hold flags such as
// GKSELECTOR_NUMBERED.
constexpr uint32_t kLookMask = 0x7F;

// Right and bottom edges are summed in 64 bits so a rectangle near the int limit cannot wrap.
bool Contains(const TBRect& r, int32_t px, int32_t py) {
  return px >= r.x && py >= r.y && int64_t{px} < int64_t{r.x} + r.w && int64_t{py} < int64_t{r.y} + r.h;
}

}  // namespace

GKArtTable GKSelectorButton::strips[GKSELECTOR_LOOKS] = {
    {"GKSelector1.tbb", GKSELECTOR_IMAGES, kSelectorCannotLoad, kSelectorTooFew},
    {"GKSelector2.tbb", GKSELECTOR_IMAGES, kSelectorCannotLoad, kSelectorTooFew},
};

const GKSelectorLook GKSelectorButton::looks[GKSELECTOR_LOOKS] = {
    {"Selector #1", "Arial20.tbf", 120, 26, {{1, 255, 255, 255, 255}, {1, 128, 128, 128, 255}, {1, 0, 0, 0, 255}}},
    {"Selector #2", "Arial22.tbf", 110, 33, {{1, 0, 0, 0, 255}, {1, 255, 255, 255, 255}, {1, 155, 155, 155, 255}}},
};

// Record after the list box's: u16 style word, i8 section, u8 separator, list file name; reading
// stops at the first failure, leaving look 0, section -1, separator '#' and no name.
GKSelectorButton::GKSelectorButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIStringListBox(owner_, type_, file) {
  char name[TBWIDGET_NAME_BYTES] = {};
  if (file != nullptr) {
    uint16_t styleWord = 0;
    int8_t storedSection = -1;
    uint8_t storedSeparator = '#';
    if (!(file->flags & TBFILE_END) && TBReadU16(*file, styleWord) && TBReadU8(*file, reinterpret_cast<uint8_t&>(storedSection)) &&
        TBReadU8(*file, storedSeparator))
      TBReadRecordName(*file, name, sizeof name);
    // A look number of 2 or more reads as look 0.
    look = (styleWord & kLookMask) < GKSELECTOR_LOOKS ? styleWord & kLookMask : 0;
    numbered = (styleWord & GKSELECTOR_NUMBERED) != 0;
    section = storedSection;
    separator = storedSeparator;
  } else {
    const GKSelectorLook& row = looks[look];
    width = row.width;
    height = row.height;
    colours[TBISTRING_NORMAL + TBISTRING_TEXT] = row.colours[0];
    SetFont(nullptr, row.font);
  }
  // Opened before LayoutArrows, which takes the arrow size from frame 0 of this look's strip.
  LoadStyleBitmaps();
  LayoutArrows();
  // A record cut short reads no list.
  if (name[0] != 0 && !(file->flags & TBFILE_END)) SetListFile(name);
}

bool GKSelectorButton::LoadStyleBitmaps() { return strips[look].Open(); }

void GKSelectorButton::FrameSize(uint32_t frame, int32_t* w, int32_t* h) const { strips[look].FrameSize(frame, w, h); }

// Example: width 120 and a 20-wide arrow put the right arrow at x+100; both arrows sit at the top
// edge.
void GKSelectorButton::LayoutArrows() {
  int32_t w = 0, h = 0;
  FrameSize(kArrowSize, &w, &h);
  leftArrow = TBRect{x, y, w, h};
  rightArrow = TBRect{x + width - w, y, w, h};
}

void GKSelectorButton::Move(int32_t dx, int32_t dy, bool keepImage) {
  TBIButton::Move(dx, dy, keepImage);
  LayoutArrows();
}

// The width never drops below the summed widths of frames 0 to 4; the height is the arrow's, and
// dh counts only when that is 0.
void GKSelectorButton::ResizeRect(int32_t dw, int32_t dh) {
  int32_t least = 0, arrowHeight = 0;
  for (uint32_t f = 0; f <= kActiveBar; ++f) {
    int32_t w = 0, h = 0;
    FrameSize(f, &w, &h);
    least += w;
    if (f == kArrowSize) arrowHeight = h;
  }
  width = std::max(width + dw, least);
  height = arrowHeight > 0 ? arrowHeight : height + dh;
  fullRedraw = true;
  redraw = 1;
  LayoutArrows();
}

// Loads frames 0 to 3 and relays the arrows; false when the strip cannot be had, the rectangle
// being the whole button either way.
bool GKSelectorButton::GetFrameRect(int32_t, TBRect* out) {
  TBBitmapTable* strip = strips[look].Frames(0, kBarRight + 1);
  if (strip != nullptr)
    for (uint32_t f = 0; f <= kBarRight; ++f) strip->LoadImages(static_cast<int32_t>(f));
  LayoutArrows();
  if (out != nullptr) *out = TBRect{x, y, width, height};
  return strip != nullptr;
}

// Succeeds only when every field writes and the name write reports its length plus the terminator,
// e.g. 10 for a nine-character name.
bool GKSelectorButton::Save(TBFile* file) {
  const uint16_t styleWord = static_cast<uint16_t>(look | (numbered ? GKSELECTOR_NUMBERED : 0));
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(listFile.size(), TBWIDGET_NAME_BYTES - 1));
  return TBIStringListBox::Save(file) && TBWriteU16(*file, styleWord) && TBWriteU8(*file, static_cast<uint8_t>(section)) &&
         TBWriteU8(*file, separator) && file->WriteString(listFile.c_str(), TBWIDGET_NAME_BYTES, 0) == length + 1;
}

// The selected item is also made the top line of the list.
int32_t GKSelectorButton::SelectItem(int32_t index, int32_t state) {
  const int32_t old = TBIStringListBox::SelectItem(index, state);
  if (selection >= 0) SetTopIndex(selection);
  return old;
}

int32_t GKSelectorButton::SelectString(const char* prefix, int32_t state, int32_t after) {
  return SelectItem(FindString(prefix, after), state);
}

// Trimmed to fit the record's name field; -1 reloads the same section.
void GKSelectorButton::SetListFile(const char* name) {
  listFile = name != nullptr ? std::string(name).substr(0, TBWIDGET_NAME_BYTES - 1) : std::string();
  LoadList(-1);
}

// Returns the item count, 0 when there is no name or the file will not open; -1 keeps the current
// section.
int32_t GKSelectorButton::LoadList(int32_t wanted) {
  if (wanted != -1) section = wanted;
  ResetSelection();
  if (listFile.empty()) return 0;
  TBFile list;
  if (!list.Open(listFile.c_str(), "rt")) {
    TBErrorMessage("GKSelectorButton::LoadList()\nUnable to open the list file \"%s\".", listFile.c_str());
    return 0;
  }
  char line[GKSELECTOR_LINE + 1];
  int32_t passed = 0;
  uint32_t index = 0;
  while (list.ReadString(line, sizeof line, '\n') != 0) {
    // Section 0 or below: every line is an item, empty ones included, its value its line number,
    // and the numbered flag is ignored.
    if (section <= 0) {
      AddItem(line, index++);
      continue;
    }
    // Example: section 2 with separator '#' skips lines through the second '#' line, then reads up
    // to the next '#' line or an empty one.
    if (passed < section) {
      if (line[0] == static_cast<char>(separator)) ++passed;
      continue;
    }
    if (line[0] == static_cast<char>(separator) || line[0] == 0) break;
    if (!numbered) {
      AddItem(line, index++);
      continue;
    }
    // "3,Trout" gives value 3 and text "Trout"; a line without a comma keeps its whole text with
    // value 0.
    const char* comma = std::strchr(line, ',');
    AddItem(comma != nullptr ? comma + 1 : line, comma != nullptr ? static_cast<uint32_t>(TBAtoi(line)) : 0u);
  }
  // The first item is selected whenever the list holds any.
  if (count > 0) SelectItem(0, 1);
  return count;
}

// True only when the selection changed, so a list whose other items are all disabled yields false.
bool GKSelectorButton::Step(int32_t direction) {
  if (count <= 0) return false;
  const int32_t from = selection;
  // With no selection the search starts from item 0, so the first step lands on item 1 or the last
  // item.
  int32_t at = from < 0 ? 0 : from;
  for (int32_t tries = 0; tries < count; ++tries) {
    // Wraps both ways: with 5 items, 4 plus 1 gives 0 and 0 minus 1 gives 4.
    at = ((at + direction) % count + count) % count;
    if (!(GetItemFlags(at) & TBITEM_DISABLED)) {
      SelectItem(at, 1);
      break;
    }
  }
  return selection != from;
}

uint32_t GKSelectorButton::HandleEvent(uint32_t event) {
  // A list with items always shows one selected.
  if (count > 0 && selection < 0) SelectItem(0, 1);
  // A disabled selector drops its press and any capture it held, and takes no events.
  if (flags & TBHS_DISABLED) {
    if (selectorState != 0) redraw = 1;
    selectorState = 0;
    pressedPart = GKSEL_PART_NONE;
    if (TBEvents.captureHolder == this) TBEvents.captureHolder = nullptr;
    return 0;
  }
  const TBEventBlock& c = TBEvents.current;
  const uint32_t left = c.buttons[TBBUTTON_LEFT], right = c.buttons[TBBUTTON_RIGHT];
  constexpr uint32_t kPress = TBBUTTON_PRESSED | TBBUTTON_DOUBLE;
  const bool down = ((left | right) & TBBUTTON_DOWN) != 0;
  const bool pressed = ((left | right) & kPress) != 0;
  const bool over = c.pointerBuffer == buffer;
  const bool inside = (event & TBEV_INSIDE) || (over && Contains(TBRect{x, y, width, height}, c.pointerX, c.pointerY));
  // The key bits come from HandleKey; the rebuilt state below keeps none of them, so each arrow
  // key acts in one call only.
  const bool keyLeft = (selectorState & GKSEL_KEY_LEFT) != 0, keyRight = (selectorState & GKSEL_KEY_RIGHT) != 0;
  const uint16_t before = selectorState;
  const int32_t selectedBefore = selection;

  // The state again: a held press keeps the arrow it acts on.
  uint16_t now = (selectorState & GKSEL_HELD) ? selectorState & (GKSEL_HELD | GKSEL_ON_LEFT | GKSEL_ON_RIGHT) : 0;
  // A key or a held button shows the arrow pressed; the pointer alone shows it hot.
  if (keyLeft || (over && Contains(leftArrow, c.pointerX, c.pointerY)))
    now |= GKSEL_ON_LEFT | ((down || keyLeft) ? GKSEL_LEFT_PRESSED : GKSEL_LEFT_HOT);
  if (keyRight || (over && Contains(rightArrow, c.pointerX, c.pointerY)))
    now |= GKSEL_ON_RIGHT | ((down || keyRight) ? GKSEL_RIGHT_PRESSED : GKSEL_RIGHT_HOT);

  uint32_t result = 0;
  // A key acts as a press on its arrow; with no button down the release block below handles it in
  // this same call, so each key steps once.
  if (keyLeft || keyRight) {
    TBEvents.captureHolder = this;
    now |= GKSEL_HELD;
    pressedPart = keyLeft ? GKSEL_PART_LEFT : GKSEL_PART_RIGHT;
  } else if (TBEvents.captureHolder == nullptr && inside) {
    if (!pressed) {
      const bool entered = ((now & GKSEL_ON_LEFT) && !(before & GKSEL_ON_LEFT)) || ((now & GKSEL_ON_RIGHT) && !(before & GKSEL_ON_RIGHT));
      // Sound 1 plays once as the pointer enters an arrow.
      if (entered) PlaySound(1);
      // The wheel steps too: away from the player goes back, as a list scrolls up.
      for (int32_t n = c.wheel; n != 0; n += n > 0 ? -1 : 1) {
        const int32_t direction = n > 0 ? -1 : 1;
        // Example: a wheel value of 2 makes two steps back, each marking the left part clicked.
        Step(direction);
        result |= TBEV_CLICKED | uint32_t{direction < 0 ? GKSEL_PART_LEFT : GKSEL_PART_RIGHT};
      }
    } else {
      // On an arrow the press acts on it; elsewhere on the bar the left button goes back and the
      // right one forward.
      pressedPart = (now & GKSEL_ON_LEFT)    ? GKSEL_PART_LEFT
                    : (now & GKSEL_ON_RIGHT) ? GKSEL_PART_RIGHT
                    : (left & TBBUTTON_DOWN) ? GKSEL_PART_BACK
                                             : GKSEL_PART_FORWARD;
      TBEvents.captureHolder = this;
      now |= GKSEL_HELD;
    }
  }
  // The step happens on release, wherever the pointer then is, in the direction of the part
  // pressed.
  if (TBEvents.captureHolder == this && !((left | right) & TBBUTTON_DOWN) && (now & GKSEL_HELD)) {
    TBEvents.captureHolder = nullptr;
    now &= static_cast<uint16_t>(~GKSEL_HELD);
    const bool back = pressedPart == GKSEL_PART_LEFT || pressedPart == GKSEL_PART_BACK;
    if (pressedPart != GKSEL_PART_NONE) {
      Step(back ? -1 : 1);
      result |= TBEV_CLICKED | uint32_t{back ? GKSEL_PART_LEFT : GKSEL_PART_RIGHT};
    }
    pressedPart = GKSEL_PART_NONE;
  }
  // Sound 2 plays for any change of selection in this call, from keys, wheel or release.
  if (selection != selectedBefore) PlaySound(2);
  // Active while capturing or under the pointer: Draw then uses the active bar frames.
  if (TBEvents.captureHolder == this || inside) {
    now |= GKSEL_ACTIVE;
    result |= TBEV_HANDLED;
  }
  selectorState = now;
  if (selectorState != before || selection != selectedBefore) redraw = 1;
  return result;
}

// Acts only while the pointer is over the selector; key 137 sets the left key bit and 138 the
// right one.
int32_t GKSelectorButton::HandleKey(int32_t) {
  TBEventBlock& c = TBEvents.current;
  if (c.pointerBuffer != buffer || !Contains(TBRect{x, y, width, height}, c.pointerX, c.pointerY)) return 0;
  if (c.keyCode != 137 && c.keyCode != 138) return 0;
  // With an empty list the key is still taken but sets no bit.
  if (count > 0) selectorState |= c.keyCode == 137 ? GKSEL_KEY_LEFT : GKSEL_KEY_RIGHT;
  c.keyCode = 0;
  redraw = 1;
  return -1;
}

// The width between the two arrows.
int32_t GKSelectorButton::LineRoom() {
  int32_t arrowWidth = 0, h = 0;
  FrameSize(kArrowSize, &arrowWidth, &h);
  return width - 2 * arrowWidth;
}

void GKSelectorButton::Draw() {
  if ((flags & TBHS_HIDDEN) || buffer == nullptr) return;
  // A disabled selector is greyed.
  const uint32_t wasDisabled = (flags & TBHS_DISABLED) ? buffer->SetFlags(TBBUF_CHECKER) : buffer->ClearFlags(TBBUF_CHECKER);
  int32_t arrowWidth = 0, h = 0;
  FrameSize(kArrowSize, &arrowWidth, &h);
  if (TBBitmapTable* strip = strips[look].Frames(0, GKSELECTOR_IMAGES)) {
    auto blit = [&](uint32_t frame, int32_t at, int32_t top) {
      if (const TBImageRecord* image = strip->LoadImages(static_cast<int32_t>(frame))) buffer->Blit(image, at, top, 0);
    };
    auto frameWidth = [&](uint32_t frame) {
      int32_t w = 0, ignored = 0;
      FrameSize(frame, &w, &ignored);
      return w;
    };
    // Active bar pieces lie four frames after the plain ones.
    const uint32_t shift = (selectorState & GKSEL_ACTIVE) ? uint32_t{kActiveBar} : 0u;
    const int32_t barLeft = x + arrowWidth, barEnd = x + width - arrowWidth;
    // The right end piece ends where the right arrow begins.
    const int32_t rightEnd = barEnd - frameWidth(kBarRight + shift);
    blit((selectorState & GKSEL_LEFT_PRESSED) ? kLeftArrow + kPressed : (selectorState & GKSEL_LEFT_HOT) ? kLeftArrow + kHot : kLeftArrow,
         leftArrow.x, leftArrow.y);
    blit(kBarLeft + shift, barLeft, y);
    // The middle tiles up to the right end, the last one cut there.
    const TBRect keep = buffer->clip;
    buffer->clip = GKClipTo(keep, TBRect{barLeft, y, rightEnd - barLeft, height});
    const int32_t step = frameWidth(kBarMiddle + shift);
    const int64_t stop = int64_t{buffer->clip.x} + buffer->clip.w;
    if (step > 0)
      for (int64_t at = GKFirstTile(barLeft + frameWidth(kBarLeft + shift), buffer->clip.x, step); at < stop; at += step)
        blit(kBarMiddle + shift, static_cast<int32_t>(at), y);
    buffer->clip = keep;
    blit(kBarRight + shift, rightEnd, y);
    blit((selectorState & GKSEL_RIGHT_PRESSED) ? kRightArrow + kPressed : (selectorState & GKSEL_RIGHT_HOT) ? kRightArrow + kHot : kRightArrow,
         rightArrow.x, rightArrow.y);
  }
  // With no selection there may be no text, and only the strip is drawn.
  const char* text = GetItemText(selection);
  TBTextControl* control = font.control;
  if (text != nullptr && control != nullptr) {
    TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
    TBColor old{};
    buffer->SetColor(colours[TBISTRING_NORMAL + TBISTRING_TEXT].Color(), &old);
    {
      TBControlState keep(*control);
      control->text = text;
      control->x = x + arrowWidth;
      control->y = y;
      control->width = width - 2 * arrowWidth;
      control->height = height;
      control->flags = kTextFlags;
      control->skipLines = 0;
      TBTextLayoutForget();
      control->Draw();
    }
    TBTextLayoutForget();
    buffer->SetColor(old);
    TBBuffer::MakeCurrent(previous);
  }
  if (wasDisabled) buffer->SetFlags(TBBUF_CHECKER); else buffer->ClearFlags(TBBUF_CHECKER);
}

// Null when the id names no widget or one of another kind.
GKSelectorButton* GetSelectorButton(uint32_t id) { return dynamic_cast<GKSelectorButton*>(TBFindButton(id)); }

// Selects the first item with that value and returns its index, or -1 when there is none or no
// selector.
int32_t SelectSelectorValue(uint32_t id, int32_t value) {
  GKSelectorButton* s = GetSelectorButton(id);
  if (s == nullptr) return -1;
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->GetItemValue(i) == value) {
      s->SelectItem(i, 1);
      return i;
    }
  }
  return -1;
}

// Returns the selector, null when the id names none.
GKSelectorButton* SetSelectorIndex(uint32_t id, int32_t index) {
  GKSelectorButton* s = GetSelectorButton(id);
  if (s != nullptr) s->SelectItem(index, 1);
  return s;
}

// -1 when there is no selector or nothing is selected.
int32_t GetSelectorValue(uint32_t id) {
  GKSelectorButton* s = GetSelectorButton(id);
  return s != nullptr && s->selection >= 0 ? s->GetItemValue(s->selection) : -1;
}

const char* GetSelectorText(uint32_t id) {
  GKSelectorButton* s = GetSelectorButton(id);
  return s != nullptr ? s->GetItemText(s->selection) : nullptr;
}

// Wraps like Step but skips no disabled items: 4 items, selection 0 and delta -1 give 3; then the
// click hook, or OnClick without one, runs even for an empty list.
int32_t StepSelector(uint32_t id, int32_t delta) {
  GKSelectorButton* s = GetSelectorButton(id);
  if (s == nullptr) return -1;
  if (s->count > 0) s->SelectItem(((s->selection + delta) % s->count + s->count) % s->count, 1);
  if (s->clickHook != nullptr) s->clickHook(id, 0);
  else s->OnClick(0);
  return s->selection;
}

// The item count of the reloaded list, or -1 when there is no selector.
int32_t ReloadSelectorList(uint32_t id, int32_t section) {
  GKSelectorButton* s = GetSelectorButton(id);
  return s != nullptr ? s->LoadList(section) : -1;
}
