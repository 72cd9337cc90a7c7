// The patch pipelines on the Direct3D 8 stand-in: counts, strip joins, splits of long strips,
// entries kept or rebuilt by level, the four pipelines, skinned patches following their
// hierarchy, untextured triangle patches and clamped levels; and the refinement of a patch
// geometry on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"
#include "facet/core/baresour.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rppatch/rtbezpat.h"
#include "facet/plugin/rpskin.h"
#include "facet/plugin/rpskin_d3d8_fixture.h"
#include "facet/plugin/rpskin_fixture.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8pipe_fixture.h"

namespace {

class PatchOnD3D8Test : public WorldOnD3D8Test {
 protected:
  void beforeStart() override {
    ASSERT_EQ(rphanim_PluginAttach(), 1);
    ASSERT_EQ(rpskin_PluginAttach(), 1);
    ASSERT_EQ(rppatch_PluginAttach(), 1);
  }
  void TearDown() override {
    // Atomics go first, before the meshes, materials and hierarchies that were handed to them,
    // then the base fixture's tear-down runs.
    for (Atomic* atomic : atomics) destroyAtomicAndFrame(atomic);
    for (PatchMesh* mesh : meshes) patchmesh_Destroy(mesh);
    for (Material* material : materials) bamateri_Destroy(material);
    for (AnimHierarchy* h : hierarchies) rphanim_HierarchyDestroy(h);
    WorldOnD3D8Test::TearDown();
  }

  Material* material() {
    materials.push_back(bamateri_Create());
    return materials.back();
  }
  PatchMesh* own(PatchMesh* mesh) {
    meshes.push_back(mesh);
    return mesh;
  }
  // An atomic on its own frame drawing the mesh through the pipeline of `type`, at `level`.
  Atomic* atomicOf(PatchMesh* mesh, int32_t type, int32_t* level) {
    Atomic* atomic = baclump_CreateAtomic();
    Frame* frame = baframe_Create();
    baclump_SetAtomicFrame(atomic, frame);
    patchatomic_SetPatchMesh(atomic, mesh);
    patchatomic_SetType(atomic, type);
    patchlod_AtomicSetLODCallBack(atomic, levelOf, level);
    atomics.push_back(atomic);
    return atomic;
  }
  static int32_t levelOf(Atomic*, void* data) { return *static_cast<int32_t*>(data); }

  // Every patch node draws through the fixture's recording render callback.
  static void useDrawingRender() {
    // Node 0 of each patch pipeline holds the all-in-one callbacks; the pipelines are shared by
    // every atomic of that type, so this swaps the render callback for all of them.
    for (int32_t index = 0; index < PATCH_NUM_PIPELINES; ++index) {
      Pipeline* pipeline = patchd3d8_GetPipeline(index);
      ASSERT_NE(pipeline, nullptr);
      PipelineNode* node = bapipe_PipelineGetNode(pipeline, 0);
      static_cast<AllInOneCallBacks*>(node->privateData)->render = DrawingRender;
    }
  }

  std::vector<Atomic*> atomics;
  std::vector<PatchMesh*> meshes;
  std::vector<Material*> materials;
  std::vector<AnimHierarchy*> hierarchies;
};

// A geometry with one morph target keeps its instanced entry on the geometry; with more it is kept
// on the atomic.
ResEntry* entryOf(Atomic* atomic) {
  return atomic->geometry->numMorphTargets == 1 ? atomic->geometry->repEntry : atomic->repEntry;
}

// True when the default atomic render returns non-null, which the failure tests treat as a failed
// render.
bool render(Atomic* atomic) { return baclump_AtomicDefaultRender(atomic) != nullptr; }

// Control point i of a 4 x 4 block at `origin`: a gently curved sheet; normals and colours apart.
void fillPoints(PatchMesh* mesh, uint32_t first, V3d origin) {
  // Example: first 0, row m 2, column n 3 gives point 11 at origin + (3, 0.6, 2), normal (0.3, 1,
  // -0.2), colour (120, 100, 200, 255) and set s at (1, 2/3 + s); only arrays the mesh has are
  // written.
  for (uint32_t m = 0; m < 4; ++m)
    for (uint32_t n = 0; n < 4; ++n) {
      const uint32_t i = first + 4 * m + n;
      if (mesh->positions) mesh->positions[i] = {origin.x + n, origin.y + 0.1f * (n * m), origin.z + m};
      if (mesh->normals) mesh->normals[i] = {0.1f * n, 1.0f, -0.1f * m};
      if (mesh->preLightColors) mesh->preLightColors[i] = {uint8_t(40 * n), uint8_t(50 * m), 200, 255};
      for (uint32_t s = 0; s < mesh->numTexCoordSets; ++s) mesh->texCoords[s][i] = {n / 3.0f, m / 3.0f + s};
    }
}

QuadPatch quadOver(uint32_t first) {
  QuadPatch p{};
  // Sixteen consecutive indices, row m column n at first + 4m + n, matching the block fillPoints
  // writes.
  for (uint32_t k = 0; k < 16; ++k) p.cpIndices[k] = first + k;
  return p;
}

// The ten points of a triangle patch on the first ten of a block: the rows of the net.
TriPatch triangleOver(uint32_t first) {
  TriPatch p{};
  // Rows of 4, 3, 2 and 1 points taken from the left of the block's rows 0 to 3, so the triangle's
  // corners are block points 0, 3 and 12.
  const uint32_t places[10] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12};
  for (uint32_t k = 0; k < 10; ++k) p.cpIndices[k] = first + places[k];
  return p;
}

