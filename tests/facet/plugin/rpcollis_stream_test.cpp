// Collision data in geometry, model and world streams: what is written, what
// reads back, and the sub-chunks the reader refuses.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpcollis_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"
#include "facet/world/clump_fixture.h"
#include "facet/world/world_read.h"
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Four triangles along x, two on each side of x = 2.
Geometry* fourTriangles() {
  std::vector<V3d> positions;
  std::vector<Triangle> triangles;
  // Triangle i spans x from i to i + 0.8 on its own three positions, so triangles 0 and 1 end
  // below 1.9 and triangles 2 and 3 start at 2.
  for (uint16_t i = 0; i < 4; ++i) {
    const float x = static_cast<float>(i);
    positions.insert(positions.end(), {{x, 0, 0}, {x + 0.8f, 0, 0}, {x, 1, 0.5f}});
    triangles.push_back(tri(static_cast<uint16_t>(3 * i), static_cast<uint16_t>(3 * i + 1), static_cast<uint16_t>(3 * i + 2)));
  }
  return geometryOf(positions, triangles);
}

std::vector<uint8_t> payloadOf(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t word : words) putU32(out, word);
  return out;
}

// Gives a float's bit pattern so split values can sit among a payload's integer words.
uint32_t bits(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

// Two leaves of two triangles under one node on x; map 3, 1, 0, 2.
std::vector<uint32_t> goodWords() {
  // Word by word: leaf count, triangle count, the node's axis and child types, its left and right
  // child indices, its two split values, the two leaf runs, then four map entries. The reader
  // tests address these by index.
  return {2, 4, 0x00000101, 0x00000001, bits(1.9f), bits(2.0f), 0x00020000, 0x00020002, 3, 1, 0, 2};
}

// A chain of numNodes nodes (left: the next node, right: a leaf) over
// numNodes + 1 triangles, one a leaf.
std::vector<uint32_t> chainWords(uint32_t numNodes) {
  // Header words: numNodes + 1 leaves over numNodes + 1 triangles.
  std::vector<uint32_t> words = {numNodes + 1, numNodes + 1};
  for (uint32_t i = 0; i < numNodes; ++i) {
    // Each node splits on x. Its left child is the next node, except for the last node, whose left
    // child is the extra leaf numNodes; its right child is leaf i. Split values 10 and -10 make
    // the two sides overlap between -10 and 10.
    const bool last = i + 1 == numNodes;
    words.insert(words.end(), {last ? 0x00000101u : 0x00000201u, (last ? numNodes : i + 1) << 16 | i, bits(10.0f),
                               bits(-10.0f)});
  }
  // Leaf i holds one triangle starting at i, and the map is the identity.
  for (uint32_t i = 0; i <= numNodes; ++i) words.push_back(1u << 16 | i);
  for (uint32_t i = 0; i <= numNodes; ++i) words.push_back(i);
  return words;
}

Geometry* collisionStrip(int32_t numTriangles) {
  std::vector<V3d> positions;
  std::vector<Triangle> triangles;
  // Positions zigzag between y 0 and 1 while x advances every second position, and triangle i uses
  // positions i to i + 2, which is why there are numTriangles + 2 positions.
  for (int32_t i = 0; i < numTriangles + 2; ++i) positions.push_back({static_cast<float>(i / 2), static_cast<float>(i % 2), 0});
  for (int32_t i = 0; i < numTriangles; ++i) {
    triangles.push_back(tri(static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)));
  }
  return geometryOf(positions, triangles);
}

// The geometry chunk of `geometry` carrying these words as its collision sub-chunk.
std::vector<uint8_t> bytesWith(Geometry* geometry, const std::vector<uint32_t>& words) {
  // Real data is attached only so that the geometry writes a sub-chunk for withCollisionPayload to
  // overwrite. It is detached once the bytes exist, so the geometry ends up with no collision
  // data.
  CollisionData* data = rpcollis_BuildData(geometry->numVertices, geometry->morphTarget[0].verts, geometry->numTriangles,
                                           geometry->triangles);
  rpcollis_GeometrySetData(geometry, data);
  const std::vector<uint8_t> bytes = withCollisionPayload(geometryBytes(geometry), payloadOf(words));
  rpcollis_GeometrySetData(geometry, nullptr);
  return bytes;
}

