// The render-state cache: deferred sends, the engine's states, texture binding.
#include <cstring>
#include <ostream>

#include "facet/core/bacamera.h"

#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace d3d8drivertest {
namespace {

// Wraps an integer in the void* that the engine's state calls take, for states whose value travels
// in the pointer itself. Fog density is the exception below: it passes the address of a float.
void* word(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Adds two helpers to DriverTest: a start on an adjustable adapter, and a view of only the state
// sends that a flush produces.
class RenderStateTest : public DriverTest {
 protected:
  // Starts on an adapter changed by `adjust`, with the trace cleared after start.
  void StartWith(void (*adjust)(D3D8Adapter&) = nullptr) {
    // The base adapter is copied so that `adjust` can change its caps before Script installs it
    // for the next start.
    D3D8Adapter a = BaseAdapter();
    if (adjust != nullptr) adjust(a);
    Script({a});
    ASSERT_TRUE(Start());
    // Discarding the start-up calls means the traces read later hold only what the test body
    // caused.
    Trace();
  }
  // Runs the deferred flush and returns its SetRenderState and SetTextureStageState lines in trace
  // order. Other device calls, such as SetTexture, are dropped, so an empty result means no state
  // reached the device.
  std::vector<std::string> FlushedCalls() {
    d3d8rendst_FlushStates();
    std::vector<std::string> calls;
    for (const std::string& line : Trace()) {
      // rfind with position 0 can only match at the start of the line, so this is a prefix test.
      if (line.rfind("SetRenderState(", 0) == 0 || line.rfind("SetTextureStageState(", 0) == 0) {
        calls.push_back(line);
      }
    }
    return calls;
  }
};

using Lines = std::vector<std::string>;

// The SRCBLEND values the engine sets, in order, before one flush, and the exact state sends that
// the flush should produce.
struct BlendCase {
  std::vector<uint32_t> sources;
  Lines sent;
};

// Lets gtest print a case by its source values when a parameterised run fails.
std::ostream& operator<<(std::ostream& out, const BlendCase& c) {
  for (uint32_t s : c.sources) out << s << ' ';
  return out;
}

class BlendSequenceTest : public RenderStateTest, public ::testing::WithParamInterface<BlendCase> {};

// Sets between flushes only update the cache. The flush compares the last value with the device's,
// which starts at 5. So {5,2,5} sends nothing, {2,9,2} sends one SetRenderState(19,2), and {2,3}
// sends only the 3. Here 19 is D3DRS_SRCBLEND.
TEST_P(BlendSequenceTest, OnlyTheLastValueThatDiffersFromTheDevicesIsSent) {
  StartWith();
  for (uint32_t source : GetParam().sources) {
    EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_SRCBLEND, word(source)), TRUE);
  }
  EXPECT_EQ(FlushedCalls(), GetParam().sent);
  uintptr_t got = 0;
  // Get reads the cache, so it gives the last value set even when the flush sent nothing.
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_SRCBLEND, &got), TRUE);
  EXPECT_EQ(got, GetParam().sources.back());
}

INSTANTIATE_TEST_SUITE_P(Sequences, BlendSequenceTest,
                         ::testing::Values(BlendCase{{5}, {}}, BlendCase{{5, 2, 5}, {}},
                                           BlendCase{{2}, {"SetRenderState(19,2)"}},
                                           BlendCase{{2, 9, 2}, {"SetRenderState(19,2)"}},
                                           BlendCase{{2, 3}, {"SetRenderState(19,3)"}}));

// One engine filter mode and the D3DTEXF values it should leave in stage 0's min, mag and mip
// filters. 0 is none, 1 point, 2 linear.
struct FilterCase {
  uint32_t mode;
  DWORD min, mag, mip;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) { return out << "mode " << c.mode; }

