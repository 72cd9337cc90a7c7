/*
 * Builds the inputs the collision tests need and takes their outputs apart: hand-laid trees, small
 * one-material geometries, and geometry chunks written to bytes and read back. A geometry
 * typically goes through geometryOf, then geometryBytes, then optionally withCollisionPayload,
 * then readGeometry. Both payload helpers rely on findCollision, which follows chunk length words
 * to locate the collision sub-chunk inside the extension. positionCover, treeDepth and
 * expectSameData inspect a finished tree or compare two collision data blocks.
 */
#include "facet/plugin/rpcollis_fixture.h"

#include <algorithm>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/modelwriter.h"

// Both fixtures stop the test with a fatal failure when ModelwriterAttach reports false.
void CollisionTest::beforeOpen() { ASSERT_TRUE(ModelwriterAttach()); }
void OutOfMemoryCollisionTest::beforeOpen() { ASSERT_TRUE(ModelwriterAttach()); }

// ctbsp_TreeCreate sizes the tree by the leaf count alone, so nodes must hold exactly
// leaves.size() - 1 entries, and a one-leaf tree takes an empty nodes vector. Returns null, with
// nothing to free, when creation fails, for example with zero leaves.
CollisionTree* handTree(const std::vector<CollisionTreeNode>& nodes, const std::vector<CollisionTreeLeaf>& leaves) {
  CollisionTree* tree = ctbsp_TreeCreate(static_cast<int32_t>(leaves.size()));
  if (tree == nullptr) return nullptr;
  std::copy(nodes.begin(), nodes.end(), tree->nodes);
  std::copy(leaves.begin(), leaves.end(), tree->leaves);
  return tree;
}

// Records every visit and returns 1 to keep the walk going, except on the visit whose zero-based
// index equals stopAfter, where it returns 0. With the default -1 no index matches.
int32_t recordVisit(int32_t numTriangles, int32_t firstTriangle, void* data) {
  auto* visits = static_cast<Visits*>(data);
  visits->firsts.push_back(firstTriangle);
  visits->counts.push_back(numTriangles);
  return static_cast<int32_t>(visits->firsts.size()) - 1 == visits->stopAfter ? 0 : 1;
}

// Each gradient is one coordinate's change over another's, and a zero denominator gives 0 instead
// of a division. For (0,0,0) to (1,2,0), dx 1, dy 2, dz 0 give {2, 0, 0.5, 0, 0, 0}.
CollisionLineGradients gradientsOf(const CollisionLine& line) {
  const float dx = line.end.x - line.start.x;
  const float dy = line.end.y - line.start.y;
  const float dz = line.end.z - line.start.z;
  const auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {ratio(dy, dx), ratio(dz, dx), ratio(dx, dy), ratio(dz, dy), ratio(dx, dz), ratio(dy, dz)};
}

Geometry* geometryOf(const std::vector<V3d>& positions, const std::vector<Triangle>& triangles) {
  Geometry* geometry = bageomet_Create(static_cast<int32_t>(positions.size()), static_cast<int32_t>(triangles.size()),
                                       GEOMETRY_POSITIONS);
  if (geometry == nullptr) return nullptr;
  // The positions must be in morph target 0 before the bounding sphere is computed from them, and
  // unlocking comes last.
  std::copy(positions.begin(), positions.end(), geometry->morphTarget[0].verts);
  auto material = owned(bamateri_Create());
  for (size_t i = 0; i < triangles.size(); ++i) {
    Triangle* t = &geometry->triangles[i];
    bageomet_SetTriangleVertexIndices(geometry, t, triangles[i].vertIndex[0], triangles[i].vertIndex[1],
                                      triangles[i].vertIndex[2]);
    bageomet_SetTriangleMaterial(geometry, t, material.get());
  }
  // Drops this function's handle on the material once every triangle has been given it.
  material.reset();
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  bageomet_Unlock(geometry);
  return geometry;
}

std::vector<uint8_t> geometryBytes(const Geometry* geometry) {
  return ModelwriterStreamBytes([geometry](Stream* out) { return bageomet_StreamWrite(geometry, out) != nullptr; });
}

