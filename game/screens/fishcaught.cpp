/*
 * Runs the catch dialog modally. RunFishCaught books the fish on the angler's record and saves the
 * profile on a new record. It then builds FishCaught on the stack, and the constructor runs the
 * whole modal loop. The dialog owns a copy of the fish until Keep hands it to the livewell, and
 * its destructor frees whatever it still holds. Show sets up the 3D view hooks, the caption, the
 * buttons this mode allows and a fanfare. The static hooks find the dialog through OpenFishCaught.
 */
#include "game/screens/fishcaught.h"

#include <cstdio>

#include "game/online/session.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/mainmenu.h"
#include "game/screens/modelpreview.h"
#include "game/screens/proginterface.h"
#include "game/screens/screensound.h"
#include "game/screens/tournament.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/sim/species.h"
#include "game/world/gamesound.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbtimer.h"

namespace {

constexpr int32_t kCatchDisplayWidth = 800;
constexpr int32_t kCatchDisplayHeight = 600;
// A fanfare against the lake's statistics: near the record weight, or a good share of a big catch.
constexpr float kCatchNearRecord = 0.95f;
constexpr float kCatchGoodShare = 0.33f;

// A tournament's species rule: the species that count and the least weight.
struct CatchRule {
  int32_t species[10];
  int32_t count;
  float least;
};

// Indexed by the tournament's species rule; the species arrays are zero-padded, so only the first
// count entries are read.
const CatchRule kCatchRules[] = {
    {{0, 34, 1, 22}, 4, 0.875f},                               // black bass
    {{4, 25, 26}, 3, 5.0f},                                    // pike
    {{24, 17, 20}, 3, 0.875f},                                 // perch
    {{9, 10, 14}, 3, 3.0f},                                    // catfish
    {{3, 28, 29, 30, 31}, 5, 0.875f},                          // trout
    {{6, 7, 11, 12, 13, 15, 18, 23, 32}, 9, 0.5f},             // panfish
    {{2, 8, 16}, 3, 0.5f},                                     // white bass
};

bool CatchNewRecordFlag = false;

class FishCaught : public DialogInterface {
 public:
  // Takes the fish; runs modally.
  FishCaught(LivewellFish* fish, bool viewOnly);
  ~FishCaught() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  bool viewOnly = false;
  LivewellFish* fish = nullptr;  // owned until the livewell takes it
  ModelPreview* preview = nullptr;
  TBTimer timer;

 private:
  void OfferTournamentChoice();
  static uint32_t StepView(TBHotspot* hotspot, uint32_t event);
  static void DrawView(TBHotspot* hotspot);
};

FishCaught* OpenFishCaught = nullptr;

void HideCatchButton(uint32_t id) { TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, id, 0); }

FishCaught::FishCaught(LivewellFish* catchFish, bool onlyView) : viewOnly(onlyView), fish(catchFish) {
  OpenFishCaught = this;
  TBMountVolume("FishCaught.tbv", 0, 0);
  DoModal("FishCaught.tbi", 0, false);
}

FishCaught::~FishCaught() {
  if (OpenFishCaught == this) OpenFishCaught = nullptr;
  delete fish;
  fish = nullptr;
  delete preview;
  Teardown();
}

void FishCaught::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Offsets the buffer to centre the dialog on the 800 x 600 display: a 400-wide dialog gives
  // presentX -200.
  buffer->presentX = -((kCatchDisplayWidth - bounds.width) / 2);
  buffer->presentY = -((kCatchDisplayHeight - bounds.height) / 2);
  if (TBHotspot* view = TBFindHotspot(FISHCAUGHT_VIEW, 0)) {
    view->flags |= TBHS_ALWAYS | TBHS_TIMED;
    view->eventHook = StepView;
    view->drawHook = DrawView;
  }
  if (preview == nullptr) preview = new ModelPreview();
  timer.SetElapsed(0);

  const PoundsOunces w = SplitWeight(fish != nullptr ? fish->weight : 0.0f);
  const char* name = fish != nullptr ? GetSpeciesName(fish->species) : nullptr;
  char caption[96];
  std::snprintf(caption, sizeof caption, "%s    %d lb %d oz", name != nullptr ? name : "", w.pounds, w.ounces);
  if (TBIEditButton* box = TBFindEditButton(FISHCAUGHT_CAPTION)) box->SetText(caption, 0);

  // The view of a stored catch keeps only Close, as default and cancel, and skips the badge, the
  // tournament choice and the fanfare.
  if (viewOnly) {
    TBSetHotspotFlags(TBHS_DEFAULT | TBHS_CANCEL, FISHCAUGHT_CLOSE, 0);
    HideCatchButton(FISHCAUGHT_KEEP);
    HideCatchButton(FISHCAUGHT_RELEASE);
    HideCatchButton(FISHCAUGHT_BADGE);
    return;
  }
  TBSetHotspotFlags(TBHS_DEFAULT | TBHS_CANCEL, FISHCAUGHT_KEEP, 0);
  if (!CatchNewRecordFlag) HideCatchButton(FISHCAUGHT_BADGE);
  HideCatchButton(FISHCAUGHT_CLOSE);
  OfferTournamentChoice();

  const int32_t fanfare =
      TheLake != nullptr && fish != nullptr ? FishFanfare(TheLake->fishStats, LAKE_FISH_STATS, fish->species, fish->weight) : 0;
  if (fanfare != 0) {
    StopScreenSounds(SOUND_GROUP_MUSIC);
    PlayScreenSound(fanfare);
  }
}

