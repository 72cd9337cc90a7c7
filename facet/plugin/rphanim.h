// Hierarchical animation (plugin 0x11E): hierarchies of nodes bound to a
// model's frames, keyframed animations (".anm" files) of one keyframe scheme,
// stepping them through time, blending hierarchies, and the standard scheme
// (rotation quaternion and translation).
//
// A model's frame list carries each frame's node id and, on the frame at the
// top of the animated part, the hierarchy itself. The game binds it to the
// frames (rphanim_HierarchyAttach), makes an animation current, moves its time
// every frame and then calls rphanim_HierarchyUpdateMatrices.
#pragma once

#include <cstdint>

#include "facet/core/baframe.h"
#include "facet/core/batypes.h"

struct Stream;
struct AnimHierarchy;
struct Animation;

constexpr uint32_t PLUGIN_ID_HANIM = 0x11E;
constexpr uint32_t CHUNK_ANIMATION = 0x1B;
constexpr int32_t ANIMATION_VERSION = 0x100;
constexpr int32_t HANIM_STREAM_VERSION = 0x100;

// Error codes recorded with plugin id 0x11E.
enum : int32_t {
  HANIM_ERR_SCHEMEREGISTERED = 0,  // a scheme of that type id exists already
  HANIM_ERR_SCHEMETABLEFULL = 1,   // sixteen schemes are registered
  HANIM_ERR_SCHEMEUNKNOWN = 2,     // no scheme has that type id
};

// Hierarchy flags.
enum : uint32_t {
  HANIM_SUBHIERARCHY = 0x1,        // shares its parent's node and matrix arrays
  HANIM_NOMATRICES = 0x2,          // keeps no node matrices
  HANIM_UPDATEMODELLING = 0x1000,  // writes each bound frame's modelling matrix
  HANIM_UPDATELTM = 0x2000,        // writes each bound frame's world matrix
  HANIM_LOCALSPACE = 0x4000,       // the root's parent matrix is the identity
};

// Node flags: how the update walk moves between parent matrices.
enum : uint32_t {
  HANIM_POP = 0x1,   // after this node the walk returns to the last saved parent
  HANIM_PUSH = 0x2,  // the parent is saved before this node (siblings follow)
};

// Matrices the update walk can save: the root's parent and 31 pushes.
constexpr int32_t HANIM_STACK_DEPTH = 32;
constexpr int32_t HANIM_MAX_SCHEMES = 16;

// Every keyframe of every scheme begins with these two fields. The previous
// keyframe of the same node is held as its index in the animation's block;
// a node's first keyframe names itself.
struct AnimKeyFrameHeader {
  int32_t prevFrame;
  float time;
};

struct Quat {
  float x, y, z, w;  // w is the scalar part
};

// The standard scheme's keyframe, 36 bytes as in the file.
struct StdKeyFrame {
  int32_t prevFrame;
  float time;
  Quat q;
  V3d t;
};
static_assert(sizeof(StdKeyFrame) == 36);

constexpr uint32_t STDKEYFRAME_TYPE = 1;
constexpr int32_t STDKEYFRAME_SIZE = sizeof(StdKeyFrame);

using KeyFrameToMatrixCallBack = void (*)(Matrix* matrix, void* keyFrame);
// Blend and interpolate may negate `b`'s rotation to take the shorter arc.
using KeyFrameBlendCallBack = void (*)(void* out, void* a, void* b, float alpha);
using KeyFrameInterpolateCallBack = void (*)(void* out, void* a, void* b, float time);
using KeyFrameAddCallBack = void (*)(void* out, void* a, void* b);
using KeyFrameMulRecipCallBack = void (*)(void* keyFrame, void* start);
using KeyFrameStreamReadCallBack = Animation* (*)(Stream* stream, Animation* animation);
using KeyFrameStreamWriteCallBack = int32_t (*)(const Animation* animation, Stream* stream);
using KeyFrameStreamGetSizeCallBack = int32_t (*)(const Animation* animation);

struct KeyFrameScheme {
  uint32_t typeID;
  int32_t keyFrameSize;
  KeyFrameToMatrixCallBack keyFrameToMatrixCB;
  KeyFrameBlendCallBack keyFrameBlendCB;
  KeyFrameInterpolateCallBack keyFrameInterpolateCB;
  KeyFrameAddCallBack keyFrameAddCB;
  KeyFrameMulRecipCallBack keyFrameMulRecipCB;
  KeyFrameStreamReadCallBack keyFrameStreamReadCB;
  KeyFrameStreamWriteCallBack keyFrameStreamWriteCB;
  KeyFrameStreamGetSizeCallBack keyFrameStreamGetSizeCB;
};

