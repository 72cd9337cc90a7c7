#include "game/shell/postevent.h"

#include "game/world/facetbuffer.h"
#include "toolbox/tbbuffer.h"

namespace {

// A position in a buffer's frame, or in the main window's when it has none.
struct Position {
  int32_t& x;
  int32_t& y;
  TBBuffer*& buffer;
  bool found = false;

  // Into the view's frame through the buffer's placement.
  void ToScreen() {
    if (buffer == nullptr) return;
    x -= buffer->presentX;
    y -= buffer->presentY;
  }
  // Out of the view's frame again when no overlay took it.
  void Back(TBBuffer* original) {
    if (found || original == nullptr) return;
    x += original->presentX;
    y += original->presentY;
    buffer = original;
  }
  bool TakenBy(FacetBuffer* overlay) {
    const int32_t left = -overlay->presentX, top = -overlay->presentY;
    if (found || x < left || x >= left + overlay->image.width || y < top || y >= top + overlay->image.height) return false;
    x += overlay->presentX;
    y += overlay->presentY;
    buffer = overlay;
    found = true;
    return true;
  }
};

}  // namespace

void PostEvent::Notify(TBEventState* state) {
  TBEventBlock& pending = state->pending;
  TBBuffer* pointerWas = pending.pointerBuffer;
  TBBuffer* clickWas = pending.clickBuffer;
  Position pointer{pending.pointerX, pending.pointerY, pending.pointerBuffer};
  Position click{pending.clickX, pending.clickY, pending.clickBuffer};
  const bool clicked = pending.clickTime != 0;
  pointer.ToScreen();
  pointer.buffer = nullptr;
  if (clicked) {
    click.ToScreen();
    click.buffer = nullptr;
  } else {
    click.found = true;  // nothing to place
  }
  TBArray<FacetBuffer*>& overlays = FacetBuffer::List();
  // The top of the list first: the highest priority lies on top.
  for (int i = overlays.count - 1; i >= 0 && !(pointer.found && click.found); --i) {
    FacetBuffer* overlay = overlays[i];
    if (!overlay->visible) continue;
    pointer.TakenBy(overlay);
    click.TakenBy(overlay);
  }
  pointer.Back(pointerWas);
  if (clicked) click.Back(clickWas);
}
