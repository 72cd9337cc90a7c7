// The request handler: video modes, multisample levels, standard functions, sub-systems and the
// queries beside the handler.
#include <cstring>
#include <ostream>
#include <string>

#include "facet/core/badevice.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8texdic.h"
#include "facet/driver/d3d8/fccseg.h"

namespace d3d8drivertest {
namespace {

// One adapter setup for the mode-list test: the desktop's format, whether the caps keep windowed
// rendering, the modes the adapter reports, and the driver's mode list expected from them, with
// the desktop entry at flags 0 and each listed mode at flags 1.
struct ModeListCase {
  const char* name;
  D3DFORMAT desktopFormat;
  bool canRenderWindowed;
  std::vector<D3DDISPLAYMODE> modes;
  std::vector<D3D8VideoMode> expected;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ModeListCase& c) { return out << c.name; }

class ModeListTest : public DriverTest, public ::testing::WithParamInterface<ModeListCase> {};

// Each expected entry is checked twice, in the driver's own mode array and through
// badevice_GetVideoModeInfo, whose depth must equal d3d8device_FormatDepth of the mode's format;
// an index one past the list, or a negative one, yields nullptr.
TEST_P(ModeListTest, KeepsTheDesktopAndOneEntryPerSizeAtItsBestRate) {
  const ModeListCase& c = GetParam();
  D3D8Adapter a = BaseAdapter();
  // Every case shares a 1024 x 768 at 60 Hz desktop, so only its format and the windowed-rendering
  // cap decide whether entry 0 is the desktop.
  a.desktop = {1024, 768, 60, c.desktopFormat};
  a.modes = c.modes;
  if (!c.canRenderWindowed) a.caps.Caps2 &= ~D3DCAPS2_CANRENDERWINDOWED;
  Script({a});
  ASSERT_TRUE(Open());
  ASSERT_EQ(badevice_GetNumVideoModes(), static_cast<int32_t>(c.expected.size()));
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const D3D8VideoMode& want = c.expected[i];
    const D3D8VideoMode& got = d3d8driver.modes[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.refreshRate, want.refreshRate);
    EXPECT_EQ(got.format, want.format);
    EXPECT_EQ(got.flags, want.flags);
    VideoMode info{};
    ASSERT_NE(badevice_GetVideoModeInfo(&info, static_cast<int32_t>(i)), nullptr);
    EXPECT_EQ(info.width, static_cast<int32_t>(want.width));
    EXPECT_EQ(info.height, static_cast<int32_t>(want.height));
    EXPECT_EQ(info.depth, static_cast<int32_t>(d3d8device_FormatDepth(static_cast<D3DFORMAT>(want.format))));
    EXPECT_EQ(info.flags, want.flags);
  }
  VideoMode info{};
  EXPECT_EQ(badevice_GetVideoModeInfo(&info, static_cast<int32_t>(c.expected.size())), nullptr);
  EXPECT_EQ(badevice_GetVideoModeInfo(&info, -1), nullptr);
}

constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8;
constexpr D3DFORMAT R565 = D3DFMT_R5G6B5;

// Worked cases: 640 x 480 at 60 and 85 keeps 85, and 800 x 600 at 75 and 60 keeps 75, so entries
// follow first appearance at the highest rate per size and format; R565 at 72 and 70 stays apart
// from X8 at 60; an A1R5G5B5 desktop or a device without windowed rendering loses the desktop
// entry; with no modes, only the desktop is left. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Adapters, ModeListTest,
    ::testing::Values(
        ModeListCase{"DesktopAndBestRates",
                     X8,
                     true,
                     {{640, 480, 60, X8}, {640, 480, 85, X8}, {800, 600, 75, X8}, {800, 600, 60, X8}},
                     {{1024, 768, 60, X8, 0}, {640, 480, 85, X8, 1}, {800, 600, 75, X8, 1}}},
        ModeListCase{"FormatsKeptApart",
                     X8,
                     true,
                     {{640, 480, 60, X8}, {640, 480, 72, R565}, {640, 480, 70, R565}},
                     {{1024, 768, 60, X8, 0}, {640, 480, 60, X8, 1}, {640, 480, 72, R565, 1}}},
        ModeListCase{"DesktopThatCannotBeWindowed",
                     D3DFMT_A1R5G5B5,
                     true,
                     {{640, 480, 60, X8}, {640, 480, 85, X8}},
                     {{640, 480, 85, X8, 1}}},
        ModeListCase{"DeviceWithoutWindowedRendering",
                     X8,
                     false,
                     {{800, 600, 75, R565}, {800, 600, 60, R565}, {640, 480, 60, R565}},
                     {{800, 600, 75, R565, 1}, {640, 480, 60, R565, 1}}},
        ModeListCase{"NoFullScreenModes", R565, true, {}, {{1024, 768, 60, R565, 0}}}),
    [](const ::testing::TestParamInfo<ModeListCase>& info) { return std::string(info.param.name); });