class FilterTest : public RenderStateTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, TextureFilterStateSendsItsRowOnStageZero) {
  // Without linear minification the start filter is nearest: 1, 1, 0.
  StartWith([](D3D8Adapter& a) { a.caps.TextureFilterCaps &= ~D3DPTFILTERCAPS_MINFLINEAR; });
  // Checks the starting value first, so every row that turns on linear minification is a real
  // change the flush must send.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MINFILTER), 1u);
  const FilterCase& c = GetParam();
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_TEXTUREFILTER, word(c.mode)), TRUE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MINFILTER), c.min);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MAGFILTER), c.mag);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MIPFILTER), c.mip);
  // The engine's texture filter state is written to stage 0 only, so stage 1's mip filter keeps
  // its start value of 0.
  EXPECT_EQ(DeviceStageState(1, D3DTSS_MIPFILTER), 0u) << "stage 0 only";
  uintptr_t got = 99;
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_TEXTUREFILTER, &got), TRUE);
  EXPECT_EQ(got, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, FilterTest,
                         ::testing::Values(FilterCase{0, 0, 0, 0}, FilterCase{1, 1, 1, 0}, FilterCase{2, 2, 2, 0},
                                           FilterCase{3, 1, 1, 1}, FilterCase{4, 2, 2, 1}, FilterCase{5, 1, 1, 2},
                                           FilterCase{6, 2, 2, 2}));

// From a nearest start of 1,1,0, all three filters differ from the target 2,2,1, so all three are
// sent. The order is min (17), mag (16), then mip (18).
TEST_F(RenderStateTest, MipLinearSendsMinMagAndMipWhereTheStartWasNearest) {
  StartWith([](D3D8Adapter& a) { a.caps.TextureFilterCaps &= ~D3DPTFILTERCAPS_MINFLINEAR; });
  d3d8rendst_RenderStateSet(ENGINESTATE_TEXTUREFILTER, word(FILTER_MIPLINEAR));
  EXPECT_EQ(FlushedCalls(), (Lines{"SetTextureStageState(0,17,2)", "SetTextureStageState(0,16,2)",
                                   "SetTextureStageState(0,18,1)"}));
}

// States 0 and 29 fall outside the engine's range, as do -1 and 1000. Set and Get both refuse them
// and leave nothing queued.
TEST_F(RenderStateTest, StatesOutsideTheEnginesRangeAreRefused) {
  StartWith();
  uintptr_t out = 7;
  for (int32_t state : {0, 29, -1, 1000}) {
    EXPECT_EQ(d3d8rendst_RenderStateSet(state, word(1)), FALSE) << state;
    EXPECT_EQ(d3d8rendst_RenderStateGet(state, &out), FALSE) << state;
  }
  // Values are checked per state as well. STATE5 and STATE18 refuse 0 while STATE19 refuses 1.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_STATE5, word(0)), FALSE);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_STATE5, word(1)), TRUE);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_STATE18, word(0)), FALSE);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_STATE19, word(0)), TRUE);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_STATE19, word(1)), FALSE);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGTYPE, word(4)), FALSE) << "no such fog type";
  // The direct Direct3D entry points are also range-checked: render state 180, stage 4 (stages run
  // 0 to 3) and stage state 32 are all refused.
  EXPECT_EQ(d3d8rendst_SetRenderState(static_cast<D3DRENDERSTATETYPE>(180), 1), FALSE);
  EXPECT_EQ(d3d8rendst_SetTextureStageState(4, D3DTSS_COLOROP, 1), FALSE);
  EXPECT_EQ(d3d8rendst_SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(32), 1), FALSE);
  // None of the refused calls queued a send for the flush.
  EXPECT_TRUE(FlushedCalls().empty());
}

// A RasterCaps value for the adapter, and whether fog can actually be turned on with it.
struct FogCase {
  DWORD rasterCaps;
  uint32_t enabled;
};

std::ostream& operator<<(std::ostream& out, const FogCase& c) { return out << "RasterCaps 0x" << std::hex << c.rasterCaps; }

class FogEnableTest : public RenderStateTest, public ::testing::WithParamInterface<FogCase> {};

