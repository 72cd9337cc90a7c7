// Large chunk bodies read straight from a file give what the same bytes give from memory,
// and the geometry's triangles and the mesh's indices are checked in every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "facet/chunk_reads_table.h"
#include "facet/core/bafsys.h"
#include "facet/core/bafsys_internal.h"
#include "facet/core/bamemory.h"
#include "facet/world/baclump.h"
#include "facet/world/bamesh.h"
#include "facet/world/readexact_internal.h"
#include "facet/world/world_fixture.h"
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// The file table as it was, put back however a test's case ends.
struct ChunkFileTableKeeper {
  FileFunctions* table;
  FileFunctions saved;
  ~ChunkFileTableKeeper() { *table = saved; }
};

void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  }
  ASSERT_EQ(std::fclose(out), 0);
}

// The bytes put in the file at `path` and opened there, at its first geometry chunk; null when
// the file cannot be opened or holds no geometry.
auto OpenAtGeometry(const std::string& path, const std::vector<uint8_t>& bytes) {
  PutBytes(path, bytes);
  auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
  if (in != nullptr && !babinary_FindChunk(in.get(), CHUNK_GEOMETRY, nullptr, nullptr)) in.reset();
  return in;
}

class ChunkBodyTest : public WorldsTest {};

// Whole, cut at and around every header, and with every header's length made hostile: what a
// file gives (read or refused, the error, the model, the bytes left behind) is what memory gives.
TEST_F(ChunkBodyTest, ALargeModelReadFromAFileGivesWhatMemoryGives) {
  Clump* model = ModelwriterGridClump(127);
  ASSERT_NE(model, nullptr);
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(model);
  baclump_Destroy(model);
  ASSERT_GT(bytes.size(), 1000000u);
  TempFolder folder;
  const std::string scratch = folder.path + "/model.bin";
  std::vector<std::vector<uint8_t>> variants = {bytes};
  std::vector<size_t> headers;
  chunkreads::Headers(bytes, 0, bytes.size(), headers);
  for (size_t at : headers) {
    for (size_t cut : {at, at + CHUNK_HEADER_SIZE + 1, at + CHUNK_HEADER_SIZE + 70000})
      if (cut < bytes.size()) variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    const uint32_t length = getU32(bytes, at + 4);
    for (uint32_t hostile : {0xFFFFFFF0u, length + 8, length - 4}) {
      variants.push_back(bytes);
      setU32(variants.back(), at + 4, hostile);
    }
  }
  int read = 0;
  for (size_t i = 0; i < variants.size(); ++i) {
    {
      SCOPED_TRACE(testing::Message() << "variant " << i << " of " << variants.size());
      chunkreads::ExpectFileReadsAsMemory(variants[i], scratch, chunkreads::ReadClumpBack);
    }
    bool whole = false;
    MemoryRecord record = {variants[i].data(), static_cast<uint32_t>(variants[i].size())};
    auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    chunkreads::ReadClumpBack(in.get(), &whole);
    takeError();
    read += whole ? 1 : 0;
  }
  // The whole model and the variants whose change a reader skips over read; the rest are refused.
  EXPECT_GE(read, 1);
  EXPECT_LT(read, static_cast<int>(variants.size()));
}

using WindowTest = WorldTest;

// A body a file holds whole is read through a window: it gives the body's bytes and no more,
// and when it goes the file stands after the body, however much of it was read.
TEST_F(WindowTest, AFileBodyEndsWhereItsLengthSaysAndTheFileGoesOnAfterIt) {
  constexpr uint32_t body = 100000;
  std::vector<uint8_t> bytes(body + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  TempFolder folder;
  const std::string path = folder.path + "/body.bin";
  PutBytes(path, bytes);
  struct Case {
    const char* what;
    uint32_t read;  // bytes asked of the body at once
    uint32_t skip;  // then skipped in it
    uint32_t got;   // what the read gave
    bool skipped;
  };
  const Case cases[] = {{"read whole", body, 0, body, true},
                        {"read past its end", body + 8, 0, body, true},
                        {"read in part, the rest left", 1000, 0, 1000, true},
                        {"skipped in part", 10, 500, 10, true},
                        {"skipped past its end", 10, body, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> got(c.read);
    {
      const world::ChunkBody chunk(in.get(), body);
      ASSERT_NE(chunk.stream(), nullptr);
      ASSERT_EQ(chunk.stream()->type, STREAM_CUSTOM) << "read in place, not copied";
      EXPECT_EQ(bastream_Read(chunk.stream(), got.data(), c.read), c.got);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.got, bytes.begin()));
      if (c.skip > 0) {
        EXPECT_EQ(bastream_Skip(chunk.stream(), c.skip) != nullptr, c.skipped);
      }
      takeError();
    }
    uint8_t after[8] = {};
    ASSERT_EQ(bastream_Read(in.get(), after, 8), 8u);
    EXPECT_TRUE(std::equal(after, after + 8, bytes.begin() + body));
  }
}

// Whether a file holds the body is asked of the runtime library's files directly, and through
// the file table when the game has put its own in place: either way a body the file holds is
// read through a window, and one that claims more than the file holds is not.
TEST_F(WindowTest, AFileHoldsTheBodyOrNotWhicheverFileTableReadsIt) {
  constexpr uint32_t body = 100000;
  std::vector<uint8_t> bytes(body + 8, 0x5A);
  TempFolder folder;
  const std::string path = folder.path + "/body.bin";
  PutBytes(path, bytes);
  FileFunctions* table = bafsys_GetFileInterface();
  const FileFunctions runtime = *table;
  const ChunkFileTableKeeper restore{table, runtime};
  struct Case {
    const char* what;
    bool ownTable;
    uint32_t length;
    bool window;
  };
  // The body follows 8 bytes already read.
  const Case cases[] = {{"the runtime's table, a body the file holds", false, body - 8, true},
                        {"the runtime's table, a body to the file's last byte", false, body, true},
                        {"the runtime's table, a body past the file's end", false, body + 1, false},
                        {"a table of its own, a body the file holds", true, body - 8, true},
                        {"a table of its own, a body to the file's last byte", true, body, true},
                        {"a table of its own, a body past the file's end", true, body + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ownTable) {
      table->seek = [](void* file, long offset, int32_t origin) -> int32_t {
        return std::fseek(static_cast<FILE*>(file), offset, origin);
      };
      table->tell = [](void* file) -> long { return std::ftell(static_cast<FILE*>(file)); };
    }
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    uint8_t header[8];
    ASSERT_EQ(bastream_Read(in.get(), header, 8), 8u);
    {
      const world::ChunkBody chunk(in.get(), c.length);
      const bool window = chunk.stream() != nullptr && chunk.stream()->type == STREAM_CUSTOM;
      EXPECT_EQ(window, c.window);
      takeError();
    }
    in.reset();
    *table = runtime;
  }
}

