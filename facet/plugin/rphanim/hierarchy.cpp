// Hierarchies: creation, sub-hierarchies, destruction and binding nodes to frames.
#include <climits>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace hanim {

namespace {

// n x size as an int32 byte count, or -1 when it does not fit.
int64_t bytes(int64_t n, int64_t size) { return n * size <= INT_MAX ? n * size : -1; }

// Records the code and gives null, the failure result of the creation functions.
AnimHierarchy* refuse(int32_t code) {
  baerr_Record(PLUGIN_ID_HANIM, code);
  return nullptr;
}

}  // namespace

AnimHierarchy* allocateHierarchy(int32_t numNodes, uint32_t flags, int32_t maxKeyFrameSize) {
  // Negative sizes are refused before any size arithmetic.
  if (numNodes < 0 || maxKeyFrameSize < 0) return refuse(BAERR_INVALIDPARAM);
  // Three keyframe buffers per node: 10 nodes of 36-byte keyframes take 1080 bytes, placed after
  // the record in the same allocation.
  const int64_t buffers = bytes(int64_t{numNodes} * 3, maxKeyFrameSize);
  const int64_t infoBytes = bytes(numNodes, sizeof(AnimNodeInfo));
  const int64_t matrixBytes = bytes(numNodes, sizeof(Matrix) + 15);
  if (buffers < 0 || infoBytes < 0 || matrixBytes < 0) return refuse(BAERR_INVALIDPARAM);
  auto* h = static_cast<AnimHierarchy*>(bamemory_Calloc(1, sizeof(AnimHierarchy) + static_cast<size_t>(buffers)));
  // One entry more than the nodes, so the request is never of size zero.
  auto* info = static_cast<AnimNodeInfo*>(bamemory_Calloc(static_cast<size_t>(numNodes) + 1, sizeof(AnimNodeInfo)));
  void* block = nullptr;
  // 15 spare bytes let the matrix array start on a 16-byte boundary inside the block.
  if (!(flags & HANIM_NOMATRICES)) block = bamemory_Calloc(1, static_cast<size_t>(numNodes) * sizeof(Matrix) + 15);
  // Any failed allocation frees all three, so nothing is returned half built.
  if (h == nullptr || info == nullptr || (!(flags & HANIM_NOMATRICES) && block == nullptr)) {
    bamemory_Free(h);
    bamemory_Free(info);
    bamemory_Free(block);
    return refuse(BAERR_NOMEM);
  }
  h->flags = flags;
  h->numNodes = numNodes;
  h->animCallBackTime = -1.0f;
  h->nodeInfo = info;
  h->matrixBlock = block;
  if (block != nullptr) {
    // Rounds up to the next multiple of 16: a block at 4100 gives an array at 4112; matrixBlock
    // keeps the unrounded pointer for freeing.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15};
    h->matrixArray = reinterpret_cast<Matrix*>(aligned);
  }
  h->maxKeyFrameSize = maxKeyFrameSize;
  h->currentKeyFrameSize = maxKeyFrameSize;
  // A full hierarchy is its own parent, and its offsetInParent stays 0 from the zeroed allocation,
  // which the relative indexing of the sub-hierarchy blends relies on.
  h->parentHierarchy = h;
  // -1: the root has no parent node.
  h->rootParentOffset = -1;
  for (int32_t i = 0; i < numNodes; ++i) info[i].nodeIndex = i;
  return h;
}

bool nestingFits(const AnimNodeInfo* nodes, int32_t numNodes) {
  // The walk starts with one entry, the bottom; on a node with both flags the push is applied
  // before the pop.
  int32_t top = 1;
  for (int32_t i = 0; i < numNodes; ++i) {
    if (nodes[i].flags & HANIM_PUSH) {
      if (top == HANIM_STACK_DEPTH) return false;
      ++top;
    }
    if (nodes[i].flags & HANIM_POP) {
      if (top == 0) return false;
      --top;
    }
  }
  return true;
}

}  // namespace hanim

AnimHierarchy* rphanim_HierarchyCreate(int32_t numNodes, const uint32_t* nodeFlags, const int32_t* nodeIDs,
                                       uint32_t flags, int32_t maxKeyFrameSize) {
  AnimHierarchy* h = hanim::allocateHierarchy(numNodes, flags, maxKeyFrameSize);
  if (h == nullptr) return nullptr;
  for (int32_t i = 0; i < numNodes; ++i) {
    // Null arrays leave ids and flags at 0.
    if (nodeIDs != nullptr) h->nodeInfo[i].nodeID = nodeIDs[i];
    if (nodeFlags != nullptr) h->nodeInfo[i].flags = nodeFlags[i];
  }
  // Flags are checked only once stored, so a failure destroys the half-made hierarchy and returns
  // its null result.
  if (!hanim::nestingFits(h->nodeInfo, numNodes)) {
    baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
    return rphanim_HierarchyDestroy(h);
  }
  return h;
}

