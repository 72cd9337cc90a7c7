// Patch meshes: the one block, references, patches, locks and the mesh's own
// geometry with its point-list mesh header.
#include <cstring>
#include <limits>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/rppatch/rppatch_internal.h"

namespace patch {

uint32_t geometryFormat(uint32_t patchFlags) {
  // Output is always triangle strips. The texture-set count bits are copied unchanged, so they
  // must sit at the same place in both flag words.
  uint32_t format = GEOMETRY_TRISTRIP;
  if (patchFlags & PATCHMESH_POSITIONS) format |= GEOMETRY_POSITIONS;
  if (patchFlags & PATCHMESH_NORMALS) format |= GEOMETRY_NORMALS;
  if (patchFlags & PATCHMESH_PRELIGHTS) format |= GEOMETRY_PRELIT;
  if (patchFlags & PATCHMESH_TEXTURED) format |= GEOMETRY_TEXTURED;
  if (patchFlags & PATCHMESH_LIGHT) format |= GEOMETRY_LIGHT;
  if (patchFlags & PATCHMESH_MODULATEMATERIALCOLOR) format |= GEOMETRY_MODULATEMATERIALCOLOR;
  return format | (patchFlags & PATCHMESH_TEXCOORDSETSMASK);
}

uint16_t geometryLockBits(uint32_t patchLockBits) {
  // The low four lock bits carry over as they are, and each texture set's bit moves to the
  // matching geometry bit. Example: PATCHMESH_LOCKTEXCOORDS1 << 1 becomes GEOMETRY_LOCKTEXCOORDS
  // << 1.
  uint32_t bits = patchLockBits & 0x000F;
  for (uint32_t i = 0; i < PATCH_MAX_TEXCOORDSETS; ++i) {
    if (patchLockBits & (PATCHMESH_LOCKTEXCOORDS1 << i)) bits |= GEOMETRY_LOCKTEXCOORDS << i;
  }
  return static_cast<uint16_t>(bits);
}

uint32_t pointBytes(uint32_t flags, uint32_t numTexCoordSets) {
  // Bytes per control point for the optional arrays: 8 per texture set, plus a V3d each for
  // positions and normals and an RGBA for prelights; patchmesh_CreateFromDefinition sizes its
  // block with it.
  uint32_t bytes = 8 * numTexCoordSets;
  if (flags & PATCHMESH_POSITIONS) bytes += sizeof(V3d);
  if (flags & PATCHMESH_NORMALS) bytes += sizeof(V3d);
  if (flags & PATCHMESH_PRELIGHTS) bytes += sizeof(RGBA);
  return bytes;
}

bool patchesFit(const PatchMesh* mesh) {
  const auto numMaterials = static_cast<uint32_t>(mesh->matList.numMaterials);
  // A patch fits when every control-point index is below numControlPoints and its material index
  // is below the list's size. The walk stops at the first patch that fails, and only that one is
  // reported.
  auto fits = [&](const uint32_t* indices, uint32_t count, uint32_t matIndex) {
    for (uint32_t k = 0; k < count; ++k) {
      if (indices[k] >= mesh->numControlPoints) {
        baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_POINTINDEX, "A patch names a control point the mesh lacks.");
        return false;
      }
    }
    if (matIndex >= numMaterials) {
      baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_MATERIALINDEX, "A patch names a material the mesh lacks.");
      return false;
    }
    return true;
  };
  for (uint32_t i = 0; i < mesh->numQuadPatches; ++i) {
    if (!fits(mesh->quadPatches[i].cpIndices, 16, mesh->quadPatches[i].matIndex)) return false;
  }
  for (uint32_t i = 0; i < mesh->numTriPatches; ++i) {
    if (!fits(mesh->triPatches[i].cpIndices, 10, mesh->triPatches[i].matIndex)) return false;
  }
  return true;
}