TEST_P(FogEnableTest, FogNeedsVertexOrTableFog) {
  // Static, because the capture-less lambda below must convert to a function pointer and so cannot
  // capture the parameter.
  static DWORD caps;
  caps = GetParam().rasterCaps;
  StartWith([](D3D8Adapter& a) { a.caps.RasterCaps = caps; });
  // Set reports success even when the device has neither vertex nor table fog. The cache and the
  // device then stay at 0, and Get returns 0.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, word(1)), TRUE);
  const Lines calls = FlushedCalls();
  EXPECT_EQ(calls, GetParam().enabled ? Lines{"SetRenderState(28,1)"} : Lines{});
  uintptr_t got = 9;
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_FOGENABLE, &got), TRUE);
  EXPECT_EQ(got, GetParam().enabled);
  EXPECT_EQ(DeviceRenderState(D3DRS_FOGENABLE), GetParam().enabled);
  // Off always goes through.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, word(0)), TRUE);
  // Turning fog off when it never got on sends nothing, because the device already holds 0.
  EXPECT_EQ(FlushedCalls(), GetParam().enabled ? Lines{"SetRenderState(28,0)"} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Caps, FogEnableTest,
                         ::testing::Values(FogCase{0, 0}, FogCase{D3DPRASTERCAPS_DITHER, 0},
                                           FogCase{D3DPRASTERCAPS_FOGVERTEX, 1}, FogCase{D3DPRASTERCAPS_FOGTABLE, 1}));

// RasterCaps, the engine fog type, and the table and vertex fog modes expected on the device after
// a flush.
struct FogTypeCase {
  DWORD rasterCaps;
  uint32_t type;
  DWORD tableMode, vertexMode;
};

std::ostream& operator<<(std::ostream& out, const FogTypeCase& c) {
  return out << "RasterCaps 0x" << std::hex << c.rasterCaps << " type " << c.type;
}

class FogTypeTest : public RenderStateTest, public ::testing::WithParamInterface<FogTypeCase> {};

// Table fog is used only when the caps hold both FOGTABLE and WFOG. With FOGTABLE alone, type 2
// goes to the vertex mode as EXP and the table mode stays NONE. Type 0 leaves both modes NONE.
TEST_P(FogTypeTest, TableFogWhereTheDeviceHasItElseVertexFog) {
  static DWORD caps;
  caps = GetParam().rasterCaps;
  StartWith([](D3D8Adapter& a) { a.caps.RasterCaps = caps; });
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGTYPE, word(GetParam().type)), TRUE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_FOGTABLEMODE), GetParam().tableMode);
  EXPECT_EQ(DeviceRenderState(D3DRS_FOGVERTEXMODE), GetParam().vertexMode);
}

// Both bits are needed before the table fog mode is chosen.
constexpr DWORD tableCaps = D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG;

INSTANTIATE_TEST_SUITE_P(Types, FogTypeTest,
                         ::testing::Values(FogTypeCase{tableCaps, 1, D3DFOG_LINEAR, D3DFOG_NONE},
                                           FogTypeCase{tableCaps, 2, D3DFOG_EXP, D3DFOG_NONE},
                                           FogTypeCase{tableCaps, 3, D3DFOG_EXP2, D3DFOG_NONE},
                                           FogTypeCase{tableCaps, 0, D3DFOG_NONE, D3DFOG_NONE},
                                           FogTypeCase{D3DPRASTERCAPS_FOGTABLE, 2, D3DFOG_NONE, D3DFOG_EXP},
                                           FogTypeCase{D3DPRASTERCAPS_FOGVERTEX, 3, D3DFOG_NONE, D3DFOG_EXP2}));

