// The collision tree's box and line walks, translate and stream form, over
// trees made by hand.
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/plugin/rpcollis_fixture.h"

namespace {

// Short names for the two child types the hand-made nodes use.
constexpr uint8_t LEAF = COLLISION_CHILD_LEAF;
constexpr uint8_t NODE = COLLISION_CHILD_NODE;

// Split on y with an overlap: the left leaf (first 0) holds y <= 2, the right
// leaf (first 10) y >= 1.
CollisionTree* overlapTree() {
  // Node fields in order: axis 4 (y, as the translate test shows), left and right child types,
  // left and right indices, then left and right split values. Each leaf is a count followed by a
  // first position.
  return handTree({{4, LEAF, LEAF, 0, 1, 2.0f, 1.0f}}, {{3, 0}, {4, 10}});
}

// Split on y at 1 (leaf first 0 below), the part above split again on x at
// -0.5 (leaf first 20 left of it, first 30 right).
CollisionTree* twoLevelTree() {
  // Node 0 splits on y, with leaf 0 on its left and node 1 on its right; node 1 splits on x
  // between leaves 1 and 2.
  return handTree({{4, LEAF, NODE, 0, 1, 1.0f, 1.0f}, {0, LEAF, LEAF, 1, 2, -0.5f, -0.5f}}, {{1, 0}, {1, 20}, {1, 30}});
}

// Frees its tree when the scope ends, including when an ASSERT returns from the test early.
struct OwnedTree {
  CollisionTree* tree;
  ~OwnedTree() { ctbsp_TreeDestroy(tree); }
};

}  // namespace

TEST_F(CollisionTest, AOneLeafTreeCallsBackOnceFromBothWalks) {
  // A one-leaf tree has no node array, and both walks hand over its lone leaf even for a box far
  // from anything.
  OwnedTree tree{handTree({}, {{7, 0}})};
  ASSERT_NE(tree.tree, nullptr);
  EXPECT_EQ(tree.tree->nodes, nullptr);
  Visits box;
  const BoundingBox far = {{100, 100, 100}, {90, 90, 90}};
  // A walk that completes returns the tree it was given.
  EXPECT_EQ(ctbsp_TreeForAllBoxLeaves(tree.tree, &far, recordVisit, &box), tree.tree);
  EXPECT_EQ(box.counts, std::vector<int32_t>{7});
  Visits line;
  const CollisionLine segment = {{0, 0, 0}, {1, 1, 1}};
  const CollisionLineGradients g = gradientsOf(segment);
  EXPECT_EQ(ctbsp_TreeForAllLineLeaves(tree.tree, &segment, &g, recordVisit, &line), tree.tree);
  EXPECT_EQ(line.counts, std::vector<int32_t>{7});
}

TEST_F(CollisionTest, BoxWalkVisitsTheChildrenItsSpanReaches) {
  OwnedTree tree{overlapTree()};
  struct Case {
    const char* what;
    float inf, sup;  // on y
    std::vector<int32_t> firsts;
  };
  // The boundary cases fix the comparisons. A box whose upper y equals the right value 1.0 still
  // reaches the right child, but one whose lower y equals the left value 2.0 does not reach the
  // left child.
  const Case cases[] = {
      {"wholly below the right child", -1.0f, 0.5f, {0}},
      {"wholly above the left child", 2.5f, 3.0f, {10}},
      {"touching only the overlap", 1.2f, 1.8f, {0, 10}},
      {"across both", 0.5f, 2.5f, {0, 10}},
      {"ending on the right value", 0.0f, 1.0f, {0, 10}},
      {"starting on the left value", 2.0f, 3.0f, {10}},
  };
  for (const Case& c : cases) {
    Visits visits;
    const BoundingBox box = {{5, c.sup, 5}, {-5, c.inf, -5}};
    EXPECT_EQ(ctbsp_TreeForAllBoxLeaves(tree.tree, &box, recordVisit, &visits), tree.tree) << c.what;
    // In every case here, a reached left child is called back before the right one.
    EXPECT_EQ(visits.firsts, c.firsts) << c.what;
  }
}

