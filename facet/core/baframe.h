// Frames: transform hierarchies with a modelling matrix relative to the
// parent and a cached local-to-world matrix, brought up to date through the
// engine's dirty-frame list. Also the object-to-frame link and frame lists.
#pragma once

#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"

struct Stream;

// Private flag bits of a frame.
enum : uint8_t {
  FRAME_HIERARCHYSYNCLTM = 0x01,  // root: matrices need updating
  FRAME_HIERARCHYSYNCOBJ = 0x02,  // root: objects need synchronising
  FRAME_SUBTREESYNCLTM = 0x04,    // this frame's modelling matrix changed
  FRAME_SUBTREESYNCOBJ = 0x08,    // this frame's objects need synchronising
  FRAME_STATIC = 0x10,            // the caller's own record, initialised in place
  FRAME_HIERARCHYSYNC = FRAME_HIERARCHYSYNCLTM | FRAME_HIERARCHYSYNCOBJ,
};

struct Frame {
  uint8_t type;
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  Frame* parent;
  LLLink inDirtyListLink;
  Matrix modelling;
  Matrix ltm;
  LLLink objectList;
  Frame* child;
  Frame* next;
  Frame* root;
};

// The header of every object that attaches to a frame (cameras, lights, atomics).
struct ObjectHasFrame {
  uint8_t type;
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  Frame* frame;
  LLLink lFrame;
  ObjectHasFrame* (*sync)(ObjectHasFrame* object);
};

struct FrameList {
  Frame** frames;
  int32_t numFrames;
};

using FrameCallBack = Frame* (*)(Frame* frame, void* data);
using ObjectCallBack = ObjectHasFrame* (*)(ObjectHasFrame* object, void* data);

Frame* baframe_Create();
int32_t baframe_InitStatic(Frame* frame);
int32_t baframe_Destroy(Frame* frame);
int32_t baframe_DeInitStatic(Frame* frame);
int32_t baframe_DestroyHierarchy(Frame* frame);

Frame* baframe_AddChild(Frame* parent, Frame* child);
Frame* baframe_RemoveChild(Frame* child);
Frame* baframe_ForAllChildren(Frame* frame, FrameCallBack callBack, void* data);
Frame* baframe_ForAllObjects(Frame* frame, ObjectCallBack callBack, void* data);
int32_t baframe_Count(const Frame* frame);
Frame* baframe_GetRoot(const Frame* frame);
uint32_t baframe_IsDirty(const Frame* frame);

Frame* baframe_Translate(Frame* frame, const V3d* v, int32_t combine);
Frame* baframe_Scale(Frame* frame, const V3d* v, int32_t combine);
Frame* baframe_Transform(Frame* frame, const Matrix* m, int32_t combine);
Frame* baframe_Rotate(Frame* frame, const V3d* axis, float angle, int32_t combine);
Frame* baframe_SetIdentity(Frame* frame);
Frame* baframe_Orthonormalize(Frame* frame);

Frame* baframe_SetDirty(Frame* frame);
// The same operation under the name the world and game layers use.
Frame* baframe_MarkDirty(Frame* frame);
Matrix* baframe_GetLTM(Frame* frame);

Frame* baframe_CloneHierarchy(Frame* root);
Frame* baframe_CloneHierarchyRestore(Frame* root);
Frame* baframe_RecomputeRoot(Frame* frame);

int32_t baframe_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baframe_GetPluginOffset(uint32_t pluginID);
int32_t baframe_ReserveSpace(int32_t size);
int32_t babinfrm_FrameRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                           PluginDataChunkWriteCallBack writeCB,
                                           PluginDataChunkGetSizeCallBack getSizeCB);
int32_t babinfrm_FrameSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);

int32_t basync_SyncDirtyFrames();
void basync_SyncHierarchyLTM(Frame* root);

void batypehf_SetFrame(ObjectHasFrame* object, Frame* frame);
void batypehf_RemoveFrame(ObjectHasFrame* object);

FrameList* babinfrm_FrameListInitialize(FrameList* list, Frame* root);
int32_t babinfrm_FrameListFindFrame(const FrameList* list, const Frame* frame, int32_t* index);
FrameList* babinfrm_FrameListDeinitialize(FrameList* list);
int32_t babinfrm_FrameListStreamGetSize(const FrameList* list);
const FrameList* babinfrm_FrameListStreamWrite(const FrameList* list, Stream* stream);
FrameList* babinfrm_FrameListStreamRead(Stream* stream, FrameList* list);

// Frame module (0x403).
void* baframe_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baframe_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baframe_GlobalsSize;
