// Geometry: creation, morph targets and spheres, locking, triangle materials,
// the geometry chunk and the split by material.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "facet/world/world_fixture.h"

namespace {

using GeometryTest = WorldTest;

// The lambda reports success as a non-null write result; `written` gathers the bytes written to
// the stream.
std::vector<uint8_t> geometryChunk(const Geometry* geometry) {
  return written([&](Stream* s) { return bageomet_StreamWrite(geometry, s) != nullptr; });
}

// The reader first has to find a geometry chunk header; if none is found, the result is null and
// the geometry reader is never called.
Geometry* readGeometry(std::vector<uint8_t>& bytes) {
  return readBytes<Geometry*>(bytes, [](Stream* s) -> Geometry* {
    return babinary_FindChunk(s, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(s) : nullptr;
  });
}

// Four vertices, two triangles sharing the edge 1-2; materials a and b (b may equal a).
Geometry* quad(uint32_t format, Material* a, Material* b) {
  Geometry* geometry = bageomet_Create(4, 2, format);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 2, 1, 3);
  bageomet_SetTriangleMaterial(geometry, &geometry->triangles[0], a);
  bageomet_SetTriangleMaterial(geometry, &geometry->triangles[1], b);
  // Only morph target 0 gets positions; the fourth vertex is lifted to z 0.5.
  const V3d positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
  for (int32_t v = 0; v < 4; ++v) geometry->morphTarget[0].verts[v] = positions[v];
  return geometry;
}

TEST_F(GeometryTest, CreateChecksCountsAndDerivesTextureSets) {
  struct Case {
    int32_t numVertices;
    int32_t numTriangles;
    uint32_t format;
    bool made;
    ErrorRecord error;
    int32_t sets;
    uint32_t flags;
  };
  const ErrorRecord none = {0, BAERR_NOERROR};
  // Up to 65535 vertices are accepted and 65536 is refused with the too-many-vertices error.
  // Negative counts are refused without recording any error. The remaining rows show what is
  // derived from the format: 0x80 gives two sets, 0x30000|0x04 gives three sets with stored flags
  // 0x80, a single set keeps 0x1C, and 0x90000 is refused as an invalid parameter.
  const Case cases[] = {
      {65535, 0, 0, true, none, 0, 0},
      {65536, 0, 0, false, {PLUGIN_ID_WORLD, GEOMETRY_ERR_TOOMANYVERTICES}, 0, 0},
      {-1, 0, 0, false, none, 0, 0},
      {3, -1, 0, false, none, 0, 0},
      {3, 1, 0x80, true, none, 2, 0x80},
      {3, 1, 0x30000 | 0x04, true, none, 3, 0x80},
      {3, 1, 0x04 | 0x10 | 0x08, true, none, 1, 0x1C},
      {3, 1, 0x01000000 | 0x02000000 | 0x20 | 0x40 | 0x01, true, none, 0, 0x03000061},
      {3, 1, 0x90000, false, {0, BAERR_INVALIDPARAM}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.numVertices) + " vertices, format " + std::to_string(c.format));
    auto geometry = owned(bageomet_Create(c.numVertices, c.numTriangles, c.format));
    // The error is taken for every row, so a row expecting none also proves that nothing was
    // recorded.
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.pluginID, c.error.pluginID);
    EXPECT_EQ(error.errorCode, c.error.errorCode);
    ASSERT_EQ(geometry != nullptr, c.made);
    if (geometry == nullptr) continue;
    EXPECT_EQ(geometry->numTexCoordSets, c.sets);
    EXPECT_EQ(geometry->flags, c.flags);
    EXPECT_EQ(geometry->refCount, 1);
    EXPECT_EQ(geometry->numMorphTargets, 1);
    EXPECT_EQ(geometry->mesh, nullptr);
    for (int32_t i = 0; i < GEOMETRY_MAX_TEXCOORDSETS; ++i) EXPECT_EQ(geometry->texCoords[i] != nullptr, i < c.sets);
    // The null guard covers rows that create no triangle array.
    for (int32_t i = 0; geometry->triangles != nullptr && i < c.numTriangles; ++i) {
      EXPECT_EQ(geometry->triangles[i].matIndex, -1);
    }
  }
}

