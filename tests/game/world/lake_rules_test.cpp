// Rules of the lake that the player sees: the rippling wave block glides on from where it was at
// each wave step; a collision reports its contact on the touching triangles; a 2D overlay whose
// grid cannot be made is refused with nothing freed twice; a scattered-object type of many models
// is saved so that it reads back, or refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "game/world/collision.h"
#include "game/world/facetbuffer.h"
#include "game/world/lakescene_fixture.h"
#include "game/world/lakeview_fixture.h"
#include "game/world/player.h"
#include "game/sim/boat.h"
#include "game/world/objects_fixture.h"
#include "game/world/randomobjects.h"
#include "game/world/water.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/objectbuild.h"

namespace {

// ---- The wave block ----------------------------------------------------------------------------

class WaveGlideTest : public LakeViewTest {
 protected:
  void TearDown() override {
    PlatformUseRealClock();
    LakeViewTest::TearDown();
  }
  static std::vector<float> Heights(const WaterShape3D& wave) {
    std::vector<float> out;
    for (int32_t j = 0; j <= 6; ++j)
      for (int32_t i = 0; i <= 6; ++i) out.push_back(wave.Height(i, j));
    return out;
  }
};

TEST_F(WaveGlideTest, AtEachWaveStepTheBlockGlidesOnFromTheHeightsItShowed) {
  PlatformSetTestClock(1000);
  auto water = std::make_unique<Water>(1500.0f, 7, 6, 8, true, false);
  water->textureFolder = textures.c_str();
  water->waveSpeed = 0.1f;  // a wave step every second of the clock
  auto* wave = dynamic_cast<WaterShape3D*>(water->instances[24].shape);
  ASSERT_NE(wave, nullptr);
  float largest = 0.0f;
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(step);
    PlatformAdvanceTestClock(900);  // nine tenths of the way to the next step
    wave->Update();
    const std::vector<float> before = Heights(*wave);
    PlatformAdvanceTestClock(100);  // the step itself, no time past it
    wave->Update();
    EXPECT_NEAR(wave->blend, 0.0f, 1e-4f);
    const std::vector<float> after = Heights(*wave);
    for (size_t k = 0; k < before.size(); ++k) {
      EXPECT_NEAR(after[k], before[k], 1e-5f) << "vertex " << k << ": the wave jumped at the step";
      largest = std::max(largest, std::fabs(after[k]));
    }
  }
  EXPECT_GT(largest, 1e-4f) << "the block ripples";
}

// ---- Collisions --------------------------------------------------------------------------------

using RulesTree = std::unique_ptr<CollisionTree, decltype(&CollisionTreeFree)>;

// A sheet of n x n cells of `size` in the plane y = 0, two triangles a cell, every cell's own
// height step so that no two triangles share a centroid.
std::vector<V3d> Terraced(int n, float size) {
  std::vector<V3d> triangles;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x = size * static_cast<float>(i), z = size * static_cast<float>(j);
      const V3d a{x, 0, z}, b{x + size, 0, z}, c{x, 0, z + size}, d{x + size, 0, z + size};
      for (const V3d& p : {a, b, c, b, d, c}) triangles.push_back(p);
    }
  return triangles;
}

Matrix RulesAt(const V3d& pos) {
  Matrix m{};
  m.right = {1, 0, 0};
  m.up = {0, 1, 0};
  m.at = {0, 0, 1};
  m.pos = pos;
  return m;
}

