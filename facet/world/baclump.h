// Atomics and clumps: an atomic draws one geometry placed by a frame; a clump
// groups atomics, lights and cameras under one frame hierarchy, as a ".dff"
// model holds them. Also the clump chunk and the atomic rights sub-chunk.
#pragma once

#include <cstdint>

#include "facet/core/baframe.h"
#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"

struct Geometry;
struct Light;
struct Pipeline;
struct RenderCamera;
struct ResEntry;
struct Stream;

constexpr uint8_t ATOMIC_OBJECT_TYPE = 1;
constexpr uint8_t CLUMP_OBJECT_TYPE = 2;

// Atomic flags.
enum : uint8_t {
  ATOMIC_COLLISIONTEST = 0x01,  // set on creation, kept through streams
  ATOMIC_RENDER = 0x04,         // drawn by baclump_Render
};

// Atomic private flags: the world-space sphere must be recomputed.
constexpr uint8_t ATOMIC_WORLDBOUNDDIRTY = 0x01;

// Interpolator flags.
enum : int32_t {
  INTERPOLATOR_DIRTYINSTANCE = 0x01,  // instance data to refresh (render pipelines)
  INTERPOLATOR_DIRTYSPHERE = 0x02,    // model-space sphere to recompute from the morph targets
  INTERPOLATOR_NOTALLOWED = 0x04,     // tested by the morph plugin
};

// Which morph targets an atomic shows and how far between them.
struct Interpolator {
  int32_t flags;
  int16_t startMorphTarget;
  int16_t endMorphTarget;
  float time;
  float recipTime;
  float position;
};

struct Atomic;
struct Clump;
using AtomicCallBackRender = Atomic* (*)(Atomic* atomic);
using AtomicCallBack = Atomic* (*)(Atomic* atomic, void* data);
using LightCallBack = Light* (*)(Light* light, void* data);
using CameraCallBackClump = RenderCamera* (*)(RenderCamera* camera, void* data);
using ClumpCallBack = Clump* (*)(Clump* clump, void* data);

struct Atomic {
  ObjectHasFrame object;  // type 1, flags, privateFlags, frame; sync is baclump_AtomicSync
  ResEntry* repEntry;     // instance data of an atomic of several morph targets
  Geometry* geometry;     // one reference held
  Sphere boundingSphere;  // model space
  Sphere worldBoundingSphere;
  Clump* clump;
  LLLink inClumpLink;
  AtomicCallBackRender renderCallBack;
  Interpolator interpolator;
  uint16_t renderFrame;  // set by the world ties and the world's rendering
  uint16_t pad;
  LLLink llWorldSectorsInAtomic;
  Pipeline* pipeline;  // null: the default atomic pipeline
};

struct Clump {
  uint8_t type;
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  Frame* parent;  // root of the clump's hierarchy
  LLLink atomicList;
  LLLink lightList;
  LLLink cameraList;
  LLLink inWorldLink;
  ClumpCallBack callback;
  uint16_t visitStamp;  // the world's clump visits: the render frame it was last visited in
};

// The clump tie on lights and cameras (plugin id 0x10): the clump and the link in its list.
struct ClumpTie {
  Clump* clump;
  LLLink link;
};

constexpr uint32_t PLUGIN_ID_CLUMPTIE = 0x10;
// The atomic and clump engine module.
constexpr uint32_t PLUGIN_ID_CLUMPMODULE = 0x504;
constexpr uint32_t PLUGIN_ID_ATOMICRIGHTS = 0x1F;

// Atomic and clump module (0x504): both free lists from open to close. Close
// destroys every clump and then every atomic still alive.
void* baclump_Open(void* instance, int32_t offset, int32_t size);
void* baclump_Close(void* instance, int32_t offset, int32_t size);
int32_t baclump_GetOpenCount();
extern const int32_t baclump_GlobalsSize;
// The clump tie on cameras and lights; before the engine opens.
int32_t baclump_RegisterTies();

Atomic* baclump_CreateAtomic();
// Releases the geometry and leaves the frame; the caller removes it from its clump first.
int32_t baclump_DestroyAtomic(Atomic* atomic);
// Same geometry, sphere, callback, pipeline and interpolator; no frame, no clump.
Atomic* baclump_CloneAtomic(Atomic* atomic);
// Flags bit 0x01 keeps the atomic's bounding sphere.
Atomic* baclump_SetAtomicGeometry(Atomic* atomic, Geometry* geometry, uint32_t flags);
Atomic* baclump_SetAtomicFrame(Atomic* atomic, Frame* frame);
const Sphere* baclump_GetAtomicWorldBoundingSphere(Atomic* atomic);
Atomic* baclump_AtomicSync(Atomic* atomic);
Atomic* baclump_AtomicDefaultRender(Atomic* atomic);
// Makes a geometry used by this atomic alone native by rendering it once.
int32_t baclump_InstanceAtomic(Atomic* atomic);

int32_t baclump_RegisterAtomicPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                     PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baclump_RegisterAtomicPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                           PluginDataChunkWriteCallBack writeCB,
                                           PluginDataChunkGetSizeCallBack getSizeCB);
