// The steps of a world-import build: build sectors and plane nodes, the measure of
// a candidate plane, the partition schemes, the merging of coplanar triangles, and
// the toolkit's process-wide state they share.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport.h"
#include "facet/world/baworld.h"

// Node types of a build tree besides the plane axes 0, 4 and 8.
constexpr int32_t BUILDSECTOR_TYPE = -2;
constexpr int32_t ATOMICSECTOR_TYPE = -1;

// Toolkit error codes beside the engine's shared ones.
constexpr int32_t IMPORTERR_TRIANGLECOUNT = 1;
constexpr int32_t IMPORTERR_TOODEEP = 5;
// A world sector's triangle names a vertex it does not have.
constexpr int32_t IMPORTERR_BADVERTEXINDEX = static_cast<int32_t>(0x80000019);

// What one world sector can hold: 16-bit counts, and a window of 256 materials.
constexpr int32_t SECTOR_MAX_VERTICES = 65535;
constexpr int32_t SECTOR_MAX_TRIANGLES = 65535;
constexpr int32_t SECTOR_MATERIAL_WINDOW = 256;

// One entry of a sector's polygon run: a vertex, or (vertex null) the terminator
// that ends a polygon and carries its material and user data.
struct BoundaryEntry {
  WorldImportVertex* vertex;
  void* userData;
  int16_t materialIndex;
  uint8_t hasAlpha;
};

// Inside the world build a split's sides hold no vertex array of their own (vertices
// null, numVertices still the count of distinct vertices their entries use): their
// entries point into the vertices of the sectors they came from and of those sectors'
// splits, which live until the sides are done. A leaf gets its own array.
struct BuildSector {
  int32_t type;  // BUILDSECTOR_TYPE
  WorldImportVertex* vertices;
  int32_t numVertices;
  BoundaryEntry* boundaries;
  int32_t numBoundaries;  // terminators included
  int32_t numPolygons;
  BoundingBox boundingBox;
  float overlap;
  int32_t maxNumMaterials;
  // The box of the vertices the entries use, as a split's side finds it on its way: known
  // (1) only from the split that made a side inside the world build until the side becomes a leaf.
  int32_t usedBoxKnown;
  BoundingBox usedBox;
};

// Inner node of a build tree: the world's plane sector itself, so that the finished
// tree becomes the world's without copying. Its subtrees are plane nodes or build
// sectors until the conversion, which leaves plane nodes and atomic sectors.
using BuildPlaneSector = PlaneSector;
inline Sector* nhs_AsSector(void* node) { return static_cast<Sector*>(node); }
inline int32_t nhs_NodeType(const void* node) { return static_cast<const Sector*>(node)->type; }

// True for a sector whose entries point into vertices it does not own.
inline bool nhs_SharesVertices(const BuildSector* sector) {
  return sector->vertices == nullptr && sector->numVertices > 0;
}

// Calls visit(vertex) once for each vertex of the sector: its own array in order, or for
// a sector that shares its vertices, those its entries use in order of first use (marked
// in their scratch0, which visit must leave alone).
template <typename Visit>
void nhs_ForEachVertex(BuildSector* sector, Visit visit) {
  if (!nhs_SharesVertices(sector)) {
    for (int32_t i = 0; i < sector->numVertices; ++i) visit(sector->vertices[i]);
    return;
  }
  const BoundaryEntry* end = sector->boundaries + sector->numBoundaries;
  for (const BoundaryEntry* e = sector->boundaries; e < end; ++e) {
    if (e->vertex != nullptr) e->vertex->scratch0 = 0;
  }
  for (const BoundaryEntry* e = sector->boundaries; e < end; ++e) {
    if (e->vertex == nullptr || e->vertex->scratch0 != 0) continue;
    e->vertex->scratch0 = 1;
    visit(*e->vertex);
  }
}

// A candidate plane and its measure against a sector.
struct Partition {
  int32_t type;
  float value;
  float maxLeftValue;
  float minRightValue;
  int32_t cutCount;
  int32_t leftCount;
  int32_t rightCount;
  int32_t overlapCutCount;
  int32_t overlapLeftCount;
  int32_t overlapRightCount;
  int32_t leftMaterialCount;
  int32_t rightMaterialCount;
  int32_t sharedMaterialCount;
  int32_t materialCount;
  float leftOverlap;
  float rightOverlap;
};
static_assert(sizeof(Partition) == 16 * 4);

