// The frame extension (node id and held hierarchy), its life cycle and its
// entry in a frame list's extension chunk.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

using hanim::frameExt;

// Id -1 and no hierarchy mark a frame not yet given a node id or a hierarchy.
void* rphanim_FrameExtConstructor(void* frame, int32_t, int32_t) {
  frameExt(static_cast<Frame*>(frame))->id = -1;
  frameExt(static_cast<Frame*>(frame))->hierarchy = nullptr;
  return frame;
}

void* rphanim_FrameExtDestructor(void* object, int32_t, int32_t) {
  auto* frame = static_cast<Frame*>(object);
  hanim::FrameExt* ext = frameExt(frame);
  // Unbinds the nodes first so none keeps pointing at this frame; the hierarchy is destroyed only
  // when this frame is its parent frame, otherwise it stays alive for whoever holds it.
  if (AnimHierarchy* h = ext->hierarchy) {
    rphanim_HierarchyDetach(h);
    if (h->parentFrame == frame) rphanim_HierarchyDestroy(h);
    ext->hierarchy = nullptr;
  }
  ext->id = -1;
  return object;
}

void* rphanim_FrameExtCopy(void* dst, const void* src, int32_t, int32_t) {
  hanim::FrameExt* to = frameExt(static_cast<Frame*>(dst));
  const hanim::FrameExt* from = frameExt(static_cast<Frame*>(const_cast<void*>(src)));
  to->id = from->id;
  // A cloned model is bound again by the caller; a sub-hierarchy stays with the
  // hierarchy it was cut from.
  const AnimHierarchy* h = from->hierarchy;
  if (h != nullptr && !(h->flags & HANIM_SUBHIERARCHY)) {
    // The copy gets the source's node ids and flags with null frames, so it animates nothing until
    // attached; a failed creation leaves dst without a hierarchy.
    AnimHierarchy* copy = rphanim_HierarchyCreateFromHierarchy(const_cast<AnimHierarchy*>(h), h->flags,
                                                                h->maxKeyFrameSize);
    if (copy != nullptr) rphanim_FrameSetHierarchy(static_cast<Frame*>(dst), copy);
  }
  return dst;
}

int32_t rphanim_FrameSetHierarchy(Frame* frame, AnimHierarchy* hierarchy) {
  hanim::FrameExt* ext = frameExt(frame);
  // The replaced hierarchy is neither detached nor destroyed; it only loses its parent frame and
  // stays with the caller.
  if (ext->hierarchy != nullptr) ext->hierarchy->parentFrame = nullptr;
  ext->hierarchy = hierarchy;
  if (hierarchy != nullptr) hierarchy->parentFrame = frame;
  return 1;
}

AnimHierarchy* rphanim_FrameGetHierarchy(Frame* frame) { return frameExt(frame)->hierarchy; }

int32_t rphanim_FrameSetID(Frame* frame, int32_t id) {
  frameExt(frame)->id = id;
  return 1;
}

int32_t rphanim_FrameGetID(Frame* frame) { return frameExt(frame)->id; }

namespace {

// Byte sizes of the entry's parts, each a run of 32-bit words.
constexpr int32_t ENTRY_HEAD = 12;       // version, node id, node count
constexpr int32_t HIERARCHY_HEAD = 8;    // flags, keyframe size
constexpr int32_t NODE_RECORD = 12;      // node id, index, flags

// The hierarchy a frame writes: none for a sub-hierarchy.
const AnimHierarchy* writtenHierarchy(const void* frame) {
  const AnimHierarchy* h = frameExt(static_cast<Frame*>(const_cast<void*>(frame)))->hierarchy;
  return h != nullptr && !(h->flags & HANIM_SUBHIERARCHY) ? h : nullptr;
}

Stream* fail(int32_t code) {
  baerr_Record(PLUGIN_ID_HANIM, code);
  return nullptr;
}

}  // namespace

int32_t rphanim_FrameStreamGetSize(const void* frame, int32_t, int32_t) {
  const AnimHierarchy* h = writtenHierarchy(frame);
  // Example: a 4-node hierarchy needs 12 + 8 + 4 x 12 = 68 bytes; a frame without one, or holding
  // a sub-hierarchy, still writes its 12-byte head.
  return h != nullptr ? ENTRY_HEAD + HIERARCHY_HEAD + NODE_RECORD * h->numNodes : ENTRY_HEAD;
}

