#include "toolbox/interface/tbipushbutton.h"

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"

namespace {

// Set while a button's frames are still moving, so that it keeps being processed.
constexpr uint32_t kMoving = 0x80000000u;

// Shared by every push button: only one is held at a time.
int gRepeatSignal = 0;
int gPressState = 0;  // 0 none, 1 a toggle was pressed, -1 a plain button is held, then released inside or not

TBCountDownTimer& RepeatTimer() {
  static TBCountDownTimer timer(static_cast<uint32_t>(TBRepeatDelay), true);
  return timer;
}

uint32_t PresetStyle(uint32_t type, bool& preset) {
  preset = true;
  switch (type) {
    case 1: return 0x00;
    case 2: return 0x18;
    case 3: return 0x01;
    case 5: return 0x20;
    case 6: return 0x08;
    case 7: return 0x09;
    default: preset = false; return TBPUSH_DEFAULT_STYLE;
  }
}

bool Contains(const TBHotspot* h, int32_t x, int32_t y) {
  return x >= h->x && y >= h->y && int64_t{x} < int64_t{h->x} + h->width && int64_t{y} < int64_t{h->y} + h->height;
}

}  // namespace

TBIPushButton::TBIPushButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIButton(owner_, type_, file) {
  bool preset = false;
  uint32_t s = PresetStyle(type_, preset);
  if (preset) {
    type = TBITYPE_PUSH;
  } else if (file != nullptr) {
    uint32_t version = 0;
    TBReadU32(*file, version);
    TBReadU32(*file, s);
  }
  SetStyle(s);
}

bool TBIPushButton::Save(TBFile* file) {
  return TBIButton::Save(file) && TBWriteU32(*file, TBPUSH_RECORD_VERSION) && TBWriteU32(*file, style);
}

void TBIPushButton::SetState(int32_t state) {
  startAtEnd = state;
  if (!(style & TBPUSH_RADIO) || state == 0) return;
  auto neighbour = [this](TBHotspot* h) -> TBIPushButton* {
    auto* p = dynamic_cast<TBIPushButton*>(TBAsButton(h));
    return p != nullptr && p->group == group && (p->style & TBPUSH_RADIO) ? p : nullptr;
  };
  for (TBIPushButton* p = neighbour(prev); p != nullptr; p = neighbour(p->prev)) p->SetState(0);
  for (TBIPushButton* p = neighbour(next); p != nullptr; p = neighbour(p->next)) p->SetState(0);
}

uint32_t TBIPushButton::SetStyle(uint32_t newStyle) {
  const uint32_t old = style;
  style = newStyle;
  if (style & (TBPUSH_HOVER | TBPUSH_ANIMATED)) flags |= TBHS_ALWAYS; else flags &= ~TBHS_ALWAYS;
  return old;
}

uint32_t TBIPushButton::ModifyStyle(uint32_t bits, int32_t mode) {
  if (mode < -1 || mode > 1) return style;  // another mode only answers
  return SetStyle(TBModifyBits(style, bits, mode));
}

uint32_t TBIPushButton::UpdateFrame(bool inside) {
  const uint32_t old = currentFrame;
  const int64_t F = firstFrame, N = frameCount, S = style;
  const int64_t per = (S & TBPUSH_HOVER) ? 2 : 1;
  int64_t h = hoverMode == TBPUSH_HOVERING || (hoverMode == TBPUSH_MOVING && inside && (S & TBPUSH_HOVER)) ? 1 : 0;
  int64_t frame = F;
  if (N != 0) {
    const int64_t state = startAtEnd;
    int64_t b = state == 0 ? F : state == 1 ? F + N - per : F + N - 2 * per;
    int64_t start = F + per;
    const int64_t span = per * ((S & TBPUSH_THREE_STATE) ? 2 : 1);
    int64_t end = F + N - span;
    const bool plain = !(S & TBPUSH_KINDS);
    if ((S & TBPUSH_HOVER) && (plain || (S & TBPUSH_RADIO))) {
      ++end;
      if (state == 1) {
        ++b;
        h = 0;
      }
    }
    const int64_t c = currentFrame;
    if (S & TBPUSH_ANIMATED) {
      int64_t upper = end + span;
      if (plain && (S & TBPUSH_HOVER)) {
        --start;
        upper -= per;
      }
      if (hoverMode == TBPUSH_MOVING) {
        frame = ((S & (TBPUSH_TOGGLE | TBPUSH_THREE_STATE)) && !(S & TBPUSH_RADIO)) ? F + h : ((S & TBPUSH_HOVER) ? b : F) + h;
      } else if (hoverMode != TBPUSH_HOVERING && state == 0) {
        frame = b + h;
      } else if ((S & TBPUSH_HOVER) && state == 1) {
        frame = b + h;
      } else if (state == 2) {
        frame = c - 1;
        if (frame < start || frame > upper - 1) frame = upper - 1;
      } else {
        frame = c + 1;
        if (frame < start || frame > upper - 1) frame = start;
      }
    } else if (hoverMode == TBPUSH_MOVING) {
      // Stepping toward the state's frame.
      frame = c;
      if (c > b && c >= start) {
        frame = c == start ? b + h : c - 1;
        if (frame == F + 1 && (S & TBPUSH_HOVER) && (S & TBPUSH_RADIO)) frame = F;
      } else if (c < b && c <= end) {
        frame = c == end ? b + h : c + 1;
        if (frame == F + 1 && (S & TBPUSH_HOVER) && (S & TBPUSH_RADIO) && N > 2) frame = F + 2;
      }
    } else {
      frame = b + h;
    }
  }
  currentFrame = static_cast<uint32_t>(frame < 0 ? 0 : frame);
  if (currentFrame != old) redraw = 1;
  return old;
}

