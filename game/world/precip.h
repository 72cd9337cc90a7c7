// The rain: a box of falling drops around the camera, drawn as one particle tank of camera-facing
// streaks. Positions are kept relative to the camera; every drop falls with one velocity, and a
// drop that leaves the bottom of the box is thrown back to a random place in it (one that would
// fall on the camera, within 10 of its vertical axis, starts at the bottom instead).
//
// The streaks lean by the rain's drift across the view: lean = atan2(d . right, -d . up) for the
// fall direction d and the camera's right and up axes, so that a drift along the view leans them
// not at all and one across it most; the tank's constant rotation is a quarter turn (upright)
// less the lean.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"

class FacetCamera;
struct Atomic;

constexpr float PRECIP_CLEAR_RADIUS = 10.0f;  // around the camera's vertical axis
constexpr float PRECIP_DROP_WIDTH = 0.025f;
constexpr float PRECIP_DROP_HEIGHT = 1.0f;
constexpr RGBA PRECIP_DROP_COLOUR = {255, 255, 255, 32};

class Precip {
 public:
  // A tank of `capacity` drops in the box -extent..extent; speed 20 straight down.
  Precip(int32_t capacity, float extent);
  ~Precip();
  Precip(const Precip&) = delete;
  Precip& operator=(const Precip&) = delete;

  // The tank's constants (size, colour, rotation) and its bounds; every drop at a random place.
  void Init();
  // Outside 0..1 it is reported and used as given; the active count stays within the capacity.
  void SetIntensity(float value);
  // Normalised (kept as given when of length 0); the velocity follows.
  void SetDirection(const V3d& direction);
  void SetSpeed(float speed);
  void Update(float dt);
  // Writes the active drops at the camera and draws them.
  void Render(FacetCamera* camera);
  void SetDetailLevel(int32_t) {}

  // A random place in the box, drawn x, y, z from the shared generator.
  V3d RandomPlace() const;

  Atomic* tank = nullptr;  // owned; null when it could not be made
  int32_t capacity = 0;
  float extent = 0.0f;
  std::vector<V3d> positions;  // relative to the camera
  V3d direction{0.0f, -1.0f, 0.0f};
  float speed = 20.0f;
  V3d velocity{0.0f, -20.0f, 0.0f};
  int32_t active = 0;
  float rotation = 0.0f;  // the tank's constant rotation, radians
};
