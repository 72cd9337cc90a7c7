// The lake builder's fixed and scattered objects: their models (from the model writer), the
// ".fob" grid and the legacy ".shp" grid (which the game only reads), the ".rnd" type file
// (likewise), the ".rob" compiled through the game's RandomObjectManager::SaveCompiled and the
// text form through its ExportText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/fixedobjects.h"

struct LakeBuildParams;

// One cell of a ".fob" as the builder writes it.
struct FixedGridCell {
  uint32_t key = 0;  // (z << 16) | x
  uint16_t complexity = 0;
  uint32_t links[FOB_LINKS] = {};
  std::vector<FixedObjectSpec> objects;
};

// The bytes of a ".fob": header, names, the records in the order given (offsets and counts
// computed), then each cell's block; every field at its full width.
std::vector<uint8_t> FixedGridBytes(uint16_t version, uint16_t cellSize, const std::vector<std::string>& names,
                                    const std::vector<FixedGridCell>& cells);

// One record of a ".shp" as stored: x already mirrored (W - 1 - x).
struct LegacyGridRecord {
  uint16_t x = 0;
  uint16_t z = 0;
  uint32_t data = 0;
  uint16_t objectCount = 0;
};
// The bytes of a ".shp": the "SHP:" chunk.
std::vector<uint8_t> LegacyGridBytes(uint16_t version, uint16_t cellExponent, const std::vector<LegacyGridRecord>& records,
                                     const std::vector<std::string>& names);

// A ".rnd" type and model as stored.
struct RndModel {
  uint32_t tag = 0;
  float priority = 1.0f;
  uint32_t modelClass = 0;
  float cull = 0.5f;  // 0..1
  uint32_t attributes = 0;
};
struct RndType {
  std::string name;
  std::vector<RndModel> models;
  uint16_t materials = 0;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  uint32_t placement = 0;
  uint32_t visibility = 0;
  uint32_t density = 0;
  uint32_t flags = 0;
  uint32_t zone = 0;
  float clump = -1.0f;
  float minScale = 1.0f;
  float maxScale = 1.0f;
  uint32_t typeAttributes = 0;
};
struct RndTag {
  uint16_t id = 0;
  std::string name;
};
// The bytes of a ".rnd": the "RND:" chunk, then the "TAG:" chunk unless `withTags` is false.
std::vector<uint8_t> RndBytes(uint16_t version, const std::vector<RndType>& types, const std::vector<RndTag>& tags,
                              bool withTags = true);

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The builder's lake objects, in world units of the lake of the params: the model names and the
// cells; the params' objects when it has any (one cell a block that holds some), else three cells: a dock at the east shore with a post beside it (linked to the next cell), a post
// in the water south of it that fish seek, a floating raft near the middle.
struct LakeFixedObjects {
  std::vector<std::string> names;
  std::vector<FixedGridCell> cells;
  uint16_t cellSize = 0;
};
LakeFixedObjects BuildLakeFixedObjects(const LakeBuildParams& params);
// The scattered types: weeds in shallow mud water (with a "froggy.dff" that the loader drops),
// grass tufts on the dry bank; and their tags.
void BuildLakeScatterTypes(std::vector<RndType>& types, std::vector<RndTag>& tags);
// The scattered types of a lake made from a recipe: weeds and lily pads on its weed beds' silt,
// reeds in the shallows, grass on the bank; and their tags.
void BuildRecipeScatterTypes(std::vector<RndType>& types, std::vector<RndTag>& tags);

// The structure's models (dock, post, raft, stump, rock, log) into the model folder under their
// names, and through the model set's writers the scattered plants, the angler's gear and the lure
// catalogue's models, so that a lake built alone has every model it loads.
bool WriteLakeObjectModels(const std::string& modelFolder, std::string& error);

// "<name>.fob", "<name>.shp", "<name>.rnd", "<name>.rob" and "<name>.txt" of the scattered types
// ("<name> objects.txt") in the lake's folder, the models in the model folder (params.modelFolder,
// or "<folder>/models"); on the running engine, else on a model-writer engine.
bool BuildLakeObjects(const std::string& folder, const LakeBuildParams& params, std::string& error);
