/*
 * Runs the fishing-trip screen and turns its choices into a trip. The constructor marks itself as
 * TheFishingTrip and runs the layout modally, so Show, OnButton and the small map's draw hook all
 * run inside it. A lake change reloads the season list and the small map, which Close and the
 * destructor release. Start goes through StartTrip to SetUpFishingTrip, which writes ThePlayer and
 * TheTripConditions and mounts the lake's volume; RunFishingTrip reads ran before deleting the
 * screen, then checks the modal result.
 */
#include "game/screens/fishingtrip.h"

#include <cstdio>

#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/savescreens.h"
#include "game/screens/widgethooks.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbvolume.h"

// Set by the constructor before the modal run and cleared by the destructor only while it still
// points at that screen; DrawSmallMap and CloseFishingTrip reach the screen through it.
FishingTrip* TheFishingTrip = nullptr;

namespace {

// Where the screen's buffer is placed on the display.
constexpr int32_t kPresentX = -22;
constexpr int32_t kPresentY = -85;

// The skill levels' names: 0 and 1 "Easy", 2 "Medium", 3 and 4 "Hard".
const char* SkillName(int32_t level) {
  // A level below 0 also reads as Easy and any level above 2 as Hard, so 7 gives "Hard"; Show
  // looks this name up among the skill selector's items.
  if (level <= 1) return "Easy";
  return level == 2 ? "Medium" : "Hard";
}

int32_t ChosenLake() {
  GKSelectorButton* lakes = GetSelectorButton(TRIP_LAKE);
  return lakes != nullptr ? lakes->GetSelection() : -1;
}

// Draw hook of the map picture: the widget draws itself first, then frame 0 of the chosen lake's
// small map is blitted at the widget's top-left corner; with no map or no buffer only the widget's
// own drawing shows.
void DrawSmallMap(TBHotspot* hotspot) {
  auto* widget = TBAsButton(hotspot);
  if (widget == nullptr) return;
  widget->Draw();
  TBBitmapTable* map = TheFishingTrip != nullptr ? TheFishingTrip->smallMap : nullptr;
  if (map == nullptr || widget->buffer == nullptr) return;
  if (const TBImageRecord* image = map->LoadImages(0)) widget->buffer->Blit(image, widget->x, widget->y, 0);
}

}  // namespace

FishingTrip::FishingTrip() {
  // Set before DoModal because the screen runs inside this call and its hooks find the screen
  // through the global.
  TheFishingTrip = this;
  TBMountVolume("FishingTrip.tbv", 0, 0);
  DoModal("FishingTrip.tbi", 0, false);
}

FishingTrip::~FishingTrip() {
  Teardown();
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  if (TheFishingTrip == this) TheFishingTrip = nullptr;
}

void FishingTrip::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  if (buffer != nullptr) {
    buffer->presentX = kPresentX;
    buffer->presentY = kPresentY;
  }
  LakeList::Load();
  const int32_t lake = LakeList::Find(ThePlayer.lastLake);
  // A last lake that is not in the list selects item 0.
  SetSelectorIndex(TRIP_LAKE, lake >= 0 ? lake : 0);
  LoadSmallMap();
  if (TBHotspot* map = TBFindHotspot(TRIP_MAP, 0)) map->drawHook = DrawSmallMap;
  seasonListLake = -1;
  // The section the season selector holds names its lake (section i + 1 is lake i), so
  // ReloadSeasons below reads a list only when it belongs to another lake.
  if (GKSelectorButton* seasons = GetSelectorButton(TRIP_SEASON)) seasonListLake = seasons->section - 1;
  // The angler's season is selected before the reload so that ReloadSeasons takes it as the value
  // to keep.
  SelectSelectorValue(TRIP_SEASON, ThePlayer.lakeChoice);
  ReloadSeasons();
  if (GKSelectorButton* skill = GetSelectorButton(TRIP_SKILL)) {
    const int32_t item = skill->FindStringExact(SkillName(ThePlayer.skillLevel), -1);
    if (item >= 0) skill->SelectItem(item, 1);
  }
  SetSelectorIndex(TRIP_SKY, TRIP_SKY_DRAWN);
  SetSelectorIndex(TRIP_CLARITY, TRIP_CLARITY_DRAWN);
  SetSelectorIndex(TRIP_LIGHT, TRIP_LIGHT_DRAWN);
}

void FishingTrip::LoadSmallMap() {
  // The previous map goes first; the map stays null when no lake record is found or
  // OpenSmallLakeMap gives none, and Start then reports the lake.
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
  const LakeRecord* lake = LakeList::Get(ChosenLake());
  if (lake != nullptr) smallMap = OpenSmallLakeMap(lake->shortName);
  TBSetHotspotRedraw(1, TRIP_MAP, 0);
}

