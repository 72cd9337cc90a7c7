#include "toolbox/interface/tbhotspot.h"

#include <iterator>

#include "toolbox/interface/hotspotstate.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"

TBHotspotState TBHotspots;

namespace {

TBArray<TBHotspot*> gDispatch(TBARRAY_ZERO, 5);

bool HasCursor(const TBHotspot* h) { return h->cursor != 0 && h->cursor != TBCURSOR_QUERY; }

void RequestCursor(int32_t cursor, uint32_t group) {
  if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(cursor, group);
}

// Where a walk goes on after a delivery: the entry's next, or the head when the entry is gone.
TBHotspot* After(TBHotspot* resume) { return resume != nullptr ? resume->next : TBHotspots.head; }

// Takes the hotspot's entry out of an index: found under its key, or (a listed hotspot's group or
// id changed in place) anywhere.
template <typename Index, typename Key>
void Forget(Index& index, const Key& key, const TBHotspot* h) {
  for (auto at = index.lower_bound(key); at != index.end() && !index.key_comp()(key, at->first); ++at) {
    if (at->second != h) continue;
    index.erase(at);
    return;
  }
  for (auto at = index.begin(); at != index.end(); ++at) {
    if (at->second != h) continue;
    index.erase(at);
    return;
  }
}

void Unlink(TBHotspot* h) {
  // Walks in progress resume at the predecessor.
  for (int i = 0; i < gDispatch.count; ++i)
    if (gDispatch.data[i] == h) gDispatch.data[i] = h->prev;
  if (TBEvents.captureHolder == h) TBEvents.captureHolder = nullptr;
  if (h->prev != nullptr) h->prev->next = h->next; else TBHotspots.head = h->next;
  if (h->next != nullptr) h->next->prev = h->prev; else TBHotspots.tail = h->prev;
  h->next = h->prev = nullptr;
  if (TBHotspots.placed && TBHotspots.lastPlace->second == h) TBHotspots.placed = false;
  Forget(TBHotspots.byPlace, TBHotspotKey{h->group, h->id}, h);
  Forget(TBHotspots.byId, h->id, h);
}

// The first entry not ordered before the key, as lower_bound finds it: the last hotspot added
// when the key lies between it and the entry before it.
TBHotspotState::Places::iterator PlaceOf(TBHotspotState& list, const TBHotspotKey& key) {
  const TBHotspotListOrder before;
  if (list.placed && !before(list.lastPlace->first, key) &&
      (list.lastPlace == list.byPlace.begin() || before(std::prev(list.lastPlace)->first, key)))
    return list.lastPlace;
  ++list.placeSearches;
  return list.byPlace.lower_bound(key);
}

int AddOne(TBHotspot* h) {
  TBHotspotState& list = TBHotspots;
  // An id above every listed one (the usual case) is known free without a search.
  const uint32_t largest = list.byId.empty() ? 0 : list.byId.rbegin()->first;
  const bool above = h->id > largest;
  if (h->id != 0 && !above && list.byId.count(h->id) != 0) return 0;
  if (h->id == 0) h->id = largest + 1;
  // Before the first hotspot of a lower group, or of the same group with an id not above it.
  const TBHotspotKey key{h->group, h->id};
  const auto place = PlaceOf(list, key);
  TBHotspot* before = place != list.byPlace.end() ? place->second : nullptr;
  list.lastPlace = list.byPlace.emplace_hint(place, key, h);
  list.placed = true;
  if (h->id > largest)  // a new largest goes last
    list.byId.emplace_hint(list.byId.end(), h->id, h);
  else
    list.byId.emplace(h->id, h);
  h->flags |= TBHS_NEW;
  list.changed = true;
  if (h->buffer == nullptr) h->buffer = TBBuffer::Current();

  h->next = before;
  h->prev = before != nullptr ? before->prev : list.tail;
  if (h->prev != nullptr) h->prev->next = h; else list.head = h;
  if (before != nullptr) before->prev = h; else list.tail = h;
  return 1;
}

// Applies f to the hotspot with the id, or (id 0) to every hotspot of the group; answers what f
// answered for the first one.
template <typename F>
uint32_t ForTargets(uint32_t id, uint32_t group, F f) {
  TBHotspot* h = TBFindHotspot(id, group);
  if (h == nullptr) return 0;
  const uint32_t first = f(h);
  if (id == 0)
    for (TBHotspot* p = h->next; p != nullptr && p->group == group; p = p->next) f(p);
  return first;
}

// Event 0 to every hotspot with any of the flags, from `from` on; with `group` only while the
// walk stays in it.
void NotifyFrom(TBHotspot* from, bool inGroup, uint32_t group, uint32_t flag) {
  for (TBHotspot* p = from; p != nullptr && (!inGroup || p->group == group);) {
    if (!(p->flags & flag)) {
      p = p->next;
      continue;
    }
    TBHotspot* resume = nullptr;
    TBDeliverHotspotEvent(p, TBEV_NOTIFY, &resume);
    p = After(resume);
  }
}

}  // namespace

