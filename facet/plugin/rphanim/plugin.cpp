// The plugin's attach, its engine open and close, and the keyframe-scheme table.
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace hanim {

// -1 until the attach registers the frame extension; frameExt adds it to a frame's address.
int32_t frameOffset = -1;
FreeList* animationFreeList = nullptr;

namespace {

// Filled by rphanim_RegisterKeyFrameScheme and emptied by the close.
KeyFrameScheme schemes[HANIM_MAX_SCHEMES];
int32_t numSchemes = 0;

constexpr KeyFrameScheme standardScheme = {
    STDKEYFRAME_TYPE,           STDKEYFRAME_SIZE,           stdkey_KeyFrameToMatrix,
    stdkey_KeyFrameBlend,       stdkey_KeyFrameInterpolate, stdkey_KeyFrameAdd,
    stdkey_KeyFrameMulRecip,    stdkey_KeyFrameStreamRead,  stdkey_KeyFrameStreamWrite,
    stdkey_KeyFrameStreamGetSize};

}  // namespace

const KeyFrameScheme* findScheme(uint32_t typeID) {
  for (int32_t i = 0; i < numSchemes; ++i) {
    // Registration refuses duplicate type ids, so the first match is the only one.
    if (schemes[i].typeID == typeID) return &schemes[i];
  }
  return nullptr;
}

int32_t largestKeyFrameSize() {
  // 0 with no schemes registered, so frame entries with a keyframe size above 0 are refused until
  // the engine open registers the standard scheme.
  int32_t largest = 0;
  for (int32_t i = 0; i < numSchemes; ++i) {
    if (schemes[i].keyFrameSize > largest) largest = schemes[i].keyFrameSize;
  }
  return largest;
}

}  // namespace hanim

int32_t rphanim_PluginAttach() {
  // Returns 0 at the first registration that fails; frameOffset must be set before any frame
  // extension is touched.
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_HANIM, rphanim_Open, rphanim_Close) < 0) return 0;
  hanim::frameOffset = baframe_RegisterPlugin(sizeof(hanim::FrameExt), PLUGIN_ID_HANIM, rphanim_FrameExtConstructor,
                                              rphanim_FrameExtDestructor, rphanim_FrameExtCopy);
  if (hanim::frameOffset < 0) return 0;
  if (babinfrm_FrameRegisterPluginStream(PLUGIN_ID_HANIM, rphanim_FrameStreamRead, rphanim_FrameStreamWrite,
                                         rphanim_FrameStreamGetSize) < 0) {
    return 0;
  }
  return 1;
}

void* rphanim_Open(void* instance, int32_t, int32_t) {
  hanim::animationFreeList = bamemory_FreeListCreate(sizeof(Animation), 20, alignof(Animation));
  if (hanim::animationFreeList == nullptr) return nullptr;
  // Registered on each open, its result unchecked; the close empties the table, so a reopen
  // registers it again without a duplicate error.
  rphanim_RegisterKeyFrameScheme(&hanim::standardScheme);
  return instance;
}

void* rphanim_Close(void* instance, int32_t, int32_t) {
  hanim::numSchemes = 0;
  if (hanim::animationFreeList != nullptr) bamemory_FreeListDestroy(hanim::animationFreeList);
  hanim::animationFreeList = nullptr;
  return instance;
}

int32_t rphanim_RegisterKeyFrameScheme(const KeyFrameScheme* scheme) {
  // Checks run in order: full table, taken type id, then keyframe size.
  if (hanim::numSchemes == HANIM_MAX_SCHEMES) {
    baerr_Record(PLUGIN_ID_HANIM, HANIM_ERR_SCHEMETABLEFULL);
    return 0;
  }
  if (hanim::findScheme(scheme->typeID) != nullptr) {
    baerr_Record(PLUGIN_ID_HANIM, HANIM_ERR_SCHEMEREGISTERED);
    return 0;
  }
  // The stepping reads every keyframe's previous link and time, and keyframes
  // lie packed in the buffers: a keyframe holds both and keeps them aligned.
  if (scheme->keyFrameSize < static_cast<int32_t>(sizeof(AnimKeyFrameHeader)) ||
      scheme->keyFrameSize % static_cast<int32_t>(alignof(AnimKeyFrameHeader)) != 0) {
    baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
    return 0;
  }
  // The scheme is copied, so the caller's struct need not outlive the call.
  hanim::schemes[hanim::numSchemes++] = *scheme;
  return 1;
}
