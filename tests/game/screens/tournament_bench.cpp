// Scoring a tournament day: Tournament::ScoreDay of a field of 100 on a lake with bass, and a
// whole 4-day field (start, four days, prizes), beside the baseline of the same number of
// generator draws and two sorts of 100 records. Goal: a day scores in well under 1 ms, inside the
// frame in which it runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "game/screens/tournament.h"
#include "game/world/lake.h"
#include "toolbox/tbrandom.h"

namespace {

const FishStat kBenchFishStats[LAKE_FISH_STATS] = {
    {0, 10.0f, 6.0f, 2.5f, 30},  {1, 7.0f, 4.0f, 2.0f, 20},    {22, 6.0f, 3.5f, 1.5f, 10}, {4, 30.0f, 15.0f, 6.0f, 5},
    {5, 4.0f, 2.0f, 1.0f, 5},     {25, 40.0f, 25.0f, 10.0f, 3}, {26, 35.0f, 20.0f, 9.0f, 2}, {17, 12.0f, 7.0f, 3.0f, 6},
    {21, 2.0f, 1.0f, 0.5f, 4},    {19, 5.0f, 3.0f, 1.0f, 3},    {27, 4.0f, 2.0f, 1.0f, 2},  {9, 30.0f, 15.0f, 5.0f, 4},
    {3, 15.0f, 8.0f, 3.0f, 2},    {6, 3.0f, 1.5f, 0.6f, 5},     {33, 0.5f, 0.3f, 0.25f, 10}, {2, 4.0f, 2.5f, 1.0f, 3},
    {34, 12.0f, 7.0f, 3.0f, 2},   {14, 60.0f, 30.0f, 10.0f, 1},
};

// The bench's lake and its fish table for the life of a run.
class BenchLake {
 public:
  BenchLake() {
    std::memcpy(saved_, LakeFishStats, sizeof saved_);
    TheLake = &lake_;
    std::memcpy(LakeFishStats, kBenchFishStats, sizeof saved_);
  }
  ~BenchLake() {
    TheLake = nullptr;
    std::memcpy(LakeFishStats, saved_, sizeof saved_);
  }

 private:
  FishStat saved_[LAKE_FISH_STATS];
  Lake lake_;
};

class CountingBenchRandom : public TBRandom16 {
 public:
  uint32_t Next() override {
    ++draws;
    return TBRandom16::Next();
  }
  int64_t draws = 0;
};

// The raw draws of one day of the field at its current places.
int64_t DrawsOfADay(Tournament& t) {
  CountingBenchRandom random;
  RivalDay day;
  day.random = &random;
  day.lake = TheLake;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    TourAngler copy = *t.GetAngler(i);
    copy.SimulateDay(i, day);
  }
  return random.draws;
}

void TournamentScoreDay(benchmark::State& state) {
  BenchLake lake;
  for (auto _ : state) {
    state.PauseTiming();
    TBSharedRandom.DefaultSeed();
    auto t = std::make_unique<Tournament>();
    t->SetDays(4);
    t->Start();
    state.ResumeTiming();
    t->ScoreDay();
    benchmark::DoNotOptimize(t->GetAngler(0)->totalWeight);
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(TournamentScoreDay)->Unit(benchmark::kMicrosecond);

void TournamentFourDays(benchmark::State& state) {
  BenchLake lake;
  for (auto _ : state) {
    TBSharedRandom.DefaultSeed();
    Tournament t;
    t.SetDays(4);
    t.Start();
    for (int d = 0; d < 4; ++d) t.ScoreDay();
    benchmark::DoNotOptimize(t.GetAngler(0)->prize);
  }
}
BENCHMARK(TournamentFourDays)->Unit(benchmark::kMicrosecond);

// The same number of raw draws as a day makes, and two sorts of the 100 records by weight.
void TournamentDayBaseline(benchmark::State& state) {
  BenchLake lake;
  TBSharedRandom.DefaultSeed();
  Tournament t;
  t.SetDays(4);
  t.Start();
  const int64_t draws = DrawsOfADay(t);
  state.counters["draws"] = static_cast<double>(draws);
  std::unique_ptr<TourAngler[]> records(new TourAngler[TOUR_ANGLERS]);
  std::copy_n(t.GetAngler(0), TOUR_ANGLERS, records.get());
  TBRandom16 random;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int64_t i = 0; i < draws; ++i) sum += random.Next();
    for (int sort = 0; sort < 2; ++sort) {
      std::stable_sort(records.get(), records.get() + TOUR_ANGLERS,
                       [](const TourAngler& a, const TourAngler& b) { return a.totalWeight > b.totalWeight; });
      records[sort].totalWeight += static_cast<float>(sum & 7);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(records[0].totalWeight);
  }
}
BENCHMARK(TournamentDayBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
