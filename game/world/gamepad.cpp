/*
 * Turns the selected joystick into keyboard-like input codes and mouse actions for the game. Poll
 * builds the device list once. Service, run each frame, checks the stick, picks a mapping by menu
 * state or the angler's action, and writes any code into the current event block with the pad
 * modifier. IsButtonPressed and GetStickDirection share the firstRepeat, repeat and repeating
 * state, so a held input fires once, again after the first-repeat delay, then at the repeat rate.
 * Other code reaches the angler, the boat and the cursor marker only through the pointers that
 * ConnectGamepadToAngler and the boat fill in.
 */
#include "game/world/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/sim/fisherman.h"
#include "game/sim/pole.h"
#include "game/world/application.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsystem.h"

namespace {

// Raw readings within this radius of the middle count as centred; GetStick subtracts it, so
// movement starts from 0 just outside.
constexpr float kDeadZone = 6000.0f;
constexpr float kLiveRange = 22768.0f;  // from the dead zone to full deflection
// CheckStick treats both axes at or above this as a stick stuck at full deflection; after the
// message, both at or above kStillLost disables the pad.
constexpr float kLostReading = 0.99f;   // a lost device reads full deflection
constexpr float kStillLost = 0.9f;
constexpr float kDirectionThreshold = 0.5f;
constexpr float kOffCentre = 0.001f;
// Pressed, and held, from the pad (the pending mouse-button words).
constexpr uint32_t kPadButtonPressed = TBBUTTON_DOWN | TBBUTTON_PRESSED | TBBUTTON_GAMEPAD;
constexpr uint32_t kPadButtonHeld = TBBUTTON_DOWN | TBBUTTON_HELD | TBBUTTON_GAMEPAD;
constexpr uint32_t kPadClick = TBBUTTON_PRESSED | TBBUTTON_GAMEPAD;

// The hat's buttons in the order they are looked at, with their codes.
constexpr struct {
  int button;
  int32_t code;
} kHat[] = {{PAD_HAT_UP, PAD_CODE_UP}, {PAD_HAT_DOWN, PAD_CODE_DOWN}, {PAD_HAT_LEFT, PAD_CODE_LEFT},
            {PAD_HAT_RIGHT, PAD_CODE_RIGHT}};

// The key buttons shared by the idle and wheel mappings, in the order they are looked at.
constexpr int kKeyButtons[7] = {9, 7, 8, 10, 12, 11, 13};
// Matched by index to kKeyButtons: button 9 gives M, 7 gives X, 8 gives Escape, and so on.
constexpr int32_t kKeyCodes[7] = {PAD_CODE_M, PAD_CODE_X, PAD_CODE_ESCAPE, PAD_CODE_N,
                                  PAD_CODE_I, PAD_CODE_F, PAD_CODE_T};
// Any of these buttons backs out of a menu or out of the lure mapping.
constexpr int kEscapeButtons[3] = {8, 5, 4};

bool MenuOpen() {
  return (Screens.mainMenu != nullptr && *Screens.mainMenu != nullptr) ||
         (Screens.dialogDepth != nullptr && *Screens.dialogDepth > 0);
}

int32_t AnglerAction() { return ThePlayer.fisherman != nullptr ? ThePlayer.fisherman->action : -1; }

// Pointer speed in pixels a millisecond by how far the stick is pushed: slow and exact near the
// middle, fast at the edge.
float PointerSpeed(float push) {
  // Example: a push of 0.6 gives 0.5 pixels a millisecond, which is 8 pixels over a 16 ms frame.
  if (push < 0.5f) return 0.2f;
  if (push < 0.8f) return 0.5f;
  if (push < 0.95f) return 1.0f;
  if (push < 1.0f) return 2.0f;
  return 3.0f;
}

void RecordUse() {
  if (TheApplication != nullptr) TheApplication->lastGamePadUse = TBSystem::GetTime();
}

bool TheAnglersMarkerOnScreen(int32_t* x, int32_t* y) {
  const Marker* marker = ThePlayer.marker;
  if (marker == nullptr || !marker->shown) return false;
  int sx = 0;
  int sy = 0;
  marker->ProjectToScreen(marker->position, sx, sy);
  *x = sx;
  *y = sy;
  return true;
}

}  // namespace

