// Immediate-mode 2D on the device: the four hooks, the target raster's offset, the shared index
// buffer and its wrap, and what a reset does to it.
#include <algorithm>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8_fixture.h"

namespace d3d8drivertest {
namespace {

// A screen-space vertex with z 0.5, rhw 1 and texture coordinates 0, 0. Only position and colour
// vary between tests.
ScrSpace2DVertex vertex(float x, float y, uint32_t colour) { return {x, y, 0.5f, 1.0f, colour, 0.0f, 0.0f}; }

// Starts the device and gives the camera a 64 × 48 raster as its frame buffer. sub_ is made only
// by tests that call SubRaster.
class Im2DTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(Start());
    screen_ = baraster_Create(64, 48, 0, RASTER_CAMERA);
    ASSERT_NE(screen_, nullptr);
    camera_ = bacamera_Create();
    ASSERT_NE(camera_, nullptr);
    camera_->frameBuffer = screen_;
  }
  void TearDown() override {
    // The camera is destroyed first. The sub raster is destroyed before the screen it was carved
    // from.
    if (camera_ != nullptr) bacamera_Destroy(camera_);
    for (Raster* r : {sub_, screen_}) {
      if (r != nullptr) baraster_Destroy(r);
    }
    DriverTest::TearDown();
  }
  // Opens an update of the camera on `frame`, the whole screen cleared to black first.
  void Begin(Raster* frame) {
    camera_->frameBuffer = screen_;
    uint8_t black[4] = {0, 0, 0, 255};
    // The clear goes through the full screen raster so the whole target is black. Clearing through
    // a sub raster would cover only its rectangle.
    ASSERT_NE(bacamera_Clear(camera_, black, 3), nullptr);
    camera_->frameBuffer = frame;
    ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
    // Drains the trace so that a later Trace() returns only calls made after the update began.
    Trace();
  }
  std::vector<DWORD> End() {
    EXPECT_NE(bacamera_EndUpdate(camera_), nullptr);
    UINT w = 0, h = 0;
    std::vector<DWORD> pixels;
    // Reads back the entire render target. Its size must be the screen's 64 × 48, even when
    // drawing went to a sub raster.
    EXPECT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    return pixels;
  }
  Raster* SubRaster(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Created with no storage of its own, then bound to the rectangle of screen_. It is stored in
    // sub_ so that TearDown destroys it.
    sub_ = baraster_Create(0, 0, 0, RASTER_CAMERA | RASTER_DONTALLOCATE);
    const Rect rect = {x, y, w, h};
    EXPECT_EQ(baraster_SubRaster(sub_, screen_, &rect), sub_);
    return sub_;
  }

  Raster* screen_ = nullptr;
  Raster* sub_ = nullptr;
  RenderCamera* camera_ = nullptr;
};

// Every hook, with shapes inside a 32 x 24 area, wound as the engine's front faces (counter-clockwise
// on the screen: the engine culls clockwise triangles).
void drawEveryHook() {
  // Every shape fits in 32 × 24, so shifting by (16, 8) keeps everything inside 64 × 48: 16 + 32 =
  // 48 and 8 + 24 = 32.
  ScrSpace2DVertex tri[3] = {vertex(2, 2, 0xFFFF0000), vertex(4, 12, 0xFFFF0000), vertex(14, 3, 0xFFFF0000)};
  EXPECT_EQ(baimmedi_RenderTriangle(tri, 3, 0, 1, 2), 1);
  // The half-pixel coordinates put the line on the centres of row 20.
  ScrSpace2DVertex line[2] = {vertex(1.5f, 20.5f, 0xFF00FF00), vertex(30.5f, 20.5f, 0xFF00FF00)};
  EXPECT_EQ(baimmedi_RenderLine(line, 2, 1, 0), 1);
  ScrSpace2DVertex strip[4] = {vertex(18, 2, 0xFF0000FF), vertex(18, 8, 0xFF0000FF), vertex(28, 2, 0xFF0000FF),
                               vertex(28, 8, 0xFF0000FF)};
  EXPECT_EQ(baimmedi_RenderPrimitive(PRIMTYPE_TRISTRIP, strip, 4), 1);
  ScrSpace2DVertex quad[4] = {vertex(18, 11, 0xFFFFFF00), vertex(26, 11, 0xFFFFFF00), vertex(26, 17, 0xFFFF00FF),
                              vertex(18, 17, 0xFFFF00FF)};
  uint16_t throughBuffer[6] = {0, 2, 1, 0, 3, 2};  // more indices than vertices: the index buffer
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, quad, 4, throughBuffer, 6), 1);
  ScrSpace2DVertex fan[4] = {vertex(6, 14, 0xFF00FFFF), vertex(12, 14, 0xFF00FFFF), vertex(12, 18, 0xFF00FFFF),
                             vertex(6, 18, 0xFF00FFFF)};
  uint16_t expanded[3] = {0, 2, 1};  // no more indices than vertices: expanded
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, fan, 4, expanded, 3), 1);
}

