// Engine lights on the Direct3D 8 device: hardware indices, the records sent, the ambient sum,
// and which device lights each object's lighting switches on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/engine_fixture.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/world.h"
#include "facet/world/world_tree_fixture.h"

namespace {

// The cone cases are built from this float value of pi. For example, a cone of PI_F / 2 is
// expected back as Phi = PI_F and Theta = PI_F - 0.001.
constexpr float PI_F = 3.14159274f;

// Each test gets one scripted adapter whose MaxActiveLights is lightLimit(), a started engine and
// the quadrant world as the current world. It keeps every light and atomic it makes so that
// TearDown can remove and destroy them.
class LightsTest : public d3d8drivertest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The adapter's caps are scripted before Start, so the device the engine opens reports this
    // light limit to the light pool.
    D3D8Adapter adapter = d3d8drivertest::BaseAdapter();
    adapter.caps.MaxActiveLights = lightLimit();
    Script({adapter});
    ASSERT_EQ(baworld_PluginAttach(), 1);
    // The world module opens the pipelines, and the atomic one the lights.
    ASSERT_TRUE(Start());
    world = quadrantWorld();
    ASSERT_NE(world, nullptr);
    // The lighting callbacks light nothing while there is no current world, as AnUnlitAtomic...
    // shows by clearing it.
    badevice_engineInstance->currentWorld = world;
    // This drains the start-up calls, so each test's first Trace() holds only the device calls the
    // test itself caused.
    Trace();
  }

  // UnlimitedLightsTest overrides this with 0, which the pool then reports as a limit of
  // 0xFFFFFFFF.
  virtual DWORD lightLimit() const { return 8; }

  void TearDown() override {
    // The current world is cleared before the world it points at is destroyed on the last line.
    badevice_engineInstance->currentWorld = nullptr;
    for (Atomic* atomic : atomics) {
      baworobj_RemoveAtomic(world, atomic);
      destroyAtomic(atomic);
    }
    for (Light* light : lights) {
      // A light made with inWorld false, or one already removed, is destroyed without a remove
      // call.
      if (baworobj_GetLightWorld(light) != nullptr) baworobj_RemoveLight(world, light);
      destroyLight(light);
    }
    if (world != nullptr) baworld_Destroy(world);
    DriverTest::TearDown();
  }

  // A light on its own frame, in the world when `inWorld`, destroyed by the fixture.
  Light* light(uint8_t type, V3d at = {0, 0, 0}, float radius = 0, bool inWorld = true) {
    // The light goes into `lights` even when it stays out of the world, so TearDown always
    // destroys it.
    Light* made = lightOf(type, at, radius);
    lights.push_back(made);
    if (inWorld) baworobj_AddLight(world, made);
    return made;
  }
  void destroy(Light* gone) {
    // The light must have come from light(). Erasing it from the list first keeps TearDown from
    // destroying it a second time.
    lights.erase(std::find(lights.begin(), lights.end(), gone));
    if (baworobj_GetLightWorld(gone) != nullptr) baworobj_RemoveLight(world, gone);
    destroyLight(gone);
  }
  // An atomic in the world whose geometry asks for lighting when `lit`.
  Atomic* atomic(V3d centre, float radius, bool lit = true) {
    Atomic* made = atomicAt(centre, radius);
    // Without GEOMETRY_LIGHT the atomic counts as unlit: the callback turns D3DRS_LIGHTING off and
    // switches no device light.
    if (lit) made->geometry->flags |= GEOMETRY_LIGHT;
    atomics.push_back(made);
    baworobj_AddAtomic(world, made);
    return made;
  }
  // Lights the atomic as its pipeline node does; the ties first follow the frames.
  void lightAtomic(Atomic* a) {
    basync_SyncDirtyFrames();
    // This is the same call the atomic pipeline's lighting node makes, so it sends lights,
    // switches them and sets D3DRS_LIGHTING.
    nodeD3D8AtomicAllInOne_LightingCallBack(a);
    // Render states are only read back from the device after a flush, so DeviceRenderState sees
    // what the callback chose.
    d3d8rendst_FlushStates();
  }

  // -1 means the light holds no device index yet, as ambient lights and lights never sent do.
  int32_t indexOf(const Light* l) { return D3D8lights_GetLightExt(l)->hardwareIndex; }
  D3DLIGHT8 deviceLight(int32_t index) {
    D3DLIGHT8 out{};
    // A failed read records a test failure and returns the zeroed record.
    EXPECT_EQ(device()->GetLight(static_cast<DWORD>(index), &out), D3D_OK);
    return out;
  }
  bool deviceEnabled(int32_t index) {
    BOOL on = FALSE;
    EXPECT_EQ(device()->GetLightEnable(static_cast<DWORD>(index), &on), D3D_OK);
    return on != FALSE;
  }
  // The device light indices of trace lines "Call(index,value)" with that value.
  std::vector<int32_t> indices(const std::vector<std::string>& trace, const std::string& call, int value = -1) {
    // The result keeps the order of the trace lines, which the limit test relies on to tell which
    // lights were sent first.
    std::vector<int32_t> out;
    for (const std::string& line : trace) {
      int index = 0, second = 0;
      // This is a prefix test: rfind from position 0 only matches at the start. Including "("
      // keeps "SetLight" from matching a longer call name.
      if (line.rfind(call + "(", 0) != 0) continue;
      // A line whose arguments don't parse as two integers is skipped.
      if (std::sscanf(line.c_str() + call.size() + 1, "%d,%d", &index, &second) != 2) continue;
      // With value 1, "LightEnable(4,1)" yields 4 and "LightEnable(4,0)" is skipped. The default
      // of -1 takes every matching line.
      if (value < 0 || second == value) out.push_back(index);
    }
    return out;
  }

  World* world = nullptr;
  std::vector<Light*> lights;
  std::vector<Atomic*> atomics;
};

