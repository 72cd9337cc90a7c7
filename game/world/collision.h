// Collision trees and the intersection tests of the lake's objects.
//
// A shape can carry a tree of oriented boxes over all triangles of its model (in the shape's own
// frame, its scale applied). Each box is fitted to its triangles' area-weighted covariance; a node
// is split at the median of its triangles' centroids along the box's longest axis, down to depth
// 10. A node whose fit fails (no area, axes that are not orthogonal) keeps the axis-aligned box of
// its triangles in its parent's frame and is not split further. The boat tests its hull against
// fixed objects through two trees (Shape::Collide); fish, the lure and the rod test segments
// against a model's triangles (Shape::FindNearestHit); fish measure the distance from a point to a
// box (PointBoxDistanceSq). The Shape members are defined in collision.cpp.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "toolbox/tbarray.h"

// The depth of the deepest nodes (leaves).
constexpr int32_t COLLISION_TREE_DEPTH = 10;
// Plane distances below this count as 0 in TriTriIntersect.
constexpr float COLLISION_PLANE_EPSILON = 1e-6f;
// A shape's tree is rebuilt when its scale moved this far from the build scale on some axis.
constexpr float COLLISION_SCALE_EPSILON = 1e-6f;

// One triangle: after building, vertices and centroid are in the frame of its leaf's box.
struct CollisionTriangle {
  V3d vertices[3];
  V3d centroid;
  float area;
};

struct CollisionNode {
  // The box's unit axes (right, up, at) and centre (pos), in the parent box's frame; the root's in
  // the shape's own frame, scaled.
  Matrix frame;
  V3d halfExtents;
  CollisionNode* first = nullptr;   // null: a leaf
  CollisionNode* second = nullptr;
  // A leaf's triangles.
  int32_t firstTriangle = 0;
  int32_t triangleCount = 0;
};

struct CollisionTree {
  int32_t nodeCount = 0;  // the root included
  V3d buildScale{1.0f, 1.0f, 1.0f};
  TBArray<CollisionTriangle> triangles{0, 5};
  CollisionNode* root = nullptr;
};

// The number of trees built so far in this process (a diagnostic the tests read).
extern int32_t CollisionTreesBuilt;

// A tree over `count` triangles (three vertices each, in the shape's frame with its scale applied);
// null when there are none or their area is not positive. `scale` is recorded as the build scale.
CollisionTree* CollisionTreeBuild(const V3d* vertices, int32_t count, const V3d& scale);
// Frees every node, the triangles and the header; null is ignored.
void CollisionTreeFree(CollisionTree* tree);
// The tree test behind Shape::Collide: `a` and `b` placed by rigid matrices (scale taken out);
// true at the first pair of touching triangles, with A's triangle centroid in world coordinates.
bool CollisionTreesCollide(const CollisionTree& a, const Matrix& placeA, const CollisionTree& b,
                           const Matrix& placeB, V3d* contact);

// The 15-axis separating-axis test of two oriented boxes, box 2 given by its matrix in box 1's
// frame (rows: its unit axes, pos: its centre). No tolerance: touching boxes overlap.
bool BoxBoxOverlap(const V3d& halfExtents1, const V3d& halfExtents2, const Matrix& box2In1);
// The interval-overlap triangle-triangle test; plane distances below COLLISION_PLANE_EPSILON count
// as 0; coplanar triangles are tested in 2D. Touching counts.
bool TriTriIntersect(const V3d& v0, const V3d& v1, const V3d& v2, const V3d& u0, const V3d& u1, const V3d& u2);
// The squared distance from the point to the axis-aligned box (0 inside) into `out`; true when
// it is below `limit`.
bool PointBoxDistanceSq(const V3d& point, float limit, const V3d& boxMin, const V3d& boxMax, float* out);

// Not used by the game: a ray-triangle test (determinant tolerance 1e-6, in double precision;
// t along the direction, u and v barycentric), and a segment against a box grown by a radius on
// every side (a slab test).
bool RayTriangleIntersect(const V3d& origin, const V3d& direction, const V3d& v0, const V3d& v1, const V3d& v2,
                          double* t, double* u, double* v);
bool SegmentBoxIntersect(const V3d& start, const V3d& end, float radius, const V3d& boxMin, const V3d& boxMax);

// Shape::FindNearestHit's query: the segment in, the nearest hit's fraction along it out.
struct NearestHitQuery {
  V3d start;
  V3d end;
  double bestFraction = 0.0;
  float behind = 0.0f;  // bookkeeping of hits before the start and past the end; never read
  float beyond = 0.0f;
  bool hit = false;
};
