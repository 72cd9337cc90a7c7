// Fuzz target over LoadLivewell: any bytes as a saved game's livewell block. A refused block
// leaves the livewell as it was; a taken one holds at most five fish of the species table,
// heaviest first, with finite positive weights, and saves again to a block it takes back. Seeds:
// blocks SaveLivewell writes.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/livewell.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "toolbox/tbfile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Gathers the weights of occupied slots in slot order, skipping slots where GetLivewellFish
// returns null.
std::vector<float> LivewellFuzzWeights() {
  std::vector<float> weights;
  for (int32_t slot = 0; slot < LIVEWELL_SLOTS; ++slot)
    if (const LivewellFish* fish = GetLivewellFish(slot)) weights.push_back(fish->weight);
  return weights;
}

// Saves the livewell to the named file, then reads the file back one byte at a time. A failed open
// or save aborts through Check.
std::string LivewellFuzzSaved(const char* name) {
  TBFile file;
  Check(file.Open(name, "wb"));
  Check(SaveLivewell(file));
  file.Close();
  TBFile in;
  Check(in.Open(name, "rb"));
  std::string bytes;
  char c = 0;
  while (in.Read(&c, 1) == 1) bytes += c;
  return bytes;
}

// Builds one fish of the given species and weight at a fixed position. When AddToLivewell returns
// true the fish is deleted here, so only a false return leaves it in the livewell.
void LivewellFuzzOffer(int32_t species, float weight) {
  CatchRecord record{};
  record.Assign(Point3F{1.0f, 2.0f, 3.0f}, weight, species);
  auto* fish = new LivewellFish(record);
  if (AddToLivewell(fish)) delete fish;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  ClearLivewell();
  FuzzWriteSeed(folder, "empty.bin", LivewellFuzzSaved("seed.bin"));
  // The seeds are an empty livewell, a single walleye, and then that walleye plus four pike, five
  // fish in all.
  LivewellFuzzOffer(SPECIES_WALLEYE, 3.5f);
  FuzzWriteSeed(folder, "one.bin", LivewellFuzzSaved("seed.bin"));
  for (float w : {7.25f, 1.0f, 2.5f, 9.0f}) LivewellFuzzOffer(SPECIES_NORTHERN_PIKE, w);
  FuzzWriteSeed(folder, "five.bin", LivewellFuzzSaved("seed.bin"));
  ClearLivewell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearLivewell();
  // One 1.25 sauger is stocked first, so a refused block must leave exactly {1.25} behind.
  LivewellFuzzOffer(SPECIES_SAUGER, 1.25f);
  FuzzWriteFile("Livewell.bin", data, size);
  TBFile file;
  Check(file.Open("Livewell.bin", "rb"));
  const bool taken = LoadLivewell(file);
  file.Close();
  const std::vector<float> weights = LivewellFuzzWeights();
  if (!taken) Check(weights == std::vector<float>{1.25f});
  Check(weights.size() <= static_cast<size_t>(LIVEWELL_SLOTS));
  Check(static_cast<int32_t>(weights.size()) == CountLivewellFish());
  for (size_t i = 0; i < weights.size(); ++i) {
    Check(std::isfinite(weights[i]) && weights[i] > 0.0f);
    if (i > 0) Check(weights[i - 1] >= weights[i]);
    const LivewellFish* fish = GetLivewellFish(static_cast<int32_t>(i));
    Check(fish->species >= 0 && fish->species < SPECIES_COUNT);
  }
  // A taken block is saved, the livewell is cleared and the save is reloaded. Getting the same
  // weights back proves the round trip.
  if (taken) {
    const std::string again = LivewellFuzzSaved("again.bin");
    ClearLivewell();
    TBFile in;
    Check(in.Open("again.bin", "rb"));
    Check(LoadLivewell(in));
    Check(LivewellFuzzWeights() == weights);
  }
  // Emptied so the next input and the seed writer start from nothing.
  ClearLivewell();
  return 0;
}
