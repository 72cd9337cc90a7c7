// Native data on the stand-in device: a geometry instanced by the default atomic pipeline is
// written with its instance data and read back into new buffers, every record's indices and
// vertices equal; bad sub-chunks are refused and a failing write leaves the instance data alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baresour.h"
#include "facet/core/bastream.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/d3d8pipe_fixture.h"
#include "facet/world/native.h"
#include "facet/world/geometry_read.h"
#include "facet/world/world_read.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Twelve vertices are strung as a strip of ten triangles (t, t+1, t+2).
constexpr int32_t kVertices = 12;
// There is one mesh record per material, so three records.
constexpr int32_t kMaterials = 3;


// Where the chunk of this type (written by this library) starts, or npos.
size_t findChunk(const std::vector<uint8_t>& bytes, uint32_t type) {
  // Header word 0 is the type, word 1 the length and word 2 the library stamp. The scan moves byte
  // by byte, and requiring the stamp as well as the type keeps a payload word that happens to
  // equal the type from matching.
  const uint32_t stamp = babinary_MakeLibraryStamp(LIBRARY_VERSION, LIBRARY_BUILD);
  for (size_t at = 0; at + CHUNK_HEADER_SIZE <= bytes.size(); ++at) {
    if (wordAt(bytes, at) == type && wordAt(bytes, at + 8) == stamp) return at;
  }
  return std::string::npos;
}

std::vector<uint8_t> nativeGeometryBytes(const Geometry* geometry) {
  // The result is empty when the write fails, which the failing-write test relies on.
  return ModelwriterStreamBytes([geometry](Stream* out) { return bageomet_StreamWrite(geometry, out) != nullptr; });
}

Geometry* readNativeGeometry(const std::vector<uint8_t>& bytes) { return readGeometryBytes(bytes.data(), bytes.size()); }

// A stream that takes `budget` bytes and refuses the rest.
struct Budget {
  // Bytes the stream still accepts.
  uint32_t left;
};
int32_t budgetWrite(void* data, const void*, uint32_t length) {
  auto* budget = static_cast<Budget*>(data);
  // A write longer than what is left is refused whole, and left is not reduced.
  if (length > budget->left) return FALSE;
  budget->left -= length;
  return TRUE;
}
// Closing always succeeds, so only writes can fail.
int32_t budgetClose(void*) { return TRUE; }

class NativeDataTest : public WorldOnD3D8Test {
 protected:
  void TearDown() override {
    // Atomics go first because each holds a geometry reference. Then come the kept geometries,
    // then the materials that the geometries' lists point to, and last the fixture's own teardown.
    for (Atomic* atomic : atomics_) destroyAtomicAndFrame(atomic);
    for (Geometry* geometry : geometries_) bageomet_Destroy(geometry);
    for (Material* material : materials_) bamateri_Destroy(material);
    WorldOnD3D8Test::TearDown();
  }

