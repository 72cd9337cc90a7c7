// The engine instance and its life cycle (init, open, start, stop, close, term),
// the device block and the numbered requests through which the core drives the
// rendering driver.
#pragma once

#include "facet/core/bafsys.h"
#include "facet/core/bamemory.h"
#include "facet/core/batypes.h"

struct DeviceBlock;

// (device block, request, out, in, number) -> nonzero on success.
using SystemHandler = int32_t (*)(DeviceBlock* device, int32_t request, void* out, void* in, int32_t number);
// Standard functions: (first pointer, second pointer, number) -> nonzero on success.
using StandardFunction = int32_t (*)(void* first, void* second, int32_t number);

enum DeviceRequest : int32_t {
  DEVICE_OPEN = 0,
  DEVICE_CLOSE = 1,
  DEVICE_START = 2,
  DEVICE_STOP = 3,
  DEVICE_REGISTER = 4,
  DEVICE_GETNUMMODES = 5,
  DEVICE_GETMODEINFO = 6,
  DEVICE_USEMODE = 7,
  DEVICE_FOCUS = 8,
  DEVICE_GETMODE = 10,
  DEVICE_STANDARDS = 11,
  DEVICE_GETTEXMEMSIZE = 12,
  DEVICE_GETNUMSUBSYSTEMS = 13,
  DEVICE_GETSUBSYSTEMINFO = 14,
  DEVICE_GETCURRENTSUBSYSTEM = 15,
  DEVICE_SETSUBSYSTEM = 16,
  DEVICE_FINALIZESTART = 17,
  DEVICE_INITIATESTOP = 18,
  DEVICE_GETMAXTEXTURESIZE = 19,
};

enum StandardFunctionIndex : int32_t {
  STD_CAMERABEGINUPDATE = 1,
  STD_RGBTOPIXEL = 2,
  STD_PIXELTORGB = 3,
  STD_RASTERCREATE = 4,
  STD_RASTERDESTROY = 5,
  STD_IMAGEGETRASTER = 6,
  STD_RASTERSETIMAGE = 7,
  STD_TEXTURESETRASTER = 8,
  STD_IMAGEFINDRASTERFORMAT = 9,
  STD_CAMERAENDUPDATE = 10,
  STD_SETRASTERCONTEXT = 11,
  STD_RASTERSUBRASTER = 12,
  STD_RASTERCLEARRECT = 13,
  STD_RASTERCLEAR = 14,
  STD_RASTERLOCK = 15,
  STD_RASTERUNLOCK = 16,
  STD_RASTERRENDER = 17,
  STD_RASTERRENDERSCALED = 18,
  STD_RASTERRENDERFAST = 19,
  STD_RASTERSHOWRASTER = 20,
  STD_CAMERACLEAR = 21,
  STD_RASTERLOCKPALETTE = 23,
  STD_RASTERUNLOCKPALETTE = 24,
  STD_NATIVETEXTURESIZE = 25,
  STD_NATIVETEXTUREREAD = 26,
  STD_NATIVETEXTUREWRITE = 27,
  STD_RASTERGETMIPLEVELS = 28,
  STD_FUNCTIONCOUNT = 29,
};

struct DeviceBlock {
  float gammaCorrection;
  SystemHandler system;
  float zBufferNear;
  float zBufferFar;
  int32_t (*renderStateSet)(int32_t state, void* value);
  int32_t (*renderStateGet)(int32_t state, void* value);
  int32_t (*im2DRenderLine)(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2);
  int32_t (*im2DRenderTriangle)(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2, int32_t vert3);
  int32_t (*im2DRenderPrimitive)(int32_t primType, void* vertices, int32_t numVertices);
  int32_t (*im2DRenderIndexedPrimitive)(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                                        int32_t numIndices);
  void* driverWords[4];  // used by the driver alone
};

struct StandardFunctions {
  StandardFunction fn[STD_FUNCTIONCOUNT];
};

enum EngineStatus : uint32_t {
  ENGINE_TERMINATED = 0,
  ENGINE_INITIALISED = 1,
  ENGINE_OPENED = 2,
  ENGINE_STARTED = 3,
};

struct FreeList;

// The fixed part of the engine instance; the modules' and plugins' globals
// follow it at the offsets the engine registry hands out.
struct EngineInstance {
  void* currentCamera;  // RenderCamera between its begin and end update
  void* currentWorld;   // the world of the camera being updated
  DeviceBlock deviceBlock;
  StandardFunctions stdFunc;
  LLLink dirtyFrameList;
  FileFunctions fileFuncs;
  StringFunctions stringFuncs;
  MemoryFunctions memoryFuncs;
  void* (*freeListAlloc)(FreeList* freeList);
  FreeList* (*freeListFree)(FreeList* freeList, void* entry);
  uint32_t spareWord;
  uint32_t status;
  uint32_t resArenaSize;
  uint16_t renderFrameCounter;
  uint16_t lightFrameCounter;
};

