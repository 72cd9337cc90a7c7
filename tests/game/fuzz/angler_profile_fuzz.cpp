// Fuzz target over the angler's profile file ("Player0\Player.sav") as selecting an angler reads
// it, and over the angler list that reads its names. Whatever the file holds, the skill level is
// 0..4, the tackle slot 0..4, every text is terminated inside its field, a file cut short is kept
// aside as it was, and a profile that loaded and saves again reads back whole with the same name,
// skill and slot. Seeds: profiles the
// profile's own writer saves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/player.h"
#include "toolbox/tbarray.h"

namespace {

constexpr const char* kFolder = "Player0";

void Check(bool condition) {
  if (!condition) std::abort();
}

template <size_t N>
void CheckTerminated(const char (&text)[N]) {
  Check(std::memchr(text, 0, N) != nullptr);
}

void CheckInRange(const Player& p) {
  Check(p.skillLevel >= 0 && p.skillLevel <= PLAYER_SKILL_HIGHEST);
  Check(p.currentTackleSlot >= 0 && p.currentTackleSlot < PLAYER_TACKLE_SLOTS);
  CheckTerminated(p.name);
  CheckTerminated(p.homeTown);
  CheckTerminated(p.homeState);
  CheckTerminated(p.netName);
  CheckTerminated(p.lastLake);
  for (const SpeciesRecord& r : p.biggestCatches) CheckTerminated(r.lake);
  for (const TournamentResult& r : p.tournamentResults) CheckTerminated(r.lake);
}

bool Load(Player& p) {
  ProfileEntry entry{};
  std::strcpy(entry.folder, kFolder);
  return p.Select(entry);
}

void WriteSeeds(const std::string& folder) {
  std::filesystem::create_directories(kFolder);
  Player p;
  p.SetName("Seed Angler");
  p.SetCity("Ely");
  p.SetState("NV");
  p.SetNetName("seed");
  p.skillLevel = 3;
  p.controlOption = -3;
  p.currentTackleSlot = 2;
  p.RecordBiggestCatch(CaughtFish{4, 6.5f, {1.0f, 1.1f, 1.2f}, 3}, "Test");
  p.RecordTournamentResult(TournamentResult{22.5f, "Test", 2, 7, 11});
  p.RecordCareerResult(CareerResult{40, 3, 1, 2, 5});
  if (p.SaveProfile()) FuzzWriteSeed(folder, "filled.sav", FuzzReadFile("Player0/Player.sav"));
  Player plain;
  plain.SetName("B");
  if (plain.SaveProfile()) FuzzWriteSeed(folder, "plain.sav", FuzzReadFile("Player0/Player.sav"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input starts from an empty folder: a profile cut short is moved aside, and what earlier
  // inputs left there must not decide this one.
  std::filesystem::remove_all(kFolder);
  std::filesystem::create_directories(kFolder);
  FuzzWriteFile("Player0/Player.sav", data, size);
  Player p;
  const bool whole = Load(p);
  CheckInRange(p);
  // A profile cut short is kept aside byte for byte, and the folder lists no angler until it saves.
  if (!whole) Check(FuzzReadFile("Player0/Player.sav.bad") == std::vector<uint8_t>(data, data + size));

  TBArray<ProfileEntry> found(TBARRAY_ZERO, 5);
  p.FindProfiles(found);
  Check(found.count == (whole ? 1 : 0));
  if (found.count == 1) CheckTerminated(found[0].name);

  if (!p.SaveProfile()) return 0;
  Player again;
  Check(Load(again));
  CheckInRange(again);
  Check(std::strcmp(again.name, p.name) == 0);
  Check(again.skillLevel == p.skillLevel && again.currentTackleSlot == p.currentTackleSlot);
  return 0;
}