TEST_F(CollisionTest, LineWalkFollowsTheSegmentAndItsClippedParts) {
  struct Case {
    const char* what;
    bool twoLevels;
    CollisionLine line;
    std::vector<int32_t> firsts;
  };
  // For a line the order follows the direction: a rising segment meets the left child first, a
  // falling one the right. The clipped cases check that each part is tested against node 1 only
  // over its own x range.
  const Case cases[] = {
      {"below the right value", false, {{0, 0.5f, 0}, {1, 0.2f, 3}}, {0}},
      {"above the left value", false, {{0, 2.5f, 0}, {0, 2.1f, 1}}, {10}},
      {"inside the overlap, rising", false, {{0, 1.2f, 0}, {0, 1.8f, 0}}, {0, 10}},
      {"inside the overlap, falling", false, {{0, 1.8f, 0}, {0, 1.2f, 0}}, {10, 0}},
      {"across, rising", false, {{0, 0.0f, 0}, {0, 3.0f, 0}}, {0, 10}},
      {"across, falling", false, {{0, 3.0f, 0}, {0, 0.0f, 0}}, {10, 0}},
      // Cut at y = 1, x = 0: the part above stays right of x = -0.5, though the
      // whole segment reaches left of it.
      {"clipped before the next split", true, {{-2, 0, 0}, {2, 2, 0}}, {0, 30}},
      {"clipped, walked from its start", true, {{2, 2, 0}, {-2, 0, 0}}, {30, 0}},
      {"unclipped above the split", true, {{-2, 1.5f, 0}, {2, 2, 0}}, {20, 30}},
  };
  for (const Case& c : cases) {
    // Each case builds a fresh tree.
    OwnedTree tree{c.twoLevels ? twoLevelTree() : overlapTree()};
    Visits visits;
    const CollisionLineGradients g = gradientsOf(c.line);
    EXPECT_EQ(ctbsp_TreeForAllLineLeaves(tree.tree, &c.line, &g, recordVisit, &visits), tree.tree) << c.what;
    EXPECT_EQ(visits.firsts, c.firsts) << c.what;
  }
}

TEST_F(CollisionTest, ACallbackReturningZeroAtTheFirstLeafStopsEitherWalk) {
  OwnedTree tree{overlapTree()};
  const BoundingBox box = {{5, 5, 5}, {-5, -5, -5}};
  Visits boxVisits;
  boxVisits.stopAfter = 0;
  // A stopped walk returns null instead of the tree, after its single visit.
  EXPECT_EQ(ctbsp_TreeForAllBoxLeaves(tree.tree, &box, recordVisit, &boxVisits), nullptr);
  EXPECT_EQ(boxVisits.firsts.size(), 1u);
  const CollisionLine line = {{0, -5, 0}, {0, 5, 0}};
  const CollisionLineGradients g = gradientsOf(line);
  Visits lineVisits;
  lineVisits.stopAfter = 0;
  EXPECT_EQ(ctbsp_TreeForAllLineLeaves(tree.tree, &line, &g, recordVisit, &lineVisits), nullptr);
  EXPECT_EQ(lineVisits.firsts.size(), 1u);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "stopping is no error";
}

// A chain: each node's left child the next node, its right child a leaf, so
// that both walks keep every right child waiting while they go down.
TEST_F(CollisionTest, WalksRefuseATreeDeeperThanTheirStacks) {
  // At the limit every leaf is visited. Eight nodes past it, both walks return null and set
  // BAERR_BADDEPTH.
  for (int32_t numNodes : {COLLISION_MAX_DEPTH, COLLISION_MAX_DEPTH + 8}) {
    std::vector<CollisionTreeNode> nodes;
    std::vector<CollisionTreeLeaf> leaves;
    for (int32_t i = 0; i < numNodes; ++i) {
      const bool last = i == numNodes - 1;
      // Node i splits on x with values 10 and -10, so a box or line inside 0 to 1 reaches both
      // children of every node. The last node's left child is the extra leaf numNodes.
      nodes.push_back({0, last ? LEAF : NODE, LEAF, static_cast<uint16_t>(last ? numNodes : i + 1),
                       static_cast<uint16_t>(i), 10.0f, -10.0f});
      leaves.push_back({1, static_cast<uint16_t>(i)});
    }
    leaves.push_back({1, static_cast<uint16_t>(numNodes)});
    OwnedTree tree{handTree(nodes, leaves)};
    const BoundingBox box = {{1, 1, 1}, {0, 0, 0}};
    const CollisionLine line = {{0, 0, 0}, {1, 0, 0}};
    const CollisionLineGradients g = gradientsOf(line);
    Visits boxVisits;
    Visits lineVisits;
    const bool fits = numNodes <= COLLISION_MAX_DEPTH;
    EXPECT_EQ(ctbsp_TreeForAllBoxLeaves(tree.tree, &box, recordVisit, &boxVisits), fits ? tree.tree : nullptr);
    // The error is taken after each walk, so the line walk's error code is checked on its own.
    EXPECT_EQ(takeError().errorCode, fits ? BAERR_NOERROR : BAERR_BADDEPTH) << numNodes;
    EXPECT_EQ(ctbsp_TreeForAllLineLeaves(tree.tree, &line, &g, recordVisit, &lineVisits), fits ? tree.tree : nullptr);
    EXPECT_EQ(takeError().errorCode, fits ? BAERR_NOERROR : BAERR_BADDEPTH) << numNodes;
    if (fits) {
      EXPECT_EQ(boxVisits.firsts.size(), static_cast<size_t>(numNodes + 1));
      EXPECT_EQ(lineVisits.firsts.size(), static_cast<size_t>(numNodes + 1));
    }
  }
}

