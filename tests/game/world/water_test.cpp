// The water on the running engine: the square snapped to the camera, the animation frames and
// their clock, the ripple rule, the wave block's surface, and water whose blocks cannot be made.
#include "game/world/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/tool/rtbmp.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/lakeview_fixture.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"

namespace {

// Each test may set the test clock; tear-down puts the real clock back before the base fixture's
// tear-down, so a test ended early by a failed assertion does not leave later tests on a fixed
// clock.
class WaterTest : public LakeViewTest {
 protected:
  void TearDown() override {
    PlatformUseRealClock();
    LakeViewTest::TearDown();
  }
  // The lake scene's water for a view range of 750.
  std::unique_ptr<Water> MakeWater(bool waves = false) {
    // A 1500-wide square of 7 blocks a side gives 49 instances, each block 6 cells a side, so a
    // wave block has 7 x 7 vertices; 1500 is twice the view range of 750.
    auto water = std::make_unique<Water>(1500.0f, 7, 6, 8, waves, false);
    // The pointer comes from the fixture's string, which lives for the whole test.
    water->textureFolder = textures.c_str();
    // The level is the base height: every expected surface height below is 12 plus the wave
    // block's own height.
    water->level = 12.0f;
    return water;
  }
  void Draw(Water& water, V3d eye) {
    // The camera looks 30 ahead, 10 across and 2 down, so the water lies in view.
    Stand(eye, {eye.x + 10.0f, eye.y - 2.0f, eye.z + 30.0f});
    // Render runs only between BeginUpdate and EndUpdate; a failed ASSERT here returns from Draw
    // alone, not from the calling test.
    ASSERT_TRUE(scene->camera->BeginUpdate());
    water.Render(scene->camera);
    scene->camera->EndUpdate();
  }
};

RGBA PixelOf(const Texture* texture, int32_t x, int32_t y) {
  uint8_t c[4] = {};
  baimras_RasterGetPixelRGBA(c, texture->raster, x, y);
  return {c[0], c[1], c[2], c[3]};
}

// A 16 x 16 bitmap of one colour.
bool WriteFlatBitmap(const std::string& path, RGBA colour) {
  // baimage_Destroy is the deleter, so the image is freed on every return, including when pixel
  // allocation fails.
  std::unique_ptr<Image, int32_t (*)(Image*)> image(baimage_Create(16, 16, 32), baimage_Destroy);
  if (image == nullptr || baimage_AllocatePixels(image.get()) == nullptr) return false;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) std::memcpy(image->pixels + y * image->stride + 4 * x, &colour, 4);
  return rtbmp_ImageWrite(image.get(), path.c_str()) != nullptr;
}

TEST_F(WaterTest, TheSquareSnapsToTheCameraInStepsOfASizeOverTwentyOne) {
  auto water = MakeWater();
  // The snap step is 1500 / 21 = 71.428571.
  EXPECT_NEAR(water->SnapStep(), 71.428571f, 1e-3f);
  EXPECT_EQ(water->instances.size(), 49u);
  const struct {
    float camera;
    float origin;
  } cases[] = {{-1.0f, -821.428571f}, {0.0f, -750.0f}, {71.0f, -750.0f}, {72.0f, -678.571429f}, {1000.0f, 250.0f}};
  for (const auto& c : cases) {
    // The camera moves along x = z, so both origins are checked against the same number.
    Draw(*water, {c.camera, 20.0f, c.camera});
    EXPECT_NEAR(water->originX, c.origin, 1e-2f) << "camera at " << c.camera;
    EXPECT_NEAR(water->originZ, c.origin, 1e-2f) << "camera at " << c.camera;
  }
  // Blocks row by row from the square's corner.
  const float b = 1500.0f / 7.0f;
  // Instance 9 is row 1, column 2; its position is an offset from the square's corner, since the
  // camera at 1000 has not moved it.
  EXPECT_FLOAT_EQ(water->instances[9].x, 2 * b);
  EXPECT_FLOAT_EQ(water->instances[9].z, 1 * b);
  // Instance 24 is the centre block, and without waves it shares the flat shape.
  EXPECT_EQ(water->instances[24].shape, water->shapes.data[0]);  // no wave block asked for
}

