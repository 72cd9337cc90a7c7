// The lake builder: a lake folder made from code with the game's own writers, for the tests and
// the default data set. A folder "<folder>/<name>" gets "<name>.lke" (Lake::Save), "<name>.txt"
// (Lake::SaveText), a legacy "<name>.lak" (a "LAK:" chunk, which the game only reads), the terrain
// "<name>.trn" (Terrain::Save) and its textures "Textures/Terrain/<texture>.bmp" (the engine's BMP
// writer), the treeline: "<name>.wal", "<name>.tre" and the tree set (treebuild.h), the lake
// objects: "<name>.fob", "<name>.shp", "<name>.rnd", "<name>.rob", "<name>Objects.txt" and their
// models (objectbuild.h), and the effect models with their frame lists (effectbuild.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/world/terrain.h"
#include "game/world/treeline.h"

class Lake;
class TerrainPartition;
struct RndTag;
struct RndType;

// The fixed objects a lake's recipe places.
enum LakeObjectKind : int32_t { LAKE_DOCK = 0, LAKE_STUMP, LAKE_ROCK, LAKE_LOG, LAKE_OBJECT_KINDS };
struct LakePlacedObject {
  LakeObjectKind kind = LAKE_DOCK;
  float x = 0.0f;  // world units
  float z = 0.0f;
  float heading = 0.0f;  // degrees
};

struct LakeBuildParams {
  std::string name = "TestLake";
  int32_t blocksAcross = 4;
  int32_t blocksDown = 4;
  int32_t cells = 8;        // cells along a block's side
  float cellSize = 10.0f;   // world units
  float waterLevel = 12.0f;
  float heightScale = 0.2f;  // world units a height step
  float bandDepth = 3.0f;    // the shore band reaches this far above and below the water
  // Dry ground whose normal's upward part is below this is bare rock: 0.82, steeper than about 35
  // degrees.
  float rockUp = 0.82f;
  // The ground's height at (x, z) in world units; empty: a bowl from 2 at the middle to 40 at
  // the rim.
  std::function<float(float x, float z)> height;
  // Where the sky and water bitmaps go (the game's "./models/textures/"); empty: not written.
  std::string modelTextures;
  // Where the tree set goes (treebuild.h); empty: "<folder>/models".
  std::string modelFolder;
  // A lake made from a recipe (lakerecipe.h) sets these; left empty, the bowl's own are used.
  // Whether the ground at (x, z) is a weed bed: its cells under water take the fourth material
  // "Silt", where the weeds and lily pads grow.
  std::function<bool(float x, float z)> weedBed;
  // The lake description in place of FillTestLake's.
  std::function<void(Lake&)> describe;
  // The scattered types and their tags (objectbuild.h) in place of the bowl's or the recipe's.
  std::function<void(std::vector<RndType>&, std::vector<RndTag>&)> scatterTypes;
  // The fixed objects in place of the dock, post and raft; in world units.
  std::vector<LakePlacedObject> objects;
  // The tree line's walls in world units in place of the bowl's arcs.
  std::vector<std::vector<TreePoint>> shoreWalls;
  // The ground texture "Grass" comes from the season volume (skybuild.h), not the lake's folder.
  bool groundFromSeason = false;
};

// A lake of the size the game's lakes have, for the load benchmark: 16 x 16 blocks of 16 cells of
// 10 units (2560 units square).
LakeBuildParams DefaultSizeLake(const std::string& name);

// The ground's height at (x, z) in world units: the parameters' function, else the bowl.
float LakeGroundHeight(const LakeBuildParams& params, float x, float z);

// The terrain textures the builder writes, in the order of the material names; the fourth only
// names a material on a lake with weed beds, the fifth ("Rock") on a lake with steep dry slopes.
constexpr int32_t LAKE_TERRAIN_TEXTURES = 5;
extern const char* const kLakeTerrainTextures[LAKE_TERRAIN_TEXTURES];

// What Terrain::Save takes for the lake's ground: the sample grid, one partition list a block
// (dry cells in 0, cells within the band of the water in 1, deeper ones in 2) and the names. Each
// sample's material: "Grass" above the band, "Rock" there where the ground is steeper than the
// parameters' `rockUp` says, "Sand" within the band, "Mud" below it and "Silt" in weed beds under water.
struct LakeTerrainBuild {
  TerrainHeader header;
  std::vector<uint8_t> samples;
  std::vector<std::vector<TerrainPartition>> partitions;
  std::string names;
  TerrainDescription Description() const;
};
LakeTerrainBuild BuildLakeTerrain(const LakeBuildParams& params);
// The partitions of one block of the grid, chosen by the cells' corner heights.
std::vector<TerrainPartition> LakeBlockPartitions(const LakeTerrainBuild& build, int32_t bx, int32_t bz,
                                                  float waterLevel, float bandDepth);

// The terrain textures as 64 x 64 BMP files in `folder`, through the engine (a tool engine is
// started when none is open); the first ("Grass") only when `withGrass`.
bool WriteTerrainTextures(const std::string& folder, std::string& error, bool withGrass = true);

// Fills a lake description with values that differ field by field: the start location, the fish
// statistics, the seasonal temperature and weather rows, the reserved blocks and the boat area.
void FillTestLake(Lake& lake, const LakeBuildParams& params);

// The legacy ".lak" chunk file of the lake: its strings and unkept entries are filler.
bool WriteLegacyLake(const char* fileName, const Lake& lake);

// Writes the lake folder; false with a reason.
bool BuildLakeFolder(const std::string& folder, const LakeBuildParams& params, std::string& error);
