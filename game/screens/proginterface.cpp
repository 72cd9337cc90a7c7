#include "game/screens/proginterface.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "game/online/quickmessage.h"
#include "game/online/session.h"
#include "game/screens/alphainterface.h"
#include "game/screens/globals.h"
#include "game/screens/modal.h"
#include "game/screens/tournament.h"
#include "game/world/application.h"
#include "game/world/facetbuffer.h"
#include "game/world/lake.h"
#include "game/world/online.h"
#include "platform/messagebox.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"

namespace {

constexpr uint32_t kCommonVolumeGroup = 1;
// The in-game controls' clock widget, told each frame of an online tournament day.
constexpr uint32_t kControlsClock = 50601;

// Puts the mouse at a position of the main window's client area.
void PutPointer(int x, int y) {
  if (TBTheMouse == nullptr) return;
  POINT point{x, y};
  TBWinXWindow* main = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  if (main != nullptr) ClientToScreen(main->handle, &point);
  TBTheMouse->SetPosition(point.x, point.y);
}

// Each run's folder change is undone on every way out.
class FolderVisit {
 public:
  explicit FolderVisit(const char* path) {
    if (!TBGetCurrentDirectory(0, saved_)) return;
    const std::string folder(path, static_cast<size_t>(TBFileName(path) - path));
    if (!folder.empty()) changed_ = TBSetCurrentDirectory(folder.c_str());
  }
  ~FolderVisit() {
    if (changed_) TBSetCurrentDirectory(saved_);
  }
  bool Changed() const { return changed_; }

 private:
  char saved_[300] = {};
  bool changed_ = false;
};

// An online tournament day runs on the host's lake clock while a dialog is open: the controls'
// clock follows it, and past the weigh-in the host ends the day and every run.
void StepOnlineTournamentClock() {
  Tournament* tournament = TheScreens.tournament;
  OnlineSession* session = Online.Session != nullptr ? Online.Session() : nullptr;
  if (session == nullptr || tournament == nullptr || !tournament->dayRunning || TheLake == nullptr) return;
  TheLake->UpdateClock();
  TBSendHotspotEvent(kControlsClock, TBEV_NOTIFY);
  // Both are hour x 100 + minute.
  if (Online.CheckMaster(session) && TheLake->GetTimeOfDay() > tournament->weighInTime) {
    tournament->dayRunning = 0;
    TheScreens.leave = true;
    tournament->SetWeighInNow();
  }
}

// The first widget of the group with the default flag becomes the focus.
void ActivateDefaultButton(uint32_t group) {
  for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next) {
    if (h->flags & TBHS_DEFAULT) {
      TBSetFocusButton(h->id, false);
      return;
    }
  }
}

// A field that should take typing at once: the key focus without a notice (the pointer stays),
// then the capture, which selects its text as a click into it does.
void GiveKeysTo(uint32_t id) {
  if (id == 0 || TBFindHotspot(id, 0) == nullptr) return;
  TBSetFocusButton(id, false);
  TBSetFocus(id);
}

}  // namespace

ProgInterface::~ProgInterface() { Teardown(); }

std::string ScreenCannotLoadText(const char* layout, const char* damagedVolume) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Tidewake cannot show the screen \"%s\": its data file \"%s\" is damaged. Build the data set "
                "again (./play.sh does) to play on.",
                TBFileName(layout), damagedVolume);
  return text;
}

void TellScreenCannotLoad(const char* layout) {
  const std::string damaged = TBDamagedVolume();
  TBForgetDamagedVolume();
  // A layout the data set lacks is the build's affair (reported by the caller); a damaged file is the
  // player's to mend, and is shown once a layout: a screen that opens every frame would ask again.
  if (damaged.empty()) return;
  const std::string text = ScreenCannotLoadText(layout, damaged.c_str());
  TBErrorMessage("%s", text.c_str());
  static std::set<std::string> told;
  if (!told.insert(TBFileName(layout)).second) return;
  TBMessageBoxEx("Tidewake", text.c_str(), MB_OK | MB_ICONSTOP, nullptr);
}

bool ProgInterface::LoadInterface(const char* name, uint32_t flags) {
  if (name == nullptr) name = "";
  if (!TheScreens.commonMounted) {
    TBMountVolume("Common.tbv", kCommonVolumeGroup, 0);
    TheScreens.commonMounted = true;
  }
  bool loaded = false;
  {
    FolderVisit visit(name);
    TBFile file;
    if (file.Open(visit.Changed() ? TBFileName(name) : name, "rb")) {
      loaded = Load(&file, 0) != 0;
      file.Close();
    }
    if (!loaded) {
      // A failed load may leave widgets listed.
      Clear();
    } else {
      const char* fileName = TBFileName(name);
      const size_t n = std::min(std::char_traits<char>::length(fileName), PROGINTERFACE_NAME_CHARS);
      std::copy_n(fileName, n, layoutName);
      layoutName[n] = 0;
    }
  }
  if (!loaded) {
    TBErrorMessage("%s Interface Load Failed", name);
    TellScreenCannotLoad(name);
    return false;
  }
  Show(flags);
  TBDrawHotspots(0, group);
  return true;
}

