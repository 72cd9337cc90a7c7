#include "game/world/gamepad.h"

#include <cstdio>

// The list polls only the selected device.
Gamepad::Gamepad() { listFlags |= TBGAMEPADLIST_SELECTED_ONLY; }

Gamepad::~Gamepad() { Release(); }

void Gamepad::Release() {
  Unregister(this);
  for (int i = 0; i < count; ++i) delete data[i];
  Reset();
  delete[] names;
  names = nullptr;
  flags &= ~GAMEPAD_BUILT;
  selected = -1;
}

int Gamepad::Poll() {
  if (flags & GAMEPAD_BUILT) return count;
  flags |= GAMEPAD_BUILT;
  auto* mouse = new TBGamePad;
  std::snprintf(mouse->name, sizeof mouse->name, "%s", "Mouse");
  Append(mouse);
  Select(0);
  Register(this, 50);
  for (int n = 0; n < 8; ++n) {
    if (TBWinXGamePad* pad = TBWinXGamePad::Create(n)) Append(pad);
  }
  names = new const char*[count + 1];
  for (int i = 0; i < count; ++i) names[i] = data[i]->name;
  names[count] = nullptr;
  return count;
}

void Gamepad::Service() {}

const char* Gamepad::Name(int index) const {
  return index >= 0 && index < count ? data[index]->name : nullptr;
}
