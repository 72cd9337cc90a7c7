/*
 * Builds, drives and draws the game's push button, a text box whose caption lives in the layout's
 * text table and whose three looks (normal, pointer over, pressed) are nine-piece boxes.
 * HandleEvent runs once a pass: it tracks the pointer and the capture, advances the state, keeps a
 * GKPress step between press and click, and leaves the frame to UpdateFrame, which steps the
 * three-frame sequence toward the state's frame. While frames still move without the capture,
 * kFollowUp with TBHS_PENDING keeps the button processed. Save stores the caption in the table
 * before writing the record.
 */
#include "game/screens/gkpushbutton.h"

#include <cstring>
#include <string>

#include "game/screens/fishinginterface.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfilefields.h"

namespace {

constexpr const char* kPushCannotLoad = "Unable to load push button bitmaps (%s)!";
constexpr const char* kPushTooFew = "Not enough images in push button bitmaps (%s)!";

// Set while the button's frames still move without the capture, so that it keeps being processed.
constexpr uint32_t kFollowUp = 0x80000000u;
// The fixed sequence: one frame per look.
constexpr uint32_t kLooks = 3;
// Each look takes nine consecutive frames of the box table: look n starts at frame 9n, so the
// pressed look begins at frame 18.
constexpr uint32_t kBoxPieces = 9;

bool Contains(const TBHotspot* h, int32_t px, int32_t py) {
  return px >= h->x && py >= h->y && int64_t{px} < int64_t{h->x} + h->width && int64_t{py} < int64_t{h->y} + h->height;
}

}  // namespace

GKArtTable GKPushButton::boxes[GKPUSH_LOOKS] = {
    {"GKPushButton1.tbb", GKPUSH_BOX_IMAGES, kPushCannotLoad, kPushTooFew},
    {"GKPushButton2.tbb", GKPUSH_BOX_IMAGES, kPushCannotLoad, kPushTooFew},
};

// Caption colours of the three looks: normal, pointer over, pressed.
const GKTextLook GKPushButton::looks[GKPUSH_LOOKS] = {
    {"Arial22.tbf", 86, 33, {0, 0, 0, 0}, {{1, 225, 225, 225, 255}, {1, 220, 220, 220, 255}, {1, 180, 180, 180, 255}, {}}},
    {"Arial22.tbf", 86, 33, {0, 0, 0, 0}, {{1, 225, 225, 225, 255}, {1, 220, 220, 220, 255}, {1, 180, 180, 180, 255}, {}}},
};

GKPushButton::Repeat& GKPushButton::SharedRepeat() {
  // One repeat timer serves every push button; it is made on first use.
  static Repeat repeat;
  return repeat;
}

GKPushButton::GKPushButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBITextBox(owner_, type_, file) {
  for (GKArtTable& box : boxes) box.Open();
  TBTextTable* texts = FishingTexts(owner);
  uint32_t style = GKPUSH_DEFAULT_STYLE;
  if (file != nullptr) {
    uint16_t row = 0;
    int16_t caption = 0;
    TBReadU16(*file, row);
    TBReadU32(*file, style);
    TBReadI16(*file, caption);
    // The record holds u16 look, u32 style and i16 caption id, the order Save writes them; a look
    // of 2 or more reads as 0.
    look = row < GKPUSH_LOOKS ? row : 0;
    captionId = caption;
    // Without the id in the texts (a layout of the Toolbox's) the record's own text stays. The
    // caption is taken as it stands: a backslash in it is no escape.
    if (const char* caption = texts != nullptr ? texts->GetText(CaptionKey()) : nullptr) text = caption;
  } else {
    const GKTextLook& row = looks[0];
    width = row.width;
    height = row.height;
    SetMargins(0, 0, 0, 0);
    colours[TBEDIT_INK] = row.colours[0];
    colours[TBEDIT_CARET] = row.colours[1];
    colours[TBEDIT_MARK_INK] = row.colours[2];
    colours[TBEDIT_BACK].set = 0;
    SetFont(row.font);
    SetStyle(GetStyle() | TBEDIT_VCENTRE | TBEDIT_CENTRE_BLOCK);
    // A new button adds the default caption to the table and keeps the id Add returns.
    if (texts != nullptr) captionId = static_cast<int16_t>(texts->Add(0, GKPUSH_DEFAULT_CAPTION));
    SetText(GKPUSH_DEFAULT_CAPTION, 0);
  }
  // The looks are a fixed sequence of their own, not frames of the layout's bitmap set.
  sequenceTag = 0;
  firstFrame = 0;
  frameCount = kLooks;
  currentFrame = 0;
  SetPushStyle(style);
  UpdateFrame(false);
}