Geometry* readGeometry(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  MemoryRecord record = {copy.data(), static_cast<uint32_t>(copy.size())};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  // The stream reads a local copy, and a geometry is read only when a geometry chunk header is
  // found; otherwise the result is null.
  Geometry* geometry = babinary_FindChunk(in.get(), CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(in.get()) : nullptr;
  in.reset();
  return geometry;
}

namespace {

// Where the collision sub-chunk's header starts, and the extension's; 0 when none.
struct Found {
  size_t extension = 0;
  size_t collision = 0;
};

// Skips the 12-byte outer header, then steps over each child by 12 plus its length word. Inside
// the first extension it scans the sub-chunks the same way and returns; if the collision id
// appears twice, the later offset wins. Every real offset is at least 12, so 0 can mean not found.
Found findCollision(const std::vector<uint8_t>& bytes) {
  Found found;
  size_t at = 12;
  while (at + 12 <= bytes.size()) {
    const uint32_t type = getU32(bytes, at);
    const uint32_t length = getU32(bytes, at + 4);
    if (type == CHUNK_EXTENSION) {
      found.extension = at;
      size_t sub = at + 12;
      // Stops where the extension's body ends, at 12 past its header plus its length, not at the
      // end of bytes.
      while (sub + 12 <= at + 12 + length) {
        if (getU32(bytes, sub) == PLUGIN_ID_COLLISION) found.collision = sub;
        sub += 12 + getU32(bytes, sub + 4);
      }
      return found;
    }
    at += 12 + length;
  }
  return found;
}

}  // namespace

std::vector<uint8_t> collisionPayload(const std::vector<uint8_t>& bytes) {
  const Found found = findCollision(bytes);
  if (found.collision == 0) return {};
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(found.collision + 12);
  // The body starts right after the 12-byte sub-chunk header and runs for the length stored in
  // that header.
  return {begin, begin + getU32(bytes, found.collision + 4)};
}

std::vector<uint8_t> withCollisionPayload(std::vector<uint8_t> bytes, const std::vector<uint8_t>& payload) {
  const Found found = findCollision(bytes);
  EXPECT_NE(found.collision, 0u) << "the geometry wrote no collision data";
  if (found.collision == 0) return bytes;
  const uint32_t old = getU32(bytes, found.collision + 4);
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(found.collision + 12);
  // All three headers lie before the body, so their offsets stay valid through the erase and the
  // insert.
  bytes.erase(begin, begin + old);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(found.collision + 12), payload.begin(), payload.end());
  // Unsigned wrap lets one delta handle both growing and shrinking: old 48 and new 40 give 2^32 -
  // 8, and adding that mod 2^32 takes 8 off each length.
  const uint32_t delta = static_cast<uint32_t>(payload.size()) - old;
  for (size_t at : {size_t{0}, found.extension, found.collision}) setU32(bytes, at + 4, getU32(bytes, at + 4) + delta);
  return bytes;
}

// Counts, for each triangle position, how many leaf runs cover it. Runs that partition the
// positions give all ones, and anything past numTriangles is ignored.
std::vector<int32_t> positionCover(const CollisionTree* tree, int32_t numTriangles) {
  std::vector<int32_t> cover(static_cast<size_t>(numTriangles), 0);
  for (int32_t i = 0; i < tree->numLeaves; ++i) {
    const CollisionTreeLeaf& leaf = tree->leaves[i];
    for (int32_t p = leaf.firstTriangle; p < leaf.firstTriangle + leaf.numTriangles && p < numTriangles; ++p) ++cover[p];
  }
  return cover;
}

namespace {

// A leaf adds nothing and a node adds one over its deeper side, so a chain of n nodes measures n.
int32_t depthBelow(const CollisionTree* tree, uint8_t type, uint16_t index) {
  if (type != COLLISION_CHILD_NODE) return 0;
  const CollisionTreeNode& node = tree->nodes[index];
  return 1 + std::max(depthBelow(tree, node.leftType, node.leftIndex), depthBelow(tree, node.rightType, node.rightIndex));
}

}  // namespace

int32_t treeDepth(const CollisionTree* tree) {
  return tree->numLeaves > 1 ? depthBelow(tree, COLLISION_CHILD_NODE, 0) : 0;
}

// The ASSERTs stop at the first null or count mismatch, before any array is read past its length.
// Nodes are compared byte for byte, so their split floats must match bit for bit.
void expectSameData(const CollisionData* a, const CollisionData* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->numTriangles, b->numTriangles);
  EXPECT_TRUE(std::equal(a->triangleMap, a->triangleMap + a->numTriangles, b->triangleMap));
  ASSERT_EQ(a->tree->numLeaves, b->tree->numLeaves);
  for (int32_t i = 0; i < a->tree->numLeaves - 1; ++i) {
    EXPECT_EQ(std::memcmp(&a->tree->nodes[i], &b->tree->nodes[i], sizeof(CollisionTreeNode)), 0) << "node " << i;
  }
  for (int32_t i = 0; i < a->tree->numLeaves; ++i) {
    EXPECT_EQ(a->tree->leaves[i].numTriangles, b->tree->leaves[i].numTriangles) << "leaf " << i;
    EXPECT_EQ(a->tree->leaves[i].firstTriangle, b->tree->leaves[i].firstTriangle) << "leaf " << i;
  }
}
