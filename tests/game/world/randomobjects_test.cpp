// The scattered lake objects: material classes, the ".rnd" with its tags and legacy values, the
// ".rob" and the text form, the pools and the assignment of models, the 3 x 3 window's
// re-placement as the camera moves, the placement rules, the list membership and hostile type
// files.
#include "game/world/randomobjects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/objects_fixture.h"
#include "game/world/shape.h"
#include "platform/messagebox.h"

namespace {

// Owns one RandomObjectManager at a time. Make replaces it with a new one built on the current
// terrain and water level, so the tests change terrain->names or terrain->cells before calling it.
class RandomObjectsTest : public LakeObjectsTest {
 protected:
  RandomObjectManager* Make() {
    // The manager is built from terrain and params.waterLevel as they are at the time of this
    // call.
    scatter = std::make_unique<RandomObjectManager>(terrain.get(), params.waterLevel);
    return scatter.get();
  }
  // Loads every block so that no group waits on an absent block. The test of the pending state
  // skips this on purpose.
  void CacheAllBlocks() {
    for (int32_t bz = 0; bz < terrain->blocksDown; ++bz)
      for (int32_t bx = 0; bx < terrain->blocksAcross; ++bx) terrain->FindBlock(bx, bz, TERRAIN_LOAD, false);
  }
  // One type of these models (name, priority) with the rules given.
  RandomObjectType& AddType(const std::vector<std::pair<const char*, float>>& models, uint8_t density, uint8_t placement = 0,
                            uint8_t visibility = 2) {
    // Every type is named Test. FindName with true adds a name that is not yet listed, which is
    // also how the 300-name test overflows the name table.
    RandomObjectType type;
    type.name = scatter->FindName("Test", true);
    type.density = density;
    type.placement = placement;
    type.visibility = visibility;
    for (const auto& [name, priority] : models) {
      RandomObjectEntry entry;
      entry.name = scatter->FindName(name, true);
      entry.priority = priority;
      type.models.push_back(entry);
    }
    // The returned reference points into scatter->types, so a later AddType that grows the vector
    // can invalidate it. Callers set the type's fields before adding the next type.
    scatter->types.push_back(type);
    return scatter->types.back();
  }
  // A cell's width in world units is 2^visibility terrain cells of cellSize. For example,
  // visibility 2 and a cellSize of 4 give 16.
  float CellWidth(int32_t visibility = 2) const { return static_cast<float>((1 << visibility) * terrain->cellSize); }
  // The groups whose instances moved since every position was set to a mark.
  std::set<int32_t> MovedGroups(const InstanceSet& set) const {
    // An instance counts as moved when its x no longer holds kMark. Its group is its index divided
    // by the set's density, because each group holds density consecutive instances.
    std::set<int32_t> groups;
    for (int32_t i = 0; i < set.count; ++i)
      if (set.instances[i].position.x != kMark) groups.insert(i / set.density);
    return groups;
  }
  static void Mark(InstanceSet& set) {
    for (int32_t i = 0; i < set.count; ++i) set.instances[i].position.x = kMark;
  }
  // The group a cell's placement takes, from its indices in terrain units.
  static int32_t GroupOf(int32_t cx, int32_t cz, int32_t visibility = 2) {
    // Each index is scaled by 2^visibility and then taken mod 3. Because 2^visibility is never a
    // multiple of 3, three neighbouring cells of the window always get distinct groups. Example
    // with visibility 2 and cell (1, 2): z gives 8 % 3 = 2 and x gives 4 % 3 = 1, so the group is
    // 2 * 3 + 1 = 7.
    return ((cz << visibility) % 3) * 3 + (cx << visibility) % 3;
  }
  static uint64_t Hash(const InstanceSet& set) {
    // Folds the four bytes of each float, low byte first, into h by xor then multiply. This covers
    // position, two matrix entries and state for every instance, so two placements of a whole set
    // can be compared as one number.
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](float v) {
      const uint32_t bits = std::bit_cast<uint32_t>(v);
      for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    for (int32_t i = 0; i < set.count; ++i) {
      const ObjectData& d = set.instances[i];
      mix(d.position.x);
      mix(d.position.y);
      mix(d.position.z);
      mix(d.matrix.right.x);
      mix(d.matrix.at.z);
      mix(static_cast<float>(d.state));
    }
    return h;
  }
  // The manager, which holds the terrain pointer, is reset before the base fixture's teardown
  // runs.
  void TearDown() override {
    scatter.reset();
    LakeObjectsTest::TearDown();
  }