uint32_t TBIPushButton::HoverFor(bool inside, bool transition) const {
  if (transition) return TBPUSH_MOVING;
  return inside && (style & TBPUSH_HOVER) ? TBPUSH_HOVERING : TBPUSH_NORMAL;
}

uint32_t TBIPushButton::HandleEvent(uint32_t event) {
  const uint32_t startFrame = currentFrame;
  const int32_t startState = startAtEnd;
  bool transition = hoverMode == TBPUSH_MOVING;
  const bool moving = (flags & kMoving) != 0;
  const bool heldAtStart = TBEvents.captureHolder == this;
  if (event == TBEV_GAIN) return 0;
  if (flags & TBHS_DISABLED) {
    if (heldAtStart) TBEvents.captureHolder = nullptr;
    return 0;
  }
  const TBEventBlock& input = TBEvents.current;
  const uint32_t word = input.buttons[TBBUTTON_LEFT];
  const bool press = (word & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) != 0;
  const bool down = (word & TBBUTTON_DOWN) != 0;
  const bool plain = !(style & TBPUSH_KINDS);
  // A press made by navigation lands where the pointer is, in this button's buffer.
  const bool inside = (event & TBEV_INSIDE) || (press && input.clickBuffer == buffer && Contains(this, input.clickX, input.clickY));

  TBHotspot* holder = TBEvents.captureHolder;
  if ((style & TBPUSH_REPEAT) && (holder == nullptr || holder == this)) {
    TBCountDownTimer& timer = RepeatTimer();
    if (!inside || !(word & TBBUTTON_HELD)) {
      timer.limit = static_cast<uint32_t>(TBRepeatDelay);
      timer.Remaining(1);
      gRepeatSignal = 0;
    } else if (holder == this) {
      gRepeatSignal = timer.Remaining(-1) == 0 ? 1 : 0;
      if (gRepeatSignal) timer.limit = static_cast<uint32_t>(1000 / (TBRepeatRate > 0 ? TBRepeatRate : 1));
    }
  }
  if (TBEvents.captureHolder == nullptr && inside && (gRepeatSignal || press)) TBEvents.captureHolder = this;
  if (event == TBEV_LOSE && TBEvents.captureHolder == this) {
    gPressState = 0;
    TBEvents.captureHolder = nullptr;
  }

  uint32_t result = 0;
  if (TBEvents.captureHolder == this) {
    if (press || gRepeatSignal) {
      if (plain && inside && (gRepeatSignal || gPressState > 0)) {
        result = TBEV_CLICKED;
        PlaySound(2);
      } else {
        if (!((style & TBPUSH_RADIO) && startAtEnd != 0)) SetState((startAtEnd + 1) % ((style & TBPUSH_THREE_STATE) ? 3 : 2));
        if (!(style & TBPUSH_THREE_STATE)) transition = true;
        gPressState = plain ? -1 : 1;
      }
    }
    if (plain) {
      if (down) {
        if (inside != (startAtEnd == 1)) {
          SetState(inside ? 1 : 0);
          transition = true;
        }
      } else if (gPressState == -1) {
        gPressState = inside ? 1 : 0;
      }
    }
    hoverMode = HoverFor(inside, transition);
    UpdateFrame(inside);
    bool settling = false;
    if (transition) {
      if (currentFrame == startFrame) {
        if (gPressState > 0 && (!plain || startAtEnd == 0)) {
          gPressState = 0;
          result |= TBEV_CLICKED;
        }
        transition = false;
        hoverMode = HoverFor(inside, false);
        UpdateFrame(inside);
      } else {
        result |= TBEV_HANDLED;
        settling = true;
      }
    }
    if (!settling) {
      if (!down && plain && startAtEnd != 0) {
        SetState(0);
        hoverMode = TBPUSH_MOVING;
        if (frameCount > 1 && currentFrame == firstFrame + frameCount - 1) --currentFrame;
      } else if (!transition && !down) {
        TBEvents.captureHolder = nullptr;
      }
      result |= TBEV_HANDLED;
    }
  } else {
    if (plain) SetState(0);
    hoverMode = HoverFor(inside, transition);
    UpdateFrame(inside);
    if (transition && currentFrame == startFrame) {
      hoverMode = HoverFor(inside, false);
      UpdateFrame(inside);
    } else if (hoverMode == TBPUSH_HOVERING && currentFrame != startFrame &&
               (!(style & TBPUSH_ANIMATED) || startFrame == firstFrame)) {
      PlaySound(1);
    }
    if (!moving) gPressState = 0;
  }

  if (startAtEnd != startState) PlaySound(startAtEnd == 0 ? 3 : startAtEnd == 1 ? 2 : 0);

  const bool holdsNow = TBEvents.captureHolder == this;
  bool settle = !heldAtStart && holdsNow;
  if (!settle) {
    if (!heldAtStart && !holdsNow && (style & TBPUSH_HOVER) && (event & TBEV_INSIDE)) flags |= TBHS_PENDING;
    if (!holdsNow && (hoverMode == TBPUSH_MOVING || (hoverMode == TBPUSH_NORMAL && (style & TBPUSH_ANIMATED))))
      flags |= TBHS_ALWAYS | TBHS_PENDING | kMoving;
    else
      settle = true;
  }
  if (settle && (flags & kMoving)) {
    flags &= ~(kMoving | TBHS_PENDING);
    SetStyle(style);
  }
  if (currentFrame != startFrame) redraw = 1;
  return result;
}

