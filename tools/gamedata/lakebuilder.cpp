/*
 * Builds a lake's folder from parameters: a lake description (the caller's `describe`, else
 * FillTestLake's filler) is saved three ways, then a terrain is derived from the height function.
 * BuildLakeTerrain quantizes heights into one-byte steps on a vertex grid, gives each sample a
 * normal, a material and an orientation byte, names the materials in use and splits each block
 * into above, shore and below partitions through LakeBlockPartitions; Description hands these
 * buffers to Terrain::Save. BuildLakeFolder runs every writer in a fixed order and stops at the
 * first failure with `error` set, leaving the later files unwritten.
 */
#include "tools/gamedata/lakebuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/tool/rtbmp.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "tools/gamedata/effectbuild.h"
#include "tools/gamedata/skybuild.h"
#include "tools/gamedata/objectbuild.h"
#include "tools/gamedata/treebuild.h"
#include "tools/toolengine/toolengine.h"

namespace {

// A 16-bit count of 12-byte entries that the game skips.
bool WriteEntries(TBFile& file, uint16_t count, uint8_t fill) {
  // The layout is a 16-bit count followed by that many 12-byte entries; entry i is filled with the
  // byte fill + i, so fill 0x10 and count 3 give entries of 0x10, 0x11 and 0x12 bytes.
  if (!TBWriteU16(file, count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t entry[12];
    std::memset(entry, fill + i, sizeof entry);
    if (file.Write(entry, sizeof entry) != sizeof entry) return false;
  }
  return true;
}

}  // namespace

void FillTestLake(Lake& lake, const LakeBuildParams& params) {
  // With the defaults (4 blocks of 8 cells of 10 units) both sides are 320 units, which puts the
  // start at (163.25, 152.5, 1.25).
  const float width = static_cast<float>(params.blocksAcross * params.cells) * params.cellSize;
  const float depth = static_cast<float>(params.blocksDown * params.cells) * params.cellSize;
  lake.startLocation[0] = width * 0.5f + 3.25f;
  lake.startLocation[1] = depth * 0.5f - 7.5f;
  lake.startLocation[2] = 1.25f;
  for (int i = 0; i < LAKE_FISH_STATS; ++i) {
    const float f = static_cast<float>(i);
    // Each row gets distinct values: the species cycles through 0 to 5, the three weights fall by
    // 0.5, 0.25 and 0.125 a row, and the last field counts down from 20 for the first six rows,
    // then equals the row index.
    lake.fishStats[i] = {i % 6, 12.5f - f * 0.5f, 8.25f - f * 0.25f, 3.5f - f * 0.125f, i < 6 ? 20 - i : i};
  }
  // Filler first, so every slot differs; the air and water pairs below then overwrite their own
  // slots.
  for (int s = 0; s < 4; ++s)
    for (int v = 0; v < 12; ++v) lake.temperatureRows[s][v] = static_cast<int16_t>(40 + s * 12 + v * 3);
  // Summer warmer than winter: air pair, water pair.
  const int16_t air[4][2] = {{62, 74}, {84, 96}, {58, 70}, {38, 50}};
  const int16_t water[4][2] = {{58, 64}, {76, 82}, {56, 62}, {42, 46}};
  for (int s = 0; s < 4; ++s) {
    lake.temperatureRows[s][TEMPERATURE_ROW_AIR] = air[s][0];
    lake.temperatureRows[s][TEMPERATURE_ROW_AIR + 1] = air[s][1];
    lake.temperatureRows[s][TEMPERATURE_ROW_WATER] = water[s][0];
    lake.temperatureRows[s][TEMPERATURE_ROW_WATER + 1] = water[s][1];
  }
  const float rainy[4] = {8.0f, 3.0f, 7.0f, 12.0f}, cloudy[4] = {10.0f, 5.0f, 9.0f, 14.0f};
  const int32_t darkest[4] = {3, 2, 3, 4}, darkestAlt[4] = {2, 1, 3, 4};
  for (int s = 0; s < 4; ++s) {
    // The eleven slots get distinct filler before the named ones are overwritten; the day counts
    // are floats stored bit for bit in the integer slots.
    for (int v = 0; v < 11; ++v) lake.weatherRows[s][v] = 1000 + s * 11 + v;
    lake.weatherRows[s][WEATHER_ROW_RAINY_DAYS] = std::bit_cast<int32_t>(rainy[s]);
    lake.weatherRows[s][WEATHER_ROW_CLOUDY_DAYS] = std::bit_cast<int32_t>(cloudy[s]);
    lake.weatherRows[s][WEATHER_ROW_DAYS] = std::bit_cast<int32_t>(30.0f);
    lake.weatherRows[s][WEATHER_ROW_DARKEST] = darkest[s];
    lake.weatherRows[s][WEATHER_ROW_DARKEST_ALT] = darkestAlt[s];
  }
  for (int i = 0; i < 24; ++i) lake.reserved1[i] = static_cast<uint8_t>(0xA0 + i);
  for (int i = 0; i < 4; ++i) lake.reserved2[i] = static_cast<uint8_t>(0xC0 + i);
  for (int i = 0; i < 4; ++i) lake.reserved3[i] = static_cast<uint8_t>(0xD0 + i);
  lake.boatArea[0] = params.cellSize * 2.0f;
  lake.boatArea[1] = -1.0f;
  lake.boatArea[2] = width - params.cellSize * 3.0f;
  lake.boatArea[3] = -1.0f;
}

bool WriteLegacyLake(const char* fileName, const Lake& lake) {
  TBFile file;
  if (!file.Open(fileName, "wb") || !file.BeginChunk("LAK:")) return false;
  // Fields go out in the file's fixed order, and each write joins the `ok` chain, so after the
  // first failure no further bytes are written.
  bool ok = TBWriteU16(file, 1) && file.WriteString("Test lake", 45, 0) != 0 &&
            file.WriteString("Made by the lake builder", 64, 0) != 0 && TBWriteU32(file, 0x01020304) &&
            file.WriteString("lake", 32, 0) != 0;
  for (float v : lake.startLocation) ok = ok && TBWriteF32(file, v);
  ok = ok && LakeWriteTemperatureRows(file, lake.temperatureRows) && LakeWriteWeatherRows(file, lake.weatherRows);
  for (const FishStat& s : lake.fishStats) ok = ok && LakeWriteFishStat(file, s);
  ok = ok && WriteEntries(file, 3, 0x10) && TBWriteU32(file, 0x55667788) && file.Write(lake.reserved3, 4) == 4 &&
       file.Write(lake.reserved2, 4) == 4 && file.Write(lake.reserved1, 24) == 24 && WriteEntries(file, 2, 0x20);
  for (float v : lake.boatArea) ok = ok && TBWriteF32(file, v);
  const uint8_t tail[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  ok = ok && file.Write(tail, sizeof tail) == sizeof tail && WriteEntries(file, 1, 0x30);
  return ok && file.EndChunk() && file.Close() == 0;
}

// The order must match the LakeTexture values, since a sample's material byte indexes this list
// and the terrain's material names are its first entries.
const char* const kLakeTerrainTextures[LAKE_TERRAIN_TEXTURES] = {"Grass", "Sand", "Mud", "Silt", "Rock"};

namespace {

enum LakeTexture : uint8_t { TEXTURE_GRASS = 0, TEXTURE_SAND = 1, TEXTURE_MUD = 2, TEXTURE_SILT = 3, TEXTURE_ROCK = 4 };

// The ground's look at a sample by the lowest corner of its cell and the slope there: grass, rock
// on steep dry slopes, sand along the water, mud below it.
LakeTexture GroundTexture(const LakeBuildParams& p, float lowest, float up) {
  // Only the lowest corner decides: with water 12 and band 3, a lowest corner at 16 is grass (rock
  // when the normal's upward part is under rockUp), one at 10 is sand and one at 8 is mud.
  if (lowest > p.waterLevel + p.bandDepth) return up < p.rockUp ? TEXTURE_ROCK : TEXTURE_GRASS;
  return lowest > p.waterLevel - p.bandDepth ? TEXTURE_SAND : TEXTURE_MUD;
}

float Bowl(const LakeBuildParams& p, float x, float z) {
  const float w = static_cast<float>(p.blocksAcross * p.cells) * p.cellSize;
  const float d = static_cast<float>(p.blocksDown * p.cells) * p.cellSize;
  const float rx = (x - w * 0.5f) / (w * 0.5f), rz = (z - d * 0.5f) / (d * 0.5f);
  // rx and rz run from -1 at one edge to 1 at the other, and the height stops at 40 from the
  // inscribed ellipse outwards; halfway to a side (rx 0.5, rz 0) gives 2 + 38 × 0.25 = 11.5, under
  // the default water at 12.
  return 2.0f + 38.0f * std::min(1.0f, rx * rx + rz * rz);
}

uint8_t NormalByte(float component) {
  // Maps a unit-normal component in -1..1 onto a byte through TERRAIN_NORMAL_SCALE, rounding and
  // clamping to 0..255.
  return static_cast<uint8_t>(std::clamp(std::lround((component + 1.0f) / TERRAIN_NORMAL_SCALE), 0L, 255L));
}

}  // namespace

// The description points into this build's vectors and string, so it is valid only while the build
// lives unchanged.
TerrainDescription LakeTerrainBuild::Description() const {
  TerrainDescription d;
  TerrainHeaderBytes(header, d.header);
  d.samples = samples.data();
  d.partitions = partitions.data();
  d.names = names.data();
  d.namesLength = static_cast<uint32_t>(names.size());
  return d;
}

float LakeGroundHeight(const LakeBuildParams& p, float x, float z) {
  return p.height ? p.height(x, z) : Bowl(p, x, z);
}

LakeTerrainBuild BuildLakeTerrain(const LakeBuildParams& p) {
  LakeTerrainBuild b;
  TerrainHeader& h = b.header;
  h.blocksAcross = p.blocksAcross;
  h.blocksDown = p.blocksDown;
  h.cells = p.cells;
  h.cellSize = static_cast<int32_t>(p.cellSize);
  h.heightScale = p.heightScale;
  h.bandTop = p.waterLevel + p.bandDepth;
  h.waterLevel = p.waterLevel;
  const int32_t across = p.blocksAcross * p.cells + 1, down = p.blocksDown * p.cells + 1;
  const float c = static_cast<float>(h.cellSize);
  std::vector<uint8_t> steps(static_cast<size_t>(across) * down);
  for (int32_t j = 0; j < down; ++j)
    for (int32_t i = 0; i < across; ++i) {
      const float x = static_cast<float>(i) * c, z = static_cast<float>(j) * c;
      const float height = LakeGroundHeight(p, x, z);
      // Heights become one-byte steps: a height of 12 with heightScale 0.2 is step 60, and
      // anything outside 0 to 255 steps is clamped.
      steps[static_cast<size_t>(j) * across + i] = static_cast<uint8_t>(std::clamp(std::lround(height / p.heightScale), 0L, 255L));
    }
  // Reads a quantized height with its indices clamped to the grid, so border samples reuse their
  // edge neighbour instead of reading outside the grid.
  const auto step = [&](int32_t i, int32_t j) {
    return steps[static_cast<size_t>(std::clamp(j, 0, down - 1)) * across + std::clamp(i, 0, across - 1)] * p.heightScale;
  };
  h.lowestStep = *std::min_element(steps.begin(), steps.end());
  h.highestStep = *std::max_element(steps.begin(), steps.end());
  b.samples.resize(steps.size() * TERRAIN_SAMPLE_BYTES);
  for (int32_t j = 0; j < down; ++j)
    for (int32_t i = 0; i < across; ++i) {
      uint8_t* s = &b.samples[(static_cast<size_t>(j) * across + i) * TERRAIN_SAMPLE_BYTES];
      // Central differences over two cells, taken on the quantized heights so the normal agrees
      // with the stored ground; the upward part is 2c before normalizing.
      V3d n{step(i - 1, j) - step(i + 1, j), 2.0f * c, step(i, j - 1) - step(i, j + 1)};
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      const float lowest = std::min({step(i, j), step(i + 1, j), step(i, j + 1), step(i + 1, j + 1)});
      s[0] = steps[static_cast<size_t>(j) * across + i];
      s[1] = NormalByte(n.x / length);
      s[2] = NormalByte(n.y / length);
      s[3] = NormalByte(n.z / length);
      s[4] = GroundTexture(p, lowest, n.y / length);
      const float x = static_cast<float>(i) * c, z = static_cast<float>(j) * c;
      // A weed bed only overrides samples whose lowest corner lies under the water.
      if (p.weedBed && lowest < p.waterLevel && p.weedBed(x, z)) s[4] = TEXTURE_SILT;
      s[5] = static_cast<uint8_t>((i * 7 + j * 13 + (i * j) % 5) & TERRAIN_ORIENTATION_MASK);
    }
  // The names reach the highest material a cell takes: "Silt" with weed beds, "Rock" with steep land.
  bool rock = false;
  for (size_t i = 4; i < b.samples.size(); i += TERRAIN_SAMPLE_BYTES) rock = rock || b.samples[i] == TEXTURE_ROCK;
  // The count follows whether the weedBed function is set, not whether any sample is Silt: rock
  // gives 5 names, a set weedBed 4, and otherwise only Grass, Sand and Mud.
  const int32_t names = rock ? TEXTURE_ROCK + 1 : p.weedBed ? TEXTURE_SILT + 1 : TEXTURE_MUD + 1;
  for (int32_t t = 0; t < names; ++t) b.names.append(kLakeTerrainTextures[t]).push_back('\0');
  b.partitions.resize(static_cast<size_t>(p.blocksAcross) * p.blocksDown);
  for (int32_t bz = 0; bz < p.blocksDown; ++bz)
    for (int32_t bx = 0; bx < p.blocksAcross; ++bx)
      b.partitions[static_cast<size_t>(bz) * p.blocksAcross + bx] = LakeBlockPartitions(b, bx, bz, p.waterLevel, p.bandDepth);
  return b;
}

std::vector<TerrainPartition> LakeBlockPartitions(const LakeTerrainBuild& b, int32_t bx, int32_t bz, float waterLevel,
                                                  float bandDepth) {
  const TerrainHeader& h = b.header;
  const int32_t n = h.cells, side = n + 1, across = h.blocksAcross * n + 1;
  // Reads the step byte of the block's local vertex (i, j) from the whole-grid sample array, so
  // neighbouring blocks share their edge vertices.
  const auto height = [&](int32_t i, int32_t j) {
    return b.samples[((static_cast<size_t>(bz) * n + j) * across + static_cast<size_t>(bx) * n + i) * TERRAIN_SAMPLE_BYTES] *
           h.heightScale;
  };
  // Each cell's partition by its corners: wholly above the band, wholly below it, or near the water.
  std::vector<uint32_t> cellOf(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const float lo = std::min({height(i, j), height(i + 1, j), height(i, j + 1), height(i + 1, j + 1)});
      const float hi = std::max({height(i, j), height(i + 1, j), height(i, j + 1), height(i + 1, j + 1)});
      // Unlike the materials, which look only at the lowest corner, a cell counts as below only
      // when its highest corner is under the band, so any cell straddling the band is shore.
      cellOf[static_cast<size_t>(j) * n + i] =
          lo > waterLevel + bandDepth ? PARTITION_ABOVE : hi < waterLevel - bandDepth ? PARTITION_BELOW : PARTITION_SHORE;
    }
  std::vector<TerrainPartition> list(PARTITION_IDS);
  for (uint32_t id = 0; id < PARTITION_IDS; ++id) {
    TerrainPartition& part = list[id];
    part.id = id;
    const auto inPart = [&](int32_t i, int32_t j) {
      return i >= 0 && j >= 0 && i < n && j < n && cellOf[static_cast<size_t>(j) * n + i] == id;
    };
    std::vector<uint16_t> codes;
    uint32_t quads = 0, cells = 0;
    for (int32_t j = 0; j < side; ++j) {
      // rowStarts holds the running count of flagged vertices at the start of each of the side
      // rows.
      part.rowStarts.push_back(static_cast<uint16_t>(quads));
      for (int32_t i = 0; i < side; ++i) {
        // A code is the vertex's index in the block, j × side + i, which runs from 0 to 80 for 8
        // cells a side; the flags are ORed onto it.
        uint16_t code = static_cast<uint16_t>(j * side + i);
        if (inPart(i, j)) code |= PARTITION_CELL, ++cells;
        // A vertex is used when any of the up to four cells it touches belongs to this partition;
        // quads counts these vertices.
        if (inPart(i, j) || inPart(i - 1, j) || inPart(i, j - 1) || inPart(i - 1, j - 1)) code |= PARTITION_VERTICES, ++quads;
        codes.push_back(code);
      }
    }
    if (cells == 0) {
      part.rowStarts.clear();
      continue;  // nA = 0
    }
    // Every sample is listed, so that the walk finds the quads below each row.
    part.codes = std::move(codes);
    part.quadCount = quads;
    part.triangleCount = 2 * cells;
    part.rowCount = static_cast<uint32_t>(side);
  }
  return list;
}

namespace {

// A 64 x 64 ground texture: a base colour with a seeded speckle.
bool WriteTexture(const std::string& path, const uint8_t base[3], uint32_t seed) {
  Image* image = baimage_Create(64, 64, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return false;
  }
  uint32_t r = seed;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // A linear congruential step per pixel; the bits from 16 up give a speckle from -20 to 20
      // added to all three channels, so a base of 70 ranges from 50 to 90.
      r = r * 1103515245u + 12345u;
      const int32_t speckle = static_cast<int32_t>((r >> 16) % 41) - 20;
      uint8_t* px = image->pixels + static_cast<size_t>(y) * image->stride + 4 * x;
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(std::clamp(base[k] + speckle, 0, 255));
      px[3] = 255;
    }
  const bool written = rtbmp_ImageWrite(image, path.c_str()) != nullptr;
  baimage_Destroy(image);
  return written;
}

bool WriteTexturesWithEngine(const std::string& folder, bool withGrass) {
  const uint8_t colours[LAKE_TERRAIN_TEXTURES][3] = {
      {70, 130, 50}, {200, 180, 120}, {100, 85, 70}, {85, 100, 60}, {128, 124, 118}};
  // Starting at 1 skips Grass; each texture's seed is 0x1234 plus its index, so every texture gets
  // its own speckle, the same on every run.
  for (int t = withGrass ? 0 : 1; t < LAKE_TERRAIN_TEXTURES; ++t)
    if (!WriteTexture(folder + "/" + kLakeTerrainTextures[t] + ".bmp", colours[t], 0x1234u + t)) return false;
  return true;
}

}  // namespace

bool WriteTerrainTextures(const std::string& folder, std::string& error, bool withGrass) {
  // The appended "/x" lets the loop reach every prefix that ends at a slash, the folder itself
  // included: "a/b" creates "a", then "a/b". Failures are ignored, so folders that already exist
  // pass.
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
  bool written;
  // An open engine is reused; otherwise a ToolEngine lives only for this write.
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status >= ENGINE_OPENED) {
    written = WriteTexturesWithEngine(folder, withGrass);
  } else {
    ToolEngine engine([] { return true; });
    written = engine.ok && WriteTexturesWithEngine(folder, withGrass);
  }
  if (!written) error = "cannot write the terrain textures in " + folder;
  return written;
}