TEST_F(GeometryTest, LockingTrianglesRebuildsTheMeshHeaderAndOthersKeepIt) {
  auto material = owned(materialWithAlpha(255));
  auto geometry = owned(quad(0, material.get(), material.get()));
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  MeshHeader* first = geometry->mesh;
  ASSERT_NE(first, nullptr);
  const uint16_t serial = first->serialNum;
  // Locking only the vertices keeps the mesh header, and unlocking keeps both the header and its
  // serial.
  bageomet_Lock(geometry.get(), GEOMETRY_LOCKVERTICES);
  EXPECT_EQ(geometry->mesh, first);
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  EXPECT_EQ(geometry->mesh, first);
  EXPECT_EQ(geometry->mesh->serialNum, serial);
  bageomet_Lock(geometry.get(), GEOMETRY_LOCKPOLYGONS);
  EXPECT_EQ(geometry->mesh, nullptr);
  // The locked-since-instance mask gathers both locks made since the geometry was created.
  EXPECT_EQ(geometry->lockedSinceLastInst, GEOMETRY_LOCKVERTICES | GEOMETRY_LOCKPOLYGONS);
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  ASSERT_NE(geometry->mesh, nullptr);
  EXPECT_NE(geometry->mesh->serialNum, serial);
  // Two triangles at three indices each give 6.
  EXPECT_EQ(geometry->mesh->totalIndicesInMesh, 6u);
  // The strip flag builds strips.
  geometry->flags |= GEOMETRY_TRISTRIP;
  bageomet_Lock(geometry.get(), GEOMETRY_LOCKPOLYGONS);
  ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
  EXPECT_EQ(geometry->mesh->flags, MESHHEADER_TRISTRIP);
  // A single strip 3, 2, 1, 0 covers both triangles through their shared edge 1-2.
  EXPECT_EQ(indicesOf(bamesh_Meshes(geometry->mesh)[0]), (std::vector<uint16_t>{3, 2, 1, 0}));
}

TEST_F(GeometryTest, BoundingSpheres) {
  struct Case {
    std::vector<V3d> points;
    V3d centre;
    float radius;
  };
  // The centre is the middle of the points' extents. Row 2: x runs from -1 to 3, giving 1, and y
  // from 2 to 5, giving 3.5. The radius is the distance to the farthest point times 1.001: sqrt(2²
  // + 1.5²) = 2.5, so 2.5025. A single point gives 0.
  const Case cases[] = {
      {{{0, 0, 0}, {2, 0, 0}}, {1, 0, 0}, 1.001f},
      {{{-1, 2, 3}, {3, 2, 3}, {1, 5, 3}}, {1, 3.5f, 3}, std::sqrt(4.0f + 2.25f) * 1.001f},
      {{{4, 4, 4}}, {4, 4, 4}, 0.0f},
  };
  for (const Case& c : cases) {
    auto geometry = owned(bageomet_Create(static_cast<int32_t>(c.points.size()), 0, 0));
    for (size_t i = 0; i < c.points.size(); ++i) geometry->morphTarget[0].verts[i] = c.points[i];
    Sphere sphere = {};
    bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &sphere);
    EXPECT_FLOAT_EQ(sphere.center.x, c.centre.x);
    EXPECT_FLOAT_EQ(sphere.center.y, c.centre.y);
    EXPECT_FLOAT_EQ(sphere.center.z, c.centre.z);
    EXPECT_NEAR(sphere.radius, c.radius, 1e-4f);
  }
  // An empty geometry uses the shared empty mesh header and takes the given radius as target 0's
  // sphere.
  auto empty = owned(bageomet_CreateEmpty(2.5f));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->mesh, bamesh_EmptyHeader());
  EXPECT_EQ(empty->morphTarget[0].boundingSphere.radius, 2.5f);
}

