// The program-wide state of the screens: the running career and tournament, the main menu, the
// modal runs' depth and result word, the game mode, the fight meter's value, a saved game's boat
// placement and the game state's music option and voice switch. One instance.
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "game/world/screens.h"

class Career;
class MainMenu;
class Tournament;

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
  bool savedBoatPlaced = false;
  Point3F savedBoatPosition{};
  Point3F savedBoatRotation{};
  bool musicOn = true;
  int32_t voice = 0;
};

extern ScreenState TheScreens;