  // A geometry of normals, prelit colours and a texture set, every value its vertex's own, over
  // three materials (so three mesh records), made native by the default atomic pipeline.
  Geometry* nativeGeometry() {
    // kVertices-2 gives 10 triangles.
    Geometry* geometry = bageomet_Create(kVertices, kVertices - 2,
                                         GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_PRELIT | GEOMETRY_TEXTURED);
    if (geometry == nullptr) return nullptr;
    for (int32_t i = 0; i < kVertices; ++i) {
      const auto f = static_cast<float>(i);
      geometry->morphTarget[0].verts[i] = {f, 3 * f + 1, -2 * f};
      geometry->morphTarget[0].normals[i] = {0.5f * f, 1.0f, -f};
      // The colours 20i, 7i and i stay below 256 up to i = 11, where they are 220, 77 and 11.
      geometry->preLitLum[i] = {static_cast<uint8_t>(20 * i), static_cast<uint8_t>(7 * i), static_cast<uint8_t>(i),
                                255};
      geometry->texCoords[0][i] = {0.25f * f, 1.0f - 0.125f * f};
    }
    // Materials are made on the first call only and shared by later calls, with red values 0, 60
    // and 120.
    while (materials_.size() < kMaterials) {
      Material* material = bamateri_Create();
      material->color = {static_cast<uint8_t>(60 * materials_.size()), 90, 200, 255};
      materials_.push_back(material);
    }
    for (int32_t t = 0; t + 2 < kVertices; ++t) {
      Triangle* triangle = &geometry->triangles[t];
      bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1),
                                        static_cast<uint16_t>(t + 2));
      // t*3/10 gives material 0 for t = 0-3, material 1 for t = 4-6 and material 2 for t = 7-9:
      // three meshes of 4, 3 and 3 triangles.
      bageomet_SetTriangleMaterial(geometry, triangle, materials_[static_cast<size_t>(t * kMaterials / (kVertices - 2))]);
    }
    if (bageomet_Unlock(geometry) == nullptr) return nullptr;
    Atomic* atomic = atomicWith(geometry);
    atomics_.push_back(atomic);
    // The returned pointer stays valid through the atomic, which TearDown destroys.
    bageomet_Destroy(geometry);  // the atomic's reference only, so that it may be instanced
    // The result is also null when instancing left no entry.
    if (!baclump_InstanceAtomic(atomic) || geometry->repEntry == nullptr) return nullptr;
    return geometry;
  }

  Geometry* keep(Geometry* geometry) {
    // Kept geometries are destroyed in TearDown; null is not kept.
    if (geometry != nullptr) geometries_.push_back(geometry);
    return geometry;
  }

  // The native sub-chunk's body (its struct chunk) in a geometry chunk.
  static std::vector<uint8_t> nativeBody(const std::vector<uint8_t>& bytes) {
    // The sub-chunk's own header gives the body length, counted from just after that header.
    const size_t at = findChunk(bytes, PLUGIN_ID_NATIVEDATA);
    if (at == std::string::npos) return {};
    const uint32_t length = wordAt(bytes, at + 4);
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at + CHUNK_HEADER_SIZE),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + CHUNK_HEADER_SIZE + length)};
  }

  // Reads a sub-chunk body of `length` bytes (the stream holds `body`) into the geometry.
  static bool readBody(const std::vector<uint8_t>& body, uint32_t length, Geometry* geometry) {
    // The stream reads a copy, so the caller's body stays as it was.
    std::vector<uint8_t> copy = body;
    MemoryRecord record = {copy.data(), static_cast<uint32_t>(copy.size())};
    auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    // The declared length is passed apart from the stream's size, so a test can declare fewer
    // bytes than the stream holds.
    const bool read = native_GeometryStreamRead(in.get(), static_cast<int32_t>(length), geometry) != nullptr;
    // The stream is closed before the result is returned.
    in.reset();
    return read;
  }

  // A native geometry's sub-chunk body, and the geometry read from its file without its entry:
  // what the body is read into again.
  void bodyAndTarget(std::vector<uint8_t>* body, Geometry** target) {
    // A failing ASSERT here ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    Geometry* source = nativeGeometry();
    ASSERT_NE(source, nullptr);
    const std::vector<uint8_t> bytes = nativeGeometryBytes(source);
    *body = nativeBody(bytes);
    ASSERT_FALSE(body->empty());
    *target = keep(readNativeGeometry(bytes));
    ASSERT_NE(*target, nullptr);
    // Freeing the entry leaves repEntry null. A successful read then shows as the entry set again,
    // and a refused read as the entry staying null.
    baresour_FreeEntry((*target)->repEntry);
  }

  std::vector<Atomic*> atomics_;
  std::vector<Geometry*> geometries_;
  std::vector<Material*> materials_;
};

InstanceData* records(const Geometry* geometry) { return D3D8pipe_EntryInstanceData(geometry->repEntry); }
uint16_t recordCount(const Geometry* geometry) { return D3D8pipe_EntryHeader(geometry->repEntry)->numMeshes; }

