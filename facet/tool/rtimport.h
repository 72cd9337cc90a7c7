// World import: builds a world (or one geometry) at run time from a flat set of
// vertices and triangles with a material list. The caller fills an import object,
// edits the parameter block that rtimport_ParametersInit returns and calls a build.
// The toolkit's state (parameters, callbacks, the current guide-box list) is
// process-wide: one build at a time, on one thread.
//
// Every call that takes an object records {0x181, 0x80000016} when it gets null.
// Steps of the build itself (build sectors, statistics, schemes, merging) are
// declared in facet/tool/rtimport/nhsbuild.h.
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/bamateri.h"

struct BuildSector;
struct Geometry;
struct Partition;
struct World;
struct WorldSector;

// The toolkit's id in every error it records.
constexpr int32_t PLUGIN_ID_WORLDIMPORT = 0x181;

// One corner's data; the build copies these records whole.
struct WorldImportVertex {
  V3d position;
  V3d normal;
  RGBA preLitColor;
  V2d texCoords[8];
  // Working words of the build; ignored on input.
  int32_t scratch0;
  int32_t scratch1;
  int32_t materialTag;
  void* userData;  // owned through the user-data callbacks
};

struct WorldImportTriangle {
  int32_t materialIndex;
  int32_t vertexIndices[3];
  void* userData;  // moves to the build polygon when a build takes the triangle
};

// What a caller fills: vertices, triangles naming them and materials by index.
struct WorldImport {
  MaterialList matList;
  WorldImportVertex* vertices;
  int32_t numVertices;
  WorldImportTriangle* triangles;
  int32_t numTriangles;
  SurfaceProperties surfaceProps;  // a built world takes them
};

// World flags of the parameter block.
enum : uint32_t {
  WORLDIMPORT_TEXTURED = 0x04,
  WORLDIMPORT_PRELIT = 0x08,
  WORLDIMPORT_NORMALS = 0x10,
  WORLDIMPORT_LIGHT = 0x20,
  WORLDIMPORT_TEXTURED2 = 0x80,
};

// The 24-word parameter block.
struct WorldImportParameters {
  float maxSectorExtent;
  int32_t maxPolygonsPerSector;
  float overlapFraction;        // of the far side's extent a sector may reach past its plane
  float weldThreshold;          // per-axis weld distance
  float angularThreshold;       // least normal dot product that welds under keepCreases
  int32_t calcNormals;
  int32_t conditionGeometry;
  int32_t userBBoxFlag;
  BoundingBox userBBox;         // sup, then inf; never written by rtimport_ParametersInit
  float uvLimit;
  int32_t keepCreases;
  int32_t repairTJunctions;
  int32_t mergePolygons;
  uint32_t worldFlags;
  int32_t textureAddressMode;   // 1 (wrap) lets the weld shift coordinates by whole numbers
  int32_t sortPolygons;
  int32_t cullZeroAreaPolygons;
  int32_t numTexCoordSets;      // 0 to 8; 0 derives it from the world flags
  int32_t checkLimits;
};
static_assert(sizeof(WorldImportParameters) == 24 * 4);

using WorldImportVertexDestroyCallBack = void (*)(void** userData);
using WorldImportVertexCloneCallBack = void (*)(void** dst, void** src);
using WorldImportVertexInterpolateCallBack = void (*)(void** dst, void** a, void** b, float t);
using WorldImportPolygonDestroyCallBack = void (*)(void** userData);
using WorldImportPolygonSplitCallBack = void (*)(void** dst, void** src);
using WorldImportSectorSetVertexCallBack = void (*)(void** userData, WorldSector* sector, int32_t index);
using WorldImportSectorSetPolygonCallBack = void (*)(void** userData, WorldSector* sector, int32_t index);

// Each may be null.
struct WorldImportUserDataCallBacks {
  WorldImportVertexDestroyCallBack destroyVertexUserData;
  WorldImportVertexCloneCallBack cloneVertexUserData;
  WorldImportVertexInterpolateCallBack interpVertexUserData;
  WorldImportPolygonDestroyCallBack destroyPolygonUserData;
  WorldImportPolygonSplitCallBack splitPolygonUserData;
  WorldImportSectorSetVertexCallBack sectorSetVertexUserData;
  WorldImportSectorSetPolygonCallBack sectorSetPolygonUserData;
};

// Progress messages: 0 recursion starts, 1 a leaf was made, 2 and 3 after the
// recursion, 4 a leaf became a world sector, 5 the world is complete. A zero
// result aborts the world build.
using WorldImportProgressCallBack = int32_t (*)(int32_t message, float value);

