// Immediate-mode 3D on the Direct3D 8 driver: the driver's stash and submit become the current
// pipelines, draw with the device's transform through the dynamic buffers and the submit's own
// index buffer, and a frame of a lit cube and a clipped fan looks as it should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facet/core/baim3d.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8submit.h"
#include "picture.h"
#include "platform/window.h"

namespace {

using namespace d3d8drivertest;

// Every vertex gets the normal (0, 0, -1), facing back towards the camera at z = -5; u and v
// default to 0 for the tests that draw without texture coordinates.
ObjSpace3DVertex vertex(float x, float y, float z, uint32_t colour, float u = 0.0f, float v = 0.0f) {
  return {{x, y, z}, {0.0f, 0.0f, -1.0f}, colour, u, v};
}

// Each test starts with the engine running and a 64 x 48 camera already inside its update, so a
// test can call immediate-mode 3D straight away.
class Im3DDriverTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Room for the picture's camera raster.
    ASSERT_TRUE(MoveWindow(window_, 0, 0, 160, 120, FALSE));
    ASSERT_TRUE(Start());
    BeginCamera(64, 48);
  }
  void TearDown() override {
    // Immediate-mode 3D still open from a test is ended before the camera's update ends and its
    // rasters are destroyed.
    baim3d_End();
    EndCamera();
    DriverTest::TearDown();
  }

  // A perspective camera at (0, 0, -5) looking along +z on a frame and depth raster of its own.
  void BeginCamera(int width, int height) {
    screen_ = baraster_Create(width, height, 0, RASTER_CAMERA);
    depth_ = baraster_Create(width, height, 0, RASTER_ZBUFFER);
    camera_ = bacamera_Create();
    frame_ = baframe_Create();
    // These are checked only after all four are created: a failed ASSERT returns from this helper
    // alone, and EndCamera then frees whichever of the four exist, checking each one separately.
    ASSERT_NE(screen_, nullptr);
    ASSERT_NE(depth_, nullptr);
    ASSERT_NE(camera_, nullptr);
    ASSERT_NE(frame_, nullptr);
    // The camera draws into these rasters but EndCamera destroys them separately from the camera.
    camera_->frameBuffer = screen_;
    camera_->zBuffer = depth_;
    const V3d at = {0.0f, 0.0f, -5.0f};
    // The camera sits at (0, 0, -5), so the origin is 5 units ahead, between the near plane at 1
    // and the far plane at 50.
    baframe_Translate(frame_, &at, COMBINE_REPLACE);
    batypehf_SetFrame(&camera_->object, frame_);
    bacamera_SetNearClipPlane(camera_, 1.0f);
    bacamera_SetFarClipPlane(camera_, 50.0f);
    uint8_t clear[4] = {24, 32, 48, 255};
    // The clear comes before BeginUpdate so each test starts on the same background.
    ASSERT_NE(bacamera_Clear(camera_, clear, 3), nullptr);
    ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  }
  void EndCamera() {
    if (camera_ != nullptr) {
      // The update is ended only while this camera is still current, because tests such as
      // ALitCubeAndAClippedFan end it themselves.
      if (badevice_engineInstance->currentCamera == camera_) bacamera_EndUpdate(camera_);
      // The frame is detached before either object is destroyed, the same order the benchmark's
      // Session follows.
      batypehf_SetFrame(&camera_->object, nullptr);
      bacamera_Destroy(camera_);
    }
    if (frame_ != nullptr) baframe_Destroy(frame_);
    if (depth_ != nullptr) baraster_Destroy(depth_);
    if (screen_ != nullptr) baraster_Destroy(screen_);
    // Clearing the pointers lets EndCamera run twice, once from a test
    // (StopGivesTheIndexBufferBack, ALitCubeAndAClippedFan) and again from TearDown.
    camera_ = nullptr;
    frame_ = nullptr;
    depth_ = screen_ = nullptr;
  }

  // Vertex i lies at (-1 + 0.1i, 0.05i, 0) with u = 0.1i; for Grid(20) the last vertex is at (0.9,
  // 0.95) with u = 1.9. The points are collinear, so the tests check device calls, not pixels.
  std::vector<ObjSpace3DVertex> Grid(int n) {
    std::vector<ObjSpace3DVertex> out;
    for (int i = 0; i < n; ++i) out.push_back(vertex(-1.0f + 0.1f * i, 0.05f * i, 0.0f, 0xFF808080, 0.1f * i, 0.5f));
    return out;
  }

  Raster* screen_ = nullptr;
  Raster* depth_ = nullptr;
  RenderCamera* camera_ = nullptr;
  Frame* frame_ = nullptr;
};