// A mesh of `quads` quad patches (each over its own block of points) and `triangles` triangle
// patches, all of `material`.
PatchMesh* meshOf(uint32_t quads, uint32_t triangles, uint32_t flags, Material* material) {
  // Each patch gets its own 16-point block, though a triangle patch uses only ten of its points;
  // block b sits 5 units along x, past the 3-unit width of a block.
  const uint32_t blocks = quads + triangles;
  PatchMesh* mesh = patchmesh_Create(quads, triangles, 16 * blocks, flags);
  if (mesh == nullptr) return nullptr;
  for (uint32_t b = 0; b < blocks; ++b) fillPoints(mesh, 16 * b, {5.0f * b, 0.0f, 0.0f});
  for (uint32_t q = 0; q < quads; ++q) {
    const QuadPatch p = quadOver(16 * q);
    patchmesh_SetQuadPatch(mesh, q, &p);
    patchmaterial_SetQuadPatchMaterial(mesh, q, material);
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    const TriPatch p = triangleOver(16 * (quads + t));
    patchmesh_SetTriPatch(mesh, t, &p);
    patchmaterial_SetTriPatchMaterial(mesh, t, material);
  }
  patchmesh_Unlock(mesh);
  return mesh;
}

// Positions, normals and one texture set, which the tests expect to give a 32-byte vertex: 12 + 12
// + 8.
constexpr uint32_t kTextured = PATCHMESH_POSITIONS | PATCHMESH_NORMALS | PATCHMESH_TEXTURED | 0x00010000;

// `count` quad patches of `material`, all over the same 16 control points.
PatchMesh* repeatedQuads(uint32_t count, Material* material) {
  // All count patches share the same 16 points, so a large patch count costs no more control
  // points.
  PatchMesh* mesh = patchmesh_Create(count, 0, 16, kTextured);
  if (mesh == nullptr) return nullptr;
  fillPoints(mesh, 0, {0, 0, 0});
  for (uint32_t q = 0; q < count; ++q) {
    const QuadPatch p = quadOver(0);
    patchmesh_SetQuadPatch(mesh, q, &p);
    patchmaterial_SetQuadPatchMaterial(mesh, q, material);
  }
  patchmesh_Unlock(mesh);
  return mesh;
}

std::vector<uint8_t> vertexBytes(ResEntry* entry) {
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  const uint32_t count = static_cast<uint32_t>(noded3d8patchatomicinstance_GetNumVertices(entry));
  // Starts at the entry's first vertex, (baseIndex - minVertex) x stride bytes into the buffer,
  // and copies one stride per vertex the entry reports.
  return bytesOf(data->vertexBuffer, (data->baseIndex - data->minVertex) * data->stride, count * data->stride);
}

size_t countCalls(const std::vector<std::string>& trace, const std::string& prefix) {
  // rfind at position 0 matches only lines that start with prefix.
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(),
                                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}


// ---- Counts, joins and records ----

