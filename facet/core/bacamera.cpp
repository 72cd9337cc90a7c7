/*
 * Creates, configures, synchronises and streams cameras. Cameras come from a free list kept in
 * per-engine module globals, so bacamera_ModuleOpen must run before bacamera_Create, and plugins
 * extend each camera through cameraRegistry. Setters store a field, recompute the depth mapping
 * where depth changes and mark the frame dirty. A frame sync then runs cameraSync, which rebuilds
 * the view matrix, frustum corners, planes and bounding box from the frame's matrix. Updates go
 * through per-camera begin and end callbacks, whose defaults call the driver's standard functions
 * and track the engine's current camera.
 */
#include "facet/core/bacamera.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/bavector.h"

namespace {

struct CameraGlobals {
  FreeList* cameraFreeList;
};

// Offset of CameraGlobals inside each engine instance; it is set by bacamera_ModuleOpen and stays
// -1 until then.
int32_t moduleOffset = -1;
// Its struct size grows as plugins register. The free list takes that size when the module opens,
// so plugins must register before then.
PluginRegistry cameraRegistry = batkreg_Registry(sizeof(RenderCamera));

CameraGlobals* globals() { return badevice_Globals<CameraGlobals>(moduleOffset); }

StandardFunction standard(int32_t index) { return badevice_engineInstance->stdFunc.fn[index]; }

RenderCamera* defaultBeginUpdate(RenderCamera* camera) {
  badevice_engineInstance->currentCamera = camera;
  basync_SyncDirtyFrames();
  const StandardFunction begin = standard(STD_CAMERABEGINUPDATE);
  return begin != nullptr && begin(nullptr, camera, 0) ? camera : nullptr;
}

RenderCamera* defaultEndUpdate(RenderCamera* camera) {
  const StandardFunction end = standard(STD_CAMERAENDUPDATE);
  // The current camera is cleared only when the driver's end call succeeds.
  if (end == nullptr || !end(nullptr, camera, 0)) return nullptr;
  badevice_engineInstance->currentCamera = nullptr;
  return camera;
}

// Maps depth into the screen z range shrunk by a ten-thousandth at each end, using reciprocal
// depth for perspective. With screen z from 0 to 1, near 0.05 and far 10: a is 20, b is 0.1,
// zScale comes to about -0.05024 and zShift to about 1.00492, so near lands on 0.0001 and far on
// 0.9999. Near and far must differ, and for perspective neither may be zero.
void updateZRange(RenderCamera* camera) {
  const float nz = baimmedi_GetNearScreenZ();
  const float fz = baimmedi_GetFarScreenZ();
  float a = camera->nearPlane;
  float b = camera->farPlane;
  if (camera->projectionType != CAMERA_PARALLEL) {
    a = 1.0f / camera->nearPlane;
    b = 1.0f / camera->farPlane;
  }
  const float e = (fz - nz) * 0.0001f;
  const float lo = nz + e;
  const float hi = fz - e;
  camera->zScale = (hi - lo) / (b - a);
  camera->zShift = (hi + lo - (a + b) * camera->zScale) * 0.5f;
}

RenderCamera* frameChanged(RenderCamera* camera) {
  // A camera without a frame is left as it is; its view data is rebuilt only through a frame sync.
  if (camera->object.frame != nullptr) baframe_SetDirty(camera->object.frame);
  return camera;
}

V3d unit(V3d v) { return v3d_Scale(v, bavector_InvSqrtF(v3d_Dot(v, v))); }

void setPlane(FrustumPlane* plane, V3d normal, V3d through) {
  plane->normal = unit(normal);
  plane->distance = v3d_Dot(plane->normal, through);
  plane->closestX = plane->normal.x >= 0.0f ? 1 : 0;
  plane->closestY = plane->normal.y >= 0.0f ? 1 : 0;
  plane->closestZ = plane->normal.z >= 0.0f ? 1 : 0;
  plane->pad = 0;
}

// Rebuilds the view matrix and the world-space frustum from the frame's LTM,
// whenever the frame's hierarchy is synchronised.
ObjectHasFrame* cameraSync(ObjectHasFrame* object) {
  auto* camera = reinterpret_cast<RenderCamera*>(object);
  if (object->frame == nullptr) return object;
  const Matrix& ltm = object->frame->ltm;
  const V3d r = ltm.right, u = ltm.up, a = ltm.at, p = ltm.pos;
  const float iwx = camera->recipViewWindow.x;
  const float iwy = camera->recipViewWindow.y;
  const float ox = camera->viewOffset.x;
  const float oy = camera->viewOffset.y;
  const bool perspective = camera->projectionType == CAMERA_PERSPECTIVE;

  // For perspective, half the depth is added to x and y, so after division by depth a point on the
  // at axis with no offset lands at 0.5. For parallel, the constant 0.5 in the translation does
  // this instead. The right and up rows are scaled by minus half the reciprocal window.
  const float k0 = perspective ? 0.5f + 0.5f * ox * iwx : 0.5f * ox * iwx;
  const float k1 = perspective ? 0.5f - 0.5f * oy * iwy : -0.5f * oy * iwy;
  const V3d c0 = v3d_Add(v3d_Scale(r, -0.5f * iwx), v3d_Scale(a, k0));
  const V3d c1 = v3d_Add(v3d_Scale(u, -0.5f * iwy), v3d_Scale(a, k1));
  const V3d c2 = a;
  Matrix& view = camera->viewMatrix;
  view.right = {c0.x, c1.x, c2.x};
  view.up = {c0.y, c1.y, c2.y};
  view.at = {c0.z, c1.z, c2.z};
  view.pos = {0.5f - v3d_Dot(p, c0) - k0, 0.5f - v3d_Dot(p, c1) - k1, -v3d_Dot(p, c2)};
  bamatrix_Optimize(&view, nullptr);

  V3d corners[8];
  const float depths[2] = {camera->nearPlane, camera->farPlane};
  // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, each set in the order (+x,+y),
  // (-x,+y), (-x,-y), (+x,-y).
  const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int d = 0; d < 2; ++d) {
    const float z = depths[d];
    const float s = perspective ? z : 1.0f;
    for (int c = 0; c < 4; ++c) {
      // Perspective corners scale the window by depth. The offset shifts each corner by (1 -
      // depth) times the offset, so the shift vanishes at depth 1; x moves against the offset and
      // y moves with it.
      corners[d * 4 + c] = {signs[c][0] * s * camera->viewWindow.x - (1.0f - z) * ox,
                            signs[c][1] * s * camera->viewWindow.y + (1.0f - z) * oy, z};
    }
  }
  bavector_TransformPoints(camera->frustumCorners, corners, 8, &ltm);

