// The treeline on the running engine: the wall file and its scattering, the density, the compiled
// block file with its table and cache, both draws (the block draw's states through the device's
// call trace), hostile wall and block files, and the builder's shore seen from above (goldens in
// tests/game/golden/).
#include "game/world/treeline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/laketerrain.h"
#include "game/world/lights.h"
#include "game/world/object.h"
#include "game/world/overlay_fixture.h"
#include "game/world/shape.h"
#include "platform/d3d8.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/treebuild.h"

namespace {

namespace fs = std::filesystem;

using OwnedTreeline = std::unique_ptr<TreelineManager>;

// True when any report contains `text`, so a test can match part of a longer message.
bool TreeReported(const std::vector<std::string>& reports, const std::string& text) {
  for (const std::string& r : reports)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// FNV-1a over every instance's fields, in block order.
uint64_t TreeHash(const TreelineManager& trees) {
  // mix feeds a value's four bytes, low byte first, each XORed in and then multiplied. Floats are
  // hashed by their bit pattern, so any change to a position or scale changes the hash.
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  for (const TreeList& list : trees.lists)
    for (const TreeInstance& t : list.instances) {
      mix(std::bit_cast<uint32_t>(t.x));
      mix(std::bit_cast<uint32_t>(t.z));
      mix(std::bit_cast<uint32_t>(t.scale));
      mix(t.layer);
      mix(static_cast<uint32_t>(t.block));
      // The model counts by its index in models, not by its pointer, so the hash does not depend
      // on where shapes are allocated between loads.
      for (int32_t m = 0; m < trees.models.count; ++m)
        if (trees.models.data[m] == t.model) mix(static_cast<uint32_t>(m));
    }
  return h;
}

std::vector<uint8_t> TreeFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void TreePutFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc replaces the whole file, so a shortened byte vector leaves no old tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t TreeU32At(const std::vector<uint8_t>& b, size_t at) {
  // Reads four bytes little-endian; the top byte is cast before the 24-bit shift so it does not go
  // through a signed int. The caller must keep at + 3 inside b.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void TreePutU32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Writes v little-endian over the four bytes at `at`.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<Atomic*> TreeAtomics(Clump* clump) {
  std::vector<Atomic*> atomics;
  baclump_ForAllAtomics(
      clump,
      [](Atomic* atomic, void* data) -> Atomic* {
        // Collects the clump's atomics in the order baclump_ForAllAtomics visits them.
        static_cast<std::vector<Atomic*>*>(data)->push_back(atomic);
        return atomic;
      },
      &atomics);
  return atomics;
}

class TreelineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The draw and golden tests need the running engine.
    ASSERT_TRUE(StartEngine());
    // A folder per process and per test, using a static serial, is removed first in case an
    // earlier run left it behind.
    static int serial = 0;
    folder = ::testing::TempDir() + "treeline_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    fs::remove_all(folder);
    // Tests reseed the shared generator; TearDown puts back this copy.
    savedRandom = TBSharedRandom;
    std::string error;
    // Builds the lake the tests read: base + ".trn", ".tre" and ".wal", plus the models folder.
    ASSERT_TRUE(BuildLakeFolder(folder, params, error)) << error;
    base = folder + "/" + params.name + "/" + params.name;
    terrain.reset(LakeTerrain::Open((base + ".trn").c_str(), true));
    ASSERT_NE(terrain, nullptr);
    terrain->SetCacheCapacity(16);
    // The terrain's width, used to mirror wall points; the tests here treat it as 320.
    width = static_cast<float>(terrain->Width());
    // Drops the reports setup made, so a test sees only its own.
    TakeReports();
  }
  void TearDown() override {
    // The manager goes first because it keeps a pointer to the terrain.
    trees.reset();
    terrain.reset();
    TBSharedRandom = savedRandom;
    // The draw lists are static and would carry entries into the next test.
    TreelineManager::drawList.Clear();
    AboveSurfaceDrawList.Clear();
    BelowSurfaceDrawList.Clear();
    // The golden tests point textureFolder at a string of their own, so it is put back here.
    Terrain::textureFolder = "./";
    EngineTest::TearDown();
    // error_code makes a failed removal quiet instead of throwing.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  TreelineManager* Make() {
    // Replaces any earlier manager, so a test that calls Make per case starts each case clean.
    trees = std::make_unique<TreelineManager>(terrain.get());
    trees->modelFolder = folder + "/models";
    trees->waterLevel = params.waterLevel;
    return trees.get();
  }
  // A wall file of world points (stored mirrored), in the test's folder.
  std::string Walls(const std::string& name, const std::vector<std::vector<TreePoint>>& world, bool endLast = true,
                    uint32_t mask = TREESET_PINE, uint16_t version = TREELINE_WALL_VERSION) {
    std::vector<std::vector<TreePoint>> stored;
    for (const auto& wall : world) {
      stored.emplace_back();
      // StoredWallPoint mirrors each point by the width; Load mirrors it back, as the walls test
      // checks.
      for (TreePoint p : wall) stored.back().push_back(StoredWallPoint(width, p));
    }
    const std::string path = folder + "/" + name;
    // endLast false leaves the last wall without its terminating point.
    EXPECT_TRUE(WriteWallFile(path, version, mask, stored, endLast)) << path;
    return path;
  }
  // The camera at `eye` looking at `target`, every block in view.
  void View(V3d eye, V3d target) {
    LookAt(scene->camera->frame, eye, target);
    bacamera_SetNearClipPlane(scene->camera->camera, 0.5f);
    bacamera_SetFarClipPlane(scene->camera->camera, 1000.0f);
    scene->camera->sectors.Reset();
    // Sixteen 80-square boxes, 0 to 50 high, one per block, so the camera's sector list covers the
    // whole 320-wide terrain.
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx)
        scene->camera->sectors.Append(SectorBox{{bx * 80.0f, 0.0f, bz * 80.0f}, {(bx + 1) * 80.0f, 50.0f, (bz + 1) * 80.0f}});
  }

  LakeBuildParams params;
  std::string folder;
  std::string base;
  std::unique_ptr<LakeTerrain> terrain;
  OwnedTreeline trees;
  TBRandomAdditive savedRandom;
  float width = 0.0f;
};

