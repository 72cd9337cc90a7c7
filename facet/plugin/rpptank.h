// The particle tank (plugin 0x12F): an atomic that holds up to a fixed number of camera-facing
// particles whose properties (position, size, colour, rotation, matrix, normal, UVs) the caller
// writes straight into arrays the tank owns. Each frame the caller locks a property for writing,
// fills it, unlocks, and renders the atomic; the Direct3D 8 side turns what changed into quads
// (or point sprites) in a dynamic vertex buffer and draws them.
//
// The game's rain: a tank of 750 drops with data flags 0x20001 (positions, constant rotation),
// positions rewritten every frame, `cRotate` and `actPCount` changed with their instance flags.
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/bageomet.h"

struct Atomic;
struct Material;

constexpr uint32_t PLUGIN_ID_PTANK = 0x12F;

// Data flags. Per-particle properties, in the order their clusters and interleaved fields take.
enum : uint32_t {
  PTANK_POSITION = 0x1,        // 3 f32
  PTANK_MATRIX = 0x8,          // a Matrix (64 bytes)
  PTANK_NORMAL = 0x10,         // 3 f32
  PTANK_SIZE = 0x4,            // 2 f32: width, height
  PTANK_COLOR = 0x2,           // RGBA bytes
  PTANK_VTXCOLOR = 0x40,       // 4 RGBA, one per corner
  PTANK_2DROTATE = 0x20,       // f32 radians
  PTANK_VTX2TEXCOORDS = 0x80,  // 2 (u, v) f32 pairs
  PTANK_VTX4TEXCOORDS = 0x100, // 4 (u, v) f32 pairs
  PTANK_PROPERTYMASK = 0x1FF,
  // Constant properties: the value in PTankData serves every particle.
  PTANK_CMATRIX = 0x8000,
  PTANK_C2DROTATE = 0x20000,
  PTANK_CVTXCOLOR = 0x40000,
  PTANK_CVTX2TEXCOORDS = 0x80000,
  PTANK_CVTX4TEXCOORDS = 0x100000,
  // Quads (and sprites) are first offset by cCenter along their right and up axes.
  PTANK_CCENTER = 0x1000000,
  // Layout of the per-particle data.
  PTANK_SEPARATEARRAYS = 0x10000000,
  PTANK_INTERLEAVED = 0x20000000,
};

// Instance flag: the active-particle count changed.
constexpr uint32_t PTANK_ACTIVECOUNTCHANGED = 0x800000;
// Lock flag: a lock for writing.
constexpr uint32_t PTANK_LOCKWRITE = 0x40000000;
// Platform flag (Direct3D 8): draw point sprites where the device and the data allow.
constexpr uint32_t PTANK_D3D8_POINTSPRITES = 0x1;

// The nine per-particle properties.
constexpr int32_t PTANK_NUMPROPERTIES = 9;

// Error codes recorded with plugin id 0x12F beside the engine's own.
enum : int32_t {
  PTANK_ERR_NOINDEXBUFFER = 0,  // a quad tank drawn without the shared index buffer
  PTANK_ERR_VERTEXBUFFER = 1,   // the dynamic vertex buffer could not be locked
};

struct PTankCluster {
  uint8_t* data;  // the first particle's value; null for a property the tank lacks
  int32_t stride;
};

struct PTankFormat {
  int32_t numClusters;  // per-particle properties present
  int32_t stride;       // bytes per particle when interleaved, else 0
  uint32_t dataFlags;
};

// The caller-visible part of a tank: clusters in property order, the format, and the constants
// that serve every particle (written directly; see PTankAtomicData::instanceFlags).
struct PTankData {
  PTankCluster clusters[PTANK_NUMPROPERTIES];
  PTankFormat format;
  uint32_t srcBlend;  // engine blend functions
  uint32_t dstBlend;
  int32_t vertexAlphaBlend;
  V2d cCenter;
  V2d cSize;
  float cRotate;
  RGBA cColor;
  RGBA cVtxColor[4];
  TexCoords cUV[4];
  Matrix cMatrix;
};

struct PTankLockStruct {
  uint8_t* data;
  int32_t stride;
};

// What the instancing writers fill: one locked vertex range.
struct PTankVertexElement {
  int32_t present;
  int32_t offset;  // bytes into the vertex
};
struct PTankVertexLayout {
  uint8_t* vertices;
  int32_t stride;
  PTankVertexElement position, normal, colour, uv;
  V3d right;  // the quads' axes
  V3d up;
};

struct PTankAtomicData;

// The platform callbacks. Alloc returns the particle block (null fails the creation); create
// returns 1 on success; render returns 1 when the atomic's default render should follow.
using PTankAllocCallBack = void* (*)(PTankData* data, int32_t maxPCount, uint32_t dataFlags, uint32_t platformFlags);
using PTankCreateCallBack = int32_t (*)(Atomic* atomic, PTankData* data, int32_t maxPCount, uint32_t dataFlags,
                                        uint32_t platformFlags);
using PTankInstanceCallBack = int32_t (*)(Atomic* atomic, PTankData* data, int32_t actPCount, uint32_t instanceFlags);
using PTankRenderCallBack = int32_t (*)(Atomic* atomic, PTankData* data, int32_t actPCount);

// The instancing functions. Begin locks the vertices and fills the layout (FALSE: nothing to
// write); each writer fills its element of `count` particles; end unlocks.
using PTankBeginCallBack = int32_t (*)(Atomic* atomic, PTankData* data, int32_t count, uint32_t flags,
                                       PTankVertexLayout* layout);
using PTankWriteCallBack = void (*)(const PTankData* data, const PTankVertexLayout* layout, int32_t count);
using PTankEndCallBack = void (*)(Atomic* atomic, PTankVertexLayout* layout);

