/*
 * Implements the scroll bar's record, value, geometry, input and drawing. The part geometry comes
 * from the bitmap set: WorkOutGeometry takes each part's frames and axis extent from its tag, and
 * WorkOutTrack stretches a track that has no image between the arrows. Every change of value
 * passes through SetValue, which rounds and clamps it. On each event pass, HandleEvent lets
 * UpdatePart step the parts' frames, with the pressed part first, and hands the first part that
 * acts to Fire. It then takes or drops the capture and calls SyncBuddy. Draw points the button's
 * sequence, frame and image fields at one part at a time, calls TBIButton::Draw and restores them.
 */
#include "toolbox/interface/tbiscrollbar.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"

namespace {

// A button word counts as a new press in this pass only with the pressed or double bit; a button
// that is merely held down does not.
constexpr uint32_t kScrollPress = TBBUTTON_PRESSED | TBBUTTON_DOUBLE;

// Half-open test, widened to 64 bits so that x + w cannot overflow: with r.x 10 and r.w 5, px 10
// to 14 is inside and 15 is outside.
bool Contains(const TBRect& r, int32_t px, int32_t py) {
  return px >= r.x && py >= r.y && int64_t{px} < int64_t{r.x} + r.w && int64_t{py} < int64_t{r.y} + r.h;
}

// A rectangle with no positive width or height adds nothing, so the union with an empty one is the
// other rectangle; two empty ones give b.
TBRect Union(const TBRect& a, const TBRect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int32_t right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
  return TBRect{left, top, right - left, bottom - top};
}

}  // namespace

