/*
 * Tests the guide k-d tree over an 8-unit cube: cutting a cell with an axis-aligned plane, listing
 * and removing cuts, and writing the tree to a file and reading it back. A node's type is -1 while
 * uncut, and 0, 4 or 8 for a plane across x, y or z. nullkd_AddPartition sets the plane value, how
 * far each child reaches past the plane, and two child cells linked back through parent and
 * childIndex. Reading rebuilds the cells from a box the caller passes. Failures return null and
 * leave an error that takeError collects.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using GuideTreeTest = ImportTest;

const BoundingBox cube = Box({0, 0, 0}, {8, 8, 8});


TEST_F(GuideTreeTest, APartitionReachesPastItsPlaneByTheOverlapFraction) {
  auto root = owned(nullkd_CreateGuideKDTree(&cube));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, -1);
  EXPECT_EQ(root->value, -1.0f);
  EXPECT_EQ(root->parent, nullptr);
  ASSERT_EQ(nullkd_AddPartition(root.get(), 0, 2.0f), root.get());
  // With the default parameters each child reaches 1.5 past the plane at 2: the left cell ends at
  // 3.5 and the right starts at 1.5, while y and z keep the cube's 0 to 8.
  EXPECT_EQ(root->leftValue, 3.5f);
  EXPECT_EQ(root->rightValue, 1.5f);
  EXPECT_EQ(root->left->box.inf.x, 0.0f);
  EXPECT_EQ(root->left->box.sup.x, 3.5f);
  EXPECT_EQ(root->right->box.inf.x, 1.5f);
  EXPECT_EQ(root->right->box.sup.x, 8.0f);
  EXPECT_EQ(root->right->box.sup.y, 8.0f);
  EXPECT_EQ(root->left->childIndex, 0);
  EXPECT_EQ(root->right->childIndex, 1);
  EXPECT_EQ(root->right->parent, root.get());
  EXPECT_EQ(nullkd_AddPartition(root.get(), 4, 3.0f), nullptr) << "a node already cut is refused";
  // The refused call leaves the first cut's type and value in place.
  EXPECT_EQ(root->type, 0);
  EXPECT_EQ(root->value, 2.0f);
}

TEST_F(GuideTreeTest, ValuesOnTheCellsBoundAreAcceptedAndOutsideRefused) {
  // A zero overlap fraction makes both children meet exactly at the plane, so the checks below can
  // compare box bounds with the plane value itself.
  rtimport_ParametersGet()->overlapFraction = 0.0f;
  struct {
    float value;
    bool accepted;
  } cases[] = {{0.0f, true}, {8.0f, true}, {-0.001f, false}, {8.001f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto root = owned(nullkd_CreateGuideKDTree(&cube));
    EXPECT_EQ(nullkd_AddPartition(root.get(), 8, c.value) != nullptr, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(root->left->box.sup.z, c.value);
      EXPECT_EQ(root->right->box.inf.z, c.value);
    } else {
      // A refused value leaves the node uncut: it has no children, and its type and value stay -1.
      EXPECT_EQ(root->type, -1);
      EXPECT_EQ(root->left, nullptr);
      EXPECT_EQ(root->value, -1.0f);
    }
  }
}

TEST_F(GuideTreeTest, PreOrderListAndRemovingPartitions) {
  auto root = owned(nullkd_CreateGuideKDTree(&cube));
  nullkd_AddPartition(root.get(), 4, 5.0f);
  GuideKDNodeList list = {};
  nullkd_ListNodes(root.get(), &list);
  std::vector<std::pair<int32_t, GuideKDNode*>> walked;
  // The walk visits the root first and then its left and right leaves; isLeaf is set only on the
  // leaves, and nullkd_NextNode moves the cursor on.
  for (list.cursor = list.head; list.cursor != nullptr; nullkd_NextNode(&list)) {
    walked.emplace_back(list.cursor->isLeaf, list.cursor->node);
  }
  const std::vector<std::pair<int32_t, GuideKDNode*>> expected = {{0, root.get()}, {1, root->left}, {1, root->right}};
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(list.tail->node, root->right);
  // Destroying the list clears head and tail but not the tree nodes, as the cut below still uses
  // root->right.
  nullkd_DestroyNodeList(&list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);

  nullkd_AddPartition(root->right, 0, 1.0f);
  // Removing from the root also drops the cut under its right child; the root's own box stays as
  // it was.
  nullkd_RemovePartitions(root.get());
  EXPECT_EQ(root->type, -1);
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->leftValue, -1.0f);
  EXPECT_EQ(root->box.sup.y, 8.0f);
}

// x at 6 with y at 3 in its left cell and z at 7 in its right cell.
GuideKDNode* threePlanes() {
  // Three cuts give seven nodes: three cut nodes and four leaves.
  GuideKDNode* root = nullkd_CreateGuideKDTree(&cube);
  nullkd_AddPartition(root, 0, 6.0f);
  nullkd_AddPartition(root->left, 4, 3.0f);
  nullkd_AddPartition(root->right, 8, 7.0f);
  return root;
}

TEST_F(GuideTreeTest, FileRoundTripKeepsTypesAndValuesWithoutOverlap) {
  const std::string name = ScratchFile("tidewake_guide_round.kd");
  auto tree = owned(threePlanes());
  ASSERT_EQ(nullkd_WriteGuideKDTree(tree.get(), name.c_str()), tree.get());
  // Seven nodes at 8 bytes each; as the deep file below builds them, a record is a 32-bit type
  // followed by a 32-bit float value.
  EXPECT_EQ(FileBytes(name).size(), 7u * 8) << "one record per node";
  auto back = owned(nullkd_ReadGuideKDTree(name.c_str(), &cube));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, 0);
  EXPECT_EQ(back->value, 6.0f);
  // The file stores no reach, so reading sets both child values to the plane itself.
  EXPECT_EQ(back->leftValue, 6.0f);
  EXPECT_EQ(back->rightValue, 6.0f);
  EXPECT_EQ(back->left->type, 4);
  EXPECT_EQ(back->left->value, 3.0f);
  EXPECT_EQ(back->left->box.sup.x, 6.0f) << "cells meet at the plane";
  EXPECT_EQ(back->right->type, 8);
  EXPECT_EQ(back->right->rightValue, 7.0f);
  EXPECT_EQ(back->right->box.inf.x, 6.0f);
  EXPECT_EQ(back->right->right->type, -1);
  EXPECT_EQ(back->right->right->box.inf.z, 7.0f);
  EXPECT_EQ(back->right->right->parent, back->right);
  EXPECT_EQ(back->right->right->childIndex, 1);

  // Read into a smaller cell, the plane at 6 lies outside [0, 4] and moves to its middle.
  const BoundingBox small = Box({0, 0, 0}, {4, 8, 8});
  back = owned(nullkd_ReadGuideKDTree(name.c_str(), &small));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->value, 2.0f);
  EXPECT_EQ(back->leftValue, 2.0f);
  EXPECT_EQ(back->left->box.sup.x, 2.0f);
  back.reset();
  tree.reset();
  std::remove(name.c_str());
}

TEST_F(GuideTreeTest, ShortFilesUnknownTypesAndEndlessNestingAreRefused) {
  const std::string name = ScratchFile("tidewake_guide_bad.kd");
  auto tree = owned(threePlanes());
  ASSERT_NE(nullkd_WriteGuideKDTree(tree.get(), name.c_str()), nullptr);
  tree.reset();
  const std::vector<uint8_t> whole = FileBytes(name);
  ASSERT_GT(whole.size(), 8u);
  // Every shorter prefix, the empty file included, must be refused with an error.
  for (size_t length = 0; length < whole.size(); ++length) {
    PutFile(name, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
    EXPECT_EQ(nullkd_ReadGuideKDTree(name.c_str(), &cube), nullptr) << "cut at " << length;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "cut at " << length;
  }
  std::vector<uint8_t> unknown = whole;
  unknown[8] = 12;  // the second node's type
  PutFile(name, unknown);
  EXPECT_EQ(nullkd_ReadGuideKDTree(name.c_str(), &cube), nullptr);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, static_cast<int32_t>(0x80000003));

  std::vector<uint8_t> deep;
  // Each record is a type-0 cut at 4, so no leaf ever closes a branch, and the reader must stop at
  // its nesting limit instead of nesting 100000 deep.
  for (int i = 0; i < 100000; ++i) putU32(deep, 0), putF32(deep, 4.0f);
  PutFile(name, deep);
  EXPECT_EQ(nullkd_ReadGuideKDTree(name.c_str(), &cube), nullptr);
  const ErrorRecord tooDeep = takeError();
  EXPECT_EQ(tooDeep.pluginID, PLUGIN_ID_WORLDIMPORT);
  EXPECT_EQ(tooDeep.errorCode, IMPORTERR_TOODEEP);
  std::remove(name.c_str());
}

TEST_F(GuideTreeTest, FailedWritesAndOpensGiveNull) {
  auto tree = owned(threePlanes());
  // /dev/full opens but rejects writes, so this fails in the write itself rather than at the open
  // tested next.
  EXPECT_EQ(nullkd_WriteGuideKDTree(tree.get(), "/dev/full"), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x8000001c));
  EXPECT_EQ(nullkd_WriteGuideKDTree(tree.get(), "/nonexistent/tidewake/tree.kd"), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(nullkd_ReadGuideKDTree("/nonexistent/tidewake/tree.kd", &cube), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

}  // namespace