struct PTankInstancers {
  PTankBeginCallBack begin;
  PTankWriteCallBack positions;
  PTankWriteCallBack uvs;
  PTankWriteCallBack colours;
  PTankWriteCallBack normals;
  PTankEndCallBack end;
};

// The vertices a Direct3D 8 tank last wrote: kept per tank, valid only in the frame (the engine's
// render frame counter) they were written in.
struct PTankD3D8Vertices {
  IDirect3DVertexBuffer8* buffer;
  uint32_t baseVertex;
  int32_t numParticles;
  uint32_t vertexFormat;
  uint32_t stride;
  uint16_t frame;
  uint8_t sprites;
  uint8_t valid;
};

// The atomic's extension record, one per tank atomic.
struct PTankAtomicData {
  int32_t maxPCount;
  int32_t actPCount;  // set by the caller; drawn clamped to 0..maxPCount
  void* rawData;      // the one block of all per-particle data; owned
  Atomic* (*defaultRenderCallBack)(Atomic* atomic);
  PTankAllocCallBack allocCallBack;
  PTankCreateCallBack createCallBack;
  PTankInstanceCallBack instanceCallBack;
  PTankRenderCallBack renderCallBack;
  PTankInstancers instancers;
  uint32_t changedFlags;   // properties locked for writing since the last unlock
  uint32_t instanceFlags;  // what the next instance must rebuild; all ones at creation
  uint32_t platformFlags;
  PTankData publicData;
  PTankD3D8Vertices d3d8;
};

// ---------------------------------------------------------------------------------------------
// The plugin. Attach registers the engine module (open and close read the device) and the
// atomic extension; 0 when a registration failed. (Declared with the others in plugins.h.)

// Creates a tank atomic for `maxPCount` particles; null (reported) on any failure.
Atomic* rpptank_AtomicCreate(int32_t maxPCount, uint32_t dataFlags, uint32_t platformFlags);
// Destroys the atomic and its tank.
void rpptank_AtomicDestroy(Atomic* atomic);
int32_t rpptank_AtomicIsPTank(const Atomic* atomic);
// The tank record of a tank atomic, null for any other atomic.
PTankAtomicData* rpptank_AtomicGetTankData(const Atomic* atomic);
PTankFormat* rpptank_AtomicGetDataFormat(const Atomic* atomic);
// A property's data and stride; a lock with PTANK_LOCKWRITE marks the property changed. FALSE,
// with an empty lock, for a property the tank lacks.
int32_t rpptank_AtomicLock(Atomic* atomic, PTankLockStruct* lock, uint32_t property, uint32_t lockFlags);
// What was locked for writing is instanced at the next render.
void rpptank_AtomicUnlock(Atomic* atomic);
// Gives the tank's geometry this material (taking the pipeline of its first material); null
// when the geometry cannot be locked.
Atomic* rpptank_AtomicSetMaterial(Atomic* atomic, Material* material);
// The render callback every tank atomic carries.
Atomic* rpptank_AtomicRender(Atomic* atomic);

// ---------------------------------------------------------------------------------------------
// Direct3D 8.

// Engine open and close: the device's largest point size; the shared index buffer released.
void* ptankd3d8_Open(void* instance, int32_t offset, int32_t size);
void* ptankd3d8_Close(void* instance, int32_t offset, int32_t size);
int32_t ptankd3d8_Create(Atomic* atomic, PTankData* data, int32_t maxPCount, uint32_t dataFlags,
                         uint32_t platformFlags);
// Writes the tank's vertices when the flags ask, or when its vertices are not from this frame or
// not of this count.
int32_t ptankd3d8_Instance(Atomic* atomic, PTankData* data, int32_t actPCount, uint32_t instanceFlags);
// Draws what the instance wrote; returns 0 (no default render after it).
int32_t ptankd3d8_Render(Atomic* atomic, PTankData* data, int32_t actPCount);
// Fills the tank's instancing functions from its stored data flags and sprite choice.
void ptankd3d8_SelectInstancers(Atomic* atomic);
// The instancing functions for these stored data flags, quads or sprites.
PTankInstancers ptankd3d8_Instancers(uint32_t dataFlags, bool sprites);
// Begin and end for quads and for sprites.
int32_t ptankd3d8_BeginQuads(Atomic* atomic, PTankData* data, int32_t count, uint32_t flags,
                             PTankVertexLayout* layout);
int32_t ptankd3d8_BeginSprites(Atomic* atomic, PTankData* data, int32_t count, uint32_t flags,
                               PTankVertexLayout* layout);
void ptankd3d8_End(Atomic* atomic, PTankVertexLayout* layout);
// A render callback that draws through the atomic's default render between the tank's blends
// when it blends by vertex alpha (0); 1 otherwise.
int32_t ptank_RenderWithBlend(Atomic* atomic, PTankData* data);

// The geometry-based form: a real geometry of maxPCount quads (4 vertices, 2 triangles each).
Atomic* ptank_CreateGeometry(Atomic* atomic, int32_t maxPCount, uint32_t dataFlags);
// Moves the quads of particles from..to-1 out of sight, to (-666, -666, -666).
Atomic* ptank_HideParticles(Atomic* atomic, int32_t from, int32_t to);
Atomic* ptank_BeginGeometry(Atomic* atomic);
Atomic* ptank_EndGeometry(Atomic* atomic);

// ---------------------------------------------------------------------------------------------
// Test seams: the shared index buffer and its index count, the largest point size.
IDirect3DIndexBuffer8* ptankd3d8_SharedIndexBuffer(uint32_t* numIndices);
float ptankd3d8_MaxPointSize();
