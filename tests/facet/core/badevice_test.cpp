/*
 * Drives the engine through init, open, start, stop, close and term over the recording driver,
 * checking the status each step leaves and the order of driver requests and plugin callbacks in
 * the driver's trace. It also checks refusals and their error codes when steps come out of order
 * or fail. It checks that a module open failing at start undoes the opens before it. Finally it
 * checks the default sub-system answers when the driver gives none. The plugin callbacks push into
 * the current recording driver's trace, and tracedOpen also records the offset it was handed.
 */
#include "facet/core/badevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/engine_fixture.h"
#include "facet/core/bacamera.h"
#include "facet/core/bastream.h"
#include "facet/plugin/plugins.h"
#include "facet/world/world.h"

namespace {

int32_t testPluginOffset = -1;

// Returning the instance counts as a successful open; failingOpen returns null so that start
// fails.
void* tracedOpen(void* instance, int32_t offset, int32_t) {
  testPluginOffset = offset;
  RecordingDriver::current->trace.push_back("open plugin");
  return instance;
}
void* tracedClose(void* instance, int32_t, int32_t) {
  RecordingDriver::current->trace.push_back("close plugin");
  return instance;
}
void* failingOpen(void*, int32_t, int32_t) {
  RecordingDriver::current->trace.push_back("open fails");
  return nullptr;
}

// Plugin IDs of the core modules, in the order their offsets are expected to rise.
const uint32_t coreOrder[] = {0x40F, 0x401, 0x40D, 0x402, 0x403, 0x404, 0x405,
                              0x406, 0x407, 0x408, 0x409, 0x40A, 0x40B};

}  // namespace

TEST(EngineLifecycle, TraceAndStatusOverTheRecordingDriver) {
  RecordingDriver driver;
  int window = 0;
  std::vector<uint32_t> status;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x400000), 1);
  status.push_back(badevice_engineInstance->status);
  // Core modules take their globals in table order, so they open in that order.
  int32_t previous = -1;
  for (uint32_t id : coreOrder) {
    const int32_t offset = badevice_EngineGetPluginOffset(id);
    EXPECT_GE(offset, previous) << std::hex << id;
    // Every core module's offset is a multiple of 8.
    EXPECT_EQ(offset % 8, 0);
    previous = offset;
  }
  ASSERT_EQ(baworld_PluginAttach(), 1);
  for (auto attach : {rpcollis_PluginAttach, rpmatfx_PluginAttach, rpmorph_PluginAttach, rphanim_PluginAttach,
                      rpskin_PluginAttach, rppatch_PluginAttach, rpptank_PluginAttach}) {
    ASSERT_EQ(attach(), 1);
  }
  // A plugin registered after the core modules gets an offset no lower than theirs.
  const int32_t offset = badevice_EngineRegisterPlugin(3, 0x9000, tracedOpen, tracedClose);
  EXPECT_GE(offset, previous);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  status.push_back(badevice_engineInstance->status);
  EXPECT_EQ(badevice_EngineGetOpenCount(), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  status.push_back(badevice_engineInstance->status);
  // The plugin's open callback runs at start, not at open, and receives the offset that
  // registration returned.
  EXPECT_EQ(testPluginOffset, offset);
  EXPECT_EQ(bacolor_GetOpenCount(), 1);
  ASSERT_EQ(badevice_EngineStop(), 1);
  status.push_back(badevice_engineInstance->status);
  EXPECT_EQ(bacolor_GetOpenCount(), 0);
  ASSERT_EQ(badevice_EngineClose(), 1);
  status.push_back(badevice_engineInstance->status);
  ASSERT_EQ(badevice_EngineTerm(), 1);
  status.push_back(badevice_engineInstance->status);

  // The status goes 1 (initialised), 2 (opened) and 3 (started), then drops one step with each
  // undoing call.
  EXPECT_EQ(status, (std::vector<uint32_t>{1, 2, 3, 2, 1, 0}));
  // Start sends req 2 before the plugin opens. Stop closes the plugin before req 3, the same
  // pairing the failing-start test shows.
  EXPECT_EQ(driver.trace, (std::vector<std::string>{"req 4", "req 0", "req 11", "req 2", "open plugin", "req 17",
                                                    "req 18", "close plugin", "req 3", "req 1"}));
}

TEST(EngineLifecycle, ASecondInitChangesNothing) {
  RecordingDriver driver;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x1000), 1);
  const auto hook = badevice_engineInstance->freeListAlloc;
  // A second init returns 0 and keeps the first init's free-list hook, arena size and status.
  EXPECT_EQ(badevice_EngineInit(nullptr, 1, 0x2000), 0);
  EXPECT_EQ(badevice_engineInstance->freeListAlloc, hook);
  EXPECT_EQ(badevice_engineInstance->resArenaSize, 0x1000u);
  EXPECT_EQ(badevice_engineInstance->status, 1u);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

