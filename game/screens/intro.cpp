#include "game/screens/intro.h"

#include "game/screens/loading.h"
#include "game/world/standins.h"
#include "game/world/tripconditions.h"
#include "platform/testsettings.h"

void ShowBackground() { NoteStandIn("ShowBackground"); }

void CreateBrackwenIntro() {
  NoteStandIn("CreateBrackwenIntro");
  const std::string& lake = PlatformGetTestSettings().lake;
  if (lake.empty()) return;
  TheTripConditions.SetLake(lake.c_str(), lake.c_str());
  ShowLoading();
}

void PlayIntroMovies() { NoteStandIn("PlayIntroMovies"); }

void RunHelp() { NoteStandIn("RunHelp"); }
