// Worlds built by the import over a table of inputs (lake terrains of several sizes, spans and
// parameters, a scattered soup of triangles in three materials, and the other partition schemes),
// compared byte for byte (their trees, sector arrays and mesh headers) with digests recorded from
// the import as first written.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "facet/tool/lake_import.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Folds each byte in by xor then multiply, and xors the byte count in at the end. An empty vector
// skips the loop and xors in 0, so it yields the starting value unchanged; that is why the lake
// that is too deep to build is recorded as that same value.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t value = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) value = (value ^ b) * 0x100000001B3ull;
  return value ^ bytes.size();
}

// Appends count values as raw bytes, then one marker byte: 1 for a non-null pointer, 0 for null. A
// null array of any count adds only 0, and a non-null array of zero elements adds only 1, so the
// two stay distinct in the digest.
template <typename T>
void Put(std::vector<uint8_t>& out, const T* values, size_t count) {
  if (values == nullptr) count = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(values);
  out.insert(out.end(), b, b + sizeof(T) * count);
  out.push_back(values != nullptr ? 1 : 0);
}

// A world as bytes: the world's record fields, then its tree depth first, planes with their
// values, sectors with their boxes, arrays and mesh header as the mesh writer writes it. (The
// world writer looks up each sector's world by walking every world, which an imported world of
// thousands of sectors makes slow.)
void PutTree(std::vector<uint8_t>& out, const World* world, Sector* sector) {
  // Plane sectors write their type and three values, then recurse left before right. The bytes
  // therefore follow a fixed depth-first order, which the recorded digests depend on.
  if (!basector_IsAtomic(sector)) {
    const PlaneSector* plane = basector_Plane(sector);
    Put(out, &plane->type, 1);
    Put(out, &plane->value, 1);
    Put(out, &plane->leftValue, 1);
    Put(out, &plane->rightValue, 1);
    PutTree(out, world, plane->left);
    PutTree(out, world, plane->right);
    return;
  }
  // Boxes and counts come before the arrays, and each array is sized by this sector's own vertex
  // or triangle count.
  const WorldSector* s = basector_Atomic(sector);
  const size_t v = s->numVertices;
  Put(out, &s->boundingBox, 1);
  Put(out, &s->tightBoundingBox, 1);
  Put(out, &s->matListWindowBase, 1);
  Put(out, &s->numVertices, 1);
  Put(out, &s->numTriangles, 1);
  Put(out, s->vertices, v);
  Put(out, s->normals, v);
  // Writes one coordinate array per set the world declares; sets past numTexCoordSets are never
  // read.
  for (int32_t k = 0; k < world->numTexCoordSets; ++k) Put(out, s->texCoords[k], v);
  Put(out, s->preLitColors, v);
  Put(out, s->triangles, s->numTriangles);
  // The mesh header passes through the mesh writer into a byte buffer and is appended with no
  // marker, so a sector without a header adds nothing for it.
  if (s->meshHeader != nullptr) {
    const std::vector<uint8_t> mesh = ModelwriterStreamBytes(
        [&](Stream* stream) { return bamesh_StreamWrite(s->meshHeader, stream, world, &world->matList) != nullptr; });
    out.insert(out.end(), mesh.begin(), mesh.end());
  }
}

// Resets the import toolkit after the base setup and again before the base teardown, so each test
// starts and ends with the toolkit in its reset state.
class ImportedWorldsTable : public WorldsTest {
 protected:
  void SetUp() override {
    WorldsTest::SetUp();
    rtimport_ResetToolkit();
  }
  void TearDown() override {
    rtimport_ResetToolkit();
    WorldsTest::TearDown();
  }
  // The world's bytes, or none when it was not built.
  std::vector<uint8_t> Bytes(World* world) {
    if (world == nullptr) return {};
    std::vector<uint8_t> bytes;
    // The world's record fields go first, in a fixed order, before the tree.
    Put(bytes, &world->flags, 1);
    Put(bytes, &world->numTexCoordSets, 1);
    Put(bytes, &world->matList.numMaterials, 1);
    Put(bytes, &world->boundingBox, 1);
    Put(bytes, &world->origin, 1);
    PutTree(bytes, world, world->rootSector);
    // Serialising consumes the world: it is destroyed here, so each build is handed straight in
    // and never touched again.
    baworld_Destroy(world);
    return bytes;
  }
};