void ProgInterface::Show(uint32_t flags) {
  TBBuffer* target = TBBuffer::Current();
  ownsBuffer = false;
  if (flags & SHOW_PRIVATE_BUFFER) {
    auto* own = new FacetBuffer(bounds.width, bounds.height, TBPF_8888, true);
    own->CreateTextures(PROGINTERFACE_TILE, PROGINTERFACE_TILE);
    own->SetFlags(TBBUF_TRACK_DIRTY);
    target = own;
    ownsBuffer = true;
  }
  if (flags & (SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN)) {
    if (!(flags & SHOW_AT_ORIGIN)) {
      target->presentX = -bounds.x;
      target->presentY = -bounds.y;
    }
    Move(-bounds.x, -bounds.y);
    bounds.x = 0;
    bounds.y = 0;
  }
  SetBuffer(target);
  target->Clear(0);
  for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next)
    h->clickHook = DispatchButton;
}

void ProgInterface::Close(int32_t result) {
  TheScreens.modalResult = result;
  Teardown();
}

uint32_t ProgInterface::DispatchButton(uint32_t id, uint32_t event) {
  auto* screen = dynamic_cast<ProgInterface*>(TBGetHotspotInterface(id, 0));
  if (screen == nullptr) return event;
  return screen->OnButton(id, event);
}

void ProgInterface::Teardown() {
  if (buffer == nullptr && group == 0) return;
  TBBuffer* own = buffer;
  const bool pointerInside = own != nullptr && TBEvents.current.pointerBuffer == own;
  int x = 0, y = 0;
  TBEvents.SetBuffer(nullptr, &x, &y);
  if (ownsBuffer) {
    delete own;
  } else if (auto* facet = dynamic_cast<FacetBuffer*>(own)) {
    facet->SetVisible(false);
  }
  if (pointerInside) {
    PutPointer(x, y);
    TBEvents.Update();
  }
  // The layout's fields (buffer among them) go with the clear.
  buffer = nullptr;
  Clear();
  ownsBuffer = false;
  layoutName[0] = 0;
}

bool ProgInterface::DoModal(const char* name, uint32_t flags, bool restorePointer) {
  ScreenState& s = TheScreens;
  s.leave = false;
  ran = false;
  if (!LoadInterface(name, flags | SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN)) return false;
  ran = true;

  // The capture is lent to the screen for the run.
  TBHotspot* captured = TBGetCapture();
  const uint32_t capturedId = captured != nullptr ? captured->id : 0;
  if (captured != nullptr) TBSetFocus(0);

  // No click of the calling screen reaches this one.
  int pointerX = 0, pointerY = 0;
  TBEvents.SetBuffer(nullptr, &pointerX, &pointerY);
  TBSystem::PumpMessages(0, false);
  TBEvents.Update();
  TBEvents.ClearButtons();

  const uint32_t outerGroup = s.modalGroup;
  s.modalGroup = outerGroup == 0 ? MODAL_FIRST_GROUP : outerGroup + MODAL_GROUP_STEP;
  SetGroup(s.modalGroup);
  ActivateDefaultButton(s.modalGroup);
  GiveKeysTo(FirstKeyWidget());

  ++s.dialogDepth;
  s.modalResult = MODAL_RUNNING;
  Application& app = *TheApplication;
  ProgramLoop* outerLoop = app.loop;
  app.loop = &TheDialogLoop;
  while (!s.leave && s.modalResult == MODAL_RUNNING && !app.quit) {
    app.loop->Frame(120);
    app.loop->Update();
    if (!s.leave && s.modalResult == MODAL_RUNNING && !app.quit) OnFrame();
    StepQuickMessages();
    StepOnlineTournamentClock();
    app.loop->Render();
    app.loop->DrawOverlays();
  }
  s.modalGroup = outerGroup;
  --s.dialogDepth;
  app.loop = outerLoop;

  // Left without its Close (a deferred call, the weigh-in, the quit flag): its layer goes here.
  // A screen that closed and was then left as well popped its layer in Close already.
  if (group != 0 && dynamic_cast<DialogInterface*>(this) != nullptr) PopAlphaInterface();
  if (restorePointer) PutPointer(pointerX, pointerY);
  TBEvents.Update();
  TBEvents.ClearButtons();
  if (captured != nullptr && TBFindHotspot(capturedId, 0) == captured) TBSetFocus(capturedId);
  return true;
}

void DialogInterface::Show(uint32_t flags) {
  ProgInterface::Show(flags);
  int display[2] = {0, 0};
  TheApplication->GetScreenSize(display);
  buffer->presentX = -((display[0] - bounds.width) / 2);
  buffer->presentY = -((display[1] - bounds.height) / 2);
  PushAlphaUnder(this);
}

void DialogInterface::Close(int32_t result) {
  TheScreens.savedResult = TheScreens.modalResult;
  ProgInterface::Close(result);
  PopAlphaInterface();
}

ProgInterface* InnermostScreen() {
  if (TheScreens.modalGroup == 0) return nullptr;
  // Not only the screen's widgets take its group: the help view's page widgets do too, owned by
  // the page's own layout. The screen is the first owner in the group that is a screen.
  for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) {
    if (h->group != TheScreens.modalGroup) continue;
    if (TBIButton* b = TBAsButton(h))
      if (auto* screen = dynamic_cast<ProgInterface*>(b->owner)) return screen;
  }
  return nullptr;
}

void TeardownRunningScreens() {
  ScreenState& s = TheScreens;
  while (s.modalGroup != 0) {
    // A screen whose teardown leaves its widgets listed would come back: the group is left then.
    ProgInterface* last = nullptr;
    for (ProgInterface* screen = InnermostScreen(); screen != nullptr && screen != last; screen = InnermostScreen()) {
      screen->Teardown();
      last = screen;
    }
    s.modalGroup = s.modalGroup == MODAL_FIRST_GROUP ? 0 : s.modalGroup - MODAL_GROUP_STEP;
  }
}
