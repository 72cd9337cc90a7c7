// The collision tree: its allocation, its stream form and the box and line walks.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpcollis.h"
#include "facet/plugin/rpcollis/rpcollis_internal.h"

namespace {

// Leaf indices reach 65535, and a tree of that many leaves has 65535 nodes, so both kinds of index
// fit a node's 16-bit fields.
constexpr int32_t MAX_LEAVES = 65536;  // node and leaf indices are 16-bit

constexpr size_t roundUp(size_t size, size_t alignment) { return (size + alignment - 1) / alignment * alignment; }
// Nodes start at HEADER_SIZE, which is the header size rounded up to node alignment. For example,
// a 22-byte header with 4-byte alignment gives (22 + 3) / 4 * 4 = 24. Leaves follow the 16-byte
// nodes.
constexpr size_t HEADER_SIZE = roundUp(sizeof(CollisionTree), alignof(CollisionTreeNode));

// A child waiting on a walk's stack, with the part of the line that reaches it.
struct Pending {
  uint8_t type;
  uint16_t index;
  // Only the line walk uses these: they hold the piece of the line, clipped at the splits above,
  // that this child must test.
  V3d start;
  V3d end;
};

// Both walks push at most one child at each node on the way down, so a tree of
// COLLISION_MAX_DEPTH levels never fills the stack.
class WalkStack {
 public:
  bool push(const Pending& entry) {
    // A full stack records BAERR_BADDEPTH, and the walk then returns null, the same as when a
    // callback stops it.
    if (size_ == COLLISION_MAX_DEPTH) {
      baerr_RecordMessage(PLUGIN_ID_COLLISION, BAERR_BADDEPTH, "Collision tree is deeper than its walk can follow.");
      return false;
    }
    entries_[size_++] = entry;
    return true;
  }
  bool pop(Pending* entry) {
    if (size_ == 0) return false;
    *entry = entries_[--size_];
    return true;
  }

