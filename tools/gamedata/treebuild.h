// The lake builder's treeline: the tree set (crossed cards from the model writer under the game's
// tree-model names, and their pictures), the shore walls as a ".wal" file (a "WAL:" chunk, which
// the game only reads), and the ".tre" block file compiled from them by the game's own
// TreelineManager::Save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/treeline.h"

struct LakeBuildParams;

// The tree sets the builder's lake grows.
constexpr uint32_t LAKE_TREE_SETS = TREESET_FIR | TREESET_PINE;
// The scatter density the ".tre" is compiled at, and the seed of the shared generator meanwhile.
constexpr int32_t LAKE_TREE_DENSITY = 3;
constexpr uint32_t LAKE_TREE_SEED = 5162;

// A wall file exactly as given: the version, the mask and each wall's points as stored (already
// mirrored); every wall but the last ends with a terminating point, the last only when asked.
bool WriteWallFile(const std::string& path, uint16_t version, uint32_t mask,
                   const std::vector<std::vector<TreePoint>>& storedWalls, bool endLast);
// The stored form of a point for a terrain `width` units across: (width - 1 - x, z).
TreePoint StoredWallPoint(float width, TreePoint world);

// The shore lines of the builder's bowl, in world units: three arcs of a ring above the water.
std::vector<std::vector<TreePoint>> LakeShoreWalls(const LakeBuildParams& params);

// The twenty tree models of every set into `modelFolder` under their game names, their pictures
// ("tree0.png" ... "tree4.png", one a set) into its "textures" folder. The engine must be started
// with the world attached.
bool WriteTreeSet(const std::string& modelFolder, std::string& error);

// "<name>.wal" and "<name>.tre" in the lake's folder and the tree set in the model folder
// (params.modelFolder, or "<folder>/models"); on the running engine, else on a model-writer
// engine. The shared generator is left as it was found.
bool BuildTreeline(const std::string& folder, const LakeBuildParams& params, std::string& error);
