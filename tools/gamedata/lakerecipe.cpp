/*
 * Turns a lake recipe, a text of one statement a line, into the builder's parameters.
 * ParseLakeRecipe fills a LakeRecipe. CheckLakeRecipe validates the names, the fish rows, the
 * terrain's height span, the boat area and the start. RecipeParams then hands the builder closures
 * over a copy of the recipe for the ground height, the weed beds and the lake description, along
 * with object places and shore walls computed up front. The ground comes from integer-hashed value
 * noise over coordinates taken as fractions of the terrain's width and depth, so a recipe gives
 * the same lake on every machine.
 */
#include "tools/gamedata/lakerecipe.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "toolbox/tbdetmath.h"

namespace {

// ---- Noise of our own: integer hashing and arithmetic only, so every machine gets the same lake.

uint32_t Hash(uint32_t seed, int32_t i, int32_t j) {
  // Mixes the seed with both lattice indices, then scrambles the bits with shifts and multiplies;
  // equal arguments always give the same value.
  uint32_t h = seed ^ (static_cast<uint32_t>(i) * 0x27d4eb2du) ^ (static_cast<uint32_t>(j) * 0x165667b1u);
  h ^= h >> 15;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The top 24 bits over 2^24 give a value in [0, 1).
float Lattice(uint32_t seed, int32_t i, int32_t j) { return static_cast<float>(Hash(seed, i, j) >> 8) / 16777216.0f; }

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 with a lattice step of 1.
float Noise(uint32_t seed, float x, float z) {
  const float fx = std::floor(x), fz = std::floor(z);
  const int32_t i = static_cast<int32_t>(fx), j = static_cast<int32_t>(fz);
  const float tx = Smooth(x - fx), tz = Smooth(z - fz);
  const float a = Lattice(seed, i, j), b = Lattice(seed, i + 1, j);
  const float c = Lattice(seed, i, j + 1), d = Lattice(seed, i + 1, j + 1);
  // A bilinear blend of the four surrounding lattice values with smoothed weights, so the result
  // stays within 0..1 and is continuous across lattice cells.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Two octaves.
float Fractal(uint32_t seed, float x, float z) {
  // The weights 2 and 1 over 3 keep the sum in 0..1; the second octave has its own seed and twice
  // the frequency.
  return (2.0f * Noise(seed, x, z) + Noise(seed + 1, 2.0f * x, 2.0f * z)) / 3.0f;
}

// 1 at the centre falling smoothly to 0 at s = 1.
float Bump(float s) {
  if (s >= 1.0f) return 0.0f;
  const float q = 1.0f - s * s;
  // At s = 0.5, q is 0.75 and the bump 0.5625; the slope is also zero at s = 1, so spots blend in
  // without a crease.
  return q * q;
}

// A generator for the objects' places.
struct RecipeRandom {
  uint32_t state;
  uint32_t Next() {
    // A linear congruential step; Unit keeps the top 24 bits for a value in [0, 1).
    state = state * 1664525u + 1013904223u;
    return state;
  }
  float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
};

constexpr float kIslandTop = 8.0f;
// Beyond the shore the land climbs a bank within a cell or two, then rises into hills over the
// next few hundred units, so that a shore seen across the water stands up from it.
constexpr float kBankHeight = 6.0f;
constexpr float kBankWidth = 65.0f;
constexpr float kLandHighest = 11.0f;
constexpr float kRiseWidth = 700.0f;
constexpr float kHills = 7.0f;
constexpr float kHillsWidth = 200.0f;
constexpr float kBankRockUp = 0.9993f;
// The lake bottom wanders up to half this above or below its shape.
constexpr float kBottomNoise = 1.0f;
// CheckLakeRecipe wants the start over water deeper than this.
constexpr float kMinimumStartDepth = 1.0f;

// A spot's distance from (u, v) in its own radii, measured in terrain widths.
float SpotDistance(const LakeRecipe& r, const RecipeSpot& s, float u, float v) {
  // u and v are fractions of the width and the depth; scaling dv by depth / width measures both in
  // widths, so spots are round on the ground and a spot's radius is a fraction of the width.
  const float du = u - s.x, dv = (v - s.z) * r.Depth() / r.Width();
  return std::sqrt(du * du + dv * dv) / s.r;
}

// The point's distance from the basin's centre in basin radii, the shore's wander and the coves
// and points included: below 1 it is water (but for islands).
float BasinRadius(const LakeRecipe& r, float u, float v) {
  // basin holds the centre and the half extents as fractions of the terrain: the point (0.65, 0.5)
  // in a basin centred at 0.5 with half width 0.3 starts at radius 0.5, before the shore's wander.
  const float dx = (u - r.basin[0]) / r.basin[2], dz = (v - r.basin[1]) / r.basin[3];
  float radius = std::sqrt(dx * dx + dz * dz);
  const float aspect = r.Depth() / r.Width();
  // The wander is up to ±shore, from fractal noise with seven lattice steps across the terrain;
  // coves lower the radius so the water reaches further, points raise it so land juts in.
  radius += r.shore * (2.0f * Fractal(r.Seed(), u * 7.0f, v * 7.0f * aspect) - 1.0f);
  for (const RecipeSpot& c : r.coves) radius -= c.amount * Bump(SpotDistance(r, c, u, v));
  for (const RecipeSpot& p : r.points) radius += p.amount * Bump(SpotDistance(r, p, u, v));
  return radius;
}

uint32_t NameSeed(const std::string& name) {
  const uint32_t h = detmath::NameHash32(name);
  // A zero hash becomes 1, keeping the seed non-zero like a parsed `seed`, which is at least 1.
  return h == 0 ? 1 : h;
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 24 || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The rest of the line after the keyword, blanks trimmed.
std::string RestOf(const std::string& line, size_t from) {
  const size_t a = line.find_first_not_of(" \t", from);
  if (a == std::string::npos) return {};
  // The end trims blanks and a carriage return, so Windows line ends do not reach the text.
  const size_t b = line.find_last_not_of(" \t\r");
  return line.substr(a, b - a + 1);
}

template <size_t N>
bool ReadNumbers(std::istringstream& in, float (&out)[N]) {
  for (float& v : out)
    if (!(in >> v)) return false;
  std::string extra;
  // Exactly N numbers: any further token fails, so "water 12 3" is refused.
  return !(in >> extra);
}

}  // namespace

uint32_t LakeRecipe::Seed() const { return seed != 0 ? seed : NameSeed(name); }

bool ParseLakeRecipe(const std::string& text, LakeRecipe& recipe, std::string& error) {
  // The recipe is reset first, so statements it lacks keep the LakeRecipe defaults; single-value
  // statements overwrite earlier ones, while spot and fish statements accumulate.
  recipe = LakeRecipe{};
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    // Everything from '#' on is a comment, even inside a name or a title.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    const auto fail = [&](const char* what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    // The key is the line's first word, so its first occurrence ends where the text begins.
    const size_t after = line.find(key) + key.size();
    if (key == "name" || key == "title" || key == "description") {
      const std::string rest = RestOf(line, after);
      if (rest.empty()) return fail("a text is missing");
      (key == "name" ? recipe.name : key == "title" ? recipe.title : recipe.description) = rest;
      continue;
    }
    if (key == "seed") {
      float v[1];
      if (!ReadNumbers(in, v) || v[0] < 1.0f) return fail("seed takes one number from 1");
      recipe.seed = static_cast<uint32_t>(v[0]);
    } else if (key == "grid") {
      float v[5];
      if (!ReadNumbers(in, v)) return fail("grid takes blocks across and down, cells, cell size and height step");
      if (v[0] < 1 || v[1] < 1 || v[0] > 64 || v[1] > 64 || v[2] < 1 || v[2] > 64 || v[3] < 1 || v[3] > 1000 ||
          !(v[4] > 0.0f))
        return fail("the grid is out of range");
      recipe.blocksAcross = static_cast<int32_t>(v[0]);
      recipe.blocksDown = static_cast<int32_t>(v[1]);
      recipe.cells = static_cast<int32_t>(v[2]);
      // The cell size is kept to whole units, matching the builder's integer cell size.
      recipe.cellSize = static_cast<float>(static_cast<int32_t>(v[3]));
      recipe.heightScale = v[4];
    } else if (key == "water") {
      float v[1];
      if (!ReadNumbers(in, v)) return fail("water takes the level");
      recipe.waterLevel = v[0];
    } else if (key == "basin") {
      float v[5];
      if (!ReadNumbers(in, v) || !(v[2] > 0.0f) || !(v[3] > 0.0f) || !(v[4] > 0.0f))
        return fail("basin takes x, z, two half extents and the depth");
      std::copy(v, v + 4, recipe.basin);
      recipe.depth = v[4];
    } else if (key == "shore") {
      float v[1];
      if (!ReadNumbers(in, v) || v[0] < 0.0f) return fail("shore takes an amount");
      recipe.shore = v[0];
    } else if (key == "cove" || key == "point" || key == "dropoff") {
      float v[4];
      // Only the radius is checked; the amount may be zero or negative.
      if (!ReadNumbers(in, v) || !(v[2] > 0.0f)) return fail("takes x, z, a radius and an amount");
      (key == "cove" ? recipe.coves : key == "point" ? recipe.points : recipe.dropOffs).push_back({v[0], v[1], v[2], v[3]});
    } else if (key == "island" || key == "weeds") {
      float v[3];
      if (!ReadNumbers(in, v) || !(v[2] > 0.0f)) return fail("takes x, z and a radius");
      (key == "island" ? recipe.islands : recipe.weedBeds).push_back({v[0], v[1], v[2], 0.0f});
    } else if (key == "fish") {
      float v[5];
      if (!ReadNumbers(in, v)) return fail("fish takes species, share, record, big and average weights");
      if (recipe.fish.size() >= static_cast<size_t>(LAKE_FISH_STATS)) return fail("more than 18 fish rows");
      // The fields are species, share, record, big and average weight; the species and the share
      // are truncated to integers.
      recipe.fish.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), v[2], v[3], v[4]});
    } else if (key == "start") {
      // start is x and z as fractions of the terrain, then a heading; boat is two corners as
      // fractions.
      if (!ReadNumbers(in, recipe.start)) return fail("start takes x, z and a heading");
    } else if (key == "boat") {
      if (!ReadNumbers(in, recipe.boat)) return fail("boat takes two corners");
    } else if (key == "docks" || key == "stumps" || key == "rocks" || key == "logs") {
      float v[1];
      if (!ReadNumbers(in, v) || v[0] < 0.0f || v[0] > 200.0f) return fail("takes a count from 0 to 200");
      const LakeObjectKind kind = key == "docks" ? LAKE_DOCK : key == "stumps" ? LAKE_STUMP : key == "rocks" ? LAKE_ROCK : LAKE_LOG;
      recipe.objectCounts[kind] = static_cast<int32_t>(v[0]);
    } else if (key == "climate") {
      float v[1];
      if (!ReadNumbers(in, v)) return fail("climate takes degrees");
      recipe.climate = v[0];
    } else {
      return fail(("unknown statement \"" + key + "\"").c_str());
    }
  }
  // The name is the only required statement; a missing title falls back to the name, and a missing
  // description to the title.
  if (recipe.name.empty()) return error = "the recipe has no name", false;
  if (recipe.title.empty()) recipe.title = recipe.name;
  if (recipe.description.empty()) recipe.description = recipe.title;
  return true;
}