TEST_F(Im3DDriverTest, TheDriversPipelinesAreCurrentAndTheStandardOnesStayDefault) {
  Pipeline* transform = baim3d_GetTransformPipeline();
  ASSERT_NE(transform, nullptr);
  EXPECT_NE(transform, baim3d_GetDefaultTransformPipeline());
  EXPECT_NE(bapipe_PipelineFindNamedNode(transform, "nodeD3D8ImmStash.csl", nullptr, nullptr), nullptr);
  Pipeline* render = baim3d_GetRenderPipeline(PRIMTYPE_TRILIST);
  EXPECT_NE(bapipe_PipelineFindNamedNode(render, "nodeD3D8SubmitNoLight.csl", nullptr, nullptr), nullptr);
  // Every type from line list through triangle fan shares the one submit pipeline; point lists
  // have none.
  for (int32_t type = PRIMTYPE_LINELIST; type <= PRIMTYPE_TRIFAN; ++type) {
    EXPECT_EQ(baim3d_GetRenderPipeline(type), render) << type;
  }
  EXPECT_EQ(baim3d_GetRenderPipeline(PRIMTYPE_POINTLIST), nullptr);
  EXPECT_NE(nodeD3D8SubmitNoLight_IndexBuffer(), nullptr);
  // Restoring a type gives back the driver's pipeline, not the standard one.
  EXPECT_EQ(baim3d_SetRenderPipeline(baim3d_GetDefaultRenderPipeline(PRIMTYPE_TRILIST), PRIMTYPE_TRILIST),
            baim3d_GetDefaultRenderPipeline(PRIMTYPE_TRILIST));
  // The first call returned the pipeline it was given and this one returns `render`, so the value
  // returned is the pipeline current after the call.
  EXPECT_EQ(baim3d_SetRenderPipeline(nullptr, PRIMTYPE_TRILIST), render);
  EXPECT_EQ(baim3d_SetTransformPipeline(nullptr), transform);
}

TEST_F(Im3DDriverTest, NineIndicesOverTwentyVerticesGoThroughTheIndexBuffer) {
  auto vertices = Grid(20);
  ASSERT_NE(baim3d_Transform(vertices.data(), 20, nullptr, 0), nullptr);
  uint16_t indices[9] = {0, 1, 2, 5, 6, 7, 17, 18, 19};
  Trace();
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices, 9), 1);
  const std::vector<std::string> locks = Calls("IndexBuffer::Lock");
  const std::vector<std::string> all = trace_;
  ASSERT_EQ(locks.size(), 1u);
  // Nine 16-bit indices lock 18 bytes starting at byte 0.
  EXPECT_NE(locks[0].find(",0,18,0x1800)"), std::string::npos) << locks[0];
  bool drawn = false;
  // Primitive type 4 is a Direct3D triangle list: the draw covers vertices 0 to 19 from start
  // index 0, and 9 / 3 = 3 triangles.
  for (const std::string& line : all) drawn = drawn || line == "DrawIndexedPrimitive(4,0,20,0,3)";
  EXPECT_TRUE(drawn);
  // The offset counts indices, not bytes: 9 here, which is why the next lock starts at byte 18.
  EXPECT_EQ(nodeD3D8SubmitNoLight_IndexOffset(), 9u);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
  EXPECT_EQ(DeviceRenderState(D3DRS_CLIPPING), static_cast<DWORD>(TRUE));

  // The next list follows at offset 9 without overwriting.
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices, 9), 1);
  const std::vector<std::string> next = Calls("IndexBuffer::Lock");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NE(next[0].find(",18,18,0x1800)"), std::string::npos) << next[0];
}

TEST_F(Im3DDriverTest, FewIndicesAreWrittenOutAsVertices) {
  auto vertices = Grid(20);
  ASSERT_NE(baim3d_Transform(vertices.data(), 20, nullptr, IM3D_NOCLIP), nullptr);
  Trace();
  // With only three indices, the submit writes those vertices out and calls DrawPrimitive, with no
  // lock on the index buffer.
  ASSERT_EQ(baim3d_RenderTriangle(3, 9, 15), 1);
  EXPECT_TRUE(Calls("IndexBuffer::Lock").empty());
  bool drawn = false;
  for (const std::string& line : trace_) drawn = drawn || line.rfind("DrawPrimitive(4,", 0) == 0;
  EXPECT_TRUE(drawn);
  // The caller vouched for its vertices: the device does not clip them.
  EXPECT_EQ(DeviceRenderState(D3DRS_CLIPPING), static_cast<DWORD>(FALSE));
}

