// One fish of the lake's population.
// Least form: the fields the lake world reads.
#pragma once

#include <cstdint>

#include "game/world/point3f.h"

class Fish {
 public:
  bool active = false;
  Point3F position{};
  int32_t fightLevel = 0;  // above 1 the fight view stands back at once
};