// maximum is what the probe should report, asked is the level requested afterwards, and wanted is
// the level the driver should then hold.
struct MultisampleCase {
  DWORD offered;  // bit n: level n
  uint32_t maximum;
  uint32_t asked;
  uint32_t wanted;
};

std::ostream& operator<<(std::ostream& out, const MultisampleCase& c) {
  return out << "offered 0x" << std::hex << c.offered << std::dec << " asked " << c.asked;
}

class MultisampleTest : public DriverTest, public ::testing::WithParamInterface<MultisampleCase> {};

// In these cases the probe reports the highest offered level, or 1 when the mask is empty, and a
// request takes the highest offered level not above it, else 1: asked 3 with levels 2 and 4 gives
// 2, asked 16 gives 4, and asked 15 with only 16 offered gives 1.
TEST_P(MultisampleTest, ProbeFindsTheLastOfferedLevelAndAskingTakesTheNearestBelow) {
  const MultisampleCase& c = GetParam();
  D3D8Adapter a = BaseAdapter();
  a.multiSampleLevels = c.offered;
  Script({a});
  ASSERT_TRUE(Open());
  EXPECT_EQ(d3d8device_GetMaxMultisamplingLevels(), c.maximum);
  // Opening leaves the wanted level at 1, whatever the adapter offers.
  EXPECT_EQ(d3d8driver.wantedMultisample, 1u);
  EXPECT_EQ(d3d8device_SetMultisamplingLevels(c.asked), TRUE);
  EXPECT_EQ(d3d8driver.wantedMultisample, c.wanted);
}

INSTANTIATE_TEST_SUITE_P(Levels, MultisampleTest,
                         ::testing::Values(MultisampleCase{(1u << 2) | (1u << 4), 4, 4, 4},
                                           MultisampleCase{(1u << 2) | (1u << 4), 4, 3, 2},
                                           MultisampleCase{(1u << 2) | (1u << 4), 4, 16, 4},
                                           MultisampleCase{0, 1, 8, 1}, MultisampleCase{1u << 16, 16, 15, 1},
                                           MultisampleCase{(1u << 2) | (1u << 4), 4, 1, 1}));