// A dry ring around the bowl's rim: every point well above the water.
const std::vector<std::vector<TreePoint>> kTreeRimWalls = {
    {{60.0f, 60.0f}, {100.0f, 40.0f}, {160.0f, 30.0f}, {220.0f, 40.0f}},
    {{280.0f, 160.0f}, {270.0f, 220.0f}, {240.0f, 270.0f}},
};

TEST_F(TreelineTest, AWallFileWithMaskZeroYieldsNoTrees) {
  Make();
  // Mask 0 picks no tree sets: the walls are read, but there are no models and no trees.
  ASSERT_TRUE(trees->Load(Walls("zero.wal", kTreeRimWalls, true, 0).c_str()));
  EXPECT_EQ(trees->walls.count, 2);
  EXPECT_EQ(trees->models.count, 0);
  EXPECT_EQ(trees->TreeCount(), 0);
  // It compiles into a block file of no entries that opens.
  const std::string path = folder + "/zero.tre";
  ASSERT_TRUE(trees->Save(path.c_str()));
  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  ASSERT_TRUE(reader->OpenBlockFile(path.c_str()));
  EXPECT_EQ(reader->entryCount, 0);
  // 320 / 80 = 4 blocks across.
  EXPECT_EQ(reader->blocksAcross, 4);
}

TEST_F(TreelineTest, WallsKeepTheirPointsMirroredAndDropAWallOfOnePoint) {
  Make();
  // The first wall has one point and is dropped.
  const std::vector<std::vector<TreePoint>> world = {{{50.0f, 70.0f}}, {{10.5f, 20.25f}, {30.0f, 40.0f}, {55.5f, 66.0f}}};
  // The last wall runs to the end of the file with no terminating point.
  ASSERT_TRUE(trees->Load(Walls("open.wal", world, false).c_str()));
  ASSERT_EQ(trees->walls.count, 1) << "the wall of one point is dropped";
  const TBArray<TreePoint>& points = trees->walls.data[0]->points;
  ASSERT_EQ(points.count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(points.data[i].x, world[1][i].x) << i;
    EXPECT_FLOAT_EQ(points.data[i].z, world[1][i].z) << i;
  }
  // As stored: E - x with E = 320 - 1.
  const std::vector<uint8_t> bytes = TreeFileBytes(folder + "/open.wal");
  // The offset is where the kept wall's first x sits in the file, read as stored: 319 - 10.5 =
  // 308.5.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(TreeU32At(bytes, 8 + 2 + 4 + 1 + 8 + 8 + 1)), 319.0f - 10.5f);
  EXPECT_EQ(trees->mask, static_cast<uint32_t>(TREESET_PINE));
  // TREESET_PINE alone gives four models.
  EXPECT_EQ(trees->models.count, 4);
}

TEST_F(TreelineTest, AnObsoleteVersionIsReportedAndReadOn) {
  Make();
  // Version 1004 is reported but read; the rim's seven points give seven trees at density 1.
  ASSERT_TRUE(trees->Load(Walls("old.wal", kTreeRimWalls, true, TREESET_PINE, 1004).c_str()));
  EXPECT_TRUE(TreeReported(TakeReports(), "TreelineManager::Load: version is obsolete"));
  EXPECT_EQ(trees->walls.count, 2);
  EXPECT_EQ(trees->TreeCount(), 7);
}

TEST_F(TreelineTest, TheSameSeedGivesTheSameTreesAroundEveryPoint) {
  Make();
  const std::string path = Walls("rim.wal", kTreeRimWalls);
  // Three trees a point: 7 x 3 = 21.
  trees->SetMultiplier(3);
  // The comma operator runs DefaultSeed, then Seed, in order.
  TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(77);
  ASSERT_TRUE(trees->Load(path.c_str()));
  const uint64_t first = TreeHash(*trees);
  EXPECT_EQ(trees->TreeCount(), 21);
  TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(77);
  ASSERT_TRUE(trees->Load(path.c_str()));
  EXPECT_EQ(TreeHash(*trees), first);
  TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(78);
  ASSERT_TRUE(trees->Load(path.c_str()));
  EXPECT_NE(TreeHash(*trees), first);
  // Each tree stands within 10 of a wall point, in the block it lies in, scaled 0.3 to 2.3, on
  // layer m + 3 (p mod 3).
  for (const TreeList& list : trees->lists)
    for (const TreeInstance& t : list.instances) {
      float nearest = 1e9f;
      for (const auto& wall : kTreeRimWalls)
        for (TreePoint p : wall) nearest = std::min(nearest, std::hypot(t.x - p.x, t.z - p.z));
      EXPECT_LT(nearest, 10.0f);
      // block = floor(z / 80) x 4 + floor(x / 80); a tree at (100, 40) lies in block 0 x 4 + 1 =
      // 1.
      EXPECT_EQ(t.block, static_cast<int32_t>(t.z) / 80 * 4 + static_cast<int32_t>(t.x) / 80);
      EXPECT_GE(t.scale, 0.3f);
      EXPECT_LE(t.scale, 2.3f);
      EXPECT_LE(t.layer, 8);
      EXPECT_FLOAT_EQ(t.y, -1.0f) << "no height before the block is used";
    }
}

