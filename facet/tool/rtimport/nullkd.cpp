/*
 * Keeps a guide k-d tree of axis-aligned cuts over a box. The tree starts as one leaf, and
 * nullkd_AddPartition splits a leaf into two children whose boxes overlap around the cut. Nodes
 * are listed in preorder into a singly linked list. The writer uses that list to store one (type,
 * value) record per node. The reader rebuilds the same shape from those records, deriving every
 * child box from the root box the caller passes and from each stored value. Leaves are marked by
 * type -1 throughout.
 */
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtimport/fields_internal.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// Deeper than any build recursion can follow; a file that nests further is refused.
constexpr int32_t maxReadDepth = 256;

// Allocates a zeroed leaf: children null, type -1, and all three values -1. Returns null, with the
// error recorded by nhs_Malloc, when memory runs out.
GuideKDNode* makeLeaf(const BoundingBox& box, GuideKDNode* parent, int32_t childIndex) {
  auto* node = static_cast<GuideKDNode*>(nhs_Malloc(sizeof(GuideKDNode)));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, sizeof(*node));
  node->type = -1;
  node->value = node->leftValue = node->rightValue = -1.0f;
  node->box = box;
  node->parent = parent;
  node->childIndex = childIndex;
  return node;
}

// Accepts only the three axis types, which the schemes write as axis * 4.
bool isAxis(int32_t type) { return type == 0 || type == 4 || type == 8; }

}  // namespace