TEST_F(DriverTest, StandardFunctionsHoldOnlyWhatTheDriverServes) {
  ASSERT_TRUE(Open());
  // The table is one entry longer than STD_FUNCTIONCOUNT, so a write past the count shows up in
  // its last slot.
  StandardFunction table[STD_FUNCTIONCOUNT + 1];
  // The canary is the table's own address, which no driver function can share, so any slot still
  // holding it was not written.
  const auto canary = reinterpret_cast<StandardFunction>(&table);
  for (StandardFunction& f : table) f = canary;
  ASSERT_EQ(d3d8device_System(nullptr, DEVICE_STANDARDS, table, nullptr, STD_FUNCTIONCOUNT), TRUE);
  // Every index but these few is served.
  for (int32_t unserved : {0, 22}) {
    EXPECT_EQ(table[unserved], d3d8device_NullStandard) << unserved;
  }
  EXPECT_EQ(table[STD_CAMERABEGINUPDATE], d3d8device_CameraBeginUpdate);
  EXPECT_EQ(table[STD_RASTERCREATE], d3d8raster_Create);
  EXPECT_EQ(table[STD_RASTERSHOWRASTER], d3d8device_RasterShowRaster);
  EXPECT_EQ(table[STD_RASTERGETMIPLEVELS], d3d8raster_GetMipLevels);
  EXPECT_EQ(table[25], d3d8device_NativeTextureSize);
  EXPECT_EQ(table[STD_IMAGEFINDRASTERFORMAT], d3d8convrt_ImageFindRasterFormat);
  EXPECT_EQ(table[STD_NATIVETEXTUREREAD], d3d8texdic_NativeTextureRead);
  EXPECT_EQ(table[STD_FUNCTIONCOUNT], canary) << "past the table";
  // The null standard answers FALSE even with null arguments.
  EXPECT_EQ(table[0](nullptr, nullptr, 0), FALSE);

  // A shorter table gets only its own entries.
  for (StandardFunction& f : table) f = canary;
  // A count of 20 fills slots 0 to 19 only; slot 25, served in the full table, keeps the canary.
  ASSERT_EQ(d3d8device_System(nullptr, DEVICE_STANDARDS, table, nullptr, 20), TRUE);
  EXPECT_EQ(table[0], d3d8device_NullStandard);
  EXPECT_EQ(table[19], d3d8raster_RenderFast);
  EXPECT_EQ(table[20], canary);
  EXPECT_EQ(table[25], canary);
  // The engine's own table, filled at open.
  EXPECT_EQ(badevice_engineInstance->stdFunc.fn[25], d3d8device_NativeTextureSize);
}

// The first adapter's 600-character description is longer than the name field: the name must be
// cut to the field's size less one, keep character 78, and leave the 64 bytes after the record
// untouched.
TEST_F(DriverTest, SubSystemNamesAreBoundedByTheRecord) {
  D3D8Adapter first = BaseAdapter();
  first.description = std::string(600, 'x');
  first.description[78] = 'y';
  D3D8Adapter second = BaseAdapter();
  second.description = "Second adapter";
  Script({first, second});
  ASSERT_TRUE(Open());
  EXPECT_EQ(badevice_GetNumSubSystems(), 2);
  struct {
    SubSystemInfo info;
    char after[64];
  } record;
  // Filling the whole struct with 0x5A means any terminator in the name must have been written by
  // the driver.
  std::memset(&record, 0x5A, sizeof record);
  ASSERT_EQ(badevice_GetSubSystemInfo(&record.info, 0), &record.info);
  EXPECT_EQ(std::strlen(record.info.name), sizeof record.info.name - 1);
  EXPECT_EQ(record.info.name[78], 'y');
  for (char c : record.after) ASSERT_EQ(c, 0x5A) << "written past the record";
  ASSERT_EQ(badevice_GetSubSystemInfo(&record.info, 1), &record.info);
  EXPECT_STREQ(record.info.name, "Second adapter");
  EXPECT_EQ(badevice_GetCurrentSubSystem(), 0);
}

