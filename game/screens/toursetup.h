// The tournament set-up screen ("TourSetup.tbv", "TourSetup.tbi", modal): the species, the lake
// (its list filtered by the species) with its small map, the season the lake offers, the skill
// level and the number of days. Start makes the tournament and the trip conditions; the main menu
// then shows the loading screen.
//
// Widgets:
//   13006 selector  skill level, number-valued, items matched by text ("Easy", "Medium", "Hard")
//   13007 selector  lake by title; a section a species (species item i in section i + 1)
//   13008 selector  season, number-valued; a section a lake (lake list index i in section i + 1)
//   13009 selector  days: item v gives v + 1 days
//   13011 button    load a saved game (savescreens.h)
//   13012 button    start; inactive while the chosen lake has no small map
//   13013 button    cancel
//   13014 picture   the small map of the chosen lake
//   13016 selector  species: black bass, pike, walleye, catfish, panfish (item 4 is rule 5)
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"

class TBBitmapTable;

enum : uint32_t {
  TOURSETUP_SKILL = 13006,
  TOURSETUP_LAKE = 13007,
  TOURSETUP_SEASON = 13008,
  TOURSETUP_DAYS = 13009,
  TOURSETUP_LOAD = 13011,
  TOURSETUP_START = 13012,
  TOURSETUP_CANCEL = 13013,
  TOURSETUP_MAP = 13014,
  TOURSETUP_SPECIES = 13016,
};

// The species item that stands for the panfish rule.
constexpr int32_t TOURSETUP_PANFISH_ITEM = 4;
constexpr int32_t TOURSETUP_PANFISH_RULE = 5;

class TourSetup : public DialogInterface {
 public:
  // Names itself the open screen, mounts "TourSetup.tbv" and runs "TourSetup.tbi" modally.
  TourSetup();
  ~TourSetup() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void Close(int32_t result) override;

  // The chosen lake's small map; Start is active only with one.
  void LoadSmallLakeMap();
  // The season list of the chosen lake, keeping the season chosen before when the lake has it.
  void ReloadSeasons();
  // The lake list for the chosen species, keeping the lake while it stays in the list.
  void ReloadLakes();
  // Game mode, the settings dump, the angler, the tournament, the trip conditions and the lake's
  // volume from the screen's values.
  void StartTournamentSetup();

  TBBitmapTable* smallMap = nullptr;  // owned reference
  int32_t lakeIndex = -1;             // the chosen lake's index in the lake list
};

// The open tournament set-up screen, null when none.
extern TourSetup* TheTourSetup;

// Runs the set-up screen when none is open.
void RunTourSetup();
// Closes the open set-up screen with a result.
void CloseTourSetup(int32_t result);
// The main menu's tournament: the set-up screen, then the loading screen once a tournament started.
void StartTourFromMenu();
