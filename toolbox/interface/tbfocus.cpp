// Capture, keyboard focus, pointer placement, navigation and the routing of the frame's key event.
#include <algorithm>
#include <vector>

#include "platform/window.h"
#include "toolbox/interface/hotspotstate.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbkeybinding.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// An edit field of any kind (the game's fields are widgets of their own types).
bool IsEditField(const TBHotspot* h) { return dynamic_cast<const TBIEditButton*>(h) != nullptr; }

// A hotspot is usable only when it is focusable and neither hidden nor disabled.
bool Usable(const TBHotspot* h) { return (h->flags & TBHS_FOCUSABLE) && !(h->flags & (TBHS_HIDDEN | TBHS_DISABLED)); }

// Null for id 0 and also for an id no longer listed.
TBHotspot* Focus() { return TBHotspots.focusId != 0 ? TBFindHotspot(TBHotspots.focusId, 0) : nullptr; }

// A keyHook replaces HandleKey when it is set.
int32_t AskKey(TBHotspot* h, int32_t code) { return h->keyHook != nullptr ? h->keyHook(h, code) : h->HandleKey(code); }

// The first usable hotspot under the pointer, within the group of the first hotspot under it.
TBHotspot* PointerCandidate() {
  TBHotspot* under = TBHotspotAtPointer(nullptr);
  if (under == nullptr) return nullptr;
  // The walk ends at the first hotspot of another group.
  for (TBHotspot* p = under; p != nullptr && p->group == under->group; p = p->next)
    if (Usable(p) && TBPointerInHotspot(p)) return p;
  return nullptr;
}

// Falls back to the system main window, and gives a null handle when neither window exists.
HWND WindowOf(const TBBuffer* buffer) {
  TBWindow* window = buffer != nullptr ? const_cast<TBBuffer*>(buffer)->GetWindow() : nullptr;
  if (window == nullptr && TBTheSysWindow != nullptr && TBTheSysWindow->mainWindow != nullptr)
    window = TBTheSysWindow->mainWindow;
  return window != nullptr ? window->handle : nullptr;
}

// Climbs GetParent until it reaches a window without a parent; a null window stays null.
HWND TopLevelOf(HWND window) {
  while (window != nullptr) {
    HWND parent = GetParent(window);
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

HWND PointerTopWindow() { return TopLevelOf(WindowOf(TBEvents.current.pointerBuffer)); }

bool InWindowTree(HWND window, HWND top) { return window != nullptr && TopLevelOf(window) == top; }

// The focusable hotspots of the group (every group with TBNAV_ALL_GROUPS) by group, navigation
// order and id.
std::vector<TBHotspot*> NavigationOrder(uint32_t group, uint32_t flags) {
  std::vector<TBHotspot*> order;
  // Group 0 in the collection means every group, and the mask keeps only focusable hotspots.
  for (TBHotspot* p = TBCollectHotspots(nullptr, (flags & TBNAV_ALL_GROUPS) ? 0 : group, TBHS_FOCUSABLE, nullptr);
       p != nullptr; p = p->collect)
    order.push_back(p);
  // The group test of the collection treats group 0 as any group.
  if (!(flags & TBNAV_ALL_GROUPS) && group == 0)
    order.erase(std::remove_if(order.begin(), order.end(), [](TBHotspot* p) { return p->group != 0; }), order.end());
  // Example: group 5, navOrder 2, id 10 comes before group 5, navOrder 3, id 4, and every group 5
  // entry comes before any group 6 entry.
  std::stable_sort(order.begin(), order.end(), [](const TBHotspot* a, const TBHotspot* b) {
    if (a->group != b->group) return a->group < b->group;
    if (a->navOrder != b->navOrder) return a->navOrder < b->navOrder;
    return a->id < b->id;
  });
  return order;
}

uint32_t FirstInOrder(uint32_t group) {
  // Skips disabled hotspots but not hidden ones; 0 when none is left.
  for (TBHotspot* p : NavigationOrder(group, 0))
    if (!(p->flags & TBHS_DISABLED)) return p->id;
  return 0;
}

// A usable hotspot drawn into a buffer of the window.
TBHotspot* UsableInWindow(HWND window) {
  for (TBHotspot* p = TBHotspots.head; p != nullptr; p = p->next)
    if (Usable(p) && p->buffer != nullptr && p->buffer->GetWindow() != nullptr && p->buffer->GetWindow()->handle == window)
      return p;
  return nullptr;
}

// Depth first, children before their parent (they lie on top of it).
TBHotspot* UsableInTree(HWND window) {
  // Hidden children are skipped together with their whole subtree.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    if (TBHotspot* found = UsableInTree(child)) return found;
  }
  return UsableInWindow(window);
}

// The focus moves to the topmost visible window that shows a usable hotspot.
void FocusTopWindow(uint32_t flags) {
  // Starts at the pointer's top-level window or the topmost window, then goes down the z-order.
  HWND start = (flags & TBNAV_POINTER_WINDOW) ? PointerTopWindow() : GetTopWindow(nullptr);
  for (HWND window = start; window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
    if (!IsWindowVisible(window)) continue;
    TBHotspot* found = UsableInTree(window);
    if (found == nullptr) continue;
    TBHotspot* focus = Focus();
    // A focus already drawn into the found hotspot's buffer is kept.
    if (focus != nullptr && focus->buffer == found->buffer) return;
    // The group's default hotspot comes first, then the first enabled one in navigation order,
    // then the found hotspot itself.
    TBHotspot* fallback = TBFirstWithFlags(found->group, TBHS_DEFAULT);
    uint32_t id = fallback != nullptr ? fallback->id : FirstInOrder(found->group);
    TBHotspots.focusId = id != 0 ? id : found->id;
    return;
  }
}

}  // namespace