namespace {

// The point-list header: one mesh per material of the list, 16 indices per patch.
MeshHeader* buildHeader(const PatchMesh* mesh) {
  // There is one header mesh per list material, in list order, and room for 16 index slots per
  // patch is set aside up front.
  const auto numMeshes = static_cast<uint32_t>(mesh->matList.numMaterials);
  const uint32_t numIndices = 16 * (mesh->numQuadPatches + mesh->numTriPatches);
  MeshHeader* header = bamesh_HeaderAllocate(MESHHEADER_POINTLIST, numMeshes, numIndices,
                                             bamesh_GetNextSerialNumber());
  if (header == nullptr) return nullptr;
  Mesh* meshes = bamesh_Meshes(header);
  uint16_t* out = bamesh_HeaderIndices(header, numMeshes);
  for (uint32_t m = 0; m < numMeshes; ++m) {
    meshes[m].material = mesh->matList.materials[m];
    meshes[m].indices = out;
    for (uint32_t i = 0; i < mesh->numQuadPatches; ++i) {
      const QuadPatch& patch = mesh->quadPatches[i];
      if (patch.matIndex != m) continue;
      for (uint32_t index : patch.cpIndices) *out++ = static_cast<uint16_t>(index);
    }
    for (uint32_t i = 0; i < mesh->numTriPatches; ++i) {
      const TriPatch& patch = mesh->triPatches[i];
      if (patch.matIndex != m) continue;
      for (uint32_t index : patch.cpIndices) *out++ = static_cast<uint16_t>(index);
      // Six zeros pad a triangle patch's ten indices to sixteen, so every patch fills the same
      // span.
      for (int k = 0; k < 6; ++k) *out++ = 0;
    }
    // Each mesh's indices follow the previous mesh's without a gap.
    meshes[m].numIndices = static_cast<uint32_t>(out - meshes[m].indices);
  }
  // Patches naming no material of the list are in no mesh.
  header->totalIndicesInMesh = static_cast<uint32_t>(out - bamesh_HeaderIndices(header, numMeshes));
  return header;
}

// Tags that tell the kinds apart in set 0: u 10000 at a triangle patch's sixth
// point, 0 at a quad patch's.
void tagPatchKinds(const PatchMesh* mesh, TexCoords* set, int32_t numVertices) {
  const auto count = static_cast<uint32_t>(numVertices);
  for (uint32_t i = 0; i < mesh->numTriPatches; ++i) {
    const uint32_t index = mesh->triPatches[i].cpIndices[5];
    // Triangle patches are tagged first and quad patches after, so a point that is the sixth of
    // both ends up with the quad tag. Indices past the geometry's vertex count are skipped.
    if (index < count) set[index] = {10000.0f, 10000.0f};
  }
  for (uint32_t i = 0; i < mesh->numQuadPatches; ++i) {
    const uint32_t index = mesh->quadPatches[i].cpIndices[5];
    if (index < count) set[index] = {0.0f, 0.0f};
  }
}

void updateGeometry(PatchMesh* mesh, uint32_t bits) {
  // patchmesh_GetGeometry creates the geometry when the mesh has none yet.
  Geometry* geometry = patchmesh_GetGeometry(mesh);
  if (geometry == nullptr) return;
  bageomet_Lock(geometry, geometryLockBits(bits));
  MorphTarget* target = bageomet_GetMorphTarget(geometry, 0);
  const size_t points = mesh->numControlPoints;
  // Rebuilding the patches replaces the header and the geometry's whole material list with the
  // mesh's materials. If buildHeader fails, geometry->mesh stays null.
  if (bits & PATCHMESH_LOCKPATCHES) {
    bamesh_HeaderDestroy(geometry->mesh);
    geometry->mesh = nullptr;
    bamatlst_Deinitialize(&geometry->matList);
    geometry->mesh = buildHeader(mesh);
    for (int32_t i = 0; i < mesh->matList.numMaterials; ++i) {
      bamatlst_AppendMaterial(&geometry->matList, mesh->matList.materials[i]);
    }
  }
  // Each copy below writes into morph target 0, covers numControlPoints entries, and runs only
  // when its lock bit is set, the mesh has the array and the geometry has room for it.
  if ((bits & PATCHMESH_LOCKPOINTS) && (mesh->flags & PATCHMESH_POSITIONS) && target->verts != nullptr) {
    std::memcpy(target->verts, mesh->positions, points * sizeof(V3d));
    // The positions have changed, so the bounding sphere is recomputed from them.
    bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  }
  if ((bits & PATCHMESH_LOCKNORMALS) && (mesh->flags & PATCHMESH_NORMALS) && target->normals != nullptr) {
    if (mesh->flags & PATCHMESH_SMOOTHNORMALS) {
      smoothNormals(mesh->positions, mesh->normals, target->normals, mesh->numControlPoints);
    } else {
      std::memcpy(target->normals, mesh->normals, points * sizeof(V3d));
    }
  }
  if ((bits & PATCHMESH_LOCKPRELIGHTS) && (mesh->flags & PATCHMESH_PRELIGHTS) && geometry->preLitLum != nullptr) {
    std::memcpy(geometry->preLitLum, mesh->preLightColors, points * sizeof(RGBA));
  }
  for (uint32_t i = 0; i < mesh->numTexCoordSets; ++i) {
    if ((bits & (PATCHMESH_LOCKTEXCOORDS1 << i)) && mesh->texCoords[i] != nullptr &&
        geometry->texCoords[i] != nullptr) {
      std::memcpy(geometry->texCoords[i], mesh->texCoords[i], points * sizeof(TexCoords));
    }
  }
  // Tagging comes after the set-0 copy, which would otherwise overwrite the tags. A patch change
  // alone also retags, since the sixth points may have moved.
  if ((bits & (PATCHMESH_LOCKPATCHES | PATCHMESH_LOCKTEXCOORDS1)) && geometry->texCoords[0] != nullptr) {
    tagPatchKinds(mesh, geometry->texCoords[0], geometry->numVertices);
  }
  bageomet_Unlock(geometry);
}

}  // namespace

}  // namespace patch

