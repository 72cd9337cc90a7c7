// Fuzz target over SaveGame::Read, the staging read of a saved game: the first byte picks the game
// mode, the rest is the file. A file that is taken holds values in their ranges and the blocks of
// its mode; the running game is never touched, taken or not. Seeds: a trip, a tournament and a
// career saved by SaveGame::Save.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/savegame.h"
#include "game/screens/tournament.h"
#include "game/world/player.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> SavedGame(int32_t mode) {
  TheScreens.gameMode = mode;
  SaveGameEntry entry;
  entry.mode = mode;
  std::snprintf(entry.description, sizeof entry.description, "Seed %d", mode);
  if (!SaveGame::Save(entry)) std::abort();
  std::vector<uint8_t> bytes = FuzzReadFile(std::string("Player0/") + entry.fileName);
  bytes.insert(bytes.begin(), static_cast<uint8_t>(mode));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  // The trip conditions reseed the shared random numbers from the clock: one that stands still
  // makes the same seeds on every run.
  PlatformSetTestClock(100000);
  const std::string lakes = "Alpha\nAlpha two\nAlpha Lake\nBravo\nBravo two\nBravo Lake\n";
  FuzzWriteFile(LAKELIST_FILE, lakes.data(), lakes.size());
  LakeList::Load();
  std::snprintf(ThePlayer.folder, sizeof ThePlayer.folder, "Player0");
  if (CreateDirectoryA("Player0", nullptr) == FALSE) std::abort();
  TBSharedRandom.DefaultSeed();
  TBSharedRandom.Seed(5);
  TheTripConditions.SetLake("Bravo", "Bravo Lake");
  TheScreens.savedBoatPosition = {12.5f, 1.0f, -40.0f};
  CatchRecord fish{};
  fish.Assign({1.0f, -2.0f, 3.0f}, 3.5f, 1);
  AddToLivewell(new LivewellFish(fish));
  FuzzWriteSeed(folder, "trip.sav", SavedGame(GAMEMODE_FISHING_TRIP));
  TheScreens.tournament = new Tournament;
  TheScreens.tournament->SetLake("Bravo");
  TheScreens.tournament->Start();
  FuzzWriteSeed(folder, "tournament.sav", SavedGame(GAMEMODE_TOURNAMENT));
  if (StartCareer() == nullptr) std::abort();
  TheScreens.tournament->Start();
  TheTripConditions.SetLake("Bravo", "Bravo Lake");
  FuzzWriteSeed(folder, "career.sav", SavedGame(GAMEMODE_CAREER));
  EndCareer();
  delete TheScreens.tournament;
  TheScreens.tournament = nullptr;
  ClearLivewell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t mode = data[0] % SAVEGAME_MODES;
  std::vector<uint8_t> file(data + 1, data + size);
  TBFile in;
  if (!in.OpenMemory(file.data(), static_cast<uint32_t>(file.size()), "rb")) return 0;
  SaveGameStage stage;
  const bool taken = SaveGame::Read(in, mode, stage);
  Check(TheScreens.tournament == nullptr && TheScreens.career == nullptr && CountLivewellFish() == 0);
  if (!taken) return 0;
  Check(stage.version <= SAVEGAME_VERSION && stage.skill <= SAVEGAME_HIGHEST_SKILL);
  Check(std::strlen(stage.description) <= SAVEGAME_DESCRIPTION_CHARS);
  Check(LakeList::Find(stage.trip.lakeName) >= 0 && std::strstr(stage.trip.lakeName, "..") == nullptr);
  Check(stage.trip.season >= 0 && stage.trip.season <= 3 && stage.trip.weather >= 0 && stage.trip.weather <= 2);
  Check(stage.livewell.size() <= static_cast<size_t>(LIVEWELL_SLOTS));
  Check((stage.tournament != nullptr) == (mode != GAMEMODE_FISHING_TRIP));
  Check((stage.career != nullptr) == (mode == GAMEMODE_CAREER));
  if (stage.career != nullptr) Check(stage.career->IsStarted() && stage.career->GetEvents() >= 1);
  return 0;
}
