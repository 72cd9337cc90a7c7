// The terrain file, its reader and writers, and the terrain's queries and block cache, on the lake
// builder's terrain (4 x 4 blocks of 8 cells of 10 units: B = 80).
#include "game/world/terrain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/laketerrain.h"
#include "game/world/terrain_fixture.h"
#include "toolbox/files_fixture.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// Reads a little-endian u32; the last byte is widened to uint32_t before its shift by 24, so the
// shift is done unsigned.
uint32_t TerrainU32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Writes v low byte first, the inverse of TerrainU32At.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool TerrainReportsContain(const std::vector<std::string>& reports, const std::string& text) {
  for (const std::string& r : reports)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// Each test starts with the builder's default terrain saved as lake.trn and its raw bytes at hand,
// so a test can patch bytes, write them under another name and reopen.
class TerrainFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    build = BuildLakeTerrain(params);
    ASSERT_TRUE(Terrain::Save(Posix("lake.trn").c_str(), build.Description()));
    bytes = ReadBytes("lake.trn");
  }
  // Gives nullptr when the terrain does not open; otherwise the terrain is deleted when the
  // OwnedTerrain goes out of scope.
  OwnedTerrain Open(const std::string& name = "lake.trn") { return OwnedTerrain(Terrain::Open(Posix(name).c_str(), false)); }
  // Where the parts of the builder's file lie.
  size_t NamesAt() const { return TERRAIN_HEADER_BYTES + 4; }
  // The offset table follows the names directly, one u32 per block in the order bz * 4 + bx.
  size_t OffsetsAt() const { return NamesAt() + build.names.size(); }
  size_t Block0() const { return TerrainU32At(bytes, OffsetsAt()); }
  // The partitions follow the block record and its 81 samples, the 9 x 9 corners of an 8-cell
  // block.
  size_t PartitionsAt(size_t block) const { return block + TERRAIN_BLOCK_RECORD_BYTES + 81 * TERRAIN_SAMPLE_BYTES; }

  LakeBuildParams params;
  LakeTerrainBuild build;
  std::vector<uint8_t> bytes;
};

TEST_F(TerrainFileTest, TheBuildersTerrainReopensWithItsHeaderNamesAndOffsets) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->blocksAcross, 4);
  EXPECT_EQ(t->blocksDown, 4);
  EXPECT_EQ(t->cells, 8);
  EXPECT_EQ(t->cellSize, 10);
  EXPECT_EQ(t->heightScale, 0.2f);
  EXPECT_FLOAT_EQ(t->lowestHeight, build.header.lowestStep * 0.2f);
  EXPECT_FLOAT_EQ(t->highestHeight, build.header.highestStep * 0.2f);
  // Each name ends with a NUL, so the three names take 15 bytes.
  EXPECT_EQ(std::string(t->names.data(), t->namesLength), std::string("Grass\0Sand\0Mud\0", 15));
  ASSERT_EQ(t->offsets.size(), 16u);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(t->offsets[i], TerrainU32At(bytes, OffsetsAt() + 4 * i)) << "block " << i;
    // Each offset holds its block's record: the corner at (bx B, bz B).
    EXPECT_EQ(TerrainU32At(bytes, t->offsets[i]), (i % 4) * 80u) << "block " << i;
    EXPECT_EQ(TerrainU32At(bytes, t->offsets[i] + 4), (i / 4) * 80u) << "block " << i;
  }
  // The first header bytes must be just what TerrainHeaderBytes writes; the array is static so
  // that the pointer the lambda returns is still valid in memcmp.
  EXPECT_EQ(0, std::memcmp(bytes.data(), [&] {
    static uint8_t header[TERRAIN_HEADER_BYTES];
    TerrainHeaderBytes(build.header, header);
    return header;
  }(), TERRAIN_HEADER_BYTES));
  // The LakeTerrain reader also takes in the water level and the band top that the builder wrote.
  const OwnedLakeTerrain lake(LakeTerrain::Open(Posix("lake.trn").c_str(), false));
  ASSERT_NE(lake, nullptr);
  EXPECT_EQ(lake->fileWaterLevel, params.waterLevel);
  EXPECT_EQ(lake->bandTop, params.waterLevel + params.bandDepth);
}

