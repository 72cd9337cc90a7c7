// Three 32-bit floats: positions, angles in degrees, the camera's tables.
#pragma once

struct Point3F {
  float x, y, z;
};
