/*
 * Implements the widget base: it reads and writes the layout record, takes frame sequences from
 * the owner's bitmap set, paints the current frame into the button's buffer, and puts back what
 * lies under it by repainting the hotspots below it. It can also drag the whole layout with the
 * pointer and choose sounds through three levels. Draw and the erase paths share lastDrawn: Draw
 * sets it to the frame it painted, or to -1 after erasing, and EraseFrame reads it to find the
 * area to restore. The drag position sits in file-scope variables shared by every button, so only
 * one button may hold the capture at a time.
 */
#include "toolbox/interface/tbibutton.h"

#include <algorithm>

#include "toolbox/interface/hotspotstate.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfilefields.h"

// Third level of GetSound's chain; a 0 entry means there is no default for that state.
int32_t TBDefaultButtonSounds[4] = {0, 0, 0, 0};
void (*TBPlayButtonSound)(int32_t sound) = nullptr;

namespace {

// Where a drag last saw the pointer; one drag at a time holds the capture.
int32_t gDragX = 0, gDragY = 0;

// Sign-extends a 16-bit field, so -1 stays -1; whether the read succeeded is ignored.
int32_t ReadI16(TBFile& file) {
  int16_t v = 0;
  TBReadI16(file, v);
  return v;
}

// Unsigned, so widths and heights up to 65535 come back positive.
uint32_t ReadU16(TBFile& file) {
  uint16_t v = 0;
  TBReadU16(file, v);
  return v;
}

// Strict overlap, computed in 64 bits so that x + width cannot overflow; rectangles that only
// touch edges, such as x 0 width 10 against x 10, do not overlap.
bool Overlaps(const TBHotspot* h, const TBRect& r) {
  return int64_t{h->x} < int64_t{r.x} + r.w && int64_t{r.x} < int64_t{h->x} + h->width &&
         int64_t{h->y} < int64_t{r.y} + r.h && int64_t{r.y} < int64_t{h->y} + h->height;
}

}  // namespace

// Without a file the button keeps flags TBHS_BUTTON and redraw 1; with one, the reads must follow
// Save's write order field by field.
TBIButton::TBIButton(TBInterface* owner_, uint32_t type_, TBFile* file) : owner(owner_) {
  type = type_;
  redraw = 1;
  flags = TBHS_BUTTON;
  if (file == nullptr) return;
  TBReadU32(*file, id);
  uint32_t stored = 0;
  TBReadU32(*file, stored);
  // TBHS_BUTTON is forced on, so TBAsButton recognises the widget whatever the stored flags say.
  flags = stored | TBHS_BUTTON;
  cursor = ReadI16(*file);
  x = ReadI16(*file);
  y = ReadI16(*file);
  width = static_cast<int32_t>(ReadU16(*file));
  height = static_cast<int32_t>(ReadU16(*file));
  navOrder = ReadU16(*file);
  sequenceTag = ReadU16(*file);
  imageX = ReadI16(*file);
  imageY = ReadI16(*file);
  startAtEnd = ReadI16(*file);
  for (int32_t& sound : sounds) sound = ReadI16(*file);
  TakeSequence(sequenceTag);
  // Starts on the last frame: first frame 10 with count 4 gives frame 13.
  if (startAtEnd != 0 && frameCount > 0) currentFrame = firstFrame + frameCount - 1;
}

TBAnim* TBIButton::BitmapSet() const { return owner != nullptr ? owner->bitmapSet : nullptr; }

void TBIButton::TakeSequence(uint32_t tag) {
  TBAnim* anim = BitmapSet();
  const int32_t first = anim != nullptr ? anim->GetSequenceStart(static_cast<int32_t>(tag)) : 0;
  const int32_t count = anim != nullptr ? anim->GetSequenceLength(static_cast<int32_t>(tag)) : 0;
  // Negative answers clamp to 0, so a frameCount of 0 means no frames.
  firstFrame = static_cast<uint32_t>(std::max(first, 0));
  frameCount = static_cast<uint32_t>(std::max(count, 0));
  currentFrame = firstFrame;
}

