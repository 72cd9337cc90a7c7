// The world build's own memory: build sectors from slots that the build reuses and frees whole,
// the scratch blocks of its temporaries, and engine memory for both outside a build.
#include <cstring>
#include <vector>

#include "facet/memory_fixture.h"
#include "facet/tool/import_fixture.h"
#include "sanitizers.h"

namespace {

class BuildMemoryTest : public ImportTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &countedMemory; }
  void SetUp() override {
    failIn = -1;
    ImportTest::SetUp();
  }
  void TearDown() override {
    failIn = -1;
    ImportTest::TearDown();
  }
};

bool AllZeroBesidesType(const BuildSector* s) {
  BuildSector blank;
  std::memset(&blank, 0, sizeof(blank));
  blank.type = BUILDSECTOR_TYPE;
  return std::memcmp(&blank, s, sizeof(blank)) == 0;
}

TEST_F(BuildMemoryTest, OutsideABuildEverySectorIsABlockOfItsOwn) {
  const int64_t before = liveBlocks;
  BuildSector* a = nhsutil_CreateBuildSector();
  BuildSector* b = nhsutil_CreateBuildSector();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(liveBlocks, before + 2);
  EXPECT_TRUE(AllZeroBesidesType(a));
  nhsutil_DestroyBuildSector(a, nullptr);
  nhsutil_DestroyBuildSector(b, nullptr);
  EXPECT_EQ(liveBlocks, before);
}

TEST_F(BuildMemoryTest, SectorsOfABuildReuseTheirSlotsAndGoWithTheBuild) {
  const int64_t before = liveBlocks;
  BuildSector* outside = nhsutil_CreateBuildSector();
  {
    BuildMemoryScope memory;
    BuildSector* first = nhsutil_CreateBuildSector();
    ASSERT_NE(first, nullptr);
    first->numPolygons = 7;
    nhsutil_DestroyBuildSector(first, nullptr);
    BuildSector* again = nhsutil_CreateBuildSector();
    EXPECT_EQ(again, first) << "the slot given back is taken again";
    EXPECT_TRUE(AllZeroBesidesType(again));
    std::vector<BuildSector*> many;
    const int64_t blocksBefore = liveBlocks;
    for (int i = 0; i < 300; ++i) {
      many.push_back(nhsutil_CreateBuildSector());
      ASSERT_NE(many.back(), nullptr);
      many.back()->numVertices = i;
    }
    EXPECT_LE(liveBlocks - blocksBefore, 5) << "300 sectors in a few blocks";
    for (int i = 0; i < 300; ++i) EXPECT_EQ(many[i]->numVertices, i) << "no two sectors share a slot";
    for (BuildSector* s : many) nhsutil_DestroyBuildSector(s, nullptr);
    // A sector's own arrays go with it, and one made outside the build is freed as it was made.
    BuildSector* withArrays = MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    nhsutil_DestroyBuildSector(withArrays, nullptr);
    const int64_t inBuild = liveBlocks;
    nhsutil_DestroyBuildSector(outside, nullptr);
    EXPECT_EQ(liveBlocks, inBuild - 1);
    nhsutil_DestroyBuildSector(again, nullptr);
    EXPECT_EQ(nhs_Toolkit().memory != nullptr, true);
  }
  EXPECT_EQ(nhs_Toolkit().memory, nullptr);
  EXPECT_EQ(liveBlocks, before) << "the build's blocks are freed with it";
}

TEST_F(BuildMemoryTest, OutsideABuildScratchIsEngineMemory) {
  const int64_t before = liveBlocks;
  void* block = nhs_ScratchTake(Scratch::extents, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(nhs_IsScratch(Scratch::extents, block));
  EXPECT_EQ(liveBlocks, before + 1);
  std::memset(block, 0x5a, 64);
  void* grown = nhs_ScratchGrow(Scratch::extents, block, 4096);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(grown)[63], 0x5a);
  nhs_ScratchGiveBack(Scratch::extents, grown);
  nhs_ScratchGiveBack(Scratch::extents, nullptr);
  EXPECT_EQ(liveBlocks, before);
}