// Triangles scattered over a box, some large, in three materials.
World* BuildSoup(int32_t count, uint32_t seed, const std::function<void(WorldImportParameters*)>& adjust) {
  // Advances the seed and returns its top 24 bits over 2^24, a value in [0, 1). The same seed
  // always gives the same soup.
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  WorldImport* import = rtimport_Create();
  rtimport_AddVertices(import, 3 * count);
  rtimport_AddTriangles(import, count);
  int32_t materials[3];
  // Adds three materials and releases the local handle at once; triangles refer to the returned
  // indices.
  for (int32_t& m : materials) {
    Material* material = bamateri_Create();
    m = rtimport_AddMaterial(import, material);
    bamateri_Destroy(material);
  }
  WorldImportVertex* v = rtimport_GetVertices(import);
  WorldImportTriangle* tri = rtimport_GetTriangles(import);
  // Each triangle gets its own three vertices (3i to 3i + 2), so no vertex is shared.
  for (int32_t i = 0; i < count; ++i) {
    // Anchors fall in a box 200 wide on x and z and 30 tall on y.
    const V3d at = {next() * 200, next() * 30, next() * 200};
    // Every seventeenth triangle (i = 0, 17, 34, ...) spans up to 60 instead of 6; these are the
    // few large ones.
    const float size = i % 17 == 0 ? 60.0f : 6.0f;
    for (int32_t k = 0; k < 3; ++k) {
      WorldImportVertex& vertex = v[3 * i + k];
      vertex.position = {at.x + next() * size, at.y + next() * size * 0.5f, at.z + next() * size};
      vertex.normal = {0, 1, 0};
      vertex.texCoords[0] = {next(), next()};
    }
    // Materials cycle 0, 1, 2 with i % 3.
    tri[i] = {materials[i % 3], {3 * i, 3 * i + 1, 3 * i + 2}, nullptr};
  }
  // Small sectors (extent 40, at most 8 polygons) force a deep partition. adjust runs last, so a
  // case can override any of these settings.
  WorldImportParameters* p = rtimport_ParametersInit();
  p->maxSectorExtent = 40;
  p->maxPolygonsPerSector = 8;
  p->conditionGeometry = 0;
  p->worldFlags = 0;
  if (adjust) adjust(p);
  World* world = rtimport_CreateWorld(import, p);
  // The import is destroyed once the world is built; the world, or null, is returned.
  rtimport_Destroy(import);
  return world;
}

struct WorldCase {
  const char* what;
  std::function<World*()> build;
  uint64_t digest;  // recorded
};

// Passes columns, rows, block size, top, maxSpan and seed through, with the other arguments fixed
// at 0.
SeededTerrain Lake(int32_t columns, int32_t rows, float blockSize, float top, float maxSpan, uint32_t seed) {
  return MakeSeededTerrain(columns, rows, blockSize, 0, top, 0, maxSpan, seed);
}

