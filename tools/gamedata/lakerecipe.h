// Lakes from recipes: a seed and a short text of our own say a lake's size, depth, shore line,
// coves, points, islands, weed beds, drop-offs, structure and the fish it holds; the recipe becomes
// the lake builder's parameters (lakebuilder.h): a height function carved into a basin from noise,
// the weed beds, the fixed objects, the tree line's walls and the lake description.
//
// A recipe, one statement a line ('#' starts a comment); x, z and radii are fractions of the
// terrain's width (x, radii) and depth (z), depths in world units (metres):
//   name NAME              the short name: 1 to 24 letters, digits or '_' (folder, volume, list)
//   title TEXT             the name the lists show (at most 24 characters)
//   description TEXT       the lake list's second text (at most 24 characters)
//   seed N                 the noise's seed (default: from the name)
//   grid BX BZ CELLS SIZE HEIGHTSTEP   blocks across and down, cells a block side, cell size,
//                          world units a height step (default 16 13 16 65 0.25: 16640 x 13520)
//   water LEVEL            the water level (default 40)
//   basin X Z RX RZ DEPTH  the basin's centre, half extents and deepest depth
//   shore AMOUNT           how far the shore line wanders, in basin radii (default 0.1)
//   cove|point X Z R AMOUNT    the shore pushed out (cove) or in (point) by AMOUNT basin radii
//   island X Z R           land rising 8 units above the water
//   weeds X Z R            a weed bed: silt under water 0.5 to 5 deep, weeds and lily pads on it
//   dropoff X Z R DEPTH    the bottom falls DEPTH deeper inside the circle, sharply at its edge
//   fish SPECIES PCT RECORD BIG AVERAGE   a statistics row (at most 18; species 0 to 34)
//   start X Z HEADING      the boat's start, heading in radians
//   boat X0 Z0 X1 Z1       the boat area
//   docks|stumps|rocks|logs N    fixed objects placed by the seed at fitting depths
//   climate DEGREES        the seasons' temperatures raised (or lowered) by this many degrees F
// The builder refuses a recipe whose terrain's height span passes a block's size (the lake's
// world could not be built), whose start lies on land, in water 1 deep or less, or outside the
// boat area, or whose statistics name a species outside 0 to 34.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/lakebuilder.h"

class Lake;

struct RecipeSpot {
  float x = 0.0f;
  float z = 0.0f;
  float r = 0.0f;
  float amount = 0.0f;
};

struct RecipeFish {
  int32_t species = 0;
  int32_t pct = 0;
  float record = 0.0f;
  float big = 0.0f;
  float average = 0.0f;
};

struct LakeRecipe {
  std::string name;
  std::string title;
  std::string description;
  uint32_t seed = 0;  // 0: from the name
  int32_t blocksAcross = 16;
  int32_t blocksDown = 13;
  int32_t cells = 16;
  float cellSize = 65.0f;
  float heightScale = 0.25f;
  float waterLevel = 40.0f;
  float basin[4] = {0.5f, 0.5f, 0.35f, 0.35f};  // centre x, z, half extents x, z
  float depth = 10.0f;
  float shore = 0.1f;
  std::vector<RecipeSpot> coves, points, islands, weedBeds, dropOffs;
  std::vector<RecipeFish> fish;
  float start[3] = {0.5f, 0.5f, 0.0f};
  float boat[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  int32_t objectCounts[LAKE_OBJECT_KINDS] = {};
  float climate = 0.0f;

  float Width() const { return static_cast<float>(blocksAcross * cells) * cellSize; }
  float Depth() const { return static_cast<float>(blocksDown * cells) * cellSize; }
  uint32_t Seed() const;
};

// Reads a recipe; false with the line and what is wrong.
bool ParseLakeRecipe(const std::string& text, LakeRecipe& recipe, std::string& error);

// The ground's height at world (x, z): the basin carved from noise, with its features.
float RecipeGroundHeight(const LakeRecipe& recipe, float x, float z);
// Whether world (x, z) lies in a weed bed of the recipe (at any depth).
bool RecipeInWeedBed(const LakeRecipe& recipe, float x, float z);
// The start and the boat area in world units: (x, z) and (min x, min z, max x, max z).
void RecipeStart(const LakeRecipe& recipe, float& x, float& z);
void RecipeBoatArea(const LakeRecipe& recipe, float area[4]);

// The lake description: the start mirrored as the lake file keeps it (W - 1 - x), the boat area
// likewise (width - x, the bounds swapped), the statistics, temperatures and weather by season.
void FillRecipeLake(const LakeRecipe& recipe, Lake& lake);
// The fixed objects the seed places: docks at the shore, stumps and logs in the shallows, rocks on
// the drop-offs and points; each at a depth that fits it.
std::vector<LakePlacedObject> RecipeObjects(const LakeRecipe& recipe);
// How far along the ray from (x, z) in the direction (dx, dz) (a unit vector) the ground first
// stands more than `above` over the water, looking no further than `reach` and not past the
// terrain's edge; -1 when it does not.
float RecipeRayToLand(const LakeRecipe& recipe, float x, float z, float dx, float dz, float reach, float above);
// The tree line: the banks on a 25-unit grid (dry ground 2 above the water with water within 60
// units), in three runs by the bearing from the basin's middle with short bare banks between them.
std::vector<std::vector<TreePoint>> RecipeShoreWalls(const LakeRecipe& recipe);
// The builder's parameters of the lake (the model and texture folders left to the caller).
LakeBuildParams RecipeParams(const LakeRecipe& recipe);
// The species of its statistics rows that hold fish.
std::vector<int32_t> RecipeSpecies(const LakeRecipe& recipe);

// Whether the lake can be built; false with what is wrong.
bool CheckLakeRecipe(const LakeRecipe& recipe, std::string& error);
// Checks, then writes "<folder>/<name>/..." through BuildLakeFolder.
bool BuildRecipeLake(const std::string& folder, const LakeRecipe& recipe, const std::string& modelFolder,
                     const std::string& modelTextures, std::string& error);

// The default data set's lakes, in the lake list's order; the first keeps a school of hybrid
// stripers (an open-water species that schools) in the open water around its start.
const std::vector<LakeRecipe>& DefaultLakeRecipes();
// Their recipe texts.
const std::vector<const char*>& DefaultLakeRecipeTexts();
