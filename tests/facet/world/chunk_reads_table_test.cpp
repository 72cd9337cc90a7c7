// The model writer's models and worlds read over a table of inputs (whole, cut short, with hostile
// chunk lengths) through memory, file and caller streams, compared with digests recorded from
// the readers as first written.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "facet/chunk_reads_table.h"
#include "facet/core/bastream.h"
#include "facet/world/babinwor.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe_fixture.h"
#include "facet/world/world_tree_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Reads one world back from `in` and returns the model writer's bytes for it, so each read in a
// sweep yields comparable bytes. It sets `*read` to whether a world came back, and returns empty
// bytes when no world chunk header was found or the reader refused the data. The world is
// destroyed before returning, so only the bytes outlive the call.
std::vector<uint8_t> ReadWorldBack(Stream* in, bool* read) {
  uint32_t length = 0;
  // The length found by the header search is passed to the world reader; when no world chunk
  // header is found, the reader is never called.
  World* world = babinary_FindChunk(in, CHUNK_WORLD, &length, nullptr) ? babinwor_StreamRead(in, length) : nullptr;
  *read = world != nullptr;
  if (world == nullptr) return {};
  std::vector<uint8_t> bytes = ModelwriterWorldBytes(world);
  baworld_Destroy(world);
  return bytes;
}

// One row of the model table: a name for the trace, a builder for the clump, the cut count and
// header flag passed as they are to SweepReads, and the digest that sweep must produce.
struct ModelCase {
  const char* what;
  std::function<Clump*()> make;
  int cuts;
  bool everyHeader;
  uint64_t digest;  // recorded
};

class ChunkReadsTable : public WorldsTest {};

TEST_F(ChunkReadsTable, ModelsReadAsRecorded) {
  const ModelCase cases[] = {
      {"cube", ModelwriterCube, 40, true, 0x6b88ef09d31629f5},
      {"twins", ModelwriterTwins, 20, true, 0x721beb0507cc5356},
      {"fin", ModelwriterFin, 20, true, 0xcd34d27e8efe9106},
      {"swell", ModelwriterSwell, 20, true, 0xfeae7dad579bcf6e},
      {"grid", ModelwriterGrid, 20, true, 0x5878a54462381f9c},
      {"patches", ModelwriterPatches, 20, true, 0xfb8345b6754ad034},
      {"chain", ModelwriterChain, 20, true, 0x34ee0b738ec578d2},
      {"skinned box", ModelwriterSkinnedBox, 20, true, 0x9945f476cffa80ab},
      {"a grid of 127 x 127 cells", [] { return ModelwriterGridClump(127); }, 6, false, 0x8e464b6f61d49a4f},
  };
  // Each row's clump is turned into bytes and freed before the sweep, so every read in the sweep
  // works only from bytes and no built object is alive during it.
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = owned(c.make());
    // ASSERT_NE ends the whole test at the first builder that returns null, so later rows are not
    // checked.
    ASSERT_NE(model, nullptr);
    const std::vector<uint8_t> bytes = ModelwriterClumpBytes(model.get());
    model.reset();
    const uint64_t got = chunkreads::SweepReads(bytes, chunkreads::ReadClumpBack, c.cuts, c.everyHeader);
    // The hex output prints both digests, so a changed reader shows the new value to compare
    // against.
    EXPECT_EQ(got, c.digest) << std::hex << "expected 0x" << c.digest << ", got 0x" << got;
  }
}

TEST_F(ChunkReadsTable, WorldsReadAsRecorded) {
  struct WorldCase {
    const char* what;
    std::function<World*()> make;
    uint64_t digest;  // recorded
  };
  const WorldCase cases[] = {
      {"pond", [] { return ModelwriterPond(WORLD_TRISTRIP | WORLD_PRELIT | WORLD_NORMALS | WORLD_TEXTURED2); }, 0xd6cc1633c0a90afa},
      {"plain pond", [] { return ModelwriterPond(0); }, 0x530940f245643e34},
      {"pond with collision",
       [] {
         // Collision is added only when the pond was built; a null world still reaches the
         // ASSERT_NE below.
         World* world = ModelwriterPond(WORLD_NORMALS);
         if (world != nullptr) ModelwriterAddSectorCollision(world);
         return world;
       },
       0x614532fbe2ce1e32},
      {"shore", ModelwriterShore, 0xe1290e6abbd6a57a},
  };
  for (const WorldCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = owned(c.make());
    ASSERT_NE(world, nullptr);
    const std::vector<uint8_t> bytes = ModelwriterWorldBytes(world.get());
    world.reset();
    // Every world row uses ReadWorldBack with the same sweep settings, 20 cuts and every header.
    const uint64_t got = chunkreads::SweepReads(bytes, ReadWorldBack, 20, true);
    EXPECT_EQ(got, c.digest) << std::hex << "expected 0x" << c.digest << ", got 0x" << got;
  }
}

// Native worlds carry their instanced data, read into the stand-in device's buffers.
class NativeChunkReadsTable : public WorldOnD3D8Test {};

TEST_F(NativeChunkReadsTable, NativeWorldsReadAsRecorded) {
  auto world = owned(ModelwriterPond(WORLD_NORMALS | WORLD_PRELIT | WORLD_TEXTURED));
  ASSERT_NE(world, nullptr);
  // Instancing must report 1 before the bytes are taken, so the written world holds the instanced
  // data named in the class comment.
  ASSERT_EQ(baworld_Instance(world.get()), 1);
  const std::vector<uint8_t> bytes = ModelwriterWorldBytes(world.get());
  // The world is freed before the sweep, so each read builds its own instanced data.
  world.reset();
  const uint64_t recorded = 0xc97ddb21d7723bbc;
  const uint64_t got = chunkreads::SweepReads(bytes, ReadWorldBack, 20, true);
  EXPECT_EQ(got, recorded) << std::hex << "expected 0x" << recorded << ", got 0x" << got;
}

}  // namespace
