// The multiplayer screens a lobby-launched game opens: the host screen and the joining player's
// wait screen, both modal.
// Least form: each notes its call (game/world/standins.h) and leaves the result word that the
// script chooses (TheMPScreensScript).
#pragma once

#include <cstdint>

// What the multiplayer screens' least forms answer; tests set it.
struct MPScreensScript {
  int32_t hostResult = 0;  // the result word RunMPLanHost leaves
  int32_t waitResult = 0;  // the result word RunMPRemoteWait leaves
};

extern MPScreensScript TheMPScreensScript;

void RunMPLanHost();
void RunMPRemoteWait();