TEST_F(PatchOnD3D8Test, TwoQuadPatchesAtLevelTwoJoinIntoOneStrip) {
  useDrawingRender();
  int32_t level = 2;
  Atomic* atomic = atomicOf(own(meshOf(2, 0, kTextured, material())), PATCH_TYPE_PLAIN, &level);
  ASSERT_TRUE(render(atomic));
  ResEntry* entry = entryOf(atomic);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(D3D8pipe_EntryHeader(entry)->numMeshes, 1);
  const InstanceData& data = *D3D8pipe_EntryInstanceData(entry);
  // At level 2 each quad patch is a 3 x 3 grid, so two patches give 18 vertices.
  EXPECT_EQ(data.numVertices, 18);
  EXPECT_EQ(data.numIndices, 26);
  EXPECT_EQ(data.primitiveType, static_cast<uint32_t>(D3DPT_TRIANGLESTRIP));
  EXPECT_EQ(data.stride, 32u);
  EXPECT_EQ(data.vertexFormat, static_cast<uint32_t>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  const std::vector<uint16_t> indices = indicesOf(data.indexBuffer, 26);
  // 26 = 12 + 2 + 12: the join repeats the first patch's last index, 3, then the second patch's
  // first, vertex 9, making degenerate triangles between them.
  EXPECT_EQ(indices[12], indices[11]);
  EXPECT_EQ(indices[13], 9);
  // The first patch's strip snakes over its two bands of rows, 2 x 3 x 2 = 12 indices.
  EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
            (std::vector<uint16_t>{0, 3, 1, 4, 2, 5, 8, 5, 7, 4, 6, 3}));
  EXPECT_EQ(indices[14], 9);
  EXPECT_EQ(indices[15], 12);
  // One record gives one render callback and one DrawIndexedPrimitive.
  ASSERT_EQ(renderCalls.size(), 1u);
  EXPECT_EQ(renderCalls[0].object, atomic);
  EXPECT_EQ(countCalls(Trace(), "DrawIndexedPrimitive"), 1u);
}

TEST_F(PatchOnD3D8Test, AStripPastTheIndexLimitSplitsIntoRecordsOfTheSameMaterial) {
  // 250 quad patches at level 12: 250 x 312 indices and joins, past 65535.
  constexpr uint32_t kPatches = 250;
  Material* m = material();
  PatchMesh* mesh = own(repeatedQuads(kPatches, m));
  ASSERT_NE(mesh, nullptr);
  int32_t level = 12;
  Atomic* atomic = atomicOf(mesh, PATCH_TYPE_PLAIN, &level);
  ASSERT_TRUE(render(atomic));
  ResEntry* entry = entryOf(atomic);
  ASSERT_NE(entry, nullptr);
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // At level 12 a patch has 13 x 13 = 169 vertices and 2 x 13 x 12 = 312 strip indices, so 250
  // joined patches need 250 x 314 - 2 = 78498 indices, more than one record may hold.
  ASSERT_GE(header->numMeshes, 2);
  int32_t vertices = 0, patches = 0;
  for (uint32_t k = 0; k < header->numMeshes; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(data[k].material, m);
    EXPECT_LE(data[k].numIndices, 65535);
    // Records sit back to back in one vertex buffer: each one's minVertex is the sum of the vertex
    // counts before it.
    EXPECT_EQ(data[k].minVertex, static_cast<uint32_t>(vertices));
    // baseIndex runs from the same buffer start for every record, offset by its minVertex.
    EXPECT_EQ(data[k].baseIndex - data[k].minVertex, data[0].baseIndex);
    // Each record's strip starts at its own vertex 0 and names only its own vertices.
    const std::vector<uint16_t> indices = indicesOf(data[k].indexBuffer, static_cast<uint32_t>(data[k].numIndices));
    EXPECT_EQ(indices[0], 0);
    EXPECT_LT(*std::max_element(indices.begin(), indices.end()), data[k].numVertices);
    vertices += data[k].numVertices;
    // Splits fall between whole patches, so each record holds a multiple of 169 vertices and 314
    // indices per patch less the 2 not needed after its last.
    patches += data[k].numVertices / 169;
    EXPECT_EQ(data[k].numIndices, (data[k].numVertices / 169) * 314 - 2);
  }
  // Together the records cover every patch once, with no vertex left out or repeated.
  EXPECT_EQ(vertices, static_cast<int32_t>(kPatches) * 169);
  EXPECT_EQ(patches, static_cast<int32_t>(kPatches));
}