// Pieces of a body a file holds are filled in one read without moving the body, only through
// the runtime library's table and only for what the body holds.
TEST_F(WindowTest, PiecesArePeekedWithoutMovingTheBody) {
  constexpr uint32_t body = 100000;
  constexpr uint32_t mostLead = 70000;
  std::vector<uint8_t> bytes(mostLead + body + 8);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
  TempFolder folder;
  const std::string path = folder.path + "/body.bin";
  PutBytes(path, bytes);
  FileFunctions* table = bafsys_GetFileInterface();
  const ChunkFileTableKeeper restore{table, *table};
  struct Case {
    const char* what;
    uint32_t lead;       // bytes read and skipped in the file before the body
    uint32_t readFirst;  // bytes read through the body before the peek
    uint32_t first, second;
    bool ownTable;
    bool peeked;
  };
  const Case cases[] = {{"at the body's start", 0, 0, 7000, 30000, false, true},
                        {"after bytes read through the stream's buffer", 0, 37, 5, 60000, false, true},
                        {"to the body's last byte", 0, 1000, 90000, 9000, false, true},
                        {"past the body's end", 0, 1000, 90000, 9001, false, false},
                        {"a body after bytes the file skipped", mostLead, 37, 5, 60000, false, true},
                        {"through a table of the game's own", 0, 0, 10, 10, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ownTable) table->read = [](void* buffer, size_t size, size_t count, void* file) -> size_t {
      return std::fread(buffer, size, count, static_cast<FILE*>(file));
    };
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    if (c.lead > 0) {
      uint8_t some[5];
      ASSERT_EQ(bastream_Read(in.get(), some, 5), 5u);
      ASSERT_NE(bastream_Skip(in.get(), c.lead - 5), nullptr);
    }
    const auto start = bytes.begin() + c.lead;
    {
      const world::ChunkBody chunk(in.get(), body);
      ASSERT_NE(chunk.stream(), nullptr);
      std::vector<uint8_t> before(c.readFirst), first(c.first), second(c.second);
      ASSERT_EQ(bastream_Read(chunk.stream(), before.data(), c.readFirst), c.readFirst);
      const FilePiece pieces[] = {{first.data(), c.first}, {second.data(), c.second}};
      ASSERT_EQ(chunk.peek(pieces, 2), c.peeked);
      if (c.peeked) {
        EXPECT_TRUE(std::equal(first.begin(), first.end(), start + c.readFirst));
        EXPECT_TRUE(std::equal(second.begin(), second.end(), start + c.readFirst + c.first));
      }
      // The body has not moved.
      uint8_t next[4] = {};
      ASSERT_EQ(bastream_Read(chunk.stream(), next, 4), 4u);
      EXPECT_TRUE(std::equal(next, next + 4, start + c.readFirst));
    }
    uint8_t after[8] = {};
    ASSERT_EQ(bastream_Read(in.get(), after, 8), 8u);
    EXPECT_TRUE(std::equal(after, after + 8, start + body));
    in.reset();
    *table = restore.saved;
  }
}

using GeometryAtOnceTest = WorldTest;

// A geometry of every array and `targets` morph targets, n triangles over n + 2 vertices, large
// enough to be read from a file where it lies.
std::vector<uint8_t> AtOnceGeometryChunk(int32_t n, int32_t targets) {
  auto geometry = owned(bageomet_Create(n + 2, n, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_PRELIT |
                                                      GEOMETRY_TEXTURED));
  if (targets > 1) {
    EXPECT_GE(bageomet_AddMorphTargets(geometry.get(), targets - 1), 0);
  }
  for (int32_t i = 0; i < n; ++i) {
    bageomet_SetTriangleVertexIndices(geometry.get(), &geometry->triangles[i], static_cast<uint16_t>(i),
                                      static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 1));
  }
  for (int32_t i = 0; i < n + 2; ++i) {
    const auto f = static_cast<float>(i);
    for (int32_t k = 0; k < geometry->numMorphTargets; ++k) {
      geometry->morphTarget[k].verts[i] = {f, 0.5f * f + static_cast<float>(k), -f};
      geometry->morphTarget[k].normals[i] = {0, 1, 0.25f * f - static_cast<float>(k)};
    }
    geometry->texCoords[0][i] = {f / 8, -f / 16};
    geometry->preLitLum[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 7), 90, 255};
  }
  return written([&](Stream* s) { return bageomet_StreamWrite(geometry.get(), s) != nullptr; });
}

// A string chunk of `lead` bytes of `fill`, which a geometry reader skips.
std::vector<uint8_t> leadChunk(uint32_t lead, uint8_t fill) {
  return written([&](Stream* s) {
    const std::vector<uint8_t> filler(lead, fill);
    return babinary_WriteChunkHeader(s, CHUNK_STRING, lead, LIBRARY_VERSION, LIBRARY_BUILD) != nullptr &&
           (lead == 0 || bastream_Write(s, filler.data(), lead) != nullptr);
  });
}

