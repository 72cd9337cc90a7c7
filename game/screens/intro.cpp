#include "game/screens/intro.h"

#include "game/screens/credits.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_toolbox.h"
#include "platform/testsettings.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

// The buffer lies at (-1, -1) on screen.
constexpr int32_t kIntroPlace = 1;

// Whether the pointer lies over one of the credits buttons, whose press is theirs.
bool IntroOverCredits() {
  for (uint32_t id : {INTRO_CREDITS1, INTRO_CREDITS2}) {
    const TBHotspot* h = TBFindHotspot(id, 0);
    if (h != nullptr && !(h->flags & TBHS_HIDDEN) && TBPointerInHotspot(h)) return true;
  }
  return false;
}

// A button down, or pressed since the last frame: a quick click, pressed and released within one
// frame, reads pressed but no longer down.
bool IntroAnyPress() {
  constexpr uint32_t kPressBits = TBBUTTON_DOWN | TBBUTTON_PRESSED | TBBUTTON_DOUBLE;
  const TBEventBlock& e = TBEvents.current;
  for (uint32_t b : e.buttons)
    if ((b & kPressBits) && !IntroOverCredits()) return true;
  return e.keyCode != 0;
}

}  // namespace

Background::Background() {
  TBMountVolume("Background.tbv", 0, 0);
  LoadInterface("Background.tbi", SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN);
}

void ShowBackground() {
  if (TheScreens.background == nullptr) TheScreens.background = new Background;
}

void CloseBackground() {
  Background* background = TheScreens.background;
  if (background == nullptr) return;
  background->Teardown();
  TheScreens.background = nullptr;
  delete background;
}

BrackwenIntro::BrackwenIntro() {
  TheScreens.intro = this;
  TBMountVolume("Brackwen.tbv", 0, 0);
  LoadInterface("Brackwen.tbi", SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN);
}

BrackwenIntro::~BrackwenIntro() {
  Teardown();
  if (TheScreens.intro == this) TheScreens.intro = nullptr;
}

void BrackwenIntro::Show(uint32_t flags) {
  ProgInterface::Show(flags);
  buffer->presentX = kIntroPlace;
  buffer->presentY = kIntroPlace;
  if (TBHotspot* whole = TBFindHotspot(INTRO_SCREEN, 0)) {
    // Stepped every frame, pointer or not.
    whole->flags |= TBHS_ALWAYS;
    whole->eventHook = WaitStep;
  }
}

uint32_t BrackwenIntro::WaitStep(TBHotspot* hotspot, uint32_t event) {
  (void)hotspot;
  BrackwenIntro* intro = TheScreens.intro;
  if (intro == nullptr) return event;
  if (IntroAnyPress() || intro->timer.Elapsed(0) > INTRO_WAIT_MS) return event | TBEV_HANDLED | TBEV_CLICKED;
  return event;
}

uint32_t BrackwenIntro::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case INTRO_SCREEN:
      Teardown();
      TheScreens.intro = nullptr;
      delete this;
      TBEvents.ClearButtons();
      ShowMainMenu();
      return event;
    case INTRO_CREDITS1:
    case INTRO_CREDITS2:
      RunCredits();
      break;
    default:
      break;
  }
  return event;
}

void CreateBrackwenIntro() {
  const std::string& lake = PlatformGetTestSettings().lake;
  // The test settings' lake: the angler the main menu would select, on a trip set up as the trip
  // screen's Start sets it up with the screen's first choices.
  if (!lake.empty()) {
    SelectStartingAngler();
    LakeList::Load();
    const LakeRecord* record = LakeList::Get(LakeList::Find(lake.c_str()));
    SetUpFishingTrip(lake.c_str(), record != nullptr ? record->name : lake.c_str(), DefaultTripChoices());
    ShowLoading();
    return;
  }
  new BrackwenIntro;
}
