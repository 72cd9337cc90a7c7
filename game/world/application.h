// The application as the lake world and the front end see it. The shell's Fishing is the one
// application: it names itself in TheApplication first thing in its start-up, before any of the
// fields below is read. Tests of the lake and the front end make their own.
#pragma once

#include <cstdint>

#include "game/world/gamepad.h"
#include "platform/win32.h"
#include "toolbox/tbregistry.h"

class ProgramLoop;
class TBWindow;
class TBWinXBuffer;

class Application {
 public:
  Application() = default;
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The client size of the main window: width, height.
  virtual void GetScreenSize(int size[2]) = 0;
  // Whether the game runs full screen.
  virtual bool IsFullscreen() = 0;

  TBRegistry settings{nullptr};      // the game's settings, ".\Fishing.ini" from start-up on
  TBWindow* mainWindow = nullptr;    // null when it could not be made
  HWND windowHandle = nullptr;       // its handle, null without a window
  TBWinXBuffer* backBuffer = nullptr;  // the main window's 2D buffer
  ProgramLoop* loop = nullptr;       // the current frame loop, read anew before each slot call
  bool quit = false;                 // the main loop runs while it is false
  bool lobbyLaunched = false;        // the command line held the lobby switch
  bool restored = false;             // the window received a restore command
  bool frameCap = false;             // frames paced to 8 ms; toggled by the grave accent
  int framePeriod = 0;               // ms between frames without the cap: the display's; 0 unpaced
  uint32_t lastGamePadUse = 0;       // Toolbox clock (ms) of the last game-pad input
  int graphicLevel = 0;              // detail level 0 to 9, copied into each new angler profile
  Gamepad gamePads;                  // the input devices; entry 0 stands for the mouse
  // Called at the start of every frame of every loop, before its messages are pumped (a scripted
  // run's player); null for none.
  void (*frameHook)() = nullptr;
};

// The one application; null until the shell's start-up names it.
extern Application* TheApplication;
