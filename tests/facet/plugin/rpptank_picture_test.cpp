// The rain as the player sees it: 750 camera-facing drops of one tank, slanted by the tank's
// constant angle and flat in its constant colour, drawn on the stand-in device from a fixed camera.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/plugin/rpptank_fixture.h"
#include "picture.h"

namespace {

class RainPictureTest : public PTankTest {
 protected:
  void windowSize(int* width, int* height) const override {
    *width = 320;
    *height = 240;
  }
};

// The drops' places: a fixed pseudo-random spread 5 to 20 metres before the camera.
std::vector<V3d> rainDrops(int32_t count) {
  uint32_t state = 20261213u;
  const auto next = [&state](float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  };
  std::vector<V3d> drops;
  for (int32_t i = 0; i < count; ++i) {
    // Spread across what the camera sees at the drop's distance, so the far ones do not crowd.
    const float z = next(-5.0f, 10.0f);
    const float distance = z + 10.0f;
    drops.push_back({next(-1.05f, 1.05f) * distance, next(-0.8f, 0.8f) * distance, z});
  }
  return drops;
}

TEST_F(RainPictureTest, SevenHundredFiftyDropsFromAFixedCamera) {
  Atomic* rain = Tank(750, PTANK_POSITION | PTANK_C2DROTATE);
  ASSERT_NE(rain, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(rain);
  tank->publicData.cSize = {0.07f, 1.0f};
  tank->publicData.cRotate = 1.37f;  // a quarter turn stands them up; a little less, blown aside
  tank->publicData.cColor = {180, 200, 230, 255};
  tank->actPCount = 750;
  tank->instanceFlags |= PTANK_ACTIVECOUNTCHANGED;
  WritePositions(rain, rainDrops(750));

  uint8_t dusk[4] = {28, 36, 52, 255};
  ASSERT_NE(bacamera_Clear(camera_, dusk, 3), nullptr);
  BeginFrame();
  EXPECT_EQ(rpptank_AtomicRender(rain), rain);
  EndFrame();

  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &pixels));
  const Picture shot = PictureFromARGB(pixels.data(), static_cast<int>(w), static_cast<int>(h));
  // Software rasterisers may differ along the drops' thin edges.
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/rain.png", {8, 0.01, false}));
}

}  // namespace
