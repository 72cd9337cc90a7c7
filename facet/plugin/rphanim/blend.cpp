// Combining the interpolated keyframes of hierarchies: blend, add and copy,
// and the same over sub-hierarchies, whose node k is node offsetInParent + k
// of the hierarchy they were cut from.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace {

// Records an invalid-parameter error and gives 0, the failure result of each entry point in this
// file; every check runs before any write, so out is untouched on failure.
int32_t refuse() {
  baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  return 0;
}

void* node(AnimHierarchy* h, int32_t i) { return rphanim_HierarchyKeyFrame(h, HANIM_INTERPOLATED, i); }

// Whether nodes first to first + count - 1 exist in the hierarchy.
bool holds(const AnimHierarchy* h, int64_t first, int64_t count) {
  // Summed in 64 bits so first + count cannot wrap; e.g. first 2 and count 3 fit a 5-node
  // hierarchy because 5 <= 5, but not a 4-node one.
  return first >= 0 && first + count <= h->numNodes;
}

void copyNode(AnimHierarchy* out, AnimHierarchy* in, int32_t i) {
  // Copies out's current keyframe size, so node i of `in` must hold at least that many bytes.
  std::memcpy(node(out, i), node(in, i), static_cast<size_t>(out->currentKeyFrameSize));
}

// Out's nodes copied from the full hierarchy, but those the sub-hierarchy
// covers blended from both, the sub-hierarchy first unless `subSecond`.
void blendAround(AnimHierarchy* out, AnimHierarchy* sub, AnimHierarchy* full, bool subSecond, float alpha) {
  const int32_t offset = sub->offsetInParent;
  for (int32_t i = 0; i < out->numNodes; ++i) {
    // Example: offset 2 and a 3-node sub-hierarchy blend out's nodes 2 to 4 with sub nodes 0 to 2;
    // every other node is copied from full.
    if (i < offset || i >= offset + sub->numNodes) {
      copyNode(out, full, i);
    } else if (subSecond) {
      out->keyFrameBlendCB(node(out, i), node(full, i), node(sub, i - offset), alpha);
    } else {
      out->keyFrameBlendCB(node(out, i), node(sub, i - offset), node(full, i), alpha);
    }
  }
}

}  // namespace

int32_t rphanim_HierarchyBlend(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2, float alpha) {
  // Each input needs at least out's node count; its nodes beyond that are ignored.
  if (out->keyFrameBlendCB == nullptr || !holds(in1, 0, out->numNodes) || !holds(in2, 0, out->numNodes)) {
    return refuse();
  }
  // With the standard scheme's blend, alpha 0 gives in1's pose and 1 gives in2's.
  for (int32_t i = 0; i < out->numNodes; ++i) out->keyFrameBlendCB(node(out, i), node(in1, i), node(in2, i), alpha);
  return 1;
}

int32_t rphanim_HierarchyAddTogether(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2) {
  if (out->keyFrameAddCB == nullptr || !holds(in1, 0, out->numNodes) || !holds(in2, 0, out->numNodes)) {
    return refuse();
  }
  for (int32_t i = 0; i < out->numNodes; ++i) out->keyFrameAddCB(node(out, i), node(in1, i), node(in2, i));
  return 1;
}

int32_t rphanim_HierarchyCopy(AnimHierarchy* out, AnimHierarchy* in) {
  const int64_t bytes = int64_t{out->numNodes} * out->currentKeyFrameSize;
  // Only total bytes are compared, so `in` may differ in node count or keyframe size as long as
  // its buffer is at least as large; the single copy takes the interpolated keyframes as one block
  // from node 0.
  if (int64_t{in->numNodes} * in->currentKeyFrameSize < bytes) return refuse();
  std::memcpy(node(out, 0), node(in, 0), static_cast<size_t>(bytes));
  return 1;
}

int32_t rphanim_HierarchyBlendSubHierarchy(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2, float alpha) {
  if (out->keyFrameBlendCB == nullptr) return refuse();
  if (out->flags & HANIM_SUBHIERARCHY) {
    // Both indices are relative to the common parent: out at 5 and in1 at 3 make out node k read
    // in1 node 2 + k; a full hierarchy counts as offset 0.
    const int32_t first1 = out->offsetInParent - in1->offsetInParent;
    const int32_t first2 = out->offsetInParent - in2->offsetInParent;
    if (!holds(in1, first1, out->numNodes) || !holds(in2, first2, out->numNodes)) return refuse();
    for (int32_t k = 0; k < out->numNodes; ++k) {
      out->keyFrameBlendCB(node(out, k), node(in1, first1 + k), node(in2, first2 + k), alpha);
    }
    return 1;
  }
  // in2 is taken as the sub-hierarchy whenever in1 lacks the flag.
  const bool firstIsSub = (in1->flags & HANIM_SUBHIERARCHY) != 0;
  AnimHierarchy* sub = firstIsSub ? in1 : in2;
  AnimHierarchy* full = firstIsSub ? in2 : in1;
  if (!holds(out, sub->offsetInParent, sub->numNodes) || !holds(full, 0, out->numNodes)) return refuse();
  // Passing !firstIsSub keeps the caller's in1, in2 order in the callback, so alpha weighs the
  // inputs as in rphanim_HierarchyBlend.
  blendAround(out, sub, full, !firstIsSub, alpha);
  return 1;
}

int32_t rphanim_HierarchyAddSubHierarchy(AnimHierarchy* out, AnimHierarchy* main, AnimHierarchy* sub) {
  // A sub-hierarchy out lines up with sub node for node; a full out takes sub node k at
  // offsetInParent + k, e.g. offset 4 writes out nodes 4 onward.
  const int32_t base = (out->flags & HANIM_SUBHIERARCHY) ? 0 : sub->offsetInParent;
  if (out->keyFrameAddCB == nullptr || !holds(out, base, sub->numNodes) ||
      !holds(main, sub->offsetInParent, sub->numNodes)) {
    return refuse();
  }
  // Only the sub-hierarchy's span is written; out's other nodes keep their keyframes.
  for (int32_t k = 0; k < sub->numNodes; ++k) {
    out->keyFrameAddCB(node(out, base + k), node(main, sub->offsetInParent + k), node(sub, k));
  }
  return 1;
}
