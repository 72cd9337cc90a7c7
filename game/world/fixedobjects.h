// The lake's hand-placed models (docks, bridges, dams): a grid file whose cells are the terrain's
// blocks, each cell a list of placed models. FixedObjectManager keeps the file open and
// instantiates the cells near the camera into a small cache (the cell filled first leaves first,
// even one in view; a hit does not refresh it); the objects of a cell link themselves into the
// collision and fish-attraction lists and queue their visible ones on the scene's draw lists.
//
// Grid file ".fob", little-endian, packed:
//   header, 8 bytes: u16 version (3; another is reported and read on), u16 cell size, u16 name
//     count N, u16 record count R;
//   N model names, each ended by a NUL (at most 255 characters), files in "./models/";
//   R cell records of 44 bytes, ascending by key: u32 key (z << 16 | x), u32 file offset of the
//     cell's object block, u16 object count, u16 complexity (summed triangles), u32[8] linked
//     cell keys (0 ends the list);
//   each object block: u16 count, then count records of 47 bytes: u16 name index, f32[3]
//     position (y replaced at placement), f32[3] rotation (degrees about x, y, z), f32[3] scale,
//     f32 height offset, u8 size class switch (0: never hidden), u32 flags (FixedFileFlags).
// Open refuses, with a report, a header or table that does not fit the file; a name past the end
// ends the names; a cell whose block does not fit creates what fits; an object whose name index
// is past the names is skipped, with a report.
//
// Legacy grid ".shp": a Toolbox chunk "SHP:" holding u16 version, u16 cell-size exponent, u16
// record count and 12-byte records (u16 x, u16 z, u32 data, u16 object count, u16 unused), u16
// name count and NUL-ended names. Keys are mirrored in x ((z << 16) + W - 1 - x, W the terrain's
// width in blocks) and sorted; names become ".dff". A legacy grid creates no objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/tbarray.h"
#include "toolbox/tbfile.h"

class Camera;
class Object;
class Terrain;

constexpr uint16_t FOB_VERSION = 3;
constexpr uint32_t FOB_HEADER_BYTES = 8;
constexpr uint32_t FOB_RECORD_BYTES = 44;
constexpr uint32_t FOB_OBJECT_BYTES = 47;
constexpr int32_t FOB_LINKS = 8;
constexpr uint32_t FOB_MAX_NAME = 255;
constexpr uint32_t SHP_RECORD_BYTES = 12;

// The object flags a grid file gives (the low byte the file keeps; the rest are ObjectFlags).
enum FixedFileFlags : uint32_t {
  FIXED_NO_COLLISION = 0x1,  // not a collision structure
  FIXED_AT_WATER = 0x2,      // stands at the water level, not on the ground
  FIXED_FLOATING = 0x4,      // a FloatingObject
  FIXED_ATTRACTS = 0x10,     // a fish-attracting structure
};

// Size classes: 0 to 8 by triangle count, FIXED_CLASS_TOO_BIG from 400 triangles (drawn at no
// detail level).
constexpr uint8_t FIXED_CLASS_TOO_BIG = 10;
// The first of these a model's triangle count is below gives its class.
constexpr int32_t kSizeClassThresholds[9] = {10, 50, 100, 150, 200, 250, 300, 350, 400};
uint8_t FixedSizeClass(int32_t triangles);

// One object of a cell as the file holds it.
struct FixedObjectSpec {
  uint16_t nameIndex = 0;
  float position[3] = {};
  float rotation[3] = {};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float heightOffset = 0.0f;
  uint8_t sizeClass = 0;
  uint32_t flags = 0;
};

// A created object and what its cell gave it.
struct FixedInstance {
  Object* object = nullptr;  // owned by the record
  uint8_t sizeClass = 0;
  uint16_t modelIndex = 0;
  float heightOffset = 0.0f;
};

// One grid cell (a terrain block).
struct FixedObjectRecord {
  uint32_t key = 0;  // (z << 16) | x
  uint32_t dataOffset = 0;
  uint16_t objectCount = 0;  // once created, the objects actually made
  uint16_t complexity = 0;
  uint32_t links[FOB_LINKS] = {};
  uint8_t created = 0;
  uint8_t noData = 0;
  std::vector<FixedInstance> instances;
};

// The handle of an instantiated cell: destroying it deletes the record's objects.
class FixedCell {
 public:
  explicit FixedCell(FixedObjectRecord* record) : record(record) {}
  ~FixedCell();
  FixedCell(const FixedCell&) = delete;
  FixedCell& operator=(const FixedCell&) = delete;

