/*
 * Runs the tournament set-up dialog, where species, lake, season, number of days and skill are
 * chosen. The species selector filters the lake list, and the chosen lake fills the season list
 * and opens the small map; Start stays disabled until that map has opened. Start stores the
 * choices in ThePlayer, replaces TheScreens.tournament, sets and randomizes TheTripConditions and
 * mounts the lake's volume. TheTourSetup lets the map's draw hook and CloseTourSetup reach the
 * open dialog, and StartTourFromMenu shows the loading screen only after a nonzero modal result.
 */
#include "game/screens/toursetup.h"

#include <cstdio>
#include <new>

#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/savescreens.h"
#include "game/screens/tournament.h"
#include "game/screens/widgethooks.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "platform/debugoutput.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

// Set in the constructor and cleared on destruction; RunTourSetup opens no second dialog while it
// is set.
TourSetup* TheTourSetup = nullptr;

namespace {

constexpr int32_t SetupkPresentX = -22;
constexpr int32_t SetupkPresentY = -85;

// The angler's last season and last days value among the set-up values of the profile.
constexpr int SetupkLastSeason = 1;
constexpr int SetupkLastDays = 2;

const char* SetupSkillName(int32_t level) {
  // 1 and below give "Easy", 2 "Medium", anything higher "Hard"; the text is matched against the
  // skill items without regard to case.
  if (level <= 1) return "Easy";
  return level == 2 ? "Medium" : "Hard";
}

const char* SetupText(uint32_t id) {
  const char* text = GetSelectorText(id);
  return text != nullptr ? text : "";
}

// Selects the first item with the text (any letter case); false when none has it.
bool SetupSelectText(uint32_t id, const char* text) {
  GKSelectorButton* selector = GetSelectorButton(id);
  // Null or empty text never matches.
  if (selector == nullptr || text == nullptr || *text == '\0') return false;
  for (int32_t i = 0; i < selector->GetCount(); ++i) {
    const char* item = selector->GetItemText(i);
    if (item != nullptr && TBStrICmp(item, text) == 0) {
      selector->SelectItem(i, 1);
      return true;
    }
  }
  return false;
}

// The map's draw hook draws the widget, then the first image of the open map at the widget's
// position; it reaches the map through TheTourSetup because it receives only the hotspot.
void SetupDrawSmallMap(TBHotspot* hotspot) {
  auto* widget = TBAsButton(hotspot);
  if (widget == nullptr) return;
  widget->Draw();
  TBBitmapTable* map = TheTourSetup != nullptr ? TheTourSetup->smallMap : nullptr;
  if (map == nullptr || widget->buffer == nullptr) return;
  if (const TBImageRecord* image = map->LoadImages(0)) widget->buffer->Blit(image, widget->x, widget->y, 0);
}

}  // namespace

TourSetup::TourSetup() {
  TheTourSetup = this;
  TBMountVolume("TourSetup.tbv", 0, 0);
  DoModal("TourSetup.tbi", 0, false);
}

TourSetup::~TourSetup() {
  Teardown();
  // Nulled after removal so Close and the destructor never remove the same map twice.
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  if (TheTourSetup == this) TheTourSetup = nullptr;
}

void TourSetup::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  if (buffer != nullptr) {
    buffer->presentX = SetupkPresentX;
    buffer->presentY = SetupkPresentY;
  }
  LakeList::Load();
  const char* preferred = ThePlayer.lastLake[0] != '\0' ? ThePlayer.lastLake : TheTripConditions.lakeName;
  // The lakes are reloaded for the species before the preferred one is looked up, so it is found
  // only if that species offers it; otherwise the first lake is selected.
  ReloadSelectorList(TOURSETUP_LAKE, GetSelectorValue(TOURSETUP_SPECIES) + 1);
  if (!SetupSelectText(TOURSETUP_LAKE, LakeList::TitleOf(preferred))) SetSelectorIndex(TOURSETUP_LAKE, 0);
  // -1 when LakeList has no such title, which leaves no map and no seasons.
  lakeIndex = LakeList::FindTitle(SetupText(TOURSETUP_LAKE));
  LoadSmallLakeMap();
  if (TBHotspot* map = TBFindHotspot(TOURSETUP_MAP, 0)) map->drawHook = SetupDrawSmallMap;
  // Selected before ReloadSeasons so the reload keeps this season when the lake offers it.
  SelectSelectorValue(TOURSETUP_SEASON, ThePlayer.tripValues[SetupkLastSeason]);
  SelectSelectorValue(TOURSETUP_DAYS, ThePlayer.tripValues[SetupkLastDays]);
  SetupSelectText(TOURSETUP_SKILL, SetupSkillName(ThePlayer.skillLevel));
  ReloadSeasons();
}

void TourSetup::LoadSmallLakeMap() {
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  if (const LakeRecord* lake = LakeList::Get(lakeIndex)) smallMap = OpenSmallLakeMap(lake->shortName);
  // Start is enabled only when a map opened; the Start case in OnButton checks the same condition.
  SetWidgetActive(TOURSETUP_START, smallMap != nullptr);
  TBSetHotspotRedraw(1, TOURSETUP_MAP, 0);
}

