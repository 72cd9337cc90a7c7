/*
 * Tests the game's Facet shell in two parts. The first covers the file functions the engine calls
 * through its file table, over plain files and over members of a mounted volume. The second covers
 * the Facet wrapper's engine start and stop. FacetStartTest starts the toolbox, routes error
 * reports into gReports and makes a hidden parent window. Its TearDown stops the wrapper and then
 * winds the engine down from whatever status a test left, because some tests drive engine calls
 * directly. Parameterised suites make one start step fail at a time and pick among display-mode
 * lists.
 */
#include "game/shell/facet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/bafsys.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/owners.h"
#include "facet/tool/rtpng.h"
#include "game/shell/facetfiles.h"
#include "game/shell/graphics.h"
#include "platform/clock.h"
#include "platform/d3d8.h"
#include "platform/files.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"
#include "tools/volpack/volpack.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// ---- the file functions ------------------------------------------------------------------------

class FacetFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MakeTempFolder gives an empty string when it cannot make the folder, and every test below
    // needs the folder.
    folder = MakeTempFolder("tidewake-facetfiles");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    // A volume mounted under kGroup would outlive the folder removed next, so the group is
    // unmounted first.
    TBUnmountVolumes(kGroup);
    fs::remove_all(folder);
  }
  // The Windows path of a file of the folder, written with the bytes.
  std::string Write(const std::string& name, const std::string& bytes) {
    // The bytes are written through the POSIX path; the Windows form returned is what the Facet
    // functions are opened with here.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return PlatformWindowsPath((folder + "/" + name).c_str());
  }
  // A group of these tests' own, so TearDown can unmount just what they mounted.
  static constexpr uint32_t kGroup = 4711;
  std::string folder;
};

