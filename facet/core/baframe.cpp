/*
 * Manages frames: a tree linked by parent, first-child and next-sibling pointers, where every
 * frame also points at its hierarchy's root. A change marks the frame with subtree-sync bits and
 * enqueues the root, once, on the instance's dirty list. basync_SyncDirtyFrames later walks each
 * queued root, recomputing changed LTMs as modelling matrix times parent LTM and running the sync
 * hook of every attached object. Frames come from a free list in the module's globals and carry
 * registry plugin data after the struct. They are cloned, destroyed and streamed as frame lists,
 * whose order puts every parent before its children.
 */
#include "facet/core/baframe.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"

namespace {

// Lives in the engine instance at moduleOffset, so it exists only between the module's open and
// close.
struct FrameGlobals {
  FreeList* frameFreeList;
};

// Set by baframe_ModuleOpen; globals() is meaningless before that.
int32_t moduleOffset = -1;
// sizeOfStruct grows with each frame plugin, and the free list is sized from it at module open.
PluginRegistry frameRegistry = batkreg_Registry(sizeof(Frame));

FrameGlobals* globals() { return badevice_Globals<FrameGlobals>(moduleOffset); }

LLLink* dirtyList() { return &badevice_engineInstance->dirtyFrameList; }

// Both helpers step back from an embedded link to the object that holds it.
Frame* fromDirtyLink(LLLink* link) { return lllist_Owner<Frame>(link, offsetof(Frame, inDirtyListLink)); }
ObjectHasFrame* fromObjectLink(LLLink* link) { return lllist_Owner<ObjectHasFrame>(link, offsetof(ObjectHasFrame, lFrame)); }

// Pre-order walk of the frames below `top` without recursion, so that deep
// hierarchies read from files cannot exhaust the stack. `leave` runs when a
// frame's subtree is done.
template <typename Visit, typename Leave>
void walkDescendants(Frame* top, Visit visit, Leave leave) {
  // Walks only the descendants: visit is never called on top, and leave never reaches it either,
  // because the climb stops on arriving back at top. A top with no child visits nothing.
  Frame* f = top->child;
  while (f != nullptr) {
    visit(f);
    // Descends first, so visit runs on a parent before any of its children.
    if (f->child != nullptr) {
      f = f->child;
      continue;
    }
    // `leave` may release the frame: read its links first.
    for (;;) {
      Frame* next = f->next;
      Frame* parent = f->parent;
      leave(f);
      if (next != nullptr) {
        f = next;
        break;
      }
      f = parent;
      // The null test also ends the walk when a frame's parent chain does not lead back to top.
      if (f == top || f == nullptr) {
        f = nullptr;
        break;
      }
    }
  }
}

// Gives the frame and its whole subtree the same root pointer.
void setSubtreeRoot(Frame* frame, Frame* root) {
  frame->root = root;
  walkDescendants(frame, [root](Frame* f) { f->root = root; }, [](Frame*) {});
}

void runObjectSyncs(Frame* frame) {
  for (LLLink* link = frame->objectList.next; link != &frame->objectList;) {
    // The next link is read before sync runs, so a sync hook may unlink its own object.
    LLLink* next = link->next;
    ObjectHasFrame* object = fromObjectLink(link);
    if (object->sync != nullptr) object->sync(object);
    link = next;
  }
}

void unlinkDirty(Frame* frame) {
  // Only roots carrying FRAME_HIERARCHYSYNC are on the dirty list, so the flag tells whether there
  // is a link to remove.
  if (frame->privateFlags & FRAME_HIERARCHYSYNC) {
    lllist_Remove(&frame->inDirtyListLink);
    frame->privateFlags &= static_cast<uint8_t>(~FRAME_HIERARCHYSYNC);
  }
}

// Takes the frame out of its parent's children; it becomes a dirty root.
void detach(Frame* frame) {
  Frame* parent = frame->parent;
  if (parent != nullptr) {
    // The sibling chain is singly linked, so removing a frame other than the first means a linear
    // search for its predecessor.
    if (parent->child == frame) {
      parent->child = frame->next;
    } else {
      Frame* sibling = parent->child;
      while (sibling != nullptr && sibling->next != frame) sibling = sibling->next;
      if (sibling != nullptr) sibling->next = frame->next;
    }
  }
  frame->parent = nullptr;
  frame->next = nullptr;
  // The detached subtree becomes its own hierarchy and is queued so its LTMs get recomputed
  // without the old parent.
  setSubtreeRoot(frame, frame);
  baframe_SetDirty(frame);
}

Frame* initFrame(Frame* frame) {
  // Zeroes every field, plugin data after the struct excepted, then gives both matrices identity
  // and an empty object list.
  std::memset(frame, 0, sizeof(Frame));
  bamatrix_SetIdentity(&frame->modelling);
  bamatrix_SetIdentity(&frame->ltm);
  lllist_Init(&frame->objectList);
  frame->root = frame;
  return frame;
}

// Destructors, dirty-list unlink and release of one frame whose children are
// already gone or have been made roots of their own.
void releaseFrame(Frame* frame) {
  // Plugin destructors run while the frame's memory is still valid.
  batkreg_DeInitObject(&frameRegistry, frame);
  unlinkDirty(frame);
  // Static frames belong to the caller and are never handed to the free list.
  if (!(frame->privateFlags & FRAME_STATIC)) badevice_FreeListFree(globals()->frameFreeList, frame);
}

int32_t destroyFrame(Frame* frame) {
  // Plugin destructors run first, while the frame is still linked into its tree.
  batkreg_DeInitObject(&frameRegistry, frame);
  // Detaching queues the frame as a root; the unlinkDirty that follows takes it off the list
  // again.
  if (frame->parent != nullptr) detach(frame);
  unlinkDirty(frame);
  // The children become roots of their own subtrees: nothing may still name
  // this frame once it is gone.
  for (Frame* child = frame->child; child != nullptr;) {
    Frame* next = child->next;
    child->parent = nullptr;
    child->next = nullptr;
    setSubtreeRoot(child, child);
    // Clearing the bit makes the next baframe_SetDirty queue the child as a new root.
    child->privateFlags &= static_cast<uint8_t>(~FRAME_HIERARCHYSYNC);
    baframe_SetDirty(child);
    child = next;
  }
  frame->child = nullptr;
  if (!(frame->privateFlags & FRAME_STATIC)) badevice_FreeListFree(globals()->frameFreeList, frame);
  return 1;
}

// When the matrix call fails, the frame is not marked dirty and null is returned.
Frame* modified(Frame* frame, const Matrix* result) { return result != nullptr ? baframe_SetDirty(frame) : nullptr; }

}  // namespace

