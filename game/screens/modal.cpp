/*
 * A single shared dialog loop whose update handles the pending command, sound and randomness, then
 * tracks how deep dialogs are nested.
 */
#include "game/screens/modal.h"

#include "game/screens/command.h"
#include "game/screens/globals.h"
#include "toolbox/tbsound.h"

DialogProgramLoop TheDialogLoop;

void DialogProgramLoop::Update() {
  ProcessPendingCommand();
  if (TBSound::Instance != nullptr) TBSound::Instance->Update();
  StirRandom();
  // The depth falling since the last frame means a nested run has just returned.
  const int32_t before = TheScreens.previousDepth;
  TheScreens.previousDepth = TheScreens.dialogDepth;
  if (TheScreens.dialogDepth < before && TheScreens.savedResult == MODAL_RUNNING)
    TheScreens.modalResult = MODAL_RUNNING;
}