TEST_F(FacetFilesTest, ReadCountsWholeItems) {
  void* file = FacetFileOpen(Write("thirty", std::string(30, 'x')).c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Origin 0 counts from the start: after 8 of 30 bytes, 22 are left.
  ASSERT_EQ(FacetFileSeek(file, 8, 0), 0);
  uint32_t items[10] = {};
  // 22 bytes hold 5 items of 4 bytes; the 2 bytes left over are not counted.
  EXPECT_EQ(FacetFileRead(items, 4, 10, file), 5u) << "22 bytes left hold 5 whole items";
  // An item size of zero reads no items.
  EXPECT_EQ(FacetFileRead(items, 0, 10, file), 0u);
  EXPECT_EQ(FacetFileClose(file), 0);
}

TEST_F(FacetFilesTest, GetsReadsALineWithoutItsNewlineAndNothingAtTheEnd) {
  void* file = FacetFileOpen(Write("lines", "ab\nlonger line\nabc").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // With 8 bytes at most 7 characters fit, so "longer line" comes back as "longer " and then
  // "line".
  char buffer[8];
  const struct {
    const char* expected;  // null: no line
  } cases[] = {{"ab"}, {"longer "}, {"line"}, {"abc"}, {nullptr}, {nullptr}};
  for (const auto& c : cases) {
    // Filling with '#' shows that each returned line was terminated by the call and not by
    // leftover bytes.
    std::memset(buffer, '#', sizeof buffer);
    char* line = FacetFileGets(buffer, sizeof buffer, file);
    if (c.expected == nullptr) {
      EXPECT_EQ(line, nullptr);
    } else {
      ASSERT_EQ(line, buffer) << "expected \"" << c.expected << "\"";
      EXPECT_STREQ(line, c.expected);
    }
  }
  // End of file is only set once a read has run past the last byte, which the null cases above
  // did.
  EXPECT_TRUE(FacetFileEof(file));
  FacetFileClose(file);
}

TEST_F(FacetFilesTest, PutsGivesTheLengthWrittenAndWritesWholeItems) {
  const std::string path = Write("out", "");
  void* file = FacetFileOpen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // Puts returns the number of characters written: 0 for an empty string, 4 for "tide".
  EXPECT_EQ(FacetFilePuts("", file), 0);
  EXPECT_EQ(FacetFilePuts("tide", file), 4);
  // On a little-endian machine each word's low byte comes first, so 0x4241 is written as "AB".
  const uint16_t words[3] = {0x4241, 0x4443, 0x4645};
  // Write counts whole items: 3 items of 2 bytes, 6 bytes in all.
  EXPECT_EQ(FacetFileWrite(words, 2, 3, file), 3u);
  EXPECT_EQ(FacetFileFlush(file), 0);
  EXPECT_EQ(FacetFileClose(file), 0);
  std::ifstream in(folder + "/out", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "tideABCDEF");
}

TEST_F(FacetFilesTest, SeekAnswersZeroOrOneAndTellCountsFromAVolumeMembersStart) {
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(VolpackBuild({{"first.bin", std::vector<uint8_t>(40, 1)}, {"second.bin", {9, 8, 7, 6, 5, 4, 3}}},
                           archive, error))
      << error;
  // The archive becomes a file on disk and is mounted, so "second.bin" is opened by its bare name
  // through the volume.
  const std::string volume = Write("members.tbv", std::string(archive.begin(), archive.end()));
  ASSERT_TRUE(TBMountVolume(volume.c_str(), kGroup, 0));
  void* file = FacetFileOpen("second.bin", "rb");
  ASSERT_NE(file, nullptr);
  // Tell counts from the member's own start, not from its offset inside the archive.
  EXPECT_EQ(FacetFileTell(file), 0);
  uint8_t bytes[3] = {};
  EXPECT_EQ(FacetFileRead(bytes, 1, 3, file), 3u);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(FacetFileTell(file), 3);
  // Origin 2 is the member's end: 7 bytes minus 2 gives 5.
  EXPECT_EQ(FacetFileSeek(file, -2, 2), 0);
  EXPECT_EQ(FacetFileTell(file), 5);
  // A seek before the member's start stops at 0 and still answers 0.
  EXPECT_EQ(FacetFileSeek(file, -1, 0), 0) << "held to the member's start";
  EXPECT_EQ(FacetFileTell(file), 0);
  // Only origins 0 to 2 are known; origin 3 answers 1 and leaves the position alone.
  EXPECT_EQ(FacetFileSeek(file, 1, 3), 1) << "no such origin";
  // An offset of 2^40 does not fit 32 bits and is refused with 1.
  EXPECT_EQ(FacetFileSeek(file, 1L << 40, 0), 1) << "past 32 bits";
  FacetFileClose(file);
}

TEST_F(FacetFilesTest, ExistsKeepsTheFileNamePartAndOpenOfAMissingFileKeepsNothing) {
  const std::string path = Write("here.dat", "1");
  // Cleared first, so the checks below show that Exists wrote the name.
  TBLastFileName[0] = '\0';
  EXPECT_EQ(FacetFileExists(path.c_str()), 1);
  // Only the last path part is kept, not the folder.
  EXPECT_STREQ(TBLastFileName, "here.dat");
  const std::string missing = PlatformWindowsPath((folder + "/models/missing.dff").c_str());
  EXPECT_EQ(FacetFileExists(missing.c_str()), 0);
  // The name is recorded even when the file does not exist.
  EXPECT_STREQ(TBLastFileName, "missing.dff");
  EXPECT_EQ(FacetFileOpen(missing.c_str(), "rb"), nullptr);
}

TEST(FacetFileInterface, TheEngineTableHoldsTheElevenFunctionsInItsOrder) {
  // The table is global to the engine; the saved copy is written back at the end so other tests
  // keep the table they had.
  FileFunctions saved = *bafsys_GetFileInterface();
  InstallFacetFileInterface();
  const FileFunctions& t = *bafsys_GetFileInterface();
  EXPECT_EQ(t.exists, FacetFileExists);
  EXPECT_EQ(t.open, FacetFileOpen);
  EXPECT_EQ(t.close, FacetFileClose);
  EXPECT_EQ(t.read, FacetFileRead);
  EXPECT_EQ(t.write, FacetFileWrite);
  EXPECT_EQ(t.gets, FacetFileGets);
  EXPECT_EQ(t.puts, FacetFilePuts);
  EXPECT_EQ(t.eof, FacetFileEof);
  EXPECT_EQ(t.seek, FacetFileSeek);
  EXPECT_EQ(t.flush, FacetFileFlush);
  EXPECT_EQ(t.tell, FacetFileTell);
  *bafsys_GetFileInterface() = saved;
}

// ---- the engine start --------------------------------------------------------------------------

std::vector<std::string> gReports;

// A wrapper whose plugins, window and full-screen answer a test chooses.
class TestFacet : public Facet {
 public:
  // failAttach makes plugin attachment fail without touching the engine's plugins.
  bool AttachPlugins() override { return failAttach ? false : Facet::AttachPlugins(); }
  // A null handle here makes the engine's start step fail in the "Start" case.
  HWND GetWindowHandle() override { return noWindow ? nullptr : Facet::GetWindowHandle(); }
  bool IsFullscreen() override { return fullscreen; }
  // Fixed at 800 by 600, so the full-screen search below looks for that size on every machine.
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool failAttach = false;
  bool noWindow = false;
  bool fullscreen = false;
};

class FacetStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareGLForTests());
    TBStartUp();
    gReports.clear();
    // Only error reports are collected; the sink in place before is put back in TearDown.
    previousSink_ = TBSetReportSink([](TBReportKind kind, const char* text) {
      if (kind == TBReportError) gReports.emplace_back(text);
    });
    // The window is made hidden; a successful start is expected to show it.
    TBShowCommand = SW_HIDE;
    window_ = TBTheSysWindow->CreateParent("facet", nullptr, WS_POPUP | WS_CAPTION, 10, 10, 320, 240);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // Stop comes first; an engine it left alone, or one a test set up itself, is taken down below
    // in the order stop, close, term.
    facet.Stop();
    if (badevice_engineInstance->status != ENGINE_TERMINATED) {
      if (badevice_engineInstance->status == ENGINE_STARTED) badevice_EngineStop();
      if (badevice_engineInstance->status == ENGINE_OPENED) badevice_EngineClose();
      badevice_EngineTerm();
    }
    // Tests replace the adapter list; resetting it keeps their modes and caps from reaching the
    // next test.
    D3D8ResetAdapters();
    if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
    MSG m;
    // Messages left from the destroyed window are drained so they are not delivered during a later
    // test.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    TBSetReportSink(previousSink_);
  }

  static uint32_t Status() { return badevice_engineInstance->status; }

  TestFacet facet;
  TBWinXWindow* window_ = nullptr;

 private:
  TBReportSink previousSink_ = nullptr;
};