// The ground's material follows its height and slope: along x the ground runs from deep water up a
// beach to a flat meadow and then up a cliff. The names then reach "Rock".
TEST(LakeGroundMaterials, FollowHeightAndSlopeFromMudToSandGrassAndRock) {
  LakeBuildParams p;
  p.blocksAcross = 2;
  p.blocksDown = 1;
  p.waterLevel = 12.0f;
  p.height = [](float x, float) {
    if (x < 40.0f) return 2.0f;                      // deep water
    if (x < 80.0f) return 12.0f;                     // the beach, at the water
    if (x < 120.0f) return 20.0f;                    // a flat meadow
    return 20.0f + (x - 120.0f) * 1.0f;              // a 45 degree cliff
  };
  const LakeTerrainBuild b = BuildLakeTerrain(p);
  const int32_t across = p.blocksAcross * p.cells + 1;
  // Row 4 (z = 40) of a grid 17 samples across; byte 4 of each sample is its material index.
  const auto material = [&](int32_t i) { return b.samples[(4 * static_cast<size_t>(across) + i) * TERRAIN_SAMPLE_BYTES + 4]; };
  const struct {
    int32_t sample;  // along x, 10 units apart
    const char* name;
  } cases[] = {{1, "Mud"}, {5, "Sand"}, {10, "Grass"}, {14, "Rock"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    ASSERT_LT(material(c.sample), LAKE_TERRAIN_TEXTURES);
    EXPECT_STREQ(kLakeTerrainTextures[material(c.sample)], c.name);
  }
  // Five names here, where the default terrain has three.
  EXPECT_EQ(b.names, std::string("Grass\0Sand\0Mud\0Silt\0Rock\0", 25));
}

TEST_F(TerrainFileTest, SaveRegionKeepsExactlyTheBlocksOfItsClampedRectangle) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  const struct {
    const char* what;
    TerrainRect rect;
    // Blocks are 80 units wide: the first rectangle runs from x 85 / 80 = 1 to 239 / 80 = 2 and
    // from z 90 / 80 = 1 to 200 / 80 = 2, giving 5, 6, 9 and 10; a right edge of exactly 80 still
    // takes block 1.
    std::set<int> blocks;  // bz * 4 + bx
  } cases[] = {
      {"blocks 1..2 x 1..2", {85.0f, 90.0f, 239.0f, 200.0f}, {5, 6, 9, 10}},
      {"beyond the terrain: the last block", {250.0f, 250.0f, 5000.0f, 9000.0f}, {15}},
      {"x0 negative: from block 0", {-500.0f, 0.0f, 10.0f, 10.0f}, {0}},
      {"x0 just below 0", {-0.5f, 160.0f, 80.0f, 160.0f}, {8, 9}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(t->SaveRegion(Posix("cut/region.trn").c_str(), c.rect)) << c.what;
    const OwnedTerrain cut = Open("cut/region.trn");
    ASSERT_NE(cut, nullptr) << c.what;
    // Sixteen entries, so the cut file's blocks can all be held in its cache while they are
    // compared.
    cut->SetCacheCapacity(16);
    for (int i = 0; i < 16; ++i) {
      const bool kept = c.blocks.count(i) != 0;
      // A block left out of the region has offset 0 in the cut file, and FindBlock then gives
      // nullptr.
      EXPECT_EQ(cut->offsets[i] != 0, kept) << c.what << ": block " << i;
      const TerrainBlock* a = t->FindBlock(i % 4, i / 4, TERRAIN_LOAD, false);
      const TerrainBlock* b = cut->FindBlock(i % 4, i / 4, TERRAIN_LOAD, false);
      ASSERT_EQ(b != nullptr, kept) << c.what << ": block " << i;
      if (kept) {
        EXPECT_EQ(a->heights, b->heights) << c.what << ": block " << i;
      }
    }
  }
}

TEST_F(TerrainFileTest, BorderSamplesAreExactAndInnerOnesDitheredTheSameOnEveryLoad) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  const TerrainBlock* first = t->FindBlock(1, 2, TERRAIN_LOAD, false);
  ASSERT_NE(first, nullptr);
  // Copied, because the block is evicted and reloaded below and the comparison needs the first
  // load's values.
  const std::vector<float> once = first->heights;
  t->FindBlock(2, 2, TERRAIN_LOAD, false);  // capacity 1: block (1, 2) leaves
  const TerrainBlock* again = t->FindBlock(1, 2, TERRAIN_LOAD, false);
  EXPECT_EQ(once, again->heights);
  int dithered = 0;
  for (int j = 0; j <= 8; ++j)
    for (int i = 0; i <= 8; ++i) {
      // An index into the builder's whole grid: block (1, 2) starts at row 16 and column 8, and a
      // row is 33 samples long.
      const size_t grid = (static_cast<size_t>(2 * 8 + j) * 33 + 8 + i) * TERRAIN_SAMPLE_BYTES;
      // The sample's first byte is its height step, and a step is 0.2 high.
      const float exact = build.samples[grid] * 0.2f;
      const bool border = i == 0 || j == 0 || i == 8 || j == 8;
      if (border) EXPECT_EQ(again->Height(i, j), exact) << i << ", " << j;
      else {
        // An inner sample may move by at most half a step, 0.1, plus a little float rounding.
        EXPECT_NEAR(again->Height(i, j), exact, 0.2f * 0.5f + 1e-5f) << i << ", " << j;
        dithered += again->Height(i, j) != exact;
      }
    }
  EXPECT_GT(dithered, 40) << "of 49 inner samples";
}

