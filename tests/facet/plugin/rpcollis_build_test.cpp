// The collision tree build: its cost weight, the sides of straddling
// triangles, the trees it makes and the walks over them against testing every
// triangle.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "facet/plugin/rpcollis/rpcollis_internal.h"
#include "facet/plugin/rpcollis_fixture.h"
#include "facet/tool/rtintsec.h"
#include "tools/modelwriter/modelwriter.h"

// Tests the collision tree build and its walks: the leaf cost, the side a straddling triangle
// takes, the shapes of small trees, the depth limit, refused input and unwinding when memory runs
// out. Data is built either whole through rpcollis_BuildData or step by step through a build
// context, whose depth a test can set before ctbuild_BuildNode. The owners declared here free
// contexts and build trees when an assertion ends a test early. On a grid geometry of 2048
// triangles, box and segment walks gather leaf runs through collectRun. Those runs are mapped
// through triangleMap and compared against a test of every triangle.
template <> struct DestroyOf<CtBuildContext> : DestroyWith<ctbuild_DestroyContext> {};
template <> struct DestroyOf<CtBuildNode> : DestroyWith<ctbuild_FreeBuildTree> {};

namespace {

// Triangles far apart in two clusters along x, count in each.
void twoClusters(int32_t count, std::vector<V3d>& positions, std::vector<Triangle>& triangles) {
  // Each triangle gets three vertices of its own. Cluster 1 starts at x=100, so with count 3 the
  // two x spans are 0 to 2.5 and 100 to 102.5, leaving an empty gap to split in.
  for (int32_t cluster = 0; cluster < 2; ++cluster) {
    for (int32_t i = 0; i < count; ++i) {
      const float x = cluster * 100.0f + static_cast<float>(i);
      const auto at = static_cast<uint16_t>(positions.size());
      positions.push_back({x, 0, 0});
      positions.push_back({x + 0.5f, 1, 0});
      positions.push_back({x, 0, 1});
      triangles.push_back(tri(at, static_cast<uint16_t>(at + 1), static_cast<uint16_t>(at + 2)));
    }
  }
}

struct Leaves {
  std::vector<std::pair<int32_t, int32_t>> runs;  // first, count
};

// Leaf callback: records the run and answers 1 for every leaf. firstTriangle is a position in tree
// order, not a geometry index.
int32_t collectRun(int32_t numTriangles, int32_t firstTriangle, void* data) {
  static_cast<Leaves*>(data)->runs.emplace_back(firstTriangle, numTriangles);
  return 1;
}

// The triangles of the leaves a walk met, by their index in the geometry.
std::set<int32_t> trianglesOf(const Leaves& leaves, const CollisionData* data) {
  std::set<int32_t> found;
  for (const auto& [first, count] : leaves.runs) {
    // Maps tree positions back to geometry triangles through triangleMap; the set merges triangles
    // met in more than one run.
    for (int32_t p = first; p < first + count; ++p) found.insert(data->triangleMap[p]);
  }
  return found;
}

}  // namespace

