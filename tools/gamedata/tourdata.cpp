/*
 * Builds the tournament set-up screen's files: the fixed lists written from their sources, a
 * lakes-by-species list and a seasons list made from the given lakes, then the set-up layout.
 * TourLakeRules picks a lake's species rules from its statistics, and TourLakeListText groups lake
 * titles under each species heading. WriteTourSetupFiles writes them in that order and stops at
 * the first failure.
 */
#include "tools/gamedata/tourdata.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/sim/species.h"
#include "tools/gamedata/layoutsource.h"

namespace {

namespace fs = std::filesystem;

// The five section headings, index-aligned with kTourSetupRules, so item 4, "Panfish", pairs with
// rule 5.
constexpr const char* kSpeciesNames[5] = {"Black Bass", "Pike", "Walleye", "Catfish", "Panfish"};

bool WriteText(const std::string& file, const std::string& text, std::string& error) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  // A failed open or a failed write both leave the stream failed, so this one check catches
  // either.
  if (!out) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace

std::vector<int32_t> TourLakeRules(const std::vector<int32_t>& statSpecies) {
  std::vector<int32_t> rules;
  // A rule is kept when any species maps to its family, so rules come out in kTourSetupRules order
  // without duplicates; empty input gives an empty list.
  for (int32_t rule : kTourSetupRules)
    if (std::any_of(statSpecies.begin(), statSpecies.end(),
                    [rule](int32_t species) { return GetSpeciesFamily(species) == rule; }))
      rules.push_back(rule);
  return rules;
}

std::string TourLakeListText(const std::vector<TourLake>& lakes) {
  std::string text;
  for (int32_t item = 0; item < 5; ++item) {
    text += std::string("#") + kSpeciesNames[item] + "\n";
    // For example, a lake with rules {0, 3} is listed under "#Black Bass" and "#Catfish"; each
    // section keeps the lakes' input order.
    for (const TourLake& lake : lakes)
      if (std::find(lake.rules.begin(), lake.rules.end(), kTourSetupRules[item]) != lake.rules.end())
        text += lake.lake.name + "\n";
  }
  return text;
}

bool WriteTourSetupFiles(const std::string& folder, const std::vector<TourLake>& lakes, std::string& error) {
  const fs::path at(folder);
  for (const char* name : {kTourSkillList, kTourSpeciesList, kTourDaysList})
    if (!WriteListFromSource(name, (at / name).string(), error)) return false;
  std::vector<TripLake> trips;
  // The seasons list needs only the plain TripLake, so the rules are dropped here.
  for (const TourLake& lake : lakes) trips.push_back(lake.lake);
  if (!WriteText((at / kTourLakeList).string(), TourLakeListText(lakes), error) ||
      !WriteText((at / kTourSeasonList).string(), TripSeasonListText(trips), error))
    return false;
  return WriteTourLayout(folder, "TourSetup.tbi", error);
}

bool WriteTourLayout(const std::string& folder, const char* name, std::string& error) {
  return WriteLayoutFromSource(name, (fs::path(folder) / name).string(), error);
}