TEST_F(WaterTest, TheFrameChangesOnlyAfterMoreThanFiftyMillisecondsAndTenFramesCycle) {
  auto water = MakeWater();
  ASSERT_EQ(water->LoadAnimation(kWaterCalm), 10);
  PlatformSetTestClock(100000);
  // The first update after a long pause moves the frame from 0 to 1.
  water->Update(0.016f);  // long after the last change
  ASSERT_EQ(water->frame, 1);
  const struct {
    DWORD advance;
    int32_t frame;
  } steps[] = {{20, 1}, {30, 1}, {1, 2}, {50, 2}, {51, 3}, {10000, 4}};
  for (const auto& s : steps) {
    PlatformAdvanceTestClock(s.advance);
    water->Update(0.016f);
    EXPECT_EQ(water->frame, s.frame) << "after " << s.advance << " ms more";
  }
  for (int32_t k = 0; k < 10; ++k) {
    PlatformAdvanceTestClock(51);
    water->Update(0.016f);
  }
  // Ten changes over ten frames bring frame 4 back.
  EXPECT_EQ(water->frame, 4) << "ten changes bring the same frame back";
  // Every block shows the current frame's material; the terrain gets its translucent twin.
  EXPECT_EQ(water->UnderwaterFrame(), water->frameTextures.data[8]);
  Draw(*water, {0.0f, 20.0f, 0.0f});
  const Geometry* g = water->shapes.data[0]->atomic->geometry;
  const Material* shown = bageomet_GetTriangleMaterial(g, &g->triangles[0]);
  ASSERT_NE(shown, nullptr);
  // After Draw the flat shape's triangles carry surface material 4, the current frame's.
  EXPECT_EQ(shown->texture, water->surfaceMaterials.data[4]->texture);
}

TEST_F(WaterTest, ForLightingSlotZeroUnderwaterFramesHaveAlpha63AndSurfaceFramesTheTint) {
  ASSERT_TRUE(WriteFlatBitmap(textures + "Flat.bmp", {200, 100, 50, 255}));
  const struct {
    int32_t slot;
    RGBA surface;
    uint8_t below;
  } cases[] = {
      {0, {200 * 90 / 255, 100 * 150 / 255, 50 * 180 / 255, 130}, 63},
      {4, {200 * 200 / 255, 100 * 144 / 255, 50 * 96 / 255, 220}, 12},
  };
  // The name list ends with a null.
  const char* const names[] = {"Flat.bmp", nullptr};
  for (const auto& c : cases) {
    auto water = MakeWater();
    // The slot is set before loading, since the tint and alpha are read from the loaded textures'
    // pixels.
    water->SetLightingSlot(c.slot);
    ASSERT_EQ(water->LoadAnimation(names), 1);
    ASSERT_EQ(water->frameTextures.count, 2);
    // The underwater texture keeps the source colour and changes only its alpha.
    const RGBA below = PixelOf(water->frameTextures.data[0], 3, 5);
    EXPECT_EQ(below.red, 200);
    EXPECT_EQ(below.green, 100);
    EXPECT_EQ(below.blue, 50);
    EXPECT_EQ(below.alpha, c.below) << "slot " << c.slot;
    const RGBA surface = PixelOf(water->frameTextures.data[1], 7, 2);
    EXPECT_EQ(surface.red, c.surface.red) << "slot " << c.slot;
    EXPECT_EQ(surface.green, c.surface.green) << "slot " << c.slot;
    EXPECT_EQ(surface.blue, c.surface.blue) << "slot " << c.slot;
    EXPECT_EQ(surface.alpha, c.surface.alpha) << "slot " << c.slot;
    // Filter mode sits in the low bits with wrap addressing for u shifted by 8 and for v by 12, so
    // the surface texture repeats across a block.
    EXPECT_EQ(water->frameTextures.data[1]->filterAddressing, FILTER_MIPLINEAR | (ADDRESS_WRAP << 8) | (ADDRESS_WRAP << 12));
    EXPECT_EQ(water->surfaceMaterials.data[0]->texture, water->frameTextures.data[1]);
  }
}

TEST_F(WaterTest, WithNoFrameBitmapsTheWaterRunsWithoutAnimation) {
  const char* const missing[] = {"Gone000.bmp", "Gone001.bmp", nullptr};
  auto water = MakeWater(true);
  EXPECT_EQ(water->LoadAnimation(missing), 0);
  // Only the first missing name is checked in the report.
  EXPECT_TRUE(Reported("Water::LoadAnimation: couldn't load 'Gone000.bmp'"));
  PlatformSetTestClock(5000);
  // Five steps of 100 ms would change the frame each time if frames were loaded; with none it
  // stays 0.
  for (int32_t k = 0; k < 5; ++k) {
    PlatformAdvanceTestClock(100);
    water->Update(0.1f);
  }
  EXPECT_EQ(water->frame, 0);
  EXPECT_EQ(water->UnderwaterFrame(), nullptr);
  // Drawing must still run with no frame textures.
  Draw(*water, {0.0f, 20.0f, 0.0f});
}