TEST_F(GeometryTest, MorphTargetsGrowKeepingTheirVertices) {
  auto geometry = owned(bageomet_Create(3, 0, GEOMETRY_NORMALS));
  for (int32_t v = 0; v < 3; ++v) {
    geometry->morphTarget[0].verts[v] = {static_cast<float>(v), 1, 2};
    geometry->morphTarget[0].normals[v] = {0, static_cast<float>(v), 1};
  }
  // Each call returns the index of the first target it adds: 1 for the pair, then 3.
  EXPECT_EQ(bageomet_AddMorphTargets(geometry.get(), 2), 1);
  EXPECT_EQ(bageomet_AddMorphTarget(geometry.get()), 3);
  ASSERT_EQ(geometry->numMorphTargets, 4);
  EXPECT_EQ(geometry->morphTarget[0].verts[2].x, 2.0f);
  EXPECT_EQ(geometry->morphTarget[0].normals[2].y, 2.0f);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(geometry->morphTarget[i].parentGeom, geometry.get());
    if (i > 0) {
      // All targets live in one block: each target's positions start just past the previous
      // target's three normals.
      EXPECT_EQ(geometry->morphTarget[i].verts, geometry->morphTarget[i - 1].normals + 3);
    }
  }
}

TEST_F(GeometryTest, TriangleMaterialsReferenceOnlyNewMaterials) {
  auto geometry = owned(bageomet_Create(4, 3, 0));
  auto a = owned(materialWithAlpha(255));
  auto b = owned(materialWithAlpha(255));
  bageomet_SetTriangleMaterial(geometry.get(), &geometry->triangles[0], a.get());
  // The first use of a material adds it to the list and takes one reference; reusing it takes
  // none.
  EXPECT_EQ(a->refCount, 2);
  bageomet_SetTriangleMaterial(geometry.get(), &geometry->triangles[1], a.get());
  EXPECT_EQ(a->refCount, 2);
  bageomet_SetTriangleMaterial(geometry.get(), &geometry->triangles[2], b.get());
  EXPECT_EQ(b->refCount, 2);
  // b is the second list entry, so its index is 1.
  EXPECT_EQ(geometry->triangles[2].matIndex, 1);
  EXPECT_EQ(bageomet_GetTriangleMaterial(geometry.get(), &geometry->triangles[1]), a.get());
  // Clearing sets the index to -1, but a stays in the list and keeps its reference until the
  // geometry is destroyed.
  bageomet_SetTriangleMaterial(geometry.get(), &geometry->triangles[1], nullptr);
  EXPECT_EQ(geometry->triangles[1].matIndex, -1);
  EXPECT_EQ(bageomet_GetTriangleMaterial(geometry.get(), &geometry->triangles[1]), nullptr);
  geometry.reset();
  // Destroying the geometry releases the list's references.
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 1);
}

// Two morph targets with normals, one texture set, prelit colours; a triangle without material.
Geometry* richGeometry() {
  auto a = owned(materialWithAlpha(255));
  auto b = owned(materialWithAlpha(90));
  a->surfaceProps = {0.2f, 0.3f, 0.4f};
  Geometry* geometry = bageomet_Create(5, 3, GEOMETRY_NORMALS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_LIGHT);
  geometry->surfaceProps = {0.6f, 0.7f, 0.8f};
  bageomet_AddMorphTarget(geometry);
  const Tri corners[] = {{0, 1, 2}, {2, 1, 3}, {4, 3, 1}};
  Material* materials[] = {a.get(), nullptr, b.get()};
  for (int32_t i = 0; i < 3; ++i) {
    bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[i], corners[i][0], corners[i][1], corners[i][2]);
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[i], materials[i]);
  }
  for (int32_t v = 0; v < 5; ++v) {
    const float f = static_cast<float>(v);
    // Every vertex gets distinct values, so a byte comparison after a round trip would catch
    // swapped or shifted entries.
    geometry->preLitLum[v] = {static_cast<uint8_t>(10 * v), 20, static_cast<uint8_t>(200 - v), 255};
    geometry->texCoords[0][v] = {f * 0.25f, 1.0f - f * 0.125f};
    for (int32_t m = 0; m < 2; ++m) {
      MorphTarget* target = &geometry->morphTarget[m];
      target->verts[v] = {f + static_cast<float>(m), f * f, -f};
      target->normals[v] = {0.0f, static_cast<float>(m), 1.0f - f / 8};
      // The sphere is recomputed after each vertex is filled, so its last value covers all five.
      bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
    }
  }
  // After this, the geometry's material list holds the only references to both materials.
  a.reset();
  b.reset();
  // Unlocking builds the mesh header that the round-trip test compares.
  bageomet_Unlock(geometry);
  return geometry;
}