using WorldImportPartitionEvaluator = float (*)(BuildSector* sector, int32_t* depth, Partition* partition,
                                                void* data);
// 1 when a candidate was written, 0 when there are no more; *counter is 0 on the first call.
using WorldImportPartitionEnumerator = int32_t (*)(BuildSector* sector, int32_t* depth, Partition* partition,
                                                   void* data, int32_t* counter);

// The module record the default selector gets as its data: the quantile bucket
// count and the two thresholds the conditioning reads.
struct DefaultSelectorData {
  float numBuckets;
  float weldThreshold;
  float angularThreshold;
  float unused;
};

// Where the quantile enumerator stands between calls.
struct QuantileKey {
  float key;
  int32_t vertex;
};
struct QuantileState {
  QuantileKey* keys;     // one block with the positions
  V3d* positions;        // the sector's vertex positions, in vertex order
  int32_t numKeys;
  int32_t axis;  // 0, 1, 2
  int32_t lo, hi, position;
  int64_t lastBucket;
  double scale;
  int32_t flat;  // the 40 % and 60 % keys are equal: the axis yields its 40 % key once
  // With every coordinate of the sector a number other than -0, the keys are bare values (over
  // the keys' block), these the current axis's: the walk then depends only on each axis's values,
  // not on their order.
  float* values;
  BoundingBox range;  // about the bare values: the histogram's range
};

// The walk a guide-tree scheme follows over its copy of a guide tree.
struct GuideTreeSchemeData {
  GuideKDNode* tree;
  GuideKDNodeList walk;
};

// The memory a world build owns while it runs: build sectors taken from blocks of slots, and
// one scratch block for each kind of temporary a sector's selection or split makes, grown when
// a sector needs more and handed out again, all freed when the build ends. Outside a world
// build the same calls take and give back engine memory one block at a time.
enum class Scratch : int32_t {
  extents,        // the polygons' extents on the three axes
  sortedExtents,  // one axis's extents in order
  quantileKeys,   // the quantile search's keys and positions
  intervals,      // the gap search's intervals
  leftEntries,    // the entries a split gives its sides
  rightEntries,
  count
};
struct ScratchBlock {
  void* block;
  size_t room;
  size_t lentBytes;  // what the taker may use
  bool lent;         // handed out: a second taker of the kind gets engine memory of its own
};
struct BuildMemory {
  void* sectorBlocks;   // chained through their first word
  void* freeSectors;    // free slots, chained through their first word
  int32_t slotsLeft;    // slots of the newest block not handed out yet
  int32_t nextBlockSlots;
  ScratchBlock scratch[static_cast<int32_t>(Scratch::count)];
};

struct ImportToolkit {
  WorldImportParameters parameters;
  WorldImportProgressCallBack progress;
  int32_t abortFlag;
  WorldImportUserDataCallBacks userData;
  WorldImportPartitionSelector selector;
  WorldImportPartitionTerminator terminator;
  void* selectorData;
  void* terminatorData;
  ImportBoxList* currentBoxList;
  DefaultSelectorData defaultSelectorData = {20.0f, 0.00390625f, 0.8660254f, 0.0f};
  // Scheme positions.
  QuantileState quantile;
  // The quantile keys of a sector of a few vertices (keys and positions).
  static constexpr int32_t quantileRoomKeys = 32;
  alignas(QuantileKey) unsigned char quantileRoom[quantileRoomKeys * (sizeof(QuantileKey) + sizeof(V3d))];
  int32_t centreAxis;
  int32_t guideTreeCounter;
  GuideTreeSchemeData guideTree;
  ImportBoxList* materialBoxes;   // the cached material-box selector's, for one build
  ImportBoxList* enumeratorList;  // the material-box enumerator's, for one enumeration
  // Polygons of the world build: all of them, placed in leaves, converted to sectors.
  int32_t totalPolygons;
  int32_t polygonsDone;
  int32_t polygonsConverted;
  // The running world build's memory; null outside one.
  BuildMemory* memory = nullptr;
  // The world the world build is making, while it builds: its empty leaves become the world's
  // sectors at once (nhsworld_EmptySector). Null outside the world build.
  World* world = nullptr;
  // The world whose sector memory holds the plane nodes made while it is set: the world build's,
  // from its world's creation to the build's end. Such nodes go with that world (it is marked
  // WORLD_PLANEMEMORY); nhsutil_FreePlaneNode leaves them alone. Null: plane nodes of their own.
  World* planeMemory = nullptr;
};