using patch::module;

PatchMesh* patchmesh_Create(uint32_t numQuadPatches, uint32_t numTriPatches, uint32_t numControlPoints,
                            uint32_t flags) {
  // The number of texture sets comes from the flags.
  const PatchMeshDefinition definition = {flags, numControlPoints, numTriPatches, numQuadPatches,
                                          patchmesh_FlagsTexCoordSets(flags)};
  return patchmesh_CreateFromDefinition(&definition);
}

PatchMesh* patchmesh_CreateFromDefinition(const PatchMeshDefinition* definition) {
  // The record has eight set pointers.
  if (definition->numTexCoordSets > PATCH_MAX_TEXCOORDSETS) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_TEXCOORDSETS, "A patch mesh has more than eight texture sets.");
    return nullptr;
  }
  // Sizes are summed in 64 bits so large counts cannot wrap before the 32-bit test.
  const uint64_t perPoint = patch::pointBytes(definition->flags, definition->numTexCoordSets);
  const uint64_t size = sizeof(PatchMesh) + sizeof(QuadPatch) * uint64_t{definition->numQuadPatches} +
                        sizeof(TriPatch) * uint64_t{definition->numTriPatches} +
                        perPoint * definition->numControlPoints;
  if (size > std::numeric_limits<uint32_t>::max()) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_TOOLARGE, "A patch mesh's size does not fit 32 bits.");
    return nullptr;
  }
  auto* block = static_cast<char*>(bamemory_Malloc(size));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_PATCH, baerr_ErrorCode(BAERR_NOMEM, size));
    return nullptr;
  }
  // Zeroing leaves absent arrays' pointers null, the geometry null, and every patch on material 0.
  std::memset(block, 0, size);
  auto* mesh = reinterpret_cast<PatchMesh*>(block);
  // After the record come the quad patches, the triangle patches, then the per-point arrays:
  // positions, normals, prelights and texture sets, in that order.
  char* next = block + sizeof(PatchMesh);
  mesh->quadPatches = reinterpret_cast<QuadPatch*>(next);
  next += sizeof(QuadPatch) * definition->numQuadPatches;
  mesh->triPatches = reinterpret_cast<TriPatch*>(next);
  next += sizeof(TriPatch) * definition->numTriPatches;
  const size_t points = definition->numControlPoints;
  if (definition->flags & PATCHMESH_POSITIONS) {
    mesh->positions = reinterpret_cast<V3d*>(next);
    next += sizeof(V3d) * points;
  }
  if (definition->flags & PATCHMESH_NORMALS) {
    mesh->normals = reinterpret_cast<V3d*>(next);
    next += sizeof(V3d) * points;
  }
  if (definition->flags & PATCHMESH_PRELIGHTS) {
    mesh->preLightColors = reinterpret_cast<RGBA*>(next);
    next += sizeof(RGBA) * points;
  }
  for (uint32_t i = 0; i < definition->numTexCoordSets; ++i) {
    mesh->texCoords[i] = reinterpret_cast<TexCoords*>(next);
    next += sizeof(TexCoords) * points;
  }
  mesh->flags = definition->flags;
  mesh->numControlPoints = definition->numControlPoints;
  mesh->numTriPatches = definition->numTriPatches;
  mesh->numQuadPatches = definition->numQuadPatches;
  mesh->numTexCoordSets = definition->numTexCoordSets;
  mesh->refCount = 1;
  if (bamatlst_Initialize(&mesh->matList) == nullptr) {
    baerr_Record(PLUGIN_ID_PATCH, baerr_ErrorCode(BAERR_NOMEM, size));
    // A failed list start frees the block before liveMeshes is counted, so only returned meshes
    // are counted.
    bamemory_Free(block);
    return nullptr;
  }
  // Everything starts locked, so the first patchmesh_Unlock pushes the whole mesh to its geometry.
  mesh->lockFlags = PATCHMESH_LOCKALL;
  ++module.liveMeshes;
  return mesh;
}