TEST_F(Im3DDriverTest, TheIndexBufferStartsAgainWhenFull) {
  std::vector<ObjSpace3DVertex> vertices = Grid(3);
  ASSERT_NE(baim3d_Transform(vertices.data(), 3, nullptr, 0), nullptr);
  std::vector<uint16_t> many(65532);
  // Taking i % 3 keeps every index within the three transformed vertices.
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i % 3);
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, many.data(), static_cast<int32_t>(many.size())), 1);
  EXPECT_EQ(nodeD3D8SubmitNoLight_IndexOffset(), 65532u);
  Trace();
  uint16_t nine[9] = {0, 1, 2, 2, 1, 0, 0, 1, 2};
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, nine, 9), 1);
  const std::vector<std::string> locks = Calls("IndexBuffer::Lock");
  ASSERT_EQ(locks.size(), 1u);
  // The test takes 65532 + 9 = 65541 indices to be past the buffer's end, so the second list is
  // locked from byte 0 again, under flag word 0x2800 rather than the 0x1800 used when appending.
  EXPECT_NE(locks[0].find(",0,18,0x2800)"), std::string::npos) << locks[0];
  EXPECT_EQ(nodeD3D8SubmitNoLight_IndexOffset(), 9u);
}

TEST_F(Im3DDriverTest, UVsChooseTheTexturedFormatAndAMatrixTheWorldTransform) {
  auto vertices = Grid(4);
  Matrix world;
  bamatrix_SetIdentity(&world);
  const V3d by = {2.0f, 3.0f, 4.0f};
  bamatrix_Translate(&world, &by, COMBINE_REPLACE);
  struct Case {
    uint32_t flags;
    const char* shader;
  };
  // The two shaders differ by 0x100, the Direct3D flexible-vertex-format bit for one set of
  // texture coordinates, which is added only when IM3D_VERTEXUV is passed.
  for (const Case c : {Case{0, "SetVertexShader(0x42)"}, Case{IM3D_VERTEXUV, "SetVertexShader(0x142)"}}) {
    SCOPED_TRACE(c.shader);
    ASSERT_NE(baim3d_Transform(vertices.data(), 4, &world, c.flags), nullptr);
    Trace();
    trace_.clear();
    ASSERT_EQ(baim3d_RenderPrimitive(PRIMTYPE_TRIFAN), 1);
    Trace();
    bool format = false, drawn = false;
    for (const std::string& line : trace_) {
      format = format || line == c.shader;
      // Type 6 is a Direct3D triangle fan, drawn here over the four vertices without indices.
      drawn = drawn || line.rfind("DrawPrimitive(6,", 0) == 0;
    }
    EXPECT_TRUE(format);
    EXPECT_TRUE(drawn);
    D3DMATRIX m{};
    ASSERT_EQ(device()->GetTransform(D3DTS_WORLD, &m), D3D_OK);
    // Direct3D keeps a translation in the fourth row, so the world matrix must carry (2, 3, 4)
    // there.
    EXPECT_EQ(m._41, 2.0f);
    EXPECT_EQ(m._42, 3.0f);
    EXPECT_EQ(m._43, 4.0f);
    // Ending each round lets the next Transform start afresh with the other flags.
    baim3d_End();
  }
}