// Switching to subsystem 1 rebuilds the mode list from that adapter: its 800 x 600 R565 desktop
// plus two modes gives 3 entries, the current mode becomes that desktop at depth 16, and the
// multisample probe reads its mask, level 2 only.
TEST_F(DriverTest, SelectingASubSystemReadsItsModes) {
  D3D8Adapter first = BaseAdapter();
  first.modes = {{640, 480, 60, X8}};
  D3D8Adapter second = BaseAdapter();
  second.desktop = {800, 600, 75, R565};
  second.modes = {{800, 600, 60, R565}, {1024, 768, 60, R565}};
  second.multiSampleLevels = 1u << 2;
  Script({first, second});
  ASSERT_TRUE(Open());
  EXPECT_EQ(badevice_GetNumVideoModes(), 2);
  ASSERT_EQ(badevice_SetSubSystem(1), 1);
  EXPECT_EQ(badevice_GetCurrentSubSystem(), 1);
  EXPECT_EQ(badevice_GetNumVideoModes(), 3);
  EXPECT_EQ(d3d8driver.currentMode.Width, 800u);
  EXPECT_EQ(d3d8driver.currentMode.Format, R565);
  EXPECT_EQ(d3d8driver.currentModeDepth, 16u);
  EXPECT_EQ(d3d8device_GetMaxMultisamplingLevels(), 2u);
}

TEST_F(DriverTest, UsingAModeTakesItsFormatAndRefusesOutOfRangeAndWhileStarted) {
  D3D8Adapter a = BaseAdapter();
  a.modes = {{800, 600, 75, R565}};
  a.multiSampleLevels = 1u << 4;
  Script({a});
  ASSERT_TRUE(Open());
  // The desktop plus one 800 x 600 mode gives indices 0 and 1, so 2 and -1 are refused and the
  // current mode stays 0.
  ASSERT_EQ(badevice_GetNumVideoModes(), 2);
  EXPECT_EQ(badevice_GetCurrentVideoMode(), 0);
  EXPECT_EQ(badevice_SetVideoMode(2), FALSE);
  EXPECT_EQ(badevice_SetVideoMode(-1), FALSE);
  EXPECT_EQ(badevice_GetCurrentVideoMode(), 0);
  // Choosing mode 1 takes its R565 format, depth 16 and flags 1, and the probe reads the adapter's
  // level-4 mask again.
  ASSERT_EQ(badevice_SetVideoMode(1), TRUE);
  EXPECT_EQ(badevice_GetCurrentVideoMode(), 1);
  EXPECT_EQ(d3d8driver.currentMode.Format, R565);
  EXPECT_EQ(d3d8driver.currentModeDepth, 16u);
  EXPECT_EQ(d3d8driver.currentModeFlags, 1u);
  EXPECT_EQ(d3d8device_GetMaxMultisamplingLevels(), 4u);
  ASSERT_EQ(badevice_SetVideoMode(0), TRUE);
  ASSERT_TRUE(Start());
  // Once started, a mode change is refused and the mode chosen before the start stays current.
  EXPECT_EQ(badevice_SetVideoMode(1), FALSE) << "refused while started";
  EXPECT_EQ(badevice_GetCurrentVideoMode(), 0);
}

TEST_F(DriverTest, RequestsOutsideTheTableAndFocusWithoutADeviceAnswerFalse) {
  ASSERT_TRUE(Open());
  int32_t out = 0;
  // Each of these request codes, 99 and -1 among them, answers FALSE with a one-entry output.
  for (int32_t request : {8, 9, 12, 18, 20, 99, -1}) {
    EXPECT_EQ(d3d8device_System(nullptr, request, &out, nullptr, 1), FALSE) << request;
  }
  ASSERT_TRUE(Start());
  EXPECT_EQ(badevice_EngineSetFocus(1), TRUE);
}

// The reported size is the larger of the caps' width and height: 2048 x 1024 gives 2048, and 512 x
// 1024 gives 1024.
TEST_F(DriverTest, MaximumTextureSizeIsTheLargerSide) {
  D3D8Adapter a = BaseAdapter();
  a.caps.MaxTextureWidth = 2048;
  a.caps.MaxTextureHeight = 1024;
  D3D8Adapter tall = a;
  tall.caps.MaxTextureWidth = 512;
  Script({a, tall});
  ASSERT_TRUE(Open());
  EXPECT_EQ(badevice_GetMaxTextureSize(), 2048);
  ASSERT_EQ(badevice_SetSubSystem(1), 1);
  // The capabilities are read again at start.
  ASSERT_TRUE(Start());
  EXPECT_EQ(badevice_GetMaxTextureSize(), 1024);
}