TEST_F(WaterTest, BlocksWhoseShapeCannotBeMadeAreReportedAndSkipped) {
  // 300 cells a side: more vertices than a geometry may hold.
  auto water = std::make_unique<Water>(1500.0f, 3, 300, 1, true, false);
  EXPECT_TRUE(Reported("Water::InitializeBlocks: couldn't create WaterShape"));
  EXPECT_EQ(water->shapes.count, 0);
  ASSERT_EQ(water->instances.size(), 9u);
  // Every block has no shape, and Update, Draw and GetSurfaceAt below must all cope with that.
  for (const WaterBlock& block : water->instances) EXPECT_EQ(block.shape, nullptr);
  water->level = 3.0f;
  PlatformSetTestClock(5000);
  water->Update(0.1f);
  Draw(*water, {0.0f, 20.0f, 0.0f});
  WaterSurface s;
  water->GetSurfaceAt({10.0f, 0.0f, 10.0f}, s);
  // With no wave block the surface is the plain level.
  EXPECT_FLOAT_EQ(s.height, 3.0f);
}

TEST(RippleGridTest, ARippleStepTakesHalfTheNeighboursLessTheOldValueThenDampsAndKeepsTheRingAtZero) {
  RippleGrid grid(7);
  // The grid holds the 7 inner points plus a ring of one on each side: 9.
  ASSERT_EQ(grid.m, 9);
  for (int32_t j = 1; j < 8; ++j)
    for (int32_t i = 1; i < 8; ++i) {
      // Only inner points are filled; the ring of both arrays stays 0.
      grid.At(0, i, j) = 0.25f * static_cast<float>(i * i) - 0.5f * static_cast<float>(j) + 0.1f * static_cast<float>(i * j);
      grid.At(1, i, j) = std::sin(static_cast<float>(i + 3 * j));
    }
  RippleGrid before = grid;
  // Step writes array 1 from array 0's neighbours less array 1's old value, then takes off a
  // sixteenth: neighbours summing 4 with an old value 1 give 2 - 1 = 1, damped to 0.9375.
  grid.Step();
  ASSERT_EQ(grid.current, 1);
  for (int32_t j = 0; j < 9; ++j)
    for (int32_t i = 0; i < 9; ++i) {
      if (i == 0 || j == 0 || i == 8 || j == 8) {
        EXPECT_EQ(grid.At(1, i, j), 0.0f) << i << ", " << j;
        EXPECT_EQ(grid.At(RIPPLE_OUTPUT, i, j), 0.0f) << i << ", " << j;
        continue;
      }
      float v = (before.At(0, i - 1, j) + before.At(0, i + 1, j) + before.At(0, i, j - 1) + before.At(0, i, j + 1)) / 2.0f -
                before.At(1, i, j);
      v -= v / 16.0f;
      EXPECT_NEAR(grid.At(1, i, j), v, 1e-5f) << i << ", " << j;
      // Array 0 is left untouched by the step.
      EXPECT_EQ(grid.At(0, i, j), before.At(0, i, j)) << "the other array is left as it was";
    }
  // Impulses land on inner points of the previous array only.
  for (int32_t k = 0; k < 500; ++k) grid.Impulse(1.0f);
  for (int32_t n = 0; n < 9; ++n) {
    EXPECT_EQ(grid.At(0, n, 0), 0.0f);
    EXPECT_EQ(grid.At(0, 0, n), 0.0f);
    EXPECT_EQ(grid.At(0, n, 8), 0.0f);
    EXPECT_EQ(grid.At(0, 8, n), 0.0f);
  }
}

class WaveSurfaceTest : public WaterTest {
 protected:
  // The wave block's shown heights set by hand: h(i, j) = 0.1 i - 0.05 j + 0.02 i j, nothing to
  // glide.
  WaterShape3D& Wave(Water& water) {
    // With waves the centre block is the wave shape.
    auto* wave = dynamic_cast<WaterShape3D*>(water.instances[24].shape);
    EXPECT_NE(wave, nullptr);
    for (int32_t j = 0; j <= 6; ++j)
      for (int32_t i = 0; i <= 6; ++i)
        wave->shown[static_cast<size_t>(j) * 7 + i] = 0.1f * i - 0.05f * j + 0.02f * i * j + (i == 3 && j == 2 ? 0.4f : 0.0f);
    // With no change and no blend the mesh shows exactly the shown heights.
    std::fill(wave->change.begin(), wave->change.end(), 0.0f);
    wave->blend = 0.0f;
    return *wave;
  }
};