int32_t baclump_SetAtomicStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t baclump_SetAtomicStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB);
int32_t baclump_GetAtomicPluginOffset(uint32_t pluginID);

Clump* baclump_Create();
// The atomics, lights, cameras and the whole frame hierarchy with it.
int32_t baclump_Destroy(Clump* clump);
// Atomics cloned onto a cloned hierarchy, geometries shared; no lights or cameras.
Clump* baclump_Clone(Clump* clump);
Clump* baclump_AddAtomic(Clump* clump, Atomic* atomic);
Clump* baclump_RemoveAtomic(Clump* clump, Atomic* atomic);
Clump* baclump_AddLight(Clump* clump, Light* light);
Clump* baclump_RemoveLight(Clump* clump, Light* light);
Clump* baclump_AddCamera(Clump* clump, RenderCamera* camera);
Clump* baclump_RemoveCamera(Clump* clump, RenderCamera* camera);
Clump* baclump_GetLightClump(const Light* light);
Clump* baclump_GetCameraClump(const RenderCamera* camera);
int32_t baclump_CountAtomics(const Clump* clump);
int32_t baclump_CountLights(const Clump* clump);
int32_t baclump_CountCameras(const Clump* clump);
// Most recently added first; the callback may remove and destroy the member it is given.
Clump* baclump_ForAllAtomics(Clump* clump, AtomicCallBack callBack, void* data);
Clump* baclump_ForAllLights(Clump* clump, LightCallBack callBack, void* data);
Clump* baclump_ForAllCameras(Clump* clump, CameraCallBackClump callBack, void* data);
// Every atomic with the render flag; null when any render callback returned null.
Clump* baclump_Render(Clump* clump);
Clump* baclump_SetCallBack(Clump* clump, ClumpCallBack callBack);
ClumpCallBack baclump_GetCallBack(const Clump* clump);
Clump* baclump_CreateSpaceClump(const V3d* position, float radius);
inline Clump* baclump_SetFrame(Clump* clump, Frame* frame) {
  clump->parent = frame;
  return clump;
}
inline Frame* baclump_GetFrame(const Clump* clump) { return clump->parent; }

int32_t baclump_RegisterClumpPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                    PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baclump_RegisterClumpPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                          PluginDataChunkWriteCallBack writeCB,
                                          PluginDataChunkGetSizeCallBack getSizeCB);
int32_t baclump_SetClumpStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t baclump_GetClumpPluginOffset(uint32_t pluginID);

// The clump chunk (".dff" models): struct, frame list, geometry list (each
// geometry once), atomics, lights and cameras by frame index, extension.
constexpr uint32_t CHUNK_CLUMP = 0x10;
constexpr uint32_t CHUNK_ATOMIC = 0x14;
constexpr uint32_t CHUNK_GEOMETRYLIST = 0x1A;
constexpr uint32_t ATOMIC_STRUCT_SIZE = 16;
constexpr uint32_t CLUMP_STRUCT_SIZE = 12;
// Clump structs of this version and later hold light and camera counts.
constexpr uint32_t CLUMP_LIGHTS_VERSION = 0x33001;

struct ClumpChunkInfo {
  int32_t numAtomics;
  int32_t numLights;
  int32_t numCameras;
};

// The geometries of a clump's chunk, each holding one reference.
struct GeometryList {
  Geometry** geometries;
  int32_t numGeoms;
};

// What an atomic's chunk is written against.
struct ClumpWriteContext {
  Stream* stream;
  const FrameList* frameList;
  const GeometryList* geometryList;
};

// Body bytes of the clump chunk.
uint32_t baclump_StreamGetSize(const Clump* clump);
const Clump* baclump_StreamWrite(const Clump* clump, Stream* stream);
// After the clump chunk's header. Null with a report for anything that does not
// fit: bad versions, counts, indices or sizes; nothing read is left behind.
Clump* baclump_StreamRead(Stream* stream);
// After the atomic chunk's header; frame and geometry by index into the lists.
Atomic* baclump_AtomicStreamRead(Stream* stream, const FrameList* frameList, const GeometryList* geometryList);
const Atomic* baclump_AtomicStreamWrite(const Atomic* atomic, const ClumpWriteContext* context);
// The stand-alone atomic chunk: its struct, its own geometry chunk, its extension; no frame.
uint32_t baclump_AtomicStreamGetSize(const Atomic* atomic);
const Atomic* baclump_AtomicStreamWriteAlone(const Atomic* atomic, Stream* stream);
Atomic* baclump_AtomicStreamReadAlone(Stream* stream);
// The clump struct alone (light and camera counts 0 below version 0x33001);
// *consumed is the struct chunk's length plus 12.
ClumpChunkInfo* baclump_StreamReadStruct(Stream* stream, ClumpChunkInfo* info, uint32_t* consumed);

// The atomic rights sub-chunk (plugin id 0x1F): the atomic pipeline's plugin id
// and data, which give a loaded atomic back to its plugin's pipeline.
Stream* baclump_RightsStreamRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* baclump_RightsStreamWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t baclump_RightsStreamGetSize(const void* object, int32_t offset, int32_t size);

// The registries, for the stream and world layers.
const PluginRegistry* baclump_AtomicRegistry();
const PluginRegistry* baclump_ClumpRegistry();