TEST_F(PatchOnD3D8Test, ALevelChangeRebuildsTheEntryAndTheSameLevelKeepsIt) {
  int32_t level = 3;
  Atomic* atomic = atomicOf(own(meshOf(1, 1, kTextured, material())), PATCH_TYPE_PLAIN, &level);
  ASSERT_TRUE(render(atomic));
  ResEntry* first = entryOf(atomic);
  ASSERT_NE(first, nullptr);
  // Level 3 gives 4 x 4 = 16 quad vertices and 4 + 3 + 2 + 1 = 10 triangle vertices.
  EXPECT_EQ(noded3d8patchatomicinstance_GetNumVertices(first), 16 + 10);
  // Reading the trace empties it, so the checks below see only the second render's calls.
  Trace();
  ASSERT_TRUE(render(atomic));
  // Same level: the entry is reused and no index buffer is created.
  EXPECT_EQ(entryOf(atomic), first);
  EXPECT_TRUE(Calls("CreateIndexBuffer").empty());
  level = 5;
  ASSERT_TRUE(render(atomic));
  ASSERT_NE(entryOf(atomic), nullptr);
  // Level 5: 6 x 6 = 36 quad vertices and 6 + 5 + 4 + 3 + 2 + 1 = 21 triangle ones, with one new
  // index buffer.
  EXPECT_EQ(noded3d8patchatomicinstance_GetNumVertices(entryOf(atomic)), 36 + 21);
  EXPECT_EQ(Calls("CreateIndexBuffer").size(), 1u);
}

TEST_F(PatchOnD3D8Test, AMaterialWithoutPatchesGivesNoRecord) {
  Material* unused = material();
  Material* used = material();
  PatchMesh* mesh = own(patchmesh_Create(1, 0, 16, kTextured));
  ASSERT_NE(mesh, nullptr);
  fillPoints(mesh, 0, {0, 0, 0});
  const QuadPatch p = quadOver(0);
  patchmesh_SetQuadPatch(mesh, 0, &p);
  // The list keeps the first material, which no patch uses any more: its point-list mesh is empty.
  patchmaterial_SetQuadPatchMaterial(mesh, 0, unused);
  patchmaterial_SetQuadPatchMaterial(mesh, 0, used);
  patchmesh_Unlock(mesh);
  int32_t level = 2;
  Atomic* atomic = atomicOf(mesh, PATCH_TYPE_PLAIN, &level);
  // Two point-list meshes, the unused material's first and empty.
  ASSERT_EQ(atomic->geometry->mesh->numMeshes, 2);
  ASSERT_EQ(bamesh_Meshes(atomic->geometry->mesh)[0].numIndices, 0u);
  ASSERT_TRUE(render(atomic));
  ASSERT_NE(entryOf(atomic), nullptr);
  // The empty mesh is skipped, leaving one record for the used material: 9 vertices and 12 indices
  // for a single level-2 patch, with no join.
  ASSERT_EQ(D3D8pipe_EntryHeader(entryOf(atomic))->numMeshes, 1);
  const InstanceData& data = *D3D8pipe_EntryInstanceData(entryOf(atomic));
  EXPECT_EQ(data.material, used);
  EXPECT_EQ(data.numVertices, 9);
  EXPECT_EQ(data.numIndices, 12);
}

TEST_F(PatchOnD3D8Test, AnUntexturedMeshRefinesItsTrianglePatchAsATriangle) {
  int32_t level = 2;
  Atomic* atomic = atomicOf(own(meshOf(1, 1, PATCHMESH_POSITIONS, material())), PATCH_TYPE_PLAIN, &level);
  ASSERT_TRUE(render(atomic));
  ASSERT_NE(entryOf(atomic), nullptr);
  const InstanceData& data = *D3D8pipe_EntryInstanceData(entryOf(atomic));
  // Level 2: a 3 x 3 quad and 3 + 2 + 1 = 6 triangle vertices; indices are the quad's 12, 2 for
  // the join and 8 for the triangle's strip.
  EXPECT_EQ(data.numVertices, 9 + 6);
  EXPECT_EQ(data.numIndices, 12 + 2 + 8);
  // The triangle's corners are its points 0, 3 and 9.
  const std::vector<uint8_t> bytes = vertexBytes(entryOf(atomic));
  const PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
  const TriPatch* tri = &mesh->triPatches[0];
  // With positions only a vertex is 12 bytes; the triangle's vertices start at 9, its first row
  // runs 9 to 11 and its last row is the single vertex 14.
  EXPECT_EQ(std::memcmp(bytes.data() + 9 * 12, &mesh->positions[tri->cpIndices[0]], 12), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 11 * 12, &mesh->positions[tri->cpIndices[3]], 12), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 14 * 12, &mesh->positions[tri->cpIndices[9]], 12), 0);
}