void ConnectGamepadToAngler(Gamepad& pads) {
  pads.profilePad = &ThePlayer.gamePad;
  pads.controlOption = &ThePlayer.controlOption;
  pads.markerOnScreen = TheAnglersMarkerOnScreen;
}

Gamepad::Gamepad() = default;

Gamepad::~Gamepad() { Release(); }

void Gamepad::Release() {
  Unregister(this);
  // The list deletes every entry, including the "Mouse" entry that Poll made with new.
  for (int i = 0; i < count; ++i) delete data[i];
  Reset();
  delete[] names;
  names = nullptr;
  flags &= ~GAMEPAD_BUILT;
  listFlags &= static_cast<uint8_t>(~TBGAMEPADLIST_SELECTED_ONLY);
  selected = -1;
}

int Gamepad::Poll() {
  // Builds only once: after the first call this just returns the count, until Release clears the
  // flag.
  if (flags & GAMEPAD_BUILT) return count;
  // Built: from now on only the selected pad is polled.
  flags |= GAMEPAD_BUILT;
  listFlags |= TBGAMEPADLIST_SELECTED_ONLY;
  auto* mouse = new TBGamePad;
  std::snprintf(mouse->name, sizeof mouse->name, "%s", "Mouse");
  Append(mouse);
  // Entry 0 is selected, so Service reads no pad until another entry is chosen.
  Select(0);
  Register(this, 50);
  for (int n = 0; n < 8; ++n) {
    if (TBWinXGamePad* pad = TBWinXGamePad::Create(n)) Append(pad);
  }
  // One slot more than there are entries, for the null that ends the array.
  names = new const char*[count + 1];
  for (int i = 0; i < count; ++i) names[i] = data[i]->name;
  names[count] = nullptr;
  return count;
}

const char* Gamepad::Name(int index) const {
  return index >= 0 && index < count ? data[index]->name : nullptr;
}

const TBGamePad* Gamepad::Selected() const { return selected >= 0 && selected < count ? data[selected] : nullptr; }

bool Gamepad::Down(int button, bool previous) const {
  const TBGamePad* pad = Selected();
  if (pad == nullptr) return false;
  const TBArray<unsigned char>& states = previous ? pad->previousButtons : pad->buttons;
  // A button past the pad's range reads as up, so the mappings may ask for buttons a pad lacks.
  return button >= 0 && button < states.count && states.data[button] != 0;
}

PadStick Gamepad::GetStick(int n, bool previous) const {
  const TBGamePad* pad = Selected();
  if (pad == nullptr) return {0.0f, 0.0f};
  const TBArray<TBAxisPair>& pairs = previous ? pad->previousAxes : pad->axes;
  if (n < 0 || n >= pairs.count) return {0.0f, 0.0f};
  const float x = pairs.data[n].x;
  const float y = pairs.data[n].y;
  const float r = std::sqrt(x * x + y * y);
  if (r <= kDeadZone) return {0.0f, 0.0f};
  // Rescales the length past the dead zone and keeps the direction: a pure x of 17768 gives (17768
  // - 6000) / 22768, about 0.52, and 28768 or more clamps to 1.
  const float scale = (r - kDeadZone) / r / kLiveRange;
  return {std::clamp(x * scale, -1.0f, 1.0f), std::clamp(y * scale, -1.0f, 1.0f)};
}

bool Gamepad::IsButtonPressed(int button, bool allowRepeat) {
  const bool down = Down(button);
  // Only the frame a button goes down counts as a fresh press; it restarts the first-repeat delay
  // and clears the repeat phase it shares with the stick.
  if (down && !Down(button, true)) {
    firstRepeat.Elapsed(1);
    repeating = false;
    return true;
  }
  if (!allowRepeat || !down) return false;
  if (!repeating) {
    if (firstRepeat.Remaining(0) > 0) return false;
    repeating = true;
    repeat.Elapsed(1);
    return true;
  }
  if (repeat.Remaining(0) > 0) return false;
  repeat.Elapsed(1);
  return true;
}

