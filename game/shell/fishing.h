// The application object: one static Fishing, reached by the Toolbox through TBTheApp.
// Fishing::Run (the Toolbox's Init slot) opens the main window and runs frames until the window
// closes; Fishing::Shutdown ends the process.
#pragma once

#include "platform/win32.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbregistry.h"

class TBWindow;

class Fishing : public TBApp {
 public:
  Fishing();

  void Init() override { Run(); }
  using TBApp::Run;
  // The whole start-up, then the main loop; returns when the quit flag is set.
  void Run();
  // Ends the process with 0.
  void Shutdown() override;
  // The client size of the main window.
  void GetScreenSize(int size[2]);

  TBRegistry settings;             // ".\Fishing.ini"
  TBWindow* mainWindow = nullptr;  // null when creation failed
  bool quit = false;
  HWND windowHandle = nullptr;
  bool restored = false;           // the window received a restore command
};

extern Fishing TheFishing;

// The main window's hook: the game's own messages, then the Toolbox's default handling.
LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
