/*
 * Builds trees of boxes over triangle lists and tests two such trees against each other, with
 * standalone box, triangle, ray and segment tests beside them. CollisionTreeBuild copies the
 * triangles into records, fits a box along the area-weighted principal axes, and rewrites the
 * records into that box's frame. SplitCollisionNode then sorts the records along the box's longest
 * half extent, halves them and repeats for each half. Each node's frame is therefore relative to
 * its parent's, and a leaf's records sit in the leaf's own frame. CollisionTreesCollide walks both
 * trees with one relative matrix, using a separating-axis test for boxes and a plane-interval test
 * for leaf triangles. Shape gathers its atomics' vertices into its unscaled frame to build a tree,
 * and casts segments against its atomics.
 */
#include "game/world/collision.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "facet/core/baframe.h"
#include "facet/tool/rtintsec.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/world/shape.h"

// Counts trees that CollisionTreeBuild returned; nothing in this file decrements it when a tree is
// freed.
int32_t CollisionTreesBuilt = 0;

namespace {

// ---- vectors and rigid matrices (row vectors: p' = p.right*x + up*y + at*z + pos) ----

V3d CtAdd(const V3d& a, const V3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3d CtSub(const V3d& a, const V3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3d CtScaled(const V3d& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float CtDot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3d CtCross(const V3d& a, const V3d& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float CtComponent(const V3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Matrix CtMatrix(const V3d& right, const V3d& up, const V3d& at, const V3d& pos) {
  Matrix m{};
  m.right = right;
  m.up = up;
  m.at = at;
  m.pos = pos;
  return m;
}

Matrix CtIdentity() { return CtMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}); }

// Row-vector convention: each component of p scales one row, then the translation is added.
V3d CtPoint(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
          p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// As CtPoint without the translation, so directions and axes are turned but not moved.
V3d CtVector(const V3d& v, const Matrix& m) {
  return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
          v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

// a then b.
Matrix CtMultiply(const Matrix& a, const Matrix& b) {
  // Each row of a is turned by b, and a's translation is carried through all of b.
  return CtMatrix(CtVector(a.right, b), CtVector(a.up, b), CtVector(a.at, b),
                  CtPoint(a.pos, b));
}

// The general affine inverse (a singular matrix gives zeros rather than infinities).
Matrix CtInverse(const Matrix& m) {
  const V3d& r = m.right;
  const V3d& u = m.up;
  const V3d& a = m.at;
  // r · (u × a) is the triple product of the rows, which equals the determinant.
  const V3d c0 = CtCross(u, a);
  const double det = CtDot(r, c0);
  // A zero determinant gives a zero scale, so a singular matrix inverts to an all-zero rotation
  // rather than to infinities.
  const float inv = det != 0.0 ? static_cast<float>(1.0 / det) : 0.0f;
  // Columns of the inverse are the cross products of the rows.
  const V3d c1 = CtCross(a, r);
  const V3d c2 = CtCross(r, u);
  Matrix out = CtMatrix({c0.x * inv, c1.x * inv, c2.x * inv}, {c0.y * inv, c1.y * inv, c2.y * inv},
                        {c0.z * inv, c1.z * inv, c2.z * inv}, {0, 0, 0});
  // The inverse translation is the old translation taken through the inverse rotation and negated,
  // so that m followed by out maps pos back to the origin.
  const V3d p = CtVector(m.pos, out);
  out.pos = {-p.x, -p.y, -p.z};
  return out;
}

// The matrix with its rows divided by the scale: what is left of a node matrix without it.
Matrix CtWithoutScale(const Matrix& m, const V3d& scale) {
  // A zero scale component leaves its row undivided, avoiding a division by zero.
  auto divided = [](const V3d& row, float s) { return s != 0.0f ? CtScaled(row, 1.0f / s) : row; };
  return CtMatrix(divided(m.right, scale.x), divided(m.up, scale.y), divided(m.at, scale.z), m.pos);
}

// ---- building ----

void CollisionCentroidsAndAreas(CollisionTriangle* records, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    CollisionTriangle& t = records[i];
    const V3d& p = t.vertices[0];
    const V3d& q = t.vertices[1];
    const V3d& r = t.vertices[2];
    // Area is half the length of the edge cross product; for example (0,0,0), (1,0,0), (0,1,0)
    // gives the cross product (0,0,1) and an area of 0.5.
    t.centroid = CtScaled(CtAdd(CtAdd(p, q), r), 1.0f / 3.0f);
    const V3d n = CtCross(CtSub(p, r), CtSub(q, r));
    t.area = 0.5f * std::sqrt(CtDot(n, n));
  }
}

// Re-expresses the records in the frame (axes, centre in the old frame's axes) and records the
// box: half extents from the extremes of the vertices along the axes.
void SetCollisionBox(CollisionNode* node, CollisionTriangle* records, int32_t first, int32_t count, const V3d axes[3]) {
  // Extremes start out of range so the first vertex sets both; callers never pass an empty range.
  V3d low{1e10f, 1e10f, 1e10f};
  V3d high{-1e10f, -1e10f, -1e10f};
  auto local = [&axes](const V3d& p) { return V3d{CtDot(p, axes[0]), CtDot(p, axes[1]), CtDot(p, axes[2])}; };
  for (int32_t i = first; i < first + count; ++i) {
    CollisionTriangle& t = records[i];
    // Records are rewritten in place, so every later step (children, sorting, the tree test) reads
    // them in this node's axes.
    t.centroid = local(t.centroid);
    for (V3d& v : t.vertices) {
      v = local(v);
      low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
  }
  // For example, along identity axes with x running from 2 to 6: the half extent is 2, the centre
  // is 4, and the vertices become -2 to 2.
  node->halfExtents = CtScaled(CtSub(high, low), 0.5f);
  const V3d centre = CtScaled(CtAdd(low, high), 0.5f);
  // The centre is taken back into the parent's coordinates so that node->frame maps node-local
  // points into the parent's frame.
  const V3d pos = CtAdd(CtAdd(CtScaled(axes[0], centre.x), CtScaled(axes[1], centre.y)), CtScaled(axes[2], centre.z));
  node->frame = CtMatrix(axes[0], axes[1], axes[2], pos);
  for (int32_t i = first; i < first + count; ++i) {
    CollisionTriangle& t = records[i];
    // Centring makes the box symmetric about the node origin, which BoxBoxOverlap assumes.
    t.centroid = CtSub(t.centroid, centre);
    for (V3d& v : t.vertices) v = CtSub(v, centre);
  }
}

// The eigenvector of lambda: of the cross products of pairs of rows of (V - lambda I), the one
// holding the component of largest magnitude, normalised. False when all vanish.
bool CollisionEigenVector(const double v[3][3], double lambda, double out[3]) {
  double rows[3][3];
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) rows[j][k] = v[j][k] - (j == k ? lambda : 0.0);
  }
  auto cross = [](const double* a, const double* b, double* c) {
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
  };
  double candidates[3][3];
  // Any two independent rows give that normal through their cross product. Picking the candidate
  // with the largest component avoids a pair of nearly parallel rows.
  cross(rows[0], rows[1], candidates[0]);
  cross(rows[0], rows[2], candidates[1]);
  cross(rows[1], rows[2], candidates[2]);
  int best = 0;
  double largest = -1.0;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(candidates[c][k]) > largest) {
        largest = std::fabs(candidates[c][k]);
        best = c;
      }
    }
  }
  const double* e = candidates[best];
  const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  // In exact arithmetic a double eigenvalue leaves rank at most one, all three cross products
  // vanish, and the fit fails here.
  if (!(length > 1e-30)) return false;
  for (int k = 0; k < 3; ++k) out[k] = e[k] / length;
  return true;
}

// The principal axes of the records' area-weighted covariance; false when there is no area, the
// cubic has a positive P, or the axes are not orthogonal within 1e-6.
bool CollisionPrincipalAxes(const CollisionTriangle* records, int32_t first, int32_t count, V3d axes[3]) {
  double area = 0.0;
  double weighted[3] = {};
  for (int32_t i = first; i < first + count; ++i) {
    const CollisionTriangle& t = records[i];
    area += t.area;
    for (int k = 0; k < 3; ++k) weighted[k] += t.area * CtComponent(t.centroid, k);
  }
  // Degenerate triangles alone give zero area and no axes.
  if (!(area > 0.0)) return false;
  const double mean[3] = {weighted[0] / area, weighted[1] / area, weighted[2] / area};
  double v[3][3] = {};
  for (int32_t i = first; i < first + count; ++i) {
    const CollisionTriangle& t = records[i];
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        // The second moment of a uniform triangle is area/12 times (the sum of p pᵀ over the
        // vertices plus 9 c cᵀ for the centroid c).
        double sum = 9.0 * CtComponent(t.centroid, j) * CtComponent(t.centroid, k);
        for (const V3d& p : t.vertices) sum += static_cast<double>(CtComponent(p, j)) * CtComponent(p, k);
        v[j][k] += t.area / 12.0 * sum;
      }
    }
  }
  for (int j = 0; j < 3; ++j) {
    // The mean second moment less the mean's outer product gives the area-weighted covariance.
    for (int k = 0; k < 3; ++k) v[j][k] = v[j][k] / area - mean[j] * mean[k];
  }
  // lambda^3 + a lambda^2 + b lambda + c = 0.
  const double a = -(v[0][0] + v[1][1] + v[2][2]);
  const double b = v[0][0] * v[1][1] + v[0][0] * v[2][2] + v[1][1] * v[2][2] - v[0][1] * v[1][0] -
                   v[0][2] * v[2][0] - v[1][2] * v[2][1];
  const double c = -(v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                     v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                     v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]));
  // This is the trigonometric cubic solution. A symmetric matrix has three real roots, which
  // requires P <= 0, so a positive P (from rounding) fails the fit.
  const double P = b / 3.0 - a * a / 9.0;
  if (!(P <= 0.0)) return false;
  const double Q = (a * b - 3.0 * c) / 6.0 - a * a * a / 27.0;
  const double root = std::sqrt(-P * P * P);
  // Rho is clamped into acos's domain. A vanishing root (a triple eigenvalue) uses rho 0.
  const double rho = root > 0.0 ? std::clamp(Q / root, -1.0, 1.0) : 0.0;
  // With acos in [0, pi], the cosine of a third of it is the largest, so lambda1 is the largest
  // eigenvalue.
  const double lambda1 = 2.0 * std::sqrt(-P) * std::cos(std::acos(rho) / 3.0) - a / 3.0;
  // What is left after dividing out lambda1: lambda^2 + B lambda + C.
  const double B = a + lambda1;
  const double C = b + lambda1 * B;
  // Rounding can make the discriminant slightly negative; it is clamped so the other two roots
  // stay real.
  const double d = std::sqrt(std::max(0.0, B * B - 4.0 * C));
  const double lambdas[3] = {lambda1, (-B + d) / 2.0, (-B - d) / 2.0};
  double e[3][3];
  for (int i = 0; i < 3; ++i) {
    if (!CollisionEigenVector(v, lambdas[i], e[i])) return false;
  }
  auto dot = [](const double* x, const double* y) { return std::fabs(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]); };
  // The pair nearest to orthogonal keeps its vectors; their cross product replaces the third.
  const double dots[3] = {dot(e[0], e[1]), dot(e[2], e[0]), dot(e[1], e[2])};
  const int pair = static_cast<int>(std::min_element(dots, dots + 3) - dots);
  if (!(dots[pair] <= 1e-6)) return false;
  // Pairs (0,1), (2,0) and (1,2) are cyclic, so the third axis as their cross product keeps the
  // axes right-handed.
  const int keep1 = pair == 0 ? 0 : pair == 1 ? 2 : 1;
  const int keep2 = pair == 0 ? 1 : pair == 1 ? 0 : 2;
  const int third = 3 - keep1 - keep2;
  const double* x = e[keep1];
  const double* y = e[keep2];
  double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  for (int k = 0; k < 3; ++k) e[third][k] = z[k];
  for (int i = 0; i < 3; ++i) {
    axes[i] = {static_cast<float>(e[i][0]), static_cast<float>(e[i][1]), static_cast<float>(e[i][2])};
  }
  return true;
}

