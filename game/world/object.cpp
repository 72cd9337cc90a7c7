/*
 * Gives scene objects a shape, a place in the two draw lists and a draw routine. Render refreshes
 * a moving, dirty object's band and water flags, culls it by its bounding sphere, and appends it
 * to FrameObjects. It also adds the object to the above-surface, below-surface or both draw lists,
 * keyed by squared camera distance. The lists call Draw with that index, which picks the band
 * effect, the weather's sun colour, a billboard matrix and the depth states around the shape's
 * render. FloatingObject adds a random rocking. The collision and attraction walks skip objects
 * flagged OBJECT_NO_WALKS.
 */
#include "game/world/object.h"

#include <cmath>

#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/balight.h"
#include "game/sim/fishpopulation.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/scene.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbrandom.h"

// Draw finds objects by the index Render stored in the draw lists, so entries must keep their
// order until drawing is done.
TBArray<Object*> FrameObjects(0, 5);
// Written only by Draw, for part-alpha band objects not above the surface.
float LastCameraDistance = 0.0f;

namespace {

constexpr const char* kNullShape = "Object: NULL shape encountered!";
constexpr float kFishDrawDistance = 10.0f;
constexpr float kObjectDegreesPerRadian = 180.0f / 3.14159265358979f;

// The sun's colour while a fish draws, by the lake's weather (sunny, cloudy, rain).
constexpr RGBAReal kFishSunColours[] = {
    {0.7f, 0.7f, 0.7f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.3f, 0.3f, 0.3f, 1.0f}};

// Unlike RowTimes in the marker, this adds the matrix's position, moving a point rather than a
// direction.
V3d TransformPoint(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
          p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// Where the camera stands: its frame's world position, or its node position without a frame.
V3d CameraPosition(const Camera* camera) {
  if (camera->frame != nullptr) return baframe_GetLTM(camera->frame)->pos;
  return {camera->position.x, camera->position.y, camera->position.z};
}

float SquaredDistance(const V3d& a, const Point3F& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

Light* SunLight() { return CurrentScene != nullptr ? CurrentScene->GetDirectionalLight() : nullptr; }

void SetDepthState(int32_t state, bool on) {
  if (badevice_engineInstance == nullptr) return;
  // The state's value goes as a pointer-sized 1 or 0. Nothing is set without an engine.
  baimmedi_RenderStateSet(state, reinterpret_cast<void*>(static_cast<intptr_t>(on ? 1 : 0)));
}

}  // namespace

float ObjectWaterLevel() { return TheLake != nullptr ? TheLake->waterLevel : 0.0f; }

void CollisionStructure::Unlink() {
  if (!Linked()) return;
  // The population drops this structure as a fish target before it leaves the list.
  if (ThePopulation != nullptr) ThePopulation->ClearFishTarget(this);
  LinkList<CollisionStructure>::Unlink();
}

void ForAllCollisionStructures(bool (*visit)(CollisionStructure*, void*), void* data) {
  for (LinkList<CollisionStructure>* node = LinkList<CollisionStructure>::head; node != nullptr;) {
    LinkList<CollisionStructure>* next = node->next;  // the visit may unlink its structure
    // A visit returning false ends the walk; a flagged object is skipped, but the walk goes on.
    if (!(node->owner->GetFlags() & OBJECT_NO_WALKS) && !visit(node->owner, data)) return;
    node = next;
  }
}

void ForAllAttractionStructures(bool (*visit)(AttractionStructure*, void*), void* data) {
  for (LinkList<AttractionStructure>* node = LinkList<AttractionStructure>::head; node != nullptr;) {
    LinkList<AttractionStructure>* next = node->next;
    if (!(node->owner->GetFlags() & OBJECT_NO_WALKS) && !visit(node->owner, data)) return;
    node = next;
  }
}

// A shape is always made; a model is loaded only when a name is given.
Object::Object(const char* modelName) : shape(new Shape) {
  if (modelName != nullptr && !TBAssert(shape == nullptr, kNullShape)) shape->Load(modelName);
  SetDefaultFlags();
}

Object::~Object() {
  // The shape goes first, then the object leaves both structure lists.
  delete shape;
  shape = nullptr;
  AttractionStructure::Unlink();
  CollisionStructure::Unlink();
}

// These read the shape directly, so call them only while shape is set.
const float* Object::GetScale() { return &shape->scale.x; }
Matrix* Object::GetMatrix() { return shape->GetMatrix(); }
const float* Object::GetBoundingBox() { return shape->box; }
float Object::GetRadius() { return shape->radius; }
Point3F* Object::GetCenter(Point3F* out) { return shape->GetWorldCenter(out); }

bool Object::LoadShape(const char* modelName) {
  if (TBAssert(shape == nullptr, kNullShape)) return false;
  return shape->Load(modelName);
}

void Object::UnloadShape() {
  if (TBAssert(shape == nullptr, kNullShape)) return;
  shape->Unload();
}

void Object::Update(float) {}

void Object::SetAnimation(int32_t slot, float time) {
  if (TBAssert(shape == nullptr, kNullShape)) return;
  shape->SetAnimation(slot, time);
}

void Object::PlaceShape(const Point3F& position, const Point3F& rotation) {
  if (shape == nullptr) return;
  // Only exact changes mark pending and dirty, so an object that stays still keeps its bounds.
  const auto differs = [](const Point3F& a, const Point3F& b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
  if (differs(shape->position, position)) {
    shape->position = position;
    shape->pending |= NODE_POSITION_PENDING;
    flags |= OBJECT_DIRTY;
  }
  if (differs(shape->rotation, rotation)) {
    shape->rotation = rotation;
    shape->pending |= NODE_ROTATION_PENDING;
    flags |= OBJECT_DIRTY;
  }
}

void Object::SetDefaultFlags() {
  // The defaults sort a new object as above the band and the surface.
  flags &= ~(OBJECT_CROSSES_SURFACE | OBJECT_BELOW_BAND);
  flags |= OBJECT_ABOVE_SURFACE | OBJECT_ABOVE_BAND;
}

void Object::UpdateBounds() {
  // All four flags are rebuilt. An object spanning the band ends with no band flag.
  flags &= ~(OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND | OBJECT_CROSSES_SURFACE | OBJECT_ABOVE_SURFACE);
  const float r = GetRadius();
  Point3F c;
  GetCenter(&c);
  float lo = c.y - r, hi = c.y + r;
  const float top = ObjectHeightBand.top, bottom = ObjectHeightBand.bottom;
  // The sphere is checked first; only when it reaches the band are the box's corners transformed
  // for exact heights.
  if (lo < top && hi > bottom) {
    // The sphere reaches into the band: the box's corners say more.
    const Matrix* m = GetMatrix();
    if (m != nullptr) {
      const float* box = GetBoundingBox();
      const float* s = GetScale();
      lo = 1e10f;
      hi = -1e10f;
      for (int corner = 0; corner < 8; ++corner) {
        // Bits 0 to 2 pick each axis's bound: corner 0 takes box[3], box[4], box[5], and corner 7
        // takes box[0], box[1], box[2]. Each is scaled by the shape's scale.
        const V3d p{box[(corner & 1) ? 0 : 3] * s[0], box[(corner & 2) ? 1 : 4] * s[1], box[(corner & 4) ? 2 : 5] * s[2]};
        const float y = TransformPoint(p, *m).y;
        if (y < lo) lo = y;
        if (y > hi) hi = y;
      }
    }
  }
  const float water = ObjectWaterLevel();
  // A surface object is lifted just above both the water and the band top, so it always counts as
  // above both.
  if (flags & OBJECT_ON_SURFACE) lo = (water > top ? water : top) + 0.01f;
  // Example: top 1, bottom -1, water 0. lo 2 is above band and surface; lo -0.5 to hi 0.5 has no
  // band flag and crosses; lo -3 to hi -2 is below band.
  if (lo > top) {
    flags |= OBJECT_ABOVE_BAND;
  } else if (hi < bottom) {
    flags |= OBJECT_BELOW_BAND;
  }
  if (lo > water) {
    flags |= OBJECT_ABOVE_SURFACE;
  } else if (hi > water && lo < water) {
    flags |= OBJECT_CROSSES_SURFACE;
  }
}

void Object::Render(Camera* camera) {
  if (camera == nullptr || TBAssert(shape == nullptr, kNullShape)) return;
  // Only moving, dirty objects recompute bounds here; others keep flags set elsewhere.
  if ((flags & OBJECT_MOVING) && (flags & OBJECT_DIRTY)) {
    UpdateBounds();
    flags &= ~OBJECT_DIRTY;
  }
  if (!(shape->flags & SHAPE_NEVER_CULLED) && camera->camera != nullptr) {
    Point3F c;
    GetCenter(&c);
    const Sphere sphere{{c.x, c.y, c.z}, GetRadius()};
    if (bacamera_FrustumTestSphere(camera->camera, &sphere) == FRUSTUM_OUTSIDE) return;
  }
  // The key measures to the shape's position, not its bounding-sphere centre.
  const float key = SquaredDistance(CameraPosition(camera), shape->position);
  // An object that cannot be appended is not drawn.
  if (!FrameObjects.Append(this)) return;
  const int32_t index = FrameObjects.count - 1;
  if (flags & OBJECT_ABOVE_SURFACE) {
    DrawList::Append(AboveSurfaceDrawList, key, index, Object::Draw);
  } else if (flags & OBJECT_CROSSES_SURFACE) {
    // A crossing object sits in both lists under one index, so Draw can run twice for it, once per
    // pass.
    DrawList::Append(BelowSurfaceDrawList, key, index, Object::Draw);
    DrawList::Append(AboveSurfaceDrawList, key, index, Object::Draw);
  } else {
    DrawList::Append(BelowSurfaceDrawList, key, index, Object::Draw);
  }
}

int32_t Object::Draw(void* context, int32_t index, int32_t pass) {
  auto* camera = static_cast<Camera*>(context);
  if (camera == nullptr || index < 0 || index >= FrameObjects.count) return 0;
  Object* object = FrameObjects[index];
  Shape* shape = object->shape;
  if (shape == nullptr) return 0;
  const uint32_t flags = object->flags;
  const bool cameraAbove = (pass & DRAWPASS_CAMERA_ABOVE_WATER) != 0;
  // With the camera above water, below-band objects are skipped; with it below, above-band objects
  // are.
  if ((cameraAbove && (flags & OBJECT_BELOW_BAND)) || (!cameraAbove && (flags & OBJECT_ABOVE_BAND))) return 0;

  Light* sun = nullptr;
  RGBAReal sunColour{};
  if (flags & OBJECT_BAND_PREPARED) {
    // The band effect is on only with the camera above water and low-detail water off.
    if ((pass & (DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_LOW_DETAIL_WATER)) == DRAWPASS_CAMERA_ABOVE_WATER) {
      object->EnableBandEffect();
      if (flags & OBJECT_BAND_REFRESH) {
        if (flags & OBJECT_BAND_PART_ALPHA) {
          if (flags & OBJECT_ABOVE_SURFACE) {
            object->RefreshBandEffect(255);
          } else {
            const float d = std::sqrt(SquaredDistance(CameraPosition(camera), shape->position));
            LastCameraDistance = d;
            if ((flags & OBJECT_CROSSES_SURFACE) && !(pass & DRAWPASS_THROUGH_SURFACE)) {
              object->RefreshBandEffect(255);
            } else if (d > kFishDrawDistance) {
              // Beyond 10 units a submerged part-alpha object is not drawn, and the sun is left
              // untouched.
              return 0;
            } else {
              object->RefreshBandEffect();
            }
          }
          // A fish is lit by the weather's sun while it draws.
          sun = SunLight();
          if (sun != nullptr) {
            // The colour is kept so it can be restored after the shape renders.
            sunColour = sun->color;
            const int32_t weather = TheLake != nullptr ? TheLake->weather : 0;
            balight_SetColor(sun, &kFishSunColours[weather >= 0 && weather <= 2 ? weather : 0]);
          }
        } else {
          object->RefreshBandEffect();
        }
      }
    } else {
      object->DisableBandEffect();
    }
  }

  if (flags & OBJECT_BILLBOARD) {
    Matrix m;
    const V3d at{shape->position.x, shape->position.y, shape->position.z};
    const V3d up{0.0f, 1.0f, 0.0f};
    const V3d s{shape->scale.x, shape->scale.y, shape->scale.z};
    bamatrix_Translate(&m, &at, COMBINE_REPLACE);
    // Preconcatenation gives scale, then a turn to the camera's heading, then the move to the
    // position.
    bamatrix_Rotate(&m, &up, camera->rotation.y, COMBINE_PRECONCAT);
    bamatrix_Scale(&m, &s, COMBINE_PRECONCAT);
    shape->SetMatrix(m, true);
  }

  if (flags & OBJECT_NO_DEPTH_WRITE) SetDepthState(ENGINESTATE_ZWRITEENABLE, false);
  if (flags & OBJECT_NO_DEPTH_TEST) SetDepthState(ENGINESTATE_ZTESTENABLE, false);
  shape->Render(camera->camera);
  // The depth states go back to on, whatever they were before.
  if (flags & OBJECT_NO_DEPTH_WRITE) SetDepthState(ENGINESTATE_ZWRITEENABLE, true);
  if (flags & OBJECT_NO_DEPTH_TEST) SetDepthState(ENGINESTATE_ZTESTENABLE, true);
  if (sun != nullptr) balight_SetColor(sun, &sunColour);
  // Returns 1 when drawn and 0 when skipped.
  return 1;
}

Object* Object::Clone() {
  // The copy gets default flags and an empty shape; the shape is cloned only when this one has a
  // clump.
  auto* copy = new Object;
  if (shape != nullptr && shape->clump != nullptr) {
    delete copy->shape;
    copy->shape = shape->Clone();
  }
  return copy;
}

void FloatingObject::InitBobbing() {
  // Without a clump the rates and amplitude stay as they were.
  if (shape == nullptr || shape->clump == nullptr) return;
  uint32_t r[4];
  for (uint32_t& value : r) value = TBSharedRandom.Random(8000);
  const float k = kObjectDegreesPerRadian;
  // Each rate gets its own random draw. Example: r[0] of 4800 makes rates[0] 1.1 times the degrees
  // per radian.
  rates[0] = k * (1.0f + static_cast<float>(r[0]) * (1.0f / 48000.0f));
  rates[1] = k * (0.3f + static_cast<float>(r[1]) * (1.0f / 72000.0f));
  rates[2] = k * (0.2f + static_cast<float>(r[2]) * (1.0f / 96000.0f));
  rates[3] = k * (0.2f + static_cast<float>(r[3]) * (1.0f / 108000.0f));
  const float share = GetRadius() / 12.0f;
  // Example: radius 6 gives amplitude 0.5, and a radius of 12 or more gives no rocking.
  amplitude = share < 1.0f ? 1.0f - share : 0.0f;
}

void FloatingObject::Update(float dt) {
  if (shape == nullptr) return;
  Point3F angles = shape->rotation;
  Bob(dt, angles);
  // Only x and z are rewritten, so the heading in y is kept.
  shape->rotation = angles;
  shape->pending |= NODE_ROTATION_PENDING;
  flags |= OBJECT_DIRTY;
}

void FloatingObject::Bob(float dt, Point3F& angles) {
  for (int i = 0; i < 4; ++i) {
    // Each phase advances by 1.25 × dt × its rate and is wrapped into -180 to 180.
    float phase = phases[i] + 1.25f * dt * rates[i];
    while (phase > 180.0f) phase -= 360.0f;
    while (phase < -180.0f) phase += 360.0f;
    phases[i] = phase;
  }
  // The phases are degrees; the rocking is their cosines, taken in degrees as well.
  const auto cosine = [](float degrees) { return std::cos(degrees / kObjectDegreesPerRadian); };
  // Example: amplitude 1 gives a ≈ 71.6, so z rocks up to about 2.9 degrees and x up to about
  // 0.57.
  const float a = kObjectDegreesPerRadian * amplitude * 1.25f;
  angles.x = a * (0.003f * cosine(phases[3]) + 0.005f * cosine(phases[2]));
  angles.z = a * (0.015f * cosine(phases[1]) + 0.025f * cosine(phases[0]));
}