TEST_F(GeometryTest, AChunkRoundTripsEveryArraySphereAndMaterialIndex) {
  auto geometry = owned(richGeometry());
  std::vector<uint8_t> bytes = geometryChunk(geometry.get());
  // The chunk's size is the geometry's stream size plus its 12-byte chunk header.
  EXPECT_EQ(bytes.size(), bageomet_StreamGetSize(geometry.get()) + 12);
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->flags, geometry->flags);
  EXPECT_EQ(read->numTexCoordSets, 1);
  ASSERT_EQ(read->numMorphTargets, 2);
  EXPECT_EQ(read->surfaceProps.specular, 0.7f);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(read->triangles[i].vertIndex, geometry->triangles[i].vertIndex, 6), 0);
    EXPECT_EQ(read->triangles[i].matIndex, geometry->triangles[i].matIndex);
  }
  EXPECT_EQ(read->triangles[1].matIndex, -1);
  EXPECT_EQ(std::memcmp(read->preLitLum, geometry->preLitLum, 5 * sizeof(RGBA)), 0);
  EXPECT_EQ(std::memcmp(read->texCoords[0], geometry->texCoords[0], 5 * sizeof(TexCoords)), 0);
  for (int32_t m = 0; m < 2; ++m) {
    const MorphTarget& a = geometry->morphTarget[m];
    const MorphTarget& b = read->morphTarget[m];
    EXPECT_EQ(std::memcmp(&a.boundingSphere, &b.boundingSphere, sizeof(Sphere)), 0);
    EXPECT_EQ(std::memcmp(a.verts, b.verts, 5 * sizeof(V3d)), 0);
    EXPECT_EQ(std::memcmp(a.normals, b.normals, 5 * sizeof(V3d)), 0);
  }
  ASSERT_EQ(read->matList.numMaterials, 2);
  EXPECT_EQ(read->matList.materials[1]->color.alpha, 90);
  EXPECT_EQ(read->matList.materials[0]->surfaceProps.ambient, 0.2f);
  // The mesh header came from the stream: same meshes, a new serial.
  ASSERT_NE(read->mesh, nullptr);
  ASSERT_EQ(read->mesh->numMeshes, geometry->mesh->numMeshes);
  // The meshes are read back with the same indices but get a fresh serial.
  EXPECT_NE(read->mesh->serialNum, geometry->mesh->serialNum);
  for (uint32_t m = 0; m < read->mesh->numMeshes; ++m) {
    EXPECT_EQ(indicesOf(bamesh_Meshes(read->mesh)[m]), indicesOf(bamesh_Meshes(geometry->mesh)[m]));
  }
  // Writing the read geometry back gives identical bytes, so nothing is lost or reordered.
  EXPECT_EQ(geometryChunk(read.get()), bytes);
}