TEST_F(CollisionTest, TranslateMovesEachNodeAlongItsOwnAxis) {
  OwnedTree tree{handTree({{4, NODE, NODE, 1, 2, 2.0f, 1.0f}, {0, LEAF, LEAF, 0, 1, 0.5f, 0.25f},
                       {8, LEAF, LEAF, 2, 3, -1.0f, -3.0f}},
                      {{1, 0}, {1, 1}, {1, 2}, {1, 3}})};
  const V3d offset = {10, 20, 30};
  EXPECT_EQ(ctbsp_TreeTranslate(tree.tree, &offset), tree.tree);
  // Each node's values move by the offset component its axis names: node 0 on y gains 20, node 1
  // on x gains 10, and node 2 on z gains 30.
  const float expected[3][2] = {{22.0f, 21.0f}, {10.5f, 10.25f}, {29.0f, 27.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(tree.tree->nodes[i].leftValue, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(tree.tree->nodes[i].rightValue, expected[i][1]) << i;
  }
}

TEST_F(CollisionTest, TreeStreamPacksNodesAndLeavesAndReadsThemBack) {
  OwnedTree tree{handTree({{8, LEAF, NODE, 0, 1, 1.5f, -0.75f}, {4, LEAF, LEAF, 1, 2, 3.0f, 2.5f}},
                      {{2, 0}, {5, 2}, {0x1234, 0x0102}})};
  // 16 bytes per node and 4 per leaf: 2 * 16 + 3 * 4 = 44.
  EXPECT_EQ(ctbsp_TreeStreamGetSize(tree.tree), 16 * 2 + 4 * 3);
  const std::vector<uint8_t> bytes = written([&](Stream* out) { return ctbsp_TreeStreamWrite(tree.tree, out) != nullptr; });
  ASSERT_EQ(bytes.size(), 44u);
  // A node's first word packs its axis in the upper half and its left and right child types in the
  // two low bytes. The second word holds the left index above the right index, here 0 and 1.
  EXPECT_EQ(getU32(bytes, 0), 0x00080102u);
  EXPECT_EQ(getU32(bytes, 4), 0x00000001u);
  EXPECT_EQ(getU32(bytes, 16), 0x00040101u);
  EXPECT_EQ(getU32(bytes, 20), 0x00010002u);
  // A leaf packs its count (0x1234) above its first position (0x0102).
  EXPECT_EQ(getU32(bytes, 40), 0x12340102u);
  float left = 0;
  // The left split value follows the two packed words as raw float bytes at offset 8.
  std::memcpy(&left, &bytes[8], 4);
  EXPECT_EQ(left, 1.5f);

  // The reader fills a tree that was already created for three leaves.
  OwnedTree back{ctbsp_TreeCreate(3)};
  std::vector<uint8_t> copy = bytes;
  MemoryRecord record = {copy.data(), static_cast<uint32_t>(copy.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  EXPECT_EQ(ctbsp_TreeStreamRead(back.tree, in), back.tree);
  bastream_Close(in, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&back.tree->nodes[i], &tree.tree->nodes[i], 16), 0) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.tree->leaves[i].numTriangles, tree.tree->leaves[i].numTriangles) << i;
  EXPECT_EQ(back.tree->leaves[2].firstTriangle, 0x0102);
}

TEST_F(CollisionTest, TreeSizesRefuseNoLeavesAndMoreThanSixteenBitsNumber) {
  // Sizes are 0 for no leaves and for more than 65536 leaves; 65536 itself is allowed.
  EXPECT_EQ(ctbsp_TreeSize(0), 0);
  EXPECT_EQ(ctbsp_TreeSize(65537), 0);
  EXPECT_GT(ctbsp_TreeSize(65536), 0);
  EXPECT_EQ(ctbsp_TreeCreate(0), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // Header, nodes and leaves follow one another without overlap.
  OwnedTree tree{ctbsp_TreeCreate(5)};
  const char* base = reinterpret_cast<const char*>(tree.tree);
  // Nodes may start after padding, but the leaves follow the numLeaves - 1 nodes directly and end
  // exactly at the reported size.
  EXPECT_GE(reinterpret_cast<const char*>(tree.tree->nodes), base + sizeof(CollisionTree));
  EXPECT_EQ(reinterpret_cast<const char*>(tree.tree->leaves), reinterpret_cast<const char*>(tree.tree->nodes + 4));
  EXPECT_EQ(reinterpret_cast<const char*>(tree.tree->leaves + 5), base + ctbsp_TreeSize(5));
}
