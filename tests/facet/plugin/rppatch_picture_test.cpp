// The model writer's patch model (a domed quad patch and a triangle patch off one edge, textured
// and lit) drawn through the plain patch pipeline on the Direct3D 8 stand-in at a coarse and a
// fine level; and its skinned twin drawn through the skinned patch pipeline, posed by "x.anm".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rpskin.h"
#include "facet/plugin/rpskin_d3d8_fixture.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"
#include "facet/world/clump_fixture.h"
#include "picture.h"
#include "platform/window.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

using namespace d3d8drivertest;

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

class PatchPictures : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(ModelwriterAttach());
    ASSERT_TRUE(MoveWindow(window_, 0, 0, 160, 120, FALSE));
    ASSERT_TRUE(Start());
  }

  // The clump's patch atomic drawn at `level`, from `from` looking at `to`, under a sun and the
  // sky, and read back. A model built here has textures without pictures: `giveTextures` lends
  // them the writer's for the picture.
  Picture shoot(Clump* clump, Atomic* atomic, int32_t level, V3d from, V3d to, bool giveTextures) {
    patchlod_AtomicSetLODCallBack(atomic, levelOf, &level);
    Textures textures = {nullptr, nullptr};
    PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
    if (giveTextures) {
      textures = {rasterOf(ModelwriterCrateImage()), rasterOf(ModelwriterReedImage())};
      EXPECT_NE(textures.crate, nullptr);
      EXPECT_NE(textures.reed, nullptr);
      if (textures.crate == nullptr || textures.reed == nullptr) return {};
      patchmaterial_ForAllMaterials(mesh, giveRaster, &textures);
    }

    auto camera = owned(bacamera_Create());
    auto eye = owned(baframe_Create());
    batypehf_SetFrame(&camera->object, eye.get());
    const V2d window = {0.6f, 0.45f};
    bacamera_SetViewWindow(camera.get(), &window);
    bacamera_SetNearClipPlane(camera.get(), 0.5f);
    bacamera_SetFarClipPlane(camera.get(), 80.0f);
    LookAt(eye.get(), from, to);
    auto screen = owned(baraster_Create(160, 120, 0, RASTER_CAMERA));
    auto depth = owned(baraster_Create(160, 120, 0, RASTER_ZBUFFER));
    camera->frameBuffer = screen.get();
    camera->zBuffer = depth.get();

    auto sun = owned(balight_Create(LIGHT_DIRECTIONAL));
    auto sky = owned(balight_Create(LIGHT_AMBIENT));
    auto sunFrame = owned(baframe_Create());
    LookAt(sunFrame.get(), {-3.0f, 5.0f, -2.0f}, {0, 0, 0});
    balight_SetFrame(sun.get(), sunFrame.get());
    const RGBAReal white = {0.9f, 0.9f, 0.85f, 1.0f}, dim = {0.25f, 0.25f, 0.3f, 1.0f};
    balight_SetColor(sun.get(), &white);
    balight_SetColor(sky.get(), &dim);

    const BoundingBox bounds = {{20, 20, 20}, {-20, -20, -20}};
    World* world = baworld_Create(&bounds);
    Picture shot;
    if (world != nullptr) {
      baworobj_AddCamera(world, camera.get());
      baworobj_AddLight(world, sun.get());
      baworobj_AddLight(world, sky.get());
      EXPECT_EQ(baworobj_AddClump(world, clump), world);

      uint8_t clear[4] = {24, 32, 48, 255};
      EXPECT_NE(bacamera_Clear(camera.get(), clear, 3), nullptr);
      EXPECT_NE(bacamera_BeginUpdate(camera.get()), nullptr);
      // The model's triangle patch runs its net the other way round from its quad patch: both
      // sides drawn, so that the picture shows the two.
      d3d8rendst_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      EXPECT_NE(baclump_Render(clump), nullptr);
      EXPECT_NE(bacamera_EndUpdate(camera.get()), nullptr);

      shot = DevicePicture();
      baworobj_RemoveClump(world, clump);
      baworobj_RemoveLight(world, sun.get());
      baworobj_RemoveLight(world, sky.get());
      baworobj_RemoveCamera(world, camera.get());
      baworld_Destroy(world);
    }

    if (giveTextures) {
      patchmaterial_ForAllMaterials(mesh, takeRaster, nullptr);
      baraster_Destroy(textures.crate);
      baraster_Destroy(textures.reed);
    }
    sun.reset();
    sky.reset();
    sunFrame.reset();
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    camera.reset();
    eye.reset();
    depth.reset();
    screen.reset();
    return shot;
  }
};