TEST_F(RenderStateTest, LinearFogRunsFromTheCamerasFogDistanceToItsFarPlane) {
  StartWith();
  RenderCamera camera{};
  camera.fogPlane = 5.0f;
  camera.farPlane = 50.0f;
  // Switching to type 2 and flushing first makes the later switch to type 1 a real change of type.
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGTYPE, word(2));
  d3d8rendst_FlushStates();
  d3d8driver.camera = &camera;
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGTYPE, word(1));
  // The camera is cleared before the flush, yet start and end still arrive. So the distances are
  // taken from the camera when the type is set, not at flush time.
  d3d8driver.camera = nullptr;
  d3d8rendst_FlushStates();
  DWORD start = DeviceRenderState(D3DRS_FOGSTART), end = DeviceRenderState(D3DRS_FOGEND);
  float s, e;
  // Direct3D carries float render states as DWORD bit patterns, so memcpy reads the bits back as
  // floats without conversion.
  std::memcpy(&s, &start, 4);
  std::memcpy(&e, &end, 4);
  EXPECT_EQ(s, 5.0f);
  EXPECT_EQ(e, 50.0f);
  Trace();
  // Without a camera (outside an update) the distances are left alone.
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGTYPE, word(1));
  EXPECT_TRUE(FlushedCalls().empty());
}

TEST_F(RenderStateTest, FogDensityIsAFloatSentWhenItChanges) {
  StartWith();
  float density = 0.25f;
  // Density is passed as the address of a float rather than packed into the pointer.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGDENSITY, &density), TRUE);
  EXPECT_EQ(FlushedCalls().size(), 1u);
  // 0x3E800000 is the IEEE single-precision bit pattern of 0.25f: sign 0, biased exponent 125,
  // mantissa 0.
  EXPECT_EQ(DeviceRenderState(D3DRS_FOGDENSITY), 0x3E800000u);
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGDENSITY, &density), TRUE);
  EXPECT_TRUE(FlushedCalls().empty());
  float back = 0;
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_FOGDENSITY, &back), TRUE);
  EXPECT_EQ(back, 0.25f);
  // A null density pointer has nothing to read and is refused.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGDENSITY, nullptr), FALSE);
}

TEST_F(RenderStateTest, FogColourOfAllBitsIsSent) {
  StartWith();
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_FOGCOLOR, word(0xFFFFFFFF)), TRUE);
  // An all-ones colour is still sent like any other value. It is printed as unsigned decimal, to
  // D3DRS_FOGCOLOR (34).
  EXPECT_EQ(FlushedCalls(), Lines{"SetRenderState(34,4294967295)"});
}

// An engine stencil state, the Direct3D render state it maps to, and a value to set.
struct StencilCase {
  EngineRenderState state;
  D3DRENDERSTATETYPE direct3d;
  uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const StencilCase& c) {
  return out << "state " << c.state << " value " << c.value;
}

class StencilTest : public RenderStateTest, public ::testing::WithParamInterface<StencilCase> {};

