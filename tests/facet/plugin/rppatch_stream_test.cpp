/*
 * Round-trip tests for the patch plugin's stream format: a fully populated patch mesh is written,
 * its byte count and header words are checked, and it is read back and compared array by array.
 * Clumps carrying a patch atomic are written and read to check how mesh and geometry reference
 * each other afterwards. Corrupted copies of a good entry, produced by overwriting one 32-bit word
 * or by truncation, must be refused with a specific error record and must leave no mesh alive. The
 * fixture owns every clump it builds and destroys them before the base teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rppatch_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"

namespace {

class PatchStreamTest : public PatchTest {
 protected:
  // Clumps registered through own() are destroyed here, before the base fixture's teardown runs.
  void TearDown() override {
    for (Clump* clump : clumps) baclump_Destroy(clump);
    PatchTest::TearDown();
  }

  // 40 points with every array and two sets, two quad patches and a triangle
  // patch on two materials; values differ from point to point.
  PatchMesh* fullMesh() {
    // Arguments are two quad patches, one triangle patch and 40 points; the flags ask for every
    // array the tests use plus two texture-coordinate sets in the upper half.
    PatchMesh* mesh = patchmesh_Create(2, 1, 40, 0x00020000 | 0x7F);
    if (mesh == nullptr) return nullptr;
    for (uint32_t i = 0; i < 40; ++i) {
      const float f = static_cast<float>(i);
      // Each array is filled from the index so that a reader which swapped, dropped or shifted
      // points would fail the byte comparison.
      mesh->positions[i] = {f * 0.5f, -f, f * f};
      mesh->normals[i] = {1.0f / (f + 1), 0.25f, -f};
      mesh->preLightColors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(200 - i), 7, static_cast<uint8_t>(255 - i)};
      mesh->texCoords[0][i] = {f / 40, 0.5f};
      mesh->texCoords[1][i] = {-f, f / 3};
    }
    // The second net starts at point 24 and has its fourth index forced to 39, so the last point
    // is referenced and a bad index check at the count (40) is reachable.
    QuadPatch a = quadNet(0), b = quadNet(24);
    b.cpIndices[3] = 39;
    const TriPatch t = triNet(16);
    patchmesh_SetQuadPatch(mesh, 0, &a);
    patchmesh_SetQuadPatch(mesh, 1, &b);
    patchmesh_SetTriPatch(mesh, 0, &t);
    // Both quad patches get fresh materials, and the triangle patch reuses the first one, so the
    // mesh's list ends up holding two materials.
    patchmaterial_SetQuadPatchMaterial(mesh, 0, material());
    patchmaterial_SetQuadPatchMaterial(mesh, 1, material());
    patchmaterial_SetTriPatchMaterial(mesh, 0, materials[0]);
    return mesh;
  }

  // Passes a clump straight through after queuing it for TearDown; a null clump is not queued.
  Clump* own(Clump* clump) {
    if (clump != nullptr) clumps.push_back(clump);
    return clump;
  }

  // A clump of one atomic drawing the mesh; on a patch pipeline when `type` is not 0.
  Clump* patchClump(PatchMesh* mesh, int32_t type) {
    Clump* clump = own(baclump_Create());
    Frame* frame = baframe_Create();
    baclump_SetFrame(clump, frame);
    Atomic* atomic = atomicOn(clump, frame, nullptr);
    // Setting the mesh gives the atomic the mesh's geometry. With type 0 no patch pipeline is set,
    // and the atomic keeps whatever pipeline it had.
    patchatomic_SetPatchMesh(atomic, mesh);
    if (type != 0) patchatomic_SetType(atomic, type);
    return clump;
  }

  // Clumps destroyed in TearDown, in creation order.
  std::vector<Clump*> clumps;
};

std::vector<uint8_t> meshBytes(const PatchMesh* mesh) {
  // Collects what patchstream_MeshWrite emits into a memory stream; a null return from the write
  // counts as failure.
  return written([mesh](Stream* out) { return patchstream_MeshWrite(mesh, out) != nullptr; });
}

void expectSameMesh(const PatchMesh* a, const PatchMesh* b) {
  // Counts are asserted before anything else, so a mismatch stops the check before memcmp can read
  // past the shorter arrays.
  ASSERT_EQ(a->flags, b->flags);
  ASSERT_EQ(a->numControlPoints, b->numControlPoints);
  ASSERT_EQ(a->numQuadPatches, b->numQuadPatches);
  ASSERT_EQ(a->numTriPatches, b->numTriPatches);
  ASSERT_EQ(a->numTexCoordSets, b->numTexCoordSets);
  const size_t n = a->numControlPoints;
  // Byte comparison: floats must match exactly, so no rounding may happen on the way through the
  // stream.
  EXPECT_EQ(std::memcmp(a->positions, b->positions, n * sizeof(V3d)), 0);
  EXPECT_EQ(std::memcmp(a->normals, b->normals, n * sizeof(V3d)), 0);
  EXPECT_EQ(std::memcmp(a->preLightColors, b->preLightColors, n * sizeof(RGBA)), 0);
  for (uint32_t s = 0; s < a->numTexCoordSets; ++s) {
    EXPECT_EQ(std::memcmp(a->texCoords[s], b->texCoords[s], n * sizeof(TexCoords)), 0) << s;
  }
  EXPECT_EQ(std::memcmp(a->quadPatches, b->quadPatches, a->numQuadPatches * sizeof(QuadPatch)), 0);
  EXPECT_EQ(std::memcmp(a->triPatches, b->triPatches, a->numTriPatches * sizeof(TriPatch)), 0);
  // Materials are compared by count only, because the read mesh holds its own Material objects.
  EXPECT_EQ(a->matList.numMaterials, b->matList.numMaterials);
}

TEST_F(PatchStreamTest, AMeshRoundTripsAtTheSizeOfItsCounts) {
  auto owner = owned(fullMesh());
  ASSERT_NE(owner, nullptr);
  PatchMesh* mesh = owner.get();
  std::vector<uint8_t> bytes = meshBytes(mesh);
  // 20 bytes of head (five words); 44 bytes a point (12 position, 12 normal, 4 colour, two sets of
  // 8); 68 bytes a quad patch (16 indices and a material word); 44 for the triangle patch (10
  // indices and a material word); then the material list's own size and 12 more bytes.
  const uint32_t expected = 20 + 40 * (12 + 12 + 4 + 8 * 2) + 68 * 2 + 44 + bamatlst_StreamGetSize(&mesh->matList) + 12;
  EXPECT_EQ(patchstream_MeshGetSize(mesh), expected);
  ASSERT_EQ(bytes.size(), expected);
  // The stand-alone chunk adds 12 bytes of chunk header around the same body.
  EXPECT_EQ(patchstream_StreamGetSize(mesh), expected + 12);
  // The head is the definition, little-endian.
  const uint32_t head[5] = {0x0002007F, 40, 1, 2, 2};
  EXPECT_EQ(std::memcmp(bytes.data(), head, 20), 0);
  auto back = owned(readBytes(bytes, patchstream_MeshRead));
  ASSERT_NE(back, nullptr);
  expectSameMesh(mesh, back.get());
  // A freshly read mesh looks like a freshly created one: fully locked, one reference and no
  // geometry yet.
  EXPECT_EQ(back->lockFlags, 0xFFFFu);
  EXPECT_EQ(back->refCount, 1u);
  EXPECT_EQ(back->geometry, nullptr);
  // Freed now, so the read below starts with only the source mesh alive.
  back.reset();

  // The stand-alone chunk wraps the same.
  std::vector<uint8_t> chunk =
      written([mesh](Stream* out) { return patchstream_StreamWrite(mesh, out) == mesh; });
  ASSERT_EQ(chunk.size(), expected + 12);
  auto again = owned(readBytes(chunk, patchstream_StreamRead));
  ASSERT_NE(again, nullptr);
  expectSameMesh(mesh, again.get());
}

TEST_F(PatchStreamTest, AMeshWhoseSetCountDiffersFromItsFlagsIsNotWritten) {
  // The flags ask for two sets while the definition's count is one.
  const PatchMeshDefinition definition = {PATCHMESH_POSITIONS | 0x00020000, 4, 0, 0, 1};
  auto mesh = owned(patchmesh_CreateFromDefinition(&definition));
  ASSERT_NE(mesh, nullptr);
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  EXPECT_EQ(patchstream_MeshWrite(mesh.get(), out.get()), nullptr);
  // The failed write must leave the stream empty; release() hands the stream over to
  // closedStreamBytes.
  EXPECT_TRUE(closedStreamBytes(out.release()).empty()) << "nothing written";
  EXPECT_EQ(takeError().errorCode, PATCH_ERR_SETCOUNT);
}

TEST_F(PatchStreamTest, AGeometryWithoutAPatchMeshWritesNoPatchEntry) {
  auto plain = owned(sphereGeometry({{0, 0, 0}, 1}));
  const std::vector<uint8_t> bytes =
      written([&plain](Stream* out) { return bageomet_StreamWrite(plain.get(), out) != nullptr; });
  ASSERT_FALSE(bytes.empty());
  // Scans every aligned 32-bit word for the patch plugin's ID; a plain geometry must carry no
  // patch extension chunk at all.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    EXPECT_NE(word, PLUGIN_ID_PATCH) << at;
  }
  plain.reset();

  auto mesh = owned(fullMesh());
  // Unlock builds the mesh's geometry, which is what bageomet_StreamWrite is then given.
  patchmesh_Unlock(mesh.get());
  const std::vector<uint8_t> patched =
      written([&mesh](Stream* out) { return bageomet_StreamWrite(mesh->geometry, out) != nullptr; });
  // findChunk locates a patch chunk whose size equals the mesh body size, i.e. the mesh entry
  // travels inside the geometry's extensions.
  EXPECT_NE(findChunk(patched, PLUGIN_ID_PATCH, patchstream_MeshGetSize(mesh.get())), std::string::npos);
}

TEST_F(PatchStreamTest, AClumpBringsItsPatchAtomicBackOnItsPipeline) {
  auto mesh = owned(fullMesh());
  ASSERT_NE(mesh, nullptr);
  patchmesh_Unlock(mesh.get());
  // PATCH_TYPE_MATFX puts the atomic on a patch pipeline, so the atomic also writes its patch data
  // and takes the mesh back when read.
  Clump* clump = patchClump(mesh.get(), PATCH_TYPE_MATFX);
  Clump* back = own(readClump(clumpBytes(clump)));
  ASSERT_NE(back, nullptr);
  const std::vector<Atomic*> atomics = atomicsOf(back);
  ASSERT_EQ(atomics.size(), 1u);
  PatchMesh* read = patchatomic_GetPatchMesh(atomics[0]);
  ASSERT_NE(read, nullptr);
  expectSameMesh(mesh.get(), read);
  // The read mesh and the atomic's geometry point at each other.
  EXPECT_EQ(read->geometry, atomics[0]->geometry);
  EXPECT_EQ(patchgeometry_GetPatchMesh(atomics[0]->geometry), read);
  EXPECT_EQ(patchatomic_GetType(atomics[0]), PATCH_TYPE_MATFX);
  // After a read the mesh is held twice: once by the geometry's extension and once by the atomic.
  EXPECT_EQ(read->refCount, 2u) << "the geometry's and the atomic's";
  // The geometry's own arrays came with it: the kind tags too.
  EXPECT_EQ(atomics[0]->geometry->texCoords[0][16 + 5].u, 10000.0f);
  // Two materials give two meshes in the geometry's point-list header.
  EXPECT_EQ(atomics[0]->geometry->mesh->numMeshes, 2);
}

TEST_F(PatchStreamTest, AGeometryReadWithItsMeshIsFreedByItsReaderAlone) {
  auto mesh = owned(fullMesh());
  patchmesh_Unlock(mesh.get());
  // No patch type: the atomic writes no rights and so never takes the mesh.
  Clump* clump = patchClump(mesh.get(), 0);
  // The clump's geometry still holds the mesh, so one mesh stays alive after this.
  mesh.reset();
  const int32_t before = geometryCounts.alive();
  auto back = owned(readClump(clumpBytes(clump)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(patchatomic_GetPatchMesh(atomicsOf(back.get())[0]), nullptr);
  // Two meshes: the one behind the source clump's geometry, plus the one read into the new
  // geometry.
  EXPECT_EQ(rppatch_TestLiveMeshes(), 2);
  back.reset();
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
  // Destroying the read clump freed its geometry along with that geometry's mesh.
  EXPECT_EQ(geometryCounts.alive(), before);
  // A geometry read alone, as well.
  const std::vector<uint8_t> bytes =
      written([clump](Stream* out) { return bageomet_StreamWrite(atomicsOf(clump)[0]->geometry, out) != nullptr; });
  std::vector<uint8_t> copy = bytes;
  // The unary plus turns the captureless lambda into a plain function pointer. FindChunk moves
  // past the geometry chunk's header before the body is read.
  auto geometry = owned(readBytes(copy, +[](Stream* in) {
    return babinary_FindChunk(in, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(in) : nullptr;
  }));
  ASSERT_NE(geometry, nullptr);
  ASSERT_NE(patchgeometry_GetPatchMesh(geometry.get()), nullptr);
  EXPECT_EQ(patchgeometry_GetPatchMesh(geometry.get())->geometry, geometry.get());
  geometry.reset();
  // Freeing the geometry read on its own also freed the mesh it had read.
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
}

// Words of the entry: 0 flags, 1 points, 2 triangle patches, 3 quad patches, 4 sets.
void setWordNumber(std::vector<uint8_t>& bytes, size_t word, uint32_t value) {
  // Writes the value in host byte order; the entry is little-endian, so this matches on
  // little-endian hosts.
  std::memcpy(bytes.data() + 4 * word, &value, 4);
}

TEST_F(PatchStreamTest, EntriesTheMeshCannotHoldAreRefused) {
  auto mesh = owned(fullMesh());
  ASSERT_NE(mesh, nullptr);
  const std::vector<uint8_t> good = meshBytes(mesh.get());
  // Offsets of the patches: after the head and 40 points of 44 bytes.
  const size_t quads = 20 + 40 * 44;
  const size_t tris = quads + 2 * 68;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    // An error record with plugin 0 comes from the engine's own reader, as for BAERR_READ.
    int32_t plugin;  // the engine's own codes are kept with plugin 0
    int32_t code;
  };
  // Each case overwrites one word of a good entry and names the error record expected. Offsets 0
  // to 16 are the head words, and quads + 68 + 64 is the second quad's material word.
  const Case cases[] = {
      {"one set less than the flags'", 16, 1, PLUGIN_ID_PATCH, PATCH_ERR_SETCOUNT},
      {"nine sets in the flags alone", 0, 0x0009007F, PLUGIN_ID_PATCH, PATCH_ERR_SETCOUNT},
      {"65536 points", 4, 65536, PLUGIN_ID_PATCH, PATCH_ERR_CONTROLPOINTS},
      {"points past 32 bits", 4, 0xFFFFFFFF, PLUGIN_ID_PATCH, PATCH_ERR_CONTROLPOINTS},
      {"quads past 32 bits", 12, 0x04000000, 0, BAERR_READ},
      {"triangles past the entry", 8, 0x7FFFFFFF, 0, BAERR_READ},
      {"a quad index at the count", quads + 4 * 7, 40, PLUGIN_ID_PATCH, PATCH_ERR_POINTINDEX},
      {"a triangle index past the count", tris + 4 * 9, 0x10000, PLUGIN_ID_PATCH, PATCH_ERR_POINTINDEX},
      {"a quad material past the list", quads + 68 + 64, 2, PLUGIN_ID_PATCH, PATCH_ERR_MATERIALINDEX},
      {"a triangle material far past", tris + 40, 0xFFFFFFFF, PLUGIN_ID_PATCH, PATCH_ERR_MATERIALINDEX},
  };
  for (const Case& c : cases) {
    // Each case works on a fresh copy, so the corruptions never stack.
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    EXPECT_EQ(readBytes(bytes, patchstream_MeshRead), nullptr) << c.what;
    // takeError also clears the record, so the next case starts from no error.
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.pluginID, c.plugin) << c.what;
    EXPECT_EQ(error.errorCode, c.code) << c.what;
  }
  {
    // Nine sets in both the flags and the count.
    std::vector<uint8_t> bytes = good;
    // Word 0 carries nine sets in the flags and word 4 carries nine in the count, so the two agree
    // and only the limit of eight sets (texCoords[0..7]) refuses it.
    setWordNumber(bytes, 0, 0x0009007F);
    setWordNumber(bytes, 4, 9);
    EXPECT_EQ(readBytes(bytes, patchstream_MeshRead), nullptr);
    EXPECT_EQ(takeError().errorCode, PATCH_ERR_TEXCOORDSETS);
  }
  // Cut short anywhere: refused.
  for (size_t length : {size_t{0}, size_t{19}, size_t{20}, size_t{500}, quads + 3, tris + 43, good.size() - 1}) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(length));
    EXPECT_EQ(readBytes(bytes, patchstream_MeshRead), nullptr) << length;
    takeError();
  }
  // Only the source mesh is left: no refused read kept a partial mesh.
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
}

TEST_F(PatchStreamTest, AClumpWithABadPatchEntryIsRefused) {
  auto mesh = owned(fullMesh());
  patchmesh_Unlock(mesh.get());
  Clump* clump = patchClump(mesh.get(), PATCH_TYPE_PLAIN);
  const std::vector<uint8_t> good = clumpBytes(clump);
  // The entry is found by the patch ID together with the mesh's body size, and the corrupted words
  // lie just after the 12-byte chunk header.
  const size_t entry = findChunk(good, PLUGIN_ID_PATCH, patchstream_MeshGetSize(mesh.get()));
  ASSERT_NE(entry, std::string::npos);
  const size_t body = entry + CHUNK_HEADER_SIZE;
  struct Case {
    size_t word;
    uint32_t value;
  };
  // Nine sets; more points than the geometry has vertices; fewer; counts past the entry.
  for (const Case& c : {Case{4, 9}, Case{1, 41}, Case{1, 39}, Case{3, 0x01000000}, Case{2, 0xFFFFFFFF}}) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + body + 4 * c.word, &c.value, 4);
    EXPECT_EQ(readClump(bytes), nullptr) << c.word << " " << c.value;
    takeError();
  }
  // Every refused clump read freed whatever it had built.
  EXPECT_EQ(rppatch_TestLiveMeshes(), 1);
}

}  // namespace
