/*
 * Tests writing clumps as chunked bytes and reading them back. Small helpers read and patch
 * little-endian 32-bit words and walk the chunk tree, recording each chunk's type, header offset
 * and length in file order. With those records a test can find a struct body and corrupt it in
 * place. Tests build clumps through the fixture, turn them into bytes and check the layout. They
 * then read the bytes back and check sharing, reference counts, order, version handling, plugin
 * rights and refusal of bad input. A last fixture swaps in memory functions that record the
 * largest request, to check that counts claimed by a short file do not drive allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/bastream.h"
#include "facet/core/p2core.h"
#include "facet/world/baclump.h"
#include "facet/world/clump_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Little-endian: bytes 01 02 03 04 give 0x04030201.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}
void setU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where each chunk of a type starts (its header), walking the chunks that hold chunks.
struct ChunkAt {
  // at is the offset of the chunk's 12-byte header (type, length, stamp) and length is the body
  // length, so the next chunk starts at at + 12 + length.
  uint32_t type;
  size_t at;
  uint32_t length;
};
// Each chunk is recorded before descending into it, so containers come before their children in
// out. Only types in the listed set are entered. A length that runs past to ends the loop after
// that chunk, and a header that does not fit whole is never read.
void walk(const std::vector<uint8_t>& bytes, size_t from, size_t to, bool inside, std::vector<ChunkAt>& out) {
  while (from + 12 <= to) {
    const uint32_t type = u32At(bytes, from), length = u32At(bytes, from + 4);
    out.push_back({type, from, length});
    const bool container = type == 0x10 || type == 0x1A || type == 0x14 || type == 0x12 || type == 0x0F ||
                           type == 0x08 || type == 0x07 || type == 0x05;
    if (!inside && container) walk(bytes, from + 12, from + 12 + length, false, out);
    from += 12 + length;
  }
}
std::vector<ChunkAt> chunksOf(const std::vector<uint8_t>& bytes) {
  std::vector<ChunkAt> out;
  walk(bytes, 0, bytes.size(), false, out);
  return out;
}
std::vector<ChunkAt> chunksOfType(const std::vector<uint8_t>& bytes, uint32_t type) {
  std::vector<ChunkAt> out;
  for (const ChunkAt& c : chunksOf(bytes)) {
    if (c.type == type) out.push_back(c);
  }
  return out;
}

// The first chunk of a type among `chunks`; a failure when there is none.
ChunkAt firstChunk(const std::vector<ChunkAt>& chunks, uint32_t type) {
  for (const ChunkAt& c : chunks) {
    if (c.type == type) return c;
  }
  // A zeroed ChunkAt is returned after the failure so the caller can carry on.
  ADD_FAILURE() << "no chunk " << type;
  return ChunkAt{};
}

// The struct chunk right inside the chunk at `c`.
size_t structBody(const ChunkAt& c) { return c.at + 24; }

// A clump of `n` atomics on one frame sharing one geometry, atomic i with flags i.
Clump* clumpOfAtomics(int n, Geometry** shared = nullptr) {
  Clump* clump = baclump_Create();
  Frame* root = baframe_Create();
  baclump_SetFrame(clump, root);
  // geometry.reset() below drops this function's handle only after every atomic was given the
  // geometry. A pointer passed back through shared stays valid only while something else still
  // holds it.
  auto geometry = owned(sphereGeometry({{1, 2, 3}, 4.0f}));
  // Flags count from 1, so atomic i gets flags i + 1.
  for (int i = 0; i < n; ++i) atomicOn(clump, root, geometry.get())->object.flags = static_cast<uint8_t>(i + 1);
  if (shared != nullptr) *shared = geometry.get();
  geometry.reset();
  return clump;
}

std::vector<uint8_t> flagsOf(Clump* clump) {
  std::vector<uint8_t> out;
  for (Atomic* atomic : atomicsOf(clump)) out.push_back(atomic->object.flags);
  return out;
}

TEST_F(ClumpTest, SharedGeometryIsWrittenOnce) {
  auto clump = owned(clumpOfAtomics(2));
  const std::vector<uint8_t> bytes = clumpBytes(clump.get());
  ASSERT_FALSE(bytes.empty());
  // The written bytes are the 12-byte clump header plus the body size the clump reports.
  EXPECT_EQ(bytes.size(), 12 + baclump_StreamGetSize(clump.get())) << "the size the header announces";
  const std::vector<ChunkAt> lists = chunksOfType(bytes, CHUNK_GEOMETRYLIST);
  ASSERT_EQ(lists.size(), 1u);
  // There is one geometry list, and its count, the first word of its struct body, is 1 for two
  // atomics.
  EXPECT_EQ(u32At(bytes, structBody(lists[0])), 1u);
  const std::vector<ChunkAt> atomicChunks = chunksOfType(bytes, CHUNK_ATOMIC);
  ASSERT_EQ(atomicChunks.size(), 2u);
  // In an atomic struct the frame index is at +0 and the geometry index at +4. Both atomics name
  // entry 0.
  for (const ChunkAt& c : atomicChunks) {
    EXPECT_EQ(u32At(bytes, structBody(c)), 0u) << "frame index";
    EXPECT_EQ(u32At(bytes, structBody(c) + 4), 0u) << "geometry index";
  }
  clump.reset();

  auto back = owned(readClump(bytes));
  ASSERT_NE(back, nullptr);
  const std::vector<Atomic*> atomics = atomicsOf(back.get());
  ASSERT_EQ(atomics.size(), 2u);
  // After reading, both atomics point at one geometry held twice, and only one geometry is alive.
  EXPECT_EQ(atomics[0]->geometry, atomics[1]->geometry);
  EXPECT_EQ(atomics[0]->geometry->refCount, 2);
  EXPECT_EQ(geometryCounts.alive(), 1);
  EXPECT_FLOAT_EQ(atomics[0]->boundingSphere.radius, 4.0f);
}

TEST_F(ClumpTest, AtomicChunkOrder) {
  // Added 1, 2, 3: walked 3, 2, 1 and so written 3, 2, 1.
  auto clump = owned(clumpOfAtomics(3));
  std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  std::vector<uint32_t> written;
  // The word at +8 in an atomic struct is its flags.
  for (const ChunkAt& c : chunksOfType(bytes, CHUNK_ATOMIC)) written.push_back(u32At(bytes, structBody(c) + 8));
  EXPECT_EQ(written, (std::vector<uint32_t>{3, 2, 1}));

  // A file holding P, Q, R (flags 3, 2, 1) reads as the walk R, Q, P and writes back R, Q, P.
  auto back = owned(readClump(bytes));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(flagsOf(back.get()), (std::vector<uint8_t>{1, 2, 3}));
  const std::vector<uint8_t> again = clumpBytes(back.get());
  written.clear();
  for (const ChunkAt& c : chunksOfType(again, CHUNK_ATOMIC)) written.push_back(u32At(again, structBody(c) + 8));
  EXPECT_EQ(written, (std::vector<uint32_t>{1, 2, 3}));
}

// The clump struct of a one-atomic clump restamped with `version`; with `oldForm` cut to 4 bytes.
std::vector<uint8_t> restamped(uint32_t version, bool oldForm) {
  // The clump header is at 0 and the struct header at 12, with its length at 16 and its stamp at
  // 20. The struct body starts at 24, holding the atomic, light and camera counts at 24, 28 and
  // 32. The old form keeps only the atomic count: bytes 28 to 35 go, the struct length becomes 4,
  // and the clump length at 4 drops by 8.
  auto clump = owned(clumpOfAtomics(1));
  std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  const uint32_t stamp = babinary_MakeLibraryStamp(version, LIBRARY_BUILD);
  setU32At(bytes, 20, stamp);
  if (oldForm) {
    setU32At(bytes, 16, 4);
    bytes.erase(bytes.begin() + 28, bytes.begin() + 36);
    setU32At(bytes, 4, u32At(bytes, 4) - 8);
  }
  return bytes;
}

TEST_F(ClumpTest, ClumpStructVersions) {
  struct Case {
    uint32_t version;
    bool oldForm;
    bool reads;
    int32_t error;
  };
  // Per the table, the 4-byte struct reads at 0x31000 and 0x33000, and the 12-byte one at 0x33001
  // and 0x33002. Stamps 0x30FFF and 0x33003 are refused as bad versions. A 12-byte version given a
  // 4-byte struct fails as a read error.
  const Case cases[] = {
      {0x33000, true, true, 0},        {0x31000, true, true, 0},
      {0x33001, false, true, 0},       {0x33002, false, true, 0},
      {0x30FFF, true, false, BAERR_BADVERSION}, {0x33003, false, false, BAERR_BADVERSION},
      {0x33001, true, false, BAERR_READ},  // a 4-byte struct where 12 belong
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version);
    auto clump = owned(readClump(restamped(c.version, c.oldForm)));
    EXPECT_EQ(clump != nullptr, c.reads);
    if (clump != nullptr) {
      EXPECT_EQ(baclump_CountAtomics(clump.get()), 1);
      EXPECT_EQ(baclump_CountLights(clump.get()), 0);
    } else {
      // takeError returns the error the refused read left, so each case checks its own code.
      EXPECT_EQ(takeError().errorCode, c.error);
    }
  }

  std::vector<uint8_t> bytes = restamped(0x33000, true);
  // The record skips the 12-byte clump header, so the stream starts at the struct chunk.
  MemoryRecord record = {bytes.data() + 12, static_cast<uint32_t>(bytes.size() - 12)};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ClumpChunkInfo info = {-1, -1, -1};
  uint32_t consumed = 0;
  EXPECT_EQ(baclump_StreamReadStruct(stream.get(), &info, &consumed), &info);
  EXPECT_EQ(info.numAtomics, 1);
  EXPECT_EQ(info.numLights, 0);
  EXPECT_EQ(info.numCameras, 0);
  // 16 bytes consumed is the struct's 12-byte header plus its 4-byte body. The counts the old form
  // lacks come back 0, not the -1 they were seeded with.
  EXPECT_EQ(consumed, 16u);
}

TEST_F(ClumpTest, AnUnusedGeometryListEntryIsDestroyed) {
  // Two atomics on two geometries; the second atomic's chunk then names geometry 0 too.
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  auto a = owned(sphereGeometry({{0, 0, 0}, 1.0f}));
  auto b = owned(sphereGeometry({{0, 0, 0}, 2.0f}));
  atomicOn(clump.get(), root, a.get());
  atomicOn(clump.get(), root, b.get());
  a.reset();
  b.reset();
  std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  // Every atomic now names geometry 0, so list entry 1 is read but never attached to anything.
  for (const ChunkAt& c : chunksOfType(bytes, CHUNK_ATOMIC)) setU32At(bytes, structBody(c) + 4, 0);
  const int32_t destroyedBefore = geometryCounts.unmade;
  auto back = owned(readClump(bytes));
  ASSERT_NE(back, nullptr);
  // unmade counts geometries destroyed, so the unused entry adds exactly one.
  EXPECT_EQ(geometryCounts.unmade, destroyedBefore + 1) << "the entry no atomic took";
  EXPECT_EQ(atomicsOf(back.get())[0]->geometry->refCount, 2);
}

int32_t clumpRightsCalls = 0;
uint32_t rightsSeen = 0;
// Counts its calls, keeps the data word it was handed and returns the object unchanged.
void* rightsCallBack(void* object, int32_t, int32_t, uint32_t data) {
  ++clumpRightsCalls;
  rightsSeen = data;
  return object;
}

class RightsTest : public ClumpTest {
 protected:
  // The atomic plugin and its rights callback are registered in the fixture's beforeOpen hook. If
  // either registration fails, the test stops.
  void beforeOpen() override {
    ClumpTest::beforeOpen();
    ASSERT_GE(baclump_RegisterAtomicPlugin(0, 0x116, nullptr, nullptr, nullptr), 0);
    ASSERT_GE(baclump_SetAtomicStreamRightsCallBack(0x116, rightsCallBack), 0);
  }
};

TEST_F(RightsTest, RightsSubChunkGivesTheAtomicBackToItsPlugin) {
  auto plain = owned(p2core_PipelineCreate());
  auto skinned = owned(p2core_PipelineCreate());
  // Only this pipeline carries a plugin id and data, and those are what the writer stores as
  // rights.
  skinned->pluginId = 0x116;
  skinned->pluginData = 0xBEEF;
  auto clump = owned(clumpOfAtomics(2));
  std::vector<Atomic*> atomics = atomicsOf(clump.get());
  atomics[0]->pipeline = skinned.get();  // flags 2
  atomics[1]->pipeline = plain.get();    // flags 1
  const std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  const std::vector<ChunkAt> chunks = chunksOfType(bytes, CHUNK_ATOMIC);
  ASSERT_EQ(chunks.size(), 2u);
  // Struct, then the extension: 8 bytes of rights in a sub-chunk for the first, nothing for the second.
  EXPECT_EQ(chunks[0].length, 12 + 16 + 12 + 12 + 8u);
  EXPECT_EQ(chunks[1].length, 12 + 16 + 12u);
  // Offsets are counted from the atomic chunk's header: 12 header + 12 struct header + 16 struct =
  // 40. The 12-byte extension header puts the rights sub-chunk type at 52, and its own 12-byte
  // header puts the plugin id at 64 and the data at 68.
  EXPECT_EQ(u32At(bytes, chunks[0].at + 52), PLUGIN_ID_ATOMICRIGHTS);
  EXPECT_EQ(u32At(bytes, chunks[0].at + 64), 0x116u);
  EXPECT_EQ(u32At(bytes, chunks[0].at + 68), 0xBEEFu);

  clumpRightsCalls = 0;
  auto back = owned(readClump(bytes));
  ASSERT_NE(back, nullptr);
  // Only the atomic with a rights sub-chunk triggers the callback, which is handed the stored
  // data.
  EXPECT_EQ(clumpRightsCalls, 1);
  EXPECT_EQ(rightsSeen, 0xBEEFu);
  back.reset();
  plain.reset();
}

TEST_F(ClumpTest, StandAloneAtomicChunk) {
  auto geometry = owned(sphereGeometry({{1, 1, 1}, 3.0f}));
  // The atomic belongs to no clump and hangs on no frame.
  auto atomic = owned(atomicOn(nullptr, nullptr, geometry.get()));
  atomic->object.flags = ATOMIC_RENDER;
  geometry.reset();
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_EQ(baclump_AtomicStreamWriteAlone(atomic.get(), out.get()), atomic.get());
  std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  // The chunk written alone is its 12-byte header plus the size the atomic reports.
  EXPECT_EQ(bytes.size(), 12 + baclump_AtomicStreamGetSize(atomic.get()));
  atomic.reset();

  MemoryRecord in = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &in));
  ASSERT_TRUE(babinary_FindChunk(stream.get(), CHUNK_ATOMIC, nullptr, nullptr));
  auto back = owned(baclump_AtomicStreamReadAlone(stream.get()));
  stream.reset();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->object.frame, nullptr);
  EXPECT_EQ(back->object.flags, ATOMIC_RENDER);
  ASSERT_NE(back->geometry, nullptr);
  // The atomic that was read is the only holder of the geometry it read.
  EXPECT_EQ(back->geometry->refCount, 1);
  EXPECT_FLOAT_EQ(back->boundingSphere.radius, 3.0f);
}

TEST_F(ClumpTest, WritingRefusesWhatHasNoPlaceInTheFile) {
  auto elsewhere = owned(baframe_Create());  // outlives the clump's light on it
  auto clump = owned(clumpOfAtomics(1));
  // A second atomic without geometry has nothing to name in a geometry list, so writing yields no
  // bytes.
  atomicOn(clump.get(), baclump_GetFrame(clump.get()), nullptr);  // no geometry
  EXPECT_TRUE(clumpBytes(clump.get()).empty());
  takeError();

  clump = owned(clumpOfAtomics(1));
  // The clump itself is fine here. Only its light sits on a frame that is not under the clump's
  // frame.
  Light* light = balight_Create(LIGHT_POINT);
  balight_SetFrame(light, elsewhere.get());
  baclump_AddLight(clump.get(), light);
  EXPECT_TRUE(clumpBytes(clump.get()).empty()) << "a light on a frame outside the hierarchy";
  takeError();
}

// A clump with a light and a camera, as bytes; where its chunks are.
std::vector<uint8_t> fullClump() {
  auto clump = owned(ModelwriterCube());
  std::vector<uint8_t> bytes = clumpBytes(clump.get());
  clump.reset();
  return bytes;
}

TEST_F(ClumpTest, BadClumpsAreRefused) {
  const std::vector<uint8_t> whole = fullClump();
  ASSERT_FALSE(whole.empty());
  const std::vector<ChunkAt> chunks = chunksOf(whole);
  const ChunkAt atomic = firstChunk(chunks, CHUNK_ATOMIC);
  const ChunkAt light = firstChunk(chunks, CHUNK_LIGHT);
  const ChunkAt list = firstChunk(chunks, CHUNK_GEOMETRYLIST);
  // The struct chunk before the light chunk holds the light's frame index.
  const size_t lightIndex = light.at - 4;

  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Each case overwrites one word of an intact file. Index fields get a value past their list or
  // one that is negative as a signed 32-bit number. The clump counts sit at 24, 28 and 32. A
  // geometry count of 0x10000000 claims more entries than its chunk can hold.
  const Case cases[] = {
      {"an atomic frame index past the list", structBody(atomic), 7},
      {"a negative atomic frame index", structBody(atomic), 0xFFFFFFFF},
      {"a geometry index past the list", structBody(atomic) + 4, 1},
      {"a negative geometry index", structBody(atomic) + 4, 0x80000000},
      {"a light frame index past the list", lightIndex, 3},
      {"a negative atomic count", 24, 0xFFFFFFFF},
      {"a negative light count", 28, 0xFFFFFFFE},
      {"a negative camera count", 32, 0x80000000},
      {"a negative geometry count", structBody(list), 0xFFFFFFFF},
      {"a geometry count past its chunk", structBody(list), 0x10000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = whole;
    setU32At(bytes, c.at, c.value);
    EXPECT_EQ(readClump(bytes), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }

  // Struct chunks longer than their records: an atomic of 20 bytes, a light of 28.
  for (const auto& [what, chunk] : {std::pair{"atomic struct of 20 bytes", atomic}, {"light struct of 28 bytes", light}}) {
    SCOPED_TRACE(what);
    std::vector<uint8_t> bytes = whole;
    // Example: an atomic struct of 16 bytes gets length 20, and 4 zero bytes go in right after its
    // old body. Lengths come from the unmodified whole, so each grows by exactly 4.
    const size_t structHeader = chunk.at + 12;
    setU32At(bytes, structHeader + 4, u32At(bytes, structHeader + 4) + 4);
    bytes.insert(bytes.begin() + static_cast<long>(structHeader + 12 + u32At(whole, structHeader + 4)), 4, 0);
    // Every chunk around it grows by the same 4 bytes.
    for (const ChunkAt& around : chunks) {
      // around contains the chunk when its range, header included, surrounds chunk.at. The test is
      // strict, so the chunk itself is grown separately below.
      if (around.at < chunk.at && chunk.at < around.at + 12 + around.length) setU32At(bytes, around.at + 4, around.length + 4);
    }
    setU32At(bytes, chunk.at + 4, chunk.length + 4);
    EXPECT_EQ(readClump(bytes), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }

  // Every prefix from one full header up to one byte short is refused. After each refusal, no
  // atomic, light, geometry, clump or camera made while reading is still alive.
  for (size_t cut = 12; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(readClump(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
    ASSERT_EQ(atomicCounts.alive() + lightCounts.alive() + geometryCounts.alive() + clumpCounts.alive() +
                  cameraCounts.alive(),
              0)
        << "a refused clump leaves nothing behind";
  }
}

}  // namespace

namespace {

size_t largestRequest = 0;
// Each hook records the largest size asked for, then passes the call on to the C library.
void* notingMalloc(size_t size) {
  largestRequest = std::max(largestRequest, size);
  return std::malloc(size);
}
void* notingRealloc(void* block, size_t size) {
  largestRequest = std::max(largestRequest, size);
  return std::realloc(block, size);
}
void* notingCalloc(size_t count, size_t size) {
  // A calloc request counts as count times size bytes.
  largestRequest = std::max(largestRequest, count * size);
  return std::calloc(count, size);
}
const MemoryFunctions notingMemory = {notingMalloc, std::free, notingRealloc, notingCalloc};

// The same engine over memory functions that note the largest block asked for.
class ClumpMemoryTest : public ClumpTest {
 protected:
  // Gives the fixture the noting functions in place of its default memory functions.
  const MemoryFunctions* memoryFunctions() const override { return &notingMemory; }
};

// A short file whose list chunks claim far more than it holds costs no more memory
// than the bytes really there, whichever list claims it.
TEST_F(ClumpMemoryTest, ClaimedCountsBeyondTheFileAllocateNoMoreThanItHolds) {
  const std::vector<uint8_t> whole = fullClump();
  const std::vector<ChunkAt> chunks = chunksOf(whole);
  const ChunkAt frames = firstChunk(chunks, CHUNK_FRAMELIST);
  const ChunkAt geometries = firstChunk(chunks, CHUNK_GEOMETRYLIST);
  struct Case {
    const char* name;
    ChunkAt list;
    bool structClaims;  // the count's struct chunk claims the records too
  };
  const Case cases[] = {
      {"geometry list", geometries, false},
      {"frame list", frames, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list's struct header follows the list header at +12, and the count is the first word of
    // the struct body at +24. The file is cut right after that count.
    const size_t structAt = c.list.at + 12, countAt = structAt + 12;
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(countAt + 4));
    // Every chunk that holds the list, the list and its struct claim nearly 4 GiB.
    for (const ChunkAt& around : chunks) {
      // The <= includes the list chunk itself, and 0xFFFFFF00 sets each length just under 4 GiB.
      if (around.at <= c.list.at && c.list.at < around.at + 12 + around.length) setU32At(bytes, around.at + 4, 0xFFFFFF00u);
    }
    if (c.structClaims) setU32At(bytes, structAt + 4, 0xFFFFFF00u);
    // 0x01000000 claims 16777216 records. Even at 4 bytes each, trusting that count would ask for
    // 64 MiB, far over the bound checked below.
    setU32At(bytes, countAt, 0x01000000u);
    largestRequest = 0;
    EXPECT_EQ(readClump(bytes), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
    // 1 << 20 is 1 MiB.
    EXPECT_LT(largestRequest, size_t{1} << 20);
  }
}

}  // namespace