  // A value no placement here produces. It is written over x so that MovedGroups can find the
  // instances a move rewrote.
  static constexpr float kMark = -12345.0f;
  OwnedScatter scatter;
};

// A flat ground 2 below the water.
class FlatScatterTest : public RandomObjectsTest {
 protected:
  FlatScatterTest() {
    // The height function returns 10 everywhere, so no attempt fails on slope or depth.
    params.height = [](float, float) { return 10.0f; };
  }
  // Three plants a cell placed and drawn once from a camera just under the water, among them.
  Camera* PlantsDrawnFromUnderTheWater() {
    CacheAllBlocks();
    Make();
    AddType({{"Plant-1.dff", 1.0f}}, 3);
    scatter->CreateObjects();
    // The camera sits half a unit under the water at (100, 100), so the below-surface draw list
    // receives the plants.
    Camera* cam = MakeCamera({100.0f, params.waterLevel - 0.5f, 100.0f});
    scatter->UpdateVisibility(cam);
    scatter->Render(cam);
    return cam;
  }
};

TEST_F(RandomObjectsTest, MaterialClassesComeFromTheLowerCasedTerrainNames) {
  struct Case {
    const char* name;
    uint8_t expected;
  };
  // After lower-casing, mud gives 0x20, rock 0x10, sand 0x08 and grass 0x02. An unknown name like
  // xyz gives 0, and the empty name is the terminator.
  const Case cases[] = {{"bbbbbbbbX", 0x01}, {"mud", 0x20}, {"ROCK", 0x10}, {"xyz", 0},
                        {"DDDDDDDDm", 0x08}, {"sand", 0x08}, {"grass", 0x02}, {"", 0}};
  std::vector<char> block;
  // Each name is copied with its NUL, so the block is a run of consecutive C strings.
  for (const Case& c : cases) block.insert(block.end(), c.name, c.name + std::strlen(c.name) + 1);
  // The empty name ends the list; another NUL closes the block.
  block.push_back('\0');
  terrain->names = block;
  Make();
  // The last case is the terminator, not a material, so its class is not checked.
  for (size_t i = 0; i + 1 < std::size(cases); ++i)
    EXPECT_EQ(scatter->materialClass[i], cases[i].expected) << cases[i].name;
  // ROCK starts at 9 + 1 + 3 + 1 = 14 in the block and now reads rock, so constructing the manager
  // lower-cases terrain->names in place.
  EXPECT_STREQ(&terrain->names[std::strlen("bbbbbbbbX") + 1 + std::strlen("mud") + 1], "rock") << "lower-cased in place";
  // Index 8 is the last letter of bbbbbbbbX, now lower case.
  EXPECT_EQ(terrain->names[8], 'x');
}

TEST_F(RandomObjectsTest, TheRndReadsTypesTagsAndLegacyValues) {
  std::vector<RndType> types(2);
  types[0].name = "Weeds";
  types[0].visibility = 9;
  types[0].density = 7;
  types[0].placement = 0x104;  // low byte kept
  types[0].flags = 0x80;
  types[0].minHeight = 0.5f;
  types[0].clump = 0.25f;
  struct ModelCase {
    uint32_t storedClass;
    uint32_t attributes;
    uint8_t modelClass;
    uint32_t converted;
  };
  // Each row holds the class and attributes as written, then the modelClass and attributes the
  // loader must produce. For example, class 5 with 0x1002 must read back as class 1 with
  // attributes 3.
  const ModelCase models[] = {{5, 0x1002, 1, 3}, {6, 0x100000, 1, 1}, {4, 0x1000, 0, 1}, {7, 0, 0, 0}, {0, 0x100002, 0, 3}};
  for (size_t i = 0; i < std::size(models); ++i)
    types[0].models.push_back({static_cast<uint32_t>(i + 1), 1.0f + static_cast<float>(i), models[i].storedClass, 0.5f,
                               models[i].attributes});
  types[1].name = "Frogs";
  types[1].models = {{10, 1.0f}, {11, 1.0f}};
  types[1].flags = 0x7F;
  // Model ids map to tag names. A trailing extension is replaced by .dff: Plant-1.x becomes
  // Plant-1.dff, reed01@.bmp becomes reed01@.dff, and b.c.d becomes b.c.dff, so only the last
  // dot's part is swapped.
  const std::vector<RndTag> tags = {{1, "Plant-1.x"}, {2, "reed01@.bmp"}, {3, "a"}, {4, "b.c.d"}, {5, "e.f"},
                                    {10, "FROGGY.x"}, {11, "turtle.dff"}};
  WriteFile(Base("T.rnd"), RndBytes(RND_VERSION, types, tags));
  // The loader limits the stored visibility of 9 by the block's cell count: 16 cells give 4 (2^4 =
  // 16) and 17 give 5.
  terrain->cells = 16;
  Make();
  ASSERT_TRUE(scatter->LoadTypes(Base("T.rnd").c_str()));
  ASSERT_EQ(scatter->types.size(), 1u) << "froggy and turtle removed and their type dropped";
  const RandomObjectType& t = scatter->types[0];
  EXPECT_STREQ(scatter->Name(t.name), "Weeds");
  EXPECT_EQ(t.visibility, 4) << "16 cells a block";
  EXPECT_EQ(t.density, 7);
  EXPECT_EQ(t.placement, 0x04);
  EXPECT_EQ(t.flags, 1u);
  EXPECT_FLOAT_EQ(t.clump, 0.25f);
  ASSERT_EQ(t.models.size(), std::size(models));
  for (size_t i = 0; i < std::size(models); ++i) {
    EXPECT_EQ(t.models[i].modelClass, models[i].modelClass) << i;
    EXPECT_EQ(t.models[i].attributes, models[i].converted) << i;
    EXPECT_EQ(t.models[i].cullPriority, 127) << i;
  }
  EXPECT_STREQ(scatter->Name(t.models[0].name), "Plant-1.dff");
  EXPECT_STREQ(scatter->Name(t.models[1].name), "reed01@.dff");
  EXPECT_STREQ(scatter->Name(t.models[3].name), "b.c.dff");
  EXPECT_EQ(scatter->loadedFromRnd, 1);

  // A new manager reloads the same file after the cell count changes, so only the visibility limit
  // differs.
  terrain->cells = 17;
  Make();
  ASSERT_TRUE(scatter->LoadTypes(Base("T.rnd").c_str()));
  EXPECT_EQ(scatter->types.at(0).visibility, 5) << "17 cells a block";
  EXPECT_FALSE(scatter->ExportText(Base("T.txt").c_str())) << "no text form after a .rnd";
  EXPECT_TRUE(ReadFile(Base("T.txt")).empty());
}

TEST_F(RandomObjectsTest, AnOldRndShowsHeadsUpAndReadsOn) {
  std::vector<RndType> types;
  std::vector<RndTag> tags;
  BuildLakeScatterTypes(types, tags);
  // The fixture's lake types are written with version 7, one below the current version. They still
  // load, after a single Heads Up box.
  WriteFile(Base("Old.rnd"), RndBytes(7, types, tags));
  // Boxes are recorded instead of shown, so the caption and text can be compared.
  PlatformRecordMessageBoxes();
  Make();
  ASSERT_TRUE(scatter->LoadTypes(Base("Old.rnd").c_str()));
  const std::vector<PlatformMessageBoxCall>& boxes = PlatformRecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Heads Up!");
  EXPECT_EQ(boxes[0].text, "Loading RND file version 7. Current version is 8.");
  EXPECT_EQ(scatter->types.size(), 2u);
  // Base(".rnd") is the fixture's current-version file. Loading it leaves the recorded box count
  // at one.
  Make();
  ASSERT_TRUE(scatter->LoadTypes(Base(".rnd").c_str()));
  EXPECT_EQ(PlatformRecordedMessageBoxes().size(), 1u) << "version 8 shows nothing";
}

// Compares two managers' type tables field by field. Names are compared as strings, because each
// manager looks them up in its own name table, and floats are compared within 1e-3. On a mismatch,
// why names the first type or model that differs.
bool SameTables(const RandomObjectManager& a, const RandomObjectManager& b, std::string& why) {
  if (a.types.size() != b.types.size()) return why = "type count", false;
  for (size_t t = 0; t < a.types.size(); ++t) {
    const RandomObjectType &x = a.types[t], &y = b.types[t];
    if (std::strcmp(a.Name(x.name), b.Name(y.name)) != 0 || x.materials != y.materials || x.placement != y.placement ||
        x.density != y.density || x.zone != y.zone || x.visibility != y.visibility ||
        std::fabs(x.minHeight - y.minHeight) > 1e-3f || std::fabs(x.maxHeight - y.maxHeight) > 1e-3f ||
        std::fabs(x.minScale - y.minScale) > 1e-3f || std::fabs(x.maxScale - y.maxScale) > 1e-3f ||
        std::fabs(x.clump - y.clump) > 1e-3f || x.flags != y.flags || x.typeAttributes != y.typeAttributes ||
        x.models.size() != y.models.size())
      return why = "type " + std::to_string(t), false;
    for (size_t m = 0; m < x.models.size(); ++m) {
      const RandomObjectEntry &p = x.models[m], &q = y.models[m];
      if (std::strcmp(a.Name(p.name), b.Name(q.name)) != 0 || p.modelClass != q.modelClass ||
          p.cullPriority != q.cullPriority || std::fabs(p.priority - q.priority) > 1e-3f || p.attributes != q.attributes)
        return why = "model " + std::to_string(t) + "." + std::to_string(m), false;
    }
  }
  return true;
}

TEST_F(RandomObjectsTest, TheTextFormAndTheRobCarryTheSameTable) {
  Make();
  // The fixture's Objects.txt and .rob hold the same table. Importing the text and loading the
  // .rob must agree; a saved and reloaded .rob must agree too, and its exported text must match
  // the original byte for byte.
  ASSERT_TRUE(scatter->ImportText(Base("Objects.txt").c_str()));
  ASSERT_EQ(scatter->types.size(), 2u);
  EXPECT_FALSE(scatter->models.empty()) << "the import builds the objects";
  RandomObjectManager compiled(terrain.get(), params.waterLevel);
  ASSERT_TRUE(compiled.LoadCompiled(Base(".rob").c_str()));
  std::string why;
  EXPECT_TRUE(SameTables(*scatter, compiled, why)) << why;
  ASSERT_TRUE(scatter->SaveCompiled(Base("Again.rob").c_str()));
  RandomObjectManager again(terrain.get(), params.waterLevel);
  ASSERT_TRUE(again.LoadCompiled(Base("Again.rob").c_str()));
  EXPECT_TRUE(SameTables(*scatter, again, why)) << why;
  ASSERT_TRUE(again.ExportText(Base("Again.txt").c_str()));
  EXPECT_EQ(ReadFile(Base("Again.txt")), ReadFile(Base("Objects.txt")));
}

TEST_F(RandomObjectsTest, ARobCullPriorityOfZeroReads127AndMoreThan256NamesAreRefused) {
  Make();
  RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}, {"reed01@.dff", 2.0f}}, 3);
  // A cullPriority of 0 is saved and reads back as 127, while 9 survives the round trip unchanged.
  t.models[0].cullPriority = 0;
  t.models[1].cullPriority = 9;
  ASSERT_TRUE(scatter->SaveCompiled(Base("C.rob").c_str()));
  RandomObjectManager read(terrain.get(), params.waterLevel);
  ASSERT_TRUE(read.LoadCompiled(Base("C.rob").c_str()));
  ASSERT_EQ(read.types.at(0).models.size(), 2u);
  EXPECT_EQ(read.types[0].models[0].cullPriority, 127);
  EXPECT_EQ(read.types[0].models[1].cullPriority, 9);
  // 300 more names take the name table past 256 entries. SaveCompiled then refuses and reports
  // under its own name.
  for (int i = 0; i < 300; ++i) scatter->FindName(("name" + std::to_string(i)).c_str(), true);
  EXPECT_FALSE(scatter->SaveCompiled(Base("Many.rob").c_str()));
  EXPECT_TRUE(Reported("SaveCompiled"));
}