uint32_t GKPushButton::SetPushStyle(uint32_t style) {
  const uint32_t old = pushStyle;
  pushStyle = style;
  // TBHS_ALWAYS is set exactly while the style has hover or animation, so HandleEvent's settling
  // restores it by calling this again.
  if (pushStyle & (TBPUSH_HOVER | TBPUSH_ANIMATED)) flags |= TBHS_ALWAYS; else flags &= ~TBHS_ALWAYS;
  return old;
}

int32_t GKPushButton::SetState(int32_t state) {
  const int32_t old = startAtEnd;
  // Turning a radio button on turns off each GKPushButton of the same group and radio style along
  // prev and next, stopping at the first that is not one; their SetState(0) reaches no further.
  if ((pushStyle & TBPUSH_RADIO) && state != 0) {
    auto neighbour = [this](TBHotspot* h) -> GKPushButton* {
      auto* p = dynamic_cast<GKPushButton*>(TBAsButton(h));
      return p != nullptr && p->group == group && (p->pushStyle & TBPUSH_RADIO) ? p : nullptr;
    };
    for (GKPushButton* p = neighbour(prev); p != nullptr; p = neighbour(p->prev)) p->SetState(0);
    for (GKPushButton* p = neighbour(next); p != nullptr; p = neighbour(p->next)) p->SetState(0);
  }
  startAtEnd = state;
  if (state != old) {
    // A state change from the normal look starts the moving look and keeps the button pending with
    // kFollowUp, so the frame steps on in later passes.
    if (pointerLook == TBPUSH_NORMAL) {
      pointerLook = TBPUSH_MOVING;
      flags |= TBHS_PENDING | kFollowUp;
    }
    redraw = 1;
  }
  return old;
}

uint32_t GKPushButton::UpdateFrame(bool inside) {
  const uint32_t old = currentFrame;
  const int64_t F = firstFrame, N = frameCount, P = pushStyle;
  const int64_t k = (P & TBPUSH_HOVER) ? 2 : 1;
  int64_t h = pointerLook == TBPUSH_HOVERING || (pointerLook == TBPUSH_MOVING && inside && (P & TBPUSH_HOVER)) ? 1 : 0;
  int64_t frame = F;
  if (N != 0) {
    const int64_t state = startAtEnd;
    // base is the state's resting frame. With the constructor's sequence (F 0, N 3) and no hover,
    // three-state or animation: k is 1, and state 1 gives base 2, lo 1, hi 2.
    int64_t base = state == 0 ? F : state == 1 ? F + N - k : F + N - 2 * k;
    int64_t lo = F + k;
    const int64_t span = k * ((P & TBPUSH_THREE_STATE) ? 2 : 1);
    int64_t hi = F + N - span;
    const bool plain = !(P & TBPUSH_KINDS);
    // Hover on a plain or radio button widens the range by one, and state 1 then rests one frame
    // further on and shows no hover.
    if ((P & TBPUSH_HOVER) && (plain || (P & TBPUSH_RADIO))) {
      ++hi;
      if (state == 1) {
        ++base;
        h = 0;
      }
    }
    const int64_t c = currentFrame;
    if (P & TBPUSH_ANIMATED) {
      int64_t top = hi + span;
      if (plain && (P & TBPUSH_HOVER)) {
        --lo;
        top -= k;
      }
      if (pointerLook == TBPUSH_MOVING) {
        frame = ((P & TBPUSH_HOVER) && (plain || (P & TBPUSH_RADIO)) ? base : F) + h;
      } else if ((pointerLook != TBPUSH_HOVERING && state == 0) || ((P & TBPUSH_HOVER) && state == 1)) {
        frame = base + h;
      } else if (state == 2) {
        frame = c - 1;
        if (frame < lo || frame > top - 1) frame = top - 1;
      } else {
        frame = c + 1;
        if (frame < lo || frame > top - 1) frame = lo;
      }
    } else if (pointerLook == TBPUSH_MOVING) {
      // The pressed look steps one frame a pass toward the state's frame.
      frame = c;
      // In the example above a press to state 1 goes 0, 1, 2 and then stays at base 2.
      if (c > base && c >= lo) {
        frame = c == lo ? base + h : c - 1;
        if (frame == F + 1 && (P & TBPUSH_HOVER) && (P & TBPUSH_RADIO)) frame = F;
      } else if (c < base && c <= hi) {
        frame = c == hi ? base + h : c + 1;
        if (frame == F + 1 && (P & TBPUSH_HOVER) && (P & TBPUSH_RADIO) && N > 2) frame = F + 2;
      }
    } else {
      frame = base + h;
    }
  }
  // A negative frame clamps to 0; any change asks for a redraw, and the old frame is returned.
  currentFrame = static_cast<uint32_t>(frame < 0 ? 0 : frame);
  if (currentFrame != old) redraw = 1;
  return old;
}

