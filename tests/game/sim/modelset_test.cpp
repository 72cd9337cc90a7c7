// The data set's models (tools/gamedata/modelset.h) as the game reads them: every model name the
// game asks for opens through the clump stream reader (Shape::Load) with the node ids and the
// animation slots the game drives, and every texture it wears, every species variant, every lure's
// stock colours and the default skins are there. Written twice, the set is the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishingline.h"
#include "game/sim/lure.h"
#include "game/sim/species.h"
#include "game/world/marker.h"
#include "game/world/shape_fixture.h"
#include "game/world/treeline.h"
#include "tools/gamedata/modelset.h"

namespace {

namespace fs = std::filesystem;

// What a model must carry: its node ids, how many animation slots load (all from the root when
// shared), and textures it must wear beyond those its materials name.
struct ModelNeeds {
  std::string file;  // under "./models/"
  std::vector<int32_t> nodes;
  int32_t animations;
  bool sharedRoot;
  std::vector<std::string> textures;
};

ModelNeeds ModelSetNeed(std::string file, std::vector<int32_t> nodes = {}, int32_t animations = 0,
                        bool sharedRoot = false, std::vector<std::string> textures = {}) {
  return {std::move(file), std::move(nodes), animations, sharedRoot, std::move(textures)};
}

std::string ModelSetFileOf(const char* path) {
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Every model the game asks for, from the game's own tables where it has them.
std::vector<ModelNeeds> ModelSetNeeds() {
  std::vector<ModelNeeds> needs;
  const std::vector<int32_t> fishNodes = {502, 503, 504, 505};
  std::set<std::string> seen;
  const auto add = [&](ModelNeeds n) {
    std::string key = n.file;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (seen.insert(key).second) needs.push_back(std::move(n));
  };
  // The fish: every species' model of every size class, and the fallback; slow swim, fast swim, turn.
  add(ModelSetNeed("LargeMouthBass.dff", fishNodes, 3));
  for (int32_t species = 0; species < SPECIES_COUNT; ++species)
    for (int32_t size = 0; size < SPECIES_SIZE_CLASSES; ++size) add(ModelSetNeed(GetSpeciesModel(species, size)->file, fishNodes, 3));
  // The boat: slots 0 to 6 on the motors' chain.
  add(ModelSetNeed(ModelSetFileOf(kBoatModel), {499, 500, 501, 502, 503, 504, 505}, 7));
  // The figures: the reel hand and the rod's two points, six animations moving the whole figure.
  add(ModelSetNeed(ModelSetFileOf(kFishermanModel), {502, 101, 102, 103}, 6, true, {"Fisherman"}));
  add(ModelSetNeed(ModelSetFileOf(kFisherwomanModel), {502, 101, 102, 103}, 6, true, {"Fisherwoman"}));
  // The rods with their bend.
  for (const char* rod : {"FishingPole.dff", "FishingPoleTop.dff"})
    add(ModelSetNeed(rod, {100, 101, 102, 103, 104, 105, 106, 107}, 1));
  // The reels with the textures their custom skins replace.
  for (const ReelRow& row : kReelTable)
    add(ModelSetNeed(ModelSetFileOf(row.model), {}, 0, false, {row.texture1, row.texture2}));
  // Every lure and companion: the tie, its animation where its row runs one, its textures.
  std::vector<const LureRecord*> rows;
  for (size_t i = 0; i < LureTableSize(); ++i) rows.push_back(&LureTable()[i]);
  for (size_t i = 1; i < LureCompanionTableSize(); ++i) rows.push_back(&LureCompanionTable()[i]);
  for (const LureRecord* row : rows) {
    // Its running animation, or a still one that keeps the tie's node found.
    ModelNeeds n = ModelSetNeed(row->model, {LURE_TIE_NODE}, 1);
    for (int32_t t = 0; t < row->textureCount; ++t) n.textures.emplace_back(row->textureNames[t]);
    add(n);
  }
  add(ModelSetNeed(ModelSetFileOf(kHookModel), {LURE_TIE_NODE}, 1));
  add(ModelSetNeed(ModelSetFileOf(kMarkerModel)));
  // The effects and the strike marks.
  for (const char* effect : {"splash02.dff", "drag05@.dff", "luresplash@.dff", "ripple.dff", "mud01.dff", "bubbles.dff",
                             "strike0.dff", "strike1.dff", "strike2.dff", "strike3.dff"})
    add(ModelSetNeed(effect));
  // The tree line and the scattered plants.
  for (const auto& set : kTreeSetModels)
    for (const char* tree : set) add(ModelSetNeed(tree));
  for (const char* plant : {"Plant-1.dff", "Plant-1a.dff", "uwhairgrass01@.dff", "uwnymphoida01@.dff"}) add(ModelSetNeed(plant));
  return needs;
}

struct ModelSetTextureWalk {
  std::vector<std::string> names;
  int32_t bare = 0;  // materials of a textured geometry whose texture was not read
};

Atomic* ModelSetCollect(Atomic* atomic, void* data) {
  auto* walk = static_cast<ModelSetTextureWalk*>(data);
  const Geometry* g = atomic->geometry;
  if (g == nullptr) return atomic;
  for (int32_t m = 0; m < g->matList.numMaterials; ++m) {
    const Material* material = g->matList.materials[m];
    if (material->texture != nullptr) {
      walk->names.emplace_back(material->texture->name);
    } else if ((g->flags & GEOMETRY_TEXTURED) != 0) {
      ++walk->bare;
    }
  }
  return atomic;
}

class ModelSetTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(WriteModelSet(folder, error)) << error;
    baimage_SetPath("./models/textures/");
    TakeReports();
  }
  // Whether the image of that name (with or without its extension) is in the texture folder.
  static bool TextureFound(const std::string& name) {
    const bool withExtension = name.find('.') != std::string::npos;
    if (withExtension) return fs::exists("models/textures/" + name);
    return baimage_FindFileName(name.c_str()) != nullptr;
  }
};

}  // namespace

