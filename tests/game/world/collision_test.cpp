/*
 * Checks the collision module's pieces alone and then through Shape: the box overlap test,
 * triangle against triangle, the squared point-box distance, the ray and segment tests, building
 * trees from triangle lists, and colliding two placed trees for a contact point. The helpers make
 * triangle lists (boxes, bumpy sheets, sheets with zero-area slivers) and frames that map a point
 * as x * right + y * up + z * at + pos. Then composes a node's frame with its parent's, so every
 * leaf can be mapped back into the tree's frame and matched against the model it came from. Trees
 * are held in OwnedTree, so CollisionTreeFree runs when a case ends, even after a failed
 * assertion. The Shape tests go through Put, which sets position and scale and refreshes the
 * frame, and then check contacts against the shapes' bounds, the rebuilding of a tree at a new
 * scale, the nearest segment hit and the sharing of one tree among clones and copies.
 */
#include "game/world/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/world/shape.h"
#include "game/world/shape_fixture.h"

namespace collision_test {

using OwnedTree = std::unique_ptr<CollisionTree, decltype(&CollisionTreeFree)>;
// unique_ptr skips the deleter for a null pointer, so Owned can also wrap a failed build.
OwnedTree Owned(CollisionTree* tree) { return OwnedTree(tree, &CollisionTreeFree); }

Matrix Place(const V3d& right, const V3d& up, const V3d& at, const V3d& pos) {
  Matrix m{};
  m.right = right;
  m.up = up;
  m.at = at;
  m.pos = pos;
  return m;
}
Matrix At(const V3d& pos) { return Place({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pos); }

// Row-vector mapping: At({3, 1, -2}) sends (1, 0, 0) to (4, 1, -2).
V3d Apply(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
          p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// The frame a then b.
Matrix Then(const Matrix& a, const Matrix& b) {
  // Maps a direction through b without b's translation, by applying b and taking b.pos back off.
  auto vector = [&b](const V3d& v) { return V3d{Apply(v, b).x - b.pos.x, Apply(v, b).y - b.pos.y, Apply(v, b).z - b.pos.z}; };
  // The result sends p to Apply(Apply(p, a), b): a's axes are turned into b's frame and a's origin
  // is placed by b in full.
  return Place(vector(a.right), vector(a.up), vector(a.at), Apply(a.pos, b));
}

// The 12 triangles of a box of half sizes h about c: two a face.
std::vector<V3d> Box(const V3d& c, const V3d& h) {
  // Bit 0 of i picks +h.x, bit 1 +h.y and bit 2 +h.z, so corner 5 is (c.x + h.x, c.y - h.y, c.z +
  // h.z).
  V3d corner[8];
  for (int i = 0; i < 8; ++i) {
    corner[i] = {c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
  }
  // Each face lists its four corners around its edge, split into (f0, f1, f2) and (f0, f2, f3).
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::vector<V3d> triangles;
  for (const auto& f : faces) {
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) triangles.push_back(corner[k]);
  }
  return triangles;
}

// A bumpy sheet of n x n cells, two triangles each, lifted by `lift`.
std::vector<V3d> Sheet(int n, float lift) {
  std::vector<V3d> triangles;
  auto point = [lift](int i, int j) {
    // The grid spacing is 0.5, so n cells span 0.5 n; the bump swings up to 0.3 around lift.
    const float x = 0.5f * static_cast<float>(i), z = 0.5f * static_cast<float>(j);
    return V3d{x, lift + 0.3f * std::sin(x * 0.9f) * std::cos(z * 0.7f), z};
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (const V3d& p : {point(i, j), point(i + 1, j), point(i, j + 1), point(i + 1, j), point(i + 1, j + 1),
                           point(i, j + 1)}) {
        triangles.push_back(p);
      }
    }
  }
  return triangles;
}

// Every third triangle flattened onto a line: no area.
std::vector<V3d> Slivered(std::vector<V3d> triangles) {
  // Steps 9 vertices (three triangles), so the first of each three is flattened. Its third vertex
  // becomes 2b - a, on the line through a and b beyond b. The t + 2 bound keeps that write inside
  // the list.
  for (size_t t = 0; t + 2 < triangles.size(); t += 9) {
    const V3d& a = triangles[t];
    const V3d& b = triangles[t + 1];
    triangles[t + 2] = {2 * b.x - a.x, 2 * b.y - a.y, 2 * b.z - a.z};
  }
  return triangles;
}

CollisionTree* Build(const std::vector<V3d>& triangles) {
  // The triangle count is vertices / 3, at scale 1 on each axis.
  return CollisionTreeBuild(triangles.data(), static_cast<int32_t>(triangles.size() / 3), {1, 1, 1});
}

struct Leaf {
  const CollisionNode* node;
  Matrix toTree;  // the leaf's frame in the tree's frame
  // The root is depth 0 and each child one more.
  int32_t depth;
};

// Walks the tree depth first. A node's frame is relative to its parent, so it is composed with the
// parent's before recursing, and a node is a leaf only when both children are null. An ASSERT here
// ends only this call, not the test.
void Leaves(const CollisionNode* node, const Matrix& parent, int32_t depth, std::vector<Leaf>& out) {
  const Matrix frame = Then(node->frame, parent);
  if (node->first == nullptr) {
    ASSERT_EQ(node->second, nullptr);
    out.push_back({node, frame, depth});
    return;
  }
  ASSERT_NE(node->second, nullptr);
  Leaves(node->first, frame, depth + 1, out);
  Leaves(node->second, frame, depth + 1, out);
}

// Per-axis tolerance, not a Euclidean distance.
bool Near(const V3d& a, const V3d& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Every triangle sits in exactly one leaf, within the leaf's box, and maps back onto a triangle of
// the model; the leaves are no deeper than the limit.
void ExpectSoundTree(const CollisionTree& tree, const std::vector<V3d>& model, const char* name) {
  std::vector<Leaf> leaves;
  // The root is composed with the identity, so leaf frames come out in the tree's own frame.
  Leaves(tree.root, At({0, 0, 0}), 0, leaves);
  const auto count = static_cast<int32_t>(model.size() / 3);
  // held counts how many leaves list each triangle. matched marks each model triangle once it is
  // found, so two equal tree triangles cannot both claim it.
  std::vector<int> held(static_cast<size_t>(count), 0);
  std::vector<bool> matched(static_cast<size_t>(count), false);
  for (const Leaf& leaf : leaves) {
    EXPECT_LE(leaf.depth, COLLISION_TREE_DEPTH) << name;
    const V3d& h = leaf.node->halfExtents;
    // A leaf holds the run from firstTriangle to firstTriangle + triangleCount - 1; each index is
    // checked to be in range before tree.triangles is read.
    for (int32_t i = leaf.node->firstTriangle; i < leaf.node->firstTriangle + leaf.node->triangleCount; ++i) {
      ASSERT_GE(i, 0) << name;
      ASSERT_LT(i, count) << name;
      ++held[static_cast<size_t>(i)];
      const CollisionTriangle& t = tree.triangles.data[i];
      V3d back[3];
      for (int k = 0; k < 3; ++k) {
        const V3d& v = t.vertices[k];
        // Vertices are stored in the leaf's local frame, so they must fit the half extents about
        // the origin, with 1e-4 slack.
        EXPECT_TRUE(std::fabs(v.x) <= h.x + 1e-4f && std::fabs(v.y) <= h.y + 1e-4f && std::fabs(v.z) <= h.z + 1e-4f)
            << name << ": triangle " << i << " vertex " << k << " at (" << v.x << ", " << v.y << ", " << v.z
            << ") outside the half extents (" << h.x << ", " << h.y << ", " << h.z << ")";
        back[k] = Apply(v, leaf.toTree);
      }
      // Linear search for a model triangle with the same three vertices in the same order; the
      // same triangle with its vertices rotated would not match.
      for (int32_t m = 0; m < count; ++m) {
        if (!matched[static_cast<size_t>(m)] && Near(back[0], model[3 * m], 1e-4f) &&
            Near(back[1], model[3 * m + 1], 1e-4f) && Near(back[2], model[3 * m + 2], 1e-4f)) {
          matched[static_cast<size_t>(m)] = true;
          break;
        }
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    // Exactly once: a triangle in two leaves, or in none, fails here.
    EXPECT_EQ(held[static_cast<size_t>(i)], 1) << name << ": triangle " << i << " in that many leaves";
    EXPECT_TRUE(matched[static_cast<size_t>(i)]) << name << ": model triangle " << i << " not found in the tree";
  }
}

// Faces exactly touching count as overlap and faces 1e-5 apart do not. The 45 degree turn about z
// makes the second box reach sqrt 2 along x, so a centre at 1 + sqrt 2 minus or plus 0.01 either
// pokes 0.01 into the first box's face at x 1 or stops 0.01 short of it.
TEST(CollisionTreeTest, BoxesOverlapUnlessSomeOfTheFifteenAxesSeparatesThem) {
  // s is 1 / sqrt 2; right, up and at below are unit length and mutually perpendicular.
  const float s = std::sqrt(0.5f);
  // Turned 45 degrees about x, then 45 about z: only an edge-edge axis separates it at (2.02, 0, 2.02).
  const V3d right{s, s, 0}, up{-0.5f, 0.5f, s}, at{0.5f, -0.5f, s};
  const float d = std::sqrt(2.0f) / 2.0f;  // a unit box turned 45 degrees about z reaches out sqrt 2
  // In the fourth case, the 0.5 box at y -2.5 reaches up to y -2, the first box's bottom face.
  const struct {
    const char* name;
    V3d h1, h2;
    Matrix box2;
    bool overlap;
  } cases[] = {
      {"same place", {1, 1, 1}, {1, 1, 1}, At({0, 0, 0}), true},
      {"faces touching", {1, 1, 1}, {1, 1, 1}, At({2, 0, 0}), true},
      {"faces 1e-5 apart", {1, 1, 1}, {1, 1, 1}, At({2.00001f, 0, 0}), false},
      {"touching on y, smaller box", {1, 2, 1}, {0.5f, 0.5f, 0.5f}, At({0, -2.5f, 0}), true},
      {"apart on z", {1, 1, 1}, {1, 1, 1}, At({0.5f, 0.5f, -2.1f}), false},
      {"corner turned into the face", {1, 1, 1}, {1, 1, 1},
       Place({d, d, 0}, {-d, d, 0}, {0, 0, 1}, {1 + std::sqrt(2.0f) - 0.01f, 0, 0}), true},
      {"corner turned short of the face", {1, 1, 1}, {1, 1, 1},
       Place({d, d, 0}, {-d, d, 0}, {0, 0, 1}, {1 + std::sqrt(2.0f) + 0.01f, 0, 0}), false},
      {"edges crossing", {1, 1, 1}, {1, 1, 1}, Place(right, up, at, {1.98f, 0, 1.98f}), true},
      {"edges passing", {1, 1, 1}, {1, 1, 1}, Place(right, up, at, {2.02f, 0, 2.02f}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoxBoxOverlap(c.h1, c.h2, c.box2), c.overlap) << c.name;
  }
}

// Each case runs both ways round, so the answer must not depend on argument order. A vertex 5e-8
// off the face counts as touching and one 1e-3 off does not. The sliver crosses the flat triangle
// with none of its corners inside, so only an edge crossing finds it.
TEST(CollisionTreeTest, TrianglesIntersectWhenTheyCrossOrTouch) {
  const V3d flat[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  const struct {
    const char* name;
    V3d u[3];
    bool meet;
  } cases[] = {
      {"crossing", {{1, 1, -1}, {1, 1, 1}, {2, 0.5f, 1}}, true},
      {"apart above", {{1, 1, 1}, {1, 1, 2}, {2, 0.5f, 2}}, false},
      {"beside, crossing the plane", {{5, 5, -1}, {5, 5, 1}, {6, 5, 1}}, false},
      {"touching at a vertex", {{0, 0, 0}, {-1, -1, 2}, {-1, 0, 3}}, true},
      {"a vertex 5e-8 above the face (distance below 1e-6)", {{1, 1, 5e-8f}, {1, 2, 2}, {2, 1, 2}}, true},
      {"a vertex 1e-3 above the face", {{1, 1, 1e-3f}, {1, 2, 2}, {2, 1, 2}}, false},
      {"coplanar, overlapping", {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, true},
      {"coplanar, apart", {{5, 5, 0}, {8, 5, 0}, {5, 8, 0}}, false},
      {"coplanar, contained", {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}}, true},
      {"coplanar, containing", {{-1, -1, 0}, {9, -1, 0}, {-1, 9, 0}}, true},
      {"coplanar, a sliver across it with no corner inside", {{1, -1, 0}, {1.5f, -1, 0}, {1.2f, 5, 0}}, true},
      {"upright, above the plane", {{0, 1, 1}, {0, 3, 1}, {0, 1, 3}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TriTriIntersect(flat[0], flat[1], flat[2], c.u[0], c.u[1], c.u[2]), c.meet) << c.name;
    EXPECT_EQ(TriTriIntersect(c.u[0], c.u[1], c.u[2], flat[0], flat[1], flat[2]), c.meet) << c.name << ", swapped";
  }
  // A coplanar pair in the x = 0 plane rather than the z = 0 plane of the cases above.
  const V3d wall[3] = {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}};
  const V3d inWall[3] = {{0, 1, 1}, {0, 2, 1}, {0, 1, 2}};
  EXPECT_TRUE(TriTriIntersect(wall[0], wall[1], wall[2], inWall[0], inWall[1], inWall[2])) << "coplanar in x = 0";
}

TEST(CollisionTreeTest, PointBoxDistanceIsSquaredAndZeroInside) {
  // The box runs from (-1, 0, 2) to (1, 3, 4). out gets the squared distance even when the answer
  // is false, and the answer is true only when that distance is strictly below limit.
  const V3d low{-1, 0, 2}, high{1, 3, 4};
  const struct {
    V3d point;
    float limit;
    float distance;
    bool below;
  } cases[] = {
      {{0, 1, 3}, 0.5f, 0.0f, true},   // inside
      {{3, 1, 3}, 5.0f, 4.0f, true},   // 2 out on x
      {{3, 1, 3}, 4.0f, 4.0f, false},  // not below its own value
      {{2, 5, 0}, 10.0f, 9.0f, true},  // a corner: 1 + 4 + 4
      {{0, -0.5f, 3}, 0.2f, 0.25f, false},
  };
  for (const auto& c : cases) {
    // A squared distance is never -1, so an out left unwritten fails the check.
    float out = -1.0f;
    EXPECT_EQ(PointBoxDistanceSq(c.point, c.limit, low, high, &out), c.below) << c.point.x << "," << c.point.y;
    EXPECT_FLOAT_EQ(out, c.distance);
  }
}

TEST(CollisionTreeTest, TheUnusedRayAndSegmentTestsFindWhatTheyShould) {
  // The ray from (0.5, 0.5, -2) along +z meets the z = 0 triangle at t 2; u 0.25 is 0.5 along an
  // edge of length 2. The third ray runs along x, parallel to the triangle's plane.
  double t = 0, u = 0, v = 0;
  EXPECT_TRUE(RayTriangleIntersect({0.5f, 0.5f, -2}, {0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, &t, &u, &v));
  EXPECT_NEAR(t, 2.0, 1e-9);
  EXPECT_NEAR(u, 0.25, 1e-9);
  EXPECT_FALSE(RayTriangleIntersect({3, 3, -2}, {0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, &t, &u, &v));
  EXPECT_FALSE(RayTriangleIntersect({0.5f, 0.5f, -2}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}, &t, &u, &v))
      << "parallel";
  // At y 1.4 the segment passes 0.4 above the box's top at 1, within the 0.5 radius; at 1.6 it
  // passes 0.6 above. The last segment ends at x -2, 1 short of the box.
  EXPECT_TRUE(SegmentBoxIntersect({-5, 1.4f, 0}, {5, 1.4f, 0}, 0.5f, {-1, -1, -1}, {1, 1, 1})) << "within the radius";
  EXPECT_FALSE(SegmentBoxIntersect({-5, 1.6f, 0}, {5, 1.6f, 0}, 0.5f, {-1, -1, -1}, {1, 1, 1}));
  EXPECT_FALSE(SegmentBoxIntersect({-5, 0, 0}, {-2, 0, 0}, 0.5f, {-1, -1, -1}, {1, 1, 1})) << "stops short";
}

TEST(CollisionTreeTest, TreesHoldEveryTriangleOnceInsideItsLeafBoxNoDeeperThanTen) {
  // The lone triangle and the slivers cover a leaf of one triangle and zero-area triangles that
  // must still each sit in a leaf.
  const struct {
    const char* name;
    std::vector<V3d> model;
  } cases[] = {
      {"cube of 12 triangles", Box({0.5f, -1.0f, 2.0f}, {1.0f, 0.7f, 1.5f})},
      {"bumpy sheet of 800 triangles", Sheet(20, 0.0f)},
      {"a lone triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}}},
      {"unit cube (equal axes: its fit fails)", Box({0, 0, 0}, {1, 1, 1})},
      {"sheet with slivers of no area", Slivered(Sheet(6, 1.0f))},
  };
  for (const auto& c : cases) {
    OwnedTree tree = Owned(Build(c.model));
    ASSERT_NE(tree, nullptr) << c.name;
    ASSERT_NE(tree->root, nullptr) << c.name;
    EXPECT_EQ(tree->triangles.count, static_cast<int32_t>(c.model.size() / 3)) << c.name;
    ExpectSoundTree(*tree, c.model, c.name);
  }
  // 2^10 leaves at most: a model of more triangles than that still stops at depth 10.
  const std::vector<V3d> big = Sheet(40, 0.0f);
  // 40 x 40 cells of two triangles give the 3200 triangles.
  OwnedTree tree = Owned(Build(big));
  ASSERT_NE(tree, nullptr);
  std::vector<Leaf> leaves;
  Leaves(tree->root, At({0, 0, 0}), 0, leaves);
  int32_t deepest = 0;
  for (const Leaf& leaf : leaves) deepest = std::max(deepest, leaf.depth);
  EXPECT_EQ(deepest, COLLISION_TREE_DEPTH) << "3200 triangles reach the limit";
  // Every inner node has two children, as Leaves asserts, so a tree with L leaves has 2L - 1
  // nodes.
  EXPECT_EQ(tree->nodeCount, static_cast<int32_t>(2 * leaves.size() - 1));
}

TEST(CollisionTreeTest, AModelWithoutAreaGetsNoTree) {
  // The first triangle's corners lie on one line and the second's are one point, so neither
  // triangle has area.
  const std::vector<V3d> lines = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(Build(lines), nullptr);
  // An empty list given as a null pointer also gives no tree.
  EXPECT_EQ(CollisionTreeBuild(nullptr, 0, {1, 1, 1}), nullptr);
}

TEST(CollisionTreeTest, OverlappingBoxesCollideWithTheContactInsideBoth) {
  // Half sizes 1 and 0.2 about the origin; the trees hold only the boxes' surface triangles.
  OwnedTree cube = Owned(Build(Box({0, 0, 0}, {1, 1, 1})));
  OwnedTree small = Owned(Build(Box({0, 0, 0}, {0.2f, 0.2f, 0.2f})));
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(small, nullptr);
  // Deep overlaps: every triangle of A that crosses B has its centroid inside B as well.
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  // Turned 0.3 radians about y and moved to (0.35, 0.3, 0.35).
  const Matrix turned = Place({c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0.35f, 0.3f, 0.35f});
  // The small box at (0.1, 0.2, 0) lies wholly inside the big one and crosses none of its faces,
  // so it must not touch. The boxes 2.5 apart leave a 0.5 gap.
  const struct {
    const char* name;
    const CollisionTree* b;
    V3d halfB;
    Matrix placeA, placeB;
    bool touch;
    bool insideBoth;  // else only on A
  } cases[] = {
      {"overlapping deeply", cube.get(), {1, 1, 1}, At({10, 0, 0}), At({10.3f, 0.25f, 0.2f}), true, true},
      {"turned, overlapping deeply", cube.get(), {1, 1, 1}, At({0, 0, 0}), turned, true, true},
      {"overlapping at a corner", cube.get(), {1, 1, 1}, At({0, 0, 0}), At({1.5f, 1.4f, -1.3f}), true, false},
      {"small one through a face", small.get(), {0.2f, 0.2f, 0.2f}, At({0, 0, 0}), At({0.3f, 1.1f, 0.1f}), true,
       false},
      {"apart", cube.get(), {1, 1, 1}, At({0, 0, 0}), At({2.5f, 0, 0}), false, false},
      {"small one in the hollow", small.get(), {0.2f, 0.2f, 0.2f}, At({0, 0, 0}), At({0.1f, 0.2f, 0}), false, false},
  };
  auto dot = [](const V3d& x, const V3d& y) { return x.x * y.x + x.y * y.y + x.z * y.z; };
  // Inside the box of those half sizes placed by a turn.
  auto inside = [&dot](const V3d& p, const Matrix& place, const V3d& h) {
    const V3d d{p.x - place.pos.x, p.y - place.pos.y, p.z - place.pos.z};
    return std::fabs(dot(d, place.right)) <= h.x + 1e-4f && std::fabs(dot(d, place.up)) <= h.y + 1e-4f &&
           std::fabs(dot(d, place.at)) <= h.z + 1e-4f;
  };
  for (const auto& k : cases) {
    // The contact starts far away, so a contact left unwritten fails the inside check.
    V3d contact{1e9f, 1e9f, 1e9f};
    EXPECT_EQ(CollisionTreesCollide(*cube, k.placeA, *k.b, k.placeB, &contact), k.touch) << k.name;
    if (!k.touch) continue;
    EXPECT_TRUE(inside(contact, k.placeA, {1, 1, 1}))
        << k.name << ": contact (" << contact.x << ", " << contact.y << ", " << contact.z << ") off A";
    if (k.insideBoth) {
      EXPECT_TRUE(inside(contact, k.placeB, k.halfB))
          << k.name << ": contact (" << contact.x << ", " << contact.y << ", " << contact.z << ") outside B";
    }
  }
}

// A lies in y = 0 and B's triangle crosses that plane. One triangle each makes each root a leaf,
// so the two leaves are tested directly.
TEST(CollisionTreeTest, TwoOneTriangleLeavesReportTheCentroidOfAsTriangle) {
  const std::vector<V3d> ta = {{-1, 0, -1}, {2, 0, -1}, {-1, 0, 2}};
  const std::vector<V3d> tb = {{0, -1, 0}, {0, 1, 0}, {0.6f, 1, 3}};
  OwnedTree a = Owned(Build(ta));
  OwnedTree b = Owned(Build(tb));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->root->first, nullptr);
  ASSERT_EQ(b->root->first, nullptr);
  const Matrix placeA = At({3, 1, -2});
  const Matrix placeB = At({3, 1, -2});
  V3d contact{};
  ASSERT_TRUE(CollisionTreesCollide(*a, placeA, *b, placeB, &contact));
  const V3d expected{3 + 0.0f, 1 + 0.0f, -2 + 0.0f};  // (-1 + 2 - 1) / 3, 0, (-1 - 1 + 2) / 3
  EXPECT_TRUE(Near(contact, expected, 1e-5f)) << "(" << contact.x << ", " << contact.y << ", " << contact.z << ")";
  // B's triangle moved along: A's centroid still.
  V3d moved{};
  // Moving B 0.5 along x leaves the contact on A's centroid, so the contact does not follow where
  // the triangles cross.
  ASSERT_TRUE(CollisionTreesCollide(*a, placeA, *b, At({3.5f, 1, -2}), &moved));
  EXPECT_TRUE(Near(moved, expected, 1e-5f)) << "(" << moved.x << ", " << moved.y << ", " << moved.z << ")";
}

// NaN, infinite, single-point, collinear and 1e30 triangles are added four times over to a good
// box, so the build sees many of them. A build may give a tree or none. The collide and
// TriTriIntersect answers are not checked, only that each call returns.
TEST(CollisionTreeTest, BadTrianglesGiveATreeOrNoneAndCollideQuietly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<V3d> box = Box({0, 0, 0}, {1, 1, 1});
  const std::vector<V3d> extra = {{nan, 0, 0}, {1, nan, 0}, {0, 1, 0},  {inf, 0, 0}, {0, -inf, 0}, {0, 0, 1},
                                  {2, 2, 2},   {2, 2, 2},   {2, 2, 2},  {0, 0, 0},   {1, 1, 1},    {2, 2, 2},
                                  {1e30f, 0, 0}, {0, 1e30f, 0}, {0, 0, 1e30f}};
  std::vector<V3d> bad = box;
  for (int repeat = 0; repeat < 4; ++repeat) bad.insert(bad.end(), extra.begin(), extra.end());
  // A plain cube to collide the bad trees against, in both argument orders.
  OwnedTree cube = Owned(Build(Box({0, 0, 0}, {1, 1, 1})));
  ASSERT_NE(cube, nullptr);
  const std::vector<V3d>& mixed = bad;
  for (const std::vector<V3d>* model : {&mixed, &extra}) {
    OwnedTree tree = Owned(Build(*model));
    if (tree == nullptr) continue;
    V3d contact{};
    CollisionTreesCollide(*tree, At({0, 0, 0}), *cube, At({0.5f, 0, 0}), &contact);
    CollisionTreesCollide(*cube, At({0.5f, 0, 0}), *tree, At({0, 0, 0}), &contact);
  }
  const V3d n{nan, nan, nan};
  TriTriIntersect(n, n, n, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TriTriIntersect({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {inf, 0, 0}, {0, nan, 1}, {0, 0, -inf});
}

// ---- through the shapes ----

class ShapeCollisionTest : public ShapeTest {};

// Marks position and scale pending so that UpdateFrame rebuilds the shape's matrix from them.
void Put(Shape& shape, const Point3F& position, float scale = 1.0f) {
  shape.position = position;
  shape.scale = {scale, scale, scale};
  shape.pending |= NODE_POSITION_PENDING | NODE_SCALE_PENDING;
  shape.UpdateFrame();
}

// The world point in the shape's model space: inside its bounds?
bool InsideBounds(Shape& shape, const Point3F& p) {
  // Dividing by each axis's squared length undoes the scale: if right is (2, 0, 0), a point 2 out
  // on x gives 4 / 4 = 1 in model units. box[0..2] serves as the upper bound and box[3..5] as the
  // lower, with 1e-3 slack.
  const Matrix& m = *shape.GetMatrix();
  auto dot = [](const V3d& x, const V3d& y) { return x.x * y.x + x.y * y.y + x.z * y.z; };
  const V3d d{p.x - m.pos.x, p.y - m.pos.y, p.z - m.pos.z};
  const float local[3] = {dot(d, m.right) / dot(m.right, m.right), dot(d, m.up) / dot(m.up, m.up),
                          dot(d, m.at) / dot(m.at, m.at)};
  for (int k = 0; k < 3; ++k) {
    if (local[k] > shape.box[k] + 1e-3f || local[k] < shape.box[3 + k] - 1e-3f) return false;
  }
  return true;
}

// Offsets are in A's half sizes: 0.3 overlaps deeply, 1.8 reaches 0.2 past A's face, 2.2 leaves a
// gap of 0.2 and 3 a gap of 1. B is given no tree here, so Collide has to make one.
TEST_F(ShapeCollisionTest, CubesCollideWhenTheyOverlapWithTheContactInsideBoth) {
  OwnedShape a = std::make_unique<Shape>("cube.dff");
  OwnedShape b = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(a->clump, nullptr);
  ASSERT_NE(b->clump, nullptr);
  Put(*a, {0, 0, 0});
  a->collisionTree = a->BuildCollisionTree();
  ASSERT_NE(a->collisionTree, nullptr);
  Point3F size{};
  a->GetSize(&size);
  const Point3F half{size.x / 2, size.y / 2, size.z / 2};
  const struct {
    Point3F offset;  // in half sizes
    bool touch;
    bool insideBoth;  // else only on A
  } cases[] = {{{0.3f, 0.3f, 0.3f}, true, true},
               {{-0.25f, 0.2f, -0.3f}, true, true},
               {{1.8f, 0.2f, -0.1f}, true, false},
               {{2.2f, 0.1f, 0.0f}, false, false},
               {{3.0f, 0.0f, 0.0f}, false, false}};
  for (const auto& c : cases) {
    Put(*b, {c.offset.x * half.x, c.offset.y * half.y, c.offset.z * half.z});
    Point3F contact{1e9f, 1e9f, 1e9f};
    EXPECT_EQ(a->Collide(b.get(), &contact), c.touch) << "offset " << c.offset.x;
    if (c.touch) {
      EXPECT_TRUE(InsideBounds(*a, contact) && (!c.insideBoth || InsideBounds(*b, contact)))
          << "offset " << c.offset.x << ": (" << contact.x << ", " << contact.y << ", " << contact.z << ")";
    }
  }
  // A shape with no model has no tree and touches nothing, either way round.
  OwnedShape empty = std::make_unique<Shape>();
  Point3F contact{};
  EXPECT_FALSE(empty->Collide(a.get(), &contact)) << "no tree of its own";
  EXPECT_FALSE(a->Collide(empty.get(), &contact)) << "nothing to touch";
}

TEST_F(ShapeCollisionTest, ScalingTheOtherShapeRebuildsItsTree) {
  OwnedShape a = std::make_unique<Shape>("cube.dff");
  OwnedShape b = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(b->clump, nullptr);
  Put(*a, {0, 0, 0});
  a->collisionTree = a->BuildCollisionTree();
  ASSERT_NE(a->collisionTree, nullptr);
  Point3F size{};
  a->GetSize(&size);
  const Point3F at{0.6f * size.x, 0.1f, -0.05f};  // across A's face at every scale below
  Put(*b, at);
  Point3F contact{};
  // CollisionTreesBuilt counts builds, so the difference shows whether a call built a tree.
  const int32_t before = CollisionTreesBuilt;
  EXPECT_TRUE(a->Collide(b.get(), &contact));
  EXPECT_EQ(CollisionTreesBuilt, before + 1) << "built on demand";
  const struct {
    float scale;
    int32_t builds;
  } cases[] = {{1.0f, 0}, {1.0f + 5e-7f, 0}, {1.0f + 2e-6f, 1}, {1.0f + 2e-6f, 0}, {0.5f, 1}};
  for (const auto& c : cases) {
    const int32_t start = CollisionTreesBuilt;
    Put(*b, at, c.scale);
    EXPECT_TRUE(a->Collide(b.get(), &contact)) << c.scale;
    EXPECT_EQ(CollisionTreesBuilt - start, c.builds) << "scale " << c.scale;
    EXPECT_FLOAT_EQ(b->collisionTree->buildScale.x, c.scale);
  }
}

TEST_F(ShapeCollisionTest, ASegmentFindsTheNearestHitAsAFraction) {
  OwnedShape wall = std::make_unique<Shape>("band.dff");
  ASSERT_NE(wall->clump, nullptr);
  Put(*wall, {2, 0, 5});
  // The band sits at z 5. The first segment runs from z 2 to 12, so it crosses z 5 at 3 / 10 = 0.3
  // of the way. The others end before 5, start after it, or run at x 5, beside the band.
  const struct {
    V3d start, end;
    bool hit;
    double fraction;
  } cases[] = {
      {{2.3f, 0.1f, 2}, {2.3f, 0.1f, 12}, true, 0.3},   // through at 30 %
      {{2.3f, 0.1f, 2}, {2.3f, 0.1f, 4.5f}, false, 0},  // stops short
      {{2.3f, 0.1f, 5.5f}, {2.3f, 0.1f, 9}, false, 0},  // starts past it
      {{5, 0.1f, 2}, {5, 0.1f, 12}, false, 0},          // beside it
  };
  for (const auto& c : cases) {
    NearestHitQuery query{c.start, c.end};
    EXPECT_EQ(wall->FindNearestHit(&query), c.hit) << c.start.x << " " << c.start.z << " -> " << c.end.z;
    EXPECT_EQ(query.hit, c.hit);
    if (c.hit) {
      EXPECT_NEAR(query.bestFraction, c.fraction, 1e-5);
    }
  }
}

// The copy shares the source's tree pointer. After the copy is destroyed the source still collides
// through that tree, and Unload leaves it null.
TEST_F(ShapeCollisionTest, UnloadLeavesTheTreeACopySharesToItsSource) {
  OwnedShape source = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(source->clump, nullptr);
  Put(*source, {0, 0, 0});
  source->collisionTree = source->BuildCollisionTree();
  ASSERT_NE(source->collisionTree, nullptr);
  {
    OwnedShape copy = std::make_unique<Shape>();
    ASSERT_TRUE(copy->CloneFrom(*source));
    EXPECT_EQ(copy->collisionTree, source->collisionTree);
  }
  // The copy is gone; the source's tree still answers (the sanitizer sees any use after free).
  OwnedShape other = std::make_unique<Shape>("cube.dff");
  Point3F size{};
  source->GetSize(&size);
  Put(*other, {0.15f * size.x, 0.15f * size.y, 0.15f * size.z});
  Point3F contact{};
  EXPECT_TRUE(source->Collide(other.get(), &contact));
  source->Unload();
  EXPECT_EQ(source->collisionTree, nullptr);
}

// references counts the shapes holding the tree: source, clone and copy make 3, while boat holds a
// tree of its own.
TEST_F(ShapeCollisionTest, ClonesShareTheTreeUntilTheirOwnScaleNeedsOne) {
  OwnedShape boat = std::make_unique<Shape>("cube.dff");
  OwnedShape source = std::make_unique<Shape>("cube.dff");
  ASSERT_NE(source->clump, nullptr);
  Put(*boat, {0, 0, 0});
  boat->collisionTree = boat->BuildCollisionTree();
  Put(*source, {0.3f, 0.3f, 0.3f});
  source->collisionTree = source->BuildCollisionTree();
  ASSERT_NE(source->collisionTree, nullptr);
  CollisionTree* shared = source->collisionTree;
  std::unique_ptr<Shape> clone(source->Clone());
  OwnedShape copy = std::make_unique<Shape>();
  ASSERT_TRUE(copy->CloneFrom(*source));
  EXPECT_EQ(clone->collisionTree, shared);
  EXPECT_EQ(copy->collisionTree, shared);
  EXPECT_EQ(shared->references, 3);

  // The clone at a scale of its own gets its own tree; the others keep the shared one.
  Put(*clone, {0.6f, 0.6f, 0.6f}, 0.7f);
  Point3F contact{};
  // Colliding with the clone at scale 0.7 is what gives it its own tree and drops its hold on the
  // shared one.
  EXPECT_TRUE(boat->Collide(clone.get(), &contact));
  EXPECT_NE(clone->collisionTree, shared);
  EXPECT_EQ(shared->references, 2);
  // The source goes first: the copy still collides through the tree they shared.
  source.reset();
  EXPECT_EQ(shared->references, 1);
  // Placed where the source was, so the copy overlaps the boat.
  Put(*copy, {0.3f, 0.3f, 0.3f});
  EXPECT_TRUE(boat->Collide(copy.get(), &contact));
  EXPECT_EQ(copy->collisionTree, shared);
  // Unloading the rest frees each tree once (the sanitizer sees a leak or a second free).
}

}  // namespace collision_test