LakeBuildParams DefaultSizeLake(const std::string& name) {
  LakeBuildParams params;
  params.name = name;
  params.blocksAcross = 16;
  params.blocksDown = 16;
  params.cells = 16;
  return params;
}

bool BuildLakeFolder(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  Lake lake;
  if (params.describe) {
    params.describe(lake);
  } else {
    FillTestLake(lake, params);
  }
  const std::string base = folder + "/" + params.name + "/" + params.name;
  // Each writer names the file it could not write; the comma expressions set `error` and return
  // false.
  if (!lake.Save((base + ".lke").c_str())) return error = "cannot write " + base + ".lke", false;
  if (!lake.SaveText((base + ".txt").c_str())) return error = "cannot write " + base + ".txt", false;
  if (!WriteLegacyLake((base + ".lak").c_str(), lake)) return error = "cannot write " + base + ".lak", false;
  const LakeTerrainBuild terrain = BuildLakeTerrain(params);
  if (!Terrain::Save((base + ".trn").c_str(), terrain.Description())) return error = "cannot write " + base + ".trn", false;
  if (!params.modelTextures.empty() && !WriteSkyAndWaterTextures(params.modelTextures, error)) return false;
  // Grass is left out when the season volume supplies it; the tree line, the objects and the
  // effects follow in that order, and each failure stops the chain.
  return WriteTerrainTextures(folder + "/" + params.name + "/Textures/Terrain", error, !params.groundFromSeason) &&
         BuildTreeline(folder, params, error) && BuildLakeObjects(folder, params, error) &&
         BuildEffectModels(folder, params, error);
}