// ---------------------------------------------------------------------------------------------
// The records sent.

struct LocalCase {
  // This name becomes the test's suffix through the naming lambda.
  const char* name;
  uint8_t type;
  // This is the angle given to balight_SetConeAngle. The device angles expected below are twice
  // it.
  float cone;
  D3DLIGHTTYPE sentType;
  float theta;
  float phi;
  // When true, the sent direction must equal the frame's at-vector. When false, it must be zero.
  bool directed;
};

class LocalLightTest : public LightsTest, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalLightTest, ThePositionedLightIsSentAsItsDeviceType) {
  const LocalCase& c = GetParam();
  // The light stays out of the world and is sent directly by D3D8lights_EnableLocalLight, with
  // radius 4 as its range.
  Light* l = light(c.type, {3, 4, 5}, 4.0f, false);
  const V3d up = {0, 1, 0};
  baframe_Rotate(l->object.frame, &up, 90.0f, COMBINE_PRECONCAT);
  const RGBAReal colour = {0.25f, 0.5f, 0.75f, 1.0f};
  balight_SetColor(l, &colour);
  ASSERT_NE(balight_SetConeAngle(l, c.cone), nullptr);
  // With radius 4, the linear term 3 becomes 3 / 4 = 0.75 and the quadratic term 8 becomes 8 / 16
  // = 0.5. The constant term 2 is sent unchanged.
  D3D8lights_SetAttenuationParams(l, 2.0f, 3.0f, 8.0f);

