// The default render callback of the all-in-one nodes on the stand-in device: lighting and
// colour sources, the unlit black draw, clipping, vertex alpha, the material and the draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Starts at 0xDEADBEEF so a state the getter leaves unwritten comes back as that marker; otherwise
// this is the value the state cache holds for the next draw, not what the device last received.
DWORD pending(D3DRENDERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  d3d8rendst_GetRenderState(state, &value);
  return value;
}

// Same as `pending`, for texture stage 0 only.
DWORD pendingStage(D3DTEXTURESTAGESTATETYPE type) {
  DWORD value = 0xDEADBEEF;
  d3d8rendst_GetTextureStageState(0, type, &value);
  return value;
}

// `rfind(prefix, 0) == 0` is a prefix test, so both indexed and plain draw lines count as one draw
// each.
bool isDraw(const std::string& line) {
  return line.rfind("DrawIndexedPrimitive(", 0) == 0 || line.rfind("DrawPrimitive(", 0) == 0;
}

// A frustum of the box -10..10 on every axis: outward normals, the closest corner flags.
RenderCamera* boxCamera() {
  // Static, so every call returns the same camera, and its six planes are rewritten each time.
  // Each plane keeps its normal and distance 10, and the three flags are true where that normal's
  // component is non-negative; for {-1, 0, 0} they are false, true, true.
  static RenderCamera camera{};
  const V3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int p = 0; p < 6; ++p) {
    const V3d& n = normals[p];
    camera.frustumPlanes[p] = {n, 10.0f, n.x >= 0, n.y >= 0, n.z >= 0, 0};
  }
  return &camera;
}

// Each test gets two fresh materials, and `release` undoes one case's atomic, geometry, camera and
// colours so a loop can build again with `make`.
class RenderCallBackTest : public WorldOnD3D8Test {
 protected:
  void SetUp() override {
    WorldOnD3D8Test::SetUp();
    for (Material*& m : materials_) m = bamateri_Create();
  }
  void TearDown() override {
    release();
    for (Material* m : materials_) bamateri_Destroy(m);
    WorldOnD3D8Test::TearDown();
  }
  void release() {
    // Cleared so the box camera set by the clipping cases does not reach the next case or test.
    badevice_engineInstance->currentCamera = nullptr;
    if (atomic_ != nullptr) destroyAtomicAndFrame(atomic_);
    if (geometry_ != nullptr) bageomet_Destroy(geometry_);
    atomic_ = nullptr;
    geometry_ = nullptr;
    baresour_EmptyArena();
    // Cases change material colours, so these go back to opaque white before the next `make`.
    for (Material* m : materials_) m->color = {255, 255, 255, 255};
  }
  // An atomic over 12 vertices with one mesh per material of `meshes` (vertices 0..3, then
  // 4..7 or, unindexed, 6..11), instanced by the default callback.
  ResEntry* make(int32_t meshes, uint32_t headerFlags = MESHHEADER_TRILIST) {
    geometry_ = stripOfTriangles(12);
    std::vector<std::vector<uint16_t>> indices = {{0, 1, 2, 1, 2, 3}, {4, 5, 6, 5, 6, 7}};
    // Truncates to the first `meshes` index lists, so `make(1)` keeps only the mesh over vertices
    // 0..3.
    indices.resize(static_cast<size_t>(meshes));
    MeshHeader* header = headerOf(headerFlags, indices, materials_[0], 3);
    // Only the second mesh is moved to the other material, so the two meshes can differ in alpha.
    if (meshes == 2) bamesh_Meshes(header)[1].material = materials_[1];
    replaceHeader(geometry_, header);
    atomic_ = atomicWith(geometry_);
    return D3D8pipe_CreateInstanceData(atomic_, geometry_, &geometry_->repEntry, geometry_->mesh,
                                       nodeD3D8AtomicAllInOne_InstanceCallBack);
  }
  // The trace of one render call with lighting as asked, the cache flushed before.
  std::vector<std::string> renderWith(ResEntry* entry, bool lighting, uint32_t flags, void* object = nullptr,
                                      uint8_t type = D3D8PIPE_ATOMIC) {
    d3d8rendst_SetRenderState(D3DRS_LIGHTING, lighting ? TRUE : FALSE);
    // Flushed before tracing so that pending state changes from the case setup are not counted as
    // part of the render call.
    d3d8rendst_FlushStates();
    // This call drains the trace, so the next `Trace()` returns only the lines of the render call.
    Trace();
    D3D8pipe_DefaultRenderCallBack(entry, object != nullptr ? object : atomic_, type, flags);
    return Trace();
  }