// Stores the atomic it is handed in the Atomic* that data points to.
Atomic* firstAtomic(Atomic* atomic, void* data) {
  *static_cast<Atomic**>(data) = atomic;
  return nullptr;
}

}  // namespace

TEST_F(CollisionTest, AOneLeafTreeStreamsItsCountsOneLeafAndTheMap) {
  auto geometry = owned(collisionStrip(3));
  ASSERT_NE(geometry, nullptr);
  // Before any data is set, the geometry writes no collision sub-chunk.
  EXPECT_EQ(collisionPayload(geometryBytes(geometry.get())), std::vector<uint8_t>{}) << "no data, no sub-chunk";
  rpcollis_GeometrySetData(geometry.get(), rpcollis_BuildData(5, geometry->morphTarget[0].verts, 3, geometry->triangles));
  ASSERT_NE(rpcollis_GeometryGetData(geometry.get()), nullptr);
  const std::vector<uint8_t> payload = collisionPayload(geometryBytes(geometry.get()));
  // Two count words, one leaf word, no node words, and three map words.
  EXPECT_EQ(payload.size(), 8u + 4u + 4u * 3u);
  // The leaf word packs three triangles from first position 0, followed by map 0, 1, 2.
  EXPECT_EQ(payload, payloadOf({1, 3, 0x00030000, 0, 1, 2}));
}

TEST_F(CollisionTest, GridRoundTripsThroughTheGeometryStream) {
  auto grid = owned(ModelwriterGridGeometry(16));
  ASSERT_NE(grid, nullptr);
  const CollisionData* built = rpcollis_GeometryGetData(grid.get());
  ASSERT_NE(built, nullptr);
  ASSERT_GT(built->tree->numLeaves, 20);
  const std::vector<uint8_t> bytes = geometryBytes(grid.get());
  // The payload takes 8 bytes for the counts, 16 per node (numLeaves - 1 of them), 4 per leaf, and
  // 4 per map entry for the grid's 512 triangles.
  EXPECT_EQ(collisionPayload(bytes).size(), static_cast<size_t>(8 + 16 * (built->tree->numLeaves - 1) +
                                                                4 * built->tree->numLeaves + 4 * 512));
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr);
  const CollisionData* back = rpcollis_GeometryGetData(read.get());
  expectSameData(built, back);
  EXPECT_EQ(back->flags & COLLISION_DATA_INPLACE, COLLISION_DATA_INPLACE);
  EXPECT_EQ(geometryBytes(read.get()), bytes) << "what was read writes the same bytes";
  // The read tree answers as the built one does.
  Visits fromBuilt;
  Visits fromRead;
  // BoundingBox lists the upper corner first, so this box spans x 2.1 to 3.2, y -1 to 1 and z 4.0
  // to 5.1.
  const BoundingBox box = {{3.2f, 1, 5.1f}, {2.1f, -1, 4.0f}};
  ctbsp_TreeForAllBoxLeaves(built->tree, &box, recordVisit, &fromBuilt);
  ctbsp_TreeForAllBoxLeaves(back->tree, &box, recordVisit, &fromRead);
  // Both trees must reach the same leaves in the same order, and at least one leaf.
  EXPECT_EQ(fromBuilt.firsts, fromRead.firsts);
  EXPECT_FALSE(fromRead.firsts.empty());
}

TEST_F(CollisionTest, TheGridModelCarriesItsTreeThroughTheClumpStream) {
  auto grid = owned(ModelwriterGrid());
  ASSERT_NE(grid, nullptr);
  auto read = owned(readClump(ModelwriterClumpBytes(grid.get())));
  ASSERT_NE(read, nullptr);
  Atomic* builtAtomic = nullptr;
  Atomic* readAtomic = nullptr;
  baclump_ForAllAtomics(grid.get(), firstAtomic, &builtAtomic);
  baclump_ForAllAtomics(read.get(), firstAtomic, &readAtomic);
  ASSERT_NE(readAtomic, nullptr);
  EXPECT_EQ(readAtomic->geometry->numTriangles, 512);
  expectSameData(rpcollis_GeometryGetData(builtAtomic->geometry), rpcollis_GeometryGetData(readAtomic->geometry));
}

