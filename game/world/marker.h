// The floating cursor buoy on the water that the fishing view looks at and the angler casts
// toward; it keeps a distance and a bearing from the boat.
// Least form: the distance and bearing the play loop resets at a new tournament day; its model,
// placing and drawing come with the cursor marker's own work. Its operations note their calls.
#pragma once

#include "game/world/point3f.h"

class Marker {
 public:
  // Puts the marker beside the boat at its distance and bearing.
  void FollowBoat();
  // dt in seconds.
  void Update(float dt);

  float boatDistance = 30.0f;
  float boatBearing = 15.0f;  // degrees from the boat's heading
  Point3F position{};         // where it floats; the fishing view looks at it
  bool placing = false;       // the player is placing it
};