TEST(CollisionContactTest, TheContactIsTheCentroidOfATriangleOfTheFirstModelThatTheSecondCrosses) {
  const std::vector<V3d> sheet = Terraced(16, 0.5f);  // 8 x 8 m, 512 triangles
  RulesTree a(CollisionTreeBuild(sheet.data(), static_cast<int32_t>(sheet.size() / 3), {1, 1, 1}), &CollisionTreeFree);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->root->first, nullptr) << "a tree of many leaves";
  // A thin upright blade through the sheet, small beside a cell.
  const std::vector<V3d> blade = {{0, -0.2f, 0}, {0.05f, 0.2f, 0}, {0, 0.2f, 0.05f}};
  RulesTree b(CollisionTreeBuild(blade.data(), 1, {1, 1, 1}), &CollisionTreeFree);
  ASSERT_NE(b, nullptr);
  const V3d sheetAt{10, 2, -3};
  const struct {
    float x, z;  // where the blade stands on the sheet
  } cases[] = {{0.3f, 0.2f}, {6.1f, 1.3f}, {2.6f, 7.2f}, {7.7f, 7.8f}, {4.1f, 3.9f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    V3d contact{};
    ASSERT_TRUE(CollisionTreesCollide(*a, RulesAt(sheetAt), *b, RulesAt({sheetAt.x + c.x, sheetAt.y, sheetAt.z + c.z}), &contact));
    // The centroid of one of the sheet's triangles, in the world, within a cell of the blade.
    bool found = false;
    for (size_t t = 0; t + 2 < sheet.size() && !found; t += 3) {
      const V3d centroid{(sheet[t].x + sheet[t + 1].x + sheet[t + 2].x) / 3.0f + sheetAt.x,
                         (sheet[t].y + sheet[t + 1].y + sheet[t + 2].y) / 3.0f + sheetAt.y,
                         (sheet[t].z + sheet[t + 1].z + sheet[t + 2].z) / 3.0f + sheetAt.z};
      found = std::fabs(centroid.x - contact.x) < 1e-4f && std::fabs(centroid.y - contact.y) < 1e-4f &&
              std::fabs(centroid.z - contact.z) < 1e-4f;
    }
    EXPECT_TRUE(found) << "contact (" << contact.x << ", " << contact.y << ", " << contact.z
                       << ") is no triangle's centroid";
    EXPECT_LT(std::hypot(contact.x - sheetAt.x - c.x, contact.z - sheetAt.z - c.z), 0.5f) << "off the touching cell";
  }
}

// ---- A 2D overlay whose grid cannot be made ----------------------------------------------------

// The engine's free-list hooks wrapped: the n-th entry from now fails, and an entry given back
// twice without being taken again is counted.
struct FreeListWatch {
  static inline int failIn = -1;
  static inline int taken = 0;
  static inline int doubleFrees = 0;
  static inline std::set<void*> given;
  static inline void* (*alloc)(FreeList*) = nullptr;
  static inline FreeList* (*release)(FreeList*, void*) = nullptr;

  static void* Alloc(FreeList* list) {
    ++taken;
    if (failIn >= 0 && failIn-- == 0) return nullptr;
    void* entry = alloc(list);
    given.erase(entry);
    return entry;
  }
  static FreeList* Release(FreeList* list, void* entry) {
    if (entry != nullptr && !given.insert(entry).second) {
      ++doubleFrees;
      return list;  // not given back twice: the engine's lists stay sound for the next case
    }
    return release(list, entry);
  }
};

class FacetBufferFaultsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartEngine());
    FreeListWatch::alloc = badevice_engineInstance->freeListAlloc;
    FreeListWatch::release = badevice_engineInstance->freeListFree;
    badevice_engineInstance->freeListAlloc = FreeListWatch::Alloc;
    badevice_engineInstance->freeListFree = FreeListWatch::Release;
    FreeListWatch::failIn = -1;
    FreeListWatch::doubleFrees = 0;
    FreeListWatch::given.clear();
  }
  void TearDown() override {
    if (FreeListWatch::alloc != nullptr) {
      badevice_engineInstance->freeListAlloc = FreeListWatch::alloc;
      badevice_engineInstance->freeListFree = FreeListWatch::release;
      FreeListWatch::alloc = nullptr;
    }
    EngineTest::TearDown();
  }
};

TEST_F(FacetBufferFaultsTest, ABufferWhoseGridCannotBeMadeIsRefusedWithNothingFreedTwice) {
  // How many engine entries a whole grid takes.
  FreeListWatch::taken = 0;
  {
    FacetBuffer whole(64, 64, TBPF_8888, true);
    ASSERT_TRUE(whole.CreateTextures(64, 64));
  }
  const int entries = FreeListWatch::taken;
  ASSERT_GT(entries, 3);
  ASSERT_EQ(FreeListWatch::doubleFrees, 0);
  // Each of them failing in turn: the tiles', the grid's, the clump's, its frames' and its atomic's.
  for (int fail = 0; fail < entries; ++fail) {
    SCOPED_TRACE("entry " + std::to_string(fail) + " of " + std::to_string(entries) + " fails");
    {
      FacetBuffer buffer(64, 64, TBPF_8888, true);
      FreeListWatch::taken = 0;
      FreeListWatch::failIn = fail;
      const bool made = buffer.CreateTextures(64, 64);
      FreeListWatch::failIn = -1;
      if (!made) {
        EXPECT_EQ(buffer.clump, nullptr) << "a refused grid leaves no clump";
      }
      buffer.Draw();
    }
    EXPECT_EQ(FreeListWatch::doubleFrees, 0);
    FreeListWatch::doubleFrees = 0;
  }
}

// ---- The scattered objects' compiled file ------------------------------------------------------

