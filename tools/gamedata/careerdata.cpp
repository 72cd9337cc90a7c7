/*
 * Writes the career screens' setup files and award movies into a folder by handing off to the
 * shared list, tour-layout and movie writers.
 */
#include "tools/gamedata/careerdata.h"

#include <filesystem>
#include <fstream>

#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/movies.h"
#include "tools/gamedata/tourdata.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

bool WriteCareerSetupFiles(const std::string& folder, std::string& error) {
  // The && stops at the first failure, so the layout is skipped when the skill list fails.
  return WriteListFromSource(kCareerSkillList, (fs::path(folder) / kCareerSkillList).string(), error) &&
         WriteTourLayout(folder, "CareerSetup.tbi", error);
}

bool WriteCareerMovies(const std::string& folder, std::string& error) { return WriteAwardMovies(folder, error); }
