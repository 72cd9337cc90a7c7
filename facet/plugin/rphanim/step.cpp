// A hierarchy's current animation and its time: stepping forwards and
// backwards through the keyframe intervals, wrapping at the ends, and the
// animation and loop callbacks.
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace {

int32_t refuse(int32_t pluginID, int32_t code) {
  baerr_Record(pluginID, code);
  return 0;
}

// Keyframes of a size fixed at compile time copy as whole words.
template <int32_t FixedSize>
void copyKeyFrame(void* to, const void* from, size_t size) {
  if constexpr (FixedSize > 0) {
    std::memcpy(to, from, FixedSize);
  } else {
    std::memcpy(to, from, size);
  }
}

void* keyFrame(AnimHierarchy* h, AnimKeyFrameBuffer buffer, int32_t node) {
  return rphanim_HierarchyKeyFrame(h, buffer, node);
}

float timeOf(const void* keyFrame) { return static_cast<const AnimKeyFrameHeader*>(keyFrame)->time; }

// Calls a callback; one that answers null is removed.
void fire(AnimHierarchy* h, AnimCallBack& callBack, void* data) {
  if (callBack != nullptr && callBack(h, data) == nullptr) callBack = nullptr;
}

void fireCallBacks(AnimHierarchy* h, bool crossed, bool wrapped) {
  if (crossed) fire(h, h->animCallBack, h->animCallBackData);
  if (wrapped) fire(h, h->animLoopCallBack, h->animLoopCallBackData);
}

// Nodes whose interpolated keyframe is not yet at the current time.
void interpolateNodes(AnimHierarchy* h) {
  const float time = h->currentTime;
  for (int32_t i = 0; i < h->numNodes; ++i) {
    void* out = keyFrame(h, HANIM_INTERPOLATED, i);
    if (timeOf(out) != time) {
      h->keyFrameInterpolateCB(out, keyFrame(h, HANIM_INTERVALSTART, i), keyFrame(h, HANIM_INTERVALEND, i), time);
    }
  }
}

template <int32_t FixedSize>
int32_t stepForward(AnimHierarchy* h, float delta) {
  Animation* animation = h->currentAnim;
  if (animation == nullptr) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  if (!(delta > 0.0f)) return 1;
  const float duration = animation->duration;
  const float callBackTime = h->animCallBackTime;
  bool crossed = h->currentTime < callBackTime && h->currentTime + delta >= callBackTime;
  bool wrapped = false;
  float time = h->currentTime + delta;
  if (time > duration) {
    // The first wrap leaves the largest remainder, so it alone decides
    // whether the callback time was met; many durations go in one step.
    wrapped = true;
    time -= duration;
    crossed = crossed || time >= callBackTime;
    if (time > duration) {
      time = std::fmod(time, duration);
      if (time == 0.0f) time = duration;
    }
    hanim::makeCurrent(h, animation);
    h->currentTime = time;
  } else {
    h->currentTime = time;
  }
  // After a backward step the intervals are rebuilt from the start.
  if (h->nextFrame == nullptr) {
    hanim::makeCurrent(h, animation);
    stepForward<FixedSize>(h, time);
  }
  // Each needed keyframe is the next one in the block: it continues the node
  // whose interval ended earliest before the current time.
  const size_t size = FixedSize > 0 ? FixedSize : static_cast<size_t>(h->currentKeyFrameSize);
  const char* blockEnd = static_cast<const char*>(animation->frames) + static_cast<size_t>(animation->numFrames) * size;
  auto* next = static_cast<char*>(h->nextFrame);
  for (;;) {
    int32_t node = -1;
    float earliest = 0.0f;
    for (int32_t i = 0; i < h->numNodes; ++i) {
      const float end = timeOf(keyFrame(h, HANIM_INTERVALEND, i));
      if (end < h->currentTime && (node < 0 || end < earliest)) {
        node = i;
        earliest = end;
      }
    }
    if (node < 0 || next == blockEnd) break;
    copyKeyFrame<FixedSize>(keyFrame(h, HANIM_INTERVALSTART, node), keyFrame(h, HANIM_INTERVALEND, node), size);
    copyKeyFrame<FixedSize>(keyFrame(h, HANIM_INTERVALEND, node), next, size);
    next += size;
  }
  h->nextFrame = next;
  interpolateNodes(h);
  fireCallBacks(h, crossed, wrapped);
  return 1;
}

}  // namespace

namespace hanim {

void makeCurrent(AnimHierarchy* h, Animation* animation) {
  const KeyFrameScheme* scheme = animation->scheme;
  h->currentAnim = animation;
  h->currentTime = 0.0f;
  h->currentKeyFrameSize = scheme->keyFrameSize;
  h->keyFrameToMatrixCB = scheme->keyFrameToMatrixCB;
  h->keyFrameBlendCB = scheme->keyFrameBlendCB;
  h->keyFrameInterpolateCB = scheme->keyFrameInterpolateCB;
  h->keyFrameAddCB = scheme->keyFrameAddCB;
  const size_t nodesBytes = static_cast<size_t>(h->numNodes) * static_cast<size_t>(scheme->keyFrameSize);
  const auto* frames = static_cast<const char*>(animation->frames);
  std::memcpy(keyFrame(h, HANIM_INTERPOLATED, 0), frames, nodesBytes);
  std::memcpy(keyFrame(h, HANIM_INTERVALSTART, 0), frames, nodesBytes);
  std::memcpy(keyFrame(h, HANIM_INTERVALEND, 0), frames + nodesBytes, nodesBytes);
  h->nextFrame = const_cast<char*>(frames) + 2 * nodesBytes;
}

}  // namespace hanim