const int32_t baframe_GlobalsSize = sizeof(FrameGlobals);

void* baframe_ModuleOpen(void* instance, int32_t offset, int32_t) {
  // Must be stored before globals() is first called just below.
  moduleOffset = offset;
  globals()->frameFreeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(frameRegistry.sizeOfStruct), 50, alignof(Frame));
  // A null return fails engine start at this module.
  if (globals()->frameFreeList == nullptr) return nullptr;
  // The dirty list lives in the instance's fixed part; module open and close each leave it empty.
  lllist_Init(dirtyList());
  return instance;
}

void* baframe_ModuleClose(void* instance, int32_t, int32_t) {
  // Releases every frame still in the pool together with it.
  if (globals()->frameFreeList != nullptr) bamemory_FreeListDestroy(globals()->frameFreeList);
  globals()->frameFreeList = nullptr;
  lllist_Init(dirtyList());
  return instance;
}

Frame* baframe_Create() {
  // Allocates through the instance's hook, which flag bit 0 of init chose.
  auto* frame = static_cast<Frame*>(badevice_FreeListAlloc(globals()->frameFreeList));
  if (frame == nullptr) return nullptr;
  initFrame(frame);
  // A failed plugin constructor has undone the earlier ones: the frame goes back.
  if (batkreg_InitObject(&frameRegistry, frame) == nullptr) {
    badevice_FreeListFree(globals()->frameFreeList, frame);
    return nullptr;
  }
  return frame;
}