TEST_F(GeometryTest, TheMaterialListReadsWithTheGeometrysSurfaceProperties) {
  auto geometry = owned(richGeometry());
  std::vector<uint8_t> bytes = geometryChunk(geometry.get());
  geometry.reset();
  // Cut material 0's struct to 16 bytes: it then takes the geometry's coefficients.
  const size_t structAt = 12 + 12 + getU32(bytes, 16) + 12 + 12 + 4 + 8 + 12;
  ASSERT_EQ(getU32(bytes, structAt), CHUNK_STRUCT);
  ASSERT_EQ(getU32(bytes, structAt + 4), 28u);
  // Shrinking the body from 28 to 16 frees 12 bytes. Those become an empty extension chunk header
  // (type, size 0, stamp), so every enclosing size stays valid.
  setU32(bytes, structAt + 4, 16);
  setU32(bytes, structAt + 12 + 16, CHUNK_EXTENSION);  // the coefficients' bytes become an empty extension
  setU32(bytes, structAt + 12 + 20, 0);
  setU32(bytes, structAt + 12 + 24, babinary_MakeLibraryStamp(LIBRARY_VERSION, LIBRARY_BUILD));
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr);
  // The material takes the geometry's coefficients {0.6, 0.7, 0.8}; the unchanged default ambient
  // of 1.0 shows the defaults were not overwritten.
  EXPECT_EQ(read->matList.materials[0]->surfaceProps.ambient, 0.6f);
  EXPECT_EQ(read->matList.materials[0]->surfaceProps.diffuse, 0.8f);
  EXPECT_EQ(bamateri_GetDefaultSurfaceProperties()->ambient, 1.0f);
}

TEST_F(GeometryTest, CutAndHostileChunksAreRefused) {
  auto geometry = owned(richGeometry());
  const std::vector<uint8_t> good = geometryChunk(geometry.get());
  geometry.reset();
  // Every prefix, from empty up to one byte short, must fail. The error is taken each time so it
  // does not carry into the next prefix.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(readGeometry(bytes), nullptr) << "cut at " << cut << " of " << good.size();
    takeError();
  }
  // The five prelit colours take 5 × 4 bytes and the five coordinate pairs take 5 × 8, which puts
  // the triangle array at offset 112.
  const size_t header = 24;                     // the struct body
  const size_t triangles = header + 28 + 20 + 40;  // past prelit and texture coordinates
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Each triangle is two words of packed 16-bit fields; triangle t's second word is at 8t + 4, so
  // offset +20 is the last triangle's. The header words at +4, +8 and +12 are the triangle, vertex
  // and target counts. Offset +24 is past the three triangles, and +16 inside it is the first
  // target's positions flag.
  const Case cases[] = {
      {"a vertex index at the vertex count", triangles, 5u << 16 | 1},
      {"a material past the list", triangles + 4, 2u << 16 | 2},
      {"a material below -1", triangles + 4, 2u << 16 | 0xFFFE},
      {"the last triangle's material past the list", triangles + 20, 1u << 16 | 2},
      {"the last triangle's material below -1", triangles + 20, 1u << 16 | 0x8000},
      {"normals without the normals flag", header, 0x00010004 | GEOMETRY_PRELIT},
      {"more triangles than the chunk holds", header + 4, 0x10000000},
      {"more vertices than the chunk holds", header + 8, 60000},
      {"more morph targets than the chunk holds", header + 12, 0x01000000},
      {"a negative triangle count", header + 4, 0xFFFFFFFF},
      {"nine texture sets", header, 0x00090000},
      {"a struct chunk shorter than its arrays", 16, getU32(good, 16) - 4},
      {"a target without its positions", triangles + 24 + 16, 0},
      {"triangles without vertices", header + 8, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    setU32(bytes, c.at, c.value);
    EXPECT_EQ(readGeometry(bytes), nullptr) << c.what;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << c.what;
  }
}

