// Camera begin and end update, clear and show on the device: the transforms, the minimised and
// resized window, the vertical-sync switch, lost devices, camera textures and cameras on another
// window.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "platform/window.h"

namespace d3d8drivertest {
namespace {

ScrSpace2DVertex screenVertex(float x, float y, uint32_t colour) { return {x, y, 0.5f, 1.0f, colour, 0.0f, 0.0f}; }

// Counts lines that start with prefix. "Present()" therefore matches only the device's own Present
// and not "SwapChain::Present", and "Reset" matches every "Reset(" line too.
size_t count(const std::vector<std::string>& trace, const char* prefix) {
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(),
                                           [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class D3D8CameraTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    adapter_ = BaseAdapter();
  }
  // Scripts adapter_ with whatever changes the test made since SetUp, starts the engine and gives
  // the camera a 64 x 48 frame buffer, the window's size. The final Trace drains the calls made so
  // far, so each test counts only its own.
  void StartOn() {
    Script({adapter_});
    ASSERT_TRUE(Start());
    screen_ = baraster_Create(64, 48, 0, RASTER_CAMERA);
    ASSERT_NE(screen_, nullptr);
    camera_ = bacamera_Create();
    ASSERT_NE(camera_, nullptr);
    camera_->frameBuffer = screen_;
    Trace();
  }
  void TearDown() override {
    // A frame buffer other than screen_ was made by the driver. Tests that point the camera at
    // rasters they own set it back to screen_ before ending; otherwise those rasters would be
    // destroyed twice.
    if (camera_ != nullptr) {
      // Rasters the driver made for the camera go with it.
      if (camera_->frameBuffer != screen_ && camera_->frameBuffer != nullptr) baraster_Destroy(camera_->frameBuffer);
      if (camera_->zBuffer != nullptr) baraster_Destroy(camera_->zBuffer);
      bacamera_Destroy(camera_);
    }
    if (screen_ != nullptr) baraster_Destroy(screen_);
    if (frame_ != nullptr) baframe_Destroy(frame_);
    if (second_ != nullptr) DestroyWindow(second_);
    // The engine goes last, after every raster, camera and frame made on it is destroyed.
    DriverTest::TearDown();
  }
  D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DMATRIX m{};
    EXPECT_EQ(device()->GetTransform(state, &m), D3D_OK);
    return m;
  }
  // Shows the camera on the fixture window. In these tests flags 1 asks for vertical sync and 0
  // for none.
  bool Show(uint32_t flags) { return bacamera_ShowRaster(camera_, &window_, flags) != nullptr; }