TBHotspot::TBHotspot(int32_t x_, int32_t y_, int32_t w_, int32_t h_, uint32_t id_, uint32_t group_, uint32_t flags_)
    : id(id_), group(group_), flags(flags_) {
  x = x_;
  y = y_;
  width = w_;
  height = h_;
}

uint32_t TBHotspot::HandleEvent(uint32_t event) {
  return TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_PRESSED ? event | TBEV_CLICKED : event;
}

int32_t TBHotspot::HandleKey(int32_t) { return 0; }

void TBDispatchPush(TBHotspot* hotspot) { gDispatch.Append(hotspot); }

TBHotspot* TBDispatchPop() {
  if (gDispatch.count == 0) return nullptr;
  TBHotspot* entry = gDispatch.data[gDispatch.count - 1];
  gDispatch.Decrement();
  return entry;
}

int TBHotspotDispatchDepth() { return gDispatch.count; }

uint64_t TBHotspotPlaceSearches() { return TBHotspots.placeSearches; }

bool TBPointerPressed() {
  return (TBEvents.current.buttons[TBBUTTON_LEFT] & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) != 0;
}

int TBAddHotspot(TBHotspot* hotspot) {
  int added = 0;
  while (hotspot != nullptr) {
    TBHotspot* following = hotspot->next;
    hotspot->next = hotspot->prev = nullptr;
    added += AddOne(hotspot);
    hotspot = following;
  }
  return added;
}

TBHotspot* TBRemoveHotspots(uint32_t id, uint32_t group) {
  if (id != 0) {
    TBHotspot* h = TBFindHotspot(id, 0);
    if (h != nullptr) Unlink(h);
    return h;
  }
  TBHotspot* first = nullptr;
  TBHotspot* last = nullptr;
  for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group;) {
    TBHotspot* following = h->next;
    Unlink(h);
    h->prev = last;
    if (last != nullptr) last->next = h; else first = h;
    last = h;
    h = following;
  }
  return first;
}

TBHotspot* TBFindHotspot(uint32_t id, uint32_t group) {
  for (TBHotspot* p = TBHotspots.head; p != nullptr; p = p->next)
    if (id != 0 ? p->id == id : p->group == group) return p;
  return nullptr;
}

TBHotspot* TBFirstHotspot() { return TBHotspots.head; }
TBHotspot* TBLastHotspot() { return TBHotspots.tail; }

TBHotspot* TBFirstWithFlags(uint32_t group, uint32_t flags) {
  for (TBHotspot* p = TBFindHotspot(0, group); p != nullptr && p->group == group; p = p->next)
    if (p->flags & flags) return p;
  return nullptr;
}

uint32_t TBSetHotspotFlags(uint32_t flags, uint32_t id, uint32_t group) {
  flags &= ~TBHS_NEW;
  return ForTargets(id, group, [flags](TBHotspot* h) {
    const uint32_t old = h->flags;
    h->flags |= flags;
    return old;
  });
}

uint32_t TBClearHotspotFlags(uint32_t flags, uint32_t id, uint32_t group) {
  flags &= ~TBHS_NEW;
  return ForTargets(id, group, [flags](TBHotspot* h) {
    const uint32_t old = h->flags;
    h->flags &= ~flags;
    return old;
  });
}

uint32_t TBSetHotspotRedraw(uint32_t count, uint32_t id, uint32_t group) {
  return ForTargets(id, group, [count](TBHotspot* h) {
    const uint32_t old = h->redraw;
    h->redraw = count;
    return old;
  });
}

int TBSetHotspotGroup(uint32_t id, uint32_t group, uint32_t newGroup) {
  if (newGroup == 0) return 0;
  TBHotspot* chain = TBRemoveHotspots(id, group);
  for (TBHotspot* p = chain; p != nullptr; p = p->next) p->group = newGroup;
  return TBAddHotspot(chain);
}

TBHotspot* TBCollectHotspots(TBHotspot* start, uint32_t group, uint32_t mask, TBHotspot** last) {
  TBHotspot* first = nullptr;
  TBHotspot* end = nullptr;
  for (TBHotspot* p = start != nullptr ? start : TBHotspots.head; p != nullptr; p = p->next) {
    if ((group != 0 && p->group != group) || (mask != 0 && !(p->flags & mask))) continue;
    p->collect = nullptr;
    if (end != nullptr) end->collect = p; else first = p;
    end = p;
  }
  if (last != nullptr) *last = end;
  return first;
}

bool TBPointerInHotspot(const TBHotspot* h) {
  const TBEventBlock& e = TBEvents.current;
  return e.pointerBuffer == h->buffer && e.pointerX >= h->x && e.pointerY >= h->y &&
         int64_t{e.pointerX} < int64_t{h->x} + h->width && int64_t{e.pointerY} < int64_t{h->y} + h->height;
}

TBHotspot* TBHotspotAtPointer(TBHotspot* start) {
  for (TBHotspot* p = start != nullptr ? start : TBHotspots.head; p != nullptr; p = p->next)
    if (TBPointerInHotspot(p)) return p;
  return nullptr;
}