TEST_F(PatchOnD3D8Test, LevelsBelowOneAreTakenAsOne) {
  // Every answer at or below zero, INT32_MIN included, gives level 1 counts: a 2 x 2 quad, a
  // 3-vertex triangle, and 4 + 2 + 4 indices.
  for (int32_t answer : {0, -3, INT32_MIN}) {
    SCOPED_TRACE(answer);
    int32_t level = answer;
    Atomic* atomic = atomicOf(own(meshOf(1, 1, kTextured, material())), PATCH_TYPE_PLAIN, &level);
    ASSERT_TRUE(render(atomic));
    ASSERT_NE(entryOf(atomic), nullptr);
    const InstanceData& data = *D3D8pipe_EntryInstanceData(entryOf(atomic));
    EXPECT_EQ(data.numVertices, 4 + 3);
    EXPECT_EQ(data.numIndices, 4 + 2 + 4);
  }
}

TEST_F(PatchOnD3D8Test, AnIndexBufferNotMadeFailsTheEntryAndTheNextRenderTriesAgain) {
  useDrawingRender();
  int32_t level = 2;
  Atomic* atomic = atomicOf(own(meshOf(2, 0, kTextured, material())), PATCH_TYPE_PLAIN, &level);
  // The vertex buffer is the first creation, the index buffer the second.
  ASSERT_TRUE(render(atomic));
  // Emptying the resource arena drops the cached entry, so the next render has to instance the
  // atomic again.
  baresour_EmptyArena();
  ASSERT_EQ(entryOf(atomic), nullptr);
  Trace();
  D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  renderCalls.clear();
  // Clears any earlier error so the check below sees only this render's.
  takeError();
  EXPECT_FALSE(render(atomic));
  const std::vector<std::string> failed = Trace();
  EXPECT_EQ(countCalls(failed, "CreateIndexBuffer"), 1u);
  EXPECT_EQ(countCalls(failed, "DrawIndexedPrimitive"), 0u);
  EXPECT_EQ(entryOf(atomic), nullptr);
  EXPECT_TRUE(renderCalls.empty());
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  // Nothing of the failed attempt is kept: the next render creates the index buffer again and
  // draws once.
  ASSERT_TRUE(render(atomic));
  ASSERT_NE(entryOf(atomic), nullptr);
  const std::vector<std::string> drawn = Trace();
  EXPECT_EQ(countCalls(drawn, "CreateIndexBuffer"), 1u);
  EXPECT_EQ(countCalls(drawn, "DrawIndexedPrimitive"), 1u);
}

TEST_F(PatchOnD3D8Test, VertexAlphaFollowsTheAlphaOfTheMeshsControlPoints) {
  // At 255 every control point is opaque and vertexAlpha is 0; lowering point 6 to 100 sets it to
  // 1.
  for (uint8_t alpha : {uint8_t(255), uint8_t(100)}) {
    SCOPED_TRACE(int(alpha));
    PatchMesh* mesh = own(meshOf(1, 0, kTextured | PATCHMESH_PRELIGHTS, material()));
    // Colours are written between a lock with the prelight flag and the unlock.
    patchmesh_Lock(mesh, PATCHMESH_LOCKPRELIGHTS);
    mesh->preLightColors[6].alpha = alpha;
    patchmesh_Unlock(mesh);
    int32_t level = 2;
    Atomic* atomic = atomicOf(mesh, PATCH_TYPE_PLAIN, &level);
    ASSERT_TRUE(render(atomic));
    ASSERT_NE(entryOf(atomic), nullptr);
    EXPECT_EQ(D3D8pipe_EntryInstanceData(entryOf(atomic))->vertexAlpha, alpha == 255 ? 0 : 1);
  }
}

// ---- The pipelines ----

