// Animations: the record, its chunk (the whole of an ".anm" file), the check
// of its keyframe order, and delta animations.
#include <climits>
#include <cmath>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace {

constexpr int32_t CHUNK_HEAD = 20;  // version, scheme, count, flags, duration

Animation* refuse(int32_t pluginID, int32_t code) {
  baerr_Record(pluginID, code);
  return nullptr;
}

// The most keyframes a chunk's 32-bit size can announce.
int32_t maxFrames(const KeyFrameScheme* scheme) { return (INT_MAX - CHUNK_HEAD) / scheme->keyFrameSize; }

Animation* newAnimation(const KeyFrameScheme* scheme, int32_t numFrames, uint32_t flags, float duration) {
  auto* animation = static_cast<Animation*>(badevice_FreeListAlloc(hanim::animationFreeList));
  if (animation == nullptr) return refuse(PLUGIN_ID_HANIM, BAERR_NOMEM);
  *animation = {scheme, numFrames, flags, duration, nullptr, 0};
  return animation;
}

// The node count an animation's keyframes are ordered for: the first keyframes
// name themselves, the first that names another begins the second round.
int32_t orderedNodeCount(const Animation* animation) {
  if (animation->numFrames < 2 || hanim::animationKeyFrame(animation, 0)->prevFrame != 0) return 0;
  int32_t n = 1;
  while (n < animation->numFrames && hanim::animationKeyFrame(animation, n)->prevFrame == n) ++n;
  return hanim::keyFrameOrderFits(animation, n) ? n : 0;
}

}  // namespace

namespace hanim {

bool keyFrameOrderFits(const Animation* animation, int32_t numNodes) {
  const int32_t count = animation->numFrames;
  const float duration = animation->duration;
  // A duration of 0 would wrap for ever; every node needs two keyframes.
  if (numNodes < 1 || count / 2 < numNodes || !(duration > 0.0f) || !std::isfinite(duration)) return false;
  const auto at = [animation](int32_t i) { return animationKeyFrame(animation, i); };
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(at(i)->time)) return false;
  }
  auto* ends = static_cast<int32_t*>(bamemory_Malloc(sizeof(int32_t) * static_cast<size_t>(numNodes)));
  if (ends == nullptr) {
    baerr_Record(PLUGIN_ID_HANIM, BAERR_NOMEM);
    return false;
  }
  bool fits = true;
  for (int32_t i = 0; i < numNodes && fits; ++i) {
    const int32_t second = numNodes + i;
    fits = at(i)->prevFrame == i && at(second)->prevFrame == i && at(second)->time >= at(i)->time;
    ends[i] = second;
  }
  // Each later keyframe continues the node the stepping will ask for next:
  // the unfinished one whose interval ends earliest, the lowest on a tie.
  for (int32_t k = 2 * numNodes; k < count && fits; ++k) {
    int32_t node = -1;
    float earliest = 0.0f;
    for (int32_t i = 0; i < numNodes; ++i) {
      const float end = at(ends[i])->time;
      if (end < duration && (node < 0 || end < earliest)) {
        node = i;
        earliest = end;
      }
    }
    fits = node >= 0 && at(k)->prevFrame == ends[node] && at(k)->time >= earliest;
    if (fits) ends[node] = k;
  }
  for (int32_t i = 0; i < numNodes && fits; ++i) fits = at(ends[i])->time == duration;
  bamemory_Free(ends);
  return fits;
}

}  // namespace hanim

Animation* rphanim_AnimationCreate(uint32_t typeID, int32_t numFrames, uint32_t flags, float duration) {
  const KeyFrameScheme* scheme = hanim::findScheme(typeID);
  if (scheme == nullptr) return refuse(PLUGIN_ID_HANIM, HANIM_ERR_SCHEMEUNKNOWN);
  if (numFrames < 0 || numFrames > maxFrames(scheme)) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  Animation* animation = newAnimation(scheme, numFrames, flags, duration);
  if (animation == nullptr) return nullptr;
  if (numFrames > 0) {
    animation->frames = bamemory_Malloc(static_cast<size_t>(numFrames) * static_cast<size_t>(scheme->keyFrameSize));
    if (animation->frames == nullptr) {
      badevice_FreeListFree(hanim::animationFreeList, animation);
      return refuse(PLUGIN_ID_HANIM, BAERR_NOMEM);
    }
  }
  return animation;
}

int32_t rphanim_AnimationDestroy(Animation* animation) {
  bamemory_Free(animation->frames);
  badevice_FreeListFree(hanim::animationFreeList, animation);
  return 1;
}

int32_t rphanim_AnimationStreamGetSize(const Animation* animation) {
  return CHUNK_HEAD + animation->scheme->keyFrameStreamGetSizeCB(animation);
}

