/*
 * Runs two modal dialogs of play. RunCutLine returns the angler's stored answer when there is one;
 * otherwise it builds a CutLine, whose constructor runs the dialog to its end, reads the modal
 * result and then puts the rod's reel speed back. FadeScreen names itself in TheScreens so that
 * the caption's static event hook can reach it. Each caption event calls Step, which moves a timed
 * state machine from FADE_IN to FADE_DONE and sets the black buffer's alpha and the screen's
 * opacity together through SetLevel. In FADE_DONE, Step adds a click, and OnButton then closes the
 * screen.
 */
#include "game/screens/cutline.h"

#include <algorithm>
#include <string>

#include "game/screens/alphainterface.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/globals.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/widgettext.h"

namespace {

// The display the cut-line dialog is centred on.
constexpr int32_t kCutDisplayWidth = 800;
constexpr int32_t kCutDisplayHeight = 600;
constexpr int32_t kFadingBelow = 5;
constexpr const char* kFadeFirstCaption = "The day is over and it is time to camp for the night.";
constexpr const char* kFadeSecondCaption = "You will be back soon.";
// The black starts at kFirstAlpha, the same value as FadingBuffer::alpha starts with, so a first
// SetAlpha(4) rebuilds nothing.
constexpr TBColor kFadeBlack{0, 0, 0, FadingBuffer::kFirstAlpha};

// The box is the game's push button in its toggle style, or the Toolbox's.
bool CutBoxTicked(uint32_t id) {
  // A missing hotspot, or one of neither button type, counts as unticked.
  TBHotspot* box = TBFindHotspot(id, 0);
  if (auto* game = dynamic_cast<GKPushButton*>(box)) return game->GetState() != 0;
  if (auto* plain = dynamic_cast<TBIPushButton*>(box)) return plain->GetState() != 0;
  return false;
}

}  // namespace

// ---- the cut-line question ---------------------------------------------------------------------

CutLine::CutLine() {
  TBMountVolume("CutLine.tbv", 0, 0);
  DoModal("CutLine.tbi", 0, false);
}

void CutLine::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // A negative present offset centres the dialog; for example, bounds 400 wide gives presentX
  // -200.
  buffer->presentX = -((kCutDisplayWidth - bounds.width) / 2);
  buffer->presentY = -((kCutDisplayHeight - bounds.height) / 2);
}

uint32_t CutLine::OnButton(uint32_t id, uint32_t event) {
  // Events on any other hotspot pass through unchanged.
  if (id != CUTLINE_YES && id != CUTLINE_NO) return event;
  const bool yes = id == CUTLINE_YES;
  // The answer is stored only when the box is ticked; otherwise the question is asked again next
  // time.
  if (CutBoxTicked(CUTLINE_DONT_ASK)) ThePlayer.AnswerCutLine(yes);
  Close(yes ? 1 : 0);
  return event;
}

bool RunCutLine() {
  if (!ThePlayer.IsCutLineUnanswered()) return ThePlayer.IsCutLineConfirmed();
  Pole* pole = ThePlayer.pole;
  // The reel speed is saved before the modal run so it can be restored once the dialog has gone.
  const float held = pole != nullptr ? pole->reelSpeed : 0.0f;
  bool yes = false;
  {
    // The constructor runs the whole modal dialog, and the closing brace destroys it before the
    // reel speed is restored.
    CutLine question;
    // A dialog that never ran counts as no.
    yes = question.ran && TheScreens.modalResult != 0;
  }
  // The saved speed goes back only if the angler still holds the same rod.
  if (pole != nullptr && ThePlayer.pole == pole) pole->reelSpeed = held;
  return yes;
}

// ---- the fade ------------------------------------------------------------------------------------

FadingBuffer::FadingBuffer(int32_t priority) : FacetBuffer(kWidth, kHeight, kFadeBlack) {
  // Without a running engine there are no tiles: the buffer still keeps its place in the list.
  CreateTextures(kTile, kTile);
  SetPriority(priority, true);
}

void FadingBuffer::SetAlpha(int32_t to) {
  // For example, 300 becomes 255; a value equal to the current alpha returns without a rebuild.
  to = std::clamp(to, 0, 255);
  if (to == alpha) return;
  alpha = to;
  fillColour = TBColor{0, 0, 0, static_cast<uint8_t>(to)};
  // The textures are made again in 64 x 64 tiles after the fill colour changes, and each rebuild
  // is counted.
  DestroyTextures();
  CreateTextures(kTile, kTile);
  ++rebuilds;
}

FadeScreen::FadeScreen() {
  // The screen is named before DoModal, because DoModal runs the dialog and CaptionEvent reads
  // TheScreens.fadeScreen while it runs.
  TheScreens.fadeScreen = this;
  DoModal("Fading.tbi", 0, false);
}

FadeScreen::~FadeScreen() {
  // This is cleared only if no other fade screen has taken the slot since.
  if (TheScreens.fadeScreen == this) TheScreens.fadeScreen = nullptr;
  delete fading;
  fading = nullptr;
  Teardown();
}

