// The collision tree build: recursive splits chosen by a cost over candidate
// vertex coordinates, straddling triangles kept whole on one side.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpcollis/rpcollis_internal.h"
#include "facet/world/bageomet.h"

namespace {

// Runs with fewer triangles than this become leaves.
constexpr int32_t MIN_SPLIT_TRIANGLES = 4;
// At most this many values are classified per axis at each node.
constexpr int32_t MAX_CANDIDATES = 50;
// Consecutive candidates that fall in the same fiftieth of the spread are tried only once.
constexpr float BUCKETS = 50.0f;
// When the interquartile spread is at most this share of the largest extent, only the median is
// tried.
constexpr float MIN_SPREAD = 0.0001f;  // of the largest extent
constexpr int32_t AXES[3] = {0, 4, 8};

template <typename T>
T* allocate(int32_t count) {
  // A count of 0 still allocates one element, so an empty input gives a non-null array.
  const size_t bytes = sizeof(T) * static_cast<size_t>(std::max(count, 1));
  auto* block = static_cast<T*>(bamemory_Malloc(bytes));
  if (block == nullptr) baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, bytes));
  return block;
}

float coordinate(const CtBuildVertex* vertex, int32_t axis) { return collision::axisValue(*vertex->position, axis); }

CtBuildNode* newNode(int32_t type) {
  CtBuildNode* node = allocate<CtBuildNode>(1);
  // Type -1 marks a leaf. A split node stores its axis offset as its type, and number copies that
  // into the node.
  if (node != nullptr) *node = {type, nullptr, nullptr, 0.0f, 0.0f, 0, 0};
  return node;
}

int32_t countLeaves(const CtBuildNode* node) {
  return node->type < 0 ? 1 : countLeaves(node->left) + countLeaves(node->right);
}

struct Numbering {
  CollisionTree* tree;
  int32_t nextNode = 0;
  int32_t nextLeaf = 0;
};

// Pre-order, left before right; returns the child's type and sets its index.
uint8_t number(const CtBuildNode* node, Numbering& at, uint16_t* index) {
  if (node->type < 0) {
    *index = static_cast<uint16_t>(at.nextLeaf++);
    at.tree->leaves[*index] = {node->count, node->start};
    return COLLISION_CHILD_LEAF;
  }
  *index = static_cast<uint16_t>(at.nextNode++);
  CollisionTreeNode& out = at.tree->nodes[*index];
  out.axis = static_cast<uint16_t>(node->type);
  out.leftValue = node->leftValue;
  out.rightValue = node->rightValue;
  out.leftType = number(node->left, at, &out.leftIndex);
  out.rightType = number(node->right, at, &out.rightIndex);
  return COLLISION_CHILD_NODE;
}

}  // namespace

// The cost is floor(log2 k) plus a linear step between powers of two: k 1 gives 0, k 2 gives 3 -
// 4/2 = 1, k 3 gives 3 - 4/3 ≈ 1.67 and k 4 gives 2. k must be at least 1; ctbuild_ChooseSplit
// skips empty sides before calling.
float ctbuild_LeafCost(int32_t k) {
  const int32_t level = std::bit_width(static_cast<uint32_t>(k)) - 1;
  return static_cast<float>(level + 2) - static_cast<float>(2 << level) / static_cast<float>(k);
}

int ctbuild_CompareKeys(const void* a, const void* b) {
  const float difference = (*static_cast<CtBuildVertex* const*>(a))->key - (*static_cast<CtBuildVertex* const*>(b))->key;
  // The sign of the difference is returned, so keys less than 1 apart still order correctly.
  return difference < 0.0f ? -1 : difference > 0.0f ? 1 : 0;
}

