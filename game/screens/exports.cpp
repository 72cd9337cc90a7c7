/*
 * Builds the table the lake world of the screens receives. It first stores several screens' entry
 * points (help, the control bar's open test, and the tournament and career screens) in TheScreens.
 * It then fills a fresh ScreensImports with three kinds of entries: addresses of TheScreens'
 * shared fields, free functions of the screens, and lambdas that turn member calls on Career and
 * Tournament into plain calls.
 */
#include "game/screens/exports.h"

#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/careerscreens.h"
#include "game/screens/command.h"
#include "game/screens/cutline.h"
#include "game/screens/deferred.h"
#include "game/screens/fightmeter.h"
#include "game/screens/fishcaught.h"
#include "game/screens/globals.h"
#include "game/screens/help.h"
#include "game/screens/intro.h"
#include "game/screens/livewell.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tourscreens.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tournament.h"

ScreensImports ScreensExports() {
  // The screens' own entries that later screens fill.
  TheScreens.RunHelp = RunHelp;
  TheScreens.IsControlBarOpen = IsSimControlsOpen;
  TheScreens.RunTourStatus = RunTourStatus;
  TheScreens.RunTourStandings = RunTourStandings;
  TheScreens.RunTourFinal = RunTourFinal;
  TheScreens.RunCareerSchedule = RunCareerSchedule;
  TheScreens.RunCareerAwards = RunCareerAwards;
  TheScreens.RunCareerOver = RunCareerOver;
  ScreensImports table{};
  // Each field from here on is an address into TheScreens, so whoever holds the table reads and
  // writes the screens' live state, not a snapshot taken here.
  table.career = &TheScreens.career;
  table.tournament = &TheScreens.tournament;
  table.mainMenu = &TheScreens.mainMenu;
  table.dialogDepth = &TheScreens.dialogDepth;
  table.gameMode = &TheScreens.gameMode;
  table.fightMeterValue = &TheScreens.fightMeterValue;
  table.modalResult = &TheScreens.modalResult;
  table.savedBoatPlaced = &TheScreens.savedBoatPlaced;
  table.savedBoatPosition = &TheScreens.savedBoatPosition;
  table.savedBoatRotation = &TheScreens.savedBoatRotation;
  table.musicOn = &TheScreens.musicOn;
  table.voice = &TheScreens.voice;
  // Reads and clears the career's next-event flag in one call: the first call after the flag is
  // set returns true, and every later call returns false until the flag is set again.
  table.CareerTakeNextEvent = [](Career* career) {
    const bool flagged = career->nextEvent;
    career->nextEvent = false;
    return flagged;
  };
  // Captureless lambdas turn member calls on Career and Tournament into free-standing entries that
  // take the object as their first argument.
  table.CareerAdvanceEvent = [](Career* career) { career->AdvanceEvent(); };
  table.TournamentEndOfDay = [](Tournament* tournament) { tournament->EndOfDay(); };
  table.TournamentGetSpecies = [](Tournament* tournament) { return tournament->GetSpecies(); };
  table.TournamentGetStanding = [](Tournament* tournament, TournamentStanding* out) {
    return tournament->GetStanding(out);
  };
  table.ClearLivewell = ClearLivewell;
  table.CloseFightMeter = CloseFightMeter;
  table.CloseFishCaught = CloseFishCaught;
  table.CloseSimControls = CloseSimControls;
  table.CloseTacklebox = CloseTacklebox;
  table.CreateBrackwenIntro = CreateBrackwenIntro;
  table.HandleSimKeys = HandleSimKeys;
  table.PlayIntroMovies = PlayIntroMovies;
  table.ProcessPendingCommand = ProcessPendingCommand;
  table.PushAlphaInterface = PushAlphaInterface;
  table.PopAlphaInterface = PopAlphaInterface;
  table.QueueDeferredCall = QueueDeferredCall;
  table.RunDeferredCall = RunDeferredCall;
  table.RunCutLine = RunCutLine;
  table.RunFadeScreen = RunFadeScreen;
  table.RunFishCaught = RunFishCaught;
  table.RunGenericDialog = RunGenericDialog;
  table.SetSimControlsDrivingMode = SetSimControlsDrivingMode;
  table.SetSimControlsFightMode = SetSimControlsFightMode;
  table.SetSimControlsFishingMode = SetSimControlsFishingMode;
  table.ShowBackground = ShowBackground;
  table.ShowLoading = ShowLoading;
  table.UpdateLureIcon = UpdateLureIcon;
  table.LeaveWorld = LeaveSceneWorld;
  table.ReturnFromTrip = ReturnFromTrip;
  return table;
}
