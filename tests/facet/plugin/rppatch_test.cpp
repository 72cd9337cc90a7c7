/*
 * Behavioural tests of the patch mesh API covering allocation layout and size limits, the
 * flag-to-geometry-format mapping, and how unlocking turns patches into a point-list geometry.
 * Unlocking copies only the locked arrays, tags texture coordinates, and smooths coincident
 * normals when asked. Further tests follow reference counts shared between mesh, geometry and
 * atomic, material list handling, atomic attachment and cloning, level-of-detail callbacks and the
 * default level computed from camera depth, and pipeline selection by patch type, skin and
 * material effects. Every fixture derives from PatchTest, which opens the engine with the plugin
 * attached; variants swap in failing memory or also attach the material-effects plugin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/p2core.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rppatch/rppatch_internal.h"
#include "facet/plugin/rppatch_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"

namespace {

using PatchMeshTest = PatchTest;

TEST_F(PatchMeshTest, CreateLaysOutTheArraysTheFlagsAskForAndItsGeometryTakesTheMappedFormat) {
  // Two quad patches, one triangle patch, 20 points; the flags ask for two sets and the 0x01 and
  // 0x02 arrays, which the layout below shows are positions and normals.
  PatchMesh* mesh = patchmesh_Create(2, 1, 20, 0x00020003);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->numTexCoordSets, 2u);
  EXPECT_EQ(mesh->refCount, 1u);
  EXPECT_EQ(mesh->lockFlags, 0xFFFFu);
  EXPECT_EQ(mesh->geometry, nullptr);
  // One block: record, quad patches, triangle patches, positions, normals, then the sets.
  const char* base = reinterpret_cast<const char*>(mesh);
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->quadPatches), base + sizeof(PatchMesh));
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->triPatches), base + sizeof(PatchMesh) + 2 * 68);
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->positions), base + sizeof(PatchMesh) + 2 * 68 + 44);
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->normals), reinterpret_cast<const char*>(mesh->positions) + 240);
  EXPECT_EQ(mesh->preLightColors, nullptr);
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->texCoords[0]), reinterpret_cast<const char*>(mesh->normals) + 240);
  EXPECT_EQ(reinterpret_cast<const char*>(mesh->texCoords[1]),
            reinterpret_cast<const char*>(mesh->texCoords[0]) + 160);
  // Unrequested sets stay null, up to the eighth.
  for (int i = 2; i < 8; ++i) EXPECT_EQ(mesh->texCoords[i], nullptr) << i;

  // 0x01 maps to 0x03 and 0x02 to 0x11, so together they give 0x13; the set count in the upper
  // half passes through.
  EXPECT_EQ(patch::geometryFormat(mesh->flags), 0x00020013u) << "what bageomet_Create is asked for";
  Geometry* geometry = patchmesh_GetGeometry(mesh);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->flags, 0x13u | GEOMETRY_TEXTURED2);
  EXPECT_EQ(geometry->numVertices, 20);
  EXPECT_EQ(geometry->numTriangles, 0);
  EXPECT_EQ(geometry->numTexCoordSets, 2);
  // The geometry is made once, on first request, and reused afterwards.
  EXPECT_EQ(patchmesh_GetGeometry(mesh), geometry) << "made once";
  EXPECT_EQ(patchgeometry_GetPatchMesh(geometry), mesh);
  // The mesh is not freed by this Destroy while the geometry's extension still holds it.
  EXPECT_EQ(mesh->refCount, 2u) << "the geometry's extension holds one";
  EXPECT_EQ(patchmesh_Destroy(mesh), 1);
}

TEST_F(PatchMeshTest, EveryFlagMapsToItsGeometryFormat) {
  struct Case {
    uint32_t flags;
    uint32_t format;
  };
  const Case cases[] = {
      {0x00, 0x01},       {0x01, 0x03}, {0x02, 0x11}, {0x04, 0x09},        {0x08, 0x05},
      {0x10, 0x21},       {0x20, 0x41}, {0x40, 0x01}, {0x00030000, 0x00030001}, {0x7F, 0x7F},
  };
  for (const Case& c : cases) EXPECT_EQ(patch::geometryFormat(c.flags), c.format) << std::hex << c.flags;
}

TEST_F(PatchMeshTest, CountsTheMeshCannotHoldAreRefusedWithAReport) {
  struct Case {
    PatchMeshDefinition definition;
    int32_t code;
  };
  const Case cases[] = {
      {{0x01, 4, 0, 0, 9}, PATCH_ERR_TEXCOORDSETS},
      {{0x01, 4, 0, 0x04000000, 0}, PATCH_ERR_TOOLARGE},         // 68 x 2^26 bytes of quad patches
      {{0x01, 4, 0x06000000, 0, 0}, PATCH_ERR_TOOLARGE},         // 44 x 3 x 2^25 of triangle patches
      {{0x07, 0x20000000, 0, 0, 8}, PATCH_ERR_TOOLARGE},         // 92 bytes a point
      {{0x01, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 8}, PATCH_ERR_TOOLARGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(patchmesh_CreateFromDefinition(&c.definition), nullptr);
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.pluginID, static_cast<int32_t>(PLUGIN_ID_PATCH));
    EXPECT_EQ(error.errorCode, c.code);
  }
  // None of the refused definitions left a mesh behind.
  EXPECT_EQ(rppatch_TestLiveMeshes(), 0);
}

class PatchOutOfMemoryTest : public PatchTest {
 protected:
  // Every allocation in this fixture goes through failingMemory, so FailAllocationAfter can cut it
  // off.
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
};

TEST_F(PatchOutOfMemoryTest, CreationWithoutMemoryReportsAndKeepsNothing) {
  // With zero allocations allowed, the first allocation inside create fails.
  FailAllocationAfter(0);
  EXPECT_EQ(patchmesh_Create(1, 1, 16, 0x01), nullptr);
  // The limit is raised again so nothing after the create runs short of memory.
  FailAllocationAfter(1 << 30);
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  EXPECT_EQ(rppatch_TestLiveMeshes(), 0);
}

// Three quad patches on materials 0, 1, 0 and a triangle patch on material 1.
class PatchUnlockTest : public PatchTest {
 protected:
  PatchMesh* build() {
    // Three quads, one triangle, 40 points, each point filled from its index by pointsMesh.
    PatchMesh* mesh = pointsMesh(3, 1, 40);
    if (mesh == nullptr) return nullptr;
    Material* a = material();
    Material* b = material();
    // Nets start at 0, 16 and 20, with materials a, b, a; the triangle net starts at 30 and uses
    // b.
    const uint32_t firsts[3] = {0, 16, 20};
    Material* mats[3] = {a, b, a};
    for (uint32_t i = 0; i < 3; ++i) {
      const QuadPatch net = quadNet(firsts[i]);
      patchmesh_SetQuadPatch(mesh, i, &net);
      patchmaterial_SetQuadPatchMaterial(mesh, i, mats[i]);
    }
    const TriPatch tri = triNet(30);
    patchmesh_SetTriPatch(mesh, 0, &tri);
    patchmaterial_SetTriPatchMaterial(mesh, 0, b);
    return mesh;
  }
};

TEST_F(PatchUnlockTest, PatchesBecomeAPointListOfSixteenIndicesAPatchPerMaterial) {
  auto mesh = owned(build());
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  // Unlock clears every lock bit.
  EXPECT_EQ(mesh->lockFlags, 0u);
  Geometry* geometry = mesh->geometry;
  ASSERT_NE(geometry, nullptr);
  const MeshHeader* header = geometry->mesh;
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->flags, static_cast<uint32_t>(MESHHEADER_POINTLIST));
  ASSERT_EQ(header->numMeshes, 2);
  // Two materials give two meshes. Material a gets quads 0 and 2 (16 + 16 indices); material b
  // gets quad 1 (16) plus the triangle's 10 indices padded with 6 zeros, giving 32 each and 64 in
  // total.
  EXPECT_EQ(header->totalIndicesInMesh, 64u);
  const Mesh* meshes = bamesh_Meshes(header);
  EXPECT_EQ(meshes[0].numIndices, 32u);
  EXPECT_EQ(meshes[1].numIndices, 32u);
  EXPECT_EQ(meshes[0].material, materials[0]);
  EXPECT_EQ(meshes[1].material, materials[1]);
  // Material 0: quad patches 0 and 2; material 1: quad patch 1, then the triangle patch padded.
  std::vector<uint16_t> expected0, expected1;
  for (uint16_t k = 0; k < 16; ++k) expected0.push_back(k);
  for (uint16_t k = 0; k < 16; ++k) expected0.push_back(static_cast<uint16_t>(20 + k));
  for (uint16_t k = 0; k < 16; ++k) expected1.push_back(static_cast<uint16_t>(16 + k));
  for (uint16_t k = 0; k < 10; ++k) expected1.push_back(static_cast<uint16_t>(30 + k));
  // Triangle patches are padded to sixteen entries with index 0, so every patch takes the same
  // stride.
  for (int k = 0; k < 6; ++k) expected1.push_back(0);
  EXPECT_EQ(std::vector<uint16_t>(meshes[0].indices, meshes[0].indices + 32), expected0);
  EXPECT_EQ(std::vector<uint16_t>(meshes[1].indices, meshes[1].indices + 32), expected1);
  // The geometry's list holds the mesh's materials in order.
  ASSERT_EQ(geometry->matList.numMaterials, 2);
  EXPECT_EQ(geometry->matList.materials[0], materials[0]);
  EXPECT_EQ(geometry->matList.materials[1], materials[1]);
}

TEST_F(PatchUnlockTest, ThreeQuadPatchesOnTwoMaterialsGiveMeshesOfThirtyTwoAndSixteen) {
  // Three quads, no triangles, 36 points; nets start at 0, 4 and 8, so they overlap, which unlock
  // allows.
  auto mesh = owned(pointsMesh(3, 0, 36));
  ASSERT_NE(mesh, nullptr);
  Material* a = material();
  Material* b = material();
  Material* mats[3] = {a, b, a};
  for (uint32_t i = 0; i < 3; ++i) {
    const QuadPatch net = quadNet(4 * i);
    patchmesh_SetQuadPatch(mesh.get(), i, &net);
    patchmaterial_SetQuadPatchMaterial(mesh.get(), i, mats[i]);
  }
  // The patches are locked explicitly before unlocking.
  patchmesh_Lock(mesh.get(), PATCHMESH_LOCKPATCHES);
  patchmesh_Unlock(mesh.get());
  const MeshHeader* header = mesh->geometry->mesh;
  ASSERT_EQ(header->numMeshes, 2);
  EXPECT_EQ(bamesh_Meshes(header)[0].numIndices, 32u);
  // Material a has two quads (32 indices), b has one (16).
  EXPECT_EQ(bamesh_Meshes(header)[1].numIndices, 16u);
}

TEST_F(PatchUnlockTest, SetZeroTagsTriangleSixthPointsAtTenThousandAndQuadsAtZero) {
  auto mesh = owned(build());
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  const TexCoords* set = mesh->geometry->texCoords[0];
  ASSERT_NE(set, nullptr);
  // The triangle patch's sixth point is 35; the quads' are 5, 21 and 25.
  EXPECT_EQ(set[35].u, 10000.0f);
  EXPECT_EQ(set[35].v, 10000.0f);
  for (int i : {5, 21, 25}) {
    EXPECT_EQ(set[i].u, 0.0f) << i;
    EXPECT_EQ(set[i].v, 0.0f) << i;
  }
  // Other points keep the mesh's coordinates; the mesh's own set is untouched.
  EXPECT_FLOAT_EQ(set[34].u, 3.4f);
  EXPECT_FLOAT_EQ(mesh->texCoords[0][35].u, 3.5f);
  // Positions, normals and the bounding sphere came over.
  const MorphTarget& target = mesh->geometry->morphTarget[0];
  EXPECT_EQ(target.verts[7].x, 7.0f);
  EXPECT_EQ(target.verts[7].y, 1.0f);
  EXPECT_EQ(target.normals[7].z, 1.0f);
  // Points run to x = 39, so the sphere's radius exceeds 19 under any centre.
  EXPECT_GT(target.boundingSphere.radius, 19.0f);
}

TEST_F(PatchUnlockTest, OnlyTheLockedArraysAreCopiedAgain) {
  auto mesh = owned(build());
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  // The header's serial number shows whether unlock rebuilt the point-list header.
  const uint16_t serial = mesh->geometry->mesh->serialNum;
  mesh->positions[3] = {9, 9, 9};
  mesh->normals[3] = {1, 0, 0};
  mesh->texCoords[0][3] = {0.25f, 0.75f};
  // Only the normals are locked, so only they are copied again: positions, set 0 and the patch
  // header keep their old values.
  patchmesh_Lock(mesh.get(), PATCHMESH_LOCKNORMALS);
  patchmesh_Unlock(mesh.get());
  const Geometry* g = mesh->geometry;
  EXPECT_EQ(g->morphTarget[0].verts[3].x, 3.0f) << "positions were not locked";
  EXPECT_EQ(g->morphTarget[0].normals[3].x, 1.0f);
  EXPECT_FLOAT_EQ(g->texCoords[0][3].u, 0.3f);
  EXPECT_EQ(g->mesh->serialNum, serial) << "the patches were not locked";
  // The geometry is told which of its arrays changed, so instancing can refresh them.
  EXPECT_NE(g->lockedSinceLastInst & GEOMETRY_LOCKNORMALS, 0);

  patchmesh_Lock(mesh.get(), PATCHMESH_LOCKPOINTS | PATCHMESH_LOCKTEXCOORDS1);
  patchmesh_Unlock(mesh.get());
  EXPECT_EQ(g->morphTarget[0].verts[3].x, 9.0f);
  EXPECT_EQ(g->texCoords[0][3].u, 0.25f);
  // Copying set 0 again overwrites the tags, so unlock writes them once more.
  EXPECT_EQ(g->texCoords[0][35].u, 10000.0f) << "set 0 locked: tagged again";
  patchmesh_Lock(mesh.get(), PATCHMESH_LOCKPATCHES);
  patchmesh_Unlock(mesh.get());
  // Relocking the patches rebuilds the header, which gives it a new serial number.
  EXPECT_NE(g->mesh->serialNum, serial) << "a new header";
}

TEST_F(PatchMeshTest, LockBitsMapToTheGeometrysBits) {
  // Eight sets (0x00080000) so every set lock bit maps to a set that exists.
  auto mesh = owned(patchmesh_Create(0, 0, 4, PATCHMESH_POSITIONS | PATCHMESH_PRELIGHTS | 0x00080000));
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  Geometry* g = mesh->geometry;
  struct Case {
    uint32_t patchBits;
    uint16_t geometryBits;
  };
  // 0x0001 to 0x0008 keep their values, 0x0100 and 0x0200 move down to 0x010 and 0x020, and 0x8000
  // becomes 0x800; combined bits map bit by bit (0x0103 to 0x013).
  const Case cases[] = {{0x0001, 0x001}, {0x0002, 0x002}, {0x0004, 0x004}, {0x0008, 0x008},
                        {0x0100, 0x010}, {0x0200, 0x020}, {0x8000, 0x800}, {0x0103, 0x013}};
  for (const Case& c : cases) {
    // Cleared before each case so only that case's bits are seen.
    g->lockedSinceLastInst = 0;
    patchmesh_Lock(mesh.get(), c.patchBits);
    patchmesh_Unlock(mesh.get());
    EXPECT_EQ(g->lockedSinceLastInst, c.geometryBits) << std::hex << c.patchBits;
  }
  // Prelit colours come over.
  mesh->preLightColors[2] = {10, 20, 30, 40};
  patchmesh_Lock(mesh.get(), PATCHMESH_LOCKPRELIGHTS);
  patchmesh_Unlock(mesh.get());
  EXPECT_EQ(g->preLitLum[2].green, 20);
  EXPECT_EQ(g->preLitLum[2].alpha, 40);
}

// Points 0 and 1 coincide (within the tolerance), as do 2 and 3; 4 stands alone.
TEST_F(PatchMeshTest, CoincidentNormalsWithinSixtyDegreesSmoothToTheirNormalisedSum) {
  struct Case {
    float degrees;
    bool smoothed;
  };
  // Unit normals at the given angle are merged when the angle is under sixty degrees. 59 merges
  // and 61 does not.
  const Case cases[] = {{0.0f, true}, {30.0f, true}, {59.0f, true}, {61.0f, false}, {90.0f, false}, {180.0f, false}};
  for (const Case& c : cases) {
    auto mesh = owned(patchmesh_Create(0, 0, 5, PATCHMESH_POSITIONS | PATCHMESH_NORMALS | PATCHMESH_SMOOTHNORMALS));
    ASSERT_NE(mesh, nullptr);
    const float a = c.degrees * 3.14159265f / 180.0f;
    mesh->positions[0] = {1, 2, 3};
    // Point 1 differs from point 0 by 5e-5 on x and z, inside the coincidence tolerance.
    mesh->positions[1] = {1.00005f, 2, 2.99995f};
    mesh->positions[2] = {5, 5, 5};
    mesh->positions[3] = {5, 5, 5.0002f};  // past the tolerance
    mesh->positions[4] = {-1, 0, 0};
    mesh->normals[0] = {0, 0, 1};
    mesh->normals[1] = {std::sin(a), 0, std::cos(a)};
    mesh->normals[2] = {0, 1, 0};
    mesh->normals[3] = {1, 0, 0};
    mesh->normals[4] = {0, 3, 4};  // not unit: copied as it is
    patchmesh_Unlock(mesh.get());
    const V3d* out = mesh->geometry->morphTarget[0].normals;
    // The normalised sum of two unit normals a degrees apart is the half-angle direction: at 30
    // degrees, (sin 15, 0, cos 15) is about (0.2588, 0, 0.9659).
    if (c.smoothed) {
      const float half = a / 2;
      for (int i : {0, 1}) {
        EXPECT_NEAR(out[i].x, std::sin(half), 1e-5f) << c.degrees;
        EXPECT_NEAR(out[i].y, 0.0f, 1e-6f) << c.degrees;
        EXPECT_NEAR(out[i].z, std::cos(half), 1e-5f) << c.degrees;
      }
    } else {
      EXPECT_EQ(out[0].z, 1.0f) << c.degrees;
      EXPECT_EQ(out[0].x, 0.0f) << c.degrees;
      EXPECT_NEAR(out[1].x, std::sin(a), 1e-6f) << c.degrees;
      EXPECT_NEAR(out[1].z, std::cos(a), 1e-6f) << c.degrees;
    }
    EXPECT_EQ(out[2].y, 1.0f);
    EXPECT_EQ(out[3].x, 1.0f);
    EXPECT_EQ(out[4].y, 3.0f);
    EXPECT_EQ(out[4].z, 4.0f);
    // Smoothing writes only to the geometry's normals; the mesh's arrays are left as they were.
    EXPECT_EQ(mesh->normals[1].x, std::sin(a)) << "the mesh's own normals stay";
  }
}

TEST_F(PatchMeshTest, WithoutTheSmoothingFlagNormalsAreCopied) {
  auto mesh = owned(patchmesh_Create(0, 0, 2, PATCHMESH_POSITIONS | PATCHMESH_NORMALS));
  ASSERT_NE(mesh, nullptr);
  mesh->normals[0] = {0, 0, 1};
  mesh->normals[1] = {0, 0.5f, std::sqrt(0.75f)};
  patchmesh_Unlock(mesh.get());
  EXPECT_EQ(mesh->geometry->morphTarget[0].normals[0].z, 1.0f);
  EXPECT_EQ(mesh->geometry->morphTarget[0].normals[1].y, 0.5f);
}

TEST_F(PatchMeshTest, ReferencesFreeTheMeshAndItsGeometryWithTheLast) {
  const int32_t geometriesBefore = geometryCounts.alive();
  auto first = owned(pointsMesh(1, 0, 16));
  ASSERT_NE(first, nullptr);
  PatchMesh* mesh = first.get();
  patchmesh_AddRef(mesh);
  // A second owner takes over the reference added by AddRef, so the two resets below each drop
  // one.
  auto second = owned(mesh);  // the reference just added
  EXPECT_EQ(mesh->refCount, 2u);
  patchmesh_Unlock(mesh);
  // Unlock creates the geometry, whose extension adds the third reference.
  EXPECT_EQ(mesh->refCount, 3u);
  EXPECT_EQ(geometryCounts.alive(), geometriesBefore + 1);
  first.reset();
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
  // With one outside reference left, both the mesh and its geometry stay.
  EXPECT_EQ(geometryCounts.alive(), geometriesBefore + 1);
  second.reset();
  EXPECT_EQ(rppatch_TestLiveMeshes(), 0);
  // Dropping the last outside reference freed the geometry too, and with it the geometry's hold on
  // the mesh.
  EXPECT_EQ(geometryCounts.alive(), geometriesBefore);
}

TEST_F(PatchMeshTest, MaterialsAreFoundOrAppendedAndTheOldOnesStay) {
  auto mesh = owned(pointsMesh(2, 1, 16));
  ASSERT_NE(mesh, nullptr);
  Material* a = material();
  Material* b = material();
  // A material not yet listed is appended, and the patch takes its new index.
  ASSERT_EQ(patchmaterial_SetQuadPatchMaterial(mesh.get(), 0, a), mesh.get());
  EXPECT_EQ(mesh->quadPatches[0].matIndex, 0u);
  patchmaterial_SetQuadPatchMaterial(mesh.get(), 1, b);
  EXPECT_EQ(mesh->quadPatches[1].matIndex, 1u);
  patchmaterial_SetTriPatchMaterial(mesh.get(), 0, a);
  // An already listed material keeps its index rather than being listed again.
  EXPECT_EQ(mesh->triPatches[0].matIndex, 0u) << "listed: reused";
  EXPECT_EQ(patchmaterial_GetNumMaterials(mesh.get()), 2);
  // Listing takes one reference, in addition to the one the fixture holds.
  EXPECT_EQ(a->refCount, 2) << "one list entry, one reference";
  // The patch leaves b; b stays listed.
  patchmaterial_SetQuadPatchMaterial(mesh.get(), 1, a);
  EXPECT_EQ(patchmaterial_GetNumMaterials(mesh.get()), 2);
  EXPECT_EQ(patchmaterial_GetMaterial(mesh.get(), 1), b);
  EXPECT_EQ(patchmaterial_GetQuadPatchMaterial(mesh.get(), 1), a);
  EXPECT_EQ(patchmaterial_GetTriPatchMaterial(mesh.get(), 0), a);
  // The patch's indices stay when its material changes, and its material when its indices do.
  const QuadPatch net = quadNet(0);
  // Setting a patch's indices keeps its material index, as the checks below show.
  patchmesh_SetQuadPatch(mesh.get(), 1, &net);
  EXPECT_EQ(patchmesh_GetQuadPatch(mesh.get(), 1)->matIndex, 0u);
  EXPECT_EQ(patchmesh_GetQuadPatch(mesh.get(), 1)->cpIndices[15], 15u);
  EXPECT_EQ(patchmesh_NumQuadPatchesOfMaterial(mesh.get(), 0), 2u);
  EXPECT_EQ(patchmesh_NumQuadPatchesOfMaterial(mesh.get(), 1), 0u);
  mesh.reset();
  // Freeing the mesh releases the list's reference to a.
  EXPECT_EQ(a->refCount, 1);
}

// Callback for ForAllMaterials that records each material and returns null on the second one to
// stop the walk.
Material* countUntil(Material* material, void* data) {
  auto* seen = static_cast<std::vector<Material*>*>(data);
  seen->push_back(material);
  return seen->size() == 2 ? nullptr : material;
}

TEST_F(PatchMeshTest, ForAllMaterialsWalksInListOrderAndStopsAtNull) {
  auto mesh = owned(pointsMesh(3, 0, 16));
  ASSERT_NE(mesh, nullptr);
  for (uint32_t i = 0; i < 3; ++i) patchmaterial_SetQuadPatchMaterial(mesh.get(), i, material());
  std::vector<Material*> seen;
  // Stopping early still returns the mesh.
  EXPECT_EQ(patchmaterial_ForAllMaterials(mesh.get(), countUntil, &seen), mesh.get());
  EXPECT_EQ(seen, (std::vector<Material*>{materials[0], materials[1]}));
}

// Atomics.
class PatchAtomicTest : public PatchTest {
 protected:
  // Destroying the clump also destroys the atomic made by atomic().
  void TearDown() override {
    if (clump != nullptr) baclump_Destroy(clump);
    PatchTest::TearDown();
  }
  // Builds a fresh clump with a frame and one atomic; called once per test, because clump holds
  // only the latest.
  Atomic* atomic() {
    clump = baclump_Create();
    Frame* frame = baframe_Create();
    baclump_SetFrame(clump, frame);
    return atomicOn(clump, frame, nullptr);
  }
  Clump* clump = nullptr;
};

TEST_F(PatchAtomicTest, SettingAMeshGivesTheAtomicItsGeometryAndTheSameMeshTwiceAddsNothing) {
  Atomic* a = atomic();
  auto mesh = owned(pointsMesh(1, 0, 16));
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  EXPECT_EQ(patchatomic_GetPatchMesh(a), nullptr);
  ASSERT_EQ(patchatomic_SetPatchMesh(a, mesh.get()), a);
  EXPECT_EQ(patchatomic_GetPatchMesh(a), mesh.get());
  EXPECT_EQ(a->geometry, mesh->geometry);
  // Three references: the owner, the geometry's extension and the atomic.
  EXPECT_EQ(mesh->refCount, 3u);
  // The geometry is held by the mesh and by the atomic.
  EXPECT_EQ(mesh->geometry->refCount, 2);
  // The atomic takes the control points' bounding sphere.
  EXPECT_EQ(a->boundingSphere.radius, mesh->geometry->morphTarget[0].boundingSphere.radius);
  // Nothing happens the second time: not even the bounding sphere is taken again.
  a->boundingSphere.radius = 123.0f;
  ASSERT_EQ(patchatomic_SetPatchMesh(a, mesh.get()), a);
  EXPECT_EQ(mesh->refCount, 3u);
  EXPECT_EQ(mesh->geometry->refCount, 2);
  EXPECT_EQ(a->boundingSphere.radius, 123.0f);
  // The atomic's pipeline is not changed.
  EXPECT_EQ(a->pipeline, nullptr);
}

// Setting null releases the atomic's reference to the mesh but keeps its geometry, and that
// geometry still holds the mesh.
TEST_F(PatchAtomicTest, ANullMeshReleasesTheOldAndKeepsTheGeometry) {
  Atomic* a = atomic();
  auto mesh = owned(pointsMesh(1, 0, 16));
  ASSERT_NE(mesh, nullptr);
  patchatomic_SetPatchMesh(a, mesh.get());
  Geometry* geometry = a->geometry;
  mesh.reset();
  ASSERT_EQ(patchatomic_SetPatchMesh(a, nullptr), a);
  EXPECT_EQ(patchatomic_GetPatchMesh(a), nullptr);
  EXPECT_EQ(a->geometry, geometry);
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1) << "the geometry still stands for it";
  // Another mesh replaces the geometry; the first goes with it.
  auto other = owned(pointsMesh(1, 0, 16));
  // The new geometry replaces the old one, whose release frees the first mesh, so still only one
  // mesh is alive.
  patchatomic_SetPatchMesh(a, other.get());
  EXPECT_EQ(a->geometry, other->geometry);
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
}

TEST_F(PatchAtomicTest, ClonesShareTheMeshAndTheCallback) {
  Atomic* a = atomic();
  auto mesh = owned(pointsMesh(1, 0, 16));
  patchatomic_SetPatchMesh(a, mesh.get());
  int data = 0;
  // The captureless lambda converts to PatchLODCallBack and always asks for level 3.
  patchlod_AtomicSetLODCallBack(a, [](Atomic*, void*) { return 3; }, &data);
  auto copy = owned(baclump_CloneAtomic(a));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(patchatomic_GetPatchMesh(copy.get()), mesh.get());
  // Four references: owner, geometry, original atomic and clone.
  EXPECT_EQ(mesh->refCount, 4u);
  PatchLODCallBack callback = nullptr;
  void* got = nullptr;
  patchlod_AtomicGetLODCallBack(copy.get(), &callback, &got);
  EXPECT_EQ(callback(copy.get(), got), 3);
  EXPECT_EQ(got, &data);
  copy.reset();
  // Destroying the clone releases its reference.
  EXPECT_EQ(mesh->refCount, 3u);
}

TEST_F(PatchAtomicTest, NullCallbackInstallsTheDefaultAndKeepsTheData) {
  Atomic* a = atomic();
  PatchLODCallBack callback = nullptr;
  // Seeded with a non-null value to show that Get overwrites it.
  void* data = &callback;
  patchlod_AtomicGetLODCallBack(a, &callback, &data);
  EXPECT_EQ(callback, patchlod_DefaultLODCallBack);
  EXPECT_EQ(data, nullptr);
  int mine = 0;
  // A null callback installs the default one but still stores the data pointer.
  EXPECT_EQ(patchlod_AtomicSetLODCallBack(a, nullptr, &mine), 1);
  patchlod_AtomicGetLODCallBack(a, &callback, &data);
  EXPECT_EQ(callback, patchlod_DefaultLODCallBack);
  EXPECT_EQ(data, &mine);
  // Either output pointer may be null.
  EXPECT_EQ(patchlod_AtomicGetLODCallBack(a, nullptr, nullptr), 1);
}

TEST_F(PatchAtomicTest, TheDefaultLevelFollowsTheDepthInCameraSpace) {
  Atomic* a = atomic();
  // The view matrix moves the world 10 back along z, so an atomic at z sits at depth z - 10.
  RenderCamera camera = {};
  camera.viewMatrix.right = {1, 0, 0};
  camera.viewMatrix.up = {0, 1, 0};
  camera.viewMatrix.at = {0, 0, 1};
  camera.viewMatrix.pos = {3, -2, -10};
  // The default callback reads the engine's current camera; it is reset to null below so it never
  // points at the stack afterwards.
  badevice_engineInstance->currentCamera = &camera;
  struct Case {
    float depth;
    int32_t level;
  };
  const Case cases[] = {{200, 4}, {250, 4}, {199, 4}, {102, 8}, {53, 10}, {4.5f, 11}, {4, 12}, {1, 12}, {-30, 12}};
  for (const Case& c : cases) {
    const V3d at = {7, 1, c.depth + 10};
    // Translate mode 0 replaces the frame's position, so each case starts from the same place.
    baframe_Translate(a->object.frame, &at, 0);
    EXPECT_EQ(patchlod_DefaultLODCallBack(a, nullptr), c.level) << c.depth;
  }
  badevice_engineInstance->currentCamera = nullptr;
}

TEST_F(PatchAtomicTest, TheDefaultRecordCanBeSetAndEveryOpenRestoresIt) {
  Atomic* a = atomic();
  PatchLODInfo info = {};
  ASSERT_EQ(patchlod_GetDefaultLODInfo(&info), 1);
  EXPECT_EQ(info.minLod, 4u);
  EXPECT_EQ(info.maxLod, 12);
  EXPECT_EQ(info.minRange, 4.0f);
  EXPECT_EQ(info.maxRange, 200.0f);
  // Fields in order: minimum level 2, maximum level 20, near range 10, far range 50.
  const PatchLODInfo mine = {2, 20, 10.0f, 50.0f};
  ASSERT_EQ(patchlod_SetDefaultLODInfo(&mine), 1);
  RenderCamera camera = {};
  camera.viewMatrix.right = {1, 0, 0};
  camera.viewMatrix.up = {0, 1, 0};
  camera.viewMatrix.at = {0, 0, 1};
  badevice_engineInstance->currentCamera = &camera;
  const V3d at = {0, 0, 30};  // halfway: 20 - 18 / 2
  baframe_Translate(a->object.frame, &at, 0);
  // Depth 30 is halfway between 10 and 50, so 20 - 18/2 = 11.
  EXPECT_EQ(patchlod_DefaultLODCallBack(a, nullptr), 11);
  badevice_engineInstance->currentCamera = nullptr;
  patchlod_GetDefaultLODInfo(&info);
  EXPECT_EQ(info.maxLod, 20);
  // Another open sets the record back.
  rppatch_EngineOpen(badevice_engineInstance, 0, 0);
  patchlod_GetDefaultLODInfo(&info);
  EXPECT_EQ(info.maxLod, 12);
  EXPECT_EQ(info.minLod, 4u);
  rppatch_EngineClose(badevice_engineInstance, 0, 0);
  EXPECT_NE(patchd3d8_GetPipeline(PATCH_PIPELINE_PLAIN), nullptr) << "one open is left";
}

TEST_F(PatchAtomicTest, EachTypeGivesItsPipelineAndTypeZeroChoosesFromSkin) {
  Atomic* a = atomic();
  EXPECT_EQ(patchatomic_GetType(a), 0) << "default pipeline";
  struct Case {
    int32_t type;
    int32_t pipeline;
    int32_t got;
  };
  // Types 1 to 4 map to their own pipelines. Type 0 and out-of-range values such as 7 and -1 land
  // on the plain pipeline, and GetType then reports 1.
  const Case cases[] = {{1, PATCH_PIPELINE_PLAIN, 1},     {2, PATCH_PIPELINE_SKIN, 2},  {3, PATCH_PIPELINE_MATFX, 3},
                        {4, PATCH_PIPELINE_SKINMATFX, 4}, {0, PATCH_PIPELINE_PLAIN, 1}, {7, PATCH_PIPELINE_PLAIN, 1},
                        {-1, PATCH_PIPELINE_PLAIN, 1}};
  for (const Case& c : cases) {
    // Cleared each time so the check proves SetType assigned the pipeline.
    a->pipeline = nullptr;
    ASSERT_EQ(patchatomic_SetType(a, c.type), a);
    ASSERT_NE(a->pipeline, nullptr);
    EXPECT_EQ(a->pipeline, patchd3d8_GetPipeline(c.pipeline)) << c.type;
    EXPECT_EQ(patchatomic_GetType(a), c.got) << c.type;
    EXPECT_EQ(a->pipeline->pluginId, PLUGIN_ID_PATCH);
  }
  // A skinned mesh chooses the skinned pipeline.
  auto mesh = owned(pointsMesh(1, 0, 16));
  patchatomic_SetPatchMesh(a, mesh.get());
  patchatomic_SetType(a, 0);
  EXPECT_EQ(patchatomic_GetType(a), 1);
  // 16 bones' worth of vertices matching the mesh's 16 points; setting a skin on the mesh puts it
  // on the geometry.
  Skin* skin = rpskin_SkinCreate(16, 1, nullptr, nullptr, nullptr);
  ASSERT_EQ(patchskin_MeshSetSkin(mesh.get(), skin), mesh.get());
  EXPECT_EQ(patchskin_MeshGetSkin(mesh.get()), skin);
  EXPECT_EQ(rpskin_GeometryGetSkin(mesh->geometry), skin);
  // Type 0 chooses again and now picks the skinned pipeline.
  patchatomic_SetType(a, 0);
  EXPECT_EQ(patchatomic_GetType(a), 2);
  // A pipeline of another plugin is no patch type.
  auto other = owned(p2core_PipelineCreate());
  a->pipeline = other.get();
  // A pipeline with another plugin ID reads back as type 0.
  EXPECT_EQ(patchatomic_GetType(a), 0);
  // Cleared so the foreign pipeline, owned by the test, is not left attached when the clump is
  // destroyed.
  a->pipeline = nullptr;
}

TEST_F(PatchMeshTest, SkinWithoutAGeometryIsNullAndSettingOneMakesTheGeometryFirst) {
  auto mesh = owned(pointsMesh(1, 0, 16));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(patchskin_MeshGetSkin(mesh.get()), nullptr);
  EXPECT_EQ(mesh->geometry, nullptr);
  auto made = owned(rpskin_SkinCreate(16, 2, nullptr, nullptr, nullptr));
  Skin* skin = made.get();
  // Setting a skin creates the geometry first if the mesh has none.
  ASSERT_EQ(patchskin_MeshSetSkin(mesh.get(), skin), mesh.get());
  made.release();  // the mesh's geometry holds it
  ASSERT_NE(mesh->geometry, nullptr);
  EXPECT_EQ(patchskin_MeshGetSkin(mesh.get()), skin);
  // A skin for another vertex count is refused and the geometry stays.
  Geometry* geometry = mesh->geometry;
  auto wrong = owned(rpskin_SkinCreate(15, 2, nullptr, nullptr, nullptr));
  // 15 vertices against 16 points is refused with an error, and the old skin and geometry stay.
  EXPECT_EQ(patchskin_MeshSetSkin(mesh.get(), wrong.get()), nullptr);
  takeError();
  EXPECT_EQ(mesh->geometry, geometry);
  EXPECT_EQ(patchskin_MeshGetSkin(mesh.get()), skin);
}

// The material-effects plugin attached as well.
class PatchEffectsTest : public PatchTest {
 protected:
  void beforeOpen() override {
    PatchTest::beforeOpen();
    // The material-effects plugin must be attached before the engine opens, so this is done in
    // beforeOpen.
    ASSERT_EQ(rpmatfx_PluginAttach(), 1);
  }
  void TearDown() override {
    if (clump != nullptr) baclump_Destroy(clump);
    PatchTest::TearDown();
  }
  Clump* clump = nullptr;
};

TEST_F(PatchEffectsTest, TheFirstMaterialWithEffectsGivesTheMeshItsEffectsAndTypeZeroItsPipeline) {
  auto mesh = owned(pointsMesh(3, 0, 16));
  ASSERT_NE(mesh, nullptr);
  Material* plain = material();
  Material* env = material();
  Material* dual = material();
  patchmaterial_SetQuadPatchMaterial(mesh.get(), 0, plain);
  EXPECT_EQ(patchmatfx_MeshGetEffects(mesh.get()), 0u) << "no material has effects";
  patchmaterial_SetQuadPatchMaterial(mesh.get(), 1, env);
  patchmaterial_SetQuadPatchMaterial(mesh.get(), 2, dual);
  ASSERT_NE(rpmatfx_MaterialSetEffects(dual, MATFX_DUAL), nullptr);
  // The mesh reports the effects of the first material in list order that has any; until env gets
  // effects, that is dual's.
  EXPECT_EQ(patchmatfx_MeshGetEffects(mesh.get()), static_cast<uint32_t>(MATFX_DUAL));
  ASSERT_NE(rpmatfx_MaterialSetEffects(env, MATFX_ENVMAP), nullptr);
  // env is listed before dual, so its effects win once set.
  EXPECT_EQ(patchmatfx_MeshGetEffects(mesh.get()), static_cast<uint32_t>(MATFX_ENVMAP)) << "list order";

  clump = baclump_Create();
  Frame* frame = baframe_Create();
  baclump_SetFrame(clump, frame);
  Atomic* a = atomicOn(clump, frame, nullptr);
  patchatomic_SetPatchMesh(a, mesh.get());
  // With material effects and no skin, the choice is the effects pipeline; adding a skin makes it
  // the skinned effects one.
  patchatomic_SetType(a, PATCH_TYPE_CHOOSE);
  EXPECT_EQ(patchatomic_GetType(a), PATCH_TYPE_MATFX);
  ASSERT_EQ(patchskin_MeshSetSkin(mesh.get(), rpskin_SkinCreate(16, 1, nullptr, nullptr, nullptr)), mesh.get());
  patchatomic_SetType(a, PATCH_TYPE_CHOOSE);
  EXPECT_EQ(patchatomic_GetType(a), PATCH_TYPE_SKINMATFX);
}

// Attaching after the engine has opened cannot register: the attach says so.
TEST_F(PatchTest, AttachReportsAFailedRegistration) {
  // The fixture has already opened the engine, so a second attach cannot register and returns 0.
  // takeError clears the report it leaves.
  EXPECT_EQ(rppatch_PluginAttach(), 0);
  takeError();
}

}  // namespace
