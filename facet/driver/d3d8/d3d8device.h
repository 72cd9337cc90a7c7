// The Direct3D 8 driver: the device block and request handler the engine opens on, device start
// and lost-device recovery, and the cached wrappers through which everything above the driver
// reaches the device. One device per process.
#pragma once

#include <cstdint>

#include "facet/core/badevice.h"
#include "facet/core/batypes.h"
#include "platform/d3d8.h"

struct RenderCamera;

// ---------------------------------------------------------------------------------------------
// The engine's road to the driver: badevice_SetDriver(d3d8device_GetDeviceBlock).
DeviceBlock* d3d8device_GetDeviceBlock();
// The request handler of the device block (requests of DeviceRequest).
int32_t d3d8device_System(DeviceBlock* device, int32_t request, void* out, void* in, int32_t number);
// What every standard function index the driver does not serve answers: nothing done, FALSE.
int32_t d3d8device_NullStandard(void* first, void* second, int32_t number);
// Standard function 25: the bytes a texture takes as a native texture chunk (out: int32_t).
int32_t d3d8device_NativeTextureSize(void* sizeOut, void* texture, int32_t number);

// One entry of the driver's video-mode list.
struct D3D8VideoMode {
  uint32_t width;
  uint32_t height;
  uint32_t refreshRate;
  uint32_t format;  // a D3DFORMAT
  uint32_t flags;   // 0 the windowed desktop mode, 1 a full-screen mode
};

// ---------------------------------------------------------------------------------------------
// Queries beside the handler.
const D3DCAPS8* d3d8device_GetCaps();
uint32_t d3d8device_GetMaxMultisamplingLevels();
// Asks for a level; the driver takes the highest offered one at or below it (1 = none).
int32_t d3d8device_SetMultisamplingLevels(uint32_t level);
// Caps the full-screen refresh rate at the nearest offered rate at or below `rate`; 0 means the
// adapter's default.
int32_t d3d8device_SetRefreshRate(uint32_t rate);
int32_t d3d8device_SetStencilClear(uint32_t value);
uint32_t d3d8device_GetStencilClear();
int32_t d3d8device_DeviceSupportsDXTTexture();
int32_t d3d8device_CheckValidZBufferFormat(D3DFORMAT format);
int32_t d3d8device_CheckValidTextureFormat(D3DFORMAT format);
int32_t d3d8device_CheckValidCameraTextureFormat(D3DFORMAT format);
int32_t d3d8device_CheckValidCubeTextureFormat(D3DFORMAT format);
int32_t d3d8device_CheckValidCameraCubeTextureFormat(D3DFORMAT format);
int32_t d3d8device_CPUSupportsSSE();
int32_t d3d8device_CPUSupportsMMX();
// The engine instance's memory functions, for plugins that allocate as the engine does.
MemoryFunctions* bamemory_GetMemoryFunctions();

// ---------------------------------------------------------------------------------------------
// Device start and lost-device recovery. Every caller that resets the device runs
// ReleaseResources, Reset, then RestoreResources on success.
int32_t d3d8device_Start(void* out, void* in, int32_t number);
// Gives back every default-pool object the driver made, so that Reset can succeed.
void d3d8device_ReleaseResources();
// Reset with the kept presentation parameters; `retryWindowed` follows a changed desktop format.
HRESULT d3d8device_Reset(bool retryWindowed);
// Re-creates what ReleaseResources gave back and writes each object through its owner.
int32_t d3d8device_RestoreResources();
// Begins a scene, first recovering a lost device that can be reset. FALSE while it is lost.
int32_t d3d8device_BeginScene();
int32_t d3d8device_EndScene();

// ---------------------------------------------------------------------------------------------
// A frame: standard functions 1 (camera begin update), 10 (end update), 21 (camera clear: colour
// as red, green, blue, alpha bytes; mode bit 0 frame buffer, 1 Z buffer, 2 stencil) and 20 (raster
// show; flags bit 0 waits for the vertical sync). Begin update and clear answer FALSE while the
// main window is minimised or has no size, and while the device is lost.
int32_t d3d8device_CameraBeginUpdate(void* unused, void* camera, int32_t number);
int32_t d3d8device_CameraEndUpdate(void* unused, void* camera, int32_t number);
int32_t d3d8device_CameraClear(void* camera, void* colour, int32_t mode);
int32_t d3d8device_RasterShowRaster(void* raster, void* window, int32_t flags);
// Gives a camera a frame raster over a new swap chain of `window` and a Z raster of its size
// (windowed devices only).
int32_t d3d8device_CameraAttachWindow(RenderCamera* camera, HWND window);

