// The rod: line tension, reel, drag and the hooked fish.
// Least form: an object on the rod's model ("./models/FishingPole.dff") and the fields and calls
// the lake world uses, with an empty step. Its operations note their calls
// (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"

class Fish;

// The rod's settings from the angler's tackle.
struct PoleInfo {
  int32_t level = 2;        // 5-step level 0 to 4
  float retrieve = 0.75f;   // 0.25 to 1.25
};

constexpr const char* kPoleModel = "./models/FishingPole.dff";

class Pole : public Object {
 public:
  Pole();
  // dt in seconds.
  void Update(float dt) override;

  Fish* hookedFish = nullptr;
  float paidOut = 0.0f;     // line paid out
  float reelSpeed = 0.75f;
  int32_t rodModel = 0;  // 0 plays reel sound 3105, the others 3104
  Point3F pull{};        // the line's pull on the hooked fish this frame
  float tension = 0.0f;
  float strain = 0.0f;
  PoleInfo info;
};