Atomic* onlyAtomic(Clump* clump) {
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(clump, [](Atomic* a, void* data) { *static_cast<Atomic**>(data) = a; return a; }, &atomic);
  return atomic;
}

class PatchPictureTest : public PatchPictures, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PatchPictureTest, ThePatchModelAtALevel) {
  const int32_t level = GetParam();
  auto clump = owned(ModelwriterPatches());
  ASSERT_NE(clump, nullptr);
  Atomic* atomic = onlyAtomic(clump.get());
  ASSERT_NE(atomic, nullptr);
  patchatomic_SetType(atomic, PATCH_TYPE_CHOOSE);
  ASSERT_EQ(patchatomic_GetType(atomic), PATCH_TYPE_PLAIN);
  // Above and in front of the model (its root stands at (1.5, 0.25, -3), turned 30 degrees).
  const Picture shot = shoot(clump.get(), atomic, level, {1.5f, 5.5f, -10.0f}, {2.6f, 0.4f, -3.0f}, true);
  // Software rasterisers may differ along edges.
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/patches_level" + std::to_string(level) + ".png", {8, 0.01, false}));
}

INSTANTIATE_TEST_SUITE_P(Levels, PatchPictureTest, ::testing::Values(2, 6),
                         [](const ::testing::TestParamInfo<int32_t>& info) { return "Level" + std::to_string(info.param); });

using SkinnedPatchPictureTest = PatchPictures;

// The skinned patch model read from its file with its pictures beside it as the game reads a
// model, bound and posed by "x.anm" at the start and half a second in, at level 6.
TEST_F(SkinnedPatchPictureTest, TheSkinnedPatchModelBendsWithItsAnimation) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string error;
  ASSERT_TRUE(ModelwriterWriteAll(folder.path, error)) << error;
  ASSERT_TRUE(AnimwriterWriteChain(folder.path, error)) << error;
  ASSERT_NE(baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite), 0);
  ASSERT_NE(baimage_RegisterImageFormat("png", rtpng_ImageRead, nullptr), 0);
  ASSERT_NE(baimage_SetPath((folder.path + "/").c_str()), nullptr);
  auto animation = ownedBy<rphanim_AnimationDestroy>(rphanim_AnimationRead((folder.path + "/x.anm").c_str()));
  ASSERT_NE(animation, nullptr);
  auto clump = owned(readClumpFile(folder.path + "/skinpatches.dff"));
  baimage_SetPath("");
  ASSERT_NE(clump, nullptr);
  Atomic* atomic = onlyAtomic(clump.get());
  ASSERT_NE(atomic, nullptr);
  EXPECT_EQ(patchatomic_GetType(atomic), PATCH_TYPE_SKIN);
  AnimHierarchy* hierarchy = bindSkinnedAtomic(clump.get(), atomic, animation.get());
  ASSERT_NE(hierarchy, nullptr);

  const struct {
    float time;
    const char* golden;
  } poses[] = {{0.0f, "facet/golden/skinned_patches_rest.png"}, {0.5f, "facet/golden/skinned_patches_bent.png"}};
  std::vector<Picture> shots;
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.golden);
    ASSERT_EQ(rphanim_HierarchySetCurrentAnimTime(hierarchy, pose.time), 1);
    ASSERT_EQ(rphanim_HierarchyUpdateMatrices(hierarchy), 1);
    // Above the model and off to its right, where the turn about z does not hide its surface.
    shots.push_back(shoot(clump.get(), atomic, 6, {5.5f, 4.5f, -7.5f}, {1.0f, 1.0f, -3.0f}, false));
    // Software rasterisers may differ along edges.
    EXPECT_TRUE(MatchesGolden(shots.back(), pose.golden, {8, 0.01, false}));
  }
  ASSERT_EQ(shots.size(), 2u);
  ASSERT_EQ(shots[0].width, shots[1].width);
  int differing = 0;
  for (int y = 0; y < shots[0].height; ++y)
    for (int x = 0; x < shots[0].width; ++x) differing += shots[0].At(x, y) != shots[1].At(x, y) ? 1 : 0;
  EXPECT_GT(differing, shots[0].width * shots[0].height / 10) << "the chain bent the surface";
}

}  // namespace
