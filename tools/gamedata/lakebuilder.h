// The lake builder: a lake folder made from code with the game's own writers, for the tests and
// the default data set. A folder "<folder>/<name>" gets "<name>.lke" (Lake::Save), "<name>.txt"
// (Lake::SaveText) and a legacy "<name>.lak" (a "LAK:" chunk, which the game only reads).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Lake;

struct LakeBuildParams {
  std::string name = "TestLake";
  int32_t blocksAcross = 4;
  int32_t blocksDown = 4;
  int32_t cells = 8;        // cells along a block's side
  float cellSize = 10.0f;   // world units
  float waterLevel = 0.0f;
};

// Fills a lake description with values that differ field by field: the start location, the fish
// statistics, the seasonal temperature and weather rows, the reserved blocks and the boat area.
void FillTestLake(Lake& lake, const LakeBuildParams& params);

// The legacy ".lak" chunk file of the lake: its strings and unkept entries are filler.
bool WriteLegacyLake(const char* fileName, const Lake& lake);

// Writes the lake folder; false with a reason.
bool BuildLakeFolder(const std::string& folder, const LakeBuildParams& params, std::string& error);
