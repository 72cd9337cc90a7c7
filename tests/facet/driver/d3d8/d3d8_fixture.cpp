/*
 * Runs each driver test on a fresh engine bound to the Direct3D 8 driver over one hidden 64 x 48
 * popup window. SetUp registers the window class once per process, drains any pending error,
 * resets the driver's process-wide settings and initialises the engine. Open, Start and Stop
 * record what succeeded so that TearDown undoes only that, in reverse order. Start also begins the
 * device call trace that Trace and Calls drain.
 */
#include "facet/driver/d3d8/d3d8_fixture.h"

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"

namespace d3d8drivertest {

namespace {

LRESULT PlainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

D3D8Adapter BaseAdapter() {
  D3D8Adapter a = D3D8DefaultAdapter();
  a.desktop = {640, 480, 60, D3DFMT_X8R8G8B8};
  a.modes.clear();
  return a;
}

void DriverTest::SetUp() {
  ASSERT_TRUE(PrepareGLForTests());
  // The static lambda runs once per process, so only the first SetUp registers the class; a second
  // RegisterClassA for the same name would fail.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "DriverTestWindow";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  window_ = CreateWindowExA(0, "DriverTestWindow", "driver", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(window_, nullptr);
  ErrorRecord pending;
  baerr_ErrorGet(&pending);
  // The driver's settings live for the process; each test starts from the first adapter and no cap.
  d3d8driver.adapter = 0;
  d3d8driver.refreshRateCap = 0xFFFFFFFF;
  d3d8driver.stencilClear = 0;
  ASSERT_EQ(badevice_EngineInit(memoryFunctions(), 0, 0x10000), 1);
  badevice_SetDriver(d3d8device_GetDeviceBlock);
}

void DriverTest::TearDown() {
  // Stops before closing and closes before terminating. The close runs only if Open succeeded,
  // while the engine was always initialised by SetUp.
  Stop();
  if (opened_) {
    EXPECT_EQ(badevice_EngineClose(), 1);
  }
  EXPECT_EQ(badevice_EngineTerm(), 1);
  badevice_SetDriver(nullptr);
  D3D8ResetAdapters();
  if (window_ != nullptr) DestroyWindow(window_);
  ErrorRecord pending;
  baerr_ErrorGet(&pending);
}

void DriverTest::Script(const std::vector<D3D8Adapter>& adapters) { D3D8SetAdapters(adapters); }

bool DriverTest::Open() {
  opened_ = badevice_EngineOpen(&window_) == 1;
  return opened_;
}

bool DriverTest::Start() {
  if (!opened_ && !Open()) return false;
  started_ = badevice_EngineStart() == 1;
  if (started_) {
    // Tracing begins here and the kept history is cleared, so Trace reports device calls from this
    // start on.
    D3D8StartTrace(device());
    trace_.clear();
  }
  return started_;
}

void DriverTest::Stop() {
  if (started_) {
    EXPECT_EQ(badevice_EngineStop(), 1);
  }
  // Cleared even when stopping fails, so the Stop in TearDown never stops a second time after a
  // test's own Stop.
  started_ = false;
}

std::vector<std::string> DriverTest::Trace() {
  // Takes only the lines logged since the last call, keeps them in trace_ as well, and returns
  // them.
  std::vector<std::string> lines = D3D8TakeTrace(device());
  trace_.insert(trace_.end(), lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> DriverTest::Calls(const std::string& prefix) {
  std::vector<std::string> found;
  // Calls drains the trace just as Trace does, so both matched and unmatched lines are gone for
  // later calls. rfind at position 0 is a prefix test.
  for (const std::string& line : Trace()) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

DWORD DriverTest::DeviceRenderState(D3DRENDERSTATETYPE state) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device()->GetRenderState(state, &value), D3D_OK);
  return value;
}

DWORD DriverTest::DeviceStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device()->GetTextureStageState(stage, type, &value), D3D_OK);
  return value;
}

std::vector<uint32_t> ReadPixels(Raster* raster) {
  std::vector<uint32_t> out;
  uint8_t* pixels = baraster_Lock(raster, 0, RASTER_LOCKREAD);
  EXPECT_NE(pixels, nullptr);
  if (pixels == nullptr) return out;
  for (int y = 0; y < raster->height; ++y) {
    // Rows are found through the stride, which may exceed width times four; the mask drops each
    // pixel's top byte.
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + y * raster->stride);
    for (int x = 0; x < raster->width; ++x) out.push_back(row[x] & 0xFFFFFF);
  }
  baraster_Unlock(raster);
  return out;
}

TestRaster::TestRaster(uint8_t type, IDirect3DBaseTexture8* texture, bool alpha, uint8_t anisotropy) {
  Raster* r = raster();
  r->parent = r;
  r->type = type;
  r->width = r->height = 8;
  D3D8RasterExt* e = ext();
  // The extension must end inside the 256-byte buffer, or the writes below would run past it.
  EXPECT_LE(reinterpret_cast<unsigned char*>(e + 1), bytes + sizeof bytes);
  e->resource = texture;
  e->alpha = alpha;
  e->maxAnisotropy = anisotropy;
  e->lockedLevel = 0xFF;
}

}  // namespace d3d8drivertest