int32_t Gamepad::GetDirection(bool withRepeat) {
  for (const auto& hat : kHat) {
    // The first hat button that fires wins, so up beats down and left beats right.
    if (withRepeat ? IsButtonPressed(hat.button, true) : Down(hat.button)) return hat.code;
  }
  return PAD_CODE_NONE;
}

int32_t Gamepad::GetStickDirection() {
  const PadStick s = GetStick(0, false);
  int32_t direction = PAD_CODE_NONE;
  // The larger axis decides, so a diagonal push gives one direction, and that axis must pass 0.5
  // to count.
  if (std::fabs(s.x) >= std::fabs(s.y)) {
    if (s.x > kDirectionThreshold) direction = PAD_CODE_RIGHT;
    if (s.x < -kDirectionThreshold) direction = PAD_CODE_LEFT;
  } else {
    if (s.y > kDirectionThreshold) direction = PAD_CODE_DOWN;
    if (s.y < -kDirectionThreshold) direction = PAD_CODE_UP;
  }
  const int32_t before = stickDirection;
  stickDirection = direction;
  if (direction == PAD_CODE_NONE) return PAD_CODE_NONE;
  // A change of direction acts like a fresh press and restarts the first-repeat delay.
  if (direction != before) {
    firstRepeat.Elapsed(1);
    repeating = false;
    return direction;
  }
  if (!repeating) {
    if (firstRepeat.Remaining(0) > 0) return PAD_CODE_NONE;
    repeating = true;
    repeat.Elapsed(1);
    return direction;
  }
  if (repeat.Remaining(0) > 0) return PAD_CODE_NONE;
  repeat.Elapsed(1);
  return direction;
}

bool Gamepad::SetMouseButton(int slot, int button) {
  if (!Down(button)) return false;
  // Held if it was down last frame too, else pressed; both carry the pad bit that Service checks
  // to record pad use.
  TBEvents.pending.buttons[slot] = Down(button, true) ? kPadButtonHeld : kPadButtonPressed;
  return true;
}

void Gamepad::MovePointer() {
  // The time since the last move, kept to 10..100, scales the speed, so the pointer moves by time
  // rather than by frames.
  const uint32_t base = std::clamp<uint32_t>(pointerTimer.Elapsed(-1), 10, 100);
  const PadStick s = GetStick(0, false);
  const float speed = PointerSpeed(std::max(std::fabs(s.x), std::fabs(s.y))) * static_cast<float>(base);
  const int dx = static_cast<int>(s.x * speed);
  const int dy = static_cast<int>(s.y * speed);
  if ((dx == 0 && dy == 0) || TBTheMouse == nullptr) return;
  int size[2] = {0, 0};
  if (TheApplication != nullptr) TheApplication->GetScreenSize(size);
  int x = 0;
  int y = 0;
  TBEvents.GetPointerIn(nullptr, &x, &y);
  // The new place stays inside the screen size in client coordinates; the max keeps the clamp's
  // bounds ordered for a zero size.
  POINT point{std::clamp(x + dx, 0, std::max(0, size[0] - 1)), std::clamp(y + dy, 0, std::max(0, size[1] - 1))};
  if (TheApplication != nullptr && TheApplication->windowHandle != nullptr)
    ClientToScreen(TheApplication->windowHandle, &point);
  // The mouse moves the system cursor with it.
  TBTheMouse->SetPosition(point.x, point.y);
  TBEventBlock& current = TBEvents.current;
  // The event block is refreshed from the mouse, so this frame's input already sees the moved
  // pointer.
  TBTheMouse->GetPosition(&current.pointerX, &current.pointerY);
  current.pointerBuffer = TBTheMouse->GetFrame();
}

