#include "game/online/mpscreens.h"

#include "game/online/session.h"
#include "game/screens/globals.h"
#include "game/world/standins.h"

void RunMPLanHost() {
  NoteStandIn("RunMPLanHost");
  TheScreens.modalResult = TheOnlineScript.hostResult;
}

void RunMPRemoteWait() {
  NoteStandIn("RunMPRemoteWait");
  TheScreens.modalResult = TheOnlineScript.waitResult;
}
