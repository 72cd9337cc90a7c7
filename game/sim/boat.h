// The player's boat: a trolling motor for fishing and a big motor for travelling, throttle and
// steering turned into a planar velocity with each motor's top speeds and drag, bobbing, pitch and
// roll, stops at the shore, the lake's edge and objects with a bounce and a spin, the motor
// animations and the motor sounds that follow the load.
//
// The fields position and rotation are the boat's placement: the lake world reads them (camera,
// marker, ambience) and may set them (a new day); each Update starts from them and writes them
// and the shape back.
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"
#include "game/world/soundelement.h"
#include "toolbox/tbtimer.h"

// Motors of Boat::bigMotor.
enum BoatMotor : int32_t { BOAT_TROLLING_MOTOR = 0, BOAT_BIG_MOTOR = 1 };

constexpr const char* kBoatModel = "./models/R61.dff";

// Control codes the boat takes (the keys' own): 77 switches motors, 136 and 139 step the
// throttle, 137 and 138 steer.
enum BoatCode : int32_t {
  BOAT_CODE_SWITCH_MOTOR = 77,
  BOAT_CODE_THROTTLE_UP = 136,
  BOAT_CODE_STEER_LEFT = 137,
  BOAT_CODE_STEER_RIGHT = 138,
  BOAT_CODE_THROTTLE_DOWN = 139,
};

// The boat's sounds.
enum BoatSound : int32_t {
  BOAT_SOUND_TROLLING_IDLE = 3150,  // 3150 .. 3154 in turn
  BOAT_SOUND_BIG_MOTOR_STOP = 3179,
  BOAT_SOUND_BUMP = 3180,
  BOAT_SOUND_TO_TROLLING = 3181,
  BOAT_SOUND_TROLLING_LOOP = 3182,  // 3182 .. 3184 by throttle
  BOAT_SOUND_TO_BIG_MOTOR = 3185,
  BOAT_SOUND_LOW_LOOP = 3186,
  BOAT_SOUND_MEDIUM_LOOP = 3187,
  BOAT_SOUND_HIGH_LOOP = 3188,
};

// Speed limits (m/s): 60, 10, 10 and 5 miles an hour.
constexpr float kBoatBigForward = 26.829268f;
constexpr float kBoatBigReverse = 4.4715446f;
constexpr float kBoatTrollingForward = 4.4715446f;
constexpr float kBoatTrollingReverse = 2.2357723f;
// Pinned against an object longer than this (ms), the boat is put back where it was last free.
constexpr uint32_t kBoatStuckMs = 15000;

// ResolveCollision's ground test.
enum BoatGround : int32_t { BOAT_GROUND_FREE = 0, BOAT_GROUND_SHORE = 1, BOAT_GROUND_EDGE = 2 };

// One point of a motor sound's curve.
struct MotorSoundPoint {
  int32_t load;
  int32_t frequency;
  int32_t volume;
};

class Boat : public FloatingObject {
 public:
  explicit Boat(const char* modelName = kBoatModel);
  // Deactivates the motor sounds.
  ~Boat() override;

  // dt in seconds.
  void Update(float dt) override;
  // The placement on the shape, above-surface while the scene's camera is above the water, then
  // the object's draw step.
  void Render(Camera* camera) override;

  // mode 0 or 1 replaces the motor, others keep it; the throttle is value, 10 x value with the
  // big motor.
  void SetMotorSpeed(float value, int32_t mode);
  // Negative: steer input 1, positive: -1, 0: none.
  void Steer(int32_t direction);
  // A control code of the keyboard, the controls or a pad; clears the current input code.
  void OnControl(int32_t code);
  // One step of the throttle by this frame's time (0.01 .. 0.05); through 0 it stops at 0 unless
  // the boat touches an object.
  void StepThrottle(bool up);

  // The ground under the bow point at this position: free, shore or outside the lake's bounds.
  int32_t TestGround(const Point3F& at);
  // The push-out direction at the point (horizontal, unit length).
  Point3F GroundNormal(const Point3F& point, bool edge);
  // Sets the element's volume and frequency from the curve at the load; below 35 it goes quiet.
  static void SetMotorSoundLevel(SoundElement& element, const MotorSoundPoint* curve, int32_t points, float load);
  // The trolling motor's idle sounds start again from the first, at once (a new run; tests).
  static void ResetIdleSounds();
  // The debug line of a row (0 .. 16), empty when none.
  const char* DebugLine(int32_t row) const { return debugLines[row]; }

  // ---- the placement and what the lake world reads ---------------------------------------------
  Point3F position{};
  Point3F rotation{};  // degrees; y is the heading
  bool positionChanged = false;
  bool rotationChanged = false;
  float matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  uint8_t resetFlag = 0;  // set when the drive state is reset (a new day, the weigh-in)

  // ---- the drive ---------------------------------------------------------------------------------
  Point3F extents[2] = {};   // the model's maximum and minimum corner, scale applied
  Point3F velocity{};        // world; y always 0
  Point3F localVelocity{};   // x lateral, z forward
  Point3F contactNormal{};
  Point3F lastFreePosition{};
  float pitch = 2.0f;        // degrees, subtracted from the x rotation
  float roll = 0.0f;         // degrees, added to the z rotation
  float hullLength = 0.0f;
  float speed = 0.0f;
  int32_t steerInput = 0;    // -1, 0, 1 this frame
  float throttle = 0.0f;     // -1 .. 1
  float steeringAngle = 0.0f;  // -60 .. 60 degrees
  int32_t bigMotor = BOAT_TROLLING_MOTOR;
  int32_t throttleKey = 0;   // 1: up held at 0, 2: down held at 0
  float turnRate = 0.0f;     // degrees a second
  float collisionSpin = 0.0f;  // degrees a second
  bool motorSwitching = false;
  bool objectContact = false;
  bool stuck = false;
  SoundElement motorSounds[3];    // low, medium, high
  int32_t currentMotorSound = 0;  // the trolling-motor loop playing, 0 for none
  TBTimer timer;                  // the stuck rule's

 private:
  void UpdateControls(float dt);
  void UpdatePhysics(float dt);
  void ResolveCollision(const Point3F& from);
  void CollideWithObjects(const Point3F& from, float fromHeading);
  void Animate(float dt);
  void UpdateSounds();
  void UpdateTrollingSounds();
  void WriteDebugLines();
  void WritePlacement();
  void RefreshExtents();
  Point3F BowPoint(const Point3F& at) const;

  float frameTime = 0.01f;        // the last Update's dt, for the throttle steps
  bool throttleCodeThisFrame = false;
  char debugLines[17][64] = {};
};

// The game pads' boat-steering hook: the direction code goes to the current boat's controls.
void SteerBoatFromPad(int32_t direction);