TEST_F(RandomObjectsTest, ModelsAreAssignedByWeightOneInstancePerGroupAPass) {
  struct Case {
    std::vector<float> priorities;
    std::vector<int32_t> expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Each model's count is its priority over the sum of priorities, times 36, and the last model
  // gets what is left. For example, {1, 3} gives 36 x 1/4 = 9 and the remaining 27, and {3, 3, 3}
  // gives 12 each.
  const Case cases[] = {{{1, 1, 2}, {9, 9, 18}},
                        {{0, 0, 0}, {0, 0, 36}},
                        {{1, 3}, {9, 27}},
                        {{3, 3, 3}, {12, 12, 12}},
                        // Priorities that make no share: the rest goes to the last model.
                        {{std::nanf(""), 1, 1}, {0, 0, 36}},
                        {{inf, 1, 1}, {0, 0, 36}},
                        {{-1, 1, 2}, {0, 18, 18}}};
  const char* names[] = {"Plant-1.dff", "reed01@.dff", "grass01@.dff"};
  for (const Case& c : cases) {
    Make();
    std::vector<std::pair<const char*, float>> models;
    for (size_t i = 0; i < c.priorities.size(); ++i) models.emplace_back(names[i], c.priorities[i]);
    AddType(models, 4);
    scatter->CreateObjects();
    const InstanceSet& set = scatter->instanceSets.at(0);
    // Density 4 in each of the nine groups makes 36 instances.
    ASSERT_EQ(set.count, 36);
    std::vector<int32_t> counts(c.priorities.size(), 0);
    // modelIndex counts from the set's firstModel, so subtracting firstModel gives the model's
    // place within the type.
    for (int32_t i = 0; i < set.count; ++i) ++counts.at(static_cast<size_t>(set.instances[i].modelIndex - set.firstModel));
    EXPECT_EQ(counts, c.expected) << c.priorities.size() << " models";
    // Each group holds one of the first model's instances per pass.
    for (int32_t g = 0; g < RANDOM_GROUPS; ++g) EXPECT_EQ(set.instances[g * 4].modelIndex, set.instances[0].modelIndex);
  }
}

TEST_F(RandomObjectsTest, ScalesBeyondAMillionOrNotNumbersCountAsOne) {
  struct Case {
    float minScale, maxScale;
    float low, high;  // the instances' scales lie within
  };
  // A bound that is NaN or whose size is above a million is replaced by 1 on its own. So {-1e12,
  // 1} collapses to 1, {NaN, 1.5} spans 1 to 1.5 and {0.5, inf} spans 0.5 to 1.
  const Case cases[] = {{0.5f, 2.0f, 0.5f, 2.0f},
                        {2.79e20f, 3.0e30f, 1.0f, 1.0f},
                        {-1.0e12f, 1.0f, 1.0f, 1.0f},
                        {std::nanf(""), 1.5f, 1.0f, 1.5f},
                        {0.5f, std::numeric_limits<float>::infinity(), 0.5f, 1.0f}};
  for (const Case& c : cases) {
    Make();
    RandomObjectType& type = AddType({{"Plant-1.dff", 1.0f}}, 4);
    type.minScale = c.minScale;
    type.maxScale = c.maxScale;
    scatter->CreateObjects();
    const InstanceSet& set = scatter->instanceSets.at(0);
    ASSERT_GT(set.count, 0);
    for (int32_t i = 0; i < set.count; ++i) {
      EXPECT_GE(set.instances[i].scale, c.low - 1e-3f) << c.minScale << ".." << c.maxScale;
      EXPECT_LE(set.instances[i].scale, c.high + 1e-3f) << c.minScale << ".." << c.maxScale;
    }
  }
}

TEST_F(RandomObjectsTest, NearTypesGetADenserSetWhoseGroupsTheirBytesName) {
  Make();
  RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}}, 2, PLACE_DEPTH);
  t.typeAttributes = SET_HAS_NEAR;
  t.minHeight = 1.0f;
  t.maxHeight = 4.0f;
  // missing.dff fails to load and is dropped from the second type, so that type keeps only
  // reed01@.dff.
  AddType({{"missing.dff", 1.0f}, {"reed01@.dff", 1.0f}}, 3);
  scatter->nearDensityFactor = 6;
  scatter->CreateObjects();
  // There is one set per type, and the first type's near set follows them as the third.
  ASSERT_EQ(scatter->instanceSets.size(), 3u);
  EXPECT_EQ(scatter->types[1].models.size(), 1u) << "a model that does not load leaves its type";
  const InstanceSet& near = scatter->instanceSets[2];
  EXPECT_EQ(near.density, 2 * 6 * 7) << "depth 3 lies in the range";
  EXPECT_EQ(near.flags & SET_NEAR, SET_NEAR);
  // Each group's own instances run through the detail classes 1 to 9, so that a detail level
  // thins every cell alike: no group is all of one class.
  for (int32_t g = 0; g < 9; ++g)
    for (int32_t j = 0; j < near.density; ++j) {
      const ObjectData& d = near.instances[g * near.density + j];
      // Instance j of a group gets detail class j % 9 + 1 in the byte's high nibble. For example,
      // j = 10 gives (1 + 1) * 16 = 32.
      EXPECT_EQ(d.group, (j % 9 + 1) * 16) << "group " << g << ", instance " << j;
      EXPECT_NE(d.flags & OBJECT_SCATTER_RESERVED, 0u);
    }
  // A set without the near flag leaves the group byte at 0.
  EXPECT_EQ(scatter->instanceSets[0].instances[0].group, 0);
  EXPECT_NE(scatter->models.at(0)->flags & OBJECT_BAND_VERTEX_ALPHA, 0u) << "Plant-1.dff";
}