AnimHierarchy* rphanim_HierarchyCreateFromHierarchy(AnimHierarchy* hierarchy, uint32_t flags,
                                                    int32_t maxKeyFrameSize) {
  AnimHierarchy* h = hanim::allocateHierarchy(hierarchy->numNodes, flags, maxKeyFrameSize);
  if (h == nullptr) return nullptr;
  for (int32_t i = 0; i < hierarchy->numNodes; ++i) {
    h->nodeInfo[i] = hierarchy->nodeInfo[i];
    // Frames are cleared so the new hierarchy starts unbound even when the source is attached.
    h->nodeInfo[i].frame = nullptr;
  }
  return h;
}

AnimHierarchy* rphanim_HierarchyDestroy(AnimHierarchy* hierarchy) {
  // Null is accepted and gives null, like every other path.
  if (hierarchy == nullptr) return nullptr;
  // A sub-hierarchy borrows its parent's arrays and may outlive the frames:
  // it frees only itself. A frame is unlinked only from the hierarchy it holds.
  if (!(hierarchy->flags & HANIM_SUBHIERARCHY)) {
    bamemory_Free(hierarchy->nodeInfo);
    bamemory_Free(hierarchy->matrixBlock);
    Frame* frame = hierarchy->parentFrame;
    // The frame's link is cleared only if it still points here, so a frame that since took another
    // hierarchy keeps it.
    if (frame != nullptr && hanim::frameExt(frame)->hierarchy == hierarchy) hanim::frameExt(frame)->hierarchy = nullptr;
  }
  bamemory_Free(hierarchy);
  return nullptr;
}

AnimHierarchy* rphanim_HierarchyCreateSubHierarchy(AnimHierarchy* parent, int32_t startNode, uint32_t flags,
                                                   int32_t maxKeyFrameSize) {
  if (startNode < 0 || startNode >= parent->numNodes) {
    baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
    return nullptr;
  }
  const AnimNodeInfo* nodes = parent->nodeInfo;
  // The subtree ends after the node that closes the start node's branch, or
  // with the parent's last node.
  int32_t numNodes = 1;
  // A start node flagged pop is a leaf and forms a one-node subtree. Otherwise each push opens and
  // each pop closes a level: with no pop at S, push at S+1, pop at S+2 and pop at S+3, depth
  // reaches 0 at S+3 and the subtree has 4 nodes.
  if (!(nodes[startNode].flags & HANIM_POP)) {
    int32_t depth = 1;
    for (int32_t i = startNode + 1; i < parent->numNodes && depth > 0; ++i) {
      if (nodes[i].flags & HANIM_PUSH) ++depth;
      if (nodes[i].flags & HANIM_POP) --depth;
      ++numNodes;
    }
  }
  // The node above the root: the parent's nodes before it replayed on an
  // index stack whose bottom entry stands for the root's own parent.
  int32_t rootParent = -1;
  if (startNode > 0) {
    int32_t stack[HANIM_STACK_DEPTH];
    stack[0] = -1;
    int32_t top = 1;
    // A push saves the current parent for a later sibling, a pop restores it, and any other node
    // becomes the next node's parent. Example: no flags at 0, push at 1, pop at 2 and start 3 give
    // rootParent 0.
    for (int32_t i = 0; i < startNode; ++i) {
      if (nodes[i].flags & HANIM_PUSH) {
        // Overflow or underflow of the index stack refuses the sub-hierarchy.
        if (top == HANIM_STACK_DEPTH) return hanim::refuse(BAERR_INVALIDPARAM);
        stack[top++] = rootParent;
      }
      if (nodes[i].flags & HANIM_POP) {
        if (top == 0) return hanim::refuse(BAERR_INVALIDPARAM);
        rootParent = stack[--top];
      } else {
        rootParent = i;
      }
    }
  }
  // -1 inherits the parent's maximum and current sizes; any other value sets both.
  const int32_t maxSize = maxKeyFrameSize == -1 ? parent->maxKeyFrameSize : maxKeyFrameSize;
  const int32_t currentSize = maxKeyFrameSize == -1 ? parent->currentKeyFrameSize : maxKeyFrameSize;
  const int64_t buffers = hanim::bytes(int64_t{numNodes} * 3, maxSize);
  // A negative size, given or inherited, is refused.
  if (maxSize < 0 || buffers < 0) return hanim::refuse(BAERR_INVALIDPARAM);
  // Only the record and its own keyframe buffers are allocated; node info and matrices are
  // borrowed.
  auto* h = static_cast<AnimHierarchy*>(bamemory_Calloc(1, sizeof(AnimHierarchy) + static_cast<size_t>(buffers)));
  if (h == nullptr) return hanim::refuse(BAERR_NOMEM);
  h->flags = flags | HANIM_SUBHIERARCHY;
  h->numNodes = numNodes;
  h->animCallBackTime = -1.0f;
  // Node k of the sub-hierarchy is node startNode + k of the parent in both arrays, so writes
  // through either change the parent's.
  h->matrixArray = parent->matrixArray != nullptr ? parent->matrixArray + startNode : nullptr;
  h->nodeInfo = parent->nodeInfo + startNode;
  // The frame bound to the start node at this moment, null if the parent is not yet attached;
  // attaching the parent later leaves it unchanged.
  h->parentFrame = nodes[startNode].frame;
  h->maxKeyFrameSize = maxSize;
  h->currentKeyFrameSize = currentSize;
  h->parentHierarchy = parent;
  h->offsetInParent = startNode;
  h->rootParentOffset = rootParent;
  return h;
}

