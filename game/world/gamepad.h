// The game's input devices: a first entry named "Mouse" (no pad: the mouse and the keyboard are
// used), then every joystick the system reports. The list is built once at start-up and polled as
// an input driver; only the selected device is read. Once a frame Service turns the selected
// pad's buttons, hat and stick into the keyboard's input codes, chosen by what the player is
// doing (a menu or dialog, the angler idle, at the wheel, the lure out), watches for a stick
// that has stopped working, and records the time of the last pad use, which keeps the screen
// saver away.
//
// Buttons are the Toolbox pad's (toolbox/tbgamepad.h): 0 to 3 are the hat's up, right, left and
// down. Sticks read -1..1 with a dead zone of 6000 around the middle.
#pragma once

#include <cstdint>

#include "toolbox/tbgamepad.h"
#include "toolbox/tbtimer.h"

enum : uint32_t { GAMEPAD_BUILT = 0x01 };

// Input codes the pads give (the keys' own).
enum GamepadCode : int32_t {
  PAD_CODE_NONE = 0,
  PAD_CODE_CAST = 1,
  PAD_CODE_UP = 136,
  PAD_CODE_LEFT = 137,
  PAD_CODE_RIGHT = 138,
  PAD_CODE_DOWN = 139,
  PAD_CODE_PLUS = 43,
  PAD_CODE_MINUS = 45,
  PAD_CODE_DIGIT = 48,  // + n
  PAD_CODE_F = 70,
  PAD_CODE_I = 73,
  PAD_CODE_M = 77,
  PAD_CODE_N = 78,
  PAD_CODE_T = 84,
  PAD_CODE_X = 88,
  PAD_CODE_LEAVE_LIST = 250,
  PAD_CODE_ESCAPE = 255,
};

// The hat's buttons.
enum GamepadHat : int { PAD_HAT_UP = 0, PAD_HAT_LEFT = 1, PAD_HAT_RIGHT = 2, PAD_HAT_DOWN = 3 };

// The widget that stands for the pointer in a menu.
constexpr uint32_t kPadPointerWidget = 28000;
// The stick check's countdowns (ms) while a menu or dialog is open, and in play.
constexpr uint32_t kPadCheckInMenu = 2000;
constexpr uint32_t kPadCheckInPlay = 10000;
constexpr const char* kPadLostMessage =
    "The joystick may have stopped working.\nIf the joystick cannot be centered when you press OK, it will be "
    "disabled.";

struct PadStick {
  float x, y;
};

class Gamepad : public TBGamePadList {
 public:
  Gamepad();
  // Releases the devices.
  ~Gamepad() override;

  // Builds the list, once: "Mouse" as entry 0, selected; the list registered as an input driver
  // with priority 50; then the joysticks 0 to 7 that can be opened; the names array. Returns the
  // number of entries. The built flag also makes the list poll only the selected pad.
  int Poll();
  int Enumerate() override { return Poll(); }
  // Once a frame, after the input state's update.
  void Service();
  // Takes the list off the driver list and deletes the devices, while the platform still runs.
  void Release();
  // The entry's name, null past the end.
  const char* Name(int index) const;

  // Axis pair n of the selected pad, now or in the previous frame, in -1..1; (0, 0) inside the
  // dead zone or when the pad has no such pair.
  PadStick GetStick(int n, bool previous) const;
  // Down now and not before (the first-repeat timer restarts); with repeat, a button held on
  // is pressed again once the first-repeat timer has run out and then at each run of the repeat
  // timer.
  bool IsButtonPressed(int button, bool allowRepeat);
  // The hat's direction code (up, down, left, right: the first down in that order); with
  // repeat as a held button repeats, else while it is down.
  int32_t GetDirection(bool repeat);
  // The direction of stick 0 past half way: new at once, held through the two timers.
  int32_t GetStickDirection();
  // While the pad button is down, the pending mouse button of the slot is down and from the pad.
  bool SetMouseButton(int slot, int button);
  // Moves the mouse pointer by stick 0, kept inside the main window.
  void MovePointer();

  uint32_t flags = 0;
  const char** names = nullptr;  // one per entry, null-terminated, for the options screen
  TBTimer pointerTimer{0xFFFFFFFFu, true};
  TBCountDownTimer firstRepeat{500};
  TBCountDownTimer repeat{25};
  TBCountDownTimer stickCheck{kPadCheckInPlay};
  bool repeating = false;      // a held button or direction is past its first repeat
  bool checkShowing = false;   // the lost-stick message is up
  int32_t* profilePad = nullptr;     // the angler profile's game-pad choice; cleared for a lost stick
  int32_t* controlOption = nullptr;  // the profile's control option; the lure mapping toggles it
  // Whoever steers the boat with an idle angler's direction; the pointer's jump to the cursor
  // marker on the screen (false when it is not on it). Either may be null.
  void (*steerBoat)(int32_t direction) = nullptr;
  bool (*markerOnScreen)(int32_t* x, int32_t* y) = nullptr;

 private:
  const TBGamePad* Selected() const;
  bool Down(int button, bool previous = false) const;
  void CheckStick(bool menu);
  int32_t MenuMapping();
  int32_t IdleMapping();
  int32_t WheelMapping();
  int32_t LureMapping();
  int32_t Keys(const int (&buttons)[7]);
  int32_t stickDirection = 0;  // the previous frame's
};

// Connects the pads to the current angler: the profile's pad choice and control option and the
// cursor marker's place on the screen (none while the marker is hidden). The start-up path calls
// it once the list is built; the boat's steering hook is the boat's own.
void ConnectGamepadToAngler(Gamepad& pads);