TEST_F(ModelSetTest, EveryModelTheGameAsksForOpensWithItsNodesAnimationsAndTextures) {
  const std::vector<ModelNeeds> needs = ModelSetNeeds();
  EXPECT_GT(needs.size(), 80u);
  for (const ModelNeeds& need : needs) {
    SCOPED_TRACE(need.file);
    OwnedShape shape(new Shape);
    shape->sharedRoot = need.sharedRoot;
    ASSERT_TRUE(shape->Load(("./models/" + need.file).c_str())) << "the clump stream reader refused it";
    ASSERT_NE(shape->clump, nullptr);
    for (const int32_t node : need.nodes) EXPECT_NE(shape->GetNodeFrame(node), nullptr) << "node " << node;
    EXPECT_EQ(shape->animationCount, need.animations);
    ModelSetTextureWalk walk;
    baclump_ForAllAtomics(shape->clump, ModelSetCollect, &walk);
    for (const std::string& name : walk.names) EXPECT_TRUE(TextureFound(name)) << "texture " << name;
    // A frame list gives an effect's square its pictures; any other textured model names its own.
    const std::string frames = "models/" + need.file.substr(0, need.file.rfind('.')) + ".ifl";
    if (!fs::exists(frames)) {
      EXPECT_EQ(walk.bare, 0) << "materials whose texture was not found";
    }
    for (const std::string& name : need.textures)
      EXPECT_NE(std::find(walk.names.begin(), walk.names.end(), name), walk.names.end()) << "wears no " << name;
  }
  for (const std::string& report : TakeReports()) ADD_FAILURE() << report;
}

TEST_F(ModelSetTest, EverySpeciesHasItsModelDressedInItsOwnVariant) {
  for (int32_t species = 0; species < SPECIES_COUNT; ++species) {
    SCOPED_TRACE(species);
    const char* variant = GetSpeciesTextureVariant(species);
    OwnedShape shape(CreateSpeciesShape(species));
    ASSERT_NE(shape->clump, nullptr);
    ModelSetTextureWalk walk;
    baclump_ForAllAtomics(shape->clump, ModelSetCollect, &walk);
    ASSERT_EQ(walk.names.size(), 1u);
    if (variant == nullptr) continue;
    // The variant replaces the family texture, or is the family's own picture.
    const std::string family = GetFamilyTextureName(GetSpeciesFamily(species));
    const bool own = strncasecmp(variant, family.c_str(), family.size()) == 0;
    // Sacramento perch is of the panfish family but swims on the perch model, which wears no panfish
    // texture for its variant to replace: it shows as a yellow perch.
    if (species == 32) {
      EXPECT_EQ(walk.names[0], "yellowperchmix");
      continue;
    }
    EXPECT_EQ(walk.names[0], own ? family : variant);
    EXPECT_TRUE(TextureFound(own ? family : variant));
  }
  for (const std::string& report : TakeReports()) ADD_FAILURE() << report;
}

TEST_F(ModelSetTest, EveryLureTextureHasItsTemplateAndStockColours) {
  std::vector<const LureRecord*> rows;
  for (size_t i = 0; i < LureTableSize(); ++i) rows.push_back(&LureTable()[i]);
  for (size_t i = 1; i < LureCompanionTableSize(); ++i) rows.push_back(&LureCompanionTable()[i]);
  for (const LureRecord* row : rows) {
    for (int32_t t = 0; t < row->textureCount; ++t) {
      SCOPED_TRACE(row->textureNames[t]);
      EXPECT_TRUE(TextureFound(std::string(row->textureNames[t]) + ".png"));
      for (int32_t v = 0; v < LURE_STOCK_VARIANTS; ++v) EXPECT_TRUE(TextureFound(row->files[v][t])) << row->files[v][t];
    }
  }
  // The stock colours differ from one variant to the next.
  const auto bytes = [](const std::string& name) {
    std::ifstream in("models/textures/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_NE(bytes("crankdd0.bmp"), bytes("crankdd1.bmp"));
  EXPECT_NE(bytes("crankdd1.bmp"), bytes("crankdd2.bmp"));
}

TEST_F(ModelSetTest, TheDefaultSkinsLieBesideTheProgramAtTheSizeOfTheModelsTextures) {
  // What ResolveCustomTexture finds: the default image beside the program, as large as the texture.
  for (const char* skin : kModelSetSkins) {
    SCOPED_TRACE(skin);
    EXPECT_TRUE(fs::exists(skin));
    baimage_SetPath("");
    Image* beside = baimage_Read(skin);
    baimage_SetPath("./models/textures/");
    Image* texture = baimage_Read(skin);
    ASSERT_NE(beside, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(beside->width, texture->width);
    EXPECT_EQ(beside->height, texture->height);
    EXPECT_GE(beside->depth, 24);
    baimage_Destroy(beside);
    baimage_Destroy(texture);
  }
  char file[260];
  EXPECT_EQ(ResolveCustomTexture(file, sizeof file, "Fisherman", "Custom Fisherman.bmp"), 1);
  EXPECT_STREQ(file, "Fisherman.bmp");
}

TEST_F(ModelSetTest, WrittenTwiceTheSetIsTheSameBytes) {
  const std::string again = folder + "/again";
  std::string error;
  ASSERT_TRUE(WriteModelSet(again, error)) << error;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder + "/models")) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), folder);
    const auto read = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(entry.path()), read(fs::path(again) / relative)) << relative;
    ++files;
  }
  EXPECT_GT(files, 200u);
}