  // Enabling assigns the light's hardware index and sends its record, so indexOf is valid from
  // here on.
  ASSERT_EQ(D3D8lights_EnableLocalLight(l), TRUE);
  const D3DLIGHT8 sent = deviceLight(indexOf(l));
  EXPECT_EQ(sent.Type, c.sentType);
  EXPECT_FLOAT_EQ(sent.Theta, c.theta);
  EXPECT_FLOAT_EQ(sent.Phi, c.phi);
  EXPECT_EQ(sent.Diffuse.r, 0.25f);
  EXPECT_EQ(sent.Diffuse.g, 0.5f);
  EXPECT_EQ(sent.Diffuse.b, 0.75f);
  EXPECT_EQ(sent.Position.x, 3.0f);
  EXPECT_EQ(sent.Position.y, 4.0f);
  EXPECT_EQ(sent.Position.z, 5.0f);
  EXPECT_EQ(sent.Range, 4.0f);
  // Linear over the radius, quadratic over its square.
  EXPECT_EQ(sent.Attenuation0, 2.0f);
  EXPECT_FLOAT_EQ(sent.Attenuation1, 0.75f);
  EXPECT_FLOAT_EQ(sent.Attenuation2, 0.5f);
  EXPECT_EQ(sent.Falloff, 1.0f);
  const V3d at = baframe_GetLTM(l->object.frame)->at;
  ASSERT_GT(std::abs(at.x), 0.99f) << "the frame turned";
  // For a point light both components are zero even though the frame is turned.
  EXPECT_EQ(sent.Direction.x, c.directed ? at.x : 0.0f);
  EXPECT_EQ(sent.Direction.z, c.directed ? at.z : 0.0f);
}

// The Theta and Phi columns follow from the cone. A cone of 0.5 opens to 1.0 for both. A soft spot
// keeps Phi at 1.0 but Theta at 0. A point light has neither.
INSTANTIATE_TEST_SUITE_P(
    Types, LocalLightTest,
    ::testing::Values(
        // A cone of pi/2 opens to pi: the inner cone steps just inside it.
        LocalCase{"SpotOfHalfPi", LIGHT_SPOT, PI_F / 2, D3DLIGHT_SPOT, PI_F - 0.001f, PI_F, true},
        LocalCase{"SpotOfHalfARadian", LIGHT_SPOT, 0.5f, D3DLIGHT_SPOT, 1.0f, 1.0f, true},
        LocalCase{"SoftSpotHasNoInnerCone", LIGHT_SOFTSPOT, 0.5f, D3DLIGHT_SPOT, 0.0f, 1.0f, true},
        LocalCase{"PointHasNoDirection", LIGHT_POINT, 0.5f, D3DLIGHT_POINT, 0.0f, 0.0f, false}),
    [](const ::testing::TestParamInfo<LocalCase>& info) { return std::string(info.param.name); });

// Each light sits at the atomic's centre, well within reach, so only its zero radius or its type
// can keep it from being sent.
TEST_F(LightsTest, ALightOfNoRadiusOrOfAnotherTypeIsNeverSent) {
  struct Case {
    uint8_t type;
    float radius;
  };
  // The atomics made here are not destroyed per case, so each pass adds one more lit atomic at the
  // same spot.
  for (const Case& c : {Case{LIGHT_POINT, 0.0f}, Case{LIGHT_SPOT, 0.0f}, Case{0x83, 2.0f}}) {
    Light* l = light(c.type, {5, 0, 5}, c.radius);
    Atomic* a = atomic({5, 0, 5}, 1.0f);
    lightAtomic(a);
    const std::vector<std::string> trace = Trace();
    EXPECT_TRUE(indices(trace, "SetLight").empty()) << "type " << int(c.type);
    EXPECT_TRUE(indices(trace, "LightEnable").empty());
    EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), FALSE) << "nothing lights it";
    // The light is destroyed before the next case, so that case's light is the only local one in
    // the world.
    destroy(l);
  }
}

