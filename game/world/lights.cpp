/*
 * Creates and aims a scene's directional and ambient lights. Lights owns both lights and the
 * directional light's frame, rotates that frame by three angles in Apply, and turns left-button
 * drags into angle changes in Update. SunLights drives the angles from the hour instead: SetHour,
 * SetDayLength and Update recompute them between dawn, noon and dusk. Its Apply override passes
 * through only while mouse steering is on.
 */
#include "game/world/lights.h"

#include <cmath>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/world/balight.h"
#include "game/world/enginestate.h"
#include "toolbox/tbevent.h"

namespace {

constexpr float kSteeringDegreesPerPixel = 0.3f;

void Enable(Light* light, bool on) {
  // Off clears every object flag, not just the two lighting ones.
  if (light != nullptr) light->object.flags = on ? (LIGHT_LIGHTATOMICS | LIGHT_LIGHTWORLD) : 0;
}

}  // namespace

Lights::Lights() {
  // Without a running engine all three handles stay null. Each method that touches them checks for
  // null first, so the object does nothing.
  if (!EngineRunning()) return;
  directional = balight_Create(LIGHT_DIRECTIONAL);
  frame = baframe_Create();
  if (directional != nullptr && frame != nullptr) balight_SetFrame(directional, frame);
  ambient = balight_Create(LIGHT_AMBIENT);
}

Lights::Lights(const LightSetup& setup) : Lights() {
  SetColours(setup.directional, setup.ambient);
  // Called by name, so the base Apply runs even for a subclass.
  Lights::Apply(setup.start);
}

Lights::~Lights() {
  if (directional != nullptr) {
    // The light loses its frame before it is destroyed, and the frame is destroyed only after
    // that.
    balight_SetFrame(directional, nullptr);
    balight_Destroy(directional);
  }
  if (frame != nullptr) baframe_Destroy(frame);
  if (ambient != nullptr) balight_Destroy(ambient);
}

void Lights::SetColours(const RGBAReal& directionalColour, const RGBAReal& ambientColour) {
  if (directional != nullptr) balight_SetColor(directional, &directionalColour);
  if (ambient != nullptr) balight_SetColor(ambient, &ambientColour);
}

void Lights::EnableDirectional(bool on) { Enable(directional, on); }

void Lights::EnableAmbient(bool on) { Enable(ambient, on); }

void Lights::Apply(const Point3F& to) {
  angles = to;
  if (frame == nullptr) return;
  static constexpr V3d kXAxis{1, 0, 0}, kYAxis{0, 1, 0}, kZAxis{0, 0, 1};
  // The first rotation replaces the frame's matrix and the other two post-concatenate. The angles
  // are therefore absolute each call, applied about x, then y, then z, never accumulated.
  baframe_Rotate(frame, &kXAxis, to.x, COMBINE_REPLACE);
  baframe_Rotate(frame, &kYAxis, to.y, COMBINE_POSTCONCAT);
  baframe_Rotate(frame, &kZAxis, to.z, COMBINE_POSTCONCAT);
}

void Lights::Update() {
  if (!mouseSteering) return;
  const TBEventBlock& mouse = TBEvents.current;
  if ((mouse.buttons[TBBUTTON_LEFT] & TBBUTTON_DOWN) == 0) {
    dragging_ = false;
    return;
  }
  int x = 0, y = 0;
  TBEvents.GetPointerIn(nullptr, &x, &y);
  if (!dragging_) {
    // A drag starts from where the button went down.
    lastX_ = mouse.clickBuffer == nullptr ? mouse.clickX : x;
    // When the click came through a buffer, the current pointer is used as the start instead.
    lastY_ = mouse.clickBuffer == nullptr ? mouse.clickY : y;
    dragging_ = true;
  }
  Point3F turned = angles;
  // Example: a 10-pixel drag to the right adds 3 degrees about x.
  turned.x += static_cast<float>(x - lastX_) * kSteeringDegreesPerPixel;
  const float vertical = static_cast<float>(y - lastY_) * kSteeringDegreesPerPixel;
  if ((mouse.modifiers & TBMOD_ALT) != 0) {
    turned.z += vertical;
  } else {
    turned.y += vertical;
  }
  // fmod keeps each angle inside (-360, 360) and keeps its sign: 370 becomes 10, and -370 becomes
  // -10.
  turned = {std::fmod(turned.x, 360.0f), std::fmod(turned.y, 360.0f), std::fmod(turned.z, 360.0f)};
  Lights::Apply(turned);
  // Storing the pointer each frame makes the next frame's change relative to this one.
  lastX_ = x;
  lastY_ = y;
}

// The base constructor runs first and creates the lights; the setup's start angles are ignored in
// favour of the hour.
SunLights::SunLights(const LightSetup& setup)
    : dayLength(setup.dayLength), dawn(setup.dawn), noon(setup.noon), dusk(setup.dusk) {
  SetColours(setup.directional, setup.ambient);
  ApplyTime();
}

void SunLights::SetDayLength(float hours) {
  dayLength = hours;
  ApplyTime();
}

void SunLights::SetHour(float to) {
  // Example: with a 12-hour day, 15 becomes 12 and -1 becomes 0.
  hour = to < 0.0f ? 0.0f : (to > dayLength ? dayLength : to);
  ApplyTime();
}

void SunLights::Apply(const Point3F& to) {
  if (mouseSteering) Lights::Apply(to);
}

void SunLights::Update() {
  if (mouseSteering) {
    Lights::Update();
  } else {
    // The time is reapplied every frame while steering is off, overriding any drag left over.
    ApplyTime();
  }
}

Point3F SunLights::AnglesOfTheHour() const {
  // A day of no length stands at dawn.
  const float t = dayLength > 0.0f ? hour / dayLength : 0.0f;
  const auto between = [](const Point3F& a, const Point3F& b, float share) {
    return Point3F{a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share, a.z + (b.z - a.z) * share};
  };
  // Example: day 12, hour 3 gives t 0.25, halfway from dawn to noon. With kSunDawn and kSunNoon
  // that is y -135 and z 5.
  return t < 0.5f ? between(dawn, noon, 2.0f * t) : between(noon, dusk, 2.0f * (t - 0.5f));
}

// Calls the base Apply directly, because the override would do nothing while mouse steering is
// off.
void SunLights::ApplyTime() { Lights::Apply(AnglesOfTheHour()); }
