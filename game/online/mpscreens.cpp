#include "game/online/mpscreens.h"

#include "game/screens/globals.h"
#include "game/world/standins.h"

MPScreensScript TheMPScreensScript;

void RunMPLanHost() {
  NoteStandIn("RunMPLanHost");
  TheScreens.modalResult = TheMPScreensScript.hostResult;
}

void RunMPRemoteWait() {
  NoteStandIn("RunMPRemoteWait");
  TheScreens.modalResult = TheMPScreensScript.waitResult;
}