void TourSetup::ReloadSeasons() {
  GKSelectorButton* seasons = GetSelectorButton(TOURSETUP_SEASON);
  if (seasons == nullptr) return;
  // The previous value is reselected after the reload; if the new list lacks it the first season
  // is taken, and an empty list selects nothing.
  const int32_t before = GetSelectorValue(TOURSETUP_SEASON);
  if (lakeIndex >= 0) {
    seasons->LoadList(lakeIndex + 1);
  } else {
    // No lake chosen: no season either.
    while (seasons->GetCount() > 0) seasons->RemoveItem(seasons->GetCount() - 1);
  }
  if (SelectSelectorValue(TOURSETUP_SEASON, before) < 0 && seasons->GetCount() > 0) SetSelectorIndex(TOURSETUP_SEASON, 0);
  TBSetHotspotRedraw(1, TOURSETUP_SEASON, 0);
}

void TourSetup::ReloadLakes() {
  GKSelectorButton* lakes = GetSelectorButton(TOURSETUP_LAKE);
  if (lakes == nullptr) return;
  char before[LAKELIST_TEXT_BYTES];
  // Copied before LoadList replaces the items, so the same lake stays selected across a species
  // change when the new list has it.
  std::snprintf(before, sizeof before, "%s", SetupText(TOURSETUP_LAKE));
  lakes->LoadList(GetSelectorValue(TOURSETUP_SPECIES) + 1);
  if (!SetupSelectText(TOURSETUP_LAKE, before) && lakes->GetCount() > 0) SetSelectorIndex(TOURSETUP_LAKE, 0);
  TBSetHotspotRedraw(1, TOURSETUP_LAKE, 0);
}

uint32_t TourSetup::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case TOURSETUP_SPECIES:
      // A species change reloads the lakes, then continues as a lake change.
      ReloadLakes();
      [[fallthrough]];
    case TOURSETUP_LAKE:
      lakeIndex = LakeList::FindTitle(SetupText(TOURSETUP_LAKE));
      ReloadSeasons();
      LoadSmallLakeMap();
      break;
    case TOURSETUP_START:
      if (smallMap == nullptr) break;
      StartTournamentSetup();
      MainMenu::Dismiss(TheScreens.mainMenu);
      CloseBackground();
      // A result of 1 makes StartTourFromMenu show the loading screen.
      Close(1);
      break;
    case TOURSETUP_LOAD:
      // A loaded game closes this screen with 1: the loading screen follows.
      RunGameLoad(this, GAMEMODE_TOURNAMENT);
      break;
    case TOURSETUP_CANCEL:
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

void TourSetup::Close(int32_t result) {
  DialogInterface::Close(result);
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
}

void TourSetup::StartTournamentSetup() {
  const LakeRecord* lake = LakeList::Get(lakeIndex);
  if (lake == nullptr) return;
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  const int32_t skill = GetSelectorValue(TOURSETUP_SKILL);
  const int32_t season = GetSelectorValue(TOURSETUP_SEASON);
  const int32_t days = GetSelectorValue(TOURSETUP_DAYS);
  int32_t species = -1;
  if (GKSelectorButton* selector = GetSelectorButton(TOURSETUP_SPECIES)) species = selector->GetSelection();
  // The panfish selector item is replaced by the panfish rule value passed to SetSpecies.
  if (species == TOURSETUP_PANFISH_ITEM) species = TOURSETUP_PANFISH_RULE;

  char line[128];
  OutputDebugStringA("\n---Tournament Settings---\n");
  std::snprintf(line, sizeof line, "   Lake:    %s\n", lake->shortName);
  OutputDebugStringA(line);
  std::snprintf(line, sizeof line, "   Skill:   %s\n", SetupText(TOURSETUP_SKILL));
  OutputDebugStringA(line);
  std::snprintf(line, sizeof line, "   Season:  %s\n", SetupText(TOURSETUP_SEASON));
  OutputDebugStringA(line);
  std::snprintf(line, sizeof line, "   Days:    %s\n", SetupText(TOURSETUP_DAYS));
  OutputDebugStringA(line);
  std::snprintf(line, sizeof line, "   Species: %s\n", SetupText(TOURSETUP_SPECIES));
  OutputDebugStringA(line);

  ThePlayer.SetSkillLevel(skill);
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", lake->shortName);
  ThePlayer.tripValues[SetupkLastDays] = days;
  ThePlayer.tripValues[SetupkLastSeason] = season;

  // The old tournament is deleted first; with nothrow a failed allocation leaves it null, and
  // lake, days and species are then not set.
  delete TheScreens.tournament;
  TheScreens.tournament = new (std::nothrow) Tournament;
  if (Tournament* tournament = TheScreens.tournament) {
    tournament->SetLake(lake->shortName);
    tournament->SetDays(days + 1);
    tournament->SetSpecies(species);
  }

  TripConditions& trip = TheTripConditions;
  trip.SetLake(lake->shortName, lake->name);
  // The season first: the drawn day and conditions belong to it.
  if (season >= SEASON_SPRING && season <= SEASON_WINTER) trip.season = season;
  trip.Randomize(false);

  MountLakeVolume(lake->shortName);
}

void RunTourSetup() {
  if (TheTourSetup != nullptr) return;
  auto* screen = new TourSetup;
  // When ran is false, modalResult is set to 0, so StartTourFromMenu shows no loading screen.
  if (!screen->ran) TheScreens.modalResult = 0;
  delete screen;
}

void CloseTourSetup(int32_t result) {
  if (TheTourSetup != nullptr) TheTourSetup->Close(result);
}

void StartTourFromMenu() {
  RunTourSetup();
  if (TheScreens.modalResult != 0) ShowLoading();
}