// The hotspot flags are set before any read, so they hold even without a file. A field is taken
// from the record only when its read succeeded, so a short record keeps the defaults. The version
// is read and ignored. A part tag that fails to read stays 0 and marks the part absent. The tags
// come in part order: decrease, increase, thumb, track.
TBIScrollBar::TBIScrollBar(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIButton(owner_, type_, file) {
  flags |= TBHS_ALWAYS | TBHS_PENDING;
  if (file == nullptr) return;
  uint32_t version = 0, storedFlags = 0, storedBuddy = 0;
  int16_t rate = 4, storedStep = 1;
  TBReadU32(*file, version);
  if (TBReadU32(*file, storedFlags)) barFlags = storedFlags;
  if (TBReadU32(*file, storedBuddy)) buddyId = storedBuddy;
  if (TBReadI16(*file, rate)) repeatRate = rate;
  if (TBReadI16(*file, storedStep)) step = storedStep;
  for (int32_t part = 0; part < 4; ++part) {
    uint32_t tag = 0;
    TBReadU32(*file, tag);
    SetPartSequence(part, tag);
  }
}

// One function-local instance, made on first call, is shared by every bar that does not override
// Shared.
TBScrollBarShared& TBIScrollBar::Shared() const {
  static TBScrollBarShared shared;
  return shared;
}

// Clears the buddy's back pointer so that the buddy does not keep pointing at a destroyed bar.
TBIScrollBar::~TBIScrollBar() {
  if (buddy != nullptr) buddy->bar = nullptr;
}

// The && chain stops at the first failed write. The repeat rate and the step go out as 16 bits,
// matching the i16 reads of the constructor. The part tags follow in index order.
bool TBIScrollBar::Save(TBFile* file) {
  bool ok = TBIButton::Save(file) && TBWriteU32(*file, TBBAR_RECORD_VERSION) && TBWriteU32(*file, barFlags) &&
            TBWriteU32(*file, buddyId) && TBWriteU16(*file, static_cast<uint16_t>(repeatRate)) &&
            TBWriteU16(*file, static_cast<uint16_t>(step));
  for (const TBScrollBarPart& p : parts) ok = ok && TBWriteU32(*file, p.tag);
  return ok;
}

// With 0x1234 in the upper half, the low 16 bits are a signed percentage of the page. With the
// default 25 and a page of 200, the result is 200 * 25 / 100 = 50. A page of 0 gives 0, and
// HandleEvent then ignores the wheel. Any other amount is used as value units.
int32_t TBIScrollBar::WheelStep() const {
  if ((wheelAmount >> 16) == 0x1234) return page * static_cast<int16_t>(wheelAmount & 0xFFFF) / 100;
  return static_cast<int32_t>(wheelAmount);
}

int32_t TBIScrollBar::GetFreeLength() const { return parts[TBBAR_TRACK].length - parts[TBBAR_THUMB].length; }

// Maps the value onto the free length. With minimum 0, maximum 100, free length 50 and value 40,
// the offset is 40 * 50 / 100 = 20. The integer path rounds the value first; the float path
// truncates only the product. A zero range or zero free length answers 0 before any division.
int32_t TBIScrollBar::GetThumbOffset() const {
  const int32_t range = maximum - minimum, free = GetFreeLength();
  if (range == 0 || free == 0) return 0;
  if (barFlags & TBBAR_FLOAT) return static_cast<int32_t>((value - static_cast<float>(minimum)) * static_cast<float>(free) / static_cast<float>(range));
  return static_cast<int32_t>(value - static_cast<float>(minimum) + 0.5f) * free / range;
}

// Without TBBAR_FLOAT the value is rounded half up: 2.5 becomes 3 and -2.5 becomes -2. The maximum
// is applied last, so it wins when the minimum lies above it. With end states, bit 0 (decrease)
// and bit 1 (increase) of visibleParts show whether the value can still move that way. A change of
// those bits sets eraseState so that Draw repaints what lies below.
float TBIScrollBar::SetValue(float v) {
  const float old = value;
  if (!(barFlags & TBBAR_FLOAT)) v = std::trunc(v + 0.5f);
  v = std::max(v, static_cast<float>(minimum));
  v = std::min(v, static_cast<float>(maximum));
  value = v;
  if (barFlags & TBBAR_END_STATES) {
    const uint32_t shown = (visibleParts & ~3u) | (value > static_cast<float>(minimum) ? 1u : 0u) |
                           (static_cast<float>(maximum) > value ? 2u : 0u);
    if (shown != visibleParts) eraseState = 1;
    visibleParts = shown;
  }
  if (value != old) redraw = 1;
  return old;
}

// The delta is in value units and passes through SetValue, so rounding and clamping apply.
float TBIScrollBar::ScrollBy(int32_t delta) { return SetValue(value + static_cast<float>(delta)); }

// Keeps the value at the same fraction of the range: 50 of a 0..100 range becomes 200 * (50 / 100)
// = 100 in a 0..200 range. With an old range of 0, the value is only clamped. Empty() also depends
// on TBBAR_END_STATES, and entering or leaving the empty state sets eraseState to 1 or 0.
void TBIScrollBar::SetRange(int32_t newMinimum, int32_t newMaximum) {
  const bool wasEmpty = Empty();
  const float old = value;
  const int32_t oldRange = maximum - minimum;
  minimum = newMinimum;
  maximum = newMaximum;
  // With minimum 0 this keeps the relative position.
  SetValue(oldRange != 0 ? static_cast<float>(maximum - minimum) * (old / static_cast<float>(oldRange)) : old);
  if (value != old) redraw = 1;
  if (Empty() != wasEmpty) {
    redraw = 1;
    eraseState = Empty() ? 1 : 0;
  }
}

// Each of these three setters stores the new value without checks and answers the old one.
int32_t TBIScrollBar::SetPage(int32_t newPage) { return std::exchange(page, newPage); }
int32_t TBIScrollBar::SetStep(int32_t newStep) { return std::exchange(step, newStep); }
int32_t TBIScrollBar::SetRepeatRate(int32_t rate) { return std::exchange(repeatRate, rate); }

// Only a change of the horizontal bit re-derives the parts, because start and length come from the
// x or the y axis of the frame rectangles; other flags act at their next use.
uint32_t TBIScrollBar::SetFlags(uint32_t newFlags) {
  const uint32_t old = barFlags;
  barFlags = newFlags;
  if ((old ^ newFlags) & TBBAR_HORIZONTAL)
    for (int32_t part = 0; part < 4; ++part) WorkOutGeometry(part);
  return old;
}

// Modes -1, 0 and 1 go through TBModifyBits; any other mode leaves the flags untouched and answers
// them.
uint32_t TBIScrollBar::ModifyFlags(uint32_t bits, int32_t mode) {
  if (mode < -1 || mode > 1) return barFlags;  // another mode only answers
  return SetFlags(TBModifyBits(barFlags, bits, mode));
}

// Re-derives the part's frames and extent, which also reworks an image-less track, and answers the
// old tag.
int32_t TBIScrollBar::SetPartSequence(int32_t part, uint32_t tag) {
  if (part < 0 || part > 3) return -1;
  const uint32_t old = parts[part].tag;
  parts[part].tag = tag;
  WorkOutGeometry(part);
  redraw = 1;
  return static_cast<int32_t>(old);
}

int32_t TBIScrollBar::GetPartSequence(int32_t part) const {
  return part < 0 || part > 3 ? -1 : static_cast<int32_t>(parts[part].tag);
}

// The part is first reset to an absent one. A negative sequence start or length is taken as 0. The
// start and length come from the first frame along the bar's axis, shifted by the image offset.
// The track's sequence is mirrored into the button's own sequence fields, so TBIButton's frame
// handling works on the track. WorkOutTrack runs last because a change of an arrow moves a track
// that has no image.
void TBIScrollBar::WorkOutGeometry(int32_t part) {
  TBScrollBarPart& p = parts[part];
  TBAnim* anim = BitmapSet();
  p.firstFrame = p.currentFrame = p.frameCount = 0;
  p.start = p.length = 0;
  if (anim != nullptr && p.tag != 0) {
    p.firstFrame = static_cast<uint32_t>(std::max(anim->GetSequenceStart(static_cast<int32_t>(p.tag)), 0));
    p.frameCount = static_cast<uint32_t>(std::max(anim->GetSequenceLength(static_cast<int32_t>(p.tag)), 0));
    p.currentFrame = p.firstFrame;
    const TBRect r = anim->GetFrameRect(static_cast<int32_t>(p.firstFrame));
    p.start = Vertical() ? imageY + r.y : imageX + r.x;
    p.length = Vertical() ? r.h : r.w;
  }
  if (part == TBBAR_TRACK) {
    sequenceTag = p.tag;
    firstFrame = p.firstFrame;
    frameCount = p.frameCount;
    currentFrame = p.currentFrame;
  }
  WorkOutTrack();
}

// Applies only to a track without an image. Such a track fills the room between the arrows: with a
// vertical bar of height 200 and arrows of 16 each, it starts at 16 and is 168 long. An absent
// arrow counts as 0.
void TBIScrollBar::WorkOutTrack() {
  TBScrollBarPart& track = parts[TBBAR_TRACK];
  if (track.tag != 0 || BitmapSet() == nullptr) return;
  const TBScrollBarPart& less = parts[TBBAR_DECREASE];
  const TBScrollBarPart& more = parts[TBBAR_INCREASE];
  track.start = less.tag != 0 ? less.length : 0;
  track.length = (Vertical() ? height : width) - (less.tag != 0 ? less.length : 0) - (more.tag != 0 ? more.length : 0);
}

// A track without an image grows or shrinks with the bar along its axis; a track with an image
// keeps its frame's length.
void TBIScrollBar::Resize(int32_t dw, int32_t dh) {
  TBIButton::Resize(dw, dh);
  if (parts[TBBAR_TRACK].tag == 0) parts[TBBAR_TRACK].length += Vertical() ? dh : dw;
}

// The screen rectangle of the part's first frame. The thumb moves along the axis by the thumb
// offset plus the track's start less its own start, so an offset of 0 places it at the start of
// the track. Without a bitmap set the rectangle has zero size, and Contains never hits it.
TBRect TBIScrollBar::PartRect(int32_t part) const {
  TBAnim* anim = BitmapSet();
  if (anim == nullptr) return TBRect{0, 0, 0, 0};
  TBRect r = anim->GetFrameRect(static_cast<int32_t>(parts[part].firstFrame));
  r.x += x + imageX;
  r.y += y + imageY;
  if (part == TBBAR_THUMB) {
    const int32_t shift = GetThumbOffset() + parts[TBBAR_TRACK].start - parts[TBBAR_THUMB].start;
    (Vertical() ? r.y : r.x) += shift;
  }
  return r;
}

// AttachBuddy resets buddyId to 0, so the new id is stored after it. A hotspot that does not
// derive from TBIScrollBarBuddy answers -1 and leaves the current buddy attached.
int32_t TBIScrollBar::SetBuddy(uint32_t newId) {
  const int32_t old = static_cast<int32_t>(buddyId);
  if (newId == 0) {
    AttachBuddy(nullptr);
    return old;
  }
  auto* found = dynamic_cast<TBIScrollBarBuddy*>(TBFindHotspot(newId, 0));
  if (found == nullptr) return -1;
  AttachBuddy(found);
  buddyId = newId;
  return old;
}

// hidden is set to the empty state before SyncBuddy. As a result, the auto-hide step inside
// SyncBuddy resizes the buddy only when the sync itself changes the empty state.
void TBIScrollBar::AttachBuddy(TBIScrollBarBuddy* newBuddy) {
  if (buddy != nullptr) buddy->bar = nullptr;
  buddyId = 0;
  buddy = newBuddy;
  if (buddy == nullptr) return;
  buddy->bar = this;
  buddy->hidden = Empty();
  SyncBuddy();
  buddy->hidden = Empty();
}

// If the buddy's value, range and page match what was last recorded, the buddy has not moved, and
// a changed bar value is pushed to it. lastValue is then read back from the buddy, so the next
// comparison uses the buddy's own stored value. Otherwise the bar takes range 0..r, the buddy's
// value and its page. Under auto-hide the buddy grows by the bar's thickness when the bar becomes
// empty and shrinks when the bar has content again: a vertical bar 16 wide gives Resize(16, 0) and
// then Resize(-16, 0).
void TBIScrollBar::SyncBuddy() {
  if (buddy == nullptr) return;
  const float v = buddy->GetScrollValue();
  const int32_t r = buddy->GetScrollRange();
  const int32_t p = buddy->GetPageSize();
  if (v == buddy->lastValue && r == buddy->lastRange && p == page) {
    // The buddy did not move: the bar's value goes to it.
    if (value != buddy->lastValue) {
      buddy->SetScrollValue(value);
      page = p;
      buddy->lastValue = buddy->GetScrollValue();
    }
  } else {
    SetRange(0, r);
    SetValue(v);
    buddy->lastRange = r;
    page = p;
    buddy->lastValue = value;
  }
  if ((barFlags & TBBAR_AUTO_HIDE) && buddy->hidden != Empty()) {
    buddy->hidden = Empty();
    int32_t dx = Vertical() ? width : 0, dy = Vertical() ? 0 : height;
    if (!Empty()) {
      dx = -dx;
      dy = -dy;
    }
    buddy->Resize(dx, dy);
  }
}

// Releasing clears the capture only when this bar holds it, so the capture of another hotspot
// stays.
void TBIScrollBar::TakeCapture(bool take) {
  if (take) {
    TBEvents.captureHolder = this;
  } else if (TBEvents.captureHolder == this) {
    TBEvents.captureHolder = nullptr;
  }
}

// Steps one part's frames and tells whether Fire should act on it in this pass. An empty bar, or a
// pressed part that is hidden, drops the press. While another part is pressed, or the pointer is
// in another buffer, the part is left alone. The thumb acts on any button word while the pointer
// is over it or while it is pressed, so a drag keeps going outside it.
bool TBIScrollBar::UpdatePart(int32_t part) {
  if (part < 0 || part > 3) return false;
  TBScrollBarPart& p = parts[part];
  const bool visible = (visibleParts & (1u << part)) != 0;
  if (Empty() || (!visible && part == pressedPart)) {
    pressedPart = -1;
    return false;
  }
  if (!visible) return false;
  const TBEventBlock& c = TBEvents.current;
  if ((pressedPart != -1 && pressedPart != part) || p.tag == 0 || !HasPartImages() || c.pointerBuffer != buffer)
    return false;
  const bool inside = Contains(PartRect(part), c.pointerX, c.pointerY);
  const uint32_t words = c.buttons[TBBUTTON_LEFT] | c.buttons[TBBUTTON_RIGHT];
  const bool down = (words & TBBUTTON_DOWN) != 0;
  const uint32_t before = p.currentFrame;
  TBScrollBarShared& shared = Shared();
  bool fires = false;
  if (words != 0 && part == TBBAR_THUMB && (inside || pressedPart == TBBAR_THUMB)) fires = true;
  // A pressed part under the pointer advances one frame per pass toward its last frame. At the
  // last frame, a release resets it and records lastReleased. A held arrow with a positive rate
  // acts each time the timer runs out, and the period becomes 1000 / rate: a rate of 4 gives 250.
  if (inside && pressedPart == part) {
    const uint32_t last = p.frameCount > 0 ? p.firstFrame + p.frameCount - 1 : p.firstFrame;
    if (p.currentFrame < last) {
      ++p.currentFrame;
      shared.timer.Remaining(1);
    } else if (!down) {
      p.currentFrame = p.firstFrame;
      shared.lastReleased = part;
      redraw = 1;
      pressedPart = -1;
      PlaySound(3);
    } else if (repeatRate > 0 && part <= TBBAR_INCREASE) {
      // A negative rate counts as no repeat: as a period it would fire on every frame.
      TBCountDownTimer& timer = shared.timer;
      if (timer.Remaining(-1) == 0) {
        timer.limit = static_cast<uint32_t>(1000 / repeatRate);
        PlaySound(2);
        fires = true;
      }
    }
  } else if (inside && !down) {
    p.currentFrame = p.frameCount > 1 ? p.firstFrame + 1 : p.firstFrame;
    if (p.currentFrame != before && part != shared.lastReleased) PlaySound(1);
    shared.lastReleased = -1;
  }
  // A new press inside makes the part the pressed one and acts at once; the first repeat waits for
  // a limit of 500.
  if (inside && (words & kScrollPress)) {
    pressedPart = part;
    TBCountDownTimer& timer = shared.timer;
    timer.limit = 500;
    timer.Remaining(1);
    PlaySound(2);
    fires = true;
  }
  // Leaving the part shows its first frame, but the press ends only once the buttons are up, so a
  // press dragged out stays captured.
  if (!inside) {
    p.currentFrame = p.firstFrame;
    if (pressedPart == part && !down) pressedPart = -1;
  }
  if (p.currentFrame != before) redraw = 1;
  return fires;
}

// Arrows move the value by one step. For the thumb, a new press records the drag origin and base =
// origin - thumb offset. A later pointer p then gives (p - base) * range / free + minimum: with
// base 100, range 100, free 50 and pointer 120, the value is 40. With snap-back and the pointer
// outside, the origin is used, so the value returns to where the drag began.
void TBIScrollBar::Fire(int32_t part, bool newPress, bool inside) {
  const TBEventBlock& c = TBEvents.current;
  const int32_t pointer = Vertical() ? c.pointerY : c.pointerX;
  const int32_t edge = Vertical() ? y : x;
  const int32_t range = maximum - minimum, free = GetFreeLength();
  TBScrollBarPart& track = parts[TBBAR_TRACK];
  TBScrollBarPart& thumb = parts[TBBAR_THUMB];
  TBScrollBarShared& shared = Shared();
  switch (part) {
    case TBBAR_DECREASE: ScrollBy(-step); break;
    case TBBAR_INCREASE: ScrollBy(step); break;
    case TBBAR_THUMB: {
      if (newPress) {
        shared.dragOrigin = pointer;
        shared.dragBase = shared.dragOrigin - GetThumbOffset();
      }
      if (range != 0 && free != 0) {
        const int32_t at = (barFlags & TBBAR_SNAP_BACK) && !inside ? shared.dragOrigin : pointer;
        SetValue(static_cast<float>(at - shared.dragBase) * static_cast<float>(range) / static_cast<float>(free) +
                 static_cast<float>(minimum));
      }
      const uint32_t last = thumb.frameCount > 0 ? thumb.firstFrame + thumb.frameCount - 1 : thumb.firstFrame;
      if (thumb.currentFrame != last) {
        thumb.currentFrame = last;
        redraw = 1;
      }
      break;
    }
    // A track press with page 0 jumps once, on the new press, so that the thumb's centre lands
    // under the pointer. With a page, it moves one page toward the pointer: forward when the
    // pointer is at or past the thumb's start.
    default:
      if (page == 0) {
        if (newPress && range != 0 && free != 0)
          SetValue(static_cast<float>(pointer - edge - track.start - thumb.length / 2) * static_cast<float>(range) /
                       static_cast<float>(free) +
                   static_cast<float>(minimum));
      } else {
        ScrollBy(GetThumbOffset() + track.start <= pointer - edge ? page : -page);
      }
      break;
  }
}

// The buddy id from the record is resolved on the first pass that has no buddy pointer. Draw
// leaves eraseState at -1 after erasing, and it returns to 0 here. An empty bar is neither
// focusable nor handled.
uint32_t TBIScrollBar::HandleEvent(uint32_t event) {
  if (buddyId != 0 && buddy == nullptr) SetBuddy(buddyId);
  if (eraseState == -1) eraseState = 0;
  if (Empty()) {
    flags &= ~TBHS_FOCUSABLE;
    return 0;
  }
  flags |= TBHS_FOCUSABLE;
  // On gain, the pointer moves to the centre of the first visible part, in the order increase,
  // decrease, thumb, track.
  if (event == TBEV_GAIN) {
    if (HasPartImages()) {
      for (int32_t part : {TBBAR_INCREASE, TBBAR_DECREASE, TBBAR_THUMB, TBBAR_TRACK}) {
        if (!PartVisible(part)) continue;
        const TBRect r = PartRect(part);
        TBMovePointerToHotspot(id, r.x - x + r.w / 2, r.y - y + r.h / 2);
        break;
      }
    }
    return 0;
  }
  if (event == TBEV_LOSE) {
    TakeCapture(false);
    pressedPart = -1;
    return 0;
  }
  const TBEventBlock& c = TBEvents.current;
  uint32_t result = 0;
  const bool inside = (event & TBEV_INSIDE) != 0;
  // The wheel applies only over the bar; a positive wheel value lowers the value.
  if (c.wheel != 0 && WheelStep() != 0 && inside) {
    ScrollBy(-(c.wheel * WheelStep()));
    result = TBEV_CLICKED;
  }
  const bool newPress = ((c.buttons[TBBUTTON_LEFT] | c.buttons[TBBUTTON_RIGHT]) & kScrollPress) != 0;
  // The pressed part first, then every part once.
  const int32_t pressed = pressedPart;
  // The pressed part may be -1, which UpdatePart rejects at once. At most one part acts per pass.
  const int32_t order[5] = {pressed, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    const int32_t part = order[i];
    if (i > 0 && part == pressed) continue;
    if (UpdatePart(part)) {
      Fire(part, newPress, inside);
      result = TBEV_CLICKED;
      break;
    }
  }
  if (pressedPart != -1) {
    result |= TBEV_HANDLED;
    TakeCapture(true);
  } else {
    TakeCapture(false);
  }
  if (inside) {
    result |= TBEV_HANDLED;
    if (TBEvents.captureHolder != this) flags |= TBHS_PENDING;
  }
  // Runs after the value may have changed in this pass, so the buddy follows it in the same pass.
  SyncBuddy();
  return result;
}

// With bit 0x4 in the key flags, the bar only sends itself a gain event. Codes outside 136..139 go
// to TBScrollBarHandleKey, and a handled one answers -1. An arrow code for this orientation moves
// the pointer to the centre of the matching arrow, unless the pointer is already inside it with a
// one-pixel margin.
int32_t TBIScrollBar::HandleKey(int32_t keyFlags) {
  if (keyFlags & 0x4) {
    TBSendHotspotEvent(id, TBEV_GAIN);
    return 1;
  }
  if (Empty()) return 0;
  if (TBEvents.captureHolder != nullptr && TBEvents.captureHolder != this) return 0;
  const int32_t code = TBEvents.current.keyCode;
  int32_t arrow = -1;
  if (Vertical()) {
    if (code == 130 || code == 132 || code == 136) arrow = TBBAR_DECREASE;
    if (code == 131 || code == 133 || code == 139) arrow = TBBAR_INCREASE;
  } else {
    if (code == 137) arrow = TBBAR_DECREASE;
    if (code == 138) arrow = TBBAR_INCREASE;
  }
  int32_t answer = 0;
  if (code < 136 || code > 139) answer = TBScrollBarHandleKey(id, code, keyFlags) == 1 ? -1 : 0;
  if (arrow >= 0 && PartVisible(arrow)) {
    const TBRect r = PartRect(arrow);
    const TBEventBlock& c = TBEvents.current;
    const bool strictlyInside = c.pointerBuffer == buffer && c.pointerX > r.x && c.pointerY > r.y &&
                                c.pointerX < r.x + r.w - 1 && c.pointerY < r.y + r.h - 1;
    if (!strictlyInside) {
      TBMovePointerToHotspot(id, r.x - x + r.w / 2, r.y - y + r.h / 2);
      answer = -1;
    }
  }
  return answer;
}

// Codes 130 and 131 jump to the minimum and the maximum. Codes 132 and 133 move a page and 136 and
// 139 move a step, on vertical bars only. Codes 137 and 138 move a step on horizontal bars only. A
// wrong orientation answers 0.
int32_t TBScrollBarHandleKey(uint32_t id, int32_t key, int32_t) {
  auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(id));
  if (bar == nullptr) return -1;
  const bool vertical = bar->Vertical();
  switch (key) {
    case 130: bar->SetValue(static_cast<float>(bar->minimum)); return 1;
    case 131: bar->SetValue(static_cast<float>(bar->maximum)); return 1;
    case 132: if (!vertical) return 0; bar->ScrollBy(-bar->page); return 1;
    case 133: if (!vertical) return 0; bar->ScrollBy(bar->page); return 1;
    case 136: if (!vertical) return 0; bar->ScrollBy(-bar->step); return 1;
    case 139: if (!vertical) return 0; bar->ScrollBy(bar->step); return 1;
    case 137: if (vertical) return 0; bar->ScrollBy(-bar->step); return 1;
    case 138: if (vertical) return 0; bar->ScrollBy(bar->step); return 1;
    default: return 0;
  }
}

