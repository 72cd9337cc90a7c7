/*
 * The main menu screen and the front-end helpers around it. The menu lists the anglers found on
 * disk behind a "New Angler" entry, remembers the last one played in the application's settings
 * and makes the chosen one current through the player. A press runs another screen modally, and
 * afterwards the menu checks that TheScreens.mainMenu is still itself before touching its own
 * members, because a started game can dismiss and delete it during that call. With no angler on
 * disk, the event hook of the invisible first-angler hot spot runs the angler screen until one
 * exists. ShowMainMenu brings the front end back after a game and, with the skip setting, goes
 * once straight to the loading screen.
 */
#include "game/screens/mainmenu.h"

#include <string>

#include "game/screens/alphainterface.h"
#include "game/screens/careerscreens.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/help.h"
#include "game/screens/intro.h"
#include "game/screens/loading.h"
#include "game/screens/messagebox.h"
#include "game/screens/options.h"
#include "game/screens/playerinfo.h"
#include "game/screens/recordbook.h"
#include "game/screens/simcontrols.h"
#include "game/screens/toursetup.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_toolbox.h"
#include "game/world/online.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

// The section and keys in the application's settings: the last angler's name, and a flag that
// ShowMainMenu treats as set when it is not 0.
constexpr const char* kMenuSection = "Game";
constexpr const char* kMenuLastPlayer = "LastPlayer";
constexpr const char* kMenuSkipMenus = "SkipMenus";
constexpr const char* kMenuNoAnglerScreen =
    "The angler screen (PlayerInfo.tbi) could not be loaded, so no angler can be made.\n"
    "The game's files are incomplete: build them again with ./play.sh.";
// The screen position that Show gives the menu's buffer.
constexpr int32_t kMenuX = -20;
constexpr int32_t kMenuY = -25;
// The play buttons that MenuSetPlayActive walks: every id from the first to the last, so they must
// stay numbered in one run.
constexpr uint32_t kMenuPlayFirst = MAINMENU_FISHING_TRIP;
constexpr uint32_t kMenuPlayLast = MAINMENU_RECORD_BOOK;

// Null before the application exists, so every settings read or write below falls back to a
// default or does nothing.
TBRegistry* MenuSettings() { return TheApplication != nullptr ? &TheApplication->settings : nullptr; }

void MenuSetPlayActive(bool active) {
  for (uint32_t id = kMenuPlayFirst; id <= kMenuPlayLast; ++id) {
    if (active)
      TBClearHotspotFlags(TBHS_DISABLED, id, 0);
    else
      TBSetHotspotFlags(TBHS_DISABLED, id, 0);
    // Each button is marked for redraw so that the changed state shows at once.
    TBSetHotspotRedraw(1, id, 0);
  }
}

void MenuWriteLastPlayer(const char* name) {
  if (TBRegistry* settings = MenuSettings()) settings->WriteString(kMenuSection, kMenuLastPlayer, name);
}

std::string MenuLastPlayer() {
  TBRegistry* settings = MenuSettings();
  // With no settings the name is empty, and StartingAngler then falls back to the first angler.
  return settings != nullptr ? settings->ReadString(kMenuSection, kMenuLastPlayer, "") : "";
}

// The anglers the menu offers: the new angler first, then every angler found.
void FindMenuAnglers(TBArray<ProfileEntry>& anglers) {
  ThePlayer.FindProfiles(anglers);
  ProfileEntry newAngler{};
  // At most size-1 characters are copied into the zeroed entry, so its terminator stays.
  TBStrNCpy(newAngler.name, PLAYER_NEW_NAME, sizeof newAngler.name - 1);
  // Index 0 is always the new angler, so a count above 1 means at least one real angler, and real
  // anglers sit at index 1 and up.
  anglers.Insert(0, newAngler);
}

}  // namespace

MainMenu::MainMenu() {
  TheScreens.mainMenu = this;
  TBMountVolume("MainMenu.tbv", 0, 0);
  // Without its menu the game offers nothing: once the player has been told why, it ends.
  if (!LoadInterface("MainMenu.tbi", SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN) && TheApplication != nullptr &&
      TheApplication->windowHandle != nullptr)
    PostMessageA(TheApplication->windowHandle, WM_CLOSE, 0, 0);
}