TEST_F(FlatScatterTest, MovingOneCellReplacesTheNewColumnOrRowAndAJumpAllNine) {
  CacheAllBlocks();
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 3);
  scatter->CreateObjects();
  const float c = CellWidth();
  struct Case {
    const char* what;
    float dx, dz;
    std::vector<std::pair<int32_t, int32_t>> cells;  // offsets from the new cell
  };
  const Case cases[] = {
      {"+x", 1, 0, {{1, -1}, {1, 0}, {1, 1}}},
      {"-x", -1, 0, {{-1, -1}, {-1, 0}, {-1, 1}}},
      {"+z", 0, 1, {{-1, 1}, {0, 1}, {1, 1}}},
      {"diagonal", 1, 1, {{1, -1}, {1, 0}, {1, 1}, {-1, 1}, {0, 1}}},
      {"a jump of two", 2, 0, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
  };
  for (const Case& k : cases) {
    // Each case sets placementReset before placing at the start, so the previous case's final
    // position does not shape the move being measured.
    scatter->placementReset = 1;
    const Point3F start{3.5f * c, 20.0f, 3.5f * c};
    scatter->UpdateVisibilityAt(start);
    InstanceSet& set = scatter->instanceSets[0];
    // Marking after the placement at start lets MovedGroups show exactly which groups the move
    // rewrote.
    Mark(set);
    const Point3F to{start.x + k.dx * c, 20.0f, start.z + k.dz * c};
    scatter->UpdateVisibilityAt(to);
    std::set<int32_t> expected;
    const int32_t nx = static_cast<int32_t>(to.x / c), nz = static_cast<int32_t>(to.z / c);
    // The expected groups are those of the cells entering the window. A move of +x brings in
    // column nx + 1, a diagonal brings in the new column and row (five cells), and a jump of two
    // rewrites all nine.
    for (const auto& [ox, oz] : k.cells) expected.insert(GroupOf(nx + ox, nz + oz));
    EXPECT_EQ(MovedGroups(set), expected) << k.what;
    // A repeated update at the same place, followed by marking and one more update, shows that a
    // call without a move places nothing.
    scatter->UpdateVisibilityAt(to);
    Mark(set);
    scatter->UpdateVisibilityAt(to);
    EXPECT_TRUE(MovedGroups(set).empty()) << k.what << ": no move, nothing placed";
  }
}

