/*
 * Makes the lake builder's treeline: the tree models and one picture per set, the shore walls
 * written as a ".wal" chunk, and the ".tre" block file compiled by loading that wall file into a
 * TreelineManager and saving it. BuildTreeline picks the running engine or starts a model-writer
 * engine, then BuildOnEngine writes the models before compiling. Wall points are generated in
 * world units and mirrored in x by StoredWallPoint before they are stored. The shared random
 * generator is reseeded for the compile and put back afterwards.
 */
#include "tools/gamedata/treebuild.h"

#include <cmath>
#include <memory>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "platform/files.h"
#include "toolbox/tbdetmath.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbrandom.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Each model's card size (width, height) by its place in its set, so that the shore is uneven.
constexpr float kCardSizes[TREESET_MODELS_A_BIT][2] = {{5.0f, 9.0f}, {4.0f, 7.0f}, {6.0f, 11.0f}, {4.5f, 8.0f}};
// Scales both half extents in LakeShoreWalls, so on a lake that is not square the ring is an
// ellipse.
constexpr float kRingRadius = 0.68f;  // of the bowl's half width: above the water's edge
// Target distance in world units between neighbouring wall points; it sets each arc's step count.
constexpr float kPointSpacing = 6.0f;

void MakeFolder(const std::string& folder) {
  // Appending "/x" puts a slash after the last folder name, so the loop also creates the folder
  // itself. Index 0 is skipped so a leading slash is never treated as a folder. Failures are not
  // checked.
  const std::string made = folder + "/x";
  for (size_t i = 1; i < made.size(); ++i)
    if (made[i] == '/') CreateDirectoryA(made.substr(0, i).c_str(), nullptr);
}

// Each point is stored as two 32-bit floats, x then z; the height is not stored.
bool WritePoint(TBFile& file, TreePoint p) { return TBWriteF32(file, p.x) && TBWriteF32(file, p.z); }

bool WriteTreeModels(const std::string& modelFolder, std::string& error) {
  // The prefix loop creates modelFolder too, since it lies on the way to "textures".
  MakeFolder(modelFolder + "/textures");
  for (int set = 0; set < 5; ++set) {
    const std::string texture = "tree" + std::to_string(set);
    for (int k = 0; k < TREESET_MODELS_A_BIT; ++k) {
      const ModelwriterModel model{kTreeSetModels[set][k], nullptr};
      Clump* clump = ModelwriterTreeCards(texture.c_str(), kCardSizes[k][0], kCardSizes[k][1]);
      // A null clump leaves bytes empty, which the check below reports as a failure to write this
      // model's path.
      const std::vector<uint8_t> bytes = clump != nullptr ? ModelwriterClumpBytes(clump) : std::vector<uint8_t>{};
      if (clump != nullptr) baclump_Destroy(clump);
      TBFile out;
      const std::string path = modelFolder + "/" + model.file;
      // A short write or a failing close also counts. The comma expression sets error and returns
      // false in one statement.
      if (bytes.empty() || !out.Open(path.c_str(), "wb") ||
          out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() || out.Close() != 0)
        return error = "cannot write " + path, false;
    }
    Image* image = ModelwriterTreeImage(set);
    const std::string path = modelFolder + "/textures/" + texture + ".png";
    const bool written = image != nullptr && rtpng_ImageWrite(image, path.c_str()) != nullptr;
    if (image != nullptr) baimage_Destroy(image);
    if (!written) return error = "cannot write " + path, false;
  }
  return true;
}

// The walls and the block file on the running engine.
bool CompileTreeline(const std::string& base, const LakeBuildParams& params, const std::string& modelFolder,
                     std::string& error) {
  // The terrain's extent in x, for example 4 blocks of 32 cells of 2 units gives 256, which is
  // used to mirror the wall points.
  const float width = static_cast<float>(params.blocksAcross * params.cells) * params.cellSize;
  std::vector<std::vector<TreePoint>> stored;
  for (const std::vector<TreePoint>& wall : LakeShoreWalls(params)) {
    stored.emplace_back();
    for (TreePoint p : wall) stored.back().push_back(StoredWallPoint(width, p));
  }
  // endLast is true here, so every wall, the last one included, ends with the terminating point.
  if (!WriteWallFile(base + ".wal", TREELINE_WALL_VERSION, LAKE_TREE_SETS, stored, true))
    return error = "cannot write " + base + ".wal", false;
  std::unique_ptr<Terrain> terrain(Terrain::Open((base + ".trn").c_str(), true));
  if (terrain == nullptr) return error = "cannot open " + base + ".trn", false;
  // The generator is copied and then reseeded with the fixed seed, so the scatter compiled from
  // the same walls comes out the same each build. It is put back once loading and saving are done,
  // whether they succeeded or not.
  const TBRandomAdditive saved = TBSharedRandom;
  TBSharedRandom.DefaultSeed();
  TBSharedRandom.Seed(LAKE_TREE_SEED);
  TreelineManager trees(terrain.get());
  trees.modelFolder = modelFolder;
  trees.waterLevel = params.waterLevel;
  trees.SetMultiplier(LAKE_TREE_DENSITY);
  const bool loaded = trees.Load((base + ".wal").c_str());
  // Save is only attempted when Load succeeded.
  const bool saved_ = loaded && trees.Save((base + ".tre").c_str());
  TBSharedRandom = saved;
  if (!saved_) return error = "cannot compile " + base + ".tre", false;
  return true;
}

