/*
 * Implements the push button widget, whose style bits make it momentary (plain), toggle,
 * three-state or radio, with or without hover images, animation or auto-repeat. Each event runs
 * one pass through HandleEvent. BeginPass snapshots the frame, the state and the left-button
 * input, and StepRepeat and TakeOrLoseCapture update the shared press record. PassHolding or
 * PassNotHolding then change the state and call UpdateFrame, which derives currentFrame from
 * firstFrame, frameCount, style, startAtEnd and hoverMode. Every push button shares
 * TBPushButtonPress and its repeat timer, and TBEvents.captureHolder decides which button the
 * press belongs to. Free functions find a button by id and read or change its state and style.
 */
#include "toolbox/interface/tbipushbutton.h"

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"

namespace {

// Set while a button's frames are still moving, so that it keeps being processed.
constexpr uint32_t kMoving = 0x80000000u;

// Types 1, 2, 3, 5, 6 and 7 stand for fixed styles: the constructor takes them without reading a
// style and makes the button a TBITYPE_PUSH.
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
  // A half-open box: a widget at x 10 with width 5 holds x 10 to 14, and the 64-bit sums keep x +
  // width from wrapping.
  return x >= h->x && y >= h->y && int64_t{x} < int64_t{h->x} + h->width && int64_t{y} < int64_t{h->y} + h->height;
}

// The slot of the sound a button plays on entering a state.
int32_t SoundOfState(int32_t state) {
  // Any state other than 0 or 1 takes the third slot.
  return state == 0 ? TBPUSH_SOUND_UP : state == 1 ? TBPUSH_SOUND_DOWN : TBPUSH_SOUND_THIRD;
}

}  // namespace

// Shared by every push button: the press state and repeat flag of whichever button handles the
// pointer.
TBPushPress TBPushButtonPress;

TBCountDownTimer& TBPushPress::RepeatTimer() {
  // Built on first use with the repeat delay and shared by all push buttons; StepRepeat changes
  // its limit.
  static TBCountDownTimer timer(static_cast<uint32_t>(TBRepeatDelay), true);
  return timer;
}

// One event pass of a push button: what it noted at the start and what it read of the input.
struct TBPushPass {
  uint32_t event;
  // Compared at the end of the pass to decide the redraw and the state sound.
  uint32_t startFrame;
  int32_t startState;
  bool transition;   // the frames step toward the state's image (hover mode TBPUSH_MOVING)
  bool moving;       // the button was kept processed for its moving frames
  bool heldAtStart;  // it held the capture
  uint32_t word;     // the left button's word
  bool press;        // pressed or double-clicked since the last frame
  bool down;
  bool plain;        // none of the kinds: a momentary button
  bool inside;
};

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
  // Goes through SetStyle so that TBHS_ALWAYS follows the style from the start.
  SetStyle(s);
}

bool TBIPushButton::Save(TBFile* file) {
  // Writes version and style in the order the constructor reads them.
  return TBIButton::Save(file) && TBWriteU32(*file, TBPUSH_RECORD_VERSION) && TBWriteU32(*file, style);
}

void TBIPushButton::SetState(int32_t state) {
  startAtEnd = state;
  if (!(style & TBPUSH_RADIO) || state == 0) return;
  auto neighbour = [this](TBHotspot* h) -> TBIPushButton* {
    auto* p = dynamic_cast<TBIPushButton*>(TBAsButton(h));
    return p != nullptr && p->group == group && (p->style & TBPUSH_RADIO) ? p : nullptr;
  };
  // Walks each way along the list while the neighbours are radio push buttons of the same group,
  // stopping at the first other hotspot; their SetState(0) returns at once, so this recurses no
  // further.
  for (TBIPushButton* p = neighbour(prev); p != nullptr; p = neighbour(p->prev)) p->SetState(0);
  for (TBIPushButton* p = neighbour(next); p != nullptr; p = neighbour(p->next)) p->SetState(0);
}

uint32_t TBIPushButton::SetStyle(uint32_t newStyle) {
  const uint32_t old = style;
  style = newStyle;
  // KeepProcessingWhileMoving calls this to put the flag back to what the style asks.
  if (style & (TBPUSH_HOVER | TBPUSH_ANIMATED)) flags |= TBHS_ALWAYS; else flags &= ~TBHS_ALWAYS;
  return old;
}