TEST(CollisionBuild, LeafCostWeighsCountsAsGiven) {
  const struct {
    int32_t k;
    float f;
  } cases[] = {{1, 0.0f}, {2, 1.0f}, {3, 5.0f / 3.0f}, {4, 2.0f}, {5, 2.4f}, {8, 3.0f}, {12, 11.0f / 3.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ctbuild_LeafCost(c.k), c.f) << c.k;
}

// One leaf leaves no node array, since a tree has numLeaves - 1 nodes; the map stays the identity.
TEST_F(CollisionTest, ThreeTrianglesMakeOneLeafAndNoNodes) {
  const std::vector<V3d> positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 4}, {9, 1, 2}};
  const std::vector<Triangle> triangles = {tri(0, 1, 2), tri(1, 3, 4), tri(2, 4, 0)};
  auto data = owned(rpcollis_BuildData(5, positions.data(), 3, triangles.data()));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->flags & COLLISION_DATA_INPLACE, 0u);
  ASSERT_EQ(data->tree->numLeaves, 1);
  EXPECT_EQ(data->tree->nodes, nullptr);
  EXPECT_EQ(data->tree->leaves[0].numTriangles, 3);
  EXPECT_EQ(data->tree->leaves[0].firstTriangle, 0);
  EXPECT_EQ(std::vector<uint16_t>(data->triangleMap, data->triangleMap + 3), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(CollisionTest, VerticesOnOnePointGiveOneLeaf) {
  // All six vertices coincide, so no axis has any extent to split along, and all twelve triangles
  // share one leaf.
  const std::vector<V3d> positions(6, V3d{2.5f, -1.0f, 7.0f});
  std::vector<Triangle> triangles;
  for (uint16_t i = 0; i < 12; ++i) triangles.push_back(tri(i % 6, (i + 1) % 6, (i + 2) % 6));
  auto data = owned(rpcollis_BuildData(6, positions.data(), 12, triangles.data()));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->tree->numLeaves, 1);
  EXPECT_EQ(data->tree->leaves[0].numTriangles, 12);
}

TEST_F(CollisionTest, TwoClustersSplitBetweenThem) {
  std::vector<V3d> positions;
  std::vector<Triangle> triangles;
  twoClusters(3, positions, triangles);
  auto data = owned(rpcollis_BuildData(static_cast<int32_t>(positions.size()), positions.data(), 6, triangles.data()));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->tree->numLeaves, 2);
  // With two leaves there is a single node, the root, at index 0.
  const CollisionTreeNode& root = data->tree->nodes[0];
  EXPECT_EQ(root.axis, 0);
  EXPECT_EQ(root.leftType, COLLISION_CHILD_LEAF);
  EXPECT_EQ(root.rightType, COLLISION_CHILD_LEAF);
  // The values bound each side's triangles (and need not be tight).
  EXPECT_GE(root.leftValue, 2.5f);
  EXPECT_LE(root.rightValue, 100.0f);
  for (int32_t side = 0; side < 2; ++side) {
    const CollisionTreeLeaf& leaf = data->tree->leaves[side == 0 ? root.leftIndex : root.rightIndex];
    ASSERT_EQ(leaf.numTriangles, 3);
    for (int32_t p = leaf.firstTriangle; p < leaf.firstTriangle + 3; ++p) {
      // Triangles 0 to 2 come from cluster 0 and 3 to 5 from cluster 1, so index / 3 names the
      // side each must land on.
      EXPECT_EQ(data->triangleMap[p] / 3, side) << "position " << p;
    }
  }
}

// Below depth 32 the two clusters split once, each child a leaf; at 32 they stay one leaf.
TEST_F(CollisionTest, BuildStopsSplittingAtDepth32) {
  std::vector<V3d> positions;
  std::vector<Triangle> triangles;
  twoClusters(6, positions, triangles);
  // Each depth gets a fresh context; the build is run once one level below the limit and once at
  // it.
  for (int32_t depth : {COLLISION_MAX_DEPTH - 1, COLLISION_MAX_DEPTH}) {
    auto context =
        owned(ctbuild_CreateContext(static_cast<int32_t>(positions.size()), positions.data(), 12, triangles.data()));
    ASSERT_NE(context, nullptr);
    context->depth = depth;
    auto node = owned(ctbuild_BuildNode(context.get()));
    ASSERT_NE(node, nullptr);
    if (depth < COLLISION_MAX_DEPTH) {
      // A type of 0 means a split on x; -1 marks a leaf.
      EXPECT_EQ(node->type, 0) << "split on x";
      EXPECT_EQ(node->left->type, -1);
      EXPECT_EQ(node->right->type, -1);
      EXPECT_EQ(node->left->count + node->right->count, 12);
    } else {
      EXPECT_EQ(node->type, -1);
      EXPECT_EQ(node->count, 12);
    }
  }
}

