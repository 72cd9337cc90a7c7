// World sectors on Direct3D 8: the sector node and its instance callback, which writes each
// mesh's vertex range into a manager slot in the layout of the current world's flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// A world of one atomic sector of six vertices and four triangles of two materials, two
// texture-coordinate sets.
World* oneSectorWorld(uint32_t flags) {
  const BoundingBox tight = {{4, 2, 6}, {-4, -2, -6}};
  WorldSector* sector = ModelwriterSector(tight, 6, 4, 2, 3);
  // A failed sector build returns null before any world is made; callers that check it stop there
  // with ASSERT_NE.
  if (sector == nullptr) return nullptr;
  return ModelwriterWorld(reinterpret_cast<Sector*>(sector), tight, flags, 2, 2);
}

// The world holds one sector, so its root sector is the atomic sector that every test renders.
WorldSector* theSector(World* world) { return basector_Atomic(world->rootSector); }

// Runs the default sector pipeline on the sector as the world's render does.
bool renderSector(World* world, WorldSector* sector) {
  // The instance step takes its vertex layout from the engine's current world and refuses a sector
  // when there is none, as the empty-sector test shows. So the world is set for the run, and the
  // previous value is put back even when the pipeline fails.
  void* previous = badevice_engineInstance->currentWorld;
  badevice_engineInstance->currentWorld = world;
  // Success is judged only by a non-null return from the pipeline.
  const bool ok = p2core_PipelineExecute(bapipew_GetDefaultWorldSectorPipeline(), sector, 1) != nullptr;
  badevice_engineInstance->currentWorld = previous;
  return ok;
}

// memcpy reads the four bytes at any offset without alignment or aliasing trouble; the caller
// keeps at+4 within the vector.
float floatAt(const std::vector<uint8_t>& bytes, size_t at) {
  float f;
  std::memcpy(&f, bytes.data() + at, 4);
  return f;
}


// Filled by the lighting callback that one test installs, and emptied in each SetUp, so a test
// sees only its own events.
std::vector<std::string> sectorEvents;
void recordSectorLighting(void* object) { sectorEvents.push_back(object != nullptr ? "lighting" : "lighting of nothing"); }

class SectorPipelineTest : public WorldOnD3D8Test {
 protected:
  void SetUp() override {
    WorldOnD3D8Test::SetUp();
    sectorEvents.clear();
    // Every test starts with the sector node's render callback set to the fixture's DrawingRender.
    D3D8pipe_SetNodeRenderCallBack(sectorNode(), DrawingRender);
  }
};

TEST_F(SectorPipelineTest, TheWorldsFlagsChooseTheLayout) {
  struct Case {
    uint32_t flags;
    uint32_t stride;
    uint32_t format;
  };
  // Strides add up per flag: position alone is 12 bytes, 0x10 adds 12, 0x08 adds 4, 0x04 adds 8
  // and 0x80 adds 16, so 0x1C gives 12+12+4+8 = 36. 0x84 gives 20, the same as 0x04 alone, and the
  // 0x40 bit in 0x5C changes nothing.
  const Case cases[] = {
      {0x00, 12, 0x002},  {0x10, 24, 0x012}, {0x08, 16, 0x042}, {0x04, 20, 0x102},
      {0x80, 28, 0x202},  {0x1C, 36, 0x152}, {0x84, 20, 0x102},  // both texture flags: one set
      {0x9C, 36, 0x152},  {0x5C, 36, 0x152},
  };
  for (const Case& c : cases) {
    // Each case makes a new world, so its instancing starts from no instance data, and the world
    // is freed at the end of the iteration.
    auto world = owned(oneSectorWorld(c.flags));
    ASSERT_NE(world, nullptr);
    WorldSector* sector = theSector(world.get());
    ASSERT_TRUE(renderSector(world.get(), sector)) << std::hex << c.flags;
    ASSERT_NE(sector->instanceData, nullptr);
    // The header and the record array both live in the sector's instance entry, with one record
    // per mesh.
    const InstanceDataHeader* header = D3D8pipe_EntryHeader(sector->instanceData);
    const InstanceData* data = D3D8pipe_EntryInstanceData(sector->instanceData);
    ASSERT_EQ(header->numMeshes, 2);
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(data[m].stride, c.stride) << std::hex << c.flags;
      EXPECT_EQ(data[m].vertexFormat, c.format) << std::hex << c.flags;
      // managed set to 1 with a non-null buffer means the vertices sit in a manager slot rather
      // than a buffer of their own.
      EXPECT_EQ(data[m].managed, 1);
      EXPECT_NE(data[m].vertexBuffer, nullptr);
    }
    // Both meshes' slots come from one buffer of that format, one after the other.
    EXPECT_EQ(data[0].vertexBuffer, data[1].vertexBuffer);
    // For example, if mesh 0 has slots from base 10 for 4 vertices, mesh 1 must start at 14.
    EXPECT_EQ(data[1].baseIndex, data[0].baseIndex + static_cast<uint32_t>(data[0].numVertices));
  }
}