// Directional lights become device lights. Ambient lights whose flags match the mask are added
// into AmbientLightColour instead.
TEST_F(LightsTest, GlobalLightsSendTheDirectionalOnesAndSumTheOthersIntoTheAmbientColour) {
  Light* sun = light(LIGHT_DIRECTIONAL);
  const V3d axis = {1, 0, 0};
  baframe_Rotate(sun->object.frame, &axis, 45.0f, COMBINE_REPLACE);
  const RGBAReal warm = {0.9f, 0.7f, 0.5f, 0.25f};
  balight_SetColor(sun, &warm);
  Light* sky = light(LIGHT_AMBIENT);
  Light* fill = light(LIGHT_AMBIENT);
  Light* worldOnly = light(LIGHT_AMBIENT);
  const RGBAReal skyColour = {0.1f, 0.2f, 0.3f, 1.0f}, fillColour = {0.05f, 0.05f, 0.25f, 1.0f};
  balight_SetColor(sky, &skyColour);
  balight_SetColor(fill, &fillColour);
  worldOnly->object.flags = LIGHT_LIGHTWORLD;
  // The sun's LTM is refreshed here, so the direction read by EnableGlobalLights is the rotated
  // one.
  basync_SyncDirtyFrames();

  // Sky (0.1, 0.2, 0.3) plus fill (0.05, 0.05, 0.25) gives (0.15, 0.25, 0.55). worldOnly carries
  // only LIGHT_LIGHTWORLD, so the LIGHT_LIGHTATOMICS mask leaves it out.
  ASSERT_EQ(D3D8lights_EnableGlobalLights(LIGHT_LIGHTATOMICS), TRUE);
  EXPECT_FLOAT_EQ(AmbientLightColour[0], 0.15f);
  EXPECT_FLOAT_EQ(AmbientLightColour[1], 0.25f);
  EXPECT_FLOAT_EQ(AmbientLightColour[2], 0.55f);
  EXPECT_EQ(AmbientLightColour[3], 1.0f);
  D3D8lights_FinishLights(TRUE);
  d3d8rendst_FlushStates();
  // The ambient render state is full white rather than the sum, which stays in AmbientLightColour.
  EXPECT_EQ(DeviceRenderState(D3DRS_AMBIENT), 0xFFFFFFFFu);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), TRUE);
  const D3DLIGHT8 sent = deviceLight(indexOf(sun));
  EXPECT_EQ(sent.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(sent.Diffuse.r, 0.9f);
  EXPECT_EQ(sent.Diffuse.b, 0.5f);
  EXPECT_EQ(sent.Diffuse.a, 1.0f) << "the light's alpha is not sent";
  const V3d at = baframe_GetLTM(sun->object.frame)->at;
  EXPECT_EQ(sent.Direction.y, at.y);
  EXPECT_EQ(sent.Direction.z, at.z);
  // A 45-degree turn about x puts sin 45 ≈ 0.7071 into the at-vector's y.
  EXPECT_NEAR(std::abs(at.y), 0.7071f, 1e-4f);
  EXPECT_TRUE(deviceEnabled(indexOf(sun)));
  EXPECT_EQ(indexOf(sky), -1) << "ambient lights take no device light";

  // Without a light whose flags match, the ambient state is off and the sum is black.
  for (Light* l : {sun, sky, fill}) l->object.flags = LIGHT_LIGHTWORLD;
  worldOnly->object.flags = 0;
  EXPECT_EQ(D3D8lights_EnableGlobalLights(LIGHT_LIGHTATOMICS), FALSE);
  EXPECT_EQ(AmbientLightColour[0], 0.0f);
  EXPECT_EQ(AmbientLightColour[3], 1.0f);
  D3D8lights_FinishLights(FALSE);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_AMBIENT), 0u);
}

// ---------------------------------------------------------------------------------------------
// Hardware indices.

TEST_F(LightsTest, NewLightsTakeTheLowestFreeIndex) {
  // These lights stay out of the world and are enabled by hand, so only the pool decides their
  // indices.
  Light* first = light(LIGHT_POINT, {1, 1, 1}, 2.0f, false);
  Light* second = light(LIGHT_POINT, {2, 2, 2}, 2.0f, false);
  Light* third = light(LIGHT_POINT, {3, 3, 3}, 2.0f, false);
  EXPECT_EQ(indexOf(first), -1);
  for (Light* l : {first, second, third}) ASSERT_EQ(D3D8lights_EnableLocalLight(l), TRUE);
  D3D8lights_FinishLights(TRUE);
  // Indices are handed out in enabling order from 0, as each is the lowest free one.
  EXPECT_EQ(indexOf(first), 0);
  EXPECT_EQ(indexOf(second), 1);
  EXPECT_EQ(indexOf(third), 2);
  // Sent again, a light keeps its index.
  ASSERT_EQ(D3D8lights_EnableLocalLight(third), TRUE);
  EXPECT_EQ(indexOf(third), 2);

  // Destroying the second light frees index 1.
  destroy(second);
  Light* fourth = light(LIGHT_POINT, {4, 4, 4}, 2.0f, false);
  Light* fifth = light(LIGHT_POINT, {5, 5, 5}, 2.0f, false);
  ASSERT_EQ(D3D8lights_EnableLocalLight(fourth), TRUE);
  ASSERT_EQ(D3D8lights_EnableLocalLight(fifth), TRUE);
  EXPECT_EQ(indexOf(fourth), 1) << "the freed index first";
  // Indices 0, 1 and 2 are taken, so the fifth light gets the next new one.
  EXPECT_EQ(indexOf(fifth), 3);
  // Freeing the highest steps it down past the free ones below it.
  destroy(fifth);
  destroy(third);
  // The indices in use were 0, 1, 2 and 3. Freeing 3 and then 2 leaves 0 and 1, so the highest
  // drops to 1.
  EXPECT_EQ(D3D8lights_GetPool().highest, 1);
  EXPECT_EQ(D3D8lights_GetPool().used, 2);
}

