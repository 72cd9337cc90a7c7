// The ground of a lake: a regular height field cut into square blocks of n x n cells, read from
// the terrain file on demand into a small cache (the block loaded first leaves first; a hit does
// not refresh it), built into engine clumps when they come into view, and asked for heights,
// slopes and ground materials. World x and z span the ground, y is up; block (bx, bz) covers
// x from bx * B to (bx + 1) * B with B = n x cell size, and z likewise. A point outside the
// blocks, or outside the cells of the block it truncates to, is an absent block: height 0, no
// surface.
//
// The terrain file ".trn", little-endian:
//   header, 284 bytes: u32 version (a compiled export writes 7, which Open refuses), i32 blocks
//     across, i32 blocks down, i32 n, i32 cell size, f32 height scale, u8 lowest and u8 highest
//     height step, 2 unused, f32 band top height, f32 water level (both the lake terrain's), 248
//     unused;
//   u32 names length L, then L bytes: the texture names, each ended by a NUL;
//   blocks across x blocks down u32 block offsets, row by row; 0 = no block;
//   each block at its offset: i32 x, i32 z of its corner, u8 lowest, u8 highest height step,
//     2 unused; (n + 1)^2 samples of 6 bytes, row by row (z outer): height step, normal x, y, z
//     (byte x 0.007843138 - 1), material A (index into the names), material B (low 3 bits: the
//     cell's texture orientation); u16 partition count and the partitions (laketerrain.h).
// Open refuses, with a report, a header, names or offset table that does not fit the file or
// describes no usable grid; a block that does not fit the file is absent, with a report.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"

class FacetCamera;
class TBFile;
class TerrainBlock;
class TerrainPartition;
struct Atomic;
struct Clump;
struct Geometry;
struct Light;
struct Material;
struct Texture;

constexpr uint32_t TERRAIN_HEADER_BYTES = 284;
constexpr uint32_t TERRAIN_BLOCK_RECORD_BYTES = 12;
constexpr uint32_t TERRAIN_SAMPLE_BYTES = 6;
// The version of the compiled export, which only the engine's stream reader takes.
constexpr uint32_t TERRAIN_COMPILED_VERSION = 7;
// The version the builder writes.
constexpr uint32_t TERRAIN_FILE_VERSION = 1;
// A vertex code's 14 bits must reach every sample of a block: n + 1 <= 128.
constexpr int32_t TERRAIN_MAX_CELLS = 127;
constexpr int32_t TERRAIN_MAX_BLOCKS = 4096;      // along either side
constexpr int32_t TERRAIN_MAX_CELL_SIZE = 65536;  // world units
constexpr float TERRAIN_NORMAL_SCALE = 0.007843138f;

// The header fields, as the file holds them.
struct TerrainHeader {
  uint32_t version = TERRAIN_FILE_VERSION;
  int32_t blocksAcross = 0;
  int32_t blocksDown = 0;
  int32_t cells = 0;  // n, cells along a block's side
  int32_t cellSize = 0;
  float heightScale = 1.0f;
  uint8_t lowestStep = 0;
  uint8_t highestStep = 0;
  float bandTop = 0.0f;
  float waterLevel = 0.0f;
};
// The 284 header bytes of the fields (unused bytes zero), and back.
void TerrainHeaderBytes(const TerrainHeader& header, uint8_t (&bytes)[TERRAIN_HEADER_BYTES]);
TerrainHeader TerrainHeaderOf(const uint8_t (&bytes)[TERRAIN_HEADER_BYTES]);

// What Terrain::Save writes: the header bytes as they stand; the whole sample grid,
// (blocks across x n + 1) samples a row, (blocks down x n + 1) rows, 6 bytes each; one partition
// list a block, row by row (null: no partitions anywhere); the names block.
struct TerrainDescription {
  uint8_t header[TERRAIN_HEADER_BYTES] = {};
  const uint8_t* samples = nullptr;
  const std::vector<TerrainPartition>* partitions = nullptr;
  const char* names = nullptr;
  uint32_t namesLength = 0;
};

// A rectangle in world units.
struct TerrainRect {
  float x0, z0, x1, z1;
};

// Out of Terrain::GetSurface.
struct TerrainSurface {
  float height = 0.0f;
  V3d normal{0.0f, 1.0f, 0.0f};  // unit length unless degenerate
  uint8_t materialA = 0;
  uint8_t materialB = 0;
};

// How Terrain::FindBlock fetches a block that is not cached.
enum TerrainLoad : int32_t {
  TERRAIN_CACHED_ONLY = 0,  // not cached: null
  TERRAIN_LOAD = 1,         // read it
  TERRAIN_LOAD_CLUMP = 2,   // read it and build its clump
};

class Terrain {
 public:
  Terrain(int32_t blocksAcross, int32_t blocksDown, int32_t cells, int32_t cellSize, float heightScale, bool prelit);
  virtual ~Terrain();
  Terrain(const Terrain&) = delete;
  Terrain& operator=(const Terrain&) = delete;

  // names: a null-terminated list. Reads each texture from the terrain texture folder; one that
  // cannot be read is reported and skipped. The material count.
  virtual int32_t LoadMaterials(const char* const* names);
  virtual void FreeMaterials();
  // Flags the blocks of the camera's sectors visible, loading and building them, and draws them.
  virtual void Render(FacetCamera* camera);
  // The visibility pass alone: flags the blocks of the camera's sectors visible (and only those),
  // loading and building them.
  void MarkVisible(FacetCamera* camera);
  // A new block read from the file; null without a file, for an absent block or one that does not
  // fit the file.
  virtual TerrainBlock* LoadBlock(int32_t bx, int32_t bz);
  // False in the base.
  virtual bool Export(const char* path);
  // A new terrain file holding only the blocks in the rectangle.
  virtual bool SaveRegion(const char* path, const TerrainRect& rect);
  virtual void SetDetailLevel(int32_t level);

