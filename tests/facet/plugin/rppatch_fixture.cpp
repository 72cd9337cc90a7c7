/*
 * Sets up patch tests on the skin fixture: the patch plugin attaches before the engine opens,
 * materials from material() are kept and destroyed at tear-down, after which no patch mesh may
 * still be live. quadNet and triNet number control points consecutively from first, and pointsMesh
 * fills a mesh's points with distinct positions, +z normals and texture coordinates.
 */
#include "facet/plugin/rppatch_fixture.h"

#include "facet/plugin/plugins.h"
#include "facet/world/bamateri.h"

void PatchTest::beforeOpen() {
  SkinTest::beforeOpen();
  ASSERT_EQ(rppatch_PluginAttach(), 1);
}

void PatchTest::TearDown() {
  for (Material* m : materials) bamateri_Destroy(m);
  EXPECT_EQ(rppatch_TestLiveMeshes(), 0) << "patch meshes left";
  SkinTest::TearDown();
}

Material* PatchTest::material() {
  Material* m = bamateri_Create();
  materials.push_back(m);
  return m;
}

QuadPatch quadNet(uint32_t first) {
  QuadPatch patch = {};
  for (uint32_t k = 0; k < 16; ++k) patch.cpIndices[k] = first + k;
  return patch;
}

TriPatch triNet(uint32_t first) {
  TriPatch patch = {};
  for (uint32_t k = 0; k < 10; ++k) patch.cpIndices[k] = first + k;
  return patch;
}

PatchMesh* pointsMesh(uint32_t numQuad, uint32_t numTri, uint32_t numPoints, uint32_t extraFlags) {
  PatchMesh* mesh = patchmesh_Create(numQuad, numTri, numPoints,
                                     PATCHMESH_POSITIONS | PATCHMESH_NORMALS | PATCHMESH_TEXTURED | 0x00010000 |
                                         extraFlags);
  // A failed create is returned as null with nothing written.
  if (mesh == nullptr) return nullptr;
  for (uint32_t i = 0; i < numPoints; ++i) {
    const float f = static_cast<float>(i);
    mesh->positions[i] = {f, static_cast<float>(i % 3), -f / 2};
    mesh->normals[i] = {0, 0, 1};
    mesh->texCoords[0][i] = {f / 10, 1 - f / 10};
  }
  return mesh;
}
