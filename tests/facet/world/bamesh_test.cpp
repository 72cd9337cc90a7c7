// Mesh headers in their mesh sub-chunk, the builder and the module's tables.
#include <gtest/gtest.h>

#include "facet/world/world_fixture.h"

namespace {

using MeshTest = WorldTest;

// A geometry whose triangles name two materials, unlocked (its header built).
Geometry* twoMaterialQuad(uint32_t format) {
  Geometry* geometry = bageomet_Create(5, 3, format);
  auto a = owned(materialWithAlpha(255));
  auto b = owned(materialWithAlpha(255));
  const Tri corners[] = {{0, 1, 2}, {2, 1, 3}, {4, 3, 1}};
  for (int32_t i = 0; i < 3; ++i) {
    bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[i], corners[i][0], corners[i][1], corners[i][2]);
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[i], i == 2 ? b.get() : a.get());
  }
  a.reset();
  b.reset();
  EXPECT_NE(bageomet_Unlock(geometry), nullptr);
  return geometry;
}

std::vector<uint8_t> meshChunk(const MeshHeader* header, const Geometry* owner) {
  return written([&](Stream* s) { return bamesh_StreamWrite(header, s, owner, &owner->matList) != nullptr; });
}

MeshHeader* readMesh(std::vector<uint8_t>& bytes, const Geometry* owner) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  MeshHeader* header = bamesh_StreamRead(stream.get(), owner, &owner->matList, static_cast<uint32_t>(bytes.size()));
  stream.reset();
  return header;
}

TEST_F(MeshTest, PrimitiveTablesAndBuilderGrowth) {
  const std::pair<uint32_t, int32_t> pairs[] = {{MESHHEADER_TRILIST, 3}, {MESHHEADER_TRISTRIP, 4},
                                                {MESHHEADER_TRIFAN, 5},  {MESHHEADER_LINELIST, 1},
                                                {MESHHEADER_POLYLINE, 2}, {MESHHEADER_POINTLIST, 6}};
  for (auto [flags, primitive] : pairs) {
    EXPECT_EQ(bamesh_FlagsToPrimitive(flags), primitive);
    EXPECT_EQ(bamesh_PrimitiveToFlags(primitive), flags);
  }
  EXPECT_EQ(bamesh_FlagsToPrimitive(3), 0);
  auto builder = owned(bamesh_BuilderCreate(0));
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->triangles, nullptr);
  for (uint16_t i = 0; i < 3; ++i) ASSERT_NE(bamesh_BuilderAddTriangle(builder.get(), nullptr, i, 7, 9), nullptr);
  EXPECT_EQ(builder->numTriangles, 3u);
  EXPECT_EQ(builder->capacity, 3u);
  EXPECT_EQ(builder->triangles[2].vertIndex[0], 2);
}

TEST_F(MeshTest, TheEmptyHeaderWritesTwelveZerosAndReadsBackAsAFreshOne) {
  auto geometry = owned(bageomet_Create(3, 0, 0));
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  EXPECT_EQ(geometry->mesh, bamesh_EmptyHeader());
  std::vector<uint8_t> bytes = meshChunk(geometry->mesh, geometry.get());
  EXPECT_EQ(bytes, std::vector<uint8_t>(12, 0));
  EXPECT_EQ(bamesh_StreamGetSize(geometry->mesh, geometry.get()), 12);
  auto read = owned(readMesh(bytes, geometry.get()));
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read.get(), bamesh_EmptyHeader());
  EXPECT_EQ(read->numMeshes, 0);
  EXPECT_NE(read->serialNum, 0);
  read.reset();  // the sanitizer's leak check sees it freed
  bamesh_HeaderDestroy(bamesh_EmptyHeader());
  EXPECT_EQ(bamesh_EmptyHeader()->numMeshes, 0);
}

// Once the 16-bit serial numbers wrap, an empty header read from a stream holds only zeros, as the
// shared one does; it is still freed (the sanitizer's leak check fails the test otherwise).
TEST_F(MeshTest, AnEmptyHeaderReadAsTheSerialsWrapIsFreed) {
  auto geometry = owned(bageomet_Create(3, 0, 0));
  std::vector<uint8_t> bytes(12, 0);
  while (bamesh_GetNextSerialNumber() != 0xFFFF) {
  }
  auto read = owned(readMesh(bytes, geometry.get()));
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read.get(), bamesh_EmptyHeader());
  EXPECT_EQ(read->serialNum, 0);
  EXPECT_EQ(read->flags | read->numMeshes | read->totalIndicesInMesh | read->firstMeshOffset, 0u);
}

