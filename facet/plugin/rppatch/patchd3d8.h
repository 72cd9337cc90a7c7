// What the patch pipelines share: the refinement work block, the refinements over a patch
// geometry, the instance entries and the two node bodies.
#pragma once

#include <cstdint>

#include "facet/core/baresour.h"
#include "facet/core/p2core.h"
#include "facet/driver/d3d8/d3d8device.h"

struct Geometry;
struct Material;
struct Mesh;

// One output mesh of a refinement: a run of the strip and its vertices, of one material.
struct PatchOutMesh {
  uint16_t* firstIndex;  // into the block's index area
  int32_t numIndices;
  int32_t firstVertex;  // in the atomic's vertex range
  int32_t numVertices;
  Material* material;
  const Mesh* sourceMesh;  // the point-list mesh it came from
};

// The refinement work block: one allocation for one instancing, the records and then the
// index area after it.
struct PatchRefineBlock {
  uint16_t* indices;  // null when only vertices are refreshed
  uint32_t flags;     // the patch mesh's definition flags
  int32_t stride;
  uint8_t* vertices;  // locked vertex-buffer memory
  int32_t numOutMeshes;  // in: the most allowed; out: the number made
  int32_t numIndices;    // index capacity
  int32_t numVertices;
  PatchOutMesh* outMeshes;
};

// Refines every patch of the geometry at level r into the block's vertices, indices and output
// meshes, splitting a material's strip where it would pass 65535 indices. FALSE (reported) for a
// level below 1 or a patch naming a control point the geometry lacks.
int32_t noded3d8patchatomicinstance_Refine(PatchRefineBlock* block, const Geometry* geometry, int32_t level);
// The same without splits: one output mesh per mesh-header mesh.
int32_t patchexpander_RefineUnsplit(PatchRefineBlock* block, const Geometry* geometry, int32_t level);
// Rewrites positions and normals only, patch after patch in the same order.
int32_t patchexpander_Reinstance(PatchRefineBlock* block, const Geometry* geometry, int32_t level);

// The summed vertex count of an entry built here.
int32_t noded3d8patchatomicinstance_GetNumVertices(ResEntry* entry);
// The destroy notify of those entries: index buffers released, the vertex slot given back once.
void noded3d8patchatomicinstance_DestroyInstance(ResEntry* entry);

// The node bodies: the plain one and the one that blends the control points with the skin first.
int32_t patchd3d8_AtomicNodeBody(PipelineNode* node, const PipelineExecuteParams* params);
int32_t patchd3d8_SkinAtomicNodeBody(PipelineNode* node, const PipelineExecuteParams* params);
// The nodes' initialisers: the default atomic render callback, or the material-effects one.
int32_t patchd3d8skinmatfx_NodeInit(PipelineNode* node);
int32_t patchd3d8skinmatfx_MatFXNodeInit(PipelineNode* node);

namespace patch {

// Vertex layout of the patch flags: stride and FVF.
struct Layout {
  int32_t stride;
  uint32_t format;
};
Layout vertexLayout(uint32_t flags);

// Counts of one atomic at a level: vertices V, index capacity I, output-mesh limit M. False
// when they pass what a vertex buffer or an allocation can hold.
struct Counts {
  int64_t vertices;
  int64_t indices;
  int64_t outMeshes;
};
bool countsAt(const Geometry* geometry, int32_t level, Counts* counts);

// The vertex-buffer slot of an atomic's refined patches.
struct VertexSlot {
  IDirect3DVertexBuffer8* buffer;
  uint32_t base;
  uint32_t format;
};

// A work block for those counts: `numRecords` output records, and the index area when asked.
// Null (reported) when memory runs out.
PatchRefineBlock* allocateBlock(const Counts& counts, uint32_t flags, int32_t stride, bool withIndices,
                                int32_t numRecords);
// The entry of a refined block in the slot's buffer, owned through `ownerSlot`. Null (reported)
// when the arena or an index buffer fails; the vertex slot has then been given back.
ResEntry* buildEntry(const PatchRefineBlock* block, const Geometry* geometry, void* owner, ResEntry** ownerSlot,
                     const VertexSlot& slot);

}  // namespace patch