// A block of keyframes of one scheme. Keyframes 0 to N-1 are the first of
// nodes 0 to N-1, N to 2N-1 their second; each later one continues the node
// whose interval ends earliest (lowest node on equal times); every node's
// last keyframe lies at the duration.
struct Animation {
  const KeyFrameScheme* scheme;
  int32_t numFrames;
  uint32_t flags;  // kept and written, not interpreted
  float duration;  // seconds
  void* frames;    // numFrames x the scheme's keyframe size
  // The node count the keyframe order was checked for; 0 until checked (an
  // animation read from a stream is checked when read).
  int32_t numNodes;
};

struct AnimNodeInfo {
  int32_t nodeID;
  int32_t nodeIndex;
  uint32_t flags;  // HANIM_PUSH, HANIM_POP
  Frame* frame;    // bound frame, null when unbound
};

using AnimCallBack = AnimHierarchy* (*)(AnimHierarchy* hierarchy, void* data);

// Nodes in depth-first order with one matrix each. Three keyframe buffers
// follow the record in the same allocation: interpolated, interval start and
// interval end, each numNodes keyframes of currentKeyFrameSize bytes.
struct AnimHierarchy {
  uint32_t flags;
  int32_t numNodes;
  Animation* currentAnim;
  float currentTime;
  void* nextFrame;  // next unread keyframe of the current animation; null after a backward step
  AnimCallBack animCallBack;
  void* animCallBackData;
  float animCallBackTime;
  AnimCallBack animLoopCallBack;
  void* animLoopCallBackData;
  Matrix* matrixArray;         // 16-byte aligned inside matrixBlock; null with HANIM_NOMATRICES
  void* matrixBlock;           // as allocated
  AnimNodeInfo* nodeInfo;
  Frame* parentFrame;          // the frame of the root node; the frame that holds a full hierarchy
  int32_t maxKeyFrameSize;     // sizes the keyframe buffers
  int32_t currentKeyFrameSize;
  KeyFrameToMatrixCallBack keyFrameToMatrixCB;
  KeyFrameBlendCallBack keyFrameBlendCB;
  KeyFrameInterpolateCallBack keyFrameInterpolateCB;
  KeyFrameAddCallBack keyFrameAddCB;
  AnimHierarchy* parentHierarchy;  // itself for a full hierarchy
  int32_t offsetInParent;          // the first node's index in the parent hierarchy
  int32_t rootParentOffset;        // sub-hierarchies: the parent's node above the root, -1 for none
};

enum AnimKeyFrameBuffer : int32_t {
  HANIM_INTERPOLATED = 0,
  HANIM_INTERVALSTART = 1,
  HANIM_INTERVALEND = 2,
};

// Node `node`'s keyframe in one of the three buffers.
inline void* rphanim_HierarchyKeyFrame(AnimHierarchy* hierarchy, AnimKeyFrameBuffer buffer, int32_t node) {
  return reinterpret_cast<char*>(hierarchy + 1) +
         (static_cast<size_t>(buffer) * static_cast<size_t>(hierarchy->numNodes) + static_cast<size_t>(node)) *
             static_cast<size_t>(hierarchy->currentKeyFrameSize);
}

// The plugin's attach is declared with the others in facet/plugin/plugins.h.

// Hierarchies. Creation refuses node flags that push deeper than the walk's
// stack or pop below its bottom. Null on failure.
AnimHierarchy* rphanim_HierarchyCreate(int32_t numNodes, const uint32_t* nodeFlags, const int32_t* nodeIDs,
                                       uint32_t flags, int32_t maxKeyFrameSize);
AnimHierarchy* rphanim_HierarchyCreateFromHierarchy(AnimHierarchy* hierarchy, uint32_t flags,
                                                    int32_t maxKeyFrameSize);
// Returns null. A sub-hierarchy frees only itself and must go before its parent.
AnimHierarchy* rphanim_HierarchyDestroy(AnimHierarchy* hierarchy);
// A subtree of `parent` from `startNode` on, animated on its own; a maximum
// keyframe size of -1 takes the parent's sizes.
AnimHierarchy* rphanim_HierarchyCreateSubHierarchy(AnimHierarchy* parent, int32_t startNode, uint32_t flags,
                                                   int32_t maxKeyFrameSize);
int32_t rphanim_HierarchyFindNodeIndex(const AnimHierarchy* hierarchy, int32_t nodeID);
Matrix* rphanim_HierarchyGetMatrixArray(AnimHierarchy* hierarchy);
// Node matrices from the interpolated keyframes, and the bound frames' matrices
// under HANIM_UPDATEMODELLING and HANIM_UPDATELTM.
int32_t rphanim_HierarchyUpdateMatrices(AnimHierarchy* hierarchy);

