#include "facet/core/baimage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "facet/engine_fixture.h"

using ImageTest = EngineTest;

TEST_F(ImageTest, TheGammaSetIsTheGammaReadAndShapesBothTables) {
  EXPECT_EQ(baimage_GetGamma(), 1.0f) << "the recording driver's gamma, set at start";
  for (float gamma : {2.2f, 0.45f, 1.0f}) {
    ASSERT_EQ(baimage_SetGamma(gamma), 1);
    EXPECT_EQ(baimage_GetGamma(), gamma);
    for (int i : {0, 64, 128, 255}) {
      const float x = static_cast<float>(i) / 255.0f;
      EXPECT_NEAR(baimage_GammaTableEntry(i, 0), std::pow(x, 1.0f / gamma) * 255.0f, 1.0f) << gamma << " " << i;
      EXPECT_NEAR(baimage_GammaTableEntry(i, 1), std::pow(x, gamma) * 255.0f, 1.0f) << gamma << " " << i;
    }
  }
}
