/*
 * Holds a fixed record for each species and answers lookups by species index. Most lookups check
 * the index against SPECIES_COUNT, report a bad one through TBErrorMessage and return a null or
 * zero result. Textures work in two steps: a family gives the name of the picture its model
 * already wears, and a species may give a variant picture that replaces it on a loaded Shape.
 * CreateSpeciesShape uses both steps when it builds a species' model. Schools are a separate short
 * list that maps a school index to a species and back.
 */
#include "game/sim/species.h"

#include <cstdio>

#include "game/world/object.h"
#include "game/world/shape.h"
#include "game/world/worldfiles.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbstring.h"

namespace {

// One model record for all three size classes.
constexpr SpeciesModel SameForAllClasses(float width, float height, const char* file) { return {width, 1.0f, height, file}; }

// Builds the three size classes' records from one width, height and file. SameForAllClasses puts
// 1.0 in the record's second field. Chain Pickerel and Tiger Muskie are written out instead, so
// that their third class can have width 1.1.
#define SPECIES_MODELS(width, height, file) \
  { SameForAllClasses(width, height, file), SameForAllClasses(width, height, file), SameForAllClasses(width, height, file) }

// clang-format off
const SpeciesInfo kSpecies[SPECIES_COUNT] = {
  {"Largemouth Bass", 0, 8, 3, 0.4f, 0.00104774f, 0.875f, SPECIES_MODELS(1.0f, 1.0f, "largemouthBass.dff")},
  {"Smallmouth Bass", 0, 7, 3, 0.4f, 0.000868055f, 0.875f, SPECIES_MODELS(1.5f, 1.5f, "smallmouth.dff")},
  {"White Bass", 6, 0, 0, 0.5f, 0.000755857f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "whitebass.dff")},
  {"Rainbow Trout", 4, 7, 0, 0.4f, 0.0004055f, 0.75f, SPECIES_MODELS(1.0f, 1.0f, "mixtrout.dff")},
  {"Northern Pike", 1, 7, 1, 2.5f, 0.000254629f, 5.0f, SPECIES_MODELS(1.0f, 1.0f, "mixPikeMuskie.dff")},
  {"Chain Pickerel", 1, 4, 1, 0.3f, 0.000568957f, 1.0f,
   {SameForAllClasses(1.0f, 1.1f, "mixPikeMuskie.dff"), SameForAllClasses(1.0f, 1.1f, "mixPikeMuskie.dff"), SameForAllClasses(1.1f, 1.1f, "mixPikeMuskie.dff")}},
  {"White Crappie", 5, 4, 3, 0.3f, 0.00075f, 0.5f, SPECIES_MODELS(1.0f, 1.0f, "mixpanfish.dff")},
  {"Black Crappie", 5, 4, 3, 0.3f, 0.000625f, 0.5f, SPECIES_MODELS(1.0f, 1.06f, "mixpanfish.dff")},
  {"Hybrid Striper", 6, 7, 0, 0.9f, 0.000514403f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "whiterockb.dff")},
  {"Channel Catfish", 3, 5, 0, 0.5f, 0.000636488f, 1.0f, SPECIES_MODELS(1.0f, 0.87f, "mixcatfish.dff")},
  {"Blue Catfish", 3, 4, 0, 0.5f, 0.001196159f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "mixcatfish.dff")},
  {"Bluegill", 5, 4, 3, 0.3f, 0.00227583f, 0.5f, SPECIES_MODELS(1.0f, 1.19f, "mixpanfish.dff")},
  {"Green Sunfish", 5, 4, 3, 0.3f, 0.001157407f, 0.5f, SPECIES_MODELS(1.0f, 1.09f, "mixpanfish.dff")},
  {"Redeared Sunfish", 5, 6, 3, 0.3f, 0.001028806f, 0.5f, SPECIES_MODELS(1.0f, 1.11f, "mixpanfish.dff")},
  {"Flathead Catfish", 3, 6, 0, 0.5f, 0.001009602f, 1.0f, SPECIES_MODELS(1.0f, 0.83f, "mixcatfish.dff")},
  {"Pumpkinseed", 5, 5, 3, 0.3f, 0.001457725f, 0.5f, SPECIES_MODELS(1.0f, 1.22f, "mixpanfish.dff")},
  {"Striped Bass", 6, 8, 0, 0.9f, 0.00048f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "stripedBass.dff")},
  {"Walleye", 2, 9, 2, 0.5f, 0.000535836f, 1.0f, SPECIES_MODELS(1.0f, 0.85f, "mixperch.dff")},
  {"Redbreast Sunfish", 5, 6, 3, 0.3f, 0.000728862f, 0.5f, SPECIES_MODELS(1.0f, 1.0f, "mixpanfish.dff")},
  {"White Catfish", 3, 0, 0, 0.5f, 0.000296875f, 1.0f, SPECIES_MODELS(1.0f, 0.91f, "mixcatfish.dff")},
  {"Yellow Perch", 2, 3, 2, 0.3f, 0.0005f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "mixperch.dff")},
  {"White Perch", 2, 0, 0, 0.5f, 0.000625f, 1.0f, SPECIES_MODELS(1.0f, 1.3f, "mixperch.dff")},
  {"Spotted Bass", 0, 7, 2, 0.4f, 0.000971817f, 0.875f, SPECIES_MODELS(1.0f, 1.0f, "spottedBass.dff")},
  {"Rock Bass", 5, 5, 2, 0.3f, 0.000514403f, 0.5f, SPECIES_MODELS(1.0f, 1.0f, "rockbass.dff")},
  {"Sauger", 2, 9, 2, 0.3f, 0.000651041f, 1.0f, SPECIES_MODELS(1.0f, 0.78f, "mixperch.dff")},
  {"Muskellunge", 1, 9, 1, 2.5f, 0.000314814f, 5.0f, SPECIES_MODELS(1.0f, 1.12f, "mixPikeMuskie.dff")},
  {"Tiger Muskie", 1, 5, 1, 2.5f, 0.00024074f, 5.0f,
   {SameForAllClasses(1.0f, 0.95f, "mixPikeMuskie.dff"), SameForAllClasses(1.0f, 0.95f, "mixPikeMuskie.dff"), SameForAllClasses(1.1f, 0.95f, "mixPikeMuskie.dff")}},
  {"Brown Bullhead", 3, 0, 0, 0.3f, 0.00075f, 1.0f, SPECIES_MODELS(1.0f, 1.12f, "mixcatfish.dff")},
  {"Brown Trout", 4, 0, 0, 0.4f, 0.0004055f, 0.75f, SPECIES_MODELS(1.0f, 1.0f, "mixtrout.dff")},
  {"Atlantic Salmon", 4, 0, 0, 0.4f, 0.000714337f, 0.75f, SPECIES_MODELS(1.0f, 0.85f, "mixtrout.dff")},
  {"Lake Trout", 4, 8, 0, 0.4f, 0.0004055f, 0.75f, SPECIES_MODELS(1.0f, 0.9f, "mixtrout.dff")},
  {"Lake Whitefish", 4, 0, 0, 0.4f, 0.0004055f, 0.75f, SPECIES_MODELS(1.0f, 1.0f, "lkewhite.dff")},
  {"Sacramento Perch", 5, 0, 1, 0.3f, 0.000514403f, 0.5f, SPECIES_MODELS(1.0f, 1.32f, "mixperch.dff")},
  {"Bait Fish", 5, 0, 1, 0.2f, 0.00227583f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "mixpanfish.dff")},
  // No family or length factor of its own: whoever needs them takes species 0's.
  {"Largemouth Bass", -1, 0, 0, 0.0f, 0.0f, 1.0f, SPECIES_MODELS(1.0f, 1.0f, "largemouthBassBelly.dff")},
};
// clang-format on