void Gamepad::CheckStick(bool menu) {
  if (checkShowing) return;
  stickCheck.limit = menu ? kPadCheckInMenu : kPadCheckInPlay;
  const PadStick s = GetStick(0, false);
  // The countdown restarts whenever either axis is below full deflection, so only a stick pegged
  // at the corner for the whole countdown brings up the message.
  if (s.x < kLostReading || s.y < kLostReading) {
    stickCheck.Elapsed(1);
    return;
  }
  if (stickCheck.Remaining(0) > 0) return;
  checkShowing = true;
  if (Screens.RunGenericDialog != nullptr) Screens.RunGenericDialog(kPadLostMessage, "OK", nullptr, nullptr);
  checkShowing = false;
  // The pad is read again after OK so the player can centre the stick; if both axes still read 0.9
  // or more, the selection falls back to "Mouse" and the profile's pad choice is cleared.
  if (TBGamePad* pad = selected >= 0 && selected < count ? data[selected] : nullptr) pad->Poll();
  const PadStick again = GetStick(0, false);
  if (again.x >= kStillLost && again.y >= kStillLost) {
    Select(0);
    if (profilePad != nullptr) *profilePad = 0;
  }
  stickCheck.Elapsed(1);
}

int32_t Gamepad::Keys(const int (&buttons)[7]) {
  for (int i = 0; i < 7; ++i) {
    if (!IsButtonPressed(buttons[i], false)) continue;
    // Button 7 (X) also moves the pointer to the cursor marker when it is on screen and queues a
    // right click.
    if (buttons[i] == 7) {
      // The pointer jumps to the cursor marker and the right button clicks there.
      int32_t x = 0;
      int32_t y = 0;
      if (markerOnScreen != nullptr && markerOnScreen(&x, &y) && TBTheMouse != nullptr) {
        POINT point{x, y};
        if (TheApplication != nullptr && TheApplication->windowHandle != nullptr)
          ClientToScreen(TheApplication->windowHandle, &point);
        TBTheMouse->SetPosition(point.x, point.y);
      }
      TBEvents.pending.buttons[TBBUTTON_RIGHT] = kPadClick;
    }
    return kKeyCodes[i];
  }
  return PAD_CODE_NONE;
}

int32_t Gamepad::MenuMapping() {
  int32_t code = PAD_CODE_NONE;
  // While button 6 is held, the pad acts as the left mouse button and gives no code this frame.
  if (SetMouseButton(TBBUTTON_LEFT, 6)) return PAD_CODE_NONE;
  code = GetDirection(true);
  if (code == PAD_CODE_NONE) code = GetStickDirection();
  if (code == PAD_CODE_NONE) {
    for (int button : kEscapeButtons)
      if (IsButtonPressed(button, false)) return PAD_CODE_ESCAPE;
    // With no direction and no escape, the stick drives the pointer only when the menu has the
    // pointer widget.
    if (TBFindHotspot(kPadPointerWidget, 0) != nullptr) MovePointer();
    return PAD_CODE_NONE;
  }
  // Up on a list's first row or down on its last leaves the list.
  if (auto* list = dynamic_cast<TBIListBox*>(TBFindHotspot(TBGetFocusId(), 0))) {
    // Leaving upward from the first row adds Shift to the event, which the downward exit from the
    // last row does not.
    if (code == PAD_CODE_UP && list->GetSelection() == 0) {
      TBEvents.current.modifiers |= TBMOD_SHIFT;
      return PAD_CODE_LEAVE_LIST;
    }
    if (code == PAD_CODE_DOWN && list->GetSelection() == list->GetCount() - 1) return PAD_CODE_LEAVE_LIST;
  }
  return code;
}

int32_t Gamepad::IdleMapping() {
  const bool placing = ThePlayer.marker != nullptr && ThePlayer.marker->placing;
  int32_t direction = GetDirection(true);
  // While the marker is being placed, the stick moves the pointer instead of giving a direction;
  // the hat still steers.
  if (direction == PAD_CODE_NONE && !placing) direction = GetStickDirection();
  if (placing) MovePointer();
  if (direction != PAD_CODE_NONE) {
    // The boat takes the direction; it is no input code.
    if (steerBoat != nullptr) steerBoat(direction);
    // Steering uses up the direction even when no hook is set, so no button is read in the same
    // frame.
    return PAD_CODE_NONE;
  }
  if (IsButtonPressed(6, false)) return PAD_CODE_CAST;
  return Keys(kKeyButtons);
}