// The current instance: the static block between init and open, the heap copy while open.
extern EngineInstance* badevice_engineInstance;

// Module globals live at `offset` bytes into the instance.
template <typename T>
inline T* badevice_Globals(int32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(badevice_engineInstance) + offset);
}

// Which driver the engine opens on: a function that returns the driver's
// device block. Chosen once before badevice_EngineOpen (the game sets the
// Direct3D 8 driver; tests set a recording driver).
using DeviceBlockGetter = DeviceBlock* (*)();
void badevice_SetDriver(DeviceBlockGetter getter);

// Engine plugin open and close: (instance, offset, size) -> instance or null.
using EnginePluginFunction = void* (*)(void* instance, int32_t offset, int32_t size);

int32_t badevice_EngineInit(const MemoryFunctions* memoryFuncs, uint32_t flags, uint32_t resArenaSize);
int32_t badevice_EngineOpen(void* openParams);
int32_t badevice_EngineStart();
int32_t badevice_EngineStop();
int32_t badevice_EngineClose();
int32_t badevice_EngineTerm();

int32_t badevice_EngineRegisterPlugin(int32_t size, uint32_t pluginID, EnginePluginFunction open,
                                      EnginePluginFunction close);
int32_t badevice_EngineGetPluginOffset(uint32_t pluginID);

int32_t badevice_SystemRequest(DeviceBlock* device, int32_t request, void* out, void* in, int32_t number);

struct SubSystemInfo {
  char name[80];
};

// What the driver says of one video mode.
struct VideoMode {
  int32_t width;
  int32_t height;
  int32_t depth;
  uint32_t flags;  // VIDEOMODE_EXCLUSIVE: the mode takes the whole screen
};

constexpr uint32_t VIDEOMODE_EXCLUSIVE = 0x1;

int32_t badevice_GetNumSubSystems();
SubSystemInfo* badevice_GetSubSystemInfo(SubSystemInfo* info, int32_t index);
int32_t badevice_GetCurrentSubSystem();
int32_t badevice_SetSubSystem(int32_t index);
int32_t badevice_GetNumVideoModes();
void* badevice_GetVideoModeInfo(void* info, int32_t index);
int32_t badevice_GetCurrentVideoMode();
int32_t badevice_SetVideoMode(int32_t index);
int32_t badevice_GetTextureMemorySize();
int32_t badevice_GetMaxTextureSize();
int32_t badevice_EngineSetFocus(int32_t flag);
int32_t badevice_EngineGetVersion();
int32_t badevice_EngineGetOpenCount();
uint32_t badevice_EngineGetWord();

// The two free-list hooks of flag bit 0: one engine malloc and one free per entry.
void* badevice_FreeListAllocPlain(FreeList* freeList);
FreeList* badevice_FreeListFreePlain(FreeList* freeList, void* entry);

// Entries through the instance's hooks: what every module calls.
inline void* badevice_FreeListAlloc(FreeList* freeList) { return badevice_engineInstance->freeListAlloc(freeList); }
inline void badevice_FreeListFree(FreeList* freeList, void* entry) {
  badevice_engineInstance->freeListFree(freeList, entry);
}

// A pre-transformed screen vertex: the immediate-mode 2D vertex and the pipelines' screen-space
// cluster element.
struct ScrSpace2DVertex {
  float x, y;
  float z;    // device depth
  float rhw;  // reciprocal of the camera-space z
  uint32_t colour;  // 0xAARRGGBB
  float u, v;
};
static_assert(sizeof(ScrSpace2DVertex) == 28);

// Immediate-mode 2D primitive types.
enum PrimitiveType : int32_t {
  PRIMTYPE_NA = 0,
  PRIMTYPE_LINELIST = 1,
  PRIMTYPE_POLYLINE = 2,
  PRIMTYPE_TRILIST = 3,
  PRIMTYPE_TRISTRIP = 4,
  PRIMTYPE_TRIFAN = 5,
  PRIMTYPE_POINTLIST = 6,
};

// Immediate-mode 2D, dispatched through the device block's hooks. Vertices are ScrSpace2DVertex.
float baimmedi_GetNearScreenZ();
float baimmedi_GetFarScreenZ();
int32_t baimmedi_RenderStateSet(int32_t state, void* value);
int32_t baimmedi_RenderStateGet(int32_t state, void* value);
int32_t baimmedi_RenderLine(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2);
int32_t baimmedi_RenderTriangle(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2, int32_t vert3);
int32_t baimmedi_RenderPrimitive(int32_t primType, void* vertices, int32_t numVertices);
int32_t baimmedi_RenderIndexedPrimitive(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                                        int32_t numIndices);

constexpr int32_t ENGINE_VERSION = 0x33002;