  const V3d* P = camera->frustumCorners;
  const V3d* Q = camera->frustumCorners + 4;
  FrustumPlane* planes = camera->frustumPlanes;
  // Plane 0 is the far plane facing along at and plane 1 is the near plane facing back. Planes 2
  // to 5 are the sides, each built from an edge joining near and far corners crossed with a
  // far-face edge. FrustumTestSphere reads a positive distance as outside, so the normals must
  // face out.
  setPlane(&planes[0], a, Q[0]);
  setPlane(&planes[1], v3d_Scale(a, -1.0f), P[0]);
  setPlane(&planes[2], v3d_Cross(v3d_Sub(P[1], Q[1]), v3d_Sub(Q[2], Q[1])), P[1]);
  setPlane(&planes[3], v3d_Cross(v3d_Sub(Q[0], Q[1]), v3d_Sub(P[1], Q[1])), P[1]);
  setPlane(&planes[4], v3d_Cross(v3d_Sub(P[3], Q[3]), v3d_Sub(Q[0], Q[3])), P[3]);
  setPlane(&planes[5], v3d_Cross(v3d_Sub(Q[2], Q[3]), v3d_Sub(P[3], Q[3])), P[3]);
  babbox_Calculate(&camera->frustumBoundBox, camera->frustumCorners, 8);
  return object;
}

RenderCamera* initCamera(RenderCamera* camera) {
  // Clears only the camera's own fields; plugin data beyond RenderCamera is set up by
  // batkreg_InitObject in bacamera_Create.
  std::memset(camera, 0, sizeof(RenderCamera));
  camera->object.type = CAMERA_OBJECT_TYPE;
  camera->object.sync = cameraSync;
  camera->projectionType = CAMERA_PERSPECTIVE;
  camera->beginUpdate = defaultBeginUpdate;
  camera->endUpdate = defaultEndUpdate;
  camera->viewWindow = {1.0f, 1.0f};
  camera->recipViewWindow = {1.0f, 1.0f};
  camera->nearPlane = 0.05f;
  camera->farPlane = 10.0f;
  camera->fogPlane = 5.0f;
  // The depth mapping is valid from creation for the default clip distances. The frame is null, so
  // cameraSync does nothing until a frame is set.
  updateZRange(camera);
  return camera;
}

}  // namespace

const int32_t bacamera_GlobalsSize = sizeof(CameraGlobals);

void* bacamera_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  globals()->cameraFreeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(cameraRegistry.sizeOfStruct), 4, alignof(RenderCamera));
  return globals()->cameraFreeList != nullptr ? instance : nullptr;
}