TEST_F(FacetStartTest, StartsTheEngineWithItsImageFormatsAndMipmapsAndStopsItOnce) {
  std::vector<std::string> plugins;
  // The callback lambda captures nothing, so it reaches this test's list through a static pointer.
  static std::vector<std::string>* seen = nullptr;
  seen = &plugins;
  facet.pluginAttached = [](const char* name) { seen->emplace_back(name); };
  ASSERT_TRUE(facet.Start()) << (gReports.empty() ? "" : gReports[0]);
  EXPECT_TRUE(facet.started);
  EXPECT_EQ(Status(), ENGINE_STARTED);
  // The eight plugins must attach in exactly this order.
  EXPECT_EQ(plugins, (std::vector<std::string>{"world", "collision", "material effects", "morph", "animation", "skin",
                                                "patch", "particles"}));
  EXPECT_TRUE(batextur_GetMipmapping());
  EXPECT_TRUE(batextur_GetAutoMipmapping());
  EXPECT_TRUE(IsWindowVisible(window_->handle));
  // Not full screen, so the device keeps the windowed video mode 0.
  EXPECT_EQ(badevice_GetCurrentVideoMode(), 0) << "windowed";
  // "bmp" reads and writes, "png" only reads.
  const std::string made = MakeTempFolder("tidewake-formats");
  ASSERT_FALSE(made.empty());
  const std::string folder = PlatformWindowsPath(made.c_str());
  // A 4 by 2 image at 32 bits; owned frees it when reset or out of scope.
  auto image = owned(baimage_AllocatePixels(baimage_Create(4, 2, 32)));
  ASSERT_NE(image, nullptr);
  // stride times 2 covers both rows, including any padding at the end of a row.
  std::memset(image->pixels, 0x7F, static_cast<size_t>(image->stride) * 2);
  EXPECT_NE(baimage_Write(image.get(), (folder + "\\a.bmp").c_str()), nullptr);
  // Writing PNG through baimage fails (null), while rtpng_ImageWrite below can write it, so both
  // formats can be read back.
  EXPECT_EQ(baimage_Write(image.get(), (folder + "\\a.png").c_str()), nullptr);
  ASSERT_NE(rtpng_ImageWrite(image.get(), (folder + "\\b.png").c_str()), nullptr);
  image.reset();
  for (const char* name : {"\\a.bmp", "\\b.png"}) {
    auto read = owned(baimage_Read((folder + name).c_str()));
    ASSERT_NE(read, nullptr) << name;
    EXPECT_EQ(read->width, 4);
  }
  fs::remove_all(made);
  facet.Stop();
  EXPECT_FALSE(facet.started);
  EXPECT_EQ(Status(), ENGINE_TERMINATED);
  // A second Stop on a terminated engine changes nothing and reports nothing.
  facet.Stop();
  EXPECT_EQ(Status(), ENGINE_TERMINATED);
  EXPECT_TRUE(gReports.empty());
}

