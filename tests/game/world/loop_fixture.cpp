/*
 * Swaps the program's entry points (the application, the TBApp, the Screens and Online tables) for
 * recording doubles that read and write the global FrontEnd and note each call in CallLog. This
 * lets loop tests run the game under a test clock and check the calls made. SetUp redirects the
 * registry file into a temporary folder, starts the toolbox, installs the doubles, sets the clock
 * and opens a window. TearDown undoes these steps and restores the saved entries and environment.
 */
#include "game/world/loop_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/world/scene.h"
#include "game/world/callrecord.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"
#include "toolbox/tbwindow.h"
#include "temp_folder.h"

// State the recording doubles share; SetUp resets it before every test.
FrontEndDouble FrontEnd;

namespace {

// Idle waits advance the test clock instead of blocking, and an INFINITE wait counts as 10 ms, so
// a loop waiting for input still moves on.
void Advance(DWORD ms) { PlatformAdvanceTestClock(ms == INFINITE ? 10 : ms); }

OnlineSession* Session() { return FrontEnd.session; }

}  // namespace

// The pointer fields point at FrontEnd, so screens code reads and changes the double's state. Most
// hooks only note their name, sometimes with an argument.
ScreensImports RecordingScreens() {
  ScreensImports t{};
  t.career = &FrontEnd.career;
  t.tournament = &FrontEnd.tournament;
  t.mainMenu = &FrontEnd.mainMenu;
  t.dialogDepth = &FrontEnd.dialogDepth;
  t.gameMode = &FrontEnd.gameMode;
  t.fightMeterValue = &FrontEnd.fightMeterValue;
  t.modalResult = &FrontEnd.modalResult;
  t.savedBoatPlaced = &FrontEnd.savedBoatPlaced;
  t.savedBoatPosition = &FrontEnd.savedBoatPosition;
  t.savedBoatRotation = &FrontEnd.savedBoatRotation;
  t.musicOn = &FrontEnd.musicOn;
  t.voice = &FrontEnd.voice;
  // A one-shot flag: it returns true once after a test sets careerNextEvent, then false until it
  // is set again.
  t.CareerTakeNextEvent = [](Career*) {
    const bool flagged = FrontEnd.careerNextEvent;
    FrontEnd.careerNextEvent = false;
    return flagged;
  };
  t.CareerAdvanceEvent = [](Career*) { NoteCall("CareerAdvanceEvent"); };
  t.TournamentEndOfDay = [](Tournament*) { NoteCall("TournamentEndOfDay"); };
  t.TournamentGetSpecies = [](Tournament*) { return int32_t{0}; };
  t.TournamentGetStanding = [](Tournament*, TournamentStanding*) { return false; };
  t.ClearLivewell = [] { NoteCall("ClearLivewell"); };
  t.CloseFightMeter = [] { NoteCall("CloseFightMeter"); };
  t.CloseFishCaught = [] { NoteCall("CloseFishCaught"); };
  t.CloseSimControls = [] { NoteCall("CloseSimControls"); };
  t.CloseTacklebox = [] { NoteCall("CloseTacklebox"); };
  t.CreateBrackwenIntro = [] { NoteCall("CreateBrackwenIntro"); };
  t.HandleSimKeys = [] { NoteCall("HandleSimKeys"); };
  t.PlayIntroMovies = [] { NoteCall("PlayIntroMovies"); };
  t.ProcessPendingCommand = [] { NoteCall("ProcessPendingCommand"); };
  t.PushAlphaInterface = [](int32_t depth) { NoteCall("PushAlphaInterface %d", depth); };
  t.PopAlphaInterface = [] { NoteCall("PopAlphaInterface"); };
  // Only the call equal to the installed Screens.ReturnFromTrip is named in the log; any other,
  // including null, is noted plainly.
  t.QueueDeferredCall = [](void (*call)()) {
    NoteCall(call != nullptr && call == Screens.ReturnFromTrip ? "QueueDeferredCall ReturnFromTrip" : "QueueDeferredCall");
  };
  t.RunDeferredCall = [] { NoteCall("RunDeferredCall"); };
  t.RunCutLine = [] {
    NoteCall("RunCutLine");
    return false;
  };
  t.RunFadeScreen = [] { NoteCall("RunFadeScreen"); };
  t.RunFishCaught = [](Fish*) {
    NoteCall("RunFishCaught");
    return false;
  };
  // Notes the dialog text and always returns true.
  t.RunGenericDialog = [](const char* text, const char*, const char*, const char*) {
    NoteCall("RunGenericDialog %s", text);
    return true;
  };
  t.SetSimControlsDrivingMode = [] { NoteCall("SetSimControlsDrivingMode"); };
  t.SetSimControlsFightMode = [] { NoteCall("SetSimControlsFightMode"); };
  t.SetSimControlsFishingMode = [] { NoteCall("SetSimControlsFishingMode"); };
  t.ShowBackground = [] { NoteCall("ShowBackground"); };
  t.ShowLoading = [] { NoteCall("ShowLoading"); };
  t.UpdateLureIcon = [] { NoteCall("UpdateLureIcon"); };
  t.ReturnFromTrip = [] { NoteCall("ReturnFromTrip"); };
  return t;
}

