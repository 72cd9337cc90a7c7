/*
 * Runs the in-trip system menu as a modal dialog. The pressed button's id becomes its result, and
 * the constructor then runs the chosen screen while OpenSystemMenu still names the menu, which
 * keeps RunSystemMenu from opening a second one. While online, load and save are disabled, and an
 * offline tournament uses a different layout. After the menu and its screen end, RunSystemMenu
 * pops one alpha-layer depth, or deletes the layer when none are left.
 */
#include "game/screens/systemmenu.h"

#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/deferred.h"
#include "game/screens/globals.h"
#include "game/screens/help.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/options.h"
#include "game/screens/savescreens.h"
#include "game/screens/tournament.h"
#include "game/screens/widgethooks.h"
#include "game/world/application.h"
#include "game/world/facetbuffer.h"
#include "game/world/online.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbvolume.h"

namespace {

// The layer's distance below the menu while the next screen opens.
constexpr int32_t kLayerBelowMenu = 50;
// The layer's priority once the menu's screens are gone and a dialog lies beneath.
constexpr int32_t kLayerBeneath = 1;

// Set by the constructor, and cleared by the destructor only when it still names that menu.
SystemMenu* OpenSystemMenu = nullptr;

// Null when the online hook is absent or returns no session, which means the trip is offline.
OnlineSession* MenuSession() { return Online.Session != nullptr ? Online.Session() : nullptr; }

// Ends the trip: offline it returns to the main menu, online outside a lobby launch it disconnects
// and exits to the lobby, and a lobby launch shows a notice, disconnects and closes the window.
void QuitTrip() {
  delete TheScreens.tournament;
  TheScreens.tournament = nullptr;
  EndCareer();
  OnlineSession* session = MenuSession();
  if (session == nullptr) {
    // Not inside the menu's own close: every modal run ends first.
    QueueDeferredCall(ShowMainMenu);
    return;
  }
  // A missing hook counts as not launched from the lobby.
  if (Online.IsLobbyLaunched == nullptr || !Online.IsLobbyLaunched(session)) {
    Online.Disconnect(session, false);
    Online.ExitToLobby(session);
    return;
  }
  RunGenericDialog("Closing Tidewake.\nReturning to lobby.", "OK", nullptr, nullptr);
  Online.Disconnect(session, true);
  // Posted, not sent, so the close is handled after the current call chain returns.
  if (TheApplication != nullptr && TheApplication->windowHandle != nullptr)
    PostMessageA(TheApplication->windowHandle, WM_CLOSE, 0, 0);
}

}  // namespace

SystemMenu::SystemMenu() {
  OpenSystemMenu = this;
  TBMountVolume("SystemMenu.tbv", 0, 0);
  const bool offlineTournament = TheScreens.tournament != nullptr && MenuSession() == nullptr;
  DoModal(offlineTournament ? SYSMENU_TOURNAMENT_LAYOUT : SYSMENU_LAYOUT, 0, false);
  // The menu counts as open until the screen it chose is done.
  if (ran) RunChosen(TheScreens.modalResult);
}

SystemMenu::~SystemMenu() {
  if (OpenSystemMenu == this) OpenSystemMenu = nullptr;
  Teardown();
}

void SystemMenu::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  if (buffer != nullptr) {
    buffer->presentX = SYSMENU_PRESENT_X;
    buffer->presentY = SYSMENU_PRESENT_Y;
  }
  if (MenuSession() == nullptr) return;
  for (uint32_t id : {SYSMENU_LOAD, SYSMENU_SAVE}) {
    SetWidgetActive(id, false);
    // Inactive and drawn blended, since an online session cannot load or save.
    if (TBHotspot* widget = TBFindHotspot(id, 0)) widget->drawHook = DrawFrameBlended;
  }
}

uint32_t SystemMenu::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case SYSMENU_OPTIONS:
    case SYSMENU_LOAD:
    case SYSMENU_SAVE:
    case SYSMENU_HELP:
    case SYSMENU_QUIT:
      // The close pops the layer once; this push keeps it for the screen that comes next.
      if (auto* own = dynamic_cast<FacetBuffer*>(buffer)) PushAlphaInterface(own->priority - kLayerBelowMenu);
      Close(static_cast<int32_t>(id));
      break;
    case SYSMENU_RESUME:
      Close(0);
      break;
    case SYSMENU_WEIGH_IN:
      // Sets the tournament's weigh-in, then closes the menu like Resume.
      if (TheScreens.tournament != nullptr) TheScreens.tournament->SetWeighInNow();
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

void SystemMenu::RunChosen(int32_t result) {
  switch (result) {
    case SYSMENU_OPTIONS:
      RunOptions();
      break;
    case SYSMENU_LOAD:
      RunGameLoad(nullptr, TheScreens.gameMode);
      break;
    case SYSMENU_SAVE:
      RunGameSave();
      break;
    case SYSMENU_HELP:
      RunHelp();
      break;
    case SYSMENU_QUIT:
      QuitTrip();
      break;
    default:
      break;
  }
}

void RunSystemMenu() {
  if (OpenSystemMenu != nullptr) return;
  // The constructor runs the menu and its chosen screen; the object is deleted at once.
  delete new SystemMenu;
  ScreenState& s = TheScreens;
  if (s.alphaLayer == nullptr) return;
  // With no depths left the layer is deleted; otherwise one depth is popped and the layer is
  // lowered beneath the dialog.
  if (s.alphaDepths.empty()) {
    delete s.alphaLayer;
    s.alphaLayer = nullptr;
    return;
  }
  s.alphaDepths.pop_back();
  s.alphaLayer->SetPriority(kLayerBeneath, true);
}

bool SystemMenuOpen() { return OpenSystemMenu != nullptr; }