TEST_F(Im2DTest, EveryVertexOnASubRasterLandsAtItsOffset) {
  Begin(screen_);
  drawEveryHook();
  const std::vector<DWORD> plain = End();
  Begin(SubRaster(16, 8, 32, 24));
  drawEveryHook();
  const std::vector<DWORD> shifted = End();
  int drawn = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // In the shifted run, a pixel at (x, y) must equal the plain run's pixel at (x − 16, y − 8).
      // Everything above and left of the offset stays the black clear.
      const DWORD want = x >= 16 && y >= 8 ? plain[(y - 8) * 64 + (x - 16)] : 0xFF000000u;
      ASSERT_EQ(shifted[y * 64 + x], want) << x << "," << y;
      drawn += (want & 0xFFFFFF) != 0;
    }
  }
  EXPECT_GT(drawn, 150) << "the shapes were drawn at all";
  // The plain run must draw nothing outside 32 × 24. If it did, shapes cut off by the sub raster's
  // edges would escape the comparison above.
  for (int y = 24; y < 48; ++y) {
    for (int x = 32; x < 64; ++x) ASSERT_EQ(plain[y * 64 + x], 0xFF000000u) << "nothing outside the area";
  }
}

TEST_F(Im2DTest, OutsideACameraUpdateTheRasterContextGivesTheOffset) {
  ScrSpace2DVertex tri[3] = {vertex(0, 0, 0xFFFFFFFF), vertex(0, 4, 0xFFFFFFFF), vertex(4, 0, 0xFFFFFFFF)};
  // With no camera update open, the pushed raster context is what supplies the (16, 8) offset.
  ASSERT_EQ(baraster_PushContext(SubRaster(16, 8, 32, 24)), sub_);
  ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  EXPECT_EQ(baimmedi_RenderTriangle(tri, 3, 0, 1, 2), 1);
  d3d8device_EndScene();
  baraster_PopContext();
  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
  // A triangle with its corner at (0, 0) lands at offset (16, 8), so pixel (17, 9) is white while
  // (1, 1) is not.
  EXPECT_EQ(pixels[9 * 64 + 17] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NE(pixels[1 * 64 + 1] & 0xFFFFFF, 0xFFFFFFu);
}

// The lines of the trace that start with one of the prefixes.
std::vector<std::string> only(const std::vector<std::string>& trace, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    for (const char* p : prefixes) {
      // rfind(p, 0) == 0 is a prefix test. A line matching two prefixes is added twice.
      if (line.rfind(p, 0) == 0) out.push_back(line);
    }
  }
  return out;
}

