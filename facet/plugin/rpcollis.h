// Collision data (plugin 0x11D): an optional binary tree over the triangles of
// a world sector or a geometry, so that a line or a box visits only the
// triangles near it. The tree travels with its object in the object's stream.
//
// Split values overlap: a triangle that straddles a split goes wholly to one
// side, so the left child holds triangles at or below `leftValue` and the
// right child triangles at or above `rightValue`. Each leaf is a run of
// positions in the data's `triangleMap`, which names the object's triangle at
// each position.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"

struct Geometry;
struct Stream;
struct Triangle;
struct WorldSector;

constexpr uint32_t PLUGIN_ID_COLLISION = 0x11D;

// Child types of a node.
enum : uint8_t {
  COLLISION_CHILD_LEAF = 1,
  COLLISION_CHILD_NODE = 2,
};

// Nodes on the way from the root to a leaf: what the build makes at most, what
// the walks' stacks hold and what the reader accepts.
constexpr int32_t COLLISION_MAX_DEPTH = 32;
// Leaf runs and the triangle map keep 16-bit positions and indices.
constexpr int32_t COLLISION_MAX_TRIANGLES = 65535;

struct CollisionTreeNode {
  uint16_t axis;  // byte offset of the coordinate in a V3d: 0 x, 4 y, 8 z
  uint8_t leftType;
  uint8_t rightType;
  uint16_t leftIndex;  // in the leaf or node array, as the type says
  uint16_t rightIndex;
  float leftValue;   // the left child's triangles lie at or below it
  float rightValue;  // the right child's at or above it
};
static_assert(sizeof(CollisionTreeNode) == 16);

struct CollisionTreeLeaf {
  uint16_t numTriangles;
  uint16_t firstTriangle;  // position in the triangle map
};

// The node and leaf arrays follow the header in its allocation, nodes first.
// Node 0 is the root; a tree of one leaf has no nodes.
struct CollisionTree {
  int32_t numLeaves;
  CollisionTreeNode* nodes;  // numLeaves - 1, or null
  CollisionTreeLeaf* leaves;
};

enum : uint32_t {
  COLLISION_DATA_INPLACE = 0x1,  // the tree shares the record's allocation (read from a stream)
};

// The extension of a sector or geometry; the map follows the record.
struct CollisionData {
  uint32_t flags;
  CollisionTree* tree;
  int32_t numTriangles;
  uint16_t* triangleMap;
};

// A segment from start to end.
struct CollisionLine {
  V3d start;
  V3d end;
};

// The slopes that move a point of a line to a coordinate on another axis, in
// this order: dy/dx, dz/dx, dx/dy, dz/dy, dx/dz, dy/dz.
struct CollisionLineGradients {
  float dydx, dzdx;
  float dxdy, dzdy;
  float dxdz, dydz;
};

// Called with each leaf's run; non-zero goes on, 0 stops the walk.
using CollisionTreeLeafCallBack = int32_t (*)(int32_t numTriangles, int32_t firstTriangle, void* data);

// Between engine init and open, right after the world: the engine module and
// the extensions on sectors, atomics and geometries with the sector and
// geometry streams. 0 when a registration failed.
int32_t rpcollis_PluginAttach();

// Builds the tree over the triangles (8-byte records whose first three words
// are vertex indices). Null with an error recorded when memory runs out, a
// count is negative or above COLLISION_MAX_TRIANGLES, a vertex index is out of
// range or a vertex is not finite.
CollisionData* rpcollis_BuildData(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                  const Triangle* triangles);
// Frees the data and the tree it owns.
void rpcollis_DestroyData(CollisionData* data);

// An object's data, null when it has none. Setting gives the data to the
// object and destroys what it held.
CollisionData* rpcollis_GeometryGetData(const Geometry* geometry);
Geometry* rpcollis_GeometrySetData(Geometry* geometry, CollisionData* data);
CollisionData* rpcollis_WorldSectorGetData(const WorldSector* sector);
WorldSector* rpcollis_WorldSectorSetData(WorldSector* sector, CollisionData* data);

// The walks return the tree, or null when the callback stopped them (or, with
// an error recorded, when the tree is deeper than COLLISION_MAX_DEPTH).
CollisionTree* ctbsp_TreeForAllLineLeaves(CollisionTree* tree, const CollisionLine* line,
                                          const CollisionLineGradients* gradients,
                                          CollisionTreeLeafCallBack callback, void* data);
CollisionTree* ctbsp_TreeForAllBoxLeaves(CollisionTree* tree, const BoundingBox* box,
                                         CollisionTreeLeafCallBack callback, void* data);
// Moves the tree by offset: adds its component on each node's axis to both values.
CollisionTree* ctbsp_TreeTranslate(CollisionTree* tree, const V3d* offset);

// The tree's own allocation: header, nodes, leaves. Sizes are 0 and creation
// fails for fewer than one leaf or more than a 16-bit index reaches.
int32_t ctbsp_TreeSize(int32_t numLeaves);
CollisionTree* ctbsp_TreeCreate(int32_t numLeaves);
// Lays the tree out in `size` bytes at header (ctbsp_TreeSize, suitably aligned).
CollisionTree* ctbsp_TreeInitialize(void* header, int32_t numLeaves);
void ctbsp_TreeDestroy(CollisionTree* tree);
// The nodes and leaves in the stream: 16 bytes a node, 4 a leaf.
int32_t ctbsp_TreeStreamGetSize(const CollisionTree* tree);
const CollisionTree* ctbsp_TreeStreamWrite(const CollisionTree* tree, Stream* stream);
// Reads the nodes and leaves into an initialised tree; fails, with an error
// recorded, on a short read and on nodes that do not form one tree of at most
// COLLISION_MAX_DEPTH levels over all the leaves.
CollisionTree* ctbsp_TreeStreamRead(CollisionTree* tree, Stream* stream);