TEST_F(LightsTest, ThePoolGrowsBySixteen) {
  std::vector<Light*> many;
  // Seventeen lights need seventeen indices, one more than a block of sixteen, so the pool grows a
  // second time.
  for (int i = 0; i < 17; ++i) {
    many.push_back(light(LIGHT_POINT, {1, 1, static_cast<float>(i)}, 2.0f, false));
    ASSERT_EQ(D3D8lights_EnableLocalLight(many.back()), TRUE);
    EXPECT_EQ(indexOf(many.back()), i);
  }
  // The seventeenth index needs the second block: 16 + 16 = 32.
  EXPECT_EQ(D3D8lights_GetPool().capacity, 32);
  D3D8lights_FinishLights(TRUE);
  // All seventeen were sent, but FinishLights switches on only as many as the adapter's
  // MaxActiveLights of 8.
  EXPECT_EQ(D3D8lights_GetPool().numEnabled, 8) << "the device's limit";
}

TEST_F(LightsTest, ACopiedLightTakesAnIndexOfItsOwn) {
  Light* source = light(LIGHT_POINT, {1, 1, 1}, 2.0f, false);
  D3D8lights_SetAttenuationParams(source, 0.5f, 0.25f, 0.125f);
  ASSERT_EQ(D3D8lights_EnableLocalLight(source), TRUE);
  Light* copy = light(LIGHT_POINT, {2, 2, 2}, 2.0f, false);
  // The plugin offset is looked up as the engine's own copy callback would receive it. The ASSERT
  // ensures the plugin is registered.
  const int32_t offset = balight_GetPluginOffset(PLUGIN_ID_D3D8LIGHTS);
  ASSERT_GE(offset, 0);
  // The copy takes the attenuation terms but not the source's index: the source holds 0, so the
  // copy later gets 1.
  D3D8lights_LightCopy(copy, source, offset, sizeof(D3D8LightExt));
  float constant = 0, linear = 0, quadratic = 0;
  D3D8lights_GetAttenuationParams(copy, &constant, &linear, &quadratic);
  EXPECT_EQ(constant, 0.5f);
  EXPECT_EQ(linear, 0.25f);
  EXPECT_EQ(quadratic, 0.125f);
  ASSERT_EQ(D3D8lights_EnableLocalLight(copy), TRUE);
  EXPECT_EQ(indexOf(copy), 1);
  // The source gone, its index is free again, and the copy's is not.
  destroy(source);
  Light* next = light(LIGHT_POINT, {3, 3, 3}, 2.0f, false);
  ASSERT_EQ(D3D8lights_EnableLocalLight(next), TRUE);
  EXPECT_EQ(indexOf(next), 0);
  // The copy and the new light hold indices 1 and 0. The source's index was given back when it was
  // destroyed.
  EXPECT_EQ(D3D8lights_GetPool().used, 2);
}

// ---------------------------------------------------------------------------------------------
// Which device lights each object switches on.