GuideKDNode* nullkd_CreateGuideKDTree(const BoundingBox* box) {
  if (box == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  return makeLeaf(*box, nullptr, 0);
}

// Each child box reaches past the cut into its sibling by overlapFraction of the sibling's side.
// Example: a box spanning 0..10 on x, a value of 4 and a fraction of 0.25 give leftValue 4 + 6 *
// 0.25 = 5.5 and rightValue 4 - 4 * 0.25 = 3. The left box then spans 0..5.5 and the right box
// 3..10.
GuideKDNode* nullkd_AddPartition(GuideKDNode* node, int32_t type, float value) {
  if (node == nullptr || !isAxis(type)) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Only leaves are cut: cutting a node again would lose its children.
  if (node->type != -1) return nullptr;
  const int32_t axis = nhs_AxisIndex(type);
  const float inf = nhs_Component(node->box.inf, axis);
  const float sup = nhs_Component(node->box.sup, axis);
  // A value outside the node's box, or NaN, fails this test and leaves the node unchanged.
  if (!(inf <= value && value <= sup)) return nullptr;
  const float f = nhs_Toolkit().parameters.overlapFraction;
  const float leftValue = value + (sup - value) * f;
  const float rightValue = value - (value - inf) * f;
  BoundingBox leftBox = node->box, rightBox = node->box;
  nhs_Component(leftBox.sup, axis) = leftValue;
  nhs_Component(rightBox.inf, axis) = rightValue;
  GuideKDNode* left = makeLeaf(leftBox, node, 0);
  GuideKDNode* right = left != nullptr ? makeLeaf(rightBox, node, 1) : nullptr;
  // The node is changed only once both children exist, so a failed allocation leaves it a leaf.
  if (right == nullptr) {
    bamemory_Free(left);
    return nullptr;
  }
  node->type = type;
  node->value = value;
  node->leftValue = leftValue;
  node->rightValue = rightValue;
  node->left = left;
  node->right = right;
  return node;
}

void nullkd_DestroyGuideKDTree(GuideKDNode* node) {
  if (node == nullptr) return;
  nullkd_DestroyGuideKDTree(node->left);
  nullkd_DestroyGuideKDTree(node->right);
  bamemory_Free(node);
}

// Works bottom-up. By induction every plane node below ends as a leaf, so the whole subtree
// collapses and node becomes a single leaf that keeps its own box.
void nullkd_RemovePartitions(GuideKDNode* node) {
  if (node == nullptr || node->type == -1) return;
  nullkd_RemovePartitions(node->left);
  nullkd_RemovePartitions(node->right);
  if (node->left->type == -1 && node->right->type == -1) {
    bamemory_Free(node->left);
    bamemory_Free(node->right);
    node->left = node->right = nullptr;
    node->type = -1;
    node->value = node->leftValue = node->rightValue = -1.0f;
  }
}

GuideKDNodeListEntry* nullkd_AppendNode(GuideKDNode* node, GuideKDNodeList* list) {
  auto* entry = static_cast<GuideKDNodeListEntry*>(nhs_Malloc(sizeof(GuideKDNodeListEntry)));
  if (entry == nullptr) return nullptr;
  *entry = {node->type == -1 ? 1 : 0, node, nullptr};
  if (list->tail != nullptr) {
    list->tail->next = entry;
  } else {
    list->head = entry;
  }
  list->tail = entry;
  return entry;
}

void nullkd_ListNodes(GuideKDNode* node, GuideKDNodeList* list) {
  // Stops at a failed allocation, so the list then holds only the nodes reached before it.
  if (node == nullptr || nullkd_AppendNode(node, list) == nullptr) return;
  nullkd_ListNodes(node->left, list);
  nullkd_ListNodes(node->right, list);
}

// Advances the cursor one entry. A null cursor stays null.
GuideKDNodeList* nullkd_NextNode(GuideKDNodeList* list) {
  if (list->cursor != nullptr) list->cursor = list->cursor->next;
  return list;
}

void nullkd_DestroyNodeList(GuideKDNodeList* list) {
  for (GuideKDNodeListEntry* e = list->head; e != nullptr;) {
    GuideKDNodeListEntry* next = e->next;
    bamemory_Free(e);
    e = next;
  }
  list->head = list->tail = list->cursor = nullptr;
}

// Stores only type and value, in preorder. Overlap values and boxes are not written, so reading
// the file back gives children that meet at the cut without overlapping.
GuideKDNode* nullkd_WriteGuideKDTree(GuideKDNode* tree, const char* name) {
  if (tree == nullptr || name == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  Stream* out = bastream_Open(STREAM_FILENAME, STREAM_WRITE, name);
  if (out == nullptr) return nullptr;
  GuideKDNodeList list = {};
  nullkd_ListNodes(tree, &list);
  bool written = true;
  for (const GuideKDNodeListEntry* e = list.head; e != nullptr && written; e = e->next) {
    written = nhs_WriteInt(out, e->node->type) && nhs_WriteFloat(out, e->node->value);
  }
  nullkd_DestroyNodeList(&list);
  // A failed close also counts as a failed write.
  if (!bastream_Close(out, nullptr)) written = false;
  if (!written) {
    nhs_RecordError(BAERR_WRITE);
    return nullptr;
  }
  return tree;
}

namespace {

// Reads one node's record and, for a plane, its two subtrees. False on a short
// file, an unknown type, a tree deeper than a build can use, or no memory.
bool readNode(Stream* in, GuideKDNode* node, int32_t depth) {
  int32_t type = 0;
  float value = 0.0f;
  if (!nhs_ReadInt(in, &type) || !nhs_ReadFloat(in, &value)) {
    nhs_RecordError(BAERR_READ);
    return false;
  }
  if (type != -1 && !isAxis(type)) {
    nhs_RecordError(BAERR_INVALIDTYPE);
    return false;
  }
  node->type = type;
  // All three values are set to the stored value, so the rebuilt children meet at the cut with no
  // overlap.
  node->value = node->leftValue = node->rightValue = value;
  if (type == -1) return true;
  if (depth >= maxReadDepth) {
    nhs_RecordError(IMPORTERR_TOODEEP);
    return false;
  }
  const int32_t axis = nhs_AxisIndex(type);
  const float inf = nhs_Component(node->box.inf, axis);
  const float sup = nhs_Component(node->box.sup, axis);
  // A cut outside the node's box is moved to the box's middle, so neither child box ends up
  // inverted.
  if (value < inf || value > sup) node->value = node->leftValue = node->rightValue = (inf + sup) * 0.5f;
  BoundingBox leftBox = node->box, rightBox = node->box;
  nhs_Component(leftBox.sup, axis) = node->value;
  nhs_Component(rightBox.inf, axis) = node->value;
  // The children are linked before their records are read. A failure deeper down therefore leaves
  // every allocated node reachable from the root, where the caller's destroy frees it.
  node->left = makeLeaf(leftBox, node, 0);
  node->right = node->left != nullptr ? makeLeaf(rightBox, node, 1) : nullptr;
  if (node->right == nullptr) return false;
  return readNode(in, node->left, depth + 1) && readNode(in, node->right, depth + 1);
}

}  // namespace

// The box must be the one the tree was built over, because all child boxes are derived from it.
GuideKDNode* nullkd_ReadGuideKDTree(const char* name, const BoundingBox* box) {
  if (name == nullptr || box == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  Stream* in = bastream_Open(STREAM_FILENAME, STREAM_READ, name);
  if (in == nullptr) return nullptr;
  GuideKDNode* root = makeLeaf(*box, nullptr, 0);
  const bool read = root != nullptr && readNode(in, root, 0);
  bastream_Close(in, nullptr);
  if (!read) {
    nullkd_DestroyGuideKDTree(root);
    return nullptr;
  }
  return root;
}