 private:
  Pending entries_[COLLISION_MAX_DEPTH];
  int32_t size_ = 0;
};

// The point where the line from start crosses `value` on the axis.
V3d cut(const V3d& start, int32_t axis, float value, const CollisionLineGradients& g) {
  // Only the start and the slopes are used, so any point on the line serves as start. For example,
  // start (0, 0, 0), axis 0, value 2 and dydx 0.5 give x 2, y 1 and z 2 * dzdx.
  V3d at = start;
  switch (axis) {
    case 0: {
      const float d = value - start.x;
      at = {value, start.y + d * g.dydx, start.z + d * g.dzdx};
      break;
    }
    case 4: {
      const float d = value - start.y;
      at = {start.x + d * g.dxdy, value, start.z + d * g.dzdy};
      break;
    }
    default: {
      const float d = value - start.z;
      at = {start.x + d * g.dxdz, start.y + d * g.dydz, value};
      break;
    }
  }
  return at;
}

bool readWords(Stream* stream, uint32_t* words, uint32_t count) {
  // A short read records the core read error. Otherwise the words, floats included, are swapped
  // from little-endian in place.
  const uint32_t bytes = count * 4;
  if (bastream_Read(stream, words, bytes) != bytes) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  babinary_FromLittleEndian32(words, bytes);
  return true;
}

bool refuse(const char* why) {
  baerr_RecordMessage(PLUGIN_ID_COLLISION, BAERR_INVALIDPARAM, why);
  return false;
}

// Every node and leaf reached once from the root, no deeper than the walks go.
bool formsOneTree(const CollisionTree* tree) {
  const int32_t numNodes = tree->numLeaves - 1;
  if (numNodes == 0) return true;
  struct Visit {
    uint16_t node;
    int32_t depth;  // nodes above this one
  };
  // Each pop leaves at most one waiting sibling per level above and pushes two children, and depth
  // is capped below, so this size is enough.
  Visit stack[COLLISION_MAX_DEPTH + 1];
  int32_t size = 0;
  // One zeroed mark per node, followed by one per leaf.
  auto* seen = static_cast<uint8_t*>(bamemory_Calloc(static_cast<size_t>(numNodes) + tree->numLeaves, 1));
  if (seen == nullptr) {
    baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, numNodes + tree->numLeaves));
    return false;
  }
  uint8_t* seenLeaf = seen + numNodes;
  int32_t nodesSeen = 1;
  int32_t leavesSeen = 0;
  bool ok = true;
  // The root is marked first, so a child that names node 0 is refused as shared. Marking each node
  // before its push also rules out cycles.
  seen[0] = 1;
  stack[size++] = {0, 0};
  while (ok && size > 0) {
    const Visit visit = stack[--size];
    const CollisionTreeNode& node = tree->nodes[visit.node];
    // The walks read a coordinate at this byte offset, so only the three V3d offsets are accepted.
    if (node.axis != 0 && node.axis != 4 && node.axis != 8) {
      ok = refuse("Collision tree node has no axis.");
      break;
    }
    const uint8_t types[2] = {node.leftType, node.rightType};
    const uint16_t indices[2] = {node.leftIndex, node.rightIndex};
    for (int side = 0; ok && side < 2; ++side) {
      if (types[side] == COLLISION_CHILD_LEAF) {
        if (indices[side] >= tree->numLeaves || seenLeaf[indices[side]] != 0) {
          ok = refuse("Collision tree leaf is out of range or shared.");
        } else {
          seenLeaf[indices[side]] = 1;
          ++leavesSeen;
        }
      } else if (types[side] == COLLISION_CHILD_NODE) {
        if (indices[side] >= numNodes || seen[indices[side]] != 0) {
          ok = refuse("Collision tree node is out of range or shared.");
        } else if (visit.depth + 1 >= COLLISION_MAX_DEPTH) {
          ok = refuse("Collision tree is too deep.");
        } else {
          seen[indices[side]] = 1;
          ++nodesSeen;
          stack[size++] = {indices[side], visit.depth + 1};
        }
      } else {
        ok = refuse("Collision tree child has an unknown type.");
      }
    }
  }
  bamemory_Free(seen);
  // The marks stop sharing, and these counts catch entries that no parent names, such as a 3-leaf
  // tree whose root points straight at two leaves.
  if (ok && (nodesSeen != numNodes || leavesSeen != tree->numLeaves)) {
    ok = refuse("Collision tree leaves nodes or leaves unreached.");
  }
  return ok;
}

}  // namespace

int32_t ctbsp_TreeSize(int32_t numLeaves) {
  // A result of 0, for counts outside 1 to MAX_LEAVES, means refusal. For 3 leaves the size is
  // HEADER_SIZE + 2 * 16 + 3 * 4.
  if (numLeaves < 1 || numLeaves > MAX_LEAVES) return 0;
  return static_cast<int32_t>(HEADER_SIZE + sizeof(CollisionTreeNode) * static_cast<size_t>(numLeaves - 1) +
                              sizeof(CollisionTreeLeaf) * static_cast<size_t>(numLeaves));
}

CollisionTree* ctbsp_TreeInitialize(void* header, int32_t numLeaves) {
  const int32_t size = ctbsp_TreeSize(numLeaves);
  if (size == 0) {
    baerr_Record(PLUGIN_ID_COLLISION, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Child types stay 0, which formsOneTree rejects, until the build or a stream read fills the
  // nodes.
  std::memset(header, 0, static_cast<size_t>(size));
  auto* tree = static_cast<CollisionTree*>(header);
  char* nodes = static_cast<char*>(header) + HEADER_SIZE;
  tree->numLeaves = numLeaves;
  // A single-leaf tree has no nodes, so its leaf starts right at HEADER_SIZE.
  tree->nodes = numLeaves > 1 ? reinterpret_cast<CollisionTreeNode*>(nodes) : nullptr;
  tree->leaves =
      reinterpret_cast<CollisionTreeLeaf*>(nodes + sizeof(CollisionTreeNode) * static_cast<size_t>(numLeaves - 1));
  return tree;
}

CollisionTree* ctbsp_TreeCreate(int32_t numLeaves) {
  const int32_t size = ctbsp_TreeSize(numLeaves);
  if (size == 0) {
    baerr_Record(PLUGIN_ID_COLLISION, BAERR_INVALIDPARAM);
    return nullptr;
  }
  void* block = bamemory_Malloc(static_cast<size_t>(size));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, size));
    return nullptr;
  }
  return ctbsp_TreeInitialize(block, numLeaves);
}

