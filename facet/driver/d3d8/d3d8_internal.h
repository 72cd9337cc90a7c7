// The driver's globals, shared by its files (one device per process). Tests read them as seams.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8device.h"

struct RenderCamera;
struct Stream;

// `size` bytes of the stream into `data`, grown as they arrive, so that a size that claims more
// than the stream holds costs no more memory than the bytes that are there. False when they are
// not all there. (The texture readers' own.)
bool d3d8texdic_ReadGrowing(Stream* stream, uint32_t size, std::vector<uint8_t>& data);

constexpr int32_t D3D8_TRANSFORM_SLOTS = 260;
constexpr int32_t D3D8_LOCK_BUFFERS = 4;
constexpr UINT D3D8_LOCK_BUFFER_SIZE = 0x40000;
constexpr uint32_t D3D8_UNSET = 0xFFFFFFFF;  // a cache that holds nothing the device has

// A pooled dynamic vertex buffer; the pool keeps it (and its owner's variable) across resets.
struct D3D8DynamicVertexBuffer {
  DWORD fvf;
  UINT size;
  uint32_t inUse;
  IDirect3DVertexBuffer8* buffer;
  IDirect3DVertexBuffer8** owner;  // the caller's variable that holds the buffer, or null
  D3D8DynamicVertexBuffer* next;
};

struct D3D8LockBuffer {
  IDirect3DVertexBuffer8* buffer;
  UINT size;
  UINT offset;  // the next free byte
};

struct D3D8VertexShaderRecord {
  const DWORD* declaration;
  const DWORD* function;
  DWORD* handle;
  DWORD usage;
  D3D8VertexShaderRecord* next;
};

struct D3D8PixelShaderRecord {
  const DWORD* function;
  DWORD* handle;
  D3D8PixelShaderRecord* next;
};

struct D3D8LightEntry {
  D3DLIGHT8 light;
  uint32_t enabled;
};

struct D3D8Driver {
  // Request handler (open, adapters, modes).
  HWND window;
  IDirect3D8* d3d;
  IDirect3DDevice8* device;
  UINT adapter;
  int32_t started;
  D3DCAPS8 caps;
  UINT adapterModeCount;
  D3DDISPLAYMODE currentMode;
  uint32_t currentModeFlags;  // bit 0: full screen
  uint32_t currentModeDepth;
  int32_t currentModeIndex;
  D3D8VideoMode* modes;
  int32_t modeCount;
  uint32_t maxMultisample;
  uint32_t wantedMultisample;
  uint32_t refreshRateCap;
  uint32_t stencilClear;
  int32_t sse;
  int32_t mmx;

  // Device start.
  D3DPRESENT_PARAMETERS present;
  uint32_t colourDepth;
  int32_t hasStencil;
  IDirect3DSurface8* mainRenderTarget;  // held without a reference
  IDirect3DSurface8* mainDepthSurface;  // held without a reference
  RenderCamera* camera;                 // the camera between its begin and end update

  // Device-call caches.
  DWORD vertexShader;
  DWORD pixelShader;
  IDirect3DVertexBuffer8* streamBuffer;
  UINT streamStride;
  IDirect3DIndexBuffer8* indexBuffer;
  UINT baseVertexIndex;
  int32_t worldIsIdentity;
  FreeList* matrixFreeList;
  D3DMATRIX* transforms[D3D8_TRANSFORM_SLOTS];
  D3DMATRIX* lastWorld;
  D3DMATERIAL8 lastMaterial;
  D3DMATERIAL8 workMaterial;
  D3D8LightEntry* lights;
  int32_t lightCount;

  // Pools and records kept across resets.
  FreeList* poolFreeList;
  D3D8DynamicVertexBuffer* pool;
  D3D8LockBuffer lockBuffers[D3D8_LOCK_BUFFERS];
  int32_t currentLockBuffer;
  FreeList* vertexShaderFreeList;
  D3D8VertexShaderRecord* vertexShaders;
  FreeList* pixelShaderFreeList;
  D3D8PixelShaderRecord* pixelShaders;
};

extern D3D8Driver d3d8driver;

inline bool d3d8device_HasHardwareTnL() { return (d3d8driver.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0; }

// 32 for the 32-bit colour formats, 16 for the 16-bit ones, else 0.
uint32_t d3d8device_FormatDepth(D3DFORMAT format);

// Pieces of start, reset and stop.
void d3d8device_ResetCallCaches();
int32_t d3d8device_ResetTransformCache();
void d3d8device_DestroyTransformCache();
void d3d8device_ClearLastMaterial();
void d3d8device_FreeLightCache();
int32_t d3d8device_RestoreLights();
void d3d8device_UnbindAll();
int32_t d3d8device_CreateLockBuffers();
void d3d8device_ResetLockBuffers();
void d3d8device_ReleaseDynamicVertexBuffers();
int32_t d3d8device_RestoreDynamicVertexBuffers();
void d3d8device_DestroyDynamicVertexBuffers();
void d3d8device_ReleaseVertexShaders();
void d3d8device_ReleasePixelShaders();
int32_t d3d8device_RestoreVertexShaders();
int32_t d3d8device_RestorePixelShaders();
void d3d8device_DestroyVertexShaders();
void d3d8device_DestroyPixelShaders();
// The device part of the stop sequence (also undoes a start that failed after CreateDevice).
void d3d8device_StopDevice();

// The device's primitive type for an engine primitive type; 0 for one it has none for.
inline D3DPRIMITIVETYPE d3d8_PrimitiveType(int32_t primType) {
  switch (primType) {
    case PRIMTYPE_LINELIST:
      return D3DPT_LINELIST;
    case PRIMTYPE_POLYLINE:
      return D3DPT_LINESTRIP;
    case PRIMTYPE_TRILIST:
      return D3DPT_TRIANGLELIST;
    case PRIMTYPE_TRISTRIP:
      return D3DPT_TRIANGLESTRIP;
    case PRIMTYPE_TRIFAN:
      return D3DPT_TRIANGLEFAN;
    case PRIMTYPE_POINTLIST:
      return D3DPT_POINTLIST;
    default:
      return static_cast<D3DPRIMITIVETYPE>(0);
  }
}