float RecipeGroundHeight(const LakeRecipe& r, float x, float z) {
  const float u = x / r.Width(), v = z / r.Depth();
  const uint32_t seed = r.Seed();
  const float aspect = r.Depth() / r.Width();
  const float radius = BasinRadius(r, u, v);
  float ground;
  if (radius < 1.0f) {
    // Shallow flats along the shore, steeper towards the middle.
    const float t = 1.0f - radius;
    // With t the depth into the basin, the bottom falls linearly near the shore and by smoothstep
    // towards the middle: at t = 0.5, below is half the depth, 6 units for a depth of 12.
    float below = r.depth * (0.35f * t + 0.65f * Smooth(t));
    for (const RecipeSpot& d : r.dropOffs) {
      const float s = SpotDistance(r, d, u, v);
      // A drop-off adds its full amount from s ≤ 5/6 inwards, fading to nothing at the spot's
      // edge.
      if (s < 1.0f) below += d.amount * Smooth(std::min(1.0f, (1.0f - s) * 6.0f));
    }
    ground = r.waterLevel - below + kBottomNoise * (Noise(seed + 7, u * 40.0f, v * 40.0f * aspect) - 0.5f);
    // Never dry inside the shore line but for islands: the flats stay wet.
    ground = std::min(ground, r.waterLevel - 0.3f * t * 10.0f - 0.05f);
  } else {
    // How far beyond the shore line, in world units.
    const float beyond = (radius - 1.0f) * 0.5f * (r.basin[2] * r.Width() + r.basin[3] * r.Depth());
    const float hills = kHills * Fractal(seed + 3, u * 24.0f, v * 24.0f * aspect);
    // Three terms: a 6-unit bank complete at 65 units, an 11-unit rise complete at 700 and hills
    // of up to 7 faded in over 200, so far inland the ground sits about 17 to 24 above the water.
    ground = r.waterLevel + kBankHeight * Smooth(std::min(1.0f, beyond / kBankWidth)) +
             kLandHighest * Smooth(std::min(1.0f, beyond / kRiseWidth)) + hills * std::min(1.0f, beyond / kHillsWidth);
  }
  for (const RecipeSpot& i : r.islands) {
    const float b = Bump(SpotDistance(r, i, u, v));
    // Islands only raise the ground: at a spot's centre it reaches water + 8, fading with the
    // bump, and the max keeps ground that already stands above that target.
    if (b > 0.0f) ground = std::max(ground, ground + (r.waterLevel + kIslandTop - ground) * b);
  }
  // The clamp keeps the rounded height step within 1 to 254 in BuildLakeTerrain.
  return std::clamp(ground, r.heightScale, 254.0f * r.heightScale);
}