TEST_F(TreelineTest, AModelThatDoesNotLoadIsReportedAndStaysWithoutAShape) {
  Make();
  trees->modelFolder = folder + "/nowhere";
  // The models folder does not exist, and FIR with SCRUB gives eight models. Each model is still
  // created as a billboard with a shape and no clump.
  ASSERT_TRUE(trees->Load(Walls("rim.wal", kTreeRimWalls, true, TREESET_FIR | TREESET_SCRUB).c_str()));
  const std::vector<std::string> reports = TakeReports();
  EXPECT_TRUE(TreeReported(reports, "TreelineManager::InitShapes: couldn't load shape sfir12@.dff"));
  EXPECT_TRUE(TreeReported(reports, "TreelineManager::InitShapes: couldn't load shape sresfir03@.dff"));
  ASSERT_EQ(trees->models.count, 8);
  for (int32_t m = 0; m < trees->models.count; ++m) {
    EXPECT_EQ(trees->models.data[m]->shape->clump, nullptr) << m;
    EXPECT_TRUE(trees->models.data[m]->flags & OBJECT_BILLBOARD) << m;
    EXPECT_FALSE(trees->models.data[m]->flags & OBJECT_ABOVE_SURFACE) << m;
    EXPECT_TRUE(trees->models.data[m]->shape->flags & SHAPE_NEVER_CULLED) << m;
  }
  // The sets contribute their names in bit order, so index 4 is the second set's first.
  EXPECT_STREQ(trees->modelNames.data[4], "Scact01@.dff") << "the sets' names in bit order";
  EXPECT_EQ(trees->TreeCount(), 7);
  // Such trees draw nothing and compile into nothing.
  const std::string path = folder + "/bare.tre";
  // Saving succeeds but reports that shapes with no materials compile into nothing.
  ASSERT_TRUE(trees->Save(path.c_str()));
  EXPECT_TRUE(TreeReported(TakeReports(), "TreelineManager::Save: no materials found for shape"));
}

TEST_F(TreelineTest, DensityFollowsTheDetailLevelAndOutOfRangeIsRefused) {
  Make();
  ASSERT_TRUE(trees->Load(Walls("rim.wal", kTreeRimWalls).c_str()));
  // Detail levels 0 to 9 map to density 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, and the tree count is 7 x
  // density.
  const int32_t expected[10] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  for (int32_t level = 0; level < 10; ++level) {
    trees->SetDetailLevel(level);
    EXPECT_EQ(trees->density, expected[level]) << "level " << level;
    EXPECT_EQ(trees->TreeCount(), 7 * expected[level]) << "level " << level;
  }
  TakeReports();
  // -1 and 4 are refused with a report, and density stays at level 9's 3.
  for (int32_t bad : {-1, 4}) {
    trees->SetMultiplier(bad);
    EXPECT_TRUE(TreeReported(TakeReports(), "TreelineManager::SetMultiplier: value out of range")) << bad;
    EXPECT_EQ(trees->density, 3) << bad;
  }
}