// One triangle per case around the split value 0 on y; a straddler goes to
// the side it reaches further into and widens that side's value.
TEST_F(CollisionTest, ClassifyKeepsStraddlersWholeOnTheirLongerSide) {
  struct Case {
    const char* what;
    float low, high;  // the triangle's y range
    bool left;
    float leftValue, rightValue;
  };
  // First row: a triangle reaching 0.4 below and 0.1 above goes left, and the left value widens
  // from 0 to 0.1, its top. The right value stays at the split. Equal reach goes left.
  const Case cases[] = {
      {"0.1 above and 0.4 below", -0.4f, 0.1f, true, 0.1f, 0.0f},
      {"0.4 above and 0.1 below", -0.1f, 0.4f, false, 0.0f, -0.1f},
      {"as far above as below", -0.2f, 0.2f, true, 0.2f, 0.0f},
      {"wholly below", -0.9f, -0.3f, true, 0.0f, 0.0f},
      {"below, touching the value", -0.5f, 0.0f, true, 0.0f, 0.0f},
      {"above, touching the value", 0.0f, 0.5f, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const std::vector<V3d> positions = {{0, c.low, 0}, {1, c.high, 0}, {0, c.low, 1}};
    const Triangle triangle = tri(0, 1, 2);
    auto context = owned(ctbuild_CreateContext(3, positions.data(), 1, &triangle));
    ASSERT_NE(context, nullptr);
    // Vertices are gathered before classifying; numUsed counts the vertices the triangles use,
    // here all three.
    ctbuild_GatherVertices(context.get());
    EXPECT_EQ(context->numUsed, 3) << c.what;
    // The axis 4 is a byte offset into V3d and selects y; 0.0f is the split value.
    const CtBuildSplit split = ctbuild_ClassifyTriangles(context.get(), 4, 0.0f);
    EXPECT_EQ(split.leftCount, c.left ? 1 : 0) << c.what;
    EXPECT_EQ(split.rightCount, c.left ? 0 : 1) << c.what;
    EXPECT_FLOAT_EQ(split.leftValue, c.leftValue) << c.what;
    EXPECT_FLOAT_EQ(split.rightValue, c.rightValue) << c.what;
    EXPECT_EQ(context->triangles[0].side, c.left ? CTBUILD_LEFT : CTBUILD_RIGHT) << c.what;
  }
}

// triangleMap entries are uint16_t, so 65536 triangles is one more than they can name, and 65535
// must still build.
TEST_F(CollisionTest, BuildRefusesWhatItCannotHold) {
  const std::vector<V3d> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<V3d> badPositions = {{0, 0, 0}, {1, nan, 0}, {0, 1, 0}};
  const std::vector<Triangle> many(65536, tri(0, 1, 2));
  const Triangle outOfRange = tri(0, 1, 3);
  struct Case {
    const char* what;
    int32_t numVertices;
    const V3d* vertices;
    int32_t numTriangles;
    const Triangle* triangles;
  };
  const Case cases[] = {
      {"65536 triangles", 3, positions.data(), 65536, many.data()},
      {"a negative count", 3, positions.data(), -1, many.data()},
      {"a vertex index past the vertices", 3, positions.data(), 1, &outOfRange},
      {"a vertex that is not a number", 3, badPositions.data(), 1, many.data()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rpcollis_BuildData(c.numVertices, c.vertices, c.numTriangles, c.triangles), nullptr) << c.what;
    const ErrorRecord error = takeError();
    // takeError also clears the error, so each case starts with none pending.
    EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM) << c.what;
  }
  auto most = owned(rpcollis_BuildData(3, positions.data(), 65535, many.data()));
  EXPECT_NE(most, nullptr) << "65535 triangles fit";
}

