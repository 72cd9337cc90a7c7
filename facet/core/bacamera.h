// Cameras: objects on frames with a projection, view window and offset, clip
// distances, rasters, a view matrix and a world-space frustum.
#pragma once

#include "facet/core/baframe.h"
#include "facet/core/batypes.h"

struct Raster;
struct Stream;

// These two values are the only ones bacamera_SetProjection accepts, and the struct chunk stores
// them as a 32-bit word.
enum CameraProjection : int32_t {
  CAMERA_PERSPECTIVE = 1,
  CAMERA_PARALLEL = 2,
};

// initCamera writes this value into the object type.
constexpr uint8_t CAMERA_OBJECT_TYPE = 4;

struct FrustumPlane {
  V3d normal;
  // The normal dotted with a point, minus this distance, is positive on the outside of the plane.
  float distance;
  uint8_t closestX;  // 1 where the normal's component is 0 or more: the box's upper bound
  uint8_t closestY;
  uint8_t closestZ;
  uint8_t pad;
};

struct RenderCamera;
using CameraCallBack = RenderCamera* (*)(RenderCamera* camera);

// object must stay the first member, because cameraSync treats the ObjectHasFrame pointer it
// receives as the camera.
struct RenderCamera {
  ObjectHasFrame object;
  int32_t projectionType;
  // Called through bacamera_BeginUpdate and bacamera_EndUpdate; initCamera installs the defaults
  // and bacamera_Clone copies them.
  CameraCallBack beginUpdate;
  CameraCallBack endUpdate;
  // Rebuilt by cameraSync from the frame's matrix and never stored in streams.
  Matrix viewMatrix;
  Raster* frameBuffer;
  Raster* zBuffer;
  V2d viewWindow;
  // Must stay the reciprocal of viewWindow; bacamera_SetViewWindow sets the pair together.
  V2d recipViewWindow;
  V2d viewOffset;
  float nearPlane;
  float farPlane;
  float fogPlane;
  // Map depth, or reciprocal depth for perspective, into the screen z range; updateZRange
  // recomputes them whenever near, far or the projection changes.
  float zScale;
  float zShift;
  // Far, near, then the four side planes, rebuilt with the corners on each frame sync.
  FrustumPlane frustumPlanes[6];
  BoundingBox frustumBoundBox;
  V3d frustumCorners[8];
};

// The camera's stored fields, as its struct chunk holds them.
struct CameraChunkInfo {
  V2d viewWindow;
  V2d viewOffset;
  float nearPlane;
  float farPlane;
  float fogPlane;
  uint32_t projection;
};

// Seven 4-byte reals and the projection word.
constexpr uint32_t CAMERA_STRUCT_SIZE = 32;

enum FrustumTestResult : int32_t {
  // FrustumTestSphere returns outside as soon as any plane rejects the sphere.
  FRUSTUM_OUTSIDE = 0,
  FRUSTUM_BOUNDARY = 1,
  FRUSTUM_INSIDE = 2,
};

RenderCamera* bacamera_Create();
int32_t bacamera_Destroy(RenderCamera* camera);
RenderCamera* bacamera_Clone(RenderCamera* camera);
RenderCamera* bacamera_BeginUpdate(RenderCamera* camera);
RenderCamera* bacamera_EndUpdate(RenderCamera* camera);
RenderCamera* bacamera_SetViewWindow(RenderCamera* camera, const V2d* viewWindow);
RenderCamera* bacamera_SetViewOffset(RenderCamera* camera, const V2d* offset);
RenderCamera* bacamera_SetNearClipPlane(RenderCamera* camera, float distance);
RenderCamera* bacamera_SetFarClipPlane(RenderCamera* camera, float distance);
RenderCamera* bacamera_SetProjection(RenderCamera* camera, int32_t projection);
RenderCamera* bacamera_Clear(RenderCamera* camera, void* colour, int32_t clearMode);
RenderCamera* bacamera_ShowRaster(RenderCamera* camera, void* window, uint32_t flags);
int32_t bacamera_FrustumTestSphere(const RenderCamera* camera, const Sphere* sphere);

int32_t bacamera_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t bacamera_GetPluginOffset(uint32_t pluginID);
int32_t babincam_CameraRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                            PluginDataChunkWriteCallBack writeCB,
                                            PluginDataChunkGetSizeCallBack getSizeCB);
int32_t babincam_CameraSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);

int32_t babincam_CameraStreamGetSize(const RenderCamera* camera);
const RenderCamera* babincam_CameraStreamWrite(const RenderCamera* camera, Stream* stream);
RenderCamera* babincam_CameraStreamRead(Stream* stream);
CameraChunkInfo* babincam_CameraStructRead(Stream* stream, CameraChunkInfo* info, uint32_t* chunkSize);

// Camera module (0x405).
void* bacamera_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* bacamera_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t bacamera_GlobalsSize;
