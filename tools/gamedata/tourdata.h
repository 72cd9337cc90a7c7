// The tournament set-up screen's data (game/screens/toursetup.h): its layout and list files.
//
// List files (the selectors' format, game/screens/gkselectorbutton.h; the fixed ones kept in
// tools/gamedata/lists/):
//   "TourSkill.txt"    number-valued, section 1: 1 "Easy", 2 "Medium", 3 "Hard"
//   "TourSpecies.txt"  "Black Bass", "Pike", "Walleye", "Catfish", "Panfish" (items 0 to 4)
//   "TourDays.txt"     "1 Day" .. "4 Days" (items 0 to 3)
//   "TourLakes.txt"    a section a species item (item i in section i + 1): the titles of the
//                      lakes whose statistics hold fish of the species' group, in lake-list order
//   "TourSeasons.txt"  number-valued, a section a lake of "LakeList.tbt" (lake i in section i + 1)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/tripdata.h"

constexpr const char* kTourSkillList = "TourSkill.txt";
constexpr const char* kTourSpeciesList = "TourSpecies.txt";
constexpr const char* kTourDaysList = "TourDays.txt";
constexpr const char* kTourLakeList = "TourLakes.txt";
constexpr const char* kTourSeasonList = "TourSeasons.txt";

// The species rules the set-up offers, in the species selector's order.
constexpr int32_t kTourSetupRules[5] = {0, 1, 2, 3, 5};

// The layouts, described in tools/gamedata/layouts/ (layoutsource.h): the set-up "TourSetup.tbi";
// the day status "TourStatus.tbi" and the cheat dialog "TourCheat.tbi" ("Tournament.tbv"), the
// standings ("TourStandings.tbv") and the final results ("TourFinal.tbv"), for
// game/screens/tourscreens.h; the lake information dialog ("LakeInfo.tbv", game/screens/lakeinfo.h):
// "LakeInfo.tbi" on a free trip, "LakeInfoT.tbi" (with the weigh-in button 21005) in a tournament
// or career.

// One lake of the set-up and the species rules whose group its statistics hold.
struct TourLake {
  TripLake lake;
  std::vector<int32_t> rules{0, 1, 2, 3, 5};
};

// The rules whose group the species of a lake's statistics records fall in.
std::vector<int32_t> TourLakeRules(const std::vector<int32_t>& statSpecies);
std::string TourLakeListText(const std::vector<TourLake>& lakes);
// Writes "TourSetup.tbi" and every list file into the folder; false with a reason.
bool WriteTourSetupFiles(const std::string& folder, const std::vector<TourLake>& lakes, std::string& error);
// Writes the named layout (a ".tbi" from its description file) into the folder; false with a reason.
bool WriteTourLayout(const std::string& folder, const char* name, std::string& error);