// Fits the node's box over the records; false when the fit failed, and the node then has the
// axis-aligned box of its records in its parent's frame.
bool FitCollisionBox(CollisionNode* node, CollisionTriangle* records, int32_t first, int32_t count) {
  // An empty range gets no box; SplitCollisionNode never makes one because it needs at least 2
  // records.
  if (count <= 0) return false;
  // Recomputed from the current vertices, which the parent's SetCollisionBox has already moved
  // into the parent's frame.
  CollisionCentroidsAndAreas(records, first, count);
  V3d axes[3];
  const bool fitted = CollisionPrincipalAxes(records, first, count, axes);
  // On failure the identity axes give a box aligned with the parent's frame.
  if (!fitted) {
    axes[0] = {1, 0, 0};
    axes[1] = {0, 1, 0};
    axes[2] = {0, 0, 1};
  }
  SetCollisionBox(node, records, first, count, axes);
  return fitted;
}

// A centroid coordinate as a sort key: NaN first, so that the order stays strict.
float CollisionSortKey(const CollisionTriangle& t, int axis) {
  const float value = CtComponent(t.centroid, axis);
  // std::sort needs a strict weak order, and a NaN compares false with everything; mapping it to
  // -inf puts it first.
  return std::isnan(value) ? -INFINITY : value;
}

