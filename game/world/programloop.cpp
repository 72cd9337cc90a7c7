#include "game/world/programloop.h"

#include "game/world/application.h"
#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/screens.h"
#include "game/world/soundelement.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbdirty.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsystem.h"

namespace {

constexpr int kGraveAccent = 0x60;

// The grave accent typed without a modifier toggles the cap, but only while the system store's
// "FrameRateCap" reads 0: left at its default the key does nothing.
void FrameCapKey(Application& app) {
  if (TBEvents.current.character != kGraveAccent || TBEvents.current.modifiers != 0) return;
  if (TBSystemRegistry->ReadInt(nullptr, "FrameRateCap", 1) == 0) app.frameCap = !app.frameCap;
}

}  // namespace

void ProgramLoop::Frame(int fps) {
  Application& app = *TheApplication;
  if (app.frameHook != nullptr) app.frameHook();
  FrameCapKey(app);
  const int step = app.frameCap && fps != 0 ? -(1000 / fps) : fps != 0 ? -app.framePeriod : 0;
  // An online game keeps running while the window is in the background.
  const bool pause = Online.Session() == nullptr;
  if (!TBSystem::PumpMessages(step, pause)) {
    // WM_QUIT, or no main window: shut down and end with 0.
    if (TBTheApp != nullptr) TBTheApp->Run(0);
    return;
  }
  // Only this frame's requests count.
  TBTheSysCursor->Request(TBCURSOR_HIDDEN, 0);
  TBEvents.Update();
  app.gamePads.Service();
  if (TBTheSysCursor->Request(TBCURSOR_QUERY, 0) == TBCURSOR_WAIT) {
    TBTheSysCursor->Request(TBCURSOR_HIDDEN, TBCURSOR_APPLY_NOW);
  } else {
    TBTheSysCursor->Request(TBCURSOR_REQUESTED, TBCURSOR_APPLY_NOW);
  }
  if (OnlineSession* session = Online.Session()) Online.Poll(session);
}

void ProgramLoop::Update() {
  UpdateMusic();
  if (TBSound::Instance != nullptr) TBSound::Instance->Update();
  Screens.ProcessPendingCommand();
  Screens.RunDeferredCall();
  StirRandom();
}

void ProgramLoop::Render() {
  SoundElement::UpdateAll();
  TBDrawHotspots(0, 0);
}

void ProgramLoop::DrawOverlays() {
  TBBuffer* first = TBBuffer::Current();
  TBBuffer* buffer = first;
  while (buffer != nullptr) {
    if (buffer->dirty != nullptr) {
      buffer->dirty->Flush(buffer);
      buffer->dirty->Clear();
    }
    buffer = buffer->next;
    if (buffer == first) break;
  }
}

void ProgramLoop::DrawOverlaysAndScene() {
  ProgramLoop::DrawOverlays();
  Scene* scene = CurrentScene;
  if (scene == nullptr) return;
  auto* lake = dynamic_cast<LakeScene*>(scene);
  // A scene whose picture has not changed is not drawn again: the window keeps showing it.
  if ((lake == nullptr || !lake->skipRender) && !scene->Unchanged()) scene->Render();
  if (lake != nullptr) lake->skipRender = false;
}

void ProgramLoop::StirRandom() { TBSharedRandom.Seed(TBSystem::GetTime() & 15); }
