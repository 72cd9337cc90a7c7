// The angler figure: casting, retrieving and the actions between.
// Least form: an object on the figure's model ("./models/Fisherman.dff", or
// "./models/Fisherwoman.dff") placed at its position when it draws, and the fields and calls the
// lake world uses, with empty steps. Its operations note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"

// What the angler is doing.
enum FishermanAction : int32_t {
  FISHERMAN_IDLE = 0,
  FISHERMAN_CAST_STARTING = 2,
  FISHERMAN_CAST_FLYING = 3,
  FISHERMAN_LURE_OUT = 7,
  FISHERMAN_RETRIEVING = 8,
  FISHERMAN_FIGHTING = 9,
  FISHERMAN_AT_WHEEL = 16,
};

constexpr const char* kFishermanModel = "./models/Fisherman.dff";
constexpr const char* kFisherwomanModel = "./models/Fisherwoman.dff";

class Fisherman : public Object {
 public:
  explicit Fisherman(bool woman = false);
  // dt in seconds.
  void Update(float dt) override;
  void Render(Camera* camera) override;
  // Ends a cast in progress (actions 2, 3 and 7): the fishing controls, the lure back, idle, the
  // fishing view. Other actions: nothing.
  void CancelCast();

  int32_t action = FISHERMAN_IDLE;
  float distance = 0.0f;  // distance of the cast
  float standDistance = 0.0f;  // where the angler stands along the boat's heading from its centre
  bool casting = false;
  Point3F position{};
};