// Binding nodes to the frames below the parent frame by node id.
AnimHierarchy* rphanim_HierarchyAttach(AnimHierarchy* hierarchy);
AnimHierarchy* rphanim_HierarchyAttachFrameIndex(AnimHierarchy* hierarchy, int32_t nodeIndex);
AnimHierarchy* rphanim_HierarchyDetach(AnimHierarchy* hierarchy);
AnimHierarchy* rphanim_HierarchyDetachFrameIndex(AnimHierarchy* hierarchy, int32_t nodeIndex);

// The frame extension: a node id (-1 by default) and the hierarchy a frame holds.
int32_t rphanim_FrameSetHierarchy(Frame* frame, AnimHierarchy* hierarchy);
AnimHierarchy* rphanim_FrameGetHierarchy(Frame* frame);
int32_t rphanim_FrameSetID(Frame* frame, int32_t id);
int32_t rphanim_FrameGetID(Frame* frame);

// Keyframe schemes; the standard one is registered at every engine open.
int32_t rphanim_RegisterKeyFrameScheme(const KeyFrameScheme* scheme);

// Animations.
Animation* rphanim_AnimationCreate(uint32_t typeID, int32_t numFrames, uint32_t flags, float duration);
int32_t rphanim_AnimationDestroy(Animation* animation);
// An ".anm" file: one animation chunk. Null when it cannot be read or its
// keyframes are not in the order above.
Animation* rphanim_AnimationRead(const char* fileName);
int32_t rphanim_AnimationWrite(const Animation* animation, const char* fileName);
// The chunk's body; the caller has read the chunk header.
Animation* rphanim_AnimationStreamRead(Stream* stream);
int32_t rphanim_AnimationStreamWrite(const Animation* animation, Stream* stream);
int32_t rphanim_AnimationStreamGetSize(const Animation* animation);
// Makes every node's keyframes relative to its pose at `time`.
int32_t rphanim_AnimationMakeDelta(Animation* animation, int32_t numNodes, float time);

// Time. Making an animation current refuses one whose keyframes are larger
// than the hierarchy's maximum or ordered for another node count.
int32_t rphanim_HierarchySetKeyFrameCallBacks(AnimHierarchy* hierarchy, uint32_t typeID);
int32_t rphanim_HierarchySetCurrentAnim(AnimHierarchy* hierarchy, Animation* animation);
int32_t rphanim_HierarchySetCurrentAnimTime(AnimHierarchy* hierarchy, float time);
int32_t rphanim_HierarchyAddAnimTime(AnimHierarchy* hierarchy, float delta);
int32_t rphanim_HierarchyStdKeyFrameAddAnimTime(AnimHierarchy* hierarchy, float delta);
int32_t rphanim_HierarchySubAnimTime(AnimHierarchy* hierarchy, float delta);
// A callback returning null is removed.
AnimHierarchy* rphanim_HierarchySetAnimCallBack(AnimHierarchy* hierarchy, AnimCallBack callBack, float time,
                                                void* data);
AnimHierarchy* rphanim_HierarchySetAnimLoopCallBack(AnimHierarchy* hierarchy, AnimCallBack callBack, void* data);

// Interpolated keyframes of hierarchies combined by the output's scheme.
int32_t rphanim_HierarchyBlend(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2, float alpha);
int32_t rphanim_HierarchyAddTogether(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2);
int32_t rphanim_HierarchyCopy(AnimHierarchy* out, AnimHierarchy* in);
// Node k of a sub-hierarchy stands for node offsetInParent + k of the main one.
int32_t rphanim_HierarchyBlendSubHierarchy(AnimHierarchy* out, AnimHierarchy* in1, AnimHierarchy* in2, float alpha);
int32_t rphanim_HierarchyAddSubHierarchy(AnimHierarchy* out, AnimHierarchy* main, AnimHierarchy* sub);

// The standard scheme (type 1).
void stdkey_KeyFrameToMatrix(Matrix* matrix, void* keyFrame);
void stdkey_KeyFrameBlend(void* out, void* a, void* b, float alpha);
void stdkey_KeyFrameInterpolate(void* out, void* a, void* b, float time);
void stdkey_KeyFrameAdd(void* out, void* a, void* b);
void stdkey_KeyFrameMulRecip(void* keyFrame, void* start);
Animation* stdkey_KeyFrameStreamRead(Stream* stream, Animation* animation);
int32_t stdkey_KeyFrameStreamWrite(const Animation* animation, Stream* stream);
int32_t stdkey_KeyFrameStreamGetSize(const Animation* animation);