uint32_t TBIPushButton::ModifyStyle(uint32_t bits, int32_t mode) {
  if (mode < -1 || mode > 1) return style;  // another mode only answers
  // Mode -1 to 1 goes to TBModifyBits and the result goes through SetStyle, so the style before
  // the change is returned.
  return SetStyle(TBModifyBits(style, bits, mode));
}

uint32_t TBIPushButton::UpdateFrame(bool inside) {
  const uint32_t old = currentFrame;
  const int64_t F = firstFrame, N = frameCount, S = style;
  // With hover, each state has two images, normal and then hover, so per is 2; h picks the hover
  // image.
  const int64_t per = (S & TBPUSH_HOVER) ? 2 : 1;
  int64_t h = hoverMode == TBPUSH_HOVERING || (hoverMode == TBPUSH_MOVING && inside && (S & TBPUSH_HOVER)) ? 1 : 0;
  int64_t frame = F;
  if (N != 0) {
    const int64_t state = startAtEnd;
    // b is the state's first image: state 0 at F, state 1 per images from the end, state 2 two
    // steps of per from the end. F 10 and N 4 with hover give b 12 for state 1, and 13 while
    // hovering.
    int64_t b = state == 0 ? F : state == 1 ? F + N - per : F + N - 2 * per;
    int64_t start = F + per;
    const int64_t span = per * ((S & TBPUSH_THREE_STATE) ? 2 : 1);
    int64_t end = F + N - span;
    const bool plain = !(S & TBPUSH_KINDS);
    // Plain or radio hover buttons extend end and shift the down image by one, and the down state
    // shows no hover image.
    if ((S & TBPUSH_HOVER) && (plain || (S & TBPUSH_RADIO))) {
      ++end;
      if (state == 1) {
        ++b;
        h = 0;
      }
    }
    const int64_t c = currentFrame;
    // The first branches pick a still image b + h. Otherwise state 2 steps back one frame per
    // call, wrapping below start to upper - 1, and other states step forward, wrapping past upper
    // - 1 to start.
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
      // One frame per call toward b, jumping to b + h on reaching start or end. With F 0 and N 5
      // without hover, state 1 has b 4, start 1 and end 4, so the frames run 0, 1, 2, 3, 4; back
      // to state 0 they run 4, 3, 2, 1, 0.
      if (c > b && c >= start) {
        frame = c == start ? b + h : c - 1;
        // Radio hover buttons skip frame F + 1 in both directions.
        if (frame == F + 1 && (S & TBPUSH_HOVER) && (S & TBPUSH_RADIO)) frame = F;
      } else if (c < b && c <= end) {
        frame = c == end ? b + h : c + 1;
        if (frame == F + 1 && (S & TBPUSH_HOVER) && (S & TBPUSH_RADIO) && N > 2) frame = F + 2;
      }
    } else {
      frame = b + h;
    }
  }
  // Negative results clamp to 0; a change asks for a redraw.
  currentFrame = static_cast<uint32_t>(frame < 0 ? 0 : frame);
  if (currentFrame != old) redraw = 1;
  return old;
}

uint32_t TBIPushButton::HoverFor(bool inside, bool transition) const {
  if (transition) return TBPUSH_MOVING;
  return inside && (style & TBPUSH_HOVER) ? TBPUSH_HOVERING : TBPUSH_NORMAL;
}

uint32_t TBIPushButton::HandleEvent(uint32_t event) {
  if (event == TBEV_GAIN) return 0;
  // A disabled button also gives up the capture, so another button can take the next press.
  if (flags & TBHS_DISABLED) {
    if (TBEvents.captureHolder == this) TBEvents.captureHolder = nullptr;
    return 0;
  }
  TBPushPress& press = TBPushButtonPress;
  // The snapshot comes before any change so the end-of-pass checks compare with it, and the repeat
  // step runs before capture so that a repeat can take it.
  TBPushPass pass = BeginPass(event);
  StepRepeat(press, pass);
  TakeOrLoseCapture(press, pass);
  uint32_t result = 0;
  if (TBEvents.captureHolder == this) {
    result = PassHolding(press, pass);
  } else {
    PassNotHolding(press, pass);
  }
  PlayStateSound(pass.startState);
  KeepProcessingWhileMoving(pass);
  if (currentFrame != pass.startFrame) redraw = 1;
  return result;
}