void TBIButton::Draw() {
  if (flags & TBHS_HIDDEN) return;
  TBAnim* anim = BitmapSet();
  if (flags & TBHS_ERASE) {
    // Erases when there is no bitmap set or a frame is on screen; lastDrawn -1 marks that nothing
    // is shown.
    if (anim == nullptr || lastDrawn != -1) Erase();
    lastDrawn = -1;
  }
  if (buffer == nullptr || anim == nullptr) return;
  // A disabled button draws checkered; wasDisabled holds the buffer's earlier state, and the last
  // step of Draw restores it.
  const uint32_t wasDisabled = (flags & TBHS_DISABLED) ? buffer->SetFlags(TBBUF_CHECKER) : buffer->ClearFlags(TBBUF_CHECKER);
  // Frame 0 together with tag 0 means no image: nothing is drawn and lastDrawn stays as it was.
  if (currentFrame != 0 || sequenceTag != 0) {
    TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
    anim->Draw(static_cast<int32_t>(currentFrame), x + imageX, y + imageY, 0);
    TBBuffer::MakeCurrent(previous);
    lastDrawn = static_cast<int32_t>(currentFrame);
  }
  if (wasDisabled) buffer->SetFlags(TBBUF_CHECKER); else buffer->ClearFlags(TBBUF_CHECKER);
}

uint32_t TBIButton::HandleEvent(uint32_t event) {
  // Returns the event unchanged unless the pointer is inside and pressed.
  if (!(event & TBEV_INSIDE) || !TBPointerPressed()) return event;
  if (frameCount >= 2) {
    // Wraps within the sequence: first frame 5, count 3 steps 5, 6, 7, 5.
    currentFrame = currentFrame + 1 >= firstFrame + frameCount ? firstFrame : currentFrame + 1;
    redraw = 1;
  }
  return event | TBEV_HANDLED | TBEV_CLICKED;
}

void TBIButton::Move(int32_t dx, int32_t dy, bool keepImage) {
  x += dx;
  y += dy;
  // With dx 4, x gains 4 and imageX loses 4, so x + imageX, where Draw paints, stays the same.
  if (!keepImage) {
    imageX -= dx;
    imageY -= dy;
  }
}

void TBIButton::ResizeRect(int32_t dw, int32_t dh) {
  width += dw;
  height += dh;
}

bool TBIButton::GetFrameRect(int32_t frame, TBRect* out) {
  TBAnim* anim = BitmapSet();
  if (anim == nullptr) return false;
  PutFrameRect(anim->GetFrameRect(frame), out);
  return true;
}

void TBIButton::PutFrameRect(const TBRect& r, TBRect* out) {
  if (out != nullptr) {
    *out = r;
    return;
  }
  x = r.x;
  y = r.y;
  width = r.w;
  height = r.h;
}

bool TBIButton::Save(TBFile* file) {
  if (file == nullptr) return false;
  // Whether the widget is new on the list is no part of the layout.
  const uint32_t stored = flags & ~TBHS_NEW;
  bool ok = TBWriteU32(*file, id) && TBWriteU32(*file, stored);
  // Each value is cut to 16 bits, in the constructor's read order.
  for (int32_t v : {cursor, x, y, width, height, static_cast<int32_t>(navOrder), static_cast<int32_t>(sequenceTag), imageX,
                    imageY, startAtEnd, sounds[0], sounds[1], sounds[2], sounds[3]})
    ok = ok && TBWriteU16(*file, static_cast<uint16_t>(v));
  return ok;
}

void TBIButton::LoadFrames() {
  if (TBAnim* anim = BitmapSet())
    for (uint32_t f = 0; f < frameCount; ++f) anim->LoadFrame(static_cast<int32_t>(firstFrame + f));
}

bool TBIButton::GetBounds(TBRect* out) {
  TBRect r{x, y, width, height};
  TBAnim* anim = BitmapSet();
  // With tag 0 the plain rectangle stands; otherwise the frame rectangle is offset to where Draw
  // paints it.
  if (anim != nullptr && sequenceTag != 0) {
    r = anim->GetFrameRect(static_cast<int32_t>(currentFrame));
    r.x += x + imageX;
    r.y += y + imageY;
  }
  if (out != nullptr) *out = r;
  // out is filled even when the result is false.
  return anim != nullptr;
}

