// The wooded shore: trees scattered around the designers' shore lines ("walls"), or read already
// compiled from a block file, drawn as crossed cards with alpha test.
//
// Wall file ".wal": a Toolbox chunk "WAL:" whose payload is
//   u16 version (1005; another is reported and read on), u32 tree-set mask (TREESET_* bits),
//   then walls until the end of the file: one ignored byte, then points of two f32 (x, z), ended
//   by a point whose x is below 0 (consumed, dropped) or by the end of the file.
// Points are stored mirrored in x: the loader keeps (E - x, z) with E = the terrain's width - 1.
// A wall of fewer than two points is dropped; a point that is cut short or not finite is dropped
// with a report.
//
// Block file ".tre", little-endian: u32 version 1, i32 block size (world units), i32 entry count,
// i32 blocks across, i32 blocks down; the table of count entries of 12 bytes: u32 key
// (bx + bz x 65536) in strictly ascending order, u32 file position of the block's clump, 4 bytes
// written as 0 (the first kept as "loaded" at run time); then each block's clump chunk in the
// engine's stream format. Its atomics are the trees of layer groups 0, 1, 2 (layer mod 3), each a
// geometry of two crossed quads a tree in world coordinates. OpenBlockFile refuses, with a
// report, a header or table that does not fit the file; a block whose clump lies past the end or
// does not read is not loaded, with a report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/terrain.h"
#include "toolbox/tbarray.h"

class Camera;
class FacetCamera;
class Object;
class TBFile;
struct Clump;
struct Stream;

constexpr uint16_t TREELINE_WALL_VERSION = 1005;
constexpr uint32_t TREELINE_BLOCK_VERSION = 1;
constexpr uint32_t TREELINE_HEADER_BYTES = 20;
constexpr uint32_t TREELINE_ENTRY_BYTES = 12;
constexpr int32_t TREELINE_MAX_DENSITY = 3;
constexpr int32_t TREELINE_LAYER_GROUPS = 3;
constexpr int32_t TREELINE_MAX_BLOCKS = 4096;  // along either side of a block file
// Trees farther than this (squared) from the camera are not drawn in wall mode.
constexpr float TREELINE_DRAW_DISTANCE2 = 4000000.0f;
constexpr float TREELINE_TREE_RADIUS = 10.0f;
// A compiled tree stands only above the water level by more than this.
constexpr float TREELINE_ABOVE_WATER = 0.25f;

// Tree-set mask bits: each adds four models, in bit order.
enum TreeSetBits : uint32_t {
  TREESET_DESERT = 0x01,
  TREESET_FIR = 0x02,
  TREESET_PINE = 0x04,
  TREESET_CYPRESS = 0x08,
  TREESET_SCRUB = 0x10,
  TREESET_ALL = 0x1F,
};
constexpr int32_t TREESET_MODELS_A_BIT = 4;
// The model names of a mask bit's index (0 to 4).
extern const char* const kTreeSetModels[5][TREESET_MODELS_A_BIT];

struct TreePoint {
  float x, z;
};

class TreelineManager;

struct TreelineWall {
  TBArray<TreePoint> points{0, 5};
  TreelineManager* manager = nullptr;
  float weight = 1.0f;  // not used further
};

struct TreeInstance {
  float x, y, z;  // y is -1 until its block is first used
  float scale;
  uint8_t layer;   // m + 3 (p mod 3): the scatter pass m at wall point p
  int32_t block;   // bz x blocks across + bx
  Object* model;   // one of the manager's tree models
};

// The trees of one terrain block.
struct TreeList {
  std::vector<TreeInstance> instances;
  bool heightsDone = false;
};

struct TreelineEntry {
  uint32_t key;       // bx + bz x 65536
  uint32_t position;  // of the block's clump in the file
  uint8_t loaded;
};

class TreelineBlock {
 public:
  TreelineBlock(TreelineManager* owner, int32_t entry) : owner(owner), entry(entry) {}
  // Destroys the clump and clears the entry's loaded flag.
  ~TreelineBlock();
  TreelineBlock(const TreelineBlock&) = delete;
  TreelineBlock& operator=(const TreelineBlock&) = delete;