MainMenu::~MainMenu() {
  // Teardown comes first; the open-menu pointer is cleared only if it still names this menu, so a
  // newer menu is not forgotten.
  Teardown();
  if (TheScreens.mainMenu == this) TheScreens.mainMenu = nullptr;
}

void MainMenu::Show(uint32_t flags) {
  ProgInterface::Show(flags);
  buffer->presentX = kMenuX;
  buffer->presentY = kMenuY;
  TBSetFocusButton(MAINMENU_FISHING_TRIP, false);
  ShowAnglers();
  // The translucent layer goes under the menu here, and Dismiss pops it again.
  PushAlphaUnder(this);
}

void MainMenu::ShowAnglers() {
  anglersExist = RefreshAnglers();
  if (anglersExist) {
    const int32_t v = GetSelectorValue(MAINMENU_ANGLERS);
    // Item 0 is "New Angler", so only an index from 1 to count-1 picks a real angler, and only
    // when no angler is selected yet.
    if (!TheScreens.anglerSelected && v > 0 && v < anglers.count) SelectCurrentAngler(anglers[v]);
  } else if (TBHotspot* first = TBFindHotspot(MAINMENU_FIRST_ANGLER, 0)) {
    // The ALWAYS flag is set and PASSTHROUGH cleared so that the hook runs; FirstAnglerStep sets
    // PASSTHROUGH again once it succeeds or the screen fails to load.
    first->flags = (first->flags | TBHS_ALWAYS) & ~TBHS_PASSTHROUGH;
    first->eventHook = FirstAnglerStep;
  }
}

bool TellProfileTrouble() {
  if (ThePlayer.damage[0] == '\0') return false;
  // The text is copied before it is cleared, so that the box shows it and the same trouble is told
  // only once.
  const std::string message = ThePlayer.damage;
  ThePlayer.damage[0] = '\0';
  RunGenericDialog(message.c_str(), "OK", nullptr, nullptr);
  return true;
}

void MainMenu::ReportDamagedProfile() {
  if (!TellProfileTrouble()) return;
  // The menu may have gone while the box ran (a quit).
  if (TheScreens.mainMenu != this) return;
  // The profile is saved whole again, and whether that worked decides whether the angler counts as
  // selected.
  TheScreens.anglerSelected = ThePlayer.SaveProfile();
  ShowAnglers();
}

uint32_t MainMenu::FirstAnglerStep(TBHotspot* hotspot, uint32_t event) {
  MainMenu* menu = TheScreens.mainMenu;
  // Nothing happens while a dialog is open, so the angler screen never opens over another box.
  if (menu == nullptr || TheScreens.dialogDepth > 0) return event;
  // A hot spot of the menu: the menu may be gone once the screen returns.
  const uint32_t id = hotspot->id;
  ProfileEntry empty{};
  bool ran = false;
  // ran reports whether the angler screen's layout could be loaded at all.
  RunPlayerInfo(empty, PLAYERINFO_FIRST_ANGLER, &ran);
  if (!ran) {
    // Asking again every frame would only fail again: said once, and Help and Quit still work.
    if (TBHotspot* h = TBFindHotspot(id, 0)) h->flags |= TBHS_PASSTHROUGH;
    RunGenericDialog(kMenuNoAnglerScreen, "OK", nullptr, nullptr);
    return event;
  }
  // The menu must still be the open one and must now list an angler; otherwise PASSTHROUGH stays
  // cleared and the hook tries again later.
  if (TheScreens.mainMenu != menu || !menu->RefreshAnglers()) return event;
  menu->anglersExist = true;
  if (TBHotspot* h = TBFindHotspot(id, 0)) h->flags |= TBHS_PASSTHROUGH;
  const int32_t v = GetSelectorValue(MAINMENU_ANGLERS);
  if (!TheScreens.anglerSelected && v > 0 && v < menu->anglers.count) SelectCurrentAngler(menu->anglers[v]);
  MenuSetPlayActive(true);
  return event;
}