void SplitCollisionNode(CollisionTree* tree, int32_t depth, CollisionNode* node, int32_t first, int32_t count) {
  // Depth is 0 at the root, so nodes below COLLISION_TREE_DEPTH levels are never made.
  if (depth + 1 > COLLISION_TREE_DEPTH || count < 2) return;
  const V3d& h = node->halfExtents;
  // Ties fall to x: half extents (1,3,3) have no strictly largest y or z, so the split runs along
  // x.
  const int axis = (h.y > h.x && h.y > h.z) ? 1 : (h.z > h.x && h.z > h.y) ? 2 : 0;
  CollisionTriangle* records = tree->triangles.data;
  // The sort uses centroids in this node's frame and only reorders the node's own range, so the
  // sibling ranges stay disjoint.
  std::sort(records + first, records + first + count, [axis](const CollisionTriangle& l, const CollisionTriangle& r) {
    return CollisionSortKey(l, axis) < CollisionSortKey(r, axis);
  });
  // For example 5 records split into 2 and 3, the first half holding the lower centroids.
  const int32_t half = count / 2;
  const int32_t starts[2] = {first, first + half};
  const int32_t counts[2] = {half, count - half};
  CollisionNode* children[2];
  for (int i = 0; i < 2; ++i) {
    auto* child = new CollisionNode;
    ++tree->nodeCount;
    children[i] = child;
    // A child whose fit failed stays a leaf even with many records.
    if (FitCollisionBox(child, records, starts[i], counts[i]) && counts[i] >= 2) SplitCollisionNode(tree, depth + 1, child, starts[i], counts[i]);
    // Only leaves record a range; inner nodes reach their records through their children.
    if (child->first == nullptr) {
      child->firstTriangle = starts[i];
      child->triangleCount = counts[i];
    }
  }
  node->first = children[0];
  node->second = children[1];
}