// The caller owns the storage; FRAME_STATIC keeps destroy from returning it to the free list.
int32_t baframe_InitStatic(Frame* frame) {
  initFrame(frame);
  frame->privateFlags |= FRAME_STATIC;
  return batkreg_InitObject(&frameRegistry, frame) != nullptr ? 1 : 0;
}

int32_t baframe_Destroy(Frame* frame) { return destroyFrame(frame); }

// Shares the destroy path; the FRAME_STATIC flag alone keeps the memory from being freed.
int32_t baframe_DeInitStatic(Frame* frame) { return destroyFrame(frame); }

int32_t baframe_DestroyHierarchy(Frame* frame) {
  // Detaching first means the released frames leave no dangling link in a surviving parent.
  if (frame->parent != nullptr) detach(frame);
  // Children before their parents: release each frame as its subtree ends.
  walkDescendants(frame, [](Frame*) {}, [](Frame* f) { releaseFrame(f); });
  releaseFrame(frame);
  return 1;
}

Frame* baframe_SetDirty(Frame* frame) {
  // The root is queued at most once: the flag marks it as already on the list.
  Frame* root = frame->root;
  if (!(root->privateFlags & FRAME_HIERARCHYSYNC)) lllist_AddBack(dirtyList(), &root->inDirtyListLink);
  root->privateFlags |= FRAME_HIERARCHYSYNC;
  // Sets the change bits on the frame itself, so the next sync recomputes this frame's subtree.
  frame->privateFlags |= FRAME_SUBTREESYNCLTM | FRAME_SUBTREESYNCOBJ;
  return frame;
}

Frame* baframe_MarkDirty(Frame* frame) { return baframe_SetDirty(frame); }

Frame* baframe_AddChild(Frame* parent, Frame* child) {
  if (child->parent != nullptr) detach(child);
  // The new child goes to the front, so the most recently added child is visited first.
  child->next = parent->child;
  parent->child = child;
  child->parent = parent;
  // The moved subtree joins the parent's hierarchy; a child that was its own dirty root is
  // dequeued before the parent's root is queued.
  setSubtreeRoot(child, parent->root);
  unlinkDirty(child);
  baframe_SetDirty(child);
  return parent;
}

Frame* baframe_RemoveChild(Frame* child) {
  if (child->parent == nullptr) return nullptr;
  detach(child);
  return child;
}

Frame* baframe_ForAllChildren(Frame* frame, FrameCallBack callBack, void* data) {
  for (Frame* child = frame->child; child != nullptr;) {
    // Next is read first so the callback may detach or destroy the child; a null return stops the
    // loop.
    Frame* next = child->next;
    if (callBack(child, data) == nullptr) break;
    child = next;
  }
  return frame;
}

Frame* baframe_ForAllObjects(Frame* frame, ObjectCallBack callBack, void* data) {
  for (LLLink* link = frame->objectList.next; link != &frame->objectList;) {
    // Same rule for objects: next is read first, and a null return ends the walk.
    LLLink* next = link->next;
    if (callBack(fromObjectLink(link), data) == nullptr) break;
    link = next;
  }
  return frame;
}

int32_t baframe_Count(const Frame* frame) {
  // Counts the frame itself plus every descendant; the walk only reads, so the const_cast alters
  // nothing.
  int32_t count = 1;
  walkDescendants(const_cast<Frame*>(frame), [&count](Frame*) { ++count; }, [](Frame*) {});
  return count;
}

Frame* baframe_GetRoot(const Frame* frame) { return frame->root; }

// Dirtiness belongs to the hierarchy: any frame answers with its root's flag.
uint32_t baframe_IsDirty(const Frame* frame) { return frame->root->privateFlags & FRAME_HIERARCHYSYNC; }

Frame* baframe_Translate(Frame* frame, const V3d* v, int32_t combine) {
  return modified(frame, bamatrix_Translate(&frame->modelling, v, combine));
}

Frame* baframe_Scale(Frame* frame, const V3d* v, int32_t combine) {
  return modified(frame, bamatrix_Scale(&frame->modelling, v, combine));
}

