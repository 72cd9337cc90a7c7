// Objects on a loaded model: the band refinement over the box corners, the draw callback's choice
// for fish (distance, surface, low-detail water) and the sun's colour while one draws, billboards,
// and the rocking of floating objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/world/balight.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/scene.h"
#include "game/world/shape_fixture.h"
#include "toolbox/tbrandom.h"

namespace {

// What CountDraw saw: how many draws ran and the sun's colour at the last one.
struct DrawSeen {
  int draws = 0;
  RGBAReal sun{};
};
// CountDraw is a plain function pointer with no user data, so it reaches the fixture's record
// through this global. SetUp sets it and TearDown clears it.
DrawSeen* gSeen = nullptr;

// Counts the draws in place of the clump draw, and notes the sun's colour at the time.
int32_t CountDraw(Shape*) {
  ++gSeen->draws;
  // When the scene has no directional light, nothing is recorded for the sun.
  if (Light* sun = CurrentScene->GetDirectionalLight()) gSeen->sun = sun->color;
  return 1;
}

class ObjectDrawTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    // If the base fixture failed fatally, the rest of the setup is skipped.
    if (HasFatalFailure()) return;
    gSeen = &seen;
    TheLake = &lake;
    camera = std::make_unique<Camera>(0, 64, 64, false);
  }
  void TearDown() override {
    // The camera is released before the base fixture tears down.
    camera.reset();
    gSeen = nullptr;
    ShapeTest::TearDown();
  }
  // A cube object drawn through CountDraw, never culled, at (0, y, z).
  std::unique_ptr<Object> Cube(float y, float z, uint32_t flags) {
    // EXPECT rather than ASSERT, because this helper returns a value.
    auto object = std::make_unique<Object>("cube.dff");
    EXPECT_NE(object->shape->clump, nullptr);
    object->shape->renderFunction = CountDraw;
    // Never culled, so the tests below turn on the draw rules alone and not on the frustum.
    object->shape->flags |= SHAPE_NEVER_CULLED;
    object->shape->position = {0.0f, y, z};
    // Marks the position as pending so that the node picks up the new place.
    object->shape->pending = NODE_POSITION_PENDING;
    object->flags = flags;
    return object;
  }
  // Draws the object as entry 0 of the frame's objects with the camera at the origin.
  int32_t Draw(Object* object, int32_t pass) {
    FrameObjects.Clear();
    FrameObjects.Append(object);
    camera->position = {0.0f, 0.0f, 0.0f};
    // Writes the camera's frame after it is moved to the origin, so the draw measures distances
    // from there.
    camera->WriteFrame();
    // Index 0 refers to the single entry just appended to FrameObjects.
    return Object::Draw(camera.get(), 0, pass);
  }

  Lake lake;
  DrawSeen seen;
  std::unique_ptr<Camera> camera;
};

// The tests treat the part-alpha band bit as a fish; the same flags with vertex alpha instead
// count as "not a fish" in the sun test.
constexpr uint32_t kFish = OBJECT_BAND_PREPARED | OBJECT_BAND_REFRESH | OBJECT_BAND_PART_ALPHA;

}  // namespace

// Each case places a fish cube at height -1. z 20 is "far" and z 5 is "near". A far fish under
// water is skipped in the above-water pass unless it crosses the surface and is seen directly, the
// water is low-detail, it lies above the surface, or the camera is under water.
TEST_F(ObjectDrawTest, AFishFarUnderWaterIsDrawnOnlyWhereTheRulesAllowIt) {
  SetObjectHeightBand(nullptr, 0.0f, -10.0f);
  const int32_t above = DRAWPASS_CAMERA_ABOVE_WATER;
  const struct {
    const char* what;
    float z;
    uint32_t surface;
    int32_t pass;
    int32_t drawn;
  } cases[] = {
      {"far, under water", 20.0f, 0, above, 0},
      {"near, under water", 5.0f, 0, above, 1},
      {"far, crossing, seen directly", 20.0f, OBJECT_CROSSES_SURFACE, above, 1},
      {"far, crossing, seen through the surface", 20.0f, OBJECT_CROSSES_SURFACE, above | DRAWPASS_THROUGH_SURFACE, 0},
      {"far, low-detail water", 20.0f, 0, above | DRAWPASS_LOW_DETAIL_WATER, 1},
      {"far, above the water", 20.0f, OBJECT_ABOVE_SURFACE, above, 1},
      {"far, camera under water", 20.0f, 0, 0, 1},
  };
  for (const auto& c : cases) {
    auto fish = Cube(-1.0f, c.z, kFish | c.surface);
    seen.draws = 0;
    EXPECT_EQ(Draw(fish.get(), c.pass), c.drawn) << c.what;
    EXPECT_EQ(seen.draws, c.drawn) << c.what;
  }
}

