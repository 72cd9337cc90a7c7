// An engine with the world library's material, mesh and geometry modules open
// and the mesh sub-chunk on geometries, and helpers for their tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "facet/engine_fixture.h"
#include "facet/world/bageomet.h"
#include "facet/world/bameshop.h"

// Registers modules 0x501, 0x502 and 0x503 and the geometries' 0x50E callbacks.
// Call between engine init and open.
bool RegisterWorldModules();

class WorldTest : public EngineTest {
 protected:
  void beforeOpen() override { ASSERT_TRUE(RegisterWorldModules()); }
};

class OutOfMemoryWorldTest : public OutOfMemoryEngineTest {
 protected:
  void beforeOpen() override { ASSERT_TRUE(RegisterWorldModules()); }
};

using Tri = std::array<uint16_t, 3>;

Material* materialWithAlpha(uint8_t alpha);
// A builder holding the triangles, triangle i with materials[i] (null when short).
MeshBuilder* builderOf(const std::vector<Tri>& triangles, const std::vector<Material*>& materials = {});
std::vector<uint16_t> indicesOf(const Mesh& mesh);
// A strip's triangles, odd ones with their first two indices swapped, degenerate ones dropped.
std::vector<Tri> stripTriangles(const Mesh& mesh);
// The same triangle turned so that its smallest index comes first (winding kept).
Tri rotated(Tri t);
// The triangle's indices in ascending order (winding dropped).
Tri sortedCorners(Tri t);