// The geometry of the stream's next geometry chunk, written back; nothing, with `read` false,
// when none is read.
std::vector<uint8_t> geometryReadBack(Stream* in, bool* read) {
  Geometry* geometry = babinary_FindChunk(in, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(in) : nullptr;
  *read = geometry != nullptr;
  if (geometry == nullptr) return {};
  auto owner = owned(geometry);
  return written([&](Stream* s) { return bageomet_StreamWrite(geometry, s) != nullptr; });
}

// The geometry's arrays read from a file in one go give what memory gives, and so does every
// variant whose target flags the one read cannot take (normals left out, positions refused, a
// flag of another true value) or whose counts no longer fit.
TEST_F(GeometryAtOnceTest, AGeometryReadFromAFileInOneGoGivesWhatMemoryGives) {
  constexpr int32_t n = 6000;
  const uint32_t nv = n + 2;
  // The chunk header, the struct header and its 28 bytes, the arrays, the first target's sphere;
  // the second target's flags follow the first's flags, positions, normals and its own sphere.
  const size_t flags = 12 + 12 + 28 + 4 * nv + 8 * nv + 8 * size_t{n} + 16;
  const size_t secondFlags = flags + 8 + 24 * size_t{nv} + 16;
  struct Case {
    const char* what;
    int32_t targets;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {{"as written", 1, 0, 0},
                        {"normals left out", 1, flags + 4, 0},
                        {"no positions", 1, flags, 0},
                        {"positions flagged 2", 1, flags, 2},
                        {"normals flagged 2", 1, flags + 4, 2},
                        {"one triangle more than the chunk holds", 1, 12 + 12 + 4, n + 1},
                        {"a corner past the vertices", 1, 12 + 12 + 28 + 12 * nv + 8 * 17, nv << 16},
                        {"two targets as written", 2, 0, 0},
                        {"two targets, the second's normals left out", 2, secondFlags + 4, 0},
                        {"two targets, the second without positions", 2, secondFlags, 0}};
  const std::vector<uint8_t> good = AtOnceGeometryChunk(n, 1);
  const std::vector<uint8_t> twoTargets = AtOnceGeometryChunk(n, 2);
  ASSERT_EQ(getU32(good, flags), 1u);
  ASSERT_EQ(getU32(good, flags + 4), 1u);
  ASSERT_EQ(getU32(twoTargets, secondFlags), 1u);
  ASSERT_EQ(getU32(twoTargets, secondFlags + 4), 1u);
  TempFolder folder;
  const std::string scratch = folder.path + "/geometry.bin";
  const chunkreads::Reader reader = geometryReadBack;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.targets == 1 ? good : twoTargets;
    if (c.at != 0) setU32(bytes, c.at, c.value);
    chunkreads::ExpectFileReadsAsMemory(bytes, scratch, reader);
  }
  // The geometry read from the file in one go writes back the struct chunk it was read from.
  bool read = false;
  PutBytes(scratch, good);
  auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, scratch.c_str()));
  ASSERT_NE(in, nullptr);
  const std::vector<uint8_t> back = reader(in.get(), &read);
  ASSERT_TRUE(read);
  const size_t structEnd = 12 + 12 + getU32(good, 12 + 4);
  ASSERT_GE(back.size(), structEnd);
  EXPECT_TRUE(std::equal(good.begin() + 12, good.begin() + static_cast<ptrdiff_t>(structEnd), back.begin() + 12));
}

// Behind a lead chunk of every length, a geometry's arrays and its target's vertex data read
// from the file where they lie begin as far into a cache line as they lie in the file when that
// keeps them on whole words, and on whole words anyway; the file's rest taken with them lies as
// far into a line as in the file. What the file gives is what memory gives, and targets added
// to the geometry read keep the first target's data.
TEST_F(GeometryAtOnceTest, TheArraysAndTheRestLieAsFarIntoALineAsInTheFile) {
  constexpr uint32_t LINE = 64;
  const std::vector<uint8_t> geometry = AtOnceGeometryChunk(6000, 1);
  const std::vector<uint8_t> tail(100, 0x5A);
  TempFolder folder;
  const std::string scratch = folder.path + "/placed.bin";
  const chunkreads::Reader reader = geometryReadBack;
  for (uint32_t lead : {0u, 4u, 8u, 12u, 20u, 36u, 52u, 60u, 64u, 1u, 2u, 3u, 63u}) {
    SCOPED_TRACE(lead);
    // A string chunk of `lead` bytes, which the reader skips, then the geometry and a tail.
    std::vector<uint8_t> bytes = leadChunk(lead, 0x11);
    bytes.insert(bytes.end(), geometry.begin(), geometry.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    chunkreads::ExpectFileReadsAsMemory(bytes, scratch, reader);

    auto in = OpenAtGeometry(scratch, bytes);
    ASSERT_NE(in, nullptr);
    auto read = owned(bageomet_StreamRead(in.get()));
    ASSERT_NE(read, nullptr);
    // The chunk headers before them and the struct's 28 bytes.
    const uint32_t arraysAt = CHUNK_HEADER_SIZE + lead + 2 * CHUNK_HEADER_SIZE + 28;
    const auto prelit = reinterpret_cast<uintptr_t>(read->preLitLum);
    if (arraysAt % 4 == 0) {
      EXPECT_EQ(prelit % LINE, arraysAt % LINE);
    }
    EXPECT_EQ(prelit % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read->texCoords[0]) % 4, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read->triangles) % 4, 0u);
    // The arrays, then the target's sphere and flags.
    const uint32_t verticesAt = arraysAt + (4 + 8) * 6002 + 8 * 6000 + 24;
    const MorphTarget& target = read->morphTarget[0];
    if (verticesAt % 4 == 0) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(target.verts) % LINE, verticesAt % LINE);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(target.verts) % 4, 0u);
    EXPECT_EQ(target.normals, target.verts + 6002);
    // The tail comes from the rest held, where the file puts it in a line.
    ASSERT_NE(in->held.data, nullptr);
    ASSERT_EQ(in->fileAt, static_cast<int64_t>(bytes.size() - tail.size()));
    const uint8_t* lent = bastream_TakeInPlace(in.get(), static_cast<uint32_t>(tail.size()));
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lent) % LINE, (bytes.size() - tail.size()) % LINE);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), lent));
    // Two targets more: the first keeps its data, the new ones start at zero.
    const std::vector<V3d> verts(target.verts, target.verts + 2 * 6002);
    ASSERT_EQ(bageomet_AddMorphTargets(read.get(), 2), 1);
    ASSERT_EQ(read->numMorphTargets, 3);
    const V3d* kept = read->morphTarget[0].verts;
    for (size_t i = 0; i < verts.size(); ++i) {
      ASSERT_TRUE(kept[i].x == verts[i].x && kept[i].y == verts[i].y && kept[i].z == verts[i].z) << i;
    }
    for (int k = 1; k < 3; ++k) {
      const V3d* added = read->morphTarget[k].verts;
      EXPECT_TRUE(std::all_of(added, added + 2 * 6002, [](const V3d& v) { return v.x == 0 && v.y == 0 && v.z == 0; }));
    }
  }
}

