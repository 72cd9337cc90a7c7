// The lake's scattered objects: water plants, grasses and small things, not stored one by one but
// as a table of types, each with its placement rules and the models that may stand for it. The
// manager loads one model Object per model entry and, per type, a pool of 9 x density instances
// split into 9 groups, one for each cell of the 3 x 3 block of cells around the camera; when the
// camera crosses into another cell, the groups that now cover new cells are scattered again by a
// generator seeded from the cell, so every visit shows the same objects in the same places.
//
// Type file ".rnd", a Toolbox chunk file, little-endian:
//   "RND:": u16 version (8; an older one shows "Heads Up!" and reads on), u16 type count, then per
//     type: NUL-ended name, u32 model count M, M records of 24 bytes (u32 tag id, f32 priority,
//     u32 class, u32 unused, f32 cull priority 0..1, u32 attributes), u16 materials, f32 minHeight,
//     f32 maxHeight, u32 placement, u32 visibility, u32 density, u32 flags, u32 zone, f32 clump,
//     f32 minScale, f32 maxScale, u32 typeAttributes;
//   "TAG:": u16 count, then per tag u16 id and a NUL-ended name (one of 511 characters or more
//     ends the table); the extension becomes ".dff".
// Compiled file ".rob", packed: u16 version 1, u16 type count, u16 name count, the NUL-ended
//   names, then per type u8 name index, u8 materials, placement, density, zone, visibility,
//   f32 minHeight, maxHeight, minScale, maxScale, clump, u32 flags, u32 typeAttributes, u8 model
//   count, then per model u8 name index, u8 class, u8 cull priority, f32 priority, u32 attributes.
// Readers stop, with a report, at a count, name or index that does not fit the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/batypes.h"
#include "game/world/drawlist.h"
#include "game/world/object.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbrandom.h"

class Camera;
class Terrain;
class RandomObjectManager;

constexpr uint16_t RND_VERSION = 8;
constexpr uint16_t ROB_VERSION = 1;
constexpr int32_t TEXT_FORM_VERSION = 1;
constexpr uint32_t RND_MODEL_BYTES = 24;
constexpr uint32_t RND_MAX_TAG_NAME = 510;
// Models of more triangles are dropped from their type.
constexpr int32_t RANDOM_MAX_TRIANGLES = 1000;
// The ".rob" holds name indexes and a type's model count in one byte each.
constexpr int32_t ROB_MAX_NAMES = 256;
constexpr int32_t ROB_MAX_TYPE_MODELS = 255;
constexpr uint32_t RANDOM_BUILD_SEED = 123456;
constexpr int32_t RANDOM_GROUPS = 9;

// Placement rules.
enum RandomPlacement : uint8_t {
  PLACE_MATERIAL = 0x1,  // the ground's material class meets `materials`
  PLACE_HEIGHT = 0x2,    // the ground height lies in the range above the water level
  PLACE_DEPTH = 0x4,     // the water depth lies in the range
  PLACE_ZONE = 0x10,     // the ground's zone is `zone` (0: any)
};

// Material classes of the terrain's materials.
enum MaterialClass : uint8_t {
  MATERIAL_B = 0x01,
  MATERIAL_G = 0x02,
  MATERIAL_L = 0x04,
  MATERIAL_D = 0x08,
  MATERIAL_R = 0x10,
  MATERIAL_M = 0x20,
  MATERIAL_S = 0x40,
};
// The class of a lower-case material name.
uint8_t MaterialClassOf(const char* name);

// Instance set flags (besides the type's attributes).
enum InstanceSetFlags : uint32_t {
  SET_HAS_NEAR = 0x1,  // typeAttributes bit 0: the type also gets a near set
  SET_NEAR = 0x2,
  SET_SCALED = 0x4,
};

// Instance state bits.
enum InstanceState : uint8_t {
  INSTANCE_PLACED = 0x1,
  INSTANCE_DRAWABLE = 0x2,
};

// The neighbour bits of the 3 x 3 window around the camera's cell, 0x0001 to 0x4000.
enum NeighbourMask : uint32_t {
  NEIGHBOURS_PLUS_Z = 0x0007,
  NEIGHBOURS_MINUS_Z = 0x7000,
  NEIGHBOURS_MINUS_X = 0x1041,
  NEIGHBOURS_PLUS_X = 0x4104,
  NEIGHBOURS_ALL = 0x71C7,
};

struct RandomObjectEntry {
  int32_t name = -1;  // index into the manager's names; -1 none
  float priority = 0.0f;
  uint8_t modelClass = 0;
  uint8_t cullPriority = 0;
  uint32_t attributes = 0;
  float weight = 0.0f;
};

struct RandomObjectType {
  int32_t name = -1;
  uint8_t materials = 0;
  uint8_t placement = 0;
  uint8_t density = 0;
  uint8_t zone = 0;
  uint8_t visibility = 0;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  float minScale = 1.0f;
  float maxScale = 1.0f;
  float clump = -1.0f;
  uint32_t flags = 0;
  uint32_t typeAttributes = 0;
  std::vector<RandomObjectEntry> models;

