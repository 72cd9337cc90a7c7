/*
 * Builds a lake's fixed and scattered objects and the byte images of the files that hold them.
 * ObjectBytes writes little-endian fields and tagged chunks. FixedGridBytes, LegacyGridBytes and
 * RndBytes lay out the ".fob", ".shp" and ".rnd" files from the cells that BuildLakeFixedObjects
 * makes and the types the scatter builders fill. BuildLakeObjects makes sure an engine has
 * started: it uses the running one or starts a ModelwriterEngine. BuildObjectsOnEngine then writes
 * the models and the three files, and compiles the ".rob" and its text from the ".rnd" through the
 * game's RandomObjectManager, against the lake's ".trn".
 */
#include "tools/gamedata/objectbuild.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

#include "facet/core/baimage.h"
#include "facet/core/badevice.h"
#include "game/world/randomobjects.h"
#include "game/world/terrain.h"
#include "game/world/worldfiles.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/modelset.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Appends fields to a growing vector, low byte first whatever the host's order. U32 is two U16s,
// F32 is the float's bit pattern, and Text writes the characters then a terminating zero.
struct ObjectBytes {
  std::vector<uint8_t> bytes;
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    U8(0);
  }
  // Overwrites four bytes already written at `at`, low byte first; it does not grow the vector, so
  // at + 4 must lie within it.
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // A Toolbox chunk: the tag, the payload's length, the payload.
  void Chunk(const char* tag, const std::vector<uint8_t>& payload) {
    // The tag's four characters go in as they are, with no terminator, then a U32 length: a
    // 10-byte payload gives 18 bytes.
    bytes.insert(bytes.end(), tag, tag + 4);
    U32(static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
  }
};

// The structure's models: dock planks, a post, a raft; the recipes' stump, boulder and fallen
// trunk, solids standing on the bottom. The plants they scatter, the angler's gear and the lures come from the model set.
constexpr RGBA kDockColour{150, 110, 70, 255};
constexpr RGBA kPostColour{90, 70, 50, 255};
constexpr RGBA kRaftColour{200, 60, 40, 255};
constexpr RGBA kStumpColour{105, 80, 55, 255};
constexpr RGBA kRockColour{120, 118, 112, 255};
constexpr RGBA kLogColour{95, 75, 50, 255};
Clump* DockModel() { return ModelwriterPanel(24, 12.0f, 0.0f, 3.0f, kDockColour); }
Clump* PostModel() { return ModelwriterPanel(8, 0.4f, 4.0f, 0.0f, kPostColour); }
Clump* RaftModel() { return ModelwriterPanel(4, 3.0f, 0.2f, 3.0f, kRaftColour); }
Clump* StumpModel() { return ModelwriterStructure(STRUCTURE_STUMP, kStumpColour); }
Clump* RockModel() { return ModelwriterStructure(STRUCTURE_BOULDER, kRockColour); }
Clump* LogModel() { return ModelwriterStructure(STRUCTURE_LOG, kLogColour); }
// Each file name is paired with the function that makes its model; WriteLakeObjectModels writes
// them in this order.
const ModelwriterModel kLakeObjectModels[] = {
    {"dock01.dff", DockModel},   {"post01.dff", PostModel}, {"raft01.dff", RaftModel},
    {"stump01.dff", StumpModel}, {"rock01.dff", RockModel}, {"log01.dff", LogModel},
};

// The recipes' objects by kind: model, height offset, size class and flags. The dock stands at the
// water; the rest lie on the bottom, and all hold fish.
struct PlacedKind {
  const char* model;
  float offset;
  uint8_t sizeClass;
  uint32_t flags;
};
// Indexed by a placed object's kind, so entry k serves kind k; RecipeFixedObjects takes the model
// name, offset, size class and flags from here.
constexpr PlacedKind kPlacedKinds[LAKE_OBJECT_KINDS] = {
    {"dock01.dff", 0.4f, 1, FIXED_AT_WATER | FIXED_ATTRACTS},
    {"stump01.dff", -0.2f, 0, FIXED_ATTRACTS},
    {"rock01.dff", -0.4f, 0, FIXED_ATTRACTS},
    {"log01.dff", -0.1f, 1, FIXED_ATTRACTS},
};

