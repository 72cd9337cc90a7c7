/*
 * Simulates rain as a box of camera-relative drop positions and hands them to a particle tank for
 * drawing. The constructor makes the tank and calls Init, which sets the tank's constant size,
 * colour, blending and rotation and scatters every drop with RandomPlace. SetIntensity chooses how
 * many of the first drops are active. SetDirection and SetSpeed set the one velocity that Update
 * adds to every active drop. Render copies the active drops around the camera and sets the
 * streaks' lean from the camera's axes.
 */
#include "game/world/precip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "facet/core/baframe.h"
#include "facet/plugin/rpptank.h"
#include "facet/world/baclump.h"
#include "game/world/camera.h"
#include "platform/d3d8.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbrandom.h"

namespace {

// A quarter turn in radians: the streak rotation when rain falls straight down the screen.
constexpr float kUpright = std::numbers::pi_v<float> / 2.0f;

float Dot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// A negative capacity becomes 0, so positions is never resized from a negative count.
Precip::Precip(int32_t dropCapacity, float boxExtent) : capacity(std::max(dropCapacity, 0)), extent(boxExtent) {
  tank = rpptank_AtomicCreate(capacity, PTANK_POSITION | PTANK_C2DROTATE, 0);
  if (tank == nullptr) TBErrorMessage("Precip::Precip: couldn't create the particle tank");
  positions.resize(static_cast<size_t>(capacity));
  SetDetailLevel(9);
  Init();
}

Precip::~Precip() {
  if (tank != nullptr) rpptank_AtomicDestroy(tank);
}

V3d Precip::RandomPlace() const {
  // Each coordinate is NextFloat scaled to -extent..extent, so each call draws three numbers, in
  // the order x, y, z.
  const auto next = [this] { return -extent + static_cast<float>(TBSharedRandom.NextFloat()) * 2.0f * extent; };
  V3d p;
  p.x = next();
  p.y = next();
  p.z = next();
  // Example: with extent 50, x = 3 and z = 4 give 9 + 16 = 25 < 100, so the drop is put at y =
  // -50. Once a downward Update moves it, it is below the box and gets placed again.
  if (p.x * p.x + p.z * p.z < PRECIP_CLEAR_RADIUS * PRECIP_CLEAR_RADIUS) p.y = -extent;
  return p;
}

void Precip::Init() {
  rotation = kUpright;
  if (PTankAtomicData* data = tank != nullptr ? rpptank_AtomicGetTankData(tank) : nullptr) {
    PTankData& d = data->publicData;
    d.cSize = {PRECIP_DROP_WIDTH, PRECIP_DROP_HEIGHT};
    d.cColor = PRECIP_DROP_COLOUR;
    d.cRotate = rotation;
    // The drops' alpha blends them over the scene.
    d.vertexAlphaBlend = 1;
    d.srcBlend = D3DBLEND_SRCALPHA;
    d.dstBlend = D3DBLEND_INVSRCALPHA;
    data->instanceFlags |= PTANK_C2DROTATE;
    // extent times sqrt(3) is the distance from the box's centre to a corner, so the sphere holds
    // every drop; extent 10 gives about 17.32.
    tank->boundingSphere = {{0.0f, 0.0f, 0.0f}, extent * std::numbers::sqrt3_v<float>};
  }
  for (V3d& p : positions) p = RandomPlace();
}

void Precip::SetIntensity(float value) {
  if (value < 0.0f || value > 1.0f) TBErrorMessage("Precip::SetIntensity: value out of range");
  const float wanted = static_cast<float>(capacity) * value;
  // Truncates toward zero and clamps: capacity 1000 at 0.25 gives 250, at 1.5 gives 1000, and a
  // NaN value gives 0.
  active = std::isfinite(wanted) ? static_cast<int32_t>(std::clamp(wanted, 0.0f, static_cast<float>(capacity))) : 0;
  if (PTankAtomicData* data = tank != nullptr ? rpptank_AtomicGetTankData(tank) : nullptr) {
    data->actPCount = active;
    data->instanceFlags |= PTANK_ACTIVECOUNTCHANGED;
  }
}

void Precip::SetDirection(const V3d& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector cannot be normalised and stays as given, which leaves the velocity zero.
  direction = length > 0.0f ? V3d{v.x / length, v.y / length, v.z / length} : v;
  // Recomputes the velocity from the new direction and the current speed.
  SetSpeed(speed);
}

void Precip::SetSpeed(float s) {
  speed = s;
  velocity = {direction.x * speed, direction.y * speed, direction.z * speed};
}

void Precip::Update(float dt) {
  const V3d d{velocity.x * dt, velocity.y * dt, velocity.z * dt};
  // Only the first `active` drops move; the rest keep their places until a higher intensity brings
  // them back.
  for (int32_t i = 0; i < active; ++i) {
    V3d& p = positions[static_cast<size_t>(i)];
    p.x += d.x;
    p.y += d.y;
    p.z += d.z;
    // Placing the drop again, rather than wrapping it to the top, gives it a new random x and z.
    if (p.y < -extent) p = RandomPlace();
  }
}

void Precip::Render(FacetCamera* camera) {
  if (tank == nullptr) return;
  // Without a camera or its frame, the drops are placed around the origin with world axes.
  V3d eye{0.0f, 0.0f, 0.0f}, right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  if (camera != nullptr && camera->frame != nullptr) {
    const Matrix* m = baframe_GetLTM(camera->frame);
    eye = m->pos;
    right = m->right;
    up = m->up;
  }
  PTankLockStruct lock{};
  if (rpptank_AtomicLock(tank, &lock, PTANK_POSITION, PTANK_LOCKWRITE)) {
    for (int32_t i = 0; i < active; ++i) {
      const V3d& p = positions[static_cast<size_t>(i)];
      // Drops are stored relative to the camera, so they are written at eye + p and move with it.
      const V3d at{p.x + eye.x, p.y + eye.y, p.z + eye.z};
      // Each drop's slot lies `stride` bytes after the previous one in the locked position data.
      std::memcpy(lock.data + static_cast<size_t>(i) * lock.stride, &at, sizeof at);
    }
  }
  // The drift across the view against the fall along the screen's up.
  rotation = kUpright - std::atan2(Dot(direction, right), -Dot(direction, up));
  PTankAtomicData* data = rpptank_AtomicGetTankData(tank);
  data->publicData.cRotate = rotation;
  // The flag makes the tank pick up the new constant rotation.
  data->instanceFlags |= PTANK_C2DROTATE;
  rpptank_AtomicUnlock(tank);
  rpptank_AtomicRender(tank);
}
