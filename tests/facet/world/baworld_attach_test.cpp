// The world library's one attach: its eight engine modules, then its object extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/engine_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/bapipew.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/native.h"
#include "facet/world/world.h"

namespace {

struct ModuleCase {
  uint32_t pluginID;
  int32_t (*openCount)();
};

// In the order they are registered, and so opened.
const ModuleCase modules[] = {
    {PLUGIN_ID_MATERIALMODULE, bamateri_GetOpenCount}, {PLUGIN_ID_MESHMODULE, bamesh_GetOpenCount},
    {PLUGIN_ID_GEOMETRYMODULE, bageomet_GetOpenCount}, {PLUGIN_ID_CLUMPMODULE, baclump_GetOpenCount},
    {PLUGIN_ID_LIGHTMODULE, balight_GetOpenCount},     {PLUGIN_ID_SECTORMODULE, basector_GetOpenCount},
    {PLUGIN_ID_WORLDMODULE, baworld_GetOpenCount},     {PLUGIN_ID_NATIVEMODULE, native_GetOpenCount},
};

// An engine over the recording driver that the test initialises, opens and starts itself.
class AttachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    takeError();
    FailAllocationAfter(-1);
  }
  void TearDown() override {
    if (badevice_engineInstance->status == ENGINE_STARTED) {
      EXPECT_EQ(badevice_EngineStop(), 1);
    }
    if (badevice_EngineGetOpenCount() != 0) {
      EXPECT_EQ(badevice_EngineClose(), 1);
    }
    EXPECT_EQ(badevice_EngineTerm(), 1);
    FailAllocationAfter(-1);
    takeError();
  }
  RecordingDriver driver;
  int window = 0;
};

TEST_F(AttachTest, TheEightModulesOpenWhenTheEngineStartsAndCloseWhenItStops) {
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
  ASSERT_EQ(baworld_PluginAttach(), 1);
  int32_t previous = -1;
  for (const ModuleCase& m : modules) {
    const int32_t offset = badevice_EngineGetPluginOffset(m.pluginID);
    // Globals in registration order (modules without globals share the next one's offset).
    EXPECT_GE(offset, std::max(previous, 0)) << std::hex << m.pluginID;
    previous = offset;
    EXPECT_EQ(m.openCount(), 0);
  }
  // Then the extensions: object ties, the clump tie and the device lights.
  EXPECT_GE(badevice_EngineGetPluginOffset(PLUGIN_ID_WORLDOBJ), 0);
  EXPECT_GE(balight_GetPluginOffset(PLUGIN_ID_CLUMPTIE), 0);
  EXPECT_GE(balight_GetPluginOffset(PLUGIN_ID_D3D8LIGHTS), 0);

  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  for (const ModuleCase& m : modules) EXPECT_EQ(m.openCount(), 1) << std::hex << m.pluginID;
  auto light = owned(balight_Create(LIGHT_POINT));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(D3D8lights_GetLightExt(light.get())->hardwareIndex, -1);
  light.reset();
  ASSERT_EQ(badevice_EngineStop(), 1);
  for (const ModuleCase& m : modules) EXPECT_EQ(m.openCount(), 0) << std::hex << m.pluginID;
}

TEST_F(AttachTest, AfterTheEngineOpenedEveryRegistrationIsRefused) {
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  EXPECT_EQ(baworld_PluginAttach(), 0);
  const ErrorRecord error = takeError();
  EXPECT_EQ(error.errorCode, BAERR_PLUGINLATE);
  for (const ModuleCase& m : modules) EXPECT_LT(badevice_EngineGetPluginOffset(m.pluginID), 0);
  EXPECT_LT(balight_GetPluginOffset(PLUGIN_ID_D3D8LIGHTS), 0);
}

// The platform pipelines' own attach registers the device lights' extension and answers for it:
// before the engine opens it takes its place on every light; once the engine is open it is refused.
TEST_F(AttachTest, ThePlatformPipelinesAttachRegistersTheDeviceLightsAloneAndAnswersForThem) {
  const struct {
    bool engineOpen;
    int32_t result;
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
    if (c.engineOpen) ASSERT_EQ(badevice_EngineOpen(&window), 1);
    EXPECT_EQ(wrldpipe_PluginAttach(), c.result) << "engine open: " << c.engineOpen;
    EXPECT_EQ(balight_GetPluginOffset(PLUGIN_ID_D3D8LIGHTS) >= 0, c.result == 1) << "engine open: " << c.engineOpen;
    // Nothing of the world library but the lights' extension.
    EXPECT_LT(badevice_EngineGetPluginOffset(PLUGIN_ID_WORLDOBJ), 0);
    EXPECT_LT(balight_GetPluginOffset(PLUGIN_ID_CLUMPTIE), 0);
    if (c.engineOpen) {
      EXPECT_EQ(takeError().errorCode, BAERR_PLUGINLATE);
      EXPECT_EQ(badevice_EngineClose(), 1);
    }
    EXPECT_EQ(badevice_EngineTerm(), 1);
  }
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
}

class AttachFailureTest : public AttachTest, public ::testing::WithParamInterface<int> {};

// With one engine malloc per plugin entry, allocation n is registration n's.
TEST_P(AttachFailureTest, ARefusedModuleStillLetsTheOthersRegisterButNoExtensionAttaches) {
  ASSERT_EQ(badevice_EngineInit(&failingMemory, 1, 0x10000), 1);
  const int refused = GetParam();
  FailAllocationAfter(refused);
  EXPECT_EQ(baworld_PluginAttach(), 0);
  for (int i = 0; i < 8; ++i) {
    const int32_t offset = badevice_EngineGetPluginOffset(modules[i].pluginID);
    if (i == refused) {
      EXPECT_LT(offset, 0) << std::hex << modules[i].pluginID;
    } else {
      EXPECT_GE(offset, 0) << std::hex << modules[i].pluginID;
    }
  }
  EXPECT_LT(badevice_EngineGetPluginOffset(PLUGIN_ID_WORLDOBJ), 0);
  EXPECT_LT(balight_GetPluginOffset(PLUGIN_ID_D3D8LIGHTS), 0);
}

INSTANTIATE_TEST_SUITE_P(Each, AttachFailureTest, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Module" + std::to_string(info.param + 1);
                         });

}  // namespace
