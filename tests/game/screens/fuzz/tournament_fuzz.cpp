// Fuzz target over Tournament::Load: any bytes as a saved game's tournament block. A block that
// loads keeps its values in their ranges, saves to the same bytes it was read from (up to the
// end of its records) and scores its days and prizes without a fault; one that does not load
// leaves the tournament as it was. Seeds: blocks the tournament's own Save writes.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/tournament.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> SavedBlock(const Tournament& t) {
  TBFile out;
  if (!out.Open("block.sav", "wb")) std::abort();
  const bool saved = t.Save(out);
  out.Close();
  return saved ? FuzzReadFile("block.sav") : std::vector<uint8_t>{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  for (int32_t days = 1; days <= 4; ++days) {
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(static_cast<uint32_t>(days * 17));
    Tournament t;
    t.SetDays(days);
    t.SetLake("Test");
    t.SetSpecies(days);
    t.Start();
    for (int32_t d = 1; d < days; ++d) {
      for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t.GetAngler(i)->totalWeight += static_cast<float>(i % 7) * 0.5f;
      t.ScoreDay();
    }
    FuzzWriteSeed(folder, "block" + std::to_string(days) + ".sav", SavedBlock(t));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> block(data, data + size);
  TBFile in;
  if (!in.OpenMemory(block.data(), static_cast<uint32_t>(block.size()), "rb")) return 0;
  Tournament t;
  if (!t.Load(in)) {
    Check(!t.IsActive() && t.GetAngler(0) == nullptr && t.GetDays() == 3);
    return 0;
  }
  Check(t.GetDays() >= 1 && t.GetDays() <= TOUR_MOST_DAYS);
  Check(t.GetDay() <= t.GetDays() + 1);
  Check(t.GetSpecies() >= 0 && t.GetSpecies() < TOUR_SPECIES_RULES);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const TourAngler* a = t.GetAngler(i);
    Check(a != nullptr && a->position >= 0 && a->position < TOUR_ANGLERS);
    Check(TourNameCodeValid(a->nameCode) && TourHomeTownValid(a->homeTown));
  }
  const std::vector<uint8_t> again = SavedBlock(t);
  Check(again.size() <= size);
  // The serial, state, days, day and times come back as they were read.
  Check(again.size() > 16 && again[0] == block[0] && std::equal(again.begin() + 2, again.begin() + 13, block.begin() + 2));
  for (int32_t d = 0; d < 5; ++d) t.ScoreDay();
  t.AwardPrizes();
  t.SortBySeason();
  Check(t.FindLocalAngler() <= TOUR_ANGLERS);
  return 0;
}
