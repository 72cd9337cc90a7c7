// GKPushButton: the game's text push button (layout type 66). A TBITextBox drawn as a nine-piece
// box with its caption, that is pressed, released, clicked, toggled or repeated like the
// Toolbox's push button (the style bits TBPUSH_* of toolbox/interface/tbipushbutton.h), with
// three looks: normal, pointer over and pressed (frames 0, 1, 2 of a fixed sequence). Its caption
// lives in the layout's text table (FishingInterface::texts) under its caption id, so a layout's
// captions can be changed without touching its records.
//
// Record, after the edit field's (written with an empty text): u16 look row (0 or 1; 2 and above
// read as 0), u32 push style, i16 caption id. The button's state (0, 1, 2) is the button record's
// "start at end" field.
#pragma once

#include <cstdint>

#include "game/screens/gkart.h"
#include "game/screens/gkeditbutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/tbtimer.h"

constexpr uint32_t GKPUSH_LOOKS = 2;
constexpr uint32_t GKPUSH_BOX_IMAGES = 27;  // three looks of nine pieces
// Push style of a button made without a record: the pointer-over look and 0x40.
constexpr uint32_t GKPUSH_DEFAULT_STYLE = 0x48;
// The caption of a button made without a record.
constexpr const char* GKPUSH_DEFAULT_CAPTION = "Text";

// Where a press of the button stands: held (a plain button, until it comes up), armed (the click
// follows once the pressed look has settled) or none.
enum class GKPress { None, Held, Armed };

// The four sounds of a button (TBIButton::GetSound) as the push button plays them.
enum GKPushSound : int32_t {
  GKSOUND_THIRD_STATE = 0,  // the state became 2
  GKSOUND_POINTER_OVER = 1,  // the pointer-over look came
  GKSOUND_PRESS = 2,         // pressed, repeated or the state became 1
  GKSOUND_RELEASE = 3,       // the state became 0
};

class GKPushButton : public TBITextBox {
 public:
  // Opens both looks' boxes on first use. Without a record: look 0, read-only and multi-line,
  // margins 0, no background, 86 x 33, the look's colours and font, the text centred both ways,
  // push style 0x48 and the caption "Text" added to the layout's texts under a new id. With a
  // record the caption is the text of its id in the layout's texts.
  GKPushButton(TBInterface* owner, uint32_t type, TBFile* file);

  // The box of the current look (2 while disabled), then the caption in that look's colour; a
  // disabled button is shaded.
  void Draw() override;
  uint32_t HandleEvent(uint32_t event) override;
  // Takes no keys.
  int32_t HandleKey(int32_t) override { return 0; }
  // The caption goes into the layout's texts; the record keeps an empty text.
  bool Save(TBFile* file) override;

  int32_t GetState() const { return startAtEnd; }
  // Sets the state and returns the old one. A radio button set to a state other than 0 first
  // sets 0 on its adjacent radio neighbours of its group. A change shows the pressed look for
  // one more pass when no look was showing.
  int32_t SetState(int32_t state);
  // Stores the push style; hotspot flag TBHS_ALWAYS follows its pointer-over and animated bits.
  // The old style.
  uint32_t SetPushStyle(uint32_t style);
  // Chooses the current frame from the state, the pointer look and whether the pointer is inside;
  // the frame before the call.
  uint32_t UpdateFrame(bool inside);
  // Puts the caption into the layout's texts under the caption id (a new id when it is 0), when
  // the table does not hold it already.
  void StoreCaption();
  // The caption id as the texts' key: its 16 bits unsigned.
  uint32_t CaptionKey() const { return static_cast<uint16_t>(captionId); }

  uint32_t pointerLook = TBPUSH_NORMAL;  // TBPUSH_NORMAL, TBPUSH_HOVERING or TBPUSH_MOVING
  uint32_t pushStyle = GKPUSH_DEFAULT_STYLE;
  int16_t captionId = 0;
  uint16_t look = 0;
  GKPress press = GKPress::None;

  // "GKPushButton1.tbb" and "GKPushButton2.tbb"; the look rows.
  static GKArtTable boxes[GKPUSH_LOOKS];
  static const GKTextLook looks[GKPUSH_LOOKS];

  // Auto-repeat, shared by every game push button: one is held at a time.
  struct Repeat {
    TBCountDownTimer timer{500, true};
    bool pending = false;
  };
  static Repeat& SharedRepeat();

 protected:
  // The box the button drew is its background: the caption goes straight over it.
  void DrawBackground(const TBRect& box) override;

 private:
  uint32_t LookFor(bool inside, bool pressing) const;
};
