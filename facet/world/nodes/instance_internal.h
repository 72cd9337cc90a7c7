// What the world's portable nodes share: the processor-side instance entry of an atomic or a
// sector (object-space vertices and triangle lists in the resource arena), the packets its meshes
// leave in, and the cluster slots of the nodes.
#pragma once

#include <cstdint>

#include "facet/core/baresour.h"
#include "facet/core/p2nodes.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"

namespace worldnodes {

// One mesh of an entry: its triangle list, rebased to the first vertex of its range.
struct InstanceMesh {
  uint16_t* indices;
  uint32_t numIndices;  // three per triangle; 0: nothing to draw
  uint32_t firstVertex;
  uint32_t numVertices;
  uint32_t stride;  // sizeof(ObjSpace3DVertex)
  Material* material;
  const Mesh* mesh;
};

// The entry's payload: this record, numMeshes InstanceMesh records, the vertices, the indices.
struct InstanceHeader {
  uint16_t serialNumber;
  uint16_t numMeshes;
  uint32_t numVertices;
  ObjSpace3DVertex* vertices;
};

inline InstanceHeader* Header(ResEntry* entry) { return static_cast<InstanceHeader*>(baresour_EntryData(entry)); }
inline InstanceMesh* Meshes(InstanceHeader* header) { return reinterpret_cast<InstanceMesh*>(header + 1); }

// Where an object's vertices come from. Morphing geometry blends two targets by `scale`.
struct VertexSource {
  uint32_t flags;  // the geometry's or the world's
  int32_t numVertices;
  const V3d* positions;
  const V3d* normals;
  const V3d* endPositions;  // null unless morphing
  const V3d* endNormals;
  float scale;
  const PackedNormal* packedNormals;  // a sector's
  const RGBA* preLight;
  const TexCoords* texCoords;
};

// Attributes a refresh rewrites.
enum : uint32_t {
  REFRESH_POSITIONS = 0x1,
  REFRESH_NORMALS = 0x2,
  REFRESH_COLOURS = 0x4,
  REFRESH_TEXCOORDS = 0x8,
  REFRESH_ALL = 0xF,
};

// Whether the owner's entry is one of ours built for this mesh header and vertex count.
bool EntryIsCurrent(ResEntry* entry, const MeshHeader* header, int32_t numVertices);
// Builds the whole entry into the owner's slot; null (with a report) when the mesh header names
// vertices the source lacks or the arena has no room.
ResEntry* BuildEntry(void* owner, ResEntry** slot, const MeshHeader* header, const VertexSource& source);
// Rewrites attributes of the entry's vertices in place.
void FillVertices(InstanceHeader* header, const VertexSource& source, uint32_t what);
// Rewrites the triangle lists in place (their sizes are fixed by the mesh header).
void FillIndices(InstanceHeader* header, const MeshHeader* meshHeader);

// What the instance nodes put into each mesh's packet besides vertices and indices.
struct PacketSource {
  void* object;
  uint32_t objectType;  // 1 atomic, 255 world sector
  uint32_t flags;       // the geometry's or the world's
  const Matrix* objToWorld;
  bool identity;  // objToWorld is the identity
};

// One packet per mesh with triangles, each passed through output 0. False when the pipeline
// failed on one.
bool DispatchMeshes(PipelineNode* self, const PipelineExecuteParams* params, ResEntry* entry,
                    const PacketSource& source);

// The instance nodes' clusters of interest, in order.
enum { INSTANCE_OBJVERTS, INSTANCE_INDICES, INSTANCE_MESHSTATE, INSTANCE_RENDERSTATE };

}  // namespace worldnodes
