// The default data set's lakes as the build writes them beside the program, read back through the
// game's own readers: each lake file's mirrored start and boat area, its terrain (the world's
// block rule), its map's water mask through the lake map's transform, its fixed objects, its walls
// and its lists; and the recipe check's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/screens/lakemap.h"
#include "game/world/fixedobjects.h"
#include "game/world/lake.h"
#include "game/world/terrain.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/treeline.h"
#include "platform/files.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/report_fixture.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/lakerecipe.h"
#include "tools/gamedata/tourdata.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

namespace fs = std::filesystem;

fs::path DlBuilt() { return fs::path(TIDEWAKE_PROGRAM).parent_path(); }

std::string DlLakeFile(const LakeRecipe& recipe, const char* extension) {
  return (DlBuilt() / "Lakes" / recipe.name / (recipe.name + extension)).string();
}

std::string DlReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The terrain as the game opens it, every block kept.
std::unique_ptr<Terrain> DlOpenTerrain(const LakeRecipe& recipe) {
  std::unique_ptr<Terrain> terrain(Terrain::Open(DlLakeFile(recipe, ".trn").c_str(), true));
  if (terrain != nullptr) terrain->SetCacheCapacity(terrain->blocksAcross * terrain->blocksDown);
  return terrain;
}

constexpr const char* kDlKindModels[LAKE_OBJECT_KINDS] = {"dock", "stump", "rock", "log"};

// The cell's objects through the grid's own block reader.
class DlGrid : public FixedObjectManager {
 public:
  using FixedObjectManager::ReadObjectBlock;
};
bool DlReadCell(FixedObjectManager& fixed, const FixedObjectRecord& record, std::vector<FixedObjectSpec>& specs) {
  return (fixed.*(&DlGrid::ReadObjectBlock))(record, specs);
}

TEST(DefaultLakes, SixOrMoreWithShortNamesTheGameCanUse) {
  const std::vector<LakeRecipe>& recipes = DefaultLakeRecipes();
  ASSERT_EQ(recipes.size(), DefaultLakeRecipeTexts().size()) << "every recipe text reads";
  EXPECT_GE(recipes.size(), 6u);
  std::set<std::string> names;
  for (const LakeRecipe& r : recipes) {
    EXPECT_LE(r.name.size(), 24u) << r.name;
    EXPECT_EQ(r.name.find(' '), std::string::npos) << r.name;
    EXPECT_NE(r.name[0], '-') << r.name;
    EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
    std::string error;
    EXPECT_TRUE(CheckLakeRecipe(r, error)) << error;
  }
}

TEST(DefaultLakes, EachStartsInWaterDeeperThanAMetreInsideItsBoatArea) {
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    Lake lake;
    ASSERT_TRUE(lake.Load(DlLakeFile(r, ".lke").c_str()));
    std::unique_ptr<Terrain> terrain = DlOpenTerrain(r);
    ASSERT_NE(terrain, nullptr);
    // As the scene places it: the file counts x from the terrain's other side.
    const float width = static_cast<float>(terrain->Width());
    const float x = (width - 1.0f) - lake.startLocation[0], z = lake.startLocation[1];
    lake.FitBoatArea(terrain->Width(), terrain->Depth());
    EXPECT_GE(x, lake.boatArea[0]);
    EXPECT_LE(x, lake.boatArea[2]);
    EXPECT_GE(z, lake.boatArea[1]);
    EXPECT_LE(z, lake.boatArea[3]);
    EXPECT_LT(lake.boatArea[0], lake.boatArea[2]);
    // The recipe's corners come back as the game fits them.
    float area[4];
    RecipeBoatArea(r, area);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(lake.boatArea[i], area[i], 0.01f) << i;
    float rx = 0.0f, rz = 0.0f;
    RecipeStart(r, rx, rz);
    EXPECT_NEAR(x, rx, 0.01f);
    EXPECT_NEAR(z, rz, 0.01f);
    EXPECT_GT(r.waterLevel - terrain->GetHeight2D(x, z), 1.0f) << "at (" << x << ", " << z << ")";
  }
}

