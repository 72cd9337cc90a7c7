// The career screens' data (game/screens/careerscreens.h): their layouts, the skill list and the
// award movies.
//
//   "CareerSetup.tbv"   "CareerSetup.tbi" and "CareerSkill.txt" (number-valued, section 1:
//                       1 "Easy", 2 "Medium", 3 "Hard")
//   "Tournament.tbv"    "CareerSchedule.tbi", beside the tournament's status and cheat layouts
//   "CareerAwards.tbv"  "CareerAwards.tbi" (the second page hidden and disabled until Next)
//   "CareerOver.tbv"    "CareerOver.tbi"
//   "AVIs"              "Gold.avi", "Silver.avi", "Bronze.avi" and the "F" ones, small movies of
//                       the movie generator with a sound track
#pragma once

#include <string>

constexpr const char* kCareerSkillList = "CareerSkill.txt";

// The layouts "CareerSetup.tbi", "CareerSchedule.tbi", "CareerAwards.tbi" and "CareerOver.tbi" are
// described in tools/gamedata/layouts/ (layoutsource.h).

// Writes "CareerSetup.tbi" and the skill list into the folder; false with a reason.
bool WriteCareerSetupFiles(const std::string& folder, std::string& error);
// Writes the six award movies into the folder (made when missing); false with a reason. Each
// movie's frames differ by name, so a wrong movie shows.
bool WriteCareerMovies(const std::string& folder, std::string& error);