ImportToolkit& nhs_Toolkit();
void nhs_RecordError(int32_t code);
// Engine memory that records {0x181, 0x80000013} when it cannot be had.
void* nhs_Malloc(size_t size);
// Reports the build's progress at `stage`: `done` of the build's polygons as a percentage
// (100 when it has none).
void nhs_ReportPolygonShare(int32_t stage, int32_t done);

// The world build's memory for the scope's life: installed in the toolkit on construction,
// every block freed on destruction (build sectors from it must all be destroyed by then).
class BuildMemoryScope {
 public:
  BuildMemoryScope();
  ~BuildMemoryScope();
  BuildMemoryScope(const BuildMemoryScope&) = delete;
  BuildMemoryScope& operator=(const BuildMemoryScope&) = delete;

 private:
  BuildMemory memory_ = {};
  BuildMemory* previous_;
};
// At least `bytes` for a temporary of the kind: the build's scratch block when a build runs
// and no other temporary holds it, else engine memory. Null, with the error recorded, when
// memory runs out. Only the bytes asked for may be used.
void* nhs_ScratchTake(Scratch kind, size_t bytes);
// The block grown to `bytes`, its contents kept (a realloc); null, with the error recorded and
// the block as it was, when memory runs out.
void* nhs_ScratchGrow(Scratch kind, void* block, size_t bytes);
// Gives back what nhs_ScratchTake or nhs_ScratchGrow handed out; null does nothing.
void nhs_ScratchGiveBack(Scratch kind, void* block);
// True when the block is the build's scratch block of the kind, lent out.
bool nhs_IsScratch(Scratch kind, const void* block);

// Grows an array by n zeroed records; when memory runs out the error is recorded and
// the array and its count stay as they were.
template <typename Record>
bool nhs_Grow(Record*& array, int32_t& count, int32_t n) {
  const int64_t wanted = int64_t{count} + n;
  void* grown = wanted <= INT32_MAX ? bamemory_Realloc(array, sizeof(Record) * static_cast<size_t>(wanted)) : nullptr;
  if (grown == nullptr) {
    nhs_RecordError(BAERR_NOMEM);
    return false;
  }
  array = static_cast<Record*>(grown);
  std::memset(static_cast<void*>(array + count), 0, sizeof(Record) * static_cast<size_t>(n));
  count = static_cast<int32_t>(wanted);
  return true;
}