TEST(DefaultLakes, EachWorldCanBeBuiltTheHeightSpanStaysWithinABlock) {
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    std::unique_ptr<Terrain> terrain = DlOpenTerrain(r);
    ASSERT_NE(terrain, nullptr) << r.name;
    EXPECT_LE(terrain->highestHeight - terrain->lowestHeight, static_cast<float>(terrain->BlockSize())) << r.name;
    EXPECT_GT(terrain->highestHeight, r.waterLevel) << r.name << ": land";
    EXPECT_LT(terrain->lowestHeight, r.waterLevel - 3.0f) << r.name << ": deep water";
    // The map's world extent lies on the terrain: the map shows no place the terrain lacks.
    EXPECT_GE(static_cast<float>(terrain->Width()), LAKEMAP_WORLD_X) << r.name;
    EXPECT_GE(static_cast<float>(terrain->Depth()), LAKEMAP_WORLD_Z) << r.name;
  }
}

// 1,000 water pixels and 1,000 land pixels of each mask, spread over the map, taken to the world
// through the lake map's own transform: water has depth there, land none.
TEST(DefaultLakes, TheMaskSaysWaterExactlyWhereTheTerrainIsUnderWater) {
  TBInstallBitmapLoaders();
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    const std::string volume = PlatformWindowsPath((DlBuilt() / (r.name + ".tbv")).string().c_str());
    TBBitmapTable* mask = TBBitmapTable::Open((volume + "|LakeMask.tbb").c_str(), TBTABLE_LOAD_ALL);
    ASSERT_NE(mask, nullptr);
    ASSERT_FALSE(mask->frames.empty());
    const TBImageRecord frame = mask->frames[0];
    std::vector<std::pair<int32_t, int32_t>> water, land;
    for (int32_t v = 0; v < frame.height; ++v)
      for (int32_t u = 0; u < frame.width; ++u) (LakeMapIsWater(&frame, u, v) ? water : land).push_back({u, v});
    std::unique_ptr<Terrain> terrain = DlOpenTerrain(r);
    ASSERT_NE(terrain, nullptr);
    const auto depthAt = [&](std::pair<int32_t, int32_t> p, bool& onMap) {
      float x = 0.0f, z = 0.0f;
      onMap = LakeMapToWorld(0, 0, p.first, p.second, &x, &z);
      return r.waterLevel - terrain->GetHeight2D(std::min(x, terrain->Width() - 0.01f), z);
    };
    ASSERT_GE(water.size(), 1000u);
    ASSERT_GE(land.size(), 1000u);
    int32_t wrong = 0;
    for (int32_t k = 0; k < 1000; ++k) {
      bool onMap = false;
      const auto w = water[water.size() * static_cast<size_t>(k) / 1000];
      const float below = depthAt(w, onMap);
      EXPECT_TRUE(onMap);
      if (!(below > 0.0f) && wrong++ < 5) ADD_FAILURE() << "water pixel (" << w.first << ", " << w.second << "): " << below;
      const auto l = land[land.size() * static_cast<size_t>(k) / 1000];
      const float dry = depthAt(l, onMap);
      if (onMap && dry > 0.0f && wrong++ < 5) ADD_FAILURE() << "land pixel (" << l.first << ", " << l.second << "): " << dry;
    }
    EXPECT_EQ(wrong, 0);
    // The map keeps its few colours a byte a pixel: blue where the mask has water, not over land.
    TBBitmapTable* map = TBBitmapTable::Open((volume + "|LakeMap.tbb").c_str(), TBTABLE_LOAD_ALL);
    ASSERT_NE(map, nullptr);
    const TBImageRecord picture = map->frames[0];
    EXPECT_EQ(picture.bytesPerPixel, 1);
    ASSERT_NE(picture.palette, nullptr);
    EXPECT_EQ(picture.width, frame.width);
    for (int32_t k = 0; k < 1000; ++k)
      for (const auto& [p, wet] : {std::pair{water[water.size() * static_cast<size_t>(k) / 1000], true},
                                   std::pair{land[land.size() * static_cast<size_t>(k) / 1000], false}}) {
        const TBColor c = picture.palette->colours[picture.pixels[static_cast<ptrdiff_t>(p.second) * picture.pitch + p.first]];
        EXPECT_EQ(c.b > c.r + 40, wet) << "(" << p.first << ", " << p.second << ")";
        EXPECT_EQ(c.a, 255) << "(" << p.first << ", " << p.second << "): the map shows over the lake view";
      }
    map->Remove();
    mask->Remove();
  }
}

