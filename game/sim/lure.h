// The lure: cast, motion in the water and the camera that follows it.
// Least form: the fields and calls the lake world uses, with empty steps. Its operations note
// their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/point3f.h"

class Lure {
 public:
  // Back on the rod.
  void Reset();
  // dt in seconds.
  void Update(float dt);

  uint8_t lureOut = 0;         // the lure is out
  uint32_t cameraFollow = 0;   // the lure view follows it
  Point3F position{};
};

// Destroys the current angler's lure and makes the chosen one, then refreshes the lure picture of
// the in-game controls.
void CreateLure();