#undef SPECIES_MODELS

// Names for the indices from SPECIES_COUNT up to SPECIES_NAMES, which have no species record.
// GetSpeciesName reads them at species - SPECIES_COUNT.
const char* const kExtraNames[SPECIES_NAMES - SPECIES_COUNT] = {"NOT_A_FISH", "dummy"};

// Indexed by family. Each entry is the texture name that ApplySpeciesShapeTexture looks for on the
// shape and swaps out.
const char* const kFamilyTextures[SPECIES_FAMILIES] = {"dummy",         "nthrnpke",     "yellowperchmix", "bluecat",
                                                       "laketrout-mix", "whitecrp-mix", "dummy"};

// A species and the picture file that replaces its family's texture on its model.
struct TextureVariant {
  int32_t species;
  const char* file;
};

// Searched in this order; the first pair of a species is its variant.
const TextureVariant kVariants[SPECIES_TEXTURE_VARIANTS] = {
    {6, "WHITECRP-mix.png"},    {7, "BlackCrappie-mix.png"}, {11, "BLUEGILL-mix.png"},   {12, "GREENSUN-mix.png"},
    {15, "pumpkin-mix.png"},    {18, "redbreast-mix.png"},   {13, "REDEAR-mix.png"},     {33, "BLUEGILL-mix.png"},
    {20, "YellowPerchMix.png"}, {21, "WhitePerchMix.png"},   {17, "WalleyeMix.png"},     {24, "SaugerMix.png"},
    {32, "SacrmntoPerchMix.png"}, {29, "atsalmon-mix.png"},  {28, "brwntrt-mix.png"},    {30, "Laketrout-Mix.png"},
    {3, "RainbowT-mix.png"},    {5, "Mix-chainpck.png"},     {25, "Mix-Muskie.png"},     {26, "Mix-tigermsk.png"},
    {4, "NTHRNPKE.png"},        {10, "bluecat.png"},         {27, "brwnbull-Mix.png"},   {9, "channelcatMix.png"},
    {14, "flatheadMix.png"},    {19, "whitecatMix.png"},
};

