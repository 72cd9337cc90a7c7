// The small scene: the menus' scene without a lake.
#include "game/world/smallscene.h"

#include <gtest/gtest.h>

#include "facet/core/bacamera.h"
#include "facet/world/baworld.h"
#include "game/world/camera.h"
#include "game/world/overlay_fixture.h"
#include "game/world/scene.h"

namespace {

class SmallSceneTest : public EngineTest {};

TEST_F(SmallSceneTest, TheFirstSceneMadeIsCurrentAndItsDestructionClearsThePointer) {
  ASSERT_TRUE(StartEngine());
  EXPECT_EQ(CurrentScene, scene);
  {
    SmallScene second;
    EXPECT_EQ(CurrentScene, scene) << "a second scene does not replace the current one";
  }
  EXPECT_EQ(CurrentScene, scene);
  delete scene;
  scene = nullptr;
  EXPECT_EQ(CurrentScene, nullptr);
}

TEST_F(SmallSceneTest, ItsWorldReachesTenEachWayAndItsCameraStandsAtTheOrigin) {
  ASSERT_TRUE(StartEngine());
  ASSERT_NE(scene->world, nullptr);
  EXPECT_FLOAT_EQ(scene->world->boundingBox.sup.x, 10.0f);
  EXPECT_FLOAT_EQ(scene->world->boundingBox.inf.y, -10.0f);
  ASSERT_NE(scene->camera, nullptr);
  EXPECT_FLOAT_EQ(scene->camera->camera->farPlane, 100.0f);
  EXPECT_FLOAT_EQ(scene->camera->camera->nearPlane, 0.5f);
  EXPECT_EQ(scene->camera->Width(), 800);
  EXPECT_EQ(scene->camera->Height(), 600);
  EXPECT_FLOAT_EQ(scene->camera->position.x, 0.0f);
  EXPECT_TRUE(scene->aboveWater);
  scene->Render();
  EXPECT_FLOAT_EQ(scene->camera->camera->farPlane, 1000.0f) << "the render's far clip";
}

TEST_F(SmallSceneTest, ItsRenderClearsTheViewToBlack) {
  ASSERT_TRUE(StartEngine());
  const Picture shot = Frame();
  ASSERT_EQ(shot.width, 800);
  int lit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) lit += (shot.At(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

TEST_F(SmallSceneTest, WithoutAnEngineItHoldsNothingAndDrawsNothing) {
  SmallScene bare;
  EXPECT_EQ(bare.camera, nullptr);
  EXPECT_EQ(bare.world, nullptr);
  EXPECT_EQ(bare.GetAmbientLight(), nullptr);
  bare.Update(0.1f);
  bare.Render();
  EXPECT_EQ(CurrentScene, &bare);
}

}  // namespace