Stream* rphanim_FrameStreamWrite(Stream* stream, int32_t, const void* frame, int32_t, int32_t) {
  const AnimHierarchy* h = writtenHierarchy(frame);
  const int32_t head[3] = {HANIM_STREAM_VERSION, frameExt(static_cast<Frame*>(const_cast<void*>(frame)))->id,
                           h != nullptr ? h->numNodes : 0};
  if (babinary_StreamWriteInt32(stream, head, sizeof(head)) == nullptr) return nullptr;
  if (h == nullptr) return stream;
  // The largest keyframe size is written, not the current one, and becomes the buffer size when
  // read back.
  const int32_t hierarchyHead[2] = {static_cast<int32_t>(h->flags), h->maxKeyFrameSize};
  if (babinary_StreamWriteInt32(stream, hierarchyHead, sizeof(hierarchyHead)) == nullptr) return nullptr;
  for (int32_t i = 0; i < h->numNodes; ++i) {
    const AnimNodeInfo& node = h->nodeInfo[i];
    const int32_t record[3] = {node.nodeID, node.nodeIndex, static_cast<int32_t>(node.flags)};
    if (babinary_StreamWriteInt32(stream, record, sizeof(record)) == nullptr) return nullptr;
  }
  return stream;
}

Stream* rphanim_FrameStreamRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  auto* frame = static_cast<Frame*>(object);
  int32_t head[3];
  // The 12-byte head must fit in the entry before it is read.
  if (length < ENTRY_HEAD) return fail(BAERR_READ);
  if (!hanim::readInt32s(stream, head, 3)) return nullptr;
  if (head[0] != HANIM_STREAM_VERSION) return fail(BAERR_BADVERSION);
  hanim::FrameExt* ext = frameExt(frame);
  ext->id = head[1];
  // A count of 0 or less is read as a frame without a hierarchy.
  const int32_t count = head[2];
  int32_t used = ENTRY_HEAD;
  if (count >= 1) {
    // The entry must hold the count's node records.
    if (length < ENTRY_HEAD + HIERARCHY_HEAD || count > (length - ENTRY_HEAD - HIERARCHY_HEAD) / NODE_RECORD) {
      return fail(BAERR_READ);
    }
    int32_t hierarchyHead[2];
    if (!hanim::readInt32s(stream, hierarchyHead, 2)) return nullptr;
    const auto flags = static_cast<uint32_t>(hierarchyHead[0]);
    const int32_t keyFrameSize = hierarchyHead[1];
    AnimNodeInfo* nodes = nullptr;
    const bool read = hanim::readGrowing(stream, count, &nodes, [](Stream* s, AnimNodeInfo& node) {
      int32_t words[3];
      if (!hanim::readInt32s(s, words, 3)) return false;
      node = {words[0], words[1], static_cast<uint32_t>(words[2]), nullptr};
      return true;
    });
    if (!read) return nullptr;
    // A sub-hierarchy is never written; one read as such would own nothing.
    // Buffers for keyframes larger than any scheme's would hold nothing playable.
    AnimHierarchy* h = nullptr;
    // Nesting is checked as rphanim_HierarchyCreate checks it, and the size against the registered
    // schemes, so a stored hierarchy must pass the same rules as a created one.
    if (hanim::nestingFits(nodes, count) && !(flags & HANIM_SUBHIERARCHY) &&
        keyFrameSize <= hanim::largestKeyFrameSize()) {
      h = hanim::allocateHierarchy(count, flags, keyFrameSize);
    } else {
      baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
    }
    // The read records replace the indices allocateHierarchy set, and bring null frames.
    if (h != nullptr) std::memcpy(h->nodeInfo, nodes, static_cast<size_t>(count) * sizeof(AnimNodeInfo));
    bamemory_Free(nodes);
    if (h == nullptr) return nullptr;
    // A second entry for the same frame replaces the first.
    if (ext->hierarchy != nullptr && ext->hierarchy->parentFrame == frame) rphanim_HierarchyDestroy(ext->hierarchy);
    ext->hierarchy = nullptr;
    rphanim_FrameSetHierarchy(frame, h);
    used += HIERARCHY_HEAD + NODE_RECORD * count;
  }
  // Whatever else the entry holds is not ours to read.
  return bastream_Skip(stream, static_cast<uint32_t>(length - used));
}

namespace hanim {

bool readInt32s(Stream* stream, int32_t* words, uint32_t count) {
  // count x 4 bytes, e.g. 12 for 3 words; a partial read counts as failure.
  const uint32_t size = count * sizeof(int32_t);
  if (bastream_Read(stream, words, size) != size) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  // Converted in place, only once the whole block has arrived.
  babinary_FromLittleEndian32(words, size);
  return true;
}

}  // namespace hanim