// Fills only the name index, x and z, the heading about y, the offset, the size class and the
// flags; position[1], the other rotations and the scale stay as FixedObjectSpec initialises them.
FixedObjectSpec Placed(uint16_t name, float x, float z, float heading, float offset, uint8_t sizeClass, uint32_t flags) {
  FixedObjectSpec s;
  s.nameIndex = name;
  s.position[0] = x;
  s.position[2] = z;
  s.rotation[1] = heading;
  s.heightOffset = offset;
  s.sizeClass = sizeClass;
  s.flags = flags;
  return s;
}

// Writes the models, then the lake's ".fob", ".shp" and ".rnd", then compiles the ".rob" and its
// text. It stops at the first failure with a reason in error, and leaves the files already written
// in place.
bool BuildObjectsOnEngine(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  // An empty modelFolder puts the models in "models" under the lake folder.
  const std::string models = params.modelFolder.empty() ? folder + "/models" : params.modelFolder;
  if (!WriteLakeObjectModels(models, error)) return false;
  // Every file sits in a folder named for the lake and uses the lake's name as its stem, e.g.
  // "out/Pond/Pond.fob".
  const std::string base = folder + "/" + params.name + "/" + params.name;

  const LakeFixedObjects fixed = BuildLakeFixedObjects(params);
  if (!WriteBytesFile(base + ".fob", FixedGridBytes(FOB_VERSION, fixed.cellSize, fixed.names, fixed.cells)))
    return error = "cannot write " + base + ".fob", false;
  // The legacy grid of the same cells, mirrored in x; cell size 64 (exponent 6).
  std::vector<LegacyGridRecord> legacy;
  // The key's low 16 bits are the x block and its high 16 bits the z block; x is stored as
  // blocksAcross - 1 - x, so block 2 of 8 becomes 5. The data field stays 0.
  for (const FixedGridCell& cell : fixed.cells)
    legacy.push_back({static_cast<uint16_t>(params.blocksAcross - 1 - static_cast<int32_t>(cell.key & 0xFFFF)),
                      static_cast<uint16_t>(cell.key >> 16), 0, static_cast<uint16_t>(cell.objects.size())});
  std::vector<std::string> legacyNames;
  // The last extension is swapped for ".x": "dock01.dff" becomes "dock01.x". A name with no dot
  // keeps its whole text and gains ".x", because substr(0, npos) takes all of it.
  for (const std::string& name : fixed.names) legacyNames.push_back(name.substr(0, name.rfind('.')) + ".x");
  if (!WriteBytesFile(base + ".shp", LegacyGridBytes(1, 6, legacy, legacyNames)))
    return error = "cannot write " + base + ".shp", false;

  std::vector<RndType> types;
  std::vector<RndTag> tags;
  // A builder supplied in the params wins; otherwise a lake with a weed bed gets the recipe types,
  // and any other lake gets the bowl's types.
  if (params.scatterTypes) {
    params.scatterTypes(types, tags);
  } else if (params.weedBed) {
    BuildRecipeScatterTypes(types, tags);
  } else {
    BuildLakeScatterTypes(types, tags);
  }
  if (!WriteBytesFile(base + ".rnd", RndBytes(RND_VERSION, types, tags))) return error = "cannot write " + base + ".rnd", false;
  // The scatter compiler works against the lake's terrain, so the ".trn" must already be in the
  // lake's folder when this runs.
  std::unique_ptr<Terrain> terrain(Terrain::Open((base + ".trn").c_str(), true));
  if (terrain == nullptr) return error = "cannot open " + base + ".trn", false;
  RandomObjectManager scatter(terrain.get(), params.waterLevel);
  // The ".rob" is compiled from the ".rnd" file just written, not from the types in memory, so it
  // reflects the bytes as stored.
  if (!scatter.LoadTypes((base + ".rnd").c_str()) || !scatter.SaveCompiled((base + ".rob").c_str()))
    return error = "cannot compile " + base + ".rob", false;
  // The text form is written only for types that did not come from a ".rnd".
  if (!scatter.LoadCompiled((base + ".rob").c_str()) || !scatter.ExportText((base + "Objects.txt").c_str()))
    return error = "cannot write " + base + "Objects.txt", false;
  return true;
}

}  // namespace