void FreeCollisionNode(CollisionNode* node) {
  if (node == nullptr) return;
  // Children go before the parent so that no child pointer is read after delete.
  FreeCollisionNode(node->first);
  FreeCollisionNode(node->second);
  delete node;
}

// ---- the tree test ----

// `r` takes A-node coordinates into B-node coordinates; the contact comes back in B's node frame.
bool CollideNodes(const CollisionTree& b, const CollisionNode* bNode, const CollisionTree& a,
                  const CollisionNode* aNode, const Matrix& r, V3d* contact) {
  // bNode is box 1 and aNode box 2, with r mapping A's box into B's frame.
  if (!BoxBoxOverlap(bNode->halfExtents, aNode->halfExtents, r)) return false;
  // B is split first; A is split only once B has reached a leaf.
  if (bNode->first != nullptr) {
    for (const CollisionNode* child : {bNode->first, bNode->second}) {
      // The inverse of the child's frame takes B-node coordinates into the child's, so r followed
      // by it maps A into the child. The contact found there is moved back out through the child's
      // frame.
      if (CollideNodes(b, child, a, aNode, CtMultiply(r, CtInverse(child->frame)), contact)) {
        *contact = CtPoint(*contact, child->frame);
        return true;
      }
    }
    return false;
  }
  if (aNode->first != nullptr) {
    for (const CollisionNode* child : {aNode->first, aNode->second}) {
      // The child's frame maps it into A's node frame, and r then carries it on into B's frame.
      if (CollideNodes(b, bNode, a, child, CtMultiply(child->frame, r), contact)) return true;
    }
    return false;
  }
  const CollisionTriangle* bRecords = b.triangles.data;
  const CollisionTriangle* aRecords = a.triangles.data;
  // Both nodes are leaves: every A triangle is brought into B's frame and tested against every B
  // triangle; the first hit ends the search.
  for (int32_t j = bNode->firstTriangle; j < bNode->firstTriangle + bNode->triangleCount; ++j) {
    const CollisionTriangle& bt = bRecords[j];
    for (int32_t i = aNode->firstTriangle; i < aNode->firstTriangle + aNode->triangleCount; ++i) {
      const CollisionTriangle& at = aRecords[i];
      const V3d p0 = CtPoint(at.vertices[0], r);
      const V3d p1 = CtPoint(at.vertices[1], r);
      const V3d p2 = CtPoint(at.vertices[2], r);
      // The reported contact is the hitting A triangle's centroid, not the exact intersection
      // point.
      if (TriTriIntersect(p0, p1, p2, bt.vertices[0], bt.vertices[1], bt.vertices[2])) {
        *contact = CtPoint(at.centroid, r);
        return true;
      }
    }
  }
  return false;
}

// ---- triangle against triangle ----

// The interval of a triangle on the line, from its projections vv and plane distances d; false
// when the triangle lies in the plane.
bool TriangleInterval(const float vv[3], const float d[3], float out[2]) {
  // Cuts the edges from v0 to v1 and v0 to v2 where their plane distance reaches zero. For
  // example, v0 = 0 at d = 1 and v1 = 4 at d = -1 give 0 + 4·1/2 = 2.
  auto isect = [out](float v0, float v1, float v2, float d0, float d1, float d2) {
    out[0] = v0 + (v1 - v0) * d0 / (d0 - d1);
    out[1] = v0 + (v2 - v0) * d0 / (d0 - d2);
  };
  // The first three cases find the vertex alone on its side of the plane and cut its two edges.
  // The later ones handle vertices lying on the plane (distance 0).
  if (d[0] * d[1] > 0.0f) {
    isect(vv[2], vv[0], vv[1], d[2], d[0], d[1]);
  } else if (d[0] * d[2] > 0.0f) {
    isect(vv[1], vv[0], vv[2], d[1], d[0], d[2]);
  } else if (d[1] * d[2] > 0.0f || d[0] != 0.0f) {
    isect(vv[0], vv[1], vv[2], d[0], d[1], d[2]);
  } else if (d[1] != 0.0f) {
    isect(vv[1], vv[0], vv[2], d[1], d[0], d[2]);
  } else if (d[2] != 0.0f) {
    isect(vv[2], vv[0], vv[1], d[2], d[0], d[1]);
  } else {
    // All three distances are 0: the triangle lies in the other's plane and needs the 2D test.
    return false;
  }
  // The interval is sorted so the overlap test can compare low and high ends directly.
  if (out[0] > out[1]) std::swap(out[0], out[1]);
  return true;
}

