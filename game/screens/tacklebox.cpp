/*
 * A modal dialog, opened while fishing, in which the angler picks a lure by category, model and
 * colour, sets the rod's three words and switches between stored tackle slots, with a 3D preview
 * of the rod and the turning lure. Every selector change is written straight into ThePlayer, so
 * the tackle in use changes while the dialog is still open; OK stores it into the current slot.
 * The open dialog is published through OpenTacklebox, because the static hotspot hooks and the
 * free functions have no other way to reach it. Show must run before the hooks do anything, since
 * it clones the shapes, creates the preview buffer and publishes the pointer.
 */
#include "game/screens/tacklebox.h"

#include <algorithm>
#include <string>

#include "game/screens/gkselectorbutton.h"
#include "game/screens/modelpreview.h"
#include "game/screens/proginterface.h"
#include "game/screens/simcontrols.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/screens/widgethooks.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbtimer.h"

// ApplyColour calls through this pointer; a replacement must use the same status codes, where a
// value below 1 means the custom image can be used.
int32_t (*TackleboxCustomTexture)(int32_t lure, int32_t variant) = Lure::LoadCustomTexture;

namespace {

// Used only while the lure is rendered; PaintTackleboxPreview restores the preview's own framing
// afterwards.
constexpr float kTackleboxLureFraming = 1.8f;


// SetTackleSlot(-1, …) stores this into the current slot, and GetTackleSlot(-1) reads the current
// slot back, so -1 stands for whichever slot currentTackleSlot names at the time of the call.
TackleSetting TackleInUse() {
  TackleSetting tackle{};
  tackle.lureType = ThePlayer.chosenLureType;
  tackle.lureColour = ThePlayer.chosenLureColour;
  tackle.rod = ThePlayer.currentRod;
  return tackle;
}

// The rod follows the settings in use: the same rod type takes the two further words, another
// type makes a new rod (true).
bool TackleApplyRod() {
  Pole* pole = ThePlayer.pole;
  if (pole == nullptr) return false;
  const RodSettings& rod = ThePlayer.currentRod;
  if (pole->model == rod.model) {
    pole->variant = rod.variant;
    pole->lineTest = rod.lineTest;
    return false;
  }
  // The old pole is deleted before its replacement is built, so any clone taken from its shape is
  // stale from here on; a true result tells the caller to run CloneRod.
  delete pole;
  ThePlayer.pole = new Pole(kPoleModels[0]);
  return true;
}

// The dialog owns its two cloned shapes, the preview renderer, the preview buffer and the opened
// bitmap table until ReleasePreview.
class Tacklebox : public DialogInterface {
 public:
  Tacklebox();
  ~Tacklebox() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // The selectors from the tackle in use.
  void SetSelectors();
  // Checks the colour's custom images, chooses the lure and takes its picture.
  void ApplyColour(int32_t lure, int32_t variant);
  void ClonePreview();
  void CloneRod();
  void ReleasePreview();
  // The preview's picture: frame 0 of "Tacklebox.tbb", the rod lying still, the lure turning.
  void PaintPreview();

  Shape* previewShape = nullptr;
  Shape* rodShape = nullptr;
  int32_t openingLure = 0;
  int32_t openingVariant = 0;
  // 1 when the last custom colour check returned a status below 1; OK is enabled only while it is
  // 1.
  uint8_t textureUsable = 1;
  ModelPreview* preview = nullptr;
  TBBuffer* previewBuffer = nullptr;  // the size of 19022, 8888
  TBBitmapTable* art = nullptr;       // "Tacklebox.tbb"
  // Set to zero in Show; StepPreview divides Elapsed(1) by 1000 before passing it to the preview's
  // Step.
  TBTimer timer;

