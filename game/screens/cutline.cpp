#include "game/screens/cutline.h"

#include "game/world/standins.h"

bool RunCutLine() {
  NoteStandIn("RunCutLine");
  return false;
}

void RunFadeScreen() { NoteStandIn("RunFadeScreen"); }