TEST_F(TerrainFileTest, HeightsFollowTheTriangleOfTheDiagonalSplit) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  const TerrainBlock* b = t->FindBlock(1, 1, TERRAIN_LOAD, false);
  ASSERT_NE(b, nullptr);
  // Block (1, 1) starts at (80, 80), so cell (2, 3) spans x 100 to 110 and z 110 to 120.
  const float x0 = 80.0f, z0 = 80.0f;
  // Corners of cell (2, 3) of block (1, 1).
  const float h00 = b->Height(2, 3), h10 = b->Height(3, 3), h01 = b->Height(2, 4), h11 = b->Height(3, 4);
  const struct {
    float fx, fz, want;
  } cases[] = {
      {0.0f, 0.0f, h00},
      {10.0f, 10.0f, h11},
      {0.0f, 10.0f, h01},
      {10.0f, 0.0f, h10},
      {4.0f, 4.0f, h00 + (h11 - h00) * 0.4f},                             // on the diagonal
      {2.0f, 7.0f, h01 + ((h00 - h01) * 3.0f + (h11 - h01) * 2.0f) / 10},  // fx < fz
      {7.0f, 2.0f, h10 + ((h00 - h10) * 3.0f + (h11 - h10) * 2.0f) / 10},  // fx > fz
  };
  // Each case is an offset (fx, fz) inside that cell; where fx > fz the point lies in the triangle
  // of h00, h10 and h11, and otherwise in the one of h00, h01 and h11.
  for (const auto& c : cases)
    EXPECT_NEAR(t->GetHeight2D(x0 + 20.0f + c.fx, z0 + 30.0f + c.fz), c.want, 1e-4f) << c.fx << ", " << c.fz;
  // On the diagonal both formulas agree.
  for (float f : {1.0f, 3.5f, 9.0f}) {
    const float a = h01 + ((h00 - h01) * (10 - f) + (h11 - h01) * f) / 10;
    const float c = h10 + ((h00 - h10) * (10 - f) + (h11 - h10) * f) / 10;
    EXPECT_NEAR(a, c, 1e-4f);
    EXPECT_NEAR(t->GetHeight2D(x0 + 20.0f + f, z0 + 30.0f + f), a, 1e-4f);
  }
  TerrainSurface s;
  ASSERT_TRUE(t->GetSurface(x0 + 27.0f, z0 + 32.0f, s));
  // The point (7, 2) lies in the triangle with fx > fz; its normal before normalizing is (h00 -
  // h10, cell size 10, h10 - h11).
  const V3d n{h00 - h10, 10.0f, h10 - h11};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  EXPECT_NEAR(s.normal.x, n.x / length, 1e-5f);
  EXPECT_NEAR(s.normal.y, n.y / length, 1e-5f);
  EXPECT_NEAR(s.normal.z, n.z / length, 1e-5f);
  // Cell materials are kept row by row, cell (2, 3) at index 3 * 8 + 2.
  EXPECT_EQ(s.materialA, b->materialA[3 * 8 + 2]);
  EXPECT_EQ(s.materialB, b->materialB[3 * 8 + 2]);
}