TEST_F(SectorPipelineTest, VerticesAreWrittenFieldByField) {
  auto world = owned(oneSectorWorld(WORLD_NORMALS | WORLD_PRELIT | WORLD_TEXTURED | WORLD_MODULATEMATERIALCOLOR));
  ASSERT_NE(world, nullptr);
  WorldSector* sector = theSector(world.get());
  // Extreme byte values are checked below: -128 and 127 must become -1.0 and 127/128.
  sector->normals[0] = {-128, 127, 0, 0};
  sector->preLitColors[0] = {200, 100, 50, 255};
  // The mesh that starts at vertex 0 gets a grey material.
  const Mesh* meshes = bamesh_Meshes(sector->meshHeader);
  // The record that holds vertex 0 is found through the mesh indices rather than assumed to be
  // mesh 0.
  int zeroMesh = -1;
  for (int m = 0; m < 2; ++m) {
    if (std::count(meshes[m].indices, meshes[m].indices + meshes[m].numIndices, 0) > 0) zeroMesh = m;
  }
  ASSERT_GE(zeroMesh, 0);
  // Only this mesh turns grey. The loop below reads each record's own material, so the other mesh
  // is checked against its own colour.
  meshes[zeroMesh].material->color = {128, 128, 128, 255};
  ASSERT_TRUE(renderSector(world.get(), sector));
  const InstanceData* data = D3D8pipe_EntryInstanceData(sector->instanceData);
  for (int m = 0; m < 2; ++m) {
    const InstanceData& d = data[m];
    // These four flags give a stride of 36, so a record's bytes start at baseIndex*36 in the
    // shared buffer. The layout is position at bytes 0-11, normal at 12-23, colour at 24-27 and
    // the texture set at 28-35.
    const std::vector<uint8_t> bytes = bytesOf(d.vertexBuffer, d.baseIndex * 36, d.numVertices * 36);
    ASSERT_EQ(bytes.size(), d.numVertices * 36u);
    const RGBA tint = d.material->color;
    for (int32_t i = 0; i < d.numVertices; ++i) {
      // Slot i of a record holds sector vertex minVertex+i.
      const uint32_t v = d.minVertex + i;
      const size_t at = 36 * i;
      EXPECT_EQ(std::memcmp(bytes.data() + at, &sector->vertices[v], 12), 0) << m << i;
      // Each signed byte of the normal is divided by 128.
      EXPECT_FLOAT_EQ(floatAt(bytes, at + 12), sector->normals[v].x / 128.0f);
      EXPECT_FLOAT_EQ(floatAt(bytes, at + 16), sector->normals[v].y / 128.0f);
      EXPECT_FLOAT_EQ(floatAt(bytes, at + 20), sector->normals[v].z / 128.0f);
      const RGBA c = sector->preLitColors[v];
      // Modulation scales each channel by (material+1)/256 and truncates, so a material channel of
      // 255 leaves the channel unchanged. For example, grey 128 on red 200 gives 129*200>>8 = 100.
      const auto mod = [](uint8_t material, uint8_t channel) { return ((material + 1u) * channel) >> 8; };
      EXPECT_EQ(wordAt(bytes, at + 24), mod(tint.alpha, c.alpha) << 24 | mod(tint.red, c.red) << 16 |
                                            mod(tint.green, c.green) << 8 | mod(tint.blue, c.blue))
          << m << i;
      EXPECT_FLOAT_EQ(floatAt(bytes, at + 28), sector->texCoords[0][v].u);
      EXPECT_FLOAT_EQ(floatAt(bytes, at + 32), sector->texCoords[0][v].v);
    }
  }
  // The hand-set normal and colour of vertex 0.
  const InstanceData& z = data[zeroMesh];
  // The grey mesh's record must start at vertex 0, so its first slot holds the hand-set vertex.
  ASSERT_EQ(z.minVertex, 0u);
  const std::vector<uint8_t> head = bytesOf(z.vertexBuffer, z.baseIndex * 36, 36);
  EXPECT_EQ(floatAt(head, 12), -1.0f);
  EXPECT_EQ(floatAt(head, 16), 0.9921875f);
  EXPECT_EQ(floatAt(head, 20), 0.0f);
  // Under grey 128, the colour 200, 100, 50 becomes 100, 50, 25 (0x64, 0x32, 0x19), and alpha 255
  // under material alpha 255 stays 255. That gives 0xFF643219.
  EXPECT_EQ(wordAt(head, 24), 0xFF643219u);
}