 private:
  void ReadRodWords(bool refillLines);
  void RefillModels(int32_t category);
  void RefillColours(int32_t lure);
  static uint32_t StepPreview(TBHotspot* hotspot, uint32_t event);
  static void DrawPreview(TBHotspot* hotspot);
};

// Set in Show, and cleared on OK and in the destructor. The static hooks and TackleboxChooseSlot
// do nothing dialog-specific while it is null.
Tacklebox* OpenTacklebox = nullptr;

// The opening lure is recorded before the modal run starts. RunTacklebox destroys its object as
// soon as this constructor returns.
Tacklebox::Tacklebox() {
  openingLure = ThePlayer.chosenLureType;
  openingVariant = ThePlayer.chosenLureColour;
  TBMountVolume("Tacklebox.tbv", 0, 0);
  DoModal("Tacklebox.tbi", 0, false);
}

// The global is cleared only if it still names this dialog. The preview is released before
// Teardown.
Tacklebox::~Tacklebox() {
  if (OpenTacklebox == this) OpenTacklebox = nullptr;
  ReleasePreview();
  Teardown();
}

// Each pointer is nulled after it is freed, so CloseTacklebox followed by the destructor frees
// nothing twice. The bitmap table is removed instead of deleted.
void Tacklebox::ReleasePreview() {
  delete previewShape;
  previewShape = nullptr;
  delete rodShape;
  rodShape = nullptr;
  delete preview;
  preview = nullptr;
  delete previewBuffer;
  previewBuffer = nullptr;
  if (art != nullptr) art->Remove();
  art = nullptr;
}

// The preview keeps its own copy of the lure's picture shape. It stays null when there is no lure,
// no picture shape or no clump, and also when the clone fails; PaintTackleboxPreview then leaves
// the lure out.
void Tacklebox::ClonePreview() {
  delete previewShape;
  previewShape = nullptr;
  Lure* lure = ThePlayer.lure;
  Shape* source = lure != nullptr ? lure->GetPictureShape() : nullptr;
  if (source == nullptr || source->clump == nullptr) return;
  previewShape = new Shape;
  if (!previewShape->CloneFrom(*source)) {
    delete previewShape;
    previewShape = nullptr;
  }
}

// The angler's rod as it is now.
void Tacklebox::CloneRod() {
  delete rodShape;
  rodShape = nullptr;
  const Pole* pole = ThePlayer.pole;
  if (pole == nullptr || pole->shape == nullptr || pole->shape->clump == nullptr) return;
  rodShape = new Shape;
  if (!rodShape->CloneFrom(*pole->shape)) {
    delete rodShape;
    rodShape = nullptr;
  }
}

// The shapes are cloned before the dialog is published and shown, so the first preview frame
// already has them. The preview buffer is made once, at the hotspot's size; a hotspot with no
// width or height gets no buffer, and DrawPreview then draws nothing. SetSelectors runs last, so
// the selectors show the tackle in use.
void Tacklebox::Show(uint32_t flags) {
  ClonePreview();
  CloneRod();
  OpenTacklebox = this;
  DialogInterface::Show(flags);
  if (TBHotspot* area = TBFindHotspot(TACKLEBOX_PREVIEW, 0)) {
    area->flags |= TBHS_ALWAYS | TBHS_TIMED;
    area->eventHook = StepPreview;
    area->drawHook = DrawPreview;
    if (previewBuffer == nullptr && area->width > 0 && area->height > 0)
      previewBuffer = new TBBuffer(area->width, area->height, TBPF_8888, true);
  }
  if (art == nullptr) art = TBBitmapTable::Open("Tacklebox.tbb", TBTABLE_LOAD_ALL);
  for (uint32_t id : {TACKLEBOX_PICTURE1, TACKLEBOX_PICTURE2})
    if (TBHotspot* picture = TBFindHotspot(id, 0)) picture->drawHook = DrawFramedPicture;
  if (TBHotspot* ok = TBFindHotspot(TACKLEBOX_OK, 0)) ok->drawHook = DrawDimmedWhenDisabled;
  if (preview == nullptr) preview = new ModelPreview();
  timer.SetElapsed(0);
  if (TBIEditButton* status = TBFindEditButton(TACKLEBOX_STATUS)) status->SetText("", 0);
  SetSelectors();
}

// The category is clamped before it picks the section; for example, category 9 reads section 8 + 5
// = 13. The list starts at its first model.
void Tacklebox::RefillModels(int32_t category) {
  ReloadSelectorList(TACKLEBOX_MODEL, TACKLEBOX_SECTION_MODELS + std::clamp(category, 0, TACKLEBOX_CATEGORIES - 1));
  SetSelectorIndex(TACKLEBOX_MODEL, 0);
}

// For example, lure row 3 reads section 14 + 3 = 17. The colour list starts at its first entry.
void Tacklebox::RefillColours(int32_t lure) {
  ReloadSelectorList(TACKLEBOX_COLOUR, TACKLEBOX_SECTION_COLOURS + std::clamp(lure, 0, LURE_COUNT - 1));
  SetSelectorIndex(TACKLEBOX_COLOUR, 0);
}

// The order matters. The category is set before the models list is refilled, and only then is the
// lure picked in it. The lure's colour list is refilled before the colour position (the variant)
// is set. The line-test list is reloaded for the rod action before the test is picked, and it
// falls back to the first entry when the test is not listed.
void Tacklebox::SetSelectors() {
  const int32_t lure = ThePlayer.chosenLureType;
  const int32_t category = LureClassOf(lure);
  SelectSelectorValue(TACKLEBOX_CATEGORY, category);
  RefillModels(category);
  SelectSelectorValue(TACKLEBOX_MODEL, lure);
  RefillColours(lure);
  SetSelectorIndex(TACKLEBOX_COLOUR, ThePlayer.chosenLureColour);
  const RodSettings& rod = ThePlayer.currentRod;
  SelectSelectorValue(TACKLEBOX_ROD_TYPE, rod.model);
  SelectSelectorValue(TACKLEBOX_ROD_ACTION, rod.variant);
  ReloadSelectorList(TACKLEBOX_LINE_TEST, TACKLEBOX_SECTION_LINES + std::clamp(rod.variant, 0, TACKLEBOX_ROD_ACTIONS - 1));
  if (SelectSelectorValue(TACKLEBOX_LINE_TEST, rod.lineTest) < 0) SetSelectorIndex(TACKLEBOX_LINE_TEST, 0);
  SetSelectorIndex(TACKLEBOX_SLOT, ThePlayer.currentTackleSlot);
}

// A failing check disables OK, so a colour whose custom image failed cannot be confirmed. The
// status text and the OK button are redrawn in both cases. The lure is then selected and its
// picture recloned, because the picture shape changes with the lure.
void Tacklebox::ApplyColour(int32_t lure, int32_t variant) {
  const int32_t status = TackleboxCustomTexture(lure, variant);
  textureUsable = status < 1 ? 1 : 0;
  if (TBIEditButton* text = TBFindEditButton(TACKLEBOX_STATUS)) text->SetText(TackleboxStatusText(status), 0);
  TBSetHotspotRedraw(1, TACKLEBOX_STATUS, 0);
  if (textureUsable)
    TBClearHotspotFlags(TBHS_DISABLED, TACKLEBOX_OK, 0);
  else
    TBSetHotspotFlags(TBHS_DISABLED, TACKLEBOX_OK, 0);
  TBSetHotspotRedraw(1, TACKLEBOX_OK, 0);
  SelectLure(lure, variant);
  ClonePreview();
}

// When the action changes, the line-test list is reloaded and the text shown before is searched
// for in the new list (the last match wins, else the first entry). The three values are then read.
// A negative value leaves the rod as it was, as does an unchanged triple. The rod shape is
// recloned only when TackleApplyRod built a new pole.
void Tacklebox::ReadRodWords(bool refillLines) {
  if (refillLines) {
    const char* shown = GetSelectorText(TACKLEBOX_LINE_TEST);
    const std::string kept = shown != nullptr ? shown : "";
    const int32_t action = std::clamp(GetSelectorValue(TACKLEBOX_ROD_ACTION), 0, TACKLEBOX_ROD_ACTIONS - 1);
    ReloadSelectorList(TACKLEBOX_LINE_TEST, TACKLEBOX_SECTION_LINES + action);
    int32_t same = 0;
    if (GKSelectorButton* lines = GetSelectorButton(TACKLEBOX_LINE_TEST))
      for (int32_t i = 0; i < lines->GetCount(); ++i)
        if (const char* text = lines->GetItemText(i); text != nullptr && kept == text) same = i;
    SetSelectorIndex(TACKLEBOX_LINE_TEST, same);
  }
  RodSettings& rod = ThePlayer.currentRod;
  const int32_t model = GetSelectorValue(TACKLEBOX_ROD_TYPE);
  const int32_t action = GetSelectorValue(TACKLEBOX_ROD_ACTION);
  const int32_t test = GetSelectorValue(TACKLEBOX_LINE_TEST);
  if (model < 0 || action < 0 || test < 0) return;
  if (model == rod.model && action == rod.variant && test == rod.lineTest) return;
  rod.model = model;
  rod.variant = action;
  rod.lineTest = test;
  if (TackleApplyRod()) CloneRod();
}

// The event is returned unchanged. Each call advances the preview's animation by the timer's
// elapsed time and asks for a redraw.
uint32_t Tacklebox::StepPreview(TBHotspot* hotspot, uint32_t event) {
  Tacklebox* box = OpenTacklebox;
  if (box == nullptr || box->preview == nullptr) return event;
  box->preview->Step(static_cast<float>(box->timer.Elapsed(1)) / 1000.0f);
  hotspot->redraw = 1;
  return event;
}

// previewBuffer must not be null here; DrawPreview, the only caller, checks it first.
void Tacklebox::PaintPreview() {
  if (preview != nullptr) PaintTackleboxPreview(*preview, art, rodShape, previewShape, *previewBuffer);
}

// The dialog paints into its own buffer, then copies it to the hotspot's position in the dialog's
// buffer and presents just that rectangle.
void Tacklebox::DrawPreview(TBHotspot* hotspot) {
  Tacklebox* box = OpenTacklebox;
  TBBuffer* into = hotspot->buffer;
  if (box == nullptr || box->previewBuffer == nullptr || into == nullptr) return;
  box->PaintPreview();
  into->Blit(&box->previewBuffer->image, hotspot->x, hotspot->y, 0);
  into->Present(TBRect{hotspot->x, hotspot->y, hotspot->width, hotspot->height});
}

// Changing the category refills the models at their first entry, refills the colours of that model
// and applies colour position 0. Changing the colour applies the selected position as the variant.
// On OK the global is cleared before Close, so the hooks stop reaching the dialog as it closes.
uint32_t Tacklebox::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case TACKLEBOX_SLOT:
      if (const GKSelectorButton* slots = GetSelectorButton(TACKLEBOX_SLOT)) TackleboxChooseSlot(slots->selection);
      break;
    case TACKLEBOX_ROD_TYPE:
    case TACKLEBOX_LINE_TEST:
      ReadRodWords(false);
      break;
    case TACKLEBOX_ROD_ACTION:
      ReadRodWords(true);
      break;
    case TACKLEBOX_CATEGORY:
      RefillModels(GetSelectorValue(TACKLEBOX_CATEGORY));
      RefillColours(GetSelectorValue(TACKLEBOX_MODEL));
      ApplyColour(GetSelectorValue(TACKLEBOX_COLOUR), 0);
      break;
    case TACKLEBOX_MODEL:
      RefillColours(GetSelectorValue(TACKLEBOX_MODEL));
      ApplyColour(GetSelectorValue(TACKLEBOX_COLOUR), 0);
      break;
    case TACKLEBOX_COLOUR:
      if (const GKSelectorButton* colours = GetSelectorButton(TACKLEBOX_COLOUR))
        ApplyColour(GetSelectorValue(TACKLEBOX_COLOUR), colours->selection);
      break;
    case TACKLEBOX_OK:
      ThePlayer.SetTackleSlot(-1, TackleInUse());
      OpenTacklebox = nullptr;
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

// Not while driving or fighting a fish.
bool TackleboxBarsFishing() { return GetSimControlsMode() == SIMCONTROLS_FISHING; }

}  // namespace

