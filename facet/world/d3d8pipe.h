// The Direct3D 8 object pipelines: the all-in-one nodes that draw an atomic or a world sector in
// one step, the four callbacks in each node that plugins replace, and the instance data they
// draw from: one resource-arena entry per mesh header holding the Direct3D vertex and index
// buffers of each mesh, rebuilt when the meshes change or the arena evicts it.
#pragma once

#include <cstdint>

#include "facet/core/baresour.h"
#include "facet/core/p2core.h"
#include "facet/driver/d3d8/d3d8device.h"

struct Material;
struct MeshHeader;

// Object types handed to render callbacks.
constexpr uint8_t D3D8PIPE_ATOMIC = 1;
constexpr uint8_t D3D8PIPE_WORLDSECTOR = 255;

// The instance entry's payload starts with this record; one InstanceData per mesh follows.
struct alignas(8) InstanceDataHeader {
  uint16_t serialNumber;  // the mesh header's when the entry was built
  uint16_t numMeshes;
};

struct InstanceData {
  uint32_t minVertex;  // the owner's first vertex that the mesh uses
  uint32_t stride;
  int32_t numVertices;
  int32_t numIndices;
  Material* material;  // not referenced
  uint32_t vertexFormat;   // also the vertex shader handle
  uint32_t primitiveType;  // a D3DPRIMITIVETYPE
  IDirect3DIndexBuffer8* indexBuffer;  // null for an unindexed mesh header
  IDirect3DVertexBuffer8* vertexBuffer;
  uint32_t baseIndex;  // first vertex of the mesh in a shared buffer
  uint8_t vertexAlpha;  // the colours written hold an alpha below 255
  uint8_t managed;      // a slot of the vertex-buffer manager, else a dynamic buffer
  uint8_t remapped;     // the mesh's vertices were compacted
  // For a compacted mesh: the vertex each buffer vertex comes from, relative to minVertex
  // (numVertices entries, engine memory, freed with the entry). Reinstancing reads through it.
  uint16_t* vertexMap;
};

inline InstanceDataHeader* D3D8pipe_EntryHeader(ResEntry* entry) {
  return static_cast<InstanceDataHeader*>(baresour_EntryData(entry));
}
inline InstanceData* D3D8pipe_EntryInstanceData(ResEntry* entry) {
  return reinterpret_cast<InstanceData*>(D3D8pipe_EntryHeader(entry) + 1);
}

// Builds or refreshes the vertex buffer of one mesh of the object.
using AllInOneInstanceCallBack = int32_t (*)(void* object, InstanceData* instanceData, int32_t reinstance);
// Called on an entry that is current when the geometry was locked since it was built or morphs.
using AllInOneReinstanceCallBack = int32_t (*)(void* object, ResEntry* entry, const MeshHeader* header,
                                               AllInOneInstanceCallBack instance);
// Sets up the device lights and the lighting render state for the object.
using AllInOneLightingCallBack = void (*)(void* object);
// Draws every mesh; flags are the geometry's for an atomic, the world's for a sector.
using AllInOneRenderCallBack = void (*)(ResEntry* entry, void* object, uint8_t type, uint32_t flags);

// The private data of either all-in-one node. A null callback is skipped.
struct AllInOneCallBacks {
  AllInOneInstanceCallBack instance;
  AllInOneReinstanceCallBack reinstance;
  AllInOneLightingCallBack lighting;
  AllInOneRenderCallBack render;
};

// "nodeD3D8AtomicAllInOne.csl" and "nodeD3D8WorldSectorAllInOne.csl" (also world.h's
// nodeD3D8AtomicAllInOne and nodeD3D8WorldSectorAllInOne).
NodeDefinition* nodeD3D8AtomicAllInOne_GetNodeDefinition();
NodeDefinition* nodeD3D8WorldSectorAllInOne_GetNodeDefinition();
// Store the default callbacks in the node's private data.
int32_t nodeD3D8AtomicAllInOne_PipelineNodeInit(PipelineNode* node);
int32_t nodeD3D8WorldSectorAllInOne_PipelineNodeInit(PipelineNode* node);
// Instance (or reuse) the atomic or sector that is the pipeline's data, light it, draw it.
// FALSE when its entry could not be built; the next render tries again.
int32_t nodeD3D8AtomicAllInOne_NodeBody(PipelineNode* node, const PipelineExecuteParams* params);
int32_t nodeD3D8WorldSectorAllInOne_NodeBody(PipelineNode* node, const PipelineExecuteParams* params);

// The atomic node's instance callback: the mesh's vertices (compacted when its indices use part
// of its range) in the layout the geometry's flags ask for, into a manager slot, or a dynamic
// buffer for a morphing atomic on a hardware-transform device. With `reinstance` only what the
// geometry's lock bits name is rewritten, in the slot it already has.
int32_t nodeD3D8AtomicAllInOne_InstanceCallBack(void* atomic, InstanceData* instanceData, int32_t reinstance);
// A current entry: all meshes through `instance` for a geometry of one morph target, else the
// morph rewrite when the atomic's interpolator or the geometry's lock bits ask for it.
int32_t nodeD3D8AtomicAllInOne_ReinstanceCallBack(void* atomic, ResEntry* entry, const MeshHeader* header,
                                                  AllInOneInstanceCallBack instance);
