// Immediate-mode 3D: a transform call runs the transform pipeline over the caller's object-space
// vertices and stashes what it made; render calls then build primitives from the stash and
// submit them; an end call closes the block. The module owns the default pipelines built from the
// standard nodes; a driver that gives its own nodes (baim3d_SetDriver) gets its pipelines
// built beside them, and they become the current ones.
#pragma once

#include <cstdint>

#include "facet/core/p2nodes.h"

// Transform flags. The transform call always adds IM3D_VERTEXXYZ and IM3D_VERTEXRGBA.
enum : uint32_t {
  IM3D_VERTEXUV = 0x1,      // the vertices carry u, v
  IM3D_ALLOPAQUE = 0x2,     // no vertex alpha
  IM3D_NOCLIP = 0x4,        // the caller vouches every vertex is inside the view volume
  IM3D_VERTEXXYZ = 0x8,
  IM3D_VERTEXRGBA = 0x10,
};

// Core error codes (plugin id 1).
enum : int32_t {
  BAERR_IM3DNOTACTIVE = 35,  // a render call outside a transform block
  BAERR_PRIMTYPE = 37,       // a primitive type the call does not take
  BAERR_TOOMANYVERTICES = 50,
};

// The vertices are counted in 16 bits: one block takes fewer than 65536.
constexpr uint32_t IM3D_MAXVERTICES = 65535;

struct Im3DTransformRecord {
  uint32_t numVertices;
  ObjSpace3DVertex* vertices;  // null outside a block
  uint32_t stride;
  uint32_t flags;
  const Matrix* objToWorld;  // null: the identity
};

// What the transform pipeline leaves for the render calls, in the pipeline heap until the next
// transform call resets it.
struct Im3DStash {
  uint32_t flags;  // the driver's stash keeps IM3D_NOCLIP for its submit
  uint32_t numVertices;
  ObjSpace3DVertex* objVerts;
  CamSpace3DVertex* camVerts;
  ScrSpace2DVertex* scrVerts;
  MeshState* meshState;
  RenderStateVector* renderState;
  Pipeline* pipeline;  // of the render call running
  uint32_t primType;
  uint16_t* indices;
  uint32_t numIndices;
};

// A driver's own immediate-mode nodes: its stash ends its transform pipeline (immediate instance
// then the stash), its submit follows the render set-up. submitOpen and submitClose make and give
// back what the submit keeps on the device; each may be null.
struct Im3DDriver {
  NodeDefinition* (*stashDefinition)();
  NodeDefinition* (*submitDefinition)();
  int32_t (*submitOpen)();
  void (*submitClose)();
};
// Given by the driver before the engine starts (it is read at module open); null for none.
void baim3d_SetDriver(const Im3DDriver* driver);

// Vertices: the caller's, kept until baim3d_End. Null when the count is 65536 or more (error 50)
// or the pipeline failed.
ObjSpace3DVertex* baim3d_Transform(ObjSpace3DVertex* vertices, uint32_t numVertices, const Matrix* matrix,
                                   uint32_t flags);
int32_t baim3d_RenderIndexedPrimitive(int32_t primType, uint16_t* indices, int32_t numIndices);
int32_t baim3d_RenderPrimitive(int32_t primType);
int32_t baim3d_RenderTriangle(uint16_t vert1, uint16_t vert2, uint16_t vert3);
int32_t baim3d_RenderLine(uint16_t vert1, uint16_t vert2);
// True once after a transform; false outside a block.
int32_t baim3d_End();

Pipeline* baim3d_GetTransformPipeline();
// Null restores the driver's pipeline when there is one, else the default.
Pipeline* baim3d_SetTransformPipeline(Pipeline* pipeline);
Pipeline* baim3d_SetRenderPipeline(Pipeline* pipeline, int32_t primType);
Pipeline* baim3d_GetRenderPipeline(int32_t primType);
Pipeline* baim3d_GetDefaultTransformPipeline();
Pipeline* baim3d_GetDefaultRenderPipeline(int32_t primType);
Im3DTransformRecord* baim3d_GetTransformRecord();
// The stash the transform pipeline's last node fills (the driver's stash node writes it too).
Im3DStash* baim3d_GetStash();

// The body of a stash node: records the packet's vertices, mesh state and render-state vector in
// the stash, keeping `keepFlags` of the transform flags, and leaves their memory in the heap.
int32_t baim3d_StashPacket(PipelineNode* self, uint32_t keepFlags);

// Module 0x40A of the engine: builds the pipelines at engine start, destroys them at stop.
void* baim3d_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baim3d_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baim3d_GlobalsSize;