// A texture the game made on the device and never released outlives the engine: the stop says so
// through the error report, and a stop after which nothing lives says nothing.
TEST_F(FacetStartTest, StopReportsADeviceReleasedWhileObjectsMadeOnItStillLive) {
  ASSERT_TRUE(facet.Start()) << (gReports.empty() ? "" : gReports[0]);
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  ASSERT_NE(device, nullptr);
  IDirect3DTexture8* kept = nullptr;
  // A managed texture made directly on the device and not released before Stop.
  ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kept), D3D_OK);
  facet.Stop();
  // Exactly one report: the release of the device while the texture lived.
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "Facet::Stop: the device was released while objects made on it still lived");
  // The last object lets the device go.
  kept->Release();

  gReports.clear();
  ASSERT_TRUE(facet.Start());
  facet.Stop();
  EXPECT_TRUE(gReports.empty()) << gReports[0];
}

TEST_F(FacetStartTest, StopWithoutAStartDoesNothing) {
  // The engine is initialised outside the wrapper; since the wrapper never started, Stop must
  // leave it in that state.
  ASSERT_TRUE(badevice_EngineInit(nullptr, 0, kFacetArenaBytes));
  facet.Stop();
  EXPECT_EQ(Status(), ENGINE_INITIALISED) << "somebody else's engine is left alone";
}

// The adapter of this machine without its modes and without windowed rendering: no video mode.
D3D8Adapter AdapterWithoutModes() {
  // With no modes and no windowed rendering, no video mode can be selected, which makes device
  // selection fail.
  D3D8Adapter adapter = D3D8DefaultAdapter();
  adapter.modes.clear();
  adapter.caps.Caps2 &= ~D3DCAPS2_CANRENDERWINDOWED;
  return adapter;
}

struct FailureCase {
  const char* name;
  const char* message;
  uint32_t statusAfter;  // the engine as the failed start leaves it
};

