// The application: one static Fishing, handed to the Toolbox (TBTheApp) by main. Its Init slot is
// Fishing::Run, the one start-up path: it installs the front end's tables in the lake world, brings
// the game up step by step (settings, text pools, input, data paths, the main window and its back
// buffer, the engine, volumes, file cache, sound, the small scene, the graphic level, the overlay,
// then the intro or, launched by a lobby, the multiplayer screens) and runs the current frame loop
// until the quit flag is set. Shutdown saves the profile, closes the screens and tears the game down
// in its order, then ends the process with 0 (1 when a scripted run failed or the data set is not
// there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "game/shell/datapaths.h"
#include "game/shell/facet.h"
#include "game/shell/mainloop.h"
#include "game/shell/postevent.h"
#include "game/shell/script.h"
#include "game/world/application.h"
#include "platform/win32.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbassert.h"

class FishPopulation;
class Lure;
class FrameRateBuffer;
class TBWindow;

class Fishing : public TBApp, public Facet, public Application {
 public:
  Fishing();

  void Init() override { Run(); }
  using TBApp::Run;
  // The whole start-up, then the main loop; returns when the quit flag is set.
  void Run();
  // Ends the process: with 0 (1 after a scripted run failed or without the data set), or with -1
  // when a step of it faults.
  void Shutdown() override;
  // 800 by 600.
  void GetScreenSize(int size[2]) override;
  // "Fullscreen" of section "Game" (default 1), read on the first call only.
  bool IsFullscreen() override;

  // The main loop: the current loop's four slots until the quit flag is set.
  void RunMainLoop();
  // The lobby road: the multiplayer game a lobby launched the program for.
  void FollowLobbyRoad();

  static constexpr int kFramesPerSecond = 120;

  MainProgramLoop mainLoop;
  PostEvent postEvent;
  DataPaths dataPaths{settings};
  bool fullscreenRead = false;
  bool fullscreen = false;
  uint32_t framesRun = 0;  // frames of the main loop, for the test settings' limit
  FrameRateBuffer* frameRate = nullptr;  // the frame-rate overlay, from start-up to shut-down
  std::unique_ptr<ScriptRun> script;     // the test settings' script, played from the first frame
  int exitStatus = 0;

  // Test seams: told each step's name once the step is done, start-up's and shut-down's; the
  // graphic benchmark that a level outside 0 to 9 runs (null: RunGraphicBenchmark).
  void (*stepDone)(const char* step) = nullptr;
  double (*graphicBenchmark)() = nullptr;
  // The test settings' report file (TIDEWAKE_REPORTS): every report of the run is written there,
  // "error: " or "assert: " and its text on one line (a line break in it as "\n"), as it is made;
  // the sink that was in place before sees it too.
  std::FILE* reportFile = nullptr;
  TBReportSink nextReportSink = nullptr;
  void RecordReport(TBReportKind kind, const char* text);

  // The text on standard error and in a message box; then the run ends with 1.
  void EndSaying(const char* text);

  // Start-up, in order.
  // Ends the run with 0 when another copy runs, and with 1 and a message when that cannot be told.
  void CheckSingleInstance();
  void EnterRunFolder();
  void OpenSettings();
  void RemoveSaveLeftovers();
  void InitTextPools();
  void RegisterInputDrivers();
  void BuildGamePads();
  void SetUpDataPaths();
  // Ends the run with 1 and a message naming ./play.sh when the data set cannot be found.
  void CheckDataSet();
  void CreateMainWindow();
  void ShowAndPump();
  void CreateBackBuffer();
  void ShowWaitCursor();
  void StartEngine();
  void MountVolumes();
  void SetUpFiles();
  void SetUpSounds();
  void RestoreWindow();
  void CreateScene();
  void ChooseGraphicLevel();
  void CreateOverlay();
  void PresentFirstFrame();
  void OpenFirstScreens();
  // Shut-down, in order.
  void SaveProfile();
  void CloseScreens();
  void SetQuit();
  void DeleteScene();
  void StopVideosAndSound();
  void DeleteBackBuffer();
  void DestroySession();
  void StopEngine();

 private:
  struct Step {
    const char* name;
    void (Fishing::*run)();
  };
  static const Step kStartUp[];
  static const Step kShutDown[];

  void RunSteps(const Step* steps, int count);
  // The test settings' report file, clock, script and last frame.
  void RecordReports();
  void StartTestClock();
  void LoadScript();
  // The frame hook under the test settings, at the start of every frame of every loop (the main
  // loop's, each modal screen's, a movie's): the test clock's step, then the script's.
  void StartFrame();
  void PlayScriptFrame();
  void WriteLastFrame();
};

extern Fishing TheFishing;

// The main window's procedure: repaint, background, screen saver and restore, then the Toolbox's
// default handling.
LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
// Makes the angler named by "LastPlayer" of section "Game" the current angler (else the first one
// found); with none on disk, a new angler "Default" is saved.
void LoadLastPlayer();
// The presented frame (the render target) as a PNG file at a POSIX path; false with a reason.
bool WritePresentedFrame(const std::string& path, std::string& error);
// The script harness's game states: "livewell" (the fish in it), "action" (the angler's),
// "angler" (1 while the angler is in the view, its chest inside the window), "hooked" (1 while a
// fish is on), "follower" (how far the nearest fish that follows the lure is from it, whole units;
// kNoFollower with none), "weeds" (the scattered objects, weeds and the like, within kWeedsReach of
// the lure across the ground on the last frame's below-surface draw list), "strain" (the line's strain in whole units, 0 with no fish on), "players" (the
// online game's players, 0 without one), "ready" (the others among them marked ready) and "sky"
// (the lake's weather). False for a state the game does not have now.
bool ScriptGameState(const std::string& state, int32_t* value);
constexpr int32_t kNoFollower = 1000;
constexpr float kWeedsReach = 6.0f;
int32_t NearestFollowerDistance(const FishPopulation* population, const Lure* lure);
// What widget ID shows for the script's wait-text: an edit field's text, or a list's rows one a
// line (a row's tabs as blanks); false when it is not on screen.
bool ScriptWidgetText(uint32_t id, std::string* shown);
// The script's note: the line added to the file at a POSIX path; false with a reason.
bool AppendNoteLine(const std::string& path, const std::string& line, std::string& reason);
// The script's kept fish: a catch of the species and weight put into the livewell as the catch
// dialog's Keep puts it; false when the livewell does not take it.
bool ScriptKeepFish(int32_t species, float pounds);
// The script's lake-clock: the lake's game clock set, as a saved trip's clock moved; false without
// a lake.
bool ScriptSetLakeClock(int32_t milliseconds);
// A whole decimal number of the store in [low, high]; the fallback for anything else stored (text,
// a number out of range) and when nothing is.
int ReadWholeNumber(TBRegistry& store, const char* section, const char* key, int fallback, int low, int high);
// The loops' frame period in ms: the display's refresh period (60 Hz where the display tells none,
// as the offscreen driver), or 0, unpaced, under the test clock (a frame step in ms), whose frames
// are the test's own.
int DisplayFramePeriod(uint32_t testFrameMilliseconds, int refreshRate);