// Makes the path's folders first, then writes in binary. An empty vector gives an empty file. The
// result is false if the open, the write or the close fails, and fclose runs even after a short
// write.
bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  MakeFolders(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// Layout: four U16s (version, cell size, name count, cell count), the zero-terminated names, a
// table of FOB_RECORD_BYTES for each cell, then each cell's object block. The table is first
// reserved as zeros, because each record holds its block's offset, which is known only once the
// block has been appended.
std::vector<uint8_t> FixedGridBytes(uint16_t version, uint16_t cellSize, const std::vector<std::string>& names,
                                    const std::vector<FixedGridCell>& cells) {
  ObjectBytes out;
  out.U16(version);
  out.U16(cellSize);
  out.U16(static_cast<uint16_t>(names.size()));
  out.U16(static_cast<uint16_t>(cells.size()));
  for (const std::string& name : names) out.Text(name);
  const size_t table = out.bytes.size();
  out.bytes.resize(table + cells.size() * FOB_RECORD_BYTES, 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    const FixedGridCell& cell = cells[i];
    // The offset counts from the start of the file and points at the block's object count.
    const uint32_t offset = static_cast<uint32_t>(out.bytes.size());
    out.U16(static_cast<uint16_t>(cell.objects.size()));
    for (const FixedObjectSpec& o : cell.objects) {
      out.U16(o.nameIndex);  // the whole index
      for (float v : o.position) out.F32(v);
      for (float v : o.rotation) out.F32(v);
      for (float v : o.scale) out.F32(v);
      out.F32(o.heightOffset);
      out.U8(o.sizeClass);
      out.U32(o.flags);
    }
    // The record holds the key, the block's offset, the object count, the complexity and all
    // FOB_LINKS links (zeros included), and is copied into slot i of the reserved table.
    ObjectBytes record;
    record.U32(cell.key);
    record.U32(offset);
    record.U16(static_cast<uint16_t>(cell.objects.size()));
    record.U16(cell.complexity);
    for (uint32_t link : cell.links) record.U32(link);
    std::copy(record.bytes.begin(), record.bytes.end(), out.bytes.begin() + static_cast<std::ptrdiff_t>(table + i * FOB_RECORD_BYTES));
  }
  return out.bytes;
}

// The whole file is one "SHP:" chunk: version, cell exponent and record count, then 12 bytes for
// each record (x, z, data, object count and a zero U16), then the name count and the
// zero-terminated names.
std::vector<uint8_t> LegacyGridBytes(uint16_t version, uint16_t cellExponent, const std::vector<LegacyGridRecord>& records,
                                     const std::vector<std::string>& names) {
  ObjectBytes payload;
  payload.U16(version);
  payload.U16(cellExponent);
  payload.U16(static_cast<uint16_t>(records.size()));
  for (const LegacyGridRecord& r : records) {
    payload.U16(r.x);
    payload.U16(r.z);
    payload.U32(r.data);
    payload.U16(r.objectCount);
    payload.U16(0);
  }
  payload.U16(static_cast<uint16_t>(names.size()));
  for (const std::string& name : names) payload.Text(name);
  ObjectBytes out;
  out.Chunk("SHP:", payload.bytes);
  return out.bytes;
}

// Each type is written as its zero-terminated name, its model count, 24 bytes for each model (with
// a zero U32 between class and cull), then its fields from materials to typeAttributes; materials
// is a U16 and each of the rest takes four bytes.
std::vector<uint8_t> RndBytes(uint16_t version, const std::vector<RndType>& types, const std::vector<RndTag>& tags,
                              bool withTags) {
  ObjectBytes rnd;
  rnd.U16(version);
  rnd.U16(static_cast<uint16_t>(types.size()));
  for (const RndType& t : types) {
    rnd.Text(t.name);
    rnd.U32(static_cast<uint32_t>(t.models.size()));
    for (const RndModel& m : t.models) {
      rnd.U32(m.tag);
      rnd.F32(m.priority);
      rnd.U32(m.modelClass);
      rnd.U32(0);
      rnd.F32(m.cull);
      rnd.U32(m.attributes);
    }
    rnd.U16(t.materials);
    rnd.F32(t.minHeight);
    rnd.F32(t.maxHeight);
    rnd.U32(t.placement);
    rnd.U32(t.visibility);
    rnd.U32(t.density);
    rnd.U32(t.flags);
    rnd.U32(t.zone);
    rnd.F32(t.clump);
    rnd.F32(t.minScale);
    rnd.F32(t.maxScale);
    rnd.U32(t.typeAttributes);
  }
  ObjectBytes out;
  out.Chunk("RND:", rnd.bytes);
  // Pairs each id, the value the models' tag fields carry, with a model name.
  if (withTags) {
    ObjectBytes tag;
    tag.U16(static_cast<uint16_t>(tags.size()));
    for (const RndTag& t : tags) {
      tag.U16(t.id);
      tag.Text(t.name);
    }
    out.Chunk("TAG:", tag.bytes);
  }
  return out.bytes;
}

namespace {

// One cell a block that holds objects, in ascending keys; only the kinds placed are named.
LakeFixedObjects RecipeFixedObjects(const LakeBuildParams& p) {
  // A cell is a block wide, cells x cellSize world units: 8 cells of 4 units give 32, stored
  // truncated to a U16.
  LakeFixedObjects fixed;
  const float block = static_cast<float>(p.cells) * p.cellSize;
  fixed.cellSize = static_cast<uint16_t>(block);
  // Each kind's index in names stays -1 until the kind is first seen, so names follow first
  // appearance: a rock and then a dock give rock 0, dock 1.
  int32_t nameOf[LAKE_OBJECT_KINDS] = {-1, -1, -1, -1};
  for (const LakePlacedObject& o : p.objects) {
    if (nameOf[o.kind] < 0) {
      nameOf[o.kind] = static_cast<int32_t>(fixed.names.size());
      fixed.names.emplace_back(kPlacedKinds[o.kind].model);
    }
    // With 32-unit blocks, x 70 and z 100 fall in x block 2 and z block 3, which gives key
    // 0x00030002.
    const uint32_t key = (static_cast<uint32_t>(o.z / block) << 16) | static_cast<uint32_t>(o.x / block);
    // A linear search finds the block's cell; when none matches, a new cell is appended, so each
    // block gets exactly one cell.
    auto cell = std::find_if(fixed.cells.begin(), fixed.cells.end(), [key](const FixedGridCell& c) { return c.key == key; });
    if (cell == fixed.cells.end()) {
      fixed.cells.emplace_back();
      cell = fixed.cells.end() - 1;
      cell->key = key;
    }
    const PlacedKind& kind = kPlacedKinds[o.kind];
    cell->objects.push_back(Placed(static_cast<uint16_t>(nameOf[o.kind]), o.x, o.z, o.heading, kind.offset, kind.sizeClass, kind.flags));
    // Each object in a cell adds 8 to the cell's complexity.
    cell->complexity = static_cast<uint16_t>(cell->complexity + 8);
  }
  // Sorting at the end makes the cells' order independent of the order of the objects in the
  // params.
  std::sort(fixed.cells.begin(), fixed.cells.end(), [](const FixedGridCell& a, const FixedGridCell& b) { return a.key < b.key; });
  return fixed;
}

}  // namespace

// With recipe objects, the recipe path is used. Otherwise the bowl lake gets a dock, a post and a
// raft, each placed at a fixed offset from the east shore or the centre.
LakeFixedObjects BuildLakeFixedObjects(const LakeBuildParams& p) {
  if (!p.objects.empty()) return RecipeFixedObjects(p);
  LakeFixedObjects fixed;
  fixed.names = {"dock01.dff", "post01.dff", "raft01.dff"};
  const float block = static_cast<float>(p.cells) * p.cellSize;
  fixed.cellSize = static_cast<uint16_t>(block);
  const float w = static_cast<float>(p.blocksAcross) * block, d = static_cast<float>(p.blocksDown) * block;
  // The east shore of the bowl, where its ground meets the water (2 + 38 r^2 = water level).
  const float r = std::sqrt(std::max(0.0f, (p.waterLevel - 2.0f) / 38.0f));
  // shoreX is half the width times (1 + r): a width of 256 and r = 0.5 give 192. z is the middle
  // row.
  const float shoreX = w * 0.5f * (1.0f + r), z = d * 0.5f;
  const auto key = [block](float x, float zz) {
    return (static_cast<uint32_t>(zz / block) << 16) | static_cast<uint32_t>(x / block);
  };
  FixedGridCell dock;
  dock.key = key(shoreX - 4.0f, z);
  dock.objects.push_back(Placed(0, shoreX - 4.0f, z, 0.0f, 0.4f, 1, FIXED_AT_WATER | FIXED_ATTRACTS));
  // Name 1, a post, stands beside the dock, but it is filed in the dock's cell, whose key comes
  // from the dock's position alone.
  dock.objects.push_back(Placed(1, shoreX - 9.0f, z + 2.0f, 30.0f, -1.0f, 1, FIXED_ATTRACTS));
  dock.complexity = 32;
  FixedGridCell post;
  post.key = key(shoreX - 26.0f, z - 45.0f);
  post.objects.push_back(Placed(1, shoreX - 26.0f, z - 45.0f, 0.0f, -0.5f, 0, FIXED_ATTRACTS));
  post.complexity = 0;
  FixedGridCell raft;
  raft.key = key(w * 0.5f - 20.0f, z + 10.0f);
  raft.objects.push_back(Placed(2, w * 0.5f - 20.0f, z + 10.0f, 45.0f, 0.0f, 1, FIXED_AT_WATER | FIXED_FLOATING));
  raft.complexity = 4;
  // This is set before the cells are copied into fixed, since fixed.cells takes copies and a later
  // change would not reach them.
  dock.links[0] = post.key;
  // Ascending keys, as the game searches them.
  fixed.cells = {dock, post, raft};
  std::sort(fixed.cells.begin(), fixed.cells.end(), [](const FixedGridCell& a, const FixedGridCell& b) { return a.key < b.key; });
  return fixed;
}

// Replaces both outputs. Models are written as {tag, priority, class, cull, attributes}, and each
// tag is one of the ids listed here.
void BuildLakeScatterTypes(std::vector<RndType>& types, std::vector<RndTag>& tags) {
  tags = {{1, "Plant-1.x"}, {2, "reed01@.x"}, {3, "grass01@.x"}, {4, "froggy.x"}};
  RndType weeds;
  weeds.name = "Weeds";
  // Stored classes and attributes in the old form: class 5 becomes 1, attributes 0x1000 become 1.
  weeds.models = {{1, 1.0f, 5, 0.5f, 0}, {2, 2.0f, 0, 0.25f, 0x1000}, {4, 1.0f, 0, 0.5f, 0}};
  weeds.materials = 0x20 | 0x08;  // mud and sand
  weeds.placement = 0x1 | 0x4;
  weeds.minHeight = 0.3f;
  weeds.maxHeight = 4.0f;
  weeds.visibility = 2;
  weeds.density = 12;
  weeds.minScale = 0.8f;
  weeds.maxScale = 1.2f;
  RndType grass;
  grass.name = "Grass";
  grass.models = {{3, 1.0f, 0, 0.75f, 0x1}};
  grass.materials = 0x02 | 0x08;  // grass and sand
  grass.placement = 0x1 | 0x2;
  grass.minHeight = 0.2f;
  grass.maxHeight = 8.0f;
  grass.visibility = 2;
  grass.density = 10;
  grass.clump = 0.5f;
  types = {weeds, grass};
}

void BuildRecipeScatterTypes(std::vector<RndType>& types, std::vector<RndTag>& tags) {
  // The model set's plants; the lily pads are its underwater pad, which the game fades with depth
  // as it does the weeds.
  tags = {{1, "Plant-1.x"}, {2, "reed01@.x"}, {3, "grass01@.x"}, {5, "uwnymphoida01@.x"}, {6, "Plant-1a.x"}};
  // The weed beds: weeds on the silt (the tufts of stalks three times as often as the cards), lily
  // pads where it is shallow. The weeds' near set fills a
  // bed under the water around a camera there (a few units apart, by the detail level); their cells
  // are a terrain cell wide, so that its 3 x 3 window still reaches past the far clip under water.
  RndType weeds;
  weeds.name = "Weeds";
  weeds.models = {{1, 1.0f, 0, 0.5f, 0}, {6, 3.0f, 0, 0.5f, 0}};
  weeds.materials = MATERIAL_L;
  weeds.placement = PLACE_MATERIAL | PLACE_DEPTH;
  weeds.minHeight = 0.5f;
  weeds.maxHeight = 5.0f;
  weeds.visibility = 0;
  weeds.density = 14;
  weeds.typeAttributes = SET_HAS_NEAR;
  weeds.minScale = 0.8f;
  weeds.maxScale = 1.3f;
  RndType lilies;
  lilies.name = "Lilies";
  lilies.models = {{5, 1.0f, 0, 0.5f, 0}};
  lilies.materials = MATERIAL_L;
  lilies.placement = PLACE_MATERIAL | PLACE_DEPTH;
  lilies.minHeight = 0.2f;
  lilies.maxHeight = 1.2f;
  lilies.visibility = 2;
  lilies.density = 8;
  lilies.clump = 0.5f;
  // Reeds in the shallows along the sand.
  RndType reeds;
  reeds.name = "Reeds";
  reeds.models = {{2, 1.0f, 0, 0.25f, 0}};
  reeds.materials = MATERIAL_D | MATERIAL_M;
  reeds.placement = PLACE_MATERIAL | PLACE_DEPTH;
  reeds.minHeight = 0.1f;
  reeds.maxHeight = 1.0f;
  reeds.visibility = 2;
  reeds.density = 10;
  reeds.clump = 0.6f;
  RndType grass;
  grass.name = "Grass";
  grass.models = {{3, 1.0f, 0, 0.75f, 0x1}};
  grass.materials = MATERIAL_G | MATERIAL_D;
  grass.placement = PLACE_MATERIAL | PLACE_HEIGHT;
  grass.minHeight = 0.2f;
  grass.maxHeight = 8.0f;
  grass.visibility = 2;
  grass.density = 10;
  grass.clump = 0.5f;
  // The types go to the ".rnd" in this order.
  types = {weeds, lilies, reeds, grass};
}

// MakeFolders is given a path inside modelFolder, the same way WriteBytesFile gives it a file's
// path, so that modelFolder itself gets made.
bool WriteLakeObjectModels(const std::string& modelFolder, std::string& error) {
  MakeFolders((modelFolder + "/x").c_str());
  for (const ModelwriterModel& model : kLakeObjectModels)
    if (!ModelwriterWriteModel(modelFolder, model, error)) return false;
  // Runs only after every structure model has been written; the plants, gear and lures follow in
  // that order, and the first failure stops the rest.
  return WriteModelSetPlants(modelFolder, error) && WriteModelSetGear(modelFolder, error) &&
         WriteModelSetLures(modelFolder, error);
}

// Uses the running engine once it has started; otherwise it starts a ModelwriterEngine that lives
// until this function returns, and fails with a reason if that engine does not come up.
bool BuildLakeObjects(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED)
    return BuildObjectsOnEngine(folder, params, error);
  ModelwriterEngine engine;
  if (!engine.ok) return error = "cannot start an engine for the lake objects", false;
  return BuildObjectsOnEngine(folder, params, error);
}