TEST_F(MeshTest, AHeaderRoundTripsWithItsMaterialsAndTakesTheNextSerial) {
  for (uint32_t format : {0u, uint32_t{GEOMETRY_TRISTRIP}}) {
    auto geometry = owned(twoMaterialQuad(format));
    std::vector<uint8_t> bytes = meshChunk(geometry->mesh, geometry.get());
    ASSERT_EQ(bytes.size(), static_cast<size_t>(bamesh_StreamGetSize(geometry->mesh, geometry.get())));
    auto first = owned(readMesh(bytes, geometry.get()));
    auto second = owned(readMesh(bytes, geometry.get()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->serialNum, static_cast<uint16_t>(first->serialNum + 1));
    EXPECT_EQ(first->flags, geometry->mesh->flags);
    ASSERT_EQ(first->numMeshes, geometry->mesh->numMeshes);
    EXPECT_EQ(first->totalIndicesInMesh, geometry->mesh->totalIndicesInMesh);
    for (uint32_t m = 0; m < first->numMeshes; ++m) {
      EXPECT_EQ(bamesh_Meshes(first.get())[m].material, bamesh_Meshes(geometry->mesh)[m].material);
      EXPECT_EQ(indicesOf(bamesh_Meshes(first.get())[m]), indicesOf(bamesh_Meshes(geometry->mesh)[m]));
    }
  }
}

TEST_F(MeshTest, IndicesKeepTheirLowSixteenBitsAndAMissingMaterialIsWrittenAsZero) {
  auto geometry = owned(twoMaterialQuad(0));
  std::vector<uint8_t> bytes;
  putU32(bytes, 0);
  putU32(bytes, 1);
  putU32(bytes, 3);
  putU32(bytes, 3);
  putU32(bytes, 1);
  for (uint32_t index : {0x10002u, 0xFFFF0001u, 3u}) putU32(bytes, index);
  auto header = owned(readMesh(bytes, geometry.get()));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(indicesOf(bamesh_Meshes(header.get())[0]), (std::vector<uint16_t>{2, 1, 3}));
  EXPECT_EQ(bamesh_Meshes(header.get())[0].material, geometry->matList.materials[1]);

  auto stranger = owned(materialWithAlpha(255));
  bamesh_Meshes(header.get())[0].material = stranger.get();
  std::vector<uint8_t> out = meshChunk(header.get(), geometry.get());
  EXPECT_EQ(getU32(out, 16), 0u) << "a material not in the list";
  stranger.reset();
}

TEST_F(MeshTest, NativeOwnersCarryNoIndices) {
  auto geometry = owned(bageomet_Create(4, 0, GEOMETRY_NATIVE));
  ASSERT_NE(geometry, nullptr);
  auto material = owned(materialWithAlpha(255));
  bamatlst_AppendMaterial(&geometry->matList, material.get());
  material.reset();
  std::vector<uint8_t> bytes;
  for (uint32_t word : {1u, 2u, 40u, 30u, 0u, 10u, 0u}) putU32(bytes, word);
  auto header = owned(readMesh(bytes, geometry.get()));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->numMeshes, 2);
  EXPECT_EQ(bamesh_Meshes(header.get())[1].numIndices, 10u);
  EXPECT_EQ(bamesh_StreamGetSize(header.get(), geometry.get()), 28);
  EXPECT_EQ(meshChunk(header.get(), geometry.get()), bytes);
}

TEST_F(MeshTest, HostileAndCutChunksAreRefused) {
  auto geometry = owned(twoMaterialQuad(0));
  std::vector<uint8_t> good = meshChunk(geometry->mesh, geometry.get());
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(readMesh(bytes, geometry.get()), nullptr) << "cut at " << cut;
    takeError();
  }
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"counts beyond the chunk", {0, 1, 0x40000000, 0x40000000, 0}},
      {"meshes that add up to less", {0, 1, 3, 2, 0, 0, 1}},
      {"a mesh beyond the total", {0, 2, 3, 3, 0, 0, 1, 2, 1, 0}},
      {"65536 meshes", {0, 65536, 0}},
      {"a material past the list", {0, 1, 3, 3, 2, 0, 1, 2}},
      {"a negative material", {0, 1, 3, 3, 0xFFFFFFFF, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : c.words) putU32(bytes, word);
    EXPECT_EQ(readMesh(bytes, geometry.get()), nullptr) << c.what;
    EXPECT_EQ(takeError().errorCode, BAERR_READ) << c.what;
  }
}

}  // namespace