TEST_F(SectorPipelineTest, ColoursAreCopiedUnlessModulatedByANonWhiteMaterial) {
  struct Case {
    uint32_t flags;
    RGBA material;
    uint32_t expected;
  };
  // The colour 200,100,50,255 packs as 0xFFC86432. Without the modulation flag a grey material
  // changes nothing, and white changes nothing because (255+1)*c>>8 = c. Material 255,0,128 gives
  // green 1*100>>8 = 0 and blue 129*50>>8 = 25 = 0x19. Material alpha 127 gives 128*255>>8 = 127 =
  // 0x7F.
  const Case cases[] = {
      {WORLD_PRELIT, {128, 128, 128, 255}, 0xFFC86432},                                // no modulation
      {WORLD_PRELIT | WORLD_MODULATEMATERIALCOLOR, {255, 255, 255, 255}, 0xFFC86432},  // white
      {WORLD_PRELIT | WORLD_MODULATEMATERIALCOLOR, {255, 0, 128, 255}, 0xFFC80019},
      {WORLD_PRELIT | WORLD_MODULATEMATERIALCOLOR, {255, 255, 255, 127}, 0x7FC86432},
  };
  for (const Case& c : cases) {
    auto world = owned(oneSectorWorld(c.flags));
    WorldSector* sector = theSector(world.get());
    // All vertices share one colour, so the first slot of record 0 shows it whichever vertex that
    // slot holds.
    for (int v = 0; v < sector->numVertices; ++v) sector->preLitColors[v] = {200, 100, 50, 255};
    bamesh_Meshes(sector->meshHeader)[0].material->color = c.material;
    ASSERT_TRUE(renderSector(world.get(), sector));
    const InstanceData* data = D3D8pipe_EntryInstanceData(sector->instanceData);
    // Prelit alone uses a 16-byte stride: the position, then the colour word at byte 12.
    ASSERT_EQ(data[0].stride, 16u);
    EXPECT_EQ(wordAt(bytesOf(data[0].vertexBuffer, data[0].baseIndex * 16, 16), 12), c.expected) << std::hex
                                                                                                 << c.expected;
  }
}

