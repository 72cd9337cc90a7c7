// The ground of a lake: a terrain whose blocks are drawn as up to three partitions read from the
// file. Partition 0 is drawn while the camera is above the water, partition 2 while it is at or
// below it, partition 1 always; partitions 1 and 2 carry a second texture layer: the height-band
// tint above the water, the water's animated underwater texture below it.
//
// A partition in the file, after a block's samples (a u16 count of them):
//   u32 id (0 to 2); u32 code count nA; when nA != 0: u32 quad count Q (4Q vertices),
//   u32 triangle count T, u32 row count nB, nB u16 row starts, nA u16 vertex codes.
// A vertex code's low 14 bits are a sample index (i + j (n + 1)); bit 14: the sample gives four
// vertices to the partition; bit 15: the cell whose first corner it is belongs to the partition.
// Row start j is the number of the first quad of sample row j (quads count the samples with bit
// 14, in sample order). A partition that does not fit its block (counts past the block's samples
// and cells, a code past the samples, a quad or triangle past its counts) is refused with a report.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/terrain.h"

struct Pipeline;

// Vertex code bits.
constexpr uint16_t PARTITION_SAMPLE_MASK = 0x3FFF;
constexpr uint16_t PARTITION_VERTICES = 0x4000;
constexpr uint16_t PARTITION_CELL = 0x8000;

enum TerrainPartitionId : uint32_t {
  PARTITION_ABOVE = 0,  // drawn above the water
  PARTITION_SHORE = 1,  // always drawn; band tint or underwater texture
  PARTITION_BELOW = 2,  // drawn at or below the water
  PARTITION_IDS = 3,
};

class TerrainPartition {
 public:
  // Reads one partition of a block of n cells a side; false (reported) when the file is not open,
  // the record is cut short or does not fit the block.
  bool Read(TBFile& file, int32_t cells);
  bool Write(TBFile& file) const;

  std::vector<uint16_t> codes;
  uint32_t id = 0;
  uint32_t quadCount = 0;
  uint32_t triangleCount = 0;
  uint32_t rowCount = 0;
  std::vector<uint16_t> rowStarts;
};

// The texture corners (u, v) of c0 ... c3 for each orientation 0 ... 7.
struct TerrainCorners {
  float u[4];
  float v[4];
};
const TerrainCorners& TerrainCornerEntry(uint8_t orientation);

class LakeTerrain : public Terrain {
 public:
  LakeTerrain(int32_t blocksAcross, int32_t blocksDown, int32_t cells, int32_t cellSize, float heightScale, bool prelit);
  ~LakeTerrain() override;

  // The lake terrain of the file; null with a report.
  static LakeTerrain* Open(const char* path, bool prelit);

  // The base's materials, each with the dual-texture effect and clamped addressing, and the band
  // texture.
  int32_t LoadMaterials(const char* const* names) override;
  void FreeMaterials() override;
  // Switches the second layer by the camera's side of the water, then draws the blocks.
  void Render(FacetCamera* camera) override;
  TerrainBlock* LoadBlock(int32_t bx, int32_t bz) override;
  // The compiled form: a version-7 header (no names), the offsets, and each block's heights
  // (f32), material A and B bytes and its clump in the engine's stream format. Only the engine
  // reads it; Open refuses it.
  bool Export(const char* path) override;
  // The detail switch: partition 1 keeps its effect pipeline at or above the threshold.
  void SetDetailLevel(int32_t level) override;

  Texture* bandTexture = nullptr;  // owned
  bool cameraAboveWater = false;
  Texture* lastUnderwater = nullptr;
  float bandTop = 0.0f;
  float fileWaterLevel = 0.0f;
  bool detailOn = true;
  float waterLevel = 0.0f;  // set by the lake scene, given to the water
  bool skipSurfacePartitions = false;
  std::vector<uint16_t> scratch;  // (n + 2)(n + 1)
  Texture* underwaterTexture = nullptr;  // the water's current frame, stored by the scene

  // The band tint: bytes 0 to 2 red, green, blue.
  static uint32_t bandTint;
  static int32_t detailThreshold;
  // The pipeline of the last atomic given material effects.
  static Pipeline* effectPipeline;
};

class LakeTerrainBlock : public TerrainBlock {
 public:
  explicit LakeTerrainBlock(LakeTerrain* owner) : TerrainBlock(owner) {}
  ~LakeTerrainBlock() override;

  bool CreateClump() override;
  void Render(FacetCamera* camera) override;

  LakeTerrain& Lake() const { return *static_cast<LakeTerrain*>(owner); }

  uint32_t partitionPosition = 0;
  TBArray<Atomic*> atomics[PARTITION_IDS];  // by partition id
  uint32_t flags = 0;
};

// LakeTerrainBlock flags.
constexpr uint32_t LAKEBLOCK_REFRESH_LAYER = 0x1;  // the second texture layer must be refreshed

// The engine camera's height (its frame's position), 0 without one.
float TerrainCameraHeight(FacetCamera* camera);