struct CtP2 {
  float x, y;
};

// This is twice the signed area of a, b, c: positive when c lies left of the direction a to b, 0
// when collinear.
float CtOrient(const CtP2& a, const CtP2& b, const CtP2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool CtOnSegment(const CtP2& a, const CtP2& b, const CtP2& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Segments crossing or touching.
bool SegmentsMeet(const CtP2& a, const CtP2& b, const CtP2& c, const CtP2& d) {
  const float o1 = CtOrient(a, b, c);
  const float o2 = CtOrient(a, b, d);
  const float o3 = CtOrient(c, d, a);
  const float o4 = CtOrient(c, d, b);
  // The segments cross properly when each one's ends lie strictly on opposite sides of the other.
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  // Otherwise a collinear end must lie within the other segment's bounding box; touching counts as
  // meeting.
  return (o1 == 0 && CtOnSegment(a, b, c)) || (o2 == 0 && CtOnSegment(a, b, d)) || (o3 == 0 && CtOnSegment(c, d, a)) ||
         (o4 == 0 && CtOnSegment(c, d, b));
}

// The point inside the triangle or on its edges.
bool PointInTriangle(const CtP2& p, const CtP2 t[3]) {
  const float d0 = CtOrient(t[0], t[1], p);
  const float d1 = CtOrient(t[1], t[2], p);
  const float d2 = CtOrient(t[2], t[0], p);
  // Inside or on an edge when the three signs never disagree, whichever way the triangle winds.
  const bool negative = d0 < 0 || d1 < 0 || d2 < 0;
  const bool positive = d0 > 0 || d1 > 0 || d2 > 0;
  return !(negative && positive);
}

bool CoplanarTriangles(const V3d& n, const V3d v[3], const V3d u[3]) {
  // Project onto the two axes where the normal is smallest.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // The axis where the normal is largest is dropped, so the projection is least squashed.
  int i0 = 1, i1 = 2;  // x dropped
  if (ax > ay) {
    if (az > ax) {
      i0 = 0;
      i1 = 1;
    }
  } else {
    if (az > ay) {
      i0 = 0;
      i1 = 1;
    } else {
      i0 = 0;
      i1 = 2;
    }
  }
  CtP2 a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = {CtComponent(v[k], i0), CtComponent(v[k], i1)};
    b[k] = {CtComponent(u[k], i0), CtComponent(u[k], i1)};
  }
  // Edge crossings catch partial overlaps; containment (below) catches one triangle lying wholly
  // inside the other.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (SegmentsMeet(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3])) return true;
    }
  }
  // One vertex suffices, because containment without any edge crossing means the whole triangle is
  // inside.
  return PointInTriangle(a[0], b) || PointInTriangle(b[0], a);
}

// Plane distances of the points to the triangle's plane, small ones set to 0.
void PlaneDistances(const V3d& n, const V3d& origin, const V3d p[3], float d[3]) {
  // Offset makes the distance zero at origin. The distance is scaled by the normal's length
  // because n is not normalised.
  const float offset = -CtDot(n, origin);
  for (int k = 0; k < 3; ++k) {
    d[k] = CtDot(n, p[k]) + offset;
    // Snapping near-zero distances to 0 makes near-touching vertices count as lying on the plane.
    if (std::fabs(d[k]) < COLLISION_PLANE_EPSILON) d[k] = 0.0f;
  }
}

struct CollisionGather {
  Matrix toShape;  // world -> the shape's frame, scaled
  TBArray<V3d>* vertices;
};

// Appends three points per triangle, brought through the atomic's frame and then into the shape's
// scaled frame. Atomics missing geometry, vertices or triangles add nothing.
Atomic* GatherCollisionAtomic(Atomic* atomic, void* data) {
  auto* gather = static_cast<CollisionGather*>(data);
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->morphTarget == nullptr || geometry->morphTarget[0].verts == nullptr ||
      geometry->triangles == nullptr) {
    return atomic;
  }
  Matrix m = gather->toShape;
  // The atomic's world matrix comes first, then world to shape.
  if (atomic->object.frame != nullptr) m = CtMultiply(*baframe_GetLTM(atomic->object.frame), gather->toShape);
  const V3d* verts = geometry->morphTarget[0].verts;
  for (int32_t i = 0; i < geometry->numTriangles; ++i) {
    const Triangle& t = geometry->triangles[i];
    for (uint16_t index : t.vertIndex) {
      // An out-of-range index still appends a point (the origin), so the list keeps exactly three
      // points per triangle and count / 3 stays aligned.
      gather->vertices->Append(index < geometry->numVertices ? CtPoint(verts[index], m) : V3d{0, 0, 0});
    }
  }
  return atomic;
}