TEST_F(SectorPipelineTest, TwoTextureSetsAreWrittenInOrder) {
  auto world = owned(oneSectorWorld(WORLD_TEXTURED2));
  WorldSector* sector = theSector(world.get());
  ASSERT_TRUE(renderSector(world.get(), sector));
  // Only record 1 is checked, at a 28-byte stride: the position, then set 0 at bytes 12-19 and set
  // 1 at bytes 20-27.
  const InstanceData& d = D3D8pipe_EntryInstanceData(sector->instanceData)[1];
  const std::vector<uint8_t> bytes = bytesOf(d.vertexBuffer, d.baseIndex * 28, d.numVertices * 28);
  for (int32_t i = 0; i < d.numVertices; ++i) {
    const uint32_t v = d.minVertex + i;
    EXPECT_FLOAT_EQ(floatAt(bytes, 28 * i + 12), sector->texCoords[0][v].u);
    EXPECT_FLOAT_EQ(floatAt(bytes, 28 * i + 16), sector->texCoords[0][v].v);
    EXPECT_FLOAT_EQ(floatAt(bytes, 28 * i + 20), sector->texCoords[1][v].u);
    EXPECT_FLOAT_EQ(floatAt(bytes, 28 * i + 24), sector->texCoords[1][v].v);
  }
}

TEST_F(SectorPipelineTest, VertexAlphaFollowsThePrelitAlphasOnly) {
  struct Case {
    uint32_t flags;
    uint8_t alpha;  // of every vertex
    uint8_t expected;
  };
  // vertexAlpha is 1 only when a written prelit alpha is below 255. An alpha of 255 gives 0 and
  // 254 gives 1. Without the prelit flag the 10 is never written, so the result is 0.
  const Case cases[] = {{WORLD_PRELIT, 255, 0},
                        {WORLD_PRELIT, 254, 1},
                        {0, 10, 0},  // no colours written
                        {WORLD_PRELIT | WORLD_MODULATEMATERIALCOLOR, 255, 0}};
  for (const Case& c : cases) {
    auto world = owned(oneSectorWorld(c.flags));
    WorldSector* sector = theSector(world.get());
    for (int v = 0; v < sector->numVertices; ++v) sector->preLitColors[v].alpha = c.alpha;
    // A translucent material does not make the vertices so.
    for (int m = 0; m < 2; ++m) bamesh_Meshes(sector->meshHeader)[m].material->color.alpha = 100;
    ASSERT_TRUE(renderSector(world.get(), sector));
    const InstanceData* data = D3D8pipe_EntryInstanceData(sector->instanceData);
    EXPECT_EQ(data[0].vertexAlpha, c.expected) << c.flags << " " << int(c.alpha);
    EXPECT_EQ(data[1].vertexAlpha, c.expected) << c.flags << " " << int(c.alpha);
  }
}

TEST_F(SectorPipelineTest, TheNodeLightsAndDrawsWithTheIdentityAndTheWorldsFlags) {
  D3D8pipe_SetNodeLightingCallBack(sectorNode(), recordSectorLighting);
  auto world = owned(oneSectorWorld(WORLD_PRELIT | WORLD_NORMALS));
  WorldSector* sector = theSector(world.get());
  // The world transform is scaled and moved, and normalisation is switched on, so the test can see
  // the node reset both.
  Matrix moved = {};
  moved.right = {2, 0, 0};
  moved.up = {0, 2, 0};
  moved.at = {0, 0, 2};
  moved.pos = {5, 6, 7};
  d3d8device_SetTransformWorld(&moved);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  Trace();
  ASSERT_TRUE(renderSector(world.get(), sector));
  // Lighting must be called exactly once, with a non-null object.
  EXPECT_EQ(sectorEvents, std::vector<std::string>{"lighting"});
  ASSERT_EQ(renderCalls.size(), 1u);
  EXPECT_EQ(renderCalls[0].entry, sector->instanceData);
  EXPECT_EQ(renderCalls[0].object, sector);
  EXPECT_EQ(renderCalls[0].type, D3D8PIPE_WORLDSECTOR);
  // The render callback receives the world's flags.
  EXPECT_EQ(renderCalls[0].flags, WORLD_PRELIT | WORLD_NORMALS);
  D3DMATRIX m{};
  ASSERT_TRUE(d3d8device_GetTransform(D3DTS_WORLD, &m));
  // The node draws with the identity world matrix in place of the one set above.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
  }
  DWORD normalise = TRUE;
  d3d8rendst_GetRenderState(D3DRS_NORMALIZENORMALS, &normalise);
  // Normalisation is off after the render.
  EXPECT_EQ(normalise, static_cast<DWORD>(FALSE));
  const std::vector<std::string> trace = Trace();
  // There must be one DrawIndexedPrimitive for each of the two meshes.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& l) { return l.rfind("DrawIndexedPrimitive", 0) == 0; }),
            2);

  // A second render reuses the entry; new meshes (a new serial number) rebuild it.
  ResEntry* entry = sector->instanceData;
  ASSERT_TRUE(renderSector(world.get(), sector));
  // The same entry comes back with no new index buffers: an unchanged serial number keeps the
  // instance data.
  EXPECT_EQ(sector->instanceData, entry);
  EXPECT_TRUE(Calls("CreateIndexBuffer").empty());
  // The cast keeps the bump within 16 bits; 65535 wraps to 0, which still differs from the old
  // value.
  sector->meshHeader->serialNum = static_cast<uint16_t>(sector->meshHeader->serialNum + 1);
  ASSERT_TRUE(renderSector(world.get(), sector));
  EXPECT_EQ(D3D8pipe_EntryHeader(sector->instanceData)->serialNumber, sector->meshHeader->serialNum);
  // The rebuild creates an index buffer for each of the two meshes.
  EXPECT_EQ(Calls("CreateIndexBuffer").size(), 2u);
}

