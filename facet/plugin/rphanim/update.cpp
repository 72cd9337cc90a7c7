// The matrix update walk: node matrices from the interpolated keyframes, the
// bound frames' matrices written on request.
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace {

// The matrix above the root node: the parent hierarchy's node for a
// sub-hierarchy, else the parent frame's ancestors' modelling matrices
// (not their cached world matrices, which may be stale).
void rootParentMatrix(const AnimHierarchy* h, Matrix* p) {
  const AnimHierarchy* parent = h->parentHierarchy;
  if ((h->flags & HANIM_SUBHIERARCHY) && parent->matrixArray != nullptr && h->rootParentOffset != -1) {
    bamatrix_Copy(p, &parent->matrixArray[h->rootParentOffset]);
    return;
  }
  const Frame* frame = h->parentFrame;
  if (frame == nullptr || frame->parent == nullptr || (h->flags & HANIM_LOCALSPACE)) {
    bamatrix_SetIdentity(p);
    return;
  }
  bamatrix_Copy(p, &frame->parent->modelling);
  for (const Frame* f = frame->parent->parent; f != nullptr; f = f->parent) {
    Matrix product;
    bamatrix_Multiply(&product, p, &f->modelling);
    bamatrix_Copy(p, &product);
  }
}

// With the world matrices written here, the frame synchronisation has only the
// objects to update: the root joins the dirty list for that alone.
void queueObjectSync(Frame* frame) {
  Frame* root = frame->root;
  if (root->privateFlags & FRAME_HIERARCHYSYNC) return;
  lllist_AddFront(&badevice_engineInstance->dirtyFrameList, &root->inDirtyListLink);
  root->privateFlags |= FRAME_HIERARCHYSYNCOBJ;
}

int32_t refuse() {
  baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  return 0;
}

}  // namespace

int32_t rphanim_HierarchyUpdateMatrices(AnimHierarchy* h) {
  if (h->numNodes == 0) return 1;
  // Until an animation or a scheme is set there is no keyframe to read.
  if (h->keyFrameToMatrixCB == nullptr) return refuse();
  const uint32_t flags = h->flags;
  Matrix stack[HANIM_STACK_DEPTH];
  rootParentMatrix(h, &stack[0]);
  if ((flags & HANIM_UPDATELTM) && h->parentFrame != nullptr) queueObjectSync(h->parentFrame);

  const bool standard = h->keyFrameToMatrixCB == stdkey_KeyFrameToMatrix;
  const auto* keyFrame = static_cast<char*>(rphanim_HierarchyKeyFrame(h, HANIM_INTERPOLATED, 0));
  const size_t stride = static_cast<size_t>(h->currentKeyFrameSize);
  Matrix* matrices = h->matrixArray;
  Matrix scratch[2];
  const Matrix* parent = &stack[0];
  int32_t top = 1;
  for (int32_t i = 0; i < h->numNodes; ++i, keyFrame += stride) {
    const AnimNodeInfo& node = h->nodeInfo[i];
    // Node flags filled in by a caller were never checked against the stack.
    if (node.flags & HANIM_PUSH) {
      if (top == HANIM_STACK_DEPTH) return refuse();
      if (parent != &stack[top]) bamatrix_Copy(&stack[top], parent);
      ++top;
    }
    Matrix local;
    if (standard) {
      hanim::stdKeyFrameToMatrix(&local, reinterpret_cast<const StdKeyFrame*>(keyFrame));
    } else {
      h->keyFrameToMatrixCB(&local, const_cast<char*>(keyFrame));
    }
    Frame* frame = node.frame;
    if (frame != nullptr && (flags & HANIM_UPDATEMODELLING)) {
      bamatrix_Copy(&frame->modelling, &local);
      if (!(flags & HANIM_UPDATELTM)) baframe_MarkDirty(frame);
    }
    Matrix* world = matrices != nullptr ? &matrices[i] : &scratch[i & 1];
    bamatrix_Multiply(world, &local, parent);
    if (frame != nullptr && (flags & HANIM_UPDATELTM)) {
      bamatrix_Copy(&frame->ltm, world);
      frame->privateFlags |= FRAME_SUBTREESYNCOBJ;
    }
    if (node.flags & HANIM_POP) {
      if (top == 0) return refuse();
      parent = &stack[--top];
    } else {
      parent = world;
    }
  }
  return 1;
}