class ScatterFileTest : public LakeObjectsTest {};

TEST_F(ScatterFileTest, ATypeOfManyModelsIsSavedSoThatItReadsBackOrRefused) {
  for (const size_t count : {size_t{255}, size_t{256}, size_t{300}}) {
    SCOPED_TRACE(count);
    RandomObjectManager scatter(terrain.get(), params.waterLevel);
    RandomObjectType type;
    type.name = scatter.FindName("Reeds", true);
    type.density = 4;
    for (size_t m = 0; m < count; ++m) {
      RandomObjectEntry entry;
      entry.name = scatter.FindName(m % 2 == 0 ? "reed01@.dff" : "Plant-1.dff", true);
      entry.priority = static_cast<float>(m + 1);
      entry.cullPriority = 9;
      type.models.push_back(entry);
    }
    scatter.types.push_back(type);
    const std::string path = Base(std::to_string(count) + ".rob");
    if (!scatter.SaveCompiled(path.c_str())) {
      EXPECT_GT(count, 255u) << "a type the file holds is saved";
      EXPECT_TRUE(Reported("SaveCompiled"));
      continue;
    }
    RandomObjectManager read(terrain.get(), params.waterLevel);
    ASSERT_TRUE(read.LoadCompiled(path.c_str()));
    ASSERT_EQ(read.types.size(), 1u);
    ASSERT_EQ(read.types[0].models.size(), count);
    EXPECT_EQ(read.types[0].models.back().priority, static_cast<float>(count));
  }
}

// ---- The scatter on a lake ---------------------------------------------------------------------

class ScatterCountTest : public LakeSceneTest {};

// The builder's lake seen from its weed bed: the plants and rocks its scatter places in the 3 x 3
// window about the camera, pinned. (The builder's ground refuses few points: five attempts a slot
// fill as many slots as six, so this count does not tell the attempts apart.)
TEST_F(ScatterCountTest, TheBuildersLakePlacesItsPinnedNumberOfScatteredObjectsAboutTheWeedBed) {
  BuildLake({});
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  ASSERT_NE(lake->scattered, nullptr);
  ThePlayer.boat->position = {205.0f, 12.0f, 135.0f};
  ThePlayer.boat->rotation = {0.0f, 52.0f, 0.0f};
  lake->UpdateView();
  int32_t placed = 0, slots = 0;
  for (const InstanceSet& set : lake->scattered->instanceSets)
    for (int32_t i = 0; i < set.count; ++i) {
      ++slots;
      placed += (set.instances[i].state & INSTANCE_PLACED) != 0 ? 1 : 0;
    }
  EXPECT_EQ(slots, 198);
  EXPECT_EQ(placed, 92);
}

// Where the attempts of a scatter cell fall, as offsets from its corner: the scatter seeds its
// generator with the cell's corner in ground cells plus the type's index, draws the slot it fills
// first, then an attempt's two offsets in hundredths of a unit.
std::vector<Point3F> AttemptOffsets(int32_t ux, int32_t uz, int32_t typeIndex, float cell, int32_t attempts) {
  TBRandom32 random;
  random.Seed((static_cast<uint32_t>(uz) << 16) + static_cast<uint32_t>(ux) + static_cast<uint32_t>(typeIndex));
  random.NextFloat();
  std::vector<Point3F> out;
  for (int32_t k = 0; k < attempts; ++k) {
    const float px = static_cast<float>(static_cast<int32_t>(random.NextFloat() * (cell * 100.0f))) * 0.01f;
    const float pz = static_cast<float>(static_cast<int32_t>(random.NextFloat() * (cell * 100.0f))) * 0.01f;
    out.push_back({px, 0.0f, pz});
  }
  return out;
}

