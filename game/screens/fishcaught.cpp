#include "game/screens/fishcaught.h"

#include "game/world/standins.h"

bool RunFishCaught(Fish*) {
  NoteStandIn("RunFishCaught");
  return false;
}

void CloseFishCaught() { NoteStandIn("CloseFishCaught"); }