struct NearestHitSearch {
  NearestHitQuery* query;
  float best;
};

// Instead of moving every vertex, the segment is taken into the atomic's own frame. An affine map
// keeps ratios along a line, so the fraction means the same in world terms.
Atomic* NearestHitAtomic(Atomic* atomic, void* data) {
  auto* search = static_cast<NearestHitSearch*>(data);
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->morphTarget == nullptr || geometry->morphTarget[0].verts == nullptr ||
      geometry->triangles == nullptr) {
    return atomic;
  }
  Matrix toAtomic = CtIdentity();
  if (atomic->object.frame != nullptr) toAtomic = CtInverse(*baframe_GetLTM(atomic->object.frame));
  const V3d start = CtPoint(search->query->start, toAtomic);
  // Delta is the whole segment, so fractions 0 to 1 run from start to end.
  const V3d delta = CtSub(CtPoint(search->query->end, toAtomic), start);
  const V3d* verts = geometry->morphTarget[0].verts;
  for (int32_t i = 0; i < geometry->numTriangles; ++i) {
    const Triangle& t = geometry->triangles[i];
    // Triangles with any out-of-range index are skipped.
    if (t.vertIndex[0] >= geometry->numVertices || t.vertIndex[1] >= geometry->numVertices ||
        t.vertIndex[2] >= geometry->numVertices) {
      continue;
    }
    float fraction = 0.0f;
    if (!rtintsec_LineTriangle(&start, &delta, &verts[t.vertIndex[0]], &verts[t.vertIndex[1]], &verts[t.vertIndex[2]],
                               &fraction)) {
      continue;
    }
    // Only hits within the segment count, and only a nearer one replaces the best so far, across
    // all atomics.
    if (fraction >= 0.0f && fraction <= 1.0f && fraction < search->best) {
      search->best = fraction;
      search->query->bestFraction = fraction;
      search->query->hit = true;
    }
  }
  return atomic;
}

}  // namespace

// ---- the tree ----

CollisionTree* CollisionTreeBuild(const V3d* vertices, int32_t count, const V3d& scale) {
  // Count is the number of triangles; vertices must hold 3 · count points.
  if (vertices == nullptr || count <= 0) return nullptr;
  auto* tree = new CollisionTree;
  tree->nodeCount = 1;
  tree->buildScale = scale;
  tree->triangles.Reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    CollisionTriangle t{};
    for (int k = 0; k < 3; ++k) t.vertices[k] = vertices[3 * i + k];
    tree->triangles.Append(t);
  }
  // Fewer records than asked means an append failed, and no tree is returned.
  if (tree->triangles.count != count) {
    CollisionTreeFree(tree);
    return nullptr;
  }
  CollisionTriangle* records = tree->triangles.data;
  CollisionCentroidsAndAreas(records, 0, count);
  double area = 0.0;
  for (int32_t i = 0; i < count; ++i) area += records[i].area;
  // No area: nothing to touch.
  if (!(area > 0.0)) {
    CollisionTreeFree(tree);
    return nullptr;
  }
  tree->root = new CollisionNode;
  // A failed root fit still leaves a usable box aligned with the shape's frame, so the split goes
  // ahead regardless.
  FitCollisionBox(tree->root, records, 0, count);
  SplitCollisionNode(tree, 0, tree->root, 0, count);
  // Without children the root is the only leaf, and its count covers every record.
  if (tree->root->first == nullptr) tree->root->triangleCount = count;
  ++CollisionTreesBuilt;
  return tree;
}

void CollisionTreeFree(CollisionTree* tree) {
  // A null tree is allowed and does nothing.
  if (tree == nullptr) return;
  FreeCollisionNode(tree->root);
  delete tree;
}

bool CollisionTreesCollide(const CollisionTree& a, const Matrix& placeA, const CollisionTree& b, const Matrix& placeB,
                           V3d* contact) {
  if (a.root == nullptr || b.root == nullptr) return false;
  const Matrix bRootWorld = CtMultiply(b.root->frame, placeB);
  // R takes A's root-local points to world through placeA, then into B's root frame through the
  // inverse of B's root-to-world matrix.
  const Matrix r = CtMultiply(CtMultiply(a.root->frame, placeA), CtInverse(bRootWorld));
  V3d point{};
  if (!CollideNodes(b, b.root, a, a.root, r, &point)) return false;
  // The contact arrives in B's root frame and is taken back to world coordinates.
  if (contact != nullptr) *contact = CtPoint(point, bRootWorld);
  return true;
}

// ---- the tests ----