TEST(EngineLifecycle, OpenRefusalsAndAFailingDriverOpen) {
  RecordingDriver driver;
  int window = 0;
  takeError();
  // Open before init fails with 0x80000001, and open with a null window fails with 0x80000016.
  EXPECT_EQ(badevice_EngineOpen(&window), 0) << "not initialised";
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000001u);
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
  EXPECT_EQ(badevice_EngineOpen(nullptr), 0);
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000016u);
  driver.failOpen = true;
  // When the driver's open fails, the status stays at initialised and the open count stays at 0.
  EXPECT_EQ(badevice_EngineOpen(&window), 0);
  EXPECT_EQ(badevice_engineInstance->status, 1u);
  EXPECT_EQ(badevice_EngineGetOpenCount(), 0);
  driver.failOpen = false;
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  EXPECT_EQ(badevice_EngineTerm(), 0) << "term while open is refused";
  EXPECT_EQ(badevice_EngineGetOpenCount(), 1);
  ASSERT_EQ(badevice_EngineClose(), 1);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

// The second plugin's open fails. Start then closes the first plugin and the core modules and
// sends req 3. It returns 0 and leaves the engine opened, so close and term still work.
TEST(EngineLifecycle, AModuleOpenFailingAtStartUndoesTheEarlierOnes) {
  RecordingDriver driver;
  int window = 0;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
  badevice_EngineRegisterPlugin(8, 0x9001, tracedOpen, tracedClose);
  badevice_EngineRegisterPlugin(8, 0x9002, failingOpen, tracedClose);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  driver.trace.clear();
  EXPECT_EQ(badevice_EngineStart(), 0);
  EXPECT_EQ(driver.trace, (std::vector<std::string>{"req 2", "open plugin", "open fails", "close plugin", "req 3"}));
  EXPECT_EQ(bacolor_GetOpenCount(), 0) << "core modules were closed too";
  EXPECT_EQ(badevice_engineInstance->status, 2u);
  ASSERT_EQ(badevice_EngineClose(), 1);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

TEST(EngineLifecycle, PlainFreeListHooksRunTheWholeLifeCycle) {
  RecordingDriver driver;
  int window = 0;
  // Passing 1 as the second argument installs badevice_FreeListAllocPlain. The full life cycle,
  // with a stream opened and closed in the middle, has to complete with it.
  ASSERT_EQ(badevice_EngineInit(nullptr, 1, 0), 1);
  EXPECT_EQ(badevice_engineInstance->freeListAlloc, badevice_FreeListAllocPlain);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  uint8_t data[4] = {};
  MemoryRecord record = {data, 4};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_NE(stream, nullptr);
  stream.reset();
  ASSERT_EQ(badevice_EngineStop(), 1);
  ASSERT_EQ(badevice_EngineClose(), 1);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

// Close keeps the driver's system function and the standard functions, so a second open works
// without a new init.
TEST(EngineLifecycle, CloseKeepsTheFixedPartForTheNextOpen) {
  RecordingDriver driver;
  int window = 0;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineClose(), 1);
  EXPECT_EQ(badevice_engineInstance->deviceBlock.system, driver.block.system);
  EXPECT_NE(badevice_engineInstance->stdFunc.fn[STD_CAMERABEGINUPDATE], nullptr);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineClose(), 1);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

// With no answers from the driver there is one sub system, named as below, and index 0 is current.
// Selecting 1 fails with plugin 1 and error 24, info for index 2 is null, and the video mode count
// is -1. Once the driver answers, its count of 3 is used.
TEST_F(EngineTest, SubSystemDefaultsWhenTheDriverAnswersNone) {
  EXPECT_EQ(badevice_GetNumSubSystems(), 1);
  SubSystemInfo info = {};
  ASSERT_EQ(badevice_GetSubSystemInfo(&info, 0), &info);
  EXPECT_STREQ(info.name, "Only rendering sub system");
  EXPECT_EQ(badevice_GetCurrentSubSystem(), 0);
  EXPECT_EQ(badevice_SetSubSystem(0), 1);
  takeError();
  EXPECT_EQ(badevice_SetSubSystem(1), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, 24);
  EXPECT_EQ(badevice_GetSubSystemInfo(&info, 2), nullptr);
  EXPECT_EQ(badevice_GetNumVideoModes(), -1);
  driver.answerSubSystems = true;
  EXPECT_EQ(badevice_GetNumSubSystems(), 3);
  EXPECT_EQ(badevice_EngineGetVersion(), 0x33002);
}

TEST_F(EngineTest, RenderStateSetNeedsACameraUpdate) {
  takeError();
  // Outside a camera update, setting a render state fails with plugin 1 and error 16.
  EXPECT_EQ(baimmedi_RenderStateSet(1, nullptr), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, 16);
  EXPECT_EQ(baimmedi_GetFarScreenZ(), 1.0f);
}
