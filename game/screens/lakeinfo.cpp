/*
 * Builds and shows the lake information dialog. LakeInfoLines gathers the trip's weather lines,
 * then a tournament block in tournament modes and a career rank in career mode. Each block
 * re-sorts the tournament before it looks up the local angler's place. Show adds every line to the
 * list as disabled items and hides the weigh-in button when online. OnButton closes the dialog.
 * RunLakeInfo runs the modal dialog except during a fight.
 */
#include "game/screens/lakeinfo.h"


#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tournament.h"
#include "game/world/online.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

namespace {

// Indexed by the trip conditions' weather and waterClarity values.
constexpr const char* InfokSkyNames[3] = {"Sunny", "Cloudy", "Rainy"};
constexpr const char* InfokClarityNames[5] = {"Clear", "Moderate", "Stained", "Dingy", "Muddy"};
// By species rule; white bass (rule 6) is named as the record book's groups name it.
constexpr const char* InfokSpeciesNames[7] = {"Black Bass", "Pike", "Walleye", "Catfish", "Trout", "Panfish", "White Bass"};

// An index outside 0 to count - 1 gives an empty name instead of reading past the table.
const char* InfoPick(const char* const* names, int32_t count, int32_t i) { return i >= 0 && i < count ? names[i] : ""; }

// Online only when the session hook is set and it answers a session.
bool InfoIsOnline() { return Online.Session != nullptr && Online.Session() != nullptr; }

}  // namespace

std::vector<std::string> LakeInfoTournamentLines(int32_t species, int32_t day, int32_t days, int32_t weighInTime,
                                                 int32_t place) {
  // The weigh-in time is hhmm on a 24-hour clock: 1530 gives hour 15, shown as 3:30 PM.
  int32_t hour = weighInTime / 100;
  if (hour > 12) hour -= 12;
  std::vector<std::string> lines{" ", "Tournament", TBFormatString("\tSpecies\t%s", InfoPick(InfokSpeciesNames, 7, species)),
                                 TBFormatString("\tDay\t%d of %d", day, days),
                                 TBFormatString("\tWeigh-In\t%d:%02d PM", hour, weighInTime % 100)};
  // The rank shows only after day 1 and for a place below TOUR_ANGLERS; place 4 reads "Rank 5 of
  // 100".
  if (day != 1 && place < TOUR_ANGLERS) lines.push_back(TBFormatString("\tRank\t%d of 100", place + 1));
  return lines;
}

std::vector<std::string> LakeInfoCareerLines(int32_t place) {
  std::vector<std::string> lines{" ", "Career"};
  if (place < TOUR_ANGLERS) lines.push_back(TBFormatString("\tRank\t%d of 100", place + 1));
  return lines;
}

std::vector<std::string> LakeInfoLines() {
  const TripConditions& trip = TheTripConditions;
  std::vector<std::string> lines{"Weather", TBFormatString("\tSky\t%s", InfoPick(InfokSkyNames, 3, trip.weather)),
                                 TBFormatString("\tWater Clarity\t%s", InfoPick(InfokClarityNames, 5, trip.waterClarity)),
                                 TBFormatString("\tAir Temp\t%d\xB0 ", trip.airTemperature)};
  const auto append = [&lines](std::vector<std::string> more) { lines.insert(lines.end(), more.begin(), more.end()); };
  Tournament* tournament = TheScreens.tournament;
  // Sorting by weight first makes the local angler's index its standing in the tournament.
  if (TheScreens.gameMode >= GAMEMODE_TOURNAMENT && tournament != nullptr) {
    tournament->SortByWeight();
    append(LakeInfoTournamentLines(tournament->GetSpecies(), tournament->GetDay(), tournament->GetDays(),
                                   tournament->weighInTime, tournament->FindLocalAngler()));
  }
  if (TheScreens.gameMode == GAMEMODE_CAREER && tournament != nullptr) {
    // Re-sorted by season, so the career rank is the season standing and not the day's weight.
    tournament->SortBySeason();
    append(LakeInfoCareerLines(tournament->FindLocalAngler()));
  }
  return lines;
}

LakeInfo::LakeInfo() {
  TBMountVolume("LakeInfo.tbv", 0, 0);
  DoModal(TheScreens.gameMode == GAMEMODE_FISHING_TRIP ? "LakeInfo.tbi" : "LakeInfoT.tbi", 0, false);
}

LakeInfo::~LakeInfo() { Teardown(); }

void LakeInfo::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(LAKEINFO_LIST, 0)));
  if (list != nullptr) {
    list->ModifyStyle(TBLIST_OVERRUN, 1);
    for (const std::string& line : LakeInfoLines()) {
      // AddString answers the number of items it made (a long line wraps): each is flagged.
      const int32_t first = list->GetCount();
      const int32_t made = list->AddString(line.c_str(), 0);
      for (int32_t item = first; item < first + made; ++item) list->SetItemFlags(item, TBITEM_DISABLED);
    }
  }
  // Online, the weigh-in button is hidden and disabled, so only the close button ends the dialog.
  if (InfoIsOnline()) TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, LAKEINFO_WEIGH_IN, 0);
}

uint32_t LakeInfo::OnButton(uint32_t id, uint32_t event) {
  // Weigh-in first tells the tournament to weigh in now; both buttons then close with result 0.
  if (id == LAKEINFO_WEIGH_IN && TheScreens.tournament != nullptr) TheScreens.tournament->SetWeighInNow();
  if (id == LAKEINFO_CLOSE || id == LAKEINFO_WEIGH_IN) Close(0);
  return event;
}

void RunLakeInfo() {
  // Nothing opens during a fight. Otherwise the constructor runs the modal dialog to its end, so
  // the object is deleted at once.
  if (GetSimControlsMode() == SIMCONTROLS_FIGHT) return;
  delete new LakeInfo;
}