TEST_F(FlatScatterTest, ReturningToACellRecreatesTheSamePlacements) {
  CacheAllBlocks();
  Make();
  RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}, {"reed01@.dff", 1.0f}}, 5);
  t.minScale = 0.5f;
  t.maxScale = 1.5f;
  scatter->CreateObjects();
  const float c = CellWidth();
  const Point3F here{2.5f * c, 20.0f, 2.5f * c};
  scatter->UpdateVisibilityAt(here);
  const uint64_t first = Hash(scatter->instanceSets[0]);
  int32_t placed = 0;
  for (int32_t i = 0; i < scatter->instanceSets[0].count; ++i) placed += scatter->instanceSets[0].instances[i].state & 1;
  // 5 instances a group times 9 groups gives 45 attempts, and all of them are placed.
  EXPECT_EQ(placed, 45) << "every attempt lands on the flat ground";
  // Moving three cells away rewrites every group, so the hash changes.
  scatter->UpdateVisibilityAt({5.5f * c, 20.0f, 5.5f * c});
  EXPECT_NE(Hash(scatter->instanceSets[0]), first);
  // Coming back through a neighbouring cell restores the same hash, so a cell's placement depends
  // on the cell and not on the path taken.
  scatter->UpdateVisibilityAt({3.5f * c, 20.0f, 2.5f * c});
  scatter->UpdateVisibilityAt(here);
  EXPECT_EQ(Hash(scatter->instanceSets[0]), first);
}

TEST_F(FlatScatterTest, CellsOutsideTheTerrainAreEmptiedNotPlaced) {
  CacheAllBlocks();
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 2);
  scatter->CreateObjects();
  const float c = CellWidth();
  InstanceSet& set = scatter->instanceSets[0];
  // At cell (0, 0) from the start (the remembered position's own cell): its west and south
  // neighbours lie outside.
  scatter->UpdateVisibilityAt({0.5f * c, 20.0f, 0.5f * c});
  std::set<int32_t> placedGroups;
  for (int32_t i = 0; i < set.count; ++i)
    if (set.instances[i].state & INSTANCE_PLACED) placedGroups.insert(i / set.density);
  // Only the four cells with x and z in 0..1 are placed, and their groups follow GroupOf.
  const std::set<int32_t> inside = {GroupOf(0, 0), GroupOf(1, 0), GroupOf(0, 1), GroupOf(1, 1)};
  EXPECT_EQ(placedGroups, inside);
  for (int32_t i = 0; i < set.count; ++i)
    if (set.instances[i].state & INSTANCE_PLACED) {
      // Placed positions stay within the first two cells in x, that is, in [0, 2c).
      EXPECT_GE(set.instances[i].position.x, 0.0f);
      EXPECT_LT(set.instances[i].position.x, 2.0f * c);
    }
  // At the far corner: the east and north neighbours lie beyond.
  const float w = static_cast<float>(terrain->Width());
  // At the far corner the window again holds four cells inside the terrain, each filled, giving 4
  // x density placed.
  scatter->UpdateVisibilityAt({w - 0.5f * c, 20.0f, w - 0.5f * c});
  int32_t placed = 0;
  for (int32_t i = 0; i < set.count; ++i) placed += set.instances[i].state & INSTANCE_PLACED;
  EXPECT_EQ(placed, 4 * set.density);
}

// With an odd visibility exponent a cell's group in terrain units is not its index's: emptying a
// cell outside the terrain must take the group its placement would, or it empties a neighbour.
TEST_F(FlatScatterTest, EmptyingAnOutsideCellLeavesTheWindowsPlacedCellsWithAnOddVisibility) {
  CacheAllBlocks();
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 2, 0, 1);
  scatter->CreateObjects();
  const float c = CellWidth(1);
  InstanceSet& set = scatter->instanceSets[0];
  const auto placed = [&set] {
    int32_t n = 0;
    for (int32_t i = 0; i < set.count; ++i) n += set.instances[i].state & INSTANCE_PLACED;
    return n;
  };
  // Column -1 lies outside; the window's other six cells are placed.
  scatter->UpdateVisibilityAt({0.5f * c, 20.0f, 5.5f * c});
  EXPECT_EQ(placed(), 6 * set.density);
  // One cell to +z: (-1, 7) is emptied, (0, 7) and (1, 7) placed; (1, 5) keeps its objects.
  scatter->UpdateVisibilityAt({0.5f * c, 20.0f, 6.5f * c});
  EXPECT_EQ(placed(), 6 * set.density);
  for (int32_t i = 0; i < set.density; ++i) {
    // For cell (1, 5) with visibility 1, x gives 2 % 3 = 2 and z gives 10 % 3 = 1, so the group is
    // 5. Its instances must still lie in row 5 after the move.
    const ObjectData& d = set.instances[GroupOf(1, 5, 1) * set.density + i];
    EXPECT_EQ(d.state & INSTANCE_PLACED, INSTANCE_PLACED) << i;
    EXPECT_EQ(static_cast<int32_t>(d.position.z / c), 5) << i;
  }
}

TEST_F(FlatScatterTest, AGroupOverAnAbsentBlockWaitsAndIsPlacedOnceTheBlockIsCached) {
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 2);
  scatter->CreateObjects();
  const float c = CellWidth();
  scatter->UpdateVisibilityAt({2.5f * c, 20.0f, 2.5f * c});
  InstanceSet& set = scatter->instanceSets[0];
  // While no block is cached, pending equals NEIGHBOURS_ALL and nothing is placed. Once the blocks
  // are cached, updating the same position clears pending to 0 and places every instance.
  EXPECT_EQ(set.pending, static_cast<uint32_t>(NEIGHBOURS_ALL)) << "no block cached";
  for (int32_t i = 0; i < set.count; ++i) EXPECT_EQ(set.instances[i].state & INSTANCE_PLACED, 0);
  CacheAllBlocks();
  scatter->UpdateVisibilityAt({2.5f * c, 20.0f, 2.5f * c});
  EXPECT_EQ(set.pending, 0u);
  for (int32_t i = 0; i < set.count; ++i) EXPECT_EQ(set.instances[i].state & INSTANCE_PLACED, INSTANCE_PLACED) << i;
}

TEST_F(FlatScatterTest, AMaterialRuleThatDoesNotMatchPlacesNothing) {
  CacheAllBlocks();
  Make();
  struct Case {
    uint8_t materials;
    bool places;
  };
  // The flat ground is sand (0x08).
  for (const Case& k : {Case{0x20, false}, Case{0x08, true}, Case{0x28, true}}) {
    // Types are cleared and the sets rebuilt for each case, so only the current rule applies. 0x28
    // includes sand's 0x08 and places; 0x20 alone does not.
    scatter->types.clear();
    RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}}, 4, PLACE_MATERIAL);
    t.materials = k.materials;
    scatter->CreateObjects();
    scatter->UpdateVisibilityAt({100.0f, 20.0f, 100.0f});
    int32_t placed = 0;
    for (int32_t i = 0; i < scatter->instanceSets[0].count; ++i) placed += scatter->instanceSets[0].instances[i].state & 1;
    EXPECT_EQ(placed > 0, k.places) << int(k.materials);
  }
}