TEST_F(TerrainFileTest, PointsOutsideTheBlocksCellsAreAbsentGround) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  const TerrainBlock* b0 = t->FindBlock(0, 0, TERRAIN_LOAD, false);
  ASSERT_NE(b0, nullptr);
  // x = -0.5 still falls in cell 0 of block 0, so it has real ground.
  EXPECT_NEAR(t->GetHeight2D(-0.5f, 5.0f), b0->GetHeight(-0.5f, 5.0f), 1e-6f) << "x = -0.5 is block 0";
  EXPECT_NE(t->GetHeight2D(-0.5f, 5.0f), 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float x, z;
  } absent[] = {
      {"cell -1 of block 0", -15.0f, 5.0f}, {"z cell -1", 5.0f, -12.0f},   {"past the last block", 320.0f, 5.0f},
      {"far below", -1e30f, 5.0f},          {"far beyond", 5.0f, 1e30f},   {"not a number", nan, 5.0f},
      {"infinite", std::numeric_limits<float>::infinity(), 5.0f},
  };
  for (const auto& c : absent) {
    TerrainSurface s;
    // Absent ground, including NaN and infinite coordinates, reads as height 0, and GetSurface
    // reports failure.
    EXPECT_EQ(t->GetHeight2D(c.x, c.z), 0.0f) << c.what;
    EXPECT_FALSE(t->GetSurface(c.x, c.z, s)) << c.what;
  }
}

TEST_F(TerrainFileTest, TheCacheEvictsInLoadOrderAndAHitDoesNotRefreshIt) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  // Capacity 1: two blocks queried in turn load on every query.
  uint32_t before = Terrain::useCounter;
  // x = 10 and x = 90 lie in blocks (0, 0) and (1, 0), so with a single cache entry each of the
  // six queries loads a block.
  for (int i = 0; i < 6; ++i) t->GetHeight2D(i % 2 == 0 ? 10.0f : 90.0f, 10.0f);
  EXPECT_EQ(Terrain::useCounter - before, 6u);
  // Capacity 2: A, B, a hit on A, then C evicts A, the first loaded.
  t->SetCacheCapacity(2);
  t->FindBlock(0, 3, TERRAIN_LOAD, false);  // A
  t->FindBlock(1, 3, TERRAIN_LOAD, false);  // B
  before = Terrain::useCounter;
  t->FindBlock(0, 3, TERRAIN_LOAD, false);
  EXPECT_EQ(Terrain::useCounter, before) << "a hit loads nothing";
  t->FindBlock(2, 3, TERRAIN_LOAD, false);  // C
  // Eviction goes by load order: the hit on A did not move it, so C pushed A out, not B.
  EXPECT_EQ(t->FindBlock(0, 3, TERRAIN_CACHED_ONLY, false), nullptr) << "A was loaded first";
  EXPECT_NE(t->FindBlock(1, 3, TERRAIN_CACHED_ONLY, false), nullptr);
  EXPECT_NE(t->FindBlock(2, 3, TERRAIN_CACHED_ONLY, false), nullptr);
  EXPECT_EQ(t->cache.count, 2);
  // Only four blocks lie across, so bx 9 gives nullptr.
  EXPECT_EQ(t->FindBlock(9, 0, TERRAIN_LOAD, false), nullptr) << "no such block";
}