TBHotspot* TBGetCapture() { return TBEvents.captureHolder; }

uint32_t TBGetFocusId() { return TBHotspots.focusId; }

bool TBSetFocus(uint32_t id) {
  // The capture holder is asked to let go; if it still holds the capture the call fails. Otherwise
  // the target is sent the gain, and the result tells whether anything took the capture. Id 0 only
  // releases.
  if (TBHotspot* holder = TBEvents.captureHolder) TBDeliverHotspotEvent(holder, TBEV_LOSE, nullptr);
  if (TBEvents.captureHolder != nullptr) return false;
  if (TBHotspot* h = id != 0 ? TBFindHotspot(id, 0) : nullptr) TBDeliverHotspotEvent(h, TBEV_GAIN, nullptr);
  return TBEvents.captureHolder != nullptr;
}

uint32_t TBSetFocusButton(uint32_t id, bool notify) {
  const uint32_t previous = TBHotspots.focusId;
  // Id 0 changes nothing and returns the current focus.
  if (id == 0) return previous;
  TBHotspot* target = nullptr;
  // The pseudo ids pick the first hotspot with the flag in the focused group, else the first with
  // it anywhere in the list.
  if (id == TBFOCUS_DEFAULT || id == TBFOCUS_CANCEL) {
    const uint32_t flag = id == TBFOCUS_DEFAULT ? TBHS_DEFAULT : TBHS_CANCEL;
    if (TBHotspot* focus = Focus()) target = TBFirstWithFlags(focus->group, flag);
    for (TBHotspot* p = TBHotspots.head; target == nullptr && p != nullptr; p = p->next)
      if (p->flags & flag) target = p;
  } else {
    target = TBFindHotspot(id, 0);
  }
  if (target == nullptr) return previous;
  if (!notify) {
    TBHotspots.focusId = target->id;
    return previous;
  }
  // The target is held on the dispatch stack, so if a handler removes it the popped entry differs
  // and the change is dropped.
  TBDispatchPush(target);
  TBHotspot* holder = TBEvents.captureHolder;
  if (holder != nullptr && holder != target) TBDeliverHotspotEvent(holder, TBEV_LOSE, nullptr);
  if (TBDispatchPop() != target) return previous;

  TBDispatchPush(target);
  // A nonzero answer means the target took the gain itself. Zero moves the pointer to its centre
  // and delivers the gain, which must leave the target listed.
  const int32_t answer = AskKey(target, TBEV_GAIN);
  if (TBDispatchPop() != target) return previous;
  if (answer == 0) {
    TBMovePointerToHotspot(target->id, TBHS_CENTRE, TBHS_CENTRE);
    TBHotspot* resume = nullptr;
    TBDeliverHotspotEvent(target, TBEV_GAIN, &resume);
    if (resume != target) return previous;
  }
  // Every path returns the focus as it was before the call.
  TBHotspots.focusId = target->id;
  return previous;
}