void FishingTrip::ReloadSeasons() {
  GKSelectorButton* seasons = GetSelectorButton(TRIP_SEASON);
  const int32_t lake = ChosenLake();
  // Nothing is read without a selector or a lake, or when the list already belongs to this lake.
  // Lake 2, for example, loads section 3; the season chosen before stays when the new list has it,
  // else the first item is chosen when the list is not empty.
  if (seasons == nullptr || lake < 0 || lake == seasonListLake) return;
  const int32_t before = GetSelectorValue(TRIP_SEASON);
  seasons->LoadList(lake + 1);
  seasonListLake = lake;
  if (SelectSelectorValue(TRIP_SEASON, before) < 0 && seasons->GetCount() > 0) SetSelectorIndex(TRIP_SEASON, 0);
  TBSetHotspotRedraw(1, TRIP_SEASON, 0);
}

uint32_t FishingTrip::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case TRIP_LAKE:
      ReloadSeasons();
      LoadSmallMap();
      break;
    case TRIP_START:
      // A lake that cannot be read is named, and the player chooses again.
      if (smallMap == nullptr) {
        RunGenericDialog(TripCannotOpenText(LakeList::Get(ChosenLake())).c_str(), "OK", nullptr, nullptr);
        break;
      }
      // The trip is set up before the main menu and the background close; the result 1 is what
      // RunFishingTrip takes as a started trip.
      StartTrip();
      MainMenu::Dismiss(TheScreens.mainMenu);
      CloseBackground();
      Close(1);
      break;
    case TRIP_LOAD:
      // A loaded trip closes this screen with 1: the loading screen follows.
      RunGameLoad(this, GAMEMODE_FISHING_TRIP);
      break;
    case TRIP_CANCEL:
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

void FishingTrip::Close(int32_t result) {
  DialogInterface::Close(result);
  if (smallMap != nullptr) smallMap->Remove();
  smallMap = nullptr;
}

void FishingTrip::StartTrip() {
  const LakeRecord* lake = LakeList::Get(ChosenLake());
  if (lake == nullptr) return;
  SetUpFishingTrip(lake->shortName, lake->name,
                   {GetSelectorValue(TRIP_SKILL), GetSelectorValue(TRIP_SEASON), GetSelectorValue(TRIP_SKY),
                    GetSelectorValue(TRIP_CLARITY), GetSelectorValue(TRIP_LIGHT)});
}

TripChoices DefaultTripChoices() {
  return {ThePlayer.skillLevel, ThePlayer.lakeChoice, TRIP_SKY_DRAWN, TRIP_CLARITY_DRAWN, TRIP_LIGHT_DRAWN};
}

void SetUpFishingTrip(const char* shortName, const char* name, const TripChoices& choices) {
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
  ThePlayer.SetSkillLevel(choices.skill);
  // snprintf cuts a longer short name to lastLake's size and always ends it with a terminator.
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "%s", shortName);
  ThePlayer.lakeChoice = choices.season;
  ThePlayer.skyChoice = choices.sky;

  TripConditions& trip = TheTripConditions;
  trip.SetLake(shortName, name);
  // A lake whose list offers no season keeps the season stored before.
  if (choices.season >= SEASON_SPRING && choices.season <= SEASON_WINTER) trip.season = choices.season;
  // Only the season is stored before the conditions are drawn; the other choices are applied
  // afterwards, and each replaces the drawn value only inside its range.
  trip.Randomize(false);
  trip.ChooseConditions();
  if (choices.sky >= WEATHER_SUNNY && choices.sky <= WEATHER_RAIN) trip.weather = choices.sky;
  // Clarity 0 to 4 replaces the drawn clarity; 5, the drawn value, keeps it.
  if (choices.clarity >= 0 && choices.clarity < TRIP_CLARITY_DRAWN) trip.waterClarity = choices.clarity;
  // Light 1 to LIGHTING_DARKEST + 1 gives slot light - 1, so 3 picks slot 2; 0 keeps the drawn
  // slot.
  if (choices.light > TRIP_LIGHT_DRAWN && choices.light <= LIGHTING_DARKEST + 1) trip.lightingSlot = choices.light - 1;

  MountLakeVolume(shortName);
}

std::string TripCannotOpenText(const LakeRecord* lake) {
  if (lake == nullptr) return "No lake can be opened: the lake list \"LakeList.tbt\" is missing or damaged.";
  char text[256];
  std::snprintf(text, sizeof text, "The lake \"%s\" cannot be opened: its file \"%s.tbv\" is missing or damaged.",
                lake->name, lake->shortName);
  return text;
}

void RunFishingTrip() {
  if (TheFishingTrip != nullptr) return;
  // The constructor runs the whole screen, so ran is read before the delete; a nonzero modal
  // result, as after Start, leads on to the loading screen.
  auto* screen = new FishingTrip;
  const bool ran = screen->ran;
  delete screen;
  if (ran && TheScreens.modalResult != 0) ShowLoading();
}

void CloseFishingTrip(int32_t result) {
  // Only the low byte is passed on: 0x101 closes with 1.
  if (TheFishingTrip != nullptr) TheFishingTrip->Close(result & 0xFF);
}