TEST_F(ImportedWorldsTable, WorldsAreTheRecordedOnes) {
  const WorldCase cases[] = {
      {"the lake's 128 x 128 blocks", [] { return ImportSeededLake(Lake(128, 128, 16, 40, 16, 2024)); }, 0xb3efaad465783d79},
      {"32 x 32 blocks of 64", [] { return ImportSeededLake(Lake(32, 32, 64, 40, 40, 71)); }, 0xc0810da2f0a1190a},
      {"48 x 20 blocks of 32", [] { return ImportSeededLake(Lake(48, 20, 32, 20, 20, 3)); }, 0x1d74d02ebacb48b3},
      {"64 x 64 blocks, spans past a block", [] { return ImportSeededLake(Lake(64, 64, 16, 40, 40, 9)); }, 0xce2de3ed2ad7cdd4},
      {"a lake with overlap allowed, which is too deep to build",
       [] { return ImportSeededLake(Lake(40, 40, 16, 40, 24, 5), [](WorldImportParameters* p) { p->overlapFraction = 0.1f; }); },
       0xcbf29ce484222325},
      {"a lake with overlap, four blocks to a sector",
       [] {
         return ImportSeededLake(Lake(40, 40, 16, 40, 24, 5), [](WorldImportParameters* p) {
           p->overlapFraction = 0.1f;
           p->maxPolygonsPerSector = 4;
           p->maxSectorExtent = 64;
         });
       },
       0xc6501fb9338d346},
      {"a lake of four blocks to a sector",
       [] {
         return ImportSeededLake(Lake(50, 30, 16, 40, 16, 6), [](WorldImportParameters* p) {
           p->maxPolygonsPerSector = 4;
           p->maxSectorExtent = 64;
         });
       },
       0x9e96e35a16e6cfdf},
      {"a lake conditioned, with normals and merging",
       [] {
         return ImportSeededLake(Lake(24, 24, 16, 40, 16, 8), [](WorldImportParameters* p) {
           p->conditionGeometry = 1;
           p->calcNormals = 1;
           p->mergePolygons = 1;
           p->maxPolygonsPerSector = 6;
           p->maxSectorExtent = 48;
         });
       },
       0xe314865bfa33ea31},
      {"a soup of three materials", [] { return BuildSoup(1500, 11, nullptr); }, 0x1b91e46cd65d14fc},
      {"a soup with overlap", [] { return BuildSoup(900, 12, [](WorldImportParameters* p) { p->overlapFraction = 0.25f; }); }, 0x896708e6f04593b5},
  };
  // Each case builds, serialises and destroys its world, then resets the toolkit so no case's
  // settings reach the next one.
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t got = Digest(Bytes(c.build()));
    // std::hex stays on the stream, so both values print in hex.
    EXPECT_EQ(got, c.digest) << std::hex << "expected 0x" << c.digest << ", got 0x" << got;
    rtimport_ResetToolkit();
  }
}

// Another scheme measures its candidates with the same statistics.
TEST_F(ImportedWorldsTable, TheQuantileSchemeBuildsTheRecordedWorlds) {
  struct Scheme {
    const char* what;
    WorldImportPartitionSelector selector;
    uint64_t digest;  // recorded
  };
  // Static, so the pointers handed to the toolkit as callback data stay valid beyond the loop
  // body.
  static float pairWeights[2] = {0.15f, 0.05f};
  static int32_t gridSteps = 8;
  const Scheme schemes[] = {
      {"quantile", nhsscheme_QuantileSelector, 0x5ce5e20acd33e8b7},
  };
  for (const Scheme& s : schemes) {
    SCOPED_TRACE(s.what);
    rtimport_SetPartitionCallBacks(s.selector, nhssplit_DefaultTerminator);
    // Picks the data each selector expects: the weights for the pair selector, the grid step count
    // for vertex balance, and otherwise the toolkit's default. The quantile scheme takes the
    // default.
    void* data = s.selector == nhsscheme_PairSelector ? static_cast<void*>(pairWeights)
                 : s.selector == nhsscheme_VertexBalanceSelector ? static_cast<void*>(&gridSteps)
                                                                 : nhsscheme_DefaultSelectorData();
    rtimport_SetPartitionCallBackData(data, nullptr);
    // The callbacks are set before both builds, so the lake and the soup are both partitioned by
    // the scheme.
    std::vector<uint8_t> bytes = Bytes(ImportSeededLake(Lake(24, 24, 16, 40, 24, 4), [](WorldImportParameters* p) {
      p->maxPolygonsPerSector = 3;
      p->maxSectorExtent = 40;
    }));
    // The soup's bytes follow the lake's, and one digest covers both.
    const std::vector<uint8_t> soup = Bytes(BuildSoup(400, 13, nullptr));
    bytes.insert(bytes.end(), soup.begin(), soup.end());
    const uint64_t got = Digest(bytes);
    EXPECT_EQ(got, s.digest) << std::hex << "expected 0x" << s.digest << ", got 0x" << got;
    rtimport_ResetToolkit();
  }
}

}  // namespace
