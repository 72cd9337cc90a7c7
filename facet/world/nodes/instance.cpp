// The processor-side instance entry of an atomic or a sector and the packets its meshes leave in.
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bamemory.h"
#include "facet/core/batextur.h"
#include "facet/core/p2renderstate.h"
#include "facet/world/bamateri.h"
#include "facet/world/nodes/instance_internal.h"
#include "facet/world/world.h"

// Instance entries own nothing outside their arena block: the arena clears the owner's slot, and
// the owner builds again when it finds the slot clear.
void ArenaDestroyNotify(ResEntry*) {}

namespace worldnodes {

namespace {

// Header flags that draw something other than triangles.
constexpr uint32_t NOT_TRIANGLES = MESHHEADER_TRIFAN | MESHHEADER_LINELIST | MESHHEADER_POLYLINE | MESHHEADER_POINTLIST;

// A mesh's place among the object's vertices and the size of its triangle list.
struct MeshPlan {
  // `firstVertex` and `numVertices` are the window of the object's vertices the mesh uses;
  // `numIndices` is its triangle-list length.
  uint32_t firstVertex;
  uint32_t numVertices;
  uint32_t numIndices;
};

// With no index array, index `i` is `i` itself.
uint16_t at(const uint16_t* indices, uint32_t i) { return indices != nullptr ? indices[i] : static_cast<uint16_t>(i); }

// Writes (or, without `out`, counts) the triangle-list indices of `n` indices rebased by `base`:
// a list is copied whole triangles at a time; a strip alternates its winding and drops
// triangles with two equal corners. Null `in` means the indices 0, 1, 2 ...
uint32_t triangles(const uint16_t* in, uint32_t n, bool strip, uint16_t base, uint16_t* out) {
  // For example, a strip 0,1,2,3,4 gives 0,1,2, then 2,1,3 with the winding flipped, then 2,3,4,
  // for 9 indices. A list of 8 indices keeps 6, since a trailing partial triangle is dropped.
  uint32_t written = 0;
  if (!strip) {
    const uint32_t count = n / 3 * 3;
    if (out != nullptr) {
      for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>(at(in, i) - base);
    }
    return count;
  }
  for (uint32_t k = 0; k + 2 < n; ++k) {
    const uint16_t a = at(in, k + (k & 1)), b = at(in, k + 1 - (k & 1)), c = at(in, k + 2);
    if (a == b || b == c || a == c) continue;
    if (out != nullptr) {
      out[written] = static_cast<uint16_t>(a - base);
      out[written + 1] = static_cast<uint16_t>(b - base);
      out[written + 2] = static_cast<uint16_t>(c - base);
    }
    written += 3;
  }
  return written;
}

// Plans every mesh; false, with a report, when one reaches past the object's vertices.
bool plan(const MeshHeader* header, uint32_t numVertices, MeshPlan* plans) {
  const bool unindexed = (header->flags & MESHHEADER_UNINDEXED) != 0;
  const bool strip = (header->flags & MESHHEADER_TRISTRIP) != 0;
  const bool drawable = (header->flags & NOT_TRIANGLES) == 0;
  const Mesh* meshes = bamesh_Meshes(header);
  uint32_t running = 0;
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    const Mesh& mesh = meshes[m];
    MeshPlan& p = plans[m];
    p = {0, 0, 0};
    // Unindexed meshes take consecutive vertex ranges. For example, meshes of 6 and 9 vertices in
    // a 12-vertex object fail on the second, since 15 > 12.
    if (unindexed) {
      p.firstVertex = running;
      p.numVertices = mesh.numIndices;
      running += mesh.numIndices;
      if (running > numVertices) {
        baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "Mesh runs past the object's vertices.");
        return false;
      }
    } else if (mesh.numIndices > 0) {
      if (mesh.indices == nullptr) {
        baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "Mesh has no indices.");
        return false;
      }
      // For example, indices 4,7,5 give `firstVertex` 4 and `numVertices` 4, the span 4 to 7.
      uint16_t low = mesh.indices[0], high = mesh.indices[0];
      for (uint32_t i = 1; i < mesh.numIndices; ++i) {
        if (mesh.indices[i] < low) low = mesh.indices[i];
        if (mesh.indices[i] > high) high = mesh.indices[i];
      }
      if (high >= numVertices) {
        baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "Mesh names a vertex the object lacks.");
        return false;
      }
      p.firstVertex = low;
      p.numVertices = uint32_t{high} - low + 1;
    }
    // Headers that draw fans, lines or points get no indices, and `DispatchMeshes` then skips
    // their meshes.
    if (drawable) {
      p.numIndices = triangles(unindexed ? nullptr : mesh.indices, mesh.numIndices, strip, 0, nullptr);
    }
  }
  return true;
}