// The first view from the boat: along the start's heading (the boat's bow points along (sin, cos)
// of it) a bank rises within 720 units, inside the fog's reach (the far plane at 1,040 to 1,560
// units, the fog's middle at about 700 on a sunny day), and trees stand on that bank.
TEST(DefaultLakes, EachStartLooksAcrossTheWaterAtAWoodedBank) {
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    float x = 0.0f, z = 0.0f;
    RecipeStart(r, x, z);
    const float dx = std::sin(r.start[2]), dz = std::cos(r.start[2]);
    const float ahead = RecipeRayToLand(r, x, z, dx, dz, 1560.0f, 2.0f);
    ASSERT_GE(ahead, 100.0f) << "no bank ahead within the far plane, or one too near";
    EXPECT_LE(ahead, 720.0f);
    const float bx = x + dx * ahead, bz = z + dz * ahead;
    int32_t trees = 0;
    for (const std::vector<TreePoint>& wall : RecipeShoreWalls(r))
      for (const TreePoint& p : wall) trees += std::hypot(p.x - bx, p.z - bz) < 150.0f ? 1 : 0;
    EXPECT_GE(trees, 10) << "trees on the bank ahead, at (" << bx << ", " << bz << ")";
  }
}

// The banks read as banks: from the start towards the bank ahead the ground the terrain file holds
// runs mud under the water, sand at the water's edge, bare rock up the bank's face, grass above.
TEST(DefaultLakes, TheBankAheadRunsSandThenRockThenGrass) {
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<Terrain> terrain = DlOpenTerrain(r);
    ASSERT_NE(terrain, nullptr);
    float x = 0.0f, z = 0.0f;
    RecipeStart(r, x, z);
    const float dx = std::sin(r.start[2]), dz = std::cos(r.start[2]);
    // Each material's index ("Grass" 0, "Sand" 1, "Mud" 2, "Silt" 3, "Rock" 4), once a run.
    std::string seen;
    for (float t = 0.0f; t < 1000.0f; t += 5.0f) {
      TerrainSurface surface;
      ASSERT_TRUE(terrain->GetSurface(x + dx * t, z + dz * t, surface));
      ASSERT_LT(surface.materialA, LAKE_TERRAIN_TEXTURES);
      const char material = static_cast<char>('0' + surface.materialA);
      if (seen.empty() || seen.back() != material) seen.push_back(material);
    }
    const size_t sand = seen.find('1'), rock = seen.find('4', sand), grass = seen.find('0', rock);
    EXPECT_TRUE(seen[0] == '2' || seen[0] == '3') << "mud or a weed bed's silt under the boat: " << seen;
    EXPECT_NE(sand, std::string::npos) << seen;
    EXPECT_NE(rock, std::string::npos) << seen;
    EXPECT_NE(grass, std::string::npos) << seen;
  }
}

// Every bank is wooded, the islands' and the points' too, not only the main shore seen from the
// basin's middle.
TEST(DefaultLakes, TheIslandsAreWoodedToo) {
  int32_t islands = 0;
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    for (const RecipeSpot& island : r.islands) {
      ++islands;
      const float ix = island.x * r.Width(), iz = island.z * r.Depth(), reach = island.r * r.Width();
      int32_t trees = 0;
      for (const std::vector<TreePoint>& wall : RecipeShoreWalls(r))
        for (const TreePoint& p : wall) trees += std::hypot(p.x - ix, p.z - iz) < reach ? 1 : 0;
      EXPECT_GE(trees, 5) << r.name << ": the island at (" << island.x << ", " << island.z << ")";
    }
  }
  EXPECT_GE(islands, 3);
}