void TBIButton::RepaintBelow(const TBRect* rect, uint32_t otherGroup) {
  if (buffer == nullptr) return;
  const bool anyGroup = rect == nullptr;
  const TBRect wanted = rect != nullptr ? *rect : TBRect{x, y, width, height};
  const TBRect& c = buffer->clip;
  // Intersects the wanted rectangle with the buffer's clip in 64 bits; an empty result paints
  // nothing.
  const int64_t left = std::max<int64_t>(wanted.x, c.x), top = std::max<int64_t>(wanted.y, c.y);
  const int64_t right = std::min<int64_t>(int64_t{wanted.x} + wanted.w, int64_t{c.x} + c.w);
  const int64_t bottom = std::min<int64_t>(int64_t{wanted.y} + wanted.h, int64_t{c.y} + c.h);
  if (left >= right || top >= bottom) return;
  const TBRect area{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                    static_cast<int32_t>(bottom - top)};
  // The clip is narrowed so painters touch only the area, and it is restored afterwards.
  const TBRect savedClip = buffer->clip;
  buffer->clip = area;
  TBBuffer* target = buffer;
  TBBuffer* previous = TBBuffer::MakeCurrent(target);
  // This button stays on the stack: a painter that removes it ends the walk at its place.
  TBDispatchPush(this);
  // Walks from the tail, the lowest group, toward the head and stops at this button, so the
  // hotspots below it paint bottom first.
  for (TBHotspot* h = TBLastHotspot(); h != nullptr && h != this;) {
    if (h->buffer != target || !Overlaps(h, area) || !(anyGroup || h->group == group || h->group == otherGroup)) {
      h = h->prev;
      continue;
    }
    TBDispatchPush(h);
    if (h->drawHook != nullptr) h->drawHook(h); else h->Draw();
    TBHotspot* entry = TBDispatchPop();
    // If the painter removed h, the pop returns the entry h turned into, and the walk resumes
    // there rather than at a removed hotspot's prev.
    h = entry == h ? h->prev : entry;
  }
  TBDispatchPop();
  target->clip = savedClip;
  TBBuffer::MakeCurrent(previous);
}

void TBIButton::PaintUnder(const TBRect& r) {
  // Does nothing until the widget has drawn on this buffer.
  if (buffer == nullptr || paintedOn != buffer) return;
  const TBRect area = TBClipTo(TBClipTo(r, TBRect{x, y, width, height}), buffer->clip);
  if (area.w <= 0 || area.h <= 0) return;
  TBClearToNothing(*buffer, area);
  RepaintBelow(&area, group);
}

void TBIButton::EraseFrame(uint32_t otherGroup) {
  if (buffer == nullptr) return;
  const uint32_t current = currentFrame;
  // Borrows the last drawn frame so that GetBounds measures the image actually on screen, then
  // restores the current frame.
  if (lastDrawn >= 0) currentFrame = static_cast<uint32_t>(lastDrawn);
  TBRect r{};
  GetBounds(&r);
  currentFrame = current;
  RepaintBelow(&r, otherGroup);
}

void TBIButton::Erase() {
  if (buffer != nullptr) EraseFrame(group);
}

