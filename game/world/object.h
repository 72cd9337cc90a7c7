// The simulation object base: everything simulated or drawn on the lake as a thing of its own.
//
// Structure is the query interface that collision and fish-attraction code uses on anything in
// the world. CollisionStructure and AttractionStructure are structures kept in two global
// intrusive lists (new nodes at the front; walkers skip OBJECT_NO_WALKS). Object is both, owns a
// Shape and carries the flag word that drives its classification against the water surface and
// the underwater height band, the choice of draw list and the fading of its model. A new object
// is in neither list until its own code links it. FloatingObject rocks gently.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"

class Camera;
class Shape;

// The object flag word.
enum ObjectFlags : uint32_t {
  OBJECT_BILLBOARD = 0x100,          // turned about the vertical to the camera's heading at draw time
  OBJECT_ABOVE_BAND = 0x200,         // wholly above the height band's top
  OBJECT_BELOW_BAND = 0x400,         // wholly below the height band's bottom
  OBJECT_BAND_VERTEX_ALPHA = 0x800,  // band effect mode 1: per-vertex alpha
  OBJECT_BAND_PART_ALPHA = 0x1000,   // band effect mode 2: one alpha per model part, with distance
  OBJECT_BAND_PREPARED = 0x2000,
  OBJECT_BAND_ON = 0x4000,
  OBJECT_BAND_REFRESH = 0x8000,      // recompute the band effect at every draw
  OBJECT_BAND_FORCE = 0x10000,       // switch the effect on or off at every draw
  OBJECT_CROSSES_SURFACE = 0x20000,
  OBJECT_ABOVE_SURFACE = 0x40000,
  OBJECT_MOVING = 0x80000,           // classify again whenever dirty
  OBJECT_DIRTY = 0x100000,           // moved, turned or resized since the last classification
  OBJECT_NO_DEPTH_WRITE = 0x200000,
  OBJECT_NO_DEPTH_TEST = 0x400000,
  OBJECT_NO_WALKS = 0x800000,        // left out of collision and attraction walks
  OBJECT_SCATTER_RESERVED = 0x1000000,
  OBJECT_ON_SURFACE = 0x2000000,     // classified from just above the water level
};

class Structure {
 public:
  virtual ~Structure() = default;
  // 0 in every class.
  virtual int32_t GetReserved() = 0;
  virtual uint32_t GetFlags() = 0;
  // Scale along x, y, z.
  virtual const float* GetScale() = 0;
  // The frame matrix, pending node changes applied.
  virtual Matrix* GetMatrix() = 0;
  // Maximum x, y, z, then minimum x, y, z, in the model's space.
  virtual const float* GetBoundingBox() = 0;
  virtual float GetRadius() = 0;
  // The world position of the bounding-sphere centre.
  virtual Point3F* GetCenter(Point3F* out) = 0;
};

// An intrusive list node; each kind has one global head.
template <typename T>
struct LinkList {
  LinkList* previous = nullptr;
  LinkList* next = nullptr;
  T* owner = nullptr;

  static inline LinkList* head = nullptr;

  bool Linked() const { return previous != nullptr || next != nullptr || head == this; }
  // Unlinks first, then at the front.
  void Link(T* structure) {
    Unlink();
    owner = structure;
    next = head;
    previous = nullptr;
    if (head != nullptr) head->previous = this;
    head = this;
  }
  // Nothing when unlinked.
  void Unlink() {
    if (!Linked()) return;
    if (previous != nullptr) previous->next = next;
    if (next != nullptr) next->previous = previous;
    if (head == this) head = next;
    previous = next = nullptr;
  }
};

class CollisionStructure : public Structure, public LinkList<CollisionStructure> {
 public:
  void Link() { LinkList<CollisionStructure>::Link(this); }
  // Clears the fish targets that point here first.
  void Unlink();
};

class AttractionStructure : public Structure, public LinkList<AttractionStructure> {
 public:
  void Link() { LinkList<AttractionStructure>::Link(this); }
  void Unlink() { LinkList<AttractionStructure>::Unlink(); }
};

// Walk the lists from the head, leaving out OBJECT_NO_WALKS; the walk stops when `visit` returns
// false.
void ForAllCollisionStructures(bool (*visit)(CollisionStructure* structure, void* data), void* data);
void ForAllAttractionStructures(bool (*visit)(AttractionStructure* structure, void* data), void* data);

class Object : public CollisionStructure, public AttractionStructure {
 public:
  // None: an empty shape.
  explicit Object(const char* modelName = nullptr);
  // Deletes the shape, then unlinks from both lists.
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int32_t GetReserved() override { return 0; }
  uint32_t GetFlags() override { return flags; }
  const float* GetScale() override;
  Matrix* GetMatrix() override;
  const float* GetBoundingBox() override;
  float GetRadius() override;
  Point3F* GetCenter(Point3F* out) override;
  virtual bool LoadShape(const char* modelName);
  virtual void UnloadShape();
  // dt in seconds; empty here.
  virtual void Update(float dt);
  // Classifies a dirty mover, culls against the frustum and queues the draw entry.
  virtual void Render(Camera* camera);
  virtual void SetAnimation(int32_t slot, float time);

  // Moves the shape's node to the position and rotation (degrees); a change marks it dirty.
  void PlaceShape(const Point3F& position, const Point3F& rotation);
  // Clears the crossing and below-band bits, sets above-surface and above-band.
  void SetDefaultFlags();
  // The classification against the band and the water.
  void UpdateBounds();
  // The draw callback of the draw lists: context is the scene camera, index the frame's object
  // array entry; 1 when drawn.
  static int32_t Draw(void* camera, int32_t index, int32_t passFlags);
  // A new object with default flags on a copy of this one's shape (Shape::Clone).
  Object* Clone();

  // The band effect (heightband.cpp).
  bool PrepareGeometry();
  void EnableBandEffect();
  void DisableBandEffect();
  // alpha < 0: computed per model part.
  void RefreshBandEffect(int32_t alpha = -1);

  Shape* shape = nullptr;  // owned
  uint32_t unused[2] = {};
  uint32_t flags = 0;
};

// The frame's object array (emptied by the lake scene at the start of each render pass), and the
// last camera distance the draw callback computed (read by the band effect).
extern TBArray<Object*> FrameObjects;
extern float LastCameraDistance;

class FloatingObject : public Object {
 public:
  explicit FloatingObject(const char* modelName = nullptr) : Object(modelName) {}

  // Draws the four rates from the shared random generator; the amplitude from the radius (none
  // from 12 up). Only with a clump.
  void InitBobbing();
  // Rocks the node and marks it dirty.
  void Update(float dt) override;
  // Moves the phases on and sets the pitch (x) and roll (z); the heading stays.
  virtual void Bob(float dt, Point3F& angles);

  float phases[4] = {};  // degrees
  float rates[4] = {};   // degrees a second
  float amplitude = 0.0f;
};

// The water level the objects classify against: the lake's, 0 without one.
float ObjectWaterLevel();