TEST_F(RandomObjectsTest, PlacementsUnderTheDepthRuleKeepTheirDepthInRange) {
  CacheAllBlocks();
  Make();
  RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}}, 40, PLACE_DEPTH);
  t.minHeight = 1.0f;
  t.maxHeight = 3.0f;
  scatter->CreateObjects();
  const float w = static_cast<float>(terrain->Width());
  int32_t placed = 0;
  // The three x positions sample the fixture's ground at different depths. Instances from all of
  // them are checked.
  for (float x : {0.25f * w, 0.5f * w, 0.7f * w}) {
    scatter->UpdateVisibilityAt({x, 20.0f, 0.5f * w});
    const InstanceSet& set = scatter->instanceSets[0];
    for (int32_t i = 0; i < set.count; ++i) {
      const ObjectData& d = set.instances[i];
      if (!(d.state & INSTANCE_PLACED)) continue;
      ++placed;
      // Depth is the water level minus the ground height at the placed x and z. Every placed
      // instance must fall within the type's range of [1, 3].
      const float depth = params.waterLevel - terrain->GetHeight2D(d.position.x, d.position.z);
      EXPECT_GE(depth, 1.0f - 1e-3f) << d.position.x << ", " << d.position.z;
      EXPECT_LE(depth, 3.0f + 1e-3f) << d.position.x << ", " << d.position.z;
    }
  }
  EXPECT_GT(placed, 0) << "the bowl has ground at those depths";
}

TEST_F(FlatScatterTest, AClumpedTypeWithClumpZeroRingsItsAnchorAtTheFirstRadius) {
  CacheAllBlocks();
  Make();
  // The anchor, then five on the first ring (k = 1 to 5).
  RandomObjectType& t = AddType({{"Plant-1.dff", 1.0f}}, 6);
  t.clump = 0.0f;
  t.visibility = 3;  // a wide cell, so that the ring stays in it
  scatter->CreateObjects();
  InstanceSet& set = scatter->instanceSets[0];
  // r0 is read from the first instance, and the ring is expected at exactly that distance.
  const float r0 = set.instances[0].radius;
  ASSERT_GT(r0, 0.0f);
  const float c = CellWidth(3);
  // Cells whose anchor leaves room for the whole ring: check every placed group.
  scatter->UpdateVisibilityAt({1.5f * c, 20.0f, 1.5f * c});
  int32_t rings = 0;
  for (int32_t g = 0; g < RANDOM_GROUPS; ++g) {
    std::vector<const ObjectData*> placed;
    // The placement order: from the start offset on, wrapping; the anchor is the first.
    for (int32_t i = 0; i < set.density; ++i)
      if (set.instances[g * set.density + i].state & INSTANCE_PLACED) placed.push_back(&set.instances[g * set.density + i]);
    // A group with an unplaced instance is skipped, since a partial group cannot show the whole
    // ring.
    if (placed.size() != static_cast<size_t>(set.density)) continue;
    // The anchor is the one the other five lie at r0 from.
    for (const ObjectData* anchor : placed) {
      int32_t around = 0;
      for (const ObjectData* other : placed) {
        const float dx = other->position.x - anchor->position.x, dz = other->position.z - anchor->position.z;
        if (std::fabs(std::sqrt(dx * dx + dz * dz) - r0) < 1e-3f) ++around;
      }
      // rings counts each instance that has exactly five others at r0, within 1e-3.
      if (around == 5) ++rings;
    }
  }
  EXPECT_GT(rings, 0) << "a full group rings its anchor with five at r0";
}

// The pools are reused from cell to cell: an instance placed again under the water must not keep
// the surface bits of its earlier place on the bank.
TEST_F(RandomObjectsTest, ReplacedInstancesAreClassifiedAgainstTheWaterAfresh) {
  CacheAllBlocks();
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 12);
  scatter->CreateObjects();
  const float w = static_cast<float>(terrain->Width());
  const InstanceSet& set = scatter->instanceSets[0];
  int32_t above = 0, below = 0;
  // The four positions move the window back and forth across the same pool, so reused instances
  // change sides of the water.
  for (float x : {0.9f * w, 0.5f * w, 0.8f * w, 0.45f * w}) {
    scatter->UpdateVisibilityAt({x, 20.0f, 0.5f * w});
    for (int32_t i = 0; i < set.count; ++i) {
      ObjectData& d = set.instances[i];
      if (!(d.state & INSTANCE_PLACED)) continue;
      const float* box = d.GetBoundingBox();
      // The top is the instance's y plus bounding-box entry 1 times its scale. An instance whose
      // top is below the water level must carry neither surface flag.
      const float top = d.position.y + box[1] * d.scale;
      const uint32_t surface = d.flags & (OBJECT_ABOVE_SURFACE | OBJECT_CROSSES_SURFACE);
      // No instance may be both above the surface and crossing it.
      EXPECT_NE(surface, OBJECT_ABOVE_SURFACE | OBJECT_CROSSES_SURFACE) << i;
      if (top < params.waterLevel) {
        EXPECT_EQ(surface, 0u) << "wholly under the water at " << d.position.x << ", " << d.position.z;
        ++below;
      } else if (d.flags & OBJECT_ABOVE_SURFACE) {
        ++above;
      }
    }
  }
  EXPECT_GT(above, 0) << "some stood on the bank";
  EXPECT_GT(below, 0) << "some stood under the water";
}

