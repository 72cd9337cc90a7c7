// The lure: cast, motion in the water and the camera that follows it.
// Least form: an object on the model it is given (the catalogue picks it with the lure's own
// work) placed at its position when it draws, and the fields and calls the lake world uses, with
// empty steps. Its operations note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"

class Lure : public Object {
 public:
  // None: an empty shape.
  explicit Lure(const char* modelName = nullptr) : Object(modelName) {}
  // Back on the rod.
  void Reset();
  // dt in seconds.
  void Update(float dt) override;
  void Render(Camera* camera) override;

  uint8_t lureOut = 0;         // the lure is out
  uint32_t cameraFollow = 0;   // the lure view follows it
  Point3F position{};
  // What the fish read of the lure the catalogue made.
  int32_t lureClass = 0;  // 0 crank, 1 topwater, 2 jig, 3 soft-bait rig, 4 spoon, 5 spinner
  int32_t lureId = 0;
  int32_t sinkSetting = 0;  // 0..2
  int32_t rigType = 0;
  int32_t companion = 0;  // the companion bait's index
  // The lure's size in metres: an idle fish within half of it and its own length takes fright.
  // 0.1 m (4 in), a middling bass lure, until the catalogue gives each lure its own.
  float sizeValue = 0.1f;
};

// Destroys the current angler's lure and makes the chosen one, then refreshes the lure picture of
// the in-game controls.
void CreateLure();