Frame* baframe_Transform(Frame* frame, const Matrix* m, int32_t combine) {
  return modified(frame, bamatrix_Transform(&frame->modelling, m, combine));
}

Frame* baframe_Rotate(Frame* frame, const V3d* axis, float angle, int32_t combine) {
  return modified(frame, bamatrix_Rotate(&frame->modelling, axis, angle, combine));
}

Frame* baframe_SetIdentity(Frame* frame) { return modified(frame, bamatrix_SetIdentity(&frame->modelling)); }

Frame* baframe_Orthonormalize(Frame* frame) {
  return modified(frame, bamatrix_Orthonormalize(&frame->modelling, &frame->modelling));
}

Matrix* baframe_GetLTM(Frame* frame) {
  // Recomputes the whole hierarchy only when the root is flagged, so an up-to-date LTM costs
  // nothing.
  if (frame->root->privateFlags & FRAME_HIERARCHYSYNCLTM) basync_SyncHierarchyLTM(frame->root);
  return &frame->ltm;
}

// While a frame's subtree is walked its private flags carry the accumulated
// change bits, so each child ORs in its parent's.
void basync_SyncHierarchyLTM(Frame* root) {
  // The root's LTM equals its modelling matrix, since it has no parent to combine with.
  if (root->privateFlags & FRAME_SUBTREESYNCLTM) bamatrix_Copy(&root->ltm, &root->modelling);
  walkDescendants(
      root,
      [](Frame* f) {
        // A child inherits the bit from its parent, so one dirty frame refreshes its whole
        // subtree. For example, with root R, child A and grandchild B, marking A recomputes A and
        // B but leaves R's LTM untouched.
        f->privateFlags |= f->parent->privateFlags & FRAME_SUBTREESYNCLTM;
        if (f->privateFlags & FRAME_SUBTREESYNCLTM) bamatrix_Multiply(&f->ltm, &f->modelling, &f->parent->ltm);
      },
      [](Frame* f) { f->privateFlags &= static_cast<uint8_t>(~FRAME_SUBTREESYNCLTM); });
  // Leaves FRAME_HIERARCHYSYNC set, so the root stays queued for its object syncs.
  root->privateFlags &= static_cast<uint8_t>(~(FRAME_HIERARCHYSYNCLTM | FRAME_SUBTREESYNCLTM));
}

int32_t basync_SyncDirtyFrames() {
  LLLink* head = dirtyList();
  for (LLLink* link = head->next; link != head;) {
    // The link is read ahead, since the pass below clears each entry's link pointers.
    LLLink* next = link->next;
    Frame* root = fromDirtyLink(link);
    if (root->privateFlags & FRAME_HIERARCHYSYNCLTM) {
      if (root->privateFlags & FRAME_SUBTREESYNCLTM) bamatrix_Copy(&root->ltm, &root->modelling);
      // Objects sync after their own frame's LTM is current and before the children's are
      // computed.
      runObjectSyncs(root);
      walkDescendants(
          root,
          [](Frame* f) {
            f->privateFlags |= f->parent->privateFlags & FRAME_SUBTREESYNCLTM;
            if (f->privateFlags & FRAME_SUBTREESYNCLTM) bamatrix_Multiply(&f->ltm, &f->modelling, &f->parent->ltm);
            runObjectSyncs(f);
          },
          [](Frame* f) {
            // The change bits survive until the whole subtree is done, for the same reason as in
            // basync_SyncHierarchyLTM.
            f->privateFlags &= static_cast<uint8_t>(~(FRAME_SUBTREESYNCLTM | FRAME_SUBTREESYNCOBJ));
          });
    } else {
      // Without an LTM change only the object syncs run.
      runObjectSyncs(root);
      walkDescendants(
          root,
          [](Frame* f) {
            runObjectSyncs(f);
            f->privateFlags &= static_cast<uint8_t>(~FRAME_SUBTREESYNCOBJ);
          },
          [](Frame*) {});
    }
    root->privateFlags &= static_cast<uint8_t>(~(FRAME_HIERARCHYSYNC | FRAME_SUBTREESYNCLTM | FRAME_SUBTREESYNCOBJ));
    // Entries are not unlinked one by one; their pointers are nulled and the whole list is emptied
    // after the loop.
    link->next = link->prev = nullptr;
    link = next;
  }
  // Any root queued by a sync hook during this pass is dropped along with the rest.
  lllist_Init(head);
  return 1;
}