// A geometry of one vertex with positions only, whose target's data is smaller than the room
// it may have been moved by, read from a file behind a lead chunk of every length in words:
// a target added to it keeps the first target's position.
TEST_F(GeometryAtOnceTest, ATargetAddedToASmallTargetReadFromAFileKeepsItsData) {
  constexpr int32_t n = 10000;  // enough triangles over the one vertex to be read where they lie
  auto source = owned(bageomet_Create(1, n, GEOMETRY_POSITIONS));
  ASSERT_NE(source, nullptr);
  for (int32_t i = 0; i < n; ++i) bageomet_SetTriangleVertexIndices(source.get(), &source->triangles[i], 0, 0, 0);
  source->morphTarget[0].verts[0] = {1.5f, -2.25f, 3.125f};
  const std::vector<uint8_t> geometry =
      written([&](Stream* s) { return bageomet_StreamWrite(source.get(), s) != nullptr; });
  TempFolder folder;
  const std::string scratch = folder.path + "/small.bin";
  for (uint32_t lead = 0; lead < 64; lead += 4) {
    SCOPED_TRACE(lead);
    std::vector<uint8_t> bytes = leadChunk(lead, 0x22);
    bytes.insert(bytes.end(), geometry.begin(), geometry.end());
    auto in = OpenAtGeometry(scratch, bytes);
    ASSERT_NE(in, nullptr);
    auto read = owned(bageomet_StreamRead(in.get()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(bageomet_AddMorphTargets(read.get(), 1), 1);
    const V3d kept = read->morphTarget[0].verts[0];
    EXPECT_TRUE(kept.x == 1.5f && kept.y == -2.25f && kept.z == 3.125f);
    const V3d added = read->morphTarget[1].verts[0];
    EXPECT_TRUE(added.x == 0 && added.y == 0 && added.z == 0);
  }
}

using BodyMeshTest = WorldTest;

// A mesh chunk of `counts` meshes without materials, corner i of the whole run being i % 65536.
std::vector<uint8_t> MeshChunkBytes(const std::vector<uint32_t>& counts) {
  uint32_t total = 0;
  for (uint32_t c : counts) total += c;
  std::vector<uint8_t> bytes;
  auto put = [&bytes](uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put(MESHHEADER_TRILIST);
  put(static_cast<uint32_t>(counts.size()));
  put(total);
  uint32_t corner = 0;
  for (uint32_t c : counts) {
    put(c);
    put(0);
    for (uint32_t i = 0; i < c; ++i) put(corner++ % 65536);
  }
  return bytes;
}

TEST_F(BodyMeshTest, IndicesReadFromAFileInLargeBlocksComeBackInOrder) {
  // Runs that end inside the first block, at its end and past it.
  const std::vector<std::vector<uint32_t>> tables = {{300}, {100000, 162144, 50001}, {262144}, {1, 262145}};
  MaterialList none = {};
  bamatlst_Initialize(&none);
  TempFolder folder;
  const std::string path = folder.path + "/mesh.bin";
  for (const std::vector<uint32_t>& counts : tables) {
    SCOPED_TRACE(counts.size());
    const std::vector<uint8_t> bytes = MeshChunkBytes(counts);
    PutBytes(path, bytes);
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    MeshHeader* header = bamesh_StreamRead(in.get(), nullptr, &none, static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(header, nullptr) << "error " << std::hex << takeError().errorCode;
    ASSERT_EQ(header->numMeshes, counts.size());
    uint32_t corner = 0;
    uint32_t wrong = 0;
    const Mesh* meshes = bamesh_Meshes(header);
    for (size_t m = 0; m < counts.size(); ++m) {
      ASSERT_EQ(meshes[m].numIndices, counts[m]);
      for (uint32_t i = 0; i < counts[m]; ++i) wrong += meshes[m].indices[i] != corner++ % 65536 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(bamesh_HeaderIndicesBelow(header, 65536));
    EXPECT_EQ(bamesh_HeaderIndicesBelow(header, 65535), corner <= 65535) << "65535 is among the first " << corner;
    bamesh_HeaderDestroy(header);
    // The largest index, found on the way through every block.
    auto again = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(again, nullptr);
    uint32_t largest = 1234567;
    header = bamesh_StreamReadLargest(again.get(), nullptr, &none, static_cast<uint32_t>(bytes.size()), &largest);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(largest, std::min(corner - 1, 65535u));
    bamesh_HeaderDestroy(header);
    // A run cut short is refused through the file as well.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
    PutBytes(path, cut);
    auto shortIn = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(shortIn, nullptr);
    EXPECT_EQ(bamesh_StreamRead(shortIn.get(), nullptr, &none, static_cast<uint32_t>(bytes.size())), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
  bamatlst_Deinitialize(&none);
}

TEST_F(BodyMeshTest, TheLargestIndexIsFoundInEveryPosition) {
  for (uint32_t count : {1u, 7u, 8u, 9u, 33u}) {
    for (uint32_t at = 0; at < count; ++at) {
      std::vector<uint8_t> bytes = MeshChunkBytes({count});
      // Every index 1, the one at `at` 40000 (above the signed half).
      for (uint32_t i = 0; i < count; ++i) setU32(bytes, 20 + 4 * i, i == at ? 40000 : 1);
      MaterialList none = {};
      bamatlst_Initialize(&none);
      MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
      auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
      MeshHeader* header = bamesh_StreamRead(in.get(), nullptr, &none, static_cast<uint32_t>(bytes.size()));
      ASSERT_NE(header, nullptr);
      EXPECT_TRUE(bamesh_HeaderIndicesBelow(header, 40001)) << count << " " << at;
      EXPECT_FALSE(bamesh_HeaderIndicesBelow(header, 40000)) << count << " " << at;
      bamesh_HeaderDestroy(header);
      MemoryRecord again = {bytes.data(), static_cast<uint32_t>(bytes.size())};
      auto in2 = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &again));
      uint32_t largest = 0;
      header = bamesh_StreamReadLargest(in2.get(), nullptr, &none, static_cast<uint32_t>(bytes.size()), &largest);
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(largest, 40000u) << count << " " << at;
      bamesh_HeaderDestroy(header);
      bamatlst_Deinitialize(&none);
    }
  }
}

// Words whose high halves are not zero, some with the top bit set, at every place of eight and
// in the rest after them: each index is its word's low half, and only the low halves count
// towards the largest; through memory (where the words lie) and through a file (the long run in
// blocks).
TEST_F(BodyMeshTest, OnlyTheLowHalvesOfTheWordsBecomeIndices) {
  TempFolder folder;
  const std::string path = folder.path + "/mesh.bin";
  MaterialList none = {};
  bamatlst_Initialize(&none);
  for (uint32_t count : {8u, 17u, 20000u}) {
    std::vector<uint8_t> bytes = MeshChunkBytes({count});
    std::vector<uint16_t> expected;
    for (uint32_t i = 0; i < count; ++i) {
      const auto index = static_cast<uint16_t>((i * 37 + 5) % 1000);
      setU32(bytes, 20 + 4 * i, (i * 0x9E37u + 0x8001u) << 16 | index);
      expected.push_back(index);
    }
    PutBytes(path, bytes);
    for (bool file : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (file ? " through a file" : " through memory"));
      MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
      auto in = owned(file ? bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str())
                           : bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
      ASSERT_NE(in, nullptr);
      uint32_t largest = 0;
      MeshHeader* header =
          bamesh_StreamReadLargest(in.get(), nullptr, &none, static_cast<uint32_t>(bytes.size()), &largest);
      ASSERT_NE(header, nullptr);
      const Mesh& mesh = bamesh_Meshes(header)[0];
      EXPECT_EQ(std::vector<uint16_t>(mesh.indices, mesh.indices + mesh.numIndices), expected);
      EXPECT_EQ(largest, *std::max_element(expected.begin(), expected.end()));
      bamesh_HeaderDestroy(header);
    }
  }
  bamatlst_Deinitialize(&none);
}

using TriangleReadTest = WorldTest;

// A geometry of positions only, n triangles over n + 2 vertices, no materials.
std::vector<uint8_t> TrianglesChunk(int32_t n) {
  auto geometry = owned(bageomet_Create(n + 2, n, GEOMETRY_POSITIONS));
  for (int32_t i = 0; i < n; ++i) {
    bageomet_SetTriangleVertexIndices(geometry.get(), &geometry->triangles[i], static_cast<uint16_t>(i),
                                      static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
  }
  for (int32_t i = 0; i < n + 2; ++i) geometry->morphTarget[0].verts[i] = {static_cast<float>(i), 1, 2};
  return written([&](Stream* s) { return bageomet_StreamWrite(geometry.get(), s) != nullptr; });
}

Geometry* ReadTriangles(std::vector<uint8_t>& bytes) {
  return readBytes<Geometry*>(bytes, [](Stream* s) -> Geometry* {
    return babinary_FindChunk(s, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(s) : nullptr;
  });
}

// With no materials in the list, -1 is the only material a triangle may name, in any position.
TEST_F(TriangleReadTest, EveryTrianglesMaterialIsCheckedInEveryPosition) {
  constexpr size_t first = 12 + 12 + 28;
  for (int32_t n : {1, 2, 3, 4, 5, 13, 17}) {
    const std::vector<uint8_t> good = TrianglesChunk(n);
    for (int32_t i = 0; i < n; ++i) {
      const size_t at = first + 8 * static_cast<size_t>(i) + 4;
      for (uint16_t material : {uint16_t{0xFFFF}, uint16_t{0}, uint16_t{0xFFFE}, uint16_t{0x7FFF}}) {
        std::vector<uint8_t> bytes = good;
        setU32(bytes, at, (getU32(bytes, at) & 0xFFFF0000u) | material);
        auto read = owned(ReadTriangles(bytes));
        EXPECT_EQ(read != nullptr, material == 0xFFFF)
            << n << " triangles, triangle " << i << " material " << static_cast<int16_t>(material);
        if (read == nullptr) {
          EXPECT_EQ(takeError().errorCode, BAERR_READ);
        }
      }
    }
  }
}

// With materials in the list, a triangle may name any of them or none, in any position; the
// first past them, an index below none and the lowest of 16 bits are refused.
TEST_F(TriangleReadTest, EveryTrianglesMaterialIsCheckedAgainstTheList) {
  constexpr size_t first = 12 + 12 + 28;
  for (int32_t materials : {1, 3}) {
    for (int32_t n : {1, 4, 5, 9, 13}) {
      // The list holds the materials the triangles name.
      if (n < materials) continue;
      auto geometry = owned(bageomet_Create(n + 2, n, GEOMETRY_POSITIONS));
      std::vector<Material*> list;
      for (int32_t m = 0; m < materials; ++m) list.push_back(bamateri_Create());
      for (int32_t i = 0; i < n; ++i) {
        bageomet_SetTriangleVertexIndices(geometry.get(), &geometry->triangles[i], static_cast<uint16_t>(i),
                                          static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
        bageomet_SetTriangleMaterial(geometry.get(), &geometry->triangles[i], list[static_cast<size_t>(i % materials)]);
      }
      for (Material* m : list) bamateri_Destroy(m);
      for (int32_t i = 0; i < n + 2; ++i) geometry->morphTarget[0].verts[i] = {static_cast<float>(i), 1, 2};
      const std::vector<uint8_t> good =
          written([&](Stream* s) { return bageomet_StreamWrite(geometry.get(), s) != nullptr; });
      for (int32_t i = 0; i < n; ++i) {
        const size_t at = first + 8 * static_cast<size_t>(i) + 4;
        const auto last = static_cast<uint16_t>(materials - 1);
        for (uint16_t material :
             {uint16_t{0xFFFF}, uint16_t{0}, last, static_cast<uint16_t>(materials), uint16_t{0xFFFE}, uint16_t{0x8000}}) {
          std::vector<uint8_t> bytes = good;
          setU32(bytes, at, (getU32(bytes, at) & 0xFFFF0000u) | material);
          auto read = owned(ReadTriangles(bytes));
          const bool named = material == 0xFFFF || material < materials;
          EXPECT_EQ(read != nullptr, named) << materials << " materials, " << n << " triangles, triangle " << i
                                            << " material " << static_cast<int16_t>(material);
          if (read != nullptr) {
            EXPECT_EQ(read->triangles[i].matIndex, static_cast<int16_t>(material));
          } else {
            EXPECT_EQ(takeError().errorCode, BAERR_READ);
          }
        }
      }
    }
  }
}

TEST_F(TriangleReadTest, EveryCornerOfEveryTriangleIsCheckedAndRearranged) {
  // The triangle words follow the chunk header, the struct header and the 28 bytes of counts.
  constexpr size_t first = 12 + 12 + 28;
  for (int32_t n : {1, 2, 3, 4, 5, 13, 17}) {
    std::vector<uint8_t> good = TrianglesChunk(n);
    {
      auto read = owned(ReadTriangles(good));
      ASSERT_NE(read, nullptr) << n;
      for (int32_t i = 0; i < n; ++i) {
        const Triangle& t = read->triangles[i];
        EXPECT_EQ(t.vertIndex[0], i);
        EXPECT_EQ(t.vertIndex[1], i + 1);
        EXPECT_EQ(t.vertIndex[2], i + 2);
        EXPECT_EQ(t.matIndex, GEOMETRY_NOMATERIAL);
      }
    }
    const auto numVertices = static_cast<uint32_t>(n + 2);
    for (int32_t i = 0; i < n; ++i) {
      for (int corner = 0; corner < 3; ++corner) {
        // Corner 0 is the high half of the first word, 1 its low half, 2 the high half of the second.
        const size_t at = first + 8 * static_cast<size_t>(i) + (corner == 2 ? 4 : 0);
        for (uint32_t index : {numVertices - 1, numVertices, 0xFFFFu}) {
          std::vector<uint8_t> bytes = good;
          const uint32_t word = getU32(bytes, at);
          setU32(bytes, at, corner == 1 ? (word & 0xFFFF0000u) | index : (word & 0xFFFFu) | index << 16);
          auto read = owned(ReadTriangles(bytes));
          const bool named = index < numVertices;
          EXPECT_EQ(read != nullptr, named) << n << " triangles, triangle " << i << " corner " << corner << " index "
                                            << index;
          if (read != nullptr) {
            EXPECT_EQ(read->triangles[i].vertIndex[corner], index);
          } else {
            EXPECT_EQ(takeError().errorCode, BAERR_READ);
          }
        }
      }
    }
  }
}

// A geometry of n triangles over n + 2 vertices with its mesh, whose indices are checked as they
// are read: each in turn names the last vertex, the first past them, or the last of 16 bits.
TEST_F(TriangleReadTest, EveryMeshIndexIsCheckedAgainstTheVertices) {
  for (int32_t n : {1, 6, 9, 40}) {
    auto geometry = owned(bageomet_Create(n + 2, n, GEOMETRY_POSITIONS));
    for (int32_t i = 0; i < n; ++i) {
      bageomet_SetTriangleVertexIndices(geometry.get(), &geometry->triangles[i], static_cast<uint16_t>(i),
                                        static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
    }
    for (int32_t i = 0; i < n + 2; ++i) geometry->morphTarget[0].verts[i] = {static_cast<float>(i), 1, 2};
    ASSERT_NE(bageomet_Unlock(geometry.get()), nullptr);
    ASSERT_NE(geometry->mesh, nullptr);
    const std::vector<uint8_t> good = written([&](Stream* s) { return bageomet_StreamWrite(geometry.get(), s) != nullptr; });
    // The mesh chunk: its header, then flags, meshes, indices, and each mesh's count, material
    // and indices.
    size_t mesh = 0;
    uint32_t total = 0;
    for (size_t at = 0; at + 24 <= good.size(); at += 4) {
      if (getU32(good, at) == PLUGIN_ID_MESHEXT && getU32(good, at + 16) == 1 &&
          getU32(good, at + 4) == 12 + 8 + 4 * getU32(good, at + 20)) {
        mesh = at + 12;
        total = getU32(good, at + 20);
        break;
      }
    }
    ASSERT_NE(mesh, 0u) << n;
    ASSERT_GE(total, 3u);
    const auto numVertices = static_cast<uint32_t>(n + 2);
    for (uint32_t i = 0; i < total; ++i) {
      for (uint32_t index : {numVertices - 1, numVertices, 0xFFFFu}) {
        std::vector<uint8_t> bytes = good;
        setU32(bytes, mesh + 20 + 4 * i, index);
        auto read = owned(ReadTriangles(bytes));
        EXPECT_EQ(read != nullptr, index < numVertices) << n << " triangles, index " << i << " set to " << index;
        if (read == nullptr) {
          EXPECT_EQ(takeError().errorCode, BAERR_READ);
        }
      }
    }
  }
}

}  // namespace

using HeldRestTest = WorldTest;

// Pieces taken from a body a file holds bring the file's rest with them when it is small: the
// file's stream then reads it from memory, giving the same bytes as the file to the file's end
// and the end of the stream past it; a rest too large, none at all, or pieces peeked and not
// taken leave the file to be read as before.
TEST_F(HeldRestTest, TheFilesRestTakenWithThePiecesReadsAsTheFile) {
  constexpr uint32_t body = 100000;
  constexpr uint32_t lead = 40;
  struct Case {
    const char* what;
    uint32_t tail;   // the file's bytes after the body
    uint32_t piece;  // taken after 10 bytes of the body were read
    bool take;
    bool held;
  };
  constexpr uint32_t most = world::ChunkBody::REST_MOST;
  const Case cases[] = {{"a small rest", 5000, 30000, true, true},
                        {"a rest of the most held", most - (body - 10 - 30000), 30000, true, true},
                        {"a rest one byte too large", most - (body - 10 - 30000) + 1, 30000, true, false},
                        {"the pieces to the file's end", 0, body - 10, true, false},
                        {"peeked, not taken", 5000, 30000, false, false}};
  TempFolder folder;
  const std::string path = folder.path + "/rest.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(lead + body + c.tail);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 11 + i / 509);
    PutBytes(path, bytes);
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->fileSize, static_cast<int64_t>(bytes.size())) << "the size is known from the open";
    std::vector<uint8_t> got(lead);
    ASSERT_EQ(bastream_Read(in.get(), got.data(), lead), lead);
    {
      world::ChunkBody chunk(in.get(), body);
      ASSERT_NE(chunk.stream(), nullptr);
      uint8_t head[10];
      ASSERT_EQ(bastream_Read(chunk.stream(), head, sizeof head), sizeof head);
      std::vector<uint8_t> first(c.piece);
      const FilePiece pieces[] = {{first.data(), c.piece}};
      ASSERT_TRUE(chunk.peek(pieces, 1, true));
      EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin() + lead + 10));
      if (c.take) {
        ASSERT_TRUE(chunk.take(c.piece));
      }
      EXPECT_EQ(in->held.data != nullptr, c.held);
      // The body goes on after the pieces taken, or where it stood.
      const size_t next = lead + 10 + (c.take ? c.piece : 0);
      const uint32_t left = static_cast<uint32_t>(std::min<size_t>(20, lead + body - next));
      uint8_t some[20];
      ASSERT_EQ(bastream_Read(chunk.stream(), some, left), left);
      EXPECT_TRUE(std::equal(some, some + left, bytes.begin() + static_cast<ptrdiff_t>(next)));
    }
    // The file stands after the body; its rest reads whole, then ends.
    std::vector<uint8_t> rest(c.tail + 8);
    EXPECT_EQ(bastream_Read(in.get(), rest.data(), static_cast<uint32_t>(rest.size())), c.tail);
    EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + c.tail, bytes.begin() + lead + body));
    EXPECT_EQ(in->fileAt, static_cast<int64_t>(bytes.size()));
  }
}

// A file stream holding its rest reads, skips and lends its bytes in place as a memory stream
// does, and refuses a skip past the file's end as the memory stream does.
TEST_F(HeldRestTest, AHeldRestReadsSkipsAndLendsItsBytes) {
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 5 + i / 253);
  TempFolder folder;
  const std::string path = folder.path + "/rest.bin";
  PutBytes(path, bytes);
  auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
  ASSERT_NE(in, nullptr);
  uint8_t head[100];
  ASSERT_EQ(bastream_Read(in.get(), head, sizeof head), sizeof head);
  EXPECT_EQ(bastream_TakeInPlace(in.get(), 4), nullptr) << "a file not held lends nothing";
  // The caller read the bytes from 150 on; the stream moves past 50.
  auto* rest = static_cast<uint8_t*>(bamemory_Malloc(bytes.size() - 150));
  ASSERT_NE(rest, nullptr);
  std::copy(bytes.begin() + 150, bytes.end(), rest);
  ASSERT_TRUE(bastream_HoldFileRest(in.get(), rest, bytes.size() - 150, 50));
  EXPECT_FALSE(bastream_HoldFileRest(in.get(), rest, 1, 0)) << "held once";
  EXPECT_EQ(in->fileAt, 150);
  uint8_t got[10];
  ASSERT_EQ(bastream_Read(in.get(), got, sizeof got), sizeof got);
  EXPECT_TRUE(std::equal(got, got + sizeof got, bytes.begin() + 150));
  ASSERT_NE(bastream_Skip(in.get(), 1000), nullptr);
  const uint8_t* lent = bastream_TakeInPlace(in.get(), 100);
  ASSERT_NE(lent, nullptr);
  EXPECT_TRUE(std::equal(lent, lent + 100, bytes.begin() + 1160));
  EXPECT_EQ(bastream_TakeInPlace(in.get(), 3000), nullptr) << "more than is left";
  EXPECT_EQ(in->fileAt, 1260);
  EXPECT_EQ(bastream_Skip(in.get(), 2000), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
  EXPECT_EQ(bastream_Read(in.get(), got, 1), 0u);
  EXPECT_EQ(in->fileAt, static_cast<int64_t>(bytes.size()));
  takeError();
  // Only a file opened by name for reading holds its rest.
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto memory = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  uint8_t one = 0;
  EXPECT_FALSE(bastream_HoldFileRest(memory.get(), &one, 1, 0));
}

// A rest whose bytes begin part way into the memory handed over reads, skips and lends from
// where they begin, and the memory goes whole when the file closes.
TEST_F(HeldRestTest, ARestBeginningPartWayIntoItsMemoryReadsFromWhereItBegins) {
  std::vector<uint8_t> bytes(2000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  TempFolder folder;
  const std::string path = folder.path + "/rest.bin";
  PutBytes(path, bytes);
  for (size_t start : {size_t{1}, size_t{13}, size_t{63}}) {
    SCOPED_TRACE(start);
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    uint8_t head[100];
    ASSERT_EQ(bastream_Read(in.get(), head, sizeof head), sizeof head);
    // The caller read the bytes from 120 on, `start` bytes into its memory; the stream moves past 20.
    const size_t size = bytes.size() - 120;
    auto* memory = static_cast<uint8_t*>(bamemory_Malloc(start + size));
    ASSERT_NE(memory, nullptr);
    std::fill(memory, memory + start, uint8_t{0xEE});
    std::copy(bytes.begin() + 120, bytes.end(), memory + start);
    ASSERT_TRUE(bastream_HoldFileRest(in.get(), memory, size, 20, start));
    EXPECT_EQ(in->fileAt, 120);
    uint8_t got[10];
    ASSERT_EQ(bastream_Read(in.get(), got, sizeof got), sizeof got);
    EXPECT_TRUE(std::equal(got, got + sizeof got, bytes.begin() + 120));
    ASSERT_NE(bastream_Skip(in.get(), 500), nullptr);
    const uint8_t* lent = bastream_TakeInPlace(in.get(), 100);
    EXPECT_EQ(lent, memory + start + 510);
    ASSERT_NE(lent, nullptr);
    EXPECT_TRUE(std::equal(lent, lent + 100, bytes.begin() + 630));
    EXPECT_EQ(bastream_TakeInPlace(in.get(), static_cast<uint32_t>(size - 610 + 1)), nullptr) << "one byte more than is left";
    std::vector<uint8_t> last(size - 610 + 5);
    EXPECT_EQ(bastream_Read(in.get(), last.data(), static_cast<uint32_t>(last.size())), size - 610);
    EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
    EXPECT_TRUE(std::equal(last.begin(), last.begin() + static_cast<ptrdiff_t>(size - 610), bytes.begin() + 730));
    EXPECT_EQ(in->fileAt, static_cast<int64_t>(bytes.size()));
  }
}

// Two geometries in one file: the first's arrays come straight from the file with the rest,
// the second is read from the rest in memory; both give what memory gives, whole, cut and with
// hostile lengths.
TEST_F(HeldRestTest, AGeometryAfterTheRestWasTakenReadsAsFromMemory) {
  const std::vector<uint8_t> first = AtOnceGeometryChunk(6000, 1);
  const std::vector<uint8_t> second = AtOnceGeometryChunk(9000, 2);
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  const chunkreads::Reader reader = [](Stream* in, bool* read) -> std::vector<uint8_t> {
    std::vector<uint8_t> out;
    *read = true;
    for (int k = 0; k < 2 && *read; ++k) {
      const std::vector<uint8_t> back = geometryReadBack(in, read);
      out.insert(out.end(), back.begin(), back.end());
    }
    return out;
  };
  std::vector<std::vector<uint8_t>> variants = {both};
  for (size_t cut : {first.size() + 100, first.size() + 40000, both.size() - 1}) {
    variants.emplace_back(both.begin(), both.begin() + static_cast<ptrdiff_t>(cut));
  }
  for (uint32_t hostile : {0xFFFFFFF0u, 200000u}) {
    variants.push_back(both);
    setU32(variants.back(), first.size() + 4, hostile);
    variants.push_back(both);
    setU32(variants.back(), first.size() + 12 + 4, hostile);
  }
  TempFolder folder;
  const std::string scratch = folder.path + "/two.bin";
  for (size_t i = 0; i < variants.size(); ++i) {
    SCOPED_TRACE(i);
    chunkreads::ExpectFileReadsAsMemory(variants[i], scratch, reader);
  }
  // The second geometry of the whole file, read from the rest held, is the one memory gives.
  auto in = OpenAtGeometry(scratch, both);
  ASSERT_NE(in, nullptr);
  auto one = owned(bageomet_StreamRead(in.get()));
  ASSERT_NE(one, nullptr);
  EXPECT_NE(in->held.data, nullptr) << "the rest came with the first geometry's arrays";
  ASSERT_TRUE(babinary_FindChunk(in.get(), CHUNK_GEOMETRY, nullptr, nullptr));
  auto two = owned(bageomet_StreamRead(in.get()));
  ASSERT_NE(two, nullptr);
  std::vector<uint8_t> alone = second;
  auto fromMemory = owned(ReadTriangles(alone));
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(written([&](Stream* s) { return bageomet_StreamWrite(two.get(), s) != nullptr; }),
            written([&](Stream* s) { return bageomet_StreamWrite(fromMemory.get(), s) != nullptr; }));
}

// The size of a file opened by name for reading is known from its open through the runtime
// library's table, and not through a table of the game's own.
TEST_F(HeldRestTest, AFilesSizeIsKnownFromItsOpenThroughTheRuntimesTable) {
  const std::vector<uint8_t> bytes(7777, 0x3C);
  TempFolder folder;
  const std::string path = folder.path + "/sized.bin";
  PutBytes(path, bytes);
  FileFunctions* table = bafsys_GetFileInterface();
  const ChunkFileTableKeeper restore{table, *table};
  for (bool ownTable : {false, true}) {
    SCOPED_TRACE(ownTable ? "a table of the game's own" : "the runtime's table");
    if (ownTable) table->read = [](void* buffer, size_t size, size_t count, void* file) -> size_t {
      return std::fread(buffer, size, count, static_cast<FILE*>(file));
    };
    auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->fileSize, ownTable ? -1 : 7777);
    EXPECT_EQ(in->fileBuffer != nullptr, !ownTable);
    // Read in small steps through the buffer given, and in one long read past it.
    std::vector<uint8_t> got(bytes.size());
    for (uint32_t at = 0; at < 1000; at += 10) ASSERT_EQ(bastream_Read(in.get(), got.data() + at, 10), 10u);
    ASSERT_EQ(bastream_Read(in.get(), got.data() + 1000, 6777), 6777u);
    EXPECT_EQ(got, bytes);
    in.reset();
    *table = restore.saved;
  }
}
