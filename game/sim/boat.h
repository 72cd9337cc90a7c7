// The player's boat: trolling and big motor, throttle and steering, bobbing, collisions and motor
// sounds.
// Least form: an object on the boat's model ("./models/R61.dff") placed at its position and
// heading when it draws, and the fields and calls the lake world uses, with empty steps; the
// physics come with its own work. Its operations note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"

// Motors of Boat::bigMotor.
enum BoatMotor : int32_t { BOAT_TROLLING_MOTOR = 0, BOAT_BIG_MOTOR = 1 };

constexpr const char* kBoatModel = "./models/R61.dff";

class Boat : public Object {
 public:
  Boat();
  // dt in seconds.
  void Update(float dt) override;
  // The model at the position and rotation, then the object's draw step.
  void Render(Camera* camera) override;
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