// ---------------------------------------------------------------------------------------------
// State wrappers: each skips the device call when the cache shows the state already set, and
// caches only what the device took.
int32_t d3d8device_SetVertexShader(DWORD handle);
int32_t d3d8device_SetPixelShader(DWORD handle);
int32_t d3d8device_SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride);
int32_t d3d8device_SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex);
// Draws flush the deferred render states first.
int32_t d3d8device_DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount);
int32_t d3d8device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                        UINT indexCount);
int32_t d3d8device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT vertexCount, const void* vertices, UINT stride);
int32_t d3d8device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT indexCount,
                                          const void* indices, const void* vertices, UINT stride);

// Whether the device can draw with the texture stages set up now (the pending states sent
// first); `passes` (may be null) receives the passes it needs, 0 when it cannot.
int32_t d3d8device_ValidateDevice(DWORD* passes);

// A null matrix is the identity.
int32_t d3d8device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
int32_t d3d8device_GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
// The world transform from an engine matrix (null or identity-flagged: the identity).
int32_t d3d8device_SetTransformWorld(const Matrix* matrix);
int32_t d3d8device_SetMaterial(const D3DMATERIAL8* material);

// A material's lighting coefficients.
struct SurfaceProperties {
  float ambient;
  float specular;
  float diffuse;
};
// The material for a colour (RGBA bytes) and coefficients; `modulate` tints it by the colour.
int32_t d3d8device_SetSurfaceProperties(const uint8_t* colour, const SurfaceProperties* properties,
                                        int32_t modulate);
// The ambient light colour (r, g, b, a) the world's lighting writes and surface properties read.
extern float AmbientLightColour[4];

int32_t d3d8device_SetLight(int32_t index, const D3DLIGHT8* light);
int32_t d3d8device_SetLightAlways(int32_t index, const D3DLIGHT8* light);
int32_t d3d8device_GetLight(int32_t index, D3DLIGHT8* light);
int32_t d3d8device_EnableLight(int32_t index, int32_t enable);
int32_t d3d8device_FindSimilarLight(const D3DLIGHT8* light);
// Whether the device would light the same with either light.
int32_t d3d8device_LightsEqual(const D3DLIGHT8* a, const D3DLIGHT8* b);

// Pooled dynamic vertex buffers: `owner` receives the buffer and is written again when a reset
// re-creates it (and cleared when the pool gives it up).
int32_t d3d8device_DynamicVertexBufferCreate(DWORD fvf, UINT size, IDirect3DVertexBuffer8** owner);
int32_t d3d8device_DynamicVertexBufferDestroy(IDirect3DVertexBuffer8* buffer);
// Appends vertexCount vertices of vertexSize bytes to one of the four lock buffers.
int32_t d3d8device_DynamicVertexBufferLock(UINT vertexSize, UINT vertexCount, IDirect3DVertexBuffer8** buffer,
                                           void** data, UINT* baseVertexIndex);
int32_t d3d8device_DynamicVertexBufferUnlock(IDirect3DVertexBuffer8* buffer);
int32_t d3d8device_IndexBufferCreate(UINT indexCount, IDirect3DIndexBuffer8** buffer);

// Shaders are recorded so that a reset can create them again into the caller's handle.
int32_t d3d8device_CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage);
int32_t d3d8device_DeleteVertexShader(DWORD handle);
int32_t d3d8device_SetVertexShaderConstant(DWORD reg, const void* data, DWORD count);
int32_t d3d8device_CreatePixelShader(const DWORD* function, DWORD* handle);
int32_t d3d8device_DeletePixelShader(DWORD handle);
int32_t d3d8device_SetPixelShaderConstant(DWORD reg, const void* data, DWORD count);

// For code that talks to the device itself: every cache forgets what it knew.
IDirect3DDevice8* d3d8device_GetDeviceAndResetCache();
// The current render target; the caller owns the reference.
IDirect3DSurface8* d3d8device_GetCurrentRenderTarget();

// TRUE when the shape lies wholly inside the camera's frustum (callers then skip clipping).
int32_t d3d8device_CameraIsSphereFullyInsideFrustum(const RenderCamera* camera, const Sphere* sphere);
int32_t d3d8device_CameraIsBBoxFullyInsideFrustum(const RenderCamera* camera, const BoundingBox* box);
