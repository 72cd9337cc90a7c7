// The fishing-trip screen: sets up a free trip ("FishingTrip.tbv", "FishingTrip.tbi", modal):
// the skill level, the lake with its small map, the season the lake offers, the sky, the water
// clarity and the light; Start begins the trip, which the loading screen then loads.
//
// Widgets:
//   12006 selector  skill level, items matched by text ("Easy", "Medium", "Hard")
//   12007 selector  lake (item index = lake index; its list file is made from "LakeList.tbt")
//   12008 selector  season, number-valued; its list file holds a section per lake (lake i in
//                   section i + 1)
//   12009 selector  sky 0 sunny, 1 cloudy, 2 rain; 3 keeps the drawn sky
//   12011 button    load a saved trip (savescreens.h)
//   12012 button    start; inactive while the chosen lake has no small map
//   12013 button    cancel
//   12014 picture   the small map of the chosen lake
//   12017 selector  water clarity 0 to 4; 5 keeps the drawn clarity
//   12018 selector  light: 0 keeps the drawn lighting slot, 1 to 5 give slots 0 to 4
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/lakelist.h"
#include "game/screens/proginterface.h"

class TBBitmapTable;
class TBHotspot;

enum : uint32_t {
  TRIP_SKILL = 12006,
  TRIP_LAKE = 12007,
  TRIP_SEASON = 12008,
  TRIP_SKY = 12009,
  TRIP_LOAD = 12011,
  TRIP_START = 12012,
  TRIP_CANCEL = 12013,
  TRIP_MAP = 12014,
  TRIP_CLARITY = 12017,
  TRIP_LIGHT = 12018,
};

// The selector values that keep what the trip conditions drew.
constexpr int32_t TRIP_SKY_DRAWN = 3;
constexpr int32_t TRIP_CLARITY_DRAWN = 5;
constexpr int32_t TRIP_LIGHT_DRAWN = 0;

// What the trip's set-up takes from its screen: skill level, season, sky, water clarity and light
// as the selectors give them (the _DRAWN values keep what the trip conditions draw).
struct TripChoices {
  int32_t skill;
  int32_t season;
  int32_t sky;
  int32_t clarity;
  int32_t light;
};

// The trip's set-up on a lake: the angler's skill and choices, the trip conditions drawn from the
// lake's statistics and the choices, and the lake's volume mounted; the loading screen then builds
// the lake. The screen's Start and the test settings' lake both set a trip up here.
void SetUpFishingTrip(const char* shortName, const char* name, const TripChoices& choices);
// The choices the screen opens with for the current angler.
TripChoices DefaultTripChoices();

class FishingTrip : public DialogInterface {
 public:
  // Names itself the open screen, mounts "FishingTrip.tbv" and runs "FishingTrip.tbi" modally.
  FishingTrip();
  ~FishingTrip() override;

  // The dialog show, then the lake list, the angler's lake, skill and season preselected, and the
  // sky, clarity and light at the values that keep the drawn conditions.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void Close(int32_t result) override;

  // The chosen lake's small map (null when it has none); Start is active only with one.
  void LoadSmallMap();
  // The season list of the chosen lake, keeping the season chosen before when the lake has it.
  void ReloadSeasons();
  // The angler and the trip conditions from the screen's values, and the lake's volume mounted.
  void StartTrip();

  TBBitmapTable* smallMap = nullptr;  // owned reference
  int32_t seasonListLake = -1;        // the lake the season list was read for
};

// The open fishing-trip screen, null when none.
extern FishingTrip* TheFishingTrip;

// Runs the fishing-trip screen when none is open; a trip started there goes on to the loading
// screen.
void RunFishingTrip();
// Closes the open fishing-trip screen with the result's low byte (the load screen, after a saved
// game was loaded).
void CloseFishingTrip(int32_t result);

// What the trip screen says when START finds the chosen lake unreadable (null: no lake at all).
std::string TripCannotOpenText(const LakeRecord* lake);