void TBMovePointerToHotspot(uint32_t id, int x, int y) {
  TBHotspot* h = TBFindHotspot(id, 0);
  if (h == nullptr || TBTheMouse == nullptr) return;
  // Example: a hotspot at 40,20 of size 100x30 with both centred gives 90,35. That point is then
  // shifted by the buffer's present offset into client coordinates and converted to screen
  // coordinates.
  POINT point{h->x + (x == TBHS_CENTRE ? h->width / 2 : x), h->y + (y == TBHS_CENTRE ? h->height / 2 : y)};
  TBWindow* window = nullptr;
  if (h->buffer != nullptr) {
    point.x -= h->buffer->presentX;
    point.y -= h->buffer->presentY;
    window = h->buffer->GetWindow();
  }
  if (window == nullptr && TBTheSysWindow != nullptr) window = TBTheSysWindow->mainWindow;
  if (window != nullptr) window->ClientToScreen(&point);
  TBTheMouse->SetPosition(point.x, point.y);
  int px = 0, py = 0;
  // The position actually set and the frame under it are read back into the current event, so
  // later tests in this frame see the pointer there.
  TBTheMouse->GetPosition(&px, &py);
  TBEvents.current.pointerX = px;
  TBEvents.current.pointerY = py;
  TBEvents.current.pointerBuffer = TBTheMouse->GetFrame();
}