CtBuildContext* ctbuild_CreateContext(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                      const Triangle* triangles) {
  CtBuildContext* context = allocate<CtBuildContext>(1);
  if (context == nullptr) return nullptr;
  *context = {};
  context->vertices = allocate<CtBuildVertex>(numVertices);
  context->usedVertices = context->vertices != nullptr ? allocate<CtBuildVertex*>(numVertices) : nullptr;
  context->triangles = context->usedVertices != nullptr ? allocate<CtBuildTriangle>(numTriangles) : nullptr;
  if (context->triangles == nullptr) {
    ctbuild_DestroyContext(context);
    return nullptr;
  }
  context->numVertices = numVertices;
  context->input = triangles;
  context->count = numTriangles;
  for (int32_t i = 0; i < numVertices; ++i) context->vertices[i] = {&vertices[i], 0, 0, 0.0f};
  for (int32_t i = 0; i < numTriangles; ++i) context->triangles[i] = {i, 0};
  // The box spans every input vertex. With no vertices it stays zeroed, so ctbuild_ChooseSplit
  // finds no extent and the root becomes a leaf.
  if (numVertices > 0) {
    babbox_Initialize(&context->box, &vertices[0]);
    for (int32_t i = 1; i < numVertices; ++i) babbox_AddPoint(&context->box, &vertices[i]);
  }
  return context;
}

void ctbuild_DestroyContext(CtBuildContext* context) {
  bamemory_Free(context->vertices);
  bamemory_Free(context->usedVertices);
  bamemory_Free(context->triangles);
  bamemory_Free(context);
}

// Collects each distinct vertex of the run [start, start + count) once, using uses as a mark, then
// clears the marks for the next run. Classification and split choice read only these vertices.
void ctbuild_GatherVertices(CtBuildContext* context) {
  context->numUsed = 0;
  for (int32_t i = context->start; i < context->start + context->count; ++i) {
    const Triangle& triangle = context->input[context->triangles[i].index];
    for (uint16_t index : triangle.vertIndex) {
      CtBuildVertex* vertex = &context->vertices[index];
      if (vertex->uses++ == 0) context->usedVertices[context->numUsed++] = vertex;
    }
  }
  for (int32_t i = 0; i < context->numUsed; ++i) context->usedVertices[i]->uses = 0;
}

CtBuildSplit ctbuild_ClassifyTriangles(CtBuildContext* context, int32_t axis, float value) {
  for (int32_t i = 0; i < context->numUsed; ++i) {
    CtBuildVertex* vertex = context->usedVertices[i];
    const float c = coordinate(vertex, axis);
    vertex->side = (c <= value ? CTBUILD_LEFT : 0u) | (c >= value ? CTBUILD_RIGHT : 0u);
  }
  CtBuildSplit split = {0, 0, 0.0f, 0.0f};
  float leftOverhang = 0.0f;
  float rightOverhang = 0.0f;
  for (int32_t i = context->start; i < context->start + context->count; ++i) {
    CtBuildTriangle& entry = context->triangles[i];
    const Triangle& triangle = context->input[entry.index];
    uint32_t flags = CTBUILD_LEFT | CTBUILD_RIGHT;
    float above = 0.0f;
    float below = 0.0f;
    for (uint16_t index : triangle.vertIndex) {
      const CtBuildVertex* vertex = &context->vertices[index];
      flags &= vertex->side;
      const float d = coordinate(vertex, axis) - value;
      above = std::max(above, d);
      below = std::max(below, -d);
    }
    // A triangle with all vertices at or below value goes left. Otherwise, one with all vertices
    // at or above value, even wholly on it, goes right. A straddling triangle goes to the side it
    // reaches farther into, with ties going left, and its overhang widens that side's bound.
    if (flags == CTBUILD_LEFT) {
      entry.side = CTBUILD_LEFT;
    } else if (flags != 0) {
      entry.side = CTBUILD_RIGHT;
    } else if (above > below) {
      entry.side = CTBUILD_RIGHT;
      rightOverhang = std::max(rightOverhang, below);
    } else {
      entry.side = CTBUILD_LEFT;
      leftOverhang = std::max(leftOverhang, above);
    }
    ++(entry.side == CTBUILD_LEFT ? split.leftCount : split.rightCount);
  }
  // At value 5 on x, a triangle spanning 4 to 7 goes right and makes rightValue 4. One spanning 3
  // to 5.5 goes left and makes leftValue 5.5.
  split.leftValue = value + leftOverhang;
  split.rightValue = value - rightOverhang;
  return split;
}