TEST_F(TreelineTest, BlocksForRangeIsTheSquareOfTheBlocksAcrossTwiceTheRange) {
  Make();
  const struct {
    float range;
    int32_t blocks;
  } cases[] = {{80.0f, 4}, {100.0f, 9}, {40.0f, 1}, {0.0f, 0}, {-5.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(trees->BlocksForRange(c.range), c.blocks) << c.range;
}

TEST_F(TreelineTest, UsingABlockGivesItsTreesTheGroundsHeight) {
  Make();
  ASSERT_TRUE(trees->Load(Walls("rim.wal", kTreeRimWalls).c_str()));
  // A reference into the list, so the check after LoadTrees sees the height written in place.
  const TreeInstance& first = trees->lists[0].instances.at(0);
  ASSERT_FLOAT_EQ(first.y, -1.0f);
  TreeList* list = trees->LoadTrees(0);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->heightsDone);
  EXPECT_FLOAT_EQ(first.y, terrain->GetHeight2D(first.x, first.z));
  // Only indices 0 to 15 name blocks.
  EXPECT_EQ(trees->LoadTrees(-1), nullptr);
  EXPECT_EQ(trees->LoadTrees(16), nullptr);
}

// Walls from the bowl's middle (under the water) up to its rim.
const std::vector<std::vector<TreePoint>> kTreeSlopeWalls = {
    {{160.0f, 160.0f}, {130.0f, 130.0f}, {100.0f, 100.0f}, {70.0f, 70.0f}, {40.0f, 40.0f}, {20.0f, 20.0f}},
    {{165.0f, 170.0f}, {200.0f, 190.0f}, {240.0f, 220.0f}, {280.0f, 250.0f}, {300.0f, 300.0f}},
};

TEST_F(TreelineTest, ACompiledFileHoldsSortedKeysOnlyDryTreesAndAtMostThreeAtomicsABlock) {
  Make();
  trees->SetMultiplier(3);
  // Seed 9 fixes the scattering for this file.
  TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(9);
  ASSERT_TRUE(trees->Load(Walls("slope.wal", kTreeSlopeWalls).c_str()));
  const std::string path = folder + "/out/slope.tre";
  ASSERT_TRUE(trees->Save(path.c_str()));
  // What each block should hold: its dry trees by layer group.
  std::vector<std::array<int32_t, 3>> dry(16, {0, 0, 0});
  int32_t wet = 0;
  for (size_t b = 0; b < trees->lists.size(); ++b)
    for (const TreeInstance& t : trees->lists[b].instances) {
      // A tree counts as dry above waterLevel + 0.25 and falls into group layer mod 3.
      if (t.y > params.waterLevel + 0.25f)
        ++dry[b][t.layer % 3];
      else
        ++wet;
    }
  ASSERT_GT(wet, 0) << "the walls reach under the water";

  const std::vector<uint8_t> bytes = TreeFileBytes(path);
  ASSERT_GE(bytes.size(), 20u);
  // The header holds version 1 at 0, the 80-unit block size at 4, the entry count at 8, and 4 at
  // 12 and at 16.
  EXPECT_EQ(TreeU32At(bytes, 0), 1u);
  EXPECT_EQ(TreeU32At(bytes, 4), 80u);
  EXPECT_EQ(TreeU32At(bytes, 12), 4u);
  EXPECT_EQ(TreeU32At(bytes, 16), 4u);

  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  reader->modelFolder = trees->modelFolder;
  ASSERT_TRUE(reader->OpenBlockFile(path.c_str()));
  ASSERT_GT(reader->entryCount, 1);
  reader->SetCacheCapacity(16);
  reader->SetMultiplier(3);
  int32_t compiled = 0;
  for (int32_t e = 0; e < reader->entryCount; ++e) {
    const uint32_t key = reader->table[e].key;
    if (e > 0) {
      // Keys must strictly increase.
      EXPECT_GT(key, reader->table[e - 1].key) << "entry " << e;
    }
    // The low 16 bits hold block x and the high 16 bits block z: key 0x00010002 gives block 2 + 4
    // = 6.
    const int32_t b = static_cast<int32_t>(key & 0xFFFF) + 4 * static_cast<int32_t>(key >> 16);
    TreelineBlock* block = reader->FindBlock(key, false);
    ASSERT_NE(block, nullptr) << key;
    const std::vector<Atomic*> atomics = TreeAtomics(block->clump);
    EXPECT_LE(atomics.size(), 3u);
    // The groups in layer order, 8 vertices a dry tree, every vertex above the water.
    size_t a = 0;
    // Non-empty groups take the block's atomics in layer order. Each dry tree makes eight
    // vertices, and every vertex sits above the water, so wet trees are left out.
    for (int g = 0; g < 3; ++g) {
      if (dry[b][g] == 0) continue;
      ASSERT_LT(a, atomics.size());
      const Geometry* geometry = atomics[a++]->geometry;
      EXPECT_EQ(geometry->numVertices, 8 * dry[b][g]) << "block " << b << " group " << g;
      compiled += dry[b][g];
      for (int32_t v = 0; v < geometry->numVertices; ++v)
        EXPECT_GT(geometry->morphTarget[0].verts[v].y, params.waterLevel) << "block " << b << " vertex " << v;
      const Material* material = geometry->matList.materials[0];
      ASSERT_NE(material->texture, nullptr) << "block " << b;
    }
    // No extra atomics beyond the non-empty groups.
    EXPECT_EQ(a, atomics.size());
  }
  int32_t allDry = 0;
  for (const auto& d : dry) allDry += d[0] + d[1] + d[2];
  EXPECT_EQ(compiled, allDry);
}

TEST_F(TreelineTest, DensityShowsTheFirstAtomicsOfEveryCachedBlock) {
  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  reader->modelFolder = folder + "/models";
  ASSERT_TRUE(reader->Load((base + ".tre").c_str())) << "a file without a wall chunk opens as a block file";
  ASSERT_TRUE(reader->BlockMode());
  reader->SetCacheCapacity(16);
  std::vector<Clump*> clumps;
  // Capacity 16 keeps every block cached, so each clump is loaded once.
  for (const TreelineEntry& e : reader->table) {
    TreelineBlock* block = reader->FindBlock(e.key, false);
    ASSERT_NE(block, nullptr);
    clumps.push_back(block->clump);
  }
  // The order 1, 2, 0, 3 checks both raising and lowering; atomic a renders only while a < d.
  for (int32_t d : {1, 2, 0, 3}) {
    reader->SetMultiplier(d);
    for (Clump* clump : clumps) {
      const std::vector<Atomic*> atomics = TreeAtomics(clump);
      for (size_t a = 0; a < atomics.size(); ++a)
        EXPECT_EQ((atomics[a]->object.flags & ATOMIC_RENDER) != 0, static_cast<int32_t>(a) < d) << "density " << d << " atomic " << a;
    }
  }
  // A block loaded later starts at the density too.
  reader->SetMultiplier(1);
  reader->SetCacheCapacity(1);
  // With the cache cut to one, the block FindBlock returns must also render only its first atomic
  // at density 1.
  TreelineBlock* block = reader->FindBlock(reader->table[0].key, false);
  ASSERT_NE(block, nullptr);
  const std::vector<Atomic*> atomics = TreeAtomics(block->clump);
  for (size_t a = 0; a < atomics.size(); ++a) EXPECT_EQ((atomics[a]->object.flags & ATOMIC_RENDER) != 0, a == 0) << a;
}

TEST_F(TreelineTest, TheBlockCacheEvictsInLoadOrderAndAnEvictedBlockLoadsAgain) {
  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  reader->modelFolder = folder + "/models";
  ASSERT_TRUE(reader->OpenBlockFile((base + ".tre").c_str()));
  ASSERT_GE(reader->entryCount, 3);
  // Capacity 2: k0 and k1 load, and the hit on k0 does not move it up, so k2 evicts k0 as the
  // oldest load.
  reader->SetCacheCapacity(2);
  const uint32_t k0 = reader->table[0].key, k1 = reader->table[1].key, k2 = reader->table[2].key;
  TreelineBlock* b0 = reader->FindBlock(k0, false);
  ASSERT_NE(b0, nullptr);
  EXPECT_EQ(reader->LoadBlock(k0), nullptr) << "already loaded";
  EXPECT_EQ(reader->FindBlock(k0, false), b0) << "a hit";
  reader->FindBlock(k1, false);
  reader->FindBlock(k0, false);  // a hit does not refresh it
  reader->FindBlock(k2, false);
  ASSERT_EQ(reader->cache.count, 2);
  EXPECT_EQ(reader->table[0].loaded, 0) << "the first load left, clearing its flag";
  EXPECT_EQ(reader->table[1].loaded, 1);
  EXPECT_EQ(reader->table[2].loaded, 1);
  // An evicted key loads again from the file.
  EXPECT_NE(reader->FindBlock(k0, false), nullptr);
  EXPECT_EQ(reader->FindBlock(0xFFFFFFFFu, false), nullptr) << "an absent key";
}

TEST_F(TreelineTest, SavingATreelineLoadedFromABlockFileIsRefused) {
  Make();
  // A manager that opened a block file refuses Save and creates no file.
  ASSERT_TRUE(trees->OpenBlockFile((base + ".tre").c_str()));
  TakeReports();
  EXPECT_FALSE(trees->Save((folder + "/again.tre").c_str()));
  EXPECT_TRUE(TreeReported(TakeReports(), "TreelineManager::Save: Can't save treeline loaded from block file"));
  EXPECT_FALSE(fs::exists(folder + "/again.tre"));
}

TEST_F(TreelineTest, SaveRegionKeepsTheEntriesOfItsClampedRectangleInKeyOrder) {
  Make();
  ASSERT_TRUE(trees->OpenBlockFile((base + ".tre").c_str()));
  const std::string path = folder + "/region.tre";
  // The rectangle is clamped to the terrain: x from -50 to 170 covers blocks 0 to 2 (170 / 80 =
  // 2.1), and z from -50 to 100 covers blocks 0 to 1 (100 / 80 = 1.25).
  ASSERT_TRUE(trees->SaveRegion(path.c_str(), {-50.0f, -50.0f, 170.0f, 100.0f}));  // blocks x 0..2, z 0..1
  std::vector<uint32_t> expected;
  // The expected keys are filtered from the table in its own order, so the region file must keep
  // key order.
  for (const TreelineEntry& e : trees->table)
    if ((e.key & 0xFFFF) <= 2 && (e.key >> 16) <= 1) expected.push_back(e.key);
  ASSERT_FALSE(expected.empty());
  OwnedTreeline region = std::make_unique<TreelineManager>(nullptr);
  region->modelFolder = trees->modelFolder;
  ASSERT_TRUE(region->OpenBlockFile(path.c_str()));
  ASSERT_EQ(region->entryCount, static_cast<int32_t>(expected.size()));
  region->SetCacheCapacity(16);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(region->table[i].key, expected[i]);
    TreelineBlock* copy = region->FindBlock(expected[i], false);
    TreelineBlock* source = trees->FindBlock(expected[i], false);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(source, nullptr);
    // Each copied block holds as many atomics as its source.
    EXPECT_EQ(baclump_CountAtomics(copy->clump), baclump_CountAtomics(source->clump));
  }
}