// While a fish draws, the sun's red and blue take the row for the lake's weather (0.7, 0.5 or
// 0.3). After each draw the light must hold its own colour again.
TEST_F(ObjectDrawTest, TheSunTakesTheWeathersRowWhileAFishDrawsAndGetsItsColourBack) {
  Light* sun = CurrentScene->GetDirectionalLight();
  ASSERT_NE(sun, nullptr);
  const RGBAReal own{0.9f, 0.8f, 0.6f, 1.0f};
  balight_SetColor(sun, &own);
  const float rows[] = {0.7f, 0.5f, 0.3f};
  for (int weather = 0; weather < 3; ++weather) {
    lake.weather = weather;
    auto fish = Cube(-1.0f, 2.0f, kFish);
    seen.draws = 0;
    ASSERT_EQ(Draw(fish.get(), DRAWPASS_CAMERA_ABOVE_WATER), 1);
    ASSERT_EQ(seen.draws, 1);
    EXPECT_FLOAT_EQ(seen.sun.red, rows[weather]) << "weather " << weather;
    EXPECT_FLOAT_EQ(seen.sun.blue, rows[weather]) << "weather " << weather;
    EXPECT_FLOAT_EQ(sun->color.red, own.red) << "weather " << weather;
    EXPECT_FLOAT_EQ(sun->color.green, own.green) << "weather " << weather;
    EXPECT_FLOAT_EQ(sun->color.blue, own.blue) << "weather " << weather;
  }
  // Not a fish: the sun stays as it is.
  auto plant = Cube(-1.0f, 2.0f, OBJECT_BAND_PREPARED | OBJECT_BAND_REFRESH | OBJECT_BAND_VERTEX_ALPHA);
  ASSERT_EQ(Draw(plant.get(), DRAWPASS_CAMERA_ABOVE_WATER), 1);
  // The plant's draw records the sun's own red, not a weather row.
  EXPECT_FLOAT_EQ(seen.sun.red, own.red);
}

// Only the band flag is set on these cubes. The above-water pass skips objects wholly below the
// band, and the pass without that bit skips objects wholly above it.
TEST_F(ObjectDrawTest, TheCameraSideOfTheBandSkipsWhatLiesWhollyOnTheOtherSide) {
  const struct {
    uint32_t band;
    int32_t pass;
    int32_t drawn;
  } cases[] = {{OBJECT_BELOW_BAND, DRAWPASS_CAMERA_ABOVE_WATER, 0}, {OBJECT_BELOW_BAND, 0, 1},
               {OBJECT_ABOVE_BAND, 0, 0}, {OBJECT_ABOVE_BAND, DRAWPASS_CAMERA_ABOVE_WATER, 1}};
  for (const auto& c : cases) {
    auto object = Cube(0.0f, 2.0f, c.band);
    EXPECT_EQ(Draw(object.get(), c.pass), c.drawn) << std::hex << c.band << " pass " << c.pass;
  }
}

TEST_F(ObjectDrawTest, ASphereReachingIntoTheBandIsClassifiedByItsBoxCorners) {
  SetObjectHeightBand(nullptr, 0.0f, -10.0f);
  // The water is lowered to -50, so only the band from 0 to -10 matters.
  lake.waterLevel = -50.0f;  // the water out of the way
  auto object = Cube(0.0f, 0.0f, OBJECT_ABOVE_SURFACE);
  const float* box = object->GetBoundingBox();
  // box[1] and box[4] are taken as the box's top and bottom y, giving its half height and its
  // centre.
  const float halfHeight = (box[1] - box[4]) / 2;
  const float centreY = (box[1] + box[4]) / 2;
  ASSERT_GT(object->GetRadius(), halfHeight * 1.2f) << "the sphere reaches lower than the box";
  // The box's bottom 0.1 of its height above the band's top; the sphere's reaches below it.
  object->shape->position = {0.0f, -(centreY - halfHeight) + 0.1f * halfHeight, 0.0f};
  object->shape->pending = NODE_POSITION_PENDING;
  object->UpdateBounds();
  EXPECT_TRUE(object->flags & OBJECT_ABOVE_BAND);
  // The box's bottom 0.1 below the top: in the band.
  object->shape->position.y -= 0.2f * halfHeight;
  object->shape->pending = NODE_POSITION_PENDING;
  object->UpdateBounds();
  EXPECT_FALSE(object->flags & (OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND));
}