bool MainMenu::RefreshAnglers() {
  const std::string last = MenuLastPlayer();
  GKSelectorButton* selector = GetSelectorButton(MAINMENU_ANGLERS);
  // The selector is emptied before it is filled again, so items do not pile up across refreshes.
  if (selector != nullptr) selector->ResetSelection();
  FindMenuAnglers(anglers);

  int32_t selected = -1;
  if (selector != nullptr) {
    for (int32_t i = 0; i < anglers.count; ++i) selector->AddOneLine(anglers[i].name, static_cast<uint32_t>(i));
    // Example: with New, Ann and Bob listed and the last name "bob", index 2 is chosen; with an
    // empty name, index 1; with only New, index 0.
    selected = StartingAngler(anglers, last.c_str());
    selector->SelectItem(selected, 1);
  }
  // Without a selector nothing is chosen, and the buttons are set as for "New Angler".
  SetButtonsFor(selected < 0 ? 0 : selected);
  return anglers.count > 1;
}

void MainMenu::SetButtonsFor(int32_t selected) {
  // Example: with 0 ("New Angler") the buttons from 10005 to 10010 are disabled and 10004 replaces
  // 10003; with any other index they are enabled and 10003 shows.
  MenuSetPlayActive(selected != 0);
  const uint32_t shown = selected == 0 ? MAINMENU_NEW_ANGLER : MAINMENU_EDIT_ANGLER;
  const uint32_t hidden = selected == 0 ? MAINMENU_EDIT_ANGLER : MAINMENU_NEW_ANGLER;
  TBClearHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, shown, 0);
  TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, hidden, 0);
  TBSetHotspotRedraw(1, shown, 0);
  TBSetHotspotRedraw(1, hidden, 0);
  TBSetHotspotRedraw(1, MAINMENU_ANGLERS, 0);
}

void MainMenu::TakeSelected(int32_t selected) {
  // Index 0 is the new angler, and indexes out of range are ignored.
  if (selected <= 0 || selected >= anglers.count) return;
  // Copies: the list is rebuilt by what the selection may run.
  const ProfileEntry entry = anglers[selected];
  MenuWriteLastPlayer(entry.name);
  SelectCurrentAngler(entry);
  // Any trouble met while reading the chosen profile is told at once.
  ReportDamagedProfile();
}

uint32_t MainMenu::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case MAINMENU_ANGLERS: {
      const int32_t v = GetSelectorValue(MAINMENU_ANGLERS);
      // The buttons follow the selection first; a real angler is also recorded and made current.
      SetButtonsFor(v);
      if (v != 0) TakeSelected(v);
      break;
    }
    case MAINMENU_EDIT_ANGLER: {
      const int32_t v = GetSelectorValue(MAINMENU_ANGLERS);
      if (v >= 0 && v < anglers.count) {
        const ProfileEntry entry = anglers[v];
        RunPlayerInfo(entry, PLAYERINFO_EDIT);
        // The angler screen may have ended with the menu gone, and then no member is touched.
        if (TheScreens.mainMenu != this) return event;
        RefreshAnglers();
        // Listing the anglers again may move the selection, so the index is read again.
        TakeSelected(GetSelectorValue(MAINMENU_ANGLERS));
      }
      break;
    }
    case MAINMENU_NEW_ANGLER: {
      ProfileEntry empty{};
      RunPlayerInfo(empty, PLAYERINFO_CREATE);
      if (TheScreens.mainMenu != this) return event;
      RefreshAnglers();
      // The screen made a fresh angler current: the selected one is current again (or the new one).
      TakeSelected(GetSelectorValue(MAINMENU_ANGLERS));
      break;
    }
    case MAINMENU_FISHING_TRIP:
      // A started trip dismisses the menu (this screen) and loads the lake before it returns.
      RunFishingTrip();
      // Returns at once without touching members, because the menu may already be deleted.
      return event;
    case MAINMENU_TOURNAMENT:
      // Like the trip: a started tournament dismisses the menu and loads the lake first.
      StartTourFromMenu();
      return event;
    case MAINMENU_OPTIONS:
      RunOptions();
      break;
    case MAINMENU_QUIT:
      // Quit only posts a close to the main window; the menu stays open until that message is
      // handled.
      if (TheApplication != nullptr && TheApplication->windowHandle != nullptr)
        PostMessageA(TheApplication->windowHandle, WM_CLOSE, 0, 0);
      break;
    case MAINMENU_HELP:
      RunHelp();
      break;
    case MAINMENU_RECORD_BOOK:
      RunRecordBook();
      break;
    case MAINMENU_MULTIPLAYER:
      // The road may dismiss the menu (a game starts) before it returns.
      if (Online.RunMPSetup != nullptr) Online.RunMPSetup();
      return event;
    case MAINMENU_CAREER:
      // Like the tournament: a started career dismisses the menu and loads its first lake.
      StartCareerFromMenu();
      return event;
    default:
      break;
  }
  return event;
}

