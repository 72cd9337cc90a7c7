// The lake fished: a lure retrieved past a hundred placed fish on the test lake draws followers and
// a take, and the take's strike indicator shows in the scene's effects in front of the camera until
// it is removed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/lure_fixture.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/camera.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/transient.h"
#include "engine_picture.h"
#include "picture.h"
#include "toolbox/tbrandom.h"

namespace {

constexpr Point3F kStrikeBoat{80.0f, kLureWater, 60.0f};
constexpr float kStrikeCast = 40.0f;  // the lure lands this far beyond the boat along z

class StrikeLakeTest : public LureTest {
 protected:
  void SetUp() override {
    LureTest::SetUp();
    if (HasFatalFailure()) return;
    ResetFishModule();
    InstallFishBehaviour();
    FishRandom.Seed(2468);
    for (int i = 0; i < PLAYER_ASSISTANCE; ++i) savedHelp_[i] = ThePlayer.assistance[i];
    ThePlayer.SetSkillLevel(0);
    // The scene's boat, moved to the start of the retrieve.
    ASSERT_NE(ThePlayer.boat, nullptr);
    ThePlayer.boat->position = kStrikeBoat;
    rod = std::make_unique<Pole>();
    ThePlayer.pole = rod.get();
    rod->tip = {kStrikeBoat.x, kStrikeBoat.y + 1.5f, kStrikeBoat.z};
    angler = std::make_unique<Fisherman>(false);
    angler->position = kStrikeBoat;
    angler->castKind = CAST_LONG;
    ThePlayer.fisherman = angler.get();
  }
  void TearDown() override {
    if (ThePopulation == population.get()) ThePopulation = nullptr;
    population.reset();
    // Before the engine goes with the scene.
    ThePlayer.pole = nullptr;
    ThePlayer.fisherman = nullptr;
    angler.reset();
    rod.reset();
    for (int i = 0; i < PLAYER_ASSISTANCE; ++i) ThePlayer.assistance[i] = savedHelp_[i];
    LureTest::TearDown();  // puts the scene's rod and angler back
    ResetFishModule();
  }

  // A built population holding `count` largemouth of 2 lb in a band along the retrieve, placed
  // with the placement's own range at skill 0 and a favourite lure drawn as at spawn.
  void PlaceFish(int count) {
    population = std::make_unique<FishPopulation>();
    ThePopulation = population.get();
    population->built = true;
    population->buildCountdown = 0;
    population->random.Seed(97);
    TBRandom32& r = population->random;
    for (int i = 0; i < count; ++i) {
      auto* fish = new Fish;
      population->fish.Append(fish);
      ++population->fishCount;
      fish->species = fish->modelSpecies = SPECIES_LARGEMOUTH_BASS;
      fish->textureFamily = GetSpeciesFamily(SPECIES_LARGEMOUTH_BASS);
      fish->Reset();
      fish->weight = 2.0f;
      fish->SetFightBody(0.35f, 0.07f, 0.1f, 2.0f);
      fish->InitStamina();
      const float along = static_cast<float>(r.NextFloat()) * kStrikeCast;
      const float aside = (static_cast<float>(r.NextFloat()) - 0.5f) * 16.0f;
      const float depth = 1.0f + static_cast<float>(r.NextFloat()) * 3.0f;
      fish->position = fish->startPosition = {kStrikeBoat.x + aside, kLureWater - depth, kStrikeBoat.z + 6.0f + along};
      const float share = static_cast<float>(r.Random(8) + 14 - 3) / 21.0f;
      const float range = ((static_cast<float>(r.Random(5)) + 7.0f) * share + 1.0f + 15.0f) * 0.30487806f;
      fish->attractionRadius = fish->baseAttractionRadius = range;
      PickRandomLure(&fish->favouriteLure, &fish->favouriteColour);
      fish->UpdateBodyBounds();
    }
  }

  // The lure cast kStrikeCast beyond the boat, in the water with its splash.
  void Cast(Lure& lure) {
    PutOut(lure, {kStrikeBoat.x, kLureWater, kStrikeBoat.z + kStrikeCast});
    lure.splashCounter = 20;
    rod->lineOut = kStrikeCast + 1.0f;
    rod->slack = 0.0f;
  }