// The lure shows its side, nose to the left, tipped a little toward the viewer.
PreviewPlacement TackleboxPreviewPlacement() { return PreviewPlacement{{20.0f, 90.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; }

// Only 4-byte pixels are painted; any other format leaves the buffer untouched. Every pixel is
// first set to opaque black, so the background is black when there is no art. Frame 0 is copied
// over it, then the rod is rendered and then the lure.
void PaintTackleboxPreview(ModelPreview& preview, TBBitmapTable* art, Shape* rod, Shape* lure, TBBuffer& into) {
  TBImageRecord& out = into.image;
  if (out.pixels == nullptr || out.bytesPerPixel != 4) return;
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.pixels + static_cast<size_t>(y) * out.pitch;
    for (int32_t x = 0; x < out.width; ++x) {
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
      row[4 * x + 3] = 255;
    }
  }
  if (art != nullptr && art->GetFrameCount() > 0)
    if (const TBImageRecord* backdrop = art->LoadImages(0)) into.Blit(backdrop, 0, 0, 0);
  const TBRect whole{0, 0, out.width, out.height};
  // The rod spans the view; the lure stands smaller in front, the rod showing around it.
  const float framing = preview.framing;
  preview.RenderOver(rod, TackleboxRodPlacement(), false, into, whole);
  preview.framing = kTackleboxLureFraming;
  preview.RenderOver(lure, TackleboxPreviewPlacement(), true, into, whole);
  preview.framing = framing;
}

// The rod lies across the view behind the lure, its tip up to the right. Its panels are one-sided:
// the tilt comes about x (a turn about z only rolls the rod about its length) and the turn about y
// shows the panel's front, not its culled back.
PreviewPlacement TackleboxRodPlacement() { return PreviewPlacement{{-25.0f, -90.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; }

// Each of the three known codes has its own text. Any other status is "" below 1 and the
// invalid-file warning from 1 up.
const char* TackleboxStatusText(int32_t status) {
  switch (status) {
    case LURE_CUSTOM_MISSING: return "No Texture in Player Folder.";
    case LURE_CUSTOM_WRONG_SIZE: return "Warning: Image size is incorrect!";
    case LURE_CUSTOM_UNPAINTED: return "Texture not Customized.";
    default: return status < 1 ? "" : "Warning: Image file is invalid or corrupt!";
  }
}

// The tackle in use is stored into the old slot before the slot changes. For example, slot 7
// becomes 4 and slot -2 becomes 0. With the dialog open, ApplyColour both checks the custom image
// and selects the lure, and then the selectors follow; without it, only the lure is selected.
void TackleboxChooseSlot(int32_t slot) {
  ThePlayer.SetTackleSlot(-1, TackleInUse());
  ThePlayer.currentTackleSlot = std::clamp(slot, 0, PLAYER_TACKLE_SLOTS - 1);
  const TackleSetting chosen = ThePlayer.GetTackleSlot(-1);
  ThePlayer.currentRod = chosen.rod;
  const bool newRod = TackleApplyRod();
  if (Tacklebox* box = OpenTacklebox) {
    if (newRod) box->CloneRod();
    box->ApplyColour(chosen.lureType, chosen.lureColour);
    box->SetSelectors();
  } else {
    SelectLure(chosen.lureType, chosen.lureColour);
  }
}

// The dialog is not opened outside fishing mode, and a second one is not opened while one is open.
void RunTacklebox() {
  if (!TackleboxBarsFishing() || OpenTacklebox != nullptr) return;
  Tacklebox box;
}

// This takes the OK path, which stores the tackle, clears the global and closes, and then frees
// the preview right away.
void CloseTacklebox() {
  if (Tacklebox* box = OpenTacklebox) {
    box->OnButton(TACKLEBOX_OK, 0);
    box->ReleasePreview();
  }
}
