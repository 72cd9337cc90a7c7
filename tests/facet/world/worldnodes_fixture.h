// The world's portable nodes over the recording driver: a world with a camera being updated,
// geometry and mesh headers made to measure, pipelines put together from node definitions, and a
// probe node that records every packet it is given.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/p2nodes.h"
#include "facet/core/p2renderstate.h"
#include "facet/world/world.h"
#include "facet/world/world_tree_fixture.h"

namespace worldnodestest {

// One packet as the probe saw it.
struct Seen {
  std::vector<ObjSpace3DVertex> vertices;
  std::vector<uint16_t> indices;
  bool hasMesh = false;
  MeshState mesh{};
  bool hasRenderState = false;
  RenderStateVector renderState{};
  bool hasLights = false;
  std::vector<Light*> lights;
  std::vector<CamSpace3DVertex> cam;
  std::vector<ScrSpace2DVertex> scr;
};
extern std::vector<Seen> seen;

// "WorldProbe.csl": takes whatever of those clusters the packet holds.
NodeDefinition* ProbeDefinition();

// Vertex i of the made geometry: position (i, 2i + 1, -i), normal (0, 0, 1) turned by i, prelit
// (10 + i, 20 + i, 30 + i, 255 - i), texture (i / 8, 1 - i / 8).
V3d PositionOf(int i);
V3d NormalOf(int i);
RGBA PreLightOf(int i);
TexCoords TexCoordsOf(int i);

// A mesh of a made header: its index list and material.
struct TestMesh {
  std::vector<uint16_t> indices;
  Material* material = nullptr;
};
// A header of those meshes (indices copied in) with the next serial number.
MeshHeader* HeaderOf(uint32_t flags, const std::vector<TestMesh>& meshes);
// A geometry of `numVertices` vertices as above in every morph target (target t adds 10 t to x),
// `numMorphTargets` targets, format `flags`, and the mesh header `header` (its materials in the
// geometry's list).
Geometry* GeometryOf(uint32_t flags, int numVertices, MeshHeader* header, int numMorphTargets = 1);

class WorldNodesTest : public WorldsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The nodes linked in order, unlocked; destroyed at the end of the test.
  Pipeline* PipelineOf(const std::vector<NodeDefinition*>& nodes);
  // Runs a pipeline over an object; true when it succeeded.
  bool Run(Pipeline* pipeline, void* object);
  // An atomic on its own frame (translated and turned, so not the identity) with the geometry,
  // which it holds one more reference on; destroyAtomic takes it apart with its frame.
  Atomic* AtomicWith(Geometry* geometry);

  // A row world (three sectors along x) with the camera at (0, 0, -30) looking along z in
  // it, its update begun.
  World* world_ = nullptr;
  RenderCamera* camera_ = nullptr;
  std::vector<Pipeline*> pipelines_;
  std::vector<Material*> materials_;
  Material* NewMaterial(RGBA colour);
};

}  // namespace worldnodestest
