#include "tools/gamedata/tourdata.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/sim/species.h"
#include "tools/gamedata/gamelayout.h"

const char* const kTourSetupLayout =
    "widget 65 id=13000 x=0 y=0 width=756 height=430 border=1\n"
    "widget 13 id=13001 x=20 y=14 width=716 height=32 style=0x312 ink=1,255,255,255,255 font=\"Arial22.tbf\""
    " text=\"Tournament\"\n"
    "widget 13 id=13015 x=30 y=66 width=150 height=24 style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\"Species\"\n"
    "widget 67 id=13016 x=190 y=62 width=200 list=\"TourSpecies.txt\"\n"
    "widget 13 id=13002 x=30 y=106 width=150 height=24 style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\"Lake\"\n"
    "widget 67 id=13007 x=190 y=102 width=200 list=\"TourLakes.txt\" section=1\n"
    "widget 13 id=13003 x=30 y=146 width=150 height=24 style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\"Season\"\n"
    "widget 67 id=13008 x=190 y=142 width=200 list=\"TourSeasons.txt\" look=0x81 section=1\n"
    "widget 13 id=13004 x=30 y=186 width=150 height=24 style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\"Skill Level\"\n"
    "widget 67 id=13006 x=190 y=182 width=200 list=\"TourSkill.txt\" look=0x81 section=1\n"
    "widget 13 id=13005 x=30 y=226 width=150 height=24 style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\"Days\"\n"
    "widget 67 id=13009 x=190 y=222 width=200 list=\"TourDays.txt\"\n"
    "widget 65 id=13014 x=440 y=62 width=276 height=220 border=0\n"
    "widget 66 id=13011 x=60 y=350 caption=\"LOAD\"\n"
    "widget 66 id=13012 x=320 y=350 caption=\"START\"\n"
    "widget 66 id=13013 x=580 y=350 caption=\"CANCEL\"\n";

namespace {

namespace fs = std::filesystem;

constexpr const char* kSpeciesNames[5] = {"Black Bass", "Pike", "Walleye", "Catfish", "Panfish"};

bool WriteText(const std::string& file, const std::string& text, std::string& error) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace

std::vector<int32_t> TourLakeRules(const std::vector<int32_t>& statSpecies) {
  std::vector<int32_t> rules;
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
    for (const TourLake& lake : lakes)
      if (std::find(lake.rules.begin(), lake.rules.end(), kTourSetupRules[item]) != lake.rules.end())
        text += lake.lake.shortName + "\n";
  }
  return text;
}

std::string TourListText(const std::string& name) {
  if (name == kTourSkillList) return "#Skill\n1,Easy\n2,Medium\n3,Hard\n";
  if (name == kTourSpeciesList) return "Black Bass\nPike\nWalleye\nCatfish\nPanfish\n";
  if (name == kTourDaysList) return "1 Day\n2 Days\n3 Days\n4 Days\n";
  return {};
}

bool WriteTourSetupFiles(const std::string& folder, const std::vector<TourLake>& lakes, std::string& error) {
  const fs::path at(folder);
  for (const char* name : {kTourSkillList, kTourSpeciesList, kTourDaysList})
    if (!WriteText((at / name).string(), TourListText(name), error)) return false;
  std::vector<TripLake> trips;
  for (const TourLake& lake : lakes) trips.push_back(lake.lake);
  if (!WriteText((at / kTourLakeList).string(), TourLakeListText(lakes), error) ||
      !WriteText((at / kTourSeasonList).string(), TripSeasonListText(trips), error))
    return false;
  GameLayout layout;
  const std::string file = (at / "TourSetup.tbi").string();
  if (!GameLayoutParse(kTourSetupLayout, layout, error) || !GameLayoutWrite(layout, file, error)) {
    error = "TourSetup.tbi: " + error;
    return false;
  }
  return true;
}
