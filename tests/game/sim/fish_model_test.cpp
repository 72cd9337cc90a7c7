// Fish on models: the model writer's fish and its bones, models shared between fish, the species'
// textures, bad models and species, the level of detail, obstacles and drawing many fish.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/core/baframe.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/shape_fixture.h"
#include "platform/clock.h"
#include "toolbox/tbtimer.h"
#include "engine_picture.h"
#include "picture.h"
#include "platform/d3d8.h"
#include "platform/d3d8_glerror.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Lake queries for these tests: depth 10 everywhere, ground at -10 for any input and a water level
// of 0.
float DeepDepth(const Point3F&) { return 10.0f; }
float DeepGround(float, float) { return -10.0f; }
float Level() { return 0.0f; }

// Builds on ShapeTest's scene and folder. SetUp writes three fish models and three texture
// pictures into the folder's models directory before each test. SetUp and TearDown both reset the
// fish module, so no fish state carries over between tests.
class FishModelTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    // A fatal failure in the base SetUp leaves no scene or folder to write into, so the rest is
    // skipped.
    if (HasFatalFailure()) return;
    ResetFishModule();
    FishLake = FishLakeQueries{DeepDepth, DeepGround, Level};
    std::string error;
    // fish.dff and mixtrout.dff use the laketrout-mix texture and mixpanfish.dff uses
    // whitecrp-mix; the species test compares against these names.
    ASSERT_TRUE(ModelwriterWriteFish(folder + "/models", "fish.dff", "laketrout-mix", error)) << error;
    ASSERT_TRUE(ModelwriterWriteFish(folder + "/models", "mixtrout.dff", "laketrout-mix", error)) << error;
    ASSERT_TRUE(ModelwriterWriteFish(folder + "/models", "mixpanfish.dff", "whitecrp-mix", error)) << error;
    // One picture for each texture named by a model or a species variant, so that loading them
    // raises no reports.
    ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/laketrout-mix.png", {70, 90, 60, 255},
                                            {220, 220, 200, 255}));
    ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/RainbowT-mix.png", {60, 120, 80, 255},
                                            {240, 180, 190, 255}));
    ASSERT_TRUE(ModelwriterWriteFishPicture(folder + "/models/textures/whitecrp-mix.png", {150, 150, 120, 255},
                                            {240, 240, 230, 255}));
    // Where the lake's models find their textures.
    baimage_SetPath("./models/textures/");
    // Discards the reports raised during setup, so each test sees only its own.
    TakeReports();
  }
  void TearDown() override {
    ResetFishModule();
    ShapeTest::TearDown();
  }
  // Unlike FishTest::MakeFish, this loads the named model, leaves state and attraction radius at
  // Reset's values, and calls ApplyNode before UpdateBodyBounds.
  std::unique_ptr<Fish> NewFish(const char* model, float x, float y, float z) {
    auto fish = std::make_unique<Fish>(model);
    fish->Reset();
    fish->SetFightBody(0.4f, 0.08f, 0.12f, 2.0f);
    fish->position = {x, y, z};
    fish->ApplyNode();
    fish->UpdateBodyBounds();
    return fish;
  }
  // The camera at (0, 2, 0) looking along +z, its frame written and updated once.
  void LookAlongZ() {
    scene->camera->position = {0.0f, 2.0f, 0.0f};
    scene->camera->rotation = {0.0f, 0.0f, 0.0f};
    scene->camera->WriteFrame();
    // The update must begin successfully for the camera's frame to count; it is closed again at
    // once.
    ASSERT_TRUE(scene->camera->BeginUpdate());
    scene->camera->EndUpdate();
  }
  // Walks every atomic of the clump and keeps the first material's texture name of the last one
  // that has a texture; the result is empty when none has one.
  static std::string TextureOf(Shape* shape) {
    std::string name;
    // The callback returns its atomic so that the walk continues over the whole clump.
    baclump_ForAllAtomics(shape->clump, [](Atomic* atomic, void* data) {
      Geometry* g = atomic->geometry;
      if (g != nullptr && g->matList.numMaterials > 0 && g->matList.materials[0]->texture != nullptr) {
        *static_cast<std::string*>(data) = g->matList.materials[0]->texture->name;
      }
      return atomic;
    }, &name);
    return name;
  }
  static bool Finite(const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
};

}  // namespace