TBPushPass TBIPushButton::BeginPass(uint32_t event) const {
  const TBEventBlock& input = TBEvents.current;
  TBPushPass pass{};
  pass.event = event;
  pass.startFrame = currentFrame;
  pass.startState = startAtEnd;
  pass.transition = hoverMode == TBPUSH_MOVING;
  pass.moving = (flags & kMoving) != 0;
  pass.heldAtStart = TBEvents.captureHolder == this;
  pass.word = input.buttons[TBBUTTON_LEFT];
  pass.press = (pass.word & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) != 0;
  pass.down = (pass.word & TBBUTTON_DOWN) != 0;
  pass.plain = !(style & TBPUSH_KINDS);
  // A press made by navigation lands where the pointer is, in this button's buffer.
  pass.inside = (event & TBEV_INSIDE) ||
                (pass.press && input.clickBuffer == buffer && Contains(this, input.clickX, input.clickY));
  return pass;
}

// Auto-repeat: while held inside, the holder repeats after the delay, then at the rate.
void TBIPushButton::StepRepeat(TBPushPress& press, const TBPushPass& pass) const {
  TBHotspot* holder = TBEvents.captureHolder;
  // Only repeat buttons, and not while another button holds the capture.
  if (!(style & TBPUSH_REPEAT) || (holder != nullptr && holder != this)) return;
  TBCountDownTimer& timer = press.RepeatTimer();
  // Leaving the button or letting go rearms the delay. While held, the delay runs out and the
  // limit then drops to 1000 / rate, for example 100 for a rate of 10, with a rate of 0 or less
  // taken as 1.
  if (!pass.inside || !(pass.word & TBBUTTON_HELD)) {
    timer.limit = static_cast<uint32_t>(TBRepeatDelay);
    timer.Remaining(1);
    press.repeat = false;
  } else if (holder == this) {
    press.repeat = timer.Remaining(-1) == 0;
    if (press.repeat) timer.limit = static_cast<uint32_t>(1000 / (TBRepeatRate > 0 ? TBRepeatRate : 1));
  }
}

void TBIPushButton::TakeOrLoseCapture(TBPushPress& press, const TBPushPass& pass) {
  // A free capture goes to a button pressed or repeating inside it; TBEV_LOSE drops the capture
  // and resets the press state.
  if (TBEvents.captureHolder == nullptr && pass.inside && (press.repeat || pass.press)) TBEvents.captureHolder = this;
  if (pass.event == TBEV_LOSE && TBEvents.captureHolder == this) {
    press.state = TBPushPress::NONE;
    TBEvents.captureHolder = nullptr;
  }
}

uint32_t TBIPushButton::PassHolding(TBPushPress& press, TBPushPass& pass) {
  uint32_t result = 0;
  if (pass.press || press.repeat) result = Pressed(press, pass);
  if (pass.plain) FollowPointer(press, pass);
  hoverMode = HoverFor(pass.inside, pass.transition);
  UpdateFrame(pass.inside);
  // While the frames still move, the pass returns before ReleaseWhenUp, so the capture is kept
  // until the image settles and Settled can report the click.
  if (pass.transition) {
    if (currentFrame != pass.startFrame) return result | TBEV_HANDLED;  // still moving
    result |= Settled(press, pass);
  }
  ReleaseWhenUp(pass);
  return result | TBEV_HANDLED;
}

// A new press or a repeat: a held plain button clicks again; any other press turns the state.
uint32_t TBIPushButton::Pressed(TBPushPress& press, TBPushPass& pass) {
  // A repeat, or a press on a plain button whose click is due, clicks at once with the down sound.
  if (pass.plain && pass.inside && (press.repeat || press.state == TBPushPress::CLICK_DUE)) {
    PlaySound(TBPUSH_SOUND_DOWN);
    return TBEV_CLICKED;
  }
  // A radio button that is on stays on.
  if (!((style & TBPUSH_RADIO) && startAtEnd != 0)) SetState((startAtEnd + 1) % ((style & TBPUSH_THREE_STATE) ? 3 : 2));
  // The next state is (state + 1) mod 2, or mod 3 with three states; only two-state buttons step
  // their frames toward the new image.
  if (!(style & TBPUSH_THREE_STATE)) pass.transition = true;
  // A plain button waits to be let go inside; the others report the click once their frames
  // settle.
  press.state = pass.plain ? TBPushPress::HELD : TBPushPress::CLICK_DUE;
  return 0;
}

// A plain button is down while the pointer is on it; let go, it clicks when released inside.
void TBIPushButton::FollowPointer(TBPushPress& press, TBPushPass& pass) {
  if (pass.down) {
    // State 1 while the pointer is inside and 0 outside, changed only when the two differ.
    if (pass.inside != (startAtEnd == 1)) {
      SetState(pass.inside ? 1 : 0);
      pass.transition = true;
    }
  } else if (press.state == TBPushPress::HELD) {
    press.state = pass.inside ? TBPushPress::CLICK_DUE : TBPushPress::NONE;
  }
}