int32_t Gamepad::WheelMapping() {
  int32_t code = GetDirection(true);
  if (code == PAD_CODE_NONE) code = GetStickDirection();
  if (code != PAD_CODE_NONE) return code;
  return Keys(kKeyButtons);
}

int32_t Gamepad::LureMapping() {
  // Reeling: the left button stays held while button 6 is.
  if (SetMouseButton(TBBUTTON_LEFT, 6)) return PAD_CODE_NONE;
  if (IsButtonPressed(7, false)) {
    TBEvents.pending.buttons[TBBUTTON_RIGHT] = kPadButtonPressed;
    return PAD_CODE_NONE;
  }
  const int32_t direction = GetDirection(true);
  if (direction != PAD_CODE_NONE) return direction;
  if (IsButtonPressed(9, false)) {
    if (controlOption != nullptr) *controlOption = *controlOption != 0 ? 0 : 1;
    return PAD_CODE_NONE;
  }
  if (IsButtonPressed(11, false)) return PAD_CODE_PLUS;
  if (IsButtonPressed(13, false)) return PAD_CODE_MINUS;
  const bool faster = IsButtonPressed(10, false);
  const bool slower = !faster && IsButtonPressed(12, false);
  if ((faster || slower) && ThePlayer.pole != nullptr) {
    // Maps the reel speed to its digit key: 0.25 is 1 and each 0.125 is one step, so 0.5 gives 3
    // and faster returns the code for 4. At 1 or 9 the digit stays the same and nothing is sent.
    const int k = static_cast<int>((ThePlayer.pole->reelSpeed - 0.25f) * 8.0f + 1.0f);
    const int digit = faster ? std::min(k + 1, 9) : std::max(k - 1, 1);
    return digit != k ? PAD_CODE_DIGIT + digit : PAD_CODE_NONE;
  }
  for (int button : kEscapeButtons)
    if (IsButtonPressed(button, false)) return PAD_CODE_ESCAPE;
  return PAD_CODE_NONE;
}

void Gamepad::Service() {
  // With the "Mouse" entry (or none) selected there is no pad to read.
  if (selected <= 0 || selected >= count) return;
  const bool menu = MenuOpen();
  CheckStick(menu);
  // CheckStick may have fallen back to entry 0, and then no mapping runs.
  if (selected <= 0) return;

  const int32_t action = AnglerAction();
  int32_t code = PAD_CODE_NONE;
  if (menu) {
    code = MenuMapping();
  } else if (action == FISHERMAN_IDLE) {
    code = IdleMapping();
  } else if (action == FISHERMAN_AT_WHEEL) {
    // At the wheel the cursor marker is hidden (it shows only with the angler idle).
    code = WheelMapping();
  } else if (action == FISHERMAN_LURE_OUT || action == FISHERMAN_RETRIEVING || action == FISHERMAN_FIGHTING ||
             action == FISHERMAN_CAST_FLYING) {
    code = LureMapping();
  }

  // Any other action leaves the code at none; a code replaces the frame's key code and is tagged
  // as coming from the pad.
  if (code != PAD_CODE_NONE) {
    TBEvents.current.keyCode = code;
    TBEvents.current.modifiers |= TBMOD_GAMEPAD;
    RecordUse();
    return;
  }
  const TBEventBlock& input = TBEvents.current;
  const bool fromPad = (input.modifiers & TBMOD_GAMEPAD) != 0 ||
                       std::any_of(std::begin(input.buttons), std::end(input.buttons),
                                   [](uint32_t b) { return (b & TBBUTTON_GAMEPAD) != 0; });
  const PadStick s = GetStick(0, false);
  // With no code, pad use is still recorded for a pad mouse button, a pad-tagged event or a stick
  // off centre.
  if (fromPad || std::fabs(s.x) > kOffCentre || std::fabs(s.y) > kOffCentre) RecordUse();
}