// Each stencil state is passed straight through: the value set is the value on the device and the
// value Get returns. Setting it again with no change produces no send.
TEST_P(StencilTest, EveryValueTheEngineSetsReachesTheDevice) {
  StartWith();
  const StencilCase& c = GetParam();
  EXPECT_EQ(d3d8rendst_RenderStateSet(c.state, word(c.value)), TRUE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(c.direct3d), c.value);
  uintptr_t got = 99;
  EXPECT_EQ(d3d8rendst_RenderStateGet(c.state, &got), TRUE);
  EXPECT_EQ(got, c.value);
  Trace();
  // The same value again sends nothing.
  EXPECT_EQ(d3d8rendst_RenderStateSet(c.state, word(c.value)), TRUE);
  EXPECT_TRUE(FlushedCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    States, StencilTest,
    ::testing::Values(StencilCase{ENGINESTATE_STENCILFUNCTIONMASK, D3DRS_STENCILMASK, 0},
                      StencilCase{ENGINESTATE_STENCILFUNCTIONWRITEMASK, D3DRS_STENCILWRITEMASK, 0},
                      StencilCase{ENGINESTATE_STENCILFUNCTIONMASK, D3DRS_STENCILMASK, 0xF0},
                      StencilCase{ENGINESTATE_STENCILENABLE, D3DRS_STENCILENABLE, 1},
                      StencilCase{ENGINESTATE_STENCILFAIL, D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO},
                      StencilCase{ENGINESTATE_STENCILZFAIL, D3DRS_STENCILZFAIL, D3DSTENCILOP_INCR},
                      StencilCase{ENGINESTATE_STENCILPASS, D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE},
                      StencilCase{ENGINESTATE_STENCILFUNCTION, D3DRS_STENCILFUNC, D3DCMP_EQUAL},
                      StencilCase{ENGINESTATE_STENCILFUNCTIONREF, D3DRS_STENCILREF, 0}));

// ZENABLE stays on while either the depth test or depth writes are on. With the test off, ZFUNC
// becomes ALWAYS, so enabled z only writes. Only when both are off does ZENABLE drop to 0.
TEST_F(RenderStateTest, DepthTestAndWriteShareTheZEnable) {
  StartWith();
  struct Step {
    EngineRenderState state;
    uintptr_t value;
    DWORD zEnable, zFunc, zWrite;
  };
  const Step steps[] = {
      {ENGINESTATE_ZTESTENABLE, 0, 1, D3DCMP_ALWAYS, 1},  // write still on: z stays enabled
      {ENGINESTATE_ZWRITEENABLE, 0, 0, D3DCMP_ALWAYS, 0},
      {ENGINESTATE_ZWRITEENABLE, 1, 1, D3DCMP_ALWAYS, 1},
      {ENGINESTATE_ZTESTENABLE, 1, 1, D3DCMP_LESSEQUAL, 1},
      {ENGINESTATE_ZWRITEENABLE, 0, 1, D3DCMP_LESSEQUAL, 0},  // test still on
  };
  for (const Step& step : steps) {
    EXPECT_EQ(d3d8rendst_RenderStateSet(step.state, word(step.value)), TRUE);
    d3d8rendst_FlushStates();
    // The pointer difference gives the step's index, which labels any failure inside this
    // iteration.
    SCOPED_TRACE(static_cast<int>(&step - steps));
    EXPECT_EQ(DeviceRenderState(D3DRS_ZENABLE), step.zEnable);
    EXPECT_EQ(DeviceRenderState(D3DRS_ZFUNC), step.zFunc);
    EXPECT_EQ(DeviceRenderState(D3DRS_ZWRITEENABLE), step.zWrite);
  }
}

TEST_F(RenderStateTest, StartBringsTheDeviceToTheEnginesDefaults) {
  StartWith();
  struct Expected {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // The values start pushes to the device: Gouraud shading (2), LESSEQUAL depth (4),
  // SRCALPHA/INVSRCALPHA blending (5/6), CCW culling (2), GREATER alpha test (5), lighting off,
  // white ambient, and EXP2 table fog (3).
  for (const Expected& x : {Expected{D3DRS_SHADEMODE, 2}, Expected{D3DRS_ZFUNC, 4}, Expected{D3DRS_SRCBLEND, 5},
                            Expected{D3DRS_DESTBLEND, 6}, Expected{D3DRS_CULLMODE, 2}, Expected{D3DRS_ALPHAFUNC, 5},
                            Expected{D3DRS_LIGHTING, 0}, Expected{D3DRS_AMBIENT, 0xFFFFFFFF},
                            Expected{D3DRS_FOGTABLEMODE, 3}, Expected{D3DRS_FOGVERTEXMODE, 0},
                            Expected{D3DRS_DIFFUSEMATERIALSOURCE, 0}, Expected{D3DRS_DITHERENABLE, 1}}) {
    EXPECT_EQ(DeviceRenderState(x.state), x.value) << x.state;
  }
  // Each of the four stages starts with linear minification, an opaque black border and the alpha
  // operation disabled (1).
  for (DWORD stage = 0; stage < 4; ++stage) {
    EXPECT_EQ(DeviceStageState(stage, D3DTSS_MINFILTER), 2u);
    EXPECT_EQ(DeviceStageState(stage, D3DTSS_BORDERCOLOR), 0xFF000000u);
    EXPECT_EQ(DeviceStageState(stage, D3DTSS_ALPHAOP), 1u);
  }
  // With no texture bound, stage 0 passes the diffuse colour through and stage 1 is disabled.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(DeviceStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
}

// TEXTUREADDRESS sets U and V together. Getting it back only works while the two match.
TEST_F(RenderStateTest, AddressesAndBorderColourRoundTrip) {
  StartWith();
  uintptr_t got = 99;
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_TEXTUREADDRESS, word(D3DTADDRESS_CLAMP)), TRUE);
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_TEXTUREADDRESS, &got), TRUE);
  EXPECT_EQ(got, uintptr_t{D3DTADDRESS_CLAMP});
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_TEXTUREADDRESSV, word(D3DTADDRESS_MIRROR)), TRUE);
  // Once V differs, the combined Get fails and writes 0 to the output rather than leaving the
  // earlier value. The U-only Get still succeeds.
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_TEXTUREADDRESS, &got), FALSE) << "U and V differ";
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_TEXTUREADDRESSU, &got), TRUE);
  EXPECT_EQ(got, uintptr_t{D3DTADDRESS_CLAMP});
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_BORDERCOLOR, word(0x80402010)), TRUE);
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_BORDERCOLOR, &got), TRUE);
  EXPECT_EQ(got, 0x80402010u);
  // Address modes and border colour land on stage 0 only at the flush.
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_MIRROR));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_BORDERCOLOR), 0x80402010u);
}

