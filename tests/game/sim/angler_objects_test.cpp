// The angler's objects on the lake: the boat, the figure, the rod and the lure are objects that
// load their models from "./models/" and queue themselves for drawing where they stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/shape_fixture.h"

namespace {

using AnglerObjectsTest = ShapeTest;

}  // namespace

TEST_F(AnglerObjectsTest, TheAnglersObjectsLoadTheirModelsAndQueueWhereTheyStand) {
  std::filesystem::create_directories(Path("models"));
  for (const char* name : {"R61.dff", "Fisherman.dff", "Fisherwoman.dff", "FishingPole.dff", "FishingPoleTop.dff", "Lure.dff"}) {
    Copy("cube.dff", std::string("models/") + name);
  }
  auto boat = std::make_unique<Boat>();
  auto man = std::make_unique<Fisherman>();
  auto woman = std::make_unique<Fisherman>(true);
  auto pole = std::make_unique<Pole>();
  auto lure = std::make_unique<Lure>("./models/Lure.dff");
  Object* objects[] = {boat.get(), man.get(), woman.get(), pole.get(), lure.get()};
  for (Object* object : objects) ASSERT_NE(object->shape->clump, nullptr);

  boat->position = {3.0f, 0.0f, 40.0f};
  boat->rotation = {0.0f, 90.0f, 0.0f};
  lure->position = {1.0f, -0.5f, 30.0f};
  lure->hidden = 0;  // out on the water: a lure on the rod draws nothing
  scene->camera->position = {0.0f, 2.0f, 0.0f};
  scene->camera->rotation = {0.0f, 0.0f, 0.0f};
  scene->camera->WriteFrame();
  ASSERT_TRUE(scene->camera->BeginUpdate());
  scene->camera->EndUpdate();
  // The frame's object list as a new frame has it, whatever an earlier test rendered.
  FrameObjects.Clear();
  boat->Render(scene->camera);
  lure->Render(scene->camera);
  EXPECT_FLOAT_EQ(boat->shape->position.z, 40.0f);
  EXPECT_FLOAT_EQ(boat->shape->rotation.y, 90.0f);
  EXPECT_FLOAT_EQ(boat->GetMatrix()->pos.x, 3.0f);
  EXPECT_FLOAT_EQ(lure->GetMatrix()->pos.y, -0.5f);
  EXPECT_EQ(FrameObjects.count, 2);
  EXPECT_GE(AboveSurfaceDrawList.count + BelowSurfaceDrawList.count, 2);
}

TEST_F(AnglerObjectsTest, WithoutTheirModelsTheObjectsStandEmpty) {
  Boat boat;
  Pole pole;
  EXPECT_EQ(boat.shape->clump, nullptr);
  EXPECT_EQ(pole.shape->clump, nullptr);
  boat.position = {0.0f, 0.0f, 10.0f};
  scene->camera->position = {0.0f, 2.0f, 0.0f};
  scene->camera->WriteFrame();
  ASSERT_TRUE(scene->camera->BeginUpdate());
  scene->camera->EndUpdate();
  boat.Render(scene->camera);
  EXPECT_EQ(FrameObjects.count, 1) << "an empty shape is queued and draws nothing";
  EXPECT_EQ(boat.shape->Render(scene->camera->camera), 0);
}