// The fixed objects as the game reads them (positions as they are) and the walls as stored
// (mirrored: width - 1 - x).
TEST(DefaultLakes, TheObjectsAndWallsReadBackWhereTheRecipePutThem) {
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<Terrain> terrain = DlOpenTerrain(r);
    ASSERT_NE(terrain, nullptr);
    const std::vector<LakePlacedObject> placed = RecipeObjects(r);
    int32_t wanted = 0;
    for (int32_t n : r.objectCounts) wanted += n;
    EXPECT_EQ(static_cast<int32_t>(placed.size()), wanted) << "every object found a place";
    FixedObjectManager fixed(terrain.get(), r.waterLevel);
    ASSERT_TRUE(fixed.Load(DlLakeFile(r, ".fob").c_str()));
    // Each object in the cell of its block, at its place, under the name of its kind.
    const float block = static_cast<float>(terrain->BlockSize());
    size_t found = 0;
    for (const LakePlacedObject& o : placed) {
      const uint32_t key = (static_cast<uint32_t>(o.z / block) << 16) | static_cast<uint32_t>(o.x / block);
      FixedObjectRecord* record = fixed.FindRecord(key);
      ASSERT_NE(record, nullptr) << "no cell for (" << o.x << ", " << o.z << ")";
      std::vector<FixedObjectSpec> specs;
      ASSERT_TRUE(DlReadCell(fixed, *record, specs));
      for (const FixedObjectSpec& spec : specs)
        if (spec.position[0] == o.x && spec.position[2] == o.z && spec.nameIndex < fixed.names.size() &&
            fixed.names[spec.nameIndex].find(kDlKindModels[o.kind]) == 0)
          ++found;
    }
    EXPECT_EQ(found, placed.size());
    // Each object stands in water of its kind's depth: the docks in the shallows.
    for (const LakePlacedObject& o : placed) {
      const float below = r.waterLevel - terrain->GetHeight2D(o.x, o.z);
      EXPECT_GT(below, 0.0f) << "kind " << o.kind << " at (" << o.x << ", " << o.z << ")";
    }
    // The walls through the game's reader, which mirrors them back (E - x): the recipe's points,
    // each on dry land. Without an engine the tree models do not load; that is reported.
    const std::vector<std::vector<TreePoint>> walls = RecipeShoreWalls(r);
    ASSERT_EQ(walls.size(), 3u);
    ReportCapture reports;
    TreelineManager trees(terrain.get());
    ASSERT_TRUE(trees.Load(DlLakeFile(r, ".wal").c_str()));
    ASSERT_EQ(trees.walls.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
      const std::vector<TreePoint>& wall = walls[static_cast<size_t>(i)];
      ASSERT_EQ(trees.walls[i]->points.count, static_cast<int32_t>(wall.size()));
      for (int32_t k = 0; k < trees.walls[i]->points.count; ++k) {
        const TreePoint read = trees.walls[i]->points[k];
        const TreePoint world = wall[static_cast<size_t>(k)];
        EXPECT_NEAR(read.x, world.x, 0.01f);
        EXPECT_NEAR(read.z, world.z, 0.01f);
        EXPECT_GT(terrain->GetHeight2D(world.x, world.z), r.waterLevel) << "a tree in the water";
      }
    }
  }
}

// The compiled tree blocks streamed as the game streams them, on the writers' engine: every card's
// material names one of the tree pictures written beside the models (a card without one draws as a
// plain white quad).
TEST(DefaultLakes, EveryCompiledTreeCardCarriesATreePicture) {
  ModelwriterEngine engine;
  ASSERT_TRUE(engine.ok);
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    SCOPED_TRACE(r.name);
    TreelineManager trees(nullptr);
    trees.modelFolder = (DlBuilt() / "models").string();
    ASSERT_TRUE(trees.OpenBlockFile(DlLakeFile(r, ".tre").c_str()));
    ASSERT_GT(trees.entryCount, 0);
    int32_t cards = 0;
    for (int32_t e = 0; e < trees.entryCount; ++e) {
      TreelineBlock* block = trees.FindBlock(trees.table[static_cast<size_t>(e)].key, false);
      ASSERT_NE(block, nullptr) << "entry " << e;
      std::vector<const Material*> materials;  // checked before the cache lets the block go
      baclump_ForAllAtomics(
          block->clump,
          [](Atomic* atomic, void* data) -> Atomic* {
            const MaterialList& list = atomic->geometry->matList;
            for (int32_t m = 0; m < list.numMaterials; ++m)
              static_cast<std::vector<const Material*>*>(data)->push_back(list.materials[m]);
            return atomic;
          },
          &materials);
      for (const Material* material : materials) {
        ASSERT_NE(material->texture, nullptr) << "entry " << e;
        EXPECT_EQ(std::string(material->texture->name).rfind("tree", 0), 0u) << material->texture->name;
        ++cards;
      }
    }
    EXPECT_GT(cards, 0);
  }
}