void* bacamera_ModuleClose(void* instance, int32_t, int32_t) {
  if (globals()->cameraFreeList != nullptr) bamemory_FreeListDestroy(globals()->cameraFreeList);
  globals()->cameraFreeList = nullptr;
  return instance;
}

RenderCamera* bacamera_Create() {
  auto* camera = static_cast<RenderCamera*>(badevice_FreeListAlloc(globals()->cameraFreeList));
  if (camera == nullptr) return nullptr;
  initCamera(camera);
  // Plugin constructors run after the defaults are set; if one fails, the block goes back to the
  // free list.
  if (batkreg_InitObject(&cameraRegistry, camera) == nullptr) {
    badevice_FreeListFree(globals()->cameraFreeList, camera);
    return nullptr;
  }
  return camera;
}

int32_t bacamera_Destroy(RenderCamera* camera) {
  // Plugin destructors run while the camera is still whole. Then the frame is detached and the
  // engine stops pointing at this camera before its memory is reused.
  batkreg_DeInitObject(&cameraRegistry, camera);
  batypehf_RemoveFrame(&camera->object);
  if (badevice_engineInstance->currentCamera == camera) badevice_engineInstance->currentCamera = nullptr;
  badevice_FreeListFree(globals()->cameraFreeList, camera);
  return 1;
}

RenderCamera* bacamera_Clone(RenderCamera* camera) {
  RenderCamera* copy = bacamera_Create();
  if (copy == nullptr) return nullptr;
  // The clone shares the frame and both rasters rather than copying them. Its view matrix and
  // frustum are not copied and come from cameraSync.
  batypehf_SetFrame(&copy->object, camera->object.frame);
  copy->beginUpdate = camera->beginUpdate;
  copy->endUpdate = camera->endUpdate;
  copy->viewWindow = camera->viewWindow;
  copy->recipViewWindow = camera->recipViewWindow;
  copy->viewOffset = camera->viewOffset;
  copy->nearPlane = camera->nearPlane;
  copy->farPlane = camera->farPlane;
  copy->fogPlane = camera->fogPlane;
  copy->frameBuffer = camera->frameBuffer;
  copy->zBuffer = camera->zBuffer;
  copy->projectionType = camera->projectionType;
  updateZRange(copy);
  batkreg_CopyObject(&cameraRegistry, copy, camera);
  return copy;
}

RenderCamera* bacamera_BeginUpdate(RenderCamera* camera) { return camera->beginUpdate(camera); }

RenderCamera* bacamera_EndUpdate(RenderCamera* camera) { return camera->endUpdate(camera); }

RenderCamera* bacamera_SetViewWindow(RenderCamera* camera, const V2d* viewWindow) {
  camera->viewWindow = *viewWindow;
  // Both components must be nonzero, since their reciprocals feed cameraSync.
  camera->recipViewWindow = {1.0f / viewWindow->x, 1.0f / viewWindow->y};
  return frameChanged(camera);
}

RenderCamera* bacamera_SetViewOffset(RenderCamera* camera, const V2d* offset) {
  camera->viewOffset = *offset;
  return frameChanged(camera);
}

RenderCamera* bacamera_SetNearClipPlane(RenderCamera* camera, float distance) {
  camera->nearPlane = distance;
  updateZRange(camera);
  return frameChanged(camera);
}

RenderCamera* bacamera_SetFarClipPlane(RenderCamera* camera, float distance) {
  camera->farPlane = distance;
  updateZRange(camera);
  return frameChanged(camera);
}

RenderCamera* bacamera_SetProjection(RenderCamera* camera, int32_t projection) {
  if (projection != CAMERA_PERSPECTIVE && projection != CAMERA_PARALLEL) {
    // An unknown projection leaves the camera unchanged.
    baerr_RecordMessage(PLUGIN_ID_CORE, BAERR_INVALIDTYPE, "Invalid projection type specified");
    return nullptr;
  }
  camera->projectionType = projection;
  updateZRange(camera);
  return frameChanged(camera);
}

RenderCamera* bacamera_Clear(RenderCamera* camera, void* colour, int32_t clearMode) {
  const StandardFunction clear = standard(STD_CAMERACLEAR);
  return clear != nullptr && clear(camera, colour, clearMode) ? camera : nullptr;
}

RenderCamera* bacamera_ShowRaster(RenderCamera* camera, void* window, uint32_t flags) {
  return baraster_ShowRaster(camera->frameBuffer, window, flags) != nullptr ? camera : nullptr;
}