// A billboard drawn with the camera at heading 40 takes yaw 40 and pitch 0, and its position is
// unchanged.
TEST_F(ObjectDrawTest, ABillboardTurnsToTheCamerasHeading) {
  auto object = Cube(1.0f, 3.0f, OBJECT_BILLBOARD);
  camera->rotation = {0.0f, 40.0f, 0.0f};
  ASSERT_EQ(Draw(object.get(), DRAWPASS_CAMERA_ABOVE_WATER), 1);
  EXPECT_NEAR(object->shape->rotation.y, 40.0f, 1e-3);
  EXPECT_NEAR(object->shape->rotation.x, 0.0f, 1e-3);
  EXPECT_FLOAT_EQ(object->shape->position.z, 3.0f);
}

TEST_F(ObjectDrawTest, FloatingRatesFollowTheSeededNumbersAndLargeThingsDoNotRock) {
  // A fixed seed; the copy replays the four Random(8000) draws that InitBobbing is expected to
  // take, in order.
  TBSharedRandom.Seed(20261214);
  TBRandomAdditive replay = TBSharedRandom;
  float r[4];
  for (float& value : r) value = static_cast<float>(replay.Random(8000));
  // k converts radians to degrees; with a first draw of 0, rates[0] would be k·1 ≈ 57.30.
  const float k = 180.0f / 3.14159265358979f;
  FloatingObject small("cube.dff");
  ASSERT_NE(small.shape->clump, nullptr);
  ASSERT_LT(small.GetRadius(), 12.0f);
  small.InitBobbing();
  EXPECT_EQ(small.rates[0], k * (1.0f + r[0] * (1.0f / 48000.0f)));
  EXPECT_EQ(small.rates[1], k * (0.3f + r[1] * (1.0f / 72000.0f)));
  EXPECT_EQ(small.rates[2], k * (0.2f + r[2] * (1.0f / 96000.0f)));
  EXPECT_EQ(small.rates[3], k * (0.2f + r[3] * (1.0f / 108000.0f)));
  // Below radius 12 the rocking amplitude shrinks linearly with size; a radius of 6 would give
  // 0.5.
  EXPECT_FLOAT_EQ(small.amplitude, 1.0f - small.GetRadius() / 12.0f);
  small.Update(0.1f);
  EXPECT_NE(small.shape->rotation.z, 0.0f);
  EXPECT_TRUE(small.flags & OBJECT_DIRTY);
  EXPECT_TRUE(small.shape->pending & NODE_ROTATION_PENDING);

  FloatingObject large("cube.dff");
  // Scaled by 40 and with its radius recomputed, the cube reaches radius 12 or more. Its amplitude
  // is then 0: five updates leave pitch and roll at 0 and the heading at 33.
  large.shape->scale = {40.0f, 40.0f, 40.0f};
  large.shape->UpdateRadius();
  ASSERT_GE(large.GetRadius(), 12.0f);
  large.shape->rotation.y = 33.0f;
  large.InitBobbing();
  EXPECT_EQ(large.amplitude, 0.0f);
  for (int i = 0; i < 5; ++i) large.Update(0.1f);
  EXPECT_EQ(large.shape->rotation.x, 0.0f);
  EXPECT_EQ(large.shape->rotation.z, 0.0f);
  EXPECT_EQ(large.shape->rotation.y, 33.0f) << "the heading is left alone";
}

TEST_F(ObjectDrawTest, AnObjectOutsideTheFrustumIsNotQueued) {
  ASSERT_NE(camera->camera, nullptr);
  // Far clip at 100, and one BeginUpdate/EndUpdate round so that the camera has a frustum for
  // Render to test against.
  bacamera_SetFarClipPlane(camera->camera, 100.0f);
  camera->position = {0.0f, 0.0f, 0.0f};
  camera->rotation = {0.0f, 0.0f, 0.0f};
  camera->WriteFrame();
  ASSERT_TRUE(camera->BeginUpdate());
  camera->EndUpdate();
  struct Place {
    float z;
    bool queued;
  };
  // A cube 20 ahead is queued on both the above-surface list and the frame's objects; one 20
  // behind is queued on neither.
  for (const Place& p : {Place{20.0f, true}, Place{-20.0f, false}}) {
    auto object = std::make_unique<Object>("cube.dff");
    object->shape->position = {0.0f, 0.0f, p.z};
    object->shape->pending = NODE_POSITION_PENDING;
    FrameObjects.Clear();
    AboveSurfaceDrawList.Clear();
    object->Render(camera.get());
    EXPECT_EQ(AboveSurfaceDrawList.count == 1, p.queued) << "z " << p.z;
    EXPECT_EQ(FrameObjects.count == 1, p.queued) << "z " << p.z;
  }
}