namespace {

// Copies one frame and, by recursion, its subtree; copyRoot is null only for the top copy, which
// becomes its own root.
Frame* cloneFrame(Frame* source, Frame* copyRoot) {
  auto* copy = static_cast<Frame*>(badevice_FreeListAlloc(globals()->frameFreeList));
  if (copy == nullptr) return nullptr;
  initFrame(copy);
  copy->type = source->type;
  copy->subType = source->subType;
  copy->flags = source->flags;
  // The copy is never static and not yet queued, so those two bits are cleared.
  copy->privateFlags = source->privateFlags & static_cast<uint8_t>(~(FRAME_STATIC | FRAME_HIERARCHYSYNC));
  bamatrix_Copy(&copy->modelling, &source->modelling);
  copy->root = copyRoot != nullptr ? copyRoot : copy;
  // The clump cloner reads the copy of each frame through the source's root field.
  source->root = copy;
  for (Frame* child = source->child; child != nullptr; child = child->next) {
    // Copies are prepended while the source chain is walked in order, so the copy's siblings come
    // out in reverse order.
    Frame* childCopy = cloneFrame(child, copy->root);
    if (childCopy == nullptr) {
      // Child copies already ran their constructors and are released with destructors; the copy
      // itself has not been constructed yet, so it is only freed.
      walkDescendants(copy, [](Frame*) {}, [](Frame* f) { releaseFrame(f); });
      badevice_FreeListFree(globals()->frameFreeList, copy);
      return nullptr;
    }
    childCopy->next = copy->child;
    copy->child = childCopy;
    childCopy->parent = copy;
  }
  // Construction waits until all children exist, and the plugin data is then copied from the
  // source.
  if (batkreg_InitObject(&frameRegistry, copy) == nullptr) {
    walkDescendants(copy, [](Frame*) {}, [](Frame* f) { releaseFrame(f); });
    badevice_FreeListFree(globals()->frameFreeList, copy);
    return nullptr;
  }
  batkreg_CopyObject(&frameRegistry, copy, source);
  return copy;
}

}  // namespace

Frame* baframe_CloneHierarchy(Frame* root) {
  Frame* copy = cloneFrame(root, nullptr);
  if (copy == nullptr) return nullptr;
  // Clearing the bit lets baframe_SetDirty queue the new root so its LTMs are computed at the next
  // sync.
  copy->privateFlags &= static_cast<uint8_t>(~FRAME_HIERARCHYSYNC);
  baframe_SetDirty(copy);
  return copy;
}

Frame* baframe_RecomputeRoot(Frame* frame) {
  // A frame without a parent is its own root; otherwise it takes its parent's root.
  setSubtreeRoot(frame, frame->parent != nullptr ? frame->parent->root : frame);
  return frame;
}

Frame* baframe_CloneHierarchyRestore(Frame* root) {
  Frame* copy = baframe_CloneHierarchy(root);
  // Undoes the source root pointers that the clone redirected to the copies.
  baframe_RecomputeRoot(root);
  return copy;
}

void batypehf_SetFrame(ObjectHasFrame* object, Frame* frame) {
  // Leaves the old frame unmarked; only the new frame is made dirty.
  if (object->frame != nullptr) lllist_Remove(&object->lFrame);
  object->frame = frame;
  if (frame != nullptr) {
    // Added at the front, so the newest object syncs first.
    lllist_AddFront(&frame->objectList, &object->lFrame);
    baframe_SetDirty(frame);
  }
}

void batypehf_RemoveFrame(ObjectHasFrame* object) {
  if (object->frame != nullptr) lllist_Remove(&object->lFrame);
  object->frame = nullptr;
}

int32_t baframe_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&frameRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baframe_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&frameRegistry, pluginID); }

