/*
 * Sets up the world library over the Direct3D 8 driver fixture and supplies the callbacks and
 * builders that the pipeline tests share. SetUp attaches the model writer's modules and lets a
 * subclass add plugins in beforeStart. It then starts the engine, opens the world pipelines when
 * no default atomic pipeline is there yet, and clears the two call logs. TearDown frees the
 * resource arena and closes the pipelines only when the engine got as far as opened.
 * PositionsInstance and DrawingRender are put into the all-in-one nodes and append to
 * instanceCalls and renderCalls, which live for the whole process, so SetUp must clear them. The
 * remaining helpers build strip geometries, atomics and hand-made mesh headers, and read buffers
 * back through read-only locks.
 */
#include "facet/world/d3d8pipe_fixture.h"

#include <algorithm>
#include <cstring>

#include "facet/core/bapipe.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "tools/modelwriter/modelwriter.h"

// Shared by every test in the process; SetUp clears both, and a test may clear them part-way to
// look at a single render.
std::vector<InstanceCall> instanceCalls;
std::vector<RenderCall> renderCalls;

void WorldOnD3D8Test::SetUp() {
  DriverTest::SetUp();
  ASSERT_TRUE(ModelwriterAttach());
  beforeStart();
  // beforeStart may fail an assertion; returning here keeps the engine from starting after that.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Start());
  // The world module's open may already have opened them.
  if (bapipew_GetDefaultAtomicPipeline() == nullptr) {
    ASSERT_TRUE(bapipew_OpenPipelines());
  }
  instanceCalls.clear();
  renderCalls.clear();
  // Drops any error set during setup, so each test's takeError sees only its own.
  takeError();
}

void WorldOnD3D8Test::TearDown() {
  // SetUp can stop before the engine opens, so cleanup runs only past that point; entries are
  // freed from the arena before the pipelines are closed.
  if (badevice_engineInstance->status >= ENGINE_OPENED) {
    baresour_EmptyArena();
    bapipew_ClosePipelines();
  }
  DriverTest::TearDown();
}

void OutOfMemoryWorldOnD3D8Test::TearDown() {
  // Stops the injected allocation failures so that the teardown's own allocations succeed.
  FailAllocationAfter(-1);
  WorldOnD3D8Test::TearDown();
}

PipelineNode* WorldOnD3D8Test::atomicNode() {
  return bapipe_PipelineFindNamedNode(bapipew_GetDefaultAtomicPipeline(), "nodeD3D8AtomicAllInOne.csl", nullptr,
                                      nullptr);
}

PipelineNode* WorldOnD3D8Test::sectorNode() {
  return bapipe_PipelineFindNamedNode(bapipew_GetDefaultWorldSectorPipeline(), "nodeD3D8WorldSectorAllInOne.csl",
                                      nullptr, nullptr);
}

void WorldOnD3D8Test::useTestCallBacks() {
  PipelineNode* node = atomicNode();
  // The node is looked up by name, so this fails when the default atomic pipeline is not the
  // platform one.
  ASSERT_NE(node, nullptr);
  D3D8pipe_SetNodeInstanceCallBack(node, PositionsInstance);
  D3D8pipe_SetNodeRenderCallBack(node, DrawingRender);
}

int32_t PositionsInstance(void* object, InstanceData* data, int32_t reinstance) {
  instanceCalls.push_back({object, data, reinstance});
  const Geometry* geometry = static_cast<Atomic*>(object)->geometry;
  // On a reinstance the old slot goes back to the manager first, sized from the old stride and
  // vertex count, before those fields are overwritten below.
  if (data->vertexBuffer != nullptr) {
    D3D8VertexBufferManager_Destroy(data->vertexFormat, data->stride * data->numVertices, data->vertexBuffer,
                                    data->baseIndex);
    data->vertexBuffer = nullptr;
  }
  data->stride = 12;
  data->vertexFormat = D3DFVF_XYZ;
  data->managed = 1;
  // baseIndex counts vertices, so the lock offset is baseIndex * 12; for 3 vertices at base 6 the
  // lock spans bytes 72 to 107.
  const UINT size = 12 * static_cast<UINT>(data->numVertices);
  if (!D3D8VertexBufferManager_Create(D3DFVF_XYZ, size, &data->vertexBuffer, &data->baseIndex)) return FALSE;
  BYTE* bytes = nullptr;
  // On a failed lock the slot is returned and the pointer cleared, so nothing keeps it; no engine
  // error is set here.
  if (data->vertexBuffer->Lock(data->baseIndex * 12, size, &bytes, 0) != D3D_OK) {
    D3D8VertexBufferManager_Destroy(D3DFVF_XYZ, size, data->vertexBuffer, data->baseIndex);
    data->vertexBuffer = nullptr;
    return FALSE;
  }
  // Copies from minVertex on, so a mesh whose indices were rebased to its range reads the right
  // vertices.
  std::memcpy(bytes, geometry->morphTarget[0].verts + data->minVertex, size);
  data->vertexBuffer->Unlock();
  return TRUE;
}