TEST_F(BuildMemoryTest, AScratchBlockIsLentToOneTakerAtATimeAndKeptForTheNext) {
  const int64_t before = liveBlocks;
  {
    BuildMemoryScope memory;
    void* first = nhs_ScratchTake(Scratch::extents, 400);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(nhs_IsScratch(Scratch::extents, first));
    std::memset(first, 1, 400);
    nhs_ScratchGiveBack(Scratch::extents, first);
    EXPECT_FALSE(nhs_IsScratch(Scratch::extents, first)) << "given back, it is no longer lent";
    const int64_t kept = liveBlocks;
    void* smaller = nhs_ScratchTake(Scratch::extents, 100);
    EXPECT_EQ(smaller, first) << "a smaller temporary takes the same block";
    EXPECT_EQ(liveBlocks, kept);
    // While it is lent, another taker of the kind gets a block of its own; other kinds have theirs.
    void* second = nhs_ScratchTake(Scratch::extents, 100);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, smaller);
    EXPECT_FALSE(nhs_IsScratch(Scratch::extents, second));
    void* other = nhs_ScratchTake(Scratch::sortedExtents, 100);
    EXPECT_NE(other, smaller);
    EXPECT_TRUE(nhs_IsScratch(Scratch::sortedExtents, other));
    EXPECT_FALSE(nhs_IsScratch(Scratch::extents, other));
    nhs_ScratchGiveBack(Scratch::extents, second);
    EXPECT_EQ(liveBlocks, kept + 1) << "the second taker's block is freed";
    // Grown, a lent block keeps what it holds.
    auto* bytes = static_cast<unsigned char*>(smaller);
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    auto* grown = static_cast<unsigned char*>(nhs_ScratchGrow(Scratch::extents, smaller, 100000));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(nhs_IsScratch(Scratch::extents, grown));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7)) << i;
    std::memset(grown + 100, 2, 100000 - 100);
    nhs_ScratchGiveBack(Scratch::extents, grown);
    // A larger temporary than the block holds gets a larger block, all of it usable.
    void* larger = nhs_ScratchTake(Scratch::extents, 300000);
    ASSERT_NE(larger, nullptr);
    EXPECT_GE(nhs_Toolkit().memory->scratch[static_cast<int32_t>(Scratch::extents)].room, size_t{300000});
    std::memset(larger, 3, 300000);
    // Left lent: the build's end frees it all the same.
  }
  EXPECT_EQ(liveBlocks, before);
}

TEST_F(BuildMemoryTest, KeysAnEnumerationLeavesInTheScratchGoWithTheBuild) {
  std::vector<V3d> positions;
  std::vector<PolygonSpec> polygons;
  for (int i = 0; i < 40; ++i) {
    positions.push_back({static_cast<float>(i), 0, static_cast<float>(i % 5)});
    positions.push_back({static_cast<float>(i) + 0.5f, 0, static_cast<float>(i % 5) + 1});
    positions.push_back({static_cast<float>(i), 1, static_cast<float>(i % 5)});
    polygons.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
  }
  auto s = owned(MakeSector(positions, polygons));
  const int64_t before = liveBlocks;
  {
    BuildMemoryScope memory;
    Partition p = {};
    int32_t depth = 1, counter = 0;
    ASSERT_EQ(nhsscheme_QuantileEnumerator(s.get(), &depth, &p, nullptr, &counter), 1);
    EXPECT_TRUE(nhs_IsScratch(Scratch::quantileKeys, nhs_Toolkit().quantile.keys)) << "120 vertices' keys";
  }
  EXPECT_EQ(nhs_Toolkit().quantile.keys, nullptr);
  EXPECT_EQ(liveBlocks, before);
}

using BuildMemoryOutOfMemoryTest = OutOfMemoryImportTest;

TEST_F(BuildMemoryOutOfMemoryTest, ASectorOrScratchThatCannotBeHadIsRefusedWithTheToolkitsError) {
  BuildMemoryScope memory;
  FailAllocationAfter(0);
  EXPECT_EQ(nhsutil_CreateBuildSector(), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000013));
  FailAllocationAfter(0);
  EXPECT_EQ(nhs_ScratchTake(Scratch::intervals, 64), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000013));
  auto* block = static_cast<unsigned char*>(nhs_ScratchTake(Scratch::intervals, 64));
  ASSERT_NE(block, nullptr);
  std::memset(block, 9, 64);
  FailAllocationAfter(0);
  EXPECT_EQ(nhs_ScratchGrow(Scratch::intervals, block, 1 << 20), nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000013));
  EXPECT_TRUE(nhs_IsScratch(Scratch::intervals, block)) << "the block stays lent as it was";
  EXPECT_EQ(block[63], 9);
  nhs_ScratchGiveBack(Scratch::intervals, block);
  // Memory again: the next sector and scratch are had.
  BuildSector* s = nhsutil_CreateBuildSector();
  ASSERT_NE(s, nullptr);
  nhsutil_DestroyBuildSector(s, nullptr);
}

#if TIDEWAKE_ADDRESS_SANITIZED
// The sanitizer still sees a use of a sector after its destruction and of a scratch block past
// what was asked for or after it was given back.
using BuildMemoryDeathTest = BuildMemoryTest;

TEST_F(BuildMemoryDeathTest, TheSanitizerSeesUsesOfWhatTheBuildTookBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BuildMemoryScope memory;
  BuildSector* kept = nhsutil_CreateBuildSector();  // a neighbour slot stays in use
  BuildSector* gone = nhsutil_CreateBuildSector();
  nhsutil_DestroyBuildSector(gone, nullptr);
  EXPECT_DEATH({ [[maybe_unused]] volatile int32_t n = gone->numPolygons; }, "use-after-poison");
  // The block was made for a larger temporary: only its first 40 bytes are handed out now.
  nhs_ScratchGiveBack(Scratch::extents, nhs_ScratchTake(Scratch::extents, 400));
  auto* block = static_cast<volatile unsigned char*>(nhs_ScratchTake(Scratch::extents, 40));
  block[39] = 1;
  EXPECT_DEATH({ block[41] = 1; }, "use-after-poison");
  nhs_ScratchGiveBack(Scratch::extents, const_cast<unsigned char*>(block));
  EXPECT_DEATH({ block[0] = 1; }, "use-after-poison");
  nhsutil_DestroyBuildSector(kept, nullptr);
}
#endif

}  // namespace
