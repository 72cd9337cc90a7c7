// The model writer's prelit, textured cube drawn through the portable pipelines on the Direct3D 8
// stand-in: instanced and lit on the processor, submitted as immediate-mode triangles.
#include <gtest/gtest.h>

#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/world/bamateri.h"
#include "facet/world/bapipew.h"
#include "facet/world/bapipew_internal.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"
#include "picture.h"
#include "platform/window.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

using namespace d3d8drivertest;

Material* texturedMaterial(Material* material, void* data) {
  if (material->texture != nullptr) *static_cast<Material**>(data) = material;
  return material;
}

class PortablePictureTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(ModelwriterAttach());
    ASSERT_TRUE(MoveWindow(window_, 0, 0, 160, 120, FALSE));
    ASSERT_TRUE(Start());
  }
};

TEST_F(PortablePictureTest, APrelitTexturedCubeLitByItsLamp) {
  auto cube = owned(ModelwriterCube());
  ASSERT_NE(cube, nullptr);
  // The crate texture's picture, made on the device.
  Material* crate = nullptr;
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(cube.get(), [](Atomic* a, void* data) { *static_cast<Atomic**>(data) = a; return a; }, &atomic);
  ASSERT_NE(atomic, nullptr);
  bageomet_ForAllMaterials(atomic->geometry, texturedMaterial, &crate);
  ASSERT_NE(crate, nullptr);
  auto image = owned(ModelwriterCrateImage());
  Raster* raster = baraster_Create(image->width, image->height, 0, RASTER_TEXTURE);
  ASSERT_NE(raster, nullptr);
  ASSERT_NE(baimras_RasterSetFromImage(raster, image.get()), nullptr);
  image.reset();
  crate->texture->raster = raster;

  RenderCamera* camera = nullptr;
  baclump_ForAllCameras(cube.get(), [](RenderCamera* c, void* data) { *static_cast<RenderCamera**>(data) = c; return c; }, &camera);
  ASSERT_NE(camera, nullptr);
  // Up and to the right of the cube, looking at its centre, so that three faces show: two crate
  // faces and the translucent glass top under the lamp.
  LookAt(camera->object.frame, {3.0f, 3.5f, -5.0f}, {0, 0, 0});
  auto screen = owned(baraster_Create(160, 120, 0, RASTER_CAMERA));
  auto depth = owned(baraster_Create(160, 120, 0, RASTER_ZBUFFER));
  camera->frameBuffer = screen.get();
  camera->zBuffer = depth.get();

  const BoundingBox bounds = {{20, 20, 20}, {-20, -20, -20}};
  auto world = owned(baworld_Create(&bounds));
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(baworobj_AddClump(world.get(), cube.get()), world.get());

  // The portable pipelines the world module opened; the default material pipeline is the
  // portable one, there being no platform one.
  ASSERT_NE(world::pipelines.portable.atomic, nullptr);
  ASSERT_EQ(bapipew_GetDefaultMaterialPipeline(), world::pipelines.portable.material);
  atomic->pipeline = world::pipelines.portable.atomic;

  uint8_t clear[4] = {24, 32, 48, 255};
  ASSERT_NE(bacamera_Clear(camera, clear, 3), nullptr);
  ASSERT_NE(bacamera_BeginUpdate(camera), nullptr);
  ASSERT_NE(baclump_Render(cube.get()), nullptr);
  ASSERT_NE(bacamera_EndUpdate(camera), nullptr);

  const Picture shot = DevicePicture();
  // Software rasterisers may differ along edges.
  EXPECT_TRUE(MatchesGolden(shot, "facet/golden/portable_cube.png", {8, 0.01, false}));

  atomic->pipeline = nullptr;
  baworobj_RemoveClump(world.get(), cube.get());
  world.reset();
  camera->frameBuffer = nullptr;
  camera->zBuffer = nullptr;
  cube.reset();
}

}  // namespace
