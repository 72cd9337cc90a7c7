// The lights of a scene: one directional light on its own frame and one ambient light, owned as a
// pair. Lights aims the directional light by three angles (degrees about x, then y, then z);
// SunLights follows the time of day from its dawn angles through its noon angles (half the day) to
// its dusk angles (the day's end). With mouse steering on (a tool's switch), dragging with the
// first button turns the light instead: 0.3 degree a pixel, across about x, up and down about y
// (about z with the Alt key).
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "game/world/point3f.h"

struct Frame;
struct Light;

// What a light pair is made with: colours, then the start angles (Lights) or the dawn, noon and
// dusk angles and the day length in hours (SunLights).
struct LightSetup {
  RGBAReal directional;
  RGBAReal ambient;
  Point3F start;
  Point3F dawn;
  Point3F noon;
  Point3F dusk;
  float dayLength;
};

class Lights {
 public:
  // Both lights with angles 0; nothing without a running engine.
  Lights();
  // The same, coloured and aimed at the start angles.
  explicit Lights(const LightSetup& setup);
  virtual ~Lights();
  Lights(const Lights&) = delete;
  Lights& operator=(const Lights&) = delete;

  // The light lights atomics and world sectors when on, nothing when off.
  void EnableDirectional(bool on);
  void EnableAmbient(bool on);
  // Aims the directional light and keeps the angles.
  virtual void Apply(const Point3F& angles);
  // Mouse steering; nothing while it is off.
  virtual void Update();

  Light* directional = nullptr;
  Light* ambient = nullptr;
  Frame* frame = nullptr;  // the directional light's
  Point3F angles{};
  bool mouseSteering = false;

 protected:
  void SetColours(const RGBAReal& directionalColour, const RGBAReal& ambientColour);

 private:
  bool dragging_ = false;
  int32_t lastX_ = 0, lastY_ = 0;
};

class SunLights : public Lights {
 public:
  explicit SunLights(const LightSetup& setup);

  void SetDayLength(float hours);
  // The hour, kept within 0 .. the day length.
  void SetHour(float hour);
  // Only while mouse steering is on: the sun otherwise follows the time alone.
  void Apply(const Point3F& angles) override;
  // Mouse steering when on, else the angles of the hour.
  void Update() override;
  // The angles of the hour: dawn to noon over the first half of the day, noon to dusk over the rest.
  Point3F AnglesOfTheHour() const;

  float dayLength = 12.0f;
  float hour = 0.0f;
  Point3F dawn{};
  Point3F noon{};
  Point3F dusk{};

 private:
  void ApplyTime();
};

// The sun's angles of the lake and the small scene.
constexpr Point3F kSunDawn{0.0f, -180.0f, -60.0f};
constexpr Point3F kSunNoon{0.0f, -90.0f, 70.0f};
constexpr Point3F kSunDusk{0.0f, 0.0f, 200.0f};