int32_t rphanim_HierarchySetKeyFrameCallBacks(AnimHierarchy* hierarchy, uint32_t typeID) {
  const KeyFrameScheme* scheme = hanim::findScheme(typeID);
  if (scheme == nullptr) return refuse(PLUGIN_ID_HANIM, HANIM_ERR_SCHEMEUNKNOWN);
  // The operations read whole keyframes of the scheme from the buffers.
  if (scheme->keyFrameSize > hierarchy->maxKeyFrameSize) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  hierarchy->keyFrameToMatrixCB = scheme->keyFrameToMatrixCB;
  hierarchy->keyFrameBlendCB = scheme->keyFrameBlendCB;
  hierarchy->keyFrameInterpolateCB = scheme->keyFrameInterpolateCB;
  hierarchy->keyFrameAddCB = scheme->keyFrameAddCB;
  return 1;
}

int32_t rphanim_HierarchySetCurrentAnim(AnimHierarchy* hierarchy, Animation* animation) {
  // The buffers hold keyframes of the hierarchy's maximum size, and the
  // stepping reads keyframes 0 to 2N-1 and the order after them for N nodes.
  if (animation->scheme->keyFrameSize > hierarchy->maxKeyFrameSize) {
    return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  }
  if (animation->numNodes == 0 && hanim::keyFrameOrderFits(animation, hierarchy->numNodes)) {
    animation->numNodes = hierarchy->numNodes;
  }
  if (animation->numNodes != hierarchy->numNodes) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  hanim::makeCurrent(hierarchy, animation);
  return 1;
}

int32_t rphanim_HierarchyAddAnimTime(AnimHierarchy* hierarchy, float delta) {
  return stepForward<0>(hierarchy, delta);
}

int32_t rphanim_HierarchyStdKeyFrameAddAnimTime(AnimHierarchy* hierarchy, float delta) {
  // Keyframes of another size step the general way.
  if (hierarchy->currentKeyFrameSize != STDKEYFRAME_SIZE) return stepForward<0>(hierarchy, delta);
  return stepForward<STDKEYFRAME_SIZE>(hierarchy, delta);
}

int32_t rphanim_HierarchySubAnimTime(AnimHierarchy* hierarchy, float delta) {
  Animation* animation = hierarchy->currentAnim;
  if (animation == nullptr) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  const float duration = animation->duration;
  const float callBackTime = hierarchy->animCallBackTime;
  bool crossed = hierarchy->currentTime > callBackTime && hierarchy->currentTime - delta <= callBackTime;
  bool wrapped = false;
  float time = hierarchy->currentTime - delta;
  hierarchy->currentTime = time;
  if (time < 0.0f) {
    wrapped = true;
    time += duration;
    if (time < 0.0f) {
      time = std::fmod(time, duration);
      if (time < 0.0f) time += duration;
    }
    hanim::makeCurrent(hierarchy, animation);
    rphanim_HierarchyAddAnimTime(hierarchy, time);
    crossed = crossed || time < callBackTime;
  }
  // Back along each node's chain until its interval holds the time. A node's
  // first keyframe names itself: the walk stops there, with both ends on it.
  const size_t size = static_cast<size_t>(hierarchy->currentKeyFrameSize);
  for (int32_t i = 0; i < hierarchy->numNodes; ++i) {
    void* start = keyFrame(hierarchy, HANIM_INTERVALSTART, i);
    int32_t startIndex = -1;
    while (time < timeOf(start)) {
      const int32_t previous = static_cast<const AnimKeyFrameHeader*>(start)->prevFrame;
      if (previous == startIndex) break;
      std::memcpy(keyFrame(hierarchy, HANIM_INTERVALEND, i), start, size);
      std::memcpy(start, hanim::animationKeyFrame(animation, previous), size);
      startIndex = previous;
    }
  }
  interpolateNodes(hierarchy);
  hierarchy->nextFrame = nullptr;
  fireCallBacks(hierarchy, crossed, wrapped);
  return 1;
}

int32_t rphanim_HierarchySetCurrentAnimTime(AnimHierarchy* hierarchy, float time) {
  if (hierarchy->currentAnim == nullptr) return refuse(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
  const float delta = time - hierarchy->currentTime;
  if (delta < 0.0f) return rphanim_HierarchySubAnimTime(hierarchy, -delta);
  if (hierarchy->nextFrame != nullptr) return rphanim_HierarchyAddAnimTime(hierarchy, delta);
  hanim::makeCurrent(hierarchy, hierarchy->currentAnim);
  return rphanim_HierarchyAddAnimTime(hierarchy, time);
}

AnimHierarchy* rphanim_HierarchySetAnimCallBack(AnimHierarchy* hierarchy, AnimCallBack callBack, float time,
                                                void* data) {
  hierarchy->animCallBack = callBack;
  hierarchy->animCallBackTime = time;
  hierarchy->animCallBackData = data;
  return hierarchy;
}

AnimHierarchy* rphanim_HierarchySetAnimLoopCallBack(AnimHierarchy* hierarchy, AnimCallBack callBack, void* data) {
  hierarchy->animLoopCallBack = callBack;
  hierarchy->animLoopCallBackData = data;
  return hierarchy;
}