TEST_F(Im2DTest, MoreIndicesThanVerticesGoThroughTheIndexBufferFewerAreExpanded) {
  Begin(screen_);
  ScrSpace2DVertex v[4] = {vertex(0, 0, ~0u), vertex(8, 0, ~0u), vertex(8, 8, ~0u), vertex(0, 8, ~0u)};
  uint16_t six[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, six, 6), 1);
  std::vector<std::string> calls = only(Trace(), {"IndexBuffer::Lock", "DrawIndexedPrimitive", "DrawPrimitive("});
  ASSERT_EQ(calls.size(), 2u);
  // Six indices take 12 bytes of the index buffer, locked at byte offset 0.
  EXPECT_NE(calls[0].find(",0,12,0x1800)"), std::string::npos) << calls[0];
  // The indexed draw covers 4 vertices from index 0, and 6 indices / 3 = 2 triangles. The write
  // offset then moves to 6.
  EXPECT_EQ(calls[1], "DrawIndexedPrimitive(4,0,4,0,2)");
  EXPECT_EQ(d3d82drend_IndexOffset(), 6);

  uint16_t three[3] = {2, 1, 0};
  ASSERT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 3, three, 3), 1);
  calls = only(Trace(), {"IndexBuffer::Lock", "DrawIndexedPrimitive", "DrawPrimitive("});
  ASSERT_EQ(calls.size(), 1u);
  // Three indices for three vertices are expanded into one plain draw of a single triangle, with
  // no index-buffer lock.
  EXPECT_EQ(calls[0].rfind("DrawPrimitive(4,", 0), 0u) << calls[0];
  EXPECT_EQ(calls[0].substr(calls[0].size() - 3), ",1)");
  EXPECT_EQ(d3d82drend_IndexOffset(), 6) << "the index buffer was not touched";
  End();
}

TEST_F(Im2DTest, AnIndexWritePastTheEndRestartsWithADiscard) {
  Begin(screen_);
  ScrSpace2DVertex v[4] = {vertex(0, 0, ~0u), vertex(1, 0, ~0u), vertex(1, 1, ~0u), vertex(0, 1, ~0u)};
  // 20000 bytes hold 10000 16-bit indices. Writing 9996 leaves room for only 4, so the next 6
  // cannot be appended.
  std::vector<uint16_t> many(9996);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i % 4);
  ASSERT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, many.data(), 9996), 1);
  EXPECT_EQ(d3d82drend_IndexOffset(), 9996);
  uint16_t six[6] = {0, 1, 2, 0, 2, 3};
  Trace();
  ASSERT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, six, 6), 1);
  const std::vector<std::string> calls = only(Trace(), {"IndexBuffer::Lock", "DrawIndexedPrimitive"});
  ASSERT_EQ(calls.size(), 2u);
  // The restart locks 12 bytes at offset 0 again, with different lock flags from the appending
  // lock in the previous test. The offset becomes 6.
  EXPECT_NE(calls[0].find(",0,12,0x2800)"), std::string::npos) << calls[0];
  EXPECT_EQ(calls[1], "DrawIndexedPrimitive(4,0,4,0,2)");
  EXPECT_EQ(d3d82drend_IndexOffset(), 6);
  // Exactly up to the end is still an append.
  std::vector<uint16_t> rest(9994, 0);
  // 6 + 9994 = 10000 ends exactly at the buffer's end, which still counts as an append.
  ASSERT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, rest.data(), 9994), 1);
  EXPECT_EQ(d3d82drend_IndexOffset(), 10000);
  // Beyond the buffer at once: refused.
  std::vector<uint16_t> tooMany(10001, 0);
  // 10001 indices are more than the buffer holds even from offset 0, so the call returns 0.
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, tooMany.data(), 10001), 0);
  End();
}

TEST_F(Im2DTest, PointsDrawNothingAndSucceed) {
  Begin(screen_);
  ScrSpace2DVertex v[3] = {vertex(1, 1, ~0u), vertex(2, 2, ~0u), vertex(3, 3, ~0u)};
  uint16_t indices[4] = {0, 1, 2, 1};
  // Point lists return success but issue no draw call, whether plain or indexed with more or fewer
  // indices than vertices.
  EXPECT_EQ(baimmedi_RenderPrimitive(PRIMTYPE_POINTLIST, v, 3), 1);
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_POINTLIST, v, 3, indices, 4), 1);
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_POINTLIST, v, 3, indices, 2), 1);
  EXPECT_TRUE(only(Trace(), {"DrawPrimitive", "DrawIndexedPrimitive"}).empty());
  End();
}