int32_t baframe_ReserveSpace(int32_t size) {
  // Rounds size up to a multiple of PLUGIN_DATA_ALIGN; with an alignment of 8, a size of 13
  // reserves 16.
  return batkreg_ReserveSpace(&frameRegistry, (size + PLUGIN_DATA_ALIGN - 1) & ~(PLUGIN_DATA_ALIGN - 1));
}

int32_t babinfrm_FrameRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                           PluginDataChunkWriteCallBack writeCB,
                                           PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&frameRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t babinfrm_FrameSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&frameRegistry, pluginID, alwaysCB);
}

// Frame lists: the root, then each sibling chain in order followed by the
// subtrees of its members, last member first.
FrameList* babinfrm_FrameListInitialize(FrameList* list, Frame* root) {
  // Both buffers are sized from the frame count; the stack gets one extra slot for the root's
  // child chain, which is pushed even when null.
  const int32_t count = baframe_Count(root);
  const size_t bytes = sizeof(Frame*) * static_cast<size_t>(count);
  list->frames = static_cast<Frame**>(bamemory_Malloc(bytes));
  Frame** pending = static_cast<Frame**>(bamemory_Malloc(bytes + sizeof(Frame*)));
  if (list->frames == nullptr || pending == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    bamemory_Free(list->frames);
    bamemory_Free(pending);
    list->frames = nullptr;
    list->numFrames = 0;
    return nullptr;
  }
  int32_t n = 0;
  // Every frame is listed before its children, which the stream reader relies on. For example,
  // with root R, children A then B, C under A and D under B, the list is R, A, B, D, C.
  list->frames[n++] = root;
  int32_t top = 0;
  pending[top++] = root->child;
  while (top > 0) {
    Frame* chain = pending[--top];
    for (Frame* f = chain; f != nullptr; f = f->next) list->frames[n++] = f;
    for (Frame* f = chain; f != nullptr; f = f->next) {
      // Each chain's subtrees are pushed in order and popped in reverse, so the last member's
      // subtree comes first.
      if (f->child != nullptr) pending[top++] = f->child;
    }
  }
  bamemory_Free(pending);
  list->numFrames = n;
  return list;
}