// The frames reached the state's image: a due click is reported.
uint32_t TBIPushButton::Settled(TBPushPress& press, TBPushPass& pass) {
  uint32_t result = 0;
  // A plain button reports its click only once it is back up, in state 0.
  if (press.state == TBPushPress::CLICK_DUE && (!pass.plain || startAtEnd == 0)) {
    press.state = TBPushPress::NONE;
    result = TBEV_CLICKED;
  }
  pass.transition = false;
  hoverMode = HoverFor(pass.inside, false);
  UpdateFrame(pass.inside);
  return result;
}

// With no button down a plain button comes up, and a settled button lets go of the capture.
void TBIPushButton::ReleaseWhenUp(const TBPushPass& pass) {
  if (pass.down) return;
  if (pass.plain && startAtEnd != 0) {
    SetState(0);
    hoverMode = TBPUSH_MOVING;
    // Starts the walk back toward state 0, one frame earlier when it stands on the last frame.
    if (frameCount > 1 && currentFrame == firstFrame + frameCount - 1) --currentFrame;
  } else if (!pass.transition) {
    // A button whose frames are not moving lets the capture go.
    TBEvents.captureHolder = nullptr;
  }
}

void TBIPushButton::PassNotHolding(TBPushPress& press, const TBPushPass& pass) {
  // Without the capture a plain button is always up.
  if (pass.plain) SetState(0);
  hoverMode = HoverFor(pass.inside, pass.transition);
  UpdateFrame(pass.inside);
  // A transition that moved nothing has arrived, so the frame is taken again without it.
  if (pass.transition && currentFrame == pass.startFrame) {
    hoverMode = HoverFor(pass.inside, false);
    UpdateFrame(pass.inside);
  } else if (hoverMode == TBPUSH_HOVERING && currentFrame != pass.startFrame &&
             (!(style & TBPUSH_ANIMATED) || pass.startFrame == firstFrame)) {
    PlaySound(TBPUSH_SOUND_HOVER);
  }
  // The shared press state is reset unless this button was being kept processed for moving frames.
  if (!pass.moving) press.state = TBPushPress::NONE;
}

void TBIPushButton::PlayStateSound(int32_t startState) {
  if (startAtEnd != startState) PlaySound(SoundOfState(startAtEnd));
}

// A button whose frames still move stays processed in every pass until they settle.
void TBIPushButton::KeepProcessingWhileMoving(const TBPushPass& pass) {
  const bool holdsNow = TBEvents.captureHolder == this;
  // Skipped when this pass took the capture.
  if (pass.heldAtStart || !holdsNow) {
    if (!pass.heldAtStart && !holdsNow && (style & TBPUSH_HOVER) && (pass.event & TBEV_INSIDE)) flags |= TBHS_PENDING;
    const bool framesMove = hoverMode == TBPUSH_MOVING || (hoverMode == TBPUSH_NORMAL && (style & TBPUSH_ANIMATED));
    // While the frames move without the capture, kMoving keeps the button processed. Once they
    // settle, kMoving and TBHS_PENDING clear, and SetStyle puts TBHS_ALWAYS back to what the style
    // asks.
    if (!holdsNow && framesMove) {
      flags |= TBHS_ALWAYS | TBHS_PENDING | kMoving;
      return;
    }
  }
  if (flags & kMoving) {
    flags &= ~(kMoving | TBHS_PENDING);
    SetStyle(style);
  }
}

// Copies every field of another push button except TBHS_NEW and takes its id and group, removes it
// from the list by id and deletes it, then lists this one; true only when TBAddHotspot returns 1.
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

// Null for a missing id or a hotspot that is no push button; the functions below then answer -1.
TBIPushButton* TBFindPushButton(uint32_t id) { return dynamic_cast<TBIPushButton*>(TBFindButton(id)); }

int32_t TBGetPushButtonState(uint32_t id) {
  TBIPushButton* b = TBFindPushButton(id);
  return b != nullptr ? b->GetState() : -1;
}

int32_t TBSetPushButtonState(uint32_t id, int32_t state) {
  TBIPushButton* b = TBFindPushButton(id);
  if (b == nullptr) return -1;
  // The state before the change is returned.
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
