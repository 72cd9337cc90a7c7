// A frame-loop test: a temporary folder holding the registry store (TIDEWAKE_REGISTRY), a test
// application as TheApplication, recording doubles installed in the lake
// world's two tables (what it calls of the screens and of online play), an application object
// whose end of the process is recorded instead, the Toolbox's services, the test clock (waits move
// it) and a main window. The doubles' calls and the calls that note themselves go to one list, in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/application.h"
#include "game/world/point3f.h"
#include "game/world/screens.h"
#include "game/world/online.h"
#include "toolbox/tbapp.h"

class TBWinXWindow;

class TestApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return fullscreen; }
  bool fullscreen = false;
};

// TBApp::Run ends the process; this one records the exit code.
class RecordingApp : public TBApp {
 public:
  void Run(int exitCode) override { exits.push_back(exitCode); }
  std::vector<int> exits;
};

// What the doubles answer and hold.
struct FrontEndDouble {
  Career* career = nullptr;
  Tournament* tournament = nullptr;
  MainMenu* mainMenu = nullptr;
  int32_t dialogDepth = 0;
  int32_t gameMode = GAMEMODE_FISHING_TRIP;
  float fightMeterValue = 0;
  int32_t modalResult = 0;
  bool savedBoatPlaced = false;
  Point3F savedBoatPosition{};
  Point3F savedBoatRotation{};
  bool musicOn = true;
  int32_t voice = 0;
  bool careerNextEvent = false;  // what CareerTakeNextEvent answers (once)
  OnlineSession* session = nullptr;  // non-null: an online session exists
  bool master = false;
  float timeScale = 8.0f;  // the online clock rate a lobby set
  uint32_t statusFlags = 0;
};

// The recording doubles of the two tables: their calls are noted, their state is FrontEnd's.
ScreensImports RecordingScreens();
OnlineImports RecordingOnline();

// The program-wide entries a loop test replaces, with the call notes on, and puts back
// as they were.
class ProgramEntries {
 public:
  void Install(Application* application, TBApp* app, const ScreensImports& screens, const OnlineImports& online);
  void Restore();

 private:
  Application* application_ = nullptr;
  TBApp* app_ = nullptr;
  ScreensImports screens_{};
  OnlineImports online_{};
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The calls noted since the last take.
  std::vector<std::string> TakeCalls();

  TestApplication app;
  RecordingApp recordingApp;
  TBWinXWindow* window = nullptr;
  std::string folder;  // a temporary folder; the registry store is "registry.txt" in it

 private:
  std::string savedRegistry_;
  bool hadRegistry_ = false;
  ProgramEntries entries_;
};

// The doubles' state; LoopTest resets it.
extern FrontEndDouble FrontEnd;
