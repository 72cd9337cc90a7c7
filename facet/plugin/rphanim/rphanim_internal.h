// What the files of the hierarchical-animation plugin share and nobody else uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/rphanim.h"

struct FreeList;

namespace hanim {

// The frame extension.
struct FrameExt {
  int32_t id;
  AnimHierarchy* hierarchy;
};

// Module state, set by the attach and by the engine open.
extern int32_t frameOffset;
extern FreeList* animationFreeList;

inline FrameExt* frameExt(Frame* frame) {
  return reinterpret_cast<FrameExt*>(reinterpret_cast<char*>(frame) + frameOffset);
}

// The registered scheme of that type id, null when none.
const KeyFrameScheme* findScheme(uint32_t typeID);
// The largest keyframe of the registered schemes, in bytes.
int32_t largestKeyFrameSize();

// A hierarchy record with zeroed buffers of numNodes x maxKeyFrameSize x 3
// bytes and its own node and matrix arrays (no matrices with
// HANIM_NOMATRICES); the nodes get their indices, null frames and no flags.
// Null with the error recorded when a size does not fit or memory runs out.
AnimHierarchy* allocateHierarchy(int32_t numNodes, uint32_t flags, int32_t maxKeyFrameSize);

// Whether node flags keep the update walk's stack inside its 32 entries:
// a push needs a free entry, a pop an entry above the bottom one.
bool nestingFits(const AnimNodeInfo* nodes, int32_t numNodes);

// Keyframe `index` of an animation's block.
inline AnimKeyFrameHeader* animationKeyFrame(const Animation* animation, int32_t index) {
  return reinterpret_cast<AnimKeyFrameHeader*>(static_cast<char*>(animation->frames) +
                                               static_cast<size_t>(index) *
                                                   static_cast<size_t>(animation->scheme->keyFrameSize));
}

// Whether the animation's keyframes are in the stepping order for numNodes
// nodes, each node's chain ending at the duration.
bool keyFrameOrderFits(const Animation* animation, int32_t numNodes);

// Makes the animation current at time 0: scheme operations, the three
// buffers from keyframes 0 to 2N-1, the next keyframe 2N.
void makeCurrent(AnimHierarchy* hierarchy, Animation* animation);

// Whole little-endian words from a stream; a short read records an error.
bool readInt32s(Stream* stream, int32_t* words, uint32_t count);

// Reads `count` records with read(stream, record) -> bool into a block that
// grows as they arrive, so that a count which only a length field vouches for
// costs no more memory than the stream holds. On failure the block is freed.
template <typename T, typename Read>
bool readGrowing(Stream* stream, int32_t count, T** out, Read read) {
  T* block = nullptr;
  int32_t capacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!bamemory_GrowForIndex(&block, &capacity, i, count)) {
      baerr_Record(PLUGIN_ID_HANIM, BAERR_NOMEM);
      bamemory_Free(block);
      return false;
    }
    if (!read(stream, block[i])) {
      bamemory_Free(block);
      return false;
    }
  }
  *out = block;
  return true;
}

// The standard keyframe's rotation and translation as a matrix; the update
// walk computes it inline.
inline void stdKeyFrameToMatrix(Matrix* m, const StdKeyFrame* k) {
  const float x = k->q.x, y = k->q.y, z = k->q.z, w = k->q.w;
  m->right = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
  m->up = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
  m->at = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
  m->pos = k->t;
  m->flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
}

// The slerp's own arc cosine (rational approximation, table square roots)
// and sine (odd Taylor polynomial to the 13th power).
float arcCos(float c);
float sine(float x);

}  // namespace hanim

// The frame extension's callbacks, registered by the attach.
void* rphanim_FrameExtConstructor(void* frame, int32_t offset, int32_t size);
void* rphanim_FrameExtDestructor(void* frame, int32_t offset, int32_t size);
void* rphanim_FrameExtCopy(void* dst, const void* src, int32_t offset, int32_t size);
Stream* rphanim_FrameStreamRead(Stream* stream, int32_t length, void* frame, int32_t offset, int32_t size);
Stream* rphanim_FrameStreamWrite(Stream* stream, int32_t length, const void* frame, int32_t offset, int32_t size);
int32_t rphanim_FrameStreamGetSize(const void* frame, int32_t offset, int32_t size);

// The engine open and close of the module.
void* rphanim_Open(void* instance, int32_t offset, int32_t size);
void* rphanim_Close(void* instance, int32_t offset, int32_t size);