void FishCaught::OfferTournamentChoice() {
  Tournament* tournament = TheScreens.tournament;
  if (tournament == nullptr || fish == nullptr) return;
  const bool counts = FishQualifies(tournament->GetSpecies(), fish->species, fish->weight);
  // A fish that counts must be kept, so Release is hidden. One that doesn't count can only be
  // released, and Release takes the default and cancel roles from Keep.
  if (counts) {
    HideCatchButton(FISHCAUGHT_RELEASE);
  } else {
    HideCatchButton(FISHCAUGHT_KEEP);
    TBSetHotspotFlags(TBHS_DEFAULT | TBHS_CANCEL, FISHCAUGHT_RELEASE, 0);
  }
}

uint32_t FishCaught::StepView(TBHotspot* hotspot, uint32_t event) {
  FishCaught* dialog = OpenFishCaught;
  // Hooks receive only the hotspot, so they reach the dialog through OpenFishCaught. The preview
  // advances by the timer's milliseconds turned into seconds, and the view is redrawn on each
  // event.
  if (dialog == nullptr || dialog->preview == nullptr) return event;
  dialog->preview->Step(static_cast<float>(dialog->timer.Elapsed(1)) / 1000.0f);
  hotspot->redraw = 1;
  return event;
}

void FishCaught::DrawView(TBHotspot* hotspot) {
  FishCaught* dialog = OpenFishCaught;
  if (dialog == nullptr || dialog->preview == nullptr || dialog->fish == nullptr || hotspot->buffer == nullptr) return;
  const TBRect area{hotspot->x, hotspot->y, hotspot->width, hotspot->height};
  dialog->preview->Render(dialog->fish->model, SpeciesPreviewPlacement(dialog->fish->species), *hotspot->buffer, area);
}

uint32_t FishCaught::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case FISHCAUGHT_KEEP:
      // In an online tournament too: the day's kept fish are what the angler reports to the host.
      if (fish != nullptr) {
        // The dialog drops its pointer before the call, so its destructor won't free the fish;
        // when AddToLivewell returns true, the fish is deleted here instead.
        LivewellFish* offered = fish;
        fish = nullptr;
        if (AddToLivewell(offered)) delete offered;
      }
      Close(1);
      PlayScreenSound(FISHCAUGHT_SOUND_KEEP);
      return event;
    case FISHCAUGHT_RELEASE:
      Close(0);
      PlayScreenSound(FISHCAUGHT_SOUND_RELEASE);
      return event;
    case FISHCAUGHT_CLOSE:
      Close(0);
      return FISHCAUGHT_CLOSE;
    default:
      return event;
  }
}

}  // namespace

bool FishQualifies(int32_t rule, int32_t species, float weight) {
  if (rule < 0 || rule >= static_cast<int32_t>(std::size(kCatchRules))) return false;
  const CatchRule& r = kCatchRules[rule];
  // Only the first count species are searched. Rule 1 with species 25 needs 5 lb, so a 4 lb fish
  // fails, and a species outside the list fails at any weight.
  for (int32_t i = 0; i < r.count; ++i)
    if (r.species[i] == species) return weight >= r.least;
  return false;
}

int32_t FishFanfare(const FishStat* stats, int32_t count, int32_t species, float weight) {
  if (stats == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const FishStat& s = stats[i];
    // An empty row (no weights) names no species.
    if (s.SubType != species || !(s.RecordSize > 0.0f || s.BigCatch > 0.0f)) continue;
    if (weight > kCatchNearRecord * s.RecordSize) return FISHCAUGHT_FANFARE_RECORD;
    if (weight > kCatchGoodShare * s.BigCatch) return FISHCAUGHT_FANFARE_BIG;
    return FISHCAUGHT_FANFARE_PLAIN;
  }
  return 0;
}

bool FishCaughtNewRecord() { return CatchNewRecordFlag; }

bool RunFishCaught(Fish* fish) {
  if (fish == nullptr) return false;
  // With no session the dialog always runs; online it runs only while the player's status has
  // STATUS_READY, and otherwise nothing is booked.
  if (OnlineSession* session = TheOnlineSession; session != nullptr && (session->GetMyStatusFlags() & STATUS_READY) == 0)
    return false;
  CaughtFish caught{};
  caught.species = fish->species;
  caught.weight = fish->weight;
  if (fish->shape != nullptr) {
    caught.scale[0] = fish->shape->scale.x;
    caught.scale[1] = fish->shape->scale.y;
    caught.scale[2] = fish->shape->scale.z;
  }
  caught.textureFamily = fish->textureFamily;
  // The booking's answer drives the badge and FishCaughtNewRecord. On a new record with an angler
  // selected the profile is saved at once, and a failed save is reported.
  CatchNewRecordFlag = ThePlayer.RecordBiggestCatch(caught, TheTripConditions.lakeDisplayName);
  // The record changed the profile: it is written now, whatever road then leaves the trip.
  if (CatchNewRecordFlag && TheScreens.anglerSelected && !ThePlayer.SaveProfile()) TellProfileTrouble();
  bool kept = false;
  {
    FishCaught dialog(new LivewellFish(*fish), false);
    // kept needs the modal run to have happened (ran) and a nonzero result word; Keep closes with
    // 1, while Release and Close close with 0. Leaving the scope frees whatever fish the dialog
    // still holds.
    kept = dialog.ran && TheScreens.modalResult != 0;
  }
  return kept;
}

void ShowFishRecord(const CatchRecord& record) {
  // Clearing the flag makes FishCaughtNewRecord answer false while a stored catch is on view.
  CatchNewRecordFlag = false;
  FishCaught dialog(new LivewellFish(record), true);
}

void CloseFishCaught() {
  if (FishCaught* dialog = OpenFishCaught) dialog->Close(0);
}