int32_t rphanim_HierarchyFindNodeIndex(const AnimHierarchy* hierarchy, int32_t nodeID) {
  // For duplicate ids the lowest index wins; -1 when none matches.
  for (int32_t i = 0; i < hierarchy->numNodes; ++i) {
    if (hierarchy->nodeInfo[i].nodeID == nodeID) return i;
  }
  return -1;
}

Matrix* rphanim_HierarchyGetMatrixArray(AnimHierarchy* hierarchy) { return hierarchy->matrixArray; }

namespace {

// The parent frame and everything below it, parents before children, without
// recursion so that a deep frame list cannot exhaust the stack.
template <typename Visit>
void forFrameAndDescendants(Frame* top, Visit visit) {
  Frame* f = top;
  for (;;) {
    visit(f);
    // Descends first, then takes the next sibling, climbing while none is left. Example: top with
    // child A whose next is B visits top, A, B, then climbs to top and stops; top's own siblings
    // are never visited.
    if (f->child != nullptr) {
      f = f->child;
      continue;
    }
    while (f != top && f->next == nullptr) f = f->parent;
    if (f == top) return;
    f = f->next;
  }
}

AnimHierarchy* bind(AnimHierarchy* hierarchy, bool onlyOneID, int32_t id) {
  // Without a parent frame nothing is bound and no frame is marked.
  if (hierarchy->parentFrame == nullptr) return hierarchy;
  forFrameAndDescendants(hierarchy->parentFrame, [&](Frame* frame) {
    const int32_t frameID = hanim::frameExt(frame)->id;
    // Every frame below is marked dirty whether or not it was bound. A frame id shared by several
    // nodes binds them all; of several frames with one id, the last visited wins.
    if (!onlyOneID || frameID == id) {
      for (int32_t i = 0; i < hierarchy->numNodes; ++i) {
        if (hierarchy->nodeInfo[i].nodeID == frameID) hierarchy->nodeInfo[i].frame = frame;
      }
    }
    baframe_MarkDirty(frame);
  });
  return hierarchy;
}

bool nodeIndexValid(const AnimHierarchy* hierarchy, int32_t nodeIndex) {
  if (nodeIndex >= 0 && nodeIndex < hierarchy->numNodes) return true;
  baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  return false;
}

}  // namespace

AnimHierarchy* rphanim_HierarchyAttach(AnimHierarchy* hierarchy) { return bind(hierarchy, false, 0); }

AnimHierarchy* rphanim_HierarchyAttachFrameIndex(AnimHierarchy* hierarchy, int32_t nodeIndex) {
  if (!nodeIndexValid(hierarchy, nodeIndex)) return nullptr;
  // Binds by the node's id, so every other node with that id is bound too.
  return bind(hierarchy, true, hierarchy->nodeInfo[nodeIndex].nodeID);
}

AnimHierarchy* rphanim_HierarchyDetach(AnimHierarchy* hierarchy) {
  // For a sub-hierarchy this clears entries of the parent's shared node array.
  for (int32_t i = 0; i < hierarchy->numNodes; ++i) hierarchy->nodeInfo[i].frame = nullptr;
  return hierarchy;
}

AnimHierarchy* rphanim_HierarchyDetachFrameIndex(AnimHierarchy* hierarchy, int32_t nodeIndex) {
  if (!nodeIndexValid(hierarchy, nodeIndex)) return nullptr;
  hierarchy->nodeInfo[nodeIndex].frame = nullptr;
  return hierarchy;
}
