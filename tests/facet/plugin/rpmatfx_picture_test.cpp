// Material effects on screen: atomics on the effect pipeline drawn by a camera on the Direct3D 8
// stand-in and read back, on a device that draws them in one pass and on one that needs two.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx_d3d8_fixture.h"
#include "facet/world/bamateri.h"
#include "picture.h"
#include "platform/window.h"

namespace {

constexpr int WIDTH = 96;
constexpr int HEIGHT = 72;

V3d unit(V3d v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

V3d cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Runs once per EffectDevice, and effectDevice hands the parameter to the base fixture.
class EffectPictureTest : public EffectsOnD3D8Test, public ::testing::WithParamInterface<EffectDevice> {
 protected:
  EffectDevice effectDevice() const override { return GetParam(); }
  void SetUp() override {
    EffectsOnD3D8Test::SetUp();
    // The window is sized to the WIDTH by HEIGHT rasters drawn in `shoot`.
    ASSERT_TRUE(MoveWindow(window_, 0, 0, WIDTH, HEIGHT, FALSE));
  }

  // The atomic on the effect pipeline seen from `eye` (looking at the origin), on a dark blue
  // ground.
  Picture shoot(Atomic* atomic, V3d eye) {
    EXPECT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic);
    auto camera = owned(bacamera_Create());
    auto frame = owned(baframe_Create());
    Matrix m{};
    // For eye (0,0,-4): at = (0,0,1), right = (0,1,0)×at = (1,0,0), up = at×right = (0,1,0).
    m.at = unit({-eye.x, -eye.y, -eye.z});
    m.right = unit(cross({0, 1, 0}, m.at));
    m.up = cross(m.at, m.right);
    m.pos = eye;
    baframe_Transform(frame.get(), &m, COMBINE_REPLACE);
    batypehf_SetFrame(&camera->object, frame.get());
    // The height is scaled by the aspect ratio, 0.5*72/96 = 0.375, so pixels stay square.
    const V2d window = {0.5f, 0.5f * HEIGHT / WIDTH};
    bacamera_SetViewWindow(camera.get(), &window);
    bacamera_SetNearClipPlane(camera.get(), 0.5f);
    bacamera_SetFarClipPlane(camera.get(), 20.0f);
    auto screen = owned(baraster_Create(WIDTH, HEIGHT, 0, RASTER_CAMERA));
    auto depth = owned(baraster_Create(WIDTH, HEIGHT, 0, RASTER_ZBUFFER));
    camera->frameBuffer = screen.get();
    camera->zBuffer = depth.get();
    // The clear colour gives the dark blue ground.
    uint8_t clear[4] = {24, 32, 48, 255};
    EXPECT_NE(bacamera_Clear(camera.get(), clear, 3), nullptr);
    EXPECT_NE(bacamera_BeginUpdate(camera.get()), nullptr);
    EXPECT_NE(baclump_AtomicDefaultRender(atomic), nullptr);
    EXPECT_NE(bacamera_EndUpdate(camera.get()), nullptr);
    // Read back from the device after the update ends, before anything is released.
    const Picture shot = d3d8drivertest::DevicePicture();
    // The buffers are detached before the camera is released, and the rasters go last.
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    camera.reset();
    frame.reset();
    depth.reset();
    screen.reset();
    return shot;
  }
};


// A prelit white quad with a dark grey base texture and a darker one added over it: the sum.
TEST_P(EffectPictureTest, AnAdditiveDualTextureAddsToTheBase) {
  // Base texel 0x40 in each colour channel, dual texel 0x20.
  Material* m = material(solidTexture(0xFF404040));
  ASSERT_NE(rpmatfx_MaterialSetEffects(m, MATFX_DUAL), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupDualTexture(m, solidTexture(0xFF202020), 2, 2), nullptr);
  geometry_ = bageomet_Create(4, 2, GEOMETRY_POSITIONS | GEOMETRY_PRELIT | GEOMETRY_TEXTURED);
  ASSERT_NE(geometry_, nullptr);
  MorphTarget* target = &geometry_->morphTarget[0];
  const V3d corners[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    target->verts[i] = corners[i];
    geometry_->preLitLum[i] = {255, 255, 255, 255};
    // Maps x from -1..1 to u 0..1 and flips y, so the corner (-1,1) gets (0,0).
    geometry_->texCoords[0][i] = {corners[i].x * 0.5f + 0.5f, 0.5f - corners[i].y * 0.5f};
  }
  // Clockwise as the camera sees them.
  bageomet_SetTriangleVertexIndices(geometry_, &geometry_->triangles[0], 0, 2, 1);
  bageomet_SetTriangleVertexIndices(geometry_, &geometry_->triangles[1], 1, 2, 3);
  for (int t = 0; t < 2; ++t) bageomet_SetTriangleMaterial(geometry_, &geometry_->triangles[t], m);
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  bageomet_Unlock(geometry_);
  atomic_ = atomicWith(geometry_);

  const Picture shot = shoot(atomic_, {0, 0, -4});
  // Each of the three low bytes must be 0x40+0x20 = 0x60 within 2; the alpha byte is not checked.
  const uint32_t centre = shot.At(WIDTH / 2, HEIGHT / 2);
  for (int shift : {0, 8, 16}) {
    EXPECT_NEAR(static_cast<int>((centre >> shift) & 0xFF), 0x60, 2) << std::hex << centre;
  }
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/matfx_dual_additive.png", {2, 0.0, false}));
}

// A prelit grey sphere reflecting a sky-and-ground picture at three quarters' strength.
TEST_P(EffectPictureTest, ASphereReflectsItsEnvironmentMap) {
  constexpr int32_t size = 32;
  auto image = owned(baimage_Create(size, size, 32));
  ASSERT_NE(image, nullptr);
  ASSERT_NE(baimage_AllocatePixels(image.get()), nullptr);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      uint8_t* p = image->pixels + y * image->stride + 4 * x;
      // `t` runs from 0 on the top row to 1 on the bottom row. The top half is sky and the rest is
      // ground.
      const float t = static_cast<float>(y) / (size - 1);
      const bool sky = y < size / 2;
      // The sun is a bump at (22,8), where sun = 1 and t ≈ 0.258; that texel gets red 165, green
      // 195, blue 200.
      const float sun = std::exp(-((x - 22) * (x - 22) + (y - 8) * (y - 8)) / 12.0f);
      p[0] = static_cast<uint8_t>(sky ? 60 + 120 * t + 75 * sun : 90 - 50 * t);
      p[1] = static_cast<uint8_t>(sky ? 110 + 80 * t + 65 * sun : 70 - 40 * t);
      p[2] = static_cast<uint8_t>(sky ? 200 + 40 * t * (1 - sun) : 30 - 20 * t);
      p[3] = 255;
    }
  }
  Raster* raster = baraster_Create(size, size, 0, RASTER_TEXTURE | RASTER_FORMAT_888);
  ASSERT_NE(raster, nullptr);
  ASSERT_NE(baimras_RasterSetFromImage(raster, image.get()), nullptr);
  image.reset();
  // Kept in textures_ along with the fixture's other textures.
  Texture* sky = batextur_Create(raster);
  textures_.push_back(sky);

  Material* m = material();
  ASSERT_NE(rpmatfx_MaterialSetEffects(m, MATFX_ENVMAP), nullptr);
  ASSERT_NE(rpmatfx_MaterialSetupEnvMap(m, sky, nullptr, FALSE, 0.75f), nullptr);
  constexpr int32_t rings = 16, segments = 24;
  // A grid of 17*25 = 425 vertices. The columns at s=0 and s=segments coincide, so the seam has
  // its own copies.
  const int32_t vertices = (rings + 1) * (segments + 1);
  geometry_ = bageomet_Create(vertices, 2 * rings * segments, GEOMETRY_POSITIONS | GEOMETRY_PRELIT | GEOMETRY_NORMALS);
  ASSERT_NE(geometry_, nullptr);
  MorphTarget* target = &geometry_->morphTarget[0];
  for (int32_t r = 0; r <= rings; ++r) {
    const float polar = 3.14159265f * static_cast<float>(r) / rings;
    for (int32_t s = 0; s <= segments; ++s) {
      const float around = 2.0f * 3.14159265f * static_cast<float>(s) / segments;
      const int32_t i = r * (segments + 1) + s;
      // On a unit sphere each position is its own normal, with polar 0 at the top (+y).
      const V3d n = {std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
      target->verts[i] = n;
      target->normals[i] = n;
      geometry_->preLitLum[i] = {96, 96, 96, 255};
    }
  }
  int32_t t = 0;
  for (int32_t r = 0; r < rings; ++r) {
    for (int32_t s = 0; s < segments; ++s) {
      // `b` is the same column one ring lower. Each cell becomes two triangles, and the largest
      // index, 424, fits in 16 bits.
      const auto a = static_cast<uint16_t>(r * (segments + 1) + s);
      const auto b = static_cast<uint16_t>(a + segments + 1);
      bageomet_SetTriangleVertexIndices(geometry_, &geometry_->triangles[t++], a, static_cast<uint16_t>(a + 1), b);
      bageomet_SetTriangleVertexIndices(geometry_, &geometry_->triangles[t++], static_cast<uint16_t>(a + 1),
                                        static_cast<uint16_t>(b + 1), b);
    }
  }
  // `t` ends at 768, every triangle, all on the one material.
  for (int32_t i = 0; i < t; ++i) bageomet_SetTriangleMaterial(geometry_, &geometry_->triangles[i], m);
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  bageomet_Unlock(geometry_);
  atomic_ = atomicWith(geometry_);

  // The eye sits slightly above the equator.
  const Picture shot = shoot(atomic_, {0, 0.5f, -4});
  // The rim reflects what lies behind and around; the middle faces the camera.
  EXPECT_NE(shot.At(WIDTH / 2, HEIGHT / 2), 0xFF606060u);
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/matfx_env_sphere.png", {3, 0.002, false}));
}

// deviceName gives each instantiation its name.
INSTANTIATE_TEST_SUITE_P(Devices, EffectPictureTest, ::testing::Values(FULL_DEVICE, PLAIN_OPS_DEVICE, ONE_STAGE_DEVICE),
                         deviceName);

}  // namespace
