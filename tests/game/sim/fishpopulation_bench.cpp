// One frame of the fish population at 120 frames a second: 100 active largemouth in a band along a
// lure retrieved through them, one of them hooked, 200 collision objects among them, on a flat
// lake 10 m deep, at skill 0. Beside it, the same population with every fish given its behaviour
// tick (and the 50 ms tick) on every pass. Goal: the population's step under 5 % of a 120 fps frame
// (0.42 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/object.h"
#include "game/world/player.h"
#include "toolbox/tbrandom.h"

namespace {

constexpr int kPopulationFish = 100;
constexpr int kPopulationRocks = 200;
constexpr float kPopulationFrame = 1.0f / 120.0f;
constexpr float kPopulationRetrieve = 40.0f;  // metres of retrieve, then the lure is cast again
constexpr float kPopulationReel = 0.75f;      // metres a second

float PopulationBenchDepth(const Point3F&) { return 10.0f; }
float PopulationBenchGround(float, float) { return -10.0f; }
float PopulationBenchLevel() { return 0.0f; }

// A round obstacle: a collision structure with a centre and a radius.
class PopulationBenchRock : public CollisionStructure {
 public:
  PopulationBenchRock(const Point3F& c, float r) : centre(c), radius(r) {
    box[0] = box[1] = box[2] = r;
    box[3] = box[4] = box[5] = -r;
    matrix.right = {1, 0, 0};
    matrix.up = {0, 1, 0};
    matrix.at = {0, 0, 1};
    matrix.pos = {c.x, c.y, c.z};
    Link();
  }
  ~PopulationBenchRock() override { Unlink(); }
  int32_t GetReserved() override { return 0; }
  uint32_t GetFlags() override { return 0; }
  const float* GetScale() override { return scale; }
  Matrix* GetMatrix() override { return &matrix; }
  const float* GetBoundingBox() override { return box; }
  float GetRadius() override { return radius; }
  Point3F* GetCenter(Point3F* out) override {
    *out = centre;
    return out;
  }

  Point3F centre;
  float radius;
  float box[6];
  float scale[3] = {1, 1, 1};
  Matrix matrix{};
};

struct PopulationBenchLake {
  std::unique_ptr<Boat> boat;
  std::unique_ptr<Pole> pole;
  std::unique_ptr<Lure> lure;
  std::unique_ptr<Fisherman> angler;
  std::unique_ptr<FishPopulation> population;
  std::vector<std::unique_ptr<PopulationBenchRock>> rocks;
  float retrieved = 0.0f;

  PopulationBenchLake() {
    ResetFishModule();
    InstallFishBehaviour();
    FishLake = FishLakeQueries{PopulationBenchDepth, PopulationBenchGround, PopulationBenchLevel};
    ThePlayer.SetSkillLevel(0);
    boat = std::make_unique<Boat>(nullptr);
    boat->position = {0.0f, 0.0f, 0.0f};
    ThePlayer.boat = boat.get();
    pole = std::make_unique<Pole>();
    ThePlayer.pole = pole.get();
    pole->tip = {0.0f, 1.5f, 0.0f};
    lure = std::make_unique<Lure>(nullptr);
    ThePlayer.lure = lure.get();
    angler = std::make_unique<Fisherman>(false);
    angler->position = boat->position;
    angler->castKind = CAST_LONG;
    ThePlayer.fisherman = angler.get();
    lure->lureClass = LURE_CRANK;
    lure->lureId = 1;
    lure->lureOut = 1;
    Cast();

    population = std::make_unique<FishPopulation>();
    ThePopulation = population.get();
    population->built = true;
    population->buildCountdown = 0;
    population->random.Seed(97);
    FishRandom.Seed(2468);
    TBRandom32& r = population->random;
    for (int i = 0; i < kPopulationFish; ++i) {
      auto* fish = new Fish;
      population->fish.Append(fish);
      ++population->fishCount;
      fish->species = fish->modelSpecies = SPECIES_LARGEMOUTH_BASS;
      fish->textureFamily = GetSpeciesFamily(SPECIES_LARGEMOUTH_BASS);
      fish->Reset();
      fish->weight = 2.0f;
      fish->SetFightBody(0.35f, 0.07f, 0.1f, 2.0f);
      fish->InitStamina();
      const float along = static_cast<float>(r.NextFloat()) * kPopulationRetrieve;
      const float aside = (static_cast<float>(r.NextFloat()) - 0.5f) * 16.0f;
      fish->position = fish->startPosition = {aside, -1.0f - static_cast<float>(r.NextFloat()) * 3.0f, 6.0f + along};
      fish->attractionRadius = fish->baseAttractionRadius = 6.0f;
      PickRandomLure(&fish->favouriteLure, &fish->favouriteColour);
      fish->UpdateBodyBounds();
    }
    // One is on the line.
    Fish* hooked = population->fish[0];
    hooked->state = hooked->nextState = FISH_HOOKED;
    hooked->stamina = 1000.0f;
    pole->hookedFish = hooked;
    for (int i = 0; i < kPopulationRocks; ++i) {
      const Point3F c{(static_cast<float>(r.NextFloat()) - 0.5f) * 40.0f, -5.0f, static_cast<float>(r.NextFloat()) * 50.0f};
      rocks.push_back(std::make_unique<PopulationBenchRock>(c, 0.5f + static_cast<float>(r.NextFloat()) * 1.5f));
    }
  }

  ~PopulationBenchLake() {
    rocks.clear();
    ThePopulation = nullptr;
    population.reset();
    ThePlayer.boat = nullptr;
    ThePlayer.pole = nullptr;
    ThePlayer.lure = nullptr;
    ThePlayer.fisherman = nullptr;
    ResetFishModule();
  }

  void Cast() {
    lure->position = {0.0f, -1.0f, 6.0f + kPopulationRetrieve};
    lure->depth = 1.0f;
    lure->speed = kPopulationReel;
    lure->velocity = {0.0f, 0.0f, -kPopulationReel};
    lure->splashCounter = 20;
    retrieved = 0.0f;
  }

  // The reel pulls the lure toward the boat; at the boat it is cast again.
  void MoveLure() {
    const float step = kPopulationReel * kPopulationFrame;
    lure->position.z -= step;
    lure->motionFlags = (lure->motionFlags & LURE_REEL_PULLS) != 0 ? 0u : static_cast<uint32_t>(LURE_REEL_PULLS);
    if (lure->splashCounter > 0) --lure->splashCounter;
    retrieved += step;
    if (retrieved >= kPopulationRetrieve) Cast();
  }
};

void BM_FishPopulationFrame(benchmark::State& state) {
  PopulationBenchLake lake;
  for (auto _ : state) {
    lake.MoveLure();
    lake.population->Update(kPopulationFrame);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FishPopulationFrame)->Unit(benchmark::kMicrosecond);

// Every active fish with its behaviour tick (and the 50 ms tick) on every pass.
void BM_FishPopulationFrameEveryFishTicks(benchmark::State& state) {
  PopulationBenchLake lake;
  PopulationState& flags = FishPopulationState;
  for (auto _ : state) {
    lake.MoveLure();
    for (int32_t k = 0; k < lake.population->fish.count; ++k) {
      Fish* f = lake.population->fish[k];
      if (!f->active) continue;
      flags.tickFlag = true;
      flags.fishTickFlag = true;
      f->Update(kPopulationFrame);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FishPopulationFrameEveryFishTicks)->Unit(benchmark::kMicrosecond);

}  // namespace