TEST_F(LightsTest, TheLimitKeepsTheDirectionalLightsAndTheFirstLocalOnesAndTheNextObjectSwitchesTheDifference) {
  Light* sun = light(LIGHT_DIRECTIONAL);
  Light* moon = light(LIGHT_DIRECTIONAL);
  // Ten point lights of radius 2 stand within 0.9 of the atomic's centre, so all of them reach it.
  // With the two directional lights, twelve records are sent.
  for (int i = 0; i < 10; ++i) light(LIGHT_POINT, {5.0f + 0.1f * static_cast<float>(i), 0, 5}, 2.0f);
  Atomic* near = atomic({5, 0, 5}, 1.0f);
  lightAtomic(near);
  const std::vector<std::string> first = Trace();
  const std::vector<int32_t> sent = indices(first, "SetLight");
  ASSERT_EQ(sent.size(), 12u);
  // With a limit of 8, the first eight records sent are the ones expected to be switched on.
  const std::vector<int32_t> winners(sent.begin(), sent.begin() + 8);
  // Both directional lights must be among the first two records sent.
  EXPECT_NE(std::find(winners.begin(), winners.begin() + 2, indexOf(sun)), winners.begin() + 2)
      << "directional lights are sent first";
  EXPECT_NE(std::find(winners.begin(), winners.begin() + 2, indexOf(moon)), winners.begin() + 2);
  std::vector<int32_t> enabled = indices(first, "LightEnable", 1);
  EXPECT_EQ(enabled, winners) << "the first eight sent";
  for (size_t i = 8; i < sent.size(); ++i) EXPECT_FALSE(deviceEnabled(sent[i]));
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), TRUE);

  // An atomic out of the local lights' reach: they go off, the directional ones stay on untouched.
  Atomic* far = atomic({-5, 0, -5}, 1.0f);
  lightAtomic(far);
  const std::vector<std::string> second = Trace();
  // The six local lights enabled for the near atomic are switched off. Sorting makes the
  // comparison independent of the order they are switched in.
  std::vector<int32_t> off = indices(second, "LightEnable", 0);
  std::sort(off.begin(), off.end());
  std::vector<int32_t> locals(winners.begin() + 2, winners.end());
  std::sort(locals.begin(), locals.end());
  EXPECT_EQ(off, locals);
  EXPECT_TRUE(indices(second, "LightEnable", 1).empty()) << "only differences are switched";
  EXPECT_TRUE(deviceEnabled(indexOf(sun)));
  EXPECT_TRUE(deviceEnabled(indexOf(moon)));
  // Only the two directional lights are still on after the far atomic.
  EXPECT_EQ(D3D8lights_GetPool().numEnabled, 2);
}

class UnlimitedLightsTest : public LightsTest {
 protected:
  DWORD lightLimit() const override { return 0; }
};

TEST_F(UnlimitedLightsTest, ADeviceWithoutALimitEnablesEveryLightSent) {
  EXPECT_EQ(D3D8lights_GetPool().lightLimit, 0xFFFFFFFFu);
  for (int i = 0; i < 12; ++i) light(LIGHT_POINT, {5.0f + 0.1f * static_cast<float>(i), 0, 5}, 2.0f);
  // Twelve lights reach the atomic and none is held back, as the unlimited pool lets every one
  // through.
  lightAtomic(atomic({5, 0, 5}, 1.0f));
  EXPECT_EQ(indices(Trace(), "LightEnable", 1).size(), 12u);
}

TEST_F(LightsTest, ALightTiedToSeveralOfAnAtomicsSectorsCountsOnce) {
  // The lamp and the atomic both sit near the origin, where the quadrant world's four sectors
  // meet, so each is tied to all four sectors.
  Light* lamp = light(LIGHT_POINT, {0.5f, 0, 0.5f}, 2.0f);
  Atomic* middle = atomic({0, 0, 0}, 1.0f);
  basync_SyncDirtyFrames();
  ASSERT_EQ(tiedSectors(middle).size(), 4u);
  ASSERT_EQ(tiedSectors(lamp).size(), 4u);
  lightAtomic(middle);
  // Met through four sectors, the lamp is still enabled just once.
  EXPECT_EQ(D3D8lights_GetPool().numEnabled, 1);
  EXPECT_EQ(indices(Trace(), "LightEnable", 1), std::vector<int32_t>{indexOf(lamp)});
  // The lamp's stamp equals the pass counter, which marks it as already taken for this atomic.
  EXPECT_EQ(lamp->lightFrame, badevice_engineInstance->lightFrameCounter);
}

