// Runs the game through its entry point (WinMain) in a fresh process: this test program again, with
// only GameProbe.Runs, in a folder of its own that is the game's run folder ("RunDir" of the
// product key in a registry file of that folder) and its lock folder. The child applies the setup,
// writes a trace of the start-up and shut-down steps with what each left behind, the stand-ins'
// calls during each step and the frames, then runs the game; the parent reads the trace and the
// exit status.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GameSetup {
  std::string commandLine;
  // Lines of the child's setup file (game_run_fixture.cpp lists them): "ini Game|WinXPos 10",
  // "ini |GraphicSetting 9" (no section), "registry CDDir X", "script master 1" ...
  std::vector<std::string> lines;
  // Variables of the child's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // The settings are the data-set builder's first-run settings (tools/gamedata/firstrun.h) in
  // place of "Fullscreen" 0 and "GraphicSetting" 9, and a graphic benchmark run is traced.
  bool firstRun = false;
  // The child's standard error goes to a file the run reads back (GameRun::errors).
  bool captureErrors = false;
  // The run folder holds the volume by which the start-up knows the data set is there ("Common.tbv",
  // empty: the runs show no screen); without it the run ends at its data-set step.
  bool dataSet = true;
};

struct GameRun {
  int status = -1;                 // the exit status; -1 when the child did not exit
  std::vector<std::string> trace;  // lines; the run folder reads "<run>", the program's "<program>"
  std::vector<std::string> errors; // the child's standard error, when captured
};

class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the game with "Fullscreen" 0, "GraphicSetting" 9 (or the first-run settings) and the
  // setup, waits for its end.
  GameRun Run(const GameSetup& setup);
  // The trace lines that begin with the prefix, in order.
  static std::vector<std::string> LinesWith(const GameRun& run, const std::string& prefix);

  std::string folder;  // the run folder
};
