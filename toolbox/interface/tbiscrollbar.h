// TBIScrollBar: the Toolbox's scroll bar (layout type 10), drawn from four parts of its layout's
// bitmap set: a decrease arrow, an increase arrow, a thumb and a track. It holds a value between
// a minimum and a maximum with a page and a step, reacts to presses, holding, dragging, the wheel
// and keys, and keeps one buddy widget (a list or an edit field) in step through the five buddy
// operations; with auto-hide it gives the buddy its room while there is nothing to scroll.
//
// Record, after the button record: u32 version (1000 written, ignored), u32 bar flags, u32 buddy
// id, i16 repeat rate, i16 step, 4 x u32 part tags (32 bytes). Value, range, page and wheel
// amount are not stored.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbtimer.h"

class TBIScrollBar;

// Bar flags.
enum : uint32_t {
  TBBAR_FLOAT = 0x2,       // values are not rounded; the thumb is placed in floating point
  TBBAR_HORIZONTAL = 0x4,
  TBBAR_SNAP_BACK = 0x8,   // a thumb dragged outside the bar returns to where the drag began
  TBBAR_END_STATES = 0x10, // arrows only while the value can move their way; an empty bar is gone
  TBBAR_AUTO_HIDE = 0x20,  // an empty bar gives its room to the buddy
};

// Parts.
enum : int32_t { TBBAR_DECREASE = 0, TBBAR_INCREASE = 1, TBBAR_THUMB = 2, TBBAR_TRACK = 3 };

constexpr uint32_t TBBAR_RECORD_VERSION = 1000;
// The default wheel amount: 25 % of the page (0x1234 in the upper half marks a percentage).
constexpr uint32_t TBBAR_WHEEL_DEFAULT = 0x12340019;

// What a scroll bar drives on its buddy.
class TBIScrollBarBuddy {
 public:
  virtual ~TBIScrollBarBuddy() = default;
  virtual void SetScrollValue(float value) = 0;
  virtual float GetScrollValue() = 0;
  // The largest position; the bar runs from 0 to it.
  virtual int32_t GetScrollRange() = 0;
  virtual int32_t GetPageSize() = 0;
  // Makes room for the bar (negative) or takes its room back (positive).
  virtual void Resize(int32_t dx, int32_t dy) = 0;

  TBIScrollBar* bar = nullptr;
  float lastValue = 0.0f;
  int32_t lastRange = 0;
  bool hidden = false;  // the bar's empty state as the buddy last applied it
};

// Widgets derive from this rather than from TBIScrollBarBuddy: the buddy's Resize and
// TBIButton::Resize share a signature, and a widget needs both.
class TBIWidgetBuddy : public TBIScrollBarBuddy {
 public:
  void Resize(int32_t dx, int32_t dy) final { ResizeForBar(dx, dy); }
  virtual void ResizeForBar(int32_t dx, int32_t dy) = 0;
};

// What the bars of one class share: only one of them is held or dragged at a time.
struct TBScrollBarShared {
  TBCountDownTimer timer{500, true};  // held-arrow repeats
  int32_t lastReleased = -1;          // the part released last: no hover sound on it
  int32_t dragOrigin = 0, dragBase = 0;
};

struct TBScrollBarPart {
  uint32_t tag = 0;  // 0: absent
  uint32_t firstFrame = 0;
  uint32_t currentFrame = 0;
  uint32_t frameCount = 0;
  int32_t lastDrawn = -1;
  int32_t start = 0;   // where the part's first frame begins along the axis, from the bar's corner
  int32_t length = 0;  // its extent along the axis
};

class TBIScrollBar : public TBIButton {
 public:
  TBIScrollBar(TBInterface* owner, uint32_t type, TBFile* file);
  ~TBIScrollBar() override;

  void Draw() override;
  uint32_t HandleEvent(uint32_t event) override;
  int32_t HandleKey(int32_t flags) override;
  void Resize(int32_t dw, int32_t dh) override;
  bool GetFrameRect(int32_t frame, TBRect* out) override;
  int32_t Slot9() override { return 0; }
  bool Save(TBFile* file) override;

  // Each answers the old value.
  float SetValue(float v);
  float ScrollBy(int32_t delta);
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t SetPage(int32_t page);
  int32_t SetStep(int32_t step);
  int32_t SetRepeatRate(int32_t rate);
  uint32_t SetFlags(uint32_t flags);
  uint32_t ModifyFlags(uint32_t bits, int32_t mode);
  // -1 for a part outside 0 .. 3.
  int32_t SetPartSequence(int32_t part, uint32_t tag);
  int32_t GetPartSequence(int32_t part) const;
  // 0 detaches; an id that is no buddy answers -1 and keeps the old one. The old buddy id.
  int32_t SetBuddy(uint32_t id);
  void AttachBuddy(TBIScrollBarBuddy* buddy);
  void SyncBuddy();
  int32_t GetThumbOffset() const;
  // Track length less thumb length.
  virtual int32_t GetFreeLength() const;
  bool Empty() const { return maximum == minimum && (barFlags & TBBAR_END_STATES); }
  bool Vertical() const { return !(barFlags & TBBAR_HORIZONTAL); }
  // The wheel amount in value units for the page.
  int32_t WheelStep() const;

  uint32_t buddyId = 0;
  TBIScrollBarBuddy* buddy = nullptr;
  float value = 0.0f;
  int32_t minimum = 0, maximum = 0;
  int32_t page = 0;
  uint32_t barFlags = TBBAR_FLOAT | TBBAR_SNAP_BACK;
  int32_t repeatRate = 4;
  int32_t step = 1;
  int32_t pressedPart = -1;
  uint32_t visibleParts = 0xFFFFFFFFu;
  int32_t eraseState = 0;
  TBScrollBarPart parts[4];
  uint32_t wheelAmount = TBBAR_WHEEL_DEFAULT;

 protected:
  // What a bar that draws and places its parts its own way replaces (the game's bar): the part's
  // frames and extent along the axis from its tag, where the part takes input on the screen, and
  // whether the bar has the images its parts need at all.
  virtual void WorkOutGeometry(int32_t part);
  virtual TBRect PartRect(int32_t part) const;
  virtual bool HasPartImages() const { return BitmapSet() != nullptr; }
  // The repeat timer, last released part and drag of the bars of this class.
  virtual TBScrollBarShared& Shared() const;
  bool PartVisible(int32_t part) const { return parts[part].tag != 0 && (visibleParts & (1u << part)); }

 private:
  void WorkOutTrack();
  bool UpdatePart(int32_t part);
  void Fire(int32_t part, bool newPress, bool inside);
  void TakeCapture(bool take);
};

// Keys for the bar with the id: Home, End, page up and down, arrows. -1 for no scroll bar, 1 when
// handled, else 0.
int32_t TBScrollBarHandleKey(uint32_t id, int32_t key, int32_t flags);