// axis and value are written only when a better cost is found, so they are meaningful only when
// this returns true.
bool ctbuild_ChooseSplit(CtBuildContext* context, int32_t* axis, float* value) {
  const BoundingBox& box = context->box;
  const float extents[3] = {box.sup.x - box.inf.x, box.sup.y - box.inf.y, box.sup.z - box.inf.z};
  const float largest = std::max({extents[0], extents[1], extents[2]});
  const int32_t n = context->numUsed;
  // A point (or nothing) cannot be split.
  if (!(largest > 0.0f) || n == 0) return false;
  const float minSpread = largest * MIN_SPREAD;
  CtBuildVertex** used = context->usedVertices;
  float best = FLT_MAX;
  for (int32_t a = 0; a < 3; ++a) {
    const int32_t at = AXES[a];
    const float share = extents[a] / largest;
    // Axes up to half the largest extent are penalised: share 0.25 gives a weight of 1 / 0.75 ≈
    // 1.33, and share 0 gives 2.
    const float weight = share > 0.5f ? 1.0f : 1.0f / (share + 0.5f);
    for (int32_t i = 0; i < n; ++i) used[i]->key = coordinate(used[i], at);
    std::qsort(used, static_cast<size_t>(n), sizeof(CtBuildVertex*), ctbuild_CompareKeys);
    // For n 10 the median is used[5] and the spread is used[7] minus used[2]. The middle half
    // below covers positions 2 to 7.
    const float median = coordinate(used[n / 2], at);
    const float spread = coordinate(used[3 * n / 4], at) - coordinate(used[n / 4], at);
    int32_t first = n / 2;
    int32_t last = n / 2;
    float scale = 0.0f;
    if (spread > minSpread) {
      // The middle half, nearest the median first.
      first = n / 4;
      last = n / 2 + n / 4;
      for (int32_t i = first; i <= last; ++i) used[i]->key = std::fabs(coordinate(used[i], at) - median);
      std::qsort(used + first, static_cast<size_t>(last - first + 1), sizeof(CtBuildVertex*), ctbuild_CompareKeys);
      scale = BUCKETS / spread;
    }
    const float low = collision::axisValue(context->box.inf, at);
    const float high = collision::axisValue(context->box.sup, at);
    int32_t tried = 0;
    double previousBucket = 0.0;
    for (int32_t i = first; i <= last && tried < MAX_CANDIDATES; ++i) {
      // With a small spread, first equals last and scale is 0, so only the median is tried.
      const float candidate = spread > minSpread ? coordinate(used[i], at) : median;
      // One candidate per bucket of the spread; truncated in double so no value overflows.
      const double bucket = std::trunc(static_cast<double>(candidate) * scale);
      // Only the last tried bucket is compared, so a bucket can come up again later.
      if (tried > 0 && bucket == previousBucket) continue;
      previousBucket = bucket;
      ++tried;
      const CtBuildSplit split = ctbuild_ClassifyTriangles(context, at, candidate);
      if (split.leftCount == 0 || split.rightCount == 0) continue;
      // Each side's leaf cost is weighted by the part of this axis that its bound covers, overlap
      // included.
      const float cost = weight *
                         (ctbuild_LeafCost(split.leftCount) * (split.leftValue - low) +
                          ctbuild_LeafCost(split.rightCount) * (high - split.rightValue)) /
                         (high - low);
      if (cost < best) {
        best = cost;
        *axis = at;
        *value = candidate;
      }
    }
  }
  return best < FLT_MAX;
}