bool RecipeInWeedBed(const LakeRecipe& r, float x, float z) {
  const float u = x / r.Width(), v = z / r.Depth();
  for (const RecipeSpot& w : r.weedBeds)
    if (SpotDistance(r, w, u, v) < 1.0f) {
      const float below = r.waterLevel - RecipeGroundHeight(r, x, z);
      // Within a bed, only ground 0.5 to 5 units under water counts, so deep water and dry islands
      // inside its radius stay plain.
      if (below > 0.5f && below < 5.0f) return true;
    }
  return false;
}

void RecipeStart(const LakeRecipe& r, float& x, float& z) {
  x = r.start[0] * r.Width();
  z = r.start[1] * r.Depth();
}

void RecipeBoatArea(const LakeRecipe& r, float area[4]) {
  area[0] = r.boat[0] * r.Width();
  area[1] = r.boat[1] * r.Depth();
  area[2] = r.boat[2] * r.Width();
  area[3] = r.boat[3] * r.Depth();
}

void FillRecipeLake(const LakeRecipe& r, Lake& lake) {
  const float width = r.Width();
  float x = 0.0f, z = 0.0f;
  RecipeStart(r, x, z);
  // The x coordinate is mirrored as width - 1 - x; the boat area's x edges below are mirrored as
  // width minus the edge and swapped, so the lower edge stays first.
  lake.startLocation[0] = width - 1.0f - x;
  lake.startLocation[1] = z;
  lake.startLocation[2] = r.start[2];
  for (int32_t i = 0; i < LAKE_FISH_STATS; ++i) {
    FishStat& s = lake.fishStats[i];
    if (static_cast<size_t>(i) < r.fish.size()) {
      const RecipeFish& f = r.fish[static_cast<size_t>(i)];
      s = {f.species, f.record, f.big, f.average, f.pct};
    } else {
      // Rows past the recipe's fish repeat the first species with zero weights and no share.
      s = {r.fish.empty() ? 0 : r.fish[0].species, 0.0f, 0.0f, 0.0f, 0};
    }
  }
  // Spring, summer, fall, winter: air and water, low and high, in degrees F.
  const float air[4][2] = {{52, 68}, {70, 88}, {50, 66}, {28, 42}};
  const float water[4][2] = {{54, 62}, {74, 82}, {55, 63}, {36, 42}};
  for (int s = 0; s < 4; ++s) {
    const float mid = (air[s][0] + air[s][1]) * 0.5f + r.climate;
    // Every slot first gets the season's air midpoint, then the air and water pairs overwrite
    // theirs; water moves with 0.6 of the climate offset, so summer with climate 4 gives air 74
    // and 92 and water 76 and 84.
    for (int v = 0; v < 12; ++v) lake.temperatureRows[s][v] = static_cast<int16_t>(std::lround(mid));
    for (int k = 0; k < 2; ++k) {
      lake.temperatureRows[s][TEMPERATURE_ROW_AIR + k] = static_cast<int16_t>(std::lround(air[s][k] + r.climate));
      lake.temperatureRows[s][TEMPERATURE_ROW_WATER + k] = static_cast<int16_t>(std::lround(water[s][k] + r.climate * 0.6f));
    }
  }
  // Wetter springs and falls, the darkest skies in winter.
  const float rainy[4] = {9.0f, 5.0f, 8.0f, 10.0f}, cloudy[4] = {10.0f, 6.0f, 10.0f, 13.0f};
  const int32_t darkest[4] = {3, 2, 3, 4};
  for (int s = 0; s < 4; ++s) {
    // The other weather slots are zero; the day counts are floats stored bit for bit in integer
    // slots, and both darkest slots get the same value.
    for (int v = 0; v < 11; ++v) lake.weatherRows[s][v] = 0;
    lake.weatherRows[s][WEATHER_ROW_RAINY_DAYS] = std::bit_cast<int32_t>(rainy[s]);
    lake.weatherRows[s][WEATHER_ROW_CLOUDY_DAYS] = std::bit_cast<int32_t>(cloudy[s]);
    lake.weatherRows[s][WEATHER_ROW_DAYS] = std::bit_cast<int32_t>(30.0f);
    lake.weatherRows[s][WEATHER_ROW_DARKEST] = darkest[s];
    lake.weatherRows[s][WEATHER_ROW_DARKEST_ALT] = darkest[s];
  }
  float area[4];
  RecipeBoatArea(r, area);
  lake.boatArea[0] = width - area[2];
  lake.boatArea[1] = area[1];
  lake.boatArea[2] = width - area[0];
  lake.boatArea[3] = area[3];
}

