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
};

// Destroys the current angler's lure and makes the chosen one, then refreshes the lure picture of
// the in-game controls.
void CreateLure();
