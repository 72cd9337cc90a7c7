/*
 * Shared hooks: DrawWithFlag turns a buffer flag on around one widget's Draw, which the blended,
 * dimmed and framed-picture hooks build on, while ClaimPress strips the pressed and double-click
 * bits from this frame's button state.
 */
#include "game/screens/widgethooks.h"

#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"

namespace {

void DrawWithFlag(TBHotspot* widget, uint32_t flag) {
  TBBuffer* into = widget->buffer;
  const uint32_t had = into != nullptr ? into->SetFlags(flag) : 0;
  widget->Draw();
  // The flag is cleared only if SetFlags reported it off before, so a flag the buffer already held
  // stays set.
  if (into != nullptr && !(had & flag)) into->ClearFlags(flag);
}

}  // namespace

void DrawFrameBlended(TBHotspot* widget) {
  if (widget != nullptr) DrawWithFlag(widget, TBBUF_ALPHA_BLEND);
}

void DrawDimmedWhenDisabled(TBHotspot* widget) {
  if (widget == nullptr) return;
  if (widget->flags & TBHS_DISABLED) {
    DrawWithFlag(widget, TBBUF_CHECKER);
  } else {
    widget->Draw();
  }
}

void DrawFramedPicture(TBHotspot* widget) {
  TBIButton* b = TBAsButton(widget);
  if (b == nullptr) {
    DrawFrameBlended(widget);
    return;
  }
  // The picture is the sequence's first frame, the frame the one shown.
  const uint32_t shown = b->currentFrame;
  b->currentFrame = b->firstFrame;
  b->Draw();
  b->currentFrame = shown;
  // With firstFrame 0 and currentFrame 2, frame 0 is drawn plainly, then frame 2 blended over it;
  // when the two match, the widget is drawn once.
  if (shown != b->firstFrame) DrawFrameBlended(widget);
}

void SetWidgetActive(uint32_t id, bool active) {
  if (active) {
    TBClearHotspotFlags(TBHS_DISABLED, id, 0);
  } else {
    TBSetHotspotFlags(TBHS_DISABLED, id, 0);
  }
  TBSetHotspotRedraw(1, id, 0);
}

uint32_t ClaimPress(uint32_t event, uint32_t result) {
  if (!(event & TBEV_INSIDE)) return result;
  for (uint32_t& word : TBEvents.current.buttons) word &= ~(TBBUTTON_PRESSED | TBBUTTON_DOUBLE);
  return result;
}

uint32_t ClaimedPressHook(TBHotspot* widget, uint32_t event) {
  return ClaimPress(event, widget->HandleEvent(event));
}