uint32_t argb(RGBA c) {
  // Packs into A,R,G,B byte order, high to low.
  return (uint32_t{c.alpha} << 24) | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

V3d blend(const V3d* from, const V3d* to, float scale, int32_t i) {
  // Without end targets it returns the start position. Otherwise it moves `scale` of the way from
  // start to end, so 0.5 gives the midpoint.
  if (to == nullptr) return from[i];
  return {from[i].x + (to[i].x - from[i].x) * scale, from[i].y + (to[i].y - from[i].y) * scale,
          from[i].z + (to[i].z - from[i].z) * scale};
}

constexpr float PACKED_NORMAL_SCALE = 1.0f / 128.0f;

}  // namespace

bool EntryIsCurrent(ResEntry* entry, const MeshHeader* header, int32_t numVertices) {
  // An entry counts as current only if it was built here (shown by its destroy callback), is large
  // enough to hold a header, and matches the header's serial number and mesh count and the
  // object's vertex count.
  if (entry->destroyNotify != ArenaDestroyNotify || entry->size < sizeof(InstanceHeader)) return false;
  const InstanceHeader* h = Header(entry);
  return h->serialNumber == header->serialNum && h->numMeshes == header->numMeshes &&
         h->numVertices == static_cast<uint32_t>(numVertices);
}

// `what` picks which fields are rewritten, so callers can refresh, say, positions alone and leave
// the rest in place.
void FillVertices(InstanceHeader* header, const VertexSource& source, uint32_t what) {
  ObjSpace3DVertex* v = header->vertices;
  const bool normals = (source.flags & GEOMETRY_NORMALS) != 0;
  const bool prelit = (source.flags & GEOMETRY_PRELIT) != 0 && source.preLight != nullptr;
  const bool textured = (source.flags & (GEOMETRY_TEXTURED | GEOMETRY_TEXTURED2)) != 0 && source.texCoords != nullptr;
  for (int32_t i = 0; i < source.numVertices; ++i) {
    if (what & REFRESH_POSITIONS) v[i].position = blend(source.positions, source.endPositions, source.scale, i);
    if (what & REFRESH_NORMALS) {
      // Packed normals take precedence over float normals. With neither, or without the normals
      // flag, the normal is zero.
      if (normals && source.packedNormals != nullptr) {
        const PackedNormal& n = source.packedNormals[i];
        v[i].normal = {n.x * PACKED_NORMAL_SCALE, n.y * PACKED_NORMAL_SCALE, n.z * PACKED_NORMAL_SCALE};
      } else if (normals && source.normals != nullptr) {
        v[i].normal = blend(source.normals, source.endNormals, source.scale, i);
      } else {
        v[i].normal = {0.0f, 0.0f, 0.0f};
      }
    }
    // Objects that are not prelit get opaque black.
    if (what & REFRESH_COLOURS) v[i].colour = prelit ? argb(source.preLight[i]) : 0xFF000000u;
    if (what & REFRESH_TEXCOORDS) {
      v[i].u = textured ? source.texCoords[i].u : 0.0f;
      v[i].v = textured ? source.texCoords[i].v : 0.0f;
    }
  }
}

void FillIndices(InstanceHeader* header, const MeshHeader* meshHeader) {
  const bool unindexed = (meshHeader->flags & MESHHEADER_UNINDEXED) != 0;
  const bool strip = (meshHeader->flags & MESHHEADER_TRISTRIP) != 0;
  const Mesh* meshes = bamesh_Meshes(meshHeader);
  InstanceMesh* records = Meshes(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    InstanceMesh& r = records[m];
    if (r.numIndices == 0) continue;
    // Indices are rebased to the mesh's `firstVertex`, because its vertex cluster starts at that
    // vertex. Unindexed meshes already count from 0.
    const uint16_t base = unindexed ? 0 : static_cast<uint16_t>(r.firstVertex);
    triangles(unindexed ? nullptr : meshes[m].indices, meshes[m].numIndices, strip, base, r.indices);
  }
}

