// The world library on the Direct3D 8 driver over the stand-in device: the world's modules
// attached as the model writer does, the engine started and the world pipelines open. Test
// callbacks for the all-in-one nodes record what they are given; the render one draws every
// mesh so that the device trace shows what was drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/engine_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/d3d8pipe.h"

class WorldOnD3D8Test : public d3d8drivertest::DriverTest {
 protected:
  void SetUp() override;
  // Frees every instance entry, then closes the pipelines and the engine.
  void TearDown() override;
  // After the world's attach, before the engine starts: more plugins, scripted adapters.
  virtual void beforeStart() {}

  // The all-in-one node of the default atomic and sector pipelines.
  static PipelineNode* atomicNode();
  static PipelineNode* sectorNode();
  // The atomic node with the positions instance callback and the drawing render callback.
  static void useTestCallBacks();
};

class OutOfMemoryWorldOnD3D8Test : public WorldOnD3D8Test {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
  void TearDown() override;
};

struct InstanceCall {
  void* object;
  InstanceData* data;
  int32_t reinstance;
};
extern std::vector<InstanceCall> instanceCalls;

struct RenderCall {
  ResEntry* entry;
  void* object;
  uint8_t type;
  uint32_t flags;
};
extern std::vector<RenderCall> renderCalls;

// Instance callback: a manager slot of positions (D3DFVF_XYZ) from the atomic's geometry's
// first morph target, from minVertex on. FALSE when the slot cannot be had or locked.
int32_t PositionsInstance(void* atomic, InstanceData* data, int32_t reinstance);
// Render callback: records the call and draws each mesh, indexed when it has indices.
void DrawingRender(ResEntry* entry, void* object, uint8_t type, uint32_t flags);

// A geometry of `numVertices` positions (vertex i at (i, 2i + 1, -i)) and triangles (i, i + 1,
// i + 2) over one fresh material; with `numMorphTargets` targets, its mesh header built.
Geometry* stripOfTriangles(int32_t numVertices, int32_t numMorphTargets = 1);
// An atomic on its own frame with the geometry (one reference added).
Atomic* atomicWith(Geometry* geometry);
void destroyAtomicAndFrame(Atomic* atomic);

// A hand-made mesh header of meshes with these indices, each of `material`.
MeshHeader* headerOf(uint32_t flags, const std::vector<std::vector<uint16_t>>& meshes, Material* material,
                     uint16_t serial);
// Replaces the geometry's mesh header (the old one destroyed).
void replaceHeader(Geometry* geometry, MeshHeader* header);

// The 16-bit indices of an index buffer, or the bytes of a vertex-buffer range, read back
// through a read-only lock.
std::vector<uint16_t> indicesOf(IDirect3DIndexBuffer8* buffer, uint32_t count);
std::vector<uint8_t> bytesOf(IDirect3DVertexBuffer8* buffer, uint32_t offset, uint32_t size);
