// Owners: an assertion that ends a test early still destroys what the test holds in them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bastream.h"
#include "facet/memory_fixture.h"
#include "facet/owners.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/clump_fixture.h"

namespace {

// A clump holding an atomic with a geometry, a light, a camera, a loose geometry and a stream
// being written, made as a test makes them; then the first check fails, as in a broken test.
void makeThenFailEarly() {
  auto clump = owned(baclump_Create());
  Frame* root = baframe_Create();
  baclump_SetFrame(clump.get(), root);
  auto shared = owned(sphereGeometry({{0, 0, 0}, 1}));
  atomicOn(clump.get(), root, shared.get());
  auto light = owned(balight_Create(LIGHT_POINT));
  auto camera = owned(bacamera_Create());
  auto loose = owned(sphereGeometry({{1, 2, 3}, 4}));
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  const uint8_t bytes[600] = {1, 2, 3};
  ASSERT_NE(bastream_Write(out.get(), bytes, sizeof bytes), nullptr);
  ASSERT_EQ(baclump_CountAtomics(clump.get()), 2) << "broken on purpose";
  ADD_FAILURE() << "the test went on past its failed assertion";
}

// The clump fixture over engine memory that counts its blocks.
class OwnersTest : public ClumpTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &countedMemory; }
};

TEST_F(OwnersTest, AnAssertionThatEndsATestEarlyLeavesNothingItsOwnersHeld) {
  // Once first: the engine's free lists keep the blocks they grow.
  EXPECT_FATAL_FAILURE(makeThenFailEarly(), "broken on purpose");
  const int64_t blocks = liveBlocks;
  const ObjectCounts clumps = clumpCounts, atomics = atomicCounts, geometries = geometryCounts,
                     lights = lightCounts, cameras = cameraCounts;
  EXPECT_FATAL_FAILURE(makeThenFailEarly(), "broken on purpose");
  struct Row {
    const char* what;
    ObjectCounts before, after;
    int32_t made;
  };
  const Row rows[] = {{"clumps", clumps, clumpCounts, 1},
                      {"atomics", atomics, atomicCounts, 1},
                      {"geometries", geometries, geometryCounts, 2},
                      {"lights", lights, lightCounts, 1},
                      {"cameras", cameras, cameraCounts, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.after.made - r.before.made, r.made) << r.what << " made by the failing test";
    EXPECT_EQ(r.after.alive(), r.before.alive()) << r.what << " left after its assertion failed";
  }
  EXPECT_EQ(liveBlocks, blocks) << "blocks of engine memory left after its assertion failed";
}

}  // namespace
