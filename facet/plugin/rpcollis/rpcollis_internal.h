// What the files of the collision plugin share: stream sizes, the axis
// accessor and the tree build's context and steps.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "facet/plugin/rpcollis.h"

namespace collision {

// Stream sizes: a node is three words and two floats' worth (16 bytes), a
// leaf one word, each map entry one word; n and t lead.
constexpr int32_t NODE_STREAM_SIZE = 16;
constexpr int32_t LEAF_STREAM_SIZE = 4;
constexpr int32_t MAP_ENTRY_STREAM_SIZE = 4;
constexpr int32_t COUNTS_STREAM_SIZE = 8;

// A point's coordinate on an axis given as a byte offset (0 x, 4 y, 8 z).
inline float axisValue(const V3d& v, int32_t axis) { return axis == 0 ? v.x : axis == 4 ? v.y : v.z; }
inline float& axisValue(V3d& v, int32_t axis) { return axis == 0 ? v.x : axis == 4 ? v.y : v.z; }

}  // namespace collision

// The build's side flags of a vertex or a triangle.
enum : uint32_t {
  CTBUILD_LEFT = 1,   // at or below the split value
  CTBUILD_RIGHT = 2,  // at or above it
};

struct CtBuildVertex {
  const V3d* position;
  uint32_t uses;  // triangles of the current range using it, while gathering
  uint32_t side;
  float key;  // sort key
};

struct CtBuildTriangle {
  int32_t index;  // in the input
  uint32_t side;
};

// One recursion level's view; children get copies over the same arrays.
struct CtBuildContext {
  int32_t numVertices;
  CtBuildVertex* vertices;
  CtBuildVertex** usedVertices;  // those of the current range, numUsed of them
  int32_t numUsed;
  const Triangle* input;
  CtBuildTriangle* triangles;  // all of them; the range is [start, start + count)
  int32_t start;
  int32_t count;
  BoundingBox box;
  int32_t depth;
};

struct CtBuildSplit {
  int32_t leftCount;
  int32_t rightCount;
  float leftValue;
  float rightValue;
};

// A node of the temporary tree: type -1 is a leaf of {count, start}, otherwise
// the axis with both children.
struct CtBuildNode {
  int32_t type;
  CtBuildNode* left;
  CtBuildNode* right;
  float leftValue;
  float rightValue;
  uint16_t count;
  uint16_t start;
};

// The context over all triangles, depth 0, its box around every vertex; null
// with an error recorded when memory runs out.
CtBuildContext* ctbuild_CreateContext(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                      const Triangle* triangles);
void ctbuild_DestroyContext(CtBuildContext* context);
// Gathers the vertices that the range's triangles use.
void ctbuild_GatherVertices(CtBuildContext* context);
// Sets the used vertices' side flags for the split and sorts the range's
// triangles to a side, straddlers by their larger reach.
CtBuildSplit ctbuild_ClassifyTriangles(CtBuildContext* context, int32_t axis, float value);
// The cheapest split of the range, false when none leaves both sides a triangle.
bool ctbuild_ChooseSplit(CtBuildContext* context, int32_t* axis, float* value);
// The weight of k triangles in the cost: L + 2 - 2^(L+1) / k, L = floor(log2 k).
float ctbuild_LeafCost(int32_t k);
// qsort order of two CtBuildVertex pointers by key.
int ctbuild_CompareKeys(const void* a, const void* b);
CtBuildNode* ctbuild_BuildNode(CtBuildContext* context);
void ctbuild_FreeBuildTree(CtBuildNode* node);
// The tree over the triangles, with triangleMap (numTriangles entries) filled.
CollisionTree* ctbuild_BuildTree(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                 const Triangle* triangles, uint16_t* triangleMap);