bool TBIPushButton::TakeOver(uint32_t otherId) {
  TBIPushButton* other = TBFindPushButton(otherId);
  if (other == nullptr || other == this) return false;
  x = other->x;
  y = other->y;
  width = other->width;
  height = other->height;
  id = other->id;
  group = other->group;
  flags = other->flags & ~TBHS_NEW;
  cursor = other->cursor;
  navOrder = other->navOrder;
  buffer = other->buffer;
  owner = other->owner;
  sequenceTag = other->sequenceTag;
  firstFrame = other->firstFrame;
  frameCount = other->frameCount;
  currentFrame = other->currentFrame;
  lastDrawn = other->lastDrawn;
  imageX = other->imageX;
  imageY = other->imageY;
  startAtEnd = other->startAtEnd;
  for (int i = 0; i < 4; ++i) sounds[i] = other->sounds[i];
  style = other->style;
  hoverMode = other->hoverMode;
  TBRemoveHotspots(otherId, 0);
  delete other;
  return TBAddHotspot(this) == 1;
}

TBIPushButton* TBFindPushButton(uint32_t id) { return dynamic_cast<TBIPushButton*>(TBFindButton(id)); }

int32_t TBGetPushButtonState(uint32_t id) {
  TBIPushButton* b = TBFindPushButton(id);
  return b != nullptr ? b->GetState() : -1;
}

int32_t TBSetPushButtonState(uint32_t id, int32_t state) {
  TBIPushButton* b = TBFindPushButton(id);
  if (b == nullptr) return -1;
  const int32_t old = b->GetState();
  b->SetState(state);
  return old;
}

int32_t TBGetPushButtonStyle(uint32_t id) {
  TBIPushButton* b = TBFindPushButton(id);
  return b != nullptr ? static_cast<int32_t>(b->GetStyle()) : -1;
}

int32_t TBSetPushButtonStyle(uint32_t id, uint32_t style) {
  TBIPushButton* b = TBFindPushButton(id);
  return b != nullptr ? static_cast<int32_t>(b->SetStyle(style)) : -1;
}

int32_t TBModifyPushButtonStyle(uint32_t id, uint32_t bits, int32_t mode) {
  TBIPushButton* b = TBFindPushButton(id);
  return b != nullptr ? static_cast<int32_t>(b->ModifyStyle(bits, mode)) : -1;
}