// Rewrites every mesh of a morphing atomic's entry in place from its interpolator. FALSE when a
// buffer cannot be locked.
struct Geometry;
struct Interpolator;
int32_t nodeD3D8AtomicAllInOne_MorphReinstance(ResEntry* entry, const MeshHeader* header, const Geometry* geometry,
                                               const Interpolator* interpolator);
// Smallest index and range (largest - smallest + 1) of an index array; 0 and 0 when empty.
void D3D8pipe_CalcIndexRange(const uint16_t* indices, uint32_t count, uint32_t* range, uint32_t* minimum);

// The render callback of both nodes: lighting and colour sources, clipping, textures, vertex
// alpha and the material per mesh, then the draws.
void D3D8pipe_DefaultRenderCallBack(ResEntry* entry, void* object, uint8_t type, uint32_t flags);
// Whether the atomic (by its world sphere) or sector (by its box) lies wholly inside the current
// camera's frustum, so the device need not clip it; false without a camera.
bool D3D8pipe_FullyInsideFrustum(void* object, uint8_t type);
// One mesh's draw from the stream source set: indexed from its base when it has indices.
void D3D8pipe_DrawMesh(const InstanceData* data);

// The sector node's instance callback: one mesh's vertex range into a manager slot, in the
// layout the current world's flags ask for.
int32_t nodeD3D8WorldSectorAllInOne_InstanceCallBack(void* sector, InstanceData* instanceData, int32_t reinstance);

// Whether lit normals under this world matrix need renormalising: lighting is on and an axis of
// the matrix is visibly longer or shorter than 1.
bool D3D8pipe_NeedsRenormalising(const Matrix* matrix);

// The callbacks of a node of either definition; plugins find the node by name.
PipelineNode* D3D8pipe_SetNodeInstanceCallBack(PipelineNode* node, AllInOneInstanceCallBack callback);
AllInOneInstanceCallBack D3D8pipe_GetNodeInstanceCallBack(PipelineNode* node);
PipelineNode* D3D8pipe_SetNodeReinstanceCallBack(PipelineNode* node, AllInOneReinstanceCallBack callback);
AllInOneReinstanceCallBack D3D8pipe_GetNodeReinstanceCallBack(PipelineNode* node);
PipelineNode* D3D8pipe_SetNodeLightingCallBack(PipelineNode* node, AllInOneLightingCallBack callback);
AllInOneLightingCallBack D3D8pipe_GetNodeLightingCallBack(PipelineNode* node);
PipelineNode* D3D8pipe_SetNodeRenderCallBack(PipelineNode* node, AllInOneRenderCallBack callback);
AllInOneRenderCallBack D3D8pipe_GetNodeRenderCallBack(PipelineNode* node);

// Builds the entry of a mesh header in the arena, owned through `ownerSlot`: the index buffers,
// then `instance` on each mesh. Null, with nothing left behind, when an index buffer cannot be
// made or filled, the arena is full or `instance` fails.
ResEntry* D3D8pipe_CreateInstanceData(void* object, void* owner, ResEntry** ownerSlot, const MeshHeader* header,
                                      AllInOneInstanceCallBack instance);
// The same for a pipeline that keeps `extraSize` more bytes after the last InstanceData (zeroed,
// found with D3D8pipe_EntryExtra) and releases the entry with its own destroy notify.
ResEntry* D3D8pipe_CreateInstanceEntry(void* object, void* owner, ResEntry** ownerSlot, const MeshHeader* header,
                                       AllInOneInstanceCallBack instance, size_t extraSize,
                                       ResEntryDestroyNotify destroyNotify);
inline void* D3D8pipe_EntryExtra(ResEntry* entry) {
  return D3D8pipe_EntryInstanceData(entry) + D3D8pipe_EntryHeader(entry)->numMeshes;
}
// The entry's destroy notify: releases its index buffers and gives its vertex buffers back.
void D3D8pipe_DestroyInstanceData(ResEntry* entry);
// `instance` with the reinstance flag on every mesh in order; FALSE at the first FALSE.
int32_t D3D8pipe_ReinstanceAll(void* object, const MeshHeader* header, InstanceData* instanceData,
                               AllInOneInstanceCallBack instance);
// Orders a triangle list's triangles by their smallest, middle, then largest index, keeping
// each triangle's own order; only when the first triangle's indices are all non-zero.
void D3D8pipe_SortTriangles(uint16_t* indices, uint32_t numIndices);

// The engine's allocation functions.
void* D3D8pipe_Malloc(size_t size);
void D3D8pipe_Free(void* memory);