uint32_t TBDeliverHotspotEvent(TBHotspot* h, uint32_t event, TBHotspot** resume) {
  h->flags &= ~TBHS_PENDING;
  TBDispatchPush(h);
  uint32_t result = event;
  if (!(h->flags & TBHS_PASSTHROUGH)) result = h->eventHook != nullptr ? h->eventHook(h, event) : h->HandleEvent(event);
  TBHotspot* entry = TBDispatchPop();
  if ((result & TBEV_CLICKED) && entry == h) {
    // The click runs on the stack too: a click that clears its own layout must not leave the
    // walk holding a deleted hotspot.
    TBDispatchPush(h);
    result = h->clickHook != nullptr ? h->clickHook(h->id, result) : h->OnClick(result);
    entry = TBDispatchPop();
  }
  if (resume != nullptr) *resume = entry;
  return result;
}

uint32_t TBSendHotspotEvent(uint32_t id, uint32_t event) {
  TBHotspot* h = TBFindHotspot(id, 0);
  return h != nullptr ? TBDeliverHotspotEvent(h, event, nullptr) : 0;
}

void TBProcessHotspots(uint32_t minGroup) {
  if (TBHotspots.changed) {
    for (TBHotspot* p = TBHotspots.head; p != nullptr; p = p->next) p->flags &= ~TBHS_NEW;
    TBHotspots.changed = false;
  }

  // The capture holder is served first and alone.
  bool captureAsked = false;
  uint32_t captureGroup = 0, captureId = 0;
  if (TBHotspot* capture = TBEvents.captureHolder) {
    captureAsked = true;
    captureGroup = capture->group;
    captureId = capture->id;
    const bool inside = TBPointerInHotspot(capture);
    RequestCursor(HasCursor(capture) ? capture->cursor : TBCURSOR_ARROW, capture->group);
    const uint32_t result = TBDeliverHotspotEvent(capture, inside ? TBEV_INSIDE : TBEV_NOTIFY, nullptr);
    if (result & TBEV_HANDLED) {
      NotifyFrom(TBFindHotspot(0, captureGroup), true, captureGroup, TBHS_NOTIFY);
      NotifyFrom(TBHotspots.head, false, 0, TBHS_PENDING);
      return;
    }
  }

  const bool pressed = TBPointerPressed();
  bool walkAsked = false;
  uint32_t askedGroup = 0;
  for (TBHotspot* h = TBHotspots.head; h != nullptr;) {
    if (h->group < minGroup || (h->flags & TBHS_NEW)) break;
    const bool inside = TBPointerInHotspot(h);
    const bool disabled = (h->flags & TBHS_DISABLED) != 0;
    // One cursor request per group: the highest id under the pointer asks.
    if (HasCursor(h) && inside && !disabled && !(walkAsked && askedGroup == h->group) &&
        !(captureAsked && captureGroup == h->group && captureId > h->id)) {
      RequestCursor(h->cursor, h->group);
      walkAsked = true;
      askedGroup = h->group;
    }
    if (h == TBEvents.captureHolder || disabled || !((inside && pressed) || (h->flags & (TBHS_ALWAYS | TBHS_PENDING)))) {
      h = h->next;
      continue;
    }
    const uint32_t group = h->group;
    TBHotspot* resume = nullptr;
    const uint32_t result = TBDeliverHotspotEvent(h, inside ? TBEV_INSIDE : TBEV_NOTIFY, &resume);
    if (result & TBEV_HANDLED) {
      // The rest of the handled one's group hears of it, then whatever is pending after it.
      TBHotspot* following = After(resume);
      if (following != nullptr && following->group == group) {
        // Held on the stack, so that the pending walk starts at its place even when a
        // notification removed it.
        TBDispatchPush(following);
        NotifyFrom(following, true, group, TBHS_NOTIFY);
        TBHotspot* entry = TBDispatchPop();
        NotifyFrom(entry == following ? following : After(entry), false, 0, TBHS_PENDING);
      }
      return;
    }
    h = After(resume);
  }
}

int TBDrawHotspots(uint32_t id, uint32_t group) {
  TBBuffer* before = TBBuffer::Current();
  int painted = 0;
  for (TBHotspot* h = TBHotspots.tail; h != nullptr;) {
    const bool paint = id != 0 ? h->id == id : group != 0 ? h->group == group : h->redraw > 0 || (h->flags & TBHS_TIMED);
    if (!paint) {
      h = h->prev;
      continue;
    }
    if (h->redraw > 0) --h->redraw;
    TBDispatchPush(h);
    TBBuffer::MakeCurrent(h->buffer);
    if (h->drawHook != nullptr) h->drawHook(h); else h->Draw();
    TBHotspot* entry = TBDispatchPop();
    ++painted;
    if (id != 0) break;
    // A removed hotspot's entry is its former predecessor, not painted yet.
    h = entry == h ? h->prev : entry;
  }
  TBBuffer::MakeCurrent(before);
  return painted;
}

void TBHotspotResetForTests() {
  while (TBHotspots.head != nullptr) Unlink(TBHotspots.head);
  TBHotspots = TBHotspotState{};
  TBEvents.captureHolder = nullptr;
  gDispatch.Reset();
}
