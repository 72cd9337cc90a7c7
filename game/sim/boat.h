// The player's boat: trolling and big motor, throttle and steering, bobbing, collisions and motor
// sounds.
// Least form: the fields and calls the lake world uses, with empty steps; the boat's model and
// physics come with its own work. Its operations note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/point3f.h"

// Motors of Boat::bigMotor.
enum BoatMotor : int32_t { BOAT_TROLLING_MOTOR = 0, BOAT_BIG_MOTOR = 1 };

class Boat {
 public:
  // dt in seconds.
  void Update(float dt);
  // A control code of the keyboard, the controls or a pad: 136 and 139 throttle, 137 and 138 steer.
  void OnControl(int32_t code);

  Point3F position{};
  Point3F rotation{};  // degrees; y is the heading
  bool positionChanged = false;
  bool rotationChanged = false;
  float matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float throttle = 0.0f;       // -1 .. 1
  float steeringAngle = 0.0f;  // -60 .. 60 degrees
  int32_t bigMotor = BOAT_TROLLING_MOTOR;
  int32_t currentMotorSound = 0;  // handle of the trolling-motor loop playing, 0 for none
  uint8_t resetFlag = 0;          // set when the drive state is reset (a new day, the weigh-in)
};
