/*
 * Sets up the world each population test runs in. SetUp makes a temporary folder for the process
 * and test, and zeroes the angler's assistance. UseLake writes a lake into that folder through the
 * lake writer, loads it back and makes it TheLake. MakePopulation creates the population and
 * reseeds both generators, and Pass moves the fixture's clock and the population forward by the
 * same span. TearDown clears each global before freeing the object it points to.
 */
#include "game/sim/population_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "game/sim/fish.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "toolbox/tbtimer.h"
#include "tools/gamedata/lakebuilder.h"

// The box holds the positive half extents and then their negatives, and the radius is the
// half-diagonal: half {1,2,2} gives box {1,2,2,-1,-2,-2} and radius 3. Link comes last, so the
// place is listed only after every field is set.
TestPlace::TestPlace(const Point3F& c, uint32_t f, const Point3F& half) : flags(f), centre(c) {
  box[0] = half.x;
  box[1] = half.y;
  box[2] = half.z;
  box[3] = -half.x;
  box[4] = -half.y;
  box[5] = -half.z;
  radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
  matrix.right = {1.0f, 0.0f, 0.0f};
  matrix.up = {0.0f, 1.0f, 0.0f};
  matrix.at = {0.0f, 0.0f, 1.0f};
  matrix.pos = {c.x, c.y, c.z};
  Link();
}

void PopulationTest::SetUp() {
  FishTest::SetUp();
  reports = std::make_unique<ReportCapture>();
  // The process id and the test's name together keep parallel runs and separate tests out of each
  // other's files.
  folder = (std::filesystem::temp_directory_path() /
            ("tidewake-population-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
  std::filesystem::create_directories(folder);
  for (float& a : ThePlayer.assistance) a = 0.0f;
}

void PopulationTest::TearDown() {
  if (ThePopulation == population.get()) ThePopulation = nullptr;
  population.reset();
  madePlaces.clear();
  TheLake = nullptr;
  lakeFile.reset();
  for (FishStat& s : LakeFishStats) s = FishStat{};
  for (float& a : ThePlayer.assistance) a = 0.0f;
  std::filesystem::remove_all(folder);
  reports.reset();
  FishTest::TearDown();
}

Lake& PopulationTest::UseLake(const std::vector<FishStat>& rows) {
  Lake source;
  FillTestLake(source, LakeBuildParams{});
  // Slots past the given rows get an empty FishStat: with three rows, slots 0 to 2 are filled and
  // every other slot is cleared.
  for (int32_t i = 0; i < LAKE_FISH_STATS; ++i) source.fishStats[i] = i < static_cast<int32_t>(rows.size()) ? rows[i] : FishStat{};
  const std::string path = folder + "/Pond.lke";
  EXPECT_TRUE(source.Save(path.c_str()));
  // TheLake is cleared before lakeFile is replaced, so it never points at a freed Lake while the
  // new one loads.
  TheLake = nullptr;
  lakeFile = std::make_unique<Lake>(path.c_str());
  EXPECT_TRUE(lakeFile->loaded);
  Lake& lake = *lakeFile;
  lake.waterTemperature = 70;
  lake.season = 0;
  lake.weather = 0;
  lake.lightingSlot = 1;
  lake.hour = 12;
  lake.startHour = 6;
  lake.endHour = 18;
  TheLake = &lake;
  return lake;
}

FishPopulation& PopulationTest::MakePopulation() {
  TBTimer().Elapsed(0);  // the population's clock starts at the clock's last reading
  population = std::make_unique<FishPopulation>();
  ThePopulation = population.get();
  FishRandom.Seed(12345);
  population->random.Seed(777);
  return *population;
}

void PopulationTest::MakeBuiltPopulation() {
  UseLake({});
  MakePopulation();
  // The population is marked built by hand, with its countdown at zero, instead of going through
  // Build's passes.
  population->built = true;
  population->buildCountdown = 0;
  InstallFishBehaviour();
  FishPopulationState.tickFlag = false;
}

void PopulationTest::ShowLure(const Point3F& at, int32_t lureClass, float speed) {
  lure.lureOut = 1;
  lure.position = at;
  lure.depth = -at.y;
  lure.splashCounter = 0;
  lure.hitFlag = 0;
  lure.lureClass = lureClass;
  lure.speed = speed;
  lure.velocity = {};
}

void PopulationTest::Pass(uint32_t ms) {
  Advance(ms);
  // The population sees the same span in seconds, so the default 20 ms becomes 0.02.
  population->Update(static_cast<float>(ms) * 0.001f);
}

void PopulationTest::Build() {
  for (int i = 0; i < 5; ++i) Pass();
}

int32_t PopulationTest::ActiveCount() const {
  int32_t n = 0;
  for (int32_t k = 0; k < population->fish.count; ++k) n += population->fish[k]->active ? 1 : 0;
  return n;
}

TestPlace& PopulationTest::AddPlace(const Point3F& centre, uint32_t flags, const Point3F& half) {
  madePlaces.push_back(std::make_unique<TestPlace>(centre, flags, half));
  return *madePlaces.back();
}

// The population's list takes the raw pointer, and fishCount rises with it. Reset runs after the
// species and family are set and before the position is set, and the bounds are then refreshed
// from the final position.
Fish& PopulationTest::OwnFish(int32_t species, const Point3F& position) {
  auto* fish = new Fish;
  population->fish.Append(fish);
  ++population->fishCount;
  fish->species = fish->modelSpecies = species;
  fish->textureFamily = GetSpeciesFamily(species);
  fish->Reset();
  fish->SetFightBody(0.4f, 0.08f, 0.12f, 2.0f);
  fish->position = fish->startPosition = position;
  fish->UpdateBodyBounds();
  return *fish;
}
