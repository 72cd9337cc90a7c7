/*
 * Replays a guide k-d tree as the partition scheme of a build. Choosing scheme 1 deep-copies the
 * given tree, flattens it into a node walk and registers the guide selector and terminator. Any
 * other scheme registers the default pair. The guide callbacks share the walk cursor, the
 * toolkit's guideTreeCounter and parameters.checkLimits. Interior entries replay their stored
 * split, while an oversized leaf is bisected along its longest axis until every piece fits, and
 * the counter tracks the pending pieces.
 */
#include <cfloat>
#include <cstddef>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/scheme_internal.h"

namespace {

// Recursive deep copy. When a child copy fails, its link is left null, so only what this level
// built goes to nullkd_DestroyGuideKDTree before nullptr propagates up.
GuideKDNode* copyTree(const GuideKDNode* node, GuideKDNode* parent) {
  auto* copy = static_cast<GuideKDNode*>(nhs_Malloc(sizeof(GuideKDNode)));
  if (copy == nullptr) return nullptr;
  *copy = *node;
  copy->parent = parent;
  // Clearing the copied links keeps the new node from pointing into the source tree.
  copy->left = copy->right = nullptr;
  if (node->left != nullptr && (copy->left = copyTree(node->left, copy)) == nullptr) {
    nullkd_DestroyGuideKDTree(copy);
    return nullptr;
  }
  if (node->right != nullptr && (copy->right = copyTree(node->right, copy)) == nullptr) {
    nullkd_DestroyGuideKDTree(copy);
    return nullptr;
  }
  return copy;
}

void releaseGuideTree(GuideTreeSchemeData& scheme) {
  nullkd_DestroyNodeList(&scheme.walk);
  nullkd_DestroyGuideKDTree(scheme.tree);
  // Nulling the tree keeps a later release from reaching freed nodes.
  scheme.tree = nullptr;
}

// The centre of the sector's longest axis.
float bisect(BuildSector* sector, Partition* partition) {
  // The comparison is strict, so ties keep the lower axis: extents 4, 4, 2 pick axis 0.
  int32_t longest = 0;
  for (int32_t k = 1; k < 3; ++k) {
    if (nhs_Extent(sector->boundingBox, k) > nhs_Extent(sector->boundingBox, longest)) longest = k;
  }
  const float centre = nhs_Component(sector->boundingBox.inf, longest) + nhs_Extent(sector->boundingBox, longest) * 0.5f;
  return nhs_TakeCandidate(sector, partition, longest, centre, 1.0f);
}

void advance(GuideTreeSchemeData& scheme) { nullkd_NextNode(&scheme.walk); }

}  // namespace

void nhsscheme_SetPartitionScheme(int32_t scheme, void* data) {
  ImportToolkit& t = nhs_Toolkit();
  if (scheme == 1) {
    releaseGuideTree(t.guideTree);
    // With null data the tree stays nullptr and an empty walk is listed.
    if (data != nullptr) t.guideTree.tree = copyTree(static_cast<const GuideKDNode*>(data), nullptr);
    nullkd_ListNodes(t.guideTree.tree, &t.guideTree.walk);
    t.guideTree.walk.cursor = t.guideTree.walk.head;
    t.guideTreeCounter = 0;
    rtimport_SetPartitionCallBacks(nhsscheme_GuideTreeSelector, nhssplit_GuideTreeTerminator);
    // The same scheme struct serves as both selector and terminator data.
    rtimport_SetPartitionCallBackData(&t.guideTree, &t.guideTree);
    return;
  }
  rtimport_SetPartitionCallBacks(nhsscheme_DefaultSelector, nhssplit_DefaultTerminator);
  rtimport_SetPartitionCallBackData(nhsscheme_DefaultSelectorData(), data);
}

void nhssplit_ReleaseSchemeState() {
  ImportToolkit& t = nhs_Toolkit();
  if (t.materialBoxes != nullptr) {
    // The current list may alias the freed material boxes, so it is cleared first.
    if (t.currentBoxList == t.materialBoxes) t.currentBoxList = nullptr;
    rtimport_BoxListDestroy(t.materialBoxes);
    t.materialBoxes = nullptr;
  }
  if (t.selector == nhsscheme_GuideTreeSelector) releaseGuideTree(t.guideTree);
}

float nhsscheme_GuideTreeSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data) {
  auto& scheme = *static_cast<GuideTreeSchemeData*>(data);
  ImportToolkit& t = nhs_Toolkit();
  int32_t& counter = t.guideTreeCounter;
  const GuideKDNodeListEntry* entry = scheme.walk.cursor;
  // A null cursor means the walk is used up, so it is rewound for the next build.
  if (entry == nullptr) {
    scheme.walk.cursor = scheme.walk.head;
    return FLT_MAX;
  }
  const bool fits = nhssplit_SectorWithinLimits(sector, depth, nullptr) != 0;
  // A positive counter means a bisection phase is under way. Worked case: counter 2, first half
  // fits → 1, second fits → 0, so the walk advances and limit checks stop. A piece that is still
  // too large adds 2 for its own halves after the decrement.
  if (counter > 0) {
    --counter;
    if (!fits) {
      counter += 2;
      return bisect(sector, partition);
    }
    if (counter == 0) {
      advance(scheme);
      t.parameters.checkLimits = 0;
    }
    return FLT_MAX;
  }
  if (!entry->isLeaf) {
    GuideKDNode* node = entry->node;
    partition->type = node->type;
    partition->value = node->value;
    partition->maxLeftValue = node->leftValue;
    partition->minRightValue = node->rightValue;
    // If the statistics fail, the entry is not consumed.
    if (!nhsstats_ComputePartitionStatistics(sector, partition)) return FLT_MAX;
    // The node's statistics mirror the tail of Partition from cutCount onward.
    static_assert(sizeof(node->statistics) == sizeof(Partition) - offsetof(Partition, cutCount));
    std::memcpy(node->statistics, &partition->cutCount, sizeof(node->statistics));
    advance(scheme);
    return 1.0f;
  }
  if (fits) {
    advance(scheme);
    return FLT_MAX;
  }
  // Two halves are pending, and limit checks stay on until both fit.
  counter = 2;
  t.parameters.checkLimits = 1;
  return bisect(sector, partition);
}

int32_t nhssplit_GuideTreeTerminator(BuildSector* sector, int32_t* depth, void* data) {
  auto& scheme = *static_cast<GuideTreeSchemeData*>(data);
  ImportToolkit& t = nhs_Toolkit();
  int32_t& counter = t.guideTreeCounter;
  // Depth 1 starts a new build, so any leftover bisection count is dropped.
  if (*depth == 1) counter = 0;
  if (counter == 0) {
    // Outside bisection, depth 64 forces termination.
    if (*depth < 64) return 0;
    advance(scheme);
    return 1;
  }
  if (!nhssplit_SectorWithinLimits(sector, depth, nullptr)) return 0;
  // The last fitting piece consumes the leaf entry.
  if (--counter == 0) {
    advance(scheme);
    t.parameters.checkLimits = 0;
  }
  return 1;
}