TEST_F(TreelineTest, RenderBlocksDrawsWithAlphaTestAndNoCullingAndRestoresTheStates) {
  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  reader->modelFolder = folder + "/models";
  ASSERT_TRUE(reader->OpenBlockFile((base + ".tre").c_str()));
  reader->SetCacheCapacity(16);
  reader->SetMultiplier(3);
  View({160.0f, 140.0f, -60.0f}, {160.0f, 0.0f, 150.0f});
  // States of their own before the draw, so that the restore shows.
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d3d8rendst_SetRenderState(D3DRS_ALPHAREF, 17);
  d3d8rendst_SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  baimmedi_RenderStateSet(ENGINESTATE_CULLMODE, reinterpret_cast<void*>(static_cast<uintptr_t>(D3DCULL_CW)));
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  // Flushing first sends these states to the device before the trace starts, so the trace holds
  // only what RenderBlocks sets.
  d3d8rendst_FlushStates();
  ASSERT_TRUE(scene->camera->BeginUpdate());
  D3D8StartTrace(device);
  reader->RenderBlocks(scene->camera);
  const std::vector<std::string> trace = D3D8TakeTrace(device);
  scene->camera->EndUpdate();
  // The first draw call in the trace; the four states must be set somewhere before it.
  const auto firstDraw = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("DrawIndexedPrimitive", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0;
  });
  ASSERT_NE(firstDraw, trace.end()) << "the visible blocks draw";
  for (const char* state : {"SetRenderState(15,1)", "SetRenderState(24,168)", "SetRenderState(25,5)", "SetRenderState(22,1)"})
    EXPECT_NE(std::find(trace.begin(), firstDraw, std::string(state)), firstDraw) << state << " before the first draw";
  DWORD value = 0;
  // After the draw, the state cache holds the values set above once again.
  d3d8rendst_GetRenderState(D3DRS_ALPHATESTENABLE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(FALSE));
  d3d8rendst_GetRenderState(D3DRS_ALPHAREF, &value);
  EXPECT_EQ(value, 17u);
  d3d8rendst_GetRenderState(D3DRS_ALPHAFUNC, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DCMP_ALWAYS));
  uintptr_t cull = 0;
  baimmedi_RenderStateGet(ENGINESTATE_CULLMODE, &cull);
  EXPECT_EQ(cull, static_cast<uintptr_t>(D3DCULL_CW));
  // The next draw takes the restored states to the device.
  D3D8StartTrace(device);
  d3d8rendst_FlushStates();
  const std::vector<std::string> after = D3D8TakeTrace(device);
  // The flush after the draw sends the restored values, the same ones set before it, such as 17
  // for the alpha reference.
  for (const char* state : {"SetRenderState(15,0)", "SetRenderState(24,17)", "SetRenderState(25,8)", "SetRenderState(22,2)"})
    EXPECT_NE(std::find(after.begin(), after.end(), std::string(state)), after.end()) << state << " after the draw";
  int32_t visible = 0;
  // Every cached block of this view was marked visible.
  for (int32_t i = 0; i < reader->cache.count; ++i) visible += reader->cache.data[i].visible ? 1 : 0;
  EXPECT_EQ(visible, reader->entryCount) << "every block of the view";
  // At density 0 nothing is fetched or drawn.
  reader->SetMultiplier(0);
  ASSERT_TRUE(scene->camera->BeginUpdate());
  D3D8StartTrace(device);
  reader->RenderBlocks(scene->camera);
  const std::vector<std::string> none = D3D8TakeTrace(device);
  scene->camera->EndUpdate();
  EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const std::string& l) { return l.find("Draw") == 0; }));
  // Leaves the alpha reference at 0 and the function at ALWAYS for the tests that follow.
  d3d8rendst_SetRenderState(D3DRS_ALPHAREF, 0);
  d3d8rendst_SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
}