// ---------------------------------------------------------------------------------------------
// Texture binding

class TextureBindingTest : public RenderStateTest {
 protected:
  // After the base setup and a start, two 8x8 managed textures are made, one with an alpha channel
  // (A8R8G8B8) and one without (X8R8G8B8).
  void SetUp() override {
    RenderStateTest::SetUp();
    StartWith();
    ASSERT_EQ(device()->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &alphaTexture_), D3D_OK);
    ASSERT_EQ(device()->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &plainTexture_), D3D_OK);
  }
  // Stages 0 and 1 are unbound before the textures are released, so nothing bound outlives them.
  // This is skipped when no device exists.
  void TearDown() override {
    if (device() != nullptr) {
      d3d8rendst_SetRaster(nullptr, 0);
      d3d8rendst_SetRaster(nullptr, 1);
    }
    if (alphaTexture_) alphaTexture_->Release();
    if (plainTexture_) plainTexture_->Release();
    RenderStateTest::TearDown();
  }
  IDirect3DTexture8* alphaTexture_ = nullptr;
  IDirect3DTexture8* plainTexture_ = nullptr;
};

TEST_F(TextureBindingTest, AnAlphaRasterOnStageZeroBlendsAndSelectsTheTexturesAlpha) {
  TestRaster raster(4, alphaTexture_, true);
  // Binding a raster goes through the generic state call, with the raster pointer as its value.
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_TEXTURERASTER, raster.raster()), TRUE);
  d3d8rendst_FlushStates();
  // Binding the alpha texture turns on both blending and alpha testing. Colour becomes texture
  // times diffuse, and alpha is taken from the texture alone.
  EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(DeviceRenderState(D3DRS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
  uintptr_t bound = 0;
  EXPECT_EQ(d3d8rendst_RenderStateGet(ENGINESTATE_TEXTURERASTER, &bound), TRUE);
  EXPECT_EQ(bound, reinterpret_cast<uintptr_t>(raster.raster()));
  IDirect3DBaseTexture8* onDevice = nullptr;
  ASSERT_EQ(device()->GetTexture(0, &onDevice), D3D_OK);
  EXPECT_EQ(onDevice, alphaTexture_);
  // GetTexture adds a reference to the texture it returns, so it is released here.
  if (onDevice) onDevice->Release();
  Trace();
  // Binding it again sends nothing.
  d3d8rendst_SetRaster(raster.raster(), 0);
  EXPECT_TRUE(FlushedCalls().empty());
  // The cached raster already matches, so neither states nor SetTexture are sent again.
  EXPECT_TRUE(Calls("SetTexture").empty());
}

TEST_F(TextureBindingTest, VertexAlphaOverAnAlphaTextureOnlyChangesTheStageZeroAlphaOperation) {
  TestRaster raster(4, alphaTexture_, true);
  d3d8rendst_SetRaster(raster.raster(), 0);
  d3d8rendst_FlushStates();
  Trace();
  EXPECT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_VERTEXALPHAENABLE, word(1)), TRUE);
  // Stage state 4 is D3DTSS_ALPHAOP, and value 4 is D3DTOP_MODULATE: texture alpha times vertex
  // alpha.
  EXPECT_EQ(FlushedCalls(), Lines{"SetTextureStageState(0,4,4)"}) << "arguments already texture and diffuse";
  EXPECT_EQ(d3d8rendst_GetVertexAlpha(), 1);
}