std::vector<uint8_t> vertexBytes(const InstanceData& data) {
  // A record's vertices start at its base slot times the stride in the shared buffer.
  return bytesOf(data.vertexBuffer, data.baseIndex * data.stride, data.stride * static_cast<uint32_t>(data.numVertices));
}

TEST_F(NativeDataTest, AGeometryRoundTripsWithEveryRecordsIndicesAndVertices) {
  Geometry* source = nativeGeometry();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(recordCount(source), kMaterials);
  const std::vector<uint8_t> bytes = nativeGeometryBytes(source);
  ASSERT_FALSE(bytes.empty());
  // The size function must match the body actually written.
  EXPECT_EQ(nativeBody(bytes).size(), static_cast<size_t>(native_GeometryStreamGetSize(source)));

  Geometry* read = keep(readNativeGeometry(bytes));
  ASSERT_NE(read, nullptr) << baerr_ErrorMessage();
  ASSERT_NE(read->repEntry, nullptr);
  ASSERT_EQ(recordCount(read), kMaterials);
  // The entry is tagged with the serial number of the read geometry's own mesh header.
  EXPECT_EQ(D3D8pipe_EntryHeader(read->repEntry)->serialNumber, read->mesh->serialNum);
  std::vector<uint8_t> previous;
  for (uint16_t m = 0; m < kMaterials; ++m) {
    SCOPED_TRACE(m);
    const InstanceData& want = records(source)[m];
    const InstanceData& got = records(read)[m];
    // Position 12, normal 12, colour 4 and one texture set of 8 bytes make 36.
    EXPECT_EQ(got.stride, 36u);
    EXPECT_EQ(got.vertexFormat, want.vertexFormat);
    EXPECT_EQ(got.primitiveType, want.primitiveType);
    EXPECT_EQ(got.minVertex, want.minVertex);
    EXPECT_EQ(got.numVertices, want.numVertices);
    ASSERT_GT(got.numIndices, 0);
    EXPECT_EQ(got.numIndices, want.numIndices);
    EXPECT_EQ(got.managed, 1);
    // Materials are compared by list index, because the read geometry has its own material
    // objects.
    EXPECT_EQ(bamatlst_FindMaterial(&read->matList, got.material),
              bamatlst_FindMaterial(&source->matList, want.material));
    ASSERT_NE(got.indexBuffer, nullptr);
    ASSERT_NE(got.vertexBuffer, nullptr);
    EXPECT_EQ(indicesOf(got.indexBuffer, static_cast<uint32_t>(got.numIndices)),
              indicesOf(want.indexBuffer, static_cast<uint32_t>(want.numIndices)));
    const std::vector<uint8_t> vertices = vertexBytes(got);
    EXPECT_EQ(vertices, vertexBytes(want));
    // Consecutive records must differ, so a reader that filled every record from one slot would
    // fail.
    EXPECT_NE(vertices, previous) << "records hold different data";
    previous = vertices;
  }
  // What was read writes the same bytes again, but for the serial number of its own meshes and
  // the first vertices of its own slots.
  std::vector<uint8_t> again = nativeGeometryBytes(read);
  // The serial is the block's first word, past the sub-chunk header, the struct header, the
  // platform word and the block-size word.
  const size_t serial = findChunk(bytes, PLUGIN_ID_NATIVEDATA) + 2 * CHUNK_HEADER_SIZE + 8;
  ASSERT_EQ(again.size(), bytes.size());
  // The written serial is the read geometry's own. It is set back to the first file's value before
  // the final comparison.
  EXPECT_EQ(wordAt(again, serial), read->mesh->serialNum);
  setWord(again, serial, wordAt(bytes, serial));
  for (uint16_t m = 0; m < kMaterials; ++m) {
    // Word 9 of each record is its base slot, which depends on this session's slots; it is
    // checked, then set back.
    const size_t baseIndex = serial + NATIVE_BLOCK_HEADER_SIZE + NATIVE_BLOCK_RECORD_SIZE * m + 4 * 9;
    EXPECT_EQ(wordAt(again, baseIndex), records(read)[m].baseIndex);
    setWord(again, baseIndex, wordAt(bytes, baseIndex));
  }
  EXPECT_EQ(again, bytes);
}