TEST_F(PatchOnD3D8Test, TheFourPipelinesCarryTheirTypesAndNodes) {
  struct Case {
    int32_t index, type;
    const char* node;
  };
  // Each pipeline index carries the patch plugin id and its type number as plugin data, and
  // setting that type on an atomic selects that pipeline.
  const Case cases[] = {{PATCH_PIPELINE_PLAIN, 1, "PatchAtomic.csl"},
                        {PATCH_PIPELINE_MATFX, 3, "PatchMatFXAtomic.csl"},
                        {PATCH_PIPELINE_SKIN, 2, "PatchSkinAtomic.csl"},
                        {PATCH_PIPELINE_SKINMATFX, 4, "PatchSkinMatFXAtomic.csl"}};
  int32_t level = 2;
  Atomic* atomic = atomicOf(own(meshOf(1, 0, kTextured, material())), PATCH_TYPE_PLAIN, &level);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Pipeline* pipeline = patchd3d8_GetPipeline(c.index);
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->pluginId, PLUGIN_ID_PATCH);
    EXPECT_EQ(pipeline->pluginData, static_cast<uint32_t>(c.type));
    EXPECT_NE(bapipe_PipelineFindNamedNode(pipeline, c.node, nullptr, nullptr), nullptr);
    patchatomic_SetType(atomic, c.type);
    EXPECT_EQ(atomic->pipeline, pipeline);
    EXPECT_EQ(patchatomic_GetType(atomic), c.type);
  }
  // The plain nodes draw through the default atomic pipeline's render callback.
  EXPECT_EQ(static_cast<AllInOneCallBacks*>(bapipe_PipelineGetNode(patchd3d8_GetPipeline(0), 0)->privateData)->render,
            D3D8pipe_GetNodeRenderCallBack(atomicNode()));
}

TEST_F(PatchOnD3D8Test, TypeZeroChoosesFromTheSkin) {
  int32_t level = 2;
  PatchMesh* mesh = own(meshOf(1, 0, kTextured, material()));
  // Without a skin, choosing gives the plain pipeline.
  Atomic* plain = atomicOf(mesh, PATCH_TYPE_CHOOSE, &level);
  EXPECT_EQ(plain->pipeline, patchd3d8_GetPipeline(PATCH_PIPELINE_PLAIN));
  std::vector<MatrixWeights> weights(16, {1, 0, 0, 0});
  std::vector<uint32_t> bones(16, 0);
  Matrix identity;
  bamatrix_SetIdentity(&identity);
  // Every one of the 16 points fully on bone 0 with an identity matrix: enough for the mesh to
  // count as skinned.
  Skin* skin = rpskin_SkinCreate(16, 1, weights.data(), bones.data(), &identity);
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(patchskin_MeshSetSkin(mesh, skin), nullptr);
  // A new atomic on the now-skinned mesh chooses the skin pipeline.
  Atomic* skinned = atomicOf(mesh, PATCH_TYPE_CHOOSE, &level);
  EXPECT_EQ(skinned->pipeline, patchd3d8_GetPipeline(PATCH_PIPELINE_SKIN));
}

// ---- Skinned patches ----

TEST_F(PatchOnD3D8Test, ASkinnedPatchSurfaceFollowsItsHierarchy) {
  useDrawingRender();
  PatchMesh* mesh = own(meshOf(1, 0, kTextured, material()));
  // The rows of the net hang on the chain's nodes, each with a share of the next.
  std::vector<MatrixWeights> weights(16, {0.75f, 0.25f, 0, 0});
  std::vector<uint32_t> bones(16);
  // Row r = i / 4 hangs on bones r % 3 and (r + 1) % 3: rows 0 to 3 get (0,1), (1,2), (2,0) and
  // (0,1).
  for (uint32_t i = 0; i < 16; ++i) bones[i] = packBones((i / 4) % 3, (i / 4 + 1) % 3, 0, 0);
  std::vector<Matrix> skinToBone(3);
  for (Matrix& m : skinToBone) bamatrix_SetIdentity(&m);
  Skin* skin = rpskin_SkinCreate(16, 3, weights.data(), bones.data(), skinToBone.data());
  ASSERT_NE(patchskin_MeshSetSkin(mesh, skin), nullptr);
  int32_t level = 3;
  Atomic* atomic = atomicOf(mesh, PATCH_TYPE_SKIN, &level);
  std::vector<V3d> previous;
  for (float twist : {0.0f, 0.6f}) {
    SCOPED_TRACE(twist);
    // A new chain per pose, kept in the fixture's list for tear-down.
    AnimHierarchy* chain = threeNodeChain(twist);
    hierarchies.push_back(chain);
    rpskin_AtomicSetHierarchy(atomic, chain);
    ASSERT_TRUE(render(atomic));
    ASSERT_NE(entryOf(atomic), nullptr);
    // The surface must be the patch over the control points as the hierarchy places them.
    const std::vector<BlendedVertex> blended = expectedBlend(atomic, chain);
    BezierNet net{};
    for (int k = 0; k < 16; ++k) net.at[k] = {blended[k].position.x, blended[k].position.y, blended[k].position.z, 0};
    std::vector<V3d> want(16);
    // Level 3 refines the quad into 4 x 4 = 16 points, written 12 bytes apart; the drawn buffer
    // holds them at 32-byte strides.
    ASSERT_TRUE(patchexpander_QuadPatchVectors(want.data(), 12, &net, level));
    const std::vector<uint8_t> bytes = vertexBytes(entryOf(atomic));
    std::vector<V3d> got;
    for (int v = 0; v < 16; ++v) {
      got.push_back(v3At(bytes, static_cast<size_t>(v) * 32));
      expectV3dNear(got.back(), want[v], 1e-4f, "vertex " + std::to_string(v));
    }
    if (!previous.empty()) {
      // The last vertex must have moved between the two poses.
      EXPECT_GT(std::fabs(got[15].y - previous[15].y) + std::fabs(got[15].x - previous[15].x), 1e-3);
    }
    previous = got;
    // The geometry keeps its own control points.
    EXPECT_EQ(atomic->geometry->morphTarget[0].verts[5].x, mesh->positions[5].x);
  }
}