TEST_F(TreelineTest, WallModeQueuesTheTreesInViewAndDrawsThemTurnedToTheCamerasHeading) {
  Make();
  ASSERT_TRUE(trees->Load(Walls("rim.wal", kTreeRimWalls).c_str()));
  // From high above, all seven rim trees are in view.
  View({160.0f, 500.0f, -150.0f}, {160.0f, 0.0f, 160.0f});  // the whole lake
  // The heading that draw callbacks copy into each tree's shape.
  scene->camera->rotation.y = 33.0f;
  ASSERT_TRUE(scene->camera->BeginUpdate());
  trees->Render(scene->camera);
  scene->camera->EndUpdate();
  EXPECT_EQ(TreelineManager::drawList.count, 7) << "every tree is in view";
  ASSERT_EQ(AboveSurfaceDrawList.count, 7);
  const V3d eye = baframe_GetLTM(scene->camera->frame)->pos;
  for (int32_t i = 0; i < AboveSurfaceDrawList.count; ++i) {
    const DrawEntry& e = AboveSurfaceDrawList.data[i];
    const TreeInstance& t = *TreelineManager::drawList.data[e.index];
    // Each entry's sort key is the squared distance from the eye to the tree, within 1.
    EXPECT_NEAR(e.key, (t.x - eye.x) * (t.x - eye.x) + (t.y - eye.y) * (t.y - eye.y) + (t.z - eye.z) * (t.z - eye.z), 1.0f);
    EXPECT_NE(t.y, -1.0f) << "heights taken";
  }
  ASSERT_TRUE(scene->camera->BeginUpdate());
  const DrawEntry first = AboveSurfaceDrawList.data[0];
  // Drawing one entry places the model's shape at that tree, with its scale and the camera's
  // heading, and returns 1.
  EXPECT_EQ(first.callback(scene->camera, first.index, DRAWPASS_CAMERA_ABOVE_WATER), 1);
  scene->camera->EndUpdate();
  const TreeInstance& drawn = *TreelineManager::drawList.data[first.index];
  const Shape* shape = drawn.model->shape;
  EXPECT_FLOAT_EQ(shape->rotation.y, 33.0f);
  EXPECT_FLOAT_EQ(shape->position.x, drawn.x);
  EXPECT_FLOAT_EQ(shape->position.z, drawn.z);
  EXPECT_FLOAT_EQ(shape->scale.y, drawn.scale);
  // Looking away, nothing is queued.
  AboveSurfaceDrawList.Clear();
  // Looking toward -z, away from the terrain.
  View({160.0f, 140.0f, -60.0f}, {160.0f, 140.0f, -200.0f});
  ASSERT_TRUE(scene->camera->BeginUpdate());
  trees->Render(scene->camera);
  scene->camera->EndUpdate();
  EXPECT_EQ(TreelineManager::drawList.count, 0);
  EXPECT_EQ(AboveSurfaceDrawList.count, 0);
}

// ---- Hostile files ----

