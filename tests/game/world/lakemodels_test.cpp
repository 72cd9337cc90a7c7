// The lake builder's models (tools/gamedata/objectbuild.h): a lake built alone has every model its
// scattered types name, and the plants, the angler's gear and the lures it writes are the model
// set's own (tools/gamedata/modelset.h), byte for byte, so the data set that writes both has one
// writer of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/world/shape_fixture.h"
#include "tools/gamedata/modelset.h"
#include "tools/gamedata/objectbuild.h"

namespace {

namespace fs = std::filesystem;

using LakeModelsTest = ShapeTest;

std::string LakeModelsBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under the folder, by its path relative to it.
std::set<std::string> LakeModelsFiles(const fs::path& folder) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

// The lake's own structure, which no other writer makes.
const std::set<std::string> kLakeModelsStructure = {"dock01.dff", "post01.dff", "raft01.dff",
                                                    "stump01.dff", "rock01.dff", "log01.dff"};

}  // namespace

TEST_F(LakeModelsTest, TheLakesPlantsGearAndLuresAreTheModelSetsOwnByteForByte) {
  std::string error;
  ASSERT_TRUE(WriteLakeObjectModels(Path("lake/models"), error)) << error;
  ASSERT_TRUE(WriteModelSet(Path("set"), error)) << error;
  const std::set<std::string> lake = LakeModelsFiles(Path("lake/models"));
  const std::set<std::string> set = LakeModelsFiles(Path("set/models"));

  int shared = 0;
  for (const std::string& file : lake) {
    if (kLakeModelsStructure.count(file) != 0) continue;
    ASSERT_EQ(set.count(file), 1u) << file << " is written by the lake builder alone";
    EXPECT_TRUE(LakeModelsBytes(Path("lake/models/" + file)) == LakeModelsBytes(Path("set/models/" + file)))
        << file << " differs from the model set's";
    ++shared;
  }
  for (const std::string& file : kLakeModelsStructure) EXPECT_EQ(lake.count(file), 1u) << file;
  // The gear, the lures (the hook among them), the plants and their pictures.
  for (const char* file : {"R61.dff", "Fisherman.dff", "Fisherwoman-03.anm", "FishingPoleTop.dff", "CastReel.dff",
                           "cursor01@.dff", "hook.dff", "crankkl.dff", "sbcrlwrm.dff", "Plant-1.dff", "reed01@.dff",
                           "uwnymphoida01@.dff", "textures/Fisherman.bmp", "textures/plantweed.png"})
    EXPECT_EQ(lake.count(file), 1u) << file;
  EXPECT_GT(shared, 60);
}

TEST_F(LakeModelsTest, EveryModelALakesScatteredTypesNameIsWritten) {
  std::string error;
  ASSERT_TRUE(WriteLakeObjectModels(Path("models"), error)) << error;
  struct Case {
    const char* what;
    void (*types)(std::vector<RndType>&, std::vector<RndTag>&);
  };
  for (const Case& c : {Case{"the builder's lake", BuildLakeScatterTypes}, Case{"a recipe's lake", BuildRecipeScatterTypes}}) {
    std::vector<RndType> types;
    std::vector<RndTag> tags;
    c.types(types, tags);
    ASSERT_FALSE(tags.empty()) << c.what;
    for (const RndTag& tag : tags) {
      // A tag names its model with the original's extension; the loader reads the ".dff".
      const std::string model = tag.name.substr(0, tag.name.rfind('.')) + ".dff";
      if (model == "froggy.dff") continue;  // the one the loader drops
      EXPECT_TRUE(fs::exists(Path("models/" + model))) << c.what << ": " << model;
    }
  }
}

// The recipes' structure stands up from the bottom as closed solids of its size (not a flat lid
// that the lure's view under the water sees edge on): its height, its width and a solid's faces.
TEST_F(LakeModelsTest, TheBottomsStructureStandsUpAsSolidsOfItsSize) {
  std::string error;
  ASSERT_TRUE(WriteLakeObjectModels(Path("lake"), error)) << error;
  const struct {
    const char* model;
    float height, width;  // at least
  } cases[] = {{"stump01.dff", 1.4f, 0.6f}, {"rock01.dff", 1.5f, 2.2f}, {"log01.dff", 0.6f, 8.5f}};
  for (const auto& c : cases) {
    OwnedShape shape = std::make_unique<Shape>((std::string("lake/") + c.model).c_str());
    ASSERT_NE(shape->clump, nullptr) << c.model;
    EXPECT_NEAR(shape->box[4], 0.0f, 0.05f) << c.model << " stands on its foot";
    EXPECT_GE(shape->box[1] - shape->box[4], c.height) << c.model;
    EXPECT_GE(shape->box[0] - shape->box[3], c.width) << c.model;
    EXPECT_GE(shape->triangleCount, 32) << c.model << " is a solid";
  }
}