uint32_t TBNextInOrder(uint32_t group, uint32_t flags) {
  const std::vector<TBHotspot*> order = NavigationOrder(group, flags);
  const int count = static_cast<int>(order.size());
  if (count == 0) return 0;
  // A lone hotspot is returned even if it is disabled or already has the focus.
  if (count == 1) return order[0]->id;
  TBHotspot* focus = Focus();
  auto indexOf = [&order](const TBHotspot* h) {
    auto it = std::find(order.begin(), order.end(), h);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  // A focus missing from the order starts from the first later hotspot of its group that is in it.
  int start = focus != nullptr ? indexOf(focus) : -1;
  if (start < 0 && focus != nullptr)
    for (TBHotspot* p = focus->next; p != nullptr && p->group == focus->group && start < 0; p = p->next) start = indexOf(p);
  const bool backward = (flags & TBNAV_BACKWARD) != 0;
  const int step = backward ? -1 : 1;
  const HWND top = (flags & TBNAV_POINTER_WINDOW) ? PointerTopWindow() : nullptr;
  bool wrapped = false;
  // The start sits one past either end so the first step lands on the first entry in the walk's
  // direction. Example: four entries, focus at 3, wrapping forward: i becomes 4, wraps to -1 and
  // then lands on 0.
  for (int i = start >= 0 ? start : (backward ? count : -1);;) {
    i += step;
    if (i < 0 || i >= count) {
      // A second wrap means a full circle without a match.
      if (!(flags & TBNAV_WRAP) || wrapped) return 0;
      wrapped = true;
      i = backward ? count : -1;
      continue;
    }
    // Coming back round to the focus finds nothing else.
    if (i == start) return 0;
    const TBHotspot* p = order[static_cast<size_t>(i)];
    if (p->flags & TBHS_DISABLED) continue;
    if ((flags & TBNAV_SAME_ORDER) && focus != nullptr && p->navOrder != focus->navOrder) continue;
    if ((flags & TBNAV_POINTER_WINDOW) && !InWindowTree(WindowOf(p->buffer), top)) continue;
    return p->id;
  }
}

uint32_t TBNearestInDirection(uint32_t group, int dx, int dy, uint32_t flags) {
  TBHotspot* focus = Focus();
  if (focus == nullptr) return 0;
  // Centres are held in 64 bits so that the squared offsets below do not overflow.
  const int64_t cx = focus->x + focus->width / 2, cy = focus->y + focus->height / 2;
  TBHotspot* best = nullptr;
  int64_t bestScore = 0;
  for (TBHotspot* p = TBHotspots.head; p != nullptr; p = p->next) {
    if (p == focus || !(p->flags & TBHS_FOCUSABLE) || (p->flags & TBHS_DISABLED)) continue;
    if (!(flags & TBNAV_ALL_GROUPS) && p->group != group) continue;
    // A hotspot of another group counts only when it is drawn into the focus's buffer.
    if (p->group != focus->group && p->buffer != focus->buffer) continue;
    if ((flags & TBNAV_SAME_ORDER) && p->navOrder != focus->navOrder) continue;
    const int64_t hx = p->x + p->width / 2, hy = p->y + p->height / 2;
    // The score is the distance along the move, and hotspots behind score below 0 and are skipped.
    // When exactly level, the cross offset decides, so moving right accepts one straight below and
    // moving left one straight above.
    int64_t score = dx != 0 ? (hx - cx) * dx : (hy - cy) * dy;
    if (score == 0) score = dx != 0 ? (hy - cy) * dx : (hx - cx) * dy;
    if (score < 0) continue;
    // A hotspot that does not span the focus centre across the move pays its squared offset.
    // Example: moving right, one 50 right and 20 below scores 450, and one 200 right spanning the
    // centre scores 200 and wins.
    if (dx == 0) {
      if (cx < p->x || cx >= int64_t{p->x} + p->width) score += (hx - cx) * (hx - cx);
    } else {
      if (cy < p->y || cy >= int64_t{p->y} + p->height) score += (hy - cy) * (hy - cy);
    }
    // On equal scores the earlier one in the list wins.
    if (best == nullptr || score < bestScore) {
      best = p;
      bestScore = score;
    }
  }
  return best != nullptr ? best->id : 0;
}

uint32_t TBNavigateFocus(int32_t code, uint32_t flags) {
  // The pointer's hotspot, then the capture holder, then the top window may each replace the focus
  // before the key is handled.
  TBHotspot* candidate = PointerCandidate();
  if (candidate != nullptr && (flags & TBNAV_POINTER_FOCUS)) TBHotspots.focusId = candidate->id;
  TBHotspot* holder = TBEvents.captureHolder;
  if ((flags & TBNAV_CAPTURE_FOCUS) && holder != nullptr && (holder->flags & TBHS_FOCUSABLE))
    TBHotspots.focusId = holder->id;
  if (flags & (TBNAV_TOP_WINDOW | TBNAV_POINTER_WINDOW)) FocusTopWindow(flags);

  TBHotspot* focus = Focus();
  // The focus's group is used first, then the pointer's, then the list head's, else 0.
  const uint32_t group = focus != nullptr       ? focus->group
                         : candidate != nullptr ? candidate->group
                         : TBHotspots.head != nullptr ? TBHotspots.head->group
                                                      : 0;
  uint32_t chosen = 0;
  auto firstWith = [group](uint32_t flag) {
    TBHotspot* h = TBFirstWithFlags(group, flag);
    return h != nullptr ? h->id : 0u;
  };
  // 1 keeps the focus; 136 to 139 move by the shown dx and dy; 250 steps through the navigation
  // order; 252 takes the pointer's hotspot or else the default; 255 takes the cancel hotspot.
  switch (code) {
    case 1: chosen = TBHotspots.focusId; break;
    case 136: chosen = TBNearestInDirection(group, 0, -1, flags); break;
    case 137: chosen = TBNearestInDirection(group, -1, 0, flags); break;
    case 138: chosen = TBNearestInDirection(group, 1, 0, flags); break;
    case 139: chosen = TBNearestInDirection(group, 0, 1, flags); break;
    case 250: chosen = TBNextInOrder(group, flags); break;
    case 252: chosen = candidate != nullptr ? candidate->id : firstWith(TBHS_DEFAULT); break;
    case 255: chosen = firstWith(TBHS_CANCEL); break;
    default: break;
  }
  if (chosen != 0 && (flags & TBNAV_NOTIFY)) TBSetFocusButton(chosen, true);
  // These flags put a left press at the pointer into this frame's event state.
  if (flags & (TBNAV_PRESS | TBNAV_DOUBLE)) {
    TBEventBlock& c = TBEvents.current;
    c.buttons[TBBUTTON_LEFT] |= TBBUTTON_PRESSED | ((flags & TBNAV_DOUBLE) ? TBBUTTON_DOUBLE : 0u);
    c.clickX = c.pointerX;
    c.clickY = c.pointerY;
    c.clickBuffer = c.pointerBuffer;
    TBEvents.active = true;
  }
  // The chosen id becomes the focus whether or not the notified change above went through.
  if (chosen != 0) TBHotspots.focusId = chosen;
  return chosen;
}

int32_t TBRouteEvent() {
  // The capture holder answers first, then the focus, then the key bindings; the first nonzero
  // answer is returned.
  if (TBHotspot* holder = TBEvents.captureHolder)
    if (const int32_t answer = AskKey(holder, 1)) return answer;
  TBHotspot* focus = Focus();
  if (focus != nullptr)
    if (const int32_t answer = AskKey(focus, 1)) return answer;
  const uint32_t focusId = TBHotspots.focusId;
  TBArray<TBKeyBinding>& bindings = TBKeyBindings();
  for (int i = 0; i < bindings.count; ++i) {
    const TBKeyBinding binding = bindings[i];
    // A binding with an id range applies by the focus id; one without applies by group, where 0
    // means any.
    const bool ranged = binding.firstId != 0 || binding.lastId != 0;
    const bool applies = ranged ? focusId >= binding.firstId && focusId <= binding.lastId
                                : binding.group == 0 || (focus != nullptr && focus->group == binding.group);
    if (!applies) continue;
    const int32_t answer = binding.handler(focus, 1);
    if (answer == -1) return -1;
    // -1 ends the walk. An answer equal to the focus id is treated as not handled, e.g. focus 12
    // with answer 12 goes on to the next binding.
    if (answer != 0 && static_cast<uint32_t>(answer) != focusId) return answer;
    // The focus is fetched again after each handler.
    focus = Focus();  // the handler may have removed it
  }
  return 0;
}

int32_t TBProcessEvent(int32_t target, uint32_t extraFlags) {
  const int32_t code = TBEvents.current.keyCode;
  // Return in an edit field that holds the capture is the field's: no button is chosen, focused
  // or clicked, and the field keeps the capture.
  if (target == 0 && code == 252 && IsEditField(TBEvents.captureHolder)) return 0;
  // Extra flags apply only when a key is down.
  const uint32_t flags = TBEvents.current.modifiers | TBNAV_WRAP | TBNAV_POINTER_FOCUS | (code != 0 ? extraFlags : 0u);
  const uint32_t before = TBHotspots.focusId;
  if (target == 0) target = static_cast<int32_t>(TBNavigateFocus(code, flags));
  // Return with a hotspot under the pointer gets no notified focus change, since pointer focus has
  // already placed it there.
  if (!(code == 252 && PointerCandidate() != nullptr)) TBSetFocusButton(static_cast<uint32_t>(target), true);
  const TBHotspot* holder = TBEvents.captureHolder;
  // The click is made only for codes 252 and 255, with a target, without an edit field holding the
  // capture and without any of these modifier bits.
  if (target != 0 && !IsEditField(holder) && (code == 252 || code == 255) &&
      !(flags & (TBMOD_SHIFT | TBMOD_RIGHTALT | TBMOD_REPEAT | 0x80u))) {
    // The chosen button is clicked in this frame's pass: a fresh input state with a press at
    // the pointer.
    if (TBTheSysWindow != nullptr) TBSystem::PumpMessages(0, false);
    TBEvents.Update();
    TBEventBlock& c = TBEvents.current;
    c.buttons[TBBUTTON_LEFT] = TBBUTTON_PRESSED;
    c.clickX = c.pointerX;
    c.clickY = c.pointerY;
    c.clickBuffer = c.pointerBuffer;
  }
  // The old focus hears it lost the focus only when the focus changed and nothing holds the
  // capture.
  if (before != 0 && TBEvents.captureHolder == nullptr && TBHotspots.focusId != before) TBSendHotspotEvent(before, TBEV_LOSE);
  return target;
}