TEST_F(TreelineTest, HostileWallFilesAreTrimmedWithAReport) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<std::vector<TreePoint>> walls;
    // Cutting 4 bytes leaves the last point short.
    size_t cut;  // bytes cut off the end
    const char* report;
    int32_t points;  // kept in all walls
    int32_t trees;   // at density 1
  } cases[] = {
      {"cut.wal", {{{60.0f, 60.0f}, {70.0f, 60.0f}, {80.0f, 60.0f}}}, 4, "a wall point is cut short", 2, 2},
      {"nan.wal", {{{60.0f, 60.0f}, {nan, 60.0f}, {80.0f, nan}, {90.0f, 60.0f}}}, 0, "not a number", 2, 2},
      {"beyond.wal", {{{-200.0f, 60.0f}, {60.0f, 5000.0f}, {60.0f, 60.0f}, {-15.0f, 1.0f}}}, 0, "off the terrain dropped", 4, 1},
  };
  for (const auto& c : cases) {
    Make();
    const std::string path = Walls(c.name, c.walls, false);
    std::vector<uint8_t> bytes = TreeFileBytes(path);
    bytes.resize(bytes.size() - c.cut);
    // The chunk length is rewritten as the file size minus 8, so the only fault is the one each
    // case plants.
    TreePutU32At(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));  // the chunk's length
    TreePutFileBytes(path, bytes);
    TakeReports();
    // A fixed seed makes the tree counts repeatable.
    TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(4);
    ASSERT_TRUE(trees->Load(path.c_str())) << c.name;
    EXPECT_TRUE(TreeReported(TakeReports(), c.report)) << c.name;
    int32_t points = 0;
    for (int32_t w = 0; w < trees->walls.count; ++w) points += trees->walls.data[w]->points.count;
    // cut.wal keeps 2 of its 3 points and nan.wal 2 of its 4. beyond.wal keeps all four points but
    // loses the trees that fall off the terrain.
    EXPECT_EQ(points, c.points) << c.name;
    // A tree lands at most 10 from its point: only the one at (60, 60) is on the terrain.
    EXPECT_EQ(trees->TreeCount(), c.trees) << c.name;
    for (const TreeList& list : trees->lists)
      for (const TreeInstance& t : list.instances) {
        // Every kept tree lies on the terrain, in one of the 16 blocks.
        EXPECT_TRUE(t.x >= 0.0f && t.x < 320.0f && t.z >= 0.0f && t.z < 320.0f) << c.name;
        EXPECT_TRUE(t.block >= 0 && t.block < 16) << c.name;
      }
  }
}

TEST_F(TreelineTest, ABlockTooFullForOneGeometryIsTrimmedWithAReportWhenCompiled) {
  Make();
  std::vector<TreePoint> crowd;
  // 8300 points on a 10 x 7 grid between 40 and 49 and between 40 and 46, all in block 0.
  for (int i = 0; i < 8300; ++i) crowd.push_back({40.0f + static_cast<float>(i % 10), 40.0f + static_cast<float>(i % 7)});
  ASSERT_TRUE(trees->Load(Walls("crowd.wal", {crowd}).c_str()));
  ASSERT_EQ(trees->TreeCount(), 8300);
  const std::string path = folder + "/crowd.tre";
  ASSERT_TRUE(trees->Save(path.c_str()));
  // 8300 - 8191 = 109 trees left out.
  EXPECT_TRUE(TreeReported(TakeReports(), "109 trees past a block's 8191 a layer left out"));
  OwnedTreeline reader = std::make_unique<TreelineManager>(nullptr);
  ASSERT_TRUE(reader->OpenBlockFile(path.c_str()));
  ASSERT_EQ(reader->entryCount, 1);
  TreelineBlock* block = reader->FindBlock(reader->table[0].key, false);
  ASSERT_NE(block, nullptr);
  const std::vector<Atomic*> atomics = TreeAtomics(block->clump);
  ASSERT_EQ(atomics.size(), 1u);
  // One atomic holding 8 x 8191 = 65528 vertices, so all kept trees fall in one layer group.
  EXPECT_EQ(atomics[0]->geometry->numVertices, 8 * 8191);
}

TEST_F(TreelineTest, HostileBlockFilesAreRefusedWithAReport) {
  const std::vector<uint8_t> good = TreeFileBytes(base + ".tre");
  ASSERT_GT(good.size(), 60u);
  const uint32_t count = TreeU32At(good, 8);
  // The edits below need at least two entries. Entries lie 12 bytes apart: keys at 20 and 32,
  // positions at 24 and 36.
  ASSERT_GE(count, 2u);
  const struct {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    const char* report;
  } refused[] = {
      {"count past the end", [](std::vector<uint8_t>& b) { TreePutU32At(b, 8, 0x10000000u); }, "past the end of the file"},
      {"negative count", [](std::vector<uint8_t>& b) { TreePutU32At(b, 8, 0xFFFFFFFFu); }, "past the end of the file"},
      {"keys out of order", [](std::vector<uint8_t>& b) {
         const uint32_t k0 = TreeU32At(b, 20);
         TreePutU32At(b, 20, TreeU32At(b, 32));
         TreePutU32At(b, 32, k0);
       }, "keys out of order"},
      {"a repeated key", [](std::vector<uint8_t>& b) { TreePutU32At(b, 32, TreeU32At(b, 20)); }, "keys out of order"},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(10); }, "header cut short"},
      {"no blocks", [](std::vector<uint8_t>& b) { TreePutU32At(b, 4, 0); }, "no usable blocks"},
      {"wrong version", [](std::vector<uint8_t>& b) { TreePutU32At(b, 0, 2); }, "version"},
  };
  for (const auto& c : refused) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    const std::string path = folder + "/bad.tre";
    TreePutFileBytes(path, bytes);
    // A fresh manager for each case.
    Make();
    TakeReports();
    EXPECT_FALSE(trees->OpenBlockFile(path.c_str())) << c.name;
    EXPECT_TRUE(TreeReported(TakeReports(), c.report)) << c.name;
    // A refused open leaves the manager out of block mode.
    EXPECT_FALSE(trees->BlockMode()) << c.name;
  }
  // Positions past the end, or into the header: the file opens, those blocks do not load.
  std::vector<uint8_t> bytes = good;
  // Entry 0 points 100 bytes past the end and entry 1 into the header; the file opens, but those
  // blocks fail to load with a report.
  TreePutU32At(bytes, 24, static_cast<uint32_t>(good.size() + 100));
  TreePutU32At(bytes, 36, 3);
  const std::string path = folder + "/far.tre";
  TreePutFileBytes(path, bytes);
  Make();
  ASSERT_TRUE(trees->OpenBlockFile(path.c_str()));
  trees->SetCacheCapacity(16);
  TakeReports();
  EXPECT_EQ(trees->FindBlock(trees->table[0].key, true), nullptr);
  EXPECT_EQ(trees->FindBlock(trees->table[1].key, true), nullptr);
  EXPECT_TRUE(TreeReported(TakeReports(), "lies past the end of the file"));
  if (count > 2) {
    // A third entry, when there is one, still loads.
    EXPECT_NE(trees->FindBlock(trees->table[2].key, true), nullptr);
  }
  // A clump cut short.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(TreeU32At(good, 24) + 40));
  TreePutFileBytes(path, cut);
  Make();
  ASSERT_TRUE(trees->OpenBlockFile(path.c_str()));
  TakeReports();
  EXPECT_EQ(trees->FindBlock(trees->table[0].key, true), nullptr);
  EXPECT_TRUE(TreeReported(TakeReports(), "holds no clump"));
}

