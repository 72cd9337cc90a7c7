// The species tables: every id's record, the lookups that refuse ids from a file outside the
// tables, and the texture variants.
#include <gtest/gtest.h>

#include <string>

#include "game/sim/species.h"

namespace {

// One expected record per species id, in id order. Its numbers are compared with float equality,
// so a table value changed even in its last digit fails here.
struct SpeciesRow {
  int id;
  const char* name;
  int family, wariness, preference;
  float minimum, lengthFactor, counting;
  const char* model;
  float width[3], height[3];
};

// clang-format off
const SpeciesRow kRows[] = {
  {0, "Largemouth Bass", 0, 8, 3, 0.4f, 0.00104774f, 0.875f, "largemouthBass.dff", {1, 1, 1}, {1, 1, 1}},
  {1, "Smallmouth Bass", 0, 7, 3, 0.4f, 0.000868055f, 0.875f, "smallmouth.dff", {1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}},
  {2, "White Bass", 6, 0, 0, 0.5f, 0.000755857f, 1, "whitebass.dff", {1, 1, 1}, {1, 1, 1}},
  {3, "Rainbow Trout", 4, 7, 0, 0.4f, 0.0004055f, 0.75f, "mixtrout.dff", {1, 1, 1}, {1, 1, 1}},
  {4, "Northern Pike", 1, 7, 1, 2.5f, 0.000254629f, 5, "mixPikeMuskie.dff", {1, 1, 1}, {1, 1, 1}},
  {5, "Chain Pickerel", 1, 4, 1, 0.3f, 0.000568957f, 1, "mixPikeMuskie.dff", {1, 1, 1.1f}, {1.1f, 1.1f, 1.1f}},
  {6, "White Crappie", 5, 4, 3, 0.3f, 0.00075f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1, 1, 1}},
  {7, "Black Crappie", 5, 4, 3, 0.3f, 0.000625f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1.06f, 1.06f, 1.06f}},
  {8, "Hybrid Striper", 6, 7, 0, 0.9f, 0.000514403f, 1, "whiterockb.dff", {1, 1, 1}, {1, 1, 1}},
  {9, "Channel Catfish", 3, 5, 0, 0.5f, 0.000636488f, 1, "mixcatfish.dff", {1, 1, 1}, {0.87f, 0.87f, 0.87f}},
  {10, "Blue Catfish", 3, 4, 0, 0.5f, 0.001196159f, 1, "mixcatfish.dff", {1, 1, 1}, {1, 1, 1}},
  {11, "Bluegill", 5, 4, 3, 0.3f, 0.00227583f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1.19f, 1.19f, 1.19f}},
  {12, "Green Sunfish", 5, 4, 3, 0.3f, 0.001157407f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1.09f, 1.09f, 1.09f}},
  {13, "Redeared Sunfish", 5, 6, 3, 0.3f, 0.001028806f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1.11f, 1.11f, 1.11f}},
  {14, "Flathead Catfish", 3, 6, 0, 0.5f, 0.001009602f, 1, "mixcatfish.dff", {1, 1, 1}, {0.83f, 0.83f, 0.83f}},
  {15, "Pumpkinseed", 5, 5, 3, 0.3f, 0.001457725f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1.22f, 1.22f, 1.22f}},
  {16, "Striped Bass", 6, 8, 0, 0.9f, 0.00048f, 1, "stripedBass.dff", {1, 1, 1}, {1, 1, 1}},
  {17, "Walleye", 2, 9, 2, 0.5f, 0.000535836f, 1, "mixperch.dff", {1, 1, 1}, {0.85f, 0.85f, 0.85f}},
  {18, "Redbreast Sunfish", 5, 6, 3, 0.3f, 0.000728862f, 0.5f, "mixpanfish.dff", {1, 1, 1}, {1, 1, 1}},
  {19, "White Catfish", 3, 0, 0, 0.5f, 0.000296875f, 1, "mixcatfish.dff", {1, 1, 1}, {0.91f, 0.91f, 0.91f}},
  {20, "Yellow Perch", 2, 3, 2, 0.3f, 0.0005f, 1, "mixperch.dff", {1, 1, 1}, {1, 1, 1}},
  {21, "White Perch", 2, 0, 0, 0.5f, 0.000625f, 1, "mixperch.dff", {1, 1, 1}, {1.3f, 1.3f, 1.3f}},
  {22, "Spotted Bass", 0, 7, 2, 0.4f, 0.000971817f, 0.875f, "spottedBass.dff", {1, 1, 1}, {1, 1, 1}},
  {23, "Rock Bass", 5, 5, 2, 0.3f, 0.000514403f, 0.5f, "rockbass.dff", {1, 1, 1}, {1, 1, 1}},
  {24, "Sauger", 2, 9, 2, 0.3f, 0.000651041f, 1, "mixperch.dff", {1, 1, 1}, {0.78f, 0.78f, 0.78f}},
  {25, "Muskellunge", 1, 9, 1, 2.5f, 0.000314814f, 5, "mixPikeMuskie.dff", {1, 1, 1}, {1.12f, 1.12f, 1.12f}},
  {26, "Tiger Muskie", 1, 5, 1, 2.5f, 0.00024074f, 5, "mixPikeMuskie.dff", {1, 1, 1.1f}, {0.95f, 0.95f, 0.95f}},
  {27, "Brown Bullhead", 3, 0, 0, 0.3f, 0.00075f, 1, "mixcatfish.dff", {1, 1, 1}, {1.12f, 1.12f, 1.12f}},
  {28, "Brown Trout", 4, 0, 0, 0.4f, 0.0004055f, 0.75f, "mixtrout.dff", {1, 1, 1}, {1, 1, 1}},
  {29, "Atlantic Salmon", 4, 0, 0, 0.4f, 0.000714337f, 0.75f, "mixtrout.dff", {1, 1, 1}, {0.85f, 0.85f, 0.85f}},
  {30, "Lake Trout", 4, 8, 0, 0.4f, 0.0004055f, 0.75f, "mixtrout.dff", {1, 1, 1}, {0.9f, 0.9f, 0.9f}},
  {31, "Lake Whitefish", 4, 0, 0, 0.4f, 0.0004055f, 0.75f, "lkewhite.dff", {1, 1, 1}, {1, 1, 1}},
  {32, "Sacramento Perch", 5, 0, 1, 0.3f, 0.000514403f, 0.5f, "mixperch.dff", {1, 1, 1}, {1.32f, 1.32f, 1.32f}},
  {33, "Bait Fish", 5, 0, 1, 0.2f, 0.00227583f, 1, "mixpanfish.dff", {1, 1, 1}, {1, 1, 1}},
  {34, "Largemouth Bass", 0, 0, 0, 0, 0, 1, "largemouthBassBelly.dff", {1, 1, 1}, {1, 1, 1}},
};
// clang-format on

}  // namespace

