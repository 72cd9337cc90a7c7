#include "game/screens/help.h"

#include <algorithm>

#include "game/screens/globals.h"
#include "game/screens/uses_facetcore.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/html.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbiscrollbar.h"

namespace {

constexpr int32_t kHelpPageTile = 64;
constexpr int kHelpMoviePumpMs = 50;
const char* const kHelpIntroMovies[INTRO_MOVIES] = {"Brackwen.avi", "Facet.avi"};

TBIScrollBar* HelpPageBar() { return dynamic_cast<TBIScrollBar*>(TBFindButton(HELP_SCROLLBAR)); }

// The hot spot group the help view's widgets take: the one the dialog's run is about to take.
uint32_t HelpRunGroup() {
  const uint32_t outer = TheScreens.modalGroup;
  return outer == 0 ? MODAL_FIRST_GROUP : outer + MODAL_GROUP_STEP;
}

}  // namespace

Help::Help() {
  TBMountVolume("Help.tbv", 0, 0);
  if (!TBFileExists("Help.tbi", false) || TBFindHotspot(HELP_MARK, 0) != nullptr) return;
  TheScreens.help = this;
  DoModal("Help.tbi", 0, false);
}

Help::~Help() {
  // Left without its Close (a deferred call, the quit flag): the view lets go of the page here.
  if (page != nullptr) {
    HTMLClose();
    delete page;
    page = nullptr;
  }
  Teardown();
  if (TheScreens.help == this) TheScreens.help = nullptr;
}

void Help::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  TBHotspot* area = TBFindHotspot(HELP_PAGE, 0);
  if (area == nullptr) return;
  page = new FacetBuffer(area->width, area->height, TBPF_8888, true);
  page->CreateTextures(kHelpPageTile, kHelpPageTile);
  page->SetFlags(TBBUF_TRACK_DIRTY);
  page->presentX = buffer->presentX - area->x;
  page->presentY = buffer->presentY - area->y;
  HTMLSetBuffer(page, HelpRunGroup());
  HTMLSetScrollBar(HELP_SCROLLBAR);
  HTMLOpenPage(HELP_PAGE_NAME);
  // Again once the first page's layout has settled (fonts and images known).
  HTMLOpenPage(HELP_PAGE_NAME);
  area->flags |= TBHS_ALWAYS;
  area->eventHook = PageStep;
}

uint32_t Help::PageStep(TBHotspot* hotspot, uint32_t event) {
  Help* help = TheScreens.help;
  int32_t& wheel = TBEvents.current.wheel;
  if (help != nullptr && wheel != 0) {
    if (TBIScrollBar* bar = HelpPageBar()) {
      bar->ScrollBy(HELP_WHEEL_STEP * wheel);
      help->ScrollPage();
    }
    // Taken: the bar does not step by the notch again.
    wheel = 0;
  }
  return hotspot->HandleEvent(event);
}

void Help::ScrollPage() {
  // A page shorter than the view gives the bar a range below zero: it stays at its top.
  if (TBIScrollBar* bar = HelpPageBar()) HTMLScrollTo(-static_cast<int32_t>(std::max(bar->value, 0.0f)));
}

uint32_t Help::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case HELP_CLOSE:
      SceneFlushRequest = true;
      Close(0);
      break;
    case HELP_SCROLLBAR:
      ScrollPage();
      break;
    default:
      break;
  }
  return event;
}

void Help::Close(int32_t result) {
  HTMLClose();
  delete page;
  page = nullptr;
  if (TheScreens.help == this) TheScreens.help = nullptr;
  DialogInterface::Close(result);
}

void RunHelp() {
  if (TheScreens.help != nullptr) return;
  Help help;
}

const char* const* IntroMovieNames() { return kHelpIntroMovies; }

namespace {

bool HelpInputPending() {
  const TBEventBlock& e = TBEvents.current;
  if (e.keyCode != 0 || e.character != 0) return true;
  for (uint32_t b : e.buttons)
    if (b & (TBBUTTON_DOWN | TBBUTTON_PRESSED)) return true;
  return false;
}

// Plays one movie in the main window until it ends or input comes; whether input came.
bool HelpPlayMovie(const char* name) {
  const char* path = TBLocateFile(name);
  TBWindow* window = TheApplication != nullptr ? TheApplication->mainWindow : nullptr;
  if (path == nullptr || window == nullptr) return false;
  TBWinXAVIWindow* movie = TBWinXAVIWindow::Create(window, path, 0, 0, 0, 0, 1);
  if (movie == nullptr) return false;
  bool pressed = false;
  Application& app = *TheApplication;
  while (movie->IsPlaying() && !app.quit) {
    if (app.frameHook != nullptr) app.frameHook();
    if (!TBSystem::PumpMessages(kHelpMoviePumpMs, false)) break;
    movie->Update();
    if (TBSound::Instance != nullptr) TBSound::Instance->Update();
    TBEvents.Update();
    if (HelpInputPending()) {
      pressed = true;
      break;
    }
  }
  delete movie;
  return pressed;
}

}  // namespace

void PlayIntroMovies() {
  TBEvents.ClearButtons();
  for (const char* name : kHelpIntroMovies) {
    if (HelpPlayMovie(name)) break;
  }
  TBEvents.ClearButtons();
}