  Material* materials_[2] = {};
  Geometry* geometry_ = nullptr;
  Atomic* atomic_ = nullptr;
};

TEST_F(RenderCallBackTest, LightingChoosesTheColourSourcesAndSendsTheMaterial) {
  struct Case {
    bool lighting;
    uint32_t flags;
    DWORD colourVertex;  // 0xDEADBEEF: left as it was
    DWORD emissive;
    bool material;
  };
  const Case cases[] = {
      {true, GEOMETRY_PRELIT | GEOMETRY_MODULATEMATERIALCOLOR, 1, 1, true},
      {true, GEOMETRY_MODULATEMATERIALCOLOR, 0, 0, true},
      {false, GEOMETRY_PRELIT, 7, 7, false},
  };
  // Incremented per case so each case sends a material colour the device has not cached, which
  // makes `SetMaterial` show whenever it is sent.
  uint8_t blue = 30;
  for (const Case& c : cases) {
    ResEntry* entry = make(1);
    ASSERT_NE(entry, nullptr);
    materials_[0]->color = {10, 20, blue++, 255};  // a new material each time, past the device's cache
    // 7 is outside the values the callback writes here, so a case expecting 7 proves the state was
    // left alone.
    d3d8rendst_SetRenderState(D3DRS_COLORVERTEX, 7);
    d3d8rendst_SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, 7);
    const std::vector<std::string> trace = renderWith(entry, c.lighting, c.flags);
    EXPECT_EQ(pending(D3DRS_COLORVERTEX), c.colourVertex);
    EXPECT_EQ(pending(D3DRS_EMISSIVEMATERIALSOURCE), c.emissive);
    const bool material = std::any_of(trace.begin(), trace.end(),
                                      [](const std::string& l) { return l.rfind("SetMaterial(", 0) == 0; });
    EXPECT_EQ(material, c.material);
    if (c.lighting) {
      D3DMATERIAL8 sent{};
      ASSERT_EQ(device()->GetMaterial(&sent), D3D_OK);
      EXPECT_GT(sent.Diffuse.r, 0.0f);  // tinted by the material colour (10, 20, ...)
      // Red 10 and green 20 give a 1:2 ratio whatever scale the material colour is sent at.
      EXPECT_NEAR(sent.Diffuse.g, 2 * sent.Diffuse.r, 1e-4);
      EXPECT_EQ(pending(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
    }
    // One mesh gives exactly one draw in every lighting case.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), isDraw), 1);
    release();
  }
}

TEST_F(RenderCallBackTest, AnUnlitUntexturedUnprelitAtomicDrawsBlackAndRestoresTheStates) {
  ResEntry* entry = make(1);
  ASSERT_NE(entry, nullptr);
  // Whatever dither and shade mode were before, they are so again afterwards.
  struct Before {
    DWORD dither;
    DWORD shadeMode;
  };
  // Two opposite prior settings, so the restore check cannot pass by luck of a default.
  for (const Before& before : {Before{TRUE, D3DSHADE_GOURAUD}, Before{FALSE, D3DSHADE_PHONG}}) {
    d3d8rendst_SetRenderState(D3DRS_DITHERENABLE, before.dither);
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, before.shadeMode);
    // White here makes the callback's opaque black factor 0xFF000000 visible in the device state.
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    const std::vector<std::string> trace = renderWith(entry, false, 0);
    ASSERT_EQ(std::count_if(trace.begin(), trace.end(), isDraw), 1);
    // What the device drew with.
    EXPECT_EQ(DeviceRenderState(D3DRS_TEXTUREFACTOR), 0xFF000000u);
    EXPECT_EQ(DeviceRenderState(D3DRS_DITHERENABLE), 0u);
    EXPECT_EQ(DeviceRenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
    EXPECT_EQ(DeviceStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2));
    EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_TFACTOR);
    EXPECT_EQ(d3d8rendst_GetCurrentRaster(0), nullptr);
    // What the next object finds.
    EXPECT_EQ(pending(D3DRS_DITHERENABLE), before.dither);
    EXPECT_EQ(pending(D3DRS_SHADEMODE), before.shadeMode);
    // The colour op stays at select-argument-2, but argument 2 goes back from the texture factor
    // to the diffuse colour.
    EXPECT_EQ(pendingStage(D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2));
    EXPECT_EQ(pendingStage(D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  }
  // Gouraud is set so the next loop can check that the lit and prelit paths do not flatten
  // shading.
  d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);

  // Prelit or lit: drawn in its colours, the texture factor untouched.
  for (const auto& [lighting, flags] : {std::pair{false, uint32_t{GEOMETRY_PRELIT}}, std::pair{true, 0u}}) {
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    renderWith(entry, lighting, flags);
    EXPECT_EQ(DeviceRenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    EXPECT_EQ(DeviceRenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
  }
}

TEST_F(RenderCallBackTest, VertexAlphaFollowsEachMeshsMaterialAlphaAndSwitchesOnlyOnChange) {
  ResEntry* entry = make(2);
  ASSERT_NE(entry, nullptr);
  // Only the first mesh is translucent (alpha 200), and the second mesh keeps alpha 255.
  materials_[0]->color = {255, 255, 255, 200};
  // Vertex alpha starts off, so the first mesh must turn it on and the second must turn it off
  // again.
  d3d8rendst_SetVertexAlpha(FALSE);
  const std::vector<std::string> trace = renderWith(entry, false, GEOMETRY_PRELIT);
  // Blending goes on before the first draw and off before the second.
  std::vector<std::string> blends;
  for (const std::string& line : trace) {
    if (line.rfind("SetRenderState(27,", 0) == 0 || isDraw(line)) blends.push_back(line);
  }
  EXPECT_EQ(blends, (std::vector<std::string>{"SetRenderState(27,1)", "DrawIndexedPrimitive(4,0,4,0,2)",
                                              "SetRenderState(27,0)", "DrawIndexedPrimitive(4,0,4,0,2)"}));
  // The last mesh drawn is opaque, so vertex alpha ends off.
  EXPECT_FALSE(d3d8rendst_GetVertexAlpha());
  // Both opaque: never switched.
  materials_[0]->color.alpha = 255;
  const std::vector<std::string> opaque = renderWith(entry, false, GEOMETRY_PRELIT);
  EXPECT_EQ(std::count_if(opaque.begin(), opaque.end(),
                          [](const std::string& l) { return l.rfind("SetRenderState(27,", 0) == 0; }),
            0);
}

TEST_F(RenderCallBackTest, ClippingIsOffOnlyForWhatLiesWhollyInsideTheFrustum) {
  ResEntry* entry = make(1);
  ASSERT_NE(entry, nullptr);
  const BoundingBox inside = {{2, 2, 2}, {-2, -2, -2}};
  // This box reaches x = 12, past the plane at distance 10 on +x.
  const BoundingBox across = {{12, 2, 2}, {-2, -2, -2}};
  const Owned<World> owners[2] = {
      owned(ModelwriterWorld(reinterpret_cast<Sector*>(ModelwriterSector(inside, 3, 1, 0, 1)), inside, 0, 0, 2)),
      owned(ModelwriterWorld(reinterpret_cast<Sector*>(ModelwriterSector(across, 3, 1, 0, 1)), across, 0, 0, 2))};
  World* worlds[2] = {owners[0].get(), owners[1].get()};
  ASSERT_TRUE(worlds[0] != nullptr && worlds[1] != nullptr);
  WorldSector* sectors[2] = {basector_Atomic(worlds[0]->rootSector), basector_Atomic(worlds[1]->rootSector)};
  atomic_->interpolator.flags &= ~INTERPOLATOR_DIRTYSPHERE;
  struct Case {
    const char* what;
    bool camera;
    void* object;
    uint8_t type;
    Sphere sphere;
    DWORD clipping;
  };
  // A centre of 9.5 with radius 1 reaches 10.5 and crosses the +x plane, while (1, 2, 3) with
  // radius 1 stays inside every plane. Without a camera there is no frustum test, so clipping
  // stays on.
  const Case cases[] = {
      {"sphere inside", true, atomic_, D3D8PIPE_ATOMIC, {{1, 2, 3}, 1}, FALSE},
      {"sphere across a plane", true, atomic_, D3D8PIPE_ATOMIC, {{9.5f, 0, 0}, 1}, TRUE},
      {"no camera", false, atomic_, D3D8PIPE_ATOMIC, {{1, 2, 3}, 1}, TRUE},
      {"box inside", true, sectors[0], D3D8PIPE_WORLDSECTOR, {}, FALSE},
      {"box across a plane", true, sectors[1], D3D8PIPE_WORLDSECTOR, {}, TRUE},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.object, nullptr);
    atomic_->boundingSphere = c.sphere;
    // Marks the world bound stale after the sphere is replaced.
    atomic_->object.privateFlags |= ATOMIC_WORLDBOUNDDIRTY;
    badevice_engineInstance->currentCamera = c.camera ? boxCamera() : nullptr;
    // 7 fails both the TRUE and the FALSE expectation, so each case must write the state.
    d3d8rendst_SetRenderState(D3DRS_CLIPPING, 7);
    renderWith(entry, false, 0, c.object, c.type);
    EXPECT_EQ(pending(D3DRS_CLIPPING), c.clipping) << c.what;
  }
}

TEST_F(RenderCallBackTest, MeshesOfOneBufferSetTheStreamOnceAndDrawIndexedOrPlain) {
  struct Case {
    uint32_t headerFlags;
    std::vector<std::string> draws;
  };
  const Case cases[] = {
      {MESHHEADER_TRILIST, {"SetIndices", "DrawIndexedPrimitive(4,0,4,0,2)", "SetIndices",
                            "DrawIndexedPrimitive(4,0,4,0,2)"}},
      {MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {"DrawPrimitive(4,0,2)", "DrawPrimitive(4,6,2)"}},
  };
  for (const Case& c : cases) {
    ResEntry* entry = make(2, c.headerFlags);
    ASSERT_NE(entry, nullptr);
    const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
    // Both meshes share one vertex buffer, which is why a single `SetStreamSource` is expected.
    ASSERT_EQ(data[0].vertexBuffer, data[1].vertexBuffer);
    // Resetting the device cache makes the stream source be sent on this render rather than
    // skipped as unchanged.
    d3d8device_GetDeviceAndResetCache();
    std::vector<std::string> streams;
    std::vector<std::string> draws;
    for (const std::string& line : renderWith(entry, false, 0)) {
      if (line.rfind("SetStreamSource(", 0) == 0) streams.push_back(line);
      // Recorded without arguments, since only the order of index setting against draws is
      // checked.
      if (line.rfind("SetIndices(", 0) == 0) draws.push_back("SetIndices");
      if (isDraw(line)) draws.push_back(line);
    }
    // One stream source for both meshes, in both the indexed and the unindexed case.
    EXPECT_EQ(streams.size(), 1u);
    // Indexed meshes set indices before each draw. Unindexed meshes draw two triangles each,
    // starting at vertex 0 and then vertex 6.
    EXPECT_EQ(draws, c.draws);
    release();
  }
}

}  // namespace