int32_t bacamera_FrustumTestSphere(const RenderCamera* camera, const Sphere* sphere) {
  int32_t result = FRUSTUM_INSIDE;
  for (const FrustumPlane& plane : camera->frustumPlanes) {
    // Takes the signed distance of the centre from each plane. Beyond the radius on any plane
    // means outside at once; within the radius on either side marks the boundary. With radius 1, a
    // distance of -2 on every plane gives inside, and 0.5 on one plane gives boundary.
    const float d = v3d_Dot(plane.normal, sphere->center) - plane.distance;
    if (d > sphere->radius) return FRUSTUM_OUTSIDE;
    if (d > -sphere->radius) result = FRUSTUM_BOUNDARY;
  }
  return result;
}

int32_t bacamera_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&cameraRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t bacamera_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&cameraRegistry, pluginID); }

int32_t babincam_CameraRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                            PluginDataChunkWriteCallBack writeCB,
                                            PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&cameraRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t babincam_CameraSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&cameraRegistry, pluginID, alwaysCB);
}

int32_t babincam_CameraStreamGetSize(const RenderCamera* camera) {
  // Counts two chunk headers, the fixed struct and the plugin data; this sum is written as the
  // camera chunk's length.
  return static_cast<int32_t>(2 * CHUNK_HEADER_SIZE + CAMERA_STRUCT_SIZE) +
         batkbin_GetDataChunksSize(&cameraRegistry, camera);
}

const RenderCamera* babincam_CameraStreamWrite(const RenderCamera* camera, Stream* stream) {
  // Seven reals and then the projection word fill the 32-byte struct, in the order
  // CameraStructRead unpacks them.
  const float reals[7] = {camera->viewWindow.x, camera->viewWindow.y, camera->viewOffset.x, camera->viewOffset.y,
                          camera->nearPlane,    camera->farPlane,     camera->fogPlane};
  const int32_t projection = camera->projectionType;
  const auto size = static_cast<uint32_t>(babincam_CameraStreamGetSize(camera));
  if (babinary_WriteChunkHeader(stream, CHUNK_CAMERA, size, LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, CAMERA_STRUCT_SIZE, LIBRARY_VERSION, LIBRARY_BUILD) ==
          nullptr ||
      babinary_StreamWriteReals(stream, reals, sizeof(reals)) == nullptr ||
      babinary_StreamWriteInt32(stream, &projection, 4) == nullptr ||
      batkbin_WriteDataChunks(&cameraRegistry, stream, camera) == nullptr) {
    return nullptr;
  }
  return camera;
}

// Reads at most the record's 32 bytes and skips whatever a longer struct holds.
CameraChunkInfo* babincam_CameraStructRead(Stream* stream, CameraChunkInfo* info, uint32_t* chunkSize) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return nullptr;
  if (chunkSize != nullptr) *chunkSize = length;
  // The array is zero-filled, so a struct shorter than 32 bytes leaves its missing fields as zero,
  // including a zero projection.
  uint8_t bytes[CAMERA_STRUCT_SIZE] = {};
  const uint32_t take = length < CAMERA_STRUCT_SIZE ? length : CAMERA_STRUCT_SIZE;
  if (bastream_Read(stream, bytes, take) != take) return nullptr;
  if (length > take && bastream_Skip(stream, length - take) == nullptr) return nullptr;
  float reals[7];
  std::memcpy(reals, bytes, sizeof(reals));
  babinary_RealsToFloat32(reals, sizeof(reals));
  std::memcpy(&info->projection, bytes + sizeof(reals), 4);
  babinary_FromLittleEndian32(&info->projection, 4);
  info->viewWindow = {reals[0], reals[1]};
  info->viewOffset = {reals[2], reals[3]};
  info->nearPlane = reals[4];
  info->farPlane = reals[5];
  info->fogPlane = reals[6];
  return info;
}

RenderCamera* babincam_CameraStreamRead(Stream* stream) {
  CameraChunkInfo info;
  if (babincam_CameraStructRead(stream, &info, nullptr) == nullptr) return nullptr;
  RenderCamera* camera = bacamera_Create();
  if (camera == nullptr) return nullptr;
  // Plugin data is read before the stored fields are applied, and a failure destroys the new
  // camera.
  if (batkbin_ReadDataChunks(&cameraRegistry, stream, camera) == nullptr) {
    bacamera_Destroy(camera);
    return nullptr;
  }
  // Fields go through the setters so the reciprocal window, depth mapping and dirty frame follow
  // from them; fog has no setter.
  bacamera_SetViewWindow(camera, &info.viewWindow);
  bacamera_SetViewOffset(camera, &info.viewOffset);
  bacamera_SetNearClipPlane(camera, info.nearPlane);
  bacamera_SetFarClipPlane(camera, info.farPlane);
  camera->fogPlane = info.fogPlane;
  // A projection the setter refuses leaves the camera's own.
  bacamera_SetProjection(camera, static_cast<int32_t>(info.projection));
  return camera;
}
