/*
 * Tests the binary world stream end to end. A world is written to chunk bytes with the model
 * writer, then read back with readWorldBytes and compared field by field. Other tests patch bytes
 * at offsets found by walking chunk headers and expect the reader to refuse them with an error.
 * Before the engine opens, WorldStreamTest registers a 4-byte data plugin on worlds and sectors,
 * whose stream callbacks and constructor counters show what the reader does with plugin data and
 * when it makes sectors. It also registers a rights plugin whose callback logs each call.
 * WorldMemoryTest records every block freed, to tell a built world's separate arrays from a read
 * world's single block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/p2core.h"
#include "facet/world/babinwor.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/world_read.h"
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr uint32_t DATA_PLUGIN = 0x3F1;
constexpr uint32_t RIGHTS_PLUGIN = 0x3F2;
// Offsets of the data plugin inside world and sector records. They stay -1 until beforeOpen
// registers the plugin, and dataOf relies on them.
int32_t worldDataOffset = -1;
int32_t sectorDataOffset = -1;

// A plugin with four bytes of data on worlds and sectors, streamed as they are.
Stream* readData(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  // Accepts only the 4-byte length the writer produces; any other length, or a short read, returns
  // null and fails the read.
  if (length != 4) return nullptr;
  return bastream_Read(stream, static_cast<char*>(object) + offset, 4) == 4 ? stream : nullptr;
}
Stream* writeData(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return bastream_Write(stream, static_cast<const char*>(object) + offset, 4);
}
// Reports 4 bytes only for a non-zero value, and 0 otherwise.
int32_t dataSize(const void* object, int32_t offset, int32_t) {
  return *reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset) != 0 ? 4 : 0;
}
// Sectors constructed and destructed, through the same plugin.
int32_t sectorsMade = 0;
int32_t sectorsUnmade = 0;
// Registered as the data plugin's constructor and destructor. The counts show whether a read made
// sectors and whether destroying a world unmade them all.
void* sectorMade(void* object, int32_t, int32_t) {
  ++sectorsMade;
  return object;
}
void* sectorUnmade(void* object, int32_t, int32_t) {
  ++sectorsUnmade;
  return object;
}
// Reads or writes the plugin's int at the given offset inside any record.
int32_t& dataOf(void* object, int32_t offset) { return *reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset); }

struct RightsCall {
  void* object;
  uint32_t extra;
};
// Logs each rights callback call in order, with its object and extra value; beforeOpen clears it.
std::vector<RightsCall> rightsCalls;
void* noteRights(void* object, int32_t, int32_t, uint32_t extra) {
  rightsCalls.push_back({object, extra});
  return object;
}

class WorldStreamTest : public WorldsTest {
 protected:
  // Registration happens here, before the engine opens. The rights plugin takes no bytes (size 0)
  // and exists only to carry the rights callback for worlds and sectors.
  void beforeOpen() override {
    WorldsTest::beforeOpen();
    worldDataOffset = baworld_RegisterPlugin(4, DATA_PLUGIN, nullptr, nullptr, nullptr);
    sectorDataOffset = basector_RegisterPlugin(4, DATA_PLUGIN, sectorMade, sectorUnmade, nullptr);
    // The counters restart at zero for each test.
    sectorsMade = sectorsUnmade = 0;
    ASSERT_GE(worldDataOffset, 0);
    ASSERT_GE(sectorDataOffset, 0);
    ASSERT_GE(baworld_RegisterPluginStream(DATA_PLUGIN, readData, writeData, dataSize), 0);
    ASSERT_GE(basector_RegisterPluginStream(DATA_PLUGIN, readData, writeData, dataSize), 0);
    ASSERT_GE(baworld_RegisterPlugin(0, RIGHTS_PLUGIN, nullptr, nullptr, nullptr), 0);
    ASSERT_GE(basector_RegisterPlugin(0, RIGHTS_PLUGIN, nullptr, nullptr, nullptr), 0);
    ASSERT_GE(baworld_SetStreamRightsCallBack(RIGHTS_PLUGIN, noteRights), 0);
    ASSERT_GE(basector_SetStreamRightsCallBack(RIGHTS_PLUGIN, noteRights), 0);
    rightsCalls.clear();
  }
};

// With WORLD_TEXTURED2 the pond carries two texture coordinate sets, as the round-trip test
// expects.
constexpr uint32_t RICH = WORLD_TRISTRIP | WORLD_PRELIT | WORLD_NORMALS | WORLD_TEXTURED2;

// The model writer's pond with data of its own on the world and each sector.
World* richWorld(uint32_t flags = RICH) {
  World* world = ModelwriterPond(flags);
  if (world == nullptr) return nullptr;
  int32_t i = 0;
  // Sectors get 1000, 1001, ... in sectorsOf order, so a read that reorders or loses sector data
  // fails expectSameSector.
  for (WorldSector* sector : sectorsOf(world)) dataOf(sector, sectorDataOffset) = 1000 + i++;
  dataOf(world, worldDataOffset) = 77;
  return world;
}

std::vector<uint8_t> worldBytes(const World* world) { return ModelwriterWorldBytes(world); }

World* readWorld(const std::vector<uint8_t>& bytes) { return readWorldBytes(bytes.data(), bytes.size()); }

// Walks both trees in step, stopping with ASSERT at the first node type that differs. For planes
// it compares the three values, not the plane's type field.
void expectSameTree(Sector* a, Sector* b) {
  ASSERT_EQ(a->type, b->type);
  if (basector_IsAtomic(a)) return;
  const PlaneSector* p = basector_Plane(a);
  const PlaneSector* q = basector_Plane(b);
  EXPECT_EQ(p->value, q->value);
  EXPECT_EQ(p->leftValue, q->leftValue);
  EXPECT_EQ(p->rightValue, q->rightValue);
  expectSameTree(p->left, q->left);
  expectSameTree(p->right, q->right);
}

void expectSameBox(const BoundingBox& a, const BoundingBox& b) {
  // Compares bytes rather than floats, so the boxes must match bit for bit.
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(BoundingBox)));
}

void expectSameSector(const World* wa, const WorldSector* a, const World* wb, const WorldSector* b) {
  ASSERT_EQ(a->numVertices, b->numVertices);
  ASSERT_EQ(a->numTriangles, b->numTriangles);
  EXPECT_EQ(a->matListWindowBase, b->matListWindowBase);
  expectSameBox(a->tightBoundingBox, b->tightBoundingBox);
  expectSameBox(a->boundingBox, b->boundingBox);
  // The count is read as 16 bits, the width the last test holds the stream to.
  const uint16_t v = a->numVertices;
  EXPECT_EQ(0, std::memcmp(a->vertices, b->vertices, sizeof(V3d) * v));
  EXPECT_EQ(0, std::memcmp(a->normals, b->normals, sizeof(PackedNormal) * v));
  EXPECT_EQ(0, std::memcmp(a->preLitColors, b->preLitColors, sizeof(RGBA) * v));
  for (int set = 0; set < wa->numTexCoordSets; ++set) {
    EXPECT_EQ(0, std::memcmp(a->texCoords[set], b->texCoords[set], sizeof(TexCoords) * v));
  }
  EXPECT_EQ(0, std::memcmp(a->triangles, b->triangles, sizeof(SectorTriangle) * a->numTriangles));
  // Aux trees are compared over the size each tree reports by walking itself, so the read copy's
  // walk must agree.
  ASSERT_EQ(a->auxTree != nullptr, b->auxTree != nullptr);
  if (a->auxTree != nullptr) {
    const int32_t size = baworld_GetAuxTreeSize(a->auxTree);
    EXPECT_EQ(size, baworld_GetAuxTreeSize(b->auxTree));
    EXPECT_EQ(0, std::memcmp(a->auxTree, b->auxTree, static_cast<size_t>(size)));
  }
  // Every read sector must have a mesh header, even one with no meshes.
  ASSERT_NE(b->meshHeader, nullptr);
  ASSERT_EQ(a->meshHeader->numMeshes, b->meshHeader->numMeshes);
  EXPECT_EQ(a->meshHeader->flags, b->meshHeader->flags);
  for (uint16_t m = 0; m < a->meshHeader->numMeshes; ++m) {
    const Mesh& x = bamesh_Meshes(a->meshHeader)[m];
    const Mesh& y = bamesh_Meshes(b->meshHeader)[m];
    ASSERT_EQ(x.numIndices, y.numIndices);
    // Indices are compared only for non-native worlds; native bytes leave them out.
    if (!(wa->flags & WORLD_NATIVE)) {
      EXPECT_EQ(0, std::memcmp(x.indices, y.indices, 2 * x.numIndices));
    }
    // Materials are matched by their index in each world's own list, not by pointer.
    EXPECT_EQ(bamatlst_FindMaterial(&wa->matList, x.material), bamatlst_FindMaterial(&wb->matList, y.material));
  }
  EXPECT_EQ(dataOf(const_cast<WorldSector*>(a), sectorDataOffset), dataOf(const_cast<WorldSector*>(b), sectorDataOffset));
}

TEST_F(WorldStreamTest, AWorldOfOneAtomicSectorSaysSoAndWritesItsChunkNext) {
  const BoundingBox bounds = box({-1, -1, -1}, {1, 1, 1});
  auto world = owned(baworld_Create(&bounds));
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  ASSERT_GE(bytes.size(), 64u);
  // Offset 0 holds the world chunk type and 4 its length (everything after its 12-byte header).
  // The struct chunk header is at 12 and the struct itself at 24.
  EXPECT_EQ(getU32(bytes, 0), CHUNK_WORLD);
  EXPECT_EQ(getU32(bytes, 4), bytes.size() - 12);
  // babinwor_StreamGetSize gives that same length, leaving out the chunk's own header.
  EXPECT_EQ(getU32(bytes, 4), static_cast<uint32_t>(babinwor_StreamGetSize(world.get())));
  EXPECT_EQ(getU32(bytes, 12), CHUNK_STRUCT);
  EXPECT_EQ(getU32(bytes, 16), WORLD_STRUCT_SIZE);
  EXPECT_EQ(getU32(bytes, 24), 1u);  // the root is an atomic sector
  // The format word sits 48 bytes into the struct.
  EXPECT_EQ(getU32(bytes, 24 + 48), WORLD_FORMAT_PLANEVALUES);
  const size_t list = 24 + WORLD_STRUCT_SIZE;
  EXPECT_EQ(getU32(bytes, list), 0x08u);
  // The root sector's chunk follows the chunk after the struct, which is skipped by its 12-byte
  // header plus its stored length.
  const size_t root = list + 12 + getU32(bytes, list + 4);
  EXPECT_EQ(getU32(bytes, root), CHUNK_ATOMICSECTOR);
  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(basector_IsAtomic(read->rootSector));
  // Even an empty world's sector reads back with a mesh header, holding zero meshes.
  ASSERT_NE(basector_Atomic(read->rootSector)->meshHeader, nullptr);
  EXPECT_EQ(basector_Atomic(read->rootSector)->meshHeader->numMeshes, 0);
}

TEST_F(WorldStreamTest, AWorldRoundTripsWholeAndIsReadAsOneBlock) {
  auto world = owned(richWorld());
  ASSERT_NE(world, nullptr);
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  EXPECT_EQ(bytes.size(), 12u + static_cast<uint32_t>(babinwor_StreamGetSize(world.get())));
  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);

  // A read world is flagged as one allocation, which the block checks below depend on.
  EXPECT_EQ(read->privateFlags, WORLD_SINGLEBLOCK);
  // Flags come back with the plane-values bit and the texture set count, 2, in bits 16-23.
  EXPECT_EQ(read->flags, RICH | WORLD_FORMAT_PLANEVALUES | (2u << 16));
  EXPECT_EQ(read->numTexCoordSets, 2);
  EXPECT_EQ(read->origin.x, 1.5f);
  EXPECT_EQ(read->origin.y, -2.0f);
  EXPECT_EQ(read->origin.z, 3.0f);
  EXPECT_EQ(read->surfaceProps.specular, 0.5f);
  expectSameBox(read->boundingBox, world->boundingBox);
  EXPECT_EQ(dataOf(read.get(), worldDataOffset), 77);
  EXPECT_EQ(read->matList.numMaterials, 2);
  ASSERT_EQ(read->matList.numMaterials, world->matList.numMaterials);
  for (int i = 0; i < read->matList.numMaterials; ++i) {
    EXPECT_EQ(read->matList.materials[i]->color.red, world->matList.materials[i]->color.red);
    EXPECT_EQ(read->matList.materials[i]->color.green, world->matList.materials[i]->color.green);
  }
  expectSameTree(world->rootSector, read->rootSector);
  const std::vector<WorldSector*> before = sectorsOf(world.get());
  const std::vector<WorldSector*> after = sectorsOf(read.get());
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    expectSameSector(world.get(), before[i], read.get(), after[i]);
  }

  // Every record and array lies in the world's one block.
  const size_t arrays = 18 * (12 + 4 + 4 + 16) + 12 * 8 + 12;
  // Worked: 18 vertices of 12 position + 4 normal + 4 prelit + 16 for two coordinate sets is 36
  // bytes each (648). Add 12 triangles of 8 (96) and a 12-byte aux tree for 756 array bytes.
  const size_t size = baworld_WorldRegistry()->sizeOfStruct + 3 * baworld_SectorRegistry()->sizeOfStruct +
                      2 * sizeof(PlaneSector) + arrays;
  const auto* start = reinterpret_cast<const char*>(read.get());
  // True when [p, p + bytes) lies between the world's address and the block's computed end.
  auto inBlock = [&](const void* p, size_t bytes) {
    const auto* at = static_cast<const char*>(p);
    return at >= start && at + bytes <= start + size;
  };
  for (WorldSector* sector : after) {
    // baworld_FindSectorWorld must lead from each read sector back to its world.
    EXPECT_EQ(baworld_FindSectorWorld(sector), read.get());
    EXPECT_TRUE(inBlock(sector, sizeof(WorldSector)));
    EXPECT_TRUE(inBlock(sector->vertices, 12 * sector->numVertices));
    EXPECT_TRUE(inBlock(sector->texCoords[1], 8 * sector->numVertices));
    EXPECT_TRUE(inBlock(sector->triangles, 8 * sector->numTriangles));
  }
  // Only the third sector carries an aux tree.
  EXPECT_TRUE(inBlock(after[2]->auxTree, 12));

  // What is read writes the same bytes again.
  EXPECT_EQ(worldBytes(read.get()), bytes);
}

TEST_F(WorldStreamTest, OldWorldsTakeTheirTextureSetsFromTheFormatAndPlanesTheirValue) {
  auto world = owned(richWorld(RICH));
  std::vector<uint8_t> bytes = worldBytes(world.get());
  // Clear the stored sets (bits 16-23) and the plane-values bit: two sets from 0x80, values from the plane.
  const uint32_t format = getU32(bytes, 24 + 48);
  // Clearing both sends the reader to its fallbacks: the set count comes from the flags, and each
  // plane's left and right values come from its single value.
  setU32(bytes, 24 + 48, format & ~(0xFFu << 16) & ~WORLD_FORMAT_PLANEVALUES);
  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->numTexCoordSets, 2);
  const PlaneSector* root = basector_Plane(read->rootSector);
  EXPECT_EQ(root->leftValue, root->value);
  EXPECT_EQ(root->rightValue, root->value);
}

TEST_F(WorldStreamTest, ANativeWorldWritesAndCarvesNoArrays) {
  auto world = owned(richWorld(RICH | WORLD_NATIVE));
  ASSERT_NE(world, nullptr);
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  auto plain = owned(richWorld(RICH));
  const std::vector<uint8_t> plainBytes = worldBytes(plain.get());
  // Arrays (18 vertices of 36 bytes, 12 triangles) and mesh indices are what the native world leaves out.
  size_t indices = 0;
  // Sums the plain world's index counts to size what native bytes omit.
  for (WorldSector* sector : sectorsOf(plain.get())) indices += sector->meshHeader->totalIndicesInMesh;
  // Worked: native bytes lack 648 vertex array bytes, 96 triangle bytes and 4 bytes per index.
  EXPECT_EQ(plainBytes.size() - bytes.size(), 18u * 36 + 12 * 8 + 4 * indices);

  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);
  for (WorldSector* sector : sectorsOf(read.get())) {
    // A native world's read sectors get no arrays carved, only mesh headers that hold meshes.
    EXPECT_EQ(sector->vertices, nullptr);
    EXPECT_EQ(sector->triangles, nullptr);
    EXPECT_EQ(sector->texCoords[0], nullptr);
    ASSERT_NE(sector->meshHeader, nullptr);
    EXPECT_GT(sector->meshHeader->numMeshes, 0);
  }
  expectSameTree(world->rootSector, read->rootSector);
}

TEST_F(WorldStreamTest, SectorsOfOldVersionsWidenTheirFourByteTriangles) {
  // The pond serves only as the world handed to the array reader.
  auto world = owned(richWorld(0));
  WorldSector sector = {};
  sector.numVertices = 3;
  sector.numTriangles = 2;
  // Positions, then two triangles of four bytes: material, three vertex indices.
  std::vector<uint8_t> bytes;
  // Three positions with coordinates 0, 0.5, ... 4; vertex 2's z is the ninth value, 0.5 * 8 = 4.
  for (int i = 0; i < 9; ++i) putF32(bytes, 0.5f * i);
  for (uint8_t b : {uint8_t{1}, uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{0}, uint8_t{2}, uint8_t{1}, uint8_t{0}}) {
    bytes.push_back(b);
  }
  std::vector<uint8_t> block(64);
  // A 64-byte block gives the reader room to carve its arrays; only the arrays field is checked
  // afterwards.
  WorldBlockCursor cursor = {nullptr, nullptr, block.data(), block.data() + block.size()};
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  // The version passed selects the old layout with four-byte triangles, which the reader must
  // widen.
  ASSERT_EQ(babinwor_AtomicSectorReadArrays(stream.get(), &sector, world.get(), 0x30000, &cursor), &sector);
  stream.reset();
  EXPECT_EQ(sector.vertices[2].z, 4.0f);
  ASSERT_NE(sector.triangles, nullptr);
  EXPECT_EQ(sector.triangles[0].materialIndex, 1);
  EXPECT_EQ(sector.triangles[0].vertIndex[0], 0);
  EXPECT_EQ(sector.triangles[0].vertIndex[1], 1);
  EXPECT_EQ(sector.triangles[0].vertIndex[2], 2);
  EXPECT_EQ(sector.triangles[1].materialIndex, 0);
  EXPECT_EQ(sector.triangles[1].vertIndex[0], 2);
  EXPECT_EQ(sector.triangles[1].vertIndex[1], 1);
  EXPECT_EQ(sector.triangles[1].vertIndex[2], 0);
  // Carving advances the cursor by 3 positions of 12 bytes (36) and 2 widened triangles of 8 (16).
  EXPECT_EQ(cursor.arrays, block.data() + 36 + 16);
}

TEST_F(WorldStreamTest, RightToRenderTravelsWithWorldsAndSectors) {
  auto world = owned(richWorld());
  auto pipeline = owned(p2core_PipelineCreate());
  // The pipeline carries the rights plugin's id and data, and the data reaches the callback as
  // extra.
  pipeline->pluginId = RIGHTS_PLUGIN;
  pipeline->pluginData = 0x5150;
  world->pipeline = pipeline.get();
  WorldSector* second = sectorsOf(world.get())[1];
  second->pipeline = pipeline.get();
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  // Cleared so the world and sector no longer point at the pipeline released at the end.
  world->pipeline = nullptr;
  second->pipeline = nullptr;
  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);
  // Exactly two calls: the second sector's comes before the world's.
  ASSERT_EQ(rightsCalls.size(), 2u);
  EXPECT_EQ(rightsCalls[0].object, sectorsOf(read.get())[1]);
  EXPECT_EQ(rightsCalls[0].extra, 0x5150u);
  EXPECT_EQ(rightsCalls[1].object, read.get());
  EXPECT_EQ(read->pipeline, nullptr);  // the plugin's callback decides
  // Without a pipeline nothing is written.
  EXPECT_LT(worldBytes(world.get()).size(), bytes.size());
  pipeline.reset();
}

TEST_F(WorldStreamTest, ChunksCutAtEveryLengthAreRefused) {
  auto world = owned(richWorld());
  std::vector<uint8_t> bytes = worldBytes(world.get());
  // Every cut from 12 (the bare header) up to one byte short.
  for (size_t cut = 12; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    setU32(part, 4, static_cast<uint32_t>(cut - 12));  // a chunk that says it is this short
    takeError();
    // The chunk's header agrees with its bytes, but they lack what the struct promises.
    ASSERT_EQ(readWorld(part), nullptr) << "cut at " << cut;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "cut at " << cut;
    // A chunk whose bytes stop before its size.
    part.resize(cut);
    // The header now claims the full length while the bytes stop at cut.
    setU32(part, 4, static_cast<uint32_t>(bytes.size() - 12));
    ASSERT_EQ(readWorld(part), nullptr) << "short at " << cut;
  }
}

TEST_F(WorldStreamTest, TotalsThatDisagreeWithTheSectorsAreRefused) {
  auto world = owned(richWorld());
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  struct Case {
    size_t at;  // into the struct
    int32_t change;
  };
  // Offsets are into the struct at 24. Offset 0 is the root-is-atomic word, and 28 to 44 hold the
  // five counts that deepWorld writes as 0, 0, planes, planes + 1, 0. Each change (±1, ±4, or a
  // very large value) leaves a total the sector chunks do not bear out.
  for (const Case& c : {Case{28, 1}, Case{28, -1}, Case{32, 1}, Case{32, -1}, Case{36, 1}, Case{40, 1}, Case{44, 4},
                        Case{44, -4}, Case{40, -1}, Case{0, 1}, Case{28, 0x40000000}, Case{40, 0x7FFFFFFF}}) {
    std::vector<uint8_t> bad = bytes;
    // Adds in uint32 arithmetic, so -1 wraps round to subtracting one.
    setU32(bad, 24 + c.at, getU32(bad, 24 + c.at) + static_cast<uint32_t>(c.change));
    takeError();
    EXPECT_EQ(readWorld(bad), nullptr) << c.at << " " << c.change;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
}

TEST_F(WorldStreamTest, AnAuxiliaryTreeThatWalksOutOfItsBlockIsRefused) {
  auto world = owned(richWorld());
  std::vector<uint8_t> bytes = worldBytes(world.get());
  const uint8_t mark[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const auto found = std::search(bytes.begin(), bytes.end(), std::begin(mark), std::end(mark));
  ASSERT_NE(found, bytes.end());
  // The tree starts 6 bytes before the mark written into it. Each node is 3 bytes, starting at 3 *
  // node.
  const size_t block = static_cast<size_t>(found - bytes.begin()) - 6;
  // The unpatched bytes read, so any refusal below comes from the patch.
  auto asWritten = owned(readWorld(bytes));
  ASSERT_NE(asWritten, nullptr);
  asWritten.reset();
  // Nodes 1, 2, 4 ... 64 branch: the walk reaches node 128, past the 384 bytes.
  for (int node = 1; node <= 64; node *= 2) bytes[block + 3 * static_cast<size_t>(node)] = 0x80;
  takeError();
  EXPECT_EQ(readWorld(bytes), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_READ);
  // The size walk reports -1 for a tree that leaves its block.
  EXPECT_EQ(baworld_GetAuxTreeSize(bytes.data() + block), -1);
  // One level less stays inside: node 32's children 64 and 65 are the last.
  bytes[block + 3 * 64] = 0;
  // Worked: nodes 0 to 65 are 66 nodes of 3 bytes, 198 bytes.
  EXPECT_EQ(baworld_GetAuxTreeSize(bytes.data() + block), 3 * 66);
}

// A world chunk of `planes` planes down the left, each with an atomic sector on its right.
std::vector<uint8_t> deepWorld(int planes) {
  std::vector<uint8_t> body;
  putChunkHeader(body, CHUNK_STRUCT, WORLD_STRUCT_SIZE);
  // The root is atomic only when there are no planes.
  putU32(body, planes == 0 ? 1 : 0);
  for (int i = 0; i < 6; ++i) putF32(body, 0);
  // Plane count and planes + 1 atomic sectors go in the third and fourth count slots.
  for (int32_t v : {0, 0, planes, planes + 1, 0}) putU32(body, static_cast<uint32_t>(v));
  putU32(body, WORLD_FORMAT_PLANEVALUES);
  // The chunk after the struct is 16 bytes: a 12-byte struct header and its 4-byte value.
  putChunkHeader(body, 0x08, 16);
  putChunkHeader(body, CHUNK_STRUCT, 4);
  putU32(body, 0);
  auto atomic = [&]() {
    putChunkHeader(body, CHUNK_ATOMICSECTOR, 12 + ATOMICSECTOR_STRUCT_SIZE + 12);
    putChunkHeader(body, CHUNK_STRUCT, ATOMICSECTOR_STRUCT_SIZE);
    // Eleven zero words: a sector struct with no vertices or triangles.
    for (int i = 0; i < 11; ++i) putU32(body, 0);
    putChunkHeader(body, CHUNK_EXTENSION, 0);
  };
  for (int i = 0; i < planes; ++i) {
    // Planes come first, in depth-first order. Each plane's left child is the next plane, except
    // the last, whose third word marks its left child as atomic. The fourth word makes every right
    // child atomic.
    putChunkHeader(body, CHUNK_PLANESECTOR, 0);
    putChunkHeader(body, CHUNK_STRUCT, PLANESECTOR_STRUCT_SIZE);
    for (uint32_t v : {0u, 0u, i == planes - 1 ? 1u : 0u, 1u, 0u, 0u}) putU32(body, v);
  }
  // planes + 1 atomics close the tree: the last plane's two, then each earlier plane's right
  // child, back up toward the root.
  for (int i = 0; i <= planes; ++i) atomic();
  putChunkHeader(body, CHUNK_EXTENSION, 0);
  std::vector<uint8_t> bytes;
  putChunkHeader(bytes, CHUNK_WORLD, static_cast<uint32_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST_F(WorldStreamTest, ATreeDeeperThanTheWalksIsRefused) {
  auto deepest = owned(readWorld(deepWorld(64)));
  ASSERT_NE(deepest, nullptr);
  // 64 planes give 65 atomic sectors, the deepest tree that reads.
  EXPECT_EQ(sectorsOf(deepest.get()).size(), 65u);
  deepest.reset();
  // Destroying it unmakes every sector the read made.
  EXPECT_EQ(sectorsUnmade, sectorsMade);
  sectorsMade = sectorsUnmade = 0;
  takeError();
  EXPECT_EQ(readWorld(deepWorld(65)), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  // Refused before a sector was made: no walk ever met the tree.
  EXPECT_EQ(sectorsMade, 0);
  EXPECT_EQ(sectorsUnmade, 0);
  // Far deeper than any walk: refused as soon as it is too deep.
  EXPECT_EQ(readWorld(deepWorld(3000)), nullptr);
}

TEST_F(WorldStreamTest, TrianglesAndMeshesNamingAMissingVertexAreRefused) {
  // The pond's first sector (8 vertices, 6 triangles, no other arrays) follows the root plane.
  auto world = owned(richWorld(0));
  const std::vector<uint8_t> bytes = worldBytes(world.get());
  const size_t list = 24 + WORLD_STRUCT_SIZE;
  // Skips the chunk after the struct, then the root plane's chunk header, struct header and
  // struct, to reach the first sector's chunk.
  const size_t first = list + 12 + getU32(bytes, list + 4) + 12 + 12 + PLANESECTOR_STRUCT_SIZE;
  ASSERT_EQ(getU32(bytes, first), CHUNK_ATOMICSECTOR);
  // The vertex count sits 8 bytes into the sector struct, which follows its 24 bytes of headers.
  ASSERT_EQ(getU32(bytes, first + 24 + 8), 8u);
  // Triangles follow the struct and 8 positions of 12 bytes.
  const size_t triangles = first + 24 + ATOMICSECTOR_STRUCT_SIZE + 8 * 12;
  // Past 6 triangles of 8 bytes and a 12-byte chunk header lies the mesh chunk.
  const size_t mesh = triangles + 6 * 8 + 12;
  ASSERT_EQ(getU32(bytes, mesh), PLUGIN_ID_MESHEXT);
  const size_t firstIndex = mesh + 12 + 12 + 8;
  struct Case {
    size_t at;
    uint32_t value;  // a 16-bit slot is written through its low bytes
    bool reads;
  };
  // Bytes 6 and 7 of the first triangle hold one 16-bit vertex index. With 8 vertices, 7 is the
  // last valid index and 8 names none. The mesh index cases work the same way.
  for (const Case& c : {Case{triangles + 6, 7, true}, Case{triangles + 6, 8, false}, Case{firstIndex, 7, true},
                        Case{firstIndex, 8, false}}) {
    std::vector<uint8_t> bad = bytes;
    bad[c.at] = static_cast<uint8_t>(c.value);
    // Clears the high byte so the slot holds exactly the value.
    bad[c.at + 1] = 0;
    takeError();
    auto read = owned(readWorld(bad));
    EXPECT_EQ(read != nullptr, c.reads) << c.at << " = " << c.value;
    if (!c.reads) {
      EXPECT_EQ(takeError().errorCode, BAERR_READ);
    }
  }
}

TEST_F(WorldStreamTest, TheStructReadersTakeTheirBytesAndSkipTheRest) {
  auto world = owned(richWorld(0));
  std::vector<uint8_t> bytes = worldBytes(world.get());
  const size_t list = 24 + WORLD_STRUCT_SIZE;
  const size_t plane = list + 12 + getU32(bytes, list + 4);
  const size_t atomic = plane + 12 + 12 + PLANESECTOR_STRUCT_SIZE;
  // An old world struct of 20 bytes: the rest reads as zero.
  std::vector<uint8_t> old;
  putChunkHeader(old, CHUNK_STRUCT, 20);
  // Copies the first 20 bytes of the real struct under a header that claims 20.
  old.insert(old.end(), bytes.begin() + 24, bytes.begin() + 44);
  putU32(old, 0xABCD);  // what follows the struct stays in the stream
  auto at = [](std::vector<uint8_t>& from, size_t offset) {
    MemoryRecord record = {from.data() + offset, static_cast<uint32_t>(from.size() - offset)};
    return bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  };
  uint32_t consumed = 0;
  WorldChunkInfo info = {};
  auto stream = owned(at(bytes, 12));
  // Reads from offset 12, the struct chunk's header.
  ASSERT_EQ(babinwor_WorldReadStruct(stream.get(), &info, &consumed), &info);
  // consumed includes the struct's 12-byte header as well as the struct.
  EXPECT_EQ(consumed, 64u);
  EXPECT_EQ(info.numAtomicSectors, 3);
  EXPECT_EQ(info.numPlaneSectors, 2);
  EXPECT_EQ(info.numTriangles, 12);
  EXPECT_EQ(info.inverseOrigin.x, -1.5f);
  stream.reset(at(old, 0));
  ASSERT_EQ(babinwor_WorldReadStruct(stream.get(), &info, &consumed), &info);
  // 12 + 20: the short struct and its header, and nothing beyond.
  EXPECT_EQ(consumed, 32u);
  EXPECT_EQ(info.surfaceProps.ambient, 0.25f);
  // Fields the old struct lacks read as zero, overwriting the 12 triangles this info held from the
  // previous read.
  EXPECT_EQ(info.numTriangles, 0);
  EXPECT_EQ(info.format, 0u);
  uint32_t next = 0;
  EXPECT_EQ(bastream_Read(stream.get(), &next, 4), 4u);
  EXPECT_EQ(next, 0xABCDu);

  PlaneSectorChunkInfo planeInfo = {};
  stream.reset(at(bytes, plane + 12));
  ASSERT_EQ(babinwor_PlaneSectorReadStruct(stream.get(), &planeInfo, &consumed), &planeInfo);
  // A 12-byte header plus a 24-byte plane struct.
  EXPECT_EQ(consumed, 36u);
  EXPECT_EQ(planeInfo.type, 0);
  EXPECT_EQ(planeInfo.leftIsAtomicSector, 1);
  EXPECT_EQ(planeInfo.rightIsAtomicSector, 0);
  EXPECT_EQ(planeInfo.leftValue, 0.5f);
  EXPECT_EQ(planeInfo.rightValue, -0.5f);

  AtomicSectorChunkInfo atomicInfo = {};
  stream.reset(at(bytes, atomic + 12));
  ASSERT_EQ(babinwor_AtomicSectorReadStruct(stream.get(), &atomicInfo, &consumed), &atomicInfo);
  EXPECT_EQ(consumed, 12u + ATOMICSECTOR_STRUCT_SIZE + 8 * 12 + 6 * 8);  // the arrays skipped
  EXPECT_EQ(atomicInfo.numVertices, 8);
  EXPECT_EQ(atomicInfo.numTriangles, 6);
  EXPECT_EQ(atomicInfo.inf.x, -10.0f);
  EXPECT_EQ(atomicInfo.hasAuxTree, 0);
}

std::vector<void*> freed;
// Records each pointer passed to free, in order; tests clear the list before the frees they check.
void recordingFree(void* block) {
  freed.push_back(block);
  std::free(block);
}
// The C library's functions, with free replaced by recordingFree.
const MemoryFunctions recordingMemory = {std::malloc, recordingFree, std::realloc, std::calloc};

// The same engine over memory functions that note every block freed.
class WorldMemoryTest : public WorldStreamTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &recordingMemory; }
};

bool wasFreed(const void* block) { return std::find(freed.begin(), freed.end(), block) != freed.end(); }

TEST_F(WorldMemoryTest, ABuiltWorldFreesEachArrayAndAReadOneItsOneBlock) {
  auto built = owned(richWorld());
  const std::vector<uint8_t> bytes = worldBytes(built.get());
  std::vector<const void*> blocks = {built.get()};
  world::forEachSector(
      built->rootSector,
      [&](PlaneSector* plane) {
        blocks.push_back(plane);
        return true;
      },
      [&](Sector* sector) {
        const WorldSector* s = basector_Atomic(sector);
        blocks.insert(blocks.end(), {s, s->vertices, s->normals, s->preLitColors, s->triangles, s->texCoords[0],
                                     s->texCoords[1]});
        if (s->auxTree != nullptr) blocks.push_back(s->auxTree);
        return true;
      });
  // Worked: the world, 2 planes, and 3 sectors each counted with its six arrays (21), plus one aux
  // tree, make 25.
  ASSERT_EQ(blocks.size(), 1u + 2 + 3 * 7 + 1);
  freed.clear();
  built.reset();
  // Each separately allocated piece of a built world is freed by its own call.
  for (const void* block : blocks) EXPECT_TRUE(wasFreed(block)) << block;

  auto read = owned(readWorld(bytes));
  ASSERT_NE(read, nullptr);
  // Pointers inside the read world's block, starting with the root sector.
  std::vector<const void*> inside = {read->rootSector};
  for (const WorldSector* sector : sectorsOf(read.get())) {
    inside.insert(inside.end(), {sector, sector->vertices, sector->triangles, sector->texCoords[1]});
  }
  freed.clear();
  const World* block = read.get();
  read.reset();
  // The read world's address is its block's, freed in one call.
  EXPECT_TRUE(wasFreed(block));
  // Nothing inside the block is freed on its own: the sectors, their arrays and the planes went with it.
  for (const void* block : inside) EXPECT_FALSE(wasFreed(block)) << block;
}

// The first atomic sector's struct in written world bytes: its chunk header, then its struct's.
size_t firstSectorStruct(const std::vector<uint8_t>& bytes) {
  // Scans every offset for a sector chunk followed at once by a struct chunk whose third header
  // word matches the sector's.
  for (size_t at = 12; at + 24 <= bytes.size(); ++at) {
    if (getU32(bytes, at) == CHUNK_ATOMICSECTOR && getU32(bytes, at + 12) == CHUNK_STRUCT &&
        getU32(bytes, at + 8) == getU32(bytes, at + 20)) {
      return at + 24;
    }
  }
  // 0 means none found, since a match returns at least 36.
  return 0;
}

// A sector keeps its counts in 16 bits: a count past 65535 is refused as such, not cut to its
// low 16 bits.
TEST_F(WorldStreamTest, ASectorCountPastSixteenBitsIsRefused) {
  const std::vector<uint8_t> bytes = worldBytes(owned(richWorld()).get());
  const size_t sector = firstSectorStruct(bytes);
  ASSERT_NE(sector, 0u) << "no atomic sector found in the written world";
  struct Case {
    const char* what;
    size_t at;  // into the sector's struct
  } cases[] = {{"triangles", 4}, {"vertices", 8}, {"material window base", 0}};
  // Offsets into the sector struct: 0 is the material window base, 4 the triangle count, 8 the
  // vertex count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = bytes;
    // Adding 0x10000 leaves the low 16 bits as they were, so a reader that truncated would see the
    // original count and accept it.
    setU32(bad, sector + c.at, getU32(bad, sector + c.at) + 0x10000);
    takeError();
    EXPECT_EQ(readWorld(bad), nullptr);
    // The message must name the 16-bit limit, not some other read failure.
    EXPECT_STREQ(baerr_ErrorMessage(), "World sector counts do not fit 16 bits.");
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
}

}  // namespace