// School k is species kSchools[k]; for example, species 16 belongs to school 2. A species that is
// not listed has no school.
const int32_t kSchools[SPECIES_SCHOOLS] = {2, 8, 16, 29, 30, 31};

// Accepts only 0 .. SPECIES_COUNT - 1. It names the caller in the error so that a bad index can be
// traced.
bool SpeciesInRange(int32_t species, const char* who) {
  if (species >= 0 && species < SPECIES_COUNT) return true;
  TBErrorMessage("%s: no species %d", who, static_cast<int>(species));
  return false;
}

}  // namespace

// Returns null after the error for any index without a record, including the extra names' indices.
const SpeciesInfo* GetSpecies(int32_t species) {
  return SpeciesInRange(species, "GetSpecies") ? &kSpecies[species] : nullptr;
}

// Accepts a wider range than the other lookups: an index from SPECIES_COUNT up to SPECIES_NAMES
// gets an extra name. For example, SPECIES_COUNT itself gives "NOT_A_FISH".
const char* GetSpeciesName(int32_t species) {
  if (species >= 0 && species < SPECIES_COUNT) return kSpecies[species].name;
  if (species >= SPECIES_COUNT && species < SPECIES_NAMES) return kExtraNames[species - SPECIES_COUNT];
  TBErrorMessage("GetSpeciesName: no species %d", static_cast<int>(species));
  return nullptr;
}

// Checks the species first and then the size class. Each failure reports its own error and returns
// null.
const SpeciesModel* GetSpeciesModel(int32_t species, int32_t sizeClass) {
  if (!SpeciesInRange(species, "GetSpeciesModel")) return nullptr;
  if (sizeClass < 0 || sizeClass >= SPECIES_SIZE_CLASSES) {
    TBErrorMessage("GetSpeciesModel: no size class %d", static_cast<int>(sizeClass));
    return nullptr;
  }
  return &kSpecies[species].models[sizeClass];
}