// rates are the refresh rates of the 640 x 480 X8 modes the adapter lists, asked is the rate
// requested, and cap is the value refreshRateCap should then hold.
struct RefreshCase {
  std::vector<UINT> rates;
  uint32_t asked;
  uint32_t cap;
};

std::ostream& operator<<(std::ostream& out, const RefreshCase& c) { return out << "asked " << c.asked; }

class RefreshRateTest : public DriverTest, public ::testing::WithParamInterface<RefreshCase> {};

// Before any request, the cap is 0xFFFFFFFF. A request keeps the asked rate if a mode has it, else
// the highest listed rate below it, else 0: 75 among 60, 70 and 85 gives 70; 50 gives 0; 100 among
// 85 and 60 gives 85, whatever the list order.
TEST_P(RefreshRateTest, CapIsTheAskedRateOrTheHighestBelowIt) {
  D3D8Adapter a = BaseAdapter();
  for (UINT rate : GetParam().rates) a.modes.push_back({640, 480, rate, X8});
  Script({a});
  ASSERT_TRUE(Open());
  EXPECT_EQ(d3d8driver.refreshRateCap, 0xFFFFFFFFu);
  ASSERT_EQ(d3d8device_SetRefreshRate(GetParam().asked), TRUE);
  EXPECT_EQ(d3d8driver.refreshRateCap, GetParam().cap);
}

INSTANTIATE_TEST_SUITE_P(Rates, RefreshRateTest,
                         ::testing::Values(RefreshCase{{60, 70, 85}, 75, 70}, RefreshCase{{60, 75, 85}, 75, 75},
                                           RefreshCase{{60, 70, 85}, 0, 0}, RefreshCase{{60, 70, 85}, 50, 0},
                                           RefreshCase{{85, 60}, 100, 85}));

// Starting records the processor's SSE and MMX support as cpuext reports it, and points the memory
// functions at the engine instance's own table.
TEST_F(DriverTest, FinaliseTakesTheProcessorFeatures) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(d3d8device_CPUSupportsSSE(), cpuext_HasSSE());
  EXPECT_EQ(d3d8device_CPUSupportsMMX(), cpuext_HasMMX());
  EXPECT_EQ(bamemory_GetMemoryFunctions(), &badevice_engineInstance->memoryFuncs);
}

// A product of two floats below the smallest normal one, worked out at run time.
float DenormalProduct() {
  // volatile keeps the compiler from folding the product at build time, so the multiply runs under
  // whatever flush-to-zero setting is live; 1e-40 lies below the smallest normal float, about
  // 1.18e-38.
  volatile float a = 1e-20f, b = 1e-20f;
  return a * b;
}

// The first assertion shows denormals are kept beforehand, so a zero afterwards comes from the
// switch; turning it off must give back the product near 1e-40.
TEST(FlushToZero, TheSwitchFlushesDenormalProductsUntilItIsTurnedOff) {
  if (!cpuext_HasSSE()) GTEST_SKIP() << "the processor has no vector unit with the switch";
  ASSERT_GT(DenormalProduct(), 0.0f) << "denormals were flushed before the switch";
  fccseg_SetFlushToZero(1);
  const float on = DenormalProduct();
  fccseg_SetFlushToZero(0);
  const float off = DenormalProduct();
  EXPECT_EQ(on, 0.0f) << "switched on, 1e-20 * 1e-20 gave " << on;
  EXPECT_GT(off, 0.0f) << "switched off again, the denormal product is kept";
  EXPECT_NEAR(off, 1e-40f, 1e-43f);
}