TEST_F(Im2DTest, LinesAndTrianglesDrawOnePrimitiveOfTheChosenVertices) {
  Begin(screen_);
  ScrSpace2DVertex v[4] = {vertex(0, 0, ~0u), vertex(8, 0, ~0u), vertex(8, 8, ~0u), vertex(0, 8, ~0u)};
  // The line uses vertices 3 and 1, and the triangle uses 3, 2 and 0, out of 4 given vertices.
  // Each produces exactly one draw.
  ASSERT_EQ(baimmedi_RenderLine(v, 4, 3, 1), 1);
  ASSERT_EQ(baimmedi_RenderTriangle(v, 4, 3, 2, 0), 1);
  const std::vector<std::string> trace = Trace();
  const std::vector<std::string> draws = only(trace, {"DrawPrimitive("});
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rfind("DrawPrimitive(2,", 0), 0u);
  EXPECT_EQ(draws[1].rfind("DrawPrimitive(4,", 0), 0u);
  EXPECT_EQ(only(trace, {"SetVertexShader(0x144)"}).size(), 1u) << "set once, then cached";
  EXPECT_EQ(DeviceRenderState(D3DRS_CLIPPING), 0u);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), 0u);
  // Indices outside the vertices are refused before anything is read.
  EXPECT_EQ(baimmedi_RenderLine(v, 4, 0, 4), 0);
  EXPECT_EQ(baimmedi_RenderTriangle(v, 4, -1, 1, 2), 0);
  uint16_t bad[3] = {0, 1, 9};
  EXPECT_EQ(baimmedi_RenderIndexedPrimitive(PRIMTYPE_TRILIST, v, 4, bad, 3), 0);
  EXPECT_TRUE(only(Trace(), {"VertexBuffer::Lock"}).empty());
  End();
}

TEST_F(Im2DTest, ARefusedLockDrawsNothing) {
  Begin(screen_);
  ScrSpace2DVertex v[3] = {vertex(0, 0, ~0u), vertex(8, 0, ~0u), vertex(8, 8, ~0u)};
  // Arms one failing buffer lock before each call. Each refused lock makes the call return 0 and
  // draw nothing.
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  EXPECT_EQ(baimmedi_RenderTriangle(v, 3, 0, 1, 2), 0);
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  EXPECT_EQ(baimmedi_RenderPrimitive(PRIMTYPE_TRILIST, v, 3), 0);
  EXPECT_TRUE(only(Trace(), {"DrawPrimitive"}).empty());
  EXPECT_EQ(baimmedi_RenderTriangle(v, 3, 0, 1, 2), 1) << "the next lock works again";
  End();
}

TEST_F(Im2DTest, TheIndexBufferIsGivenBackBeforeAResetAndMadeAgain) {
  IDirect3DIndexBuffer8* before = d3d82drend_IndexBuffer();
  ASSERT_NE(before, nullptr);
  D3DINDEXBUFFER_DESC desc{};
  before->GetDesc(&desc);
  // 20000 bytes hold 10000 16-bit indices, the same limit the wrap test relies on.
  EXPECT_EQ(desc.Size, 20000u);
  EXPECT_EQ(desc.Usage, 0x228u);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT) << "the default adapter has hardware transform and lighting";
  // Losing the device and then allowing a reset makes the next camera update reset the device.
  D3D8LoseDevice(device());
  D3D8AllowReset(device());
  Trace();
  ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr);
  const std::vector<std::string> trace = Trace();
  bacamera_EndUpdate(camera_);
  const auto reset = std::find_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Reset(", 0) == 0; });
  const auto made = std::find_if(trace.begin(), trace.end(),
                                 [](const std::string& l) { return l.rfind("CreateIndexBuffer(20000,", 0) == 0; });
  ASSERT_NE(reset, trace.end());
  ASSERT_NE(made, trace.end());
  // The trace must show Reset before the index buffer is created again at 20000 bytes. After that,
  // the buffer exists and the write offset starts at 0.
  EXPECT_LT(reset, made);
  EXPECT_NE(d3d82drend_IndexBuffer(), nullptr);
  EXPECT_EQ(d3d82drend_IndexOffset(), 0);
}

}  // namespace
}  // namespace d3d8drivertest