TEST_F(CollisionTest, SectorTreesRoundTripThroughTheWorldStream) {
  auto pond = owned(ModelwriterPond(0));
  ASSERT_NE(pond, nullptr);
  ASSERT_TRUE(ModelwriterAddSectorCollision(pond.get()));
  const std::vector<uint8_t> bytes = ModelwriterWorldBytes(pond.get());
  auto read = owned(readWorldBytes(bytes.data(), bytes.size()));
  ASSERT_NE(read, nullptr);
  const std::vector<WorldSector*> built = sectorsOf(pond.get());
  const std::vector<WorldSector*> back = sectorsOf(read.get());
  ASSERT_EQ(built.size(), back.size());
  ASSERT_GT(built.size(), 1u);
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(i);
    expectSameData(rpcollis_WorldSectorGetData(built[i]), rpcollis_WorldSectorGetData(back[i]));
  }
  // Writing the read world must reproduce the same bytes.
  EXPECT_EQ(ModelwriterWorldBytes(read.get()), bytes);
}

TEST_F(CollisionTest, ReaderAcceptsOneTreeOverTheTriangles) {
  auto geometry = owned(fourTriangles());
  auto read = owned(readGeometry(bytesWith(geometry.get(), goodWords())));
  ASSERT_NE(read, nullptr) << baerr_ErrorMessage();
  const CollisionData* data = rpcollis_GeometryGetData(read.get());
  ASSERT_NE(data, nullptr);
  // The map comes from words 8 to 11, the first split value from word 4, and leaf 1's first
  // position from the low half of word 7.
  EXPECT_EQ(std::vector<uint16_t>(data->triangleMap, data->triangleMap + 4), (std::vector<uint16_t>{3, 1, 0, 2}));
  EXPECT_FLOAT_EQ(data->tree->nodes[0].leftValue, 1.9f);
  EXPECT_EQ(data->tree->leaves[1].firstTriangle, 2);
}

TEST_F(CollisionTest, ReaderRefusesWhatIsNotOneTreeOverTheTriangles) {
  struct Case {
    const char* what;
    size_t word;  // in goodWords(); past its end: append
    uint32_t value;
  };
  // Each case changes one word of goodWords, with n = 2 leaves and t = 4 triangles. For example,
  // word 7 set to 0x00030002 makes leaf 1 run three triangles from 2, ending at 5 past t, while
  // 0x00010002 leaves triangle 3 uncovered. Index 12 lies past the 12 words, so that case appends.
  const Case cases[] = {
      {"no leaves", 0, 0},
      {"more leaves than its length holds", 0, 3},
      {"leaves beyond 16-bit indices", 0, 0xFFFFFFFF},
      {"fewer triangles than its map holds", 1, 3},
      {"more triangles than its map holds", 1, 5},
      {"a leaf index at n", 3, 0x00000002},
      {"a node index at n - 1", 2, 0x00000102},
      {"a child of no known type", 2, 0x00000103},
      {"a leaf shared by both sides", 3, 0x00000000},
      {"an axis past z", 2, 0x000C0101},
      {"a leaf run past t", 7, 0x00030002},
      {"overlapping leaf runs", 6, 0x00030000},
      {"a triangle in no leaf run", 7, 0x00010002},
      {"a map entry at t", 11, 4},
      {"a map entry twice", 11, 3},
      {"a word beyond its counts", 12, 7},
  };
  std::vector<std::pair<std::string, std::vector<uint32_t>>> payloads;
  for (const Case& c : cases) {
    std::vector<uint32_t> words = goodWords();
    if (c.word < words.size()) {
      words[c.word] = c.value;
    } else {
      words.push_back(c.value);
    }
    payloads.emplace_back(c.what, words);
  }
  // Whole trees, each in itself sound, over another count of triangles than the geometry's.
  payloads.emplace_back("a whole tree over three triangles",
                        std::vector<uint32_t>{2, 3, 0x101, 1, bits(1.9f), bits(2.0f), 0x20000, 0x10002, 2, 1, 0});
  payloads.emplace_back("a whole tree over five triangles", std::vector<uint32_t>{2, 5, 0x101, 1, bits(1.9f), bits(2.0f),
                                                                                  0x20000, 0x30002, 4, 3, 1, 0, 2});
  auto geometry = owned(fourTriangles());
  ASSERT_NE(geometry, nullptr);
  for (const auto& [what, words] : payloads) {
    const std::vector<uint8_t> bytes = bytesWith(geometry.get(), words);
    // Clears any error left from building the bytes, so the error taken after the read belongs to
    // the reader.
    takeError();
    EXPECT_EQ(readGeometry(bytes), nullptr) << what;
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM) << what;
  }
}