TEST_F(WaveSurfaceTest, APointOnACellsDiagonalGetsTheSameHeightFromBothTriangles) {
  auto water = MakeWater(true);
  // One flat shape and one wave shape.
  ASSERT_EQ(water->shapes.count, 2);
  WaterShape3D& wave = Wave(*water);
  const float c = (1500.0f / 7.0f) / 6.0f;
  const int32_t i = 2, j = 1;  // the cell beside the raised corner (3, 2)
  const float h00 = wave.Height(i, j), h10 = wave.Height(i + 1, j), h01 = wave.Height(i, j + 1), h11 = wave.Height(i + 1, j + 1);
  for (float f : {0.0f, 0.25f, 0.5f, 0.9f}) {
    // fx + fz = c puts the point on the diagonal from (i + 1, j) to (i, j + 1), shared by the
    // lower triangle at (i, j) and the upper one at (i + 1, j + 1).
    const float fx = f * c, fz = c - fx;  // on the diagonal
    const float lower = h00 + (h10 - h00) * fx / c + (h01 - h00) * fz / c;
    const float upper = h11 + (h01 - h11) * (c - fx) / c + (h10 - h11) * (c - fz) / c;
    EXPECT_NEAR(lower, upper, 1e-5f);
    WaterSurface s;
    wave.GetSurface(i * c + fx, j * c + fz, s);
    // GetSurface takes coordinates inside the block and adds the level.
    EXPECT_NEAR(s.height, 12.0f + lower, 1e-4f) << "at " << f;
    // Either side of the diagonal follows its own triangle.
    WaterSurface below, above;
    wave.GetSurface(i * c + fx * 0.5f, j * c + fz * 0.5f, below);
    // Halfway from the diagonal towards each triangle's own corner.
    wave.GetSurface(i * c + fx + (c - fx) * 0.5f, j * c + fz + (c - fz) * 0.5f, above);
    EXPECT_NEAR(below.height, 12.0f + h00 + (h10 - h00) * fx * 0.5f / c + (h01 - h00) * fz * 0.5f / c, 1e-4f);
    const float ax = fx + (c - fx) * 0.5f, az = fz + (c - fz) * 0.5f;
    EXPECT_NEAR(above.height, 12.0f + h11 + (h01 - h11) * (c - ax) / c + (h10 - h11) * (c - az) / c, 1e-4f);
    EXPECT_GT(above.normal.y, 0.0f);
  }
}

// The light on the waves: an inner vertex's normal leans by its neighbours' height differences
// against an eighth of a cell over the cells (steeper than the surface); the ring stays level.
TEST_F(WaveSurfaceTest, TheWaveBlocksNormalsLeanByTheirNeighboursAndTheRingIsLevel) {
  auto water = MakeWater(true);
  WaterShape3D& wave = Wave(*water);
  wave.Rebuild();
  // c is about 35.714, so the upward part k before normalising is about 0.744.
  const float c = (1500.0f / 7.0f) / 6.0f, k = c / (6.0f * 8.0f);
  const V3d* normals = wave.atomic->geometry->morphTarget[0].normals;
  ASSERT_NE(normals, nullptr);
  const struct {
    int32_t i, j;
    bool ring;
  } vertices[] = {{3, 2, false}, {2, 2, false}, {3, 1, false}, {5, 5, false}, {0, 3, true}, {6, 6, true}};
  for (const auto& v : vertices) {
    SCOPED_TRACE(testing::Message() << "vertex (" << v.i << ", " << v.j << ")");
    V3d expected{0.0f, 1.0f, 0.0f};
    if (!v.ring) {
      // x is the left height less the right, z the lower row less the upper, then the vector is
      // made unit length.
      expected = {wave.Height(v.i - 1, v.j) - wave.Height(v.i + 1, v.j), k,
                  wave.Height(v.i, v.j - 1) - wave.Height(v.i, v.j + 1)};
      const float length = std::sqrt(expected.x * expected.x + expected.y * expected.y + expected.z * expected.z);
      expected = {expected.x / length, expected.y / length, expected.z / length};
    }
    // Normals share the vertices' row-major order.
    const V3d& n = normals[v.j * 7 + v.i];
    EXPECT_NEAR(n.x, expected.x, 1e-4f);
    EXPECT_NEAR(n.y, expected.y, 1e-4f);
    EXPECT_NEAR(n.z, expected.z, 1e-4f);
  }
}