void ctbsp_TreeDestroy(CollisionTree* tree) { bamemory_Free(tree); }

int32_t ctbsp_TreeStreamGetSize(const CollisionTree* tree) {
  return collision::NODE_STREAM_SIZE * (tree->numLeaves - 1) + collision::LEAF_STREAM_SIZE * tree->numLeaves;
}

const CollisionTree* ctbsp_TreeStreamWrite(const CollisionTree* tree, Stream* stream) {
  for (int32_t i = 0; i < tree->numLeaves - 1; ++i) {
    const CollisionTreeNode& node = tree->nodes[i];
    // Each node is two packed words followed by the two reals. The first word holds axis, leftType
    // and rightType in 16, 8 and 8 bits; the second holds the left and right index in 16 bits
    // each. Axis 4 with types 1 and 2 gives 0x00040102.
    const int32_t words[2] = {
        static_cast<int32_t>(uint32_t{node.axis} << 16 | uint32_t{node.leftType} << 8 | node.rightType),
        static_cast<int32_t>(uint32_t{node.leftIndex} << 16 | node.rightIndex)};
    const float values[2] = {node.leftValue, node.rightValue};
    if (babinary_StreamWriteInt32(stream, words, sizeof(words)) == nullptr ||
        babinary_StreamWriteReals(stream, values, sizeof(values)) == nullptr) {
      return nullptr;
    }
  }
  for (int32_t i = 0; i < tree->numLeaves; ++i) {
    const CollisionTreeLeaf& leaf = tree->leaves[i];
    const int32_t word = static_cast<int32_t>(uint32_t{leaf.numTriangles} << 16 | leaf.firstTriangle);
    // Each leaf word holds the count in the high half and the first position in the low half. A
    // failed write returns null with the stream partly written.
    if (babinary_StreamWriteInt32(stream, &word, sizeof(word)) == nullptr) return nullptr;
  }
  return tree;
}

CollisionTree* ctbsp_TreeStreamRead(CollisionTree* tree, Stream* stream) {
  // The tree must already be laid out by ctbsp_TreeInitialize for the stream's leaf count.
  for (int32_t i = 0; i < tree->numLeaves - 1; ++i) {
    uint32_t words[4];
    if (!readWords(stream, words, 4)) return nullptr;
    CollisionTreeNode& node = tree->nodes[i];
    node.axis = static_cast<uint16_t>(words[0] >> 16);
    node.leftType = static_cast<uint8_t>(words[0] >> 8);
    node.rightType = static_cast<uint8_t>(words[0]);
    node.leftIndex = static_cast<uint16_t>(words[1] >> 16);
    node.rightIndex = static_cast<uint16_t>(words[1]);
    // readWords has already converted the value words, so their bits are copied unchanged.
    std::memcpy(&node.leftValue, &words[2], sizeof(float));
    std::memcpy(&node.rightValue, &words[3], sizeof(float));
  }
  for (int32_t i = 0; i < tree->numLeaves; ++i) {
    uint32_t word;
    if (!readWords(stream, &word, 1)) return nullptr;
    tree->leaves[i] = {static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)};
  }
  // Structure is checked only once everything is read. On refusal the arrays stay filled, but the
  // caller gets null.
  return formsOneTree(tree) ? tree : nullptr;
}

