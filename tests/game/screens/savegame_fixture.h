// What the saved games' tests share: an angler folder "Player0" in the scratch folder, a lake
// list of two lakes ("Alpha", "Bravo"), the rivals' names and fish statistics a tournament needs
// (tour_fixture.h), a lake of the trip, and a running game whose every saved value differs from
// the defaults: trip conditions, skill, lake values and clock, the boat's placement held for the
// scene, two fish in the livewell, and for modes 1 and 2 a started tournament (and a career).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/screens/screen_fixture.h"
#include "game/screens/savegame.h"
#include "game/world/lake.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbrandom.h"

// What a load may change, for "nothing changed" checks.
struct SavedState {
  int32_t mode = 0;
  int32_t skill = 0;
  std::string lake;
  int32_t season = 0, weather = 0, airTemperature = 0;
  const void* tournament = nullptr;
  const void* career = nullptr;
  int32_t livewellFish = 0;
  float livewellWeight = 0.0f;
  bool lakePending = false, boatPlaced = false;
  bool operator==(const SavedState&) const = default;
};

class SaveGameTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The running game of a mode (a tournament started, a career set up and played to its second
  // event for mode 2).
  void MakeGame(int32_t mode);
  // Saves under the next free number; the file's name ("" when the save failed).
  std::string Save(int32_t mode, const char* description);
  // Ends the running tournament and career, empties the livewell and puts defaults in every value
  // a save carries: the program as freshly started.
  void FreshState();
  SavedState State() const;
  std::vector<uint8_t> FileOf(const std::string& name) { return ReadBytes("Player0/" + name); }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) { WriteBytes("Player0/" + name, bytes); }

  Player player_;
  TripConditions trip_;
  OnlineImports online_{};
  FishStat stats_[LAKE_FISH_STATS] = {};
  TBRandomAdditive random_;
  std::unique_ptr<Lake> lake_;
};