// ---- The refinement of a patch geometry ----

struct Refined {
  std::vector<uint8_t> vertices;
  std::vector<PatchOutMesh> records;
  std::vector<uint16_t> indices;
  // Tested as a truth value: nonzero means success.
  int32_t result;
};

Refined refineGeometry(const Geometry* geometry, uint32_t flags, int32_t level, bool split) {
  // The counts size every buffer; vertices are pre-filled with 0xCD and indices with 0xFFFF so any
  // place the refiner leaves unwritten stands out.
  patch::Counts counts{};
  EXPECT_TRUE(patch::countsAt(geometry, level, &counts));
  const patch::Layout layout = patch::vertexLayout(flags);
  Refined out;
  out.vertices.assign(static_cast<size_t>(counts.vertices * layout.stride), 0xCD);
  out.records.resize(static_cast<size_t>(counts.outMeshes));
  out.indices.assign(static_cast<size_t>(counts.indices), 0xFFFF);
  PatchRefineBlock block = {out.indices.data(), flags, layout.stride, out.vertices.data(),
                            static_cast<int32_t>(counts.outMeshes), static_cast<int32_t>(counts.indices),
                            static_cast<int32_t>(counts.vertices), out.records.data()};
  // split picks the refiner that breaks long strips into records; otherwise all patches of a
  // material stay in one.
  out.result = split ? noded3d8patchatomicinstance_Refine(&block, geometry, level)
                     : patchexpander_RefineUnsplit(&block, geometry, level);
  // Records are cut back to the number the refiner reports in block.numOutMeshes.
  out.records.resize(static_cast<size_t>(block.numOutMeshes));
  return out;
}

TEST_F(PatchOnD3D8Test, UnsplitRefinementKeepsOneRecordPerMaterial) {
  constexpr uint32_t kPatches = 250;
  Material* m = material();
  PatchMesh* mesh = own(repeatedQuads(kPatches, m));
  ASSERT_NE(mesh, nullptr);
  const Geometry* geometry = patchmesh_GetGeometry(mesh);
  const Refined split = refineGeometry(geometry, kTextured, 12, true);
  const Refined whole = refineGeometry(geometry, kTextured, 12, false);
  ASSERT_TRUE(split.result);
  ASSERT_TRUE(whole.result);
  // Level 12 with 250 patches passes the index limit, so the split refiner must produce at least
  // two records.
  EXPECT_GE(split.records.size(), 2u);
  ASSERT_EQ(whole.records.size(), 1u);
  // Unsplit keeps the whole material in one record: 250 x 169 vertices and 250 x 314 - 2 indices.
  EXPECT_EQ(whole.records[0].numVertices, 250 * 169);
  EXPECT_EQ(whole.records[0].numIndices, 250 * 314 - 2);
  EXPECT_EQ(whole.records[0].material, m);
  EXPECT_EQ(whole.records[0].sourceMesh, &bamesh_Meshes(geometry->mesh)[0]);
  // Both write the same vertices; only the strips differ.
  EXPECT_EQ(split.vertices, whole.vertices);
  // Vertex numbers of the unsplit strip run on past the first patch's.
  EXPECT_EQ(whole.records[0].firstIndex[313], 169);
}

