// What the career's tests share: the screen harness with the main menu, the background and the
// message box, the rivals' name tables, a lake and its fish for the tournament's days, a lake
// list of named lakes, a fixed local date, and the career's and tournament's screens replaced by
// recorders (the screens' own tests run them). A season is played headless frame by frame: the
// tournament's driver, then the career's step, as the angler's step calls them; the test puts the
// day's catch in the livewell once each day runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/screens/career.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/sim/fishpopulation.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbrandom.h"

// What the recorded screens saw: "schedule", "status", "standings", "final", "awards", "over",
// each with the career's state when it ran ("final 5"); the table at each standings screen.
struct CareerSeen {
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> standings;
  std::vector<int32_t> awardPlaces;  // the local place when the awards or the season's end ran
};
extern CareerSeen TheCareerSeen;

// The table as a tournament sends it (its day, then the records).
std::vector<uint8_t> CareerTableBytes(const Tournament& tournament);

// The career block through a file at the path (empty when Save fails), and loaded from bytes.
inline std::vector<uint8_t> SaveCareerBytes(const Career& career, const char* path) {
  return SaveBlockBytes(career, path);
}
inline bool LoadCareerBytes(Career& career, const std::vector<uint8_t>& bytes) { return LoadBlockBytes(career, bytes); }

class CareerTest : public ScreenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "LakeList.tbt" of these short names (display names "<name> Lake, XX").
  void SetLakes(const std::vector<std::string>& shortNames);
  void SetLocalDate(int year, int month, int day);
  // The five fish of a day, each of the weight (none for 0).
  void FillLivewell(float weight);
  // Plays frames until the career is gone or `frames` ran; the catch of each day is `weight` of
  // the event (1-based) it belongs to. Returns the events played to their end.
  int PlaySeason(const std::function<float(int32_t event)>& weight, int frames = 200000);
  // The tournament and the career as the loading screen leaves them: the field started.
  static void LoadEvent();

  Player player_;
  TripConditions trip_;
  TBRandomAdditive random_;
  FishStat stats_[LAKE_FISH_STATS] = {};
  std::unique_ptr<Lake> lake_;
  std::unique_ptr<FishPopulation> population_;
};