  // The terrain of the file, which it keeps open; null with a report.
  static Terrain* Open(const char* path, bool prelit);
  // Writes a complete terrain file, making the folders on the path first.
  static bool Save(const char* path, const TerrainDescription& description);

  TerrainBlock* FindBlock(int32_t bx, int32_t bz, TerrainLoad load, bool visible);
  float GetHeight(const Point3F& point);  // x and z of the point
  float GetHeight2D(float x, float z);
  bool GetSurface(float x, float z, TerrainSurface& out);
  // k^2 with k = ceil(2 x range / B): the blocks a view of that range may need.
  int32_t BlocksForRange(float range) const;
  // Splits the names block into a list and loads the materials; the material count.
  int32_t ParseMaterialNames();
  void CloseFile();
  // Trims the cache to `capacity` entries, the oldest loads leaving first.
  void SetCacheCapacity(int32_t capacity);

  int32_t BlockSize() const { return cells * cellSize; }
  int32_t Width() const { return blocksAcross * BlockSize(); }
  int32_t Depth() const { return blocksDown * BlockSize(); }
  int32_t MaterialCount() const { return materials.count; }

  struct CacheEntry {
    TerrainBlock* block;  // owned
    int32_t bx;
    int32_t bz;
    uint32_t stamp;
    bool visible;
  };

  int32_t blocksAcross;
  int32_t blocksDown;
  int32_t cells;
  int32_t cellSize;
  float heightScale;
  float lowestHeight = 0.0f;
  float highestHeight = 0.0f;
  bool prelit;
  TBArray<Material*> materials{0, 5};
  TBArray<Texture*> textures{0, 5};
  TBArray<CacheEntry> cache{0, 5};
  int32_t cacheCapacity = 1;
  TBFile* file = nullptr;  // owned
  std::vector<uint32_t> offsets;
  std::vector<char> names;  // each ended by a NUL; one more NUL closes the block
  uint32_t namesLength = 0;

  // Set by the lake scene; the sun's direction and the ambient light's red prelight the blocks.
  static Light* sunLight;
  static Light* ambientLight;
  // Where the textures are read from.
  static const char* textureFolder;
  // Hands out the cache stamps; only grows.
  static uint32_t useCounter;

 protected:
  // The steps Open shares with the lake terrain: the header, the names and the offsets.
  static bool ReadHeader(TBFile& file, TerrainHeader& header);
  bool ReadNamesAndOffsets(TBFile& file);
  // Opens the file into the terrain `make` builds from its header (kept in `header`); null when
  // the file does not open or does not hold.
  using Maker = Terrain* (*)(const TerrainHeader& header, bool prelit);
  static Terrain* OpenWith(const char* path, bool prelit, TerrainHeader& header, Maker make);
  // Reads the record and samples of a block that fits the file into `block`; the file stands
  // after the samples.
  bool ReadBlock(int32_t bx, int32_t bz, TerrainBlock& block);
  // The cache entry of (bx, bz), or -1.
  int32_t FindEntry(int32_t bx, int32_t bz) const;
  // The block of (x, z) and the local point; null when absent.
  TerrainBlock* BlockAt(float x, float z, float& localX, float& localZ);
};

class TerrainBlock {
 public:
  explicit TerrainBlock(Terrain* owner);
  virtual ~TerrainBlock();
  TerrainBlock(const TerrainBlock&) = delete;
  TerrainBlock& operator=(const TerrainBlock&) = delete;

  // True at once when it exists; false when the geometry cannot be made.
  virtual bool CreateClump();
  virtual void Render(FacetCamera* camera);

  // Fills the block from its 12-byte record and (n + 1)^2 raw samples; dithers the inner heights
  // from a seed of the block's position.
  void Init(const uint8_t* record, const uint8_t* samples);
  // x and z relative to the block's corner; a point outside its cells is absent (0, false).
  float GetHeight(float x, float z) const;
  bool GetSurface(float x, float z, TerrainSurface& out) const;
  void DestroyClump();

  float Height(int32_t i, int32_t j) const { return heights[static_cast<size_t>(j) * (owner->cells + 1) + i]; }
  // The prelit colour of a normal under the terrain's sun and ambient light.
  static RGBA PrelitColour(const V3d& normal);

  Terrain* owner;
  int32_t x = 0;
  int32_t z = 0;
  std::vector<float> heights;  // (n + 1)^2, row by row
  std::vector<V3d> normals;
  std::vector<uint8_t> materialA;  // n^2, one a cell
  std::vector<uint8_t> materialB;
  Clump* clump = nullptr;
  float lowestHeight = 0.0f;
  float highestHeight = 0.0f;
};

// The light that prelights the blocks: the negated "at" of the sun's frame, (0, -1, 0) without a
// sun; and the ambient light's red, 0 without one.
V3d TerrainLightDirection();
float TerrainAmbient();
// Seeks from the start; false unless it got there.
bool TerrainSeek(TBFile& file, uint32_t position);
// A clump on a frame at (x, 0, z); null when it cannot be made.
Clump* NewBlockClump(int32_t x, int32_t z);
// An atomic with its own frame under the clump's, holding the geometry (the caller keeps its
// reference); null when it cannot be made.
Atomic* AddBlockAtomic(Clump* clump, Geometry* geometry);
// The sample grid's texture orientation: material B's low 3 bits.
constexpr uint8_t TERRAIN_ORIENTATION_MASK = 0x07;
