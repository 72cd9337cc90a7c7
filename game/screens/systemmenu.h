// The system menu: the modal dialog of play ("SystemMenu.tbv") opened by the lower control bar's
// button 50102 or input code 255. Its layout is "SystemMenuT.tbi" in a tournament without an online
// session (with the weigh-in button), else "SystemMenu.tbi".
//
//   18002 options, 18003 load a game, 18004 save the game, 18005 help, 18006 quit: the translucent
//     layer is pushed 50 below the menu (the next screen keeps the dimmed background), the menu
//     closes with the id and the screen runs once the menu is gone;
//   18007 resume: closes with 0;
//   18008 weigh in now: the tournament weighs in on its next frame; closes with 0.
// Online, 18003 and 18004 are disabled and drawn dimmed. Quitting deletes the tournament and the
// career; offline the main menu comes on the next frame (a deferred call), online a player leaves
// for the lobby, or, launched by a lobby, is told "Closing Tidewake.\nReturning to lobby." and the
// program ends.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"

enum : uint32_t {
  SYSMENU_OPTIONS = 18002,
  SYSMENU_LOAD = 18003,
  SYSMENU_SAVE = 18004,
  SYSMENU_HELP = 18005,
  SYSMENU_QUIT = 18006,
  SYSMENU_RESUME = 18007,
  SYSMENU_WEIGH_IN = 18008,
};

constexpr const char* SYSMENU_LAYOUT = "SystemMenu.tbi";
constexpr const char* SYSMENU_TOURNAMENT_LAYOUT = "SystemMenuT.tbi";
// The menu buffer's placement offsets.
constexpr int32_t SYSMENU_PRESENT_X = -25;
constexpr int32_t SYSMENU_PRESENT_Y = -85;

class SystemMenu : public DialogInterface {
 public:
  // Mounts "SystemMenu.tbv", runs the layout of the game modally, then runs the screen chosen.
  SystemMenu();
  ~SystemMenu() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

 private:
  void RunChosen(int32_t result);
};

// Runs the system menu unless one is open; afterwards the layer beneath is restored: the last
// saved priority popped with the layer at priority 1, or the layer deleted when none is saved.
void RunSystemMenu();
// Whether a system menu is open.
bool SystemMenuOpen();