bool BuildOnEngine(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  const std::string models = params.modelFolder.empty() ? folder + "/models" : params.modelFolder;
  // Short-circuits, so nothing is compiled if any model or picture failed. The base path is
  // "<folder>/<name>/<name>"; with folder "out" and name "Pine" this gives "out/Pine/Pine.wal",
  // ".trn" and ".tre".
  return WriteTreeModels(models, error) &&
         CompileTreeline(folder + "/" + params.name + "/" + params.name, params, models, error);
}

}  // namespace

// Mirrors x within the terrain: with width 256, world (10, 40) is stored as (245, 40).
TreePoint StoredWallPoint(float width, TreePoint world) { return {width - 1.0f - world.x, world.z}; }

bool WriteWallFile(const std::string& path, uint16_t version, uint32_t mask,
                   const std::vector<std::vector<TreePoint>>& storedWalls, bool endLast) {
  TBFile file;
  if (!file.Open(path.c_str(), "wb") || !file.BeginChunk("WAL:")) return false;
  // Layout: a 16-bit version and a 32-bit mask, then for each wall a zero byte, its points and a
  // terminating point of (-1, 0).
  bool ok = TBWriteU16(file, version) && TBWriteU32(file, mask);
  for (size_t w = 0; ok && w < storedWalls.size(); ++w) {
    ok = TBWriteU8(file, 0);
    for (TreePoint p : storedWalls[w]) ok = ok && WritePoint(file, p);
    if (w + 1 < storedWalls.size() || endLast) ok = ok && WritePoint(file, {-1.0f, 0.0f});
  }
  // EndChunk and Close run even after a failed write; the result is true only when all three
  // succeed.
  return file.EndChunk() && file.Close() == 0 && ok;
}

std::vector<std::vector<TreePoint>> LakeShoreWalls(const LakeBuildParams& p) {
  // Walls given in the parameters are returned as they are, in world units.
  if (!p.shoreWalls.empty()) return p.shoreWalls;
  const float w = static_cast<float>(p.blocksAcross * p.cells) * p.cellSize;
  const float d = static_cast<float>(p.blocksDown * p.cells) * p.cellSize;
  // Three arcs with gaps between them, where the bank stays bare.
  const float arcs[3][2] = {{0.15f, 1.95f}, {2.30f, 3.90f}, {4.25f, 5.95f}};
  std::vector<std::vector<TreePoint>> walls;
  for (const auto& arc : arcs) {
    walls.emplace_back();
    const float rx = w * 0.5f * kRingRadius, rz = d * 0.5f * kRingRadius;
    // For example, a lake 256 units across gives rx = 256 * 0.5 * 0.68 = 87.04; for the first arc,
    // 1.8 * 87.04 / 6 is about 26.1, so there are 26 steps and 27 points, both ends included.
    const int steps = static_cast<int>((arc[1] - arc[0]) * std::max(rx, rz) / kPointSpacing);
    for (int i = 0; i <= steps; ++i) {
      const float a = arc[0] + (arc[1] - arc[0]) * static_cast<float>(i) / static_cast<float>(steps);
      walls.back().push_back({w * 0.5f + rx * detmath::CosF(a), d * 0.5f + rz * detmath::SinF(a)});
    }
  }
  return walls;
}

bool WriteTreeSet(const std::string& modelFolder, std::string& error) { return WriteTreeModels(modelFolder, error); }

bool BuildTreeline(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  // The running engine is reused only when its status is exactly ENGINE_STARTED; otherwise a
  // model-writer engine lives for the length of this call.
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED)
    return BuildOnEngine(folder, params, error);
  ModelwriterEngine engine;
  if (!engine.ok) return error = "cannot start an engine for the treeline", false;
  return BuildOnEngine(folder, params, error);
}