uint32_t GKPushButton::LookFor(bool inside, bool pressing) const {
  if (pressing) return TBPUSH_MOVING;
  return inside && (pushStyle & TBPUSH_HOVER) ? TBPUSH_HOVERING : TBPUSH_NORMAL;
}

uint32_t GKPushButton::HandleEvent(uint32_t event) {
  const uint32_t startFrame = currentFrame;
  const int32_t startState = startAtEnd;
  bool pressing = pointerLook == TBPUSH_MOVING;
  const bool followingUp = (flags & kFollowUp) != 0;
  const bool heldAtStart = TBEvents.captureHolder == this;
  // Gain events are ignored, and a disabled button gives up the capture it held and reports
  // nothing.
  if (event & TBEV_GAIN) return 0;
  if (flags & TBHS_DISABLED) {
    if (heldAtStart) TBEvents.captureHolder = nullptr;
    return 0;
  }
  const TBEventBlock& input = TBEvents.current;
  const uint32_t word = input.buttons[TBBUTTON_LEFT];
  const bool pressed = (word & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) != 0;
  const bool down = (word & TBBUTTON_DOWN) != 0;
  const bool plain = !(pushStyle & TBPUSH_KINDS);
  if (input.pointerBuffer == buffer && Contains(this, input.pointerX, input.pointerY)) event |= TBEV_INSIDE;
  const bool inside = (event & TBEV_INSIDE) != 0;

  Repeat& repeat = SharedRepeat();
  TBHotspot* holder = TBEvents.captureHolder;
  if ((pushStyle & TBPUSH_REPEAT) && (holder == nullptr || holder == this)) {
    // Holding the mouse inside makes the repeat pending each time the timer runs out and sets the
    // limit to 1000 / TBRepeatRate, 100 for a rate of 10; anything else sets the limit back to the
    // first delay and clears pending.
    if (inside && TBRepeatRate > 0 && (word & TBBUTTON_HELD)) {
      if (holder == this) {
        repeat.pending = repeat.timer.Remaining(-1) == 0;
        if (repeat.pending) repeat.timer.limit = static_cast<uint32_t>(1000 / TBRepeatRate);
      }
    } else {
      repeat.timer.limit = static_cast<uint32_t>(TBRepeatDelay > 0 ? TBRepeatDelay : 0);
      repeat.timer.Remaining(1);
      repeat.pending = false;
    }
  }
  const bool repeating = (pushStyle & TBPUSH_REPEAT) && repeat.pending;
  // The capture goes to the first button pressed or repeating inside while nobody holds it.
  if (TBEvents.captureHolder == nullptr && inside && (pressed || repeating)) TBEvents.captureHolder = this;

  uint32_t result = event & TBEV_INSIDE;
  if ((event & TBEV_LOSE) && TBEvents.captureHolder == this) {
    // Losing the capture clicks an armed press, then drops both the press and the capture.
    if (press == GKPress::Armed) result |= TBEV_CLICKED;
    press = GKPress::None;
    TBEvents.captureHolder = nullptr;
  }

  if (TBEvents.captureHolder == this) {
    if (pressed || repeating) {
      // A plain button clicks at once on a repeat or on a press while armed; otherwise the press
      // advances the state, three-state buttons cycling 0, 1, 2, 0, and a radio button already on
      // stays on.
      if (plain && inside && (repeating || press == GKPress::Armed)) {
        result |= TBEV_CLICKED;
        PlaySound(GKSOUND_PRESS);
      } else {
        if (!((pushStyle & TBPUSH_RADIO) && startAtEnd != 0))
          SetState((startAtEnd + 1) % ((pushStyle & TBPUSH_THREE_STATE) ? 3 : 2));
        if (!(pushStyle & TBPUSH_THREE_STATE)) pressing = true;
        // Plain buttons wait in Held until the mouse comes up; other kinds are armed at once and
        // click once the pressed look has settled.
        press = plain ? GKPress::Held : GKPress::Armed;
      }
    }
    if (plain) {
      // A plain button follows the pointer while the mouse is held, and is armed when it comes up
      // inside.
      if (down) {
        // The state is 1 exactly while the held pointer is inside, so dragging out sets it back to
        // 0.
        if (inside != (startAtEnd == 1)) {
          SetState(inside ? 1 : 0);
          pressing = true;
        }
      } else if (press == GKPress::Held) {
        press = inside ? GKPress::Armed : GKPress::None;
      }
    }
    pointerLook = LookFor(inside, pressing);
    UpdateFrame(inside);
    bool settling = false;
    if (pressing) {
      if (currentFrame == startFrame) {
        // The pressed look has settled: an armed press clicks now.
        if (press == GKPress::Armed && (!plain || startAtEnd == 0)) {
          press = GKPress::None;
          result |= TBEV_CLICKED;
        }
        pressing = false;
        pointerLook = LookFor(inside, false);
        UpdateFrame(inside);
      } else {
        result |= TBEV_HANDLED;
        settling = true;
      }
    }
    if (!settling) {
      // A plain button still on after the mouse came up goes back to 0 and keeps moving, one frame
      // back from the last: from 2 to 1 with three frames.
      if (!down && plain && startAtEnd != 0) {
        SetState(0);
        pointerLook = TBPUSH_MOVING;
        if (frameCount > 1 && currentFrame == firstFrame + frameCount - 1) --currentFrame;
      } else if (!pressing && !down) {
        TBEvents.captureHolder = nullptr;
      }
      result |= TBEV_HANDLED;
    }
  } else {
    // Without the capture a plain button rests at state 0; the pointer-over sound plays when the
    // frame changes into the hover look, for an animated button only when it started from the
    // first frame.
    if (plain) SetState(0);
    pointerLook = LookFor(inside, pressing);
    UpdateFrame(inside);
    if (pressing && currentFrame == startFrame) {
      pointerLook = LookFor(inside, false);
      UpdateFrame(inside);
    } else if (pointerLook == TBPUSH_HOVERING && currentFrame != startFrame &&
               (!(pushStyle & TBPUSH_ANIMATED) || startFrame == firstFrame)) {
      PlaySound(GKSOUND_POINTER_OVER);
    }
    if (!followingUp) press = GKPress::None;
  }

  if (startAtEnd != startState)
    PlaySound(startAtEnd == 0 ? GKSOUND_RELEASE : startAtEnd == 1 ? GKSOUND_PRESS : GKSOUND_THIRD_STATE);

  const bool holdsNow = TBEvents.captureHolder == this;
  // Taking the capture this pass settles at once. Otherwise a hovered button is kept pending, and
  // a button still moving, or animated at rest, keeps kFollowUp for another pass; when neither
  // holds, settling clears kFollowUp and TBHS_PENDING and lets SetPushStyle derive TBHS_ALWAYS
  // from the style again.
  bool settle = !heldAtStart && holdsNow;
  if (!settle) {
    if (!heldAtStart && !holdsNow && (pushStyle & TBPUSH_HOVER) && inside) flags |= TBHS_PENDING;
    if (!holdsNow &&
        (pointerLook == TBPUSH_MOVING || (pointerLook == TBPUSH_NORMAL && (pushStyle & TBPUSH_ANIMATED))))
      flags |= TBHS_ALWAYS | TBHS_PENDING | kFollowUp;
    else
      settle = true;
  }
  if (settle && (flags & kFollowUp)) {
    flags &= ~(kFollowUp | TBHS_PENDING);
    SetPushStyle(pushStyle);
  }
  if (currentFrame != startFrame) redraw = 1;
  return result;
}

