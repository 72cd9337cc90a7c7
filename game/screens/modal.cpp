#include "game/screens/modal.h"

#include "game/screens/command.h"
#include "game/screens/globals.h"
#include "game/world/application.h"
#include "toolbox/tbsound.h"

DialogProgramLoop TheDialogLoop;

void DialogProgramLoop::Update() {
  ProcessPendingCommand();
  if (TBSound::Instance != nullptr) TBSound::Instance->Update();
  StirRandom();
  const int32_t before = TheScreens.previousDepth;
  TheScreens.previousDepth = TheScreens.dialogDepth;
  if (TheScreens.dialogDepth < before && TheScreens.savedResult == MODAL_RUNNING)
    TheScreens.modalResult = MODAL_RUNNING;
}

void RunModal() {
  Application& app = *TheApplication;
  ProgramLoop* saved = app.loop;
  app.loop = &TheDialogLoop;
  ++TheScreens.dialogDepth;
  TheScreens.modalResult = MODAL_RUNNING;
  TheScreens.leave = false;
  while (!TheScreens.leave && TheScreens.modalResult == MODAL_RUNNING && !app.quit) {
    app.loop->Frame(120);
    app.loop->Update();
    app.loop->Render();
    app.loop->DrawOverlays();
  }
  --TheScreens.dialogDepth;
  app.loop = saved;
}
