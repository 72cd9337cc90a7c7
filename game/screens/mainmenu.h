// The main menu: the hub of the front end. The player picks or creates an angler in the angler
// selector and chooses what to play, the options, the record book, help or quit. It shows without
// a modal run: a press runs the chosen screen modally and the menu stays open underneath.
// "MainMenu.tbv", "MainMenu.tbi" (shown with flags 3: its own buffer, the layout at 0, 0):
//   10000 an invisible hot spot, stored passing events through (0x400); with no angler on disk
//         it runs the first-angler step every pass until one exists
//   10002 the angler selector: item 0 "New Angler", then one item per angler folder
//   10003 edit the angler, 10004 create one (exactly one of both shows)
//   10005 fishing trip, 10006 tournament, 10007 career, 10008 multiplayer, 10009 options,
//   10010 record book (10005 to 10010 inactive while "New Angler" is selected)
//   10011 quit (the window-close message to the main window), 10012 help
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"
#include "game/world/player.h"
#include "toolbox/tbarray.h"

enum : uint32_t {
  MAINMENU_FIRST_ANGLER = 10000,
  MAINMENU_ANGLERS = 10002,
  MAINMENU_EDIT_ANGLER = 10003,
  MAINMENU_NEW_ANGLER = 10004,
  MAINMENU_FISHING_TRIP = 10005,
  MAINMENU_TOURNAMENT = 10006,
  MAINMENU_CAREER = 10007,
  MAINMENU_MULTIPLAYER = 10008,
  MAINMENU_OPTIONS = 10009,
  MAINMENU_RECORD_BOOK = 10010,
  MAINMENU_QUIT = 10011,
  MAINMENU_HELP = 10012,
};

class MainMenu : public ProgInterface {
 public:
  // Mounts "MainMenu.tbv", loads and shows "MainMenu.tbi" and names itself the open menu.
  MainMenu();
  ~MainMenu() override;

  // The base show, the buffer placed at (-20, -25) on screen, 10005 focused, the anglers listed,
  // the translucent layer 50 under the menu; with no angler yet the first-angler step is armed.
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // Tears the menu down, clears the open-menu pointer, deletes it and pops the translucent layer.
  static void Dismiss(MainMenu* menu);
  // Lists "New Angler" and the anglers on disk in the selector, selects "LastPlayer" of "Game"
  // (case-blind), or else the first angler, and sets the buttons by the selection; whether an
  // angler exists.
  bool RefreshAnglers();

  // Tells the player of a profile that could not be read or saved (Player::damage) in the message box,
  // saves what was read of it whole again (an angler whose name was lost is not saved) and lists
  // the anglers anew: with none left, the first-angler step comes next.
  void ReportDamagedProfile();

  TBArray<ProfileEntry> anglers{TBARRAY_ZERO, 5};
  bool anglersExist = false;

 private:
  // The anglers listed and the selected one made current; the first-angler step when there is none.
  void ShowAnglers();
  // 10005 to 10010 active or not, and which of 10003 and 10004 shows, by the selected item.
  void SetButtonsFor(int32_t selected);
  // Remembers the selected angler as "LastPlayer" and makes it the current angler.
  void TakeSelected(int32_t selected);
  static uint32_t FirstAnglerStep(TBHotspot* hotspot, uint32_t event);
};

// Shows what went wrong with the angler's profile file (Player::damage: it could not be read or
// written) in the message box and clears it; whether there was anything to tell.
bool TellProfileTrouble();
// Back to the menu (from the intro, the end of a game, online play, the system menu): the lake
// scene gives way to a small scene, the angler's profile is saved, the background and the menu
// show. With "SkipMenus" of "Game" set, the first call of a run goes to the loading screen.
void ShowMainMenu();
// The deferred call of an ended trip: a free trip's day is over, back to the main menu (which
// saves the day's catch with the profile). A tournament, a career or an online game ended the
// trip itself and leads on from there, so nothing happens then.
void ReturnFromTrip();
// At shut-down: closes the screens that stay open in the main loop (the title screen, the main
// menu, the background and the translucent layer, all of its levels), whose buffers are the
// engine's and must go while it runs.
void CloseFrontEndScreens();
// Makes the entry the current angler (Player::Select) and keeps whether its profile was read:
// only a selected angler is saved on the way back to the menu.
bool SelectCurrentAngler(const ProfileEntry& entry);
// The angler the main menu selects among the found anglers (entry 0 the new angler): the last one
// played, else the first found, else the new angler.
int32_t StartingAngler(const TBArray<ProfileEntry>& anglers, const char* last);
// Makes the angler the main menu would select current: the found anglers' starting one, or a new
// angler as the angler screen makes it when there is none.
void SelectStartingAngler();