// Partition scheme callbacks: a selector answers a cost (FLT_MAX: no plane) and
// fills the partition; a terminator answers nonzero to make the sector a leaf.
using WorldImportPartitionSelector = float (*)(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
using WorldImportPartitionTerminator = int32_t (*)(BuildSector* sector, int32_t* depth, void* data);

// A growable list of guide boxes (sup, inf).
struct ImportBoxList {
  BoundingBox* boxes;
  int32_t numBoxes;
};

// The import object. Growing an array keeps the old one when memory runs out (null,
// with the error recorded); new records come zeroed.
WorldImport* rtimport_Create();
int32_t rtimport_Destroy(WorldImport* import);
WorldImport* rtimport_AddVertices(WorldImport* import, int32_t n);
WorldImport* rtimport_AddTriangles(WorldImport* import, int32_t n);
WorldImportVertex* rtimport_GetVertices(WorldImport* import);
WorldImportTriangle* rtimport_GetTriangles(WorldImport* import);
int32_t rtimport_GetNumVertices(const WorldImport* import);
int32_t rtimport_GetNumTriangles(const WorldImport* import);
// The material's new index (one more reference), or -1.
int32_t rtimport_AddMaterial(WorldImport* import, Material* material);
// Null for an index outside the list.
Material* rtimport_GetMaterial(WorldImport* import, int32_t index);
int32_t rtimport_FindMaterialIndex(WorldImport* import, const Material* material);
// Calls back on each material in list order until the callback answers null.
WorldImport* rtimport_ForAllMaterials(WorldImport* import, Material* (*callback)(Material* material, void* data),
                                      void* data);
WorldImport* rtimport_SetSurfaceProperties(WorldImport* import, const SurfaceProperties* properties);
SurfaceProperties* rtimport_GetSurfaceProperties(WorldImport* import);

// Builds. The parameter block is copied into the toolkit's first; a world build with
// no scheme callbacks set uses the defaults for its duration.
World* rtimport_CreateWorld(WorldImport* import, WorldImportParameters* parameters);
Geometry* rtimport_CreateGeometry(WorldImport* import, const WorldImportParameters* parameters);

// The import file: both counts, the triangles (20 bytes each) and vertices (108 bytes
// each) field by field, the surface properties and the material-list chunk. A failed
// write gives null; a file that is short, holds a negative count or lacks its material
// list reads as null, with the error recorded and nothing half-read kept.
WorldImport* rtimport_Write(WorldImport* import, const char* name);
WorldImport* rtimport_Read(const char* name);

// Parameters and callbacks.
WorldImportParameters* rtimport_ParametersInit();
void rtimport_ParametersSet(const WorldImportParameters* parameters);
WorldImportParameters* rtimport_ParametersGet();
void rtimport_SetProgressCallBack(WorldImportProgressCallBack callback);
// Calls the progress callback; a zero answer sets the abort flag.
void rtimport_Progress(int32_t message, float value);
void rtimport_SetUserDataCallBacks(WorldImportVertexDestroyCallBack destroyVertex,
                                   WorldImportVertexCloneCallBack cloneVertex,
                                   WorldImportVertexInterpolateCallBack interpVertex,
                                   WorldImportSectorSetVertexCallBack sectorSetVertex,
                                   WorldImportPolygonDestroyCallBack destroyPolygon,
                                   WorldImportPolygonSplitCallBack splitPolygon,
                                   WorldImportSectorSetPolygonCallBack sectorSetPolygon);
void rtimport_SetPartitionCallBacks(WorldImportPartitionSelector selector, WorldImportPartitionTerminator terminator);
void rtimport_SetPartitionCallBackData(void* selectorData, void* terminatorData);

// Guide-box lists. A failed grow keeps the list as it was and records 0x80000013.
ImportBoxList* rtimport_BoxListCreate();
ImportBoxList* rtimport_BoxListGrow(ImportBoxList* list, int32_t n);
int32_t rtimport_BoxListDestroy(ImportBoxList* list);
// Null records the error and is stored all the same.
void rtimport_SetCurrentBoxList(ImportBoxList* list);
ImportBoxList* rtimport_GetCurrentBoxList();

// The guide KD tree: a caller-made partition of space that can steer a build.
// `type` is -1 for a leaf, else the axis as a component's byte offset (0, 4, 8).
struct GuideKDNode {
  int32_t type;
  float value;
  float leftValue;   // highest coordinate the left (lower) child's cell reaches
  float rightValue;  // lowest coordinate the right (upper) child's cell reaches
  int32_t statistics[12];  // the rest of a partition record, as a scheme last measured it
  BoundingBox box;
  GuideKDNode* parent;
  int32_t childIndex;  // 0 for a left child and the root, 1 for a right child
  GuideKDNode* left;
  GuideKDNode* right;
};

struct GuideKDNodeListEntry {
  int32_t isLeaf;
  GuideKDNode* node;
  GuideKDNodeListEntry* next;
};

// A walk over a tree in pre-order.
struct GuideKDNodeList {
  GuideKDNodeListEntry* head;
  GuideKDNodeListEntry* cursor;
  GuideKDNodeListEntry* tail;
};

GuideKDNode* nullkd_CreateGuideKDTree(const BoundingBox* box);
// Cuts a leaf at `value` on the axis; null when the value lies outside the cell or
// the node is already cut (the node is then unchanged).
GuideKDNode* nullkd_AddPartition(GuideKDNode* node, int32_t type, float value);
void nullkd_DestroyGuideKDTree(GuideKDNode* node);
void nullkd_RemovePartitions(GuideKDNode* node);
// The file holds one (type, value) record per node in pre-order; a failed write is
// reported and gives null.
GuideKDNode* nullkd_WriteGuideKDTree(GuideKDNode* tree, const char* name);
// Null, with the error recorded, for a file that cannot be opened, is short, holds
// an unknown node type or nests deeper than a build can use.
GuideKDNode* nullkd_ReadGuideKDTree(const char* name, const BoundingBox* box);
GuideKDNodeListEntry* nullkd_AppendNode(GuideKDNode* node, GuideKDNodeList* list);
void nullkd_ListNodes(GuideKDNode* node, GuideKDNodeList* list);
GuideKDNodeList* nullkd_NextNode(GuideKDNodeList* list);
void nullkd_DestroyNodeList(GuideKDNodeList* list);

// Test seams: every process-wide piece of the toolkit back to its state at start.
void rtimport_ResetToolkit();
