// A patch mesh's materials, and what the skin and material-effects plugins
// keep for it.
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rppatch/rppatch_internal.h"
#include "facet/plugin/rpskin.h"

namespace {

// The index of the material in the mesh's list, appended when absent; -1 when it cannot be.
int32_t materialIndex(PatchMesh* mesh, Material* material) {
  // A material already in the list keeps its index; only a new one is appended.
  const int32_t found = bamatlst_FindMaterial(&mesh->matList, material);
  return found >= 0 ? found : bamatlst_AppendMaterial(&mesh->matList, material);
}

}  // namespace

PatchMesh* patchmaterial_SetQuadPatchMaterial(PatchMesh* mesh, uint32_t index, Material* material) {
  const int32_t found = materialIndex(mesh, material);
  // When the material can be neither found nor appended, the patch keeps its old material.
  if (found < 0) return nullptr;
  mesh->quadPatches[index].matIndex = static_cast<uint32_t>(found);
  return mesh;
}

PatchMesh* patchmaterial_SetTriPatchMaterial(PatchMesh* mesh, uint32_t index, Material* material) {
  const int32_t found = materialIndex(mesh, material);
  if (found < 0) return nullptr;
  mesh->triPatches[index].matIndex = static_cast<uint32_t>(found);
  return mesh;
}

Material* patchmaterial_GetQuadPatchMaterial(const PatchMesh* mesh, uint32_t index) {
  // matIndex is a position in the mesh's own material list.
  return bamatlst_GetMaterial(&mesh->matList, static_cast<int32_t>(mesh->quadPatches[index].matIndex));
}

Material* patchmaterial_GetTriPatchMaterial(const PatchMesh* mesh, uint32_t index) {
  return bamatlst_GetMaterial(&mesh->matList, static_cast<int32_t>(mesh->triPatches[index].matIndex));
}

int32_t patchmaterial_GetNumMaterials(const PatchMesh* mesh) { return bamatlst_GetNumMaterials(&mesh->matList); }

Material* patchmaterial_GetMaterial(const PatchMesh* mesh, int32_t index) {
  return bamatlst_GetMaterial(&mesh->matList, index);
}

PatchMesh* patchmaterial_ForAllMaterials(PatchMesh* mesh, MaterialCallBack callback, void* data) {
  for (int32_t i = 0; i < mesh->matList.numMaterials; ++i) {
    // A null return from callback ends the walk; the mesh is returned either way.
    if (callback(mesh->matList.materials[i], data) == nullptr) break;
  }
  return mesh;
}

Skin* patchskin_MeshGetSkin(PatchMesh* mesh) {
  // Getting the skin never creates the geometry. Setting it does, through patchmesh_GetGeometry.
  if (mesh->geometry == nullptr) return nullptr;
  return patch::geometryExt(mesh->geometry).skin;
}

PatchMesh* patchskin_MeshSetSkin(PatchMesh* mesh, Skin* skin) {
  Geometry* geometry = patchmesh_GetGeometry(mesh);
  if (geometry == nullptr) return nullptr;
  // A skin the geometry refuses leaves the mesh and its geometry as they were.
  if (rpskin_GeometrySetSkin(geometry, skin) == nullptr) return nullptr;
  // The extension keeps its own copy of the skin pointer, which patchskin_MeshGetSkin reads.
  patch::geometryExt(geometry).skin = skin;
  return mesh;
}

uint32_t patchmatfx_MeshGetEffects(const PatchMesh* mesh) {
  for (int32_t i = 0; i < mesh->matList.numMaterials; ++i) {
    // The effects of the first material that has any are taken as the mesh's. The result is 0 when
    // none has any or the list is empty.
    if (const uint32_t effects = rpmatfx_MaterialGetEffects(mesh->matList.materials[i])) return effects;
  }
  return 0;
}