PatchMesh* patchmesh_AddRef(PatchMesh* mesh) {
  ++mesh->refCount;
  return mesh;
}

int32_t patchmesh_Destroy(PatchMesh* mesh) {
  --mesh->refCount;
  // A count of 1 with a geometry means the only reference left is the one patchmesh_GetGeometry
  // gave the geometry's extension. mesh->geometry is cleared first, so later calls never reach
  // this branch with the same geometry.
  if (mesh->refCount == 1 && mesh->geometry != nullptr) {
    Geometry* geometry = mesh->geometry;
    // Only the geometry's extension holds the mesh now: when the mesh owns its
    // geometry, letting it go frees both.
    if (!patch::geometryExt(geometry).unowned) {
      mesh->geometry = nullptr;
      bageomet_Destroy(geometry);
    }
    return 1;
  }
  // At zero, freeing the single block also frees every array inside it.
  if (mesh->refCount != 0) return 1;
  bamatlst_Deinitialize(&mesh->matList);
  bamemory_Free(mesh);
  --module.liveMeshes;
  return 1;
}

int32_t rppatch_TestLiveMeshes() { return module.liveMeshes; }

PatchMesh* patchmesh_SetQuadPatch(PatchMesh* mesh, uint32_t index, const QuadPatch* patch) {
  // Only the control-point indices are copied; the patch keeps its material index.
  std::memcpy(mesh->quadPatches[index].cpIndices, patch->cpIndices, sizeof(patch->cpIndices));
  return mesh;
}

PatchMesh* patchmesh_SetTriPatch(PatchMesh* mesh, uint32_t index, const TriPatch* patch) {
  std::memcpy(mesh->triPatches[index].cpIndices, patch->cpIndices, sizeof(patch->cpIndices));
  return mesh;
}

QuadPatch* patchmesh_GetQuadPatch(PatchMesh* mesh, uint32_t index) { return &mesh->quadPatches[index]; }
TriPatch* patchmesh_GetTriPatch(PatchMesh* mesh, uint32_t index) { return &mesh->triPatches[index]; }

PatchMesh* patchmesh_Lock(PatchMesh* mesh, uint32_t lockFlags) {
  // Locking only gathers bits; nothing reaches the geometry until patchmesh_Unlock.
  mesh->lockFlags |= lockFlags;
  return mesh;
}

PatchMesh* patchmesh_Unlock(PatchMesh* mesh) {
  // Only the low 16 bits reach the geometry update. All flags are cleared afterwards, and with no
  // bits set no geometry is created.
  const uint32_t bits = mesh->lockFlags & 0xFFFFu;
  if (bits != 0) patch::updateGeometry(mesh, bits);
  mesh->lockFlags = 0;
  return mesh;
}

Geometry* patchmesh_GetGeometry(PatchMesh* mesh) {
  if (mesh->geometry != nullptr) return mesh->geometry;
  // bageomet_Create refuses (and reports) 65536 vertices or more.
  const uint32_t vertices = mesh->numControlPoints > PATCH_MAX_CONTROLPOINTS ? PATCH_MAX_CONTROLPOINTS + 1
                                                                               : mesh->numControlPoints;
  // Counts above the maximum pass as one past it, so the int32 cast never sees a value large
  // enough to turn negative.
  Geometry* geometry = bageomet_Create(static_cast<int32_t>(vertices), 0, patch::geometryFormat(mesh->flags));
  if (geometry == nullptr) return nullptr;
  // The extension's reference keeps the mesh alive while the geometry exists; patchmesh_Destroy's
  // count-of-1 branch relies on it.
  patch::geometryExt(geometry).patchMesh = patchmesh_AddRef(mesh);
  mesh->geometry = geometry;
  return geometry;
}

uint32_t patchmesh_NumQuadPatchesOfMaterial(const PatchMesh* mesh, uint32_t matIndex) {
  uint32_t count = 0;
  // Only quad patches are counted.
  for (uint32_t i = 0; i < mesh->numQuadPatches; ++i) count += mesh->quadPatches[i].matIndex == matIndex ? 1 : 0;
  return count;
}
