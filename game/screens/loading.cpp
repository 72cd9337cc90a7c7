#include "game/screens/loading.h"

#include <algorithm>
#include <cstdio>

#include "facet/core/badevice.h"
#include "game/screens/globals.h"
#include "game/screens/savegame.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tournament.h"
#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/smallscene.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

Loading* TheLoading = nullptr;
int32_t LoadingLastPercent = 0;

namespace {

constexpr const char* kTitle = "Loading Lake";
constexpr const char* kWaiting = "--- Please Wait ---";
// The bar lies inside the text box by these margins.
constexpr int32_t kBarInset = 2;
constexpr int32_t kBarWidthLess = 5;
constexpr int32_t kBarHeightLess = 3;
constexpr uint32_t kProgressStyle = 0x10000;

OnlineSession* Session() { return Online.Session != nullptr ? Online.Session() : nullptr; }

bool InsideCameraUpdate() {
  return badevice_engineInstance != nullptr && badevice_engineInstance->currentCamera != nullptr;
}

void ShowBusyCursor() {
  if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_WAIT, TBCURSOR_APPLY_NOW);
}

int32_t Percent(float progress) { return static_cast<int32_t>(progress * 100.0f); }

// The modal loop's own frame after a state leaves the lake undrawn: while the screen is up it
// presents its frames itself, and the lake only once, under the full bar.
void SkipLoopFrameOfLake() {
  if (auto* lake = dynamic_cast<LakeScene*>(CurrentScene); lake != nullptr && lake->kind == SCENE_LAKE)
    lake->skipRender = true;
}

uint32_t ProgressFrameHook(TBHotspot*, uint32_t) {
  if (TheLoading != nullptr) TheLoading->RunState();
  return 0;
}

void ProgressDrawHook(TBHotspot* widget) {
  if (TheLoading != nullptr) TheLoading->DrawProgress(widget);
}

}  // namespace

Loading::Loading() {
  TheLoading = this;
  TBMountVolume("Loading.tbv", 0, 0);
  DoModal("Loading.tbi", 0, false);
}

Loading::~Loading() {
  Teardown();
  if (blackScene != nullptr) {
    Scene* keep = CurrentScene == blackScene ? nullptr : CurrentScene;
    delete blackScene;
    CurrentScene = keep;
  }
  if (TheLoading == this) TheLoading = nullptr;
}

void Loading::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  state = LOADING_START;
  progress = 0.0f;
  LoadingLastPercent = 0;
  if (auto* title = TBFindEditButton(LOADING_TITLE)) title->SetText(kTitle, 0);
  if (auto* line = TBFindEditButton(LOADING_PROGRESS)) {
    line->SetText(kWaiting, 0);
    line->eventHook = ProgressFrameHook;
    line->drawHook = ProgressDrawHook;
    // Its draw hook paints what lies under the text, then the bar; the text goes over the bar.
    line->paintsUnder = false;
    // The states run in every pass, wherever the pointer is.
    line->flags |= TBHS_ALWAYS;
  }
  stepTimer.Elapsed(1);
  networkTimer.Elapsed(1);
}

void Loading::PollNetwork() {
  OnlineSession* session = Session();
  if (session == nullptr || networkTimer.Elapsed(0) <= LOADING_NETWORK_MS) return;
  Online.Poll(session);
  networkTimer.Elapsed(1);
}

void Loading::ProgressStep(const char* name) {
  PollNetwork();
  if (name != nullptr && TBStrICmp(TBFileExtension(name), ".tbv") == 0) return;
  // Nothing is presented while the engine draws.
  if (InsideCameraUpdate()) return;
  ShowBusyCursor();
  progress = std::min(progress + LOADING_FILE_STEP, 1.0f);
  ShowProgress();
}

void Loading::ShowProgress() {
  const int32_t percent = Percent(progress);
  if (percent == LoadingLastPercent) return;
  DrawBar(percent);
  PresentFrame(nullptr);
}

void Loading::DrawBar(int32_t percent) {
  LoadingLastPercent = percent;
  TBSetHotspotRedraw(1, LOADING_PROGRESS, 0);
  TBDrawHotspots(LOADING_PROGRESS, 0);
}

// While the lake builds, a frame is the screen over black: a half-built lake is neither shown nor
// paid for. The lake itself is drawn once, when the bar is full.
void Loading::PresentFrame(Scene* lake) {
  if (buffer != nullptr) {
    buffer->FlushDirty(true);
    buffer->ClearDirty();
  }
  Scene* current = CurrentScene;
  if (lake != nullptr) {
    lake->Render();
  } else {
    if (blackScene == nullptr) blackScene = new SmallScene;
    blackScene->Render();
  }
  CurrentScene = current;
}

void Loading::DrawProgress(TBHotspot* widget) {
  auto* line = dynamic_cast<TBIEditButton*>(widget);
  if (line == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "--- %d%% ---", Percent(progress));
  line->SetText(text, 0);
  line->style |= kProgressStyle;
  // The bar lies under the text: what lies under both is painted here, before the bar.
  line->PaintUnder(TBRect{line->x, line->y, line->width, line->height});
  if (TBBuffer* into = line->buffer) {
    const uint32_t wasFilled = into->SetFlags(TBBUF_FILLED);
    TBColor previous{};
    into->SetColor(LOADING_BAR_BACK, &previous);
    const TBRect bar{line->x + kBarInset, line->y + kBarInset, line->width - kBarWidthLess,
                     line->height - kBarHeightLess};
    into->Fill(bar);
    into->SetColor(LOADING_BAR_FILL);
    into->Fill(TBRect{bar.x, bar.y, static_cast<int32_t>(static_cast<float>(bar.w) * progress), bar.h});
    into->SetColor(previous);
    if (!wasFilled) into->ClearFlags(TBBUF_FILLED);
  }
  line->Draw();
}