TEST_F(NativeDataTest, AReadGeometryDrawsFromItsOwnBuffers) {
  Geometry* source = nativeGeometry();
  ASSERT_NE(source, nullptr);
  Geometry* read = keep(readNativeGeometry(nativeGeometryBytes(source)));
  ASSERT_NE(read, nullptr);
  const ResEntry* entry = read->repEntry;
  Atomic* atomic = atomicWith(read);
  atomics_.push_back(atomic);
  Trace();
  ASSERT_NE(baclump_AtomicDefaultRender(atomic), nullptr);
  EXPECT_EQ(read->repEntry, entry) << "not built again from arrays it does not have";
  EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), static_cast<size_t>(kMaterials));
}

TEST_F(NativeDataTest, OnlyPlatformEightIsRead) {
  Geometry* source = nativeGeometry();
  ASSERT_NE(source, nullptr);
  const std::vector<uint8_t> bytes = nativeGeometryBytes(source);
  const size_t platform = findChunk(bytes, PLUGIN_ID_NATIVEDATA) + 2 * CHUNK_HEADER_SIZE;
  // The platform word follows the struct chunk's header.
  ASSERT_EQ(wordAt(bytes, platform), 8u);
  // 0x108 has 8 in its low byte, so the whole word must equal 8, not just part of it.
  for (uint32_t id : {0u, 1u, 7u, 9u, 0x108u}) {
    SCOPED_TRACE(id);
    std::vector<uint8_t> other = bytes;
    setWord(other, platform, id);
    EXPECT_EQ(readNativeGeometry(other), nullptr);
    EXPECT_EQ(takeError().errorCode, BAERR_READ);
  }
}

TEST_F(NativeDataTest, ASubChunkCutAtAnyLengthIsRefused) {
  std::vector<uint8_t> body;
  Geometry* target = nullptr;
  ASSERT_NO_FATAL_FAILURE(bodyAndTarget(&body, &target));
  // Every cut from 0 up to one byte short of the full length is tried.
  for (uint32_t cut = 0; cut < body.size(); ++cut) {
    SCOPED_TRACE(cut);
    // The stream ends where the sub-chunk says it ends, or holds more than it says.
    const std::vector<uint8_t> shorter(body.begin(), body.begin() + cut);
    // Both the stream and the declared length are cut.
    EXPECT_FALSE(readBody(shorter, cut, target));
    // The stream is full, but the declared length is shorter.
    EXPECT_FALSE(readBody(body, cut, target));
    // A refused read must leave no entry.
    EXPECT_EQ(target->repEntry, nullptr);
  }
  // The whole body with its true length reads, which shows that the refusals came from the cuts.
  EXPECT_TRUE(readBody(body, static_cast<uint32_t>(body.size()), target));
  EXPECT_NE(target->repEntry, nullptr);
}

