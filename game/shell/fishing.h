// The application object: one static Fishing, handed to the Toolbox (TBTheApp) by main.
// Fishing::Run (the Toolbox's Init slot) opens the main window and runs frames until the window
// closes; Fishing::Shutdown ends the process.
#pragma once

#include "platform/win32.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbgamepad.h"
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
  // Registers the keyboard, the mouse and the list of game pads as input drivers.
  void StartInput();
  // Takes the game pads off the driver list and deletes them.
  void StopInput();

  static constexpr int kFramesPerSecond = 120;

  TBRegistry settings;             // ".\Fishing.ini"
  TBWindow* mainWindow = nullptr;  // null when creation failed
  bool quit = false;
  HWND windowHandle = nullptr;
  bool restored = false;           // the window received a restore command
  TBGamePadList gamePads;          // entry 0 stands for the mouse
};

extern Fishing TheFishing;

// The main window's hook: the game's own messages, then the Toolbox's default handling.
LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