CtBuildNode* ctbuild_BuildNode(CtBuildContext* context) {
  // Gathering must come first, because split choice and classification read only this run's
  // vertices.
  ctbuild_GatherVertices(context);
  int32_t axis = 0;
  float value = 0.0f;
  // A leaf at depth COLLISION_MAX_DEPTH has that many nodes above it, the most the walks accept.
  // count and start fit 16 bits since rpcollis_BuildData refuses more than 65535 triangles.
  if (context->depth >= COLLISION_MAX_DEPTH || context->count < MIN_SPLIT_TRIANGLES ||
      !ctbuild_ChooseSplit(context, &axis, &value)) {
    CtBuildNode* leaf = newNode(-1);
    if (leaf != nullptr) {
      leaf->count = static_cast<uint16_t>(context->count);
      leaf->start = static_cast<uint16_t>(context->start);
    }
    return leaf;
  }
  // Triangles are classified again because later candidates in ctbuild_ChooseSplit overwrote their
  // sides.
  const CtBuildSplit split = ctbuild_ClassifyTriangles(context, axis, value);
  // The left entries to the front, in their order.
  int32_t gathered = context->start;
  for (int32_t i = context->start; i < context->start + context->count; ++i) {
    if (context->triangles[i].side == CTBUILD_LEFT) std::swap(context->triangles[i], context->triangles[gathered++]);
  }
  CtBuildNode* node = newNode(axis);
  if (node == nullptr) return nullptr;
  node->leftValue = split.leftValue;
  node->rightValue = split.rightValue;

  // Each child copies the context and shares its arrays. It narrows the box to its own bound on
  // the axis and takes its own slice of the run, so the two recursions touch disjoint triangles.
  CtBuildContext left = *context;
  left.depth = context->depth + 1;
  collision::axisValue(left.box.sup, axis) = split.leftValue;
  left.count = split.leftCount;
  node->left = ctbuild_BuildNode(&left);
  // Freeing the node also frees any child already built; children not yet built are null from
  // newNode.
  if (node->left == nullptr) {
    ctbuild_FreeBuildTree(node);
    return nullptr;
  }
  CtBuildContext right = *context;
  right.depth = context->depth + 1;
  collision::axisValue(right.box.inf, axis) = split.rightValue;
  right.start = context->start + split.leftCount;
  right.count = split.rightCount;
  node->right = ctbuild_BuildNode(&right);
  if (node->right == nullptr) {
    ctbuild_FreeBuildTree(node);
    return nullptr;
  }
  return node;
}

void ctbuild_FreeBuildTree(CtBuildNode* node) {
  if (node == nullptr) return;
  // Leaves have negative types and no children.
  if (node->type >= 0) {
    ctbuild_FreeBuildTree(node->left);
    ctbuild_FreeBuildTree(node->right);
  }
  bamemory_Free(node);
}

CollisionTree* ctbuild_BuildTree(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                 const Triangle* triangles, uint16_t* triangleMap) {
  CtBuildContext* context = ctbuild_CreateContext(numVertices, vertices, numTriangles, triangles);
  if (context == nullptr) return nullptr;
  CtBuildNode* root = ctbuild_BuildNode(context);
  CollisionTree* tree = root != nullptr ? ctbsp_TreeCreate(countLeaves(root)) : nullptr;
  if (tree != nullptr) {
    Numbering at = {tree};
    uint16_t index = 0;
    number(root, at, &index);
    // After partitioning, position i holds the input triangle that the leaf runs refer to.
    for (int32_t i = 0; i < numTriangles; ++i) triangleMap[i] = static_cast<uint16_t>(context->triangles[i].index);
  }
  // These are freed on success and failure alike; on failure the map is left untouched.
  ctbuild_FreeBuildTree(root);
  ctbuild_DestroyContext(context);
  return tree;
}
