#include "game/screens/livewell.h"

#include <cmath>
#include <memory>
#include <vector>

#include "game/online/session.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/sim/species.h"
#include "toolbox/tbfilefields.h"

namespace {

struct LivewellSlotTable {
  LivewellFish* slots[LIVEWELL_SLOTS] = {};
};

LivewellSlotTable LivewellHeld;

bool LivewellInOnlineGame() { return TheOnlineSession != nullptr; }

// A record a saved game may hold: a species of the table and a weight a fish can have.
bool LivewellRecordIsCatch(const CatchRecord& record) {
  return record.species >= 0 && record.species < SPECIES_COUNT && std::isfinite(record.weight) && record.weight > 0.0f;
}

}  // namespace

LivewellFish::LivewellFish(const Fish& fish)
    : position(fish.position), model(CreateSpeciesShape(fish.species)), weight(fish.weight), species(fish.species) {}

LivewellFish::LivewellFish(const CatchRecord& record)
    : position(record.vector), model(CreateSpeciesShape(record.species)), weight(record.weight), species(record.species) {}

LivewellFish::LivewellFish(const LivewellFish& other)
    : position(other.position), model(CreateSpeciesShape(other.species)), weight(other.weight), species(other.species) {}

LivewellFish::~LivewellFish() { delete model; }

bool AddToLivewell(LivewellFish* fish) {
  if (fish == nullptr) return false;
  LivewellFish* carried = fish;
  for (LivewellFish*& slot : LivewellHeld.slots) {
    if (slot == nullptr || slot->weight < carried->weight) std::swap(slot, carried);
    if (carried == nullptr) return false;
  }
  if (carried == fish && LivewellInOnlineGame()) return true;
  delete carried;
  return false;
}

void RemoveFromLivewell(int32_t slot) {
  if (slot < 0 || slot >= LIVEWELL_SLOTS || LivewellHeld.slots[slot] == nullptr) return;
  delete LivewellHeld.slots[slot];
  for (int32_t i = slot; i + 1 < LIVEWELL_SLOTS; ++i) LivewellHeld.slots[i] = LivewellHeld.slots[i + 1];
  LivewellHeld.slots[LIVEWELL_SLOTS - 1] = nullptr;
}

void CloseLivewellScreen();

void ClearLivewell() {
  CloseLivewellScreen();
  for (LivewellFish*& slot : LivewellHeld.slots) {
    delete slot;
    slot = nullptr;
  }
}

float GetLivewellWeight() {
  float total = 0.0f;
  for (const LivewellFish* fish : LivewellHeld.slots)
    if (fish != nullptr) total += fish->weight;
  return total;
}

int32_t CountLivewellFish() {
  int32_t count = 0;
  for (const LivewellFish* fish : LivewellHeld.slots)
    if (fish != nullptr) ++count;
  return count;
}

const LivewellFish* GetLivewellFish(int32_t slot) {
  return slot >= 0 && slot < LIVEWELL_SLOTS ? LivewellHeld.slots[slot] : nullptr;
}

bool SaveLivewell(TBFile& file) {
  if (file.stream == nullptr || file.Eof()) return true;
  bool written = TBWriteU8(file, static_cast<uint8_t>(CountLivewellFish()));
  for (const LivewellFish* fish : LivewellHeld.slots) {
    if (fish == nullptr) break;
    CatchRecord record{};
    record.Assign(fish->position, fish->weight, fish->species);
    written = written && record.Write(file);
  }
  if (!written) TBErrorMessage("SaveLivewell: couldn't write the livewell");
  return written;
}

bool LoadLivewell(TBFile& file) {
  if (file.stream == nullptr || file.Eof()) return true;
  uint8_t countByte = 0;
  if (!TBReadU8(file, countByte)) {
    TBErrorMessage("LoadLivewell: the livewell block is cut short");
    return false;
  }
  const int32_t count = static_cast<int8_t>(countByte);
  if (count < 0 || count > LIVEWELL_SLOTS) {
    TBErrorMessage("LoadLivewell: %d fish is not a livewell", count);
    return false;
  }
  std::vector<CatchRecord> records(static_cast<size_t>(count));
  for (CatchRecord& record : records) {
    if (!record.Read(file)) {
      TBErrorMessage("LoadLivewell: the livewell block is cut short");
      return false;
    }
    if (!LivewellRecordIsCatch(record)) {
      TBErrorMessage("LoadLivewell: a fish of species %d weighing %g lb is not a catch", record.species, record.weight);
      return false;
    }
  }
  ClearLivewell();
  for (const CatchRecord& record : records) {
    auto* fish = new LivewellFish(record);
    if (AddToLivewell(fish)) delete fish;
  }
  return true;
}

void CloseLivewellScreen() {}
void RunLivewell() {}
