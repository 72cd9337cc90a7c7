#include "tools/gamedata/lakebuilder.h"

#include <cstring>

#include "game/world/lake.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"

namespace {

// A 16-bit count of 12-byte entries that the game skips.
bool WriteEntries(TBFile& file, uint16_t count, uint8_t fill) {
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
  const float width = static_cast<float>(params.blocksAcross * params.cells) * params.cellSize;
  const float depth = static_cast<float>(params.blocksDown * params.cells) * params.cellSize;
  lake.startLocation[0] = width * 0.5f + 3.25f;
  lake.startLocation[1] = depth * 0.5f - 7.5f;
  lake.startLocation[2] = 1.25f;
  for (int i = 0; i < LAKE_FISH_STATS; ++i) {
    const float f = static_cast<float>(i);
    lake.fishStats[i] = {i % 6, 12.5f - f * 0.5f, 8.25f - f * 0.25f, 3.5f - f * 0.125f, i < 6 ? 20 - i : i};
  }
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

bool BuildLakeFolder(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  Lake lake;
  FillTestLake(lake, params);
  const std::string base = folder + "/" + params.name + "/" + params.name;
  if (!lake.Save((base + ".lke").c_str())) return error = "cannot write " + base + ".lke", false;
  if (!lake.SaveText((base + ".txt").c_str())) return error = "cannot write " + base + ".txt", false;
  if (!WriteLegacyLake((base + ".lak").c_str(), lake)) return error = "cannot write " + base + ".lak", false;
  return true;
}