void MainMenu::Dismiss(MainMenu* menu) {
  if (menu == nullptr) return;
  // The order is teardown, then the open-menu pointer cleared only when it names this menu, then
  // delete, then the layer pushed in Show popped.
  menu->Teardown();
  if (TheScreens.mainMenu == menu) TheScreens.mainMenu = nullptr;
  delete menu;
  PopAlphaInterface();
}

void CloseFrontEndScreens() {
  // Deleting a null intro does nothing; after the menu and the background, the loop pops the
  // translucent layer until none of its levels is left.
  delete TheScreens.intro;
  MainMenu::Dismiss(TheScreens.mainMenu);
  CloseBackground();
  while (TheScreens.alphaLayer != nullptr) PopAlphaInterface();
}

int32_t StartingAngler(const TBArray<ProfileEntry>& anglers, const char* last) {
  // Names are matched case-blind, and index 0 is skipped so that the new angler entry is never
  // matched by name; otherwise the result is 1 if any angler exists, else 0.
  for (int32_t i = 0; last != nullptr && last[0] != '\0' && i < anglers.count; ++i)
    if (TBStrICmp(anglers[i].name, last) == 0 && i > 0) return i;
  return anglers.count >= 2 ? 1 : 0;
}

void SelectStartingAngler() {
  TBArray<ProfileEntry> anglers;
  FindMenuAnglers(anglers);
  // The index is always in range: StartingAngler returns at least 0, and entry 0 always exists.
  SelectCurrentAngler(anglers[StartingAngler(anglers, MenuLastPlayer().c_str())]);
}

bool SelectCurrentAngler(const ProfileEntry& entry) {
  TheScreens.anglerSelected = ThePlayer.Select(entry);
  return TheScreens.anglerSelected;
}

void ReturnFromTrip() {
  // Session is a function pointer; the game counts as online only when it is set and returns a
  // session.
  const bool online = Online.Session != nullptr && Online.Session() != nullptr;
  if (TheScreens.gameMode != GAMEMODE_FISHING_TRIP || TheScreens.tournament != nullptr ||
      TheScreens.career != nullptr || online)
    return;
  ShowMainMenu();
}

void ShowMainMenu() {
  PopAlphaInterface();
  CloseSimControls();
  if (CurrentScene != nullptr && CurrentScene->kind == SCENE_LAKE) {
    delete CurrentScene;
    new SmallScene;
  }
  if (TheScreens.anglerSelected) ThePlayer.SaveProfile();
  // The background shows unless a lake scene is still current.
  if (CurrentScene == nullptr || CurrentScene->kind != SCENE_LAKE) ShowBackground();
  if (TheScreens.mainMenu == nullptr) new MainMenu;
  // Any damaged-profile report is told over the menu.
  if (TheScreens.mainMenu != nullptr) TheScreens.mainMenu->ReportDamagedProfile();

  TBRegistry* settings = MenuSettings();
  const int skip = settings != nullptr ? settings->ReadInt(kMenuSection, kMenuSkipMenus, 0) : 0;
  // menusSkipped makes the skip happen once in a run: later returns show the menu as usual.
  if (skip != 0 && !TheScreens.menusSkipped) {
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    TheScreens.menusSkipped = true;
    // The menu and the background are gone before the lake loads under the loading screen.
    ShowLoading();
  }
}