TEST_F(Im3DDriverTest, StopGivesTheIndexBufferBack) {
  ASSERT_NE(nodeD3D8SubmitNoLight_IndexBuffer(), nullptr);
  // EndCamera clears the fixture's pointers, so the later TearDown finds nothing left to free.
  EndCamera();
  Stop();
  EXPECT_EQ(nodeD3D8SubmitNoLight_IndexBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// A frame to look at: a cube lit by one light (its colours worked out here, as the world layer
// pre-lights) drawn through the driver's pipeline, and a fan cut by the near plane and the left
// edge drawn through the standard nodes.

void cubeMesh(std::vector<ObjSpace3DVertex>* vertices, std::vector<uint16_t>* indices) {
  // The light is a unit vector: 0.48² + 0.64² + 0.6² = 0.2304 + 0.4096 + 0.36 = 1.
  const V3d light = {0.48f, 0.64f, -0.6f};
  struct Face {
    V3d normal, u, v;
  };
  // The corners of each face are its normal ± u ± v, giving a cube of side 2 centred on the
  // origin.
  const Face faces[6] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  const float c2 = std::cos(0.4f), s2 = std::sin(0.4f);
  // Turned 0.6 about y, then 0.4 about x.
  auto turn = [&](V3d p) {
    const V3d a = {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
    return V3d{a.x, c2 * a.y - s2 * a.z, s2 * a.y + c2 * a.z};
  };
  for (const Face& f : faces) {
    const V3d n = turn(f.normal);
    const float lambert = std::fmax(0.0f, n.x * light.x + n.y * light.y + n.z * light.z);
    // The shade runs from 0.25 to 1. A face turned away from the light gives k = 0.25, and its
    // channels become lround(57.5) = 58, lround(37.5) = 38 and 15.
    const float k = 0.25f + 0.75f * lambert;
    const auto channel = [k](float base) { return static_cast<uint32_t>(std::lround(base * k)); };
    const uint32_t colour = 0xFF000000u | channel(230.0f) << 16 | channel(150.0f) << 8 | channel(60.0f);
    // Six faces of four vertices give 24 vertices and 36 indices, well within 16-bit indices.
    const uint16_t first = static_cast<uint16_t>(vertices->size());
    // The corners are taken in order around the face, so the indices 0, 1, 2, 0, 2, 3 split it
    // into two triangles.
    for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, std::pair{-1.0f, 1.0f}, std::pair{1.0f, 1.0f},
                               std::pair{1.0f, -1.0f}}) {
      const V3d p = turn({f.normal.x + a * f.u.x + b * f.v.x, f.normal.y + a * f.u.y + b * f.v.y,
                          f.normal.z + a * f.u.z + b * f.v.z});
      vertices->push_back(vertex(p.x, p.y, p.z, colour));
      // The turned face normal replaces the (0, 0, -1) that vertex() set.
      vertices->back().normal = n;
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices->push_back(static_cast<uint16_t>(first + i));
  }
}

TEST_F(Im3DDriverTest, ALitCubeAndAClippedFan) {
  EndCamera();
  // The camera is remade at 160 x 120 to match the window and the golden picture.
  BeginCamera(160, 120);
  std::vector<ObjSpace3DVertex> box;
  std::vector<uint16_t> boxIndices;
  cubeMesh(&box, &boxIndices);
  ASSERT_NE(baim3d_Transform(box.data(), static_cast<uint32_t>(box.size()), nullptr, IM3D_ALLOPAQUE), nullptr);
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, boxIndices.data(),
                                          static_cast<int32_t>(boxIndices.size())),
            1);
  ASSERT_EQ(baim3d_End(), 1);

  // The fan through the standard nodes: its centre lies in front of the near plane.
  baim3d_SetTransformPipeline(baim3d_GetDefaultTransformPipeline());
  // Only the fan type is switched to the standard pipeline. Both pipelines are reset to null
  // below, since TearDown does not restore them.
  baim3d_SetRenderPipeline(baim3d_GetDefaultRenderPipeline(PRIMTYPE_TRIFAN), PRIMTYPE_TRIFAN);
  // The centre is at z = -4.6, just 0.4 ahead of the camera and inside the near distance of 1,
  // while the rim is at z = 1.5.
  std::vector<ObjSpace3DVertex> fan = {vertex(-1.5f, -1.0f, -4.6f, 0xFFF0F0F0)};
  for (int i = 0; i <= 6; ++i) {
    // The rim runs from 0.55π to 1.45π in seven steps of 0.15π. At i = 3, a = π and x = -1.5 - 4 =
    // -5.5, which is past the left edge of the view.
    const float a = 3.1415927f * (0.55f + 0.15f * static_cast<float>(i));
    fan.push_back(vertex(-1.5f + 4.0f * std::cos(a), -1.0f + 4.0f * std::sin(a), 1.5f,
                         i % 2 == 0 ? 0xFF2080F0 : 0xFF20C060));
  }
  ASSERT_NE(baim3d_Transform(fan.data(), static_cast<uint32_t>(fan.size()), nullptr, IM3D_ALLOPAQUE), nullptr);
  ASSERT_EQ(baim3d_RenderPrimitive(PRIMTYPE_TRIFAN), 1);
  ASSERT_EQ(baim3d_End(), 1);
  baim3d_SetTransformPipeline(nullptr);
  baim3d_SetRenderPipeline(nullptr, PRIMTYPE_TRIFAN);
  ASSERT_NE(bacamera_EndUpdate(camera_), nullptr);

  // The picture is read back from the device, so it has the window's size rather than a raster's.
  const Picture shot = DevicePicture();
  ASSERT_EQ(shot.width, 160);
  ASSERT_EQ(shot.height, 120);
  // Software rasterisers may differ along edges.
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/im3d_cube_fan.png", {8, 0.01, false}));
}

}  // namespace