std::vector<LakePlacedObject> RecipeObjects(const LakeRecipe& r) {
  // The depths each kind is placed at.
  const float depthRange[LAKE_OBJECT_KINDS][2] = {{0.4f, 1.6f}, {1.0f, 4.0f}, {2.0f, 7.0f}, {0.8f, 3.5f}};
  std::vector<LakePlacedObject> objects;
  // Its own generator, seeded from the recipe, so the placement changes with the seed but not
  // between runs.
  RecipeRandom random{r.Seed() ^ 0x5bd1e995u};
  const float w = r.Width(), d = r.Depth();
  const auto below = [&](float x, float z) { return r.waterLevel - RecipeGroundHeight(r, x, z); };
  for (int32_t kind = 0; kind < LAKE_OBJECT_KINDS; ++kind) {
    int32_t placed = 0;
    // Each kind gets up to 20000 tries and may end with fewer objects than asked; the kinds draw
    // in turn from one generator, so changing one kind's count moves the objects of later kinds.
    for (int32_t attempt = 0; attempt < 20000 && placed < r.objectCounts[kind]; ++attempt) {
      // Candidates fall within 1.3 half extents of the basin centre on each axis; those off the
      // terrain are skipped.
      const float x = (r.basin[0] + (2.0f * random.Unit() - 1.0f) * r.basin[2] * 1.3f) * w;
      const float z = (r.basin[1] + (2.0f * random.Unit() - 1.0f) * r.basin[3] * 1.3f) * d;
      if (x < 0.0f || z < 0.0f || x >= w || z >= d) continue;
      const float depth = below(x, z);
      if (depth < depthRange[kind][0] || depth > depthRange[kind][1]) continue;
      // Docks reach out from the bank: they face the deeper side.
      const float gx = below(x + 10.0f, z) - below(x - 10.0f, z), gz = below(x, z + 10.0f) - below(x, z - 10.0f);
      // The gradient points to deeper water and its larger axis decides: deeper towards +x gives
      // 90 degrees, deeper towards +z gives 0.
      float heading = std::abs(gx) > std::abs(gz) ? (gx > 0.0f ? 90.0f : 270.0f) : (gz > 0.0f ? 0.0f : 180.0f);
      // Other kinds take a random whole degree; this extra draw happens only for them.
      if (kind != LAKE_DOCK) heading = static_cast<float>(random.Next() % 360);
      objects.push_back({static_cast<LakeObjectKind>(kind), x, z, heading});
      ++placed;
    }
  }
  return objects;
}