// Every tournament rule's group lives in a lake, the bass group in all, and the set-up's lists
// name each lake under each rule its statistics hold.
TEST(DefaultLakes, EveryRuleHasALakeAndTheBassLiveInAll) {
  std::set<int32_t> rules;
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    const std::vector<int32_t> held = TourLakeRules(RecipeSpecies(r));
    EXPECT_NE(std::find(held.begin(), held.end(), 0), held.end()) << r.name << " holds no bass";
    rules.insert(held.begin(), held.end());
  }
  for (int32_t rule : kTourSetupRules) EXPECT_EQ(rules.count(rule), 1u) << "no lake for rule " << rule;
  const std::string list = DlReadText(DlBuilt() / "LakeList.tbt");
  for (const LakeRecipe& r : DefaultLakeRecipes())
    EXPECT_NE(list.find(r.name + "\n" + r.description + "\n" + r.title + "\n"), std::string::npos) << r.name;
}

// The first lake: the school (hybrid stripers, open water) lives around the start.
TEST(DefaultLakes, TheFirstLakeHoldsASchoolingOpenWaterSpecies) {
  const LakeRecipe& first = DefaultLakeRecipes().front();
  const std::vector<int32_t> species = RecipeSpecies(first);
  EXPECT_NE(std::find(species.begin(), species.end(), 8), species.end());
}

// The recipes' lakes leave their ground "Grass" to the season volume the scene mounts: green in
// spring and summer, straw in fall, snow in winter.
TEST(DefaultLakes, TheGroundComesFromTheSeasonVolume) {
  TBInstallBitmapLoaders();
  for (const LakeRecipe& r : DefaultLakeRecipes()) {
    const fs::path textures = DlBuilt() / "Lakes" / r.name / "Textures" / "Terrain";
    EXPECT_FALSE(fs::exists(textures / "Grass.bmp")) << r.name;
    EXPECT_TRUE(fs::exists(textures / "Sand.bmp")) << r.name;
    EXPECT_TRUE(fs::exists(textures / "Silt.bmp")) << r.name;
  }
  struct Season {
    const char* volume;
    bool green, straw, snow;
  } const seasons[] = {{"Summer.tbv", true, false, false}, {"Fall.tbv", false, true, false}, {"Winter.tbv", false, false, true}};
  for (const Season& season : seasons) {
    const std::string volume = PlatformWindowsPath((DlBuilt() / season.volume).string().c_str());
    TBBitmapTable* ground = TBBitmapTable::Open((volume + "|Grass.bmp").c_str(), TBTABLE_LOAD_ALL);
    ASSERT_NE(ground, nullptr) << season.volume;
    const TBImageRecord& f = ground->frames[0];
    ASSERT_GE(f.bytesPerPixel, 3) << season.volume;
    // The mean of the first row, in the frame's own channel order (the same three either way for
    // the tests below but green's and snow's).
    int64_t sum[3] = {};
    for (int32_t x = 0; x < f.width; ++x)
      for (int k = 0; k < 3; ++k) sum[k] += f.pixels[static_cast<ptrdiff_t>(x) * f.bytesPerPixel + k];
    const int64_t a = sum[0] / f.width, g = sum[1] / f.width, c = sum[2] / f.width;
    EXPECT_EQ(g > a + 30 && g > c + 30, season.green) << season.volume;
    EXPECT_EQ(std::abs(a - c) > 60 && g > 90 && g < 160, season.straw) << season.volume;
    EXPECT_EQ(a > 200 && g > 200 && c > 200, season.snow) << season.volume;
    ground->Remove();
  }
}

LakeRecipe DlRecipe(const std::string& extra) {
  LakeRecipe recipe;
  std::string error;
  EXPECT_TRUE(ParseLakeRecipe(std::string(DefaultLakeRecipeTexts().front()) + extra, recipe, error)) << error;
  return recipe;
}

TEST(LakeRecipeCheck, RefusesWhatCannotBeBuiltWithAMessage) {
  struct Case {
    const char* extra;
    const char* says;
  } const cases[] = {
      {"grid 16 13 2 4 0.25\n", "passes its block size"},       // blocks of 8 units: the span is larger
      {"start 0.02 0.02 0\nboat 0 0 1 1\n", "on land"},           // the corner of the terrain
      {"start 0.5 0.47 0\nboat 0.6 0.1 0.9 0.9\n", "outside the boat area"},
      {"fish 35 10 1 1 1\n", "species 35, outside 0 to 34"},
      {"fish -1 10 1 1 1\n", "species -1"},
      {"name Two Words\n", "short name"},
      {"name -Dash\n", "short name"},
      {"name ../Up\n", "short name"},
      {"name ABCDEFGHIJKLMNOPQRSTUVWXY\n", "short name"},  // 25
      {"title A title of twenty-five letters\n", "longer than 24"},
      {"description Twenty-five characters ok\n", "longer than 24"},
  };
  for (const Case& c : cases) {
    const LakeRecipe recipe = DlRecipe(c.extra);
    std::string error;
    EXPECT_FALSE(CheckLakeRecipe(recipe, error)) << c.extra;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.extra << " said: " << error;
  }
  // Exactly 24 characters is a name.
  const LakeRecipe longest = DlRecipe("name ABCDEFGHIJKLMNOPQRSTUVWX\n");
  std::string error;
  EXPECT_TRUE(CheckLakeRecipe(longest, error)) << error;
}