TEST_F(LightsTest, OnlyLightsThatReachTheAtomicsSphereAreSent) {
  struct Case {
    float x;
    bool sent;
  };
  // The atomic's sphere: centre (5, 0, 5), radius 1; each light has radius 1.5.
  for (const Case& c : {Case{7.4f, true}, Case{7.6f, false}}) {
    Light* lamp = light(LIGHT_POINT, {c.x, 0, 5}, 1.5f);
    Atomic* a = atomic({5, 0, 5}, 1.0f);
    lightAtomic(a);
    EXPECT_EQ(indices(Trace(), "SetLight").size(), c.sent ? 1u : 0u) << "light at x " << c.x;
    destroy(lamp);
  }
}

TEST_F(LightsTest, AnUnlitAtomicDrawsWithLightingOffAndLeavesThePreviousLightsOn) {
  Light* lamp = light(LIGHT_POINT, {5, 0, 5}, 2.0f);
  Atomic* lit = atomic({5, 0, 5}, 1.0f);
  Atomic* unlit = atomic({5, 0, 5}, 1.0f, false);
  lightAtomic(lit);
  ASSERT_TRUE(deviceEnabled(indexOf(lamp)));
  Trace();
  lightAtomic(unlit);
  // The unlit atomic turns lighting off without switching off the lamp, so the next lit atomic
  // finds it still on.
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), FALSE);
  EXPECT_TRUE(indices(Trace(), "LightEnable").empty());
  EXPECT_TRUE(deviceEnabled(indexOf(lamp)));
  // Outside a world's camera update nothing is lit either.
  lightAtomic(lit);
  badevice_engineInstance->currentWorld = nullptr;
  // With no current world, the lit atomic is treated as unlit too.
  lightAtomic(lit);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), FALSE);
  badevice_engineInstance->currentWorld = world;
  // The lit one again: the lamp is still on, so nothing is switched.
  lightAtomic(lit);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), TRUE);
  EXPECT_TRUE(indices(Trace(), "LightEnable").empty());
}

TEST_F(LightsTest, ASectorTakesItsTiedWorldLightsWhenItsWorldIsLit) {
  WorldSector* corner = sectorsOf(world)[3];
  Light* lamp = light(LIGHT_POINT, {5, 0, 5}, 1.0f);
  // This light is tied to the sector like the lamp, but its flags allow atomics only, so the
  // sector leaves it out.
  Light* atomicsOnly = light(LIGHT_POINT, {6, 0, 6}, 1.0f);
  atomicsOnly->object.flags = LIGHT_LIGHTATOMICS;
  Light* sun = light(LIGHT_DIRECTIONAL);
  sun->object.flags = LIGHT_LIGHTATOMICS;
  basync_SyncDirtyFrames();

  // Sector lighting depends on the world's WORLD_LIGHT flag, which is not yet set.
  nodeD3D8WorldSectorAllInOne_LightingCallBack(corner);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), FALSE) << "the world has no light flag";
  EXPECT_TRUE(indices(Trace(), "SetLight").empty());

  world->flags |= WORLD_LIGHT;
  const uint16_t before = badevice_engineInstance->lightFrameCounter;
  nodeD3D8WorldSectorAllInOne_LightingCallBack(corner);
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), TRUE);
  EXPECT_EQ(indices(Trace(), "SetLight"), std::vector<int32_t>{indexOf(lamp)});
  EXPECT_EQ(indexOf(sun), -1) << "it lights atomics only";
  // Each lit sector pass advances the engine's light-frame counter by one.
  EXPECT_EQ(badevice_engineInstance->lightFrameCounter, before + 1);
  EXPECT_NE(lamp->lightFrame, badevice_engineInstance->lightFrameCounter) << "sectors leave the stamps alone";
}

