/*
 * Keeps a frame's modelling matrix in step with the node's plain numbers. Pending bits mark what
 * changed. UpdateFrame rebuilds the matrix from rotation, position and scale and writes it back
 * whole, and GetMatrix, Translate and Rotate each call it first. BuildRotation composes row-vector
 * turns with Then, and Decompose inverts that z, x, y order, so Translate, Rotate and SetMatrix
 * can refresh the angles and position from the frame after changing it directly.
 */
#include "game/world/positionnode.h"

#include <cmath>

#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "game/sim/fishmath.h"

using fishmath::kRadiansPerDegree;

namespace {

// About 57.2958, the inverse of kRadiansPerDegree; Decompose uses it to turn asin and atan2
// results into degrees.
constexpr float kDegreesPerRadian = 360.0f / (2.0f * 3.14159265358979f);

void PreScale(Matrix& m, const Point3F& scale) {
  const V3d s{scale.x, scale.y, scale.z};
  // COMBINE_PRECONCAT puts the scale ahead of what m already holds, so it acts along the node's
  // own axes.
  bamatrix_Scale(&m, &s, COMBINE_PRECONCAT);
}

// Rotation rows (right, up, at) in row-vector form: v' = v M.
struct Turn {
  V3d right, up, at;
};

V3d RowTimes(const V3d& v, const Turn& m) {
  // The row vector times the 3x3 matrix whose rows are right, up and at.
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

// a first, then b.
Turn Then(const Turn& a, const Turn& b) { return {RowTimes(a.right, b), RowTimes(a.up, b), RowTimes(a.at, b)}; }

// Each row is where a unit axis goes: at 90 degrees c = 0 and s = 1, so up (0, 1, 0) becomes (0,
// 0, 1).
Turn AboutX(float degrees) {
  const float c = std::cos(degrees * kRadiansPerDegree), s = std::sin(degrees * kRadiansPerDegree);
  return {{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}};
}

Turn AboutY(float degrees) {
  const float c = std::cos(degrees * kRadiansPerDegree), s = std::sin(degrees * kRadiansPerDegree);
  return {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
}

Turn AboutZ(float degrees) {
  const float c = std::cos(degrees * kRadiansPerDegree), s = std::sin(degrees * kRadiansPerDegree);
  return {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

}  // namespace

// Plain arithmetic, so that sums over the camera's angles (the marker's) run without an engine.
void PositionNode::BuildRotation(Matrix& m, const Point3F& angles, bool upright) {
  Turn turn = AboutZ(angles.z);
  // With upright, the fixed turn runs first (-90 about x, then 180 about y), and only then the z
  // angle.
  if (upright) turn = Then(Then(AboutX(-90.0f), AboutY(180.0f)), turn);
  // The full order is [upright], z, x, y, which Decompose undoes.
  turn = Then(Then(turn, AboutX(angles.x)), AboutY(angles.y));
  m.right = turn.right;
  m.up = turn.up;
  m.at = turn.at;
  // The translation is zeroed here; the callers put the position back afterwards.
  m.pos = {0.0f, 0.0f, 0.0f};
  m.flags &= ~MATRIX_IDENTITY;
}

void PositionNode::UpdateFrame() {
  Frame* frame = GetFrame();
  // Without a frame the bits stay set, so the changes are written once a frame exists.
  if (pending == 0 || frame == nullptr) return;
  // Starting from the frame's own matrix keeps what no branch below rebuilds, such as the rotation
  // and scale when only the position changed.
  Matrix m = frame->modelling;
  if (pending & NODE_SCALE_PENDING) {
    // A new scale rebuilds the whole matrix.
    BuildRotation(m, rotation, upright);
    m.pos = {position.x, position.y, position.z};
    PreScale(m, scale);
    UpdateRadius();
    // Clearing the bits here skips the two branches below, since the full rebuild already covers
    // them.
    pending = 0;
  }
  if (pending & NODE_POSITION_PENDING) {
    m.pos = {position.x, position.y, position.z};
    m.flags &= ~MATRIX_IDENTITY;
  }
  if (pending & NODE_ROTATION_PENDING) {
    // BuildRotation zeroes the translation, so the position is saved and restored; if the branch
    // above just ran, that is the new one.
    const V3d pos = m.pos;
    BuildRotation(m, rotation, upright);
    m.pos = pos;
    // The scale is applied again because the rotation rows were rebuilt at scale 1.
    PreScale(m, scale);
  }
  baframe_Transform(frame, &m, COMBINE_REPLACE);
  pending = 0;
}

Matrix* PositionNode::GetMatrix() {
  UpdateFrame();
  Frame* frame = GetFrame();
  return frame != nullptr ? &frame->modelling : nullptr;
}

void PositionNode::Decompose(const Matrix& m, Point3F& angles, Point3F& pos) {
  // For the z, x, y order, at = (cos x sin y, -sin x, cos x cos y). With x = 30, at.y = -0.5, and
  // asin(0.5) gives 30 degrees back. This holds for unit rows built without the upright turn.
  angles.x = std::asin(-m.at.y) * kDegreesPerRadian;
  // Only an exact +-1 takes this path: cos x is 0, so y and z turn about the same axis and right =
  // (cos y, 0, -sin y) carries the heading alone.
  if (m.at.y == 1.0f || m.at.y == -1.0f) {
    angles.y = std::atan2(-m.right.z, m.right.x) * kDegreesPerRadian;
    angles.z = 0.0f;
  } else {
    angles.y = std::atan2(m.at.x, m.at.z) * kDegreesPerRadian;
    // right.y = sin z cos x and up.y = cos z cos x, so their atan2 gives z while cos x > 0.
    angles.z = std::atan2(m.right.y, m.up.y) * kDegreesPerRadian;
  }
  pos = {m.pos.x, m.pos.y, m.pos.z};
}

void PositionNode::SetMatrix(const Matrix& matrix, bool decompose) {
  if (Frame* frame = GetFrame()) baframe_Transform(frame, &matrix, COMBINE_REPLACE);
  // Only angles and position are read back; scale keeps its value.
  if (decompose) Decompose(matrix, rotation, position);
  // Clearing the bits stops a later UpdateFrame from rebuilding over the matrix just set.
  pending = 0;
}

void PositionNode::Translate(const V3d& offset) {
  Frame* frame = GetFrame();
  if (frame == nullptr) return;
  // Pending changes go in first; otherwise a later UpdateFrame would rebuild over the move from
  // stale numbers.
  UpdateFrame();
  baframe_Translate(frame, &offset, COMBINE_PRECONCAT);
  // The moved matrix is read back so that position and rotation match the frame.
  Decompose(frame->modelling, rotation, position);
}

void PositionNode::Rotate(const Point3F& angles) {
  Frame* frame = GetFrame();
  if (frame == nullptr) return;
  UpdateFrame();
  Matrix turn{};
  BuildRotation(turn, angles, false);
  baframe_Transform(frame, &turn, COMBINE_PRECONCAT);
  Decompose(frame->modelling, rotation, position);
}