TEST(LakeRecipeCheck, ReadsEveryStatementAndRefusesAWrongOne) {
  LakeRecipe recipe;
  std::string error;
  ASSERT_TRUE(ParseLakeRecipe("name A\nseed 77\ngrid 4 3 8 20 0.5\nwater 12\nbasin 0.4 0.6 0.3 0.2 6\nshore 0.2\n"
                              "cove 0.1 0.2 0.05 0.3\npoint 0.3 0.4 0.06 0.2\nisland 0.5 0.5 0.04\n"
                              "weeds 0.6 0.6 0.1\ndropoff 0.4 0.6 0.1 3\nfish 17 40 12 6 2\n"
                              "start 0.4 0.6 1.5\nboat 0.1 0.2 0.9 0.8\ndocks 2\nstumps 3\nrocks 4\nlogs 5\nclimate -4\n",
                              recipe, error))
      << error;
  EXPECT_EQ(recipe.Seed(), 77u);
  EXPECT_EQ(recipe.blocksAcross, 4);
  EXPECT_EQ(recipe.blocksDown, 3);
  EXPECT_EQ(recipe.cells, 8);
  EXPECT_FLOAT_EQ(recipe.Width(), 640.0f);
  EXPECT_FLOAT_EQ(recipe.Depth(), 480.0f);
  EXPECT_FLOAT_EQ(recipe.heightScale, 0.5f);
  EXPECT_FLOAT_EQ(recipe.waterLevel, 12.0f);
  EXPECT_FLOAT_EQ(recipe.basin[1], 0.6f);
  EXPECT_FLOAT_EQ(recipe.depth, 6.0f);
  ASSERT_EQ(recipe.coves.size(), 1u);
  EXPECT_FLOAT_EQ(recipe.points[0].amount, 0.2f);
  EXPECT_FLOAT_EQ(recipe.islands[0].r, 0.04f);
  EXPECT_FLOAT_EQ(recipe.weedBeds[0].x, 0.6f);
  EXPECT_FLOAT_EQ(recipe.dropOffs[0].amount, 3.0f);
  ASSERT_EQ(recipe.fish.size(), 1u);
  EXPECT_EQ(recipe.fish[0].species, 17);
  EXPECT_EQ(recipe.fish[0].pct, 40);
  EXPECT_FLOAT_EQ(recipe.start[2], 1.5f);
  EXPECT_FLOAT_EQ(recipe.boat[3], 0.8f);
  EXPECT_EQ(recipe.objectCounts[LAKE_LOG], 5);
  EXPECT_FLOAT_EQ(recipe.climate, -4.0f);
  EXPECT_EQ(recipe.title, "A");
  for (const char* wrong : {"name A\nbasin 1 2\n", "name A\nsplash 3\n", "title T\n", "name A\ndocks 900\n",
                            "name A\ngrid 0 3 8 20 0.5\n"}) {
    EXPECT_FALSE(ParseLakeRecipe(wrong, recipe, error)) << wrong;
    EXPECT_FALSE(error.empty());
  }
}

// The same recipe gives the same ground; another seed another one.
TEST(LakeRecipeCheck, TheSeedMakesTheGround) {
  LakeRecipe a = DefaultLakeRecipes().front(), b = a;
  b.seed = 99;
  int32_t differ = 0;
  for (int32_t k = 0; k < 200; ++k) {
    const float x = a.Width() * static_cast<float>(k) / 200.0f, z = a.Depth() * static_cast<float>(k % 17) / 17.0f;
    EXPECT_EQ(RecipeGroundHeight(a, x, z), RecipeGroundHeight(a, x, z));
    if (RecipeGroundHeight(a, x, z) != RecipeGroundHeight(b, x, z)) ++differ;
  }
  EXPECT_GT(differ, 100);
}

}  // namespace
