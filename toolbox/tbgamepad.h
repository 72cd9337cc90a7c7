// Game pads: the state of one device with the state of the poll before (TBGamePad), read from
// a WinMM joystick (TBWinXGamePad), and the list of pads that polls them once a frame as an
// event driver (TBGamePadList). The pads write nothing into the input state; the game reads
// their arrays and turns changes (current != previous) into actions.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"
#include "toolbox/tbevent.h"

// One pair of axes; 0 is the middle of each axis.
struct TBAxisPair {
  int16_t x;
  int16_t y;
};

class TBGamePad : public TBEventDriver {
 public:
  char name[128];                  // "Unknown" after construction
  TBArray<unsigned char> buttons;  // one per button: 1 down, 0 up
  TBArray<TBAxisPair> axes;        // one per two axes
  TBArray<float> hat;              // empty, or one direction: -1.0 centred, else [0, 2 pi)
  TBArray<unsigned char> previousButtons;
  TBArray<TBAxisPair> previousAxes;
  TBArray<float> previousHat;

  // Priority 0, not registered; no buttons, axes or hat yet.
  TBGamePad();
  void Notify(TBEventState* state) override;
  // Keeps the current state as the previous one; a device's pad then reads the device.
  virtual void Poll();
};

class TBWinXGamePad : public TBGamePad {
 public:
  uint32_t joystick = 0;           // WinMM joystick id
  unsigned char buttonMap[32] = {};  // device button i sets buttons[buttonMap[i]]

  // The pad of joystick n with its button, axis and hat counts fixed from the device, or null
  // when there is no such device. The caller owns it.
  static TBWinXGamePad* Create(int n);
  void Poll() override;

 private:
  // The device's name from the joystick entries of the registry; empty when it has none.
  void LookUpName();
};

enum : uint8_t { TBGAMEPADLIST_SELECTED_ONLY = 0x01 };

class TBGamePadList : public TBArray<TBGamePad*>, public TBEventDriver {
 public:
  int32_t selected = -1;  // index of the selected pad, -1 for none
  uint8_t listFlags = 0;  // TBGAMEPADLIST_SELECTED_ONLY: only the selected pad is polled

  TBGamePadList();
  // Polls the pads (all, or only the selected one) and passes the notification to the
  // selected pad.
  void Notify(TBEventState* state) override;
  // Builds the list; the game's list does it, this one finds nothing.
  virtual int Enumerate();
  // Selects the pad at index when the index is below the count (-1: none); false otherwise.
  bool Select(int index);
};