TEST_F(RandomObjectsTest, NearInstancesThatWouldStraddleTheWaterAreRejected) {
  CacheAllBlocks();
  Make();
  // The reed stands 3 tall: on ground 0.5 to 2.5 below the water it would cross the surface.
  RandomObjectType& t = AddType({{"reed01@.dff", 1.0f}}, 10, PLACE_DEPTH);
  t.minHeight = 0.5f;
  t.maxHeight = 2.5f;
  t.typeAttributes = SET_HAS_NEAR;
  scatter->nearDensityFactor = 2;
  scatter->CreateObjects();
  const float w = static_cast<float>(terrain->Width());
  const float r = std::sqrt((params.waterLevel - 1.5f - 2.0f) / 38.0f);
  scatter->UpdateVisibilityAt({0.5f * w * (1.0f + r), 20.0f, 0.5f * w});
  int32_t far = 0, near = 0;
  // Set 0 belongs to the single type. Set 1 is its near set, created because the type carries
  // SET_HAS_NEAR.
  const InstanceSet& own = scatter->instanceSets[0];
  const InstanceSet& nearSet = scatter->instanceSets[1];
  for (int32_t i = 0; i < own.count; ++i) far += own.instances[i].state & INSTANCE_PLACED;
  for (int32_t i = 0; i < nearSet.count; ++i) near += nearSet.instances[i].state & INSTANCE_PLACED;
  EXPECT_GT(far, 0) << "the type's own set takes them";
  EXPECT_EQ(near, 0) << "the near set refuses every straddling one";
}

TEST_F(FlatScatterTest, PlacedInstancesJoinTheListsAsTheirFlagsSay) {
  CacheAllBlocks();
  Make();
  AddType({{"Plant-1.dff", 1.0f}}, 3);
  RandomObjectType& loose = AddType({{"reed01@.dff", 1.0f}}, 3);
  loose.models[0].attributes = 0x1;  // no collision
  scatter->CreateObjects();
  scatter->UpdateVisibilityAt({100.0f, 20.0f, 100.0f});
  const InstanceSet& plants = scatter->instanceSets[0];
  const InstanceSet& reeds = scatter->instanceSets[1];
  for (int32_t i = 0; i < plants.count; ++i) {
    const ObjectData& d = plants.instances[i];
    // Every plant is placed on the flat ground and joins both the collision and the attraction
    // lists.
    ASSERT_EQ(d.state & 1, 1);
    EXPECT_TRUE(d.LinkList<CollisionStructure>::Linked()) << "on the ground below the water";
    EXPECT_TRUE(d.LinkList<AttractionStructure>::Linked());
    EXPECT_NE(d.flags & 0x10u, 0u);
  }
  // The reed type with attribute 0x1 joins only the attraction list.
  for (int32_t i = 0; i < reeds.count; ++i) {
    EXPECT_FALSE(reeds.instances[i].LinkList<CollisionStructure>::Linked());
    EXPECT_TRUE(reeds.instances[i].LinkList<AttractionStructure>::Linked());
  }
  // ClearInstances unlinks every instance, leaving both list heads null.
  scatter->ClearInstances();
  EXPECT_EQ(LinkList<CollisionStructure>::head, nullptr);
  EXPECT_EQ(LinkList<AttractionStructure>::head, nullptr);
}

TEST_F(FlatScatterTest, RenderQueuesPlacedInstancesWithinTheDetailLevel) {
  Camera* cam = PlantsDrawnFromUnderTheWater();
  const InstanceSet& set = scatter->instanceSets[0];
  // All 27 plants (3 a group times 9 groups) are visible, and each is queued on
  // BelowSurfaceDrawList from the camera under the water.
  EXPECT_EQ(RandomObjectManager::VisibleInstances.count, set.count);
  EXPECT_EQ(BelowSurfaceDrawList.count, set.count) << "under the water";
  for (int32_t i = 0; i < set.count; ++i) EXPECT_EQ(set.instances[i].flags & OBJECT_NO_WALKS, 0u);
  // A group byte above the level hides an instance and leaves it out of the walks.
  set.instances[0].group = 9;
  // At detail level 8, the group byte of 9 is above the level, so only that instance leaves
  // VisibleInstances and gains OBJECT_NO_WALKS.
  scatter->SetDetailLevel(8);
  BelowSurfaceDrawList.count = 0;
  scatter->Render(cam);
  EXPECT_EQ(RandomObjectManager::VisibleInstances.count, set.count - 1);
  EXPECT_NE(set.instances[0].flags & OBJECT_NO_WALKS, 0u);
}

