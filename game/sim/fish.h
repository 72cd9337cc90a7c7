// One fish of the lake's population.
// Least form: the fields the lake world reads.
#pragma once

#include "game/world/point3f.h"

class Fish {
 public:
  bool active = false;
  Point3F position{};
};