// With a thumb image, a pending erase repaints below the bar's rectangle joined with the track's
// current frame. Without a thumb image, each part erases itself instead.
void TBIScrollBar::Draw() {
  if (flags & TBHS_HIDDEN) return;
  TBAnim* anim = BitmapSet();
  const bool thumbPresent = parts[TBBAR_THUMB].tag != 0;
  if ((eraseState != 0 || (flags & TBHS_ERASE)) && thumbPresent) {
    TBRect area{x, y, width, height};
    if (parts[TBBAR_TRACK].tag != 0 && anim != nullptr)
      area = Union(area, anim->GetFrameRect(static_cast<int32_t>(parts[TBBAR_TRACK].currentFrame)));
    RepaintBelow(&area, group);
    eraseState = -1;
  }
  if (Empty() || (visibleParts & 0xF) == 0) return;
  const uint32_t savedFlags = flags, savedTag = sequenceTag, savedFrame = currentFrame;
  const int32_t savedLast = lastDrawn, savedImageX = imageX, savedImageY = imageY;
  // Drawn as track, arrows, thumb, so the thumb lies on top. A hidden part is still erased before
  // it is skipped. The per-part image offset is restored after each part, and the other button
  // fields after the loop.
  for (int32_t part : {TBBAR_TRACK, TBBAR_DECREASE, TBBAR_INCREASE, TBBAR_THUMB}) {
    TBScrollBarPart& p = parts[part];
    if (p.tag == 0) {
      p.lastDrawn = -1;
      continue;
    }
    sequenceTag = p.tag;
    currentFrame = p.currentFrame;
    lastDrawn = p.lastDrawn;
    flags &= ~TBHS_ERASE;
    if (eraseState != 0 && !thumbPresent) {
      Erase();
      p.lastDrawn = lastDrawn = -1;
    }
    if (!PartVisible(part)) continue;
    if (part == TBBAR_THUMB) {
      const int32_t shift = GetThumbOffset() + parts[TBBAR_TRACK].start - parts[TBBAR_THUMB].start;
      (Vertical() ? imageY : imageX) += shift;
    }
    TBIButton::Draw();
    p.lastDrawn = static_cast<int32_t>(currentFrame);
    imageX = savedImageX;
    imageY = savedImageY;
  }
  flags = savedFlags;
  sequenceTag = savedTag;
  currentFrame = savedFrame;
  lastDrawn = savedLast;
}

// The bar's extent is the union of the first frames of the arrows and the track. With none of
// these but a thumb, it is the thumb's frame stretched to the bar's length, and the image offset
// moves that frame's origin to the bar's corner. Otherwise TBIButton decides.
bool TBIScrollBar::GetFrameRect(int32_t frame, TBRect* out) {
  TBAnim* anim = BitmapSet();
  TBRect r{0, 0, 0, 0};
  if (anim != nullptr) {
    for (int32_t part : {TBBAR_DECREASE, TBBAR_INCREASE, TBBAR_TRACK})
      if (parts[part].tag != 0) r = Union(r, anim->GetFrameRect(static_cast<int32_t>(parts[part].firstFrame)));
    if ((r.w <= 0 || r.h <= 0) && parts[TBBAR_THUMB].tag != 0) {
      r = anim->GetFrameRect(static_cast<int32_t>(parts[TBBAR_THUMB].firstFrame));
      imageX = -r.x;
      imageY = -r.y;
      if (Vertical()) r.h = height; else r.w = width;
    }
  }
  if (r.w <= 0 || r.h <= 0) return TBIButton::GetFrameRect(frame, out);
  PutFrameRect(r, out);
  return true;
}
