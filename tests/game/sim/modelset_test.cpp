// The data set's models (tools/gamedata/modelset.h) as the game reads them: every model name the
// game asks for opens through the clump stream reader (Shape::Load) with the node ids and the
// animation slots the game drives, and every texture it wears, every species variant, every lure's
// stock colours and the default skins are there. Written twice, the set is the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <strings.h>
#include <string>
#include <utility>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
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
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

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

namespace {

// The box each fish shape keeps, as the game sizes a fish and finds its mouth by it: half its
// width, its top and bottom (nose at 0.5, the tail fin's tips at -0.6 in every one).
struct ModelSetFishBox {
  const char* shape;
  float halfWidth, top, bottom;
};
constexpr ModelSetFishBox kModelSetFishBoxes[] = {
    {"bass", 0.1f, 0.16f, -0.16f},     {"pike", 0.07f, 0.09f, -0.09f},    {"panfish", 0.07f, 0.27f, -0.22f},
    {"catfish", 0.13f, 0.13f, -0.11f}, {"trout", 0.08f, 0.13f, -0.12f},   {"perch", 0.08f, 0.19f, -0.13f},
    {"striper", 0.1f, 0.21f, -0.17f},  {"whitefish", 0.08f, 0.16f, -0.14f},
};

Atomic* ModelSetFirstAtomic(Atomic* atomic, void* data) {
  *static_cast<Atomic**>(data) = atomic;
  return nullptr;
}

// The skinned body as the renderer blends it for the hierarchy's present pose: a frame of its own,
// as a camera's update starts one, since the skin's matrices are kept for the frame.
std::vector<V3d> ModelSetBlended(const Atomic* atomic) {
  ++badevice_engineInstance->renderFrameCounter;
  std::vector<V3d> out(static_cast<size_t>(atomic->geometry->numVertices) * 2);  // each position and its normal
  EXPECT_TRUE(skind3d8_BlendAtomic(atomic, out.data(), 2 * sizeof(V3d)));
  std::vector<V3d> positions;
  for (size_t i = 0; i < out.size(); i += 2) positions.push_back(out[i]);
  return positions;
}

// The mean sideways place (x) of the blended vertices whose rest z lies in [from, to).
float ModelSetMeanX(const std::vector<V3d>& blended, const V3d* rest, float from, float to) {
  float sum = 0.0f;
  int32_t count = 0;
  for (size_t i = 0; i < blended.size(); ++i)
    if (rest[i].z >= from && rest[i].z < to) sum += blended[i].x, ++count;
  EXPECT_GT(count, 0) << "no vertex between z " << from << " and " << to;
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

}  // namespace

TEST_F(ModelSetTest, EveryFishFitsTheBoxTheGameSizesItBy) {
  for (const ModelSetFish& fish : kModelSetFish) {
    SCOPED_TRACE(fish.file);
    const ModelSetFishBox* want = nullptr;
    for (const ModelSetFishBox& box : kModelSetFishBoxes)
      if (std::strcmp(box.shape, fish.shape) == 0) want = &box;
    ASSERT_NE(want, nullptr);
    OwnedShape shape(new Shape);
    ASSERT_TRUE(shape->Load((std::string("./models/") + fish.file).c_str()));
    const float* box = shape->box;
    EXPECT_FLOAT_EQ(box[0], want->halfWidth);
    EXPECT_FLOAT_EQ(box[3], -want->halfWidth);
    EXPECT_FLOAT_EQ(box[1], want->top);
    EXPECT_FLOAT_EQ(box[4], want->bottom);
    EXPECT_FLOAT_EQ(box[2], 0.5f) << "the mouth's place";
    EXPECT_FLOAT_EQ(box[5], -0.6f);
  }
}

TEST_F(ModelSetTest, EveryFishsSwimBendsItsBody) {
  for (const ModelSetFish& fish : kModelSetFish) {
    SCOPED_TRACE(fish.file);
    OwnedShape shape(new Shape);
    ASSERT_TRUE(shape->Load((std::string("./models/") + fish.file).c_str()));
    ASSERT_EQ(shape->animationCount, 3);
    Atomic* atomic = nullptr;
    baclump_ForAllAtomics(shape->clump, ModelSetFirstAtomic, &atomic);
    ASSERT_NE(atomic, nullptr);
    const V3d* rest = atomic->geometry->morphTarget[0].verts;
    // The slow swim's two ends: the body swung one way, then half its length later the other.
    const std::vector<V3d> one = ModelSetBlended(atomic);
    shape->SetAnimation(0, shape->animations[0]->duration * 0.5f);
    const std::vector<V3d> other = ModelSetBlended(atomic);
    ASSERT_EQ(one.size(), other.size());
    const float head[2] = {ModelSetMeanX(one, rest, 0.3f, 0.5f), ModelSetMeanX(other, rest, 0.3f, 0.5f)};
    const float middle[2] = {ModelSetMeanX(one, rest, -0.2f, 0.0f), ModelSetMeanX(other, rest, -0.2f, 0.0f)};
    const float tail[2] = {ModelSetMeanX(one, rest, -0.61f, -0.45f), ModelSetMeanX(other, rest, -0.61f, -0.45f)};
    // The tail sweeps from side to side; the head holds its line.
    EXPECT_GT(std::fabs(tail[1] - tail[0]), 0.1f);
    EXPECT_LT(std::fabs(head[1] - head[0]), 0.02f);
    // Bent, not turned whole: the tail swings further than a straight line from the head through
    // the middle would carry it.
    for (int pose = 0; pose < 2; ++pose) {
      const float straight = head[pose] + (middle[pose] - head[pose]) * (0.4f + 0.52f) / (0.4f - -0.1f);
      EXPECT_GT(std::fabs(tail[pose] - straight), 0.02f) << "pose " << pose;
    }
  }
}

namespace {

// Every vertex of the clump where its frame now puts it, in the clump's space.
Atomic* ModelSetCollectPlaced(Atomic* atomic, void* data) {
  const Geometry* g = atomic->geometry;
  const Matrix* m = baframe_GetLTM(atomic->object.frame);
  for (int32_t i = 0; i < g->numVertices; ++i) {
    const V3d p = g->morphTarget[0].verts[i];
    static_cast<std::vector<V3d>*>(data)->push_back({p.x * m->right.x + p.y * m->up.x + p.z * m->at.x + m->pos.x,
                                                     p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y,
                                                     p.x * m->right.z + p.y * m->up.z + p.z * m->at.z + m->pos.z});
  }
  return atomic;
}
struct ModelSetPose {
  std::vector<V3d> blended, rest;
};
ModelSetPose ModelSetPoseOf(Clump* clump, const std::vector<V3d>& rest) {
  ModelSetPose pose{{}, rest};
  baclump_ForAllAtomics(clump, ModelSetCollectPlaced, &pose.blended);
  return pose;
}

// How far the vertices whose rest place passes `where` moved between the poses, at most.
float ModelSetMostMoved(const ModelSetPose& a, const ModelSetPose& b, bool (*where)(const V3d&)) {
  float most = 0.0f;
  for (size_t i = 0; i < a.blended.size() && i < b.blended.size(); ++i) {
    if (!where(a.rest[i])) continue;
    const float dx = a.blended[i].x - b.blended[i].x, dy = a.blended[i].y - b.blended[i].y,
                dz = a.blended[i].z - b.blended[i].z;
    most = std::fmax(most, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return most;
}

}  // namespace

TEST_F(ModelSetTest, EachMotorSlotMovesItsMotorAndNothingElse) {
  OwnedShape boat(new Shape);
  ASSERT_TRUE(boat->Load("./models/R61.dff"));
  ASSERT_EQ(boat->animationCount, 7);
  const auto stern = [](const V3d& p) { return p.z < -1.5f; };
  const auto bow = [](const V3d& p) { return p.z > 1.5f; };
  const auto bigPropeller = [](const V3d& p) { return p.z < -2.2f && p.y < -0.25f && std::fabs(p.x) > 0.07f; };
  const auto smallPropeller = [](const V3d& p) { return p.z > 2.16f && p.y < 0.0f && std::fabs(p.x) > 0.045f; };
  const auto pedal = [](const V3d& p) { return p.z > 1.5f && p.x > 0.15f; };
  const struct {
    int32_t slot;
    float time;  // a fraction of the slot's length
    bool (*moves)(const V3d&);
    bool (*holds)(const V3d&);
  } cases[] = {
      {2, 0.25f, stern, bow},           // the big motor steered
      {3, 0.3f, bigPropeller, bow},     // its propeller turning
      {4, 0.25f, pedal, stern},         // the pedal rocked
      {5, 0.5f, bow, stern},            // the trolling motor let down
      {6, 0.3f, smallPropeller, stern}, // its propeller turning
  };
  // At rest (slot 0 holds every node where the model puts it) every part stands in the boat's space.
  const std::vector<V3d> rest = ModelSetPoseOf(boat->clump, {}).blended;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const ModelSetPose before = ModelSetPoseOf(boat->clump, rest);
    boat->SetAnimation(c.slot, boat->animations[c.slot]->duration * c.time);
    const ModelSetPose after = ModelSetPoseOf(boat->clump, rest);
    EXPECT_GT(ModelSetMostMoved(before, after, c.moves), 0.02f);
    EXPECT_LT(ModelSetMostMoved(before, after, c.holds), 1e-5f);
  }
}

TEST_F(ModelSetTest, TheBoatsMotorsKeepThePlainHullsBox) {
  std::string error;
  ASSERT_TRUE(modelwriter::WriteClumpFile(ModelwriterHull(true), "./models/plainhull.dff", error)) << error;
  OwnedShape boat(new Shape), hull(new Shape);
  ASSERT_TRUE(boat->Load("./models/R61.dff"));
  ASSERT_TRUE(hull->Load("./models/plainhull.dff"));
  for (int axis = 0; axis < 6; ++axis) EXPECT_EQ(boat->box[axis], hull->box[axis]) << "box entry " << axis;
}
