// The model writer's patch model (a domed quad patch and a triangle patch off one edge, textured
// and lit) drawn through the plain patch pipeline on the Direct3D 8 stand-in at a coarse and a
// fine level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rppatch.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"
#include "picture.h"
#include "platform/window.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

using namespace d3d8drivertest;

V3d unit(V3d v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

V3d cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Puts the frame at `eye`, looking at `target`.
void lookAt(Frame* frame, V3d eye, V3d target) {
  Matrix m{};
  m.at = unit({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  m.right = unit(cross({0, 1, 0}, m.at));
  m.up = cross(m.at, m.right);
  m.pos = eye;
  baframe_Transform(frame, &m, COMBINE_REPLACE);
}

Raster* rasterOf(Image* image) {
  Raster* raster = baraster_Create(image->width, image->height, 0, RASTER_TEXTURE);
  if (raster != nullptr) baimras_RasterSetFromImage(raster, image);
  baimage_Destroy(image);
  return raster;
}

struct Textures {
  Raster* crate;
  Raster* reed;
};

Material* giveRaster(Material* material, void* data) {
  const auto* textures = static_cast<const Textures*>(data);
  if (material->texture == nullptr) return material;
  const std::string name = material->texture->name;
  if (name == "crate") material->texture->raster = textures->crate;
  if (name == "reed") material->texture->raster = textures->reed;
  return material;
}

Material* takeRaster(Material* material, void*) {
  if (material->texture != nullptr) material->texture->raster = nullptr;
  return material;
}

int32_t levelOf(Atomic*, void* data) { return *static_cast<int32_t*>(data); }

class PatchPictureTest : public DriverTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(ModelwriterAttach());
    ASSERT_TRUE(MoveWindow(window_, 0, 0, 160, 120, FALSE));
    ASSERT_TRUE(Start());
  }
};

TEST_P(PatchPictureTest, ThePatchModelAtALevel) {
  int32_t level = GetParam();
  Clump* clump = ModelwriterPatches();
  ASSERT_NE(clump, nullptr);
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(clump, [](Atomic* a, void* data) { *static_cast<Atomic**>(data) = a; return a; }, &atomic);
  ASSERT_NE(atomic, nullptr);
  patchatomic_SetType(atomic, PATCH_TYPE_CHOOSE);
  ASSERT_EQ(patchatomic_GetType(atomic), PATCH_TYPE_PLAIN);
  patchlod_AtomicSetLODCallBack(atomic, levelOf, &level);
  Textures textures = {rasterOf(ModelwriterCrateImage()), rasterOf(ModelwriterReedImage())};
  ASSERT_NE(textures.crate, nullptr);
  ASSERT_NE(textures.reed, nullptr);
  PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
  patchmaterial_ForAllMaterials(mesh, giveRaster, &textures);

  RenderCamera* camera = bacamera_Create();
  Frame* eye = baframe_Create();
  batypehf_SetFrame(&camera->object, eye);
  const V2d window = {0.6f, 0.45f};
  bacamera_SetViewWindow(camera, &window);
  bacamera_SetNearClipPlane(camera, 0.5f);
  bacamera_SetFarClipPlane(camera, 80.0f);
  // Above and in front of the model (its root stands at (1.5, 0.25, -3), turned 30 degrees).
  lookAt(eye, {1.5f, 5.5f, -10.0f}, {2.6f, 0.4f, -3.0f});
  Raster* screen = baraster_Create(160, 120, 0, RASTER_CAMERA);
  Raster* depth = baraster_Create(160, 120, 0, RASTER_ZBUFFER);
  camera->frameBuffer = screen;
  camera->zBuffer = depth;

  Light* sun = balight_Create(LIGHT_DIRECTIONAL);
  Light* sky = balight_Create(LIGHT_AMBIENT);
  Frame* sunFrame = baframe_Create();
  lookAt(sunFrame, {-3.0f, 5.0f, -2.0f}, {0, 0, 0});
  balight_SetFrame(sun, sunFrame);
  const RGBAReal white = {0.9f, 0.9f, 0.85f, 1.0f}, dim = {0.25f, 0.25f, 0.3f, 1.0f};
  balight_SetColor(sun, &white);
  balight_SetColor(sky, &dim);

  const BoundingBox bounds = {{20, 20, 20}, {-20, -20, -20}};
  World* world = baworld_Create(&bounds);
  ASSERT_NE(world, nullptr);
  baworobj_AddCamera(world, camera);
  baworobj_AddLight(world, sun);
  baworobj_AddLight(world, sky);
  ASSERT_EQ(baworobj_AddClump(world, clump), world);

  uint8_t clear[4] = {24, 32, 48, 255};
  ASSERT_NE(bacamera_Clear(camera, clear, 3), nullptr);
  ASSERT_NE(bacamera_BeginUpdate(camera), nullptr);
  // The model's triangle patch runs its net the other way round from its quad patch: both sides
  // drawn, so that the picture shows the two.
  d3d8rendst_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_NE(baclump_Render(clump), nullptr);
  ASSERT_NE(bacamera_EndUpdate(camera), nullptr);

  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  ASSERT_TRUE(D3D8ReadRenderTarget(d3d8device_GetDeviceAndResetCache(), &w, &h, &pixels));
  const Picture shot = PictureFromARGB(pixels.data(), static_cast<int>(w), static_cast<int>(h));
  // Software rasterisers may differ along edges.
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/patches_level" + std::to_string(level) + ".png", {8, 0.01, false}));

  patchmaterial_ForAllMaterials(mesh, takeRaster, nullptr);
  baworobj_RemoveClump(world, clump);
  baworobj_RemoveLight(world, sun);
  baworobj_RemoveLight(world, sky);
  baworobj_RemoveCamera(world, camera);
  baworld_Destroy(world);
  balight_Destroy(sun);
  balight_Destroy(sky);
  baframe_Destroy(sunFrame);
  camera->frameBuffer = nullptr;
  camera->zBuffer = nullptr;
  bacamera_Destroy(camera);
  baframe_Destroy(eye);
  baclump_Destroy(clump);
  baraster_Destroy(textures.crate);
  baraster_Destroy(textures.reed);
  baraster_Destroy(depth);
  baraster_Destroy(screen);
}

INSTANTIATE_TEST_SUITE_P(Levels, PatchPictureTest, ::testing::Values(2, 6),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