int32_t rphanim_AnimationStreamWrite(const Animation* animation, Stream* stream) {
  const int32_t head[4] = {ANIMATION_VERSION, static_cast<int32_t>(animation->scheme->typeID), animation->numFrames,
                           static_cast<int32_t>(animation->flags)};
  if (babinary_WriteChunkHeader(stream, CHUNK_ANIMATION, static_cast<uint32_t>(rphanim_AnimationStreamGetSize(animation)),
                                LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_StreamWriteInt32(stream, head, sizeof(head)) == nullptr ||
      babinary_StreamWriteReals(stream, &animation->duration, sizeof(float)) == nullptr) {
    return 0;
  }
  return animation->scheme->keyFrameStreamWriteCB(animation, stream) ? 1 : 0;
}

Animation* rphanim_AnimationStreamRead(Stream* stream) {
  int32_t version = 0;
  if (!hanim::readInt32s(stream, &version, 1)) return nullptr;
  if (version != ANIMATION_VERSION) return refuse(PLUGIN_ID_CORE, BAERR_BADVERSION);
  int32_t head[3];  // scheme, count, flags
  float duration = 0.0f;
  if (!hanim::readInt32s(stream, head, 1)) return nullptr;
  const KeyFrameScheme* scheme = hanim::findScheme(static_cast<uint32_t>(head[0]));
  if (scheme == nullptr) return refuse(PLUGIN_ID_HANIM, HANIM_ERR_SCHEMEUNKNOWN);
  if (!hanim::readInt32s(stream, head + 1, 2)) return nullptr;
  if (bastream_Read(stream, &duration, sizeof(duration)) != sizeof(duration)) return refuse(PLUGIN_ID_CORE, BAERR_READ);
  babinary_RealsToFloat32(&duration, sizeof(duration));
  if (head[1] < 0 || head[1] > maxFrames(scheme)) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  Animation* animation = newAnimation(scheme, head[1], static_cast<uint32_t>(head[2]), duration);
  if (animation == nullptr) return nullptr;
  if (scheme->keyFrameStreamReadCB(stream, animation) == nullptr) {
    badevice_FreeListFree(hanim::animationFreeList, animation);
    return nullptr;
  }
  // The stepping trusts the keyframe order: an animation that breaks it goes now.
  animation->numNodes = orderedNodeCount(animation);
  if (animation->numNodes == 0) {
    rphanim_AnimationDestroy(animation);
    return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  }
  return animation;
}

Animation* rphanim_AnimationRead(const char* fileName) {
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, fileName);
  if (stream == nullptr) return nullptr;
  Animation* animation = nullptr;
  if (babinary_FindChunk(stream, CHUNK_ANIMATION, nullptr, nullptr)) animation = rphanim_AnimationStreamRead(stream);
  bastream_Close(stream, nullptr);
  return animation;
}

int32_t rphanim_AnimationWrite(const Animation* animation, const char* fileName) {
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_WRITE, fileName);
  if (stream == nullptr) return 0;
  int32_t written = rphanim_AnimationStreamWrite(animation, stream);
  // What the file system refuses only when the buffered bytes go out is a failed write too.
  if (written && badevice_engineInstance->fileFuncs.flush(stream->file) != 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_WRITE);
    written = 0;
  }
  if (!bastream_Close(stream, nullptr)) written = 0;
  return written;
}

int32_t rphanim_AnimationMakeDelta(Animation* animation, int32_t numNodes, float time) {
  const KeyFrameScheme* scheme = animation->scheme;
  AnimHierarchy* h = rphanim_HierarchyCreate(numNodes, nullptr, nullptr, 0, scheme->keyFrameSize);
  if (h == nullptr) return 0;
  if (!rphanim_HierarchySetCurrentAnim(h, animation)) {
    rphanim_HierarchyDestroy(h);
    return 0;
  }
  rphanim_HierarchySetCurrentAnimTime(h, time);
  for (int32_t n = 0; n < numNodes; ++n) {
    void* start = rphanim_HierarchyKeyFrame(h, HANIM_INTERPOLATED, n);
    int32_t k = n;
    // Along the node's chain to its keyframe at the duration; a chain that
    // stops earlier, or a keyframe that names itself, ends the walk there.
    for (;;) {
      AnimKeyFrameHeader* frame = hanim::animationKeyFrame(animation, k);
      scheme->keyFrameMulRecipCB(frame, start);
      if (frame->time == animation->duration) break;
      int32_t next = k + 1;
      while (next < animation->numFrames && hanim::animationKeyFrame(animation, next)->prevFrame != k) ++next;
      if (next == animation->numFrames) break;
      k = next;
    }
  }
  rphanim_HierarchyDestroy(h);
  return 1;
}
