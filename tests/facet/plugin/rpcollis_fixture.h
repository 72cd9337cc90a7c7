// An engine with the world and the collision plugin attached as the model
// writer attaches them, and helpers that make trees, geometries and collision
// sub-chunks for the collision tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facet/engine_fixture.h"
#include "facet/plugin/rpcollis.h"
#include "facet/world/bageomet.h"

template <> struct DestroyOf<CollisionTree> : DestroyWith<ctbsp_TreeDestroy> {};
template <> struct DestroyOf<CollisionData> : DestroyWith<rpcollis_DestroyData> {};

class CollisionTest : public EngineTest {
 protected:
  void beforeOpen() override;
};

class OutOfMemoryCollisionTest : public OutOfMemoryEngineTest {
 protected:
  void beforeOpen() override;
};

// A tree of these nodes and leaves, laid out as ctbsp_TreeCreate lays it out.
CollisionTree* handTree(const std::vector<CollisionTreeNode>& nodes, const std::vector<CollisionTreeLeaf>& leaves);

// Walk results: each leaf the callback met, in order, as its first position.
struct Visits {
  std::vector<int32_t> firsts;
  std::vector<int32_t> counts;
  int32_t stopAfter = -1;  // the callback returns 0 on this visit (0: the first)
};
int32_t recordVisit(int32_t numTriangles, int32_t firstTriangle, void* data);

// The gradients of a segment for the line walk.
CollisionLineGradients gradientsOf(const CollisionLine& line);

// A triangle of these vertices, material 0.
inline Triangle tri(uint16_t a, uint16_t b, uint16_t c) { return {{a, b, c}, 0}; }

// A geometry of these positions and triangles (one material), unlocked; one reference.
Geometry* geometryOf(const std::vector<V3d>& positions, const std::vector<Triangle>& triangles);
// The geometry chunk with its header.
std::vector<uint8_t> geometryBytes(const Geometry* geometry);
// A geometry read from bytes that begin with its chunk header; null when refused.
Geometry* readGeometry(const std::vector<uint8_t>& bytes);
// The geometry chunk with its collision sub-chunk's body replaced by `payload`
// (the geometry must have written one); lengths around it follow.
std::vector<uint8_t> withCollisionPayload(std::vector<uint8_t> bytes, const std::vector<uint8_t>& payload);
// The body of the collision sub-chunk in a geometry chunk; empty when there is none.
std::vector<uint8_t> collisionPayload(const std::vector<uint8_t>& bytes);

// Which leaf runs a position lies in, counted over the tree; and the number
// of nodes on the longest way from the root to a leaf.
std::vector<int32_t> positionCover(const CollisionTree* tree, int32_t numTriangles);
int32_t treeDepth(const CollisionTree* tree);

void expectSameData(const CollisionData* a, const CollisionData* b);