// A linear search; index is written only on a match and may be null.
int32_t babinfrm_FrameListFindFrame(const FrameList* list, const Frame* frame, int32_t* index) {
  for (int32_t i = 0; i < list->numFrames; ++i) {
    if (list->frames[i] == frame) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

FrameList* babinfrm_FrameListDeinitialize(FrameList* list) {
  // Frees only when frames were listed, so an empty list owns nothing.
  if (list->numFrames != 0) bamemory_Free(list->frames);
  list->frames = nullptr;
  list->numFrames = 0;
  return list;
}

namespace {

// Twelve 4-byte reals for the matrix plus two 4-byte words: 48 + 8 bytes.
constexpr uint32_t FRAME_RECORD_SIZE = 56;

// The leading 4 bytes hold the frame count; for example, three frames need 3 * 56 + 4 = 172 bytes.
uint32_t structSize(int32_t count) { return static_cast<uint32_t>(count) * FRAME_RECORD_SIZE + 4; }

// Frames made by a read that then failed go again, children first.
FrameList* abandonRead(FrameList* list, int32_t made) {
  // Frames are destroyed in reverse list order, so children go before their parents.
  for (int32_t i = made - 1; i >= 0; --i) baframe_Destroy(list->frames[i]);
  bamemory_Free(list->frames);
  list->frames = nullptr;
  list->numFrames = 0;
  return nullptr;
}

}  // namespace

int32_t babinfrm_FrameListStreamGetSize(const FrameList* list) {
  // Covers the struct chunk and one extension chunk per frame; the frame-list header itself is not
  // counted.
  int32_t size = static_cast<int32_t>(structSize(list->numFrames)) + static_cast<int32_t>(CHUNK_HEADER_SIZE);
  for (int32_t i = 0; i < list->numFrames; ++i) {
    size += static_cast<int32_t>(CHUNK_HEADER_SIZE) + batkbin_GetDataChunksSize(&frameRegistry, list->frames[i]);
  }
  return size;
}

const FrameList* babinfrm_FrameListStreamWrite(const FrameList* list, Stream* stream) {
  const auto size = static_cast<uint32_t>(babinfrm_FrameListStreamGetSize(list));
  if (babinary_WriteChunkHeader(stream, CHUNK_FRAMELIST, size, LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, structSize(list->numFrames), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      babinary_StreamWriteInt32(stream, &list->numFrames, 4) == nullptr) {
    return nullptr;
  }
  for (int32_t i = 0; i < list->numFrames; ++i) {
    const Frame* f = list->frames[i];
    const Matrix& m = f->modelling;
    const float reals[12] = {m.right.x, m.right.y, m.right.z, m.up.x,  m.up.y,  m.up.z,
                             m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
    // The first word is the parent's list index, -1 for a frame without a parent; the second is
    // the matrix flags.
    int32_t words[2] = {-1, static_cast<int32_t>(m.flags)};
    // A parent outside the list cannot be encoded, so the write fails.
    if (f->parent != nullptr && !babinfrm_FrameListFindFrame(list, f->parent, &words[0])) return nullptr;
    if (babinary_StreamWriteReals(stream, reals, sizeof(reals)) == nullptr ||
        babinary_StreamWriteInt32(stream, words, sizeof(words)) == nullptr) {
      return nullptr;
    }
  }
  // Plugin chunks follow all struct records, in the same list order.
  for (int32_t i = 0; i < list->numFrames; ++i) {
    if (batkbin_WriteDataChunks(&frameRegistry, stream, list->frames[i]) == nullptr) return nullptr;
  }
  return list;
}

FrameList* babinfrm_FrameListStreamRead(Stream* stream, FrameList* list) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return nullptr;
  int32_t count = 0;
  if (babinary_StreamReadInt32(stream, &count, 4) == nullptr) return nullptr;
  // The count must agree with the struct chunk it came in.
  if (count < 0 || length < 4 || static_cast<uint32_t>(count) > (length - 4) / FRAME_RECORD_SIZE) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  list->numFrames = count;
  list->frames = nullptr;
  int32_t capacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The array grows as records arrive, toward the count read from the stream.
    if (!bamemory_GrowForIndex(&list->frames, &capacity, i, count)) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
      return abandonRead(list, i);
    }
    float reals[12];
    int32_t words[2];
    if (bastream_Read(stream, reals, sizeof(reals)) != sizeof(reals) ||
        bastream_Read(stream, words, sizeof(words)) != sizeof(words)) {
      return abandonRead(list, i);
    }
    babinary_RealsToFloat32(reals, sizeof(reals));
    babinary_FromLittleEndian32(words, sizeof(words));
    // A parent must be an earlier record of this list.
    if (words[0] < -1 || words[0] >= i) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
      return abandonRead(list, i);
    }
    Frame* frame = baframe_Create();
    if (frame == nullptr) return abandonRead(list, i);
    Matrix& m = frame->modelling;
    m.right = {reals[0], reals[1], reals[2]};
    m.up = {reals[3], reals[4], reals[5]};
    m.at = {reals[6], reals[7], reals[8]};
    m.pos = {reals[9], reals[10], reals[11]};
    // The stored flags word is ignored; the flags are recomputed from the matrix itself within a
    // 0.01 tolerance.
    const bool orthonormal =
        bamatrix_NormalError(&m) <= 0.01f && bamatrix_OrthogonalError(&m) <= 0.01f && bamatrix_Determinant(&m) >= 0.99f;
    m.flags = orthonormal ? (MATRIX_NORMAL | MATRIX_ORTHOGONAL) : 0;
    list->frames[i] = frame;
    if (words[0] >= 0) baframe_AddChild(list->frames[words[0]], frame);
  }
  for (int32_t i = 0; i < count; ++i) {
    // When a plugin chunk fails, every frame created is destroyed, not just those up to the
    // failure.
    if (batkbin_ReadDataChunks(&frameRegistry, stream, list->frames[i]) == nullptr) return abandonRead(list, count);
  }
  return list;
}