TEST_F(OutOfMemoryCollisionTest, BuildGivesBackWhatItTookWhenMemoryRunsOut) {
  std::vector<V3d> positions;
  std::vector<Triangle> triangles;
  twoClusters(6, positions, triangles);
  bool built = false;
  // Lets 0, then 1, then 2 allocations succeed, so each allocation of the build fails once in
  // turn, until a count is large enough for the build to finish; 400 bounds the search.
  for (int successes = 0; successes < 400 && !built; ++successes) {
    FailAllocationAfter(successes);
    auto data =
        owned(rpcollis_BuildData(static_cast<int32_t>(positions.size()), positions.data(), 12, triangles.data()));
    // Disarmed right after the build, so the owner's frees and the checks below never meet the
    // failure.
    FailAllocationAfter(1 << 30);
    if (data == nullptr) {
      // Each failed build must answer null with BAERR_NOMEM; owned(null) then destroys nothing.
      EXPECT_EQ(takeError().errorCode, BAERR_NOMEM) << successes;
    } else {
      built = true;
      EXPECT_GT(data->tree->numLeaves, 1);
    }
  }
  EXPECT_TRUE(built);
}

class CollisionGridTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    grid = ModelwriterGridGeometry(32);
    ASSERT_NE(grid, nullptr);
    data = rpcollis_GeometryGetData(grid);
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override {
    // Null when the ASSERT in SetUp stopped before the grid was made.
    if (grid != nullptr) bageomet_Destroy(grid);
    CollisionTest::TearDown();
  }
  // Corner k of a triangle, read through the geometry's own vertex indices.
  const V3d& corner(int32_t triangle, int32_t k) const {
    return grid->morphTarget[0].verts[grid->triangles[triangle].vertIndex[k]];
  }
  Geometry* grid = nullptr;
  CollisionData* data = nullptr;
};

TEST_F(CollisionGridTest, EveryTriangleLiesInExactlyOneLeafRun) {
  ASSERT_EQ(data->numTriangles, 2048);
  // More than 512 leaves means fewer than four triangles per leaf on average.
  EXPECT_GT(data->tree->numLeaves, 2048 / 4);
  // Every tree position must lie in exactly one leaf run.
  EXPECT_EQ(positionCover(data->tree, 2048), std::vector<int32_t>(2048, 1));
  std::vector<uint16_t> map(data->triangleMap, data->triangleMap + 2048);
  std::sort(map.begin(), map.end());
  // After sorting, the map equals 0 to 2047, so it names each triangle once.
  for (int32_t i = 0; i < 2048; ++i) ASSERT_EQ(map[i], i) << "the map names each triangle once";
  EXPECT_LE(treeDepth(data->tree), COLLISION_MAX_DEPTH);
  EXPECT_GE(treeDepth(data->tree), 8);
  // Each leaf's triangles lie inside the values of every node above it.
  for (int32_t i = 0; i < data->tree->numLeaves - 1; ++i) {
    const CollisionTreeNode& node = data->tree->nodes[i];
    // The axis is a byte offset into V3d (0 for x, 4 for y, 8 for z), so axis / 4 indexes the
    // component from &x.
    const int axis = node.axis / 4;
    // Only leaf children are checked here: leftValue bounds the left leaf's corners from above,
    // and rightValue bounds the right leaf's from below.
    if (node.leftType == COLLISION_CHILD_LEAF) {
      const CollisionTreeLeaf& leaf = data->tree->leaves[node.leftIndex];
      for (int32_t p = leaf.firstTriangle; p < leaf.firstTriangle + leaf.numTriangles; ++p) {
        for (int k = 0; k < 3; ++k) EXPECT_LE((&corner(data->triangleMap[p], k).x)[axis], node.leftValue);
      }
    }
    if (node.rightType == COLLISION_CHILD_LEAF) {
      const CollisionTreeLeaf& leaf = data->tree->leaves[node.rightIndex];
      for (int32_t p = leaf.firstTriangle; p < leaf.firstTriangle + leaf.numTriangles; ++p) {
        for (int k = 0; k < 3; ++k) EXPECT_GE((&corner(data->triangleMap[p], k).x)[axis], node.rightValue);
      }
    }
  }
}