TEST_F(NativeDataTest, CountsBeyondTheSubChunkAreRefused) {
  std::vector<uint8_t> body;
  Geometry* target = nullptr;
  ASSERT_NO_FATAL_FAILURE(bodyAndTarget(&body, &target));
  // Offsets in the body: the struct header, platform, block size, then the block.
  constexpr size_t blockSize = CHUNK_HEADER_SIZE + 4;
  // The mesh count is the block's second word, at block + 4.
  constexpr size_t numMeshes = blockSize + 8;
  const auto slot = [](size_t record, size_t field) {
    // The field numbers used below are 1 stride, 2 vertex count, 3 index count, 4 material index
    // and 5 vertex format.
    return CHUNK_HEADER_SIZE + 8 + NATIVE_BLOCK_HEADER_SIZE + NATIVE_BLOCK_RECORD_SIZE * record + 4 * field;
  };
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // 0x10003 keeps 3 = kMaterials in its low 16 bits, so a count cut to 16 bits would pass.
  // 0xFFFFFFFE and 0xFFFFFFFF are -2 and -1 when read as signed.
  const Case cases[] = {
      {"struct chunk longer than the sub-chunk", 4, wordAt(body, 4) + 2},
      {"block size past the chunk", blockSize, 0x7FFFFFF0},
      {"block size of one record more", blockSize, wordAt(body, blockSize) + NATIVE_BLOCK_RECORD_SIZE},
      {"block size under its header", blockSize, 4},
      {"a mesh more", numMeshes, kMaterials + 1},
      {"a mesh count past 16 bits", numMeshes, 0x10003},
      {"more vertices", slot(1, 2), wordAt(body, slot(1, 2)) + 1},
      {"vertices that overflow", slot(2, 2), 0x40000000},
      {"negative vertices", slot(0, 2), 0xFFFFFFFF},
      {"more indices", slot(2, 3), wordAt(body, slot(2, 3)) + 1},
      {"indices that overflow", slot(0, 3), 0x7FFFFFFF},
      {"stride 0", slot(1, 1), 0},
      {"stride not the format's", slot(0, 1), 44},
      {"format of another stride", slot(2, 5), D3DFVF_XYZ},
      {"format of 15 texture sets", slot(1, 5), wordAt(body, slot(1, 5)) | D3DFVF_TEXCOUNT_MASK},
      {"material past the list", slot(1, 4), kMaterials},
      {"negative material", slot(0, 4), 0xFFFFFFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = body;
    // Each case changes one word of a fresh copy.
    setWord(bad, c.offset, c.value);
    EXPECT_FALSE(readBody(bad, static_cast<uint32_t>(bad.size()), target));
    EXPECT_EQ(target->repEntry, nullptr);
    // Each refusal is reported as a read error.
    EXPECT_EQ(takeError().errorCode, BAERR_READ);
  }
}

TEST_F(NativeDataTest, AWriteFailingPartWayLeavesTheInstanceDataAlone) {
  Geometry* source = nativeGeometry();
  ASSERT_NE(source, nullptr);
  const std::vector<uint8_t> bytes = nativeGeometryBytes(source);
  const size_t full = bytes.size();
  // The records are copied before any write, to compare byte for byte afterwards.
  const std::vector<InstanceData> before(records(source), records(source) + kMaterials);
  const size_t structChunk = findChunk(bytes, PLUGIN_ID_NATIVEDATA) + CHUNK_HEADER_SIZE;
  // The block starts past the struct chunk header and the platform and block-size words.
  const size_t block = structChunk + CHUNK_HEADER_SIZE + 8;
  // The data follows the block header and the three records.
  const size_t data = block + NATIVE_BLOCK_HEADER_SIZE + NATIVE_BLOCK_RECORD_SIZE * kMaterials;
  // This is the end of the struct chunk, whose length the size function gives.
  const size_t end = structChunk + static_cast<size_t>(native_GeometryStreamGetSize(source));
  // Budgets that stop the write in the block, in the first record's indices, in the last
  // record's vertices and one byte short of the end.
  for (size_t budget : {block + 20, data + 3, end - 30, full - 1}) {
    SCOPED_TRACE(budget);
    // Every budget here is smaller than the full write.
    Budget left = {static_cast<uint32_t>(budget)};
    // Only close and write callbacks are given, and &left is the data each callback receives.
    StreamCustom custom = {budgetClose, nullptr, budgetWrite, nullptr, &left};
    auto out = owned(bastream_Open(STREAM_CUSTOM, STREAM_WRITE, &custom));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(bageomet_StreamWrite(source, out.get()), nullptr);
    out.reset();
    for (int32_t m = 0; m < kMaterials; ++m) {
      EXPECT_EQ(records(source)[m].material, materials_[static_cast<size_t>(m)]);
      // Each failed write must leave the records exactly as they were, byte for byte.
      EXPECT_EQ(std::memcmp(&records(source)[m], &before[static_cast<size_t>(m)], sizeof(InstanceData)), 0);
    }
  }
  // A buffer that cannot be locked fails the write the same way.
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  EXPECT_TRUE(nativeGeometryBytes(source).empty());
  EXPECT_EQ(std::memcmp(records(source), before.data(), sizeof(InstanceData) * kMaterials), 0);
  // The next write is full size again, so the injected failure did not last past that one write.
  EXPECT_EQ(nativeGeometryBytes(source).size(), full);
}

TEST_F(NativeDataTest, OnlyNativeOwnersWriteTheSubChunk) {
  Geometry* source = nativeGeometry();
  ASSERT_NE(source, nullptr);
  // Without the native flag the size is 0, even though an entry exists.
  source->flags &= ~GEOMETRY_NATIVE;
  EXPECT_EQ(native_GeometryStreamGetSize(source), 0);
  source->flags |= GEOMETRY_NATIVE;
  // With the flag back but the entry freed, the size is still 0, and the written chunk holds no
  // native sub-chunk.
  baresour_FreeEntry(source->repEntry);
  EXPECT_EQ(native_GeometryStreamGetSize(source), 0) << "nothing instanced";
  EXPECT_EQ(findChunk(nativeGeometryBytes(source), PLUGIN_ID_NATIVEDATA), std::string::npos);
}

TEST_F(NativeDataTest, ANativeWorldsSectorsRoundTrip) {
  auto world = owned(ModelwriterPond(WORLD_NORMALS | WORLD_PRELIT | WORLD_TEXTURED));
  ASSERT_NE(world, nullptr);
  // Instancing the world gives its sectors entries before the write.
  ASSERT_EQ(baworld_Instance(world.get()), 1);
  const std::vector<uint8_t> bytes = ModelwriterWorldBytes(world.get());
  ASSERT_FALSE(bytes.empty());
  auto read = owned(readWorldBytes(bytes.data(), bytes.size()));
  ASSERT_NE(read, nullptr) << baerr_ErrorMessage();
  std::vector<WorldSector*> want, got;
  // Sectors are collected in visiting order, and the two worlds' sectors are paired by that order.
  const auto collect = [](WorldSector* sector, void* data) {
    static_cast<std::vector<WorldSector*>*>(data)->push_back(sector);
    return sector;
  };
  baworld_ForAllSectors(world.get(), collect, &want);
  baworld_ForAllSectors(read.get(), collect, &got);
  ASSERT_EQ(got.size(), want.size());
  size_t records = 0;
  for (size_t s = 0; s < want.size(); ++s) {
    SCOPED_TRACE(s);
    ASSERT_NE(got[s]->instanceData, nullptr);
    const uint16_t count = D3D8pipe_EntryHeader(want[s]->instanceData)->numMeshes;
    ASSERT_EQ(D3D8pipe_EntryHeader(got[s]->instanceData)->numMeshes, count);
    for (uint16_t m = 0; m < count; ++m, ++records) {
      const InstanceData& a = D3D8pipe_EntryInstanceData(want[s]->instanceData)[m];
      const InstanceData& b = D3D8pipe_EntryInstanceData(got[s]->instanceData)[m];
      // Materials are compared by their list index in each world.
      EXPECT_EQ(bamatlst_FindMaterial(&read->matList, b.material), bamatlst_FindMaterial(&world->matList, a.material));
      EXPECT_EQ(indicesOf(b.indexBuffer, static_cast<uint32_t>(b.numIndices)),
                indicesOf(a.indexBuffer, static_cast<uint32_t>(a.numIndices)));
      EXPECT_EQ(vertexBytes(b), vertexBytes(a));
    }
  }
  // More records than sectors means at least one sector wrote and read several records.
  EXPECT_GT(records, want.size()) << "some sector has several records";
}

}  // namespace