class FacetStartFailure : public FacetStartTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FacetStartFailure, ReportsItsStepAndUndoesWhatWasDone) {
  // Each case makes only its own step fail; every earlier step runs as usual.
  const FailureCase& c = GetParam();
  const std::string step = c.name;
  if (step == "Init") {
    // The engine is already initialised, so the wrapper's own init fails and the status stays
    // initialised.
    ASSERT_TRUE(badevice_EngineInit(nullptr, 0, 0x10000));  // a second init fails
  }
  if (step == "Attach") facet.failAttach = true;
  // A driver that returns no device block makes the open step fail.
  if (step == "Open") facet.driver = [] { return static_cast<DeviceBlock*>(nullptr); };
  if (step == "Select") D3D8SetAdapters({AdapterWithoutModes()});
  if (step == "Start") facet.noWindow = true;
  EXPECT_FALSE(facet.Start());
  EXPECT_FALSE(facet.started);
  EXPECT_EQ(gReports, std::vector<std::string>{c.message});
  EXPECT_EQ(Status(), c.statusAfter);
  facet.Stop();
  // A second Stop must not undo anything more after a failed start.
  EXPECT_EQ(Status(), c.statusAfter) << "Stop after a failed start does nothing";
  // Only the Init case leaves an engine behind, and it is ended here before the retry.
  if (step == "Init") badevice_EngineTerm();
  // Nothing is left half done: the next start succeeds.
  facet.failAttach = facet.noWindow = false;
  facet.driver = d3d8device_GetDeviceBlock;
  D3D8ResetAdapters();
  gReports.clear();
  EXPECT_TRUE(facet.Start()) << (gReports.empty() ? "" : gReports[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FacetStartFailure,
    ::testing::Values(FailureCase{"Init", "Unable to initialize Facet engine.", ENGINE_INITIALISED},
                      FailureCase{"Attach", "Unable to attach all plugins.", ENGINE_TERMINATED},
                      FailureCase{"Open", "Unable to open Facet engine.", ENGINE_TERMINATED},
                      FailureCase{"Select", "Unable to select Facet device.", ENGINE_TERMINATED},
                      FailureCase{"Start", "Unable to start Facet engine.", ENGINE_TERMINATED}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

struct ModeCase {
  const char* name;
  bool fullscreen;
  std::vector<D3DDISPLAYMODE> modes;
  int expectedWidth;  // of the chosen mode; 0: the windowed mode 0
  int expectedDepth;
};

class VideoModeChoice : public FacetStartTest, public ::testing::WithParamInterface<ModeCase> {};

// The engine is initialised, given its driver and opened by hand, so only SelectDevice's choice is
// tested.
TEST_P(VideoModeChoice, TakesTheScreenSizesExclusiveModeAt32Else16ElseTheWindowedMode) {
  const ModeCase& c = GetParam();
  D3D8Adapter adapter = D3D8DefaultAdapter();
  adapter.modes = c.modes;
  D3D8SetAdapters({adapter});
  facet.fullscreen = c.fullscreen;
  ASSERT_TRUE(badevice_EngineInit(nullptr, 0, kFacetArenaBytes));
  badevice_SetDriver(d3d8device_GetDeviceBlock);
  HWND handle = window_->handle;
  ASSERT_TRUE(badevice_EngineOpen(&handle));
  ASSERT_TRUE(facet.SelectDevice());
  const int32_t mode = badevice_GetCurrentVideoMode();
  VideoMode info{};
  ASSERT_NE(badevice_GetVideoModeInfo(&info, mode), nullptr);
  // A width of 0 in the case means the windowed mode 0 is expected, with no exclusive flag.
  if (c.expectedWidth == 0) {
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(info.flags & VIDEOMODE_EXCLUSIVE, 0u);
  } else {
    EXPECT_EQ(info.width, c.expectedWidth);
    EXPECT_EQ(info.height, 600);
    EXPECT_EQ(info.depth, c.expectedDepth);
    EXPECT_NE(info.flags & VIDEOMODE_EXCLUSIVE, 0u);
  }
}

// Display modes built from width, height, refresh rate and format; the format sets the depth, 32
// or 16.
const D3DDISPLAYMODE k800x600x32{800, 600, 60, D3DFMT_X8R8G8B8};
const D3DDISPLAYMODE k800x600x16{800, 600, 60, D3DFMT_R5G6B5};
const D3DDISPLAYMODE k640x480x32{640, 480, 60, D3DFMT_X8R8G8B8};
const D3DDISPLAYMODE k1024x768x16{1024, 768, 60, D3DFMT_R5G6B5};

// Windowed ignores the 800x600x32 mode. FullScreen32 prefers 32 bits over 16 at 800 by 600,
// FullScreen16Only falls back to 16, and FullScreenNeither has no 800 by 600 mode and stays
// windowed.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoModeChoice,
    ::testing::Values(ModeCase{"Windowed", false, {k640x480x32, k800x600x32}, 0, 0},
                      ModeCase{"FullScreen32", true, {k640x480x32, k800x600x16, k800x600x32, k1024x768x16}, 800, 32},
                      ModeCase{"FullScreen16Only", true, {k640x480x32, k800x600x16, k1024x768x16}, 800, 16},
                      ModeCase{"FullScreenNeither", true, {k640x480x32, k1024x768x16}, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST_F(FacetStartTest, FullScreenTheWindowBecomesAPlainPopUp) {
  D3D8Adapter adapter = D3D8DefaultAdapter();
  // Only 640x480 is offered, so the device stays windowed while the wrapper is still asked for
  // full screen.
  adapter.modes = {k640x480x32};  // no 800 x 600 mode: the device stays windowed
  D3D8SetAdapters({adapter});
  facet.fullscreen = true;
  ASSERT_TRUE(facet.Start());
  // The visible and clip-siblings bits are masked off; what is left must be the plain pop-up
  // style, with the caption dropped.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window_->handle, GWL_STYLE)) & ~(WS_VISIBLE | WS_CLIPSIBLINGS),
            WS_POPUP);
  EXPECT_TRUE(IsWindowVisible(window_->handle));
}

uint32_t gBenchmarkMs = 0;
// It moves the test clock on by gBenchmarkMs and returns 0, so the benchmark's time is set by each
// case.
double TimedBenchmark() {
  PlatformAdvanceTestClock(gBenchmarkMs);
  return 0.0;
}

// The device's caps decide: hardware transform and lighting add two levels, up to 9.
TEST_F(FacetStartTest, TheGraphicLevelCountsTheDevicesHardwareTransform) {
  const struct {
    bool hardware;
    uint32_t ms;
    int level;
  } cases[] = {{false, 1200, 8}, {true, 1200, 9}, {true, 1500, 7}, {false, 1500, 5}};
  for (const auto& c : cases) {
    D3D8Adapter adapter = D3D8DefaultAdapter();
    if (c.hardware) {
      adapter.caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    } else {
      adapter.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    }
    D3D8SetAdapters({adapter});
    ASSERT_TRUE(facet.Start());
    // The test clock starts from a fixed value for every case, so each measured time is exactly
    // the case's ms.
    PlatformSetTestClock(70000);
    gBenchmarkMs = c.ms;
    EXPECT_EQ(PickGraphicSetting(TimedBenchmark), c.level) << (c.hardware ? "hardware " : "software ") << c.ms;
    // The real clock comes back before Stop, and each case stops so the next start reads its new
    // adapter caps.
    PlatformUseRealClock();
    facet.Stop();
  }
}

}  // namespace