TEST_F(TerrainFileTest, BlocksForRangeIsTheSquareOfTheBlocksAcrossTwiceTheRange) {
  const OwnedTerrain t = Open();
  ASSERT_NE(t, nullptr);
  // The result is ceil(2 * range / 80) squared: 750 gives 1500 / 80 = 18.75, rounded up to 19 and
  // squared to 361; 40.5 gives 81 / 80, which is 2, squared to 4.
  const std::pair<float, int32_t> cases[] = {{750.0f, 361}, {40.0f, 1}, {40.5f, 4}, {80.0f, 4}, {0.0f, 0}};
  for (const auto& [range, want] : cases) EXPECT_EQ(t->BlocksForRange(range), want) << range;
}

TEST_F(TerrainFileTest, TheLakeWideQueriesReadTheCurrentScenesTerrain) {
  EXPECT_EQ(GetTerrainHeight(10.0f, 10.0f), 0.0f) << "no scene: no ground";
  EXPECT_EQ(GetWaterDepth({10.0f, 0.0f, 10.0f}), 0.0f) << "no scene: no water";
  LakeScene scene(LAKESCENE_EMPTY);
  scene.terrain = LakeTerrain::Open(Posix("lake.trn").c_str(), false);
  ASSERT_NE(scene.terrain, nullptr);
  scene.terrain->waterLevel = 12.0f;
  const float h = scene.terrain->GetHeight2D(150.0f, 170.0f);
  EXPECT_EQ(GetTerrainHeight(150.0f, 170.0f), h);
  // The depth is the water level minus the ground height under the point.
  EXPECT_EQ(GetWaterDepth({150.0f, 3.0f, 170.0f}), 12.0f - h);
  EXPECT_EQ(GetWaterDepth({-200.0f, 0.0f, 5.0f}), 12.0f) << "off the terrain the ground is 0";
}

// ---- Bad input ----

TEST_F(TerrainFileTest, BadFilesAreRefusedWithAReport) {
  const size_t names = NamesAt(), offsets = OffsetsAt();
  const struct {
    const char* what;
    // The lambdas capture nothing so they convert to function pointers; the names and offsets
    // positions come in as arguments, and each lambda changes a copy of the bytes.
    std::vector<uint8_t> (*change)(std::vector<uint8_t>, size_t, size_t);
    const char* report;
  } cases[] = {
      {"header cut short", [](std::vector<uint8_t> b, size_t, size_t) { return b.resize(100), b; }, "header cut short"},
      {"n of 0", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0x0C, 0), b; }, "cell count"},
      {"n of 10,000", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0x0C, 10000), b; }, "cell count"},
      {"no blocks", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0x04, 0), b; }, "block count"},
      {"blocks down negative", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0x08, 0xFFFFFFFF), b; }, "block count"},
      {"a cell size of 0", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0x10, 0), b; }, "cell size"},
      {"a version-7 export", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 0, 7), b; }, "version 7"},
      {"names length past the end", [](std::vector<uint8_t> b, size_t n, size_t) { return PutU32(b, n - 4, 0x7FFFFFF0), b; },
       "names length"},
      {"offsets cut short", [](std::vector<uint8_t> b, size_t, size_t o) { return b.resize(o + 20), b; }, "offsets cut short"},
      {"4096 x 4096 blocks", [](std::vector<uint8_t> b, size_t, size_t) { return PutU32(b, 4, 4096), PutU32(b, 8, 4096), b; },
       "offsets cut short"},
  };
  // Each case writes its changed copy as bad.trn, which must fail to open and leave an error
  // containing the case's text.
  for (const auto& c : cases) {
    WriteBytes("bad.trn", c.change(bytes, names, offsets));
    ReportCapture reports;
    EXPECT_EQ(Open("bad.trn"), nullptr) << c.what;
    EXPECT_TRUE(TerrainReportsContain(reports.errors, c.report)) << c.what << ": " << (reports.errors.empty() ? "" : reports.errors[0]);
  }
  // A missing file also opens to nullptr; its reports are captured but not checked.
  ReportCapture reports;
  EXPECT_EQ(Open("missing.trn"), nullptr);
}