  D3D8Adapter adapter_;
  Raster* screen_ = nullptr;
  RenderCamera* camera_ = nullptr;
  Frame* frame_ = nullptr;
  HWND second_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Transforms

struct ProjectionCase {
  const char* name;
  int32_t projection;
  // The expected depth entries of the projection matrix for each kind; the x and y entries are the
  // same for both kinds.
  float m22, m23, m32, m33;
};

std::ostream& operator<<(std::ostream& out, const ProjectionCase& c) { return out << c.name; }

class ProjectionTest : public D3D8CameraTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(ProjectionTest, TheDeviceGetsTheCamerasProjection) {
  const ProjectionCase& c = GetParam();
  StartOn();
  const V2d window = {0.5f, 0.25f};
  const V2d offset = {0.1f, 0.2f};
  bacamera_SetViewWindow(camera_, &window);
  bacamera_SetViewOffset(camera_, &offset);
  bacamera_SetNearClipPlane(camera_, 1.0f);
  bacamera_SetFarClipPlane(camera_, 11.0f);
  ASSERT_NE(bacamera_SetProjection(camera_, c.projection), nullptr);
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  const D3DMATRIX p = Transform(D3DTS_PROJECTION);
  bacamera_EndUpdate(camera_);
  // With a view window of 0.5 by 0.25, x scales by 1 / 0.5 = 2 and y by 1 / 0.25 = 4. The offset
  // 0.1, 0.2 divided by the window gives the shears 0.2 and 0.8 in the third row, with their
  // negatives in the fourth.
  EXPECT_FLOAT_EQ(p.m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(p.m[1][1], 4.0f);
  EXPECT_FLOAT_EQ(p.m[2][0], 0.2f);
  EXPECT_FLOAT_EQ(p.m[2][1], 0.8f);
  EXPECT_FLOAT_EQ(p.m[3][0], -0.2f);
  EXPECT_FLOAT_EQ(p.m[3][1], -0.8f);
  EXPECT_FLOAT_EQ(p.m[2][2], c.m22);
  EXPECT_FLOAT_EQ(p.m[2][3], c.m23);
  EXPECT_FLOAT_EQ(p.m[3][2], c.m32);
  EXPECT_FLOAT_EQ(p.m[3][3], c.m33);
  EXPECT_FLOAT_EQ(p.m[0][1], 0.0f);
  EXPECT_FLOAT_EQ(p.m[1][0], 0.0f);
}

// With near 1 and far 11, perspective expects 11 / 10 = 1.1 and -(1 x 11) / 10 = -1.1, with w
// taken from z. Parallel expects 1 / 10 = 0.1 and -1 / 10 = -0.1, with w fixed at 1.
INSTANTIATE_TEST_SUITE_P(Kinds, ProjectionTest,
                         ::testing::Values(ProjectionCase{"Parallel", CAMERA_PARALLEL, 0.1f, 0.0f, -0.1f, 1.0f},
                                           ProjectionCase{"Perspective", CAMERA_PERSPECTIVE, 1.1f, 1.0f, -1.1f, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A point through a row-vector matrix.
D3DVECTOR apply(const D3DMATRIX& m, V3d p) {
  // Row vector times matrix: the fourth row is the translation, and w is taken as 1.
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

TEST_F(D3D8CameraTest, TheViewLooksFromTheFrameWithXMirrored) {
  StartOn();
  frame_ = baframe_Create();
  ASSERT_NE(frame_, nullptr);
  const V3d axis = {0.0f, 1.0f, 0.0f};
  const V3d at = {3.0f, -2.0f, 5.0f};
  // The camera's frame is turned 90 degrees about y and moved to 3, -2, 5, so its axes and
  // position differ from the world's.
  baframe_Rotate(frame_, &axis, 90.0f, COMBINE_REPLACE);
  baframe_Translate(frame_, &at, COMBINE_POSTCONCAT);
  batypehf_SetFrame(&camera_->object, frame_);
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  const D3DMATRIX view = Transform(D3DTS_VIEW);
  bacamera_EndUpdate(camera_);
  const Matrix& ltm = *baframe_GetLTM(frame_);
  struct Case {
    V3d world;
    D3DVECTOR seen;
  };
  const V3d p = ltm.pos, r = ltm.right, u = ltm.up, a = ltm.at;
  // The frame's position must land at the origin, its at axis on +z, twice its up axis on 0, 2, 0
  // and its right axis on -x, which is the mirror in the test's name.
  for (const Case& c : {Case{p, {0, 0, 0}},
                        Case{{p.x + a.x, p.y + a.y, p.z + a.z}, {0, 0, 1}},
                        Case{{p.x + r.x, p.y + r.y, p.z + r.z}, {-1, 0, 0}},
                        Case{{p.x + 2 * u.x, p.y + 2 * u.y, p.z + 2 * u.z}, {0, 2, 0}}}) {
    const D3DVECTOR got = apply(view, c.world);
    EXPECT_NEAR(got.x, c.seen.x, 1e-5f);
    EXPECT_NEAR(got.y, c.seen.y, 1e-5f);
    EXPECT_NEAR(got.z, c.seen.z, 1e-5f);
  }
  // The fourth column stays 0, 0, 0, 1, so the view has no projective part.
  EXPECT_FLOAT_EQ(view._44, 1.0f);
  EXPECT_FLOAT_EQ(view._14, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(D3D8CameraTest, AMinimisedWindowRefusesUpdatesAndClearsUntilItIsRestored) {
  StartOn();
  ShowWindow(window_, SW_SHOW);
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_));
  uint8_t colour[4] = {10, 20, 30, 255};
  // While the window is iconic, no scene, clear or reset reaches the device.
  EXPECT_EQ(bacamera_BeginUpdate(camera_), nullptr);
  EXPECT_EQ(bacamera_Clear(camera_, colour, 3), nullptr);
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(count(trace, "BeginScene"), 0u);
  EXPECT_EQ(count(trace, "Clear"), 0u);
  EXPECT_EQ(count(trace, "Reset"), 0u);
  ShowWindow(window_, SW_RESTORE);
  // Once the window is restored, clears and updates succeed again.
  EXPECT_NE(bacamera_Clear(camera_, colour, 3), nullptr);
  EXPECT_NE(bacamera_BeginUpdate(camera_), nullptr);
  EXPECT_NE(bacamera_EndUpdate(camera_), nullptr);
}

TEST_F(D3D8CameraTest, AResizedWindowResetsTheDeviceOnceToItsClientSize) {
  StartOn();
  // A popup has no border, so its client area becomes 80 x 60, which differs from the 64 x 48 the
  // device was made at.
  ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  bacamera_EndUpdate(camera_);
  EXPECT_EQ(count(Trace(), "Reset(80x60"), 1u);
  EXPECT_EQ(d3d8driver.currentMode.Width, 80u);
  EXPECT_EQ(d3d8driver.currentMode.Height, 60u);
  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
  EXPECT_EQ(w, 80u);
  EXPECT_EQ(h, 60u);
  // The second frame sees matching sizes and does not reset again.
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  bacamera_EndUpdate(camera_);
  EXPECT_EQ(count(Trace(), "Reset"), 0u) << "once is enough";
}

TEST_F(D3D8CameraTest, EachVerticalSyncSwitchResetsTheDevice) {
  StartOn();
  ASSERT_EQ(d3d8driver.present.SwapEffect, D3DSWAPEFFECT_COPY);
  struct Step {
    uint32_t flags;
    D3DSWAPEFFECT effect;
    size_t resets;
  };
  // Each step's swap effect follows its flag. A reset happens only when the flag differs from the
  // previous show, starting from COPY, and every show presents exactly once.
  for (const Step& s : {Step{1, D3DSWAPEFFECT_COPY_VSYNC, 1}, Step{1, D3DSWAPEFFECT_COPY_VSYNC, 0},
                        Step{0, D3DSWAPEFFECT_COPY, 1}, Step{1, D3DSWAPEFFECT_COPY_VSYNC, 1},
                        Step{0, D3DSWAPEFFECT_COPY, 1}, Step{0, D3DSWAPEFFECT_COPY, 0}}) {
    EXPECT_TRUE(Show(s.flags));
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(d3d8driver.present.SwapEffect, s.effect);
    EXPECT_EQ(count(trace, "Reset("), s.resets);
    EXPECT_EQ(count(trace, "Present()"), 1u);
  }
}

TEST_F(D3D8CameraTest, AVerticalSyncSwitchWhoseResetFailsIsReportedAndRestoresNothing) {
  StartOn();
  D3D8LoseDevice(device());
  // The switch to vertical sync on a lost device tries one reset, which fails. Nothing is
  // presented or made again, and the index buffer stays gone.
  EXPECT_FALSE(Show(1));
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(count(trace, "Reset("), 1u);
  EXPECT_EQ(count(trace, "Present()"), 0u);
  EXPECT_EQ(count(trace, "Create"), 0u) << "nothing made again on a device that was not reset";
  EXPECT_EQ(d3d82drend_IndexBuffer(), nullptr);
  // Once the device can be reset, the next frame does it and shows with the new swap effect.
  D3D8AllowReset(device());
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  bacamera_EndUpdate(camera_);
  EXPECT_TRUE(Show(1));
  trace = Trace();
  // There is only one reset across the update and the show: the reset at the frame's start already
  // carries the vertical-sync swap effect, so the show needs none.
  EXPECT_EQ(count(trace, "Reset("), 1u);
  EXPECT_EQ(count(trace, "Present()"), 1u);
  EXPECT_NE(d3d82drend_IndexBuffer(), nullptr);
  EXPECT_EQ(d3d8driver.present.SwapEffect, D3DSWAPEFFECT_COPY_VSYNC);
}

TEST_F(D3D8CameraTest, ALostDeviceRefusesFramesUntilItCanBeReset) {
  StartOn();
  D3D8LoseDevice(device());
  EXPECT_EQ(bacamera_BeginUpdate(camera_), nullptr);
  EXPECT_FALSE(Show(0));
  // Unlike the vertical-sync switch above, a show with an unchanged swap effect attempts no reset
  // on a lost device.
  EXPECT_EQ(count(Trace(), "Reset("), 0u);
  D3D8AllowReset(device());
  EXPECT_NE(bacamera_BeginUpdate(camera_), nullptr);
  EXPECT_NE(bacamera_EndUpdate(camera_), nullptr);
  EXPECT_TRUE(Show(0));
  // The single reset comes with the first update after AllowReset.
  EXPECT_EQ(count(Trace(), "Reset("), 1u);
}

// ---------------------------------------------------------------------------------------------
// Clears

struct ClearFlagsCase {
  const char* name;
  std::vector<D3DFORMAT> depthFormats;
  int32_t mode;
  const char* clear;
};

std::ostream& operator<<(std::ostream& out, const ClearFlagsCase& c) { return out << c.name; }

class ClearFlagsTest : public D3D8CameraTest, public ::testing::WithParamInterface<ClearFlagsCase> {};

TEST_P(ClearFlagsTest, TheModeBecomesDirectClearFlags) {
  const ClearFlagsCase& c = GetParam();
  adapter_.depthFormats = c.depthFormats;
  StartOn();
  // The stencil clear value appears as the last Clear argument in every case.
  d3d8device_SetStencilClear(7);
  uint8_t colour[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_NE(bacamera_Clear(camera_, colour, c.mode), nullptr);
  const std::vector<std::string> trace = Trace();
  ASSERT_EQ(count(trace, "Clear("), 1u);
  EXPECT_EQ(*std::find_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Clear(", 0) == 0; }),
            c.clear);
}

// Mode bit 1 clears the target with the colour packed as ARGB, so RGBA 11 22 33 44 becomes
// 0x44112233. Bit 2 clears depth, adding 0x4 only when the depth format has stencil, and passes
// colour 0 when the target is not cleared. Bit 4 adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Depths, ClearFlagsTest,
    ::testing::Values(ClearFlagsCase{"ZWithStencil", {D3DFMT_D24S8}, 2, "Clear(0,0,0x6,0x00000000,1,7)"},
                      ClearFlagsCase{"ZWithoutStencil", {D3DFMT_D24X8}, 2, "Clear(0,0,0x2,0x00000000,1,7)"},
                      ClearFlagsCase{"FrameOnly", {D3DFMT_D24S8}, 1, "Clear(0,0,0x1,0x44112233,1,7)"},
                      ClearFlagsCase{"StencilBitUnused", {D3DFMT_D24S8}, 5, "Clear(0,0,0x1,0x44112233,1,7)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Camera textures

// Draws a full-cover quad of `colour` in an update of the camera.
void drawCover(RenderCamera* camera, uint32_t colour) {
  ASSERT_NE(bacamera_BeginUpdate(camera), nullptr);
  const float w = static_cast<float>(camera->frameBuffer->width), h = static_cast<float>(camera->frameBuffer->height);
  // The four corners in this strip order make two triangles that cover the whole frame buffer.
  ScrSpace2DVertex quad[4] = {screenVertex(0, 0, colour), screenVertex(0, h, colour), screenVertex(w, 0, colour), screenVertex(w, h, colour)};
  // Depth tests and writes are off, so the quad draws whatever the depth buffer holds.
  d3d8rendst_SetZTest(FALSE);
  d3d8rendst_SetZWrite(FALSE);
  EXPECT_EQ(baimmedi_RenderPrimitive(PRIMTYPE_TRISTRIP, quad, 4), 1);
  ASSERT_NE(bacamera_EndUpdate(camera), nullptr);
}

TEST_F(D3D8CameraTest, ACameraTextureRendersIntoItselfWithTheBackBufferUntouched) {
  StartOn();
  auto texture = owned(baraster_Create(16, 16, 0, RASTER_CAMERATEXTURE));
  ASSERT_NE(texture, nullptr);
  // The back buffer starts black, so any stray drawing into it would show.
  ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  camera_->frameBuffer = texture.get();
  drawCover(camera_, 0xFF20C040);
  // All 16 x 16 = 256 texels take the quad's colour, with the top byte dropped.
  EXPECT_EQ(ReadPixels(texture.get()), std::vector<uint32_t>(256, 0x20C040));
  UINT w = 0, h = 0;
  std::vector<DWORD> back;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &back));
  EXPECT_EQ(w, 64u) << "the back buffer is the target again";
  EXPECT_EQ(back[0] & 0xFFFFFF, 0u);
  // Points the camera back at screen_ so that TearDown does not destroy the texture, which owned
  // also destroys.
  camera_->frameBuffer = screen_;
}

TEST_F(D3D8CameraTest, ACameraTextureThatIsNoRenderTargetIsCopiedFromTheBackBufferAtTheEnd) {
  StartOn();
  // One creation on the device is made to fail; the draws below then land in the back buffer and
  // are copied into the texture.
  D3D8FailCreations(device(), D3DERR_INVALIDCALL, 1);
  auto texture = owned(baraster_Create(16, 16, 0, RASTER_CAMERATEXTURE));
  ASSERT_NE(texture, nullptr);
  auto sub = owned(baraster_Create(0, 0, 0, RASTER_CAMERATEXTURE | RASTER_DONTALLOCATE));
  // The sub-raster covers columns 8 to 15 of the texture, across all 16 rows.
  const Rect right = {8, 0, 8, 16};
  ASSERT_EQ(baraster_SubRaster(sub.get(), texture.get(), &right), sub.get());
  camera_->frameBuffer = texture.get();
  drawCover(camera_, 0xFF102030);
  camera_->frameBuffer = sub.get();
  drawCover(camera_, 0xFFA0B0C0);
  std::vector<uint32_t> want(256, 0x102030);
  // The left half comes from the first cover and the right half from the second.
  for (int y = 0; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) want[y * 16 + x] = 0xA0B0C0;
  }
  EXPECT_EQ(ReadPixels(texture.get()), want);
  UINT w = 0, h = 0;
  std::vector<DWORD> back;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &back));
  // back[0] (x 0) keeps the first cover and back[9] (x 9, inside columns 8 to 15) holds the
  // second, so the sub-raster was drawn at its own offset in the back buffer.
  EXPECT_EQ(back[0] & 0xFFFFFF, 0x102030u) << "drawn in the back buffer first";
  EXPECT_EQ(back[9] & 0xFFFFFF, 0xA0B0C0u);
  camera_->frameBuffer = screen_;
}

// ---------------------------------------------------------------------------------------------
// Another window

TEST_F(D3D8CameraTest, ACameraOnAnotherWindowDrawsAndPresentsThroughItsSwapChain) {
  StartOn();
  second_ = CreateWindowExA(0, "DriverTestWindow", "second", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(second_, nullptr);
  // Attaching gives the camera new rasters sized to the 40 x 30 window, and records the window and
  // a swap chain on the frame buffer's extension.
  ASSERT_EQ(d3d8device_CameraAttachWindow(camera_, second_), TRUE);
  screen_ = nullptr;  // the camera's rasters were replaced
  Raster* frame = camera_->frameBuffer;
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame, screen_);
  EXPECT_EQ(frame->width, 40);
  EXPECT_EQ(frame->height, 30);
  EXPECT_EQ(frame->depth, 32);
  ASSERT_NE(camera_->zBuffer, nullptr);
  EXPECT_EQ(camera_->zBuffer->width, 40);
  D3D8RasterExt* ext = d3d8raster_GetExt(frame);
  EXPECT_EQ(ext->window, second_);
  ASSERT_NE(ext->swapChain, nullptr);

  uint8_t red[4] = {255, 0, 0, 255};
  ASSERT_NE(bacamera_Clear(camera_, red, 3), nullptr);
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
  // During the update the swap chain's 40-wide back buffer is the target, and it holds the red
  // clear.
  EXPECT_EQ(w, 40u) << "the swap chain's back buffer is the target";
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
  bacamera_EndUpdate(camera_);
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
  EXPECT_EQ(w, 64u) << "and the main target afterwards";
  // Drains the update's calls so the counts below cover only the show, which presents through the
  // swap chain alone.
  Trace();
  EXPECT_TRUE(Show(0));
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(count(trace, "SwapChain::Present"), 1u);
  EXPECT_EQ(count(trace, "Present()"), 0u);

  // After a reset the swap chain is made again for the same window.
  D3D8LoseDevice(device());
  D3D8AllowReset(device());
  // The first scene after the reset makes the swap chain again, exactly once.
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  d3d8device_EndScene();
  EXPECT_NE(ext->swapChain, nullptr);
  EXPECT_EQ(count(Trace(), "CreateAdditionalSwapChain"), 1u);
  EXPECT_NE(bacamera_BeginUpdate(camera_), nullptr);
  bacamera_EndUpdate(camera_);

  // A resized window gets rasters of its new size.
  ASSERT_TRUE(SetWindowPos(second_, nullptr, 0, 0, 50, 20, SWP_NOMOVE | SWP_NOZORDER));
  // The next update notices the new 50 x 20 size and replaces both rasters.
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  bacamera_EndUpdate(camera_);
  EXPECT_EQ(camera_->frameBuffer->width, 50);
  EXPECT_EQ(camera_->frameBuffer->height, 20);
  EXPECT_EQ(camera_->zBuffer->width, 50);
}

}  // namespace
}  // namespace d3d8drivertest
