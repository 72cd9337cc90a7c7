// TBIPushButton: the Toolbox's button with states: a plain (momentary) push button, a toggle, a
// three-state toggle or a radio button of a group, optionally with hover images, animated frames
// and auto-repeat. Its images are one frame sequence of the layout's bitmap set, one frame per
// state (two, normal and hover, with hover images). The state is the button record's "start at
// end" field, so the layout stores it. Layout type 12, and the preset types 1 to 7.
//
// Record, after the button record: u32 version (1000 written, ignored), u32 style.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbibutton.h"

// Style bits.
enum : uint32_t {
  TBPUSH_TOGGLE = 0x1,
  TBPUSH_RADIO = 0x2,
  TBPUSH_THREE_STATE = 0x4,
  TBPUSH_HOVER = 0x8,     // two frames per state
  TBPUSH_ANIMATED = 0x10, // the frames of a state cycle
  TBPUSH_REPEAT = 0x20,   // clicks again while held
  TBPUSH_KINDS = TBPUSH_TOGGLE | TBPUSH_RADIO | TBPUSH_THREE_STATE,  // none of them: a plain push button
};

// Hover modes.
enum : uint32_t { TBPUSH_NORMAL = 0, TBPUSH_HOVERING = 8, TBPUSH_MOVING = 16 };

// The sound slots (TBIButton::sounds) a push button plays.
enum : int32_t {
  TBPUSH_SOUND_THIRD = 0,  // the state became 2
  TBPUSH_SOUND_HOVER = 1,  // the hover image came up
  TBPUSH_SOUND_DOWN = 2,   // the state became 1, or a held plain button clicked again
  TBPUSH_SOUND_UP = 3,     // the state became 0
};

class TBCountDownTimer;

// The press that push buttons follow from one event pass to the next. Only one button holds the
// capture at a time, so all of them share one (TBPushButtonPress): the pass of a button that is
// not pressed clears what another left.
struct TBPushPress {
  enum State : int8_t {
    NONE,       // nothing pending
    HELD,       // a plain button is held down
    CLICK_DUE,  // a toggle was pressed, or a plain button released inside: a click once its
                // frames settle
  };
  State state = NONE;
  bool repeat = false;  // the holder's auto-repeat timer ran out in the last repeat step
  // The auto-repeat timer, made on first use.
  TBCountDownTimer& RepeatTimer();
};
extern TBPushPress TBPushButtonPress;

struct TBPushPass;

constexpr uint32_t TBPUSH_DEFAULT_STYLE = 0x48;
constexpr uint32_t TBPUSH_RECORD_VERSION = 1000;

class TBIPushButton : public TBIButton {
 public:
  // Preset types 1, 2, 3, 5, 6, 7 give styles 0x00, 0x18, 0x01, 0x20, 0x08, 0x09, become type 12
  // and read nothing of their own; every other type reads the push-button record.
  TBIPushButton(TBInterface* owner, uint32_t type, TBFile* file);

  uint32_t HandleEvent(uint32_t event) override;
  int32_t Slot9() override { return 0; }
  bool Save(TBFile* file) override;

  virtual int32_t GetState() const { return startAtEnd; }
  // Stores the state; a radio button set to a state other than 0 resets its adjacent radio
  // neighbours of the same group.
  virtual void SetState(int32_t state);
  virtual uint32_t GetStyle() const { return style; }
  // Stores the style; hotspot flag 0x1 follows the hover and animated bits. The old style.
  virtual uint32_t SetStyle(uint32_t newStyle);
  // Mode 1 sets the bits, 0 clears them, -1 toggles them; other modes change nothing.
  virtual uint32_t ModifyStyle(uint32_t bits, int32_t mode);
  // Chooses the current frame for the state, the hover mode and whether the pointer is inside;
  // the frame before the call.
  virtual uint32_t UpdateFrame(bool inside);

  // Takes the place of the push button with the id (its rectangle, hotspot and button fields,
  // state, sounds, style and hover mode), which is removed and destroyed; true when the list
  // accepted this one. False when the id is no push button.
  bool TakeOver(uint32_t id);

  uint32_t style = TBPUSH_DEFAULT_STYLE;
  uint32_t hoverMode = TBPUSH_NORMAL;

 private:
  uint32_t HoverFor(bool inside, bool transition) const;
  // The steps of HandleEvent, in the order it walks them.
  TBPushPass BeginPass(uint32_t event) const;
  void StepRepeat(TBPushPress& press, const TBPushPass& pass) const;
  void TakeOrLoseCapture(TBPushPress& press, const TBPushPass& pass);
  uint32_t PassHolding(TBPushPress& press, TBPushPass& pass);
  uint32_t Pressed(TBPushPress& press, TBPushPass& pass);
  void FollowPointer(TBPushPress& press, TBPushPass& pass);
  uint32_t Settled(TBPushPress& press, TBPushPass& pass);
  void ReleaseWhenUp(const TBPushPass& pass);
  void PassNotHolding(TBPushPress& press, const TBPushPass& pass);
  void PlayStateSound(int32_t startState);
  void KeepProcessingWhileMoving(const TBPushPass& pass);
};

// The push button with the id, or null.
TBIPushButton* TBFindPushButton(uint32_t id);
// Each answers -1 when the id is no push button.
int32_t TBGetPushButtonState(uint32_t id);
int32_t TBSetPushButtonState(uint32_t id, int32_t state);
int32_t TBGetPushButtonStyle(uint32_t id);
int32_t TBSetPushButtonStyle(uint32_t id, uint32_t style);
int32_t TBModifyPushButtonStyle(uint32_t id, uint32_t bits, int32_t mode);