void FadeScreen::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Drawn over the bare scene: no translucent layer.
  PopAlphaInterface();
  auto* own = dynamic_cast<FacetBuffer*>(buffer);
  // The black buffer is made once, 5 below the screen's own priority, or at 0 when the buffer is
  // not a FacetBuffer.
  if (fading == nullptr) fading = new FadingBuffer(own != nullptr ? own->priority - kFadingBelow : 0);
  if (TBHotspot* caption = TBFindHotspot(FADE_CAPTION, 0)) {
    caption->flags |= TBHS_ALWAYS;
    // The fade moves forward only through these caption hooks; CaptionEvent calls Step.
    caption->drawHook = DrawCaption;
    caption->eventHook = CaptionEvent;
  }
  state = FADE_IN;
  timer.SetElapsed(0);
  if (TBIEditButton* caption = TBFindEditButton(FADE_CAPTION)) caption->SetText(kFadeFirstCaption, 0);
  // The screen starts fully transparent and reaches full opacity at the end of FADE_IN.
  buffer->SetAlpha(0.0f);
}

void FadeScreen::DrawCaption(TBHotspot* hotspot) {
  auto* caption = dynamic_cast<TBIEditButton*>(hotspot);
  if (caption == nullptr || caption->buffer == nullptr || (caption->flags & TBHS_HIDDEN)) return;
  TBTextControl* control = caption->font.control;
  if (control == nullptr) return;
  // The control's fields are overwritten below for this one draw; keep holds its state for the
  // scope.
  TBControlState keep(*control);
  const std::string shown = caption->GetDisplayText();
  const TBRect box = caption->GetTextRect();
  control->text = shown.c_str();
  control->x = box.x;
  control->y = box.y;
  control->width = box.w;
  control->height = box.h;
  // The caption draws into its own buffer, and the buffer that was current before is made current
  // again afterwards.
  TBBuffer* previous = TBBuffer::MakeCurrent(caption->buffer);
  control->Draw();
  TBBuffer::MakeCurrent(previous);
}

uint32_t FadeScreen::CaptionEvent(TBHotspot*, uint32_t event) {
  FadeScreen* fade = TheScreens.fadeScreen;
  // Step's bits are ORed into the event; TBEV_CLICKED in FADE_DONE turns this into a click, which
  // reaches OnButton.
  return fade != nullptr ? event | fade->Step() : event;
}

void FadeScreen::SetLevel(float f) {
  // The value is truncated; for example, f 0.5 gives a = 127.
  const int32_t a = static_cast<int32_t>(255.0f * f);
  if (fading != nullptr) fading->SetAlpha(a);
  buffer->SetAlpha(f);
  buffer->SetColor(TBColor{255, 255, 255, static_cast<uint8_t>(a)});
  TBSetHotspotRedraw(1, FADE_CAPTION, 0);
}

void FadeScreen::Enter(int32_t next) {
  state = next;
  // Each state's times are measured from when it was entered.
  timer.SetElapsed(0);
}

uint32_t FadeScreen::Step() {
  if (buffer == nullptr) return 0;
  const uint32_t t = timer.Elapsed(0);
  switch (state) {
    case FADE_IN:
      // For example, t 500 gives level 0.5; the state moves on only once t is past 1000, so t
      // exactly 1000 stays for one more frame.
      SetLevel(std::min(static_cast<float>(t) / kFadeMs, 1.0f));
      if (t > kFadeMs) Enter(FADE_HOLD);
      break;
    case FADE_HOLD:
      if (t > kHoldMs) {
        if (TBIEditButton* caption = TBFindEditButton(FADE_CAPTION)) {
          const TBRect area{caption->x, caption->y, caption->width, caption->height};
          TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
          // The first caption's area is filled with pixel value 0 to erase it before the second
          // caption is set; the old pixel value is restored afterwards.
          const uint32_t oldValue = buffer->SetPixelValue(0);
          buffer->Fill(area);
          buffer->SetPixelValue(oldValue);
          TBBuffer::MakeCurrent(previous);
          caption->SetText(kFadeSecondCaption, 0);
        }
        // The second caption is shown fully opaque, whatever the level is.
        buffer->SetColor(TBColor{255, 255, 255, 255});
        TBSetHotspotRedraw(1, FADE_CAPTION, 0);
        Enter(FADE_SECOND);
      }
      break;
    case FADE_SECOND:
      if (t > kSecondMs) Enter(FADE_OUT);
      break;
    case FADE_OUT:
      SetLevel(std::max(1.0f - static_cast<float>(t) / kFadeMs, 0.0f));
      if (t > kFadeMs) Enter(FADE_DONE);
      break;
    default:
      // FADE_DONE returns the click on every step until the screen closes.
      return TBEV_CLICKED;
  }
  return 0;
}

uint32_t FadeScreen::OnButton(uint32_t id, uint32_t event) {
  if (id == FADE_CAPTION) Close(0);
  return event;
}

void FadeScreen::Close(int32_t result) {
  // The modal result is copied to savedResult before the base close runs.
  TheScreens.savedResult = TheScreens.modalResult;
  ProgInterface::Close(result);
}

// The constructor runs the whole fade, and the object is destroyed at the end of the statement.
void RunFadeScreen() { FadeScreen fade; }
