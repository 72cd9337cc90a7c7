#include "game/shell/fishing.h"

#include <cstdlib>

#include "platform/window.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

Fishing TheFishing;

namespace {
// The Toolbox reaches the game through this pointer, set before the entry point runs.
const bool gAppRegistered = (TBTheApp = &TheFishing, true);
}  // namespace

Fishing::Fishing() : settings(nullptr) {}

void Fishing::GetScreenSize(int size[2]) {
  size[0] = 800;
  size[1] = 600;
}

void Fishing::Run() {
  (void)gAppRegistered;
  if (TBTheSysWindow->SingleInstance("Tidewake") == 1) TBApp::Run(0);
  settings.Open(".\\Fishing.ini");
  const int x = settings.ReadInt("Game", "WinXPos", TBWINDOW_CENTRE);
  const int y = settings.ReadInt("Game", "WinYPos", TBWINDOW_CENTRE);
  int size[2];
  GetScreenSize(size);
  TBShowCommand = SW_HIDE;
  TBClassBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  mainWindow = TBTheSysWindow->Create("Tidewake", MainWindowProc, 0x80CA0000u, x, y, size[0], size[1]);
  windowHandle = mainWindow != nullptr ? mainWindow->handle : nullptr;
  ShowWindow(windowHandle, SW_SHOWNORMAL);
  TBSystem::PumpMessages(0, false);

  // The frame loop: unpaced, pausing while the program is in the background.
  while (!quit) {
    if (!TBSystem::PumpMessages(0, true)) quit = true;
    TBEvents.Update();
  }
}

void Fishing::Shutdown() {
  quit = true;
  std::exit(0);
}

LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) TheFishing.restored = true;
  return TBTheSysWindow->WindowProc(window, msg, wParam, lParam);
}