// Axis codes and vector components.
inline int32_t nhs_AxisIndex(int32_t type) { return type / 4; }
inline float nhs_Component(const V3d& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float& nhs_Component(V3d& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
inline float nhs_Extent(const BoundingBox& box, int32_t axis) {
  return nhs_Component(box.sup, axis) - nhs_Component(box.inf, axis);
}
// Grows `box` by `p` with babbox_AddPoint's comparisons, in its order (signed zeros and
// values that are no number land alike), where the build's loops cannot afford a call.
inline void nhs_AddToBox(BoundingBox& box, const V3d& p) {
  if (p.x < box.inf.x) box.inf.x = p.x;
  if (p.y < box.inf.y) box.inf.y = p.y;
  if (p.z < box.inf.z) box.inf.z = p.z;
  if (p.x > box.sup.x) box.sup.x = p.x;
  if (p.y > box.sup.y) box.sup.y = p.y;
  if (p.z > box.sup.z) box.sup.z = p.z;
}

// The build's entry steps. The world build checks the import's indices, builds the root
// sector, subdivides it and converts the tree; the geometry build numbers the root
// sector's vertices by material into one geometry.
World* nhssplit_BuildWorldFromImport(WorldImport* import, int32_t* abortFlag,
                                     const WorldImportUserDataCallBacks* callbacks);
BuildSector* nhssplit_BuildSectorFromImport(WorldImport* import, MaterialList* materials,
                                            const WorldImportUserDataCallBacks* callbacks);
Geometry* nhs_GeometryFromBuildSector(BuildSector* sector, WorldImport* import);
// Numbers for a triangulated sector's vertices: by material, then polygon and corner
// order; vertices no polygon uses keep -1. Null when memory runs out. In the caller's `storage`
// when its `room` holds them (then the caller's to keep), else in a block of their own.
int32_t* nhs_NumberVerticesByMaterial(const BuildSector* sector, int32_t numMaterials, int32_t* count,
                                      int32_t* storage = nullptr, int32_t room = 0);
// 1 when every triangle names a material of the list and vertices of the array.
int32_t nhs_ImportIndicesValid(const WorldImport* import);
// The texture-coordinate set count and the world flags made to agree, in the block.
void nhs_ReconcileTexCoordSets(WorldImportParameters* parameters);

// A copy of a vertex that a split made on an edge, with that split's plane; the
// T-junction repair puts it into the edges of other leaves that pass through it.
struct SplitVertex {
  WorldImportVertex vertex;  // user data null: the record owns none
  int32_t type;
  float value;
};

// One split's vertices made on edges, found again by their ordered end points so that
// each side's polygons share them.
struct EdgeRecord {
  EdgeRecord* next;
  EdgeRecord* prev;
  WorldImportVertex* a;
  WorldImportVertex* b;
  float t;
  WorldImportVertex vertex;
};
struct EdgeCache {
  FreeList* records;
  EdgeRecord head;  // of a circular list
};

// A vertex at t along a0 -> a1: position, normal (not renormalised), colour and the
// kept texture sets interpolated; its user data from the interpolate callback.
void nhs_InterpolateVertex(WorldImportVertex* out, const WorldImportVertex* a0, const WorldImportVertex* a1, float t,
                           const WorldImportUserDataCallBacks* callbacks);

// The recursion from a sector at `depth` (the root's is 1): a leaf (the sector itself)
// or a plane node, or null with `sector` untouched for the caller to destroy.
void* nhssplit_BuildSectorTree(BuildSector* sector, int32_t depth, ListArray* splitVertices, int32_t* abortFlag,
                               const WorldImportUserDataCallBacks* callbacks);
// Two new sectors, below and above the partition's plane; `sector` stays as it was.
// 0, with the error recorded, when memory runs out.
int32_t nhssplit_SplitBuildSector(BuildSector* sector, const Partition* partition, BuildSector** left,
                                  BuildSector** right, ListArray* splitVertices,
                                  const WorldImportUserDataCallBacks* callbacks);
// The same split as the world build makes it: the sides' entries point into the vertices of
// `sector` and of the split, which `caches` (zeroed by the caller) keep until
// nhssplit_ReleaseEdgeCaches, after the sides; each side knows its box of vertices.
int32_t nhssplit_SplitSharingVertices(BuildSector* sector, const Partition* partition, BuildSector** left,
                                      BuildSector** right, ListArray* splitVertices,
                                      const WorldImportUserDataCallBacks* callbacks, EdgeCache caches[2]);
void nhssplit_ReleaseEdgeCaches(EdgeCache caches[2], const WorldImportUserDataCallBacks* callbacks);
// Points `out` at the vertex where the edge between the two entries meets the plane,
// made once per ordered edge and cache. 0 when memory runs out.
int32_t nhssplit_EdgePlaneVertex(EdgeCache* cache, const BoundaryEntry* a, const BoundaryEntry* b, int32_t type,
                                 float value, BoundaryEntry* out, const WorldImportUserDataCallBacks* callbacks);
// A new array of exactly the vertices the entries use, in order of first use (user
// data cloned), with the entries pointed at it. Null with count 0 for no vertices;
// null with count -1 when memory runs out.
WorldImportVertex* nhssplit_CompactVertices(BoundaryEntry* entries, int32_t numEntries, int32_t* count,
                                            const WorldImportUserDataCallBacks* callbacks);
// Gives a sector that shares its vertices an array of its own (compacted as above), its
// entries pointed at it; other sectors stay as they are. 0 when memory runs out, the
// sector then as it was.
int32_t nhssplit_OwnVertices(BuildSector* sector, const WorldImportUserDataCallBacks* callbacks);
// One repair pass over a tree: the subtree, leaves possibly rebuilt (then *repeat is
// set); null when a leaf could not be mended, the tree then still whole for the caller.
void* nhssplit_RepairTJunctions(void* node, ListArray* splitVertices, int32_t depth, int32_t* repeat,
                                int32_t* abortFlag, const WorldImportUserDataCallBacks* callbacks);
// Puts the recorded vertex into every edge of the sector that passes through it.
// 0 when memory runs out (the sector is then as it was).
int32_t nhssplit_InsertVertexOnEdges(const SplitVertex* record, BuildSector* sector,
                                     const WorldImportUserDataCallBacks* callbacks);

// The build tree into the world's sectors: plane nodes stay, build sectors become
// atomic sectors (and are destroyed). Null when a leaf failed; what was reached is
// then in the tree for nhsworld_DestroyTree. With `box`, the union of the tight boxes of the
// tree's atomic sectors, as baworld_ComputeBoundingBox gives it (left as it was for none).
void* nhsworld_ConvertBuildTree(void* node, World* world, MaterialList* materials,
                                const WorldImportUserDataCallBacks* callbacks, BoundingBox* box = nullptr);
WorldSector* nhsworld_FillWorldSector(WorldSector* sector, BuildSector* triangulated, World* world,
                                      MaterialList* materials, const WorldImportUserDataCallBacks* callbacks);
// A tree of plane nodes, build sectors and atomic sectors, as a failed build leaves it.
void nhsworld_DestroyTree(void* node, const WorldImportUserDataCallBacks* callbacks);
// An empty atomic sector of `world` over `box` (both its boxes), its record in the world's
// sector memory and its plugins constructed: what the conversion makes of an empty leaf, made
// without the leaf. A build tree may hold it where a leaf would be. Null when memory runs out.
WorldSector* nhsworld_EmptySector(World* world, const BoundingBox* box);

// Build sectors, plane nodes and box measures.
BuildSector* nhsutil_CreateBuildSector();
void nhsutil_DestroyBuildSector(BuildSector* sector, const WorldImportUserDataCallBacks* callbacks);
BuildPlaneSector* nhsutil_CreatePlaneNode(int32_t type, float value);
int32_t nhsutil_FreePlaneNode(BuildPlaneSector* node);
void nhsutil_DestroyBuildTree(void* node, const WorldImportUserDataCallBacks* callbacks);
void nhsutil_BoundingBoxOfVertices(const BuildSector* sector, BoundingBox* box);
int32_t nhsutil_TriangleCount(const BuildSector* sector);
float nhsutil_AxisFaceArea(const BoundingBox* box, int32_t type);
float nhsutil_LongestAxisFaceArea(const BoundingBox* box);
float nhsutil_BoxDiagonal(const BoundingBox* box);
float nhsutil_BoxVolume(const BoundingBox* box);
// One three-vertex polygon per triangle of every polygon, as a fan that alternates
// between the polygon's two ends.
BuildSector* nhsutil_TriangulatedCopy(const BuildSector* sector, int32_t numTriangles,
                                      const WorldImportUserDataCallBacks* callbacks);
// An atomic sector with its arrays for `numPolygons` triangles over `numVertices`
// vertices in the world's format (none unless both are above 0); null, with
// everything freed again and the error recorded, when memory runs out or a count is
// beyond what a sector holds. With `arrays`, the arrays are carved from that block
// (nhsutil_WorldSectorArrayBytes of it, 8-aligned) instead of allocated one by one.
WorldSector* nhsutil_InitWorldSector(WorldSector* sector, const World* world, const BoundingBox* box,
                                     int32_t numPolygons, int32_t numVertices, void* arrays = nullptr);
// The bytes of the block nhsutil_InitWorldSector carves a sector's arrays from.
size_t nhsutil_WorldSectorArrayBytes(const World* world, int32_t numPolygons, int32_t numVertices);
// 1 when every triangle's vertices are below the vertex count, else 0 with 0x80000019.
int32_t nhsutil_CheckWorldSectorIndices(const WorldSector* sector);
// Frees a sector that nhsutil_InitWorldSector set up and no world holds yet (one carved from
// its world's sector memory is only taken apart: its memory goes with the world).
void nhsutil_FreeWorldSector(WorldSector* sector);
void nhsutil_SetWeldThreshold(float threshold);
float nhsutil_GetWeldThreshold();
void nhsutil_SetAngularThreshold(float threshold);
float nhsutil_GetAngularThreshold();

// Cleans the root sector before the build: culls, splits by material, limits texture
// coordinates, welds and merges, as the parameters ask. 1 on success; 0 with the error
// recorded for a UV limit not above 0 (0x80000016) or when memory runs out (0x80000013),
// the sector then whole for the caller to destroy.
int32_t nhscond_ConditionGeometry(WorldImport* import, BuildSector* sector, MaterialList* materials);

// Steps of the input conditioning, each on a sector of triangles in place. They
// answer 1, or 0 with the error recorded when memory runs out; the sector then stays
// whole (every entry points into its vertex array) for the caller to destroy.
// Drops polygons of an area up to 1/128 (or none that is a number).
int32_t nhscond_CullZeroAreaPolygons(BuildSector* sector);
// Drops the vertices no polygon uses.
int32_t nhscond_RemoveUnusedVertices(BuildSector* sector);
// Gives every vertex one material: a vertex that polygons of further materials use
// is copied once for each of them.
int32_t nhscond_SplitVerticesByMaterial(BuildSector* sector);
// Groups the vertices by material, each group in its old order.
int32_t nhscond_SortVerticesByMaterial(BuildSector* sector, const MaterialList* materials);
// Shifts texture set 0 (set 1) by whole numbers so that no coordinate is negative and
// every triangle lies within the limit where it can; vertices whose corners ended
// with different coordinates are split. A limit that is not above 0 is refused with
// 0x80000016.
int32_t nhscond_LimitTexCoords(BuildSector* sector, float uvLimit);
int32_t nhscond_LimitTexCoords2(BuildSector* sector, float uvLimit);
// Orders the polygons by centroid: x, then y, then z.
int32_t nhscond_SortPolygons(BuildSector* sector);
// -1, 0 or 1 by x, then y, then z; NaN after every number.
int32_t nhscond_ComparePolygonKeys(const V3d& a, const V3d& b);
// Joins the vertices of one material within the weld threshold whose attributes
// agree (and, with keep creases, whose normals lie within the angular threshold).
int32_t nhscond_WeldVertices(BuildSector* sector, const WorldImportParameters* parameters,
                             const MaterialList* materials);
// Drops the triangles with two corners on one vertex; the last takes each one's place.
int32_t nhscond_RemoveDegeneratePolygons(BuildSector* sector);

// Fills words 3 to 16 of the partition and, for a sector with vertices of its own, every
// vertex's side flags (scratch0) and overlap flags (scratch1). 0, with the error recorded, when memory runs out.
int32_t nhsstats_ComputePartitionStatistics(BuildSector* sector, Partition* partition);

// Each polygon's extent along one axis, read once for measuring many planes across
// a sector on that axis. `usable` is 0 when a coordinate is not a finite number: such a
// sector is measured vertex by vertex.
struct PolygonExtent {
  float lo, hi;  // lo > hi: a polygon without corners
  int32_t materialIndex;
};
struct PolygonExtents {
  int32_t axis;
  int32_t numPolygons;
  int32_t usable;
  PolygonExtent* polygons;  // nhs_Malloc'd
  // The least and the most of the lows of the polygons with corners, as the measure found them.
  float leastLo = FLT_MAX, mostLo = -FLT_MAX;
};
// 0, with the error recorded, when memory runs out.
int32_t nhsstats_MeasureExtents(const BuildSector* sector, int32_t axis, PolygonExtents* extents);
void nhsstats_FreeExtents(PolygonExtents* extents);
// The same for the three axes at once, in one block: the caller's `storage` when its `room`
// holds them, else one made for them; 0, with the error recorded and nothing kept, when memory
// runs out. Freed together (a block of the caller's is left to it).
int32_t nhsstats_MeasureExtentsOfAxes(const BuildSector* sector, PolygonExtents extents[3],
                                      PolygonExtent* storage = nullptr, int32_t room = 0);
void nhsstats_FreeExtentsOfAxes(PolygonExtents extents[3], const PolygonExtent* storage = nullptr);
// The partition's words 3 to 16, as nhsstats_ComputePartitionStatistics gives them, from
// the extents of its axis (the vertices' flags are left alone).
int32_t nhsstats_ComputeFromExtents(const BuildSector* sector, const PolygonExtents* extents, Partition* partition);

// The extents of one axis in the order of their lows, for measuring many planes on that axis:
// the polygons wholly on one side of a plane are counted from the order and only those near
// it are measured one by one.
struct SortedExtents {
  int32_t numPolygons;  // with corners
  PolygonExtent* byLo;  // ascending lo
  float* reachByLo;     // the highest hi of byLo up to each place
  int32_t numEmpty;     // polygons without corners
  PolygonExtent* empty;
  int32_t numMaterials;
  int32_t* firstByLo;  // per material: its first place in byLo, numPolygons when it has none
  int32_t* lastByLo;   // per material: its last place in byLo, -1 when it has none
  void* block;         // nhs_Malloc'd, holds every array
};
// 0, with the error recorded, when memory runs out. The extents must be usable.
int32_t nhsstats_SortExtents(const BuildSector* sector, const PolygonExtents* extents, SortedExtents* sorted);
void nhsstats_FreeSortedExtents(SortedExtents* sorted);
// As nhsstats_ComputeFromExtents, for a plane whose value is a number.
int32_t nhsstats_ComputeFromSortedExtents(const BuildSector* sector, const SortedExtents* sorted,
                                          Partition* partition);

// The limit test and the terminators.
int32_t nhssplit_SectorWithinLimits(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_DefaultTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_VertexLimitTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_GuideTreeTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_DepthTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_SizeTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_AxisSizeTerminator(BuildSector* sector, int32_t* depth, void* data);
int32_t nhssplit_HeightScaledSizeTerminator(BuildSector* sector, int32_t* depth, void* data);
// After every recursion: the scheme's per-build state goes.
void nhssplit_ReleaseSchemeState();

// The default scheme.
float nhsscheme_DefaultSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_LargestExtentSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_BalanceCost(BuildSector* sector, int32_t* depth, Partition* partition);
// A bound below nhsscheme_BalanceCost of every plane on `axis` across the sector measured over
// `numPolygons` polygons (its terminators); 0 when none is known. The quantile search measures
// no plane whose bound is above the best cost it has.
double nhsscheme_BalanceCostFloor(const BuildSector* sector, int32_t axis, int32_t numPolygons);
// 0 without conflict; with a null weight any conflict is FLT_MAX, else the weight per conflict.
float nhsscheme_GuideConflictCost(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight);
float nhsscheme_EmptySpaceCandidate(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight);
float nhsscheme_PolygonGapCandidate(BuildSector* sector, int32_t* depth, Partition* partition, const float* weight);
int32_t nhsscheme_QuantileEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                     int32_t* counter);
int32_t nhsscheme_CentreEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                   int32_t* counter);
// The nudge that moves a candidate plane off the coordinate it was found at.
float nhsscheme_Nudge(float x);
// Scheme 1: the guide tree `data`; any other: the default selector and terminator.
void nhsscheme_SetPartitionScheme(int32_t scheme, void* data);
// What the world build installs for its duration when the caller set nothing.
void* nhsscheme_DefaultSelectorData();

// The vertex-range enumerator's data: vertices whose y lies in [minY, maxY] give
// planes on the axis `type`.
struct VertexRangeData {
  float minY;
  float maxY;
  int32_t type;
};

// The other members of the scheme. Evaluators and terminators that take a number read
// it from their data: a float weight (null: 1), a depth, a size, a grid's step count.
float nhsscheme_CutCountCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_SpaceBalanceCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_PolygonBalanceCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_AspectCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_ExtentCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_CoplanarAreaCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_CoplanarAreaBalancedCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_CombinedCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_SharedMaterialCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_MaterialDifferenceCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_MaterialSplitCost(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
int32_t nhsscheme_GuideFaceEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                      int32_t* counter);
int32_t nhsscheme_VertexRangeEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                        int32_t* counter);
int32_t nhsscheme_CoplanarPolygonEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                            int32_t* counter);
int32_t nhsscheme_MaterialBoxEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                        int32_t* counter);
int32_t nhsscheme_GridEnumerator(BuildSector* sector, int32_t* depth, Partition* partition, void* data,
                                 int32_t* counter);
float nhsscheme_PairSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_MaterialGuideSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_CachedMaterialGuideSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_GuideFaceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_QuantileSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_GapThenCoplanarSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_GapThenBalanceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_DepthSwitchSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_VertexBalanceSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhsscheme_GuideTreeSelector(BuildSector* sector, int32_t* depth, Partition* partition, void* data);

// Merging of coplanar triangles with one texture mapping, then ear clipping: one pass.
// 0, with the error recorded and the sector as it was, when memory runs out.
int32_t nhswing_MergePolygons(BuildSector* sector, const WorldImportParameters* parameters, int32_t pass);
// The barycentric basis of a triangle (rows 0-2) and its plane's signed distance
// (row 3); 1 when the doubled area exceeds 1/64, else 0 with a zero basis.
int32_t nhsbary_TriangleBasis(double basis[4][4], double* doubledArea, const V3d* p0, const V3d* p1, const V3d* p2);