// With no texture, vertex alpha selects the diffuse alpha through ARG2 and enables blending.
// Turning it off disables both the alpha operation and blending.
TEST_F(TextureBindingTest, VertexAlphaWithoutATextureBlendsByTheDiffuseAlpha) {
  EXPECT_EQ(d3d8rendst_SetVertexAlpha(1), TRUE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
  EXPECT_EQ(d3d8rendst_SetVertexAlpha(0), TRUE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
}

// Stage 1 multiplies its texture into CURRENT, the result of stage 0, and passes the alpha through
// unchanged. Unbinding stage 1 disables its colour operation.
TEST_F(TextureBindingTest, SecondStageModulatesTheCurrentColour) {
  TestRaster first(4, alphaTexture_, true), second(4, plainTexture_, false);
  d3d8rendst_SetRaster(first.raster(), 0);
  d3d8rendst_SetRaster(second.raster(), 1);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(DeviceStageState(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
  EXPECT_EQ(DeviceStageState(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(d3d8rendst_GetCurrentRaster(1), second.raster());
  d3d8rendst_SetRaster(nullptr, 1);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceStageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
}

// filterAddressing packs the filter mode in the low bits, U addressing from bit 8 and V addressing
// from bit 12.
TEST_F(TextureBindingTest, AnisotropicRasterOverridesTheFilterUntilAPlainOneIsBound) {
  TestRaster sharp(4, alphaTexture_, true, 4), plain(4, plainTexture_, false, 1);
  Texture anisotropic{}, linear{};
  anisotropic.raster = sharp.raster();
  anisotropic.filterAddressing = FILTER_NEAREST | (D3DTADDRESS_CLAMP << 8) | (D3DTADDRESS_CLAMP << 12);
  linear.raster = plain.raster();
  linear.filterAddressing = FILTER_MIPLINEAR | (D3DTADDRESS_WRAP << 8) | (D3DTADDRESS_MIRROR << 12);
  EXPECT_EQ(d3d8rendst_SetTexture(&anisotropic, 0), TRUE);
  d3d8rendst_FlushStates();
  // With the raster made with 4, stage 0 gets a max anisotropy of 4 and anisotropic min and mag
  // filters with a linear mip. The texture's own nearest filter is overridden, while its clamp
  // addressing still applies.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MAXANISOTROPY), 4u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MIPFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  EXPECT_EQ(d3d8rendst_SetTexture(&linear, 0), TRUE);
  d3d8rendst_FlushStates();
  // Binding the raster made with 1 brings anisotropy back to 1. The texture's own mip-linear row
  // 2,2,1 and its wrap/mirror addressing take over.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MAXANISOTROPY), 1u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MINFILTER), 2u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MAGFILTER), 2u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_MIPFILTER), 1u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_MIRROR));
  EXPECT_EQ(d3d8rendst_SetTexture(nullptr, 0), TRUE);
  // A null texture leaves stage 0 with no raster.
  EXPECT_EQ(d3d8rendst_GetCurrentRaster(0), nullptr);
}

}  // namespace
}  // namespace d3d8drivertest