void GKPushButton::StoreCaption() {
  TBTextTable* texts = FishingTexts(owner);
  if (texts == nullptr) return;
  // A caption without an id is added under a new one; an unchanged caption is left alone, and a
  // changed one replaces the entry under the same key.
  if (captionId == 0) {
    captionId = static_cast<int16_t>(texts->Add(0, text.c_str()));
    return;
  }
  const uint32_t id = CaptionKey();
  const char* stored = texts->GetText(id);
  if (stored != nullptr && text == stored) return;
  texts->Remove(id);
  texts->Add(id, text.c_str());
}

bool GKPushButton::Save(TBFile* file) {
  TBTextTable* texts = FishingTexts(owner);
  // A layout without texts keeps the caption in the record.
  std::string caption;
  if (texts != nullptr) {
    StoreCaption();
    // With a table the text is swapped out so the record carries an empty caption; afterwards it
    // comes back from the table, or from the swapped copy when the table lacks it, whether or not
    // the writes succeeded.
    caption.swap(text);
  }
  const bool ok = TBIEditButton::Save(file) && TBWriteU16(*file, look) && TBWriteU32(*file, pushStyle) &&
                  TBWriteU16(*file, static_cast<uint16_t>(captionId));
  if (texts != nullptr) {
    const char* stored = texts->GetText(CaptionKey());
    text = stored != nullptr ? stored : caption;
  }
  return ok;
}