// ---- The builder's shore ----

TEST_F(TreelineTest, TheBuildersShoreSeenFromAboveMatchesItsGoldens) {
  Terrain::textureFolder = "";
  const std::string textures = folder + "/" + params.name + "/Textures/Terrain/";
  // textureFolder points into `textures`, which lives only for this test; TearDown resets it.
  Terrain::textureFolder = textures.c_str();
  // Reopened so the terrain takes its textures from that folder.
  terrain.reset(LakeTerrain::Open((base + ".trn").c_str(), true));
  ASSERT_NE(terrain, nullptr);
  // The water level stored in the file, for the golden picture.
  terrain->waterLevel = terrain->fileWaterLevel;
  terrain->SetCacheCapacity(16);
  scene->sunLights->SetHour(1.5f);
  Terrain::sunLight = scene->sunLights->directional;
  Terrain::ambientLight = scene->sunLights->ambient;
  OwnedTreeline reader = std::make_unique<TreelineManager>(terrain.get());
  reader->modelFolder = folder + "/models";
  ASSERT_TRUE(reader->OpenBlockFile((base + ".tre").c_str()));
  // BlocksForRange(160): 320 / 80 = 4 blocks across, so 16 blocks.
  reader->SetCacheCapacity(reader->BlocksForRange(160.0f));
  reader->SetMultiplier(3);
  const struct {
    const char* golden;
    V3d eye, target;
  } cases[] = {
      {"game/golden/treeline_shore.png", {160.0f, 60.0f, -40.0f}, {160.0f, 10.0f, 160.0f}},
      {"game/golden/treeline_close.png", {170.0f, 36.0f, 115.0f}, {140.0f, 32.0f, 40.0f}},
  };
  for (const auto& c : cases) {
    View(c.eye, c.target);
    RGBA sky{150, 180, 215, 255};
    bacamera_Clear(scene->camera->camera, &sky, 3);
    ASSERT_TRUE(scene->camera->BeginUpdate());
    terrain->Render(scene->camera);
    reader->RenderBlocks(scene->camera);
    scene->camera->EndUpdate();
    // The device's picture must match the stored golden.
    EXPECT_TRUE(MatchesGolden(DevicePicture(), c.golden)) << c.golden;
  }
}

TEST_F(TreelineTest, TheBuildersShoreInWallModeMatchesItsGolden) {
  const std::string textures = folder + "/" + params.name + "/Textures/Terrain/";
  Terrain::textureFolder = textures.c_str();
  terrain.reset(LakeTerrain::Open((base + ".trn").c_str(), true));
  ASSERT_NE(terrain, nullptr);
  terrain->waterLevel = terrain->fileWaterLevel;
  terrain->SetCacheCapacity(16);
  scene->sunLights->SetHour(1.5f);
  Terrain::sunLight = scene->sunLights->directional;
  Terrain::ambientLight = scene->sunLights->ambient;
  Make();
  trees->SetMultiplier(LAKE_TREE_DENSITY);
  // The density and seed named for the lake fix the scattering, so the picture repeats.
  TBSharedRandom.DefaultSeed(), TBSharedRandom.Seed(LAKE_TREE_SEED);
  ASSERT_TRUE(trees->Load((base + ".wal").c_str()));
  View({160.0f, 60.0f, -40.0f}, {160.0f, 10.0f, 160.0f});
  scene->camera->rotation.y = 0.0f;  // the view's heading: looking along +z
  RGBA sky{150, 180, 215, 255};
  bacamera_Clear(scene->camera->camera, &sky, 3);
  ASSERT_TRUE(scene->camera->BeginUpdate());
  terrain->Render(scene->camera);
  trees->Render(scene->camera);
  // Wall mode only queues trees; the list is sorted by distance and then drawn, and more than 100
  // draws must result.
  DrawList::Sort(AboveSurfaceDrawList);
  EXPECT_GT(DrawList::Draw(AboveSurfaceDrawList, scene->camera, DRAWPASS_CAMERA_ABOVE_WATER), 100);
  scene->camera->EndUpdate();
  EXPECT_TRUE(MatchesGolden(DevicePicture(), "game/golden/treeline_walls.png"));
}

}  // namespace
