// The program-wide state of the screens: the running career and tournament, the main menu, the
// modal runs' depth, group and result word, the translucent layer, the deferred call, the game
// mode, the fight meter's value, a saved game's boat placement and the game state's music option
// and voice switch. One instance.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/point3f.h"
#include "game/world/screens.h"

class AlphaInterface;
class Background;
class BrackwenIntro;
class Career;
class Credits;
class FadeScreen;
class Help;
class MainMenu;
class Tournament;

// The first modal screen's hotspot group; each nested one takes the next step.
constexpr uint32_t MODAL_FIRST_GROUP = 50000;
constexpr uint32_t MODAL_GROUP_STEP = 100;

struct ScreenState {
  Career* career = nullptr;
  Tournament* tournament = nullptr;
  MainMenu* mainMenu = nullptr;
  int32_t dialogDepth = 0;        // modal runs in progress
  int32_t previousDepth = 0;      // the depth the last dialog loop update saw
  uint32_t modalGroup = 0;        // hotspot group of the innermost modal screen; 0 when none
  int32_t gameMode = GAMEMODE_FISHING_TRIP;
  float fightMeterValue = 0.0f;
  int32_t modalResult = 0;        // MODAL_RUNNING while a modal run waits for its result
  int32_t savedResult = 0;        // the result word when the last dialog closed
  bool leave = false;             // every modal run ends at the end of its frame
  void (*deferredCall)() = nullptr;
  bool commonMounted = false;     // "Common.tbv" is mounted (group 1), for good
  AlphaInterface* alphaLayer = nullptr;  // the translucent layer, or null
  std::vector<int32_t> alphaDepths;      // the priorities it had before each further push
  int32_t openGenericDialogs = 0;  // message boxes constructed and not yet destroyed
  bool savedBoatPlaced = false;
  Point3F savedBoatPosition{};
  Point3F savedBoatRotation{};
  // A loaded saved game's lake values and clock, applied once the loading screen made its lake.
  bool savedLakePending = false;
  uint8_t savedLakeValues[3] = {};  // air temperature, base water temperature, wind value
  uint32_t savedLakeClock = 0;      // the game clock's milliseconds of the day
  bool musicOn = true;
  int32_t voice = 0;
  // The front end's screens kept behind a pointer each (null when not open), whether the last
  // Player::Select of the menu read its angler, and whether "SkipMenus" has been used in this run.
  Background* background = nullptr;
  BrackwenIntro* intro = nullptr;
  Credits* credits = nullptr;
  Help* help = nullptr;
  FadeScreen* fadeScreen = nullptr;
  bool anglerSelected = false;
  bool menusSkipped = false;

  // Entries that later screens fill: the help screen (the help key), and whether the lower
  // control bar of play is open (the arrow keys then steer the boat).
  void (*RunHelp)() = nullptr;
  bool (*IsControlBarOpen)() = nullptr;
  // The tournament's screens, each modal: the day status, the standings after a day's weigh-in and
  // the final results.
  void (*RunTourStatus)() = nullptr;
  void (*RunTourStandings)() = nullptr;
  void (*RunTourFinal)() = nullptr;
  // The career's screens, each modal: the season's schedule, the awards of the podium and the
  // season's end off it.
  void (*RunCareerSchedule)() = nullptr;
  void (*RunCareerAwards)() = nullptr;
  void (*RunCareerOver)() = nullptr;
};

extern ScreenState TheScreens;
