// The fishing line between the rod tip and the lure.
// Least form: the calls the lake world makes, with empty steps. They note their calls
// (game/world/standins.h).
#pragma once

class FishingLine {
 public:
  // dt in seconds.
  void Simulate(float dt);
  void Render();
};