// The world module opened the pipelines at engine start, and with them the lights.
TEST_F(LightsTest, AnAtomicDrawnThroughTheDefaultPipelineIsLitByIt) {
  Light* lamp = light(LIGHT_POINT, {5, 0, 5}, 2.0f);
  Atomic* a = atomic({5, 0, 5}, 1.0f);
  basync_SyncDirtyFrames();
  // The default render callback runs the lighting node, which switches the lamp on along the way.
  ASSERT_NE(a->renderCallBack(a), nullptr);
  EXPECT_TRUE(deviceEnabled(indexOf(lamp)));
  baresour_EmptyArena();
}

// ---------------------------------------------------------------------------------------------
// Memory running out.

// The engine's allocations go through failingMemory for the object's life.
struct FailingAllocations {
  // The engine's memory functions are swapped for failingMemory. The first `successes` allocations
  // succeed and the following ones fail.
  explicit FailingAllocations(int successes) : saved(badevice_engineInstance->memoryFuncs) {
    badevice_engineInstance->memoryFuncs = failingMemory;
    FailAllocationAfter(successes);
  }
  ~FailingAllocations() {
    // Calling FailAllocationAfter(-1) stops the failing, and then the saved functions come back,
    // so later tests allocate normally.
    FailAllocationAfter(-1);
    badevice_engineInstance->memoryFuncs = saved;
  }
  MemoryFunctions saved;
};

// The parameter is how many allocations succeed in the failing pass: 0 or 1.
class LightsOutOfMemoryTest : public LightsTest, public ::testing::WithParamInterface<int> {};

// Allocation 1 of the pass grows this pass's list for the lamp, allocation 2 the full index pool
// for the new light.
TEST_P(LightsOutOfMemoryTest, APassThatCannotGrowThePoolOrTheListIsReportedAndSwitchesNoDeviceLight) {
  Light* lamp = light(LIGHT_POINT, {5, 0, 5}, 2.0f, false);
  // The lamp takes index 0 and is switched on in an ordinary pass before memory runs short.
  ASSERT_EQ(D3D8lights_EnableLocalLight(lamp), TRUE);
  D3D8lights_FinishLights(TRUE);
  ASSERT_TRUE(deviceEnabled(indexOf(lamp)));
  for (int i = 0; i < 15; ++i) {
    ASSERT_EQ(D3D8lights_AllocateIndex(D3D8lights_GetLightExt(light(LIGHT_POINT, {}, 1.0f, false))), TRUE);
  }
  ASSERT_EQ(D3D8lights_GetPool().used, D3D8lights_GetPool().capacity);
  Light* late = light(LIGHT_POINT, {6, 0, 5}, 2.0f, false);
  Trace();
  takeError();
  {
    FailingAllocations failing(GetParam());
    // With 0 successes the lamp can't be added to the pass's list, so it is not sent. With 1, the
    // lamp is sent and the late light's pool growth fails instead.
    const bool sent = D3D8lights_EnableLocalLight(lamp) != 0;
    EXPECT_EQ(sent, GetParam() != 0);
    D3D8lights_EnableLocalLight(late);
    D3D8lights_FinishLights(TRUE);
  }
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  d3d8rendst_FlushStates();
  EXPECT_TRUE(indices(Trace(), "LightEnable").empty()) << "no device light is switched";
  // The failed pass leaves the device as it was, so the lamp from the earlier pass stays on.
  EXPECT_TRUE(deviceEnabled(indexOf(lamp)));
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), TRUE);
  // Once memory is back, the next pass switches as usual.
  ASSERT_EQ(D3D8lights_EnableLocalLight(late), TRUE);
  D3D8lights_FinishLights(TRUE);
  EXPECT_TRUE(deviceEnabled(indexOf(late)));
  // The lamp was not sent in this pass, so FinishLights switches it off.
  EXPECT_FALSE(deviceEnabled(indexOf(lamp)));
}

INSTANTIATE_TEST_SUITE_P(Growth, LightsOutOfMemoryTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The test name names the allocation that fails.
                           return std::string(info.param == 0 ? "TheList" : "ThePool");
                         });

}  // namespace