  FixedObjectRecord* record;
};

struct FixedCacheEntry {
  FixedCell* cell;  // owned
  uint32_t x;
  uint32_t z;
  uint32_t stamp;
  uint8_t inView;
};

// The grid: the open file, its names and its sorted records.
class ObjectFile : public TBFile {
 public:
  ObjectFile() = default;
  ~ObjectFile() override;

  // A ".fob"; false, with a report, when it cannot be opened or its header, names or table do not
  // fit it.
  bool Open(const char* path);
  // A ".shp" for a terrain `gridWidth` blocks wide; false when the file or its chunk is missing
  // or the chunk does not hold its counts.
  bool OpenLegacy(const char* path, int32_t gridWidth);
  // Binary search by key; null when absent.
  FixedObjectRecord* FindRecord(uint32_t key);
  // Case-blind; -1 when absent.
  int32_t FindName(const char* name) const;
  // Deletes every created object, empties records and names, closes the file.
  void Close();

  uint16_t version = 0;
  uint16_t cellSize = 0;
  std::vector<FixedObjectRecord> records;
  std::vector<std::string> names;
  uint8_t legacy = 0;

 protected:
  // The objects of a cell's block as they fit the file.
  bool ReadObjectBlock(const FixedObjectRecord& record, std::vector<FixedObjectSpec>& objects);
  // The same block's bytes: its count, then the object records that fit.
  bool ReadRawBlock(const FixedObjectRecord& record, std::vector<uint8_t>& block);
};

class FixedObjectManager : public ObjectFile {
 public:
  // terrain: not owned. An empty grid and cache, capacity 1, update step 0.
  FixedObjectManager(Terrain* terrain, float waterLevel);
  // Clears the cache before the grid goes, so no cell points into freed records.
  ~FixedObjectManager() override;
  FixedObjectManager(const FixedObjectManager&) = delete;
  FixedObjectManager& operator=(const FixedObjectManager&) = delete;

  // ".fob" (case-blind) through Open, anything else through OpenLegacy.
  bool Load(const char* path);
  // n^2 with n = ceil(2 x viewDistance / cell size); 1 without a cell size.
  int32_t GetCacheSize(float viewDistance) const;
  // Sets the capacity and trims the cache to it, the smallest stamp leaving first.
  void SetCacheCapacity(int32_t capacity);
  void SetDetailLevel(int32_t level) { detailLevel = level; }
  // The time step handed to each drawn object's Update (the scene's frame time).
  void SetUpdateStep(float dt) { updateStep = dt; }

  // The cached cell, created when missing, and its links one level deep; null when it cannot be
  // created.
  FixedCell* RequestCell(uint32_t x, uint32_t z, bool setInView);
  // A new handle on the cell's created objects; null on a legacy grid, for a missing record or one
  // already created.
  FixedCell* CreateCell(uint32_t x, uint32_t z);
  void ClearCache();

  // Requests the cells of the camera's visible terrain boxes and queues their visible objects.
  void Render(Camera* camera);
  // The draw callback: context is the scene camera, index into VisibleObjects; 1.
  static int32_t DrawObject(void* context, int32_t index, int32_t passFlags);
  // Empties the visible list (the scene does it at the start of its render pass).
  static void ResetVisibleList();

  // Writes the created cells as a ".fob"; false, with a report, when the file cannot be made or a
  // cell with objects is not created (a legacy grid's never are).
  bool Save(const char* path);
  // A ".fob" of the cells whose indices lie in the rectangle (world units), their blocks copied
  // unchanged.
  bool ExportRegion(const float rect[4], const char* path);

  std::vector<FixedCacheEntry> cache;
  int32_t cacheCapacity = 1;
  Terrain* terrain;
  float waterLevel;
  int32_t detailLevel = 0;
  float updateStep = 0.0f;

  // Hands out the cache stamps; only grows.
  static uint32_t stampCounter;
  // The objects queued by the last Render; the draw entries index into it.
  static TBArray<Object*> VisibleObjects;

  // A name ended by its extension: the text from the last '.' on becomes ".dff"; a name without
  // '.' stays; an extension that is not 4 characters long is reported.
  static std::string ConvertLegacyFilename(const char* name);

 private:
  int32_t FindEntry(uint32_t x, uint32_t z) const;
  // Fills an entry for the cell (a new one, or the oldest of a full cache); null when the cell
  // cannot be created.
  FixedCacheEntry* FillEntry(uint32_t x, uint32_t z);
  void PlaceObject(FixedInstance& instance, const FixedObjectSpec& spec);
};