  // One frame: the population steps the fish, the reel takes in line, the lure moves.
  void Frame(Lure& lure, float dt) {
    Advance(static_cast<uint32_t>(dt * 1000.0f + 0.5f));
    population->Update(dt);
    if (rod->hookedFish == nullptr) {
      rod->reelIn = rod->reelSpeed * dt;
      rod->lineOut = std::max(rod->lineOut - rod->reelIn, 0.5f);
      rod->slack = 0.0f;
    }
    lure.Update(dt);
  }

  int Following() const {
    int n = 0;
    for (int32_t k = 0; k < population->fish.count; ++k) {
      const Fish* f = population->fish[k];
      n += f->active && (f->state == FISH_FOLLOWING || f->state == FISH_STRIKING) ? 1 : 0;
    }
    return n;
  }

  std::unique_ptr<Pole> rod;
  std::unique_ptr<Fisherman> angler;
  std::unique_ptr<FishPopulation> population;

 private:
  float savedHelp_[PLAYER_ASSISTANCE] = {};
};

TEST_F(StrikeLakeTest, ALureRetrievedThroughAHundredFishDrawsFollowersAndATakeWithinAMinute) {
  PlaceFish(100);
  Lure& lure = Make(0, 0);  // a crankbait
  Cast(lure);
  int mostFollowing = 0;
  float tookAt = -1.0f;
  const float dt = 1.0f / 60.0f;
  for (float t = 0.0f; t < 60.0f && tookAt < 0.0f; t += dt) {
    Frame(lure, dt);
    mostFollowing = std::max(mostFollowing, Following());
    if (rod->hookedFish != nullptr) tookAt = t;
  }
  EXPECT_GE(mostFollowing, 2) << "followers";
  ASSERT_GE(tookAt, 0.0f) << "no take within 60 s";
  Fish& hooked = *rod->hookedFish;
  EXPECT_EQ(hooked.nextState == FISH_HOOKED || hooked.state == FISH_HOOKED, true);
  EXPECT_EQ(hooked.hookSetTimer.limit, 2000u) << "skill 0: the longest window";
  ASSERT_NE(lake->effects->strikeIndicator, nullptr);
  // Another frame: the hooked fish stays on, no other fish takes the lure.
  Frame(lure, dt);
  EXPECT_EQ(rod->hookedFish, &hooked);
  EXPECT_EQ(hooked.state, FISH_HOOKED);
  int hookedCount = 0;
  for (int32_t k = 0; k < population->fish.count; ++k) hookedCount += population->fish[k]->state == FISH_HOOKED ? 1 : 0;
  EXPECT_EQ(hookedCount, 1);
}

TEST_F(StrikeLakeTest, TheStrikeIndicatorIsMadeAtItsScaleKeptBeforeTheCameraAndRemoved) {
  PlaceFish(1);
  Lure& lure = Make(0, 0);
  Cast(lure);
  Fish& fish = *population->fish[0];
  fish.position = {lure.position.x, lure.position.y - 1.0f, lure.position.z};
  Frame(lure, 0.02f);  // the shared values of a step
  const int32_t before = lake->effects->live.count;
  fish.TakeLure();
  TransientObject* indicator = lake->effects->strikeIndicator;
  ASSERT_NE(indicator, nullptr);
  EXPECT_EQ(lake->effects->live.count, before + 1);
  EXPECT_NEAR(indicator->shape->scale.x, kStrikeEffectScale, 1e-7f);
  EXPECT_NEAR(indicator->shape->scale.y, kStrikeEffectScale, 1e-7f);
  EXPECT_NEAR(indicator->shape->scale.z, kStrikeEffectScale, 1e-7f);
  EXPECT_TRUE(indicator->loop) << "it shows until it is removed";

  // The scene keeps it in front of its camera.
  Camera& camera = *lake->camera;
  camera.position = {50.0f, 20.0f, 30.0f};
  camera.rotation = {0.0f, 90.0f, 0.0f};  // looking along +x
  UpdateStrikeIndicator();
  EXPECT_NEAR(indicator->shape->scale.x, kStrikeIndicatorScale, 1e-7f);
  EXPECT_NEAR(indicator->shape->position.x, 50.6f, 1e-4f);
  EXPECT_NEAR(indicator->shape->position.y, 20.1f, 1e-4f);
  EXPECT_NEAR(indicator->shape->position.z, 30.0f, 1e-4f);
  camera.rotation = {30.0f, 0.0f, 0.0f};  // looking down along +z
  UpdateStrikeIndicator();
  EXPECT_NEAR(indicator->shape->position.y, 20.0f - 0.3f + 0.1f, 1e-4f);
  EXPECT_NEAR(indicator->shape->position.z, 30.0f + 0.6f * std::cos(30.0f / 57.295776f), 1e-4f);

  // A second take replaces it; removing it deletes it once.
  fish.TakeLure();
  EXPECT_EQ(lake->effects->live.count, before + 1);
  RemoveStrikeIndicator();
  EXPECT_EQ(lake->effects->strikeIndicator, nullptr);
  EXPECT_EQ(lake->effects->live.count, before);
  RemoveStrikeIndicator();
  EXPECT_EQ(lake->effects->live.count, before);
  // Deleting every effect (a landing) forgets it too.
  fish.TakeLure();
  lake->effects->DeleteObject(nullptr);
  EXPECT_EQ(lake->effects->strikeIndicator, nullptr);
  UpdateStrikeIndicator();
  RemoveStrikeIndicator();
}

TEST_F(StrikeLakeTest, TheHookSetsStrikeEffectsAreMadeAtTheStrikeScale) {
  for (const char* model : {".\\models\\strike1.dff", ".\\models\\strike2.dff", ".\\models\\strike3.dff"}) {
    SCOPED_TRACE(model);
    TransientObject* effect = CreateStrikeEffect(model);
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->shape->scale.x, kStrikeEffectScale, 1e-7f);
    EXPECT_NE(effect->shape->renderFunction, nullptr);
    EXPECT_NE(effect, lake->effects->strikeIndicator);
  }
  EXPECT_EQ(CreateStrikeEffect(".\\models\\nostrike.dff"), nullptr) << "a missing model leaves no effect";
}

