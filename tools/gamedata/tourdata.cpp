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

#define TOUR_TEXT " style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
#define TOUR_TITLE " style=0x312 ink=1,255,255,255,255 font=\"Arial22.tbf\""

const char* const kTourStatusLayout =
    "widget 65 id=26000 x=0 y=0 width=600 height=400 border=1\n"
    "widget 13 id=26001 x=20 y=14 width=560 height=32" TOUR_TITLE " text=\"Tournament Status\"\n"
    "widget 13 id=26006 x=30 y=60 width=540 height=120" TOUR_TEXT " text=\" \"\n"
    "widget 13 id=26008 x=30 y=190 width=260 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 13 id=26009 x=30 y=220 width=260 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 13 id=26007 x=30 y=250 width=260 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 13 id=26005 x=310 y=190 width=160 height=24" TOUR_TEXT " text=\"Tournament Rank\"\n"
    "widget 13 id=26010 x=470 y=190 width=100 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 13 id=26012 x=310 y=220 width=160 height=24" TOUR_TEXT " text=\"Season Rank\"\n"
    "widget 13 id=26013 x=470 y=220 width=100 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 66 id=26011 x=250 y=330 caption=\"CONTINUE\"\n";

const char* const kTourCheatLayout =
    "widget 65 id=26900 x=0 y=0 width=300 height=160 border=1\n"
    "widget 13 id=26901 x=20 y=14 width=260 height=32" TOUR_TITLE " text=\"Cheat\"\n"
    "widget 11 id=26906 x=100 y=60 width=100 height=24 font=\"Arial20.tbf\" text=\"-1\"\n"
    "widget 66 id=26905 x=110 y=110 caption=\"OK\"\n";

const char* const kTourStandingsLayout =
    "widget 65 id=26100 x=0 y=0 width=700 height=480 border=1\n"
    "widget 13 id=26101 x=20 y=14 width=660 height=32" TOUR_TITLE " text=\"Tournament Standings\"\n"
    "widget 13 id=26103 x=20 y=56 width=660 height=24" TOUR_TEXT " text=\" \"\n"
    "widget 9 id=26104 x=20 y=84 width=660 height=320 fontflags=3 font=\"Arial20.tbf\"\n"
    "widget 66 id=26106 x=300 y=420 caption=\"CLOSE\"\n";

const char* const kTourFinalLayout =
    "widget 65 id=26200 x=0 y=0 width=600 height=360 border=1\n"
    "widget 13 id=26201 x=20 y=14 width=560 height=60" TOUR_TITLE " text=\" \"\n"
    "widget 13 id=26203 x=30 y=90 width=540 height=180" TOUR_TEXT " text=\" \"\n"
    "widget 66 id=26204 x=250 y=290 caption=\"CLOSE\"\n";

// The list's columns: the heading, the name and its value.
#define LAKEINFO_LIST(height)                                                                          \
  "widget 9 id=21004 x=30 y=60 width=400 height=" #height " rowheight=24 columns=3,30,8,170,8,180,8" \
  " fontflags=3 normal=1,255,255,255,255 font=\"Arial20.tbf\"\n"

const char* const kLakeInfoLayout =
    "widget 65 id=21000 x=0 y=0 width=460 height=270 border=1\n"
    "widget 13 id=21001 x=20 y=14 width=420 height=32" TOUR_TITLE " text=\"Lake Information\"\n"
    LAKEINFO_LIST(120)
    "widget 66 id=21003 x=187 y=210 caption=\"CLOSE\" flags=0x30\n";

const char* const kLakeInfoTourLayout =
    "widget 65 id=21000 x=0 y=0 width=460 height=440 border=1\n"
    "widget 13 id=21001 x=20 y=14 width=420 height=32" TOUR_TITLE " text=\"Lake Information\"\n"
    LAKEINFO_LIST(290)
    "widget 66 id=21005 x=60 y=380 caption=\"WEIGH IN\"\n"
    "widget 66 id=21003 x=314 y=380 caption=\"CLOSE\" flags=0x30\n";

#undef LAKEINFO_LIST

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

bool WriteTourLayout(const char* description, const std::string& folder, const char* name, std::string& error) {
  GameLayout layout;
  const std::string file = (fs::path(folder) / name).string();
  if (!GameLayoutParse(description, layout, error) || !GameLayoutWrite(layout, file, error)) {
    error = std::string(name) + ": " + error;
    return false;
  }
  return true;
}