void DrawingRender(ResEntry* entry, void* object, uint8_t type, uint32_t flags) {
  renderCalls.push_back({entry, object, type, flags});
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // InstanceData runs in step with the header's meshes; a mesh without a vertex buffer, such as an
  // empty one, is skipped.
  for (uint32_t m = 0; m < header->numMeshes; ++m, ++data) {
    if (data->vertexBuffer == nullptr) continue;
    d3d8device_SetVertexShader(data->vertexFormat);
    d3d8device_SetStreamSource(0, data->vertexBuffer, data->stride);
    const auto type3d = static_cast<D3DPRIMITIVETYPE>(data->primitiveType);
    if (data->indexBuffer != nullptr) {
      // baseIndex serves as the base vertex for indexed draws and as the start vertex for
      // unindexed ones, so both reach the mesh's slot in the shared buffer.
      d3d8device_SetIndices(data->indexBuffer, data->baseIndex);
      d3d8device_DrawIndexedPrimitive(type3d, 0, data->numVertices, 0, data->numIndices);
    } else {
      d3d8device_DrawPrimitive(type3d, data->baseIndex, data->numVertices);
    }
  }
}

Geometry* stripOfTriangles(int32_t numVertices, int32_t numMorphTargets) {
  // Makes numVertices - 2 triangles: for 6 vertices, (0,1,2) through (3,4,5). Morph target t
  // shifts x by t, so the targets differ.
  Geometry* geometry = bageomet_Create(numVertices, numVertices - 2, GEOMETRY_POSITIONS);
  if (geometry == nullptr) return nullptr;
  if (numMorphTargets > 1) bageomet_AddMorphTargets(geometry, numMorphTargets - 1);
  for (int32_t t = 0; t < numMorphTargets; ++t) {
    for (int32_t i = 0; i < numVertices; ++i) {
      const auto f = static_cast<float>(i);
      geometry->morphTarget[t].verts[i] = {f + t, 2 * f + 1, -f};
    }
  }
  auto material = owned(bamateri_Create());
  for (int32_t i = 0; i + 2 < numVertices; ++i) {
    Triangle* triangle = &geometry->triangles[i];
    bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1),
                                      static_cast<uint16_t>(i + 2));
    bageomet_SetTriangleMaterial(geometry, triangle, material.get());
  }
  // The local reference is dropped once every triangle uses the material; the geometry's material
  // list still holds it, since the tests read it back from matList.materials[0].
  material.reset();
  bageomet_Unlock(geometry);
  return geometry;
}

Atomic* atomicWith(Geometry* geometry) {
  Atomic* atomic = baclump_CreateAtomic();
  Frame* frame = baframe_Create();
  baclump_SetAtomicFrame(atomic, frame);
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  return atomic;
}

void destroyAtomicAndFrame(Atomic* atomic) {
  // The frame is held until this function returns, so the atomic is destroyed while its frame
  // still exists, and the frame after it.
  auto frame = owned(atomic->object.frame);
  baclump_DestroyAtomic(atomic);
}

MeshHeader* headerOf(uint32_t flags, const std::vector<std::vector<uint16_t>>& meshes, Material* material,
                     uint16_t serial) {
  // For {{0,1,2},{3,4,5}} the total is 6. The meshes' index pointers run through one shared block
  // in order, and an empty mesh gets a count of 0.
  uint32_t total = 0;
  for (const auto& m : meshes) total += static_cast<uint32_t>(m.size());
  MeshHeader* header = bamesh_HeaderAllocate(flags, static_cast<uint32_t>(meshes.size()), total, serial);
  if (header == nullptr) return nullptr;
  uint16_t* indices = bamesh_HeaderIndices(header, static_cast<uint32_t>(meshes.size()));
  Mesh* mesh = bamesh_Meshes(header);
  for (const auto& m : meshes) {
    *mesh++ = {indices, static_cast<uint32_t>(m.size()), material};
    indices = std::copy(m.begin(), m.end(), indices);
  }
  return header;
}

void replaceHeader(Geometry* geometry, MeshHeader* header) {
  // The old header is destroyed before the new one is set; the new header's serial is what a later
  // render compares with an entry's serial.
  bamesh_HeaderDestroy(geometry->mesh);
  geometry->mesh = header;
}

std::vector<uint16_t> indicesOf(IDirect3DIndexBuffer8* buffer, uint32_t count) {
  BYTE* bytes = nullptr;
  std::vector<uint16_t> out(count);
  // A length of 0 locks the whole buffer, and count must not exceed it. A null buffer or a failed
  // lock gives an empty vector.
  if (buffer == nullptr || buffer->Lock(0, 0, &bytes, D3DLOCK_READONLY) != D3D_OK) return {};
  std::memcpy(out.data(), bytes, 2 * count);
  buffer->Unlock();
  return out;
}

std::vector<uint8_t> bytesOf(IDirect3DVertexBuffer8* buffer, uint32_t offset, uint32_t size) {
  BYTE* bytes = nullptr;
  // offset is in bytes, so callers reading positions pass baseIndex * 12.
  if (buffer == nullptr || buffer->Lock(offset, size, &bytes, D3DLOCK_READONLY) != D3D_OK) return {};
  std::vector<uint8_t> out(bytes, bytes + size);
  buffer->Unlock();
  return out;
}