// Returns -1 for a bad index. SPECIES_BIG_LARGEMOUTH takes SPECIES_LARGEMOUTH_BASS's family
// instead of its own record's.
int32_t GetSpeciesFamily(int32_t species) {
  if (!SpeciesInRange(species, "GetSpeciesFamily")) return -1;
  return species == SPECIES_BIG_LARGEMOUTH ? kSpecies[SPECIES_LARGEMOUTH_BASS].family : kSpecies[species].family;
}

// Returns 0 for a bad index, after the error.
int32_t GetSpeciesWariness(int32_t species) {
  return SpeciesInRange(species, "GetSpeciesWariness") ? kSpecies[species].wariness : 0;
}

// Reads the record's countingMinimum field. Returns 0 for a bad index.
float GetSpeciesFactor(int32_t species) {
  return SpeciesInRange(species, "GetSpeciesFactor") ? kSpecies[species].countingMinimum : 0.0f;
}

// Returns null for a family out of range, without an error message.
const char* GetFamilyTextureName(int32_t family) {
  return family >= 0 && family < SPECIES_FAMILIES ? kFamilyTextures[family] : nullptr;
}

// Runs a linear search with no range check. A species with no pair returns null, and the texture
// step then does nothing.
const char* GetSpeciesTextureVariant(int32_t species) {
  for (const TextureVariant& v : kVariants) {
    if (v.species == species) return v.file;
  }
  return nullptr;
}

// Runs a linear search over the schools. Returns -1 when the species is in none of them.
int32_t GetSpeciesSchool(int32_t species) {
  for (int32_t k = 0; k < SPECIES_SCHOOLS; ++k) {
    if (kSchools[k] == species) return k;
  }
  return -1;
}

int32_t GetSchoolSpecies(int32_t school) { return school >= 0 && school < SPECIES_SCHOOLS ? kSchools[school] : -1; }

// Returns 0 when nothing is replaced; otherwise it returns what ReplaceTexture returns.
int32_t ApplySpeciesShapeTexture(Shape* shape, int32_t family, int32_t species) {
  const char* variant = GetSpeciesTextureVariant(species);
  const char* familyName = GetFamilyTextureName(family);
  if (shape == nullptr || variant == nullptr || familyName == nullptr) return 0;
  // A variant named after the family's own texture is what the model already wears.
  if (TBStrNICmp(variant, familyName, TBStrLen(familyName)) == 0) return 0;
  return shape->ReplaceTexture(variant, familyName);
}

// A null object gives 0.
int32_t ApplySpeciesTexture(Object* object, int32_t family, int32_t species) {
  return object != nullptr ? ApplySpeciesShapeTexture(object->shape, family, species) : 0;
}

// Always loads size class 0's file, because all classes of a species load one model here. A
// species out of range reports the error and returns null.
Shape* CreateSpeciesShape(int32_t species) {
  const SpeciesModel* model = GetSpeciesModel(species, 0);
  if (model == nullptr) return nullptr;
  // Allocated here with new and handed to the caller.
  auto* shape = new Shape;
  shape->flags |= SHAPE_PRELOADED;
  char path[260];
  // The path buffer holds 260 bytes. snprintf cuts a longer file name short instead of overrunning
  // the buffer.
  std::snprintf(path, sizeof path, "./models/%s", model->file);
  // Its pictures from the models' texture folder, wherever the caller stands: a saved game's
  // livewell is filled before any lake has pointed the image path there.
  ScopedTexturePath textures("./models/textures/");
  shape->Load(path);
  // Takes the family from GetSpeciesFamily, so the big largemouth gets the largemouth bass
  // family's texture swap.
  ApplySpeciesShapeTexture(shape, GetSpeciesFamily(species), species);
  return shape;
}

// Scales the first two parts by the model's width and height and leaves the third as s. For
// example, Bluegill at s = 2 gives {2, 2.38, 2}. A bad species or size class reports the error and
// falls back to a uniform {s, s, s}.
SpeciesScale GetSpeciesScale(int32_t species, int32_t sizeClass, float s) {
  const SpeciesModel* model = GetSpeciesModel(species, sizeClass);
  if (model == nullptr) return {s, s, s};
  return {s * model->width, s * model->height, s};
}
