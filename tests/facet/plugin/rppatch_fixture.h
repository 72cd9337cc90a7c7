// An engine with the world's modules, hierarchical animation, skin and the
// patch plugin attached, and patch meshes built for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/owners.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rpskin_fixture.h"

template <> struct DestroyOf<PatchMesh> : DestroyWith<patchmesh_Destroy> {};

class PatchTest : public SkinTest {
 protected:
  void beforeOpen() override;
  void TearDown() override;
  // Materials made here, released at tear-down.
  Material* material();
  std::vector<Material*> materials;
};

// A 4 x 4 net of control points starting at `first`: row m, column n is point first + 4m + n.
QuadPatch quadNet(uint32_t first);
// Ten control points from `first` on.
TriPatch triNet(uint32_t first);

// A mesh with positions, normals and one texture set whose points lie apart
// (point i at (i, i % 3, -i / 2)), normals along +z, set 0 at (i / 10, 1 - i / 10).
PatchMesh* pointsMesh(uint32_t numQuad, uint32_t numTri, uint32_t numPoints, uint32_t extraFlags = 0);
