// The species tables: constant data for the 35 species ids (0 to 34) that the lake file's fish rows
// name. Every lookup takes an id that may come from a file: an id outside 0..34 (or a size class
// outside 0..2) has no record and is reported, never read past a table.
//
// Per species: the display name, the texture family (0..6), the wariness in tenths (how far the
// fish takes fright; 0 = the population never makes it from a lake row), the structure preference
// (0 open water, 1 flagged places, 2 plain places, 3 any), the smallest weight drawn, the factor
// from weight to length (length in inches = cbrt(lb / factor)), the least weight that counts in a
// tournament, and per size class (0 small, 1 medium, 2 large) the model file under "./models/" with
// its width and height factors. Species 34 is the second "Largemouth Bass" entry, used only as the
// model of large largemouth bass.
#pragma once

#include <cstdint>

class Object;
class Shape;

constexpr int32_t SPECIES_COUNT = 35;
constexpr int32_t SPECIES_NAMES = 37;  // the species, "NOT_A_FISH" and "dummy"
constexpr int32_t SPECIES_SIZE_CLASSES = 3;
constexpr int32_t SPECIES_FAMILIES = 7;
constexpr int32_t SPECIES_TEXTURE_VARIANTS = 26;
constexpr int32_t SPECIES_SCHOOLS = 6;

enum SpeciesId : int32_t {
  SPECIES_LARGEMOUTH_BASS = 0,
  SPECIES_SMALLMOUTH_BASS = 1,
  SPECIES_WHITE_BASS = 2,
  SPECIES_RAINBOW_TROUT = 3,
  SPECIES_NORTHERN_PIKE = 4,
  SPECIES_WHITE_CRAPPIE = 6,
  SPECIES_CHANNEL_CATFISH = 9,
  SPECIES_FLATHEAD_CATFISH = 14,
  SPECIES_WALLEYE = 17,
  SPECIES_SAUGER = 24,
  SPECIES_MUSKELLUNGE = 25,
  SPECIES_TIGER_MUSKIE = 26,
  SPECIES_BAIT_FISH = 33,
  SPECIES_BIG_LARGEMOUTH = 34,
};

struct SpeciesModel {
  float width;
  float unused;  // 1.0 in every record
  float height;
  const char* file;  // under "./models/"
};

struct SpeciesInfo {
  const char* name;
  int32_t family;
  int8_t wariness;             // tenths
  int8_t structurePreference;  // 0 open water, 1 flagged, 2 plain, 3 any
  float minimumWeight;         // lb
  float lengthFactor;          // length in inches = cbrt(lb / factor); 0 for 34 (sized as 0)
  float countingMinimum;       // lb
  SpeciesModel models[SPECIES_SIZE_CLASSES];
};

// The record of a species; null, with a report, outside 0..34.
const SpeciesInfo* GetSpecies(int32_t species);
// The display name; the names table also holds "NOT_A_FISH" (35) and "dummy" (36). Null, with a
// report, outside 0..36.
const char* GetSpeciesName(int32_t species);
// The model record of a species and size class; null outside 0..34 or 0..2.
const SpeciesModel* GetSpeciesModel(int32_t species, int32_t sizeClass);
// The texture family; species 34 takes that of species 0; -1 outside 0..34.
int32_t GetSpeciesFamily(int32_t species);
// The wariness in tenths; 0 outside 0..34.
int32_t GetSpeciesWariness(int32_t species);
// The counting minimum in lb; 0 outside 0..34.
float GetSpeciesFactor(int32_t species);
// The name of a family's texture inside the shared models ("nthrnpke" ...); null outside 0..6.
const char* GetFamilyTextureName(int32_t family);
// The variant image that dresses a shared model as this species; null when it has none.
const char* GetSpeciesTextureVariant(int32_t species);
// The school index (0..5) of a schooling species (2, 8, 16, 29, 30, 31), else -1.
int32_t GetSpeciesSchool(int32_t species);
// The species of school k, -1 outside 0..5.
int32_t GetSchoolSpecies(int32_t school);

// Dresses the object's shape as the species: when the species has a variant whose name does not
// begin (case-blind) with the family's texture name, every texture of that name becomes the
// variant. The number of materials changed.
int32_t ApplySpeciesTexture(Object* object, int32_t family, int32_t species);
// The same on a shape.
int32_t ApplySpeciesShapeTexture(Shape* shape, int32_t family, int32_t species);
// A new preloaded shape of the species' size-class-0 model, dressed as the species; the caller
// owns it. Null for an id outside 0..34.
Shape* CreateSpeciesShape(int32_t species);

// The scale of a species' model for a length scale s: (s x width, s x height, s) of its record
// for the size class; (s, s, s) without a record.
struct SpeciesScale {
  float x, y, z;
};
SpeciesScale GetSpeciesScale(int32_t species, int32_t sizeClass, float s);

// Shape flag of a shape made ahead of use (the loading screen's preloads).
constexpr uint32_t SHAPE_PRELOADED = 0x10;
