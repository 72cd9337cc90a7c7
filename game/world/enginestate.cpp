/*
 * Answers whether the engine has started, from the engine instance's status, and which window to
 * draw in, from the Toolbox's system window.
 */
#include "game/world/enginestate.h"

#include "facet/core/badevice.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

bool EngineRunning() {
  return badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED;
}

HWND MainWindowHandle() {
  TBWinXWindow* main = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  return main != nullptr ? main->handle : nullptr;
}