TEST_F(PatchOnD3D8Test, ReinstanceRewritesOnlyPositionsAndNormals) {
  PatchMesh* mesh = own(meshOf(1, 1, kTextured | PATCHMESH_PRELIGHTS, material()));
  const uint32_t flags = mesh->flags;
  const Geometry* geometry = patchmesh_GetGeometry(mesh);
  const Refined full = refineGeometry(geometry, flags, 3, true);
  ASSERT_TRUE(full.result);
  const patch::Layout layout = patch::vertexLayout(flags);
  // 12 bytes position, 12 normal, 4 prelight colour and 8 texture: 36 per vertex.
  ASSERT_EQ(layout.stride, 12 + 12 + 4 + 8);
  std::vector<uint8_t> vertices(full.vertices.size(), 0xCD);
  // No index or record buffers: reinstancing writes vertices only.
  PatchRefineBlock block = {nullptr, flags, layout.stride, vertices.data(), 0, 0, 0, nullptr};
  ASSERT_TRUE(patchexpander_Reinstance(&block, geometry, 3));
  for (size_t v = 0; v < vertices.size() / 36; ++v) {
    // The first 24 bytes, position and normal, match a full refinement; the colour at byte 24 and
    // the texture's last byte at 35 stay at the 0xCD fill.
    EXPECT_EQ(std::memcmp(&vertices[36 * v], &full.vertices[36 * v], 24), 0) << v;
    EXPECT_EQ(vertices[36 * v + 24], 0xCD) << v;
    EXPECT_EQ(vertices[36 * v + 35], 0xCD) << v;
  }
}

TEST_F(PatchOnD3D8Test, RefinementRefusesLevelsBelowOne) {
  PatchMesh* mesh = own(meshOf(1, 0, kTextured, material()));
  const Geometry* geometry = patchmesh_GetGeometry(mesh);
  std::vector<uint8_t> vertices(64);
  PatchOutMesh record{};
  PatchRefineBlock block = {nullptr, mesh->flags, 32, vertices.data(), 1, 0, 0, &record};
  // Level 0 is refused by each entry point with BAERR_INVALIDPARAM, after clearing any earlier
  // error.
  for (auto refine : {noded3d8patchatomicinstance_Refine, patchexpander_RefineUnsplit, patchexpander_Reinstance}) {
    takeError();
    EXPECT_FALSE(refine(&block, geometry, 0));
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  }
}

// A skinned patch whose vertex buffer cannot be made fails its render and draws nothing, with or
// without a hierarchy; the next render, with memory back, builds the entry and draws it.
TEST_F(PatchOnD3D8Test, ASkinnedPatchWhoseInstancingFailsFailsItsRenderAndDrawsNothing) {
  useDrawingRender();
  for (bool posed : {false, true}) {
    SCOPED_TRACE(posed ? "with a hierarchy" : "without a hierarchy");
    // Each pass builds its own mesh and skin, all weight on bone 0.
    PatchMesh* mesh = own(meshOf(1, 0, kTextured, material()));
    std::vector<MatrixWeights> weights(16, {1.0f, 0, 0, 0});
    std::vector<uint32_t> bones(16, packBones(0, 0, 0, 0));
    std::vector<Matrix> skinToBone(3);
    for (Matrix& m : skinToBone) bamatrix_SetIdentity(&m);
    ASSERT_NE(patchskin_MeshSetSkin(mesh, rpskin_SkinCreate(16, 3, weights.data(), bones.data(), skinToBone.data())),
              nullptr);
    int32_t level = 2;
    Atomic* atomic = atomicOf(mesh, PATCH_TYPE_SKIN, &level);
    if (posed) {
      AnimHierarchy* chain = threeNodeChain(0.3f);
      hierarchies.push_back(chain);
      rpskin_AtomicSetHierarchy(atomic, chain);
    }
    // Drops any cached entry so the render below must instance again.
    baresour_EmptyArena();
    Trace();
    renderCalls.clear();
    takeError();
    // Creations fail only around this one render; passing 0 afterwards lets the retry below build
    // normally.
    D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 8);
    EXPECT_FALSE(render(atomic)) << "expected the render to fail";
    D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 0);
    EXPECT_EQ(countCalls(Trace(), "DrawIndexedPrimitive"), 0u);
    EXPECT_TRUE(renderCalls.empty()) << "nothing handed to the render callback";
    EXPECT_EQ(entryOf(atomic), nullptr);
    // Some error is reported, whichever creation failed.
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "reported";
    ASSERT_TRUE(render(atomic));
    EXPECT_NE(entryOf(atomic), nullptr);
    EXPECT_EQ(countCalls(Trace(), "DrawIndexedPrimitive"), 1u);
  }
}

}  // namespace
