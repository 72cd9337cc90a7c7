// What the lake world and the simulation call of the screens (game modes, dialogs, the career and
// the tournament). The lake row may not include the front end: it calls through this table,
// which the front end fills (ScreensExports, game/screens/exports.h) and the shell installs before
// its first step. Tests of the lake row install recording doubles. Every entry is set once
// installed; globals are reached through pointers to the front end's own.
#pragma once

#include <cstdint>

class Career;
class Fish;
class MainMenu;
class Tournament;
struct Point3F;
struct World;

// A tournament's standing of the current angler, read when a result is booked.
struct TournamentStanding {
  float total;
  int32_t place;
  int32_t values[2];
  int32_t id;
};

// Game modes of ScreensImports::gameMode.
enum GameModeKind : int32_t { GAMEMODE_FISHING_TRIP = 0, GAMEMODE_TOURNAMENT = 1, GAMEMODE_CAREER = 2 };

// The result word while a modal screen runs.
constexpr int32_t MODAL_RUNNING = 123454321;
// The host screen's result that closes the game and returns to the lobby.
constexpr int32_t MODAL_RETURN_TO_LOBBY = 33161;

struct ScreensImports {
  // Globals.
  Career** career;              // the running career, null when none
  Tournament** tournament;      // the running tournament, null when none
  MainMenu** mainMenu;          // the main menu screen, non-null while it shows
  int32_t* dialogDepth;         // modal runs in progress; 0 while none
  int32_t* gameMode;            // a GameModeKind
  float* fightMeterValue;       // 0..1 shown by the fight meter; the rod writes it each frame
  int32_t* modalResult;         // a closing screen's result; MODAL_RUNNING while one runs
  bool* savedBoatPlaced;        // a saved game being loaded stored the boat's placement below
  Point3F* savedBoatPosition;   // ... its position
  Point3F* savedBoatRotation;   // ... and its rotation
  bool* musicOn;                // the game state's music option
  int32_t* voice;               // the game state's voice switch

  // The career: whether it flagged the start of its next event (the flag is cleared by the
  // reading); its per-frame event step.
  bool (*CareerTakeNextEvent)(Career* career);
  void (*CareerAdvanceEvent)(Career* career);
  // The tournament: its per-frame day step (sets the scene's new-day request at the end of a day),
  // its target species, the current angler's standing (false when it has none).
  void (*TournamentEndOfDay)(Tournament* tournament);
  int32_t (*TournamentGetSpecies)(Tournament* tournament);
  bool (*TournamentGetStanding)(Tournament* tournament, TournamentStanding* out);

  // Closes the livewell dialog and frees the fish of its five slots.
  void (*ClearLivewell)();
  void (*CloseFightMeter)();
  // Called at shut-down.
  void (*CloseFishCaught)();
  void (*CloseSimControls)();
  void (*CloseTacklebox)();
  // The maker's intro screen: the first screen of a normal start.
  void (*CreateBrackwenIntro)();
  // The in-game keyboard shortcuts, once per play frame.
  void (*HandleSimKeys)();
  // Plays the intro movies one after the other; a key or a quit skips.
  void (*PlayIntroMovies)();
  // The pending interface command of the current input code, once per frame.
  void (*ProcessPendingCommand)();
  // The translucent black layer under a dialog at an overlay depth; the pop deletes it when its
  // stack is empty.
  void (*PushAlphaInterface)(int32_t depth);
  void (*PopAlphaInterface)();
  // Queues a one-shot call that the main loop's next Update runs (every modal run ends first).
  void (*QueueDeferredCall)(void (*call)());
  // Runs the queued call once and clears it; the main loop's Update only.
  void (*RunDeferredCall)();
  // The cut-line question, modal: true when the player confirms.
  bool (*RunCutLine)();
  // The end-of-day fade screen, modal.
  void (*RunFadeScreen)();
  // Books a landed fish and shows the catch screen; whether the screen's result is non-zero.
  bool (*RunFishCaught)(Fish* fish);
  // The generic message box, modal: the message and one to three button texts (the second and
  // third may be null); true for the first or third button, false for the second or when the box
  // could not be shown.
  bool (*RunGenericDialog)(const char* message, const char* first, const char* second, const char* third);
  // The in-game controls' driving, cast-and-fight and fishing sets.
  void (*SetSimControlsDrivingMode)();
  void (*SetSimControlsFightMode)();
  void (*SetSimControlsFishingMode)();
  // Opens the background screen when it is not open.
  void (*ShowBackground)();
  // Opens the loading screen, which loads the next lake.
  void (*ShowLoading)();
  // Refreshes the lure picture of the in-game controls.
  void (*UpdateLureIcon)();
  // Takes every object of the screens out of a scene's world (the control bars' preview lights and
  // camera, the open dialogs' previews): the first step of a scene's destruction. May be null.
  void (*LeaveWorld)(World* world);
  // The way back from an ended trip, queued as the deferred call by LakeScene::EndTrip: a free
  // trip returns to the main menu; tournaments, careers and online games go on by their own
  // drivers.
  void (*ReturnFromTrip)();
};

// The installed table.
extern ScreensImports Screens;
void InstallScreens(const ScreensImports& table);