// Builds one block laid out as header, mesh records, vertices, then all meshes' indices back to
// back.
ResEntry* BuildEntry(void* owner, ResEntry** slot, const MeshHeader* header, const VertexSource& source) {
  if (source.positions == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "Object has no vertices to instance.");
    return nullptr;
  }
  const uint32_t numMeshes = header->numMeshes;
  const auto numVertices = static_cast<uint32_t>(source.numVertices);
  // The plan array is temporary and is freed on every return path.
  auto* plans = static_cast<MeshPlan*>(bamemory_Malloc(numMeshes * sizeof(MeshPlan)));
  if (plans == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  if (!plan(header, numVertices, plans)) {
    bamemory_Free(plans);
    return nullptr;
  }
  size_t numIndices = 0;
  for (uint32_t m = 0; m < numMeshes; ++m) numIndices += plans[m].numIndices;
  // For example, 2 meshes, 10 vertices and 12 indices take the header, plus 2 records, plus 10
  // vertices, plus 24 index bytes.
  const size_t size = sizeof(InstanceHeader) + numMeshes * sizeof(InstanceMesh) +
                      numVertices * sizeof(ObjSpace3DVertex) + numIndices * sizeof(uint16_t);
  // `ArenaDestroyNotify` here is what `EntryIsCurrent` checks for later.
  ResEntry* entry = baresour_AllocateEntry(owner, slot, size, ArenaDestroyNotify);
  if (entry == nullptr) {
    bamemory_Free(plans);
    return nullptr;
  }
  InstanceHeader* h = Header(entry);
  std::memset(h, 0, size);
  h->serialNumber = header->serialNum;
  h->numMeshes = static_cast<uint16_t>(numMeshes);
  h->numVertices = numVertices;
  InstanceMesh* records = Meshes(h);
  h->vertices = reinterpret_cast<ObjSpace3DVertex*>(records + numMeshes);
  auto* indices = reinterpret_cast<uint16_t*>(h->vertices + numVertices);
  const Mesh* meshes = bamesh_Meshes(header);
  for (uint32_t m = 0; m < numMeshes; ++m) {
    InstanceMesh& r = records[m];
    // Each mesh takes the next `numIndices` slots of the shared index area. Meshes with none get a
    // null pointer.
    r.indices = plans[m].numIndices != 0 ? indices : nullptr;
    r.numIndices = plans[m].numIndices;
    r.firstVertex = plans[m].firstVertex;
    r.numVertices = plans[m].numVertices;
    r.stride = sizeof(ObjSpace3DVertex);
    r.material = meshes[m].material;
    r.mesh = &meshes[m];
    indices += plans[m].numIndices;
  }
  bamemory_Free(plans);
  // Vertices and indices are filled only after every record's pointers and windows are set.
  FillVertices(h, source, REFRESH_ALL);
  FillIndices(h, header);
  return entry;
}