TEST_F(FishModelTest, AFishReadsTheBonesOfTheFishModel) {
  auto fish = NewFish("./models/fish.dff", 0, -3, 0);
  ASSERT_NE(fish->shape->clump, nullptr);
  EXPECT_EQ(fish->shape->animationCount, 3) << "slow swim, fast swim, turning";
  EXPECT_NEAR(fish->boneLength[FISH_BONE_TAIL], 0.2f, 1e-5);
  EXPECT_NEAR(fish->boneLength[FISH_BONE_BEND], 0.25f, 1e-5);
  EXPECT_NEAR(fish->boneLength[FISH_BONE_SECOND_BEND], 0.25f, 1e-5);
  EXPECT_GE(fish->tailTime, 0.0f);
  // The upper bound is the bend bone's 0.25 times 0.1, that is 0.025.
  EXPECT_LE(fish->tailTime, 0.25f * 0.1f);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(FishModelTest, FishOfOneModelShareItAndMayGoInAnyOrder) {
  auto first = std::make_unique<Fish>("./models/fish.dff");
  // The same path in different letter case must still find the first fish's model.
  auto second = std::make_unique<Fish>("./MODELS/FISH.DFF");
  ASSERT_NE(first->shape->clump, nullptr);
  ASSERT_NE(second->shape->clump, nullptr);
  // Each fish has its own clump, while the animation data is shared between them.
  EXPECT_NE(first->shape->clump, second->shape->clump);
  EXPECT_EQ(first->shape->animations[0], second->shape->animations[0]) << "copied, not read again";
  // Destroying the first fish must not free animations that the second still uses.
  first.reset();
  // The survivor still animates on the shared animations.
  second->Reset();
  second->SetFightBody(0.4f, 0.08f, 0.12f, 2.0f);
  second->position = {0, -3, 0};
  second->detail = FISH_DETAIL_NEAR;
  second->state = FISH_HOOKED;
  for (int i = 0; i < 20; ++i) {
    second->frameTime = 0.02f;
    // i % 3 cycles the modes 1, 2, 3, so all three animations play after the first fish has gone.
    second->animationMode = 1 + i % 3;
    second->Animate();
  }
  auto third = std::make_unique<Fish>("./models/fish.dff");
  // A fish made after the other was freed still gets the same shared animation.
  EXPECT_EQ(third->shape->animations[0], second->shape->animations[0]);
}

TEST_F(FishModelTest, TheSpeciesVariantReplacesTheFamilyTextureUnlessItIsTheSame) {
  Object trout("./models/mixtrout.dff");
  ASSERT_EQ(TextureOf(trout.shape), "laketrout-mix");
  // Species 4 with variant 3 names RainbowT-mix.png, which differs from the family texture, so the
  // texture is swapped and the result is positive.
  EXPECT_GT(ApplySpeciesTexture(&trout, 4, 3), 0);
  EXPECT_EQ(TextureOf(trout.shape), "RainbowT-mix.png");

  Object crappie("./models/mixpanfish.dff");
  EXPECT_EQ(ApplySpeciesTexture(&crappie, 5, 6), 0) << "WHITECRP-mix.png begins with whitecrp-mix";
  EXPECT_EQ(TextureOf(crappie.shape), "whitecrp-mix");
  EXPECT_EQ(ApplySpeciesTexture(&crappie, 5, 2), 0) << "no variant";
  EXPECT_EQ(ApplySpeciesTexture(&crappie, 5, 40), 0) << "no species";

  // Species 3 yields a preloaded shape that already carries its variant texture; species 35 is
  // unknown and yields nothing.
  std::unique_ptr<Shape> shape(CreateSpeciesShape(3));
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(shape->clump, nullptr);
  EXPECT_TRUE(shape->flags & SHAPE_PRELOADED);
  EXPECT_EQ(TextureOf(shape.get()), "RainbowT-mix.png");
  EXPECT_EQ(CreateSpeciesShape(35), nullptr);
}

TEST_F(FishModelTest, SmallmouthBassIsDrawnHalfAgainAsWideAndHigh) {
  // With a factor of 0.8, species 1 gives x and y 1.5 x 0.8 = 1.2 and leaves z at 0.8; the unknown
  // species 40 gets the plain factor.
  const SpeciesScale s = GetSpeciesScale(1, 0, 0.8f);
  EXPECT_FLOAT_EQ(s.x, 1.2f);
  EXPECT_FLOAT_EQ(s.y, 1.2f);
  EXPECT_FLOAT_EQ(s.z, 0.8f);
  const SpeciesScale none = GetSpeciesScale(40, 0, 0.8f);
  EXPECT_FLOAT_EQ(none.x, 0.8f);
}

TEST_F(FishModelTest, BadModelsAndSpeciesGiveAReportAndAFishThatStillSwims) {
  // cube.dff has no fish bones, so a report is raised and the tail bone length stays 0.
  auto boneless = NewFish("cube.dff", 0, -3, 0);
  const std::vector<std::string> reports = TakeReports();
  EXPECT_FALSE(reports.empty()) << "the missing bones are reported";
  EXPECT_EQ(boneless->boneLength[FISH_BONE_TAIL], 0.0f);
  auto missing = NewFish("./models/nothing.dff", 1, -3, 0);
  EXPECT_FALSE(TakeReports().empty());
  auto negative = NewFish("./models/fish.dff", 2, -3, 0);
  // Species -1 and 40 both lie outside the species the tables know.
  negative->species = -1;
  auto beyond = NewFish("./models/fish.dff", 3, -3, 0);
  beyond->species = 40;
  Fish* fish[] = {boneless.get(), missing.get(), negative.get(), beyond.get()};
  for (Fish* f : fish) f->SwimToward(0.5f, {1.0f, -0.1f, 1.0f});
  // 10000 steps of 20 ms each, switching between cruising and idle every 250 steps (5 s). Every
  // position and velocity must stay finite throughout.
  uint32_t clock = 200000;
  for (int i = 0; i < 10000; ++i) {
    clock += 20;
    PlatformSetTestClock(clock);
    for (Fish* f : fish) {
      f->state = i % 500 < 250 ? FISH_CRUISING : FISH_IDLE;
      f->nextState = f->state;
      f->Update(0.0f);
      ASSERT_TRUE(Finite(f->position)) << "update " << i;
      ASSERT_TRUE(Finite(f->velocity)) << "update " << i;
    }
  }
}

TEST_F(FishModelTest, TheLevelOfDetailFollowsTheCameraAndTheLowDetailObjectTakesThePose) {
  LookAlongZ();
  // The near boundary is 35 body lengths, 35 x 0.4 = 14 m. With the camera at z 0, z 13.5 is still
  // near, z 30 is far, and z -10 lies behind the view and is hidden.
  const struct {
    float z;
    int32_t detail;
  } cases[] = {{10.0f, FISH_DETAIL_NEAR}, {13.5f, FISH_DETAIL_NEAR}, {30.0f, FISH_DETAIL_FAR}, {-10.0f, FISH_DETAIL_HIDDEN}};
  for (const auto& c : cases) {
    auto fish = NewFish("./models/fish.dff", 0, 1.5f, c.z);
    fish->frameTime = 0.02f;
    fish->Animate();
    EXPECT_EQ(fish->detail, c.detail) << "at z " << c.z << ", 35 x 0.4 = 14 m";
  }
  // This fish is 30 m behind the camera, far past the near boundary.
  auto hooked = NewFish("./models/fish.dff", 0, 1.5f, -30.0f);
  hooked->state = FISH_HOOKED;
  hooked->Animate();
  EXPECT_EQ(hooked->detail, FISH_DETAIL_NEAR) << "a hooked fish always";

  auto far = NewFish("./models/fish.dff", 2.0f, 1.0f, 30.0f);
  // current gives the pose angles copied to the low-detail object: x 5, and y 40 plus poseAngle.
  far->current = {5.0f, 40.0f, 0.0f};
  far->lowDetail = new Object("cube.dff");
  far->Animate();
  ASSERT_EQ(far->detail, FISH_DETAIL_FAR);
  // The list is cleared before each Render, so its count reflects that call alone.
  FrameObjects.Clear();
  far->Render(scene->camera);
  EXPECT_FLOAT_EQ(far->lowDetail->shape->position.x, 2.0f);
  EXPECT_FLOAT_EQ(far->lowDetail->shape->position.z, 30.0f);
  EXPECT_FLOAT_EQ(far->lowDetail->shape->rotation.x, 5.0f);
  EXPECT_NEAR(far->lowDetail->shape->rotation.y, 40.0f + far->poseAngle, 1e-5);
  ASSERT_EQ(FrameObjects.count, 1);
  EXPECT_EQ(FrameObjects[0], far->lowDetail) << "the low-detail object draws instead";

  // A fish behind the camera adds nothing to the frame's list.
  auto hidden = NewFish("./models/fish.dff", 0, 1.5f, -10.0f);
  hidden->Animate();
  FrameObjects.Clear();
  hidden->Render(scene->camera);
  EXPECT_EQ(FrameObjects.count, 0);
}

// The angler's objects as the lake scene has them while this lives; the angler's own afterwards.
struct AnglerOnTheLake {
  AnglerOnTheLake(Boat* boat, Fisherman* figure, Pole* pole) {
    ThePlayer.lakeObjectsCreated = true;
    ThePlayer.boat = boat;
    ThePlayer.fisherman = figure;
    ThePlayer.pole = pole;
  }
  // Clears the player's pointers, so later code does not reach objects local to a finished test.
  ~AnglerOnTheLake() {
    ThePlayer.boat = nullptr;
    ThePlayer.fisherman = nullptr;
    ThePlayer.pole = nullptr;
    ThePlayer.lakeObjectsCreated = false;
  }
};

TEST_F(FishModelTest, TheAnglersRenderQueuesEveryActiveFishInListOrderBetweenTheFigureAndTheRod) {
  LookAlongZ();
  Boat boat;
  Fisherman figure;
  Pole pole;
  // In view ahead of the camera: the boat is placed by its own render, the figure and the rod by
  // their updates, which this test does not run.
  boat.position = {0.0f, 1.0f, 12.0f};
  figure.PlaceShape({0.0f, 1.5f, 12.0f}, {});
  pole.PlaceShape({0.3f, 2.0f, 12.5f}, {});
  auto near = NewFish("./models/fish.dff", 0.0f, 1.5f, 10.0f);
  auto idle = NewFish("./models/fish.dff", 0.5f, 1.5f, 11.0f);
  auto nearer = NewFish("./models/fish.dff", -0.5f, 1.5f, 8.0f);
  // The inactive fish is animated near like the others, yet it must be left out of the queue.
  idle->active = 0;
  for (Fish* fish : {near.get(), idle.get(), nearer.get()}) {
    fish->frameTime = 0.02f;
    fish->Animate();
    ASSERT_EQ(fish->detail, FISH_DETAIL_NEAR);
  }
  // Declared after the objects, so it is destroyed first and clears the player's pointers before
  // they go.
  AnglerOnTheLake angler(&boat, &figure, &pole);
  FrameObjects.Clear();
  BelowSurfaceDrawList.Clear();
  AboveSurfaceDrawList.Clear();
  ThePlayer.Render(scene->camera);
  // The list takes a new fish at its head: the last made comes first.
  const std::vector<Object*> expected = {&boat, &figure, nearer.get(), near.get(), &pole};
  ASSERT_EQ(FrameObjects.count, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(FrameObjects[static_cast<int32_t>(i)], expected[i]) << "entry " << i;
  // Entries 2 and 3 are the two fish; each must have an entry on one of the surface draw lists.
  for (int32_t index : {2, 3}) {
    bool listed = false;
    for (TBArray<DrawEntry>* list : {&BelowSurfaceDrawList, &AboveSurfaceDrawList})
      for (int32_t i = 0; i < list->count; ++i) listed |= (*list)[i].index == index;
    EXPECT_TRUE(listed) << "fish entry " << index << " is on a draw list";
  }
  // Cleared so that no list entry refers to this test's objects after they go.
  BelowSurfaceDrawList.Clear();
  AboveSurfaceDrawList.Clear();
}

// The lure reeled past a fish that follows it two units to one side, nearer the boat: the lure
// view keeps that fish in its picture, so it lands on the frame's draw list.
// The lake, lure and fish the lure view reads while this lives; none afterwards.
struct LureViewWorld {
  LureViewWorld(Lake* lake, Lure* lure, FishPopulation* population) {
    TheLake = lake;
    ThePlayer.lure = lure;
    ThePopulation = population;
  }
  // Also empties both surface draw lists, whose entries index this test's frame objects.
  ~LureViewWorld() {
    TheLake = nullptr;
    ThePlayer.lure = nullptr;
    ThePopulation = nullptr;
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
  }
};

TEST_F(FishModelTest, TheLureViewKeepsAFishFollowingCloseToTheLureOnTheFramesDrawList) {
  Lake lake;
  // Water at 10 with the boat on it, and the lure 2 under at z 10. The follower at (-1.9, 8, 9) is
  // 1.9 to one side and 1 nearer the boat.
  lake.waterLevel = 10.0f;
  Boat boat;
  Fisherman figure;
  Pole pole;
  Lure lure;
  boat.position = {0.0f, 10.0f, 0.0f};
  figure.action = FISHERMAN_LURE_OUT;
  pole.lineOut = 10.0f;
  lure.lureOut = 1;
  lure.cameraFollow = 1;
  lure.position = {0.0f, 8.0f, 10.0f};
  auto population = std::make_unique<FishPopulation>();
  auto* follower = new Fish("./models/fish.dff");  // the population deletes it
  follower->Reset();
  follower->SetFightBody(0.4f, 0.08f, 0.12f, 2.0f);
  follower->position = {-1.9f, 8.0f, 9.0f};
  follower->state = FISH_FOLLOWING;
  follower->frameTime = 0.02f;
  follower->ApplyNode();
  population->fish.Append(follower);
  AnglerOnTheLake angler(&boat, &figure, &pole);
  // Declared after the angler, so it is torn down first, before the local lake, lure and
  // population.
  LureViewWorld world(&lake, &lure, population.get());
  Camera& view = *scene->camera;
  // The camera starts near the lure; 200 updates of 0.02 s, 4 s in lure mode, let it settle.
  view.position = {0.0f, 8.8f, 7.0f};
  view.mode = CAMERA_LURE;
  for (int update = 0; update < 200; ++update) view.Update(0.02f);
  ASSERT_TRUE(view.BeginUpdate());
  view.EndUpdate();
  EXPECT_LT(view.position.y, lake.waterLevel) << "watched from under the surface";
  follower->Animate();
  EXPECT_EQ(follower->detail, FISH_DETAIL_NEAR) << "the follower is in view, near";
  FrameObjects.Clear();
  BelowSurfaceDrawList.Clear();
  AboveSurfaceDrawList.Clear();
  ThePlayer.Render(scene->camera);
  // The follower's index in FrameObjects, or -1; the under-water list names objects by that index.
  int32_t index = -1;
  for (int32_t i = 0; i < FrameObjects.count; ++i)
    if (FrameObjects[i] == follower) index = i;
  bool listed = false;
  for (int32_t i = 0; i < BelowSurfaceDrawList.count; ++i) listed |= BelowSurfaceDrawList[i].index == index;
  // index >= 0 is checked as well, so a missing follower fails even if no list entry happens to
  // match.
  EXPECT_TRUE(index >= 0 && listed) << "the follower is on the under-water draw list";
}

TEST_F(FishModelTest, AnObstacleAheadSteersTheFishClearForFiveSeconds) {
  Object rock("cube.dff");
  ASSERT_NE(rock.shape->clump, nullptr);
  // The rock's centre is 1.6 ahead along +z of a fish at (0, -3, 0), the way FishFrame.forward
  // points.
  rock.shape->position = {0.0f, -3.0f, 1.6f};
  // Marks the position pending so UpdateFrame writes it into the frame before the rock is linked
  // for collisions.
  rock.shape->pending = NODE_POSITION_PENDING;
  rock.shape->UpdateFrame();
  rock.CollisionStructure::Link();
  const struct {
    int32_t state;
    int32_t limit;
  } cases[] = {{FISH_CRUISING, 5000}, {FISH_HOOKED, 1500}};
  for (const auto& c : cases) {
    auto fish = NewFish("./models/fish.dff", 0, -3, 0);
    fish->state = c.state;
    fish->speed = 0.4f;
    fish->cruiseSpeed = 0.4f;
    // Set before each case, so the second case does not start from whatever the first left in the
    // shared FishFrame.
    FishFrame.forward = {0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(fish->AvoidCollisions()) << "state " << c.state;
    EXPECT_EQ(fish->mode, FISH_MODE_CLEAR_OBSTACLE);
    EXPECT_EQ(fish->timeLimit, c.limit);
    EXPECT_EQ(fish->timeInState, 0);
    EXPECT_TRUE(FishFrame.touched);
  }
  // A fish 20 along x is well away from the rock and finds nothing; one at z 1.4 is inside the
  // rock and finds it.
  auto clear = NewFish("./models/fish.dff", 20, -3, 0);
  clear->speed = clear->cruiseSpeed = 0.4f;
  EXPECT_FALSE(clear->AvoidCollisions());
  EXPECT_EQ(clear->FindObstacle(), nullptr);
  auto inside = NewFish("./models/fish.dff", 0, -3, 1.4f);
  EXPECT_EQ(inside->FindObstacle(), static_cast<Structure*>(static_cast<CollisionStructure*>(&rock)));
  // Unlinked so the local rock leaves the collision structures before it is destroyed.
  rock.CollisionStructure::Unlink();
}

TEST_F(FishModelTest, TwentyFishDrawForAHundredFramesWithoutAGLError) {
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  ASSERT_NE(device, nullptr);
  // The camera looks through the water: the fish swim 5 m under its surface.
  FishLake.WaterLevel = [] { return 7.0f; };
  // Takes any earlier GL error, so the per-frame checks see only errors from these frames.
  D3D8TakeGLError(device);
  std::vector<std::unique_ptr<Fish>> fish;
  for (int i = 0; i < 20; ++i) {
    // x runs from -3 in 0.3 steps up to 2.7, and z from 4 to 6 in five rows, all ahead of the
    // camera.
    fish.push_back(NewFish("./models/fish.dff", -3.0f + 0.3f * static_cast<float>(i), 1.8f, 4.0f + 0.5f * static_cast<float>(i % 5)));
    fish.back()->state = FISH_CRUISING;
    fish.back()->nextState = FISH_CRUISING;
    fish.back()->SwimToward(0.3f, {1.0f, 0.0f, 0.2f});
  }
  scene->camera->position = {0.0f, 2.0f, 0.0f};
  scene->camera->rotation = {0.0f, 0.0f, 0.0f};
  scene->camera->WriteFrame();
  uint32_t clock = 300000;
  int drawn = 0;
  for (int frame = 0; frame < 100; ++frame) {
    clock += 16;
    PlatformSetTestClock(clock);
    RenderCamera* view = scene->camera->camera;
    bacamera_SetNearClipPlane(view, 0.1f);
    bacamera_SetFarClipPlane(view, 200.0f);
    RGBA water{40, 60, 120, 255};
    bacamera_Clear(view, &water, 3);
    ASSERT_TRUE(scene->camera->BeginUpdate());
    for (auto& f : fish) {
      f->Update(0.0f);
      // Forced near each frame so every fish draws its full skinned model.
      f->detail = FISH_DETAIL_NEAR;
      drawn += f->shape->Render(scene->camera->camera);
    }
    scene->camera->EndUpdate();
    ASSERT_EQ(D3D8TakeGLError(device), 0u) << "frame " << frame;
  }
  // Twenty fish over a hundred frames make 2000 render calls; the bar is half of that.
  EXPECT_GT(drawn, 1000) << "most fish are in view";
  EXPECT_TRUE(TakeReports().empty());
  // The last frame: twenty fish across the view, over the cleared water colour.
  const Picture picture = DevicePicture();
  WritePng(PictureOutputPath("fish_twenty.png"), picture);
  int covered = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Compares the low 24 bits of each pixel with the cleared water colour, ignoring the top
      // byte.
      if ((picture.At(x, y) & 0xFFFFFFu) != 0x283C78u) ++covered;
    }
  }
  // More than 1% of the pixels must differ from the water.
  EXPECT_GT(covered, picture.width * picture.height / 100) << "the fish cover some of the view";
}

TEST_F(FishModelTest, TheLureSitsAtTheFrontOfTheModelTurnedByItsKind) {
  auto fish = NewFish("./models/fish.dff", 1.0f, -2.0f, 3.0f);
  fish->current = {0.0f, 90.0f, 0.0f};  // nose toward +x
  fish->textureFamily = 4;
  fish->weight = 3.0f;
  Point3F mouth{}, turn{};
  // With no turn and no lure asked for, only the mouth point is computed.
  fish->GetMouthPoint(&mouth, nullptr, nullptr);
  // The model's front is its nose at z 0.5; family 4 sits the lure 0.025 higher.
  EXPECT_NEAR(mouth.x, 1.0f + 0.5f, 1e-3);
  EXPECT_NEAR(mouth.y, -2.0f + 0.025f, 1e-3);
  EXPECT_NEAR(mouth.z, 3.0f, 1e-3);

  Lure lure;
  // FishTurnValue and the lure's class and id choose the turn the lure takes in the mouth; the
  // fish weighs 3 lb, over the 2 lb the topwater case names.
  const struct {
    int32_t lureClass, lureId;
    float turnValue;
    Point3F rotation;
  } cases[] = {
      {1, 3, 50.0f, {0.0f, 140.0f, 90.0f}},    // a topwater in a fish over 2 lb
      {0, 3, -50.0f, {0.0f, 40.0f, -90.0f}},   // any crank
      {1, 9, 50.0f, {0.0f, 90.0f, 0.0f}},      // topwater 9 keeps the fish's turn
      {5, 3, 50.0f, {90.0f, 135.0f, 90.0f}},   // a spinner
      {5, 34, 50.0f, {0.0f, 90.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    lure.lureClass = c.lureClass;
    lure.lureId = c.lureId;
    FishTurnValue = c.turnValue;
    fish->GetMouthPoint(&mouth, &turn, &lure);
    EXPECT_FLOAT_EQ(turn.x, c.rotation.x) << c.lureClass << " " << c.lureId;
    EXPECT_FLOAT_EQ(turn.y, c.rotation.y) << c.lureClass << " " << c.lureId;
    EXPECT_FLOAT_EQ(turn.z, c.rotation.z) << c.lureClass << " " << c.lureId;
  }
}

namespace {

// Where a fish's model is drawn: its skin blended by the matrices its nodes give the draw, then
// taken into the world by the atomic's frame; the nose (the model's foremost vertex) and the middle
// of the head (the vertices ahead of the first joint).
struct DrawnBody {
  V3d nose{}, head{};
};

// Rotates p by the matrix's right, up and at columns, weighted by x, y and z, then adds pos.
V3d IntoWorld(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x, p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// Finds the clump's last atomic and computes its skin matrices, then blends the rest vertices by
// their bone weights. The nose is the vertex with the largest rest z. The head is the average of
// all vertices whose rest z is at least the first joint's. Returns false if there is no skin, no
// hierarchy or no head vertex.
bool DrawBody(Shape* shape, DrawnBody* out) {
  Atomic* atomic = nullptr;
  baclump_ForAllAtomics(shape->clump, [](Atomic* a, void* data) {
    *static_cast<Atomic**>(data) = a;
    return a;
  }, &atomic);
  const Skin* skin = atomic != nullptr ? rpskin_GeometryGetSkin(atomic->geometry) : nullptr;
  AnimHierarchy* hierarchy = atomic != nullptr ? rpskin_AtomicGetHierarchy(atomic) : nullptr;
  const Matrix* matrices =
      skin != nullptr && hierarchy != nullptr ? rpskin_SkinComputeMatrices(atomic, skin, hierarchy) : nullptr;
  if (matrices == nullptr) return false;
  const int32_t n = atomic->geometry->numVertices;
  const V3d* rest = atomic->geometry->morphTarget[0].verts;
  std::vector<V3d> blended(static_cast<size_t>(n));
  x86matbl_BlendVertices(n, rpskin_SkinGetVertexBoneWeights(skin), rpskin_SkinGetVertexBoneIndices(skin), matrices,
                         blended.data(), rest, nullptr, nullptr, sizeof(V3d));
  // The blended positions are in model space; the atomic frame's matrix takes them into the world.
  const Matrix& frame = *baframe_GetLTM(atomic->object.frame);
  int32_t nose = 0, head = 0;
  V3d sum{};
  for (int32_t i = 0; i < n; ++i) {
    // The nose is picked from every vertex before the head filter skips any.
    if (rest[i].z > rest[nose].z) nose = i;
    if (rest[i].z < modelwriterFishJoints[0]) continue;
    const V3d w = IntoWorld(blended[static_cast<size_t>(i)], frame);
    sum = {sum.x + w.x, sum.y + w.y, sum.z + w.z};
    ++head;
  }
  if (head == 0) return false;
  out->nose = IntoWorld(blended[static_cast<size_t>(nose)], frame);
  out->head = {sum.x / static_cast<float>(head), sum.y / static_cast<float>(head), sum.z / static_cast<float>(head)};
  return true;
}

float Apart(const V3d& a, const Point3F& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

// A fish that took the lure swimming across the view, then hooked: frame by frame its own step,
// the rod's line step and the lure's, in the order the angler's frame runs them. The fight carries
// it off and turns it; each frame the model is drawn where the fish now is with its nose on the
// lure, and the one the frame's draw list holds has its head ahead of it along the fish's heading.
TEST_F(FishModelTest, AHookedFishIsDrawnWhereTheFightHoldsItWithTheLureAtItsNose) {
  LookAlongZ();
  Boat boat;
  Fisherman figure;
  Pole pole;
  Lure lure;
  boat.position = {0.0f, 1.0f, -2.0f};
  uint32_t clock = 300000;
  PlatformSetTestClock(clock);
  TBClockRestart();
  // Installed before the fish is made and updated, so its steps use the fish behaviour.
  InstallFishBehaviour();
  auto fish = NewFish("./models/fish.dff", 0.0f, -1.0f, 12.0f);
  fish->current = {0.0f, 90.0f, 0.0f};
  fish->frameTime = 0.02f;
  fish->ApplyNode();
  fish->Animate();
  ASSERT_EQ(fish->detail, FISH_DETAIL_NEAR);
  DrawnBody taking{};
  ASSERT_TRUE(DrawBody(fish->shape, &taking));
  Point3F mouth{};
  fish->GetMouthPoint(&mouth, nullptr, nullptr);
  // Before the hook, the drawn nose must lie within 0.01 of the computed mouth point.
  ASSERT_LT(Apart(taking.nose, mouth), 0.01f) << "a free fish's drawn nose is its mouth point";
  const Point3F took = fish->position;

  fish->state = fish->nextState = FISH_HOOKED;
  fish->hookSet = 1;
  fish->stamina = fish->baseStamina = 1000.0f;
  fish->recoveryFactor = 1.0f;
  pole.tip = {0.0f, 2.0f, 1.0f};
  pole.lineOut = 11.0f;
  pole.hookedFish = fish.get();
  lure.lureOut = 1;
  AnglerOnTheLake angler(&boat, &figure, &pole);
  // Only the lure is given; there is no lake and no population.
  LureViewWorld world(nullptr, &lure, nullptr);
  // The reel held: the line draws the fish in each frame as well as its own step moves it.
  float worst = 0.0f;
  int32_t worstFrame = -1;
  for (int32_t frame = 0; frame < 100; ++frame) {
    // Each frame ticks the clock 20 ms, then runs the fish, the line and the lure in that order.
    PlatformSetTestClock(clock += 20);
    fish->Update(0.0f);
    pole.reeling = true;
    pole.reelIn = 0.05f;
    pole.UpdateLineTension();
    lure.Update(0.02f);
    DrawnBody now{};
    ASSERT_TRUE(DrawBody(fish->shape, &now));
    // Keeps the worst nose-to-lure distance and its frame for the failure message.
    const float off = Apart(now.nose, lure.position);
    if (off > worst) {
      worst = off;
      worstFrame = frame;
    }
  }
  // Straight-line distance from where the fish took the lure.
  const float moved = std::hypot(fish->position.x - took.x, fish->position.y - took.y, fish->position.z - took.z);
  ASSERT_GT(moved, 0.5f) << "the fight carried the fish off";
  // The lure sits 0.005 under the nose (the mouth point's offset for the family).
  EXPECT_LT(worst, 0.01f) << "the drawn nose " << worst << " from the lure at frame " << worstFrame;

  FrameObjects.Clear();
  fish->Render(scene->camera);
  ASSERT_EQ(FrameObjects.count, 1);
  ASSERT_EQ(FrameObjects[0], fish.get()) << "the hooked fish is on the frame's list";
  DrawnBody drawn{};
  ASSERT_TRUE(DrawBody(FrameObjects[0]->shape, &drawn));
  EXPECT_LT(Apart(drawn.nose, lure.position), 0.01f)
      << "the drawn nose at " << drawn.nose.x << " " << drawn.nose.y << " " << drawn.nose.z << ", the lure at "
      << lure.position.x << " " << lure.position.y << " " << lure.position.z;
  // The at column of the shape's matrix gives the fish's heading.
  const Matrix* heading = fish->shape->GetMatrix();
  const V3d along{drawn.nose.x - drawn.head.x, drawn.nose.y - drawn.head.y, drawn.nose.z - drawn.head.z};
  const float length = std::hypot(along.x, along.y, along.z);
  ASSERT_GT(length, 0.0f);
  // Cosine of the angle between head-to-nose and the heading; above 0.98 means within about 11.5
  // degrees.
  const float cosine = (along.x * heading->at.x + along.y * heading->at.y + along.z * heading->at.z) / length;
  EXPECT_GT(cosine, 0.98f) << "the drawn head points along the fish's heading";
  // Cleared so the list holds no pointer to the fish after it is freed.
  FrameObjects.Clear();
}
