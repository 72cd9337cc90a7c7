// The game's input devices: a first entry named "Mouse" (no pad: the mouse and the keyboard are
// used), then every joystick the system reports. The list is built once at start-up and polled as
// an input driver; only the selected device is read.
// Least form: the list and its building. Turning a pad's buttons, hat and stick into input codes
// by what the player is doing comes with the game pads' own work; until then Service maps nothing.
#pragma once

#include <cstdint>

#include "toolbox/tbgamepad.h"

enum : uint32_t { GAMEPAD_BUILT = 0x01 };

class Gamepad : public TBGamePadList {
 public:
  Gamepad();
  // Releases the devices.
  ~Gamepad() override;

  // Builds the list, once: "Mouse" as entry 0, selected; the list registered as an input driver
  // with priority 50; then the joysticks 0 to 7 that can be opened; the names array. Returns the
  // number of entries.
  int Poll();
  int Enumerate() override { return Poll(); }
  // Once a frame, after the input state's update.
  void Service();
  // Takes the list off the driver list and deletes the devices, while the platform still runs.
  void Release();
  // The entry's name, null past the end.
  const char* Name(int index) const;

  uint32_t flags = 0;
  const char** names = nullptr;  // one per entry, null-terminated, for the options screen
};
