// Device start and lost-device recovery.
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace d3d8drivertest {
namespace {

// DevCaps bits to merge into the adapter, and the BehaviorFlags expected at device creation. 0x40
// is hardware vertex processing, 0x10 pure device and 0x20 software vertex processing.
struct BehaviourCase {
  DWORD devCaps;
  DWORD flags;
};

std::ostream& operator<<(std::ostream& out, const BehaviourCase& c) {
  return out << "DevCaps 0x" << std::hex << c.devCaps;
}

class BehaviourTest : public DriverTest, public ::testing::WithParamInterface<BehaviourCase> {};

TEST_P(BehaviourTest, VertexProcessingFollowsTheCapabilities) {
  D3D8Adapter a = BaseAdapter();
  // Both bits are first cleared from the base caps, so only the case decides them.
  a.caps.DevCaps = (a.caps.DevCaps & ~(D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE)) | GetParam().devCaps;
  Script({a});
  ASSERT_TRUE(Start());
  D3DDEVICE_CREATION_PARAMETERS created{};
  ASSERT_EQ(device()->GetCreationParameters(&created), D3D_OK);
  EXPECT_EQ(created.BehaviorFlags, GetParam().flags);
  EXPECT_EQ(created.hFocusWindow, window_);
  // Lock buffers: four with hardware vertex processing, one without.
  int buffers = 0;
  // Counts the lock buffers that actually hold a vertex buffer.
  for (const D3D8LockBuffer& lb : d3d8driver.lockBuffers) buffers += lb.buffer != nullptr;
  EXPECT_EQ(buffers, (GetParam().devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 4 : 1);
}

// A pure device is asked for only together with hardware transform and lighting. PUREDEVICE alone
// still gives software vertex processing.
INSTANTIATE_TEST_SUITE_P(
    Caps, BehaviourTest,
    ::testing::Values(BehaviourCase{D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE, 0x50},
                      BehaviourCase{D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0x40}, BehaviourCase{0, 0x20},
                      BehaviourCase{D3DDEVCAPS_PUREDEVICE, 0x20}));

// A desktop format, the depth formats the adapter accepts, and the expected depth format, stencil
// flag and colour depth.
struct DepthCase {
  const char* name;
  D3DFORMAT desktop;
  std::vector<D3DFORMAT> depthFormats;
  D3DFORMAT chosen;
  int32_t stencil;
  uint32_t colourDepth;
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) { return out << c.name; }

class DepthFormatTest : public DriverTest, public ::testing::WithParamInterface<DepthCase> {};

// The driver's own preference order decides, not the order of the adapter's list. On a 32-bit
// desktop, D24S8 wins even when listed last, and D32 is chosen over D24X8. Offering only D16 drops
// the colour depth to 16. A 16-bit desktop takes D16 even when D24S8 is accepted.
TEST_P(DepthFormatTest, FirstAcceptedFormatOfTheColourDepthsList) {
  const DepthCase& c = GetParam();
  D3D8Adapter a = BaseAdapter();
  a.desktop.Format = c.desktop;
  a.depthFormats = c.depthFormats;
  Script({a});
  ASSERT_TRUE(Start());
  EXPECT_EQ(d3d8driver.present.AutoDepthStencilFormat, c.chosen);
  EXPECT_EQ(d3d8driver.present.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(d3d8driver.hasStencil, c.stencil);
  EXPECT_EQ(d3d8driver.colourDepth, c.colourDepth);
  EXPECT_EQ(d3d8driver.present.BackBufferFormat, c.desktop);
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device()->GetDepthStencilSurface(&depth), D3D_OK);
  D3DSURFACE_DESC desc{};
  depth->GetDesc(&desc);
  depth->Release();
  EXPECT_EQ(desc.Format, c.chosen);
}

// Uses each case's name field as the gtest parameter name.
INSTANTIATE_TEST_SUITE_P(
    Formats, DepthFormatTest,
    ::testing::Values(
        DepthCase{"StencilFirst", D3DFMT_X8R8G8B8, {D3DFMT_D16, D3DFMT_D32, D3DFMT_D24S8}, D3DFMT_D24S8, 1, 32},
        DepthCase{"ThirtyTwoBitsWithoutStencil", D3DFMT_X8R8G8B8, {D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32, 0, 32},
        DepthCase{"OnlyD16FallsToSixteenBits", D3DFMT_X8R8G8B8, {D3DFMT_D16}, D3DFMT_D16, 0, 16},
        DepthCase{"SixteenBitDesktopTakesD16", D3DFMT_R5G6B5, {D3DFMT_D24S8, D3DFMT_D16}, D3DFMT_D16, 0, 16}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// A plain Start is windowed. It copies to the window with one back buffer sized to the fixture
// window's 64x48 client area.
TEST_F(DriverTest, WindowedStartTakesTheClientSize) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(d3d8driver.present.Windowed, TRUE);
  EXPECT_EQ(d3d8driver.present.SwapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_EQ(d3d8driver.present.BackBufferCount, 1u);
  EXPECT_EQ(d3d8driver.currentMode.Width, 64u);
  EXPECT_EQ(d3d8driver.currentMode.Height, 48u);
  EXPECT_EQ(d3d8driver.present.hDeviceWindow, window_);
  // The returned surface is released below, so the caller owns a reference to it.
  IDirect3DSurface8* target = d3d8device_GetCurrentRenderTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target, d3d8driver.mainRenderTarget);
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  target->Release();
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Height, 48u);
}

// A cap to pass to SetRefreshRate, and the refresh rate expected in the present parameters.
struct FullScreenCase {
  uint32_t cap;  // 0xFFFFFFFF: none set
  UINT presented;
};

std::ostream& operator<<(std::ostream& out, const FullScreenCase& c) { return out << "cap " << c.cap; }

class FullScreenTest : public DriverTest, public ::testing::WithParamInterface<FullScreenCase> {};

// Three refresh rates of one size and format still give a mode count of 2, and mode 1 is the
// 640x480 one. Uncapped, the highest rate (85) is used. A cap of 75 gives 75, a cap of 100 still
// gives 85, and a cap of 0 presents 0.
TEST_P(FullScreenTest, RefreshRateIsTheModesUnlessCapped) {
  D3D8Adapter a = BaseAdapter();
  a.modes = {{640, 480, 85, D3DFMT_X8R8G8B8}, {640, 480, 75, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}};
  Script({a});
  ASSERT_TRUE(Open());
  ASSERT_EQ(badevice_GetNumVideoModes(), 2);
  ASSERT_EQ(badevice_SetVideoMode(1), TRUE);
  // The rate cap must be set between Open and Start to affect the presentation.
  if (GetParam().cap != 0xFFFFFFFF) d3d8device_SetRefreshRate(GetParam().cap);
  ASSERT_TRUE(Start());
  EXPECT_EQ(d3d8driver.present.Windowed, FALSE);
  EXPECT_EQ(d3d8driver.present.SwapEffect, D3DSWAPEFFECT_FLIP);
  EXPECT_EQ(d3d8driver.present.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_EQ(d3d8driver.present.BackBufferWidth, 640u);
  EXPECT_EQ(d3d8driver.present.BackBufferHeight, 480u);
  EXPECT_EQ(d3d8driver.present.FullScreen_RefreshRateInHz, GetParam().presented);
}

INSTANTIATE_TEST_SUITE_P(Caps, FullScreenTest,
                         ::testing::Values(FullScreenCase{0xFFFFFFFF, 85}, FullScreenCase{75, 75},
                                           FullScreenCase{100, 85}, FullScreenCase{0, 0}));

TEST_F(DriverTest, WantedMultisamplingDiscardsOnSwap) {
  D3D8Adapter a = BaseAdapter();
  // Bit n of the mask marks multisample level n as supported, so 1 << 4 allows level 4 only.
  a.multiSampleLevels = 1u << 4;
  Script({a});
  ASSERT_TRUE(Open());
  d3d8device_SetMultisamplingLevels(4);
  ASSERT_TRUE(Start());
  // Once multisampling is requested, the swap effect becomes DISCARD, since Direct3D pairs
  // multisampling with a discarding swap.
  EXPECT_EQ(d3d8driver.present.MultiSampleType, 4u);
  EXPECT_EQ(d3d8driver.present.SwapEffect, D3DSWAPEFFECT_DISCARD);
}

// Engine memory whose allocations of one size fail, for the failure paths of start.
size_t failingAllocationSize = 0;
// Fails an allocation only when its size equals failingAllocationSize. Every other size goes to
// the C heap.
void* oneSizeMalloc(size_t size) { return size == failingAllocationSize ? nullptr : std::malloc(size); }
void* oneSizeRealloc(void* block, size_t size) { return size == failingAllocationSize ? nullptr : std::realloc(block, size); }
// Never fails, so only malloc and realloc can be made to fail.
void* oneSizeCalloc(size_t count, size_t size) { return std::calloc(count, size); }
const MemoryFunctions oneSizeFailingMemory = {oneSizeMalloc, std::free, oneSizeRealloc, oneSizeCalloc};

TEST_F(DriverTest, StartFailsAndLetsTheDeviceGoWhenTheLockBuffersCannotBeMade) {
  // Over again on engine memory where every pool record fails (flag 1: one malloc per entry).
  ASSERT_EQ(badevice_EngineTerm(), 1);
  // Restarts the engine with the failing allocator, using 0x10000 as the final init argument.
  ASSERT_EQ(badevice_EngineInit(&oneSizeFailingMemory, 1, 0x10000), 1);
  ASSERT_TRUE(Open());
  // Set only after Open succeeds, so only allocations of this size made during start fail.
  failingAllocationSize = sizeof(D3D8DynamicVertexBuffer);
  EXPECT_EQ(badevice_EngineStart(), 0);
  // Cleared again so that the later Start can allocate its records.
  failingAllocationSize = 0;
  // A failed start releases the device it created, leaves started at 0 and empties both free
  // lists.
  EXPECT_EQ(d3d8driver.device, nullptr) << "the device of a failed start is released";
  EXPECT_EQ(d3d8driver.started, 0);
  EXPECT_EQ(d3d8driver.poolFreeList, nullptr);
  EXPECT_EQ(d3d8driver.matrixFreeList, nullptr);
  // The engine starts once memory is there.
  EXPECT_TRUE(Start());
}

// Stop must release every object it holds on the device and clear the driver's device, pool and
// modes.
TEST_F(DriverTest, StopLetsEverythingGo) {
  ASSERT_TRUE(Start());
  IDirect3DVertexBuffer8* mine = nullptr;
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ, 4096, &mine), TRUE);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  ASSERT_EQ(d3d8device_SetLight(2, &light), TRUE);
  // The extra reference keeps the device object valid after Stop, so its live objects can still be
  // counted.
  device()->AddRef();
  IDirect3DDevice8* kept = device();
  Stop();
  EXPECT_EQ(mine, nullptr) << "owners are told their buffer is gone";
  EXPECT_EQ(d3d8driver.device, nullptr);
  EXPECT_EQ(d3d8driver.lightCount, 0);
  EXPECT_EQ(d3d8driver.pool, nullptr);
  EXPECT_EQ(d3d8driver.modes, nullptr);
  EXPECT_EQ(D3D8LiveObjects(kept), 0u);
  // After Stop, only the test's own reference remains, so this release frees the device.
  EXPECT_EQ(kept->Release(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Lost device

class LostDeviceTest : public DriverTest {
 protected:
  // Starts the device, makes a caller-owned dynamic buffer of 4096 (XYZ with diffuse), records the
  // device's live object count, and discards the trace.
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(Start());
    ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ | D3DFVF_DIFFUSE, 4096, &mine_), TRUE);
    ASSERT_NE(mine_, nullptr);
    live_ = D3D8LiveObjects(device());
    Trace();
  }
  IDirect3DVertexBuffer8* mine_ = nullptr;
  UINT live_ = 0;
};

TEST_F(LostDeviceTest, ScenesFailUntilTheDeviceCanBeResetThenOneResetRecreatesEveryPooledBuffer) {
  D3D8LoseDevice(device());
  // While the device is lost and cannot be reset yet, BeginScene fails without calling the
  // device's BeginScene or Reset.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(d3d8device_BeginScene(), FALSE) << frame;
  EXPECT_TRUE(Calls("BeginScene").empty());
  EXPECT_TRUE(Calls("Reset").empty());

  D3D8AllowReset(device());
  // Once a reset is allowed, one BeginScene does everything. It resets, then re-creates all five
  // pooled buffers, then begins exactly one scene.
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  const std::vector<std::string> trace = Trace();
  int resets = 0, creations = 0, scenes = 0;
  bool createdBeforeReset = false;
  for (const std::string& line : trace) {
    if (line.rfind("Reset(", 0) == 0) ++resets;
    if (line.rfind("CreateVertexBuffer(", 0) == 0) {
      ++creations;
      if (resets == 0) createdBeforeReset = true;
    }
    if (line == "BeginScene()") ++scenes;
  }
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(creations, 5) << "four lock buffers and the caller's";
  EXPECT_FALSE(createdBeforeReset);
  EXPECT_EQ(scenes, 1);
  // The live count matches the one from before the loss, so each re-created buffer replaced an old
  // one rather than adding to them.
  EXPECT_EQ(D3D8LiveObjects(device()), live_) << "every old buffer was let go";
  // The owner holds a new, usable buffer.
  ASSERT_NE(mine_, nullptr);
  BYTE* data = nullptr;
  EXPECT_EQ(mine_->Lock(0, 16, &data, 0), D3D_OK);
  EXPECT_EQ(mine_->Unlock(), D3D_OK);
  // Each lock buffer is re-created at full size with its write offset back at 0.
  for (const D3D8LockBuffer& lb : d3d8driver.lockBuffers) {
    EXPECT_NE(lb.buffer, nullptr);
    EXPECT_EQ(lb.size, D3D8_LOCK_BUFFER_SIZE);
    EXPECT_EQ(lb.offset, 0u);
  }
  EXPECT_EQ(d3d8device_EndScene(), TRUE);
  // A second scene on the recovered device needs no further reset.
  EXPECT_EQ(d3d8device_BeginScene(), TRUE);
  EXPECT_TRUE(Calls("Reset").empty()) << "one reset only";
  EXPECT_EQ(d3d8device_EndScene(), TRUE);
}

TEST_F(LostDeviceTest, ARestoreThatCannotRecreateABufferLeavesItsOwnerNullAndTheSceneStillStarts) {
  D3D8LoseDevice(device());
  D3D8AllowReset(device());
  // The first creation after the reset fails with out of video memory. The caller's buffer, as the
  // newest record, is re-created first, so it is the one left null. The rest recover and the scene
  // begins.
  D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  EXPECT_EQ(mine_, nullptr) << "the newest record is re-created first and failed";
  EXPECT_EQ(d3d8device_EndScene(), TRUE);
}

TEST_F(LostDeviceTest, ResetBringsBackTheEngineStatesAndLights) {
  d3d8rendst_SetCullMode(D3DCULL_NONE);
  d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
  uint32_t fog = 0x00336699;
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGCOLOR, reinterpret_cast<void*>(uintptr_t{fog}));
  d3d8rendst_SetStencilWriteMask(0x0F);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  light.Range = 10.0f;
  ASSERT_EQ(d3d8device_SetLight(1, &light), TRUE);
  ASSERT_EQ(d3d8device_EnableLight(1, TRUE), TRUE);
  // Flushed before the loss, so what BeginScene restores after the reset must come from the cached
  // values rather than from pending sends.
  d3d8rendst_FlushStates();

  D3D8LoseDevice(device());
  D3D8AllowReset(device());
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  // Right after the recovering BeginScene, with no flush, the device again holds the cached cull
  // mode, source blend, fog colour and stencil write mask. Lighting stays off.
  EXPECT_EQ(DeviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(DeviceRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(DeviceRenderState(D3DRS_FOGCOLOR), fog);
  EXPECT_EQ(DeviceRenderState(D3DRS_STENCILWRITEMASK), 0x0Fu);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), 0u);
  D3DLIGHT8 back{};
  ASSERT_EQ(device()->GetLight(1, &back), D3D_OK);
  // Light 1 comes back byte for byte as it was set, and still enabled.
  EXPECT_EQ(std::memcmp(&back, &light, sizeof light), 0);
  BOOL enabled = FALSE;
  ASSERT_EQ(device()->GetLightEnable(1, &enabled), D3D_OK);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(d3d8device_EndScene(), TRUE);
}

}  // namespace
}  // namespace d3d8drivertest