OnlineImports RecordingOnline() {
  OnlineImports t{};
  t.Session = Session;
  t.CreateSession = [] { return FrontEnd.session; };
  t.DestroySession = [] { NoteCall("DestroySession"); };
  // Connecting always fails and HasTransport is false, so no session gets a transport.
  t.Connect = [](OnlineSession*, OnlineTransport transport) {
    NoteCall("Connect %d", static_cast<int>(transport));
    return false;
  };
  t.HasTransport = [](OnlineSession*) { return false; };
  t.Disconnect = [](OnlineSession*, bool destroy) { NoteCall("Disconnect %d", destroy ? 1 : 0); };
  t.CheckMaster = [](OnlineSession*) { return FrontEnd.master; };
  t.GetMyStatusFlags = [](OnlineSession*) { return FrontEnd.statusFlags; };
  // Set and Clear also change FrontEnd.statusFlags, so GetMyStatusFlags sees them. For example,
  // 0x1 set with 0x4 becomes 0x5, and clearing 0x1 then leaves 0x4.
  t.SetMyStatusFlags = [](OnlineSession*, uint32_t bits) {
    FrontEnd.statusFlags |= bits;
    NoteCall("SetMyStatusFlags 0x%x", bits);
  };
  t.ClearMyStatusFlags = [](OnlineSession*, uint32_t bits) {
    FrontEnd.statusFlags &= ~bits;
    NoteCall("ClearMyStatusFlags 0x%x", bits);
  };
  t.RequestSceneSettings = [](OnlineSession*) { NoteCall("RequestSceneSettings"); };
  t.CreateChat = [](OnlineSession*) { NoteCall("CreateChat"); };
  t.Poll = [](OnlineSession*) { NoteCall("Poll"); };
  t.SendChat = [](OnlineSession*, uint32_t, int32_t, const char*) { return int32_t{-1}; };
  t.SendClock = [](OnlineSession*) { NoteCall("SendClock"); };
  t.SendSetFlags = [](OnlineSession*, uint32_t flags, uint32_t to) { NoteCall("SendSetFlags 0x%x %u", flags, to); };
  t.ChatHasCapture = [] { return false; };
  t.ChatIsMouseOver = [] { return false; };
  t.RunMPSetup = [] { NoteCall("RunMPSetup"); };
  t.RunMPLanHost = [] { NoteCall("RunMPLanHost"); };
  t.RunMPRemoteWait = [] { NoteCall("RunMPRemoteWait"); };
  t.ShowQuickMessage = [](const char* text, uint32_t, bool) { NoteCall("ShowQuickMessage %s", text); };
  t.TimeScale = [] { return FrontEnd.timeScale; };
  t.ExitToLobby = [](OnlineSession*) { NoteCall("ExitToLobby"); };
  return t;
}

void LoopTest::SetUp() {
  folder = MakeTempFolder("tidewake-loop");
  ASSERT_FALSE(folder.empty());
  const char* registry = std::getenv("TIDEWAKE_REGISTRY");
  // Remembers whether the variable existed, so TearDown can restore either the old value or its
  // absence.
  hadRegistry_ = registry != nullptr;
  if (hadRegistry_) savedRegistry_ = registry;
  setenv("TIDEWAKE_REGISTRY", (folder + "/registry.txt").c_str(), 1);
  TBStartUp();
  // Resetting FrontEnd before installing keeps earlier tests' flags and values out of this one.
  FrontEnd = FrontEndDouble{};
  entries_.Install(&app, &recordingApp, RecordingScreens(), RecordingOnline());
  // The clock starts at 100000 ms and from then on moves only through Advance.
  PlatformSetTestClock(100000);
  PlatformSetIdleWait(Advance);
  TBClockRestart();
  TBShowCommand = SW_SHOWNORMAL;
  window = TBTheSysWindow->CreateParent("loop", nullptr, 0, 0, 0, 320, 200);
  ASSERT_NE(window, nullptr);
  TBEvents.current = TBEventBlock{};
  TBEvents.pending = TBEventBlock{};
}

// The current globals are saved before being replaced, so Restore can put back exactly what was
// there. The call log is switched on and emptied last.
void ProgramEntries::Install(Application* application, TBApp* app, const ScreensImports& screens,
                             const OnlineImports& online) {
  application_ = TheApplication;
  TheApplication = application;
  app_ = TBTheApp;
  TBTheApp = app;
  screens_ = Screens;
  online_ = Online;
  InstallScreens(screens);
  InstallOnline(online);
  CallLog.on = true;
  CallLog.calls.clear();
}

// Undoes Install in the reverse order, with logging switched off first.
void ProgramEntries::Restore() {
  CallLog.on = false;
  CallLog.calls.clear();
  InstallScreens(screens_);
  InstallOnline(online_);
  TBTheApp = app_;
  TheApplication = application_;
}

void LoopTest::TearDown() {
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
  MSG m;
  // Empties the message queue left after the window is destroyed, before the scene is deleted.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  delete CurrentScene;
  PlatformSetIdleWait(nullptr);
  PlatformUseRealClock();
  entries_.Restore();
  if (hadRegistry_) {
    setenv("TIDEWAKE_REGISTRY", savedRegistry_.c_str(), 1);
  } else {
    unsetenv("TIDEWAKE_REGISTRY");
  }
  std::filesystem::remove_all(folder);
}

// Swapping empties the log, so each call returns only the calls made since the previous one.
std::vector<std::string> LoopTest::TakeCalls() {
  std::vector<std::string> calls;
  calls.swap(CallLog.calls);
  return calls;
}
