// The scene lights: the sun's angles by the hour, and the steering that only a tool switches on.
#include "game/world/lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "facet/core/baframe.h"
#include "facet/world/balight.h"
#include "game/world/camera.h"
#include "game/world/overlay_fixture.h"
#include "game/world/smallscene.h"
#include "toolbox/tbevent.h"

namespace {

// A sun with no fixed angles, moving from kSunDawn through kSunNoon to kSunDusk over dayLength
// hours.
LightSetup Sun(float dayLength) {
  return LightSetup{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {}, kSunDawn, kSunNoon, kSunDusk, dayLength};
}

// Compares angles at three decimals, so float rounding in the interpolation does not fail
// EXPECT_EQ.
std::string Angles(const Point3F& a) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", a.x, a.y, a.z);
  return text;
}

TEST(SunLightsTest, TheHourMovesTheSunFromDawnThroughNoonToDusk) {
  SunLights sun(Sun(10.0f));
  const struct {
    float hour;
    float kept;  // the hour after the clamp
    Point3F angles;
  } cases[] = {
      {0.0f, 0.0f, kSunDawn},   {5.0f, 5.0f, kSunNoon},    {10.0f, 10.0f, kSunDusk},
      {2.5f, 2.5f, {0.0f, -135.0f, 5.0f}}, {7.5f, 7.5f, {0.0f, -45.0f, 135.0f}},
      {-1.0f, 0.0f, kSunDawn},  {12.0f, 10.0f, kSunDusk},
  };
  // Hours outside [0, dayLength] are clamped: -1 keeps 0, and 12 keeps 10 with a 10-hour day. The
  // quarter and three-quarter hours, 2.5 and 7.5, fall halfway between the neighbouring fixed
  // angles.
  for (const auto& c : cases) {
    sun.SetHour(c.hour);
    EXPECT_FLOAT_EQ(sun.hour, c.kept) << c.hour;
    EXPECT_EQ(Angles(sun.angles), Angles(c.angles)) << "hour " << c.hour;
  }
}

TEST(SunLightsTest, ALongerDayMovesTheSameHourTowardDawn) {
  SunLights sun(Sun(10.0f));
  // Hour 5 of a 20-hour day is a quarter of the day, so it gives the same angles as hour 2.5 of a
  // 10-hour day.
  sun.SetHour(5.0f);
  sun.SetDayLength(20.0f);
  EXPECT_EQ(Angles(sun.angles), Angles({0.0f, -135.0f, 5.0f}));
}

TEST(SunLightsTest, WithoutSteeringTheSunFollowsOnlyTheTime) {
  SunLights sun(Sun(10.0f));
  sun.SetHour(5.0f);
  // With steering off, Apply leaves the angles to the hour, and Update does not change them
  // either. Once steering is on, Apply sets the angles directly.
  sun.Apply({1.0f, 2.0f, 3.0f});
  EXPECT_EQ(Angles(sun.angles), Angles(kSunNoon));
  sun.Update();
  EXPECT_EQ(Angles(sun.angles), Angles(kSunNoon));
  sun.mouseSteering = true;
  sun.Apply({1.0f, 2.0f, 3.0f});
  EXPECT_EQ(Angles(sun.angles), Angles({1.0f, 2.0f, 3.0f}));
}

TEST(LightsTest, SteeringTurnsByThreeTenthsOfADegreeAPixelWhileTheButtonIsDown) {
  // TBEvents is global; it is saved here and put back before any expectation is checked.
  const TBEventBlock kept = TBEvents.current;
  Lights lights(LightSetup{{1, 1, 1, 1}, {1, 1, 1, 1}, {90.0f, 0.0f, 0.0f}, {}, {}, {}, 0.0f});
  lights.Update();
  EXPECT_EQ(Angles(lights.angles), Angles({90.0f, 0.0f, 0.0f})) << "steering is off";
  lights.mouseSteering = true;
  TBEvents.current = TBEventBlock{};
  TBEvents.current.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN;
  TBEvents.current.clickX = 100;
  TBEvents.current.clickY = 100;
  TBEvents.current.pointerX = 110;
  TBEvents.current.pointerY = 90;
  // The first step is measured from the click point: pointer 110 against click 100 is 10 across,
  // giving +3 on the first angle (93). 90 against 100 gives -3 on the second.
  lights.Update();  // from the press: 10 across, -10 down
  const std::string afterDrag = Angles(lights.angles);
  TBEvents.current.pointerX = 120;
  TBEvents.current.modifiers = TBMOD_ALT;
  TBEvents.current.pointerY = 100;
  // Later steps are measured from the last pointer. x 110 to 120 adds 3 more (96), and with Alt
  // the y step 90 to 100 turns the third angle by +3 instead of the second.
  lights.Update();  // 10 across, 10 down with Alt
  const std::string afterAlt = Angles(lights.angles);
  TBEvents.current.buttons[TBBUTTON_LEFT] = 0;
  TBEvents.current.pointerX = 500;
  // With the button up, even a 380-pixel move leaves the angles as they were.
  lights.Update();
  const std::string afterRelease = Angles(lights.angles);
  TBEvents.current = kept;
  EXPECT_EQ(afterDrag, Angles({93.0f, -3.0f, 0.0f}));
  EXPECT_EQ(afterAlt, Angles({96.0f, -3.0f, 3.0f}));
  EXPECT_EQ(afterRelease, afterAlt);
}

class SceneLightsTest : public EngineTest {};

TEST_F(SceneLightsTest, TheSmallScenesSunStandsAtNoonAndLightsItsWorld) {
  ASSERT_TRUE(StartEngine());
  ASSERT_NE(scene->sunLights, nullptr);
  EXPECT_EQ(Angles(scene->sunLights->angles), Angles(kSunNoon));
  EXPECT_FLOAT_EQ(scene->sunLights->dayLength, 10.0f);
  ASSERT_NE(scene->GetDirectionalLight(), nullptr);
  EXPECT_EQ(scene->GetDirectionalLight(), scene->sunLights->directional);
  EXPECT_EQ(scene->GetAmbientLight(), scene->sunLights->ambient);
  EXPECT_FLOAT_EQ(scene->GetAmbientLight()->color.red, 0.6f);
  scene->sunLights->EnableDirectional(false);
  EXPECT_EQ(scene->GetDirectionalLight()->object.flags, 0);
  scene->sunLights->EnableDirectional(true);
  EXPECT_EQ(scene->GetDirectionalLight()->object.flags, LIGHT_LIGHTATOMICS | LIGHT_LIGHTWORLD);
  // The light's frame turns with the angles: at noon it no longer looks along the z axis.
  const Matrix* m = baframe_GetLTM(scene->sunLights->frame);
  // The sum of the x and y parts of the light frame's at vector must exceed 0.1, so it cannot
  // point along z alone.
  EXPECT_GT(std::fabs(m->at.x) + std::fabs(m->at.y), 0.1f);
}

}  // namespace
