/*
 * Each widget draws through DrawBlending, which sets or clears the buffer's TBBUF_ALPHA_BLEND to
 * match its blend field for one draw and restores it; the list box also lets Escape past it, and
 * the edit field and text box fill in default looks.
 */
#include "game/screens/wdwidgets.h"

#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbkeyboard.h"

namespace {

// Runs the draw with the buffer's blending set as the widget asks and puts it back afterwards.
template <typename Draw>
void DrawBlending(TBBuffer* buffer, bool blend, Draw draw) {
  // Without a buffer there is no flag to switch, so the widget simply draws.
  if (buffer == nullptr) {
    draw();
    return;
  }
  const uint32_t had = blend ? buffer->SetFlags(TBBUF_ALPHA_BLEND) : buffer->ClearFlags(TBBUF_ALPHA_BLEND);
  draw();
  // A non-zero answer from the switching call counts as the flag having been on before.
  if (had) buffer->SetFlags(TBBUF_ALPHA_BLEND); else buffer->ClearFlags(TBBUF_ALPHA_BLEND);
}

}  // namespace

WDStringListBox::WDStringListBox(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIStringListBox(owner_, type_, file) {}

void WDStringListBox::Draw() {
  DrawBlending(buffer, blend, [this] { TBIStringListBox::Draw(); });
}

int32_t WDStringListBox::HandleKey(int32_t flags) {
  // Escape is answered 0 before the base class sees it; focus-gain events and all other keys reach
  // the base.
  if (!(flags & TBEV_GAIN) && TBEvents.current.keyCode == TBKEY_ESCAPE) return 0;
  return TBIStringListBox::HandleKey(flags);
}

WDEditButton::WDEditButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIEditButton(owner_, type_, file) {
  // Only an unset background is replaced, so a colour from the record stays.
  if (!colours[TBEDIT_BACK].set) colours[TBEDIT_BACK] = TBIColour{1, 0, 0, 0, 0};
}

void WDEditButton::Draw() {
  DrawBlending(buffer, blend, [this] { TBIEditButton::Draw(); });
}

WDTextBox::WDTextBox(TBInterface* owner_, uint32_t type_, TBFile* file) : TBITextBox(owner_, type_, file) {
  // A widget built from a record keeps that record's margins, colours and font.
  if (file != nullptr) return;
  SetMargins(0, 0, 0, 0);
  colours[TBEDIT_INK] = TBIColour{1, 255, 255, 255, 255};
  colours[TBEDIT_BACK].set = 0;
  SetFont(WDTEXTBOX_FONT);
}

void WDTextBox::Draw() {
  DrawBlending(buffer, blend, [this] { TBITextBox::Draw(); });
}