void Loading::RunState() {
  OnlineSession* session = Session();
  switch (state) {
    case LOADING_START:
      state = LOADING_LAKE;
      if (session == nullptr) break;
      Online.ClearMyStatusFlags(session, ONLINE_READY);
      if (!(Online.GetMyStatusFlags(session) & ONLINE_SCENE_SET)) {
        state = LOADING_WAIT_SCENE;
        networkTimer.Elapsed(1);
        waitTimer.Elapsed(1);
      }
      break;
    case LOADING_WAIT_SCENE:
      if (session == nullptr || (Online.GetMyStatusFlags(session) & ONLINE_SCENE_SET)) {
        state = LOADING_LAKE;
      } else if (networkTimer.Elapsed(0) > LOADING_NETWORK_MS) {
        // Only the host has them: a player that is the host itself, or whose host has not sent them
        // in time, goes back to the game list.
        if (Online.CheckMaster(session) || waitTimer.Elapsed(0) > LOADING_SCENE_WAIT_MS) return GiveUp(session);
        Online.RequestSceneSettings(session);
        Online.Poll(session);
        networkTimer.Elapsed(1);
      }
      break;
    case LOADING_LAKE:
      LoadLake();
      state = LOADING_FIELD;
      SkipLoopFrameOfLake();
      break;
    case LOADING_FIELD:
      if (TheScreens.tournament != nullptr) TheScreens.tournament->Start();
      state = LOADING_FINISH;
      SkipLoopFrameOfLake();
      break;
    case LOADING_FINISH:
      Finish();
      SkipLoopFrameOfLake();
      break;
    case LOADING_GAVE_UP:
      break;
    default:
      state = LOADING_START;
      break;
  }
}

// Tells the player, closes the screen and leaves the game: the game list opens from the next frame.
void Loading::GiveUp(OnlineSession* session) {
  state = LOADING_GAVE_UP;
  CloseLoading();
  if (Online.ExitToLobby != nullptr) Online.ExitToLobby(session);
  if (Online.ShowQuickMessage != nullptr) Online.ShowQuickMessage(LOADING_NO_SCENE_TEXT, LOADING_TOLD_MS, false);
}

void Loading::LoadLake() {
  if (OnlineSession* session = Session(); session != nullptr && Online.CheckMaster(session))
    Online.SetMyStatusFlags(session, ONLINE_SERVES_SCENE);
  // The bars' lure picture keeps its camera and lights in the old world: they leave it first.
  RemovePreviewLights();
  ResetMusicCues();
  delete CurrentScene;
  CurrentScene = nullptr;
  new LakeScene(false);
  ApplySavedLake();
  ShowBusyCursor();
  stepTimer.Elapsed(1);
}

float LoadingTimeStep(uint32_t milliseconds) {
  return std::clamp(static_cast<float>(milliseconds) / 1000.0f, LOADING_LEAST_STEP, LOADING_MOST_STEP);
}

void Loading::Finish() {
  const float dt = LoadingTimeStep(stepTimer.Elapsed(1));
  if (CurrentScene != nullptr) CurrentScene->Update(dt);
  // The rest of the bar at once, with the lake's first frame under it: drawn here, while the
  // screen is up, it also builds the lake's shader programs before the player's first frame.
  if (ThePlayer.lakeObjectsCreated && CurrentScene != nullptr && !InsideCameraUpdate()) {
    progress = 1.0f;
    DrawBar(Percent(progress));
    PresentFrame(CurrentScene);
  }
  if (OnlineSession* session = Session()) {
    Online.SetMyStatusFlags(session, ONLINE_SERVES_SCENE);
    // The first step took the ready mark away; a trip's angler is in the day from here and may land
    // fish. A tournament gives it back when its day begins, after a later day's check-in.
    if (TheScreens.tournament == nullptr) Online.SetMyStatusFlags(session, ONLINE_READY);
    Online.CreateChat(session);
    if (TheScreens.tournament != nullptr && Online.CheckMaster(session)) TheScreens.tournament->SendAnglerInfo();
  }
  CloseLoading();
  ShowSimControls();
}

void Loading::LoadWithoutScreen() {
  TheLoading = nullptr;
  LoadLake();
  if (CurrentScene != nullptr) CurrentScene->Update(LOADING_LEAST_STEP);
  ShowSimControls();
}

void ShowLoading() {
  if (TheLoading != nullptr) return;
  // The run is the constructor; the screen is deleted once it has returned.
  auto* screen = new Loading;
  // Without its layout (reported) the lake still loads, with no screen over it.
  if (!screen->ran) screen->LoadWithoutScreen();
  delete screen;
}

void CloseLoading() {
  Loading* screen = TheLoading;
  if (screen == nullptr) return;
  TheLoading = nullptr;
  screen->Close(0);
}

void LoadingFileOpened(const char* name) {
  if (TheLoading != nullptr) TheLoading->ProgressStep(name);
}