// A slot has six attempts: on a lake whose one silt cell lies under the sixth attempt of a scatter
// cell, and under none of its first five, that attempt places the cell's one plant there.
TEST_F(ScatterCountTest, ASlotsSixthAttemptPlacesWhereItsFirstFiveFindNoGround) {
  LakeBuildParams params;
  const float unit = params.cellSize;
  constexpr int32_t kVisibility = 3;
  const float cell = unit * (1 << kVisibility);
  constexpr int32_t kAttempts = 6;
  // Of the scatter cells about the bowl's middle, one whose sixth attempt finds a ground cell under
  // water that none of the first five touches.
  auto groundCell = [&](float at) { return static_cast<int32_t>(at / unit); };
  auto underWater = [&](int32_t gx, int32_t gz) {
    for (int32_t dz = 0; dz < 2; ++dz)
      for (int32_t dx = 0; dx < 2; ++dx)
        if (LakeGroundHeight(params, (gx + dx) * unit, (gz + dz) * unit) >= params.waterLevel) return false;
    return true;
  };
  bool found = false;
  Point3F corner{}, sixth{};
  for (int32_t cz = 1; cz <= 2 && !found; ++cz)
    for (int32_t cx = 1; cx <= 2 && !found; ++cx) {
      corner = {cx * cell, 0.0f, cz * cell};
      const std::vector<Point3F> at = AttemptOffsets(groundCell(corner.x), groundCell(corner.z), 0, cell, kAttempts);
      sixth = {corner.x + at[5].x, 0.0f, corner.z + at[5].z};
      found = underWater(groundCell(sixth.x), groundCell(sixth.z));
      for (int32_t k = 0; k < 5; ++k)
        found = found && (groundCell(corner.x + at[k].x) != groundCell(sixth.x) ||
                          groundCell(corner.z + at[k].z) != groundCell(sixth.z));
    }
  ASSERT_TRUE(found) << "no cell about the middle serves";
  const int32_t silt[2] = {groundCell(sixth.x), groundCell(sixth.z)};
  params.weedBed = [&, silt](float x, float z) { return groundCell(x) == silt[0] && groundCell(z) == silt[1]; };
  params.scatterTypes = [](std::vector<RndType>& types, std::vector<RndTag>& tags) {
    tags = {{1, "Plant-1.x"}};
    RndType weeds;
    weeds.name = "Weeds";
    weeds.models = {{1, 1.0f, 0, 0.5f, 0}};
    weeds.materials = MATERIAL_L;
    weeds.placement = PLACE_MATERIAL;
    weeds.visibility = kVisibility;
    weeds.density = 1;
    types = {weeds};
  };
  BuildLake(params);
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  ASSERT_NE(lake->scattered, nullptr);
  ASSERT_EQ(lake->scattered->instanceSets.size(), 1u);
  ThePlayer.boat->position = {corner.x + cell / 2, params.waterLevel, corner.z + cell / 2};
  lake->UpdateView();
  lake->UpdateView();
  std::vector<Point3F> placed;
  const InstanceSet& set = lake->scattered->instanceSets[0];
  for (int32_t i = 0; i < set.count; ++i)
    if (set.instances[i].state & INSTANCE_PLACED) placed.push_back(set.instances[i].position);
  ASSERT_EQ(placed.size(), 1u) << "one plant, by the sixth attempt";
  EXPECT_NEAR(placed[0].x, sixth.x, 1e-3f);
  EXPECT_NEAR(placed[0].z, sixth.z, 1e-3f);
}

// The lake's scattered types that keep a dense set around the camera get it six times their
// density (seven times more for plants whose depths take in 3, at most 255 a cell), so a camera
// under the water over a weed bed stands among its weeds.
TEST_F(ScatterCountTest, TheLakesDenseSetsHoldSixTimesTheirTypesDensity) {
  LakeBuildParams params;
  params.scatterTypes = [](std::vector<RndType>& types, std::vector<RndTag>& tags) {
    tags = {{1, "Plant-1.x"}};
    RndType weeds;
    weeds.name = "Weeds";
    weeds.models = {{1, 1.0f, 0, 0.5f, 0}};
    weeds.materials = MATERIAL_M;
    weeds.placement = PLACE_MATERIAL | PLACE_DEPTH;
    weeds.visibility = 1;
    weeds.typeAttributes = SET_HAS_NEAR;
    RndType deep = weeds, shallow = weeds;
    deep.name = "Deep";
    deep.minHeight = 0.5f;
    deep.maxHeight = 5.0f;
    deep.density = 2;
    shallow.name = "Shallow";
    shallow.minHeight = 0.2f;
    shallow.maxHeight = 1.0f;
    shallow.density = 3;
    RndType many = deep;
    many.name = "Many";
    many.density = 9;
    types = {deep, shallow, many};
  };
  BuildLake(params);
  OwnedScene lake = MakeScene();
  ASSERT_TRUE(lake->Loaded());
  ASSERT_NE(lake->scattered, nullptr);
  const std::vector<InstanceSet>& sets = lake->scattered->instanceSets;
  ASSERT_EQ(sets.size(), 6u);
  EXPECT_EQ(sets[3].density, 2 * 6 * 7) << "depths 0.5 to 5 take in 3";
  EXPECT_EQ(sets[4].density, 3 * 6) << "depths 0.2 to 1";
  EXPECT_EQ(sets[5].density, 255) << "9 x 6 x 7 is cut to a byte";
}

}  // namespace