TEST_F(CollisionTest, ReaderRefusesATreeDeeperThanTheWalksGo) {
  // COLLISION_MAX_DEPTH nodes must read back with exactly that depth; one node more must be
  // refused with BAERR_INVALIDPARAM.
  for (uint32_t numNodes : {uint32_t{COLLISION_MAX_DEPTH}, uint32_t{COLLISION_MAX_DEPTH} + 1}) {
    // The strip's triangle count matches the chain's, so depth is the only thing that can fail.
    auto geometry = owned(collisionStrip(static_cast<int32_t>(numNodes) + 1));
    auto read = owned(readGeometry(bytesWith(geometry.get(), chainWords(numNodes))));
    if (numNodes <= COLLISION_MAX_DEPTH) {
      ASSERT_NE(read, nullptr) << baerr_ErrorMessage();
      EXPECT_EQ(treeDepth(rpcollis_GeometryGetData(read.get())->tree), static_cast<int32_t>(numNodes));
    } else {
      EXPECT_EQ(read, nullptr);
      EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
    }
  }
}

TEST_F(CollisionTest, ReaderRefusesTheGeometryCutAnywhereInItsTree) {
  auto geometry = owned(fourTriangles());
  const std::vector<uint8_t> bytes = bytesWith(geometry.get(), goodWords());
  const size_t payloadSize = goodWords().size() * 4;
  // The collision sub-chunk is the last thing in the bytes, so this tries every length from the
  // start of its 12-byte header up to one byte short of the whole.
  for (size_t cut = bytes.size() - payloadSize - 12; cut < bytes.size(); ++cut) {
    const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(readGeometry(shorter), nullptr) << cut;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << cut;
  }
}

TEST_F(CollisionTest, ASecondSubChunkReplacesTheFirst) {
  auto geometry = owned(fourTriangles());
  std::vector<uint8_t> bytes = bytesWith(geometry.get(), goodWords());
  // The same sub-chunk again with another map, at the extension's end.
  std::vector<uint32_t> other = goodWords();
  // The identity map shows which of the two sub-chunks the reader kept.
  other[8] = 0, other[9] = 1, other[10] = 2, other[11] = 3;
  std::vector<uint8_t> second;
  putChunkHeader(second, PLUGIN_ID_COLLISION, static_cast<uint32_t>(other.size() * 4));
  const std::vector<uint8_t> body = payloadOf(other);
  second.insert(second.end(), body.begin(), body.end());
  bytes.insert(bytes.end(), second.begin(), second.end());
  // The outer chunk's length word at offset 4 grows by the appended sub-chunk.
  setU32(bytes, 4, getU32(bytes, 4) + static_cast<uint32_t>(second.size()));
  // The extension is the geometry's last chunk: it ends where the bytes end.
  size_t at = 12;
  while (getU32(bytes, at) != CHUNK_EXTENSION) at += 12 + getU32(bytes, at + 4);
  // So does the extension's length word, found by stepping over child chunks from offset 12.
  setU32(bytes, at + 4, getU32(bytes, at + 4) + static_cast<uint32_t>(second.size()));
  auto read = owned(readGeometry(bytes));
  ASSERT_NE(read, nullptr) << baerr_ErrorMessage();
  const CollisionData* data = rpcollis_GeometryGetData(read.get());
  // The second sub-chunk's map replaces the first one's 3, 1, 0, 2.
  EXPECT_EQ(std::vector<uint16_t>(data->triangleMap, data->triangleMap + 4), (std::vector<uint16_t>{0, 1, 2, 3}));
}