TEST(SpeciesTest, EveryIdHasItsRecordAndModelPerSizeClass) {
  // The rows must match SPECIES_COUNT exactly (35, ids 0 to 34), so a species added without a row
  // stops the test before the loop.
  ASSERT_EQ(sizeof kRows / sizeof kRows[0], static_cast<size_t>(SPECIES_COUNT));
  for (const SpeciesRow& row : kRows) {
    // The trace tags every failure inside the loop with its species id.
    SCOPED_TRACE("species " + std::to_string(row.id));
    const SpeciesInfo* s = GetSpecies(row.id);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, row.name);
    EXPECT_STREQ(GetSpeciesName(row.id), row.name);
    EXPECT_EQ(GetSpeciesFamily(row.id), row.family) << "34 takes the family of 0";
    EXPECT_EQ(s->wariness, row.wariness);
    EXPECT_EQ(s->structurePreference, row.preference);
    EXPECT_FLOAT_EQ(s->minimumWeight, row.minimum);
    EXPECT_FLOAT_EQ(s->lengthFactor, row.lengthFactor);
    EXPECT_FLOAT_EQ(GetSpeciesFactor(row.id), row.counting);
    // Every size class is checked for each species. The model file is one per row, and only the
    // width and height may differ between classes, as with species 5's third width of 1.1.
    for (int c = 0; c < SPECIES_SIZE_CLASSES; ++c) {
      const SpeciesModel* m = GetSpeciesModel(row.id, c);
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(m->file, row.model);
      EXPECT_FLOAT_EQ(m->width, row.width[c]) << "class " << c;
      EXPECT_FLOAT_EQ(m->height, row.height[c]) << "class " << c;
      // The field named unused is still pinned at 1 for every species and class.
      EXPECT_FLOAT_EQ(m->unused, 1.0f);
    }
  }
  // Names run two ids past the records. 35 and 36 have names, but the next test shows that 35 has
  // no record, family or model.
  EXPECT_STREQ(GetSpeciesName(35), "NOT_A_FISH");
  EXPECT_STREQ(GetSpeciesName(36), "dummy");
}