TEST_F(GeometryTest, MaterialIndicesFromNoneToTheLastMaterialAreTaken) {
  auto geometry = owned(richGeometry());
  const std::vector<uint8_t> good = geometryChunk(geometry.get());
  geometry.reset();
  const size_t triangles = 24 + 28 + 20 + 40;
  // Each triangle's second word: its third corner and its material (two materials in the list).
  struct Case {
    size_t triangle;
    int16_t material;
  };
  const Case cases[] = {{0, -1}, {0, 1}, {1, 0}, {2, -1}, {2, 0}, {2, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Only the low half is replaced; the high half keeps its corner index.
    const size_t at = triangles + 8 * c.triangle + 4;
    setU32(bytes, at, (getU32(bytes, at) & 0xFFFF0000u) | static_cast<uint16_t>(c.material));
    auto read = owned(readGeometry(bytes));
    ASSERT_NE(read, nullptr) << "triangle " << c.triangle << ", material " << c.material;
    EXPECT_EQ(read->triangles[c.triangle].matIndex, c.material) << "triangle " << c.triangle;
  }
}

TEST_F(GeometryTest, NormalsTheStreamLeavesOutOfATargetReadAsZero) {
  auto geometry = owned(richGeometry());
  std::vector<uint8_t> bytes = geometryChunk(geometry.get());
  // The first target: sphere, "has positions", "has normals", 5 positions, 5 normals.
  const size_t target = 24 + 28 + 20 + 40 + 24;
  ASSERT_EQ(getU32(bytes, target + 20), 1u);
  setU32(bytes, target + 20, 0);
  const auto normals = bytes.begin() + static_cast<std::ptrdiff_t>(target + 24 + 60);
  bytes.erase(normals, normals + 60);
  // Both enclosing chunk sizes shrink by the 60 bytes removed, so the reader sees a consistent
  // stream.
  setU32(bytes, 4, getU32(bytes, 4) - 60);    // the geometry chunk
  setU32(bytes, 16, getU32(bytes, 16) - 60);  // its struct chunk
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr);
  // The normals array is still allocated, because the geometry keeps its normals flag, but it is
  // zero-filled.
  ASSERT_NE(read->morphTarget[0].normals, nullptr);
  for (int32_t v = 0; v < 5; ++v) {
    const V3d n = read->morphTarget[0].normals[v];
    EXPECT_TRUE(n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) << "vertex " << v << ": " << n.x << ", " << n.y << ", " << n.z;
  }
  EXPECT_EQ(std::memcmp(read->morphTarget[0].verts, geometry->morphTarget[0].verts, 5 * sizeof(V3d)), 0);
  EXPECT_EQ(std::memcmp(read->morphTarget[1].normals, geometry->morphTarget[1].normals, 5 * sizeof(V3d)), 0);
}

TEST_F(GeometryTest, NativeGeometryWritesItsHeaderAndOneTargetOnly) {
  auto geometry = owned(bageomet_Create(10, 4, GEOMETRY_NATIVE | GEOMETRY_NORMALS));
  ASSERT_NE(geometry, nullptr);
  // A native geometry is created with neither a triangle array nor positions.
  EXPECT_EQ(geometry->triangles, nullptr);
  EXPECT_EQ(geometry->morphTarget[0].verts, nullptr);
  geometry->morphTarget[0].boundingSphere = {{1, 2, 3}, 4};
  std::vector<uint8_t> bytes = geometryChunk(geometry.get());
  // The struct body holds only the header and one target's sphere, 52 bytes in all.
  EXPECT_EQ(getU32(bytes, 16), 52u);
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->numVertices, 10);
  EXPECT_EQ(read->morphTarget[0].boundingSphere.radius, 4.0f);
  read.reset();
  bageomet_AddMorphTarget(geometry.get());
  // Once it has a second target, the native geometry can no longer be written.
  EXPECT_EQ(bageomet_StreamWrite(geometry.get(), bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr)), nullptr);
}