TEST_F(SectorPipelineTest, ASectorWithoutVerticesOrOutsideAWorldBuildsNothing) {
  auto world = owned(oneSectorWorld(WORLD_PRELIT));
  WorldSector* sector = theSector(world.get());
  // Outside a world's render the layout is unknown: refused with a report.
  void* previous = badevice_engineInstance->currentWorld;
  badevice_engineInstance->currentWorld = nullptr;
  // The pipeline is called directly rather than through renderSector, which would set the current
  // world.
  EXPECT_EQ(p2core_PipelineExecute(bapipew_GetDefaultWorldSectorPipeline(), sector, 1), nullptr);
  badevice_engineInstance->currentWorld = previous;
  EXPECT_EQ(sector->instanceData, nullptr);
  // The refusal is reported as an invalid parameter.
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // No vertices: nothing to do, and that is no failure.
  const uint16_t vertices = sector->numVertices;
  // With zero vertices the pipeline succeeds without building an entry; the count is put back
  // afterwards.
  sector->numVertices = 0;
  EXPECT_TRUE(renderSector(world.get(), sector));
  EXPECT_EQ(sector->instanceData, nullptr);
  sector->numVertices = vertices;
  // Neither case reached the render callback.
  EXPECT_TRUE(renderCalls.empty());
}

TEST_F(SectorPipelineTest, AMeshThatNamesVerticesTheSectorLacksIsRefused) {
  auto world = owned(oneSectorWorld(0));
  WorldSector* sector = theSector(world.get());
  Material* material = bamesh_Meshes(sector->meshHeader)[0].material;
  // The sector's mesh header is replaced; the material pointer is taken from the old header before
  // it is destroyed.
  bamesh_HeaderDestroy(sector->meshHeader);
  sector->meshHeader = headerOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {{0, 0, 0, 0, 0, 0}, {0, 0, 0}}, material,
                                9);
  // Device objects are counted before the failing build.
  const UINT before = D3D8LiveObjects(device());
  EXPECT_FALSE(renderSector(world.get(), sector));
  EXPECT_EQ(sector->instanceData, nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  // The first mesh's slot went back with the entry.
  D3D8FreeRange ranges[4];
  // Flags 0 give the D3DFVF_XYZ layout. The first mesh's slot, freed with the failed entry, leaves
  // a single free range that starts at offset 0.
  ASSERT_EQ(D3D8VertexBufferManager_FreeRanges(D3DFVF_XYZ, ranges, 4), 1u);
  EXPECT_EQ(ranges[0].offset, 0u);
  // The refused build may leave at most one more live object than before.
  EXPECT_LE(D3D8LiveObjects(device()), before + 1);
}

}  // namespace