// A billboard turns to the camera about y at its own place and keeps its instance's scale.
TEST_F(FlatScatterTest, ABillboardIsDrawnTurnedToTheCameraAtItsScale) {
  Camera* cam = PlantsDrawnFromUnderTheWater();
  ASSERT_GT(RandomObjectManager::VisibleInstances.count, 0);
  ObjectData& instance = *RandomObjectManager::VisibleInstances.data[0];
  instance.flags |= OBJECT_BILLBOARD;
  // Each scale is drawn through DrawInstance at index 0. The matrix's right and up axes must have
  // that scale as their length, and its position must be the instance's x and z.
  for (const float scale : {0.5f, 1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    instance.scale = scale;
    RandomObjectManager::DrawInstance(cam, 0, 0);
    const Matrix& m = instance.matrix;
    EXPECT_NEAR(std::hypot(m.right.x, m.right.y, m.right.z), scale, 1e-4f);
    EXPECT_NEAR(std::hypot(m.up.x, m.up.y, m.up.z), scale, 1e-4f);
    EXPECT_NEAR(m.pos.x, instance.position.x, 1e-4f);
    EXPECT_NEAR(m.pos.z, instance.position.z, 1e-4f);
  }
}

// The draw callback refuses an index outside the visible list: an instance left just past its
// end keeps its matrix.
TEST_F(FlatScatterTest, AnIndexOutsideTheVisibleListDrawsNothing) {
  Camera* cam = PlantsDrawnFromUnderTheWater();
  TBArray<ObjectData*>& visible = RandomObjectManager::VisibleInstances;
  ASSERT_GT(visible.count, 1);
  ObjectData& last = *visible.data[visible.count - 1];
  last.flags |= OBJECT_BILLBOARD;
  last.scale = 2.0f;
  const Matrix before = last.matrix;
  // Shrinking count puts the last instance one past the end. DrawInstance then returns 1 and
  // leaves that instance's matrix as it was, and it does the same for -1.
  --visible.count;
  EXPECT_EQ(RandomObjectManager::DrawInstance(cam, visible.count, 0), 1);
  ++visible.count;
  EXPECT_EQ(last.matrix.right.x, before.right.x) << "drawn past the list's end";
  EXPECT_EQ(last.matrix.pos.x, before.pos.x) << "drawn past the list's end";
  EXPECT_EQ(last.matrix.pos.z, before.pos.z) << "drawn past the list's end";
  EXPECT_EQ(RandomObjectManager::DrawInstance(cam, -1, 0), 1);
}

// ---- Hostile type files ----

TEST_F(RandomObjectsTest, HostileTypeFilesFailOrAreTrimmedWithAReport) {
  std::vector<RndType> types;
  std::vector<RndTag> tags;
  BuildLakeScatterTypes(types, tags);
  const std::vector<uint8_t> good = RndBytes(RND_VERSION, types, tags);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    size_t types;
    const char* report;
  };
  std::vector<uint8_t> manyTypes = good;
  // Raising these bytes of the stored type count makes it run past the data. The loader keeps the
  // 2 types it can read and reports type 2.
  manyTypes[8 + 2] = 0xFF;
  manyTypes[8 + 3] = 0xFF;
  std::vector<uint8_t> manyModels = good;
  // The offset lies past the header and the first type's name with its NUL. Setting a high byte
  // there makes the model count run past the end, which is reported as past the end.
  const size_t modelCount = 8 + 4 + types[0].name.size() + 1;
  manyModels[modelCount + 3] = 0x40;
  std::vector<RndTag> longTag = tags;
  // A 600-character tag is inserted second. It is reported as too long, and the load still
  // succeeds.
  longTag.insert(longTag.begin() + 1, RndTag{9, std::string(600, 'a')});
  // A types value of 0 skips the exact count check, and an empty report skips the report check.
  // Without a TAG chunk the load still succeeds; dropping the leading 8 + 4 bytes removes the RND
  // chunk, and LoadTypes fails.
  const Case cases[] = {
      {"a type count past the end", manyTypes, true, 2, "RandomObjectManager::LoadTypes: type 2"},
      {"a model count past the end", manyModels, true, 0, "past the end"},
      {"a tag name of 600 characters", RndBytes(RND_VERSION, types, longTag), true, 0, "too long"},
      {"no TAG chunk", RndBytes(RND_VERSION, types, tags, false), true, 0, ""},
      {"no RND chunk", std::vector<uint8_t>(good.begin() + 8 + 4, good.end()), false, 0, ""},
  };
  for (const Case& c : cases) {
    WriteFile(Base("Bad.rnd"), c.bytes);
    // Both the test's list and the queued reports are emptied, so Reported only finds this case's
    // report.
    reports.clear();
    TakeReports();
    Make();
    EXPECT_EQ(scatter->LoadTypes(Base("Bad.rnd").c_str()), c.loads) << c.what;
    // Whatever the damage, no more than the 2 types written survive.
    EXPECT_LE(scatter->types.size(), 2u) << c.what;
    if (c.types > 0) {
      EXPECT_EQ(scatter->types.size(), c.types) << c.what;
    }
    if (*c.report != 0) {
      EXPECT_TRUE(Reported(c.report)) << c.what;
    }
    scatter->CreateObjects();  // models without names fail to load and leave their types
  }
}

TEST_F(RandomObjectsTest, HostileRobsAndTextFormsFailOrAreTrimmedWithAReport) {
  const std::vector<uint8_t> good = ReadFile(Base(".rob"));
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> manyTypes = good;
  // Raising byte 2 makes the type count run past the data. Loading still succeeds and reports that
  // the file was cut short.
  manyTypes[2] = 0xFF;
  std::vector<uint8_t> badIndex = good;
  // The first type's name index, after the header and the names.
  size_t at = 6;
  // good[4] | good[5] << 8 reads the name count low byte first. at then steps past that many
  // NUL-terminated names, starting from offset 6.
  for (int n = 0; n < (good[4] | good[5] << 8); ++n) at = std::find(good.begin() + at, good.end(), 0) - good.begin() + 1;
  // Index 200 names no entry in the table, and the load reports names 200.
  badIndex[at] = 200;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
    const char* report;
  };
  // Every case must report. Only a file cut inside the header fails to load; the rest load what
  // they can.
  const Case cases[] = {
      {"a type count past the end", manyTypes, true, "cut short"},
      {"a name index past the names", badIndex, true, "names 200"},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 3), false, "header"},
      {"a name count past the end", std::vector<uint8_t>{1, 0, 1, 0, 0xFF, 0xFF, 'a', 0}, true, "runs past"},
  };
  for (const Case& c : cases) {
    WriteFile(Base("Bad.rob"), c.bytes);
    reports.clear();
    TakeReports();
    Make();
    EXPECT_EQ(scatter->LoadCompiled(Base("Bad.rob").c_str()), c.loads) << c.what;
    EXPECT_TRUE(Reported(c.report)) << c.what;
    scatter->CreateObjects();
  }
  // ImportText returns false both for garbage bytes and for this TYPES/OBJECTS text with these
  // object rows.
  const std::vector<std::vector<uint8_t>> texts = {
      {'g', 'a', 'r', 'b', 'a', 'g', 'e', 0, 1, 2, '\n', 0xFF, 0xFE},
      std::vector<uint8_t>(std::begin("TYPES\nName,1\nOBJECTS\n7,a.dff,1,1,1,1\n-3,b,1,1,1,1\n"),
                           std::end("TYPES\nName,1\nOBJECTS\n7,a.dff,1,1,1,1\n-3,b,1,1,1,1\n")),
  };
  for (const std::vector<uint8_t>& text : texts) {
    WriteFile(Base("Bad.txt"), text);
    Make();
    EXPECT_FALSE(scatter->ImportText(Base("Bad.txt").c_str()));
  }
  // The object row naming type 5, when only one type exists, is dropped and reported. That leaves
  // type 0 with its single Plant-1.dff model.
  const std::string oneType = "TYPES\nT,0,0,2,0,2,0,0,1,1,-1,0,0\nOBJECTS\n5,x.dff,0,1,0,0\n0,Plant-1.dff,0,1,0,0\n";
  WriteFile(Base("One.txt"), std::vector<uint8_t>(oneType.begin(), oneType.end()));
  Make();
  ASSERT_TRUE(scatter->ImportText(Base("One.txt").c_str()));
  EXPECT_EQ(scatter->types.size(), 1u);
  EXPECT_EQ(scatter->types[0].models.size(), 1u);
  EXPECT_TRUE(Reported("names type 5"));
}

}  // namespace