// Only the background colour here; the box itself is drawn in Draw before the text.
void GKPushButton::DrawBackground(const TBRect& box) { FillBackground(box); }

void GKPushButton::Draw() {
  if ((flags & TBHS_HIDDEN) || buffer == nullptr) return;
  const bool disabled = (flags & TBHS_DISABLED) != 0;
  // A disabled button shows the pressed look; a frame past the three looks falls back to look 0.
  const uint32_t shown = disabled ? 2 : currentFrame < kLooks ? currentFrame : 0;
  const TBRect box{x, y, width, height};
  if (TBBitmapTable* table = boxes[look].Frames(kBoxPieces * shown, kBoxPieces))
    buffer->DrawBox(table, static_cast<int32_t>(kBoxPieces * shown), box, TBBOX_TILE);
  // The caption in the look's colour: the first, third or fifth entry, for this draw only, and
  // with no frame of the layout's bitmap set under it.
  const TBIColour ink = colours[TBEDIT_INK];
  // Hover takes the caret colour slot and pressed the selected-text slot, as the constructor
  // filled them.
  if (shown == 1) colours[TBEDIT_INK] = colours[TBEDIT_CARET];
  if (shown == 2) colours[TBEDIT_INK] = colours[TBEDIT_MARK_INK];
  const uint32_t frame = currentFrame;
  currentFrame = 0;
  TBIEditButton::Draw();
  currentFrame = frame;
  colours[TBEDIT_INK] = ink;
  // After the draw the ink comes back marked in use, whatever its flag was before.
  colours[TBEDIT_INK].set = 1;
  if (disabled) GKShadeDisabled(*buffer, box);
}