  TreelineManager* owner;
  int32_t entry;  // index into the table
  Clump* clump = nullptr;
};

class TreelineManager {
 public:
  // terrain: not owned; gives the blocks and the heights in wall mode. Density 1.
  explicit TreelineManager(Terrain* terrain);
  virtual ~TreelineManager();
  TreelineManager(const TreelineManager&) = delete;
  TreelineManager& operator=(const TreelineManager&) = delete;

  // A wall file, or a block file (no "WAL:" chunk); true when a treeline is ready.
  virtual bool Load(const char* path);
  // Closes any open block file first; false (reported) when the file does not open or hold.
  bool OpenBlockFile(const char* path);
  void CloseBlockFile();
  // Wall mode: builds the tree models and scatters the instances from the shared generator.
  void InitShapes();
  // Density 0 to 3; another is reported and not stored.
  void SetMultiplier(int32_t density);
  // Level 0: density 0, else (level - 1) / 3 + 1.
  void SetDetailLevel(int32_t level);
  // k^2 with k = ceil(2 x range / block size).
  int32_t BlocksForRange(float range) const;
  // Trims the block cache to `capacity` entries, the oldest loads leaving first.
  void SetCacheCapacity(int32_t capacity);

  // Wall mode: the trees of block index bz x across + bx, their heights taken the first time;
  // null outside the terrain or in block mode.
  TreeList* LoadTrees(int32_t index);
  // Block mode: a new block of the key with its clump read; null when the key is absent, already
  // loaded, or its clump does not read.
  TreelineBlock* LoadBlock(uint32_t key);
  // Block mode: the cached block of the key, loaded when missing.
  TreelineBlock* FindBlock(uint32_t key, bool visible);

  // Wall mode: queues the trees of the visible blocks on the above-surface draw list.
  void Render(Camera* camera);
  // Block mode: draws the clumps of the visible blocks with alpha test and no culling.
  void RenderBlocks(FacetCamera* camera);
  // The draw-list callback of a queued tree: context is the scene camera.
  static int32_t DrawTree(void* context, int32_t index, int32_t passFlags);

  // Compiles the walls' trees into a block file (wall mode only).
  bool Save(const char* path);
  // Copies the blocks of the rectangle of the open block file into a new one.
  bool SaveRegion(const char* path, const TerrainRect& rect);

  bool BlockMode() const { return blockFile != nullptr; }
  int32_t TreeCount() const;

  struct CacheEntry {
    TreelineBlock* block;  // owned
    uint32_t key;
    uint32_t stamp;
    bool visible;
  };

  TBArray<TreelineWall*> walls{0, 5};  // owned
  uint32_t mask = 0;
  TBArray<const char*> modelNames{0, 5};
  std::vector<TreeList> lists;  // one a terrain block, row by row
  int32_t blockCount = 0;
  int32_t blocksAcross = 0;
  int32_t blocksDown = 0;
  int32_t density = 1;
  TBFile* blockFile = nullptr;  // owned; null in wall mode
  Stream* stream = nullptr;     // over the block file
  TBArray<CacheEntry> cache{0, 5};
  int32_t cacheCapacity = 1;
  std::vector<TreelineEntry> table;
  int32_t entryCount = 0;
  int32_t blockSize = 0;
  TBArray<Object*> models{0, 5};  // owned, one a model name
  Terrain* terrain;
  float waterLevel = 0.0f;
  // Where the tree models are read from, and their textures from its "textures" folder.
  std::string modelFolder = "./models";

  // The alpha-test reference of the compiled trees.
  static uint32_t alphaReference;
  // The trees queued by the last Render (class-wide, as the draw list's indices point into it).
  static TBArray<const TreeInstance*> drawList;
  // Hands out the cache stamps; only grows.
  static uint32_t useCounter;

 private:
  void FreeTrees();
  void FreeWalls();
  bool ReadWalls(TBFile& file);
  bool ReadBlockTable(TBFile& file);
  void TakeHeights(TreeList& list);
  void ShowAtomics(Clump* clump) const;
  int32_t FindEntry(uint32_t key) const;
};
