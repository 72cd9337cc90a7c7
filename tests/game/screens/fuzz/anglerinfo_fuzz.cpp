// Fuzz target over Tournament::UpdateAnglerInfo: any bytes as the host's table of the field. A
// table that is taken has the day and positions checked for, sends back the same bytes but for
// the first two words of each record, and sorts; one that is refused changes nothing. Seeds: the
// tables a started and scored tournament writes.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/tournament.h"
#include "toolbox/tbrandom.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> TableOf(const Tournament& t) {
  uint8_t bytes[TOUR_TABLE_BYTES];
  t.WriteAnglerInfo(bytes);
  return std::vector<uint8_t>(bytes, bytes + TOUR_TABLE_BYTES);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(seed * 101);
    Tournament t;
    t.SetDays(4);
    t.Start();
    for (uint32_t d = 1; d < seed; ++d) t.ScoreDay();
    FuzzWriteSeed(folder, "table" + std::to_string(seed) + ".bin", TableOf(t));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tournament t;
  t.SetDays(4);
  if (!t.UpdateAnglerInfo(data, static_cast<uint32_t>(size))) {
    Check(!t.IsActive() && t.GetAngler(0) == nullptr);
    return 0;
  }
  Check(size == TOUR_TABLE_BYTES && t.GetDay() <= 5);
  std::vector<uint8_t> expected(data, data + size);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) std::fill_n(expected.begin() + 1 + i * TOUR_RECORD_BYTES, 8, 0);
  Check(TableOf(t) == expected);
  t.SortByWeight();
  bool seen[TOUR_ANGLERS] = {};
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const TourAngler* a = t.GetAngler(i);
    Check(a->position == i && !seen[i]);
    seen[i] = true;
  }
  Check(t.FindLocalAngler() <= TOUR_ANGLERS);
  return 0;
}