bool BoxBoxOverlap(const V3d& h1, const V3d& h2, const Matrix& m) {
  // Box 1 sits at the origin on its own axes. M maps box 2 into box 1's frame, so its rows are box
  // 2's axes and pos is the offset between centres.
  const V3d axes2[3] = {m.right, m.up, m.at};
  const V3d& t = m.pos;
  // Separated along L when the centres' distance exceeds the sum of the boxes' projected radii.
  auto separated = [&](const V3d& l) {
    const float r1 = h1.x * std::fabs(l.x) + h1.y * std::fabs(l.y) + h1.z * std::fabs(l.z);
    const float r2 = h2.x * std::fabs(CtDot(axes2[0], l)) + h2.y * std::fabs(CtDot(axes2[1], l)) +
                     h2.z * std::fabs(CtDot(axes2[2], l));
    return std::fabs(CtDot(t, l)) > r1 + r2;
  };
  // Fifteen candidate axes: three of each box and nine cross products. The first axis that
  // separates ends the test.
  const V3d axes1[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const V3d& l : axes1) {
    if (separated(l)) return false;
  }
  for (const V3d& l : axes2) {
    if (separated(l)) return false;
  }
  for (const V3d& a : axes1) {
    for (const V3d& b : axes2) {
      // Parallel axes give a zero cross product. Both sides are then 0 and 0 > 0 is false, so such
      // an axis never separates.
      if (separated(CtCross(a, b))) return false;
    }
  }
  return true;
}

// The triangles are rejected when either one lies strictly on one side of the other's plane.
// Otherwise their intervals on the planes' common line are compared, and coplanar pairs are tested
// in 2D.
bool TriTriIntersect(const V3d& v0, const V3d& v1, const V3d& v2, const V3d& u0, const V3d& u1, const V3d& u2) {
  const V3d v[3] = {v0, v1, v2};
  const V3d u[3] = {u0, u1, u2};
  const V3d n2 = CtCross(CtSub(u1, u0), CtSub(u2, u0));
  float dv[3];
  PlaneDistances(n2, u0, v, dv);
  // A zero distance is not rejected here, so a vertex on the plane keeps the test going.
  if (dv[0] * dv[1] > 0.0f && dv[0] * dv[2] > 0.0f) return false;
  const V3d n1 = CtCross(CtSub(v1, v0), CtSub(v2, v0));
  float du[3];
  PlaneDistances(n1, v0, u, du);
  if (du[0] * du[1] > 0.0f && du[0] * du[2] > 0.0f) return false;
  // Project onto the largest axis of the planes' intersection line.
  const V3d d = CtCross(n1, n2);
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  // Projecting onto the coordinate axis where the line runs most keeps the intervals in the same
  // order as along the line itself.
  const int axis = (ay > ax && ay >= az) ? 1 : (az > ax && az > ay) ? 2 : 0;
  const float vp[3] = {CtComponent(v0, axis), CtComponent(v1, axis), CtComponent(v2, axis)};
  const float up[3] = {CtComponent(u0, axis), CtComponent(u1, axis), CtComponent(u2, axis)};
  float i1[2], i2[2];
  // Either triangle lying in the other's plane means both planes coincide.
  if (!TriangleInterval(vp, dv, i1) || !TriangleInterval(up, du, i2)) return CoplanarTriangles(n1, v, u);
  // Touching ends count as intersecting.
  return !(i1[1] < i2[0] || i2[1] < i1[0]);
}

// The squared distance from the point to an axis-aligned box is 0 inside it. For example, point x
// = 5 and box x 0 to 2 give a gap of 3 and a sum of 9. Limit is compared with this squared sum.
bool PointBoxDistanceSq(const V3d& point, float limit, const V3d& boxMin, const V3d& boxMax, float* out) {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float p = CtComponent(point, k);
    const float low = CtComponent(boxMin, k);
    const float high = CtComponent(boxMax, k);
    const float gap = p < low ? low - p : p > high ? p - high : 0.0f;
    sum += gap * gap;
  }
  if (out != nullptr) *out = sum;
  return sum < limit;
}