namespace {

void fillMeshState(MeshState* state, const InstanceMesh& mesh, const PacketSource& source, const RenderCamera* camera) {
  std::memset(state, 0, sizeof(*state));
  state->flags = source.flags;
  // The second texture set alone still carries the first set's coordinates.
  if (state->flags & GEOMETRY_TEXTURED2) state->flags |= GEOMETRY_TEXTURED;
  state->sourceObject = source.object;
  state->sourceType = source.objectType;
  state->objToWorld = *source.objToWorld;
  // With no camera, the object-to-camera matrix is the object-to-world matrix. An identity object
  // takes the view matrix directly, skipping the multiply.
  if (camera == nullptr) {
    state->objToCam = state->objToWorld;
  } else if (source.identity) {
    state->objToCam = camera->viewMatrix;
  } else {
    bamatrix_Multiply(&state->objToCam, source.objToWorld, &camera->viewMatrix);
  }
  const Material* material = mesh.material;
  if (material != nullptr) {
    state->ambient = material->surfaceProps.ambient;
    state->specular = material->surfaceProps.specular;
    state->diffuse = material->surfaceProps.diffuse;
    state->texture = material->texture;
    state->matColour[0] = material->color.red;
    state->matColour[1] = material->color.green;
    state->matColour[2] = material->color.blue;
    state->matColour[3] = material->color.alpha;
  } else {
    // No material means full surface coefficients and opaque white.
    state->ambient = state->specular = state->diffuse = 1.0f;
    state->matColour[0] = state->matColour[1] = state->matColour[2] = state->matColour[3] = 0xFF;
  }
  state->material = mesh.material;
  state->primType = PRIMTYPE_TRILIST;
  // Every dispatched mesh is a triangle list, so for example 9 indices make 3 primitives.
  state->numPrimitives = mesh.numIndices / 3;
  state->numVertices = mesh.numVertices;
}

void fillRenderState(RenderStateVector* vector, const InstanceMesh& mesh, uint32_t flags) {
  *vector = *p2core_DefaultRenderStateVector();
  const Material* material = mesh.material;
  const Texture* texture = material != nullptr ? material->texture : nullptr;
  vector->textureRaster = nullptr;
  if (texture != nullptr && (flags & (GEOMETRY_TEXTURED | GEOMETRY_TEXTURED2))) {
    vector->textureRaster = texture->raster;
    // The low byte holds the filter mode, bits 8 to 11 the U address mode and bits 12 to 15 the V
    // mode. For example, 0x2301 gives filter 1, U 3 and V 2.
    vector->filterMode = texture->filterAddressing & 0xFF;
    vector->addressModeU = (texture->filterAddressing >> 8) & 0xF;
    vector->addressModeV = (texture->filterAddressing >> 12) & 0xF;
  }
  // A translucent material turns on vertex alpha even when the vertices carry none.
  if (material != nullptr && material->color.alpha != 0xFF) vector->flags |= RSV_VERTEXALPHA;
}

}  // namespace

// Clusters point into the entry's memory rather than copying it, so the entry must stay in place
// while packets are in use. The loop stops once execution has failed.
bool DispatchMeshes(PipelineNode* self, const PipelineExecuteParams* params, ResEntry* entry,
                    const PacketSource& source) {
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  InstanceHeader* h = Header(entry);
  InstanceMesh* records = Meshes(h);
  for (uint32_t m = 0; m < h->numMeshes && p2core_execution.success; ++m) {
    const InstanceMesh& mesh = records[m];
    // Meshes with no triangle indices, including non-triangle headers, send no packet.
    if (mesh.numIndices == 0) continue;
    Packet* packet = p2core_PacketCreate(self);
    // A cluster that no later node takes has no slot and is not made.
    if (Cluster* obj = p2core_ClusterLockWrite(packet, INSTANCE_OBJVERTS, self)) {
      p2core_ClusterSetExternalData(obj, h->vertices + mesh.firstVertex, sizeof(ObjSpace3DVertex), mesh.numVertices);
    }
    if (Cluster* ind = p2core_ClusterLockWrite(packet, INSTANCE_INDICES, self)) {
      p2core_ClusterSetExternalData(ind, mesh.indices, sizeof(uint16_t), mesh.numIndices);
    }
    if (Cluster* state = p2core_ClusterLockWrite(packet, INSTANCE_MESHSTATE, self)) {
      if (p2core_ClusterInitializeData(state, 1, sizeof(MeshState)) == nullptr) return false;
      fillMeshState(static_cast<MeshState*>(state->data), mesh, source, camera);
      state->numUsed = 1;
    }
    if (Cluster* rs = p2core_ClusterLockWrite(packet, INSTANCE_RENDERSTATE, self)) {
      if (p2core_ClusterInitializeData(rs, 1, sizeof(RenderStateVector)) == nullptr) return false;
      fillRenderState(static_cast<RenderStateVector*>(rs->data), mesh, source.flags);
      rs->numUsed = 1;
    }
    // Sends each mesh's packet to output 0 before the next mesh is built.
    p2core_PacketPassOn(self, 0, params);
  }
  return p2core_execution.success != 0;
}

}  // namespace worldnodes
