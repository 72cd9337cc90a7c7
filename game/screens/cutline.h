// The cut-line question and the end-of-day fade, both modal.
// Least form: each notes its call (game/world/standins.h) and answers at once: no, and nothing.
#pragma once

// True when the player confirms cutting the line.
bool RunCutLine();
void RunFadeScreen();