CollisionTree* ctbsp_TreeForAllBoxLeaves(CollisionTree* tree, const BoundingBox* box,
                                         CollisionTreeLeafCallBack callback, void* data) {
  WalkStack stack;
  // Node 0 is the root; a single-leaf tree starts at leaf 0 instead.
  Pending at = {tree->numLeaves > 1 ? COLLISION_CHILD_NODE : COLLISION_CHILD_LEAF, 0, {}, {}};
  for (;;) {
    while (at.type == COLLISION_CHILD_NODE) {
      const CollisionTreeNode& node = tree->nodes[at.index];
      // Left subtrees finish before waiting right children are popped, so leaves are visited left
      // to right.
      if (collision::axisValue(box->inf, node.axis) < node.leftValue) {
        if (collision::axisValue(box->sup, node.axis) >= node.rightValue &&
            !stack.push({node.rightType, node.rightIndex, {}, {}})) {
          return nullptr;
        }
        at = {node.leftType, node.leftIndex, {}, {}};
      } else {
        at = {node.rightType, node.rightIndex, {}, {}};
      }
    }
    const CollisionTreeLeaf& leaf = tree->leaves[at.index];
    if (callback(leaf.numTriangles, leaf.firstTriangle, data) == 0) return nullptr;
    if (!stack.pop(&at)) return tree;
  }
}

CollisionTree* ctbsp_TreeForAllLineLeaves(CollisionTree* tree, const CollisionLine* line,
                                          const CollisionLineGradients* gradients,
                                          CollisionTreeLeafCallBack callback, void* data) {
  WalkStack stack;
  Pending at = {tree->numLeaves > 1 ? COLLISION_CHILD_NODE : COLLISION_CHILD_LEAF, 0, line->start, line->end};
  for (;;) {
    while (at.type == COLLISION_CHILD_NODE) {
      const CollisionTreeNode& node = tree->nodes[at.index];
      // s and e are the current piece's ends on this axis; the pieces shrink as splits clip them.
      const float s = collision::axisValue(at.start, node.axis);
      const float e = collision::axisValue(at.end, node.axis);
      const Pending left = {node.leftType, node.leftIndex, at.start, at.end};
      const Pending right = {node.rightType, node.rightIndex, at.start, at.end};
      // A piece with both ends below rightValue cannot touch the right child's triangles. The next
      // test is the mirror case for the left child.
      if (s < node.rightValue && e < node.rightValue) {
        at = left;
      } else if (s >= node.leftValue && e >= node.leftValue) {
        at = right;
      } else if (s < node.leftValue && e < node.leftValue && s >= node.rightValue && e >= node.rightValue) {
        // Inside the overlap: both children, the start's side first.
        const bool rightFirst = s >= e;
        if (!stack.push(rightFirst ? left : right)) return nullptr;
        at = rightFirst ? right : left;
      } else {
        // Across a split value: the left child sees the part at or below
        // leftValue, the right child the part at or above rightValue.
        Pending leftPart = left;
        Pending rightPart = right;
        // Take rightValue 4, leftValue 6, s 2 and e 10. The left piece runs from the start to the
        // cut at 6, and the right piece runs from the cut at 4 to the end. The left piece goes
        // first because the line rises.
        if (s < e) {
          if (e > node.leftValue) leftPart.end = cut(at.start, node.axis, node.leftValue, *gradients);
          if (s < node.rightValue) rightPart.start = cut(at.start, node.axis, node.rightValue, *gradients);
        } else {
          if (s > node.leftValue) leftPart.start = cut(at.start, node.axis, node.leftValue, *gradients);
          if (e < node.rightValue) rightPart.end = cut(at.start, node.axis, node.rightValue, *gradients);
        }
        const bool rightFirst = s >= e;
        if (!stack.push(rightFirst ? leftPart : rightPart)) return nullptr;
        at = rightFirst ? rightPart : leftPart;
      }
    }
    const CollisionTreeLeaf& leaf = tree->leaves[at.index];
    if (callback(leaf.numTriangles, leaf.firstTriangle, data) == 0) return nullptr;
    if (!stack.pop(&at)) return tree;
  }
}

CollisionTree* ctbsp_TreeTranslate(CollisionTree* tree, const V3d* offset) {
  for (int32_t i = 0; i < tree->numLeaves - 1; ++i) {
    CollisionTreeNode& node = tree->nodes[i];
    // Leaves only index the triangle map, so only the split values move. For example, axis 4 with
    // offset (1, 2, 3) adds 2 to both values.
    const float by = collision::axisValue(*offset, node.axis);
    node.leftValue += by;
    node.rightValue += by;
  }
  return tree;
}
