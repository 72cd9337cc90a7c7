// The loading screen: the modal dialog under which the next lake loads and play begins
// ("Loading.tbv", "Loading.tbi": 29001 the title "Loading Lake", 29003 the progress line, a text
// box that carries the load's states as its per-frame hook and draws the progress bar). The file
// layer names every file it opens (LoadingFileOpened, installed by the start-up as the Toolbox's
// open notification); while the lake loads each one moves the bar by a step and presents a frame
// when the percentage changes, and the network is polled every 100 ms.
//
// States of the per-frame hook:
//   0 start: in an online game the own ready bit is cleared; a client without the scene settings
//     waits in 4, everyone else goes on to 1
//   4 a client asks the host for the scene settings every 100 ms until they are in place; a player
//     that is the host itself, or that has waited LOADING_SCENE_WAIT_MS, is told, leaves the game
//     and goes back to the game list (5)
//   1 the lake: the host serves the scene settings; the music cues are reset and the current scene
//     gives way to the lake scene of the trip's lake, whose file opens drive the bar
//   2 the tournament's field for the day (the tournament fills it)
//   3 one scene update with the time since the last step (0.01 to 0.1 s), the rest of the bar
//     filled at once with the lake's first frame under it (the one frame of the lake the screen
//     draws; before it every frame is the screen over black), the screen closed and the control
//     bars opened
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbtimer.h"

class OnlineSession;
class Scene;
class SmallScene;
class TBHotspot;

enum : uint32_t {
  LOADING_TITLE = 29001,
  LOADING_PROGRESS = 29003,
};

enum LoadingState : int32_t {
  LOADING_START = 0,
  LOADING_LAKE = 1,
  LOADING_FIELD = 2,
  LOADING_FINISH = 3,
  LOADING_WAIT_SCENE = 4,
  LOADING_GAVE_UP = 5,
};

// One step of the bar per file opened: 750 files fill it.
// The progress bar under the progress text: its back and the part filled.
constexpr TBColor LOADING_BAR_BACK{0, 255, 255, 255};
constexpr TBColor LOADING_BAR_FILL{255, 255, 155, 255};

constexpr float LOADING_FILE_STEP = 0.0013333333f;
// Milliseconds between two network polls and scene-settings requests.
constexpr uint32_t LOADING_NETWORK_MS = 100;
// How long a player waits for the host's scene settings (the host sends them as it starts the
// game, and answers every request once its own lake loads), and what it is told when they do not come.
constexpr uint32_t LOADING_SCENE_WAIT_MS = 15000;
constexpr uint32_t LOADING_TOLD_MS = 3000;
constexpr const char* LOADING_NO_SCENE_TEXT = "The host's game settings did not arrive.";
// The first scene update's time step, seconds.
constexpr float LOADING_LEAST_STEP = 0.01f;
constexpr float LOADING_MOST_STEP = 0.1f;

// The first scene update's time step for the milliseconds since the last step, in seconds.
float LoadingTimeStep(uint32_t milliseconds);

class Loading : public DialogInterface {
 public:
  // Names itself the open loading screen, mounts "Loading.tbv" and runs "Loading.tbi" modally.
  Loading();
  ~Loading() override;

  // The dialog show; state 0, no progress; the hooks of 29003, the texts, the step timer.
  void Show(uint32_t flags) override;
  // One step for an opened file (null: no file, as the last state fills the bar).
  void ProgressStep(const char* name);
  // The per-frame step of the states.
  void RunState();
  // Draws the bar and the percentage into 29003.
  void DrawProgress(TBHotspot* widget);
  // The lake scene made and stepped once, and the control bars opened, with no screen shown: what
  // ShowLoading does when the screen's layout cannot be loaded.
  void LoadWithoutScreen();

  SmallScene* blackScene = nullptr;  // presents the frames drawn while the lake builds; owned
  int32_t state = LOADING_START;
  TBTimer stepTimer;
  TBTimer networkTimer;
  TBTimer waitTimer;  // since the wait for the scene settings began
  float progress = 0.0f;  // 0 .. 1

 private:
  void PollNetwork();
  void GiveUp(OnlineSession* session);
  // The percentage drawn and a frame of the screen presented when it changed.
  void ShowProgress();
  void DrawBar(int32_t percent);
  // A frame of the screen over the lake's scene, or over black when null.
  void PresentFrame(Scene* lake);
  void LoadLake();
  void Finish();
};

// The open loading screen, null when none; the percentage drawn last.
extern Loading* TheLoading;
extern int32_t LoadingLastPercent;

// Opens the loading screen when none is open; returns when the lake has loaded and the screen
// closed. A layout that cannot be loaded is reported and the lake loads without the screen.
void ShowLoading();
// Closes the open loading screen with result 0 and forgets it. The screen is deleted by
// ShowLoading once its modal run has returned.
void CloseLoading();
// The file layer's open notification: a progress step while a loading screen is open.
void LoadingFileOpened(const char* name);