TEST(SpeciesTest, IdsAndClassesOutsideTheTablesHaveNoRecord) {
  const struct {
    int species, sizeClass;
  } cases[] = {{35, 0}, {0, 3}, {-1, 0}, {40, 1}, {0, -1}, {1000000, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetSpeciesModel(c.species, c.sizeClass), nullptr) << c.species << " class " << c.sizeClass;
  }
  // Ids with no record get neutral answers: null, family -1, wariness 0 and factor 0.
  for (int id : {-1, 35, 40, -2147483647}) {
    EXPECT_EQ(GetSpecies(id), nullptr) << id;
    EXPECT_EQ(GetSpeciesFamily(id), -1) << id;
    EXPECT_EQ(GetSpeciesWariness(id), 0) << id;
    EXPECT_EQ(GetSpeciesFactor(id), 0.0f) << id;
  }
  // Names stop after 36, so 37 and -1 have none.
  EXPECT_EQ(GetSpeciesName(37), nullptr);
  EXPECT_EQ(GetSpeciesName(-1), nullptr);
}

TEST(SpeciesTest, CountingMinimumIsTheFactor) {
  EXPECT_FLOAT_EQ(GetSpeciesFactor(0), 0.875f);
  // Species 4's factor of 5 is the largest in the table, shared only by ids 25 and 26 of the same
  // family.
  EXPECT_FLOAT_EQ(GetSpeciesFactor(4), 5.0f);
}

TEST(SpeciesTest, VariantsAreFoundInTheirSearchOrder) {
  const struct {
    int species;
    const char* variant;
  } cases[] = {{6, "WHITECRP-mix.png"}, {33, "BLUEGILL-mix.png"}, {11, "BLUEGILL-mix.png"}, {3, "RainbowT-mix.png"},
               {19, "whitecatMix.png"}, {4, "NTHRNPKE.png"}, {0, nullptr}, {2, nullptr}, {34, nullptr}, {35, nullptr}};
  for (const auto& c : cases) {
    const char* v = GetSpeciesTextureVariant(c.species);
    if (c.variant == nullptr) {
      EXPECT_EQ(v, nullptr) << c.species;
    } else {
      EXPECT_STREQ(v, c.variant) << c.species;
    }
  }
  // Family 4 has a texture name. Family 7 lies past the highest family in the rows (6), so it has
  // none.
  EXPECT_STREQ(GetFamilyTextureName(4), "laketrout-mix");
  EXPECT_EQ(GetFamilyTextureName(7), nullptr);
}

TEST(SpeciesTest, SchoolsAreTheSixSchoolingSpeciesInOrder) {
  // Schools number the schooling species in id order, and both lookups must agree: school 3 is
  // species 29, and species 29 is school 3. A non-schooling species gives -1, and so does school
  // 6, one past the last.
  const int order[] = {2, 8, 16, 29, 30, 31};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(GetSchoolSpecies(k), order[k]);
    EXPECT_EQ(GetSpeciesSchool(order[k]), k);
  }
  EXPECT_EQ(GetSpeciesSchool(0), -1);
  EXPECT_EQ(GetSchoolSpecies(6), -1);
}
