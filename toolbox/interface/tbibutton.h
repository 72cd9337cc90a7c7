// TBIButton: the base of every widget. A hotspot that belongs to a layout (TBInterface), shows a
// sequence of frames from the layout's bitmap set, has a sound per state, repaints what lies under
// it when its image changes, can drag its whole layout, and reads and writes its record in a
// layout file. TBIUserButton is the plain widget (layout type 0 and unsupported types).
//
// The record, little-endian, as a layout's "BTN:" chunk holds it after the u16 type:
//   u32 id, u32 flags, i16 cursor, i16 x, i16 y, u16 width, u16 height, u16 navigation order,
//   u16 sequence tag, i16 image offset x, i16 image offset y, i16 start at end, 4 x i16 sounds
// (36 bytes); subclasses append their own fields.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"

class TBAnim;
class TBFile;
class TBInterface;

// Bytes of the button record.
constexpr uint32_t TBIBUTTON_RECORD_BYTES = 36;

class TBIButton : public TBHotspot {
 public:
  // Reads the record from the file when there is one; every field stays 0 otherwise.
  TBIButton(TBInterface* owner, uint32_t type, TBFile* file);
  ~TBIButton() override = default;
  TBIButton* AsButton() override { return this; }

  void Draw() override;
  // A press inside clicks (handled and clicked) and steps a sequence of 2 or more frames.
  uint32_t HandleEvent(uint32_t event) override;
  uint32_t OnClick(uint32_t result) override { return result; }
  // Moves the rectangle; unless keepImage the image offset takes the move back, so that the
  // painted image stays where it was.
  virtual void Move(int32_t dx, int32_t dy, bool keepImage);
  // Grows the rectangle through ResizeRect. A widget that is also a scroll-bar buddy cannot
  // override Resize (the buddy's Resize shares its signature): it overrides ResizeRect.
  virtual void Resize(int32_t dw, int32_t dh) { ResizeRect(dw, dh); }
  virtual void ResizeRect(int32_t dw, int32_t dh);
  // The frame's rectangle in the bitmap set, into out, or (null) into the button's rectangle;
  // false without a bitmap set.
  virtual bool GetFrameRect(int32_t frame, TBRect* out);
  virtual void Slot8() {}
  virtual int32_t Slot9() { return 0; }
  // Writes the record; false when a write fails.
  virtual bool Save(TBFile* file);
  virtual void LoadFrames();
  // The rectangle, or the current frame's rectangle placed at the image; false without a
  // bitmap set.
  virtual bool GetBounds(TBRect* out);
  // Repaints, clipped to the rectangle (null: the button's own, any group), every hotspot of the
  // buffer from the tail up to this button that overlaps it and is of this group or `group`.
  virtual void RepaintBelow(const TBRect* rect, uint32_t group);
  // Repaints what lies under the last drawn frame (the current one while nothing was drawn).
  virtual void EraseFrame(uint32_t group);
  virtual void Erase();
  // Drag handling: takes the capture on a press inside, clicks when both buttons are up, and
  // while a button is held moves the whole layout with the pointer.
  virtual uint32_t HandleMouse(uint32_t event);
  // The sound of state 0 to 3: own, else the layout's, else the Toolbox's; -1 at any level and
  // states outside 0 to 3 give 0 (no sound).
  virtual int32_t GetSound(int32_t state);

  // Plays the sound of the state (GetSound) through TBPlayButtonSound.
  void PlaySound(int32_t state);
  // Takes the other widget's rectangle, frames, image offset and sounds.
  void TakeLooks(const TBIButton& other);
  // Puts back what lies under the rectangle, cut to the button's own and the buffer's clip: its
  // pixels go back to nothing (as the layout's buffer starts) and every hotspot below this one of
  // its group paints there again. A widget that draws a changing text with no picture of its own
  // under it runs this first, so that its last text goes. Before the widget's first drawing on its
  // buffer it does nothing: none of its text lies there yet, and what does may be the buffer's own
  // ground, drawn by no hotspot.
  void PaintUnder(const TBRect& r);
  // The owner's bitmap set, or null.
  TBAnim* BitmapSet() const;
  // Takes the sequence of the tag from the bitmap set (first frame and count).
  void TakeSequence(uint32_t tag);
  // A frame rectangle into out, or (null) into the button's own rectangle.
  void PutFrameRect(const TBRect& r, TBRect* out);

  TBInterface* owner = nullptr;
  uint32_t sequenceTag = 0;
  uint32_t firstFrame = 0;
  uint32_t frameCount = 0;
  int32_t lastDrawn = -1;
  TBBuffer* paintedOn = nullptr;  // the buffer a text widget last finished drawing on (PaintUnder)
  uint32_t currentFrame = 0;
  int32_t imageX = 0, imageY = 0;
  int32_t startAtEnd = 0;
  int32_t sounds[4] = {0, 0, 0, 0};  // 0: ask the layout; -1: none
};

class TBIUserButton : public TBIButton {
 public:
  using TBIButton::TBIButton;
};

// The Toolbox's default sound per state 0 to 3, asked after the widget's and the layout's own;
// 0 until the game sets them.
extern int32_t TBDefaultButtonSounds[4];
// Plays a sound id; TBStartUp points it at the sound manager (TBSound::Play (id, 0, 0, 0, -1, 0)).
// Null, and nothing plays, before the start-up.
extern void (*TBPlayButtonSound)(int32_t sound);

// The bits set (mode 1), cleared (0) or toggled (-1) in the value; another mode keeps it.
inline uint32_t TBModifyBits(uint32_t value, uint32_t bits, int32_t mode) {
  return mode == 1 ? value | bits : mode == 0 ? value & ~bits : mode == -1 ? value ^ bits : value;
}

// The hotspot as a widget, or null when it is none.
inline TBIButton* TBAsButton(TBHotspot* h) {
  return h != nullptr && (h->flags & TBHS_BUTTON) ? h->AsButton() : nullptr;
}

// Widgets by id. Each fails softly when no TBIButton has the id.
TBIButton* TBFindButton(uint32_t id);
// Takes the sequence of the tag (first frame current, redraw 1) when it differs; the old tag, -1
// for no button.
int32_t TBSetButtonSequence(uint32_t id, uint32_t tag);
// Starts the sequence at the frame (its tag, and frames up to the next tagged one); the old first
// frame, -1 for no button.
int32_t TBSetButtonStartFrame(uint32_t id, uint32_t frame);
// The text of the edit field with the id; null when there is none or its text is empty.
const char* TBGetEditText(uint32_t id);
// SetText of the edit field with the id (limit: the storage, 0 for the text's length); false
// when there is none.
bool TBSetEditText(uint32_t id, const char* text, int32_t limit);
