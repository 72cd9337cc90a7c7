// The rain on the running engine: how many drops move and are drawn, where a drop starts, how far
// it falls, an intensity out of range, and the streaks' lean.
#include "game/world/precip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "facet/plugin/rpptank.h"
#include "game/world/camera.h"
#include "game/world/lakeview_fixture.h"
#include "toolbox/tbrandom.h"

namespace {

class PrecipTest : public LakeViewTest {
 protected:
  // The lake scene's rain: 750 drops in a box of 30.
  std::unique_ptr<Precip> MakeRain(float intensity) {
    // The direction (0.1, -1, 0) leans the fall slightly toward +x.
    auto rain = std::make_unique<Precip>(750, 30.0f);
    rain->SetIntensity(intensity);
    rain->SetDirection({0.1f, -1.0f, 0.0f});
    return rain;
  }
  void Draw(Precip& rain) {
    // Rendering happens only between the scene camera's BeginUpdate and EndUpdate.
    ASSERT_TRUE(scene->camera->BeginUpdate());
    rain.Render(scene->camera);
    scene->camera->EndUpdate();
  }
};

float Length(const V3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A drop counts as moved if any coordinate changed at all.
int32_t Moved(const std::vector<V3d>& before, const std::vector<V3d>& after) {
  int32_t n = 0;
  for (size_t i = 0; i < before.size(); ++i)
    n += before[i].x != after[i].x || before[i].y != after[i].y || before[i].z != after[i].z ? 1 : 0;
  return n;
}

TEST_F(PrecipTest, TheIntensityChoosesHowManyDropsMoveAndAreDrawn) {
  const struct {
    float intensity;
    int32_t drops;
    bool reported;
  } cases[] = {{0.5f, 375, false}, {1.0f, 750, false}, {0.0f, 0, false}, {1.5f, 750, true}, {-0.25f, 0, true}};
  Stand({100.0f, 5.0f, 100.0f}, {100.0f, 5.0f, 110.0f});
  for (const auto& c : cases) {
    auto rain = MakeRain(c.intensity);
    EXPECT_EQ(Reported("Precip::SetIntensity: value out of range"), c.reported) << c.intensity;
    EXPECT_EQ(rain->active, c.drops) << c.intensity;
    // Positions are copied before Update, so that the moved drops can be counted afterwards.
    const std::vector<V3d> before = rain->positions;
    rain->Update(0.05f);
    EXPECT_EQ(Moved(before, rain->positions), c.drops) << c.intensity;
    Draw(*rain);
    const PTankAtomicData* tank = rpptank_AtomicGetTankData(rain->tank);
    EXPECT_EQ(tank->actPCount, c.drops) << c.intensity;
    // The device's particle count is checked only when some drops exist.
    if (c.drops > 0) {
      EXPECT_EQ(tank->d3d8.numParticles, c.drops) << c.intensity;
    }
  }
}

TEST_F(PrecipTest, ADropPlacedWithinTenOfTheCamerasAxisStartsAtTheBottomOfTheBox) {
  auto rain = MakeRain(1.0f);
  for (uint32_t seed : {1u, 77u, 4242u}) {
    // Seeding again each round makes the 2000 places the same on every run.
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed);
    int32_t near = 0;
    for (int32_t i = 0; i < 2000; ++i) {
      const V3d p = rain->RandomPlace();
      ASSERT_GE(p.x, -30.0f);
      ASSERT_LE(p.x, 30.0f);
      ASSERT_GE(p.z, -30.0f);
      ASSERT_LE(p.z, 30.0f);
      // Inside radius 10 of the vertical axis (x² + z² < 100), a drop must start at the floor,
      // -30. The count below checks that the case was reached.
      if (p.x * p.x + p.z * p.z < 100.0f) {
        ++near;
        EXPECT_EQ(p.y, -30.0f) << "seed " << seed << " drop at " << p.x << ", " << p.z;
      } else {
        EXPECT_GE(p.y, -30.0f);
        EXPECT_LE(p.y, 30.0f);
      }
    }
    EXPECT_GT(near, 0) << "seed " << seed;
  }
}

TEST_F(PrecipTest, InATenthOfASecondADropFallsAbout1_990AndDrifts0_199) {
  // The speed is 20 along (0.1, -1, 0) / 1.005, that is (1.990, -19.90) per second. So 0.1 s moves
  // x by 0.199 and y by -1.990, and x goes from 1 to 1.199.
  auto rain = MakeRain(1.0f);
  rain->positions[0] = {1.0f, 20.0f, -3.0f};
  rain->positions[749] = {-5.0f, 0.0f, 12.0f};
  rain->Update(0.1f);
  EXPECT_NEAR(rain->positions[0].x, 1.199f, 1e-3f);
  EXPECT_NEAR(rain->positions[0].y, 20.0f - 1.990f, 1e-3f);
  EXPECT_FLOAT_EQ(rain->positions[0].z, -3.0f);
  EXPECT_NEAR(rain->positions[749].y, -1.990f, 1e-3f);
  // A new speed keeps the direction.
  rain->SetSpeed(10.0f);
  // Speed 10 along the same unit vector gives (0.995, -9.950).
  EXPECT_NEAR(rain->velocity.x, 0.995f, 1e-3f);
  EXPECT_NEAR(rain->velocity.y, -9.950f, 1e-3f);
}

// Only the direction of the given vector counts: a short one or a long one makes the same fall at
// the rain's speed; a zero vector stops the drops rather than dividing by nothing.
TEST_F(PrecipTest, TheFallKeepsItsSpeedWhateverTheLengthOfTheDirectionGiven) {
  const struct {
    V3d given;
    bool stops;
  } cases[] = {{{0.1f, -1.0f, 0.0f}, false}, {{0.01f, -0.1f, 0.0f}, false}, {{0.0f, -0.5f, 0.0f}, false},
               {{0.0f, -3.0f, 0.4f}, false}, {{0.0f, 0.0f, 0.0f}, true}};
  auto rain = MakeRain(1.0f);
  // This is the speed the rain was made with. Each case is compared to it.
  const float speed = Length(rain->velocity);
  ASSERT_NEAR(speed, 20.0f, 0.1f);
  for (const auto& c : cases) {
    rain->SetDirection(c.given);
    const float now = Length(rain->velocity);
    // A zero direction must leave zero velocity. Any other direction must keep the speed within
    // 1e-3.
    EXPECT_NEAR(now, c.stops ? 0.0f : speed, 1e-3f) << c.given.x << ", " << c.given.y << ", " << c.given.z;
    if (!c.stops) {
      EXPECT_NEAR(rain->velocity.y / now, c.given.y / Length(c.given), 1e-5f) << "along the vector";
    }
    EXPECT_TRUE(std::isfinite(rain->velocity.x) && std::isfinite(rain->velocity.y)) << "never divided by 0";
  }
}

TEST_F(PrecipTest, ADropThatLeavesTheBottomOfTheBoxIsThrownBackToARandomPlace) {
  auto rain = MakeRain(1.0f);
  // All other drops sit at the origin, so drop 3 is the only one to leave the box: -29.5 - 1.99 =
  // -31.49.
  for (V3d& p : rain->positions) p = {0.0f, 0.0f, 0.0f};
  rain->positions[3] = {25.0f, -29.5f, 25.0f};
  // The generator is saved, one place is drawn, and the generator is restored, so that Update
  // draws that same place for drop 3.
  const TBRandomAdditive before = TBSharedRandom;
  const V3d expected = rain->RandomPlace();
  TBSharedRandom = before;
  rain->Update(0.1f);  // 1.99 down: past -30
  EXPECT_EQ(rain->positions[3].x, expected.x);
  EXPECT_EQ(rain->positions[3].y, expected.y);
  EXPECT_EQ(rain->positions[3].z, expected.z);
  EXPECT_NEAR(rain->positions[4].y, -1.990f, 1e-3f);  // the others only fell
}

TEST_F(PrecipTest, DropsAreDrawnAtTheCameraAndLeanByTheDriftAcrossTheView) {
  // With the camera at (100, 5, 100), looking along +z puts the +x drift across the view, so the
  // lean is pi / 2 - across. Looking along -z reverses the lean, and looking along x gives none.
  const float across = std::atan2(0.1f, 1.0f);  // the fall's angle to the vertical
  const struct {
    V3d target;
    float rotation;
  } cases[] = {
      {{100.0f, 5.0f, 110.0f}, std::numbers::pi_v<float> / 2 - across},  // drift across the view: most
      {{100.0f, 5.0f, 90.0f}, std::numbers::pi_v<float> / 2 + across},   // looking the other way
      {{110.0f, 5.0f, 100.0f}, std::numbers::pi_v<float> / 2},           // drift along the view: none
      {{90.0f, 5.0f, 100.0f}, std::numbers::pi_v<float> / 2},            // and against it
  };
  for (const auto& c : cases) {
    auto rain = MakeRain(1.0f);
    rain->positions[0] = {1.5f, -2.0f, 3.25f};
    Stand({100.0f, 5.0f, 100.0f}, c.target);
    Draw(*rain);
    const PTankAtomicData* tank = rpptank_AtomicGetTankData(rain->tank);
    EXPECT_NEAR(tank->publicData.cRotate, c.rotation, 1e-4f);
    PTankLockStruct lock{};
    // The tank is locked to read the first particle's position as written.
    ASSERT_EQ(rpptank_AtomicLock(rain->tank, &lock, PTANK_POSITION, PTANK_LOCKWRITE), 1);
    V3d first;
    std::memcpy(&first, lock.data, sizeof first);
    rpptank_AtomicUnlock(rain->tank);
    // The drop's offset (1.5, -2, 3.25) added to the camera's (100, 5, 100) gives (101.5, 3,
    // 103.25).
    EXPECT_NEAR(first.x, 101.5f, 1e-4f);
    EXPECT_NEAR(first.y, 3.0f, 1e-4f);
    EXPECT_NEAR(first.z, 103.25f, 1e-4f);
    // The streaks' alpha of 32 and width of 0.025 stay the same whichever way the camera looks.
    EXPECT_EQ(tank->publicData.cColor.alpha, 32);
    EXPECT_FLOAT_EQ(tank->publicData.cSize.x, 0.025f);
  }
}

}  // namespace