  bool Scaled() const { return minScale != 1.0f || maxScale != 1.0f; }
};

struct NearType {
  int32_t type;
  int32_t modelCount;
  int32_t firstModel;
};

// One scattered instance: a pose of a shared model.
class ObjectData : public CollisionStructure, public AttractionStructure {
 public:
  ObjectData();
  // Leaves the attraction list, then the collision list.
  ~ObjectData() override;
  ObjectData(const ObjectData&) = delete;
  ObjectData& operator=(const ObjectData&) = delete;

  int32_t GetReserved() override { return 0; }
  uint32_t GetFlags() override { return flags; }
  const float* GetScale() override;
  Matrix* GetMatrix() override { return &matrix; }
  // The model's own box, untransformed.
  const float* GetBoundingBox() override;
  float GetRadius() override { return radius; }
  Point3F* GetCenter(Point3F* out) override;

  // Heading, radius, scale and flags from the model; draws from the manager's generator.
  void Init(RandomObjectManager* owner, int32_t modelIndex, const RandomObjectType& type, uint32_t setFlags);
  // The shared model posed at the instance.
  Object* PoseModel();
  void Unplace();

  RandomObjectManager* manager = nullptr;
  int32_t modelIndex = 0;
  Point3F position{};
  float heading = 0.0f;
  float radius = 0.0f;
  float scale = 1.0f;
  Point3F centre{};
  uint32_t flags = 0;
  uint8_t state = 0;
  uint8_t group = 0;
  Matrix matrix{};
};

struct InstanceSet {
  std::unique_ptr<ObjectData[]> instances;
  int32_t count = 0;
  int32_t typeIndex = 0;
  int32_t density = 0;
  int32_t firstModel = 0;
  int32_t modelCount = 0;
  uint32_t flags = 0;
  uint32_t pending = 0;
};

class RandomObjectManager {
 public:
  // terrain: not owned; its material names are lower-cased in place and classed.
  RandomObjectManager(Terrain* terrain, float waterLevel);
  virtual ~RandomObjectManager();
  RandomObjectManager(const RandomObjectManager&) = delete;
  RandomObjectManager& operator=(const RandomObjectManager&) = delete;

  // A ".rnd"; true when its "RND:" chunk was found.
  bool LoadTypes(const char* path);
  // A ".rob"; false, with a report, when it cannot be opened or does not hold its header.
  bool LoadCompiled(const char* path);
  // False, with a report, with more than ROB_MAX_NAMES names, a type of more than
  // ROB_MAX_TYPE_MODELS models, or when the file cannot be made.
  bool SaveCompiled(const char* path);
  // The text form; true when a type was read (the objects are rebuilt).
  bool ImportText(const char* path);
  // Writes only when the types did not come from a ".rnd".
  bool ExportText(const char* path);

  // Case-blind; appended when absent and `add`, else -1.
  int32_t FindName(const char* name, bool add);
  const char* Name(int32_t index) const;
  void ClearNames();
  // Unlinks and frees every instance set and deletes every model.
  void ClearInstances();

  // Models, sets and instances from the types.
  void CreateObjects();
  // Places the groups that the camera's move brings into its 3 x 3 window.
  void UpdateVisibility(Camera* camera);
  void UpdateVisibilityAt(const Point3F& cameraPosition);
  // Places one group; false only when the terrain block under the cell is not cached.
  bool PlaceCell(int32_t setIndex, float originX, float originZ);
  // Queues the visible instances on the draw lists.
  void Render(Camera* camera);
  // The draw callback: context is the scene camera, index into VisibleInstances; 1.
  static int32_t DrawInstance(void* context, int32_t index, int32_t passFlags);
  // How many of this frame's scattered entries on `list` stand within `reach` of (x, z) across the
  // ground: what a frame queued near a point, read after it is drawn.
  static int32_t QueuedNear(const TBArray<DrawEntry>& list, float x, float z, float reach);
  // Instances do not move: nothing to step.
  void Update(float) {}
  void SetDetailLevel(int32_t level) { detailLevel = level; }

  Terrain* terrain;
  float waterLevel;
  int32_t attemptFactor = 1;
  int32_t nearDensityFactor = 1;
  std::vector<RandomObjectType> types;
  std::vector<NearType> nearTypes;
  std::vector<InstanceSet> instanceSets;
  std::vector<Object*> models;            // owned, one a kept model entry
  std::vector<uint8_t> modelSizeClasses;  // the posed model's class byte, one a model
  uint8_t materialClass[256] = {};
  uint8_t placementReset = 0;
  int32_t detailLevel = 8;
  uint8_t loadedFromRnd = 0;
  std::vector<std::string> names;
  // Headings, scales and every cell's scatter.
  TBRandom32 random;
  Point3F lastPosition{};

  // The instances queued by the last Render; the draw entries index into it.
  static TBArray<ObjectData*> VisibleInstances;

 private:
  void ClassifyMaterials();
  void ClampVisibility();
  void RemoveExcludedModels();
  void ConvertLegacy();
  float CellSize(const RandomObjectType& type) const;
};
