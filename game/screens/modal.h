// The modal run and its frame loop. A modal screen saves the current loop, makes the dialog loop
// current, raises the depth and runs frames until its result word changes from MODAL_RUNNING, the
// program's quit flag is set or a deferred call asks every modal run to end; then it restores the
// depth and the loop. The dialog loop steps no scene and runs no deferred call; its drawing is
// the play loop's, so the scene behind a modal screen keeps being drawn, frozen.
// Least form: the run without a screen (the caller's frames set the result word); loading, showing
// and closing a screen come with the screens' own work.
#pragma once

#include "game/world/programloop.h"

class DialogProgramLoop : public ProgramLoop {
 public:
  // The pending command, the sound, the random stir and the nesting bookkeeping: when a nested
  // run has just returned while the last dialog closed with MODAL_RUNNING still standing, the
  // result word goes back to MODAL_RUNNING so that the outer run stays open.
  void Update() override;
  void DrawOverlays() override { DrawOverlaysAndScene(); }
};

extern DialogProgramLoop TheDialogLoop;

// Runs frames of the current loop (the dialog loop) until the run ends as above.
void RunModal();