float RecipeRayToLand(const LakeRecipe& r, float x, float z, float dx, float dz, float reach, float above) {
  // Steps a quarter cell at a time along (dx, dz) and returns the distance of the first step whose
  // ground stands more than `above` over the water, or -1 once it leaves the terrain or passes
  // `reach`.
  const float step = r.cellSize * 0.25f;
  for (float t = 0.0f; t < reach; t += step) {
    const float px = x + dx * t, pz = z + dz * t;
    if (px < 0.0f || pz < 0.0f || px >= r.Width() || pz >= r.Depth()) break;
    if (RecipeGroundHeight(r, px, pz) > r.waterLevel + above) return t;
  }
  return -1.0f;
}

std::vector<std::vector<TreePoint>> RecipeShoreWalls(const LakeRecipe& r) {
  // The banks on a grid: dry ground 2 above the water with water within a short reach, around the
  // main shore, its points and coves and the islands alike.
  constexpr float kSpacing = 25.0f;
  constexpr float kReach = 60.0f;
  constexpr float kAbove = 2.0f;
  const float around[8][2] = {{1, 0}, {0.7071f, 0.7071f}, {0, 1}, {-0.7071f, 0.7071f},
                              {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
  const float w = r.Width(), d = r.Depth();
  const float cx = r.basin[0] * w, cz = r.basin[1] * d;
  // Three runs by the bearing from the basin's middle, a short bare bank between each: a run's
  // points in order of bearing. The bearing in turns, from the signs and the ratio alone.
  const auto bearing = [&](float x, float z) {
    const float dx = x - cx, dz = z - cz;
    const float ax = std::abs(dx), az = std::abs(dz);
    // A piecewise-linear angle: q runs from 0 to 0.125 while |dz| ≤ |dx| and on to 0.25 beyond, so
    // (10, 10) gives 1/8 turn and (-10, 0) half a turn.
    const float q = ax >= az ? (ax > 0.0f ? az / ax : 0.0f) * 0.125f : 0.25f - ax / az * 0.125f;
    return dx >= 0.0f ? (dz >= 0.0f ? q : 1.0f - q) : (dz >= 0.0f ? 0.5f - q : 0.5f + q);
  };
  constexpr float kBare = 0.01f;  // of a turn
  std::vector<std::vector<std::pair<float, TreePoint>>> runs(3);
  // Samples every 25 units, leaving a 25-unit margin free at the terrain's edges.
  for (float z = kSpacing; z < d - kSpacing; z += kSpacing)
    for (float x = kSpacing; x < w - kSpacing; x += kSpacing) {
      if (RecipeGroundHeight(r, x, z) <= r.waterLevel + kAbove) continue;
      bool shore = false;
      for (const auto& a : around)
        if (!shore && RecipeGroundHeight(r, x + a[0] * kReach, z + a[1] * kReach) < r.waterLevel) shore = true;
      if (!shore) continue;
      const float turn = bearing(x, z);
      const int run = std::min(2, static_cast<int>(turn * 3.0f));
      // Points within 0.01 turn past a run's start are dropped to leave the bare bank: at turn
      // 0.34 the run is 1, and 0.34 - 1/3 < 0.01, so the point is skipped.
      if (turn - static_cast<float>(run) / 3.0f < kBare) continue;
      runs[static_cast<size_t>(run)].push_back({turn, {x, z}});
    }
  std::vector<std::vector<TreePoint>> walls;
  for (auto& run : runs) {
    // The sort is stable, so points of equal bearing keep grid order; a run with fewer than two
    // points gives no wall, so there may be zero to three walls.
    std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TreePoint> wall;
    for (const auto& [turn, point] : run) wall.push_back(point);
    if (wall.size() >= 2) walls.push_back(std::move(wall));
  }
  return walls;
}

LakeBuildParams RecipeParams(const LakeRecipe& recipe) {
  LakeBuildParams p;
  p.name = recipe.name;
  p.blocksAcross = recipe.blocksAcross;
  p.blocksDown = recipe.blocksDown;
  p.cells = recipe.cells;
  p.cellSize = recipe.cellSize;
  p.waterLevel = recipe.waterLevel;
  p.heightScale = recipe.heightScale;
  // The band is narrower than the builder's default of 3, keeping sand and the shore partition
  // close to the water.
  p.bandDepth = 1.5f;
  // The banks are a few units high over a cell or two, whose normals (over two cells) lean about 2
  // to 4 degrees: their faces, steeper than about 2.1 degrees, show bare rock between the sand at
  // the water and the grass above, where the gentler hills stay grass.
  p.rockUp = kBankRockUp;
  // The closures copy the recipe, so the parameters stay usable after the recipe is gone.
  p.height = [recipe](float x, float z) { return RecipeGroundHeight(recipe, x, z); };
  p.weedBed = [recipe](float x, float z) { return RecipeInWeedBed(recipe, x, z); };
  p.describe = [recipe](Lake& lake) { FillRecipeLake(recipe, lake); };
  p.objects = RecipeObjects(recipe);
  p.shoreWalls = RecipeShoreWalls(recipe);
  // Grass comes from the season volume, so the lake folder gets no Grass bitmap.
  p.groundFromSeason = true;
  return p;
}

std::vector<int32_t> RecipeSpecies(const LakeRecipe& recipe) {
  std::vector<int32_t> species;
  for (const RecipeFish& f : recipe.fish)
    if (f.pct > 0) species.push_back(f.species);
  return species;
}

bool CheckLakeRecipe(const LakeRecipe& r, std::string& error) {
  const auto fail = [&](const std::string& what) {
    error = (r.name.empty() ? std::string("the recipe") : r.name) + ": " + what;
    return false;
  };
  if (!ValidName(r.name)) return fail("the short name must be 1 to 24 letters, digits or '_', not \"" + r.name + "\"");
  // The lake list keeps each text in 24 characters on a line of its own.
  for (const std::string* text : {&r.title, &r.description})
    if (text->size() > 24 || text->find_first_of("\r\n") != std::string::npos || (*text)[0] == '#')
      return fail("the lake list's text \"" + *text + "\" is longer than 24 characters or starts with '#'");
  if (r.fish.empty()) return fail("no fish");
  for (const RecipeFish& f : r.fish) {
    if (f.species < 0 || f.species >= SPECIES_COUNT)
      return fail("the statistics name species " + std::to_string(f.species) + ", outside 0 to " +
                  std::to_string(SPECIES_COUNT - 1));
    if (f.pct <= 0) return fail("a fish row of species " + std::to_string(f.species) + " has no share");
  }
  // The lake's world is one triangle a block from the lowest ground to the highest: it cannot be
  // built once that span passes a block's size.
  const LakeTerrainBuild terrain = BuildLakeTerrain(RecipeParams(r));
  const float span = static_cast<float>(terrain.header.highestStep - terrain.header.lowestStep) * r.heightScale;
  const float block = static_cast<float>(r.cells) * r.cellSize;
  char text[200];
  if (span > block) {
    std::snprintf(text, sizeof text, "the terrain's height span %.2f passes its block size %.2f", span, block);
    return fail(text);
  }
  float area[4], x = 0.0f, z = 0.0f;
  RecipeBoatArea(r, area);
  RecipeStart(r, x, z);
  // The corners are fractions of the terrain; the area must have a positive size and stay inside
  // the terrain.
  if (!(area[0] < area[2] && area[1] < area[3]) || area[0] < 0.0f || area[1] < 0.0f || area[2] > r.Width() ||
      area[3] > r.Depth())
    return fail("the boat area is empty or leaves the terrain");
  if (x < area[0] || x > area[2] || z < area[1] || z > area[3]) {
    std::snprintf(text, sizeof text, "the start (%.1f, %.1f) lies outside the boat area", x, z);
    return fail(text);
  }
  // The start must lie over more than 1 unit of water; the message tells land apart from shallow
  // water.
  const float below = r.waterLevel - RecipeGroundHeight(r, x, z);
  if (below <= kMinimumStartDepth) {
    std::snprintf(text, sizeof text, "the start (%.1f, %.1f) lies %s (water %.2f deep; more than %.0f needed)", x, z,
                  below <= 0.0f ? "on land" : "in shallow water", below > 0.0f ? below : 0.0f, kMinimumStartDepth);
    return fail(text);
  }
  return true;
}

bool BuildRecipeLake(const std::string& folder, const LakeRecipe& recipe, const std::string& modelFolder,
                     const std::string& modelTextures, std::string& error) {
  // Validation runs before any file is written; RecipeParams is built again here, so the objects
  // and walls are computed once more.
  if (!CheckLakeRecipe(recipe, error)) return false;
  LakeBuildParams params = RecipeParams(recipe);
  params.modelFolder = modelFolder;
  params.modelTextures = modelTextures;
  return BuildLakeFolder(folder, params, error);
}

// ---- The default lakes ----

const std::vector<const char*>& DefaultLakeRecipeTexts() {
  // Built once, on first use; each text is a recipe in ParseLakeRecipe's format.
  static const std::vector<const char*> texts = {
      "name Alderpool\n"
      "title Alder Pool\n"
      "description Stripers in open water\n"
      "basin 0.5 0.5 0.3 0.34 12\n"
      "shore 0.08\n"
      "cove 0.78 0.62 0.08 0.35\n"
      "cove 0.3 0.25 0.07 0.3\n"
      "point 0.36 0.7 0.06 0.3\n"
      "weeds 0.7 0.6 0.07\n"
      "weeds 0.3 0.32 0.06\n"
      "dropoff 0.52 0.48 0.06 4\n"
      "fish 0 30 10.5 6.5 2.5\n"
      "fish 8 25 20 9 3.5\n"
      "fish 7 15 3.2 1.8 0.8\n"
      "fish 11 15 2.2 1.1 0.5\n"
      "fish 9 15 30 14 5\n"
      "start 0.394 0.655 5.69\n"
      "boat 0.15 0.12 0.85 0.88\n"
      "docks 4\nstumps 14\nrocks 8\nlogs 6\n",

      "name Kestrelmere\n"
      "title Kestrel Mere\n"
      "description Northern island lake\n"
      "basin 0.5 0.52 0.36 0.36 18\n"
      "shore 0.14\n"
      "island 0.42 0.55 0.035\n"
      "island 0.6 0.4 0.03\n"
      "island 0.55 0.68 0.025\n"
      "point 0.75 0.55 0.06 0.35\n"
      "weeds 0.26 0.45 0.06\n"
      "dropoff 0.5 0.5 0.08 5\n"
      "fish 1 25 6.5 4 1.8\n"
      "fish 4 25 30 16 6\n"
      "fish 17 25 14 8 3\n"
      "fish 20 15 2.5 1.2 0.5\n"
      "fish 0 10 8 5 2\n"
      "start 0.52 0.671 1.37\n"
      "boat 0.12 0.12 0.88 0.9\n"
      "climate -6\n"
      "docks 3\nstumps 6\nrocks 20\nlogs 8\n",

      "name Brackenwater\n"
      "title Brackenwater Reservoir\n"
      "description Catfish in the channel\n"
      "basin 0.5 0.5 0.42 0.2 16\n"
      "shore 0.1\n"
      "cove 0.3 0.68 0.09 0.5\n"
      "cove 0.68 0.3 0.09 0.5\n"
      "cove 0.55 0.7 0.06 0.4\n"
      "dropoff 0.5 0.5 0.15 5\n"
      "weeds 0.3 0.64 0.05\n"
      "fish 9 25 40 18 6\n"
      "fish 10 15 70 30 9\n"
      "fish 14 10 60 28 8\n"
      "fish 0 25 11 7 2.5\n"
      "fish 6 15 3 1.6 0.7\n"
      "fish 8 10 20 9 3.5\n"
      "start 0.492 0.6698 5.99\n"
      "boat 0.08 0.18 0.92 0.84\n"
      "climate 4\n"
      "docks 5\nstumps 24\nrocks 6\nlogs 10\n",

      "name OspreyFlats\n"
      "title Osprey Flats\n"
      "description Shallow weedy bass lake\n"
      "basin 0.5 0.5 0.38 0.32 6\n"
      "shore 0.16\n"
      "cove 0.2 0.5 0.08 0.35\n"
      "point 0.62 0.78 0.06 0.3\n"
      "weeds 0.35 0.4 0.1\n"
      "weeds 0.66 0.58 0.09\n"
      "weeds 0.5 0.7 0.06\n"
      "fish 0 40 12 7 3\n"
      "fish 11 20 2.4 1.2 0.5\n"
      "fish 15 10 1.5 0.8 0.4\n"
      "fish 5 10 5 2.5 1.2\n"
      "fish 14 10 55 25 7\n"
      "fish 7 10 3 1.7 0.8\n"
      "start 0.59 0.72 0.49\n"
      "boat 0.1 0.14 0.9 0.86\n"
      "climate 6\n"
      "docks 6\nstumps 30\nrocks 2\nlogs 12\n",

      "name Gullrock\n"
      "title Gullrock Lake\n"
      "description Deep clear trout water\n"
      "basin 0.5 0.5 0.32 0.38 22\n"
      "shore 0.12\n"
      "point 0.3 0.5 0.07 0.4\n"
      "point 0.7 0.36 0.06 0.35\n"
      "island 0.56 0.6 0.03\n"
      "dropoff 0.45 0.45 0.1 6\n"
      "dropoff 0.6 0.35 0.05 4\n"
      "weeds 0.62 0.75 0.05\n"
      "fish 1 30 7 4.5 2\n"
      "fish 30 20 40 18 6\n"
      "fish 3 15 12 6 2.5\n"
      "fish 20 10 6 3 1.2\n"
      "fish 17 15 13 7 2.8\n"
      "fish 23 10 3 1.5 0.6\n"
      "start 0.339 0.492 4.71\n"
      "boat 0.14 0.1 0.86 0.9\n"
      "climate -3\n"
      "docks 2\nstumps 4\nrocks 30\nlogs 4\n",

      "name Marrowfen\n"
      "title Marrowfen Bayou\n"
      "description Swamp coves and timber\n"
      "basin 0.5 0.5 0.4 0.3 7\n"
      "shore 0.2\n"
      "cove 0.18 0.35 0.09 0.5\n"
      "cove 0.8 0.65 0.09 0.5\n"
      "cove 0.6 0.2 0.07 0.4\n"
      "cove 0.35 0.8 0.07 0.4\n"
      "point 0.5 0.64 0.07 0.35\n"
      "weeds 0.25 0.4 0.07\n"
      "weeds 0.72 0.6 0.07\n"
      "fish 0 35 13 8 3\n"
      "fish 5 15 5 2.8 1.2\n"
      "fish 14 15 50 22 7\n"
      "fish 9 10 35 15 5\n"
      "fish 18 15 1.8 0.9 0.4\n"
      "fish 13 10 1.9 1 0.45\n"
      "start 0.818 0.6772 0.59\n"
      "boat 0.06 0.16 0.94 0.86\n"
      "climate 8\n"
      "docks 4\nstumps 40\nrocks 2\nlogs 24\n",
  };
  return texts;
}

const std::vector<LakeRecipe>& DefaultLakeRecipes() {
  static const std::vector<LakeRecipe> recipes = [] {
    std::vector<LakeRecipe> list;
    for (const char* text : DefaultLakeRecipeTexts()) {
      LakeRecipe recipe;
      std::string error;
      // A text that fails to parse is dropped without a message, and the list is not run through
      // CheckLakeRecipe.
      if (ParseLakeRecipe(text, recipe, error)) list.push_back(std::move(recipe));
    }
    return list;
  }();
  return recipes;
}