// Seeded boxes and segments over and through the ground: every triangle that
// a test of every triangle finds lies in a leaf the walk met.
TEST_F(CollisionGridTest, WalksMeetEveryTriangleABruteForceTestHits) {
  // A fixed seed makes every run meet the same boxes and segments.
  std::mt19937 random(2718);
  std::uniform_real_distribution<float> across(-1.0f, 17.0f);
  std::uniform_real_distribution<float> height(-1.0f, 1.0f);
  std::uniform_real_distribution<float> size(0.0f, 1.5f);
  int32_t boxHits = 0;
  int32_t lineHits = 0;
  size_t boxVisited = 0;
  for (int32_t trial = 0; trial < 1000; ++trial) {
    const V3d low = {across(random), height(random), across(random)};
    // BoundingBox takes sup first, then inf; each side is from 0 to 1.5 long, measured from low.
    const BoundingBox box = {{low.x + size(random), low.y + size(random), low.z + size(random)}, low};
    Leaves leaves;
    // The walk answers the tree it was given when it completes.
    ASSERT_EQ(ctbsp_TreeForAllBoxLeaves(data->tree, &box, collectRun, &leaves), data->tree);
    const std::set<int32_t> met = trianglesOf(leaves, data);
    boxVisited += met.size();
    const IntersectionBox test = {box.inf, box.sup};
    for (int32_t t = 0; t < 2048; ++t) {
      if (rtintsec_BoxTriangle(&test, &corner(t, 0), &corner(t, 1), &corner(t, 2)) != 0) {
        ++boxHits;
        ASSERT_TRUE(met.count(t)) << "box " << trial << " hits triangle " << t << " in no leaf it met";
      }
    }

    // Segments from above to below the ground, and some along it.
    CollisionLine line = {{across(random), 2.0f, across(random)}, {across(random), -2.0f, across(random)}};
    // Every fourth segment runs upward, and every fifth lies flat at a height within 0.3 of zero;
    // trial 0 does both.
    if (trial % 4 == 0) std::swap(line.start, line.end);
    if (trial % 5 == 0) line.end.y = line.start.y = height(random) * 0.3f;
    // The walk takes the segment's gradients, worked out once beforehand.
    const CollisionLineGradients g = gradientsOf(line);
    Leaves along;
    ASSERT_EQ(ctbsp_TreeForAllLineLeaves(data->tree, &line, &g, collectRun, &along), data->tree);
    const std::set<int32_t> crossed = trianglesOf(along, data);
    const V3d delta = {line.end.x - line.start.x, line.end.y - line.start.y, line.end.z - line.start.z};
    for (int32_t t = 0; t < 2048; ++t) {
      float distance = 0;
      // Both windings: the test is single-sided.
      if (rtintsec_LineTriangle(&line.start, &delta, &corner(t, 0), &corner(t, 1), &corner(t, 2), &distance) != 0 ||
          rtintsec_LineTriangle(&line.start, &delta, &corner(t, 0), &corner(t, 2), &corner(t, 1), &distance) != 0) {
        ++lineHits;
        ASSERT_TRUE(crossed.count(t)) << "segment " << trial << " hits triangle " << t << " in no leaf it met";
      }
    }
  }
  // Lower bounds on hits make sure the containment checks above actually ran.
  EXPECT_GT(boxHits, 1000);
  EXPECT_GT(lineHits, 500);
  // On average fewer than 204.8 triangles, a tenth of the grid, are met per box, so the walk must
  // skip most leaves.
  EXPECT_LT(boxVisited, size_t{1000} * 2048 / 10) << "the walks pass most of the ground by";
}