uint32_t TBIButton::HandleMouse(uint32_t event) {
  const TBEventBlock& c = TBEvents.current;
  const uint32_t left = c.buttons[TBBUTTON_LEFT], right = c.buttons[TBBUTTON_RIGHT];
  constexpr uint32_t kPress = TBBUTTON_PRESSED | TBBUTTON_DOUBLE;
  if (TBEvents.captureHolder == nullptr) {
    // Without a holder, only a press or double click inside takes the capture; the drag starts
    // from the click position.
    if (!(event & TBEV_INSIDE) || !((left | right) & kPress)) return 0;
    TBEvents.captureHolder = this;
    gDragX = c.clickX;
    gDragY = c.clickY;
  } else if (TBEvents.captureHolder != this) {
    return 0;
  }
  // Both buttons up releases the capture and reports a click.
  if (left == 0 && right == 0) {
    TBEvents.captureHolder = nullptr;
    return TBEV_CLICKED;
  }
  // A press that is not yet held is handled without moving anything.
  if (!((left | right) & TBBUTTON_HELD)) return TBEV_HANDLED;
  if (c.pointerX == gDragX && c.pointerY == gDragY) return TBEV_HANDLED;
  // Erases at the old place, then moves the layout by the delta; dragging from (100,50) to
  // (104,48) moves it by (4,-2), and the whole group redraws.
  Erase();
  if (owner != nullptr) {
    owner->Move(c.pointerX - gDragX, c.pointerY - gDragY);
    TBSetHotspotRedraw(1, 0, owner->group);
  }
  gDragX = c.pointerX;
  gDragY = c.pointerY;
  return TBEV_HANDLED;
}

int32_t TBIButton::GetSound(int32_t state) {
  if (state < 0 || state > 3) return 0;
  int32_t sound = sounds[state];
  if (sound == 0 && owner != nullptr) sound = owner->defaultSounds[state];
  if (sound == 0) sound = TBDefaultButtonSounds[state];
  // A -1 at any level is nonzero, so it ends the search and gives no sound.
  return sound == -1 ? 0 : sound;
}

void TBIButton::PlaySound(int32_t state) {
  const int32_t sound = GetSound(state);
  if (sound != 0 && TBPlayButtonSound != nullptr) TBPlayButtonSound(sound);
}

void TBIButton::TakeLooks(const TBIButton& o) {
  // The id, flags, group, buffer and lastDrawn are not copied.
  x = o.x;
  y = o.y;
  width = o.width;
  height = o.height;
  sequenceTag = o.sequenceTag;
  firstFrame = o.firstFrame;
  frameCount = o.frameCount;
  currentFrame = o.currentFrame;
  imageX = o.imageX;
  imageY = o.imageY;
  startAtEnd = o.startAtEnd;
  std::copy(o.sounds, o.sounds + 4, sounds);
}

TBIButton* TBFindButton(uint32_t id) {
  // Id 0 returns null without searching, since TBFindHotspot would read it as a group lookup.
  return id != 0 ? TBAsButton(TBFindHotspot(id, 0)) : nullptr;
}

int32_t TBSetButtonSequence(uint32_t id, uint32_t tag) {
  TBIButton* b = TBFindButton(id);
  if (b == nullptr) return -1;
  const uint32_t old = b->sequenceTag;
  // Without a bitmap set nothing changes, but the old tag is still returned.
  if (b->BitmapSet() != nullptr && tag != old) {
    b->sequenceTag = tag;
    b->TakeSequence(tag);
    b->redraw = 1;
  }
  return static_cast<int32_t>(old);
}

int32_t TBSetButtonStartFrame(uint32_t id, uint32_t frame) {
  TBIButton* b = TBFindButton(id);
  if (b == nullptr) return -1;
  const uint32_t old = b->firstFrame;
  TBAnim* anim = b->BitmapSet();
  if (anim != nullptr && frame != old) {
    b->firstFrame = b->currentFrame = frame;
    // A negative tag clamps to 0.
    b->sequenceTag = static_cast<uint32_t>(std::max(anim->GetFrameTag(static_cast<int32_t>(frame)), 0));
    uint32_t length = 1;
    while (frame + length < anim->frameCount && anim->GetFrameTag(static_cast<int32_t>(frame + length)) == 0) ++length;
    b->frameCount = length;
    b->redraw = 1;
  }
  return static_cast<int32_t>(old);
}

const char* TBGetEditText(uint32_t id) {
  const TBIEditButton* field = TBFindEditButton(id);
  // Empty text is reported as null, the same as a missing field.
  return field != nullptr && field->GetLength() > 0 ? field->GetText() : nullptr;
}

bool TBSetEditText(uint32_t id, const char* text, int32_t limit) {
  TBIEditButton* field = TBFindEditButton(id);
  if (field == nullptr) return false;
  field->SetText(text, limit);
  return true;
}