// The driver's start turns flush-to-zero on where the processor has SSE, and its stop turns it
// off again.
TEST_F(DriverTest, FlushToZeroHoldsFromStartToStop) {
  if (!cpuext_HasSSE()) GTEST_SKIP() << "the processor has no vector unit with the switch";
  ASSERT_GT(DenormalProduct(), 0.0f) << "denormals were flushed before the start";
  ASSERT_TRUE(Start());
  EXPECT_EQ(DenormalProduct(), 0.0f) << "started: a denormal product is flushed to zero";
  Stop();
  EXPECT_GT(DenormalProduct(), 0.0f) << "stopped: the denormal product is kept again";
}

// The adapter offers only A8R8G8B8 and DXT3 as texture formats and D16 as depth, so each check
// answers TRUE only for those; DXT support follows from DXT3 being listed, and camera textures
// take X8R8G8B8 but not P8.
TEST_F(DriverTest, FormatChecksAskTheAdapterForTheCurrentMode) {
  D3D8Adapter a = BaseAdapter();
  a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_DXT3};
  a.depthFormats = {D3DFMT_D16};
  Script({a});
  ASSERT_TRUE(Start());
  EXPECT_EQ(d3d8device_CheckValidTextureFormat(D3DFMT_A8R8G8B8), TRUE);
  EXPECT_EQ(d3d8device_CheckValidTextureFormat(D3DFMT_R5G6B5), FALSE);
  EXPECT_EQ(d3d8device_CheckValidCubeTextureFormat(D3DFMT_DXT3), TRUE);
  EXPECT_EQ(d3d8device_DeviceSupportsDXTTexture(), TRUE);
  EXPECT_EQ(d3d8device_CheckValidZBufferFormat(D3DFMT_D16), TRUE);
  EXPECT_EQ(d3d8device_CheckValidZBufferFormat(D3DFMT_D24S8), FALSE);
  EXPECT_EQ(d3d8device_CheckValidCameraTextureFormat(D3DFMT_X8R8G8B8), TRUE);
  EXPECT_EQ(d3d8device_CheckValidCameraTextureFormat(D3DFMT_P8), FALSE);
}

// With no compressed format listed, the device reports no DXT support, already after Open without
// a start.
TEST_F(DriverTest, NoDXTWithoutCompressedFormats) {
  D3D8Adapter a = BaseAdapter();
  a.textureFormats = {D3DFMT_A8R8G8B8};
  Script({a});
  ASSERT_TRUE(Open());
  EXPECT_EQ(d3d8device_DeviceSupportsDXTTexture(), FALSE);
}

TEST_F(DriverTest, NativeTextureSizeCountsHeaderPaletteAndLevels) {
  ASSERT_TRUE(Start());
  IDirect3DTexture8* texture = nullptr;
  // Levels of 8x4 and 4x2 and 2x1 in A8R8G8B8: 128 + 32 + 8 bytes.
  ASSERT_EQ(device()->CreateTexture(8, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  TestRaster raster(4, texture, true);
  Texture record{};
  int32_t size = 0;
  // Expected sizes: 84 with no raster; with one, 100, plus 4 bytes for each of the three levels,
  // plus the level bytes; the 8-bit palette format adds 1024 and the 4-bit one adds 128.
  EXPECT_EQ(d3d8device_NativeTextureSize(&size, &record, 0), TRUE);
  EXPECT_EQ(size, 84) << "no raster";
  record.raster = raster.raster();
  EXPECT_EQ(d3d8device_NativeTextureSize(&size, &record, 0), TRUE);
  EXPECT_EQ(size, 100 + 3 * 4 + 128 + 32 + 8);
  raster.raster()->format = 0x20;  // 8-bit palette
  EXPECT_EQ(d3d8device_NativeTextureSize(&size, &record, 0), TRUE);
  EXPECT_EQ(size, 100 + 1024 + 3 * 4 + 128 + 32 + 8);
  raster.raster()->format = 0x40;  // 4-bit palette
  EXPECT_EQ(d3d8device_NativeTextureSize(&size, &record, 0), TRUE);
  EXPECT_EQ(size, 100 + 128 + 3 * 4 + 128 + 32 + 8);
  texture->Release();
}

}  // namespace
}  // namespace d3d8drivertest
