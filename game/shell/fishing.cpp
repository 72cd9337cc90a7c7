#include "game/shell/fishing.h"

#include <cstdio>
#include <cstdlib>

#include "game/screens/gamewidgets.h"
#include "platform/window.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

Fishing TheFishing;

Fishing::Fishing() : settings(nullptr) {}

void Fishing::GetScreenSize(int size[2]) {
  size[0] = 800;
  size[1] = 600;
}

void Fishing::StartInput() {
  // Drivers are notified in descending priority: the keyboard writes first, then the mouse.
  TBEventDriver::Register(TBTheMouse, 100);
  TBEventDriver::Register(TBTheKeyboard, 200);
  // The pads: the mouse stands as entry 0, then every joystick found; only the selected pad is
  // polled.
  if (gamePads.count == 0) {
    auto* mouse = new TBGamePad;
    std::snprintf(mouse->name, sizeof mouse->name, "%s", "Mouse");
    gamePads.Append(mouse);
    for (int n = 0; n < 8; ++n) {
      if (TBWinXGamePad* pad = TBWinXGamePad::Create(n)) gamePads.Append(pad);
    }
  }
  gamePads.listFlags |= TBGAMEPADLIST_SELECTED_ONLY;
  gamePads.Select(0);
  TBEventDriver::Register(&gamePads, 50);
}

void Fishing::Run() {
  if (TBTheSysWindow->SingleInstance("Tidewake") == 1) TBApp::Run(0);
  settings.Open(".\\Fishing.ini");
  // Every layout, the Toolbox's too, makes the game's widgets from here on.
  InstallGameWidgets();
  StartInput();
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

  // The frame loop, paced to 120 frames a second (the pump sleeps on the message queue until the
  // frame's deadline) and pausing while the program is in the background.
  while (!quit) {
    if (!TBSystem::PumpMessages(-(1000 / kFramesPerSecond), true)) quit = true;
    TBEvents.Update();
  }
}

void Fishing::StopInput() {
  TBEventDriver::Unregister(&gamePads);
  for (int i = 0; i < gamePads.count; ++i) delete gamePads.data[i];
  gamePads.Reset();
}

void Fishing::Shutdown() {
  quit = true;
  StopInput();
  std::exit(0);
}

LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) TheFishing.restored = true;
  return TBTheSysWindow->WindowProc(window, msg, wParam, lParam);
}