TEST_F(WaveSurfaceTest, TheSurfaceFollowsTheWaveBlockInsideTheSquareAndIsTheLevelOutsideIt) {
  auto water = MakeWater(true);
  WaterShape3D& wave = Wave(*water);
  Draw(*water, {0.0f, 20.0f, 0.0f});  // the square from -750 to 750
  const float b = 1500.0f / 7.0f, c = b / 6.0f;
  // With the camera at 0 the origin is -750, so the centre block's corner is -750 + 3 x 214.29 =
  // -107.14.
  const float x0 = water->originX + 3 * b, z0 = water->originZ + 3 * b;  // the centre block's corner
  const struct {
    Point3F at;
    float height;
    bool flat;
  } cases[] = {
      {{x0 + 3 * c, 0.0f, z0 + 2 * c}, 12.0f + wave.Height(3, 2), false},  // the raised corner
      {{x0 + 1 * c, 0.0f, z0 + 5 * c}, 12.0f + wave.Height(1, 5), false},
      {{x0 - 1.0f, 0.0f, z0 + 2 * c}, 12.0f, true},    // a flat block beside it
      {{-751.0f, 0.0f, 0.0f}, 12.0f, true},            // outside the square
      {{0.0f, 0.0f, 750.0f}, 12.0f, true},             // on its far edge
  };
  for (const auto& k : cases) {
    WaterSurface s;
    water->GetSurfaceAt(k.at, s);
    EXPECT_NEAR(s.height, k.height, 1e-4f) << k.at.x << ", " << k.at.z;
    // Flat places give exactly (0, 1, 0), not a nearly level normal.
    if (k.flat) {
      EXPECT_EQ(s.normal.x, 0.0f);
      EXPECT_EQ(s.normal.y, 1.0f);
      EXPECT_EQ(s.normal.z, 0.0f);
    }
  }
  WaterSurface slope;
  // A point inside the cell beside the bump gets a tilted normal that is still of unit length.
  water->GetSurfaceAt({x0 + 2.5f * c, 0.0f, z0 + 1.6f * c}, slope);  // beside the raised corner
  EXPECT_LT(std::fabs(slope.normal.y), 1.0f);
  EXPECT_NEAR(slope.normal.x * slope.normal.x + slope.normal.y * slope.normal.y + slope.normal.z * slope.normal.z, 1.0f, 1e-5f);
}

TEST_F(WaveSurfaceTest, TheWaveBlockStepsWhenEnoughScaledTimeHasPassedAndGlidesBetweenSteps) {
  PlatformSetTestClock(1000);
  auto water = MakeWater(true);
  water->waveSpeed = 0.1f;
  auto* wave = dynamic_cast<WaterShape3D*>(water->instances[24].shape);
  ASSERT_NE(wave, nullptr);
  const RippleGrid start = wave->grid;
  // At wave speed 0.1, 500 ms is 0.05 scaled seconds, and a blend of 0.5 means a step comes every
  // 0.1.
  PlatformAdvanceTestClock(500);  // 0.05 scaled seconds: no step, half way
  wave->Update();
  EXPECT_EQ(wave->grid.current, start.current);
  EXPECT_NEAR(wave->blend, 0.5f, 1e-4f);
  PlatformAdvanceTestClock(700);  // 0.12 in all: a step, 0.02 left
  wave->Update();
  EXPECT_NE(wave->grid.current, start.current);
  EXPECT_NEAR(wave->blend, 0.2f, 1e-4f);
  // 1200 ms in all is 0.12: one step with 0.02 left as blend 0.2, while lastStep holds the clock
  // of this update, 1000 + 1200.
  EXPECT_EQ(wave->lastStep, 2200u);
  // The mesh shows the glide: shown + blend x change at every vertex.
  const V3d* v = wave->atomic->geometry->morphTarget[0].verts;
  // A corner, an inner vertex, the centre and the far corner.
  for (int32_t k : {0, 10, 24, 48})
    EXPECT_NEAR(v[k].y, wave->shown[static_cast<size_t>(k)] + 0.2f * wave->change[static_cast<size_t>(k)], 1e-5f) << k;
}

}  // namespace
