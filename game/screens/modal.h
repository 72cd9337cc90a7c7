// The modal run's frame loop (ProgInterface::DoModal, proginterface.h). It steps no scene and runs
// no deferred call; its drawing is the play loop's, so the scene behind a modal screen keeps
// being drawn, frozen.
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
