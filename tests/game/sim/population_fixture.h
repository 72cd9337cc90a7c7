// A population test: the fish test's clock, seeded generator, flat lake 10 m deep and angler, with
// a lake file written through the lake writer and loaded as the current lake, a synthetic list of
// fish-holding places and the population made fresh. Reports are captured.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/sim/fish_fixture.h"
#include "game/sim/fishpopulation.h"
#include "game/world/lake.h"
#include "game/world/object.h"
#include "toolbox/report_fixture.h"

// A fish-holding place: an attraction structure with its flags, an unturned box about its centre and
// a matrix that only moves it there.
class TestPlace : public AttractionStructure {
 public:
  TestPlace(const Point3F& centre, uint32_t flags, const Point3F& half);
  ~TestPlace() override { Unlink(); }

  int32_t GetReserved() override { return 0; }
  uint32_t GetFlags() override { return flags; }
  const float* GetScale() override { return scale; }
  Matrix* GetMatrix() override { return &matrix; }
  const float* GetBoundingBox() override { return box; }
  float GetRadius() override { return radius; }
  Point3F* GetCenter(Point3F* out) override {
    *out = centre;
    return out;
  }

  uint32_t flags;
  Point3F centre;
  float box[6];
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float radius;
  Matrix matrix{};
};

class PopulationTest : public FishTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a lake file with these rows (the others empty) through the lake writer and makes the
  // lake read from it the current one: 70 degrees water, spring, sunny, slot 1, noon.
  Lake& UseLake(const std::vector<FishStat>& rows);
  // A new population (ThePopulation), its clock starting now.
  FishPopulation& MakePopulation();
  // An empty lake's population, already built, with the fish's behaviour installed and no jumps:
  // where a test puts its own fish and reads their rules.
  void MakeBuiltPopulation();
  // One update after `ms`.
  void Pass(uint32_t ms = 20);
  // The first build: five passes.
  void Build();
  int32_t ActiveCount() const;
  // A place linked into the attraction list.
  TestPlace& AddPlace(const Point3F& centre, uint32_t flags = 0, const Point3F& half = {1.0f, 1.0f, 1.0f});
  // A fish the population owns, reset (active) at the position.
  Fish& OwnFish(int32_t species, const Point3F& position);

  // The lure out at `at` (its depth read from there), of the class, moving at `speed`, with no
  // splash or hit pending.
  void ShowLure(const Point3F& at, int32_t lureClass, float speed);

  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<Lake> lakeFile;
  std::unique_ptr<FishPopulation> population;
  std::vector<std::unique_ptr<TestPlace>> madePlaces;
  std::string folder;
};

// A built population of no fish of its own, where a test puts its fish and shows them the lure;
// no fish is left on the rod after it.
class BuiltPopulationTest : public PopulationTest {
 protected:
  void SetUp() override {
    PopulationTest::SetUp();
    MakeBuiltPopulation();
  }
  void TearDown() override {
    pole.hookedFish = nullptr;
    PopulationTest::TearDown();
  }
};