// The ray test is run in double. U and v are barycentric weights of v1 and v2; t is the distance
// along direction in its units.
bool RayTriangleIntersect(const V3d& origin, const V3d& direction, const V3d& v0, const V3d& v1, const V3d& v2,
                          double* t, double* u, double* v) {
  auto sub = [](const V3d& a, const V3d& b) {
    return std::array<double, 3>{static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
                                 static_cast<double>(a.z) - b.z};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const std::array<double, 3> dir{direction.x, direction.y, direction.z};
  const auto e1 = sub(v1, v0);
  const auto e2 = sub(v2, v0);
  const auto p = cross(dir, e2);
  const double det = dot(e1, p);
  // A determinant near 0 means the ray runs parallel to the triangle's plane.
  if (det > -1e-6 && det < 1e-6) return false;
  const double inv = 1.0 / det;
  const auto s = sub(origin, v0);
  const double bu = dot(s, p) * inv;
  if (bu < 0.0 || bu > 1.0) return false;
  const auto q = cross(s, e1);
  const double bv = dot(dir, q) * inv;
  // Edges and corners count as hits, since the bounds are inclusive.
  if (bv < 0.0 || bu + bv > 1.0) return false;
  // T is not range-checked, so a triangle behind the origin still reports a hit with a negative t.
  if (t != nullptr) *t = dot(e2, q) * inv;
  if (u != nullptr) *u = bu;
  if (v != nullptr) *v = bv;
  return true;
}

// A slab test of the segment against the box grown by radius on every side; the grown corners are
// square, not rounded.
bool SegmentBoxIntersect(const V3d& start, const V3d& end, float radius, const V3d& boxMin, const V3d& boxMax) {
  float enter = 0.0f;
  float leave = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float s = CtComponent(start, k);
    const float d = CtComponent(end, k) - s;
    const float low = CtComponent(boxMin, k) - radius;
    const float high = CtComponent(boxMax, k) + radius;
    // A segment flat along an axis must start within that slab or it misses.
    if (d == 0.0f) {
      if (s < low || s > high) return false;
      continue;
    }
    // For example, x from 0 to 10 against a box from 4 to 6 with radius 1 gives slab 3 to 7, so t0
    // = 0.3 and t1 = 0.7. Entry is the largest t0 and exit the smallest t1.
    float t0 = (low - s) / d;
    float t1 = (high - s) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

// ---- the shape's side ----

CollisionTree* Shape::BuildCollisionTree() {
  // No clump or no frame gives no tree.
  if (clump == nullptr) return nullptr;
  // The frame is brought up to date before its world matrix is read.
  UpdateFrame();
  Frame* frame = baclump_GetFrame(clump);
  if (frame == nullptr) return nullptr;
  // The shape's frame with its scale left in: world -> own frame, scaled.
  const Matrix m = CtWithoutScale(*baframe_GetLTM(frame), {scale.x, scale.y, scale.z});
  TBArray<V3d> vertices(0, 3 * 5);
  // The inverse of the unscaled matrix takes world points into the shape's frame, keeping the
  // scale that the atomic matrices carry. The tree is therefore built at the current scale.
  CollisionGather gather{CtInverse(m), &vertices};
  baclump_ForAllAtomics(clump, GatherCollisionAtomic, &gather);
  // The scale is recorded so that Collide can tell when the tree no longer matches it.
  return CollisionTreeBuild(vertices.data, vertices.count / 3, {scale.x, scale.y, scale.z});
}

void Shape::FreeCollisionTree() {
  // Nulling the pointer prevents a second free and lets Collide rebuild the tree.
  CollisionTreeFree(collisionTree);
  collisionTree = nullptr;
}

bool Shape::Collide(Shape* other, Point3F* contact) {
  // Only the other shape's tree is built on demand; this shape's tree must already exist.
  if (other == nullptr || collisionTree == nullptr) return false;
  const V3d& built = other->collisionTree != nullptr ? other->collisionTree->buildScale : V3d{};
  const float moved[3] = {built.x - other->scale.x, built.y - other->scale.y, built.z - other->scale.z};
  const float limit = COLLISION_SCALE_EPSILON * COLLISION_SCALE_EPSILON;
  // A tree is stale when any axis's scale has moved by COLLISION_SCALE_EPSILON or more since the
  // build; squares are compared so no fabs is needed.
  const bool stale = moved[0] * moved[0] >= limit || moved[1] * moved[1] >= limit || moved[2] * moved[2] >= limit;
  if (other->collisionTree == nullptr || stale) {
    // A tree on a shape flagged clone or copy is replaced but not freed here.
    if (other->collisionTree != nullptr && !(other->flags & (SHAPE_CLONE | SHAPE_COPY))) other->FreeCollisionTree();
    other->collisionTree = other->BuildCollisionTree();
  }
  if (other->collisionTree == nullptr) return false;
  const Matrix* mine = GetMatrix();
  const Matrix* theirs = other->GetMatrix();
  if (mine == nullptr || theirs == nullptr) return false;
  V3d point{};
  // The trees already carry their scale, so each placement has the scale divided out to avoid
  // applying it twice.
  if (!CollisionTreesCollide(*collisionTree, CtWithoutScale(*mine, {scale.x, scale.y, scale.z}), *other->collisionTree,
                             CtWithoutScale(*theirs, {other->scale.x, other->scale.y, other->scale.z}), &point)) {
    return false;
  }
  if (contact != nullptr) *contact = {point.x, point.y, point.z};
  return true;
}

bool Shape::FindNearestHit(NearestHitQuery* query) {
  if (query == nullptr) return false;
  // The query is reset first, so a failed or empty search leaves no hit and a best fraction of
  // FLT_MAX.
  query->bestFraction = FLT_MAX;
  query->behind = FLT_MIN;
  query->beyond = FLT_MAX;
  query->hit = false;
  if (clump == nullptr) return false;
  UpdateFrame();
  // The search starts at FLT_MAX, so the first hit within the segment is always taken.
  NearestHitSearch search{query, FLT_MAX};
  baclump_ForAllAtomics(clump, NearestHitAtomic, &search);
  return query->hit;
}