TEST_F(GeometryTest, SplittingByMaterial) {
  auto a = owned(materialWithAlpha(255));
  auto b = owned(materialWithAlpha(255));
  struct Case {
    Material* second;
    int32_t vertices;
    std::vector<uint16_t> map;
  };
  // With distinct materials, shared vertices 1 and 2 are duplicated, giving 6. With one material,
  // the 4 vertices are kept and mapped to themselves.
  const Case cases[] = {{b.get(), 6, {}}, {a.get(), 4, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    auto source = owned(quad(GEOMETRY_PRELIT, a.get(), c.second));
    // The red channel records the old vertex index, so each split vertex can be traced back to its
    // source.
    for (int32_t v = 0; v < 4; ++v) source->preLitLum[v] = {static_cast<uint8_t>(v), 0, 0, 255};
    // The map is static because the callback must be a captureless lambda to convert to a function
    // pointer.
    static std::vector<uint16_t> seenMap;
    auto split = owned(bageomet_SplitVerticesByMaterial(
        source.get(), [](const Geometry*, Geometry*, const uint16_t* map, int32_t n) { seenMap.assign(map, map + n); }));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->numVertices, c.vertices);
    EXPECT_EQ(static_cast<int32_t>(seenMap.size()), c.vertices);
    if (!c.map.empty()) {
      EXPECT_EQ(seenMap, c.map);
    }
    // Every corner lands on a copy of its old vertex, and no vertex serves two materials.
    std::vector<int16_t> owner(static_cast<size_t>(c.vertices), -2);
    for (int32_t t = 0; t < 2; ++t) {
      for (int32_t k = 0; k < 3; ++k) {
        const uint16_t nv = split->triangles[t].vertIndex[k];
        const uint16_t old = source->triangles[t].vertIndex[k];
        EXPECT_EQ(split->morphTarget[0].verts[nv].x, source->morphTarget[0].verts[old].x);
        EXPECT_EQ(split->morphTarget[0].verts[nv].z, source->morphTarget[0].verts[old].z);
        EXPECT_EQ(split->preLitLum[nv].red, old);
        EXPECT_TRUE(owner[nv] == -2 || owner[nv] == split->triangles[t].matIndex);
        owner[nv] = split->triangles[t].matIndex;
      }
      EXPECT_EQ(split->triangles[t].matIndex, source->triangles[t].matIndex);
    }
    EXPECT_EQ(split->matList.numMaterials, source->matList.numMaterials);
    EXPECT_NE(split->mesh, nullptr);
    EXPECT_GT(split->morphTarget[0].boundingSphere.radius, 0.0f);
  }
  // Once the split and the source are destroyed, only the test's reference to a remains.
  EXPECT_EQ(a->refCount, 1);
}

TEST_F(GeometryTest, TransformMovesPointsTurnsNormalsAndRecomputesSpheres) {
  auto geometry = owned(bageomet_Create(2, 0, GEOMETRY_NORMALS));
  geometry->morphTarget[0].verts[0] = {0, 0, 0};
  geometry->morphTarget[0].verts[1] = {2, 0, 0};
  geometry->morphTarget[0].normals[0] = {1, 0, 0};
  geometry->morphTarget[0].normals[1] = {0, 0, 1};
  Matrix m = {};
  // Vertex (2, 0, 0) becomes 2 × right + pos = (5, 8, 7). Normal (1, 0, 0) turns to (0, 1, 0). The
  // sphere centre (1, 0, 0) becomes (5, 7, 7) and the radius stays 1.001.
  m.right = {0, 1, 0};  // x turns to y
  m.up = {-1, 0, 0};
  m.at = {0, 0, 1};
  m.pos = {5, 6, 7};
  ASSERT_EQ(bageomet_Transform(geometry.get(), &m), geometry.get());
  EXPECT_FLOAT_EQ(geometry->morphTarget[0].verts[1].y, 8.0f);
  EXPECT_FLOAT_EQ(geometry->morphTarget[0].verts[1].x, 5.0f);
  EXPECT_NEAR(geometry->morphTarget[0].normals[0].y, 1.0f, 1e-3f);
  EXPECT_NEAR(geometry->morphTarget[0].boundingSphere.center.y, 7.0f, 1e-5f);
  EXPECT_NEAR(geometry->morphTarget[0].boundingSphere.radius, 1.001f, 1e-4f);
  // The transform also marks the vertices as locked since the last instancing.
  EXPECT_NE(geometry->lockedSinceLastInst & GEOMETRY_LOCKVERTICES, 0);
}

}  // namespace