TEST_F(TerrainFileTest, ABlockPastTheEndIsAbsentWithAReport) {
  std::vector<uint8_t> b = bytes;
  // Block (1, 0) now starts 100 bytes before the end, too close for its whole record to fit.
  PutU32(b, OffsetsAt() + 4, static_cast<uint32_t>(b.size() - 100));  // block (1, 0) runs past the end
  PutU32(b, OffsetsAt() + 8, 0xFFFFFFF0u);                             // block (2, 0) starts past it
  WriteBytes("bad.trn", b);
  const OwnedTerrain t = Open("bad.trn");
  ASSERT_NE(t, nullptr);
  // x = 90 and x = 170 fall in blocks (1, 0) and (2, 0), the two broken ones; each query gives
  // ground 0 and an error.
  for (float x : {90.0f, 170.0f}) {
    ReportCapture reports;
    EXPECT_EQ(t->GetHeight2D(x, 10.0f), 0.0f) << x;
    EXPECT_TRUE(TerrainReportsContain(reports.errors, "lies past the end of the file")) << x;
  }
  EXPECT_NE(t->GetHeight2D(10.0f, 10.0f), 0.0f) << "block (0, 0) is whole";
}

TEST_F(TerrainFileTest, PartitionsThatDoNotFitTheirBlockAreRefusedWithAReport) {
  // The first partition with cells: the builder's middle blocks have all three.
  const size_t at = PartitionsAt(TerrainU32At(bytes, OffsetsAt() + 4 * 5)) + 2;  // after the count
  ASSERT_NE(TerrainU32At(bytes, at + 4), 0u) << "partition 0 of block (1, 1) has codes";
  const uint32_t nA = TerrainU32At(bytes, at + 4);
  // The code list starts after the u32 fields at at + 4 to at + 16 and nine 16-bit row starts.
  const size_t codes = at + 20 + 2 * 9;  // id, nA, Q, T, nB; nine row starts
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
    bool u16;
    const char* report;
  } cases[] = {
      {"more codes than samples", at + 4, 82, false, "larger than its block"},
      {"more quads than samples", at + 8, 82, false, "larger than its block"},
      {"more triangles than cells", at + 12, 129, false, "larger than its block"},
      {"more rows than the block", at + 16, 10, false, "larger than its block"},
      {"a code past the samples", codes + 2 * (nA - 1), 81, true, "vertex code past the samples"},
      {"a code of 0x3FFF", codes, 0x3FFF | PARTITION_VERTICES, true, "vertex code past the samples"},
      {"codes cut short", at + 4, 81, false, "cut short"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> b = bytes;
    if (c.u16) {
      b[c.offset] = static_cast<uint8_t>(c.value);
      b[c.offset + 1] = static_cast<uint8_t>(c.value >> 8);
    } else {
      PutU32(b, c.offset, c.value);
    }
    // nA is set to 81 and the data ends after five codes, so the code list is cut short.
    if (std::string(c.what) == "codes cut short") b.resize(codes + 10);
    TBFile file;
    // The partition is read from memory, starting at its count, not from the whole file.
    ASSERT_TRUE(file.OpenMemory(b.data() + at, static_cast<uint32_t>(b.size() - at), "rb")) << c.what;
    ReportCapture reports;
    TerrainPartition partition;
    EXPECT_FALSE(partition.Read(file, 8)) << c.what;
    EXPECT_TRUE(TerrainReportsContain(reports.errors, c.report)) << c.what << ": " << (reports.errors.empty() ? "" : reports.errors[0]);
  }
  TBFile whole;
  ASSERT_TRUE(whole.OpenMemory(bytes.data() + at, static_cast<uint32_t>(bytes.size() - at), "rb"));
  TerrainPartition partition;
  EXPECT_TRUE(partition.Read(whole, 8));
  EXPECT_EQ(partition.codes.size(), nA);
  TerrainPartition closed;
  TBFile notOpen;
  // A file that was never opened makes both Read and Write fail.
  EXPECT_FALSE(closed.Read(notOpen, 8));
  EXPECT_FALSE(closed.Write(notOpen));
}

}  // namespace
