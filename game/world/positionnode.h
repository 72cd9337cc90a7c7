// The game's handle on one engine frame: the position, three rotation angles (degrees) and the
// scale kept as plain numbers, with pending bits for what changed. The frame's matrix is rebuilt
// only when somebody needs it (UpdateFrame, GetMatrix). Rotations are built z, then x, then y; with
// the upright switch every rotation is preceded by -90 degrees about x and 180 degrees about y.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "game/world/point3f.h"

struct Frame;

// Pending bits: what changed since the frame was last written.
enum NodePending : uint32_t {
  NODE_ROTATION_PENDING = 1,
  NODE_POSITION_PENDING = 2,
  NODE_SCALE_PENDING = 4,
};

class PositionNode {
 public:
  virtual ~PositionNode() = default;

  // The engine frame the node drives; null when there is none.
  virtual Frame* GetFrame() = 0;
  // After a scale change has been written into the frame.
  virtual void UpdateRadius() {}

  // Writes the pending changes into the frame; nothing without pending bits or a frame.
  void UpdateFrame();
  // UpdateFrame, then the frame's modelling matrix; null without a frame.
  Matrix* GetMatrix();
  // Replaces the frame's matrix; with decompose, the angles and position are read back from it.
  // Clears the pending bits.
  void SetMatrix(const Matrix& matrix, bool decompose);
  // Move or turn (z, then x, then y degrees) the frame in its own axes and read the node back.
  void Translate(const V3d& offset);
  void Rotate(const Point3F& angles);

  // The angles (degrees) and position of a matrix: x = asin(-at.y); at.y of exactly +-1 leaves the
  // heading to the right vector and z at 0.
  static void Decompose(const Matrix& matrix, Point3F& angles, Point3F& position);
  // The rotation of the angles (and the upright turn) with translation 0, scale 1. Plain
  // arithmetic: it needs no engine.
  static void BuildRotation(Matrix& m, const Point3F& angles, bool upright);

  uint32_t pending = 0;
  bool upright = false;
  Point3F position{};
  Point3F rotation{};  // degrees about x, y (the heading) and z
  Point3F scale{1.0f, 1.0f, 1.0f};
};