// The player sees the yellow mark at the top of the view over the lake, drawn over everything.
TEST_F(StrikeLakeTest, TheStrikeIndicatorShowsAboveTheMiddleOfTheViewOverTheLake) {
  PlaceFish(1);
  Lure& lure = Make(0, 0);
  Cast(lure);
  Fish& fish = *population->fish[0];
  fish.position = {lure.position.x, lure.position.y - 1.0f, lure.position.z};
  Frame(lure, 0.02f);
  Place(*lake, 80.0f, 14.0f, 40.0f, 0.0f);
  lake->camera->rotation.x = 5.0f;
  fish.TakeLure();
  UpdateStrikeIndicator();
  lake->Render();
  const Picture shot = DevicePicture();
  WritePng(PictureOutputPath("strike_indicator.png"), shot);
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/strike_indicator.png", {8, 0.01, false}));
  // Without it the view's middle column is the lake's own.
  RemoveStrikeIndicator();
  lake->Render();
  const Picture plain = DevicePicture();
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) differing += shot.At(shot.width / 2, y) != plain.At(plain.width / 2, y) ? 1 : 0;
  EXPECT_GT(differing, shot.height / 20) << "the mark covers part of the middle column";
}

// The lure and fight views sit just under the surface, where the mark lies a little above the
// water: the player sees it there as in the boat view, and under the water deeper down.
TEST_F(StrikeLakeTest, TheStrikeIndicatorShowsAboveAndUnderTheWater) {
  PlaceFish(1);
  Lure& lure = Make(0, 0);
  Cast(lure);
  Fish& fish = *population->fish[0];
  fish.position = {lure.position.x, lure.position.y - 1.0f, lure.position.z};
  Frame(lure, 0.02f);
  struct View {
    const char* name;
    float height;  // over the water level
  };
  for (const View& view : {View{"the boat view", 2.0f}, View{"just under the surface", -0.05f},
                           View{"under the mark's own height", -0.15f}, View{"a metre down", -1.0f}}) {
    SCOPED_TRACE(view.name);
    Place(*lake, 80.0f, kLureWater + view.height, 40.0f, 0.0f);
    lake->camera->rotation.x = 0.0f;
    fish.TakeLure();
    UpdateStrikeIndicator();
    lake->Render();
    const Picture shot = DevicePicture();
    RemoveStrikeIndicator();
    lake->Render();
    const Picture plain = DevicePicture();
    int differing = 0;
    for (int y = 0; y < shot.height; ++y) differing += shot.At(shot.width / 2, y) != plain.At(plain.width / 2, y) ? 1 : 0;
    EXPECT_GT(differing, shot.height / 20) << "the mark covers part of the middle column";
  }
}

}  // namespace
