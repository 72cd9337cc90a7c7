/*
 * Helpers for the world tests: registering the material, mesh and geometry modules with the engine
 * along with the geometry mesh extension and its stream callbacks, making materials and mesh
 * builders from triangle lists, and turning a mesh's strip indices back into triangles. rotated
 * and sortedCorners normalise triangles, so tests can compare them with or without winding.
 */
#include "facet/world/world_fixture.h"

#include <algorithm>

bool RegisterWorldModules() {
  // The && chain stops at the first registration that returns a negative value, skips the rest and
  // returns false.
  return badevice_EngineRegisterPlugin(0, PLUGIN_ID_MATERIALMODULE, bamateri_Open, bamateri_Close) >= 0 &&
         badevice_EngineRegisterPlugin(0, PLUGIN_ID_MESHMODULE, bamesh_Open, bamesh_Close) >= 0 &&
         badevice_EngineRegisterPlugin(0, PLUGIN_ID_GEOMETRYMODULE, bageomet_Open, bageomet_Close) >= 0 &&
         bageomet_RegisterPlugin(0, PLUGIN_ID_MESHEXT, nullptr, nullptr, nullptr) >= 0 &&
         bageomet_RegisterPluginStream(PLUGIN_ID_MESHEXT, baworobj_GeometryMeshRead, baworobj_GeometryMeshWrite,
                                       baworobj_GeometryMeshSize) >= 0;
}

Material* materialWithAlpha(uint8_t alpha) {
  Material* material = bamateri_Create();
  material->color.alpha = alpha;
  return material;
}

MeshBuilder* builderOf(const std::vector<Tri>& triangles, const std::vector<Material*>& materials) {
  MeshBuilder* builder = bamesh_BuilderCreate(static_cast<uint32_t>(triangles.size()));
  for (size_t i = 0; i < triangles.size(); ++i) {
    // When there are fewer materials than triangles, the remaining triangles get a null material.
    Material* material = i < materials.size() ? materials[i] : nullptr;
    bamesh_BuilderAddTriangle(builder, material, triangles[i][0], triangles[i][1], triangles[i][2]);
  }
  return builder;
}

std::vector<uint16_t> indicesOf(const Mesh& mesh) { return {mesh.indices, mesh.indices + mesh.numIndices}; }

std::vector<Tri> stripTriangles(const Mesh& mesh) {
  std::vector<Tri> out;
  // Writing the bound as i + 2 < numIndices keeps the unsigned count from wrapping when there are
  // fewer than three indices. Strip 0 1 2 3 gives {0,1,2}, then i = 1 gives {1,2,3}, which is
  // swapped to {2,1,3}.
  for (uint32_t i = 0; i + 2 < mesh.numIndices; ++i) {
    Tri t = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
    if (i % 2 == 1) std::swap(t[0], t[1]);
    // Triangles with a repeated index are skipped.
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    out.push_back(t);
  }
  return out;
}

Tri rotated(Tri t) {
  while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
  return t;
}

Tri sortedCorners(Tri t) {
  std::sort(t.begin(), t.end());
  return t;
}
